// Layout of a time-series graph: header band, footnotes, statistics box, toolbar, legend, axis
// margins, axes and plot on an 800 x 600 area, with parts of fixed size.
#include "graph_fixture.h"

#include <cmath>

using namespace graph_test;

namespace {

// Checks where the chart layout puts each band, axis and the plot, by swapping the graph's
// measured parts for fixed-size ones and comparing exact rectangles. SetUp builds the graph, hands
// it the parts and measures two font-dependent values, h and m, from the same canvas. A test then
// changes flags, positions or extents, calls layout() and reads the bounds back. Changes show only
// after a further layout() call, so each one must come before it.
class TimeSeriesGraphLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph = new TestTimeSeriesGraph();
        graph->init();
        makeFont(captionFont, -20);
        makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        // Parts of known size in place of the measured ones.
        graph->setXAxis(xAxis = new Fixed<CQCTimeSeriesXAxis>(CSize(0, 25)));
        // Only the thickness of a part is given; the zero is the side the layout stretches. A left
        // value axis is 50 wide and gets its height from the plot, as the time axis, 25 high, gets
        // its width.
        graph->setYAxis(yAxis = new Fixed<CQCTimeSeriesYAxis>(CSize(50, 0)));
        xAxis->setPosition(CQCAxis::PositionBottom);
        yAxis->setPosition(CQCAxis::PositionLeft);
        graph->setLegend(legend = new FixedLegend(CSize(60, 100)));
        graph->setFootnotes(new Fixed<CQCFootnotes>(CSize(0, 30)));
        graph->setStatBox(statBox = new Fixed<CQCStatBox>(CSize(100, 0)));
        graph->setToolbar(toolbar = new FixedToolbar(CSize(0, 20)));

        // The two text measures the layout takes from the fonts.
        TEXTMETRIC tm{};
        // The previous font is kept and selected back at the end, so neither test font stays
        // selected in the canvas after measuring.
        CFont* old = canvas.dc.SelectObject(&captionFont);
        canvas.dc.GetTextMetrics(&tm);
        h = tm.tmHeight;
        canvas.dc.SelectObject(&textFont);
        canvas.dc.GetTextMetrics(&tm);
        // h is the taller of the two fonts, and the header band asserted below is 2 * h high
        // whichever of them is larger.
        h = std::max<LONG>(h, tm.tmHeight);
        // Must run while textFont is still selected, because the extent depends on the current
        // font. The division drops a remainder: a text 49 wide gives m = 24. The tests expect m as
        // the inset around axes and plot on all four sides.
        m = canvas.dc.GetTextExtent(CString(u"12:24:12")).cx / 2;
        canvas.dc.SelectObject(old);
    }

    void layout() { graph->doGraphLayout(&canvas.dc, CRect(0, 0, 800, 600)); }

    // Declared first, so it exists before the canvas and graph are built and is destroyed after
    // them.
    SeriesFixtureScope scope;
    Canvas canvas;
    CQCRefPtr<TestTimeSeriesGraph> graph;
    CFont captionFont, textFont;
    // Plain pointers to the parts handed to the graph, kept so that tests can change and query
    // them with their test types.
    Fixed<CQCTimeSeriesXAxis>* xAxis = nullptr;
    Fixed<CQCTimeSeriesYAxis>* yAxis = nullptr;
    FixedLegend* legend = nullptr;
    Fixed<CQCStatBox>* statBox = nullptr;
    FixedToolbar* toolbar = nullptr;
    LONG h = 0, m = 0;
};

TEST_F(TimeSeriesGraphLayoutTest, EveryBandOfAFullChart) {
    graph->setShowFootnotes(true);
    graph->setShowStatBox(true);
    graph->setShowToolbar(true);
    statBox->setPosition(1);
    legend->setPosition(0);
    layout();

    // With h or m at zero the header and inset terms would vanish from the expected rectangles,
    // and the checks would prove nothing about them.
    ASSERT_GT(h, 0);
    ASSERT_GT(m, 0);
    EXPECT_EQ(graph->getFrameRect(), CRect(0, 0, 800, 600));
    EXPECT_EQ(graph->getFootnotes()->getBounds(), CRect(0, 570, 800, 600));
    // Footnotes take the full width first, so the statistics box ends at 570 and not at 600. It
    // starts below the header band.
    EXPECT_EQ(statBox->getBounds(), CRect(700, 2 * h, 800, 570));
    // The toolbar lies over the bottom 20 rows above the footnotes, across the full 800, and the
    // graph bounds still reach down to 570.
    EXPECT_EQ(toolbar->getBounds(), CRect(0, 550, 800, 570));
    EXPECT_EQ(toolbar->layouts, 1);
    EXPECT_EQ(graph->getBounds(), CRect(0, 2 * h, 700, 570));
    // The legend is centred in the graph's height: the middle between 2 * h and 570, less half its
    // height of 100. With h = 20 this is 40 + 265 - 50 = 255.
    const LONG legendTop = 2 * h + (570 - 2 * h) / 2 - 50;
    EXPECT_EQ(legend->getBounds(), CRect(4, legendTop, 64, legendTop + 100));
    // The left edge is the legend strip, 4 + 60 + 4 = 68, plus the inset m. The bottom is 570 - m
    // less the 25 of the time axis, so the corner below the value axis belongs to neither axis.
    EXPECT_EQ(yAxis->getBounds(), CRect(68 + m, 2 * h + m, 118 + m, 545 - m));
    EXPECT_EQ(xAxis->getBounds(), CRect(118 + m, 545 - m, 700 - m, 570 - m));
    EXPECT_EQ(graph->getPlotRect(), CRect(118 + m, 2 * h + m, 700 - m, 545 - m));
    EXPECT_EQ(graph->getCursor().getBounds(), graph->getPlotRect());
    auto* timeAxis = static_cast<CQCTimeSeriesXAxis*>(xAxis);
    // The time axis gets the whole area as its label frame, not just its own strip.
    EXPECT_EQ(timeAxis->getLabelFrame(), CRect(0, 0, 800, 600));
}

TEST_F(TimeSeriesGraphLayoutTest, HeaderBandOnlyForAShownHeaderText) {
    graph->setShowLegend(false);
    graph->setShowCaption(false);
    graph->setShowUnits(false);
    graph->setShowGraphName(false);
    layout();
    EXPECT_EQ(graph->getBounds(), CRect(0, 0, 800, 600));
    EXPECT_EQ(graph->getPlotRect(), CRect(m + 50, m, 800 - m, 600 - m - 25));

    // One shown header text is enough to bring back the full band of 2 * h, the same height as
    // with all three.
    graph->setShowUnits(true);
    layout();
    EXPECT_EQ(graph->getBounds(), CRect(0, 2 * h, 800, 600));
}

TEST_F(TimeSeriesGraphLayoutTest, LegendOnTheRightAndStatBoxOnTheLeft) {
    graph->setShowStatBox(true);
    statBox->setPosition(0);
    legend->setPosition(1);
    layout();
    EXPECT_EQ(statBox->getBounds(), CRect(0, 2 * h, 100, 600));
    const LONG legendTop = 2 * h + (600 - 2 * h) / 2 - 50;
    // The strip of 68 starts at 732, and the margin of 4 puts the legend at 736 to 796. The plot
    // ends at 732 - m.
    EXPECT_EQ(legend->getBounds(), CRect(800 - 68 + 4, legendTop, 800 - 68 + 4 + 60, legendTop + 100));
    EXPECT_EQ(graph->getPlotRect(), CRect(100 + m + 50, 2 * h + m, 800 - 68 - m, 600 - m - 25));
}

TEST_F(TimeSeriesGraphLayoutTest, ToolbarDoesNotShrinkThePlot) {
    layout();
    // A copy, not a reference, so the second layout cannot alter the value it is compared with.
    const CRect without = graph->getPlotRect();
    graph->setShowToolbar(true);
    layout();
    EXPECT_EQ(graph->getPlotRect(), without);
    EXPECT_EQ(toolbar->getBounds(), CRect(0, 580, 800, 600));
}

TEST_F(TimeSeriesGraphLayoutTest, HiddenAxesTakeNoRoom) {
    graph->setShowLegend(false);
    graph->setShowXAxis(false);
    graph->setShowYAxis(false);
    layout();
    // Without axes and legend only the header band and the inset m remain around the plot.
    EXPECT_EQ(graph->getPlotRect(), CRect(m, 2 * h + m, 800 - m, 600 - m));
}

// Axis positions follow the chart direction (Y across the time, X along it).
TEST_F(TimeSeriesGraphLayoutTest, AxisPositionsFollowTheChartDirection) {
    struct Case {
        LONG direction, yBefore, xBefore, yAfter, xAfter;
        bool flowsLeftOrUp;
    };
    // Directions 0 and 1 need the value axis left or right and the time axis top or bottom; 2 and
    // 3 need the reverse. A position that does not fit is swapped, Top with Left and Bottom with
    // Right. The last row already fits direction 2 and must stay unchanged.
    const Case cases[] = {
        {0, CQCAxis::PositionTop, CQCAxis::PositionLeft, CQCAxis::PositionLeft, CQCAxis::PositionTop, true},
        {1, CQCAxis::PositionBottom, CQCAxis::PositionRight, CQCAxis::PositionRight, CQCAxis::PositionBottom,
         false},
        {2, CQCAxis::PositionLeft, CQCAxis::PositionBottom, CQCAxis::PositionTop, CQCAxis::PositionRight,
         true},
        {3, CQCAxis::PositionRight, CQCAxis::PositionTop, CQCAxis::PositionBottom, CQCAxis::PositionLeft,
         false},
        {2, CQCAxis::PositionTop, CQCAxis::PositionLeft, CQCAxis::PositionTop, CQCAxis::PositionLeft, true},
    };
    for (const Case& c : cases) {
        graph->setChartDirection(c.direction);
        // Positions are set again for each case, since the previous layout may have changed them
        // on the shared graph.
        yAxis->setPosition(c.yBefore);
        xAxis->setPosition(c.xBefore);
        layout();
        EXPECT_EQ(yAxis->getPosition(), c.yAfter) << "direction " << c.direction;
        EXPECT_EQ(xAxis->getPosition(), c.xAfter) << "direction " << c.direction;
        EXPECT_EQ(xAxis->getFlowsLeftOrUp(), c.flowsLeftOrUp) << "direction " << c.direction;
    }
}

TEST_F(TimeSeriesGraphLayoutTest, VerticalTimeAxisAndHorizontalValueAxis) {
    graph->setShowLegend(false);
    graph->setChartDirection(2);
    yAxis->setPosition(CQCAxis::PositionLeft);
    xAxis->setPosition(CQCAxis::PositionBottom);
    // The extents suit the positions after the swap for direction 2: the value axis moves to the
    // top and needs a height, the time axis moves to the right and needs a width.
    yAxis->extent = CSize(0, 30);
    xAxis->extent = CSize(70, 0);
    layout();
    const LONG top = 2 * h + m;
    // Here the value axis spans the full inset width, above the time axis too, and the time axis
    // starts below it at top + 30.
    EXPECT_EQ(yAxis->getBounds(), CRect(m, top, 800 - m, top + 30));
    EXPECT_EQ(xAxis->getBounds(), CRect(800 - m - 70, top + 30, 800 - m, 600 - m));
    EXPECT_EQ(graph->getPlotRect(), CRect(m, top + 30, 800 - m - 70, 600 - m));
}

// Two visible series with their own left value axes 40 wide: the first lies outermost, both span
// the final plot exactly.
TEST_F(TimeSeriesGraphLayoutTest, PerSeriesAxesStackOutwardInSetOrder) {
    graph->setShowLegend(false);
    graph->setUseSingleAxis(false);
    CQCRefPtr<RecordingSeries> a = SeriesFixtureScope::makeSeries();
    CQCRefPtr<RecordingSeries> hidden = SeriesFixtureScope::makeSeries();
    CQCRefPtr<RecordingSeries> b = SeriesFixtureScope::makeSeries();
    hidden->setVisible(false);
    for (CQCSeries* s : {a.get(), hidden.get(), b.get()}) {
        s->setYAxis(new Fixed<CQCTimeSeriesYAxis>(CSize(40, 0)));
        s->getYAxis()->setPosition(CQCAxis::PositionLeft);
        s->setShowXAxis(false);
        graph->getSeriesSet()->add(s);
    }
    layout();
    const CRect& plot = graph->getPlotRect();
    const LONG left = m;
    // Only the two visible series take room, 2 * 40 = 80. The graph's own axes, 50 wide and 25
    // high, reserve nothing in this mode.
    EXPECT_EQ(plot, CRect(left + 80, 2 * h + m, 800 - m, 600 - m));
    EXPECT_EQ(a->getYAxis()->getBounds(), CRect(left, plot.top, left + 40, plot.bottom));
    EXPECT_EQ(b->getYAxis()->getBounds(), CRect(left + 40, plot.top, left + 80, plot.bottom));
    // The hidden series' axis gets no place, so its bounds are still empty.
    EXPECT_EQ(hidden->getYAxis()->getBounds(), CRect(0, 0, 0, 0));
}

// With a bottom time axis per series the value axes stop at the plot's bottom.
TEST_F(TimeSeriesGraphLayoutTest, PerSeriesTimeAxesSpanThePlotWidth) {
    graph->setShowLegend(false);
    graph->setUseSingleAxis(false);
    CQCRefPtr<RecordingSeries> a = SeriesFixtureScope::makeSeries();
    a->setYAxis(new Fixed<CQCTimeSeriesYAxis>(CSize(40, 0)));
    a->setXAxis(new Fixed<CQCTimeSeriesXAxis>(CSize(0, 20)));
    a->getYAxis()->setPosition(CQCAxis::PositionLeft);
    a->getXAxis()->setPosition(CQCAxis::PositionBottom);
    graph->getSeriesSet()->add(a);
    layout();
    const CRect& plot = graph->getPlotRect();
    // The series' extent is the sum of both axes: 40 wide and 20 high.
    EXPECT_EQ(plot, CRect(m + 40, 2 * h + m, 800 - m, 600 - m - 20));
    // The value axis ends where the time axis begins, leaving the corner free as in the
    // single-axis layout.
    EXPECT_EQ(a->getYAxis()->getBounds(), CRect(m, plot.top, m + 40, plot.bottom));
    EXPECT_EQ(a->getXAxis()->getBounds(), CRect(plot.left, plot.bottom, plot.right, 600 - m));
}

// Axes wider than the area: the single-axis layout keeps the plot's left edge inside the area.
TEST_F(TimeSeriesGraphLayoutTest, OversizedAxesKeepThePlotInsideTheArea) {
    graph->setShowLegend(false);
    yAxis->extent = CSize(2000, 0);
    layout();
    // Unlimited, the left edge would be m + 2000; it is held at the area's right edge.
    EXPECT_EQ(graph->getPlotRect().left, 800);
}

} // namespace

namespace {

// The engine's own axes and legend on a time-based chart of two pens: everything lies inside the
// frame, the axes beside the plot, the legend beside the axes; the picture is saved.
TEST(TimeSeriesGraphDrawingTest, EngineAxesAndLegendAroundThePlot) {
    SeriesFixtureScope scope;
    Canvas canvas;
    CQCRefPtr<TestTimeSeriesGraph> graph = new TestTimeSeriesGraph();
    graph->init();
    CFont captionFont, textFont;
    makeFont(captionFont, -18);
    makeFont(textFont, -12);
    graph->setCaptionFont(captionFont);
    graph->setTextFont(textFont);
    graph->setBackColor(RGB(255, 255, 255));
    graph->setCaptionColor(RGB(0, 0, 128));
    graph->setCaption(CString(u"Boiler house"));
    graph->setUnits(CString(u"bar"));
    graph->setGraphName(CString(u"North line"));
    graph->getGrid().setColor(RGB(190, 190, 190));
    graph->getYAxis()->setPosition(CQCAxis::PositionLeft);
    graph->getXAxis()->setPosition(CQCAxis::PositionBottom);
    graph->getLegend()->setPosition(CQCLegend::PositionRight);
    const CQCDateTime end(2024, 3, 5, 10, 0, 0, 0);
    graph->setDuration(CQCDuration(10, QCDurationMinutes));
    for (COLORREF color : {RGB(200, 0, 0), RGB(0, 140, 0)}) {
        RecordingSeries* s = SeriesFixtureScope::makeSeries();
        s->setName(color == RGB(200, 0, 0) ? CString(u"Pressure") : CString(u"Flow"), true);
        s->setColor(color);
        s->setStartDate(end);
        graph->getSeriesSet()->add(s);
        std::vector<double> values;
        for (int i = 0; i < 600; ++i)
            values.push_back(color == RGB(200, 0, 0) ? 5 + 3 * std::sin(i / 40.0) : 2 + i / 200.0);
        addPoints(*s, values, end);
    }
    // Layout comes first because drawing relies on the rectangles it sets; the three drawing steps
    // then follow in order.
    graph->doGraphLayout(&canvas.dc, CRect(0, 0, 800, 600));
    graph->preDraw(&canvas.dc);
    graph->draw(&canvas.dc);
    graph->postDraw(&canvas.dc);
    // Clipping left over from drawing is removed before the canvas is saved and read. GetPixel
    // gives CLR_INVALID outside a clip region, which would also differ from white and make the
    // last check pass without a drawn pixel.
    canvas.dc.SelectClipRgn(nullptr);
    vodid::gdi::savePng(vodid::gdi::imageOf(canvas.dc), VODID_ARTIFACTS_DIR "/engine_graph",
                        "TimeSeriesGraph_EngineAxesAndLegend");

    const CRect frame(0, 0, 800, 600);
    const CRect& plot = graph->getPlotRect();
    const CRect& y = graph->getYAxis()->getBounds();
    const CRect& x = graph->getXAxis()->getBounds();
    const CRect& legend = graph->getLegend()->getBounds();
    EXPECT_EQ(graph->getStartDate(), end); // the graph follows its newest series
    // The highest samples of the sine curve lie just below 8, about 7.99998, and the other curve
    // ends at 4.995. The exact 8.0 therefore shows that the maximum is rounded up for the scale.
    EXPECT_DOUBLE_EQ(graph->getPlotMax(), 8.0);
    // Real parts are measured from fonts, so sizes are checked by lower bounds and by shared edges
    // instead of exact numbers.
    EXPECT_GT(plot.Width(), 500);
    EXPECT_GT(plot.Height(), 400);
    EXPECT_GT(y.Width(), 0);
    EXPECT_GT(x.Height(), 0);
    EXPECT_EQ(y.right, plot.left);
    EXPECT_EQ(x.top, plot.bottom);
    EXPECT_EQ(x.left, plot.left);
    EXPECT_EQ(x.right, plot.right);
    EXPECT_GT(legend.left, plot.right);
    EXPECT_GT(legend.Width(), 0);
    for (const CRect* r : {&plot, &y, &x, &legend}) {
        CRect inside;
        // An intersection equal to the rectangle itself means it lies wholly in the frame. An
        // empty rectangle fails too, as IntersectRect then returns false.
        EXPECT_TRUE(inside.IntersectRect(r, &frame) && inside == *r);
    }
    // The grid lies in the plot, the caption above it.
    EXPECT_EQ(canvas.dc.GetPixel(plot.left, plot.top + 1) != RGB(255, 255, 255), true);
}

} // namespace
