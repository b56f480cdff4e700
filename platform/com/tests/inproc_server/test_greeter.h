// The interface of the test server (shared by the server library and the tests).
#pragma once

#include "platform/com/dispatch.h"

inline constexpr CLSID CLSID_TestGreeter = {
    0x5E7A1C01, 0x3B2D, 0x4C11, {0x9A, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
inline constexpr IID IID_ITestGreeter = {
    0x5E7A1C02, 0x3B2D, 0x4C11, {0x9A, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

class ITestGreeter : public IDispatch {
public:
    virtual HRESULT Greet(BSTR name, BSTR* result) = 0;
};
VODID_INTERFACE_IID(ITestGreeter, IID_ITestGreeter)
