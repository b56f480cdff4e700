// The tracker of the windows handler: the rubber band of a zoom selection and the outline of an
// annotation being moved. Locked, it has no resize handles (a text annotation only moves).
#pragma once

#include "platform/ui/rect_tracker.h"

class CQCAdjustTracker : public CRectTracker {
public:
    CQCAdjustTracker() = default;
    void setLocked(bool locked) { m_locked = locked; }
    bool isLocked() const { return m_locked; }

    void DrawTrackerRect(LPCRECT rect, CWnd* clipTo, CDC* dc, CWnd* wnd) override {
        CRectTracker::DrawTrackerRect(rect, clipTo, dc, wnd);
    }
    void OnChangedRect(const CRect& /*oldRect*/) override {}
    UINT GetHandleMask() const override { return m_locked ? 0 : CRectTracker::GetHandleMask(); }

private:
    bool m_locked = false;
};
