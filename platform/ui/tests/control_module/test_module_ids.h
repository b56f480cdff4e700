// What the framework tests know of the test control library.
#pragma once

#include "platform/base/win_types.h"

// The library's control class, "Vodid.ModuleCtrl"; its type name is string 1 of the library.
inline constexpr CLSID CLSID_ModuleCtrl = {
    0x6B1E4A01, 0x7C2D, 0x4E11, {0x9B, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61}};
inline constexpr GUID LIBID_ModuleCtrl = {
    0x6B1E4A02, 0x7C2D, 0x4E11, {0x9B, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61}};
