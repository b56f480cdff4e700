// The widget of a plain window: shows the window's surface and turns the toolkit's events into window
// messages (paint, size, mouse, wheel, keyboard, focus, close, timers).
#include "platform/gdi/dc.h"
#include "platform/ui/window_record.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

namespace vodid::ui {

namespace {

// Qt may deliver events after the record is gone or has got another widget, so each event handler
// asks hwnd() first and does nothing on null.
class WindowWidget final : public QWidget {
public:
    WindowWidget(HWND h, QWidget* parent) : QWidget(parent), m_h(h) {
        // Without tracking Qt reports moves only while a button is held, and hovering would make
        // no WM_MOUSEMOVE.
        setMouseTracking(true);
        // Qt then skips filling the background, since paintEvent covers the exposed part from the
        // surface itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Clicks and Tab in Qt do not move the focus here; it takes an explicit focus call.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    HWND hwnd() const { return isLive(m_h) && m_h->widget == this ? m_h : nullptr; }

    void paintEvent(QPaintEvent* e) override {
        HWND h = hwnd();
        if (!h) return;
        ++paintEventDepth();
        paintSurface(h);
        --paintEventDepth();
        // The WM_PAINT handler may have destroyed this widget. The test uses only the local handle
        // and the pointer value and reads no member.
        if (!isLive(h) || h->widget != this) return;
        QPainter p(this);
        p.drawImage(e->rect(), h->surface, e->rect());
    }

    void resizeEvent(QResizeEvent*) override {
        if (HWND h = hwnd()) noteGeometry(h);
    }

    void moveEvent(QMoveEvent*) override {
        if (HWND h = hwnd()) noteGeometry(h);
    }

    void mouseEvent(QMouseEvent* e, UINT msg) {
        HWND h = hwnd();
        if (!h) return;
        e->accept();
        noteModifiers(e->modifiers());
        QPoint pos = e->position().toPoint();
        HWND target = h;
        HWND cap = captureWindow();
        // Another window's capture takes the event, with the point converted through the screen.
        // With this widget at screen (100,50) and the capture widget at (200,50), a click at
        // (10,10) is (110,60) on screen and arrives as (-90,10).
        if (cap && cap != h && isLive(cap) && cap->widget) {
            pos = cap->widget->mapFromGlobal(mapToGlobal(pos));
            target = cap;
        }
        WPARAM flags = mouseKeyFlags(e->buttons(), e->modifiers());
        QPoint global = e->globalPosition().toPoint();
        // Noted before anything is dispatched, so that GetCursorPos answers this event's position
        // inside filters and handlers.
        noteMousePos(global);
        MSG m{target, msg, flags, pointToLParam(pos.x(), pos.y()), GetTickCount(), {global.x(), global.y()}};
        if (preTranslateInput(m)) return;
        // A filter or hook may have destroyed the target even when it let the message through.
        if (!isLive(target)) return;
        // While a window holds the capture no WM_SETCURSOR is sent. The comma expression
        // dispatches it for its effect, then stops if the handler destroyed the target.
        if (!cap) {
            notePointerWindow(target);
            if (dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg)),
                !isLive(target))
                return;
        }
        dispatch(target, msg, flags, pointToLParam(pos.x(), pos.y()));
    }

    // Relies on the down, up and double-click messages of a button having consecutive values:
    // WM_LBUTTONDOWN is 0x201, so kind 2 gives 0x203. Other buttons give 0, which the callers
    // skip.
    static UINT buttonMessage(Qt::MouseButton b, int kind) {
        // kind: 0 down, 1 up, 2 double click
        switch (b) {
        case Qt::LeftButton:
            return WM_LBUTTONDOWN + kind;
        case Qt::RightButton:
            return WM_RBUTTONDOWN + kind;
        case Qt::MiddleButton:
            return WM_MBUTTONDOWN + kind;
        default:
            return 0;
        }
    }

    // Whatever is not left or right counts as middle, so ask only after buttonMessage has accepted
    // the button.
    static UINT buttonKey(Qt::MouseButton b) {
        return b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON : VK_MBUTTON;
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (UINT m = buttonMessage(e->button(), 0)) {
            // The key state changes before the message goes out, so the handler already sees the
            // button as down.
            noteKey(buttonKey(e->button()), true);
            mouseEvent(e, m);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (UINT m = buttonMessage(e->button(), 1)) {
            noteKey(buttonKey(e->button()), false);
            mouseEvent(e, m);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        HWND h = hwnd();
        // A class that does not ask for double clicks gets the second press as an ordinary
        // button-down; a window without a class gets the double click.
        bool dbl = h && (!h->cls || h->cls->doubleClicks);
        if (UINT m = buttonMessage(e->button(), dbl ? 2 : 0)) {
            noteKey(buttonKey(e->button()), true);
            mouseEvent(e, m);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouseEvent(e, WM_MOUSEMOVE); }

    void wheelEvent(QWheelEvent* e) override {
        HWND h = hwnd();
        if (!h) return;
        e->accept();
        noteModifiers(e->modifiers());
        // Wheel messages carry screen coordinates, unlike the client coordinates mouseEvent sends.
        // A delta of -120 travels as the word 0xFF88 and is read back as a signed short.
        QPoint g = e->globalPosition().toPoint();
        QPoint d = e->angleDelta();
        WPARAM flags = mouseKeyFlags(e->buttons(), e->modifiers());
        if (d.y() != 0)
            dispatch(h, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(d.y())),
                     pointToLParam(g.x(), g.y()));
        // The handler of the vertical part may have destroyed the window.
        if (d.x() != 0 && isLive(h))
            dispatch(h, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(d.x())),
                     pointToLParam(g.x(), g.y()));
    }

    void keyEvent(QKeyEvent* e, bool down) {
        HWND h = hwnd();
        if (!h) return;
        // An ignored key event goes on to the parent widget in Qt.
        if (!sendKeyMessages(h, e, down)) e->ignore();
    }
    void keyPressEvent(QKeyEvent* e) override { keyEvent(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { keyEvent(e, false); }

    void focusInEvent(QFocusEvent*) override {
        if (HWND h = hwnd()) dispatch(h, WM_SETFOCUS, 0, 0);
    }
    void focusOutEvent(QFocusEvent*) override {
        HWND h = hwnd();
        if (!h) return;
        HWND next = windowOf(QApplication::focusWidget());
        // A window is not told that it loses the focus to itself: if the focus widget still
        // belongs to h, wParam is null.
        dispatch(h, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next == h ? nullptr : next), 0);
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        e->accept();
        HWND h = hwnd();
        // Mouse-made context menus come from WM_RBUTTONUP's default handling.
        if (h && e->reason() != QContextMenuEvent::Mouse)
            dispatch(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), pointToLParam(-1, -1));
    }

    void closeEvent(QCloseEvent* e) override {
        HWND h = hwnd();
        if (!h) return;
        // Ignoring the event keeps Qt from hiding the widget by itself; the WM_CLOSE handling
        // decides whether the window goes.
        e->ignore();
        dispatch(h, WM_CLOSE, 0, 0);
    }

private:
    HWND m_h;
};

} // namespace

// A null widget answers false, as dynamic_cast passes null through.
bool isPlainWindowWidget(const QWidget* widget) {
    return dynamic_cast<const WindowWidget*>(widget) != nullptr;
}

// The handle must be live, since the record is read at once.
void paintSurface(HWND h) {
    QWidget* widget = h->widget;
    if (!widget) return;
    h->ensureSurface();
    // The surface keeps what was painted: only invalidated areas (and the first paint) ask the window
    // to paint; an exposure just shows the surface again.
    if (!h->painted) {
        h->painted = true;
        h->invalid |= widget->rect();
        h->erase = true;
    }
    // With redraw off the invalid region is kept, so it is painted once redraw is on again.
    if (!h->redraw || h->invalid.isEmpty()) return;
    QRegion asked = h->invalid;
    int begun = h->paintsBegun;
    ++h->inPaintEvent;
    dispatch(h, WM_PAINT, 0, 0);
    // The handler may have destroyed the window or changed its widget; the record is then left
    // alone.
    if (!isLive(h) || h->widget != widget) return;
    --h->inPaintEvent;
    // What was asked for is done even when nobody began painting (BeginPaint takes it otherwise); what
    // the handler invalidated meanwhile waits for a paint of its own.
    if (h->paintsBegun == begun) h->invalid -= asked;
    if (!h->invalid.isEmpty()) {
        // Queued, so that the new request comes after the paint in progress. The window may go
        // before it runs, hence the repeated tests, and the region is read only then, so later
        // invalidations are included.
        QPointer<QWidget> self(widget);
        QMetaObject::invokeMethod(
            widget,
            [self, h] {
                if (self && isLive(h) && h->widget == self) self->update(h->invalid);
            },
            Qt::QueuedConnection);
    }
}

QWidget* newWindowWidget(HWND h, QWidget* parent) {
    return new WindowWidget(h, parent);
}

} // namespace vodid::ui
