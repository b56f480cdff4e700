// The pen's line and bar plots: subgroups of the plotted range, newest first, placed by time (or id) or by
// position, with colour bands, quality-set styles, steps, markers and the leading edge.
#include "trend/pen_drawing.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/point_type.h"
#include "engine/graph/time_series_graph.h"
#include "platform/gdi/dc.h"
#include "trend/series.h"
#include "trend/trend_subgroup.h"
#include "trend/trend_subgroup_links.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

LONG QCPixel(double value) {
    constexpr double kLimit = static_cast<double>(kQCPixelLimit);
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return kQCPixelLimit;
    if (value <= -kLimit) return -kQCPixelLimit;
    return static_cast<LONG>(value);
}

void CQCPolylineBatch::reduceColumns(const POINT* device, size_t count, bool timeAlongX, std::vector<size_t>& kept) {
    kept.clear();
    size_t start = 0;
    while (start < count) {
        const LONG column = timeAlongX ? device[start].x : device[start].y;
        size_t end = start + 1;
        size_t lo = start, hi = start;
        LONG loValue = timeAlongX ? device[start].y : device[start].x;
        LONG hiValue = loValue;
        while (end < count && (timeAlongX ? device[end].x : device[end].y) == column) {
            const LONG v = timeAlongX ? device[end].y : device[end].x;
            if (v < loValue) {
                loValue = v;
                lo = end;
            }
            if (v > hiValue) {
                hiValue = v;
                hi = end;
            }
            ++end;
        }
        const size_t last = end - 1;
        // First, lowest, highest, last, in walk order, each once.
        const size_t picks[4] = {start, std::min(lo, hi), std::max(lo, hi), last};
        for (size_t pick : picks)
            if (kept.empty() || pick > kept.back()) kept.push_back(pick);
        start = end;
    }
}

void CQCPolylineBatch::draw(CDC* dc) {
    if (m_points.empty()) return;
    if (!m_reduce) {
        dc->Polyline(m_points.data(), static_cast<int>(m_points.size()));
    } else {
        m_device = m_points;
        dc->LPtoDP(m_device.data(), static_cast<int>(m_device.size()));
        reduceColumns(m_device.data(), m_device.size(), m_timeAlongX, m_kept);
        m_out.clear();
        m_out.reserve(m_kept.size());
        for (size_t i : m_kept)
            m_out.push_back(m_points[i]);
        dc->Polyline(m_out.data(), static_cast<int>(m_out.size()));
    }
    m_points.clear();
}

namespace {

// What one drawing reads once from the pen and its graph.
struct DrawInputs {
    CRect plot;
    bool horizontal = true;
    LONG direction = 0;
    bool timeBased = true;
    double hs = 0, vs = 0;
    double min = 0;
    CQCDateTime reference;
    int displayType = 0;
    int leadingEdgeRule = 0;
    bool exact = false;
    bool milliseconds = false;
    LONG startId = 0;
};

DrawInputs readInputs(CSeries& pen, bool barPlot) {
    DrawInputs in;
    CQCTimeSeriesGraphServices* services = pen.getGraph();
    CQCTimeSeriesGraph* graph = pen.GetTimeSeriesGraph();
    if (services) {
        in.plot = services->getSeriesPlotRect();
        in.horizontal = services->isHorizontal();
        in.direction = services->getChartDirection();
        in.timeBased = services->getTimeBased();
    }
    const bool single = services && services->usesSingleAxis();
    in.hs = pen.getExtentX();
    in.vs = pen.getExtentY();
    in.min = single && graph ? graph->getPlotMin() : pen.getPlotMin();
    in.reference = (!barPlot && single && graph) ? graph->getStartDate() : pen.getStartDate();
    const pen_links::TrendGraphSettings settings = pen_links::trendGraphSettings(&pen);
    in.displayType = settings.displayType;
    in.leadingEdgeRule = settings.leadingEdgeRule;
    in.exact = pen.getUseExactScaling();
    in.milliseconds = pen.getDuration().getUnit() == 0;
    in.startId = pen.getStartID();
    return in;
}

// The time coordinate t of the k-th drawn subgroup.
double timeCoordinate(const DrawInputs& in, const CQCTRENDSubgroup& s, int k) {
    if (!in.exact) return static_cast<double>(k - 1);
    if (!in.timeBased) return static_cast<double>(in.startId) - static_cast<double>(s.getId());
    if (in.milliseconds) return static_cast<double>(in.reference.millisecondsSince(s.getTime()));
    return static_cast<double>(in.reference.toTimeT()) - static_cast<double>(s.getTime().toTimeT());
}

POINT pixelPoint(const DrawInputs& in, double t, double y) {
    const CRect& r = in.plot;
    POINT p;
    if (in.horizontal) {
        p.x = QCPixel(in.direction == 0 ? r.right - in.hs * t : r.left + in.hs * t);
        p.y = QCPixel(r.bottom - in.vs * (y - in.min));
    } else {
        p.y = QCPixel(in.direction == 2 ? r.bottom - in.vs * t : r.top + in.vs * t);
        p.x = QCPixel(r.left + in.hs * (y - in.min));
    }
    return p;
}

} // namespace

// ---- line plot ----

void CSeries::DrawLinePlot(CDC* dc) {
    CQCSeries::draw(dc);
    auto* subgroups = dynamic_cast<CQCTRENDSubgroups*>(getSubgroups());
    if (!dc || !subgroups || subgroups->getCount() == 0) return;
    const DrawInputs in = readInputs(*this, false);
    const int from = getPlotFrom(), to = getPlotTo();
    const int n = std::abs(to - from + 1);
    const CRect& r = in.plot;
    const LONG timeLo = in.horizontal ? r.left - 3 : r.top - 3;
    const LONG timeHi = in.horizontal ? r.right + 3 : r.bottom + 3;
    int rule = in.leadingEdgeRule;
    const COLORREF penColor = getColor();

    std::vector<CQCPointMarker> entries(static_cast<size_t>(n));
    CQCPolylineBatch batch(in.horizontal, m_reduceRuns);
    batch.reserve(static_cast<size_t>(n) + 1);

    CQCLineInfo& own = getLineInfo();
    CQCLineInfo& noCalcLine = getNoCalcPtInfo();
    own.selectInto(dc);
    bool onOwnLine = true;
    CQCLineInfo working(own.getWidth(), own.getStyle(), penColor);
    int prevStyle = -1234;
    COLORREF prevColor = static_cast<COLORREF>(-1);
    bool first = true, nothingVisible = true;
    const CQCTRENDSubgroup* prev = nullptr;
    POINT prevPoint{0, 0};
    double prevY = 0;
    bool prevPointOff = false;

    auto selectWorking = [&](int style, COLORREF color) {
        working.restore(dc);
        working.setStyle(style);
        working.setColor(color);
        working.selectInto(dc);
    };

    int k = 0;
    for (int index = to; index >= from; --index) {
        ++k;
        const CQCTRENDSubgroup* s = subgroups->getTrendSubgroup(index - 1);
        if (!s || k > n) continue;
        bool noCalc = s->isNoCalculation();
        bool missing = s->isMissing();
        const bool quality = s->isQualityMarked();
        if (k > 1 && prev) {
            noCalc = noCalc || prev->isNoCalculation();
            missing = missing || prev->isMissing();
        }
        int style = -123;
        COLORREF color = penColor;
        if (quality) {
            style = s->getQualityLineStyle();
            color = s->getQualityColor() == static_cast<COLORREF>(-1) ? penColor : s->getQualityColor();
            if (onOwnLine) {
                // The run batched so far belongs to the pen's own line: it is drawn before the switch.
                batch.draw(dc);
                own.restore(dc);
                selectWorking(style, color);
                onOwnLine = false;
            }
        }
        const double y = CQCTRENDSubgroups::transform(s->getValue(), in.displayType);
        const POINT p = pixelPoint(in, timeCoordinate(in, *s, k), y);
        CQCPointMarker& entry = entries[static_cast<size_t>(k - 1)];
        entry.point = p;
        const LONG along = in.horizontal ? p.x : p.y;
        const bool pointOff = along < timeLo || along > timeHi;
        bool off = pointOff || (k > 1 && prevPointOff);
        if (!off) nothingVisible = false;
        subgroups->placeMarker(index - 1, p);
        if (noCalc)
            entry.type = getNoCalcPointType();
        else if (!missing)
            entry.type = getPointType();
        if (off && k == 1 && rule == 1) rule = 2;
        if (quality) off = false;

        if (in.exact && in.timeBased) {
            if (k == 1 && rule == 2 && s->getTime() != in.reference) {
                noCalcLine.selectInto(dc);
                switch (in.direction) {
                case 0: dc->MoveTo(r.right, p.y); break;
                case 1: dc->MoveTo(r.left, p.y); break;
                case 2: dc->MoveTo(p.x, r.bottom); break;
                default: dc->MoveTo(p.x, r.top); break;
                }
                dc->LineTo(p);
                noCalcLine.restore(dc);
            } else if (k == 2 && rule == 1 && subgroups->getSubgroup(0) &&
                       subgroups->getSubgroup(0)->getTime() != in.reference) {
                const double x0 = prevPoint.x, y0 = prevPoint.y, x1 = p.x, y1 = p.y;
                const double slope = x0 != x1 ? (y0 - y1) / (x0 - x1) : 0.0;
                // Only a defined, non-zero slope is extrapolated.
                if (x0 != x1 && slope != 0.0) {
                    POINT end;
                    switch (in.direction) {
                    case 0: end = {r.right, QCPixel(y0 + (r.right - x0) * slope)}; break;
                    case 1: end = {r.left, QCPixel(y0 + (r.left - x0) * slope)}; break;
                    case 2: end = {QCPixel(x0 + (r.bottom - y0) / slope), r.bottom}; break;
                    default: end = {QCPixel(x0 + (r.top - y0) / slope), r.top}; break;
                    }
                    noCalcLine.selectInto(dc);
                    const CPoint remembered = dc->GetCurrentPosition();
                    dc->MoveTo(prevPoint);
                    dc->LineTo(end);
                    dc->MoveTo(remembered);
                    noCalcLine.restore(dc);
                }
            }
        }

        if (noCalc || off) {
            batch.draw(dc);
            noCalcLine.selectInto(dc);
        } else {
            if (style != prevStyle || color != prevColor) {
                batch.draw(dc);
                if (onOwnLine) {
                    working.setStyle(style);
                    working.setColor(color);
                } else {
                    selectWorking(style, color);
                }
                batch.add(first ? p : prevPoint);
            }
            prevStyle = style;
            prevColor = color;
        }

        if (first) {
            first = false;
        } else if (!missing) {
            if (noCalc || off || getUseColorRanges() || getInterpolate()) {
                batch.draw(dc);
                const bool plain = noCalc || off;
                if (getInterpolate())
                    drawStepSegment(dc, prevPoint, p, prevY, y, in.horizontal ? in.vs : in.hs, r, in.min,
                                    in.horizontal, plain);
                else
                    drawSegment(dc, prevY, y, prevPoint, p, in.horizontal ? in.vs : in.hs, in.min, r, in.horizontal,
                                plain);
            } else {
                // A run that a lone segment interrupted starts again at the previous point.
                if (batch.empty()) batch.add(prevPoint);
                batch.add(p);
            }
        }
        if (noCalc || off) noCalcLine.restore(dc);
        prev = s;
        prevPoint = p;
        prevY = y;
        prevPointOff = pointOff;
    }
    batch.draw(dc);
    working.restore(dc);
    own.restore(dc);
    drawPointMarkers(dc, entries.data(), n);
    if (in.timeBased) drawDstMarkers(dc);
    SetDrawStatus(!nothingVisible, n);
}

// ---- bar plot ----

void CSeries::DrawBarPlot(CDC* dc) {
    CQCSeries::draw(dc);
    auto* subgroups = dynamic_cast<CQCTRENDSubgroups*>(getSubgroups());
    if (!dc || !subgroups || subgroups->getCount() == 0) return;
    const DrawInputs in = readInputs(*this, true);
    const int from = getPlotFrom(), to = getPlotTo();
    const CRect& r = in.plot;

    CQCBrushInfo& brush = GetBrushInfo();
    CQCLineInfo& own = getLineInfo();
    brush.setColor(getColor());
    brush.selectInto(dc);
    own.selectInto(dc);
    CQCLineInfo noCalcOutline;
    noCalcOutline.setColor(GetNoCalcBrushInfo().getColor());
    CQCBrushInfo rangeBrush(brush.getStyle(), brush.getColor());
    CQCLineInfo rangeOutline(own);
    CQCColorRanges* ranges = getColorRanges();

    int k = 0;
    for (int index = to; index >= from; --index) {
        ++k;
        CQCTRENDSubgroup* s = subgroups->getTrendSubgroup(index - 1);
        if (!s || s->isMissing()) continue;
        const double y = CQCTRENDSubgroups::transform(s->getValue(), in.displayType);
        const POINT p = pixelPoint(in, timeCoordinate(in, *s, k), y);
        CRect bar;
        POINT plotPoint;
        if (in.horizontal) {
            bar.left = p.x;
            bar.right = QCPixel(static_cast<double>(bar.left) + static_cast<double>(QCPixel(in.hs)));
            bar.top = p.y;
            bar.bottom = r.bottom;
            plotPoint = {bar.left, bar.top};
            bar.left = std::max(bar.left, r.left);
            bar.right = std::min(bar.right, r.right);
        } else {
            bar.top = p.y;
            bar.bottom = QCPixel(static_cast<double>(bar.top) + static_cast<double>(QCPixel(in.vs)));
            bar.left = r.left;
            bar.right = p.x;
            plotPoint = {bar.right, bar.top};
            bar.top = std::max(bar.top, r.top);
            bar.bottom = std::min(bar.bottom, r.bottom);
        }
        s->setPosition(plotPoint);
        bool special = false;
        if (s->isNoCalculation()) {
            noCalcOutline.selectInto(dc);
            GetNoCalcBrushInfo().selectInto(dc);
            special = true;
        } else if (getUseColorRanges() && ranges) {
            for (int i = 0; i < ranges->getCount(); ++i) {
                CQCColorRange* range = ranges->getAt(i);
                if (range && range->contains(y)) {
                    const COLORREF c = range->getLineInfo().getColor().getColor();
                    rangeBrush.setColor(c);
                    rangeOutline.setColor(c);
                    rangeOutline.selectInto(dc);
                    rangeBrush.selectInto(dc);
                    special = true;
                    break;
                }
            }
        }
        dc->Rectangle(&bar);
        subgroups->setSubgroupRect(index - 1, bar);
        if (special) {
            // Back to the pen's brush and outline.
            noCalcOutline.restore(dc);
            GetNoCalcBrushInfo().restore(dc);
            rangeOutline.restore(dc);
            rangeBrush.restore(dc);
        }
    }
    own.restore(dc);
    brush.restore(dc);
}
