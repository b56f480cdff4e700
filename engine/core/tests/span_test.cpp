/*
 * Pins down how the date, date-time, time-of-day and period types treat their ends, lengths and
 * overlaps. Date and date-time ranges count their last unit as inside, so lengths include both
 * ends, while time-of-day lengths are plain differences. Conversions between the types have to
 * allow for this: the last day of a date range becomes midnight of the following day in a
 * date-time range and comes back again. Most tables list inputs with expected values worked out by
 * hand, and ratios are relative to the range on which the method is called.
 */
#include "engine/core/date_range.h"
#include "engine/core/date_time_range.h"
#include "engine/core/time_of_day_range.h"
#include "engine/core/time_period.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
CQCDate march(int day) {
    return CQCDate(CQCMonth(3), day, 2001);
}
CQCDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return CQCDateTime(y, mo, d, h, mi, s, ms);
}
CQCTimeOfDay hm(int h, int m) {
    return CQCTimeOfDay(h, m, 0, 0);
}
} // namespace

TEST(DateRange, LengthContainmentAndDuration) {
    CQCDateRange r(march(1), march(31));
    // Both ends count, so 1 to 31 March is 31 days, whereas durationOf() below measures from first
    // to last day and gives 30.
    EXPECT_EQ(r.lengthInDays(), 31);
    EXPECT_TRUE(r.contains(march(1)));
    EXPECT_TRUE(r.contains(march(31)));
    EXPECT_FALSE(r.contains(CQCDate(CQCMonth(4), 1, 2001)));
    EXPECT_EQ(CQCDuration::durationOf(r), CQCDuration(30, QCDurationDays));

    // A year and month expand to the whole month. 2000 is divisible by 400 and so a leap year,
    // which puts the end on the 29th.
    CQCDateRange feb(CQCYearMonth(CQCMonth(2), 2000));
    EXPECT_EQ(feb.getBegin(), CQCDate(CQCMonth(2), 1, 2000));
    EXPECT_EQ(feb.getEnd(), CQCDate(CQCMonth(2), 29, 2000));

    // Reversed ends are neither swapped nor refused. The length drops to zero or below, and no day
    // can be both after the begin and before the end.
    CQCDateRange reversed(march(10), march(1));
    EXPECT_LE(reversed.lengthInDays(), 0);
    EXPECT_FALSE(reversed.contains(march(5)));
}

TEST(DateRange, OverlapIntersectionAndRatio) {
    struct Case {
        CQCDateRange a, b;
        bool overlaps;
        CQCDateRange intersection;
        // Days in common divided by the length of a, so swapping the ranges changes the result. 5
        // to 10 March is 6 days: 6 / 10 = 0.6 for the first row, 6 / 16 = 0.375 for the second.
        // Ranges that merely adjoin, ending on the 4th and starting on the 5th, share no day and
        // intersect in a default range.
        double ratio;
    } cases[] = {
        {{march(1), march(10)}, {march(5), march(20)}, true, {march(5), march(10)}, 0.6},
        {{march(5), march(20)}, {march(1), march(10)}, true, {march(5), march(10)}, 0.375},
        {{march(1), march(4)}, {march(5), march(20)}, false, {}, 0.0},
        {{march(1), march(31)}, {march(10), march(10)}, true, {march(10), march(10)}, 1.0 / 31},
        {{march(3), march(3)}, {march(1), march(9)}, true, {march(3), march(3)}, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_DOUBLE_EQ(c.a.overlapRatio(c.b), c.ratio);
    }
}

TEST(DateTimeRange, ConversionsWithDateRanges) {
    // The inclusive 10 March becomes an end at 00:00 on the 11th. Going back, an end at exactly
    // midnight belongs to the day before, which makes the round trip exact.
    CQCDateTimeRange r{CQCDateRange(march(1), march(10))};
    EXPECT_EQ(r.getBegin(), dt(2001, 3, 1));
    EXPECT_EQ(r.getEnd(), dt(2001, 3, 11));
    EXPECT_EQ(CQCDateRange(r), CQCDateRange(march(1), march(10)));
    // An end after midnight keeps its day.
    EXPECT_EQ(CQCDateRange(CQCDateTimeRange(dt(2001, 3, 1), dt(2001, 3, 11, 0, 0, 0, 1))),
              CQCDateRange(march(1), march(11)));

    CQCDateTimeRange month{CQCYearMonth(CQCMonth(2), 2001)};
    EXPECT_EQ(month.getEnd(), dt(2001, 3, 1));

    // Milliseconds are counted with both ends too: 0 to 999 is 1000, and the next full second is
    // already outside.
    CQCDateTimeRange second(dt(2001, 3, 1), dt(2001, 3, 1, 0, 0, 0, 999));
    EXPECT_EQ(second.lengthInMilliseconds(), 1000);
    EXPECT_TRUE(second.contains(dt(2001, 3, 1, 0, 0, 0, 999)));
    EXPECT_FALSE(second.contains(dt(2001, 3, 1, 0, 0, 1)));

    // Each setter replaces only its half of the begin or end, so a date set first survives the
    // later change of time.
    CQCDateTimeRange parts;
    parts.setBeginDate(march(2));
    parts.setBeginTime(hm(6, 0));
    parts.setEndDate(march(2));
    parts.setEndTime(hm(18, 0));
    EXPECT_EQ(parts.getBegin(), dt(2001, 3, 2, 6));
    EXPECT_EQ(parts.getEndTime(), hm(18, 0));
}

TEST(DateTimeRange, OverlapRatio) {
    // The range a holds 1000 ms and shares 500 to 999 with b, which is 500 ms counted with both
    // ends, hence 0.5.
    CQCDateTimeRange a(dt(2001, 3, 1), dt(2001, 3, 1, 0, 0, 0, 999));
    CQCDateTimeRange b(dt(2001, 3, 1, 0, 0, 0, 500), dt(2001, 3, 1, 0, 0, 2));
    EXPECT_DOUBLE_EQ(a.overlapRatio(b), 0.5);
    EXPECT_DOUBLE_EQ(a.overlapRatio(CQCDateTimeRange(dt(2001, 3, 2), dt(2001, 3, 3))), 0.0);
    EXPECT_DOUBLE_EQ(a.overlapRatio(a), 1.0);
}

TEST(TimeOfDayEnd, MidnightAsAnEnd) {
    // Unlike a plain time of day, an end accepts hour 24, giving 24 * 3600000 = 86400000 ms. Hour
    // 25 is out of range and is stored as 0.
    CQCTimeOfDayEnd midnight(24, 0, 0, 0);
    EXPECT_EQ(midnight.getHour(), 24);
    EXPECT_EQ(midnight.toMilliseconds(), 86400000);
    EXPECT_EQ(CQCTimeOfDayEnd(25, 0, 0, 0).toMilliseconds(), 0);
    EXPECT_EQ(CQCTimeOfDayEnd(CQCTimeOfDay(10, 20, 30, 400)).toMilliseconds(),
              CQCTimeOfDay(10, 20, 30, 0).toMilliseconds());

    // A sum of 86400000 has two outcomes: one millisecond after 23:59:59.999 is 24:00, but noon
    // plus 43200000 is 00:00. Starting from 24:00, adding 1 wraps to 1 and subtracting 1 gives
    // 86399999.
    struct Case {
        CQCTimeOfDayEnd start;
        int n;
        int expectedMs;
    } cases[] = {
        {{23, 59, 59, 999}, 1, 86400000},     {{24, 0, 0, 0}, 1, 1},
        {{23, 59, 59, 500}, 1000, 500},       {{0, 0, 0, 0}, -1, 86399999},
        {{24, 0, 0, 0}, -1, 86399999},        {{12, 0, 0, 0}, 43200000, 0}, // exactly a day: 00:00:00.000
        {{12, 0, 0, 0}, -43200001, 86399999}, {{12, 0, 0, 0}, 0, 43200000},
    };
    for (const Case& c : cases) {
        CQCTimeOfDayEnd t = c.start;
        t.addMilliseconds(c.n);
        EXPECT_EQ(t.toMilliseconds(), c.expectedMs) << c.start.toMilliseconds() << " + " << c.n;
    }
    // Assignment from a plain time keeps the milliseconds, while the converting constructor above
    // drops them.
    CQCTimeOfDayEnd e;
    e = CQCTimeOfDay(1, 2, 3, 4);
    EXPECT_EQ(e.getMillisecond(), 4);

    // One millisecond on: the end of the day wraps to its start unless the milliseconds carry; an hour
    // carried past 24 gives 00:00:00.000. A plain time of day's step leaves 24:00 alone until its hour
    // carries.
    struct Step {
        // For 24:30:00.998 the end's own step gives 00:30:00.999, or 1800999 ms, and the plain
        // step stays in hour 24 with 88200999.
        CQCTimeOfDayEnd start;
        int endStep;
        int plainStep;
    } steps[] = {
        {{24, 0, 0, 0}, 1, 86400001},          {{24, 30, 0, 998}, 1800999, 88200999},
        {{24, 0, 0, 999}, 86401000, 86401000}, {{24, 59, 59, 999}, 0, 0},
        {{23, 59, 59, 999}, 86400000, 0},
    };
    for (const Step& s : steps) {
        CQCTimeOfDayEnd t = s.start;
        ++t;
        EXPECT_EQ(t.toMilliseconds(), s.endStep) << s.start.toMilliseconds();
        CQCTimeOfDayEnd u = s.start;
        // The cast selects the base class's increment, which knows nothing of the wrap at the end
        // of the day.
        ++static_cast<CQCTimeOfDay&>(u);
        EXPECT_EQ(u.toMilliseconds(), s.plainStep) << s.start.toMilliseconds();
        // Stepping back from 0 lands on 23:59:59.999; any other value simply loses 1 and may stay
        // in hour 24.
        --u;
        EXPECT_EQ(u.toMilliseconds(), s.plainStep == 0 ? 86399999 : s.plainStep - 1);
    }
    CQCTimeOfDayEnd late(24, 30, 15, 0);
    EXPECT_EQ(late.getHour(), 24);
    EXPECT_EQ(late.getMinute(), 30);
    EXPECT_EQ(late.getSecond(), 15);
    late.setHour(3);
    EXPECT_EQ(late.toMilliseconds(), CQCTimeOfDay(3, 30, 15, 0).toMilliseconds());
}

TEST(TimeOfDayRange, LengthDurationAndOverlap) {
    CQCTimeOfDayRange shift(hm(8, 0), hm(16, 0));
    // Here the length is end minus begin without an extra unit, 8 * 3600000, although contains()
    // accepts the end itself.
    EXPECT_EQ(shift.length(), 28800000);
    EXPECT_EQ(CQCDuration::durationOf(shift), CQCDuration(8, QCDurationHours));
    EXPECT_DOUBLE_EQ(shift.overlapRatio(CQCTimeOfDayRange(hm(12, 0), hm(20, 0))), 0.5);
    EXPECT_DOUBLE_EQ(shift.overlapRatio(CQCTimeOfDayRange(hm(17, 0), hm(20, 0))), 0.0);
    EXPECT_TRUE(shift.contains(hm(16, 0)));
    EXPECT_FALSE(shift.contains(CQCTimeOfDay(16, 0, 0, 1)));

    // The end keeps only whole seconds, and may be midnight.
    CQCTimeOfDayRange late(hm(20, 0), CQCTimeOfDay(23, 0, 0, 700));
    EXPECT_EQ(late.getEnd().getMillisecond(), 0);
    CQCTimeOfDayRange toMidnight(hm(20, 0), CQCTimeOfDayEnd(24, 0, 0, 0));
    EXPECT_EQ(toMidnight.length(), 4 * 3600000);
    EXPECT_EQ(toMidnight.getEnd().getHour(), 24);
    EXPECT_DOUBLE_EQ(toMidnight.overlapRatio(CQCTimeOfDayRange(hm(22, 0), CQCTimeOfDayEnd(24, 0, 0, 0))),
                     0.5);
    EXPECT_EQ(CQCTimeOfDayRange(hm(8, 0), hm(16, 0)), shift);

    // After setEnd() the length still includes the 250 ms, while getEnd() reports whole seconds.
    CQCTimeOfDayRange r;
    r.setEnd(CQCTimeOfDay(10, 0, 0, 250));
    EXPECT_EQ(r.length(), 36000250);
    EXPECT_EQ(r.getEnd().toMilliseconds(), 36000000);

    // A reversed or empty range divides by its length without failing.
    EXPECT_TRUE(std::isnan(CQCTimeOfDayRange().overlapRatio(CQCTimeOfDayRange())));
}

TEST(TimePeriod, EndsAndEquality) {
    CQCTimePeriod p(dt(2001, 3, 1, 10), CQCDuration(90, QCDurationMinutes));
    EXPECT_EQ(p.getEnd(), dt(2001, 3, 1, 11, 30));
    EXPECT_EQ(p.getEndTime(), hm(11, 30));
    // Equality compares the length across units: 90 minutes are 5400 seconds. Ordering looks at
    // the start first, so a later but much shorter period is still greater.
    EXPECT_EQ(p, CQCTimePeriod(dt(2001, 3, 1, 10), CQCDuration(5400, QCDurationSeconds)));
    EXPECT_NE(p, CQCTimePeriod(dt(2001, 3, 1, 10), CQCDuration(5401, QCDurationSeconds)));
    EXPECT_LT(p, CQCTimePeriod(dt(2001, 3, 1, 11), CQCDuration(1, QCDurationSeconds)));

    // The length of a period made from a date range is the distance between its days, so a single
    // day gives 0 and the end equals the start.
    CQCTimePeriod oneDay{CQCDateRange(march(1), march(1))};
    EXPECT_EQ(oneDay.getLength(), CQCDuration(0, QCDurationDays));
    EXPECT_EQ(oneDay.getEnd(), oneDay.getStart());

    CQCTimePeriod shift(march(2), CQCTimeOfDayRange(hm(8, 0), hm(16, 45)));
    EXPECT_EQ(shift.getStart(), dt(2001, 3, 2, 8));
    // 8:00 to 16:45 is 8 h 45 min, which is 8 * 4 + 3 = 35 quarter hours.
    EXPECT_EQ(shift.getLength(), CQCDuration(35, QCDurationQuarterHours));
    EXPECT_EQ(CQCDateRange(shift), CQCDateRange(march(2), march(2)));
    EXPECT_EQ(CQCDateTimeRange(shift).getEnd(), dt(2001, 3, 2, 16, 45));

    CQCTimePeriod d;
    EXPECT_EQ(d.getLength(), CQCDuration(360, QCDurationSeconds));
    // Changing the unit keeps the count, so this becomes 2 months, not a converted 2 seconds. 31
    // December plus 2 months would be 31 February and is cut back to the 28th.
    d.setLengthCount(2);
    d.setLengthUnit(QCDurationMonths);
    d.setStart(dt(2001, 12, 31, 6));
    EXPECT_EQ(d.getEndDate(), CQCDate(CQCMonth(2), 28, 2002));
}
