// BSTR: length-prefixed UTF-16 text allocated by the automation allocator.
// A null BSTR and an empty BSTR are different values; both have length 0.
#pragma once

#include "platform/base/win_types.h"

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
int SysReAllocString(BSTR* target, const OLECHAR* text);
int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
