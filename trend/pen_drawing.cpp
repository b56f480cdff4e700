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
#include <unordered_set>
#include <vector>

// Truncates toward zero (10.9 gives 10, -10.9 gives -10) and saturates at the pixel limit. NaN is
// tested first because it fails both comparisons and would reach the cast, where a value that does
// not fit a LONG is undefined.
LONG QCPixel(double value) {
    constexpr double kLimit = static_cast<double>(kQCPixelLimit);
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return kQCPixelLimit;
    if (value <= -kLimit) return -kQCPixelLimit;
    return static_cast<LONG>(value);
}

// Thins a polyline to at most four points for a stretch of consecutive points in one device column
// (a row when time runs vertically), which keeps the vertical extent and the joins to the
// neighbouring columns. Values 10, 12, 3, 20, 15, 8 in one column keep indexes 0, 2, 3 and 5. A
// line that comes back to a column later starts a new stretch there.
void CQCPolylineBatch::reduceColumns(const POINT* device, size_t count, bool timeAlongX,
                                     std::vector<size_t>& kept) {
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
            // Strict comparisons keep the first of equal extremes, so a flat stretch leaves lo and
            // hi at its start.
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
        // The picks never decrease, so comparing with the last kept index is enough to drop
        // repeats: a flat stretch over indexes 4 to 6 gives picks 4, 4, 4, 6 and keeps 4 and 6.
        for (size_t pick : picks)
            if (kept.empty() || pick > kept.back()) kept.push_back(pick);
        start = end;
    }
}

// Hands over the collected run and empties the batch for the next one. The returned reference is
// to a member buffer that the next call overwrites, so use or copy the points first. Without
// reduction the run comes back whole, untrimmed as well.
const std::vector<POINT>& CQCPolylineBatch::take(CDC* dc) {
    m_out.clear();
    if (m_points.empty()) return m_out;
    if (!m_reduce) {
        m_out.swap(m_points);
    } else {
        // LPtoDP converts in place, so it works on a copy: columns are judged in device pixels,
        // but the points handed out stay in logical units.
        m_device = m_points;
        dc->LPtoDP(m_device.data(), static_cast<int>(m_device.size()));
        reduceColumns(m_device.data(), m_device.size(), m_timeAlongX, m_kept);
        m_out.reserve(m_kept.size());
        for (size_t i : m_kept)
            m_out.push_back(m_points[i]);
        trimBeyondEdges();
    }
    m_points.clear();
    return m_out;
}

void CQCPolylineBatch::draw(CDC* dc) {
    const std::vector<POINT>& points = take(dc);
    if (!points.empty()) dc->Polyline(points.data(), static_cast<int>(points.size()));
}

// Which edge of the plot (with the margin) a point lies beyond: 1 left, 2 right, 4 top, 8 bottom.
unsigned CQCPolylineBatch::beyond(POINT p) const {
    // A point past a corner carries two bits, for example 1 and 4 for top left. Two points whose
    // masks share a bit lie beyond the same edge, so the straight line between them cannot enter
    // the plot.
    unsigned edges = 0;
    if (p.x < m_plot.left - m_margin) edges |= 1;
    if (p.x > m_plot.right + m_margin) edges |= 2;
    if (p.y < m_plot.top - m_margin) edges |= 4;
    if (p.y > m_plot.bottom + m_margin) edges |= 8;
    return edges;
}

void CQCPolylineBatch::trimBeyondEdges() {
    if (!m_hasPlot) return;
    // Segments at either end of the run that lie wholly beyond one edge paint nothing in the plot.
    size_t end = m_out.size();
    // Drops an end point only while its neighbour is beyond the same edge too, so the segment that
    // crosses into the plot survives. With the left limit at 0, x values -50, -40, -30, 10 start
    // at -30. Points outside in the middle of a run stay.
    while (end >= 2 && (beyond(m_out[end - 1]) & beyond(m_out[end - 2])))
        --end;
    size_t start = 0;
    while (start + 2 <= end && (beyond(m_out[start]) & beyond(m_out[start + 1])))
        ++start;
    if (start > 0 || end < m_out.size())
        m_out = std::vector<POINT>(m_out.begin() + static_cast<std::ptrdiff_t>(start),
                                   m_out.begin() + static_cast<std::ptrdiff_t>(std::max(start, end)));
    // A run wholly beyond one edge shrinks to one point, which has no segment to draw.
    if (m_out.size() < 2) m_out.clear();
}

namespace {

// What one drawing reads once from the pen and its graph.
struct DrawInputs {
    CRect plot;
    bool horizontal = true;
    // Names the edge that t = 0 sits on: 0 right and otherwise left when horizontal, 2 bottom and
    // otherwise top when vertical. It must agree with the horizontal flag.
    LONG direction = 0;
    bool timeBased = true;
    // Pixels per unit along x and along y. Horizontally hs scales time and vs scales values;
    // vertically they change roles.
    double hs = 0, vs = 0;
    double min = 0;
    CQCDateTime reference;
    int displayType = 0;
    int leadingEdgeRule = 0;
    bool exact = false;
    bool milliseconds = false;
    LONG startId = 0;
};

// Gathers the geometry once so that all subgroups of a drawing are placed alike. Without graph
// services the defaults stand: an empty plot, horizontal and time based.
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
    // On a single shared axis the graph's start date and minimum replace the pen's own, so that
    // pens line up; a bar plot takes the shared minimum but keeps the pen's start date.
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
    // By position, k = 1 gives t = 0 and each older place adds one. With exact scaling t is the
    // distance back from the start: start id 120 and id 118 give 2. A subgroup newer than the
    // reference gets a negative t and falls past the leading edge.
    if (!in.exact) return static_cast<double>(k - 1);
    if (!in.timeBased) return static_cast<double>(in.startId) - static_cast<double>(s.getId());
    if (in.milliseconds) return static_cast<double>(in.reference.millisecondsSince(s.getTime()));
    return static_cast<double>(in.reference.toTimeT()) - static_cast<double>(s.getTime().toTimeT());
}

// Horizontal, direction 0: with right 500, hs 2 and t 30, x is 440; with bottom 300, vs 4, minimum
// 10 and y 35, the pixel is 300 - 100 = 200. Values are subtracted there because pixels grow
// downward, but added along x in the vertical layout.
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

namespace {

// One step of a line plot, recorded while the subgroups are walked and replayed while nothing that
// went into the walk has changed.
struct LineOp {
    // The steps name a line by its role instead of holding a pointer or a GDI handle, so a replay
    // works with the line objects of the current call.
    enum Kind : uint8_t {
        SelectOwn,
        RestoreOwn,
        SetWorking,    // the working line info takes style and colour (not selected)
        SelectWorking, // ... and is selected in place of what it replaced
        RestoreWorking,
        SelectNoCalc,
        RestoreNoCalc,
        Polyline, // count points of the pool from offset
        MoveTo,
        LineTo,
        Segment,
        StepSegment,
    };
    Kind kind;
    bool plain = false;
    int style = 0;
    COLORREF color = 0;
    POINT p1{0, 0}, p2{0, 0};
    double v1 = 0, v2 = 0;
    // An index into the pool, not a pointer, because the pool may reallocate while later runs are
    // appended.
    size_t offset = 0, count = 0;
};

// A recording costs memory; one that would outgrow this is not kept.
constexpr size_t kMaxRecordedOps = 1u << 20;

} // namespace

// Everything the walk of a line plot read, and what it drew.
struct CSeries::LineCache {
    struct Key {
        // Stands for the contents of the subgroups, which are not compared themselves.
        uint64_t generation = 0;
        int from = 0, to = 0;
        CRect plot;
        double hs = 0, vs = 0, min = 0;
        CQCDateTime reference;
        LONG startId = 0;
        bool exact = false, timeBased = false, milliseconds = false, horizontal = false;
        LONG direction = 0;
        int displayType = 0, rule = 0;
        int lineWidth = 0, lineStyle = 0, noCalcWidth = 0, noCalcStyle = 0;
        COLORREF lineColor = 0, noCalcColor = 0;
        int pointType = 0, noCalcPointType = 0;
        COLORREF pointColor = 0, noCalcPointColor = 0;
        int pointSize = 0;
        bool fillPts = false, useColorRanges = false, interpolate = false, reduce = false;
        int interpolationStyle = 0;
        std::vector<double> ranges; // min, max, colour, width, style of each band
        LONG device[4]{0, 0, 0, 0}; // (0, 0) and (1000, 1000) in device pixels
        CRect visible;
        // Compares all the fields. Anything new that influences the walk has to be added to the
        // key, or a replay would go on showing the drawing made before it changed.
        bool operator==(const Key&) const = default;
    };
    Key key;
    bool valid = false;
    std::vector<LineOp> ops;
    std::vector<POINT> pool;
    std::vector<CQCPointMarker> markers;
    bool nothingVisible = true;
    int n = 0;
};

// Defined here because LineCache is complete only in this source file, and delete needs the
// complete type to run its destructor.
void CSeries::LineCacheDeleter::operator()(LineCache* cache) const {
    delete cache;
}

// Collects all inputs of the walk into a key, then either replays the recorded steps or walks the
// subgroups from newest to oldest, drawing and recording at once. Markers follow the lines in both
// cases, so they lie on top. Ordinary stretches are batched into polylines; a segment that needs
// its own treatment flushes the batch first, which preserves the painting order.
void CSeries::DrawLinePlot(CDC* dc) {
    CQCSeries::draw(dc);
    auto* subgroups = dynamic_cast<CQCTRENDSubgroups*>(getSubgroups());
    if (!dc || !subgroups || subgroups->getCount() == 0) return;
    const DrawInputs in = readInputs(*this, false);
    const int from = getPlotFrom(), to = getPlotTo();
    const int n = std::abs(to - from + 1);
    const CRect& r = in.plot;

    CQCLineInfo& own = getLineInfo();
    CQCLineInfo& noCalcLine = getNoCalcPtInfo();
    const COLORREF penColor = getColor();

    // What the walk depends on.
    LineCache::Key key;
    key.generation = subgroups->getGeneration();
    key.from = from;
    key.to = to;
    key.plot = r;
    key.hs = in.hs;
    key.vs = in.vs;
    key.min = in.min;
    key.reference = in.reference;
    key.startId = in.startId;
    key.exact = in.exact;
    key.timeBased = in.timeBased;
    key.milliseconds = in.milliseconds;
    key.horizontal = in.horizontal;
    key.direction = in.direction;
    key.displayType = in.displayType;
    key.rule = in.leadingEdgeRule;
    key.lineWidth = own.getWidth();
    key.lineStyle = own.getStyle();
    key.lineColor = penColor;
    key.noCalcWidth = noCalcLine.getWidth();
    key.noCalcStyle = noCalcLine.getStyle();
    key.noCalcColor = noCalcLine.getColor().getColor();
    if (CQCPointType* t = getPointType()) {
        key.pointType = t->getType();
        key.pointColor = t->getLineInfo().getColor().getColor();
    }
    if (CQCPointType* t = getNoCalcPointType()) {
        key.noCalcPointType = t->getType();
        key.noCalcPointColor = t->getLineInfo().getColor().getColor();
    }
    key.pointSize = getPointSize();
    key.fillPts = getFillPts();
    key.useColorRanges = getUseColorRanges();
    key.interpolate = getInterpolate();
    key.interpolationStyle = getInterpolationStyle();
    key.reduce = m_reduceRuns;
    CQCColorRanges* ranges = getColorRanges();
    const bool anyRanges = ranges && ranges->getCount() > 0;
    // Bands enter the key only while they are in use, so editing a band that is switched off does
    // not discard the recording.
    if (anyRanges && key.useColorRanges)
        for (int i = 0; i < ranges->getCount(); ++i) {
            CQCColorRange* range = ranges->getAt(i);
            key.ranges.insert(key.ranges.end(),
                              {range->getMin(), range->getMax(),
                               static_cast<double>(range->getLineInfo().getColor().getColor()),
                               static_cast<double>(range->getLineInfo().getWidth()),
                               static_cast<double>(range->getLineInfo().getStyle())});
        }
    // What shows of the target: the clip box (the graph clips its series to the plot). Segments wholly
    // beyond it are skipped; without a box (a recording target) nothing is.
    RECT visible{0, 0, 0, 0};
    // GetClipBox answers in logical units, like the points in the batch, so the two can be
    // compared directly.
    const bool trim =
        dc->GetClipBox(&visible) != ERROR && visible.right > visible.left && visible.bottom > visible.top;
    key.visible = trim ? CRect(visible) : CRect(0, 0, 0, 0);
    // Two probe points pin down the scale and offset of the mapping. They belong in the key
    // because the reduction depends on which points share a device column.
    POINT probe[2] = {{0, 0}, {1000, 1000}};
    dc->LPtoDP(probe, 2);
    key.device[0] = probe[0].x;
    key.device[1] = probe[0].y;
    key.device[2] = probe[1].x;
    key.device[3] = probe[1].y;

    if (!m_lineCache) m_lineCache.reset(new LineCache);
    LineCache& cache = *m_lineCache;
    // Made afresh for each drawing with the pen's own width, so a walk and its replay start from
    // the same state and steps change only style and colour.
    CQCLineInfo working(own.getWidth(), own.getStyle(), penColor);

    // Carries out one step on the target. Walk and replay both go through it, so a replay issues
    // the same calls that the walk did.
    auto exec = [&](const LineOp& op, const std::vector<POINT>& pool) {
        switch (op.kind) {
        case LineOp::SelectOwn:
            own.selectInto(dc);
            break;
        case LineOp::RestoreOwn:
            own.restore(dc);
            break;
        case LineOp::SetWorking:
            working.setStyle(op.style);
            working.setColor(op.color);
            break;
        case LineOp::SelectWorking:
            // The line comes off the target before its style and colour change. This also runs
            // when the working line has not been selected yet, so restore has to tolerate that.
            working.restore(dc);
            working.setStyle(op.style);
            working.setColor(op.color);
            working.selectInto(dc);
            break;
        case LineOp::RestoreWorking:
            working.restore(dc);
            break;
        case LineOp::SelectNoCalc:
            noCalcLine.selectInto(dc);
            break;
        case LineOp::RestoreNoCalc:
            noCalcLine.restore(dc);
            break;
        case LineOp::Polyline:
            dc->Polyline(pool.data() + op.offset, static_cast<int>(op.count));
            break;
        case LineOp::MoveTo:
            dc->MoveTo(op.p1);
            break;
        case LineOp::LineTo:
            dc->LineTo(op.p1);
            break;
        case LineOp::Segment:
            // The scale passed is the one of the value axis, which is vs when time runs
            // horizontally and hs otherwise.
            drawSegment(dc, op.v1, op.v2, op.p1, op.p2, in.horizontal ? in.vs : in.hs, in.min, r,
                        in.horizontal, op.plain);
            break;
        case LineOp::StepSegment:
            drawStepSegment(dc, op.p1, op.p2, op.v1, op.v2, in.horizontal ? in.vs : in.hs, r, in.min,
                            in.horizontal, op.plain);
            break;
        }
    };

    if (!(cache.valid && cache.key == key)) {
        // Walk the subgroups, drawing and recording.
        cache.valid = false;
        // The recording was marked invalid beforehand, so a walk cut short by an exception leaves
        // nothing that could be replayed.
        cache.ops.clear();
        cache.pool.clear();
        cache.markers.clear();
        bool recording = true;
        // Draws first and records second. Past the limit of 1,048,576 steps the drawing goes on,
        // but nothing more is stored.
        auto play = [&](const LineOp& op) {
            exec(op, cache.pool);
            if (!recording) return;
            cache.ops.push_back(op);
            if (cache.ops.size() > kMaxRecordedOps) recording = false;
        };
        auto op = [](LineOp::Kind kind) {
            LineOp o;
            o.kind = kind;
            return o;
        };
        CQCPolylineBatch batch(in.horizontal, m_reduceRuns);
        batch.reserve(static_cast<size_t>(n) + 1);
        // A thick line centred just outside the clip box can still paint inside it, hence the
        // margin: widths 1 and 3 give 3 + 1 = 4.
        const LONG widest = std::max<LONG>({own.getWidth(), noCalcLine.getWidth(), 1});
        if (trim) batch.setPlot(visible, widest + 1);
        auto flush = [&]() {
            const std::vector<POINT>& points = batch.take(dc);
            if (points.empty()) return;
            LineOp o = op(LineOp::Polyline);
            o.offset = cache.pool.size();
            o.count = points.size();
            // The points must be in the pool before play, since exec draws from there; that holds
            // even after recording has stopped.
            cache.pool.insert(cache.pool.end(), points.begin(), points.end());
            play(o);
        };
        // A segment that lies wholly beyond one edge of the plot paints nothing there.
        auto beyondSameEdge = [&](POINT a, POINT b) {
            const LONG m = widest + 1;
            const RECT& v = visible;
            return trim &&
                   ((a.x < v.left - m && b.x < v.left - m) || (a.x > v.right + m && b.x > v.right + m) ||
                    (a.y < v.top - m && b.y < v.top - m) || (a.y > v.bottom + m && b.y > v.bottom + m));
        };

        // Three pixels of tolerance on the time axis. Being outside in the value direction does
        // not count as off.
        const LONG timeLo = in.horizontal ? r.left - 3 : r.top - 3;
        const LONG timeHi = in.horizontal ? r.right + 3 : r.bottom + 3;
        int rule = in.leadingEdgeRule;
        // Only indexes that name a subgroup are visited; k still counts from PlotTo, so that a window
        // reaching beyond the subgroups keeps its places (and a reversed or huge one allocates nothing).
        const int top = std::min(to, subgroups->getCount());
        // Indexes are 1-based here. With PlotTo 12 and ten subgroups the walk starts at index 10
        // with k = 3, so two places stay empty and the leading-edge steps for k = 1 and k = 2 do
        // not run.
        const int bottom = std::max(from, 1);
        std::vector<CQCPointMarker> entries(static_cast<size_t>(std::max(0, top - bottom + 1)));
        play(op(LineOp::SelectOwn));
        bool onOwnLine = true;
        // Differs from the -123 of an ordinary subgroup, so the first one drawn takes the
        // style-change path, which puts the starting point into the batch.
        int prevStyle = -1234;
        COLORREF prevColor = static_cast<COLORREF>(-1);
        bool first = true, nothingVisible = true;
        const CQCTRENDSubgroup* prev = nullptr;
        POINT prevPoint{0, 0};
        double prevY = 0;
        bool prevPointOff = false;

        for (int index = top; index >= bottom; --index) {
            const int k = to - index + 1;
            const CQCTRENDSubgroup* s = subgroups->getTrendSubgroup(index - 1);
            // prev stays as it was, so the next subgroup found connects to the last one present.
            if (!s) continue;
            bool noCalc = s->isNoCalculation();
            bool missing = s->isMissing();
            const bool quality = s->isQualityMarked();
            // A segment belongs to both of its ends: if the newer neighbour has no calculation,
            // the segment back to this subgroup counts as such too.
            if (k > 1 && prev) {
                noCalc = noCalc || prev->isNoCalculation();
                missing = missing || prev->isMissing();
            }
            int style = -123;
            COLORREF color = penColor;
            if (quality) {
                style = s->getQualityLineStyle();
                // A quality colour of -1 means that none is set, and the pen's colour is used.
                color = s->getQualityColor() == static_cast<COLORREF>(-1) ? penColor : s->getQualityColor();
                if (onOwnLine) {
                    // The run batched so far belongs to the pen's own line: it is drawn before the switch.
                    flush();
                    play(op(LineOp::RestoreOwn));
                    LineOp w = op(LineOp::SelectWorking);
                    w.style = style;
                    w.color = color;
                    play(w);
                    // The switch is one-way: for the rest of the walk style changes go through
                    // SelectWorking, and the pen's own line is not selected again.
                    onOwnLine = false;
                }
            }
            const double y = CQCTRENDSubgroups::transform(s->getValue(), in.displayType);
            const POINT p = pixelPoint(in, timeCoordinate(in, *s, k), y);
            CQCPointMarker& entry = entries[static_cast<size_t>(top - index)];
            entry.point = p;
            const LONG along = in.horizontal ? p.x : p.y;
            const bool pointOff = along < timeLo || along > timeHi;
            // A segment is off when either end is, so nothingVisible is cleared only by a point
            // that is inside along with its newer neighbour, if it has one.
            bool off = pointOff || (prev && prevPointOff);
            if (!off) nothingVisible = false;
            // Positions are stored during a walk and not during a replay, which relies on the
            // earlier ones still being in place.
            subgroups->placeMarker(index - 1, p);
            if (noCalc)
                entry.type = getNoCalcPointType();
            else if (!missing)
                entry.type = getPointType();
            // Rule 1 extends the slope of the two newest points. When the newest is off the plot,
            // the flat extension of rule 2 takes over.
            if (off && k == 1 && rule == 1) rule = 2;
            // Quality-marked segments keep their own style even outside the time range. This comes
            // after the rule and visibility tests, which need the real answer.
            if (quality) off = false;

            if (in.exact && in.timeBased) {
                // Fills the gap between the start of the time axis and the newest point with a
                // level line at that point's value. When its time equals the reference there is no
                // gap.
                if (k == 1 && rule == 2 && s->getTime() != in.reference) {
                    POINT edge;
                    switch (in.direction) {
                    case 0:
                        edge = {r.right, p.y};
                        break;
                    case 1:
                        edge = {r.left, p.y};
                        break;
                    case 2:
                        edge = {p.x, r.bottom};
                        break;
                    default:
                        edge = {p.x, r.top};
                        break;
                    }
                    play(op(LineOp::SelectNoCalc));
                    LineOp m = op(LineOp::MoveTo);
                    m.p1 = edge;
                    play(m);
                    LineOp l = op(LineOp::LineTo);
                    l.p1 = p;
                    play(l);
                    play(op(LineOp::RestoreNoCalc));
                } else if (k == 2 && prev && rule == 1 && subgroups->getSubgroup(0) &&
                           subgroups->getSubgroup(0)->getTime() != in.reference) {
                    // Continues the line through the two newest points to the leading edge. With
                    // points (480, 100) and (460, 120) the slope is -1, so a right edge at 500 is
                    // met at y = 100 - 20 = 80.
                    const double x0 = prevPoint.x, y0 = prevPoint.y, x1 = p.x, y1 = p.y;
                    const double slope = x0 != x1 ? (y0 - y1) / (x0 - x1) : 0.0;
                    // Only a defined, non-zero slope is extrapolated.
                    if (x0 != x1 && slope != 0.0) {
                        POINT end;
                        switch (in.direction) {
                        case 0:
                            end = {r.right, QCPixel(y0 + (r.right - x0) * slope)};
                            break;
                        case 1:
                            end = {r.left, QCPixel(y0 + (r.left - x0) * slope)};
                            break;
                        case 2:
                            // The vertical layouts solve the same line for x and divide by the
                            // slope, which the test above has shown to be non-zero.
                            end = {QCPixel(x0 + (r.bottom - y0) / slope), r.bottom};
                            break;
                        default:
                            end = {QCPixel(x0 + (r.top - y0) / slope), r.top};
                            break;
                        }
                        play(op(LineOp::SelectNoCalc));
                        // The extension moves the current position, so it is put back afterwards.
                        // Since play draws immediately, the position read here is up to date; a
                        // replay uses the recorded one.
                        const CPoint remembered = dc->GetCurrentPosition();
                        LineOp m = op(LineOp::MoveTo);
                        m.p1 = prevPoint;
                        play(m);
                        LineOp l = op(LineOp::LineTo);
                        l.p1 = end;
                        play(l);
                        LineOp back = op(LineOp::MoveTo);
                        back.p1 = remembered;
                        play(back);
                        play(op(LineOp::RestoreNoCalc));
                    }
                }
            }

            if (noCalc || off) {
                // The pending run must be drawn before the no-calculation line is selected, or it
                // would be painted with that line. The matching restore is at the end of this
                // pass.
                flush();
                play(op(LineOp::SelectNoCalc));
            } else {
                if (style != prevStyle || color != prevColor) {
                    flush();
                    LineOp w = op(onOwnLine ? LineOp::SetWorking : LineOp::SelectWorking);
                    w.style = style;
                    w.color = color;
                    play(w);
                    // The new run starts at the previous point, so that it joins the one just
                    // flushed; the very first run starts at its own point.
                    batch.add(first ? p : prevPoint);
                }
                // Left alone by no-calculation and off segments, so a run that resumes in the same
                // style needs no switch and restarts through the empty-batch case below.
                prevStyle = style;
                prevColor = color;
            }

            if (first) {
                first = false;
            } else if (!missing) {
                // Bands only matter when there are any: without, a band segment in the pen's own line is
                // a plain one.
                const bool bands = getUseColorRanges() && (anyRanges || !onOwnLine);
                if (noCalc || off || bands || getInterpolate()) {
                    flush();
                    if (!beyondSameEdge(prevPoint, p) || getInterpolate()) {
                        LineOp seg = op(getInterpolate() ? LineOp::StepSegment : LineOp::Segment);
                        // p1 and v1 belong to the newer end and p2 and v2 to the older one,
                        // following the direction of the walk.
                        seg.p1 = prevPoint;
                        seg.p2 = p;
                        seg.v1 = prevY;
                        seg.v2 = y;
                        seg.plain = noCalc || off;
                        play(seg);
                    }
                } else {
                    // A run that a lone segment interrupted starts again at the previous point.
                    if (batch.empty()) batch.add(prevPoint);
                    batch.add(p);
                }
            }
            if (noCalc || off) play(op(LineOp::RestoreNoCalc));
            prev = s;
            prevPoint = p;
            prevY = y;
            prevPointOff = pointOff;
        }
        // The last run needs its line still selected, so it is drawn before the restores. Both
        // restores are played whichever line is in use.
        flush();
        play(op(LineOp::RestoreWorking));
        play(op(LineOp::RestoreOwn));

        // Each marker once per pixel: only the last of equal markers at one point is drawn, which
        // leaves every pixel with the marker that was drawn over it last.
        std::vector<bool> keep(entries.size(), false);
        {
            std::unordered_set<uint64_t> seen;
            seen.reserve(entries.size() / 4 + 16);
            // Going backward, the last of equals is met first and kept: with entries 3 and 7 equal
            // at one pixel, 7 goes in and 3 is dropped. The forward loop below restores the
            // drawing order.
            for (size_t i = entries.size(); i-- > 0;) {
                const CQCPointMarker& e = entries[i];
                if (!e.type || e.type->getType() == CQCPointType::None) continue;
                // Packs x into the upper half and y into the lower, and mixes the marker kind into
                // the top two bits, so an ordinary and a no-calculation marker at one pixel are
                // both kept.
                const uint64_t id = (static_cast<uint64_t>(static_cast<uint32_t>(e.point.x)) << 32) ^
                                    static_cast<uint32_t>(e.point.y) ^
                                    (static_cast<uint64_t>(e.type.get() == getPointType() ? 1 : 2) << 62);
                keep[i] = seen.insert(id).second;
            }
        }
        for (size_t i = 0; i < entries.size(); ++i)
            if (keep[i]) cache.markers.push_back(entries[i]);
        cache.nothingVisible = nothingVisible;
        cache.n = n;
        cache.key = std::move(key);
        cache.valid = recording;
        // An oversized recording is dropped, but the markers stay until they have been drawn
        // below.
        if (!recording) {
            cache.ops.clear();
            cache.pool.clear();
        }
    } else {
        for (const LineOp& o : cache.ops)
            exec(o, cache.pool);
    }
    drawPointMarkers(dc, cache.markers.data(), static_cast<int>(cache.markers.size()));
    if (!cache.valid) cache.markers.clear();
    // Drawn outside the recording, on a replay as well as after a walk.
    if (in.timeBased) drawDstMarkers(dc);
    SetDrawStatus(!cache.nothingVisible, n);
}

// ---- bar plot ----

void CSeries::DrawBarPlot(CDC* dc) {
    CQCSeries::draw(dc);
    // Bars place the subgroups differently: a later line plot walks them again.
    if (m_lineCache) m_lineCache->valid = false;
    auto* subgroups = dynamic_cast<CQCTRENDSubgroups*>(getSubgroups());
    if (!dc || !subgroups || subgroups->getCount() == 0) return;
    // Bars take their start date from the pen even on a shared axis.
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
    // Copies the pen's brush style, as the outline below copies its line, so a band changes only
    // the colour of a bar.
    CQCBrushInfo rangeBrush(brush.getStyle(), brush.getColor());
    CQCLineInfo rangeOutline(own);
    CQCColorRanges* ranges = getColorRanges();

    for (int index = std::min(to, subgroups->getCount()); index >= std::max(from, 1); --index) {
        const int k = to - index + 1;
        CQCTRENDSubgroup* s = subgroups->getTrendSubgroup(index - 1);
        // A missing subgroup gets no bar, and its stored position and rectangle are left
        // untouched.
        if (!s || s->isMissing()) continue;
        const double y = CQCTRENDSubgroups::transform(s->getValue(), in.displayType);
        const POINT p = pixelPoint(in, timeCoordinate(in, *s, k), y);
        CRect bar;
        POINT plotPoint;
        if (in.horizontal) {
            bar.left = p.x;
            // The width is cut to whole pixels first (7.8 gives 7). The sum is made in double and
            // passed through QCPixel, so a far-off bar saturates instead of overflowing.
            bar.right = QCPixel(static_cast<double>(bar.left) + static_cast<double>(QCPixel(in.hs)));
            bar.top = p.y;
            bar.bottom = r.bottom;
            // Taken before the clipping below, so the stored position stays where the value
            // belongs even when the bar is cut at the plot's edge. The stored rectangle is the
            // clipped one.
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
        // No calculation takes precedence over the bands.
        if (s->isNoCalculation()) {
            noCalcOutline.selectInto(dc);
            GetNoCalcBrushInfo().selectInto(dc);
            special = true;
        } else if (getUseColorRanges() && ranges) {
            for (int i = 0; i < ranges->getCount(); ++i) {
                CQCColorRange* range = ranges->getAt(i);
                // The first band containing the value wins where bands overlap. The test uses the
                // transformed value, the same one that sets the bar's length.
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
        // All four are restored although only one pair was selected, which relies on restore doing
        // nothing for a pair that was not. Otherwise the next ordinary bar would inherit the
        // special colours.
        if (special) {
            // Back to the pen's brush and outline.
            noCalcOutline.restore(dc);
            GetNoCalcBrushInfo().restore(dc);
            rangeOutline.restore(dc);
            rangeBrush.restore(dc);
        }
    }
    // Undone in the reverse order of selection, so the target gets back the pen and brush it came
    // with.
    own.restore(dc);
    brush.restore(dc);
}
