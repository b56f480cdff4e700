// Series on a real time-series graph: the graph's layout and drawing reach the series' value range,
// scales, own axes and plot, and a real-time window advance flags the graph until it has drawn.
#include "graph_fixture.h"

#include "engine/core/point_type.h"

#include <cmath>

using namespace graph_test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);

// A pen that plots its subgroups as segments over the plot, with a marker on every 50th.
class PolylinePen : public CQCSeries {
public:
    void draw(CDC* dc) override {
        const CRect plot = getGraph()->getSeriesPlotRect();
        const CQCDateTime oldest = getStartDate() - getDuration();
        CQCSubgroups* subgroups = getSubgroups();
        std::vector<CQCPointMarker> markers;
        POINT previous{0, 0};
        double previousValue = 0;
        for (int i = 0; i < subgroups->getCount(); ++i) {
            CQCSubgroup* subgroup = subgroups->getSubgroup(i);
            const double value = subgroup->getPoint(0)->getValue();
            const double seconds = subgroup->getTime().millisecondsSince(oldest) / 1000.0;
            const POINT p{plot.left + static_cast<LONG>(std::lround(seconds * getExtentX())),
                          plot.bottom -
                              static_cast<LONG>(std::lround((value - getPlotMin()) * getExtentY()))};
            if (i > 0)
                drawSegment(dc, previousValue, value, previous, p, getExtentY(), getPlotMin(), plot, true,
                            false);
            if (i % 50 == 0) markers.push_back({CQCRefPtr<CQCPointType>(getPointType()), p});
            previous = p;
            previousValue = value;
        }
        drawPointMarkers(dc, markers.data(), static_cast<int>(markers.size()));
        ++draws;
    }
    int draws = 0;
};

class SeriesOnGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph = new TestTimeSeriesGraph();
        graph->init();
        makeFont(font, -12);
        graph->setTextFont(font);
        graph->setCaptionFont(font);
        graph->setCaption(CString(u"Two pens"));
        graph->setBackColor(kWhite);
        graph->setTextColor(RGB(0, 0, 0));
        graph->setShowLegend(false);
        graph->setUseSingleAxis(false);
        graph->setShowGrid(false);
        for (COLORREF color : {kRed, kBlue}) {
            CQCRefPtr<PolylinePen> pen(new PolylinePen());
            pen->initialize();
            pen->setColor(color);
            pen->setPointColor(color);
            pen->setStartDate(kEnd);
            pen->getDuration().assign(CQCDuration(5, QCDurationMinutes));
            graph->getSeriesSet()->add(pen.get());
            pen->setName(color == kRed ? CString(u"Red") : CString(u"Blue"), true);
            pens.push_back(pen);
        }
        std::vector<double> red, blue;
        for (int i = 0; i < 300; ++i) {
            red.push_back(50 + 40 * std::sin(i / 20.0));
            blue.push_back(100 + 30 * std::cos(i / 15.0));
        }
        addPoints(*pens[0], red, kEnd);
        addPoints(*pens[1], blue, kEnd);
    }

    void drawChart() {
        CRect all(0, 0, Canvas::kW, Canvas::kH);
        canvas.dc.FillSolidRect(&all, kWhite);
        graph->doGraphLayout(&canvas.dc, all);
        graph->preDraw(&canvas.dc);
        graph->draw(&canvas.dc);
        graph->postDraw(&canvas.dc);
    }
    int count(COLORREF color, const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += canvas.dc.GetPixel(x, y) == color ? 1 : 0;
        return n;
    }
    int painted(const CRect& r) { return r.Width() * r.Height() - count(kWhite, r); }

    const CQCDateTime kEnd{2026, 3, 2, 12, 0, 0, 0};
    SeriesFixtureScope scope;
    Canvas canvas;
    CFont font;
    CQCRefPtr<TestTimeSeriesGraph> graph;
    std::vector<CQCRefPtr<PolylinePen>> pens;
};

TEST_F(SeriesOnGraphTest, PensPlotInTheirColoursInsideThePlotWithTheirOwnAxes) {
    drawChart();
    vodid::gdi::savePng(vodid::gdi::imageOf(canvas.dc), VODID_ARTIFACTS_DIR "/engine_graph",
                        "SeriesOnGraph_TwoPensWithOwnAxes");
    const CRect plot = graph->getPlotRect();
    ASSERT_GT(plot.Width(), 300);
    for (auto& pen : pens) {
        EXPECT_EQ(pen->draws, 1);
        // Value range from the data, scales over the plot: 300 s across the width.
        EXPECT_DOUBLE_EQ(pen->getExtentX(), plot.Width() / 300.0);
        EXPECT_DOUBLE_EQ(pen->getExtentY(), plot.Height() / (pen->getPlotMax() - pen->getPlotMin()));
        // Its own value axis was laid out and drawn.
        const CRect yBounds = pen->getYAxis()->getBounds();
        EXPECT_GT(yBounds.Width(), 0);
        EXPECT_GT(painted(yBounds), 20);
        const CRect xBounds = pen->getXAxis()->getBounds();
        EXPECT_GT(painted(xBounds), 20);
    }
    // Each pen's colour is in the plot and nowhere else (clipped to the plot grown by 1).
    CRect grown = plot;
    grown.InflateRect(1, 1);
    for (COLORREF color : {kRed, kBlue}) {
        const int inside = count(color, grown);
        EXPECT_GT(inside, 300) << color;
        EXPECT_EQ(count(color, CRect(0, 0, Canvas::kW, Canvas::kH)), inside) << color;
    }
    // The red pen (40..90) lies lower than the blue one (70..130) on its own scale: both fill the plot's
    // height, each from its own minimum.
    EXPECT_GT(count(kRed, CRect(plot.left, plot.bottom - 10, plot.right, plot.bottom + 1)), 0);
    EXPECT_GT(count(kBlue, CRect(plot.left, plot.top - 1, plot.right, plot.top + 10)), 0);
}

TEST_F(SeriesOnGraphTest, RealtimeAdvanceFlagsTheGraphUntilItHasDrawn) {
    PolylinePen& pen = *pens[0];
    pen.setRealtime(true);
    drawChart();
    EXPECT_FALSE(graph->advancedSeenByAfterDraw);

    // The control's tick moves the window a minute on and renders: the oldest minute goes.
    pen.setStartDate(kEnd + CQCDuration(60, QCDurationSeconds));
    pen.render();
    EXPECT_EQ(pen.getData()->getCount(), 240);
    EXPECT_TRUE(graph->isWindowAdvanced());
    drawChart();
    EXPECT_TRUE(graph->advancedSeenByAfterDraw);
    EXPECT_FALSE(graph->isWindowAdvanced());
    EXPECT_EQ(pen.getSubgroups()->getCount(), 240);
}

} // namespace

// The graph's axes and its pens' axes read labels through the graph's text table; an axis that someone
// still holds when the graph goes must not reach that table any more.
TEST_F(SeriesOnGraphTest, AxesThatOutliveTheGraphLeaveItsTextTable) {
    CQCRefPtr<CQCXAxis> graphX(graph->getXAxis());
    CQCRefPtr<CQCYAxis> penY(pens[0]->getYAxis());
    ASSERT_EQ(graphX->getMLStrings(), graph->getMLStrings());
    ASSERT_EQ(penY->getMLStrings(), graph->getMLStrings());
    pens.clear();
    graph = nullptr;
    EXPECT_EQ(graphX->getMLStrings(), nullptr);
    EXPECT_EQ(penY->getMLStrings(), nullptr);
    // The graph's label is an id; with no table it reads as itself.
    EXPECT_EQ(graphX->getLabel(false), CString(u"{GraphXAxis}"));
    penY->setLabel(CString(u"Flow"));
    EXPECT_EQ(penY->getLabel(false), CString(u"Flow"));
}

// A pen's axis that someone holds after the pen left the set and was released.
TEST_F(SeriesOnGraphTest, TheAxisOfARemovedPenLeavesTheTableWithThePen) {
    CQCRefPtr<CQCXAxis> penX(pens[0]->getXAxis());
    pens.erase(pens.begin());
    ASSERT_TRUE(graph->getSeriesSet()->remove(CString(u"Red")));
    EXPECT_EQ(penX->getMLStrings(), nullptr);
    graph = nullptr;
    penX->setLabel(CString(u"Time"));
    EXPECT_EQ(penX->getLabel(false), CString(u"Time"));
}
