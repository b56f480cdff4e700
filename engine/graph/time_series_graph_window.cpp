// The time-series graph's data extents, scales, rubber-band zoom, jog moves and persisted keys.
#include "engine/core/data.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/time_series_graph.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// The value as its text with 4 decimals reads it back.
double roundThroughText(double value) {
    // 1.23452 comes back as 1.2345. Extents that differ only beyond the fourth decimal become
    // equal, such as 1.00001 and 1.00002; the value range is then 0 and calcScaleFactors sets that
    // scale to 0.
    return ParseDouble(FormatDouble(value, 4, true, 0));
}

// The leading edge moved back by offset times the duration, and the duration scaled by ratio.
void zoomWindow(bool timeBased, CQCDateTime& startDate, LONG& startId, CQCDuration& duration, double offset,
                double ratio) {
    // The edge has to move before the duration is scaled, because the offset is a fraction of the
    // old duration. Start id 1000, count 200, offset 0.25 and ratio 0.5 give start 1000 - 50 = 950
    // and count 100, so the window covers 950 back to 850.
    if (timeBased)
        startDate = CQCDateTime::subtractScaled(startDate, duration, offset);
    else
        startId = static_cast<LONG>(
            std::trunc(static_cast<double>(startId) - static_cast<double>(duration.getCount()) * offset));
    duration = CQCDuration::scaled(duration, ratio);
}

} // namespace

// Reads the window in force, so the result shrinks with a zoom. A duration of 2 minutes gives 120.
// Counts wider than 32 bits are reduced to their low 32 bits.
LONG CQCTimeSeriesGraph::getDurationPointCount() {
    const CQCDuration& d = getDuration();
    if (d.getUnit() == QCDurationSamples || d.getUnit() == QCDurationMilliseconds)
        return static_cast<LONG>(static_cast<uint64_t>(d.getCount()) & 0xFFFFFFFFu);
    return static_cast<LONG>(static_cast<uint64_t>(d.countIn(QCDurationSeconds)) & 0xFFFFFFFFu);
}

// Brings the visible series up to date and merges their value ranges and windows into the graph's.
// Without a set or a visible series it returns before changing anything, so the previous extents
// stay in force.
void CQCTimeSeriesGraph::calcDataExtents() {
    if (!m_seriesSet) return;
    const int first = m_seriesSet->getFirstVisibleIndex();
    if (first < 0) return;

    // The limits start reversed, so that the first visible series replaces them whatever the sign
    // of its values.
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    CQCDateTime latestStart; // day 0 of the engine's day count, 00:00:00.000
    LONG highestStartId = INT32_MIN;
    LONG lowestBeginId = INT32_MAX;
    // A real-time series may raise the point count while it brings itself up to date; what it raised
    // is kept below when it exceeds the window's own count.
    setMaxPointCount(0);
    for (int i = first; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* s = m_seriesSet->getAt(i);
        if (!s->getVisible()) continue;
        // Comes before the reads below, since updating a real-time series may move its window and
        // change its values.
        s->recalc();
        if (CQCData* data = s->getData()) data->commitChanges();
        if (m_timeBased) {
            // With one shared axis the series' durations follow the graph's; with separate axes
            // each series keeps its own.
            if (getUseSingleAxis()) s->getDuration().assign(getDuration());
            if (s->getStartDate() > latestStart) latestStart = s->getStartDate();
        } else {
            const LONG id = s->getStartID();
            // The subtraction is done in 64 bits and then cut to 32, which avoids signed overflow.
            // Id 500 with a count of 200 begins at 300.
            const LONG begin = static_cast<LONG>(
                static_cast<uint32_t>(static_cast<int64_t>(id) - s->getDuration().getCount()));
            highestStartId = std::max(highestStartId, id);
            lowestBeginId = std::min(lowestBeginId, begin);
        }
        if (s->getMaxValue() > highest) highest = s->getMaxValue();
        if (s->getMinValue() < lowest) lowest = s->getMinValue();
    }

    // With automatic scaling off, the plot limits already set win over the data and are written
    // back unchanged at the end.
    if (getAutoYScale()) {
        highest = roundThroughText(highest);
        lowest = roundThroughText(lowest);
    } else {
        lowest = getPlotMin();
        highest = getPlotMax();
    }
    if (getUseSingleAxis()) {
        if (m_timeBased) {
            setStartDate(latestStart);
        } else {
            // The shared window ends at the newest id and, with automatic X scaling, reaches back
            // to the oldest begin. Series with id 500 and count 200, and id 450 and count 300,
            // begin at 300 and 150, so the count becomes 500 - 150 = 350.
            setStartID(highestStartId);
            if (getAutoXScale())
                getDuration().setCount(static_cast<int64_t>(highestStartId) -
                                       static_cast<int64_t>(lowestBeginId));
        }
    }
    // Has to follow the update of the duration above, which getDurationPointCount reads.
    setMaxPointCount(std::max(getMaxPointCount(), getDurationPointCount()));
    setPlotMin(lowest);
    setPlotMax(highest);
}

// Turns the plot rectangle of the last layout and the extents from calcDataExtents into logical
// units per point and per value. A plot of 600 by 300 with horizontal time, 120 points and values
// from 0 to 50 gives 5 per point and 6 per unit of value. An empty count or range gives a scale of
// 0 instead of a division by zero.
void CQCTimeSeriesGraph::calcScaleFactors() {
    double lo = getPlotMin();
    double hi = getPlotMax();
    // Limits that were set by hand may be reversed. Only the local copies are swapped; the graph
    // keeps its own as they are.
    if (hi < lo) std::swap(lo, hi);
    const LONG n = getMaxPointCount();
    const CRect& p = getPlotRect();
    const double range = hi - lo;
    if (isHorizontal()) {
        setHorizontalScale(n > 0 ? static_cast<double>(p.Width()) / n : 0.0);
        setVerticalScale(range > 0.0 ? p.Height() / range : 0.0);
    } else {
        setVerticalScale(n > 0 ? static_cast<double>(p.Height()) / n : 0.0);
        setHorizontalScale(range > 0.0 ? p.Width() / range : 0.0);
    }
    if (!m_seriesSet) return;
    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* s = m_seriesSet->getAt(i);
        if (!s->getVisible()) continue;
        // With a shared axis the series take over the graph's scales and limits and so line up
        // with each other; otherwise each works out its own.
        if (getUseSingleAxis()) {
            s->setHorizontalScale(getHorizontalScale());
            s->setVerticalScale(getVerticalScale());
            s->setPlotMin(lo);
            s->setPlotMax(hi);
        } else {
            s->computeScale();
        }
    }
}

// Reduces the selection to two fractions of the plot's length along the time axis and applies them
// to the window of the graph and of each series. The extent of the selection along the value axis
// has no effect. Since the window in force is the starting point, a second zoom narrows the first.
void CQCTimeSeriesGraph::zoomToRect(const RECT& selection) {
    CRect p = getPlotRect();
    CRect r(selection);
    // The rectangle may have been dragged in any direction; the comparisons below need left before
    // right and top before bottom.
    r.NormalizeRect();
    if (!isHorizontal()) {
        // From here on left and right run along the time axis.
        p = CRect(p.top, p.left, p.bottom, p.right);
        r = CRect(r.top, r.left, r.bottom, r.right);
    }
    r.left = std::max(r.left, p.left);
    r.right = std::min(r.right, p.right);
    const double plotWidth = static_cast<double>(p.right - p.left);
    // A plot without extent or a selection outside it gives no zoom.
    if (plotWidth <= 0.0 || r.right <= r.left) return;
    // The ratio is the part of the window that is kept, the offset the gap between its newest edge
    // and the selection. For a plot from 100 to 500 and a selection from 200 to 300, the ratio is
    // 0.25 and the offset (500 - 300) / 400 = 0.5; in a mirrored chart, whose newest edge is on
    // the left, it is (200 - 100) / 400 = 0.25.
    const double ratio = (r.right - r.left) / plotWidth;
    const bool mirrored = m_chartDirection == 1 || m_chartDirection == 3;
    const double offset = (mirrored ? r.left - p.left : p.right - r.right) / plotWidth;

    {
        // The window is copied before m_zoomed is set, because the getters switch to the zoomed
        // members from then on and a first zoom would otherwise start from their stale contents.
        // The normal window is left untouched for the return from the zoom.
        CQCDateTime startDate = getStartDate();
        LONG startId = getStartID();
        CQCDuration duration = getDuration();
        zoomWindow(m_timeBased, startDate, startId, duration, offset, ratio);
        m_zoomed = true;
        if (m_timeBased)
            setStartDate(startDate);
        else
            setStartID(startId);
        setDuration(duration);
        // Factors multiply over successive zooms: two selections of half the plot give 0.25.
        m_zoomFactor *= ratio;
    }
    if (m_seriesSet) {
        for (int i = 0; i < m_seriesSet->getCount(); ++i) {
            // Hidden series are zoomed as well, so one that is shown later has followed the same
            // steps. Each starts from its own window, read before it is switched to zoomed.
            CQCSeries* s = m_seriesSet->getAt(i);
            s->setUseAllPoints(true);
            CQCDateTime startDate = s->getStartDate();
            LONG startId = s->getStartID();
            CQCDuration duration = s->getDuration();
            zoomWindow(m_timeBased, startDate, startId, duration, offset, ratio);
            s->setZoomed(true);
            s->getDuration().assign(duration);
            if (m_timeBased)
                s->setStartDate(startDate);
            else
                s->setStartID(startId);
            s->setZoomFactor(s->getZoomFactor() * ratio);
        }
    }
    // When the selection touches the newest edge the offset is 0, and the newest end of the window
    // has not moved.
    const bool reachesLeadingEdge = mirrored ? r.left <= p.left : r.right >= p.right;
    sendCommand(reachesLeadingEdge ? kQCCommandZoomToLeadingEdge : kQCCommandWindowMoved);
}

// Moves the zoomed window while zoomed, otherwise the normal one, and keeps the duration. The
// command goes out last, because the receiving window handles it before SendMessage returns and
// must find the graph and its series already moved.
void CQCTimeSeriesGraph::moveWindowToDate(DATE date) {
    const CQCDateTime start = CQCDateTime::fromOleDate(date);
    setStartDate(start);
    if (m_seriesSet)
        for (int i = 0; i < m_seriesSet->getCount(); ++i)
            m_seriesSet->getAt(i)->setStartDate(start);
    sendCommand(kQCCommandWindowMoved);
}

// The same for sample numbers. An id of 0 is special: setSingleAxisRanges takes it as not set and
// replaces it with the duration's count.
void CQCTimeSeriesGraph::moveWindowToId(LONG id) {
    setStartID(id);
    if (m_seriesSet)
        for (int i = 0; i < m_seriesSet->getCount(); ++i)
            m_seriesSet->getAt(i)->setStartID(id);
    sendCommand(kQCCommandWindowMoved);
}

// Without a handler, a control or a created window the command is dropped. The base class's
// handler is asked directly, bypassing the override that depends on m_destroying.
void CQCTimeSeriesGraph::sendCommand(UINT command) {
    CQCWindowsHandler* handler = CQCGraph::getWindowsHandler();
    CWnd* control = handler ? handler->getControl() : nullptr;
    if (control && control->GetSafeHwnd()) control->SendMessage(WM_COMMAND, command, 0);
}

void CQCTimeSeriesGraph::enableToolbarButtons(bool pan, bool zoom, bool realtimeOnOff, bool runtimeConfig) {
    if (CQCToolbar* toolbar = getToolbar()) toolbar->enableButtons(pan, zoom, realtimeOnOff, runtimeConfig);
}

void CQCTimeSeriesGraph::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCGraph::writeProperties(node);
    // The value keeps its own type, which selects the constructor of the pair; that is why the
    // chart direction is cast to int by its caller.
    auto pair = [node](const char16_t* name, auto value) {
        node->addPair(new CQCPropertyValuePair(CString(name), value));
    };
    pair(u"ChartDirection", static_cast<int>(m_chartDirection));
    pair(u"ShowCursor", m_showCursor);
    pair(u"DefaultDurationType", m_defaultDuration.getUnit32());
    pair(u"DefaultDurationLen", m_defaultDuration.getCount32());
    // The window in force is written, so a zoomed graph stores its zoomed duration. Neither the
    // start nor the zoom state is among the keys written here.
    pair(u"DurationType", getDuration().getUnit32());
    pair(u"DurationLen", getDuration().getCount32());
    pair(u"TimeBased", m_timeBased);
    // The child is attached first and then filled by the part; a missing part leaves no child
    // behind.
    auto child = [node](const char16_t* name) {
        auto* c = new CQCPropertyNode(CString(name));
        node->addChild(c);
        return c;
    };
    if (m_seriesSet) m_seriesSet->writeProperties(child(u"SeriesSet"));
    if (m_xAxis) m_xAxis->writeProperties(child(u"XAxis"));
    if (m_yAxis) m_yAxis->writeProperties(child(u"YAxis"));
    m_cursor.writeProperties(child(u"Cursor"));
}

void CQCTimeSeriesGraph::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCGraph::readProperties(node);
    // A missing or empty key leaves the current setting alone, so a partial node changes only what
    // it names.
    auto read = [node](const char16_t* name, auto apply) {
        const CString text = node->getValue(name);
        if (!text.IsEmpty()) apply(text);
    };
    // A unit the engine does not know is skipped: the duration keeps its unit.
    auto readUnit = [](CQCDuration& d, const CString& t) {
        const LONG unit = ParseLong(t);
        if (unit >= QCDurationMilliseconds && unit <= QCDurationSamples) d.setUnit(unit);
    };
    // The number is narrowed to 16 bits but not checked against 0 to 3; isHorizontal treats
    // whatever is neither 0 nor 1 as vertical.
    read(u"ChartDirection",
         [this](const CString& t) { m_chartDirection = static_cast<int16_t>(ParseInt(t)); });
    read(u"ShowCursor", [this](const CString& t) { m_showCursor = ParseBool(t); });
    read(u"DefaultDurationType", [&](const CString& t) { readUnit(m_defaultDuration, t); });
    read(u"DefaultDurationLen", [this](const CString& t) { m_defaultDuration.setCount(ParseLong(t)); });
    read(u"DurationType", [&](const CString& t) { readUnit(m_duration, t); });
    read(u"DurationLen", [this](const CString& t) { m_duration.setCount(ParseLong(t)); });
    read(u"TimeBased", [this](const CString& t) { m_timeBased = ParseBool(t); });
    // The children are read into parts that already exist; none are created here, so init has to
    // have run before or the settings of set and axes are passed over.
    if (CQCPropertyNode* c = node->findChild(u"SeriesSet"); c && m_seriesSet) m_seriesSet->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"XAxis"); c && m_xAxis) m_xAxis->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"YAxis"); c && m_yAxis) m_yAxis->readProperties(c);
    if (CQCPropertyNode* c = node->findChild(u"Cursor")) m_cursor.readProperties(c);
}
