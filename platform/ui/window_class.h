// Window classes: what a class name makes (the widget of a new window) and its procedure (the default
// handling of its messages). The layer registers "STATIC", "BUTTON", "EDIT", "COMBOBOX", "LISTBOX" and
// the dialog class "#32770"; other folders register further controls. An unregistered name makes a plain
// window.
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/messages.h"
#include "platform/gdi/gdi_object.h"
#include "platform/ui/window_styles.h"

#include <functional>
#include <string>

class QWidget;
class QImage;

namespace vodid::ui {

using ClassProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WindowClass {
    std::u16string name; // compared ignoring case
    // Makes the widget of a new window (parent is the parent's widget, or null for a top-level window).
    // Null: the layer's plain window widget, which paints the window's surface and turns the toolkit's
    // input into messages.
    std::function<QWidget*(HWND, const CREATESTRUCT&, QWidget* parent)> createWidget;
    // The class's procedure; it passes what it does not handle to ::DefWindowProc. Null: ::DefWindowProc.
    ClassProc proc = nullptr;
    // Background erased by the default WM_ERASEBKGND: a system colour index + 1 (0: none).
    int background = 0;
    // Double clicks arrive as WM_xBUTTONDBLCLK (CS_DBLCLKS); otherwise as a second button-down.
    bool doubleClicks = true;
    // A brush for the background (wins over background when set; the class does not own it) and the
    // cursor over the client area (null: the arrow).
    HBRUSH backgroundBrush = nullptr;
    HCURSOR cursor = nullptr;
};

// A later registration of the same name replaces the class for windows created afterwards.
void registerWindowClass(WindowClass cls);
const WindowClass* findWindowClass(LPCTSTR name);

// The widget of a window (null for a dead handle) and the window of a widget.
QWidget* widgetOf(HWND h);
HWND windowOf(const QWidget* widget);
// A copy of what the window shows on its surface (plain windows: what WM_PAINT and client DCs drew).
QImage windowImage(HWND h);
// The class name a window was created with.
CString windowClassName(HWND h);

} // namespace vodid::ui

// ---- the platform's registration calls ---------------------------------------------------------------
constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_OWNDC = 0x20, CS_CLASSDC = 0x40,
               CS_PARENTDC = 0x80, CS_NOCLOSE = 0x200, CS_SAVEBITS = 0x800, CS_GLOBALCLASS = 0x4000;

struct WNDCLASS {
    UINT style;
    LRESULT (*lpfnWndProc)(HWND, UINT, WPARAM, LPARAM);
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // a brush, or a system colour index + 1
    LPCTSTR lpszMenuName;
    LPCTSTR lpszClassName;
};
// Answers a non-zero atom, 0 without a name.
ATOM RegisterClass(const WNDCLASS* wc);
#define RegisterClassW RegisterClass
BOOL GetClassInfo(HINSTANCE instance, LPCTSTR className, WNDCLASS* wc);
// A class of plain windows with these properties; answers its name (valid for the process).
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
