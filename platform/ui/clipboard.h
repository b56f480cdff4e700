// The clipboard over QClipboard: CF_BITMAP (an HBITMAP of platform/gdi) and CF_UNICODETEXT (a global
// block of UTF-16 text). Failures answer FALSE / null.
#pragma once

#include "platform/gdi/gdi_object.h"
#include "platform/ui/ui_types.h"

constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_UNICODETEXT = 13,
               CF_ENHMETAFILE = 14;

// One opener at a time; FALSE while another window holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Needs the clipboard open; clears what it holds and makes the opener its owner.
BOOL EmptyClipboard();
// Needs the clipboard open. The clipboard takes the handle (an HBITMAP for CF_BITMAP, an HGLOBAL of
// UTF-16 text for CF_UNICODETEXT): the caller must not delete it after a success. Null on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
// Needs the clipboard open; the handle belongs to the clipboard (valid until it is emptied or closed).
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
