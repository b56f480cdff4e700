// CRectTracker: a rectangle on a window with an outline and resize handles, that the user moves or
// resizes with the mouse (Track) or drags out from a point (TrackRubberBand). Both run a loop with the
// mouse captured until the left button goes up; Escape or the right button cancels.
#pragma once

#include "platform/base/geometry.h"
#include "platform/ui/ui_types.h"

class CDC;
class CWnd;

class CRectTracker {
public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker();
    CRectTracker(LPCRECT rect, UINT style);
    virtual ~CRectTracker() = default;

    // In the client coordinates of the window that tracks it; may be inverted.
    CRect m_rect{0, 0, 0, 0};
    // The smallest width and height the user can drag (twice the handle size).
    CSize m_sizeMin;
    int m_nHandleSize = 4;
    UINT m_nStyle = 0;

    // The outline and the handles of the style.
    void Draw(CDC* dc) const;
    // The rectangle with its outline and the handles outside it.
    void GetTrueRect(LPRECT rect) const;
    // For the client area (HTCLIENT) and the pointer over the tracker: the cursor of what it is over;
    // TRUE when it set one.
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const;
    // A press at point on the rectangle or a handle: moves or resizes m_rect with the mouse until the
    // button goes up. TRUE when the rectangle changed; m_rect is back as it was otherwise.
    BOOL Track(CWnd* wnd, CPoint point, BOOL allowInvert = FALSE, CWnd* clipTo = nullptr);
    // m_rect from point to where the mouse goes; TRUE when it was dragged.
    BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert = TRUE);
    // A TrackerHit value.
    int HitTest(CPoint point) const;
    // The handle that an inverted rectangle shows at the place of handle.
    int NormalizeHit(int handle) const;

    // Draws the rectangle while it is dragged (a dotted XOR frame on the window); called with the
    // final erase flag set once more at the end to take the frame away.
    virtual void DrawTrackerRect(LPCRECT rect, CWnd* clipTo, CDC* dc, CWnd* wnd);
    virtual void AdjustRect(int handle, LPRECT rect);
    virtual void OnChangedRect(const CRect& oldRect);
    // Bit i set: handle i is shown. Corners always; the middle of a side when the side is long enough.
    virtual UINT GetHandleMask() const;

protected:
    int GetHandleSize(LPCRECT rect = nullptr) const;
    void GetHandleRect(int handle, CRect* rect) const;
    BOOL TrackHandle(int handle, CWnd* wnd, CPoint point, CWnd* clipTo);
    int HitTestHandles(CPoint point) const;

    BOOL m_bAllowInvert = FALSE;
    BOOL m_bFinalErase = FALSE;
    BOOL m_bErase = FALSE;

private:
    CRect m_drawn{0, 0, 0, 0};
    bool m_hasDrawn = false;
};
