/*
 * Measures and paints a framed box with a heading and one row for each visible series. Measuring
 * finds the widest name and stores it as the width of the name column; painting places the
 * swatches by that stored width, so it relies on a measurement taken with the same series and
 * font. Both passes skip null and hidden entries, do nothing without series, and put the former
 * font back at the end.
 */
#include "engine/graph/time_series_legend.h"

#include "engine/core/line_info.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"

namespace {

const CString kDefaultHeading(u"Legend");

} // namespace

bool CQCTimeSeriesLegend::hasSeries() const {
    return m_seriesSet && m_seriesSet->getCount() > 0;
}

CSize CQCTimeSeriesLegend::getExtent(CDC* dc) {
    if (!hasSeries()) return CSize(0, 0);
    CFont* previous = dc->GetCurrentFont();
    dc->SelectObject(&getFont());
    int visible = 0;
    CSize widest(0, 0);
    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* series = m_seriesSet->getAt(i);
        if (!series || !series->getVisible()) continue;
        ++visible;
        const CSize s = dc->GetTextExtent(series->getName(false));
        // The first visible name is taken even at zero width, so the row height comes from a
        // measured text.
        if (s.cx > widest.cx || visible == 1) widest = s;
    }
    const LONG w4 = dc->GetTextExtent(CString(u"XXXX")).cx;
    const LONG wl = dc->GetTextExtent(kDefaultHeading).cx;
    LONG width = widest.cx + w4 + 20;
    m_nameColumnWidth = widest.cx;
    if (wl > width) {
        width = wl;
        m_nameColumnWidth = wl;
    }
    // One row more than there are visible series, for the heading: three names 16 high give 4 * 16
    // + 3 * 2 + 10 = 80.
    const LONG height = (visible + 1) * widest.cy + visible * 2 + 10;
    if (previous) dc->SelectObject(previous);
    return CSize(width, height);
}

void CQCTimeSeriesLegend::draw(CDC* dc) {
    if (!hasSeries()) return;
    const CRect r = getBounds();
    CFont* previousFont = dc->GetCurrentFont();
    dc->SelectObject(&getFont());
    const COLORREF previousColor = dc->SetTextColor(getTextColor());
    CQCLineInfo pen; // black, one pixel, solid
    pen.selectInto(dc);

    // The brush in the device context fills the frame; the graph has the hollow one selected.
    dc->Rectangle(r.left, r.top, r.right, r.bottom - 4);

    const CString heading = getText().IsEmpty() ? kDefaultHeading : getText();
    const CSize hs = dc->GetTextExtent(heading);
    dc->TextOut(r.left + r.Width() / 2 - hs.cx / 2, r.top, heading);
    LONG y = r.top + hs.cy + 2;

    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* series = m_seriesSet->getAt(i);
        if (!series || !series->getVisible()) continue;
        CString name = series->getName(false);
        if (name.IsEmpty()) name = series->getName(true);
        dc->TextOut(r.left + 1, y, name);
        CBrush swatch;
        if (swatch.CreateSolidBrush(series->getColor())) {
            CBrush* previousBrush = dc->SelectObject(&swatch);
            dc->Rectangle(r.left + m_nameColumnWidth + 3, y, r.right - 3, y + hs.cy);
            // The swatch brush is destroyed at the end of this pass, and GDI must not delete an
            // object that is still selected, so the former brush goes back first.
            if (previousBrush) dc->SelectObject(previousBrush);
        }
        y += hs.cy + 2;
    }

    pen.restore(dc);
    dc->SetTextColor(previousColor);
    if (previousFont) dc->SelectObject(previousFont);
}
