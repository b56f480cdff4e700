// Window records: creation, destruction, the live set, dispatch to window procedures and the default
// window procedure.
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_record.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace vodid::ui {

namespace {
// Guards the live set alone and is not recursive: code holding it must not call isLive or send
// messages.
std::mutex g_liveMutex;
std::unordered_set<HWND>& liveSet() {
    // Never deleted, so handles can still be checked while static objects are destroyed at exit.
    static auto* s = new std::unordered_set<HWND>;
    return *s;
}

// Records keep a pointer to their class: classes live in a deque and are never removed.
std::deque<WindowClass>& classes() {
    static auto* c = new std::deque<WindowClass>;
    return *c;
}
std::recursive_mutex& classMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

// The length test comes before a[n] is read, so a longer b stops there. A shorter b fails at the
// end: "BUTT" against "BUTTON" leaves n = 4, not 6.
bool sameName(const std::u16string& a, LPCTSTR b) {
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size() || toUpperChar(a[n]) != toUpperChar(b[n])) return false;
    }
    return n == a.size();
}
} // namespace

// Looks the pointer up without following it, so a handle whose record is already deleted can be
// asked about. Other functions call this before they touch a record.
bool isLive(HWND h) {
    if (!h) return false;
    std::lock_guard lock(g_liveMutex);
    return liveSet().count(h) != 0;
}

bool onUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The messages being handled on this thread, innermost last: dispatch pushes one before the
// handler runs and pops it afterwards, so nested sends stack up.
std::vector<MSG>& messageStack() {
    thread_local std::vector<MSG> stack;
    return stack;
}

// Brings the drawing surface to the widget's size, keeping the old picture at the top left and
// filling new area white. While device contexts are open the image stays as it is, so the surface
// may lag behind the widget until a later call.
void WindowData::ensureSurface() {
    if (!widget || liveDCs > 0) return;
    // At least 1 by 1, because an image of zero size is null and cannot be painted on.
    QSize size = widget->size().expandedTo(QSize(1, 1));
    if (surface.size() == size) return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(QColor(255, 255, 255));
    if (!surface.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, surface);
    }
    surface = std::move(next);
}

void registerWindowClass(WindowClass cls) {
    // Built-in classes must be in the list first. The newest entry wins, so built-ins added later
    // would hide a class registered under the same name.
    ensureBuiltinClasses();
    addWindowClass(std::move(cls));
}

void addWindowClass(WindowClass cls) {
    std::lock_guard lock(classMutex());
    // Adding at either end of a deque leaves references to its elements valid, which the class
    // pointers in existing records depend on.
    auto& list = classes();
    // A name registered again gets a new entry in front: windows that exist keep the old one.
    list.push_front(std::move(cls));
}

static const WindowClass* findClassLocked(LPCTSTR name);

const WindowClass* findWindowClass(LPCTSTR name) {
    ensureBuiltinClasses();
    std::lock_guard lock(classMutex());
    return findClassLocked(name);
}

// The caller holds classMutex. The search runs from the front, so the latest registration of a
// name is found.
static const WindowClass* findClassLocked(LPCTSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    for (auto& c : classes())
        if (sameName(c.name, name)) return &c;
    return nullptr;
}

QWidget* widgetOf(HWND h) {
    return isLive(h) ? h->widget.data() : nullptr;
}

HWND windowOf(const QWidget* widget) {
    if (!widget) return nullptr;
    // createWindow stores the handle in this property and destroyWindow clears it; a widget of the
    // toolkit's own has none and gives null.
    QVariant v = widget->property("vodidHwnd");
    if (!v.isValid()) return nullptr;
    auto h = reinterpret_cast<HWND>(v.value<quintptr>());
    return isLive(h) ? h : nullptr;
}

QImage windowImage(HWND h) {
    if (!isLive(h)) return QImage();
    h->ensureSurface();
    // A deep copy, which later drawing in the window does not change.
    return h->surface.copy();
}

CString windowClassName(HWND h) {
    return isLive(h) ? h->className : CString();
}

// Goes straight to the class procedure, passing over an attached object; dispatch is the entry
// that tries the object first.
LRESULT callClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(h)) return 0;
    if (h->cls && h->cls->proc) return h->cls->proc(h, msg, wParam, lParam);
    return ::DefWindowProc(h, msg, wParam, lParam);
}

// Runs one message through the attached object or, without one, the class procedure. A dead window
// answers 0.
LRESULT dispatch(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(h)) return 0;
    auto& stack = messageStack();
    POINT pt{0, 0};
    GetCursorPos(&pt);
    stack.push_back(MSG{h, msg, wParam, lParam, GetTickCount(), pt});
    ReaderSuspend suspend;
    LRESULT r;
    if (h->wnd)
        r = vodidDispatchToWnd(h->wnd, msg, wParam, lParam);
    else
        r = callClassProc(h, msg, wParam, lParam);
    // The handler may have destroyed the window, so h is not read from here on.
    stack.pop_back();
    return r;
}

void applyFont(HWND h, HFONT font) {
    if (!isLive(h) || !h->widget || !font) return;
    LOGFONT lf{};
    if (!::GetObject(font, sizeof(lf), &lf)) return;
    QFont f = h->widget->font();
    QString family = vodid::gdi::mapFaceName(lf.lfFaceName, lf.lfPitchAndFamily);
    if (!family.isEmpty()) f.setFamily(family);
    // The sign of the height is dropped: -12 and 12 both give 12 pixels, and 0 keeps the widget's
    // present size.
    if (lf.lfHeight != 0) f.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    f.setBold(lf.lfWeight >= FW_SEMIBOLD);
    f.setItalic(lf.lfItalic != 0);
    h->widget->setFont(f);
}

// The offscreen and minimal platforms of the toolkit run without showing anything on a screen.
bool hasDisplay() {
    if (!QGuiApplication::instance()) return false;
    QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

namespace {

void deleteTempLater(std::unique_ptr<CWnd> temp) {
    if (!temp) return;
    // Cleared at once, so that the wrapper no longer refers to the window during the wait for its
    // deletion.
    temp->m_hWnd = nullptr;
    CWnd* raw = temp.release();
    // A caller may still hold the wrapper it got from FromHandle; it goes when the loop turns.
    QTimer::singleShot(0, QCoreApplication::instance(), [raw] { delete raw; });
}

Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle) {
    Qt::WindowFlags f = Qt::Window;
    if (exStyle & WS_EX_TOOLWINDOW) f = Qt::Tool;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain bit test would take a window with just a border for one with a title bar.
    if ((style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    }
    return f;
}

// Climbs from a child to the window that contains it, so that an owner is a top-level window even
// when a control was named as the parent.
HWND topLevelOf(HWND h) {
    while (isLive(h) && h->isChild() && h->parent)
        h = h->parent;
    return h;
}

} // namespace

// Builds record and widget, then sends WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE and, for a visible
// window, WM_SHOWWINDOW. Any handler may destroy the window, so the handle is checked after each
// step, and null is returned once it is dead. Works on the user-interface thread only.
HWND createWindow(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                  int cy, HWND parent, UINT id, HMENU menu, LPVOID param, CWnd* wnd) {
    vodid::gdi::ensureGuiApp();
    if (!onUiThread()) return nullptr;
    if (parent && !isLive(parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;

    auto* h = new WindowData;
    h->cls = findWindowClass(className);
    h->className = className && !IS_INTRESOURCE(className) ? CString(className) : CString();
    // Held back until just before WM_SHOWWINDOW, so the window counts as hidden while its creation
    // messages run.
    h->style = style & ~WS_VISIBLE;
    h->exStyle = exStyle;
    h->id = (style & WS_CHILD) ? id : 0;
    h->text = windowName ? CString(windowName) : CString();
    if (style & WS_CHILD)
        h->parent = parent;
    else if (parent)
        h->owner = topLevelOf(parent);
    {
        std::lock_guard lock(g_liveMutex);
        // Must precede the widget and the first message, because dispatch ignores a handle that is
        // not in the set.
        liveSet().insert(h);
    }
    if (wnd) {
        // Attached before any message, so that the object itself receives WM_NCCREATE and
        // WM_CREATE.
        h->wnd = wnd;
        wnd->m_hWnd = h;
    }

    // The fields run cy, cx, y, x. They hold the caller's values: WS_VISIBLE is still in the style
    // and CW_USEDEFAULT is not yet replaced.
    CREATESTRUCT cs{param,      nullptr,   menu,   parent, cy, cx, y, x, static_cast<LONG>(style),
                    windowName, className, exStyle};
    QWidget* parentWidget = parent ? parent->widget.data() : nullptr;
    QWidget* w = nullptr;
    if (h->cls && h->cls->createWidget)
        w = h->cls->createWidget(h, cs, (style & WS_CHILD) ? parentWidget : nullptr);
    if (!w) {
        w = newWindowWidget(h, (style & WS_CHILD) ? parentWidget : nullptr);
        h->plainWidget = true;
    }
    h->widget = w;
    if (!h->plainWidget) w->installEventFilter(controlInputFilter());
    w->setProperty("vodidHwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h)));
    if (style & WS_CHILD) {
        // A class may have made its widget without the parent it was offered.
        if (w->parentWidget() != parentWidget) w->setParent(parentWidget);
        parent->children.push_back(h);
    } else {
        QWidget* ownerWidget = h->owner ? h->owner->widget.data() : nullptr;
        w->setParent(ownerWidget, topLevelFlags(style, exStyle));
        if (!h->text.IsEmpty()) w->setWindowTitle(toQString(h->text));
    }
    // Only cx and x are tested, and each decides for its pair: a default cx gives 320 by 240
    // whatever cy says, a default x gives 100,100.
    if (cx == CW_USEDEFAULT) cx = 320, cy = 240;
    if (x == CW_USEDEFAULT) x = 100, y = 100;
    w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
    if (style & WS_DISABLED) w->setEnabled(false);
    if (wnd) wnd->PreSubclassWindow();
    if (!isLive(h)) return nullptr;

    LRESULT ncCreated = dispatch(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (!isLive(h)) return nullptr;
    // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. The default procedure answers
    // TRUE and 0, so unhandled messages let creation go on.
    if (!ncCreated) {
        ::DestroyWindow(h);
        return nullptr;
    }
    LRESULT created = dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (!isLive(h)) return nullptr;
    if (created == -1) {
        ::DestroyWindow(h);
        return nullptr;
    }
    // Recorded before the message goes out, so that noteGeometry does not report the same size a
    // second time.
    h->lastSize = SIZE{w->width(), w->height()};
    dispatch(h, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(w->width()), static_cast<WORD>(w->height())));
    if (!isLive(h)) return nullptr;
    // Screen position of the client area for a top-level window, position in the parent for a
    // child. noteGeometry compares in the same terms.
    QPoint client = w->isWindow() ? w->mapToGlobal(QPoint(0, 0)) : w->pos();
    h->lastPos = POINT{client.x(), client.y()};
    dispatch(h, WM_MOVE, 0, pointToLParam(client.x(), client.y()));
    if (!isLive(h)) return nullptr;
    if (style & WS_VISIBLE) {
        h->style |= WS_VISIBLE;
        dispatch(h, WM_SHOWWINDOW, TRUE, 0);
        if (isLive(h) && h->widget) h->widget->show();
    } else if (style & WS_CHILD) {
        // An explicit hide; without it the toolkit would show the child together with its parent.
        w->hide();
    }
    return isLive(h) ? h : nullptr;
}

// Sends WM_DESTROY to the window before its children and owned windows go, and WM_NCDESTROY after
// them. The record stays live throughout, so handlers can still use the handle. Answers false for
// a dead window, one already being destroyed, or a call from another thread.
bool destroyWindow(HWND h) {
    if (!isLive(h) || h->destroying) return false;
    if (!onUiThread()) return false;
    // Stops a second destruction when a WM_DESTROY handler calls DestroyWindow again.
    h->destroying = true;
    if (h->widget) h->widget->hide();
    h->style &= ~WS_VISIBLE;
    dispatch(h, WM_DESTROY, 0, 0);

    // A copy, because each destroyed child removes itself from the original list.
    std::vector<HWND> kids = h->children;
    for (HWND c : kids)
        destroyWindow(c);
    std::vector<HWND> owned;
    {
        // Owned windows are kept in no list, so the live set is searched. They are destroyed after
        // the lock is released, since destroyWindow takes the same mutex.
        std::lock_guard lock(g_liveMutex);
        for (HWND o : liveSet())
            if (o->owner == h && !o->destroying) owned.push_back(o);
    }
    for (HWND o : owned)
        destroyWindow(o);

    killAllTimers(h);
    forgetWindowInput(h);
    dispatch(h, WM_NCDESTROY, 0, 0);
    if (h->wnd) {
        // The object did not let go in OnNcDestroy: it is detached now.
        h->wnd->m_hWnd = nullptr;
        h->wnd = nullptr;
    }
    deleteTempLater(std::move(h->tempWnd));
    if (isLive(h->parent)) {
        auto& v = h->parent->children;
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
    }
    if (h->modal) {
        // Ends the modal loop running for this window; otherwise the code waiting in it would not
        // get control back.
        h->modalEnded = true;
        if (h->modalLoop) h->modalLoop->exit(0);
    }
    {
        std::lock_guard lock(g_liveMutex);
        // Out of the set before the record is deleted, so no lookup can reach freed memory.
        liveSet().erase(h);
    }
    if (QWidget* w = h->widget.data()) {
        w->setProperty("vodidHwnd", QVariant());
        w->hide();
        // Deleted later, because this call may come from inside one of the widget's own events.
        w->deleteLater();
    }
    delete h;
    return true;
}

// Compares the widget with the last reported size and position and sends WM_SIZE or WM_MOVE only
// for a difference, so repeated calls are harmless.
void noteGeometry(HWND h) {
    if (!isLive(h) || !h->widget) return;
    QWidget* w = h->widget;
    h->ensureSurface();
    if (h->lastSize.cx != w->width() || h->lastSize.cy != w->height()) {
        // Only newly uncovered area is invalidated: growing from 100 by 100 to 120 by 100 adds a
        // strip 20 wide at the right, shrinking adds nothing.
        QRegion uncovered = QRegion(0, 0, w->width(), w->height()) -
                            QRegion(0, 0, std::max(0, h->lastSize.cx), std::max(0, h->lastSize.cy));
        // Stored before WM_SIZE is sent: a handler that sets the geometry again comes back here
        // and must find the new size, or the message would repeat.
        h->lastSize = SIZE{w->width(), w->height()};
        if (!uncovered.isEmpty()) {
            h->invalid |= uncovered;
            h->erase = true;
            w->update(uncovered);
        }
        UINT kind = w->isMaximized() ? SIZE_MAXIMIZED : w->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
        dispatch(h, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(w->width()), static_cast<WORD>(w->height())));
        if (!isLive(h) || !h->widget) return;
    }
    QPoint client = w->isWindow() ? w->mapToGlobal(QPoint(0, 0)) : w->pos();
    if (h->lastPos.x != client.x() || h->lastPos.y != client.y()) {
        h->lastPos = POINT{client.x(), client.y()};
        dispatch(h, WM_MOVE, 0, pointToLParam(client.x(), client.y()));
    }
}

// Neighbour in the parent's list of children; null at either end and for a window without a live
// parent.
HWND nextSibling(HWND h, bool forward) {
    if (!isLive(h) || !isLive(h->parent)) return nullptr;
    auto& v = h->parent->children;
    auto it = std::find(v.begin(), v.end(), h);
    if (it == v.end()) return nullptr;
    if (forward) return ++it == v.end() ? nullptr : *it;
    return it == v.begin() ? nullptr : *(--it);
}

} // namespace vodid::ui

using namespace vodid::ui;

HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, HINSTANCE, LPVOID param) {
    // One argument with two uses: the control id of a child, the menu of any other window.
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(idOrMenu));
    return createWindow(exStyle, className, windowName, style, x, y, width, height, parent, id,
                        (style & WS_CHILD) ? nullptr : idOrMenu, param, nullptr);
}

BOOL DestroyWindow(HWND h) {
    return destroyWindow(h) ? TRUE : FALSE;
}

BOOL IsWindow(HWND h) {
    return isLive(h) ? TRUE : FALSE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(h, msg, wParam, lParam) : 0;
}

// ---- the default window procedure -----------------------------------------------------------------

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(h)) return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT: {
        h->text = lParam ? CString(reinterpret_cast<LPCTSTR>(lParam)) : CString();
        if (h->widget && !h->isChild()) h->widget->setWindowTitle(toQString(h->text));
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
        if (!buf || wParam == 0) return 0;
        // wParam counts the terminator: "Hello" with room for 4 copies "Hel", ends it and answers
        // 3.
        int n = std::min<int>(h->text.GetLength(), static_cast<int>(wParam) - 1);
        std::copy(h->text.GetString(), h->text.GetString() + n, buf);
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH:
        return h->text.GetLength();
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(wParam);
        // A null font is stored as the window's font, but the widget keeps the one it has.
        applyFont(h, h->font);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(h->font);
    case WM_SETREDRAW:
        // Off: the window keeps its picture while it changes; on again: it repaints once.
        if (h->widget) {
            h->widget->setUpdatesEnabled(wParam != 0);
            if (wParam) h->widget->update();
        }
        return 0;
    case WM_CLOSE:
        ::DestroyWindow(h);
        return 0;
    case WM_ERASEBKGND: {
        if (!wParam) return 0;
        HBRUSH brush = nullptr;
        // The class brush comes first, then the colour index + 1: 6 selects system colour 5.
        // Without a class the window colour is used; a background of 0 answers 0, nothing erased.
        if (h->cls && h->cls->backgroundBrush)
            brush = h->cls->backgroundBrush;
        else if (int bg = h->cls ? h->cls->background : COLOR_WINDOW + 1)
            brush = GetSysColorBrush(bg - 1);
        if (!brush) return 0;
        RECT rc;
        ::GetClientRect(h, &rc);
        ::FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_PAINT: {
        // Nobody painted: the background is erased and the update region validated.
        PAINTSTRUCT ps;
        if (BeginPaint(h, &ps)) EndPaint(h, &ps);
        return 0;
    }
    case WM_SETCURSOR: {
        // The parent is asked first and can set the cursor itself by answering TRUE.
        if (h->isChild() && isLive(h->parent) && ::SendMessage(h->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // A parent asked on behalf of a child leaves the shape to the child's own class.
        if (reinterpret_cast<HWND>(wParam) == h && LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            applyCursorTo(h, h->cls ? h->cls->cursor : nullptr);
            return TRUE;
        }
        return FALSE;
    }
    case WM_RBUTTONUP: {
        // The release arrives in client coordinates, while WM_CONTEXTMENU carries screen
        // coordinates.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(h, &pt);
        ::SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), pointToLParam(pt.x, pt.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Unhandled, these climb from parent to parent up to the top-level window. wParam is
        // passed unchanged, so a context menu still names the window that was clicked.
        if (h->isChild() && isLive(h->parent)) return ::SendMessage(h->parent, msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // A key message gets here only when the window's own handling passed it on; that is
        // recorded.
        noteKeyDefaulted();
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    default:
        return 0;
    }
}
