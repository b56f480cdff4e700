// Pens on the trend graph: what the pen reads of it (value scale, leading-edge rule, data-tip fields)
// and a whole chart with a quality-styled line pen with colour bands, a step pen, a bar pen and a
// horizontal leading edge, drawn through the graph manager, checked by pixels and saved.
#include "trend_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/time_series_point.h"
#include "trend/pen_drawing.h"
#include "trend/tooltip_config.h"

#include <QImage>

#include <cmath>

using namespace trend_test;

namespace {

int countColour(const QImage& image, const CRect& r, COLORREF colour) {
    const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)) & 0xFFFFFF;
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, image.height()); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, image.width()); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == want;
    return n;
}

// Samples `spacing` seconds apart whose newest is `age` seconds older than kLast, in a window of the
// graph's duration ending at kLast.
CSeries* addAgedPen(CQCTRENDGraph& graph, const char16_t* name, const std::vector<double>& values, int age,
                    COLORREF colour, int spacing = 1) {
    CSeries* pen = addPen(graph, name, {}, colour);
    const CQCDateTime newest = kLast - CQCDuration(age, QCDurationSeconds);
    const int n = static_cast<int>(values.size());
    for (int i = 0; i < n; ++i) {
        auto* point = new CQCTimeSeriesPoint();
        point->setValue(values[static_cast<size_t>(i)]);
        point->setDate(newest - CQCDuration(static_cast<int64_t>(n - 1 - i) * spacing, QCDurationSeconds));
        pen->getData()->addPoint(point, true);
    }
    pen->setStartDate(kLast);
    pen->getDuration().assign(graph.getDuration());
    pen->SetPointType(0);
    return pen;
}

TEST(PenOnTrendGraph, LogarithmicDisplayPlotsTenToAThousandFromOneToThree) {
    TrendChart chart;
    CSeries* pen = addPen(*chart.graph, u"Flow", {10, 1000, 100});
    chart.graph->setDisplayType(TRENDLOG10);
    pen->recalc();
    EXPECT_DOUBLE_EQ(pen->getSubgroups()->getMinValue(), 1);
    EXPECT_DOUBLE_EQ(pen->getSubgroups()->getMaxValue(), 3);
    chart.graph->setDisplayType(TRENDLN);
    pen->recalc();
    EXPECT_DOUBLE_EQ(pen->getSubgroups()->getMaxValue(), std::log(1000.0));
}

TEST(PenOnTrendGraph, HorizontalLeadingEdgeFromThePlotEdgeToAnOlderNewestSample) {
    constexpr COLORREF kEdge = RGB(0, 160, 0);
    for (LONG direction : {0L, 1L, 2L, 3L}) {
        TrendChart chart;
        CQCTRENDGraph& g = *chart.graph;
        g.setChartDirection(direction);
        ASSERT_EQ(g.getLeadingEdgeRule(), TRENDHORIZONTAL_LINE);
        CSeries* pen = addAgedPen(g, u"Level", {40, 60, 50, 55}, 120, RGB(200, 0, 0));
        pen->getNoCalcPtInfo().setColor(kEdge);
        pen->getNoCalcPtInfo().setWidth(3);
        chart.draw();
        const QImage image = chart.canvas->bmp.image();
        if (direction == 0) image.save(QString::fromStdString(artifact("pen_leading_edge_rule2.png")));
        const CRect plot = g.getPlotRect();
        const CPoint newest = pen->getSubgroups()->getSubgroup(3)->getPosition();
        // The line runs from the leading edge of the plot to the newest sample, across its own band.
        CRect band;
        switch (direction) {
        case 0:
            band = CRect(newest.x + 3, newest.y - 1, plot.right - 1, newest.y + 2);
            break;
        case 1:
            band = CRect(plot.left + 1, newest.y - 1, newest.x - 3, newest.y + 2);
            break;
        case 2:
            band = CRect(newest.x - 1, newest.y + 3, newest.x + 2, plot.bottom - 1);
            break;
        default:
            band = CRect(newest.x - 1, plot.top + 1, newest.x + 2, newest.y - 3);
            break;
        }
        ASSERT_GT(band.Width() * band.Height(), 30) << direction;
        EXPECT_GT(countColour(image, band, kEdge), (band.Width() * band.Height()) / 3) << direction;
        // Leave-gap draws nothing there.
        g.setLeadingEdgeRule(TRENDLEAVE_GAP);
        chart.draw();
        EXPECT_EQ(countColour(chart.canvas->bmp.image(), plot, kEdge), 0) << direction;
    }
}

TEST(PenOnTrendGraph, ExtrapolatedLeadingEdgeOnlyForADefinedSlope) {
    constexpr COLORREF kEdge = RGB(0, 160, 0);
    struct Case {
        std::vector<double> values;
        bool drawn;
    };
    const Case cases[] = {{{40, 42, 44, 46}, true}, {{50, 50, 50, 50}, false}};
    for (const Case& c : cases) {
        TrendChart chart;
        CQCTRENDGraph& g = *chart.graph;
        g.setLeadingEdgeRule(TRENDEXTRAPOLATE_SLOPE);
        g.setAutoYScale(false);
        g.setPlotMin(0);
        g.setPlotMax(100);
        CSeries* pen = addAgedPen(g, u"Level", c.values, 120, RGB(200, 0, 0), 10);
        pen->setAutoYScale(false);
        pen->setPlotMin(0);
        pen->setPlotMax(100);
        pen->getNoCalcPtInfo().setColor(kEdge);
        chart.draw();
        const CRect plot = g.getPlotRect();
        const CPoint newest = pen->getSubgroups()->getSubgroup(3)->getPosition();
        const int edgePixels = countColour(chart.canvas->bmp.image(),
                                           CRect(newest.x + 2, plot.top, plot.right, plot.bottom), kEdge);
        if (c.drawn)
            EXPECT_GT(edgePixels, 40);
        else
            EXPECT_EQ(edgePixels, 0); // a slope of 0 is not extrapolated
    }
}

TEST(PenOnTrendGraph, DataTipFieldsComeFromTheGraphsConfiguration) {
    TrendChart chart;
    CSeries* pen = addPen(*chart.graph, u"Flow", {2, 4, 6});
    chart.draw();
    chart.graph->getTooltipConfig().setMask(CQCTRENDTooltipConfig::PenStdDev);
    const CPoint at = pen->getSubgroups()->getSubgroup(1)->getPosition();
    EXPECT_EQ(pen->getSubgroups()->getToolTip(at), CString(u"Pen StdDev = 2.000000"));
    chart.graph->getTooltipConfig().setMask(0);
    EXPECT_EQ(pen->getSubgroups()->getToolTip(at), CString());
}

TEST(PenOnTrendGraph, ChartWithQualityBandStepBarAndLeadingEdgePens) {
    constexpr COLORREF kQualityPen = RGB(200, 0, 0), kUncertain = RGB(0, 150, 0), kBand = RGB(0, 0, 230);
    constexpr COLORREF kStepPen = RGB(230, 120, 0), kBarPen = RGB(120, 0, 160), kEdgePen = RGB(0, 140, 140);
    constexpr COLORREF kEdge = RGB(90, 90, 90);
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    g.setCaption(u"Boiler 2: drum");
    g.setUseSingleAxis(true);
    g.setPlotMin(0);
    g.setPlotMax(100);
    g.setAutoYScale(false);
    g.setDuration(CQCDuration(120, QCDurationSeconds));
    const double pi = std::acos(-1.0);

    // A line pen whose middle stretch the quality set marked uncertain (green), with a band above 75.
    std::vector<double> wave;
    for (int i = 0; i < 240; ++i)
        wave.push_back(55 + 30 * std::sin(2 * pi * i / 80.0));
    CSeries* quality = addAgedPen(g, u"Pressure", wave, 0, kQualityPen);
    quality->getLineInfo().setWidth(2);
    for (int i = 160; i < 200; ++i) {
        auto* point = static_cast<CQCTimeSeriesPoint*>(quality->getData()->getPoint(i));
        point->setAttributes(CQCTimeSeriesPoint::QualityColored);
        point->setQualityText(0);
        point->setQualityColor(static_cast<int>(kUncertain));
    }
    quality->getSubgroups()->setModified();
    auto* band = QCGetColorRangeFactory()->createColorRange();
    band->setMin(75);
    band->setMax(100);
    band->getLineInfo().setColor(kBand);
    band->getLineInfo().setWidth(2);
    quality->getColorRanges()->add(band);
    quality->setUseColorRanges(true);

    // A step pen and a bar pen, a sample every ten seconds, and a pen whose newest sample is half a
    // minute old.
    CSeries* step =
        addAgedPen(g, u"Valve", {10, 25, 18, 10, 25, 18, 10, 25, 18, 10, 25, 18}, 0, kStepPen, 10);
    step->setInterpolate(true);
    step->getLineInfo().setWidth(2);
    CSeries* bars = addAgedPen(g, u"Feed", {30, 35, 28, 40, 33, 38, 31, 36, 29, 37, 34, 39}, 0, kBarPen, 10);
    bars->StorePlotType(TRENDBARPLOT);
    std::vector<double> level;
    for (int i = 0; i < 90; ++i)
        level.push_back(90 + 4 * std::sin(i / 10.0));
    CSeries* edge = addAgedPen(g, u"Level", level, 30, kEdgePen);
    edge->getNoCalcPtInfo().setColor(kEdge);
    edge->getNoCalcPtInfo().setWidth(2);

    chart.draw();
    const QImage image = chart.canvas->bmp.image();
    image.save(QString::fromStdString(artifact("pens_quality_step_bar_edge.png")));
    const CRect plot = g.getPlotRect();
    ASSERT_GT(plot.Width(), 300);
    EXPECT_GT(countColour(image, plot, kQualityPen), 300);
    EXPECT_GT(countColour(image, plot, kBand), 100);
    EXPECT_GT(countColour(image, plot, kStepPen), 200);
    EXPECT_GT(countColour(image, plot, kBarPen), 1000);
    EXPECT_GT(countColour(image, plot, kEdgePen), 100);
    // The leading edge: a flat line from the plot's right edge to the newest Level sample.
    const CPoint newest = edge->getSubgroups()->getSubgroup(89)->getPosition();
    EXPECT_GT(countColour(image, CRect(newest.x + 3, newest.y - 1, plot.right - 1, newest.y + 2), kEdge),
              (plot.right - newest.x) / 2);
    EXPECT_EQ(edge->GetStatus(), CString(u"OK, 90 points"));
    // With the band switched off the uncertain stretch shows in its quality colour.
    quality->setUseColorRanges(false);
    chart.draw();
    const QImage plain = chart.canvas->bmp.image();
    plain.save(QString::fromStdString(artifact("pens_quality_without_bands.png")));
    EXPECT_GT(countColour(plain, plot, kUncertain), 100);
    EXPECT_EQ(countColour(plain, plot, kBand), 0);
}

} // namespace
