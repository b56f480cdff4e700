// Message boxes through the modal hook (see modal_hook.h).
#pragma once

#include "platform/ui/ui_types.h"
#include "platform/ui/window_styles.h"

constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF,
               MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
               MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
               MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100,
               MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300, MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0000,
               MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_HELP = 0x4000, MB_SETFOREGROUND = 0x10000,
               MB_TOPMOST = 0x40000;

// Answers IDOK, IDCANCEL, IDYES, IDNO, ...; 0 when the box could not be shown.
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
#define MessageBoxW MessageBox
// The caption is the application's name ("Error" without an application object).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);

namespace vodid::ui {
// The buttons of a box type in order, and the one that answers by default.
int messageBoxDefaultAnswer(UINT type);
} // namespace vodid::ui
