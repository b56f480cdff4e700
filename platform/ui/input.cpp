// Keyboard state and virtual keys, mouse capture, focus, cursors and the pointer position.
#include "platform/base/sync.h"
#include "platform/ui/app.h"
#include "platform/ui/cursor.h"
#include "platform/ui/hooks.h"
#include "platform/ui/window_record.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStyleHints>

#include <algorithm>
#include <array>

namespace vodid::ui {

// A cursor handle is the address of one of these entries in g_cursors, so handles are compared by
// address and stay valid for the whole run; nothing allocates or frees them.
struct CursorData {
    int id;
    Qt::CursorShape shape;
};

namespace {
// Indexed by virtual key. Bit 15 is set while the key is held, and bit 0 flips on each new press
// noted by noteKey. Bit 15 is the sign bit of a SHORT, so a held key reads as negative.
std::array<SHORT, 256> g_keys{};
// May still name a window that is gone; read it through captureWindow(), which checks that it is
// live.
HWND g_capture = nullptr;
HCURSOR g_cursor = nullptr;

// LoadCursor searches by id and hands out the entry's address, so the entries must stay where they
// are. Two ids may share a shape (32640 and 32646 both give SizeAllCursor) yet remain different
// handles.
CursorData g_cursors[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},      {32640, Qt::SizeAllCursor},
    {32641, Qt::ArrowCursor},     {32642, Qt::SizeFDiagCursor},    {32643, Qt::SizeBDiagCursor},
    {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},      {32646, Qt::SizeAllCursor},
    {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor}, {32650, Qt::BusyCursor},
    {32651, Qt::WhatsThisCursor},
};

// The window that the pointer was last seen over.
HWND g_pointerWindow = nullptr;
// Where the last delivered mouse event was, on the screen.
bool g_mouseSeen = false;
// Holds a real position only once g_mouseSeen is true; GetCursorPos uses it just when there is no
// display.
QPoint g_mousePos;
// Created on first use and never deleted, so it stays usable while other statics are destroyed at
// exit.
InputFilter& inputFilter() {
    static auto* f = new InputFilter;
    return *f;
}
} // namespace

// The handle of an installed hook: made by SetWindowsHookEx, owned by the hook list, deleted by
// UnhookWindowsHookEx.
struct HookData {
    HOOKPROC proc;
};

namespace {
// The keyboard hooks, installed last first.
std::vector<HookData*>& keyboardHooks() {
    static auto* v = new std::vector<HookData*>;
    return *v;
}

// Runs the hook at position from and no other; a hook passes the key on by calling CallNextHookEx,
// which comes back here one position further. With two hooks installed the calls use 0, then 1,
// then 2, which is past the end and answers 0, meaning that nobody took the key.
LRESULT callHook(size_t from, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = keyboardHooks();
    return from < hooks.size() ? hooks[from]->proc(code, wParam, lParam) : 0;
}
} // namespace

// Hands back the filter that was in place, so that a caller can install its own for a while and
// then restore the old one.
InputFilter setInputFilter(InputFilter filter) {
    InputFilter prev = std::move(inputFilter());
    inputFilter() = std::move(filter);
    return prev;
}

void noteMousePos(QPoint global) {
    g_mouseSeen = true;
    g_mousePos = global;
}

// Offers a message to the input filter, then to the keyboard hooks, then to the thread's
// PreTranslateMessage. The first to take it ends the search, and true tells the caller not to
// dispatch the message.
bool preTranslateInput(MSG& m) {
    if (inputFilter()) {
        // The call runs on a copy, so a filter may replace itself through setInputFilter without
        // destroying the callable that is running.
        InputFilter f = inputFilter();
        if (f(m)) return true;
    }
    bool key = m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
               m.message == WM_SYSKEYUP;
    // Hooks see key presses and releases but no WM_CHAR. A result other than 0 from the newest
    // hook swallows the key.
    if (key && !keyboardHooks().empty() && callHook(0, HC_ACTION, m.wParam, m.lParam) != 0) return true;
    return AfxGetThread()->PreTranslateMessage(&m) != FALSE;
}

// Must be told of each press and release in order. From 0, a press gives 0x8001, a release 1, the
// next press 0x8000 and its release 0, so bit 0 alternates from press to press.
void noteKey(UINT vk, bool down) {
    if (vk >= g_keys.size()) return;
    SHORT& s = g_keys[vk];
    // The toggle bit flips only when the key was up; without this test auto-repeat would flip it
    // over and over.
    if (down && !(s & 0x8000)) s ^= 1;
    s = static_cast<SHORT>(down ? (s | static_cast<SHORT>(0x8000)) : (s & 1));
}

// Takes the held state of Shift, Ctrl and Alt from the event itself, so a modifier released while
// another program had the keyboard is put right by the next event. The toggle bit is left alone.
void noteModifiers(Qt::KeyboardModifiers mods) {
    auto set = [](UINT vk, bool down) {
        SHORT& s = g_keys[vk];
        s = static_cast<SHORT>(down ? (s | static_cast<SHORT>(0x8000)) : (s & 1));
    };
    set(VK_SHIFT, mods & Qt::ShiftModifier);
    set(VK_CONTROL, mods & Qt::ControlModifier);
    set(VK_MENU, mods & Qt::AltModifier);
}

// Letters and digits have the same values in Qt as their virtual keys and pass straight through;
// function keys are a run, so F5 becomes VK_F1 + 4. A key outside the table gives 0, and
// sendKeyMessages then sends only the characters it makes.
UINT virtualKeyOf(int key, Qt::KeyboardModifiers) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Both are VK_TAB here; a handler tells them apart by the
    // state of VK_SHIFT.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Select:
        return VK_SELECT;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Meta:
        return VK_LWIN;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
        return VK_OEM_COMMA;
    case Qt::Key_Minus:
        return VK_OEM_MINUS;
    case Qt::Key_Period:
        return VK_OEM_PERIOD;
    case Qt::Key_Slash:
        return VK_OEM_2;
    case Qt::Key_Semicolon:
        return VK_OEM_1;
    case Qt::Key_QuoteLeft:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
        return VK_OEM_7;
    default:
        return 0;
    }
}

// Builds the wParam flags of a mouse message: the left button with Shift gives MK_LBUTTON |
// MK_SHIFT. Alt has no MK_ flag and is dropped.
UINT mouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (buttons & Qt::XButton1) f |= MK_XBUTTON1;
    if (buttons & Qt::XButton2) f |= MK_XBUTTON2;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

namespace {
// Carries an answer back from the message handling: cleared before each message is sent, set by
// noteKeyDefaulted, read as soon as the call returns.
thread_local bool t_keyDefaulted = false;

// Turns the focus and key events of toolkit controls into window messages. It holds no state, so
// one shared object can serve many controls.
class ControlInputFilter final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        HWND h = windowOf(w);
        // Only events of the window's own widget count. Any other widget keeps its plain Qt
        // handling, as does a window marked plainWidget.
        if (!h || h->plainWidget || h->widget != w) return false;
        bool edit = h->className.CompareNoCase(u"EDIT") == 0;
        switch (e->type()) {
        case QEvent::FocusIn:
            dispatch(h, WM_SETFOCUS, 0, 0);
            // The WM_SETFOCUS handler may have destroyed the control or its parent, so both are
            // checked again before the parent is told.
            if (edit && isLive(h) && isLive(h->parent))
                ::SendMessage(h->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(h->id), EN_SETFOCUS),
                              reinterpret_cast<LPARAM>(h));
            return false;
        case QEvent::FocusOut: {
            HWND next = windowOf(QApplication::focusWidget());
            // WM_KILLFOCUS names the window that gets the focus. If the focus widget still
            // resolves to h, null is sent, so a window is never told that it lost the focus to
            // itself.
            dispatch(h, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next == h ? nullptr : next), 0);
            if (edit && isLive(h) && isLive(h->parent))
                ::SendMessage(h->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(h->id), EN_KILLFOCUS),
                              reinterpret_cast<LPARAM>(h));
            return false;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Only a control that a CWnd subclassed sees its keys as messages; the toolkit control
            // gets the key when the window procedure left it to the default handling.
            if (!h->wnd) return false;
            bool defaulted = false;
            bool consumed =
                sendKeyMessages(h, static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress, &defaulted);
            // True stops the event before the control sees it. That happens only if messages were
            // sent and the window procedure kept the key for itself.
            return consumed && !defaulted;
        }
        default:
            return false;
        }
    }
};
} // namespace

void noteKeyDefaulted() {
    t_keyDefaulted = true;
}

QObject* controlInputFilter() {
    static auto* f = new ControlInputFilter;
    return f;
}

// Sends one Qt key event as key and character messages. It answers false, having sent nothing,
// when the key has neither a virtual key nor text. defaulted may be null; otherwise it learns
// whether the toolkit control should still handle the key.
bool sendKeyMessages(HWND h, QKeyEvent* e, bool down, bool* defaulted) {
    noteModifiers(e->modifiers());
    UINT vk = virtualKeyOf(e->key(), e->modifiers());
    if (vk == 0 && e->text().isEmpty()) return false;
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    // Builds the key message's lParam: repeat count 1 in the low word, scan code in bits 16 to 23,
    // Alt in bit 29, "was already down" in bit 30, release in bit 31. For scan code 0x1E a press
    // gives 0x001E0001, an auto-repeat 0x401E0001 and a release 0xC01E0001.
    LPARAM l = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
    if (alt) l |= LPARAM(1) << 29;
    if (!down)
        l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    else if (e->isAutoRepeat())
        l |= LPARAM(1) << 30;
    // keyDefaulted starts true so that a key without a virtual key, which sends no key message,
    // leaves the decision to its characters.
    bool keyDefaulted = true, charDefaulted = false, anyChar = false;
    // Sends one message the way a message loop would, translation first and dispatch only if
    // nobody took it. It answers whether the message ended in default handling.
    auto send = [&](UINT msg, WPARAM w) {
        POINT pt{0, 0};
        GetCursorPos(&pt);
        MSG m{h, msg, w, l, GetTickCount(), pt};
        t_keyDefaulted = false;
        // A filter that dispatched the key itself may still leave it to the control's default handling.
        if (preTranslateInput(m)) return t_keyDefaulted;
        t_keyDefaulted = false;
        dispatch(h, msg, w, l);
        return t_keyDefaulted;
    };
    if (vk) {
        // Noted before the message goes out, so that a handler calling GetKeyState already sees
        // the new state.
        noteKey(vk, down);
        // Alt itself is tested by its key as well as by the modifier, because the modifier may
        // already be gone from the event when Alt is released.
        UINT msg =
            alt || vk == VK_MENU ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        keyDefaulted = send(msg, vk);
    }
    // A release makes no characters, and the key handler may have closed the window.
    if (down && isLive(h)) {
        // The characters the key makes (TranslateMessage's part).
        bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
        // Ctrl with a letter makes a control code whatever text the event carries: Ctrl+C gives
        // 'C' - 'A' + 1 = 3.
        if (ctrl && vk >= 'A' && vk <= 'Z') {
            anyChar = true;
            charDefaulted = send(alt ? WM_SYSCHAR : WM_CHAR, vk - 'A' + 1);
        } else {
            // Sends one message for each UTF-16 unit, so a character outside the basic plane takes
            // two. Each handler may destroy the window, hence the check in every round.
            for (QChar c : e->text()) {
                if (!isLive(h)) break;
                anyChar = true;
                charDefaulted |= send(alt ? WM_SYSCHAR : WM_CHAR, c.unicode());
            }
        }
    }
    // The control gets the key only if the key message was defaulted and, where characters were
    // made, at least one of them was too. A handler that keeps WM_CHAR thus stops a letter from
    // being typed, while for an arrow key, which has no text, the key message alone decides.
    if (defaulted) *defaulted = keyDefaulted && (!anyChar || charDefaulted);
    return true;
}

// The one way to read the capture: a window that has been destroyed counts as no capture.
HWND captureWindow() {
    return isLive(g_capture) ? g_capture : nullptr;
}

// Drops what is remembered about h and frees the mouse if its widget holds the grab. It reads
// h->widget, so the record of a capturing window must still exist. No WM_CAPTURECHANGED is sent.
void forgetWindowInput(HWND h) {
    if (g_capture == h) {
        if (h->widget && QWidget::mouseGrabber() == h->widget) h->widget->releaseMouse();
        g_capture = nullptr;
    }
    if (g_pointerWindow == h) g_pointerWindow = nullptr;
}

void notePointerWindow(HWND h) {
    g_pointerWindow = h;
}

void applyCursorTo(HWND h, HCURSOR classCursor) {
    // Must come before SetCursor, which picks the widget to change from g_pointerWindow. A capture
    // still takes precedence there.
    g_pointerWindow = h;
    SetCursor(classCursor ? classCursor : LoadCursor(nullptr, IDC_ARROW));
}

// Matches by address, not by content; null or a handle from outside the table gives 0.
int cursorId(HCURSOR c) {
    for (auto& d : g_cursors)
        if (&d == c) return d.id;
    return 0;
}

} // namespace vodid::ui

using namespace vodid::ui;

// Answers from the events noted so far, not from the keyboard itself; a key outside 0 to 255 reads
// as up.
SHORT GetKeyState(int vk) {
    return vk >= 0 && vk < 256 ? g_keys[static_cast<size_t>(vk)] : 0;
}

// Keeps only the held bit: 0x8001 becomes 0x8000, and a toggled key that is up gives 0.
SHORT GetAsyncKeyState(int vk) {
    return static_cast<SHORT>(GetKeyState(vk) & static_cast<SHORT>(0x8000));
}

// The name must be an integer id in pointer form: 32512 finds the first entry, the arrow. A real
// string, an unknown id or a non-null instance gives null.
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name) {
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    for (auto& d : g_cursors)
        if (d.id == id) return &d;
    return nullptr;
}

// Null changes nothing and only asks for the current cursor. Otherwise the cursor is remembered
// even when there is no window to show it on.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR prev = g_cursor;
    if (!cursor) return prev;
    g_cursor = cursor;
    // During a capture the capturing window decides the pointer's shape, wherever the pointer is.
    HWND target = captureWindow() ? captureWindow() : (isLive(g_pointerWindow) ? g_pointerWindow : nullptr);
    if (target && target->widget) target->widget->setCursor(QCursor(cursor->shape));
    return prev;
}

HCURSOR GetCursor() {
    return g_cursor;
}

BOOL DestroyCursor(HCURSOR) {
    return TRUE; // standard cursors are shared and never destroyed
}

int ShowCursor(BOOL show) {
    static int count = 0;
    return show ? ++count : --count;
}

// A null or dead h leaves the present capture as it is.
HWND SetCapture(HWND h) {
    HWND prev = captureWindow();
    if (!isLive(h)) return prev;
    // Stored before the old owner is told, so that its WM_CAPTURECHANGED handler already gets the
    // new window from GetCapture.
    g_capture = h;
    // Qt lets only a visible widget grab the mouse. The capture is recorded for a hidden one as
    // well, without the grab.
    if (h->widget && h->widget->isVisible()) h->widget->grabMouse();
    if (prev && prev != h) dispatch(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return prev;
}

BOOL ReleaseCapture() {
    HWND prev = captureWindow();
    // Cleared before the message: a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds no owner, so the calls do not recurse.
    g_capture = nullptr;
    if (prev) {
        if (prev->widget && QWidget::mouseGrabber() == prev->widget) prev->widget->releaseMouse();
        dispatch(prev, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    return captureWindow();
}

// Null takes the focus away from whichever widget has it. A window that is dead or has no widget
// gives null and moves nothing.
HWND SetFocus(HWND h) {
    HWND prev = GetFocus();
    if (!h) {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        return prev;
    }
    if (!isLive(h) || !h->widget) return nullptr;
    QWidget* w = h->widget;
    QWidget* top = w->window();
    // Qt gives the keyboard to a widget only inside the active window, so a visible but inactive
    // top window is activated first.
    if (top && top->isVisible() && !top->isActiveWindow()) top->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    return prev;
}

HWND GetFocus() {
    return windowOf(QApplication::focusWidget());
}

HWND GetActiveWindow() {
    return windowOf(QApplication::activeWindow());
}

HWND SetActiveWindow(HWND h) {
    HWND prev = GetActiveWindow();
    if (isLive(h) && h->widget) h->widget->window()->activateWindow();
    return prev;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    // Without a display the pointer is where the last mouse event was delivered (the toolkit's own
    // position does not follow synthetic input there).
    QPoint p = g_mouseSeen && !hasDisplay()  ? g_mousePos
               : QGuiApplication::instance() ? QCursor::pos()
                                             : QPoint();
    pt->x = p.x();
    pt->y = p.y();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Recorded here too, so that GetCursorPos answers the new position without a display, where
    // Qt's own position is not used.
    noteMousePos(QPoint(x, y));
    QCursor::setPos(x, y);
    return TRUE;
}

UINT GetDoubleClickTime() {
    return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// Most sizes are fixed numbers that do not follow the Qt style; only the screen size and the drag
// distance come from Qt. Without a screen the size is 1024 by 768, and an unlisted index gives 0.
int GetSystemMetrics(int index) {
    QScreen* s = QGuiApplication::primaryScreen();
    QSize size = s ? s->size() : QSize(1024, 768);
    switch (index) {
    case SM_CXSCREEN:
        return size.width();
    case SM_CYSCREEN:
        return size.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return QGuiApplication::styleHints()->startDragDistance();
    default:
        return 0;
    }
}

// Accepts only a keyboard hook set on the UI thread for that same thread (0 or its own id);
// anything else gives null.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_KEYBOARD || !proc || !onUiThread()) return nullptr;
    if (threadId != 0 && threadId != GetCurrentThreadId()) return nullptr;
    auto* h = new HookData{proc};
    // Goes to the front, because preTranslateInput calls position 0 and the newest hook must run
    // first.
    keyboardHooks().insert(keyboardHooks().begin(), h);
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto& hooks = keyboardHooks();
    // Looks the handle up by address without reading it, so one that was already removed just
    // gives FALSE.
    auto it = std::find(hooks.begin(), hooks.end(), hook);
    if (it == hooks.end()) return FALSE;
    hooks.erase(it);
    delete hook;
    return TRUE;
}

// Finds the hook's place anew each time, so the chain holds even if hooks were added meanwhile. A
// hook that removes itself has to call this first: afterwards its handle is not found and the
// chain ends with 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = keyboardHooks();
    auto it = std::find(hooks.begin(), hooks.end(), hook);
    if (it == hooks.end()) return 0;
    return callHook(static_cast<size_t>(it - hooks.begin()) + 1, code, wParam, lParam);
}
