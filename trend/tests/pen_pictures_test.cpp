// Pens as an operator sees them, saved as PNGs and checked by their pixels: a line pen styled by its
// quality set with colour bands, a step pen, a bar pen; and the data tip of a drawn subgroup.
#include "pen_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "trend/pen_drawing.h"
#include "trend/qual_set.h"

#include <cmath>
#include <set>

using namespace pen_test;
using graph_test::Canvas;

namespace {

constexpr COLORREF kPen = RGB(200, 0, 0);
constexpr COLORREF kBand = RGB(0, 0, 230);
constexpr COLORREF kUncertain = RGB(0, 170, 0);

// The quality code 0x40 is "uncertain": dashed green; others have no entry.
CQualSet* uncertainSet(CQCMLStrings* strings) {
    auto* set = new CQualSet(u"Plant");
    EXPECT_TRUE(
        set->AddEntry(new CQualEntry(u"Uncertain", u"0x000000C0,0x00000040,0,43520,Uncertain", strings)));
    return set;
}

// 120 samples of a slow wave between 20 and 80, the ones from 40 to 70 of quality 0x40; the set gives
// each point its line style and colour, as the pen does when samples arrive.
std::vector<Sample> qualitySamples(const CQualSet& set) {
    std::vector<Sample> samples;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 120; ++i) {
        Sample s{50 + 30 * std::sin(2 * pi * i / 60.0)};
        s.code = i >= 40 && i < 70 ? 0x40 : 0xC0;
        bool noColor = true;
        LONG color = -1;
        s.qualityStyle = set.Lookup(static_cast<DWORD>(s.code), 0, &noColor, &color);
        if (!noColor || set.Match(static_cast<DWORD>(s.code))) {
            s.attributes = set.Match(static_cast<DWORD>(s.code)) ? 4 : 0;
            s.qualityColor = color;
        }
        samples.push_back(s);
    }
    return samples;
}

class PenPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pen()->setColor(kPen);
        pen()->getLineInfo().setWidth(2);
        pen()->getDuration() = CQCDuration(120, QCDurationSeconds);
        pen()->SetPointType(0);
        auto* band = QCGetColorRangeFactory()->createColorRange();
        band->setMin(70);
        band->setMax(100);
        band->getLineInfo().setColor(kBand);
        band->getLineInfo().setWidth(2);
        pen()->getColorRanges()->add(band);
    }
    CSeries* pen() { return scope.pen.get(); }
    QImage drawn(const char* png, double lo = 0, double hi = 100) {
        Canvas canvas;
        scope.draw(&canvas.dc, lo, hi);
        QImage image = canvas.bmp.image();
        image.save(QString::fromStdString(artifact(png)));
        return image;
    }
    // The plot band of the values above 70 (y above the line of 70).
    CRect aboveSeventy() const {
        const CRect& r = scope.graph.plot;
        return CRect(r.left, r.top, r.right, r.bottom - static_cast<LONG>(0.7 * r.Height()));
    }
    CRect belowSeventy() const {
        const CRect& r = scope.graph.plot;
        return CRect(r.left, r.bottom - static_cast<LONG>(0.7 * r.Height()) + 2, r.right, r.bottom);
    }
    PenScope scope;
    CQCMLStrings strings{CString(u"{}")};
};

TEST_F(PenPicturesTest, QualitySetLinePenWithColourBands) {
    std::unique_ptr<CQualSet> set(uncertainSet(&strings));
    scope.fill(qualitySamples(*set));

    // Bands off: the uncertain stretch in its entry's green, the rest in the pen's red; no band colour.
    pen()->setUseColorRanges(false);
    QImage image = drawn("pen_quality_set_line.png");
    const CRect plot = scope.graph.plot;
    EXPECT_GT(countColour(image, plot, kUncertain), 100);
    EXPECT_GT(countColour(image, plot, kPen), 300);
    EXPECT_EQ(countColour(image, plot, kBand), 0);
    // The green stretch runs from sample 70 (49 s before the leading edge; the segment into the first
    // uncertain sample takes its style) back to sample 40 (79 s).
    const double hs = pen()->getExtentX();
    const CRect stretch(QCPixel(plot.right - 80 * hs), plot.top, QCPixel(plot.right - 48 * hs), plot.bottom);
    EXPECT_EQ(countColour(image, plot, kUncertain), countColour(image, stretch, kUncertain));

    // Bands on: what lies above 70 is drawn in the band's blue, nothing below it.
    pen()->setUseColorRanges(true);
    image = drawn("pen_quality_set_line_bands.png");
    EXPECT_GT(countColour(image, aboveSeventy(), kBand), 100);
    EXPECT_EQ(countColour(image, belowSeventy(), kBand), 0);
    EXPECT_GT(countColour(image, belowSeventy(), kPen), 300);
    EXPECT_EQ(pen()->GetStatus(), CString(u"OK, 120 points"));
}

TEST_F(PenPicturesTest, StepPenHoldsEachValueUntilTheNext) {
    pen()->setUseColorRanges(false);
    pen()->setInterpolate(true);
    pen()->setInterpolationStyle(TRENDTRAILING_EDGE);
    pen()->getDuration() = CQCDuration(10, QCDurationSeconds);
    scope.fillValues({20, 20, 60, 60, 30, 30, 80, 80, 40, 40, 40});
    QImage image = drawn("pen_step.png");
    // Every segment is horizontal or vertical: no ink off the steps' rows and columns.
    std::set<LONG> rows, columns;
    for (int i = 0; i < scope.subgroups()->getCount(); ++i) {
        const CPoint p = scope.subgroups()->getSubgroup(i)->getPosition();
        for (int d = -1; d <= 1; ++d) {
            rows.insert(p.y + d);
            columns.insert(p.x + d);
        }
    }
    int onSteps = 0, offSteps = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (qRgb(200, 0, 0) & 0xFFFFFF))
                (rows.count(y) || columns.count(x) ? onSteps : offSteps)++;
    EXPECT_GT(onSteps, 1000);
    EXPECT_EQ(offSteps, 0);
    // Walking newest first, the trailing edge holds the newer value back to the older sample's time:
    // the riser between 20 and 60 stands at the time of the older 20.
    const CPoint at60 = scope.subgroups()->getSubgroup(2)->getPosition();
    const CPoint at20 = scope.subgroups()->getSubgroup(1)->getPosition();
    EXPECT_GT(countColour(image, CRect(at20.x - 1, at60.y + 5, at20.x + 2, at20.y - 5), kPen), 10);
    EXPECT_EQ(countColour(image, CRect(at60.x - 1, at60.y + 5, at60.x + 2, at20.y - 5), kPen), 0);
}

TEST_F(PenPicturesTest, BarPenInItsColourWithBandsAndExcludedBars) {
    constexpr COLORREF kExcluded = RGB(120, 120, 120);
    pen()->setUseColorRanges(true);
    pen()->StorePlotType(TRENDBARPLOT);
    pen()->SetNoCalcBrushColor(static_cast<LONG>(kExcluded));
    pen()->getDuration() = CQCDuration(12, QCDurationSeconds);
    scope.fill({{30}, {50}, {90}, {40, 1}, {75}, {60}, {20}, {85}, {55}, {45}, {65}, {35}});
    QImage image = drawn("pen_bars.png");
    // The newest bar starts at the leading edge and is clipped away; the others stand left of it.
    EXPECT_TRUE(scope.subgroups()->getSubgroup(11)->getRect().IsRectEmpty());
    for (int i = 0; i < 11; ++i) {
        CRect bar = scope.subgroups()->getSubgroup(i)->getRect();
        ASSERT_FALSE(bar.IsRectEmpty()) << i;
        bar.DeflateRect(2, 2);
        const double v = scope.subgroups()->getTrendSubgroup(i)->getValue();
        const COLORREF expected = i == 3 ? kExcluded : (v > 70 ? kBand : kPen);
        EXPECT_GT(countColour(image, bar, expected), bar.Width() * bar.Height() / 2) << i;
        // A bar reaches from its value down to the bottom of the plot.
        EXPECT_EQ(scope.subgroups()->getSubgroup(i)->getRect().bottom, scope.graph.plot.bottom);
    }
}

TEST_F(PenPicturesTest, DataTipOfTheSubgroupUnderTheMouse) {
    pen()->getDuration() = CQCDuration(10, QCDurationSeconds);
    pen()->getXAxis()->setShowDatesInGMT(true);
    scope.fill({{12.5}, {14.25, 1}, {16}});
    drawn("pen_tip.png");
    const CPoint at = scope.subgroups()->getSubgroup(1)->getPosition();
    const CString tip = scope.subgroups()->getToolTip(at);
    const std::u16string text(static_cast<LPCTSTR>(tip));
    EXPECT_EQ(text.substr(0, text.find(u'\n')), u"Pen = Pen 1");
    EXPECT_NE(text.find(u"Value = 14.2500"), std::u16string::npos);
    EXPECT_NE(text.find(u"Quality = Bad"), std::u16string::npos);
    EXPECT_NE(text.find(u"*\n"), std::u16string::npos); // the time shown in GMT
    EXPECT_EQ(text.back(), u'd');                       // no newline after the last line
    EXPECT_EQ(scope.subgroups()->getToolTip(POINT{0, 0}), CString());
    // The statistics were recomputed for the tip.
    EXPECT_DOUBLE_EQ(pen()->GetMaximum(), 16);
}

} // namespace
