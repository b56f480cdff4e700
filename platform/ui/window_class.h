// Window classes: what a class name makes (the widget of a new window) and its procedure (the default
// handling of its messages). The layer registers "STATIC", "BUTTON", "EDIT" and the dialog class
// "#32770"; other folders register further controls. An unregistered name makes a plain window.
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/messages.h"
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
};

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
