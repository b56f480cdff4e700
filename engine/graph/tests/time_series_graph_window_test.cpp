// The time window of a time-series graph: data extents, scales, rubber-band zoom, jog moves and the
// command messages they send to the control's window.
#include "graph_fixture.h"

#include <cmath>
#include <tuple>

using namespace graph_test;

namespace {

// Runs a 600-second chart in a plot 600 pixels wide and 400 high, so one pixel along a horizontal
// time axis is one second. The start date is the newest edge of the window and the duration
// reaches back from it. A zoom lays a second window over the normal one until setZoomed(false)
// brings that one back. Series data passes through calcDataExtents, which settles range, start and
// point count, to calcScaleFactors, which divides the plot size by them. A CommandWindow records
// the commands sent on the way.
const CQCDateTime kStart(2024, 1, 10, 12, 0, 0, 0);

// Members are destroyed in reverse order, so the graph reference goes before the window its
// handler points to, and the series scope goes last.
class TimeSeriesGraphWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(window.createTop());
        graph = new TestTimeSeriesGraph();
        graph->init();
        graph->setWindowsHandler(new CQCWindowsHandler(&window));
        graph->setStartDate(kStart);
        graph->setDuration(CQCDuration(600, QCDurationSeconds));
        graph->setPlotRect(CRect(100, 50, 700, 450));
    }

    RecordingSeries* addSeries(const std::vector<double>& values = {}, bool visible = true) {
        RecordingSeries* s = SeriesFixtureScope::makeSeries();
        graph->getSeriesSet()->add(s);
        s->setVisible(visible);
        if (!values.empty()) addPoints(*s, values, kStart);
        return s;
    }

    // Returns the ids in the order they were sent and expects 0 beside each. The fatal ASSERT
    // macros do not compile in a function that returns a value. The record is kept, so a test that
    // counts per step must clear it.
    std::vector<UINT> sentCommands() const {
        std::vector<UINT> ids;
        for (const auto& c : window.commands) {
            EXPECT_EQ(c.second, 0);
            ids.push_back(c.first);
        }
        return ids;
    }

    SeriesFixtureScope scope;
    CommandWindow window;
    CQCRefPtr<TestTimeSeriesGraph> graph;
};

// --- zoom ------------------------------------------------------------------------------------------

struct ZoomCase {
    const char* name;
    // Decides which edge of the plot is the newest: 0 right, 1 left, 2 bottom, 3 top.
    LONG direction;
    // Only the coordinates along the time axis count: (250, 0, 400, 10) lies above the plot and
    // still selects 150 of its 600 pixels.
    CRect selection;
    int secondsBack;     // how far the leading edge moves back
    int durationSeconds; // the new duration
    double factor;
    // In these cases 32020 goes with a newest edge that stays in place, 32013 with one that moves
    // back.
    UINT command;
};

TEST_F(TimeSeriesGraphWindowTest, ZoomToRectMovesTheWindowAndNotifiesTheControl) {
    // For the middle quarter, the right edge 400 is 300 pixels short of 700, so the start goes
    // back 300 s. Vertical charts scale by the height, 200 of 400 pixels being 300 s. A selection
    // of 0 to 900 is cut to the plot, 100 to 700, and still counts as a zoom.
    const ZoomCase cases[] = {
        {"flowing left, right half", 0, CRect(400, 60, 700, 100), 0, 300, 0.5, 32020},
        {"flowing left, left half", 0, CRect(100, 60, 400, 100), 300, 300, 0.5, 32013},
        {"flowing left, reversed drag of the left half", 0, CRect(400, 100, 100, 60), 300, 300, 0.5, 32013},
        {"flowing left, a quarter in the middle", 0, CRect(250, 0, 400, 10), 300, 150, 0.25, 32013},
        {"flowing left, wider than the plot", 0, CRect(0, -50, 900, 900), 0, 600, 1.0, 32020},
        {"flowing right, left half", 1, CRect(100, 60, 400, 100), 0, 300, 0.5, 32020},
        {"flowing right, right half", 1, CRect(400, 60, 700, 100), 300, 300, 0.5, 32013},
        {"flowing up, bottom half", 2, CRect(0, 250, 10, 450), 0, 300, 0.5, 32020},
        {"flowing up, top half", 2, CRect(0, 50, 10, 250), 300, 300, 0.5, 32013},
        {"flowing down, top half", 3, CRect(0, 50, 10, 250), 0, 300, 0.5, 32020},
        {"flowing down, bottom half", 3, CRect(0, 250, 10, 450), 300, 300, 0.5, 32013},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zooms compound, so without this a case would select from the window the previous case
        // left.
        graph->setZoomed(false);
        window.commands.clear();
        graph->setChartDirection(c.direction);
        graph->zoomToRect(c.selection);
        EXPECT_TRUE(graph->isZoomed());
        EXPECT_EQ(graph->getStartDate(), kStart - CQCDuration(c.secondsBack, QCDurationSeconds));
        EXPECT_EQ(graph->getDuration(), CQCDuration(c.durationSeconds, QCDurationSeconds));
        EXPECT_DOUBLE_EQ(graph->getZoomFactor(), c.factor);
        EXPECT_EQ(sentCommands(), std::vector<UINT>{c.command});
        // The normal window is untouched.
        graph->setZoomed(false);
        EXPECT_EQ(graph->getStartDate(), kStart);
        EXPECT_EQ(graph->getDuration(), CQCDuration(600, QCDurationSeconds));
        EXPECT_DOUBLE_EQ(graph->getZoomFactor(), 1.0);
    }
}

TEST_F(TimeSeriesGraphWindowTest, RepeatedZoomsCompound) {
    graph->zoomToRect(CRect(100, 60, 400, 100)); // left half: back 300 s, 300 s long
    // The plot now spans 300 s, half a second per pixel, so the 300 pixels right of the selection
    // are 150 s: 300 + 150 = 450 s back, at a factor of 0.5 * 0.5.
    graph->zoomToRect(CRect(100, 60, 400, 100)); // left half of that: back 150 s more
    EXPECT_EQ(graph->getStartDate(), kStart - CQCDuration(450, QCDurationSeconds));
    EXPECT_EQ(graph->getDuration(), CQCDuration(150, QCDurationSeconds));
    EXPECT_DOUBLE_EQ(graph->getZoomFactor(), 0.25);
    EXPECT_EQ(sentCommands(), (std::vector<UINT>{32013, 32013}));
}

TEST_F(TimeSeriesGraphWindowTest, ZoomOfMillisecondsAndOfSampleNumbers) {
    graph->setDuration(CQCDuration(1000, QCDurationMilliseconds));
    // Half the width takes half of the 1000 ms, both as the new length and as the step back, and
    // the unit stays milliseconds.
    graph->zoomToRect(CRect(100, 60, 400, 100));
    EXPECT_EQ(graph->getStartDate(), kStart - CQCDuration(500, QCDurationMilliseconds));
    EXPECT_EQ(graph->getDuration(), CQCDuration(500, QCDurationMilliseconds));

    graph->setZoomed(false);
    graph->setTimeBased(false);
    graph->setStartID(1000);
    graph->setDuration(CQCDuration(200, QCDurationSamples));
    // 150 of 600 pixels are 50 of the 200 samples; the 450 pixels right of the selection are the
    // 150 samples the start id goes back.
    graph->zoomToRect(CRect(100, 60, 250, 100)); // the oldest quarter
    EXPECT_EQ(graph->getStartID(), 1000 - 150);
    EXPECT_EQ(graph->getDuration(), CQCDuration(50, QCDurationSamples));
    graph->setZoomed(false);
    EXPECT_EQ(graph->getStartID(), 1000);
}

TEST_F(TimeSeriesGraphWindowTest, ZoomNarrowsEverySeriesFromItsOwnWindow) {
    RecordingSeries* shown = addSeries();
    RecordingSeries* hidden = addSeries({}, false);
    // Start and length both differ from the graph's, so copying the graph's window would fail:
    // half of the series' 400 s gives 200 s, not 300 s.
    const CQCDateTime seriesStart = kStart - CQCDuration(60, QCDurationSeconds);
    for (RecordingSeries* s : {shown, hidden}) {
        s->setStartDate(seriesStart);
        s->getDuration().assign(CQCDuration(400, QCDurationSeconds));
        // Switched off first, so the check below shows that the zoom switches it on, for the
        // hidden series too.
        s->setUseAllPoints(false);
    }
    graph->zoomToRect(CRect(100, 60, 400, 100));
    for (RecordingSeries* s : {shown, hidden}) {
        EXPECT_TRUE(s->isZoomed());
        EXPECT_TRUE(s->getUseAllPoints());
        EXPECT_EQ(s->getStartDate(), seriesStart - CQCDuration(200, QCDurationSeconds));
        EXPECT_EQ(s->getDuration(), CQCDuration(200, QCDurationSeconds));
        EXPECT_DOUBLE_EQ(s->getZoomFactor(), 0.5);
        s->setZoomed(false);
        EXPECT_EQ(s->getStartDate(), seriesStart);
    }
}

TEST_F(TimeSeriesGraphWindowTest, ZoomWithoutAWindowToNotifyStillZooms) {
    // Without a handler there is no route to the window, so the zoom must take effect and skip the
    // command.
    graph->setWindowsHandler(nullptr);
    graph->zoomToRect(CRect(400, 60, 700, 100));
    EXPECT_TRUE(graph->isZoomed());
    EXPECT_TRUE(window.commands.empty());
}

// A selection outside the plot, or a plot without width, would make a window of no length.
TEST_F(TimeSeriesGraphWindowTest, EmptySelectionOrPlotLeavesTheWindow) {
    // Begins at x = 720, right of the plot edge 700, so cutting it to the plot leaves nothing.
    graph->zoomToRect(CRect(720, 60, 790, 100));
    // Left and right are both 100. No fraction of a plot of width 0 can be worked out, so the zoom
    // must give up before dividing.
    graph->setPlotRect(CRect(100, 50, 100, 450));
    graph->zoomToRect(CRect(100, 60, 400, 100));
    EXPECT_FALSE(graph->isZoomed());
    EXPECT_EQ(graph->getDuration(), CQCDuration(600, QCDurationSeconds));
    EXPECT_TRUE(window.commands.empty());
}

// Both moves reach hidden series as well and send one command apiece, the same 32013 that a zoom
// sends when it moves the newest edge.
TEST_F(TimeSeriesGraphWindowTest, JogMovesGraphAndSeriesAndNotifies) {
    RecordingSeries* a = addSeries();
    RecordingSeries* b = addSeries({}, false);
    const CQCDateTime target(2024, 1, 9, 8, 30, 0, 0);
    graph->moveWindowToDate(target.toOleDate());
    EXPECT_EQ(graph->getStartDate(), target);
    EXPECT_EQ(a->getStartDate(), target);
    EXPECT_EQ(b->getStartDate(), target);
    graph->moveWindowToId(4711);
    EXPECT_EQ(graph->getStartID(), 4711);
    EXPECT_EQ(b->getStartID(), 4711);
    EXPECT_EQ(sentCommands(), (std::vector<UINT>{32013, 32013}));
}

TEST_F(TimeSeriesGraphWindowTest, ToolbarButtonsFollowTheRights) {
    graph->enableToolbarButtons(false, true, false, true); // no toolbar: nothing happens
    auto* toolbar = new FixedToolbar(CSize(0, 0));
    graph->setToolbar(toolbar);
    graph->enableToolbarButtons(false, true, false, true);
    EXPECT_FALSE(toolbar->isEnabled(0));
    EXPECT_TRUE(toolbar->isEnabled(1));
    EXPECT_FALSE(toolbar->isEnabled(2));
    EXPECT_TRUE(toolbar->isEnabled(3));
}

// --- extents and scales ----------------------------------------------------------------------------

TEST_F(TimeSeriesGraphWindowTest, DurationPointCounts) {
    // Minutes and hours are counted in seconds, 2 h giving 2 * 3600 = 7200, while milliseconds and
    // samples keep their own unit.
    const std::pair<CQCDuration, LONG> cases[] = {
        {CQCDuration(10, QCDurationMinutes), 600},
        {CQCDuration(500, QCDurationMilliseconds), 500},
        {CQCDuration(20, QCDurationSamples), 20},
        {CQCDuration(2, QCDurationHours), 7200},
    };
    for (const auto& [duration, count] : cases) {
        graph->setDuration(duration);
        EXPECT_EQ(graph->getDurationPointCount(), count);
    }
}

TEST_F(TimeSeriesGraphWindowTest, AutoScaledValuesPassThroughFourDecimals) {
    // The smallest and largest visible values sit in different series, so the range must be joined
    // across them. Rounding goes to the nearest fourth decimal: 0.123456 up to 0.1235, 9.87654
    // down to 9.8765.
    RecordingSeries* a = addSeries({0.123456, 5.0});
    RecordingSeries* b = addSeries({3.0, 9.87654});
    RecordingSeries* hidden = addSeries({-100.0, 100.0}, false); // not counted
    a->setStartDate(kStart + CQCDuration(30, QCDurationSeconds));
    b->setStartDate(kStart);
    // The newest start of the three; if hidden series counted, it would win over the 30 s of
    // series a.
    hidden->setStartDate(kStart + CQCDuration(1, QCDurationHours));
    graph->setDuration(CQCDuration(10, QCDurationMinutes));
    graph->calcDataExtents();
    EXPECT_DOUBLE_EQ(graph->getPlotMin(), 0.1235);
    EXPECT_DOUBLE_EQ(graph->getPlotMax(), 9.8765);
    EXPECT_EQ(graph->getMaxPointCount(), 600);
    // The graph follows the newest series start; every series takes the graph's duration.
    EXPECT_EQ(graph->getStartDate(), kStart + CQCDuration(30, QCDurationSeconds));
    EXPECT_EQ(a->getDuration(), CQCDuration(10, QCDurationMinutes));
}

TEST_F(TimeSeriesGraphWindowTest, AllNegativeSeriesGiveTheGreatestNegativeMaximum) {
    addSeries({-5.0, -3.0});
    addSeries({-10.0, -7.0});
    // A search for the maximum that began at 0 would report 0 here instead of -3.
    graph->calcDataExtents();
    EXPECT_DOUBLE_EQ(graph->getPlotMax(), -3.0);
    EXPECT_DOUBLE_EQ(graph->getPlotMin(), -10.0);
}

// A real-time series that keeps more points than the window holds raises the point count while it
// brings itself up to date; the count of the window no longer lowers it afterwards.
class RaisingSeries : public RecordingSeries {
public:
    // Runs while the graph works out its extents, so a point count that the graph stored
    // afterwards without comparing would wipe the raise out.
    void recalc() override {
        RecordingSeries::recalc();
        getGraph()->raiseMaxPointCount(raiseTo);
    }
    LONG raiseTo = 0;
};

TEST_F(TimeSeriesGraphWindowTest, PointCountRaisedBySeriesIsKept) {
    CQCRefPtr<RaisingSeries> s = new RaisingSeries();
    s->initialize();
    graph->getSeriesSet()->add(s);
    addPoints(*s, {1.0, 2.0}, kStart);
    graph->setDuration(CQCDuration(10, QCDurationMinutes));
    s->raiseTo = 1000;
    graph->calcDataExtents();
    EXPECT_EQ(graph->getMaxPointCount(), 1000);
    s->raiseTo = 10; // below the window's 600 units
    // The count is worked out afresh, so the earlier 1000 is gone, and a raise to 10 cannot lower
    // the 600.
    graph->calcDataExtents();
    EXPECT_EQ(graph->getMaxPointCount(), 600);
}

TEST_F(TimeSeriesGraphWindowTest, GraphServicesOfTheSeries) {
    CQCTimeSeriesGraphServices& services = *graph;
    graph->setChartDirection(2);
    graph->setTimeBased(false);
    graph->setUseSingleAxis(false);
    graph->setShowDSTChanges(true);
    graph->setDSTMarkerColor(RGB(1, 2, 3));
    EXPECT_EQ(services.getSeriesPlotRect(), CRect(100, 50, 700, 450));
    EXPECT_EQ(services.getChartDirection(), 2);
    EXPECT_FALSE(services.isHorizontal());
    EXPECT_FALSE(services.getTimeBased());
    EXPECT_FALSE(services.usesSingleAxis());
    EXPECT_TRUE(services.showsDstChanges());
    EXPECT_EQ(services.getDstMarkerColor(), RGB(1, 2, 3));
    graph->setMaxPointCount(50);
    // A raise goes upwards only: 40 leaves the 50 alone, 60 replaces it.
    services.raiseMaxPointCount(40);
    EXPECT_EQ(graph->getMaxPointCount(), 50);
    services.raiseMaxPointCount(60);
    EXPECT_EQ(graph->getMaxPointCount(), 60);
    services.setWindowAdvanced();
    EXPECT_TRUE(graph->isWindowAdvanced());
    // The qualified call picks the accessor of CQCGraph, so the interface's answer is compared
    // with the graph's own handler.
    EXPECT_EQ(services.getWindowsHandler(), graph->CQCGraph::getWindowsHandler());
}

TEST_F(TimeSeriesGraphWindowTest, NoVisibleSeriesChangesNothing) {
    addSeries({1.0, 2.0}, false);
    // These values are markers: with nothing visible the calculation must leave them, not store
    // the limits of a search that found no points.
    graph->setPlotMin(-1);
    graph->setPlotMax(1);
    graph->setMaxPointCount(7);
    graph->calcDataExtents();
    EXPECT_EQ(graph->getPlotMin(), -1);
    EXPECT_EQ(graph->getPlotMax(), 1);
    EXPECT_EQ(graph->getMaxPointCount(), 7);
    EXPECT_EQ(graph->getStartDate(), kStart);
}

TEST_F(TimeSeriesGraphWindowTest, SampleNumberChartTakesTheWidestRangeOfItsSeries) {
    graph->setTimeBased(false);
    RecordingSeries* a = addSeries({1.0});
    RecordingSeries* b = addSeries({2.0});
    // Series a runs from 120 back over 50 samples and b from 100 back over 30. Both reach back to
    // 70, so the window of a covers both and replaces the graph's 10 samples.
    a->setStartID(120);
    a->getDuration().assign(CQCDuration(50, QCDurationSamples));
    b->setStartID(100);
    b->getDuration().assign(CQCDuration(30, QCDurationSamples));
    graph->setDuration(CQCDuration(10, QCDurationSamples));
    graph->calcDataExtents();
    EXPECT_EQ(graph->getStartID(), 120);
    EXPECT_EQ(graph->getDuration(), CQCDuration(50, QCDurationSamples));
    EXPECT_EQ(graph->getMaxPointCount(), 50);

    // With automatic x scaling off, the graph's own 10 samples stand against the 50 of series a.
    graph->setAutoXScale(false);
    graph->setDuration(CQCDuration(10, QCDurationSamples));
    graph->calcDataExtents();
    EXPECT_EQ(graph->getDuration(), CQCDuration(10, QCDurationSamples));
}

TEST_F(TimeSeriesGraphWindowTest, FixedRangeIsUsedInEitherOrder) {
    RecordingSeries* s = addSeries({100.0, 200.0});
    graph->setAutoYScale(false);
    // The minimum lies above the maximum. The graph keeps both as set, the series receives them
    // sorted as 0 to 10, and the points at 100 and 200 have no say.
    graph->setPlotMin(10);
    graph->setPlotMax(0);
    graph->setPlotRect(CRect(0, 0, 600, 200));
    graph->setDuration(CQCDuration(10, QCDurationMinutes));
    graph->calcDataExtents();
    // Needs the point count from calcDataExtents: 600 pixels over 600 units give 1.0, and 200
    // pixels over a range of 10 give 20.
    graph->calcScaleFactors();
    EXPECT_EQ(graph->getPlotMin(), 10);
    EXPECT_EQ(graph->getPlotMax(), 0);
    EXPECT_DOUBLE_EQ(graph->getHorizontalScale(), 1.0);
    EXPECT_DOUBLE_EQ(graph->getVerticalScale(), 20.0);
    EXPECT_EQ(s->getPlotMin(), 0);
    EXPECT_EQ(s->getPlotMax(), 10);
    EXPECT_DOUBLE_EQ(s->getExtentX(), 1.0);
    EXPECT_DOUBLE_EQ(s->getExtentY(), 20.0);

    // The time running vertically swaps the roles of width and height.
    graph->setChartDirection(3);
    // Now the 600 time units share the height of 200, and the value range of 10 gets the width of
    // 600, 60 pixels per unit.
    graph->calcScaleFactors();
    EXPECT_DOUBLE_EQ(graph->getVerticalScale(), 200.0 / 600.0);
    EXPECT_DOUBLE_EQ(graph->getHorizontalScale(), 60.0);
}

TEST_F(TimeSeriesGraphWindowTest, EmptyRangesGiveNoScale) {
    // The range 5 - 5 and the point count are both 0 as divisors, and the scales must come out as
    // 0, not as infinity or NaN.
    graph->setPlotMin(5);
    graph->setPlotMax(5);
    graph->setMaxPointCount(0);
    graph->calcScaleFactors();
    EXPECT_EQ(graph->getHorizontalScale(), 0.0);
    EXPECT_EQ(graph->getVerticalScale(), 0.0);
}

// Without a single axis every series computes its own scales.
class ScaleCountingSeries : public RecordingSeries {
public:
    // Leaves out the base calculation and only counts, so the test sees whether the graph asks the
    // series at all.
    void computeScale() override { ++computed; }
    int computed = 0;
};

TEST_F(TimeSeriesGraphWindowTest, PerSeriesScalesAreTheSeriesOwn) {
    CQCRefPtr<ScaleCountingSeries> s = new ScaleCountingSeries();
    s->initialize();
    graph->getSeriesSet()->add(s);
    graph->setUseSingleAxis(false);
    graph->calcScaleFactors();
    EXPECT_EQ(s->computed, 1);
}

// --- drawing steps -----------------------------------------------------------------------------------

TEST_F(TimeSeriesGraphWindowTest, SampleAxisStartsAtTheDurationWhenTheStartIsZero) {
    Canvas canvas;
    graph->setTimeBased(false);
    graph->setStartID(0);
    graph->setDuration(CQCDuration(100, QCDurationSamples));
    // Drawing replaces the start id 0 by the duration and the change stays in the graph. The axis
    // then runs from 100 down to 0; from a start of 0 it would reach -100.
    graph->drawAxes(&canvas.dc);
    EXPECT_EQ(graph->getStartID(), 100);
    EXPECT_EQ(graph->getXAxis()->getStart(), 100.0);
    EXPECT_EQ(graph->getXAxis()->getEnd(), 0.0);
    EXPECT_EQ(static_cast<CQCTimeSeriesXAxis*>(graph->getXAxis())->getDisplayType(),
              CQCTimeSeriesXAxis::DisplayIndex);
}

TEST_F(TimeSeriesGraphWindowTest, TimeAxisShowsTheWindowInForce) {
    Canvas canvas;
    graph->drawAxes(&canvas.dc);
    EXPECT_EQ(graph->getXAxis()->getStartDate(), kStart);
    // The axis starts at the newest time, so its end lies 600 s earlier.
    EXPECT_EQ(graph->getXAxis()->getEndDate(), kStart - CQCDuration(600, QCDurationSeconds));
    EXPECT_EQ(static_cast<CQCTimeSeriesXAxis*>(graph->getXAxis())->getDisplayType(),
              CQCTimeSeriesXAxis::DisplayTime);
}

TEST_F(TimeSeriesGraphWindowTest, CursorFollowsTheChartDirection) {
    Canvas canvas;
    // Time running sideways (0 and 1) gives a vertical cursor; the directions with the newest edge
    // at the left or top (1 and 3) give a mirrored one.
    const std::tuple<LONG, bool, bool> cases[] = {
        {0, true, false}, {1, true, true}, {2, false, false}, {3, false, true}};
    for (const auto& [direction, vertical, mirrored] : cases) {
        graph->setChartDirection(direction);
        graph->draw(&canvas.dc);
        EXPECT_EQ(graph->getCursor().isVertical(), vertical) << direction;
        EXPECT_EQ(graph->getCursor().isMirrored(), mirrored) << direction;
    }
}

TEST_F(TimeSeriesGraphWindowTest, PostDrawRunsAfterDrawThenClearsTheAdvancedFlag) {
    Canvas canvas;
    graph->setPendingFlag(true);
    // The step after drawing must still find the flag set; clearing it first would hide from that
    // step that the window had advanced.
    graph->postDraw(&canvas.dc);
    EXPECT_TRUE(graph->advancedSeenByAfterDraw);
    EXPECT_FALSE(graph->isWindowAdvanced());
}

TEST_F(TimeSeriesGraphWindowTest, DrawingDrawsTheVisibleSeries) {
    Canvas canvas;
    RecordingSeries* shown = addSeries({1.0, 2.0});
    RecordingSeries* hidden = addSeries({1.0}, false);
    graph->doGraphLayout(&canvas.dc, CRect(0, 0, 800, 600));
    graph->draw(&canvas.dc);
    EXPECT_EQ(shown->draws, 1);
    EXPECT_EQ(hidden->draws, 0);
}

// Series outliving their graph no longer reach it.
TEST_F(TimeSeriesGraphWindowTest, DestroyedGraphLeavesItsSeriesDetached) {
    // These references keep the series and its set alive past the graph, so their back pointers
    // can still be read.
    CQCRefPtr<RecordingSeries> s = addSeries({1.0});
    CQCRefPtr<CQCSeriesSet> set = graph->getSeriesSet();
    // Releases the graph, which must clear both back pointers on its way out; otherwise they would
    // point to freed memory.
    graph = nullptr;
    EXPECT_EQ(s->getGraph(), nullptr);
    EXPECT_EQ(set->getGraph(), nullptr);
}

} // namespace
