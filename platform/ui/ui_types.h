// Handle types and small Win32 helpers of the user-interface layer: windows, menus, cursors, icons,
// module instances, global memory blocks (the print dialog's device blocks, clipboard text).
#pragma once

#include "platform/base/win_types.h"

namespace vodid::ui {
struct WindowData;
struct MenuData;
struct CursorData;
struct IconData;
struct GlobalBlock;
struct AccelData;
} // namespace vodid::ui

// A window handle points to the layer's window record; IsWindow tells whether it is still alive.
using HWND = vodid::ui::WindowData*;
using HMENU = vodid::ui::MenuData*;
using HCURSOR = vodid::ui::CursorData*;
using HICON = vodid::ui::IconData*;
using HACCEL = vodid::ui::AccelData*;
struct HINSTANCE__ {
    int unused;
};
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HGLOBAL = vodid::ui::GlobalBlock*;
using HLOCAL = HGLOBAL;
using ATOM = WORD;

// Resource numbers passed where a resource name is expected.
inline LPCTSTR MAKEINTRESOURCE(uintptr_t id) {
    return reinterpret_cast<LPCTSTR>(id & 0xFFFF);
}
#define MAKEINTRESOURCEW(id) MAKEINTRESOURCE(id)
inline bool IS_INTRESOURCE(LPCTSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// ---- global memory ------------------------------------------------------------------------------
constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
               GHND = GMEM_MOVEABLE | GMEM_ZEROINIT, GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// Blocks are always zero-filled; Lock answers the same address every time (nothing moves here).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
SIZE_T GlobalSize(HGLOBAL h);
// Answers null on success, h when h is not a live block.
HGLOBAL GlobalFree(HGLOBAL h);

// number * numerator / denominator rounded half away from zero, -1 on a zero denominator or overflow.
int MulDiv(int number, int numerator, int denominator);
