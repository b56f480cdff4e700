// A redraw of unchanged data replays the last walk; every input of the walk that changes makes the
// drawing follow, as a pen drawing it for the first time would.
#include "pen_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"

#include <cmath>
#include <functional>

using namespace pen_test;
using graph_test::Canvas;

namespace {

// One input of the walk to alter. The same function runs on a pen that has already drawn and on
// one that has not, so it may depend only on the scope it is handed.
struct Change {
    const char* what;
    std::function<void(PenScope&)> apply;
};

void setUpPen(PenScope& s) {
    s.pen->setColor(RGB(200, 0, 0));
    s.pen->getDuration() = CQCDuration(200, QCDurationSeconds);
    std::vector<Sample> samples;
    // The values swing between 20 and 80. The second member is 1 at i = 7, 48, 89 and so on, and 2
    // at i = 3, 56, 109 and so on; the two series do not meet below 300, so both kinds occur among
    // the plain samples.
    for (int i = 0; i < 300; ++i)
        samples.push_back({50 + 30 * std::sin(i / 17.0), i % 41 == 7 ? 1 : (i % 53 == 3 ? 2 : 0)});
    s.fill(samples);
}

// Each call paints on a new canvas, so the image holds this drawing alone, while the pen in the
// scope carries its state from one call to the next. The limits are read at call time, which is
// how a changed scale reaches the drawing.
QImage drawImage(PenScope& s, int mapMode = MM_TEXT) {
    Canvas canvas;
    if (mapMode == MM_ANISOTROPIC) {
        // The mode comes first because MM_TEXT ignores extents. Two logical units then make one
        // pixel: (400, 300) lands on (200, 150).
        canvas.dc.SetMapMode(MM_ANISOTROPIC);
        canvas.dc.SetWindowExt(1600, 1200);
        canvas.dc.SetViewportExt(800, 600);
    }
    s.draw(&canvas.dc, s.pen->getPlotMin(), s.pen->getPlotMax());
    return canvas.bmp.image();
}

TEST(PenCache, ARedrawOfUnchangedDataReplaysTheWalk) {
    PenScope s;
    setUpPen(s);
    s.pen->setPlotMax(100);
    const QImage first = drawImage(s);
    // A replay does not place the subgroups again: a position moved by hand stays where it is...
    CQCSubgroup* subgroup = s.subgroups()->getSubgroup(250);
    const CPoint placed = subgroup->getPosition();
    // A marker no walk would produce: if it survives the next drawing, the subgroups were not
    // placed again.
    subgroup->setPosition(POINT{-7, -7});
    EXPECT_EQ(drawImage(s), first);
    EXPECT_EQ(subgroup->getPosition(), CPoint(-7, -7));
    EXPECT_EQ(s.pen->GetStatus(), CString(u"OK, 300 points"));
    // ...until something the walk read changes.
    s.pen->setPlotMax(120);
    // Drawn only for its side effect on the subgroup positions.
    drawImage(s);
    EXPECT_NE(subgroup->getPosition(), CPoint(-7, -7));
    s.pen->setPlotMax(100);
    EXPECT_EQ(drawImage(s), first);
    EXPECT_EQ(subgroup->getPosition(), placed);
}

TEST(PenCache, EveryInputChangedMakesTheDrawingFollow) {
    const Change changes[] = {
        {"a new sample", [](PenScope& s) { s.fillValues({95}); }},
        {"plotted range",
         [](PenScope& s) {
             s.pen->setUseAllPoints(false);
             s.pen->setPlotRange(20, 200);
         }},
        {"plot rectangle", [](PenScope& s) { s.graph.plot = CRect(80, 40, 700, 500); }},
        {"value scale", [](PenScope& s) { s.pen->setPlotMax(150); }},
        {"minimum", [](PenScope& s) { s.pen->setPlotMin(-40); }},
        {"start date", [](PenScope& s) { s.pen->setStartDate(kLast + CQCDuration(30, QCDurationSeconds)); }},
        {"duration", [](PenScope& s) { s.pen->getDuration() = CQCDuration(100, QCDurationSeconds); }},
        {"direction", [](PenScope& s) { s.graph.direction = 1; }},
        {"vertical direction", [](PenScope& s) { s.graph.direction = 3; }},
        {"exact scaling", [](PenScope& s) { s.pen->setUseExactScaling(false); }},
        {"line colour", [](PenScope& s) { s.pen->setColor(RGB(0, 90, 200)); }},
        {"line width", [](PenScope& s) { s.pen->getLineInfo().setWidth(3); }},
        {"line style", [](PenScope& s) { s.pen->getLineInfo().setStyle(2); }},
        {"excluded line colour", [](PenScope& s) { s.pen->getNoCalcPtInfo().setColor(RGB(0, 200, 0)); }},
        {"point type", [](PenScope& s) { s.pen->SetPointType(2); }},
        {"point colour", [](PenScope& s) { s.pen->setPointColor(RGB(250, 150, 0)); }},
        {"colour band",
         [](PenScope& s) {
             auto* band = QCGetColorRangeFactory()->createColorRange();
             // The band has to overlap the samples, which peak at 80, or its colour would show
             // nowhere.
             band->setMin(60);
             band->setMax(100);
             band->getLineInfo().setColor(RGB(0, 0, 230));
             s.pen->getColorRanges()->add(band);
         }},
        {"steps", [](PenScope& s) { s.pen->setInterpolate(true); }},
        {"bars", [](PenScope& s) { s.pen->StorePlotType(TRENDBARPLOT); }},
    };
    for (const Change& c : changes) {
        PenScope cached;
        setUpPen(cached);
        cached.pen->setPlotMax(100);
        // This drawing gives the pen a walk to replay; without it the next one would be a first
        // walk and prove nothing.
        const QImage before = drawImage(cached);
        c.apply(cached);
        const QImage after = drawImage(cached);

        PenScope fresh;
        setUpPen(fresh);
        fresh.pen->setPlotMax(100);
        c.apply(fresh);
        const QImage expected = drawImage(fresh);
        // Guards the comparison below: if the change were invisible, a stale replay would match
        // the fresh pen too.
        EXPECT_NE(after, before) << c.what << " changes nothing visible";
        EXPECT_EQ(after, expected) << c.what;
    }
}

TEST(PenCache, ATargetOfAnotherResolutionIsWalkedAgain) {
    PenScope s;
    setUpPen(s);
    s.pen->setPlotMax(100);
    // Leaves a walk made for the MM_TEXT target, so that only the mapping differs in the next
    // drawing.
    drawImage(s);
    const QImage scaled = drawImage(s, MM_ANISOTROPIC);
    PenScope fresh;
    setUpPen(fresh);
    fresh.pen->setPlotMax(100);
    EXPECT_EQ(scaled, drawImage(fresh, MM_ANISOTROPIC));
}

} // namespace
