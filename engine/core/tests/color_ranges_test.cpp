/*
 * Pins how value bands colour a plotted line. The first tests treat ranges and their sorted
 * collection as plain data; the segment tests draw through drawSegment and probe single pixels.
 * Their shared fixture uses 5 pixels per unit of value, so a probed pixel can be turned back into
 * a value: y = 65 is value 7 when values are vertical. The probes stay close to the drawn line and
 * on a known side of a band's boundary.
 */
#include "draw_fixture.h"

#include "engine/core/color_ranges.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

#include <cmath>
#include <limits>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a new range with a count of 0; the collection it is added to takes the first reference.
CQCColorRange* band(double lo, double hi, COLORREF color) {
    return new CQCColorRange(lo, hi, CQCColor(color));
}

TEST(ColorRangeTest, ContainsTable) {
    struct Case {
        double min, max, value;
        bool inside;
    };
    // A band is open at Min and closed at Max, so 10 is outside (10, 20] and 20 is inside.
    // Adjacent bands therefore never share a value. Reversed and empty bands hold nothing, and
    // neither does any band hold NaN.
    const Case cases[] = {
        {10, 20, 10, false},   {10, 20, 20, true},  {10, 20, 15, true},
        {10, 20, 9.99, false}, {10, 20, 21, false}, {10, 20, kNaN, false},
        {20, 10, 15, false},   {5, 5, 5, false},    {-INFINITY, 0, -1e300, true},
    };
    for (const Case& c : cases) {
        CQCColorRange r(c.min, c.max, CQCColor(kRed));
        EXPECT_EQ(r.contains(c.value), c.inside) << c.min << " " << c.max << " " << c.value;
    }
}

TEST(ColorRangeTest, EqualityIgnoresMinAndSortingUsesIt) {
    // a and b differ just in Min, a and c just in colour, so each comparison below tests one
    // property.
    CQCColorRange a(0, 10, CQCColor(kRed)), b(5, 10, CQCColor(kRed)), c(0, 10, CQCColor(kBlue));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);

    CQCColorRanges ranges;
    // Added with Min 5, -3, 2 and expected back as -3, 2, 5; the null must not count.
    ranges.add(band(5, 10, kRed));
    ranges.add(band(-3, 0, kBlue));
    ranges.add(band(2, 4, kBlack));
    ranges.add(nullptr);
    ASSERT_EQ(ranges.getCount(), 3);
    EXPECT_EQ(ranges.getAt(0)->getMin(), -3);
    EXPECT_EQ(ranges.getAt(1)->getMin(), 2);
    EXPECT_EQ(ranges.getAt(2)->getMin(), 5);
    EXPECT_TRUE(ranges.contains(&a)); // same Max and style as (5, 10]
    EXPECT_FALSE(ranges.contains(&c));
    EXPECT_EQ(ranges.getAt(-1), nullptr);
    EXPECT_EQ(ranges.getAt(3), nullptr);
    EXPECT_FALSE(ranges.removeAt(-1));
    EXPECT_FALSE(ranges.removeAt(3));

    // This extra reference keeps the range alive through the removal, so that its count can be
    // read afterwards.
    CQCRefPtr<CQCColorRange> held(ranges.getAt(2));
    // Removal matches by equality, not by address: a is not in the collection, but the range (5,
    // 10] has its Max and style. The count of 1 that follows shows that the collection let go of
    // its own reference.
    EXPECT_TRUE(ranges.remove(&a));
    EXPECT_EQ(held->getRefCount(), 1);
    // No other range has Max 10 in red, so a second removal finds nothing.
    EXPECT_FALSE(ranges.remove(&a));
    EXPECT_TRUE(ranges.removeAt(0));
    EXPECT_EQ(ranges.getCount(), 1);
    ranges.removeAll();
    EXPECT_EQ(ranges.getCount(), 0);
}

TEST(ColorRangeTest, CopyTakesBoundsAndStyleButNoPen) {
    CQCColorRange a(1, 2, CQCColor(kRed));
    a.getLineInfo().setWidth(3);
    CQCColorRange b(a);
    EXPECT_EQ(b.getMin(), 1);
    EXPECT_EQ(b.getMax(), 2);
    EXPECT_EQ(b.getLineInfo(), a.getLineInfo());
    EXPECT_EQ(b.getLineInfo().getPen(), nullptr);
    CQCColorRange c;
    c = a;
    EXPECT_TRUE(c == a);
    EXPECT_EQ(c.getMin(), 1);
}

// Plot 0..100 in both directions, value v at y = 100 - 5v (valuesVertical) or x = 5v.
class SegmentTest : public EngineDrawTest {
protected:
    const CRect plot{0, 0, 100, 100};
    CQCLineInfo series{1, CQCLineInfo::Solid, kBlack};
    CQCColorRanges ranges;

    void vertical(double v1, double v2, POINT p1, POINT p2, bool plain = false) {
        // The 5.0 and 0.0 give the mapping y = 100 - 5v: value 0 lies at y = 100 and value 10 at y
        // = 50.
        ranges.drawSegment(&dc, v1, v2, p1, p2, series, 5.0, 0.0, plot, true, plain);
    }
};

TEST_F(SegmentTest, ACrossingSegmentChangesStyleAtTheBandBoundary) {
    ranges.add(band(10, 20, kRed));
    CPen* before = dc.GetCurrentPen();
    // Value 5 at (10, 75) to value 15 at (60, 25): value 10 lies at (35, 50).
    vertical(5, 15, {10, 75}, {60, 25});
    // drawSegment must leave the caller's pen selected, whatever pens it used for the pieces.
    EXPECT_EQ(dc.GetCurrentPen(), before);
    EXPECT_EQ(px(20, 65), kBlack);
    // On this line x + y = 85. The pixel at y = 51 is value 9.8, just below the band, and the one
    // at y = 49 is value 10.2, just inside it.
    EXPECT_EQ(px(34, 51), kBlack);
    EXPECT_EQ(px(36, 49), kRed);
    EXPECT_EQ(px(55, 30), kRed);
    EXPECT_FALSE(painted(60, 25)); // the end point is not painted
}

TEST_F(SegmentTest, BandBelowGivesItsStyleBelowAndSeriesStyleAbove) {
    ranges.add(band(0, 10, kBlue));
    // The second value is the smaller one, so the pieces must come out right for falling values
    // too: y = 65 is value 7, in the band, and y = 30 is value 14, above it.
    vertical(15, 5, {60, 25}, {10, 75}); // drawn downwards in value
    EXPECT_EQ(px(20, 65), kBlue);
    EXPECT_EQ(px(55, 30), kBlack);
}

TEST_F(SegmentTest, OutsideEveryBandOrNoBandsIsOneSeriesLine) {
    vertical(5, 15, {10, 75}, {60, 25});
    ranges.add(band(50, 60, kRed));
    vertical(5, 15, {10, 25}, {60, 75}); // values need not match the geometry
    EXPECT_EQ(px(20, 65), kBlack);
    EXPECT_EQ(px(20, 35), kBlack);
    // Scans the whole canvas, since a stray red piece could land away from the two probed pixels.
    int colored = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            colored += px(x, y) == kRed ? 1 : 0;
    EXPECT_EQ(colored, 0);
}

TEST_F(SegmentTest, FlatSegmentTakesTheFirstBandHoldingTheSecondValue) {
    ranges.add(band(0, 10, kRed));
    ranges.add(band(5, 20, kBlue)); // sorted after the first
    // Both ends have the same y, so there is no crossing to split at. The value 7 lies in both
    // bands, and red wins because its Min of 0 sorts first.
    vertical(0, 7, {10, 50}, {90, 50});
    EXPECT_EQ(px(50, 50), kRed);
    vertical(0, 15, {10, 60}, {90, 60});
    EXPECT_EQ(px(50, 60), kBlue);
    // The first value, 12, lies in the blue band but the second, 30, lies in none, so the series'
    // own colour is expected.
    vertical(12, 30, {10, 70}, {90, 70});
    EXPECT_EQ(px(50, 70), kBlack);
}

TEST_F(SegmentTest, PlainUsesThePenAlreadySelected) {
    // The band covers both values, so red would show if plain drawing looked at the bands.
    ranges.add(band(0, 100, kRed));
    CQCLineInfo caller(1, CQCLineInfo::Solid, kBlue);
    caller.selectInto(&dc);
    vertical(5, 15, {10, 75}, {60, 25}, true);
    caller.restore(&dc);
    EXPECT_EQ(px(20, 65), kBlue);
    EXPECT_EQ(px(55, 30), kBlue);
}

TEST_F(SegmentTest, TouchingABandAtOneEndChangesNothingVisible) {
    ranges.add(band(15, 30, kRed)); // hi equals Min: a zero-length piece at the end
    // Value 15 is the band's open end and so not part of it; the whole visible segment stays
    // black.
    vertical(5, 15, {10, 75}, {60, 25});
    EXPECT_EQ(px(59, 26), kBlack);
    int colored = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            colored += px(x, y) == kRed ? 1 : 0;
    // One red pixel is tolerated, for the zero-length piece.
    EXPECT_LE(colored, 1);
}

TEST_F(SegmentTest, HorizontalValueAxis) {
    ranges.add(band(10, 20, kRed));
    // Values grow to the right: value 5 at x = 25, value 15 at x = 75.
    ranges.drawSegment(&dc, 5, 15, {25, 80}, {75, 30}, series, 5.0, 0.0, plot, false, false);
    // Here x = 5v, so the band starts at x = 50: x = 35 is value 7, below it, and x = 60 is value
    // 12, inside.
    EXPECT_EQ(px(35, 70), kBlack);
    EXPECT_EQ(px(60, 45), kRed);
}

TEST_F(SegmentTest, OverlappingBandsEachMakeAPiece) {
    // Pieces are painted in order of Min, red before blue, and later ones cover earlier ones. That
    // is why value 11 ends up black although it lies in (6, 12].
    ranges.add(band(6, 12, kRed));
    ranges.add(band(8, 10, kBlue));
    // Vertical line x = 50 from value 0 (y 99) to value 18 (y 10). Red runs y 70 -> 40, then the
    // series' pen runs back from 40 to the blue piece's start at 60 over the red, blue 60 -> 50, and
    // the series' pen goes on from 50 to the end.
    vertical(0, 18, {50, 99}, {50, 10});
    EXPECT_EQ(px(50, 90), kBlack); // value 1.8
    EXPECT_EQ(px(50, 65), kRed);   // value 7
    EXPECT_EQ(px(50, 55), kBlue);  // value 9
    EXPECT_EQ(px(50, 45), kBlack); // value 11: red, then drawn over
    EXPECT_EQ(px(50, 20), kBlack); // value 16
    EXPECT_FALSE(painted(50, 10));
}

TEST_F(SegmentTest, NonFiniteValuesDoNotBreakDrawing) {
    ranges.add(band(-INFINITY, 10, kRed));
    // The three calls cover a NaN end, an infinite end against a band with an infinite Min, and
    // two infinite ends. The test passes once they return; no pixel is checked.
    vertical(kNaN, 5, {10, 10}, {90, 90});
    vertical(-INFINITY, 5, {10, 90}, {90, 10});
    vertical(INFINITY, -INFINITY, {10, 20}, {90, 30});
    SUCCEED();
}

} // namespace
