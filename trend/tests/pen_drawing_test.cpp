// The pen's plots on a canvas: status texts, plotted range, directions, bar colours at a range's
// limits, markers, bad input, and the per-column run reduction against drawing every point.
#include "pen_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "trend/pen_drawing.h"

#include <cmath>
#include <limits>
#include <random>

using namespace pen_test;
using graph_test::Canvas;

namespace {

// Each pen test fills a PenScope with samples one second apart, sets the pen or its graph, and
// draws through scope.draw, which runs recalc, computeScale and the pen's draw in that order.
// Results are then read back from three places: the pen's status, the rectangle and position
// stored in each subgroup, and pixels counted in the canvas image. Settings must therefore be made
// before the draw that should show them. The reduction is tested in layers: reduceColumns on bare
// points, then CQCPolylineBatch under a scaled mapping, then whole pens drawn with SetRunReduction
// off and on and compared pixel by pixel.
constexpr COLORREF kPen = RGB(200, 0, 0);

class PenDrawingTest : public ::testing::Test {
protected:
    // A new scope for each test. It installs the pen factory before making the pen, because the
    // pen comes from whichever factory is installed, and it takes the graph off the pen before
    // both are destroyed.
    PenScope scope;
    CSeries* pen() { return scope.pen.get(); }
    void SetUp() override {
        pen()->setColor(kPen);
        // The plot is 700 pixels wide, so a window of 100 seconds gives samples one second apart a
        // spacing of about 7 pixels.
        pen()->getDuration() = CQCDuration(100, QCDurationSeconds);
    }
    // Points at 0, 1, 2 ... seconds before the leading edge with these values.
    void draw(Canvas& canvas, double lo = 0, double hi = 100) { scope.draw(&canvas.dc, lo, hi); }
};

TEST_F(PenDrawingTest, APenWithoutSubgroupsDrawsNothingAndKeepsItsStatus) {
    pen()->SetStatus(u"Connecting...");
    Canvas canvas;
    draw(canvas);
    EXPECT_EQ(pen()->GetStatus(), CString(u"Connecting..."));
    EXPECT_EQ(countColour(canvas.bmp.image(), CRect(0, 0, 800, 600), kPen), 0);
}

TEST_F(PenDrawingTest, StatusTexts) {
    struct Case {
        int subgroups;
        bool outside;
        HRESULT result;
        int sourcePoints;
        const char16_t* status;
    };
    // The rows differ in one thing at a time. The hint about the time format appears at three
    // points but not at two, and the reduction note needs a source count different from the number
    // drawn: 5000 gives the note, while 0 and 5 do not.
    const Case cases[] = {
        {2, true, 0, 0, u"2 point(s), all outside current range"},
        {3, true, 0, 0, u"3 points, all outside current range - check time format"},
        {5, false, 0, 0, u"OK, 5 points"},
        {5, false, E_FAIL, 0, u"5 points - Error:"},
        {5, false, 0, 5000, u"OK, 5 points (reduced from 5000)"},
        {5, false, 0, 5, u"OK, 5 points"},
    };
    for (const Case& c : cases) {
        // One pen serves all rows, so the samples of the row before must go first or they would
        // add to this row's count.
        pen()->getData()->removeAll();
        scope.fillValues(std::vector<double>(static_cast<size_t>(c.subgroups), 50.0));
        pen()->getData()->setSourcePointCount(c.sourcePoints);
        // The text "Idle" shows whether the draw replaced the status, while the result code must
        // still be there afterwards.
        pen()->SetStatusWithCode(u"Idle", c.result);
        // All outside: the leading edge an hour after the samples.
        pen()->setStartDate(c.outside ? kLast + CQCDuration(3600, QCDurationSeconds) : kLast);
        Canvas canvas;
        draw(canvas);
        EXPECT_EQ(pen()->GetStatus(), CString(c.status)) << c.subgroups << " " << c.outside;
        EXPECT_EQ(pen()->GetLastResult(), c.result);
    }
}

// The error text of the last result: the system's message, else the OLE DB message, each without its
// line break; a code neither knows keeps the numbered text.
TEST_F(PenDrawingTest, ErrorTextsComeFromTheSystemThenTheOleDbMessages) {
    const struct {
        HRESULT result;
        const char16_t* text;
    } cases[] = {
        {S_OK, u"OK"},
        {S_FALSE, u"OK"},
        {static_cast<HRESULT>(0x800706BA), u"The RPC server is unavailable."},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
        {static_cast<HRESULT>(0x80040E37), u"Table does not exist."}, // DB_E_NOTABLE
        {static_cast<HRESULT>(0x8004F206), u"DB Query Failure, code=0x8004F206"},
    };
    for (const auto& c : cases) {
        pen()->SetStatusWithCode(u"Idle", c.result);
        const CString text = pen()->GetErrorText();
        EXPECT_EQ(vodid::toUtf8(text), vodid::toUtf8(CString(c.text))) << std::hex << c.result;
        EXPECT_EQ(text.Right(1) == CString(u"\n") || text.Right(1) == CString(u"\r"), false);
        // HRESULT failures are negative, so S_OK (0) and S_FALSE (1) skip this check; only failing
        // codes are expected to put the error text in brackets after the status.
        if (c.result < 0) {
            EXPECT_EQ(pen()->GetStatusText(), CString(u"Idle (") + text + CString(u")"));
        }
    }
}

TEST_F(PenDrawingTest, PlotFromFiveToNineDrawsThoseFive) {
    scope.fillValues(std::vector<double>(12, 50.0));
    // The plot range is meant to count only while the pen is not using all points.
    pen()->setUseAllPoints(false);
    // Both ends are 1-based and inclusive: 5 to 9 is five points, at subgroup indexes 4 to 8.
    pen()->setPlotRange(5, 9);
    Canvas canvas;
    draw(canvas);
    EXPECT_EQ(pen()->GetStatus(), CString(u"OK, 5 points"));
    for (int i = 0; i < 12; ++i) {
        // A null rectangle marks a subgroup that was not plotted, which tells the drawn ones apart
        // without looking at pixels.
        const CRect marker = scope.subgroups()->getSubgroup(i)->getRect();
        EXPECT_EQ(!marker.IsRectNull(), i >= 4 && i <= 8) << i;
    }
    // Newest first: index 9 (0-based 8) is 3 seconds before the edge, drawn at right - 3 * hs.
    const double hs = pen()->getExtentX();
    EXPECT_EQ(scope.subgroups()->getSubgroup(8)->getPosition().x, QCPixel(750 - 3 * hs));
}

TEST_F(PenDrawingTest, DirectionsOneAndThreePutTheNewestAtTheLeftAndTopEdges) {
    // The newest value is 40, so it belongs at y = 550 - 200 = 350 when time runs along x, and at
    // x = 50 + 280 = 330 when time runs along y.
    scope.fillValues({10, 20, 30, 40});
    for (LONG direction : {0L, 1L, 2L, 3L}) {
        // The same samples serve all four directions; the draw recalculates the scales, so the
        // positions read below belong to the direction set here.
        scope.graph.direction = direction;
        Canvas canvas;
        draw(canvas);
        const CPoint newest = scope.subgroups()->getSubgroup(3)->getPosition();
        const CPoint older = scope.subgroups()->getSubgroup(2)->getPosition();
        const CRect& r = scope.graph.plot;
        switch (direction) {
        case 0:
            EXPECT_EQ(newest.x, r.right);
            EXPECT_LT(older.x, newest.x);
            break;
        case 1:
            EXPECT_EQ(newest.x, r.left);
            EXPECT_GT(older.x, newest.x);
            break;
        case 2:
            EXPECT_EQ(newest.y, r.bottom);
            EXPECT_LT(older.y, newest.y);
            break;
        default:
            EXPECT_EQ(newest.y, r.top);
            EXPECT_GT(older.y, newest.y);
            break;
        }
        // The value runs across the time axis: 40 of 0..100 at 40 % of the plot.
        if (direction < 2)
            EXPECT_EQ(newest.y, QCPixel(r.bottom - 0.4 * r.Height()));
        else
            EXPECT_EQ(newest.x, QCPixel(r.left + 0.4 * r.Width()));
    }
}

TEST_F(PenDrawingTest, BarTakesTheRangeColourAtItsMaxButNotAtItsMin) {
    constexpr COLORREF kBand = RGB(0, 160, 0);
    auto* range = QCGetColorRangeFactory()->createColorRange();
    range->setMin(10);
    range->setMax(20);
    range->getLineInfo().setColor(kBand);
    pen()->getColorRanges()->add(range);
    pen()->setUseColorRanges(true);
    pen()->StorePlotType(TRENDBARPLOT);
    // Ten seconds over 700 pixels gives bars a spacing of about 70 pixels, wide enough to count
    // fill colour inside them.
    pen()->getDuration() = CQCDuration(10, QCDurationSeconds);
    // In order: a value exactly at the range's maximum, one exactly at its minimum, and one above
    // the range.
    scope.fillValues({20, 10, 30});
    Canvas canvas;
    draw(canvas);
    canvas.bmp.image().save(QString::fromStdString(artifact("pen_bar_range_limits.png")));
    const QImage image = canvas.bmp.image();
    // Takes the rectangle by value and shrinks the copy by 3 pixels on each side, so that a bar's
    // outline is not counted as its fill.
    auto inside = [](CRect r) {
        r.DeflateRect(3, 3);
        return r;
    };
    const CRect atMax = scope.subgroups()->getSubgroup(0)->getRect();
    const CRect atMin = scope.subgroups()->getSubgroup(1)->getRect();
    // Stops the test if the bar has no real area. An empty rectangle would count zero pixels of
    // any colour, and the checks for zero would pass without proving anything.
    ASSERT_GT(atMax.Width(), 10);
    EXPECT_GT(countColour(image, inside(atMax), kBand), atMax.Width() * 4);
    EXPECT_EQ(countColour(image, inside(atMax), kPen), 0);
    EXPECT_EQ(countColour(image, inside(atMin), kBand), 0);
    EXPECT_GT(countColour(image, inside(atMin), kPen), atMin.Width() * 4);
    // The bar's plot point is its top-left corner; the brush took the pen's colour.
    EXPECT_EQ(scope.subgroups()->getSubgroup(2)->getPosition(),
              CPoint(atMin.left + QCPixel(pen()->getExtentX()), QCPixel(550 - 0.3 * 500)));
    EXPECT_EQ(pen()->GetBrushInfo().getColor(), kPen);
}

TEST_F(PenDrawingTest, BadInputDrawsWithoutCrashOrHang) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(PenScope&)> setUp;
    };
    const Case cases[] = {
        {"plot from above plot to",
         [](PenScope& s) {
             s.pen->setUseAllPoints(false);
             s.pen->setPlotRange(9, 3);
         }},
        {"plot from far above plot to",
         [](PenScope& s) {
             s.pen->setUseAllPoints(false);
             // The range is reversed by two thousand million, so a loop that stepped through it
             // would seem to hang.
             s.pen->setPlotRange(2000000000, 0);
         }},
        {"plot to far beyond the subgroups",
         [](PenScope& s) {
             s.pen->setUseAllPoints(false);
             // Only ten samples exist, so the draw must limit the range to them instead of walking
             // up to its end.
             s.pen->setPlotRange(1, 2000000000);
         }},
        {"zero-width plot", [](PenScope& s) { s.graph.plot = CRect(100, 50, 100, 550); }},
        {"empty plot", [](PenScope& s) { s.graph.plot = CRect(0, 0, 0, 0); }},
        {"negative duration",
         [](PenScope& s) {
             s.pen->getDuration() = CQCDuration(-100, QCDurationSeconds);
             s.pen->SetUseClientCompression(true);
         }},
        {"zero duration", [](PenScope& s) { s.pen->getDuration() = CQCDuration(0, QCDurationMilliseconds); }},
        {"colour ranges and steps",
         [](PenScope& s) {
             auto* range = QCGetColorRangeFactory()->createColorRange();
             range->setMin(-1e300);
             range->setMax(1e300);
             s.pen->getColorRanges()->add(range);
             s.pen->setUseColorRanges(true);
             s.pen->setInterpolate(true);
         }},
        {"bars", [](PenScope& s) { s.pen->StorePlotType(TRENDBARPLOT); }},
        {"vertical", [](PenScope& s) { s.graph.direction = 3; }},
    };
    for (const Case& c : cases) {
        // A new pen for each case keeps one case's settings out of the next. The duration is set
        // before the case's own setup, which may replace it.
        PenScope s;
        s.pen->getDuration() = CQCDuration(10, QCDurationSeconds);
        c.setUp(s);
        // Besides infinities and NaN, the list holds 1e308 and -1e308, whose difference overflows
        // a double to infinity. One infinity is also excluded and another is quality coloured, so
        // bad values meet those attributes too.
        s.fill(
            {{inf}, {-inf}, {nan}, {5}, {inf, 1}, {1e308}, {-1e308}, {3}, {inf, 4, 0, RGB(0, 0, 255)}, {2}});
        Canvas canvas;
        // An infinite value range comes first, then a normal one, so the same bad samples meet
        // both a degenerate and a usable scale.
        s.draw(&canvas.dc, -inf, inf);
        s.draw(&canvas.dc, 0, 10);
        // Drawn without recalculation first: the window as it was set.
        const int from = s.pen->getPlotFrom(), to = s.pen->getPlotTo();
        // The setup is applied again and the pen's own draw is called, so neither recalc nor
        // computeScale runs between the raw settings and the drawing.
        c.setUp(s);
        s.pen->draw(&canvas.dc);
        s.pen->setPlotRange(from, to);
        // Nothing about the picture is checked; the case passes by getting this far.
        SUCCEED() << c.what;
    }
}

// ---- the run reduction ----

TEST(PolylineReduction, AtMostFourPointsPerColumnInWalkOrder) {
    // The fixed seed gives the same points on every run.
    std::mt19937 random(7);
    std::vector<POINT> device;
    LONG x = 0;
    for (int i = 0; i < 5000; ++i) {
        // x moves on for about one point in five, so a column holds five points on average and
        // many need thinning. Steps of 1 to 3 leave some columns empty. Since x never goes back, a
        // column is one unbroken run.
        if (random() % 5 == 0) x += 1 + static_cast<LONG>(random() % 3);
        device.push_back({x, static_cast<LONG>(random() % 400)});
    }
    std::vector<size_t> kept;
    // The result holds indexes into the device array, not points.
    CQCPolylineBatch::reduceColumns(device.data(), device.size(), true, kept);
    ASSERT_FALSE(kept.empty());
    // The first and last points must survive, or the line would no longer meet what comes before
    // and after it.
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), device.size() - 1);
    for (size_t i = 1; i < kept.size(); ++i)
        ASSERT_LT(kept[i - 1], kept[i]);
    std::map<LONG, int> perColumn;
    for (size_t i : kept)
        ++perColumn[device[i].x];
    for (auto [column, count] : perColumn)
        EXPECT_LE(count, 4) << column;
    // Each column keeps its lowest and highest point.
    std::map<LONG, std::pair<LONG, LONG>> range, keptRange;
    for (const POINT& p : device) {
        // The first point of a column seeds both ends of its range with its own y; the next line
        // then widens the range for later points and changes nothing for the first.
        auto [it, fresh] = range.try_emplace(p.x, p.y, p.y);
        it->second = {std::min(it->second.first, p.y), std::max(it->second.second, p.y)};
    }
    for (size_t i : kept) {
        auto [it, fresh] = keptRange.try_emplace(device[i].x, device[i].y, device[i].y);
        it->second = {std::min(it->second.first, device[i].y), std::max(it->second.second, device[i].y)};
    }
    // Comparing whole maps also fails if a column was dropped altogether, not only if one lost its
    // lowest or highest point.
    EXPECT_EQ(range, keptRange);
}

TEST(PolylineReduction, ColumnsAreDevicePixels) {
    // No PenScope is made here to do this, and the canvas needs the application first.
    vodid::gdi::ensureGuiApp();
    Canvas canvas;
    // Two logical units per device pixel: logical x 0 and 1 share a column.
    canvas.dc.SetMapMode(MM_ANISOTROPIC);
    canvas.dc.SetWindowExt(1600, 1200);
    canvas.dc.SetViewportExt(800, 600);
    CQCPolylineBatch batch(true);
    // Each logical x gets three points, so a device column shared by two of them gets six.
    // Reducing by logical x would keep all six and break the limit of four below.
    for (LONG x = 0; x < 200; ++x)
        for (LONG y : {10L, 300L, 50L})
            batch.add({x, y + x});
    batch.draw(&canvas.dc);
    std::vector<POINT> device = batch.lastReduced();
    // The reduced points are in logical units and must be converted before they can be counted by
    // pixel column.
    canvas.dc.LPtoDP(device.data(), static_cast<int>(device.size()));
    std::map<LONG, int> perColumn;
    for (const POINT& p : device)
        ++perColumn[p.x];
    EXPECT_LE(perColumn.size(), 101u); // logical 0..199 rounds to device 0..100
    for (auto [column, count] : perColumn)
        EXPECT_LE(count, 4) << column;
    // Drawing uses up the batch, while the reduced points of that draw stay readable.
    EXPECT_TRUE(batch.empty());
}

struct ReductionCase {
    LONG direction;
    bool exact;
    int width;
};

class PenReductionTest : public ::testing::TestWithParam<ReductionCase> {};

// 300,000 samples, a few missing, excluded or quality-restyled, drawn through the reduced runs and
// through every point: the same pixels for a solid one-pixel pen; for a wide pen differences only at
// the joins, near a plot point; every subgroup placed the same either way.
TEST_P(PenReductionTest, SamePixelsAsDrawingEveryPoint) {
    const ReductionCase c = GetParam();
    constexpr int kCount = 300000;
    QImage images[2];
    std::vector<CRect> markers[2];
    std::vector<POINT> plotPoints;
    // Pass 0 draws every point and is the reference; pass 1 draws the reduced runs.
    for (int reduced = 0; reduced < 2; ++reduced) {
        PenScope scope;
        scope.graph.direction = c.direction;
        scope.pen->setColor(kPen);
        scope.pen->getLineInfo().setWidth(static_cast<int16_t>(c.width));
        scope.pen->setUseExactScaling(c.exact);
        scope.pen->setUseColorRanges(false);
        // 300,000 seconds over 700 pixels puts about 429 samples in each column, or 600 in each
        // row when time runs along the 500-pixel height.
        scope.pen->getDuration() = CQCDuration(kCount, QCDurationSeconds);
        scope.pen->SetRunReduction(reduced == 1);
        scope.pen->SetPointType(0); // lines only: markers would cover them
        scope.pen->SetNoCalcPointType(0);
        std::vector<Sample> samples;
        samples.reserve(kCount);
        // Seeded inside the loop so that both passes draw identical samples; a generator shared
        // between them would make the images differ for the wrong reason.
        std::mt19937 random(11);
        double v = 50;
        for (int i = 0; i < kCount; ++i) {
            // A random walk drawn gently back towards 50 and held within 0 to 100, so the line
            // stays inside the plot's value range.
            v = std::clamp(v + 0.002 * (50 - v) + std::normal_distribution<double>(0, 0.4)(random), 0.0,
                           100.0);
            Sample s{v};
            if (i % 9973 == 17) s.attributes = 2;                                       // missing
            if (i % 7919 == 5) s.attributes = 1;                                        // excluded
            // Blocks of 40 samples in every 50,000, six in all. The assignment replaces the whole
            // sample, so one that was also missing or excluded becomes only quality coloured.
            if (i % 50000 >= 20000 && i % 50000 < 20040) s = {v, 4, 0, RGB(0, 0, 220)}; // restyled
            samples.push_back(s);
        }
        scope.fill(samples);
        Canvas canvas;
        const CRect& r = scope.graph.plot;
        canvas.dc.IntersectClipRect(r.left, r.top, r.right, r.bottom); // as the graph clips its series
        scope.draw(&canvas.dc, 0, 100);
        images[reduced] = canvas.bmp.image();
        for (int i = 0; i < kCount; ++i) {
            markers[reduced].push_back(scope.subgroups()->getSubgroup(i)->getRect());
            if (reduced) plotPoints.push_back(scope.subgroups()->getSubgroup(i)->getPosition());
        }
    }
    EXPECT_EQ(markers[0], markers[1]);
    // Equal lists alone could both be full of null rectangles. This shows that every subgroup was
    // placed, the missing and excluded ones included.
    EXPECT_EQ(
        std::count_if(markers[1].begin(), markers[1].end(), [](const CRect& m) { return m.IsRectNull(); }),
        0);
    int differing = 0, farFromJoins = 0;
    const int w = images[0].width(), h = images[0].height();
    // One flag per pixel, row by row. For a pen of width 3 each plot point marks a square of 7 x 7
    // pixels, cut off at the image's edges. For a one-pixel pen nothing is marked.
    std::vector<char> near(static_cast<size_t>(w * h), 0);
    if (c.width > 1)
        for (const POINT& p : plotPoints)
            for (LONG y = std::max<LONG>(p.y - c.width, 0); y <= std::min<LONG>(p.y + c.width, h - 1); ++y)
                for (LONG x = std::max<LONG>(p.x - c.width, 0); x <= std::min<LONG>(p.x + c.width, w - 1);
                     ++x)
                    near[static_cast<size_t>(y * w + x)] = 1;
    for (int y = 0; y < images[0].height(); ++y)
        for (int x = 0; x < images[0].width(); ++x)
            if (images[0].pixel(x, y) != images[1].pixel(x, y)) {
                ++differing;
                farFromJoins += !near[static_cast<size_t>(y * w + x)];
            }
    if (c.width == 1)
        EXPECT_EQ(differing, 0);
    else
        EXPECT_EQ(farFromJoins, 0) << differing << " differing pixels";
    // Two blank images would also be equal, so both the pen's colour and the restyled colour must
    // really appear.
    EXPECT_GT(countColour(images[1], CRect(0, 0, 800, 600), kPen), 500);
    EXPECT_GT(countColour(images[1], CRect(0, 0, 800, 600), RGB(0, 0, 220)), 20);
    if (c.direction == 0 && c.exact && c.width == 1)
        images[1].save(QString::fromStdString(artifact("pen_reduced_300k.png")));
}

// The one-pixel pen runs in all four directions with exact scaling on and off; the wide pen runs
// once along each axis.
INSTANTIATE_TEST_SUITE_P(DirectionsScalingWidths, PenReductionTest,
                         ::testing::Values(ReductionCase{0, true, 1}, ReductionCase{1, true, 1},
                                           ReductionCase{2, true, 1}, ReductionCase{3, true, 1},
                                           ReductionCase{0, false, 1}, ReductionCase{1, false, 1},
                                           ReductionCase{2, false, 1}, ReductionCase{3, false, 1},
                                           ReductionCase{0, true, 3}, ReductionCase{2, false, 3}));

} // namespace

namespace {

// Most of the samples lie before the window, beyond the left edge; some reach above the top. Drawn
// through reduced runs that skip what lies beyond the visible area, and through every point: the same
// pixels, with the plot clipped as the graph clips it and without a clip.
TEST(PenEdges, SegmentsBeyondTheVisibleAreaChangeNoPixel) {
    for (bool clip : {true, false}) {
        QImage images[2];
        for (int reduced = 0; reduced < 2; ++reduced) {
            PenScope scope;
            scope.pen->setColor(kPen);
            scope.pen->SetPointType(0);
            scope.pen->SetNoCalcPointType(0);
            // The window covers 2,000 of the 20,000 seconds, so about nine tenths of the samples
            // lie before it.
            scope.pen->getDuration() = CQCDuration(2000, QCDurationSeconds);
            scope.pen->SetRunReduction(reduced == 1);
            std::vector<Sample> samples;
            // The values swing between 5 and 115 on a scale of 0 to 100. At 5 pixels per unit, 115
            // lies 75 pixels above the plot's top at 50, which is y = -25 and off the canvas
            // itself.
            for (int i = 0; i < 20000; ++i)
                samples.push_back({60 + 55 * std::sin(i / 300.0), i % 997 == 3 ? 1 : 0});
            scope.fill(samples);
            Canvas canvas;
            const CRect& r = scope.graph.plot;
            if (clip) canvas.dc.IntersectClipRect(r.left, r.top, r.right, r.bottom);
            scope.draw(&canvas.dc, 0, 100);
            images[reduced] = canvas.bmp.image();
        }
        // The whole canvas is compared, so without the clip the margins around the plot must match
        // as well.
        EXPECT_EQ(images[0], images[1]) << "clip " << clip;
        EXPECT_GT(countColour(images[1], CRect(0, 0, 800, 600), kPen), 500);
    }
}

} // namespace
