/*
 * Checks the time series X axis from its numbers down to its pixels. calcIntervals() turns the
 * range and the tick counts into a major and a minor interval, buildTickLabels() walks the range
 * with them and gives one text per tick, empty for a minor one, and draw() spreads those ticks
 * evenly over the bounds. The range is held twice, as point numbers and as dates, and the display
 * type decides which of them the labels use. Range, intervals and bounds therefore have to be set
 * before drawing. The persistence tests write one axis to a property tree and read it into
 * another.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/tests/zone_guard.h"
#include "engine/core/value_format.h"
#include "engine/graph/tests/axes_fixture.h"
#include "engine/graph/time_series_x_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zone_test;

namespace {

// The axis takes these times as UTC: it shows them unchanged when dates are in GMT and converts
// them to the local zone otherwise.
CQCDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return CQCDateTime(y, mo, d, h, mi, s, ms);
}

// Keeps the empty texts, since they stand for minor ticks and their number and place are part of
// what is checked.
std::vector<std::string> labelsOf(CQCTimeSeriesXAxis& axis) {
    std::vector<CString> labels;
    axis.buildTickLabels(labels);
    std::vector<std::string> out;
    for (const CString& l : labels)
        out.push_back(u8(l));
    return out;
}

using Labels = std::vector<std::string>;

} // namespace

TEST(TimeAxis, Defaults) {
    CQCTimeSeriesXAxis axis;
    EXPECT_EQ(axis.getPosition(), 3);
    EXPECT_TRUE(axis.isHorizontal());
    EXPECT_EQ(axis.getDisplayType(), 0);
    EXPECT_EQ(axis.getDateFormat().getId(), 12);
    // Start is the larger number by default and so the newest point. The label lists still begin
    // at the lower end.
    EXPECT_EQ(axis.getStart(), 200.0);
    EXPECT_EQ(axis.getEnd(), 100.0);
    EXPECT_EQ(axis.getMajorInterval(), 1.0);
    EXPECT_EQ(axis.getMinorInterval(), 1.0);
    EXPECT_EQ(axis.getRealtimeIncrement(), 1);
    EXPECT_FALSE(axis.getFlowsLeftOrUp());
    EXPECT_FALSE(axis.getShowDatesInGMT());
    // Compared with == inside EXPECT_TRUE, which needs no way to print a duration. The three date
    // intervals all start out at six minutes.
    EXPECT_TRUE(axis.getMajorIntervalDuration() == CQCDuration(360, QCDurationSeconds));
    EXPECT_TRUE(axis.getMinorIntervalDuration() == CQCDuration(360, QCDurationSeconds));
    EXPECT_TRUE(axis.getRealtimeDateIncrement() == CQCDuration(360, QCDurationSeconds));
    EXPECT_TRUE(axis.getStartDate().getDate().isNull());
}

TEST(TimeAxis, CalcIntervals) {
    // Major is the span divided by the major ticks less one, minor is major divided by the minor
    // ticks plus one. For 200 to 100 with 3 and 1 ticks that is 100 / 2 = 50 and 50 / 2 = 25.
    // Point-number majors are whole, so a span of 7 gives 7 / 2 = 3, while the minor interval
    // keeps its fraction: 1.5.
    struct Case {
        double start, end;
        int16_t majorTicks, minorTicks;
        double major, minor;
    } cases[] = {
        {200, 100, 3, 1, 50, 25},
        {100, 200, 3, 1, 50, 25},  // the span's size counts
        {200, 100, 0, 1, 100, 50}, // fewer than two major ticks count as two
        {107, 100, 3, 1, 3, 1.5},  // whole point numbers between major ticks
        {12.9, 0.2, 3, 1, 6, 3},   // the span is truncated first: 12
        {100, 100, 3, 1, 0, 0},    // empty range
        {101, 100, 3, 0, 0, 0},
        {5e12, 0, 2, 1, 2147483647, 1073741823.5}, // a span beyond 32 bits saturates
    };
    // A new axis for each case, so no interval is left over from the one before.
    for (const Case& c : cases) {
        CQCTimeSeriesXAxis axis;
        axis.setStart(c.start);
        axis.setEnd(c.end);
        axis.setMajorTickMarks(c.majorTicks);
        axis.setMinorTickMarks(c.minorTicks);
        axis.calcIntervals();
        EXPECT_DOUBLE_EQ(axis.getMajorInterval(), c.major) << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ(axis.getMinorInterval(), c.minor) << c.start << " " << c.end;
    }

    // The same formula in whole milliseconds: one hour is 3600000, halved to 1800000 and again to
    // 900000. Both divisions drop the remainder, so 7 ms gives 3 and then 1. With -1 minor ticks
    // the divisor is 0 and the interval becomes 0; with -5 it is -4, which gives -450000.
    struct DateCase {
        CQCDateTime start, end;
        int16_t majorTicks, minorTicks;
        int64_t major, minor; // milliseconds
    } dateCases[] = {
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), 3, 1, 1800000, 900000},
        {dt(2024, 5, 1, 10), dt(2024, 5, 1, 11), 3, 1, 1800000, 900000}, // reversed: the size counts
        // One year: about 91 days between minor ticks, more than 32 bits of milliseconds.
        {dt(2024, 1, 1), dt(2023, 1, 1), 3, 1, 15768000000, 7884000000},
        {dt(2024, 5, 1, 10, 0, 0, 7), dt(2024, 5, 1, 10), 3, 1, 3, 1},
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), 3, -1, 1800000, 0}, // no minor ticks
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), 3, -5, 1800000, -450000},
    };
    for (const DateCase& c : dateCases) {
        CQCTimeSeriesXAxis axis;
        axis.setStartDate(c.start);
        axis.setEndDate(c.end);
        axis.setMajorTickMarks(c.majorTicks);
        axis.setMinorTickMarks(c.minorTicks);
        axis.calcIntervals();
        // The durations are compared as lengths, and the count is printed on failure because a
        // duration cannot be streamed directly.
        EXPECT_TRUE(axis.getMajorIntervalDuration() == CQCDuration(c.major, QCDurationMilliseconds))
            << axis.getMajorIntervalDuration().getCount();
        EXPECT_TRUE(axis.getMinorIntervalDuration() == CQCDuration(c.minor, QCDurationMilliseconds))
            << axis.getMinorIntervalDuration().getCount();
    }
    // MinorTickMarks -1 makes the point-number minor interval infinite.
    CQCTimeSeriesXAxis axis;
    // The divisor is -1 + 1 = 0, and in floating point 50 / 0 is infinity. The date intervals
    // above give 0 for the same setting.
    axis.setMinorTickMarks(-1);
    axis.calcIntervals();
    EXPECT_TRUE(std::isinf(axis.getMinorInterval()));
}

TEST(TimeAxis, IndexLabels) {
    const double inf = INFINITY;
    // The walk goes from the lower end up, and the upper end closes the list even after a short
    // last step: 30 and 10 over 100 to 200 give 190 and then 200. An infinite minor interval is
    // longer than the major one and is swapped in, so the old major of 50 leaves one empty tick at
    // 150. A negative major gives no labels at all, although the minor one is longer.
    struct Case {
        double start, end, major, minor;
        bool showMajor, showMinor;
        Labels labels;
    } cases[] = {
        {200, 100, 50, 25, true, true, {"100", "", "150", "", "200"}},
        {100, 200, 50, 25, true, true, {"100", "", "150", "", "200"}},
        {200, 100, 25, 50, true, true, {"100", "", "150", "", "200"}}, // minor above major: swapped
        {200, 100, 50, 25, true, false, {"100", "150", "200"}},
        {200, 100, 50, -1, true, true, {"100", "150", "200"}},
        {200, 100, 50, 50, true, true, {"100", "150", "200"}}, // equal: no minor ticks
        {200, 100, 50, inf, true, true, {"100", "", "200"}},   // MinorTickMarks -1
        {200, 100, 30, 10, true, true, {"100", "", "", "130", "", "", "160", "", "", "190", "200"}},
        {3, 0, 0, 0, true, true, {"0", "1", "2", "3"}}, // 0 becomes 1
        {10.7, 0, 5, 5, true, true, {"0", "5", "10"}},  // the far end truncated
        {3, 1.6, 0.5, 0.5, true, true, {"2", "3"}},     // texts are unique
        {1.4, 1.2, 1, 1, true, true, {"1"}},
        {150, 150, 50, 25, true, true, {}},
        {200, 100, -1, 25, true, true, {}},
        {200, 100, 50, 25, false, true, {}},
    };
    // The intervals are set directly and calcIntervals() is not called, so the list is tested with
    // values the calculation would never give.
    for (const Case& c : cases) {
        CQCTimeSeriesXAxis axis;
        axis.setStart(c.start);
        axis.setEnd(c.end);
        axis.setMajorInterval(c.major);
        axis.setMinorInterval(c.minor);
        axis.setShowMajorInterval(c.showMajor);
        axis.setShowMinorInterval(c.showMinor);
        EXPECT_EQ(labelsOf(axis), c.labels) << c.start << " " << c.end << " " << c.major << " " << c.minor;
    }
    // The worked example through calcIntervals.
    CQCTimeSeriesXAxis axis;
    // Replaces the starting intervals of 1 by 50 and 25, using the default range and tick counts.
    axis.calcIntervals();
    EXPECT_EQ(labelsOf(axis), (Labels{"100", "", "150", "", "200"}));
    // A tiny interval against a huge range ends in a bounded list.
    axis.setStart(1e300);
    axis.setEnd(0);
    axis.setMajorInterval(1);
    axis.setMinorInterval(0.5);
    // Adding 1 to reach 1e300 would never end in practice, so the check is for a cap: 100000 ticks
    // plus the label of the far end.
    std::vector<CString> labels;
    axis.buildTickLabels(labels);
    EXPECT_LE(labels.size(), 100001u);
}

TEST(TimeAxis, TimeLabels) {
    // A zero interval. As a minor it means no minor ticks, as a major it leaves the list empty.
    const CQCDuration none(0, QCDurationMilliseconds);
    auto ms = [](int64_t n) { return CQCDuration(n, QCDurationMilliseconds); };
    auto minutes = [](int64_t n) { return CQCDuration(n, QCDurationMinutes); };
    // Two rules decide the end of the list. With 22 minutes the tick after 10:44 would be 11:06,
    // so 11:00 takes its place, and 10:44 stays because it is 16 minutes away, more than half an
    // interval. With 28 minutes the tick at 10:56 is only 4 minutes from the end, less than 14,
    // and is dropped. Months and years are stepped by the calendar, so the 15th stays the 15th
    // whatever the month's length.
    struct Case {
        CQCDateTime start, end;
        CQCDuration major, minor;
        bool showMinor;
        int format;
        Labels labels;
    } cases[] = {
        // One hour with 30-minute majors and 15-minute minors.
        {dt(2024, 5, 1, 11),
         dt(2024, 5, 1, 10),
         ms(1800000),
         ms(900000),
         true,
         1,
         {"10:00:00", "", "10:30:00", "", "11:00:00"}},
        {dt(2024, 5, 1, 10),
         dt(2024, 5, 1, 11),
         ms(1800000),
         ms(900000),
         true,
         1,
         {"10:00:00", "", "10:30:00", "", "11:00:00"}},
        // Minor longer than major: swapped.
        {dt(2024, 5, 1, 11),
         dt(2024, 5, 1, 10),
         minutes(15),
         minutes(30),
         true,
         1,
         {"10:00:00", "", "10:30:00", "", "11:00:00"}},
        // The last interval may be shorter: it ends at the end of the range.
        {dt(2024, 5, 1, 11),
         dt(2024, 5, 1, 10),
         minutes(22),
         none,
         true,
         3,
         {"10:00", "10:22", "10:44", "11:00"}},
        // A major tick closer to the end than half an interval gives way to the end.
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), minutes(28), none, false, 3, {"10:00", "10:28", "11:00"}},
        // Month and year boundaries.
        {dt(2024, 2, 1, 1),
         dt(2024, 1, 31, 23),
         minutes(60),
         none,
         false,
         8,
         {"01/31/2024 23:00:00", "02/01/2024 00:00:00", "02/01/2024 01:00:00"}},
        {dt(2024, 1, 1, 1),
         dt(2023, 12, 31, 23),
         minutes(60),
         minutes(30),
         true,
         8,
         {"12/31/2023 23:00:00", "", "01/01/2024 00:00:00", "", "01/01/2024 01:00:00"}},
        {dt(2024, 3, 1, 12),
         dt(2024, 2, 28, 12),
         CQCDuration(1, QCDurationDays),
         none,
         false,
         0,
         {"02/28/2024", "02/29/2024", "03/01/2024"}},
        {dt(2024, 3, 15),
         dt(2023, 11, 15),
         CQCDuration(1, QCDurationMonths),
         CQCDuration(1, QCDurationMonths),
         true,
         0,
         {"11/15/2023", "12/15/2023", "01/15/2024", "02/15/2024", "03/15/2024"}},
        {dt(2001, 1, 1),
         dt(1999, 1, 1),
         CQCDuration(1, QCDurationYears),
         none,
         false,
         7,
         {"01/01/99\n00:00:00", "01/01/00\n00:00:00", "01/01/01\n00:00:00"}},
        // Empty lists.
        {dt(2024, 5, 1, 10), dt(2024, 5, 1, 10), minutes(1), none, false, 1, {}},
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), none, none, true, 1, {}},
        {dt(2024, 5, 1, 11), dt(2024, 5, 1, 10), ms(-5), ms(-10), true, 1, {}},
    };
    for (const Case& c : cases) {
        CQCTimeSeriesXAxis axis;
        axis.setDisplayType(1);
        // Keeps the expected texts independent of the time zone of the machine running the test.
        axis.setShowDatesInGMT(true);
        axis.getDateFormat().setId(c.format);
        axis.setStartDate(c.start);
        axis.setEndDate(c.end);
        axis.setMajorIntervalDuration(c.major);
        axis.setMinorIntervalDuration(c.minor);
        axis.setShowMinorInterval(c.showMinor);
        EXPECT_EQ(labelsOf(axis), c.labels) << u8(FormatDateTime(c.start)) << " / " << c.major.getCount();
    }
}

TEST(TimeAxis, TimeLabelLimitsAndSwitches) {
    CQCTimeSeriesXAxis axis;
    axis.setDisplayType(1);
    axis.setShowDatesInGMT(true);
    axis.getDateFormat().setId(2);
    axis.setEndDate(dt(2024, 5, 1, 10));
    axis.setStartDate(dt(2024, 5, 1, 11));
    // At most 250 major passes, then the end. (A longer minor interval would be swapped in.)
    axis.setMajorIntervalDuration(CQCDuration(1, QCDurationMilliseconds));
    axis.setMinorIntervalDuration(CQCDuration(0, QCDurationMilliseconds));
    axis.setShowMinorInterval(false);
    Labels labels = labelsOf(axis);
    // The passes start at 0 to 249 milliseconds past ten, which makes 250 labels, and the end of
    // the range is added as the last one.
    ASSERT_EQ(labels.size(), 251u);
    EXPECT_EQ(labels[249], "10:00:00:249");
    EXPECT_EQ(labels[250], "11:00:00:000");
    // At most 50 minor ticks per major pass.
    axis.setMajorIntervalDuration(CQCDuration(30, QCDurationMinutes));
    axis.setMinorIntervalDuration(CQCDuration(1, QCDurationMilliseconds));
    axis.setShowMinorInterval(true);
    labels = labelsOf(axis);
    // Each of the two passes gives one major tick and 50 minor ones, so the major texts sit at 0,
    // 51 and 102. The full half hour would hold 1799999 minor ticks.
    ASSERT_EQ(labels.size(), 2u + 50u + 50u + 1u);
    EXPECT_EQ(labels[0], "10:00:00:000");
    EXPECT_EQ(labels[51], "10:30:00:000");
    EXPECT_EQ(labels[102], "11:00:00:000");
    // No major ticks: no labels at all; DisplayType 5 builds time labels too.
    axis.setShowMajorInterval(false);
    // Minor ticks exist only between major ones, so they disappear too although they are still
    // switched on.
    EXPECT_TRUE(labelsOf(axis).empty());
    axis.setShowMajorInterval(true);
    axis.setShowMinorInterval(false);
    axis.setDisplayType(5);
    EXPECT_EQ(labelsOf(axis), (Labels{"10:00:00:000", "10:30:00:000", "11:00:00:000"}));
    // A unit the duration arithmetic does not know stays bounded.
    axis.setMajorIntervalDuration(CQCDuration(1, 99));
    // No step can be made with such a unit, so only the two ends of the range are left.
    EXPECT_EQ(labelsOf(axis), (Labels{"10:00:00:000", "11:00:00:000"}));
}

// Ticks are stepped in UTC and converted only when the text is made. The steps therefore stay even
// across a clock change, and only the labels jump or repeat.
TEST(TimeAxis, LocalLabelsAcrossDaylightSavingChanges) {
    // Without the zone's data the conversion would give other hours, and the test would fail for a
    // reason that has nothing to do with the axis.
    if (!haveZone("Europe/Berlin")) GTEST_SKIP() << "time zone Europe/Berlin is not installed";
    ZoneGuard zone("Europe/Berlin");
    CQCTimeSeriesXAxis axis;
    axis.setDisplayType(1);
    axis.getDateFormat().setId(1);
    axis.setShowMinorInterval(false);
    axis.setMajorIntervalDuration(CQCDuration(30, QCDurationMinutes));
    // Spring: 01:00 UTC is 03:00 CEST; the local hour 02 never happens.
    axis.setEndDate(dt(2024, 3, 31, 0));
    // Two hours in UTC with half-hour ticks make five labels: 00:30 UTC still reads 01:30, and the
    // next tick at 01:00 UTC already reads 03:00.
    axis.setStartDate(dt(2024, 3, 31, 2));
    EXPECT_EQ(labelsOf(axis), (Labels{"01:00:00", "01:30:00", "03:00:00", "03:30:00", "04:00:00"}));
    // Autumn: the local hour 02 happens twice; equal texts of different instants are all kept.
    axis.setEndDate(dt(2024, 10, 27, 0));
    // 00:00 UTC is 02:00 in summer time and 01:00 UTC is 02:00 in winter time. Dropping repeated
    // texts, as the index labels do, would lose two ticks here.
    axis.setStartDate(dt(2024, 10, 27, 2));
    EXPECT_EQ(labelsOf(axis), (Labels{"02:00:00", "02:30:00", "02:00:00", "02:30:00", "03:00:00"}));
    // In GMT the stored times are shown.
    axis.setShowDatesInGMT(true);
    // Still the autumn range from above; only the conversion is switched off.
    EXPECT_EQ(labelsOf(axis), (Labels{"00:00:00", "00:30:00", "01:00:00", "01:30:00", "02:00:00"}));
    // Local midnight at a year boundary in winter: 23:00 UTC.
    axis.setShowDatesInGMT(false);
    axis.getDateFormat().setId(8);
    axis.setMajorIntervalDuration(CQCDuration(60, QCDurationMinutes));
    axis.setEndDate(dt(2023, 12, 31, 22));
    axis.setStartDate(dt(2024, 1, 1, 0));
    // 22:00 UTC on the last day of the year is 23:00 local time, so the year changes at the second
    // tick and not at the third.
    EXPECT_EQ(labelsOf(axis), (Labels{"12/31/2023 23:00:00", "01/01/2024 00:00:00", "01/01/2024 01:00:00"}));
}

TEST(TimeAxis, PixelMapping) {
    CQCTimeSeriesXAxis axis;
    axis.getBounds() = CRect(10, 0, 210, 30);
    axis.setStart(100);
    axis.setScale(2.0);
    EXPECT_EQ(axis.valueToPixel(100), 10);
    // The pixel is the left edge plus the distance from start times the scale: 10 + 50.7 * 2 =
    // 111.4, cut to 111.
    EXPECT_EQ(axis.valueToPixel(150.7), 111);
    // 10 - 5.8 * 2 = -1.6. Rounding down would give -2.
    EXPECT_EQ(axis.valueToPixel(94.2), -1); // truncated toward zero
    // Limited before it becomes an integer, since converting a double that does not fit is
    // undefined in C++.
    EXPECT_EQ(axis.valueToPixel(1e300), vodid::kCoordinateLimit);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(1), 10);
    // These results follow left + (pixel - 1) * scale, so 10 + 50 * 2 = 110. Start does not enter
    // into it.
    EXPECT_DOUBLE_EQ(axis.pixelToValue(51), 110);
    EXPECT_DOUBLE_EQ(axis.pixelToValue(0), 8);
}

// The values written here differ from the axis's defaults, so a key that is not written or not
// read shows up as a default in the second axis.
TEST(TimeAxis, PersistenceRoundTrip) {
    CQCTimeSeriesXAxis a;
    a.setLabel(CString(u"Time"));
    a.setPosition(2);
    a.setStart(5000);
    a.setEnd(-20);
    a.setMajorInterval(250);
    a.setMinorInterval(50);
    // Carries milliseconds, which a date stored to the second would lose.
    a.setStartDate(dt(2024, 3, 31, 1, 2, 3, 456));
    a.setEndDate(dt(1999, 12, 31, 23, 59, 59, 999));
    a.setMajorIntervalDuration(CQCDuration(15, QCDurationMinutes));
    a.setMinorIntervalDuration(CQCDuration(3, QCDurationMonths));
    // Changes the duration in place through the reference the getter returns.
    a.getRealtimeDateIncrement().assign(CQCDuration(7, QCDurationDays));
    a.setRealtimeIncrement(-3);
    a.setShowDatesInGMT(true);
    a.setDisplayType(1);
    a.getDateFormat().setId(4);
    a.setFlowsLeftOrUp(true);

    CQCPropertyNode node(CString(u"XAxis"));
    a.writeProperties(&node);
    const char* tail[] = {"End",
                          "Start",
                          "EndDate",
                          "StartDate",
                          "MajorInterval",
                          "MinorInterval",
                          "MajorIntervalDateType",
                          "MajorIntervalDateLen",
                          "MinorIntervalDateType",
                          "MinorIntervalDateLen",
                          "RealtimeDateIncrementType",
                          "RealtimeDateIncrementLen",
                          "RealtimeIncrement",
                          "ShowDatesInGMT",
                          "DisplayType"};
    // The first ten pairs come before the axis's own fifteen. The exact count guards against an
    // added key that would shift the names compared below.
    ASSERT_EQ(node.getPairCount(), 10 + 15);
    // Checks the order as well as the names, because the pairs are fetched by position.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(u8(node.getPair(10 + i)->getName()), tail[i]);
    ASSERT_EQ(node.getChildCount(), 3);
    EXPECT_EQ(u8(node.getChild(2)->getName()), "DateFormat");

    CQCTimeSeriesXAxis b;
    b.readProperties(&node);
    EXPECT_EQ(u8(b.getLabel(true)), "Time");
    EXPECT_EQ(b.getPosition(), 2);
    EXPECT_EQ(b.getStart(), 5000);
    EXPECT_EQ(b.getEnd(), -20);
    EXPECT_EQ(b.getMajorInterval(), 250);
    EXPECT_EQ(b.getMinorInterval(), 50);
    EXPECT_TRUE(b.getStartDate() == a.getStartDate());
    EXPECT_TRUE(b.getEndDate() == a.getEndDate());
    EXPECT_TRUE(b.getMajorIntervalDuration() == CQCDuration(15, QCDurationMinutes));
    EXPECT_TRUE(b.getMinorIntervalDuration() == CQCDuration(3, QCDurationMonths));
    EXPECT_TRUE(b.getRealtimeDateIncrement() == CQCDuration(7, QCDurationDays));
    EXPECT_EQ(b.getRealtimeIncrement(), -3);
    EXPECT_TRUE(b.getShowDatesInGMT());
    EXPECT_EQ(b.getDisplayType(), 1);
    EXPECT_EQ(b.getDateFormat().getId(), 4);
    EXPECT_FALSE(b.getFlowsLeftOrUp()); // not persisted
}

TEST(TimeAxis, ReadingWholeNumbersAndBadValues) {
    CQCPropertyNode node;
    // A fraction is cut to 12 whether it is stored as a number or, as in the next line, as text.
    node.addPair(new CQCPropertyValuePair(CString(u"Start"), 12.75));
    node.addPair(new CQCPropertyValuePair(CString(u"MajorInterval"), CString(u"12.75")));
    node.addPair(new CQCPropertyValuePair(CString(u"displaytype"), CString(u"65537"))); // low 16 bits: 1
    node.addPair(new CQCPropertyValuePair(CString(u"MajorIntervalDateLen"), CString(u"-7")));
    node.addPair(new CQCPropertyValuePair(CString(u"End"), CString(u"")));
    auto* format = new CQCPropertyNode(CString(u"DateFormat"));
    format->addPair(new CQCPropertyValuePair(CString(u"Type"), 77));
    node.addChild(format);
    CQCTimeSeriesXAxis axis;
    // Set to something other than the default 12, so that the last check can tell a kept format
    // from a reset one.
    axis.getDateFormat().setId(3);
    axis.readProperties(&node);
    EXPECT_EQ(axis.getStart(), 12);
    EXPECT_EQ(axis.getMajorInterval(), 12);
    EXPECT_EQ(axis.getEnd(), 100); // empty: unchanged
    EXPECT_EQ(axis.getDisplayType(), 1);
    EXPECT_EQ(axis.getMajorIntervalDuration().getCount(), -7);
    EXPECT_EQ(axis.getDateFormat().getId(), 3); // no such format: kept
    // The negative interval gives way to the longer minor one (360 seconds).
    axis.setStartDate(dt(2024, 1, 1, 1));
    axis.setEndDate(dt(2024, 1, 1));
    // One hour in steps of 360 seconds is ten intervals and so eleven labels. The -7 has become
    // the minor interval and adds no ticks. Only the number is checked, because the texts depend
    // on the machine's zone.
    EXPECT_EQ(labelsOf(axis).size(), 11u);
    // A long duration is written in seconds and reads back as the same length.
    CQCTimeSeriesXAxis big;
    // Five billion milliseconds do not fit in 32 bits, but the same length in seconds, 5000000,
    // does.
    big.setMajorIntervalDuration(CQCDuration(int64_t(5000000000), QCDurationMilliseconds));
    CQCPropertyNode out;
    big.writeProperties(&out);
    CQCTimeSeriesXAxis back;
    back.readProperties(&out);
    EXPECT_EQ(back.getMajorIntervalDuration().countIn(QCDurationMilliseconds), 5000000000);
}

// Draws a real axis on the test canvas and reads the result back as pixels. The label frame covers
// the whole canvas and the title is off, so a test sees only line, ticks and labels unless it
// changes that.
class TimeAxisDraw : public AxesDrawTest {
protected:
    CQCRefPtr<CQCTimeSeriesXAxis> axis = new CQCTimeSeriesXAxis();

    void SetUp() override {
        AxesDrawTest::SetUp();
        axis->setFont(font);
        axis->setLabelFrame(CRect(0, 0, kW, kH));
        axis->setShowLabel(false);
    }
    // Columns that hold painted pixels in the band [t, b), as a run list of (first, last) columns.
    std::vector<std::pair<int, int>> paintedRuns(int t, int b) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < kW; ++x) {
            if (countPainted(x, t, x + 1, b) == 0) continue;
            // Joins columns that are separated by at most five blank ones, so the gaps between the
            // digits of one label do not split it. Labels have to stand further apart than that to
            // be counted separately.
            if (!runs.empty() && runs.back().second >= x - 6)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
        return runs;
    }
};

TEST_F(TimeAxisDraw, BottomIndexAxisSpreadsLabelsEvenly) {
    axis->getBounds() = CRect(20, 100, 380, 140);
    // Puts the lower end of the range at the left; the flow test below covers the other direction.
    axis->setFlowsLeftOrUp(true);
    axis->calcIntervals(); // 100, (minor), 150, (minor), 200
    axis->draw(&dc);
    EXPECT_EQ(px(20, 100), kRed);
    // The bounds end at 380 exclusive, so the line's last pixel is at 379, while the last tick
    // stands at 380 itself.
    EXPECT_EQ(px(379, 100), kRed);
    // Five ticks 90 pixels apart, going down from the line.
    for (int x : {20, 110, 200, 290, 380}) {
        EXPECT_EQ(px(x, 101), kRed) << x;
        EXPECT_EQ(px(x, 102), kRed) << x;
        EXPECT_EQ(px(x, 103), kWhite) << x;
    }
    // Halfway between the first two ticks, so a wrong spacing would show here.
    EXPECT_EQ(px(65, 102), kWhite);
    // Labels under the major ticks only, four pixels below the line.
    EXPECT_EQ(countPainted(0, 101, kW, 104), 10);
    const auto runs = paintedRuns(104, 125);
    ASSERT_EQ(runs.size(), 3u);
    // A label is centred on its tick. The allowance of two pixels covers glyphs that do not fill
    // their measured width evenly.
    EXPECT_NEAR((runs[0].first + runs[0].second) / 2.0, 20, 2);
    EXPECT_NEAR((runs[1].first + runs[1].second) / 2.0, 200, 2);
    EXPECT_NEAR((runs[2].first + runs[2].second) / 2.0, 380, 2);
    EXPECT_EQ(countPainted(0, 0, kW, 100), 0);
}

TEST_F(TimeAxisDraw, FlowDirectionPutsTheOldestLabelAtTheRightEnd) {
    axis->getBounds() = CRect(40, 100, 340, 140);
    // The two ends have texts of very different width, "0" and "1000000", so the width of a run
    // tells which label it is.
    axis->setStart(1000000);
    axis->setEnd(0);
    axis->setShowMinorInterval(false);
    axis->calcIntervals(); // 0, 500000, 1000000
    axis->setFlowsLeftOrUp(false);
    axis->draw(&dc);
    // Text has to be measured in the font the labels were drawn with, or the widths below would
    // not compare.
    dc.SelectObject(&font);
    const LONG narrow = dc.GetTextExtent(CString(u"0")).cx;
    const LONG wide = dc.GetTextExtent(CString(u"1000000")).cx;
    auto runs = paintedRuns(104, 125);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NEAR(runs[0].second - runs[0].first + 1, wide, 2);
    EXPECT_NEAR(runs[2].second - runs[2].first + 1, narrow, 2);
}

TEST_F(TimeAxisDraw, LabelsStayInsideTheControlAndTheLabelFrame) {
    // The first tick is at 4 and the last at 380. Labels centred there would run over the canvas
    // on the left and the frame on the right, so both have to be moved inwards.
    axis->getBounds() = CRect(4, 100, 380, 140);
    axis->setLabelFrame(CRect(0, 0, 384, kH));
    axis->setFlowsLeftOrUp(true);
    axis->setStart(1000000);
    axis->setEnd(100000);
    axis->setShowMinorInterval(false);
    axis->calcIntervals();
    axis->draw(&dc);
    const auto runs = paintedRuns(104, 125);
    ASSERT_GE(runs.size(), 2u);
    // The first label starts close to the canvas edge but keeps at least one blank column. The
    // last one has to end just short of the frame in the same way, so neither is pushed further
    // than needed.
    EXPECT_GE(runs.front().first, 1);
    EXPECT_LE(runs.front().first, 3);
    // The last label ends before the frame's last column, where the graph's border line lies.
    EXPECT_LT(runs.back().second, 383);
    EXPECT_GE(runs.back().second, 379);
}

TEST_F(TimeAxisDraw, NoMajorTicksOrOneLabelDrawNoTick) {
    axis->getBounds() = CRect(20, 100, 380, 140);
    axis->setShowLabel(true);
    axis->setLabel(CString(u"Samples"));
    // Without major ticks the label list is empty, but the line and the title do not depend on it
    // and are still drawn.
    axis->setShowMajorInterval(false);
    axis->calcIntervals();
    axis->draw(&dc);
    EXPECT_EQ(px(20, 100), kRed);
    EXPECT_EQ(countPainted(0, 101, kW, 104), 0);
    EXPECT_GT(countPainted(0, 110, kW, 140), 0); // the title
    // Exactly one label: no tick and no label.
    CRect all(0, 0, kW, kH);
    // Wipes the title and the line of the first drawing, so the checks below see the second one
    // only.
    dc.FillSolidRect(&all, kWhite);
    axis->setShowMajorInterval(true);
    axis->setShowLabel(false);
    axis->setStart(1.4);
    axis->setEnd(1.2);
    // Set by hand, because calcIntervals() would cut the span of 0.2 to 0. From 1.2 to 1.4 the
    // only text is "1", and a single label gives no distance to spread ticks over.
    axis->setMajorInterval(1);
    axis->draw(&dc);
    EXPECT_EQ(countPainted(0, 101, kW, kH), 0);
    EXPECT_EQ(px(200, 100), kRed);
}

TEST_F(TimeAxisDraw, TopAxisWritesAboveTheLine) {
    // For a top axis the line lies at the bottom of the bounds, here row 100, and ticks and labels
    // go up from it.
    axis->getBounds() = CRect(20, 60, 380, 100);
    axis->setPosition(2);
    axis->setFlowsLeftOrUp(true);
    axis->calcIntervals();
    axis->draw(&dc);
    EXPECT_EQ(px(200, 100), kRed);
    EXPECT_EQ(px(200, 99), kRed);
    EXPECT_EQ(px(200, 98), kRed);
    EXPECT_EQ(px(200, 97), kWhite);
    // The label bottoms stay four pixels above the line.
    EXPECT_EQ(countPainted(0, 97, kW, 100), 10); // the five ticks only
    EXPECT_GT(countPainted(150, 70, 250, 96), 0);
    EXPECT_EQ(countPainted(0, 101, kW, kH), 0);
}

// Position 0 puts the line at the right edge of the bounds, with ticks and labels to its left. Two
// hours with the default tick counts give five ticks over 260 pixels, 65 apart, and a label at
// every second one.
TEST_F(TimeAxisDraw, VerticalTimeAxis) {
    axis->getBounds() = CRect(40, 20, 140, 280);
    axis->setPosition(0);
    axis->setDisplayType(1);
    axis->setShowDatesInGMT(true);
    axis->getDateFormat().setId(3);
    axis->setStartDate(dt(2024, 5, 1, 12));
    axis->setEndDate(dt(2024, 5, 1, 10));
    axis->setFlowsLeftOrUp(true);
    axis->calcIntervals(); // 10:00, (minor), 11:00, (minor), 12:00
    axis->draw(&dc);
    EXPECT_EQ(px(140, 20), kRed);
    EXPECT_EQ(px(140, 279), kRed);
    for (int y : {20, 85, 150, 215, 280})
        EXPECT_EQ(px(137, y), kRed) << y;
    EXPECT_EQ(px(137, 50), kWhite);
    // Labels end four pixels left of the line, at the major ticks.
    EXPECT_EQ(countPainted(136, 0, 137, kH), 0);
    // The tick at 150 is the major one for 11:00 and has a text; the one at 85 is minor, so its
    // band must stay blank.
    EXPECT_GT(countPainted(80, 144, 136, 157), 0);
    EXPECT_EQ(countPainted(80, 80, 136, 91), 0);
    EXPECT_EQ(countPainted(141, 0, kW, kH), 0);
}

// The size kept free for labels comes from sample texts and not from the real tick list, so it can
// be asked for without building labels.
TEST_F(TimeAxisDraw, LabelSizeAndExtent) {
    dc.SelectObject(&font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const CSize s200 = dc.GetTextExtent(CString(u"200"));
    EXPECT_EQ(axis->getLabelSize(0, &dc), s200);
    axis->setEnd(-5000);
    axis->setStart(10);
    // Only the start number is measured, although "-5000" at the other end is wider.
    EXPECT_EQ(axis->getLabelSize(0, &dc), dc.GetTextExtent(CString(u"10")));
    EXPECT_EQ(axis->getLabelSize(5, &dc), CSize(0, 0));
    axis->getDateFormat().setId(7);
    // This format breaks the line between date and time, so its height must be clearly more than
    // one line. The comparison allows for line spacing by asking for only one and a half times as
    // much.
    const CSize twoLines = axis->getLabelSize(1, &dc);
    axis->getDateFormat().setId(1);
    const CSize oneLine = axis->getLabelSize(1, &dc);
    EXPECT_GT(twoLines.cy, oneLine.cy * 3 / 2);
    // The width comes from the format's pattern and not from a time, so it does not change with
    // the range.
    EXPECT_EQ(oneLine.cx, dc.GetTextExtent(CString(u"HH:MI:SS")).cx);

    axis->setEnd(100);
    axis->setStart(200);
    // Five pixels are added in each direction for the space between line and text.
    EXPECT_EQ(axis->getExtent(&dc), CSize(s200.cx + 5, s200.cy + 5));
    axis->setShowLabel(true);
    // A title adds one and a quarter text heights across the axis, cut to whole pixels: a height
    // of 15 gives 18.75 and so 18.
    EXPECT_EQ(axis->getExtent(&dc), CSize(s200.cx + 5, s200.cy + 5 + LONG(1.25 * tm.tmHeight)));
    axis->setUseHorizontalText(false);
    // Turned labels swap their width and height. The title still adds to the height, because the
    // axis itself stays horizontal.
    EXPECT_EQ(axis->getExtent(&dc), CSize(s200.cy + 5, s200.cx + 5 + LONG(1.25 * tm.tmHeight)));
    axis->setPosition(1);
    // On a vertical axis the title adds to the width, and the label counts with its normal width
    // and height again, although horizontal text is still off.
    EXPECT_EQ(axis->getExtent(&dc), CSize(s200.cx + 5 + LONG(1.25 * tm.tmHeight), s200.cy + 5));
    // DisplayType 5 reserves room only for the title.
    axis->setDisplayType(5);
    axis->setShowLabel(false);
    // No label size and no title, so only the five pixels of spacing are left.
    EXPECT_EQ(axis->getExtent(&dc), CSize(5, 5));
}

TEST_F(TimeAxisDraw, RotatedLabelsOnABottomAxis) {
    axis->getBounds() = CRect(40, 100, 340, 200);
    axis->setUseHorizontalText(false);
    axis->setFlowsLeftOrUp(true);
    axis->setShowMinorInterval(false);
    axis->calcIntervals(); // 100, 150, 200
    axis->draw(&dc);
    // Three ticks over 300 pixels stand at 40, 190 and 340; this is the middle one.
    EXPECT_EQ(px(190, 101), kRed);
    // The turned labels hang below the line, nothing above it.
    EXPECT_GT(countPainted(30, 104, 60, 200), 0);
    // A strip of 30 columns around the middle tick, reaching down to the bottom of the bounds,
    // since a turned label is narrow and tall.
    EXPECT_GT(countPainted(175, 104, 205, 200), 0);
    EXPECT_EQ(countPainted(0, 0, kW, 100), 0);
}
