/*
 * Draws a rectangle with resize handles, tells which part of it a point hits, and lets the user
 * drag it. Track starts from a hit and TrackRubberBand from an empty rectangle; both end in
 * TrackHandle, which captures the mouse and runs its own event loop until the drag is over. During
 * the drag m_rect follows the mouse and may have its edges swapped, so drawing and hit testing
 * work on a normalized copy. Handle numbers belong to the edges of m_rect itself, and NormalizeHit
 * translates them to the places seen on the screen.
 */
#include "platform/ui/rect_tracker.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_record.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>

namespace {

// Where each handle sits on the outline: 0, 1 or 2 for the left/top edge, the middle, the right/bottom
// edge; and which edges of m_rect it moves (-1 none).
struct HandlePlace {
    int col, row;
};
// Indexed by hit code: the corners clockwise from the top left, then top, right, bottom and left,
// then the middle. The index is also the bit number in GetHandleMask.
constexpr HandlePlace kPlaces[9] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};

} // namespace

CRectTracker::CRectTracker() : m_sizeMin(2 * 4, 2 * 4) {}

// Delegates so that the minimum size of 8 x 8 is set here as well. A null rect leaves m_rect as it
// was initialised.
CRectTracker::CRectTracker(LPCRECT rect, UINT style) : CRectTracker() {
    if (rect) m_rect = *rect;
    m_nStyle = style;
}

int CRectTracker::GetHandleSize(LPCRECT rect) const {
    if (!rect) rect = &m_rect;
    int size = m_nHandleSize;
    if (!(m_nStyle & resizeOutside)) {
        // Inside handles shrink with a small rectangle so that they leave room to grab the middle.
        int w = std::abs(rect->right - rect->left), h = std::abs(rect->bottom - rect->top);
        // At most half the shorter side: handles of 4 in a 20 x 6 rectangle shrink to 3.
        int room = std::min(w, h) / 2;
        size = std::max(0, std::min(size, room));
    }
    return size;
}

// The four corners are always present. The top and bottom handles (0x50) need enough width and the
// left and right ones (0xA0) enough height: with a handle size of 4 a side of 17 qualifies and one
// of 16 does not.
UINT CRectTracker::GetHandleMask() const {
    UINT mask = 0x0F;
    int room = m_nHandleSize * 3;
    if (std::abs(m_rect.Width()) - room > 4) mask |= 0x50;
    if (std::abs(m_rect.Height()) - room > 4) mask |= 0xA0;
    return mask;
}

// Mirrors the place of a handle when the rectangle is inverted. With a negative width handle 0 at
// {0, 0} becomes {2, 0}, which is handle 1. Applying it twice gives the first handle back.
int CRectTracker::NormalizeHit(int handle) const {
    if (handle == hitMiddle || handle == hitNothing) return handle;
    bool flipX = m_rect.Width() < 0, flipY = m_rect.Height() < 0;
    HandlePlace p = kPlaces[handle];
    if (flipX) p.col = 2 - p.col;
    if (flipY) p.row = 2 - p.row;
    for (int i = 0; i < 8; ++i)
        if (kPlaces[i].col == p.col && kPlaces[i].row == p.row) return i;
    return handle;
}

void CRectTracker::GetHandleRect(int handle, CRect* out) const {
    CRect r = m_rect;
    r.NormalizeRect();
    if (m_nStyle & (solidLine | dottedLine)) r.InflateRect(1, 1);
    int size = GetHandleSize();
    // With the line's 1 added before, this is the same growth as in GetTrueRect, so outside
    // handles end exactly at its border.
    if (m_nStyle & resizeOutside) r.InflateRect(size - 1, size - 1);
    HandlePlace p = kPlaces[NormalizeHit(handle)];
    auto place = [size](int lo, int hi, int where) {
        if (where == 0) return lo;
        if (where == 2) return hi - size;
        // Centres the handle: between 10 and 50 a handle of 4 starts at 28.
        return lo + (hi - lo - size) / 2;
    };
    out->left = place(r.left, r.right, p.col);
    out->top = place(r.top, r.bottom, p.row);
    out->right = out->left + size;
    out->bottom = out->top + size;
}

// The area covered with line and outside handles; HitTestHandles rejects every point beyond it.
// The rect pointer must not be null.
void CRectTracker::GetTrueRect(LPRECT rect) const {
    CRect r = m_rect;
    r.NormalizeRect();
    int inflate = (m_nStyle & (resizeOutside | hatchedBorder)) ? GetHandleSize() - 1 : 0;
    if (m_nStyle & (solidLine | dottedLine)) ++inflate;
    r.InflateRect(inflate, inflate);
    *rect = r;
}

void CRectTracker::Draw(CDC* dc) const {
    if (!dc) return;
    int saved = dc->SaveDC();
    // m_rect is in device pixels, so any mapping of the caller is set aside until RestoreDC.
    dc->SetMapMode(MM_TEXT);
    CRect r = m_rect;
    r.NormalizeRect();
    if (m_nStyle & (solidLine | dottedLine)) {
        CPen pen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
        CPen* oldPen = dc->SelectObject(&pen);
        // Without a brush Rectangle draws the outline alone and leaves the contents visible.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        int oldRop = dc->SetROP2(R2_COPYPEN);
        CRect outline = r;
        // Rectangle leaves out the right and bottom edge of what it is given: sides at 10 and 50
        // become 9 and 51, and the lines are drawn at 9 and 50.
        outline.InflateRect(1, 1); // the outline lies just outside the rectangle
        dc->Rectangle(&outline);
        dc->SetROP2(oldRop);
        if (oldBrush) dc->SelectObject(oldBrush);
        // The pen is a local object and must be deselected before it is destroyed.
        if (oldPen) dc->SelectObject(oldPen);
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect h;
            GetHandleRect(i, &h);
            dc->FillSolidRect(&h, RGB(0, 0, 0));
        }
    }
    dc->RestoreDC(saved);
}

// Answers the handle in terms of m_rect's own edges, which is what TrackHandle needs. Where
// handles overlap, the lower number wins, so corners come before edges.
int CRectTracker::HitTestHandles(CPoint point) const {
    CRect truth;
    GetTrueRect(&truth);
    if (!truth.PtInRect(point)) return hitNothing;
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect h;
            GetHandleRect(i, &h);
            if (h.PtInRect(point)) return i;
        }
    }
    // Space between outside handles lies in the true rectangle but beyond the outline, and counts
    // as nothing.
    CRect r = m_rect;
    r.NormalizeRect();
    if (m_nStyle & (solidLine | dottedLine)) r.InflateRect(1, 1);
    return r.PtInRect(point) ? hitMiddle : hitNothing;
}

int CRectTracker::HitTest(CPoint point) const {
    CRect truth;
    GetTrueRect(&truth);
    if (!truth.PtInRect(point)) return hitNothing;
    return HitTestHandles(point);
}

// FALSE means no cursor was set, so the caller can choose its own.
BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hitTest) const {
    if (hitTest != HTCLIENT || !wnd) return FALSE;
    POINT p;
    GetCursorPos(&p);
    wnd->ScreenToClient(&p);
    int hit = HitTestHandles(p);
    if (hit < 0) return FALSE;
    // The arrow must suit the corner as it is seen: an inverted rectangle swaps the two diagonals.
    hit = NormalizeHit(hit);
    LPCTSTR shape = IDC_SIZEALL;
    switch (hit) {
    case hitTopLeft:
    case hitBottomRight:
        shape = IDC_SIZENWSE;
        break;
    case hitTopRight:
    case hitBottomLeft:
        shape = IDC_SIZENESW;
        break;
    case hitTop:
    case hitBottom:
        shape = IDC_SIZENS;
        break;
    case hitLeft:
    case hitRight:
        shape = IDC_SIZEWE;
        break;
    default:
        break;
    }
    ::SetCursor(LoadCursor(nullptr, shape));
    return TRUE;
}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo) {
    int handle = HitTestHandles(point);
    if (handle < 0) return FALSE;
    m_bAllowInvert = allowInvert;
    return TrackHandle(handle, wnd, point, clipTo);
}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert) {
    m_bAllowInvert = allowInvert;
    // The empty rectangle replaces the old m_rect before TrackHandle saves it, so a cancelled
    // rubber band leaves an empty one at the start point. Dragging the bottom right handle keeps
    // that point fixed.
    m_rect.SetRect(point.x, point.y, point.x, point.y);
    return TrackHandle(hitBottomRight, wnd, point, nullptr);
}

// DrawFocusRect inverts pixels, so drawing the same rectangle twice removes it. m_drawn remembers
// what is on the screen, because m_rect has already changed when the old outline has to go.
void CRectTracker::DrawTrackerRect(LPCRECT rect, CWnd*, CDC* dc, CWnd*) {
    if (!dc) return;
    if (m_hasDrawn) {
        dc->DrawFocusRect(&m_drawn);
        m_hasDrawn = false;
    }
    if (m_bFinalErase || !rect) return;
    CRect r = *rect;
    r.NormalizeRect();
    if (r.IsRectEmpty()) return;
    dc->DrawFocusRect(&r);
    m_drawn = r;
    m_hasDrawn = true;
}

// A hook for derived classes: it runs after every step of the drag, once the minimum size is
// applied, and may change the rectangle before it is drawn.
void CRectTracker::AdjustRect(int, LPRECT) {}

// A hook that receives the previous rectangle while m_rect already holds the new one. It is also
// called on release when nothing changed.
void CRectTracker::OnChangedRect(const CRect&) {}

// Returns TRUE when the rectangle was moved and kept. It refuses to start while a window already
// holds the mouse capture.
BOOL CRectTracker::TrackHandle(int handle, CWnd* wnd, CPoint point, CWnd* clipTo) {
    if (!wnd || !wnd->GetSafeHwnd() || ::GetCapture()) return FALSE;
    // Pending painting is done first; later it would overwrite the inverted outline, and erasing
    // that would leave traces.
    wnd->UpdateWindow();
    const CRect saved = m_rect;
    // Which edges follow the mouse, and how far the grabbed point is from each.
    HandlePlace p = kPlaces[handle];
    bool moveLeft = p.col == 0 || handle == hitMiddle, moveRight = p.col == 2 || handle == hitMiddle;
    bool moveTop = p.row == 0 || handle == hitMiddle, moveBottom = p.row == 2 || handle == hitMiddle;
    if (handle == hitTop || handle == hitBottom) moveLeft = moveRight = false;
    if (handle == hitLeft || handle == hitRight) moveTop = moveBottom = false;
    // Keeps the grabbed point under the mouse: grabbing at 52 with the right edge at 50 gives 2,
    // so the mouse at 70 puts the edge at 68.
    const int dl = point.x - m_rect.left, dr = point.x - m_rect.right;
    const int dt = point.y - m_rect.top, db = point.y - m_rect.bottom;

    HWND h = wnd->GetSafeHwnd();
    ::SetCapture(h);
    CClientDC dc(wnd);
    m_hasDrawn = false;
    bool moved = false, done = false;
    CPoint last = point;

    auto follow = [&](int x, int y) {
        if (moveLeft) m_rect.left = x - dl;
        if (moveRight) m_rect.right = x - dr;
        if (moveTop) m_rect.top = y - dt;
        if (moveBottom) m_rect.bottom = y - db;
        if (handle != hitMiddle) {
            // The moving edge keeps the minimum size; without inversion it cannot cross over.
            auto keep = [this](LONG& fixedEdge, LONG& movingEdge, bool movingIsHigh, int minimum) {
                int size = movingIsHigh ? movingEdge - fixedEdge : fixedEdge - movingEdge;
                // With the fixed left edge at 100 and a minimum of 8, a right edge dragged to 103
                // becomes 108 and one dragged to 97 becomes 92. Without inversion both become 108.
                if (m_bAllowInvert) {
                    if (std::abs(size) < minimum) {
                        int sign = size < 0 ? -1 : 1;
                        movingEdge = movingIsHigh ? fixedEdge + sign * minimum : fixedEdge - sign * minimum;
                    }
                } else if (size < minimum) {
                    movingEdge = movingIsHigh ? fixedEdge + minimum : fixedEdge - minimum;
                }
            };
            if (moveRight && !moveLeft) keep(m_rect.left, m_rect.right, true, m_sizeMin.cx);
            if (moveLeft && !moveRight) keep(m_rect.right, m_rect.left, false, m_sizeMin.cx);
            if (moveBottom && !moveTop) keep(m_rect.top, m_rect.bottom, true, m_sizeMin.cy);
            if (moveTop && !moveBottom) keep(m_rect.bottom, m_rect.top, false, m_sizeMin.cy);
        }
        AdjustRect(handle, &m_rect);
    };

    auto finish = [&](bool cancel) {
        // Makes DrawTrackerRect erase the outline without drawing a new one.
        m_bFinalErase = TRUE;
        DrawTrackerRect(&m_rect, clipTo, &dc, wnd);
        if (cancel) m_rect = saved;
        done = true;
    };

    vodid::ui::InputFilter previous = vodid::ui::setInputFilter([&](const MSG& m) {
        if (done) return false;
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const CPoint at(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
            // A move report without movement is no drag.
            if (m.message == WM_MOUSEMOVE && at == last) return true;
            last = at;
            CRect old = m_rect;
            follow(at.x, at.y);
            bool last = m.message == WM_LBUTTONUP;
            if (old != m_rect || last) {
                OnChangedRect(old);
                // The release itself does not count as movement; an earlier move must have changed
                // the rectangle.
                if (!last) moved = true;
            }
            if (last) {
                finish(false);
            } else if (old != m_rect) {
                m_bErase = FALSE;
                DrawTrackerRect(&m_rect, clipTo, &dc, wnd);
            }
            return true;
        }
        case WM_KEYDOWN:
            if (m.wParam == VK_ESCAPE) {
                finish(true);
                moved = false;
            }
            return true;
        case WM_RBUTTONDOWN:
            finish(true);
            moved = false;
            return true;
        default:
            return false;
        }
    });
    {
        vodid::ui::ReaderSuspend suspend;
        // The drag also ends when the capture is lost or the window is destroyed.
        while (!done && ::GetCapture() == h && ::IsWindow(h))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    // The filter refers to local variables and must be gone before this method returns.
    vodid::ui::setInputFilter(std::move(previous));
    // After a lost capture, a rectangle already moved keeps its last position.
    if (!done) finish(!moved);
    if (::GetCapture() == h) ::ReleaseCapture();
    // Covers a plain click and a cancelled drag alike: the caller gets the starting rectangle back
    // with FALSE.
    if (!moved) m_rect = saved;
    m_bFinalErase = FALSE;
    m_bErase = FALSE;
    return moved ? TRUE : FALSE;
}
