// Series scaling and rendering: scales, value range, the real-time window trim (bounded memory, the
// re-entrant removal), axes, and the drawing operations checked by pixels in a memory DC.
#include "chart_part_canvas.h"
#include "series_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/point_type.h"
#include "engine/core/tests/zone_guard.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

// The graph's side with settable settings; counts the window-advanced flags it receives.
class RenderGraph : public TestGraph {
public:
    CRect getSeriesPlotRect() override { return plot; }
    LONG getChartDirection() const override { return direction; }
    bool isHorizontal() const override { return direction == 0 || direction == 1; }
    bool getTimeBased() const override { return timeBased; }
    bool usesSingleAxis() const override { return singleAxis; }
    bool showsDstChanges() const override { return showDst; }
    COLORREF getDstMarkerColor() const override { return dstColor; }
    void raiseMaxPointCount(LONG count) override { maxPointCount = std::max(maxPointCount, count); }
    void setWindowAdvanced() override { ++advanced; }

    CRect plot{0, 0, 400, 200};
    LONG direction = 0;
    bool timeBased = true;
    bool singleAxis = false;
    bool showDst = false;
    COLORREF dstColor = kGreen;
    LONG maxPointCount = 0;
    int advanced = 0;
};

// Consecutive runs of SubgroupSize points; a subgroup carries its first point's time and identifier.
class RunSubgroups : public FirstPointExtentsSubgroups {
public:
    explicit RunSubgroups(int size) : FirstPointExtentsSubgroups(size) {}
    void buildSubgroups() override {
        ++builds;
        removeAll();
        CQCData* data = getData();
        const int size = getSubgroupSize();
        for (int first = 0; data && first < data->getCount(); first += size) {
            auto* subgroup = new CQCSubgroup(size);
            for (int i = first; i < std::min(first + size, data->getCount()); ++i)
                subgroup->addPoint(data->getPoint(i));
            subgroup->setTime(data->getPoint(first)->getDate());
            subgroup->setId(data->getPoint(first)->getIdentifier());
            addSubgroup(subgroup);
        }
        clearModified();
    }
    int builds = 0;
};

// Records every data change with the nesting depth it arrived at; lead is its extra leading count.
class TracingSeries : public CQCSeries {
public:
    void onEvent(CQCPsEvent* event, CQCPsMessage* message) override {
        auto* m = dynamic_cast<CQCDataChangedMessage*>(message);
        if (m && tracing) trace.push_back(std::to_string(m->getKind()) + "@" + std::to_string(depth));
        ++depth;
        CQCSeries::onEvent(event, message);
        --depth;
    }
    short getExtraLeadingPoints() override { return lead; }
    std::vector<std::string> trace;
    bool tracing = true;
    int depth = 0;
    short lead = 0;
};

class SeriesRenderTest : public ::testing::Test {
protected:
    SeriesFixtureScope scope;
    RenderGraph graph;

    // A named series on the graph whose subgroups are runs of `size` points (no name: not subscribed
    // to its data set's changes).
    CQCRefPtr<TracingSeries> makeSeries(int size = 1, const char16_t* name = u"Flow") {
        CQCRefPtr<TracingSeries> s(new TracingSeries());
        s->initialize();
        s->setSubgroups(new RunSubgroups(size));
        s->getSubgroups()->setSeries(s.get());
        s->setData(QCGetTimeSeriesClassFactory()->createData());
        s->setGraph(&graph);
        if (name) s->setName(CString(name), true);
        return s;
    }
    static void add(CQCSeries& s, double value, const CQCDateTime& date, LONG id = 0) {
        auto* p = new CQCTimeSeriesPoint();
        p->setValue(value);
        p->setDate(date);
        p->setIdentifier(id);
        s.getData()->addPoint(p, true);
    }
    static void addN(CQCSeries& s, int n) {
        for (int i = 0; i < n; ++i)
            add(s, i, CQCDateTime(2026, 3, 2, 12, 0, 0, 0), i);
    }
};

// ---- scales, points in the window, value range ----

TEST_F(SeriesRenderTest, ScalesFollowThePlotTheWindowAndTheValueRange) {
    struct Case {
        const char* what;
        LONG direction;
        double plotMin, plotMax;
        CQCDuration duration;
        bool exact;
        int points; // points in the series (the window without exact scaling)
        int inWindow;
        double h, v;
    };
    const Case cases[] = {
        {"100 samples", 0, 0, 50, CQCDuration(100, QCDurationSamples), true, 0, 100, 4.0, 4.0},
        {"flat range", 0, 50, 50, CQCDuration(100, QCDurationSamples), true, 0, 100, 4.0, 0.0},
        {"reversed range", 0, 50, 0, CQCDuration(100, QCDurationSamples), true, 0, 100, 4.0, 4.0},
        {"time vertical", 2, 0, 50, CQCDuration(100, QCDurationSamples), true, 0, 100, 8.0, 2.0},
        {"10 minutes", 0, 0, 50, CQCDuration(10, QCDurationMinutes), true, 0, 600, 400.0 / 600, 4.0},
        {"500 ms", 0, 0, 50, CQCDuration(500, QCDurationMilliseconds), true, 0, 500, 0.8, 4.0},
        {"2 hours", 1, 0, 50, CQCDuration(2, QCDurationHours), true, 0, 7200, 400.0 / 7200, 4.0},
        {"subgroups", 0, 0, 50, CQCDuration(10, QCDurationMinutes), false, 50, 50, 8.0, 4.0},
        {"empty window", 3, 0, 50, CQCDuration(0, QCDurationSamples), true, 0, 0, 8.0, 0.0},
    };
    for (const Case& c : cases) {
        auto s = makeSeries();
        graph.direction = c.direction;
        s->getDuration().assign(c.duration);
        s->setUseExactScaling(c.exact);
        addN(*s, c.points);
        s->recalc();
        s->setAutoYScale(false);
        s->setPlotMin(c.plotMin);
        s->setPlotMax(c.plotMax);
        EXPECT_EQ(s->getPointsInWindow(), c.inWindow) << c.what;
        s->computeScale();
        EXPECT_DOUBLE_EQ(s->getExtentX(), c.h) << c.what;
        EXPECT_DOUBLE_EQ(s->getExtentY(), c.v) << c.what;
    }
    // Without a graph nothing is computed.
    auto s = makeSeries();
    s->setGraph(nullptr);
    s->setHorizontalScale(7);
    s->computeScale();
    EXPECT_EQ(s->getExtentX(), 7);
}

TEST_F(SeriesRenderTest, RecalcSetsTheValueRangeAndRaisesTheGraphsPointCount) {
    auto s = makeSeries();
    for (double v : {3.0, -2.0, 9.5})
        add(*s, v, CQCDateTime::now());
    s->recalc();
    EXPECT_EQ(s->getPlotMin(), -2.0);
    EXPECT_EQ(s->getPlotMax(), 9.5);
    EXPECT_EQ(s->getYAxis()->getMinValue(), -2.0);
    EXPECT_EQ(s->getYAxis()->getMaxValue(), 9.5);

    // Without AutoYScale the axis takes the set range; with AutoInterval the axis is left alone.
    s->setAutoYScale(false);
    s->setPlotMin(0);
    s->setPlotMax(20);
    s->recalc();
    EXPECT_EQ(s->getYAxis()->getMaxValue(), 20.0);
    s->getYAxis()->setAutoInterval(true);
    s->setPlotMax(30);
    s->recalc();
    EXPECT_EQ(s->getYAxis()->getMaxValue(), 20.0);
    EXPECT_EQ(graph.maxPointCount, 0); // not real-time

    s->setRealtime(true);
    s->getRealTimeInfo().setKeepPointCount(250);
    s->recalc();
    EXPECT_EQ(graph.maxPointCount, 0); // exact scaling
    s->setUseExactScaling(false);
    s->recalc();
    EXPECT_EQ(graph.maxPointCount, 250);
    s->getRealTimeInfo().setKeepPointCount(100);
    s->recalc();
    EXPECT_EQ(graph.maxPointCount, 250); // never lowered
    s->getRealTimeInfo().setKeepAllPoints(true);
    graph.maxPointCount = 0;
    s->recalc();
    EXPECT_EQ(graph.maxPointCount, 3);
}

// ---- real-time window ----

TEST_F(SeriesRenderTest, TrimToKeepPointCountWithoutExactScaling) {
    struct Case {
        const char* what;
        bool realtime;
        bool withGraph;
        bool keepAll;
        int keep;
        int points;
        int left, plotFrom, plotTo, flags;
    };
    const Case cases[] = {
        {"keep 100 of 100", true, true, false, 100, 100, 99, 1, 99, 1},
        {"keep 100 of 50", true, true, false, 100, 50, 50, 7, 8, 1},
        {"keep 0", true, true, false, 0, 100, 100, 7, 8, 1},
        {"keep all", true, true, true, 10, 40, 40, 1, 40, 1},
        // The rule's own count would remove every point (refused): the newest subgroup stays.
        {"keep 1", true, true, false, 1, 5, 1, 1, 1, 1},
        {"not real-time", false, true, false, 10, 40, 40, 7, 8, 0},
        {"no graph", true, false, false, 10, 40, 40, 7, 8, 0},
    };
    for (const Case& c : cases) {
        auto s = makeSeries();
        addN(*s, c.points); // not yet real-time: nothing trims while filling
        s->setUseExactScaling(false);
        s->setRealtime(c.realtime);
        s->getRealTimeInfo().setKeepAllPoints(c.keepAll);
        s->getRealTimeInfo().setKeepPointCount(c.keep);
        s->setPlotRange(7, 8);
        if (!c.withGraph) s->setGraph(nullptr);
        graph.advanced = 0;
        s->render();
        EXPECT_EQ(s->getData()->getCount(), c.left) << c.what;
        EXPECT_EQ(s->getPlotFrom(), c.plotFrom) << c.what;
        EXPECT_EQ(s->getPlotTo(), c.plotTo) << c.what;
        EXPECT_EQ(graph.advanced, c.flags) << c.what;
        if (c.left < c.points) { // the oldest went
            EXPECT_EQ(s->getData()->getPoint(0)->getIdentifier(), c.points - c.left) << c.what;
        }
    }
}

TEST_F(SeriesRenderTest, TrimByTimeAndByIdentifierWithExactScaling) {
    // Time-based: 10 minutes up to 12:00:00, a point every 30 s from 11:45:00.
    for (short lead : {0, 1}) {
        auto s = makeSeries();
        s->lead = lead;
        s->getDuration().assign(CQCDuration(10, QCDurationMinutes));
        s->setStartDate(CQCDateTime(2026, 3, 2, 12, 0, 0, 0));
        for (int i = 0; i <= 30; ++i)
            add(*s, i, CQCDateTime(2026, 3, 2, 11, 45 + i / 2, (i % 2) * 30, 0), i);
        s->recalc();
        s->setRealtime(true);
        s->render();
        // Lead 0: stamped before 11:50:01 (11:45:00 .. 11:50:00, 11 points) go; lead 1: before
        // 11:50:00 are counted (10) and one fewer goes.
        const int removed = lead == 0 ? 11 : 9;
        EXPECT_EQ(s->getData()->getCount(), 31 - removed) << lead;
        EXPECT_EQ(s->getData()->getPoint(0)->getIdentifier(), removed) << lead;
        EXPECT_EQ(s->getSubgroups()->getCount(), 31 - removed) << lead;
    }
    // Days as the unit, on a series never drawn: a 2-day window up to 3 March 12:00 keeps from 2
    // March 12:00 on (cut = start - 2 days + 1 day).
    {
        auto s = makeSeries();
        s->getDuration().assign(CQCDuration(2, QCDurationDays));
        s->setStartDate(CQCDateTime(2026, 3, 3, 12, 0, 0, 0));
        for (int day = 1; day <= 5; ++day)
            add(*s, day, CQCDateTime(2026, 3, day, 12, 0, 0, 0));
        s->setRealtime(true);
        s->render();
        EXPECT_EQ(s->getData()->getCount(), 4); // 2 to 5 March
        EXPECT_EQ(s->getData()->getPoint(0)->getValue(), 2.0);
    }
    // Event-based: start id 1000, 100 samples, lead 1: identifiers below 900 go.
    graph.timeBased = false;
    graph.advanced = 0;
    auto s = makeSeries();
    s->lead = 1;
    s->getDuration().assign(CQCDuration(100, QCDurationSamples));
    s->setStartID(1000);
    for (LONG id = 850; id <= 1000; ++id)
        add(*s, id, CQCDateTime::now(), id);
    s->setRealtime(true);
    s->render();
    EXPECT_EQ(s->getData()->getPoint(0)->getIdentifier(), 900);
    EXPECT_EQ(s->getData()->getCount(), 101);
    EXPECT_EQ(graph.advanced, 1);
}

// A window advance rebuilds the subgroups a second time, after its trim, only when the trim took points
// or the subgroups were not rebuilt by the same call (their last build may predate a change of the
// window or the plot that marks nothing modified); the subgroups always match the trimmed data set.
TEST_F(SeriesRenderTest, AWindowAdvanceRebuildsAgainOnlyAfterATrim) {
    struct Case {
        const char* what;
        bool exact;       // by time, else by KeepPointCount
        bool builtBefore; // the subgroups up to date before the advance
        bool named;       // subscribed to its data set's changes
        int points;       // 30 s apart up to 12:00:00
        int keep;
        int builds, left;
    };
    const Case cases[] = {
        {"by time, modified, nothing to trim", true, false, true, 10, 10, 1, 10},
        {"by time, up to date, nothing to trim", true, true, true, 10, 10, 1, 10},
        {"by time, modified, trimmed", true, false, true, 30, 10, 2, 20},
        {"by time, up to date, trimmed", true, true, true, 30, 10, 1, 20},
        {"by time, unsubscribed, trimmed", true, false, false, 30, 10, 2, 20},
        // One point before the window: removing it would empty the data set.
        {"by time, modified, trim refused", true, false, true, 1, 10, 1, 1},
        {"by count, modified, nothing to trim", false, false, true, 4, 10, 1, 4},
        {"by count, up to date, nothing to trim", false, true, true, 4, 10, 0, 4},
        {"by count, modified, trimmed", false, false, true, 30, 10, 2, 9},
        {"by count, up to date, trimmed", false, true, true, 30, 10, 1, 9},
        {"by count, unsubscribed, trimmed", false, false, false, 30, 10, 2, 9},
        {"by count, modified, trim refused", false, false, true, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        auto s = makeSeries(1, c.named ? u"Flow" : nullptr);
        s->tracing = false;
        s->getDuration().assign(CQCDuration(10, QCDurationMinutes));
        s->setStartDate(CQCDateTime(2026, 3, 2, 12, 0, 0, 0));
        s->setUseExactScaling(c.exact);
        s->getRealTimeInfo().setKeepPointCount(c.keep);
        const CQCDateTime last(2026, 3, 2, 12, 0, 0, 0);
        for (int i = 0; i < c.points; ++i)
            add(*s, i, last - CQCDuration(30 * (c.points - 1 - i), QCDurationSeconds), i);
        if (c.builtBefore) s->recalc();
        auto* subgroups = static_cast<RunSubgroups*>(s->getSubgroups());
        subgroups->builds = 0;
        s->setRealtime(true);
        s->render();
        EXPECT_EQ(subgroups->builds, c.builds) << c.what;
        EXPECT_EQ(s->getData()->getCount(), c.left) << c.what;
        ASSERT_EQ(subgroups->getCount(), s->getData()->getCount()) << c.what;
        EXPECT_EQ(subgroups->getSubgroup(0)->getPoint(0), s->getData()->getPoint(0)) << c.what;
        EXPECT_FALSE(subgroups->isModified()) << c.what;
    }
}

// Fed a million samples without ever being drawn (its subgroups are brought up to date only by the
// trimming), a real-time series holds at most KeepPointCount - 1 subgroups after every sample.
TEST_F(SeriesRenderTest, AMillionSamplesStayWithinKeepPointCount) {
    constexpr int kKeep = 4, kSize = 5, kSamples = 1000000;
    auto s = makeSeries(kSize);
    s->tracing = false;
    s->getSubgroups()->setSubgroupType(1);
    s->setUseExactScaling(false);
    s->setRealtime(true);
    s->getRealTimeInfo().setKeepPointCount(kKeep);
    const CQCDateTime t = CQCDateTime::now();
    int most = 0;
    for (int i = 0; i < kSamples; ++i) {
        add(*s, i % 100, t, i);
        most = std::max(most, s->getData()->getCount());
    }
    // Trimmed as the kKeep-th subgroup completes, to kKeep - 1 subgroups; between completions the
    // incomplete newest subgroup adds up to kSize - 1 points.
    EXPECT_EQ(most, (kKeep - 1) * kSize + kSize - 1);
    EXPECT_EQ(s->getData()->getCount(), (kKeep - 1) * kSize);
    EXPECT_EQ(s->getData()->getPoint(0)->getIdentifier(), kSamples - (kKeep - 1) * kSize);
    EXPECT_LE(s->getSubgroups()->getCount(), kKeep);
    EXPECT_EQ(s->getPlotTo(), kKeep - 1);
    EXPECT_EQ(graph.advanced, kSamples / kSize);
}

// Samples that all lie before the time window (a clock behind the chart's) still leave only the
// newest subgroup: the removal is not refused for emptying the data set.
TEST_F(SeriesRenderTest, SamplesOlderThanTheWindowDoNotAccumulate) {
    auto s = makeSeries();
    s->getDuration().assign(CQCDuration(1, QCDurationMinutes));
    s->setStartDate(CQCDateTime(2026, 3, 2, 12, 0, 0, 0));
    s->setRealtime(true);
    for (int i = 0; i < 5000; ++i)
        add(*s, i, CQCDateTime(2026, 3, 2, 10, i / 60 % 60, i % 60, 0), i);
    EXPECT_LE(s->getData()->getCount(), 2);
    EXPECT_EQ(s->getData()->getPoint(s->getData()->getCount() - 1)->getIdentifier(), 4999);
}

// The trim inside the data set's addPoint removes points from the same data set, whose change (kind
// 4) reaches this series again before the outer delivery returns; the other series sees none.
TEST_F(SeriesRenderTest, TrimReentersOnEventWithRangeRemoved) {
    auto s = makeSeries(1, u"Level");
    auto other = makeSeries(1, u"LEVEL");
    s->setUseExactScaling(false);
    s->setRealtime(true);
    s->getRealTimeInfo().setKeepPointCount(3);
    addN(*s, 3);
    addN(*other, 1);
    EXPECT_EQ(s->trace, (std::vector<std::string>{"1@0", "1@0", "1@0", "4@1"}));
    EXPECT_EQ(other->trace, (std::vector<std::string>{"1@0"}));
    EXPECT_EQ(s->getData()->getCount(), 2);
    // The data set is whole again and the subgroups rebuilt from it.
    EXPECT_EQ(s->getSubgroups()->getCount(), 2);
    EXPECT_EQ(s->getSubgroups()->getSubgroup(0)->getPoint(0), s->getData()->getPoint(0));
}

// ---- axes ----

TEST_F(SeriesRenderTest, DrawAxesSetsUpTheSeriesOwnAxes) {
    vodid::gdi::ensureGuiApp();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    auto s = makeSeries();
    auto* x = static_cast<CQCTimeSeriesXAxis*>(s->getXAxis());
    auto* y = static_cast<CQCTimeSeriesYAxis*>(s->getYAxis());
    s->setStartDate(CQCDateTime(2026, 3, 2, 12, 0, 0, 0));
    s->getDuration().assign(CQCDuration(10, QCDurationMinutes));
    s->setHorizontalScale(2.0);
    s->setVerticalScale(3.0);
    y->setMinValue(-5);
    y->setMaxValue(5);

    graph.singleAxis = true;
    s->drawAxes(&dc);
    EXPECT_EQ(x->getDisplayType(), CQCTimeSeriesXAxis::DisplayIndex); // untouched
    graph.singleAxis = false;

    s->drawAxes(&dc);
    EXPECT_EQ(x->getDisplayType(), CQCTimeSeriesXAxis::DisplayTime);
    EXPECT_EQ(x->getStartDate(), CQCDateTime(2026, 3, 2, 12, 0, 0, 0));
    EXPECT_EQ(x->getEndDate(), CQCDateTime(2026, 3, 2, 11, 50, 0, 0));
    EXPECT_EQ(x->getScale(), 2.0);
    EXPECT_EQ(y->getScale(), 3.0);
    EXPECT_EQ(y->getOrigin(), -5.0);

    // Event-based, start id 0: the duration's count becomes the start id; time vertical swaps scales.
    graph.timeBased = false;
    graph.direction = 2;
    s->getDuration().assign(CQCDuration(250, QCDurationSamples));
    s->drawAxes(&dc);
    EXPECT_EQ(x->getDisplayType(), CQCTimeSeriesXAxis::DisplayIndex);
    EXPECT_EQ(s->getStartID(), 250);
    EXPECT_EQ(x->getStart(), 250.0);
    EXPECT_EQ(x->getEnd(), 0.0);
    EXPECT_EQ(x->getScale(), 3.0);
    EXPECT_EQ(y->getScale(), 2.0);
}

// ---- drawing, by pixels ----

class SeriesDrawTest : public ChartPartCanvas {
protected:
    SeriesFixtureScope scope;
    RenderGraph graph;
    CQCRefPtr<CQCSeries> s;

    void SetUp() override {
        ChartPartCanvas::SetUp();
        s = new CQCSeries();
        s->initialize();
        s->setGraph(&graph);
        s->setColor(kRed);
        graph.plot = CRect(20, 20, 220, 140);
    }
};

TEST_F(SeriesDrawTest, SegmentInTheSeriesColourSplitByAColourBand) {
    // Values 0..120 over the plot's height (1 pixel per unit, base 0 at the bottom edge 140).
    const CRect plot = graph.plot;
    s->getColorRanges()->add(new CQCColorRange(40, 80, CQCColor(kBlue)));
    s->preDraw(&dc);
    s->drawSegment(&dc, 0, 120, CPoint(30, 140), CPoint(210, 20), 1.0, 0, plot, true, false);
    // Below 40 and above 80 in the series colour, between in the band's; nothing outside the plot.
    EXPECT_GT(count(kRed, 20, 110, 220, 140), 20);
    EXPECT_GT(count(kBlue, 20, 62, 220, 98), 40);
    EXPECT_EQ(count(kRed, 20, 62, 220, 98), 0);
    EXPECT_GT(count(kRed, 20, 20, 220, 50), 20);
    EXPECT_EQ(count(kBlue, 20, 110, 220, 140) + count(kBlue, 20, 20, 220, 50), 0);
    const CRect box = paintedBox();
    EXPECT_TRUE(box.left >= plot.left && box.right <= plot.right && box.top >= plot.top &&
                box.bottom <= plot.bottom + 1)
        << box.left << "," << box.top << "," << box.right << "," << box.bottom;

    // With colour ranges off the whole segment takes the series colour.
    s->setUseColorRanges(false);
    s->drawSegment(&dc, 0, 120, CPoint(30, 140), CPoint(210, 20), 1.0, 0, plot, true, false);
    EXPECT_EQ(count(kBlue, 20, 20, 220, 140), 0);
}

TEST_F(SeriesDrawTest, StepSegmentsTurnAtTheStylesCorner) {
    // Style 0 changes the value first: (40, 100) -> (40, 60) -> (100, 60).
    s->drawStepSegment(&dc, CPoint(40, 100), CPoint(100, 60), 40, 80, 1.0, graph.plot, 0, true, false);
    EXPECT_EQ(px(40, 80), kRed);
    EXPECT_EQ(px(70, 60), kRed);
    EXPECT_EQ(px(70, 100), kWhite);
    // Style 1 holds the first value: (120, 100) -> (180, 100) -> (180, 60), here with the DC's pen.
    s->setInterpolationStyle(1);
    CPen blue(PS_SOLID, 1, kBlue);
    CPen* old = dc.SelectObject(&blue);
    s->drawStepSegment(&dc, CPoint(120, 100), CPoint(180, 60), 40, 80, 1.0, graph.plot, 0, true, true);
    dc.SelectObject(old);
    EXPECT_EQ(px(150, 100), kBlue);
    EXPECT_EQ(px(180, 80), kBlue);
    EXPECT_EQ(px(150, 60), kWhite);
    // Values along x (time down the plot): style 1 from (10, 50) to (20, 30) turns at (20, 50).
    s->drawStepSegment(&dc, CPoint(60, 120), CPoint(90, 135), 60, 90, 1.0, graph.plot, 0, false, false);
    EXPECT_EQ(px(60, 128), kRed);
    EXPECT_EQ(px(75, 135), kRed);
    EXPECT_EQ(px(75, 120), kWhite);
}

TEST_F(SeriesDrawTest, MarkersSkipNullAndEmptyKinds) {
    auto kind = [](int id, COLORREF color) {
        CQCRefPtr<CQCPointType> t(new CQCPointType(id));
        t->setColor(CQCColor(color));
        return t;
    };
    s->setPointSize(6);
    s->setFillPts(true);
    CQCPointMarker markers[] = {
        {nullptr, CPoint(40, 80)},
        {kind(CQCPointType::None, kBlue), CPoint(80, 80)},
        {kind(CQCPointType::Box, kBlue), CPoint(120, 80)},
        {kind(CQCPointType::Circle, kGreen), CPoint(160, 80)},
    };
    s->drawPointMarkers(&dc, markers, 4);
    EXPECT_EQ(paintedBox(CRect(30, 70, 100, 90)), CRect());
    EXPECT_GT(count(kBlue, 114, 74, 127, 87), 20);
    EXPECT_GT(count(kGreen, 154, 74, 167, 87), 10);
    s->drawPointMarkers(&dc, nullptr, 3); // no entries: nothing
}

// Daylight-saving marks, in Berlin, where summer time ended on 25 October 2026 at 01:00 UTC.
class DstMarkerTest : public SeriesDrawTest {
protected:
    void SetUp() override {
        m_zone.emplace("Europe/Berlin");
        SeriesDrawTest::SetUp();
        graph.showDst = true;
        s->getDuration().assign(CQCDuration(24, QCDurationHours));
    }
    void TearDown() override {
        SeriesDrawTest::TearDown();
        m_zone.reset();
    }
    // Columns of the plot holding a marker pixel.
    std::vector<int> markedColumns() {
        std::vector<int> columns;
        for (int x = 0; x < kW; ++x)
            if (count(kGreen, x, 0, x + 1, kH) > 0) columns.push_back(x);
        return columns;
    }
    std::optional<zone_test::ZoneGuard> m_zone;
};

TEST_F(DstMarkerTest, OneLineAtTheSwitchNoneWithoutOne) {
    // 24 hours up to 25 October 12:00 UTC: the switch at 01:00 falls in the half hour from 00:30,
    // whose start, 12.5 of 24 hours from the window's start, is marked.
    s->setStartDate(CQCDateTime(2026, 10, 25, 12, 0, 0, 0));
    s->drawDstMarkers(&dc);
    const int expected = 20 + static_cast<int>(12.5 / 24 * 200 + 0.5);
    ASSERT_EQ(markedColumns(), std::vector<int>{expected});
    EXPECT_EQ(count(kGreen, expected, 0, expected + 1, kH), 140 - 2 - (20 + 2));

    // Flowing right, the same switch lies as far from the right edge.
    CRect all(0, 0, kW, kH);
    dc.FillSolidRect(&all, kWhite);
    graph.direction = 1;
    s->drawDstMarkers(&dc);
    EXPECT_EQ(markedColumns(), std::vector<int>{220 - (expected - 20)});

    // A window without a switch, and marking switched off, draw nothing.
    dc.FillSolidRect(&all, kWhite);
    s->setStartDate(CQCDateTime(2026, 11, 5, 12, 0, 0, 0));
    s->drawDstMarkers(&dc);
    EXPECT_TRUE(markedColumns().empty());
    graph.showDst = false;
    s->setStartDate(CQCDateTime(2026, 10, 25, 12, 0, 0, 0));
    CPen* pen = dc.GetCurrentPen();
    s->drawDstMarkers(&dc);
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_TRUE(markedColumns().empty());
}

} // namespace
