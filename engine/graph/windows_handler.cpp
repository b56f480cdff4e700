#include "engine/graph/windows_handler.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/ui/wnd.h"

void CQCWindowsHandler::drawTracker(CDC* dc) {
    if (!dc) return;
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CRect r = m_trackerRect;
    r.NormalizeRect();
    dc->Rectangle(&r);
    if (oldBrush) dc->SelectObject(oldBrush);
    if (oldPen) dc->SelectObject(oldPen);
}

void CQCWindowsHandler::invalidate() {
    if (!m_control || !m_control->GetSafeHwnd()) return;
    try {
        m_control->Invalidate(TRUE);
    } catch (...) {
        // A repaint request that fails in the control changes nothing for the chart.
    }
}
