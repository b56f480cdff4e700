// Construction, parts, layout and drawing of the time-series graph; extents, scaling, zoom and
// persistence are in time_series_graph_window.cpp.
#include "engine/graph/time_series_graph.h"

#include "engine/core/debug_trace.h"
#include "engine/core/tick_count.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/time_series_legend.h"
#include "engine/graph/time_series_x_axis.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"

namespace {

// A whole rectangle for an axis of the given position on the inner rectangle, which gives up that
// room; positions outside 0..3 are placed as right-hand axes, as the axes draw them.
CRect takeBand(CRect& inner, LONG position, const CSize& extent) {
    // One component of the extent counts: cx for a left or right axis, cy for a top or bottom one.
    // The band is cut from what earlier calls left over, so an axis placed first lies further out.
    // With inner (0,0,400,300), a right axis and an extent of 50 by 20, the band is
    // (350,0,400,300) and inner.right becomes 350.
    CRect band;
    switch (position) {
    case CQCAxis::PositionLeft:
        band = CRect(inner.left, inner.top, inner.left + extent.cx, inner.bottom);
        inner.left += extent.cx;
        break;
    case CQCAxis::PositionTop:
        band = CRect(inner.left, inner.top, inner.right, inner.top + extent.cy);
        inner.top += extent.cy;
        break;
    case CQCAxis::PositionBottom:
        band = CRect(inner.left, inner.bottom - extent.cy, inner.right, inner.bottom);
        inner.bottom -= extent.cy;
        break;
    default:
        band = CRect(inner.right - extent.cx, inner.top, inner.right, inner.bottom);
        inner.right -= extent.cx;
        break;
    }
    return band;
}

// Keeps the value axis on a side across the time direction, because takeBand and the layouts rely
// on it; a position that already fits stays. The change is stored in the axis. The mapping is its
// own inverse: Left becomes Top when time turns vertical, and Top becomes Left again when it turns
// back.
void fixYPosition(CQCAxis* axis, bool timeHorizontal) {
    const LONG p = axis->getPosition();
    if (timeHorizontal) {
        if (p == CQCAxis::PositionTop) axis->setPosition(CQCAxis::PositionLeft);
        if (p == CQCAxis::PositionBottom) axis->setPosition(CQCAxis::PositionRight);
    } else {
        if (p == CQCAxis::PositionLeft) axis->setPosition(CQCAxis::PositionTop);
        if (p == CQCAxis::PositionRight) axis->setPosition(CQCAxis::PositionBottom);
    }
}

// The counterpart of fixYPosition: the time axis has to lie along the time direction, so
// horizontal time moves Left to Top and Right to Bottom. The flow flag is passed on each call,
// even when the position already fits, since the chart direction can change without turning the
// axis.
void fixXPosition(CQCXAxis* axis, bool timeHorizontal, bool flowsLeftOrUp) {
    const LONG p = axis->getPosition();
    if (timeHorizontal) {
        if (p == CQCAxis::PositionLeft) axis->setPosition(CQCAxis::PositionTop);
        if (p == CQCAxis::PositionRight) axis->setPosition(CQCAxis::PositionBottom);
    } else {
        if (p == CQCAxis::PositionTop) axis->setPosition(CQCAxis::PositionLeft);
        if (p == CQCAxis::PositionBottom) axis->setPosition(CQCAxis::PositionRight);
    }
    axis->setFlowsLeftOrUp(flowsLeftOrUp);
}

// Another kind of X axis has no label frame and is left alone; the cast also answers null for a
// null axis.
void setLabelFrame(CQCXAxis* axis, const CRect& frame) {
    if (auto* timeAxis = dynamic_cast<CQCTimeSeriesXAxis*>(axis)) timeAxis->setLabelFrame(frame);
}

// Clip regions are in device units while the layout works in logical ones, hence the conversion of
// the rectangle, which is a by-value copy so that the caller's stays as it is. SelectClipRgn
// copies the region, so the local one may go at the end. If the region cannot be created, the clip
// already in force remains.
void clipTo(CDC* dc, CRect rect, int grow) {
    rect.InflateRect(grow, grow);
    dc->LPtoDP(&rect);
    CRgn region;
    if (region.CreateRectRgnIndirect(&rect)) dc->SelectClipRgn(&region);
}

} // namespace

// Axes and series set stay null until init runs; the other methods therefore test them before use.
CQCTimeSeriesGraph::CQCTimeSeriesGraph() : m_startDate(CQCDateTime::now()) {}

CQCTimeSeriesGraph::CQCTimeSeriesGraph(const RECT& bounds)
    : CQCGraph(bounds), m_startDate(CQCDateTime::now()) {}

CQCTimeSeriesGraph::~CQCTimeSeriesGraph() {
    QCTrace(u"~CQCTimeSeriesGraph()\n");
    // From here on getSeriesSet and getWindowsHandler answer null, so a series that calls back
    // while it is being detached cannot reach parts that are going away.
    m_destroying = true;
    // Axes may outlive the graph (a script keeps one): none may go on reading the graph's text table.
    CQCMLStrings* table = getMLStrings();
    // An axis that was given a different table keeps it; the link is cut only where it leads to
    // this graph's own.
    auto detach = [table](CQCAxis* axis) {
        if (axis && axis->getMLStrings() == table) axis->setMLStrings(nullptr);
    };
    detach(m_xAxis.get());
    detach(m_yAxis.get());
    if (m_seriesSet) {
        // A set or pen held elsewhere (a script's) outlives the graph: neither it nor the pens' axes
        // may reach the graph or its table afterwards.
        for (int i = 0; i < m_seriesSet->getCount(); ++i)
            m_seriesSet->getAt(i)->leaveGraph();
        m_seriesSet->setGraph(nullptr);
    }
    // The base class is destroyed after this body, so the legend still exists here and has to let
    // go of the set before the reference below is dropped.
    if (auto* legend = dynamic_cast<CQCTimeSeriesLegend*>(getLegend())) legend->setSeriesSet(nullptr);
    m_seriesSet = nullptr;
    m_xAxis = nullptr;
    m_yAxis = nullptr;
}

// Without a factory the graph is left with what the base class made, and a part the factory
// answers null for simply stays missing. The series set comes last; setSeriesSet also links it to
// this graph and to a time-series legend that is already there.
void CQCTimeSeriesGraph::init() {
    CQCGraph::init();
    CQCTimeSeriesClassFactory* factory = QCGetTimeSeriesClassFactory();
    if (!factory) return;
    setXAxis(factory->createXAxis());
    if (m_xAxis) {
        m_xAxis->setMLStrings(getMLStrings());
        m_xAxis->setLabel(CString(u"{GraphXAxis}"));
    }
    setYAxis(factory->createYAxis());
    if (m_yAxis) {
        m_yAxis->setMLStrings(getMLStrings());
        m_yAxis->setLabel(CString(u"{GraphYAxis}"));
    }
    setSeriesSet(factory->createSeriesSet());
}

// Setting the same set again must return at once: going on would make its series leave the graph
// they still belong to.
void CQCTimeSeriesGraph::setSeriesSet(CQCSeriesSet* set) {
    if (set == m_seriesSet.get()) return;
    // A set that has meanwhile been handed to another graph is not touched, or that graph would
    // lose its series. The detaching comes before the assignment below, which may release the old
    // set.
    if (m_seriesSet && m_seriesSet->getGraph() == this) {
        // The old set may live on elsewhere: it and its series no longer reach this graph.
        for (int i = 0; i < m_seriesSet->getCount(); ++i)
            m_seriesSet->getAt(i)->leaveGraph();
        m_seriesSet->setGraph(nullptr);
    }
    m_seriesSet = set;
    if (set) set->setGraph(this);
    if (auto* legend = dynamic_cast<CQCTimeSeriesLegend*>(getLegend())) legend->setSeriesSet(set);
}

// Together with setSeriesSet this makes the order irrelevant: whichever of legend and set arrives
// second, the legend ends up with the current set, or with null while there is none.
void CQCTimeSeriesGraph::setLegend(CQCLegend* legend) {
    CQCGraph::setLegend(legend);
    if (auto* tsLegend = dynamic_cast<CQCTimeSeriesLegend*>(legend))
        tsLegend->setSeriesSet(m_seriesSet.get());
}

COLORREF CQCTimeSeriesGraph::getXAxisColor() const {
    return m_xAxis ? m_xAxis->getLineInfo().getColor().getColor() : 0;
}

void CQCTimeSeriesGraph::setXAxisColor(COLORREF color) {
    if (m_xAxis) m_xAxis->getLineInfo().setColor(color);
}

COLORREF CQCTimeSeriesGraph::getYAxisColor() const {
    return m_yAxis ? m_yAxis->getLineInfo().getColor().getColor() : 0;
}

void CQCTimeSeriesGraph::setYAxisColor(COLORREF color) {
    if (m_yAxis) m_yAxis->getLineInfo().setColor(color);
}

// The base call comes first because the parts are given the font the graph has stored, not the
// argument.
void CQCTimeSeriesGraph::setTextFont(const CFont& font) {
    CQCGraph::setTextFont(font);
    if (m_seriesSet) m_seriesSet->setFont(getTextFont());
    if (m_xAxis) m_xAxis->setFont(getTextFont());
    if (m_yAxis) m_yAxis->setFont(getTextFont());
}

CString CQCTimeSeriesGraph::getDataTipText(POINT point) {
    return m_seriesSet ? m_seriesSet->getDataTipText(point) : CString();
}

void CQCTimeSeriesGraph::postDraw(CDC* /*dc*/) {
    afterDraw();
    if (isWindowAdvanced()) setPendingFlag(false);
}

// Works from the outside in: each shown part cuts its strip off the shrinking inner rectangle, and
// what is left after caption, footnotes, statistics box, legend, label margin and axes becomes the
// plot. The order of the steps therefore decides which part lies outside which; moving a block
// changes the neighbours' bounds too.
void CQCTimeSeriesGraph::doGraphLayout(CDC* dc, const RECT& area) {
    if (!dc) return;
    CQCTickCount stopwatch;
    stopwatch.start();
    const CRect frame(area);
    CRect inner(area);

    TEXTMETRIC tm{};
    // Keeps the font that was in the context on entry, for the restore at the end. When the
    // caption font has no handle, the text font's selection below supplies it instead.
    CFont* previousFont = getCaptionFont().GetSafeHandle() ? dc->SelectObject(&getCaptionFont()) : nullptr;
    dc->GetTextMetrics(&tm);
    LONG h = tm.tmHeight;
    if (getTextFont().GetSafeHandle()) {
        // The text font, when it has a handle, stays selected for the measuring that follows, so
        // the extents taken from this context start out with it.
        CFont* replaced = dc->SelectObject(&getTextFont());
        if (!previousFont) previousFont = replaced;
    }
    dc->GetTextMetrics(&tm);
    h = std::max<LONG>(h, tm.tmHeight);

    setFrameRect(frame);
    // Has to run before the axes are measured: it sets the value range and the window from which
    // setSingleAxisRanges takes the axes' limits.
    calcDataExtents();

    // One strip of two lines serves the three texts, whether one or all of them are shown. A
    // caption font 20 high and a text font 16 high give h = 20 and a strip of 40.
    if (getShowCaption() || getShowUnits() || getShowGraphName()) inner.top += 2 * h;

    if (getShowFootnotes() && getFootnotes()) {
        CQCFootnotes* footnotes = getFootnotes();
        const CSize e = footnotes->getExtent(dc);
        // The bottom is raised first, so the footnotes get the strip between it and the frame's
        // bottom, over the full frame width; a statistics box placed next ends above them.
        inner.bottom -= e.cy;
        footnotes->getBounds() = CRect(frame.left, inner.bottom, frame.right, frame.bottom);
        footnotes->layout(dc);
    }
    if (getShowStatBox() && getStatBox()) {
        CQCStatBox* box = getStatBox();
        const CSize e = box->getExtent(dc);
        // Position 0 puts the box on the left, any other value on the right. Its height is what
        // caption and footnotes have left.
        if (box->getPosition() == 0) {
            inner.left += e.cx;
            box->getBounds() = CRect(frame.left, inner.top, inner.left, inner.bottom);
        } else {
            inner.right -= e.cx;
            box->getBounds() = CRect(inner.right, inner.top, frame.right, inner.bottom);
        }
    }
    if (getShowToolbar() && getToolbar()) {
        CQCToolbar* toolbar = getToolbar();
        const CSize e = toolbar->getExtent(dc);
        // The toolbar lies over the bottom strip of the chart area; the plot keeps its size.
        toolbar->getBounds() = CRect(frame.left, inner.bottom - e.cy, frame.right, inner.bottom);
        toolbar->layout(dc);
    }
    // The bounds are fixed before legend and axes take their room, so they enclose both, whereas
    // the plot rectangle set at the end does not.
    getBounds() = inner;

    if (getShowLegend() && getLegend()) {
        CQCLegend* legend = getLegend();
        const CSize e = legend->getExtent(dc);
        // Adds a gap of 4 on either side of the legend. With inner (0,40,500,340), a legend of 100
        // by 60 on the right gives w = 108, inner.right = 392 and left = 396, and the centring
        // below gives top = 40 + 150 - 30 = 160.
        const LONG w = e.cx + 8;
        LONG left = 0;
        if (legend->getPosition() == 0) {
            left = inner.left + 4;
            inner.left += w;
        } else {
            inner.right -= w;
            left = inner.right + 4;
        }
        const LONG top = inner.top + inner.Height() / 2 - e.cy / 2;
        legend->getBounds() = CRect(left, top, left + e.cx, top + e.cy);
    }

    // Room for the tick labels that reach past the plot's ends: half a typical time label.
    const CSize t = dc->GetTextExtent(CString(u"12:24:12"));
    // The margin comes from the text's width on all four sides, top and bottom included: a label
    // 48 wide costs 24 on each.
    inner.DeflateRect(t.cx / 2, t.cx / 2);

    // Must precede both layouts, since they cut each band on the side the axis names.
    fixAxisPositions();
    if (getUseSingleAxis())
        layoutSingleAxis(dc, inner, frame, CRect(area));
    else
        layoutPerSeries(dc, inner, frame);

    // calcScaleFactors, zoomToRect and draw read this rectangle, so they work with the result of
    // the last layout.
    setPlotRect(inner);
    m_cursor.getBounds() = inner;

    if (previousFont) dc->SelectObject(previousFont);
    stopwatch.report(u"CQCTimeSeriesGraph::doGraphLayout");
}

// Only axes that are shown are corrected; a hidden one keeps its position until a layout in which
// it is shown. With a single axis pair the series' own axes are left alone.
void CQCTimeSeriesGraph::fixAxisPositions() {
    const bool horizontal = isHorizontal();
    const bool flowsLeftOrUp = m_chartDirection == 0 || m_chartDirection == 2;
    if (getUseSingleAxis()) {
        if (getShowYAxis() && m_yAxis) fixYPosition(m_yAxis, horizontal);
        if (getShowXAxis() && m_xAxis) fixXPosition(m_xAxis, horizontal, flowsLeftOrUp);
        return;
    }
    if (!m_seriesSet) return;
    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* s = m_seriesSet->getAt(i);
        if (!s->getVisible()) continue;
        if (s->getShowYAxis() && s->getYAxis()) fixYPosition(s->getYAxis(), horizontal);
        if (s->getShowXAxis() && s->getXAxis()) fixXPosition(s->getXAxis(), horizontal, flowsLeftOrUp);
    }
}

void CQCTimeSeriesGraph::layoutSingleAxis(CDC* dc, CRect& inner, const CRect& frame, const CRect& area) {
    const bool showX = getShowXAxis() && m_xAxis;
    const bool showY = getShowYAxis() && m_yAxis;
    // The axes are measured with the mode and range they are about to be drawn with, so that even
    // the first drawing leaves room for their real labels (a time axis still in index mode would
    // reserve one line for labels of two, a value axis still at 0..0 the width of "0").
    setSingleAxisRanges();
    CSize xs(0, 0), ys(0, 0);
    if (showX) xs = m_xAxis->getExtent(dc);
    if (showY) ys = m_yAxis->getExtent(dc);
    CRect y(0, 0, 0, 0), x(0, 0, 0, 0);
    // The value axis is cut first and so gets the full height, which the time axis then shortens.
    // With inner (0,0,400,300), a right axis 50 wide and a bottom axis 30 high, y starts as
    // (350,0,400,300), x becomes (0,270,350,300), and y.bottom is pulled up to 270.
    if (showY) y = takeBand(inner, m_yAxis->getPosition(), ys);
    if (showX) {
        setLabelFrame(m_xAxis, frame);
        const LONG position = m_xAxis->getPosition();
        x = takeBand(inner, position, xs);
        // A horizontal time axis shortens the value axis beside it to the plot.
        if (position == CQCAxis::PositionTop && getShowYAxis()) y.top = inner.top;
        if (position == CQCAxis::PositionBottom && getShowYAxis()) y.bottom = inner.bottom;
    }
    // An axis that is not shown gets an empty rectangle instead of keeping the bounds of an
    // earlier layout.
    if (m_xAxis) m_xAxis->getBounds() = x;
    if (m_yAxis) m_yAxis->getBounds() = y;
    // Bands larger than the window can push the plot's left edge past the area's right, or its
    // bottom above the area's top; these two edges are held there.
    if (inner.left > area.right) inner.left = area.right;
    if (inner.bottom < area.top) inner.bottom = area.top;
}

// Visible series cut their bands one after another from the same inner rectangle, so the axes of
// the first series lie outermost and those of later ones closer to the plot.
void CQCTimeSeriesGraph::layoutPerSeries(CDC* dc, CRect& inner, const CRect& frame) {
    if (!m_seriesSet) return;
    CRect x(0, 0, 0, 0), y(0, 0, 0, 0);
    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        CQCSeries* s = m_seriesSet->getAt(i);
        if (!s->getVisible()) continue;
        // One extent serves both axes of the series: takeBand uses its width for the vertical axis
        // and its height for the horizontal one.
        const CSize e = s->getExtent(dc);
        const bool showY = s->getShowYAxis() && s->getYAxis();
        const bool showX = s->getShowXAxis() && s->getXAxis();
        if (showY) y = takeBand(inner, s->getYAxis()->getPosition(), e);
        if (showX) {
            setLabelFrame(s->getXAxis(), frame);
            const LONG position = s->getXAxis()->getPosition();
            x = takeBand(inner, position, e);
            if (position == CQCAxis::PositionTop && showY) y.top = inner.top;
            if (position == CQCAxis::PositionBottom && showY) y.bottom = inner.bottom;
        }
        if (s->getXAxis()) s->getXAxis()->getBounds() = x;
        if (s->getYAxis()) s->getYAxis()->getBounds() = y;
    }
    // Every axis spans exactly the final plot along its length.
    for (int i = 0; i < m_seriesSet->getCount(); ++i) {
        // Needs a second pass because later series shrink inner after earlier bands were cut: a
        // bottom axis made 350 wide has to become 300 when the next series takes 50 on the right.
        CQCSeries* s = m_seriesSet->getAt(i);
        if (!s->getVisible()) continue;
        CQCYAxis* ya = s->getYAxis();
        CQCXAxis* xa = s->getXAxis();
        // The value axis tells which way time runs. If it is horizontal, it takes the plot's left
        // and right and the time axis its top and bottom; otherwise, also when there is no value
        // axis, it is the other way round.
        if (ya && ya->isHorizontal()) {
            ya->getBounds().left = inner.left;
            ya->getBounds().right = inner.right;
            if (xa) {
                xa->getBounds().top = inner.top;
                xa->getBounds().bottom = inner.bottom;
            }
        } else {
            if (ya) {
                ya->getBounds().top = inner.top;
                ya->getBounds().bottom = inner.bottom;
            }
            if (xa) {
                xa->getBounds().left = inner.left;
                xa->getBounds().right = inner.right;
            }
        }
    }
}

void CQCTimeSeriesGraph::draw(CDC* dc) {
    if (!dc) return;
    CQCGraph::draw(dc);
    const bool horizontal = isHorizontal();
    if (getShowGrid()) {
        getGrid().getBounds() = getPlotRect();
        getGrid().setTimeHorizontal(horizontal);
        getGrid().draw(dc);
    }
    drawAxes(dc);
    m_cursor.setVertical(horizontal);
    // Directions 1 and 3 have the newest sample at the left or the top, the reverse of 0 and 2.
    m_cursor.setMirrored(horizontal ? m_chartDirection == 1 : m_chartDirection == 3);
    if (m_showCursor) m_cursor.draw(dc);
    // Clipping starts only after axes and cursor: the axes lie outside the plot and would be cut
    // away by it. The clip remains selected in the context when draw returns.
    if (getClipping()) clipTo(dc, getPlotRect(), 1);
    if (m_seriesSet) m_seriesSet->renderSet(dc);
}

// Runs both before measuring and before drawing, so the two agree on the labels. It depends on the
// plot range and window left by calcDataExtents.
void CQCTimeSeriesGraph::setSingleAxisRanges() {
    if (getShowXAxis() && m_xAxis) {
        auto* timeAxis = dynamic_cast<CQCTimeSeriesXAxis*>(m_xAxis.get());
        CQCDuration& d = getDuration();
        if (m_timeBased) {
            if (timeAxis) timeAxis->setDisplayType(CQCTimeSeriesXAxis::DisplayTime);
            m_xAxis->setStartDate(getStartDate());
            // The start is the newest end, so the axis runs backwards in value from start to end.
            m_xAxis->setEndDate(getStartDate() - d);
        } else {
            if (timeAxis) timeAxis->setDisplayType(CQCTimeSeriesXAxis::DisplayIndex);
            LONG id = getStartID();
            // A start id of 0 counts as not yet set and is replaced, in the window in force, by
            // the duration's count. With 100 samples the axis then runs from 100 to 0; a start id
            // of 500 would give 500 to 400.
            if (id == 0) {
                id = static_cast<LONG>(d.getCount());
                setStartID(id);
            }
            m_xAxis->setStart(static_cast<double>(id));
            m_xAxis->setEnd(static_cast<double>(id) - static_cast<double>(d.getCount()));
        }
    }
    if (getShowYAxis() && m_yAxis) {
        m_yAxis->setMaxValue(getPlotMax());
        m_yAxis->setMinValue(getPlotMin());
        m_yAxis->setOrigin(getPlotMin());
    }
}

void CQCTimeSeriesGraph::drawAxes(CDC* dc) {
    if (!getUseSingleAxis()) {
        if (m_seriesSet) m_seriesSet->renderAxes(dc);
        return;
    }
    const bool horizontal = isHorizontal();
    // Repeated here because the window may have moved since the last layout, for example through
    // moveWindowToDate.
    setSingleAxisRanges();
    if (getShowXAxis() && m_xAxis) {
        // The time axis takes the scale that calcScaleFactors derived from the point count, the
        // value axis the one derived from the value range; which of the two is horizontal depends
        // on the chart direction.
        m_xAxis->setScale(horizontal ? getHorizontalScale() : getVerticalScale());
        m_xAxis->calcIntervals();
        m_xAxis->draw(dc);
    }
    if (getShowYAxis() && m_yAxis) {
        m_yAxis->setScale(horizontal ? getVerticalScale() : getHorizontalScale());
        m_yAxis->calcIntervals();
        m_yAxis->draw(dc);
    }
}
