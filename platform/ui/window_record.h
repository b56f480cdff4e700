// The window record behind an HWND and the helpers the layer's sources share. Only this folder's
// sources include this header.
#pragma once

#include "platform/base/tick_count.h"
#include "platform/gdi/gdi_object.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QEventLoop;

namespace vodid::ui {

struct TimerEntry {
    int qtTimer = 0;
    TIMERPROC proc = nullptr;
    UINT elapse = 0; // as SetTimer was given it
};

struct WindowData {
    QPointer<QWidget> widget;
    bool plainWidget = false; // the widget is a WindowWidget
    CWnd* wnd = nullptr;      // the permanent CWnd
    std::unique_ptr<CWnd> tempWnd;
    const WindowClass* cls = nullptr;
    CString className;
    HWND parent = nullptr; // WS_CHILD windows
    HWND owner = nullptr;  // top-level windows
    std::vector<HWND> children;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    CString text;
    HFONT font = nullptr;
    LONG_PTR userData = 0;
    bool destroying = false;
    bool redraw = true;
    bool recenter = false; // centred while hidden: centre again when shown
    HWND recenterOn = nullptr;

    // Painting: the surface the widget shows, what is waiting to be painted.
    QImage surface;
    QRegion invalid;
    bool erase = false;
    bool painted = false; // the first paint covers the whole window
    int liveDCs = 0;
    int inPaintEvent = 0;
    int paintsBegun = 0; // BeginPaint calls
    SIZE lastSize{-1, -1};
    POINT lastPos{INT32_MIN, INT32_MIN};

    std::map<UINT_PTR, TimerEntry> timers;

    // Modal dialogs.
    bool modal = false;
    QEventLoop* modalLoop = nullptr;
    bool modalEnded = false;
    INT_PTR modalResult = 0;
    WORD defId = IDOK;

    // Control data of the class (owned by the class's code).
    std::shared_ptr<void> classData;

    bool isChild() const { return (style & WS_CHILD) != 0; }
    QRect clientRect() const { return widget ? widget->rect() : QRect(); }
    // Makes the surface match the client size (content kept) unless a DC is drawing on it.
    void ensureSurface();
};

bool isLive(HWND h);
// Tells a control's parent of a notification code (WM_COMMAND with the control's id and handle).
void notifyParent(HWND h, WORD code);
// Paint events of the toolkit in progress on the UI thread: while one runs, no widget may be repainted
// synchronously (the toolkit's backing store is being painted).
inline int& paintEventDepth() {
    static int depth = 0;
    return depth;
}
// Paints what is invalid of a plain window into its surface (WM_PAINT), as its paint event does; the
// widget shows the surface at its next paint.
void paintSurface(HWND h);
// True for the widget of a plain window (one that paints through WM_PAINT into its surface).
bool isPlainWindowWidget(const QWidget* widget);
// Creates the record and widget, attaches wnd (may be null) and sends WM_NCCREATE, WM_CREATE, WM_SIZE,
// WM_MOVE (and WM_SHOWWINDOW for WS_VISIBLE). Null on failure.
HWND createWindow(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                  int cy, HWND parent, UINT id, HMENU menu, LPVOID param, CWnd* wnd);
bool destroyWindow(HWND h);
// After the widget moved or changed size: sends WM_SIZE / WM_MOVE when they changed and invalidates the
// area a larger window uncovers.
void noteGeometry(HWND h);
void centerWindow(HWND h, HWND alternate);
HWND nextSibling(HWND h, bool forward);
// Runs the window's procedure: the attached CWnd's WindowProc, or the class's procedure.
LRESULT dispatch(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The class's procedure (the default handling behind a CWnd).
LRESULT callClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
bool onUiThread();
// Held while a window procedure runs: queued deliveries work in its nested loops.
struct ReaderSuspend {
    int saved;
    ReaderSuspend();
    ~ReaderSuspend();
};
// The messages being handled on this thread, innermost last.
std::vector<MSG>& messageStack();
// Key state kept from the input the layer delivers.
void noteKey(UINT vk, bool down);
void noteModifiers(Qt::KeyboardModifiers mods);
UINT virtualKeyOf(int qtKey, Qt::KeyboardModifiers mods);
UINT mouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
// Turns a key event into WM_KEYDOWN / WM_KEYUP (WM_SYS... with Alt) and the WM_CHARs it makes, after
// the thread object's PreTranslateMessage chain. Answers whether the event was consumed; *defaulted
// (when given) tells whether the window procedure left the key to the default handling.
bool sendKeyMessages(HWND h, QKeyEvent* e, bool down, bool* defaulted = nullptr);
// Mouse and key messages the layer delivers pass here first: the filter of a capture loop (the
// rectangle tracker) may eat them, then the keyboard hooks see keys, then the thread object's
// PreTranslateMessage chain. True: the message is not dispatched.
bool preTranslateInput(MSG& m);
using InputFilter = std::function<bool(const MSG&)>;
// Installs the filter of a capture loop; answers the previous one.
InputFilter setInputFilter(InputFilter filter);
// The screen position of the mouse event being delivered (GetCursorPos answers it).
void noteMousePos(QPoint global);
// Called by the default window procedure for key messages.
void noteKeyDefaulted();
// The filter that gives control widgets their focus (and, once subclassed, key) messages.
QObject* controlInputFilter();
// The BUTTON class's push button (icons, owner drawing) and its BM_GETIMAGE / BM_SETIMAGE (button.cpp).
QAbstractButton* newPushButton(HWND h, const QString& text, QWidget* parent);
LRESULT pushButtonImage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The SCROLLBAR class (scroll_bar.cpp).
WindowClass scrollBarClass();
// Widget of a plain window.
QWidget* newWindowWidget(HWND h, QWidget* parent);
// Timers of a window (timers.cpp).
void killAllTimers(HWND h);
// Capture and cursor (input.cpp).
void forgetWindowInput(HWND h);
HWND captureWindow();
void applyCursorTo(HWND h, HCURSOR classCursor);
void notePointerWindow(HWND h);
// Sets the widget's font from a GDI font handle.
void applyFont(HWND h, HFONT font);
// Adds a class without the built-in ones first (they register through it).
void addWindowClass(WindowClass cls);
// Registers the built-in classes once.
void ensureBuiltinClasses();
// The dialog procedure behind "#32770" (dialog.cpp).
LRESULT dialogClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Whether a real person can answer dialogs (a display platform, not offscreen/minimal).
bool hasDisplay();

inline QString toQString(const CString& s) {
    return QString::fromUtf16(s.GetString(), s.GetLength());
}
inline QString toQString(LPCTSTR s) {
    return s ? QString::fromUtf16(s) : QString();
}
inline CString fromQString(const QString& s) {
    return CString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int>(s.size()));
}
inline RECT toRECT(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
inline QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace vodid::ui

LRESULT vodidDispatchToWnd(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);
