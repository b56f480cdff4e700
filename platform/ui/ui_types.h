// Handle types and small Win32 helpers of the user-interface layer: windows, menus, cursors, icons,
// global memory blocks (the print dialog's device blocks, clipboard text).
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
using HGLOBAL = vodid::ui::GlobalBlock*;
using ATOM = WORD;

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
