// Win32 functions on window handles: visibility, geometry, relations, painting requests, text.
#include "platform/gdi/region.h"
#include "platform/ui/window_record.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

using namespace vodid::ui;

namespace {
// Global position of the widget's top-left client corner. Callers check the handle first, because
// h is dereferenced here; a missing widget counts as the screen origin.
QPoint clientOrigin(HWND h) {
    return h->widget ? h->widget->mapToGlobal(QPoint(0, 0)) : QPoint();
}
} // namespace

namespace vodid::ui {
// Centres a child in its parent's client area, and a top-level window on a visible reference
// window or, without one, on the free area of its screen.
void centerWindow(HWND h, HWND alternate) {
    if (!isLive(h) || !h->widget) return;
    RECT me;
    GetWindowRect(h, &me);
    int w = me.right - me.left, ht = me.bottom - me.top;
    RECT area;
    HWND ref = alternate ? alternate : (h->isChild() ? h->parent : h->owner);
    // A child is positioned in its parent's client coordinates, so the area starts at 0,0 and the
    // alternate window plays no part.
    if (h->isChild()) {
        GetClientRect(h->parent, &area);
    } else if (isLive(ref) && IsWindowVisible(ref)) {
        GetWindowRect(ref, &area);
    } else {
        QScreen* s = h->widget->screen() ? h->widget->screen() : QGuiApplication::primaryScreen();
        area = s ? toRECT(s->availableGeometry()) : RECT{0, 0, 1024, 768};
    }
    // A window 400 wide in an area from 0 to 1024 gets x = 312. One wider than the area gets an x
    // left of it.
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - ht) / 2;
    SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame of a top-level window is known only once it shows: centre again then.
    if (!h->isChild() && !h->widget->isVisible()) {
        h->recenter = true;
        // Only an explicitly given window is remembered. For the owner null is stored, and the
        // second pass in ShowWindow looks the owner up again.
        h->recenterOn = ref && ref != h->owner ? ref : nullptr;
    }
}
} // namespace vodid::ui

// Asks the toolkit, not the WS_VISIBLE bit: a widget inside a hidden parent is not visible
// although its own style bit may be set.
BOOL IsWindowVisible(HWND h) {
    return isLive(h) && h->widget && h->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
    return isLive(h) && h->widget && h->widget->isEnabled() ? TRUE : FALSE;
}

// Answers whether the window was disabled before the call, not whether the call succeeded.
BOOL EnableWindow(HWND h, BOOL enable) {
    if (!isLive(h)) return FALSE;
    BOOL wasDisabled = (h->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        h->style &= ~WS_DISABLED;
    else
        h->style |= WS_DISABLED;
    if (h->widget) h->widget->setEnabled(enable != FALSE);
    // WM_ENABLE goes out only on a change: disabled before (1) and enable 1, or enabled before (0)
    // and enable 0. Unequal values mean the state stayed as it was.
    if ((wasDisabled != 0) == (enable != 0)) dispatch(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// Answers the WS_VISIBLE bit from before the call. WM_SHOWWINDOW is sent before the widget
// changes, and only when the bit is about to flip.
BOOL ShowWindow(HWND h, int cmd) {
    if (!isLive(h) || !h->widget) return FALSE;
    BOOL was = (h->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    if (show != (was != 0)) {
        dispatch(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window.
        if (!isLive(h) || !h->widget) return was;
    }
    QWidget* w = h->widget;
    switch (cmd) {
    case SW_HIDE:
        h->style &= ~WS_VISIBLE;
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        h->style |= WS_VISIBLE;
        w->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        h->style |= WS_VISIBLE;
        w->showMaximized();
        break;
    case SW_RESTORE:
        h->style |= WS_VISIBLE;
        w->showNormal();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        h->style |= WS_VISIBLE;
        if (!h->isChild() && w->isWindow() && !w->isVisible()) {
            // Shown without activation, a top-level window never takes the focus: the window system
            // shows it as a tip, which it does not activate (the type returns for an activating show).
            Qt::WindowFlags f = w->windowFlags();
            // A window that is a tip already is left alone; saving its type again would overwrite
            // the original type with ToolTip and lose it.
            if ((f & Qt::WindowType_Mask) != Qt::ToolTip) {
                w->setProperty("vodidShownTypeBefore", static_cast<int>(f & Qt::WindowType_Mask));
                w->setWindowFlags((f & ~Qt::WindowType_Mask) | Qt::ToolTip);
            }
        }
        // The attribute covers just this one show. Left on, it would also keep a later SW_SHOW
        // from activating the window.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default:
        h->style |= WS_VISIBLE;
        // Gives back the type saved by a show without activation. Changing window flags hides a
        // widget, so this waits until the window is hidden; the property is cleared so that it
        // happens once.
        if (QVariant before = w->property("vodidShownTypeBefore"); before.isValid() && !w->isVisible()) {
            w->setProperty("vodidShownTypeBefore", QVariant());
            w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::WindowFlags(before.toInt()));
        }
        w->show();
        if (!h->isChild() && cmd != SW_SHOWNA) w->activateWindow();
        break;
    }
    if (h->recenter && w->isVisible()) {
        // Cleared before centring, because the move sends messages whose handlers may call
        // ShowWindow again.
        h->recenter = false;
        centerWindow(h, isLive(h->recenterOn) ? h->recenterOn : nullptr);
    }
    return was;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(h, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Applies size, position and stacking first, then reports the new geometry to the window, and
// shows or hides it last, so WM_SIZE and WM_MOVE arrive before WM_SHOWWINDOW.
BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!isLive(h) || !h->widget) return FALSE;
    QWidget* w = h->widget;
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(0, cx);
        cy = std::max(0, cy);
        if (h->isChild()) {
            w->resize(cx, cy);
        } else {
            // The window rectangle includes the frame; the widget's size is the client area.
            QSize frame = w->frameGeometry().size() - w->geometry().size();
            // With a frame 16 wide and 39 high, a request for 400 by 300 leaves a client area of
            // 384 by 261.
            w->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
        }
    }
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    // A window given as insertAfter ends up above this one. A handle that is neither a special
    // value nor live leaves the stacking unchanged.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_BOTTOM)
            w->lower();
        else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST)
            w->raise();
        else if (isLive(insertAfter) && insertAfter->widget)
            w->stackUnder(insertAfter->widget);
    }
    // Hidden widgets get no resize events from the toolkit; the window hears of it at once all the same.
    noteGeometry(h);
    // noteGeometry sends WM_SIZE and WM_MOVE, and their handlers may destroy the window.
    if (!isLive(h)) return FALSE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
    return TRUE;
}

// The result starts at 0,0, so right and bottom are the width and height. On failure the rectangle
// is zeroed, not left unset.
BOOL GetClientRect(HWND h, LPRECT rect) {
    if (!rect) return FALSE;
    if (!isLive(h) || !h->widget) {
        *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *rect = RECT{0, 0, h->widget->width(), h->widget->height()};
    return TRUE;
}

// Screen coordinates: a top-level window is measured with its frame, a child by its widget's own
// area.
BOOL GetWindowRect(HWND h, LPRECT rect) {
    if (!rect) return FALSE;
    if (!isLive(h) || !h->widget) {
        *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    QWidget* w = h->widget;
    QRect r = w->isWindow() ? w->frameGeometry() : QRect(clientOrigin(h), w->size());
    *rect = toRECT(r);
    return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT pt) {
    if (!isLive(h) || !pt) return FALSE;
    QPoint o = clientOrigin(h);
    pt->x += o.x();
    pt->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT pt) {
    if (!isLive(h) || !pt) return FALSE;
    QPoint o = clientOrigin(h);
    pt->x -= o.x();
    pt->y -= o.y();
    return TRUE;
}

// A null or dead handle stands for the screen, with origin 0,0. From a window at (100,50) to one
// at (30,20) each point moves by (70,30); the answer holds 70 in the low word and 30 in the high
// word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    QPoint a = isLive(from) ? clientOrigin(from) : QPoint();
    QPoint b = isLive(to) ? clientOrigin(to) : QPoint();
    QPoint d = a - b;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += d.x();
        points[i].y += d.y();
    }
    return MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y()));
}

HWND GetParent(HWND h) {
    if (!isLive(h)) return nullptr;
    return h->isChild() ? h->parent : h->owner;
}

// A child moves to another parent but cannot become top-level; for other windows only the owner in
// the record changes. Null is the answer on failure and also when there was no previous parent or
// owner.
HWND SetParent(HWND h, HWND newParent) {
    if (!isLive(h) || (newParent && !isLive(newParent))) return nullptr;
    HWND old = GetParent(h);
    if (h->isChild()) {
        if (!newParent) return nullptr;
        // The order of this list is what GetWindow, nextSibling and GetDlgItem go by; a moved
        // child becomes the last one under its new parent.
        auto& v = h->parent->children;
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
        h->parent = newParent;
        newParent->children.push_back(h);
        if (h->widget) {
            // Reparenting hides a widget, so its visibility is read first. It is asked relative to
            // the parent, so that a child of a hidden parent still counts as shown.
            bool vis = h->widget->isVisibleTo(h->widget->parentWidget());
            h->widget->setParent(newParent->widget);
            if (vis) h->widget->show();
        }
    } else {
        h->owner = newParent;
    }
    return old;
}

HWND GetWindow(HWND h, UINT cmd) {
    if (!isLive(h)) return nullptr;
    switch (cmd) {
    case GW_CHILD:
        return h->children.empty() ? nullptr : h->children.front();
    case GW_HWNDNEXT:
        return nextSibling(h, true);
    case GW_HWNDPREV:
        return nextSibling(h, false);
    case GW_HWNDFIRST:
        // Without a live parent there is no sibling list, and the window is its own first and
        // last.
        return isLive(h->parent) && !h->parent->children.empty() ? h->parent->children.front() : h;
    case GW_HWNDLAST:
        return isLive(h->parent) && !h->parent->children.empty() ? h->parent->children.back() : h;
    case GW_OWNER:
        return h->owner;
    default:
        return nullptr;
    }
}

// Searches direct children only; with duplicate ids the earliest in the list wins. Ids also match
// on their low 16 bits, so -1 finds a control stored as 0xFFFF.
HWND GetDlgItem(HWND dlg, int id) {
    if (!isLive(dlg)) return nullptr;
    for (HWND c : dlg->children)
        if (static_cast<int>(c->id) == id || static_cast<WORD>(c->id) == static_cast<WORD>(id)) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND h) {
    return isLive(h) ? static_cast<int>(h->id) : 0;
}

// The desktop has no record. MapWindowPoints reads null as the screen, so the answer works there.
HWND GetDesktopWindow() {
    return nullptr;
}

// Climbs the parent chain from h. Owners do not count, and a window is not its own child.
BOOL IsChild(HWND parent, HWND h) {
    if (!isLive(parent) || !isLive(h)) return FALSE;
    for (HWND p = h->isChild() ? h->parent : nullptr; isLive(p); p = p->isChild() ? p->parent : nullptr)
        if (p == parent) return TRUE;
    return FALSE;
}

LONG_PTR GetWindowLongPtr(HWND h, int index) {
    if (!isLive(h)) return 0;
    switch (index) {
    case GWL_STYLE:
        // WS_VISIBLE is added when the widget itself is not hidden, whatever the record says.
        return static_cast<LONG_PTR>(h->style | (h->widget && !h->widget->isHidden() ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(h->exStyle);
    case GWL_ID:
        return static_cast<LONG_PTR>(h->id);
    case GWLP_USERDATA:
        return h->userData;
    default:
        return 0;
    }
}

// Answers the previous value; 0 also stands for a dead window or an unknown index, where nothing
// is written.
LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
    if (!isLive(h)) return 0;
    LONG_PTR old = GetWindowLongPtr(h, index);
    switch (index) {
    case GWL_STYLE: {
        DWORD s = static_cast<DWORD>(value);
        // Writing the style neither shows nor hides the window; ShowWindow does that. The disabled
        // bit, in contrast, takes effect on the widget at once.
        h->style = s & ~WS_VISIBLE;
        if (h->widget) h->widget->setEnabled(!(s & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE:
        h->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_ID:
        h->id = static_cast<UINT>(value);
        break;
    case GWLP_USERDATA:
        h->userData = value;
        break;
    default:
        return 0;
    }
    return old;
}

// ---- painting requests --------------------------------------------------------------------------

namespace {
// Adds to the update region, clipped to the client area; a region wholly outside changes nothing,
// not even the erase flag.
void invalidate(HWND h, const QRegion& region, BOOL erase) {
    if (!isLive(h) || !h->widget) return;
    QRegion r = region & h->clientRect();
    if (r.isEmpty()) return;
    h->invalid |= r;
    // An erase request sticks: a later invalidation without erase does not withdraw it.
    if (erase) h->erase = true;
    // With redraw off the region is still recorded; only the toolkit is not asked to paint.
    if (h->redraw) h->widget->update(r);
}
} // namespace

BOOL InvalidateRect(HWND h, LPCRECT rect, BOOL erase) {
    if (!isLive(h)) return FALSE;
    invalidate(h, rect ? QRegion(toQRect(*rect)) : QRegion(h->clientRect()), erase);
    return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
    if (!isLive(h)) return FALSE;
    invalidate(h, rgn ? rgn->region : QRegion(h->clientRect()), erase);
    return TRUE;
}

// Shrinks the recorded region only; a paint the toolkit has already queued still comes.
BOOL ValidateRect(HWND h, LPCRECT rect) {
    if (!isLive(h)) return FALSE;
    if (rect)
        h->invalid -= QRegion(toQRect(*rect));
    else
        h->invalid = QRegion();
    return TRUE;
}

// Paints the update region now instead of waiting for the event loop. An empty region or a hidden
// window counts as success, and a hidden window keeps its region.
BOOL UpdateWindow(HWND h) {
    if (!isLive(h) || !h->widget) return FALSE;
    if (h->invalid.isEmpty() || !h->widget->isVisible()) return TRUE;
    if (paintEventDepth() == 0) {
        h->widget->repaint(h->invalid);
    } else {
        // Inside another window's paint the toolkit cannot repaint: the window paints its surface now
        // and the widget shows it with the paint in progress.
        if (isPlainWindowWidget(h->widget)) paintSurface(h);
        // Painting runs the window's handlers, which may have destroyed it.
        if (isLive(h) && h->widget) h->widget->update();
    }
    return TRUE;
}

// A region wins over a rectangle, and neither means the whole client area. Invalidating comes
// before the immediate update, so that the update paints what this call added.
BOOL RedrawWindow(HWND h, LPCRECT rect, HRGN rgn, UINT flags) {
    if (!isLive(h)) return FALSE;
    QRegion region = rgn ? rgn->region : rect ? QRegion(toQRect(*rect)) : QRegion(h->clientRect());
    if (flags & RDW_INVALIDATE) invalidate(h, region, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) h->invalid -= region;
    if (flags & RDW_UPDATENOW) UpdateWindow(h);
    if ((flags & RDW_ALLCHILDREN) && (flags & (RDW_INVALIDATE | RDW_UPDATENOW))) {
        // A copy, because painting may add or remove children. A child destroyed meanwhile is
        // turned away by the live check of its own call.
        std::vector<HWND> kids = h->children;
        for (HWND c : kids)
            RedrawWindow(c, nullptr, nullptr, flags);
    }
    return TRUE;
}

// Answers one rectangle around the whole region: two 10 by 10 patches at 0,0 and 90,90 give one of
// 100 by 100.
BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL) {
    if (!isLive(h)) return FALSE;
    QRect b = h->invalid.boundingRect();
    if (rect) *rect = b.isEmpty() ? RECT{0, 0, 0, 0} : toRECT(b);
    return b.isEmpty() ? FALSE : TRUE;
}

// ---- text ---------------------------------------------------------------------------------------

BOOL SetWindowText(HWND h, LPCTSTR text) {
    if (!isLive(h)) return FALSE;
    // Sent as a message so that a control can keep the text its own way. Null becomes an empty
    // string.
    return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowText(HWND h, LPTSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // Ended up front, so that the buffer holds an empty string for a dead window too.
    buffer[0] = 0;
    if (!isLive(h)) return 0;
    return static_cast<int>(
        SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) {
    return isLive(h) ? static_cast<int>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, LPCTSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dlg, int id, LPTSTR buffer, int maxCount) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // A missing control must not leave the caller's old buffer contents looking like an
        // answer.
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, maxCount));
}
