// Message boxes of a program without a display: the caption and the text go to standard error as one
// line, and the box answers at once with the button that takes no action (OK, Cancel or No).
#pragma once

#include "platform/base/win_types.h"

namespace vodid::service {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDNO = 7;

// owner is accepted for the shape of the call and ignored.
int MessageBox(const void* owner, LPCWSTR text, LPCWSTR caption, UINT type);

} // namespace vodid::service
