/*
 * Pins down how a duration, a count with a unit, is converted, compared, scaled, stored in 32 bits
 * and added to dates, date-times and times of day. Most tests run a table of inputs and expected
 * results through one operation. Two kinds of arithmetic meet here: conversion between units uses
 * fixed lengths, such as 30 days for a month, while adding months or years to a date follows the
 * calendar. Extreme counts and unknown units appear beside ordinary ones, because callers can
 * construct a duration from any integers.
 */
#include "engine/core/date_time.h"
#include "engine/core/duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

CQCDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return CQCDateTime(y, mo, d, h, mi, s, ms);
}
// CQCDate takes month, day, year; this helper lets the tables read in year, month, day order.
CQCDate ymd(int y, int mo, int d) {
    return CQCDate(CQCMonth(mo), d, y);
}
// AddingToDateTimes compares its table through this text, so those checks see just what
// FormatDateTime prints.
std::string text(const CQCDateTime& t) {
    return vodid::cstringToUtf8(FormatDateTime(t));
}

} // namespace

TEST(Duration, DefaultsAndCountConversion) {
    CQCDuration d;
    EXPECT_EQ(d.getCount(), 360);
    EXPECT_EQ(d.getUnit(), QCDurationSeconds);
    EXPECT_EQ(d.countIn(QCDurationMinutes), 6);
    EXPECT_EQ(d.countIn(QCDurationMilliseconds), 360000);
    EXPECT_EQ(CQCTimeDuration().getUnit(), QCDurationSeconds);
    EXPECT_EQ(CQCDateDuration().getUnit(), QCDurationDays);

    // The factors do not chain: a month is 30 days and a year is 12 months, yet a year is 365 days
    // and not 360. A quarter gives 13 weeks, where 90 days would give 12. Division drops the
    // remainder towards zero, so 100 days are 3 months and -90 seconds are -1 minute. Samples
    // convert to and from other units with the count unchanged.
    struct Case {
        int64_t count;
        int unit, target;
        int64_t expected;
    } cases[] = {
        {1, QCDurationDays, QCDurationHours, 24},
        {1, QCDurationDays, QCDurationMilliseconds, 86400000},
        {1, QCDurationMonths, QCDurationDays, 30},
        {1, QCDurationMonths, QCDurationWeeks, 4},
        {1, QCDurationMonths, QCDurationMilliseconds, 2592000000LL},
        {1, QCDurationYears, QCDurationDays, 365},
        {1, QCDurationYears, QCDurationWeeks, 52},
        {1, QCDurationYears, QCDurationMonths, 12},
        {1, QCDurationYears, QCDurationMilliseconds, 31536000000LL},
        {1, QCDurationQuarters, QCDurationWeeks, 13},
        {1, QCDurationHalfYears, QCDurationQuarters, 2},
        {100, QCDurationDays, QCDurationMonths, 3},
        {90, QCDurationSeconds, QCDurationMinutes, 1},
        {-90, QCDurationSeconds, QCDurationMinutes, -1},
        {5, QCDurationSamples, QCDurationSeconds, 5},
        {5, QCDurationMinutes, QCDurationSamples, 5},
        {7, QCDurationHours, QCDurationQuarterHours, 28},
        {3, QCDurationHalfHours, QCDurationHours, 1},
        {2, QCDurationWeeks, QCDurationMinutes, 20160},
        {9, 13, QCDurationSeconds, 9}, // an unknown unit converts with a factor of 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCDuration(c.count, c.unit).countIn(c.target), c.expected)
            << c.count << " of " << c.unit << " in " << c.target;

    EXPECT_EQ(CQCTimeDuration(90, QCDurationMinutes).countIn(QCDurationHours), 1);
    EXPECT_EQ(CQCTimeDuration(3, QCDurationHours).countIn(QCDurationMilliseconds), 10800000);
    EXPECT_EQ(CQCDateDuration(100, QCDurationDays).countIn(QCDurationMonths), 3);
    EXPECT_EQ(CQCDateDuration(2, QCDurationYears).countIn(QCDurationWeeks), 104);
}

TEST(Duration, ThirtyTwoBitPairForPersistence) {
    // A millisecond count above 2147418112 switches to whole seconds: 2147418113 ms becomes
    // 2147418 s and the last 113 ms are dropped. That limit lies below the largest 32-bit integer,
    // 2147483647. A count in seconds keeps its unit, and 3000000000 is reduced to its low 32 bits,
    // -1294967296.
    struct Case {
        int64_t count;
        int unit;
        int count32, unit32;
    } cases[] = {
        {2147418112, QCDurationMilliseconds, 2147418112, QCDurationMilliseconds},
        {2147418113, QCDurationMilliseconds, 2147418, QCDurationSeconds},
        {-5, QCDurationHours, -5, QCDurationHours},
        {3000000000LL, QCDurationSeconds, int(3000000000LL - 4294967296LL), QCDurationSeconds},
    };
    for (const Case& c : cases) {
        CQCDuration d(c.count, c.unit);
        EXPECT_EQ(d.getCount32(), c.count32) << c.count;
        EXPECT_EQ(d.getUnit32(), c.unit32) << c.count;
        CQCTimeDuration t(c.count, c.unit);
        EXPECT_EQ(t.getCount32(), c.count32) << c.count;
        EXPECT_EQ(t.getUnit32(), c.unit32) << c.count;
    }
}

TEST(Duration, EqualityIsByUnitAndCountAndOrderingByLength) {
    // 60 seconds and 1 minute are unequal, yet the first is not less than the second either. Code
    // that sorts durations must not take "neither is less" to mean "equal".
    EXPECT_FALSE(CQCDuration(60, QCDurationSeconds) == CQCDuration(1, QCDurationMinutes));
    EXPECT_TRUE(CQCDuration(60, QCDurationSeconds) == CQCDuration(60, QCDurationSeconds));
    EXPECT_TRUE(CQCDuration(59, QCDurationSeconds) < CQCDuration(1, QCDurationMinutes));
    EXPECT_FALSE(CQCDuration(60, QCDurationSeconds) < CQCDuration(1, QCDurationMinutes));
    EXPECT_TRUE(CQCDuration(23, QCDurationHours) < CQCDuration(1, QCDurationDays));
    // Ordering uses the fixed lengths, so a year of 365 days is shorter than 366 days.
    EXPECT_TRUE(CQCDuration(1, QCDurationYears) < CQCDuration(366, QCDurationDays));
    // Samples have no length in time and sort after real units, even after 1000 years; among
    // themselves they sort by count.
    EXPECT_TRUE(CQCDuration(1000, QCDurationYears) < CQCDuration(1, QCDurationSamples));
    EXPECT_TRUE(CQCDuration(1, QCDurationSamples) < CQCDuration(2, QCDurationSamples));
    // The largest count in years does not fit into 64 bits once turned into milliseconds, so the
    // comparison has to hold without that product.
    EXPECT_TRUE(CQCDuration(std::numeric_limits<int64_t>::max(), QCDurationMilliseconds) <
                CQCDuration(std::numeric_limits<int64_t>::max(), QCDurationYears));
    CQCDuration a;
    a.assign(CQCDuration(5, QCDurationWeeks));
    EXPECT_EQ(a, CQCDuration(5, QCDurationWeeks));
    EXPECT_TRUE(a.isDateUnit());
    EXPECT_TRUE(CQCDuration(1, QCDurationSamples).isSamples());
}

TEST(Duration, SpecialisedForms) {
    CQCTimeDuration t = CQCDuration(2, QCDurationDays).toTimeDuration();
    EXPECT_EQ(t.getCount(), 48);
    EXPECT_EQ(t.getUnit(), QCDurationHours);
    // Going to a date duration keeps whole days: 36 hours become 1 day and 12 hours are lost. The
    // other way 2 days become 48 hours exactly. Quarters are already a calendar unit and keep
    // their count.
    CQCDateDuration d = CQCDuration(36, QCDurationHours).toDateDuration();
    EXPECT_EQ(d.getCount(), 1);
    EXPECT_EQ(d.getUnit(), QCDurationDays);
    EXPECT_EQ(CQCDuration(3, QCDurationQuarters).toDateDuration().getCount(), 3);
    CQCDuration widened(CQCDateDuration(-4, QCDurationMonths));
    EXPECT_EQ(widened, CQCDuration(-4, QCDurationMonths));
}

TEST(Duration, CalendarArithmeticOnDates) {
    // Months, quarters and years keep the day of the month and cut it to the length of the target
    // month, so 31 January plus one month is 28 or 29 February. Results are also held inside a
    // range of dates: December 2037 plus two months stops at January 2038 with day 15 kept, and
    // March 1970 less a year stops at 1 January 1970. A day past day number 65535 gives a
    // default-constructed date.
    struct Case {
        CQCDate start;
        CQCDateDuration d;
        CQCDate expected;
    } cases[] = {
        {ymd(2001, 1, 31), {1, QCDurationMonths}, ymd(2001, 2, 28)},
        {ymd(2000, 1, 31), {1, QCDurationMonths}, ymd(2000, 2, 29)},
        {ymd(2001, 8, 31), {1, QCDurationQuarters}, ymd(2001, 11, 30)},
        {ymd(2000, 2, 29), {1, QCDurationYears}, ymd(2001, 2, 28)},
        {ymd(2037, 12, 15), {1, QCDurationMonths}, ymd(2038, 1, 15)},
        {ymd(2037, 12, 15), {2, QCDurationMonths}, ymd(2038, 1, 15)},
        {ymd(2001, 3, 31), {-1, QCDurationMonths}, ymd(2001, 2, 28)},
        {ymd(2001, 3, 31), {1, QCDurationHalfYears}, ymd(2001, 9, 30)},
        {ymd(1970, 3, 1), {-1, QCDurationYears}, ymd(1970, 1, 1)},
        {ymd(2001, 1, 1), {-1, QCDurationDays}, ymd(2000, 12, 31)},
        {ymd(2001, 1, 1), {2, QCDurationWeeks}, ymd(2001, 1, 15)},
        {ymd(2001, 1, 1), {0, QCDurationYears}, ymd(2001, 1, 1)},
        {ymd(2001, 1, 1), {5, QCDurationHours}, ymd(2001, 1, 1)}, // not a calendar unit
        {CQCDate::fromDayNumber(65535), {1, QCDurationDays}, CQCDate()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.start + c.d, c.expected)
            << vodid::cstringToUtf8(FormatDate(c.start)) << " + " << c.d.getCount();
        // Subtracting zero days must change nothing, also for the default-constructed date in the
        // last row.
        EXPECT_EQ(c.expected - CQCDateDuration(0, QCDurationDays), c.expected);
    }
    CQCDate d = ymd(2001, 5, 31);
    d -= CQCDateDuration(1, QCDurationMonths);
    EXPECT_EQ(d, ymd(2001, 4, 30));
}

TEST(Duration, AddingToDateTimes) {
    // Time units carry into the date in both directions. One millisecond before midnight is
    // 23:59:59.999 of the day before, so a negative remainder has to borrow a day: noon less
    // 86400001 ms goes back one day and one more millisecond, to 11:59:59.999. Calendar units
    // leave the time of day alone, and samples or unknown units leave the whole value alone.
    struct Case {
        CQCDateTime start;
        CQCDuration d;
        CQCDateTime expected;
    } cases[] = {
        {dt(2001, 1, 1), {-1, QCDurationDays}, dt(2000, 12, 31)},
        {dt(2001, 1, 1), {-1, QCDurationMilliseconds}, dt(2000, 12, 31, 23, 59, 59, 999)},
        {dt(2000, 12, 31, 23), {90, QCDurationMinutes}, dt(2001, 1, 1, 0, 30)},
        {dt(2001, 1, 1, 10), {7, QCDurationSamples}, dt(2001, 1, 1, 10)},
        {dt(2001, 1, 31, 10, 5), {1, QCDurationMonths}, dt(2001, 2, 28, 10, 5)},
        {dt(2001, 1, 1, 12), {-36, QCDurationHours}, dt(2000, 12, 31, 0)},
        {dt(2001, 1, 1, 12), {3, QCDurationQuarterHours}, dt(2001, 1, 1, 12, 45)},
        {dt(2001, 1, 1, 12), {-86400001, QCDurationMilliseconds}, dt(2000, 12, 31, 11, 59, 59, 999)},
        {dt(2001, 1, 1), {1, 13}, dt(2001, 1, 1)}, // unknown unit
        {dt(2001, 1, 1), {1, -1}, dt(2001, 1, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.start + c.d), text(c.expected)) << text(c.start) << " + " << c.d.getCount();

    CQCDateTime t = dt(2001, 1, 1);
    // Each step works on the result of the one before: a week back to 25 December, 25 hours on to
    // 01:00 on the 26th, then a year back with 01:00 kept.
    t -= CQCDuration(1, QCDurationWeeks);
    EXPECT_EQ(t, dt(2000, 12, 25));
    t += CQCTimeDuration(25, QCDurationHours);
    EXPECT_EQ(t, dt(2000, 12, 26, 1));
    t -= CQCDateDuration(1, QCDurationYears);
    EXPECT_EQ(t, dt(1999, 12, 26, 1));
    // Huge counts neither overflow nor crash.
    CQCDateTime big = dt(2001, 1, 1) + CQCDuration(std::numeric_limits<int64_t>::max(), QCDurationHours);
    (void)big;
    // The smallest 64-bit integer has no positive counterpart, so subtraction cannot simply negate
    // the count. The result is computed but not compared.
    CQCDateTime small =
        dt(2001, 1, 1) - CQCDuration(std::numeric_limits<int64_t>::min(), QCDurationMilliseconds);
    (void)small;
}

TEST(Duration, AddingToTimesOfDay) {
    CQCTimeOfDay t(23, 0, 0, 0);
    // A time of day wraps at midnight and has no date to carry into: 23:00 plus 2 hours is 01:00,
    // and 600 hours are 25 full days, which changes nothing.
    EXPECT_EQ(t + CQCTimeDuration(2, QCDurationHours), CQCTimeOfDay(1, 0, 0, 0));
    EXPECT_EQ(t + CQCTimeDuration(600, QCDurationHours), t);
    EXPECT_EQ(t - CQCTimeDuration(1, QCDurationMilliseconds), CQCTimeOfDay(22, 59, 59, 999));
    EXPECT_EQ(t + CQCTimeDuration(5, 7), t); // not a time unit
    // 82800000 is 23:00 in milliseconds. In C++ the remainder of a negative number is zero or
    // negative, so the expected value adds a full day of 86400000 before the last modulo to stay
    // out of the negative range.
    EXPECT_EQ(
        t + CQCTimeDuration(std::numeric_limits<int64_t>::min(), QCDurationMilliseconds),
        CQCTimeOfDay(int((82800000 + std::numeric_limits<int64_t>::min() % 86400000 + 86400000) % 86400000)));
}

TEST(Duration, Scaled) {
    // The unit of the result depends on its size and on the source unit. From seconds, 90 s stay
    // seconds while 89 s become 89000 ms; from milliseconds, 120000 stay as they are and 120001
    // become 120 s, losing 1 ms. A negative result stays in milliseconds even when it is large, as
    // with -3600000. Samples keep their unit and drop the fraction, so 10 x 0.55 gives 5.
    struct Case {
        CQCDuration d;
        double factor;
        CQCDuration expected;
    } cases[] = {
        {{10, QCDurationMinutes}, 0.5, {300, QCDurationSeconds}},
        {{100, QCDurationSeconds}, 0.5, {50000, QCDurationMilliseconds}},
        {{100000, QCDurationMilliseconds}, 2, {200, QCDurationSeconds}},
        {{120000, QCDurationMilliseconds}, 1, {120000, QCDurationMilliseconds}},
        {{120001, QCDurationMilliseconds}, 1, {120, QCDurationSeconds}},
        {{1, QCDurationHours}, -1, {-3600000, QCDurationMilliseconds}},
        {{90, QCDurationSeconds}, 1, {90, QCDurationSeconds}},
        {{89, QCDurationSeconds}, 1, {89000, QCDurationMilliseconds}},
        {{10, QCDurationSamples}, 0.55, {5, QCDurationSamples}},
        {{1, QCDurationDays}, 0.5, {43200, QCDurationSeconds}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCDuration::scaled(c.d, c.factor), c.expected) << c.d.getCount() << " x " << c.factor;
    // Factors that leave the integer range do not crash.
    CQCDuration::scaled(CQCDuration(1, QCDurationHours), std::numeric_limits<double>::infinity());
    // Converting NaN or an infinite double to an integer is undefined in C++. These two calls just
    // have to return; their results are ignored.
    CQCDuration::scaled(CQCDuration(1, QCDurationMilliseconds), std::nan(""));
}

TEST(Duration, BetweenPicksTheBestUnit) {
    // The coarsest time unit that divides the span exactly is expected: 45 minutes are 3 quarter
    // hours, 10 minutes stay minutes. Seconds are passed over, so 30 seconds come out as 30000 ms.
    // An empty span is 0 hours, and a span running backwards has a negative count.
    struct TimeCase {
        CQCTimeOfDay a, b;
        CQCDuration expected;
    } times[] = {
        {{10, 0, 0, 0}, {12, 0, 0, 0}, {2, QCDurationHours}},
        {{10, 0, 0, 0}, {10, 45, 0, 0}, {3, QCDurationQuarterHours}},
        {{10, 0, 0, 0}, {10, 30, 0, 0}, {1, QCDurationHalfHours}},
        {{10, 0, 0, 0}, {10, 10, 0, 0}, {10, QCDurationMinutes}},
        {{10, 0, 0, 0}, {10, 0, 30, 0}, {30000, QCDurationMilliseconds}},
        {{10, 0, 0, 0}, {10, 0, 0, 0}, {0, QCDurationHours}},
        {{12, 0, 0, 0}, {10, 0, 0, 0}, {-2, QCDurationHours}},
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(CQCDuration::between(c.a, c.b), c.expected)
            << c.a.toMilliseconds() << " " << c.b.toMilliseconds();

    // Across days the choice differs: 48 hours become 2 days, but 24.5 hours become 1470 minutes
    // and not 49 half hours. The third row is 59 days and 30 seconds, 5097600000 + 30000 ms, which
    // also needs more than 32 bits.
    struct DateTimeCase {
        CQCDateTime a, b;
        CQCDuration expected;
    } dateTimes[] = {
        {dt(2001, 1, 1, 10), dt(2001, 1, 3, 10), {2, QCDurationDays}},
        {dt(2001, 1, 1, 10), dt(2001, 1, 2, 11), {25, QCDurationHours}},
        {dt(2001, 1, 1, 10), dt(2001, 3, 1, 10, 0, 30), {5097630000LL, QCDurationMilliseconds}},
        {dt(2001, 1, 1, 10), dt(2001, 1, 2, 10, 30), {1470, QCDurationMinutes}},
        {dt(2001, 1, 1, 10), dt(2001, 1, 1, 10, 45), {3, QCDurationQuarterHours}},
    };
    for (const DateTimeCase& c : dateTimes)
        EXPECT_EQ(CQCDuration::between(c.a, c.b), c.expected) << text(c.a) << " .. " << text(c.b);

    // Two dates are measured in days, even when they lie exactly one calendar month apart.
    EXPECT_EQ(CQCDuration::between(ymd(2001, 1, 1), ymd(2001, 2, 1)), CQCDuration(31, QCDurationDays));
    // With a bare time of day as the end, just the time part of the start counts: 10:00 to 11:30
    // is 3 half hours.
    EXPECT_EQ(CQCDuration::between(dt(2001, 1, 1, 10), CQCTimeOfDay(11, 30, 0, 0)),
              CQCDuration(3, QCDurationHalfHours));
}

TEST(Duration, UnitTexts) {
    EXPECT_EQ(CString(vodid::durationUnitText(QCDurationQuarterHours)), CString(u"Quarter Hours"));
    EXPECT_EQ(vodid::durationUnitStringId(QCDurationSamples), 34113);
    // An unknown unit has an empty text, so it can be displayed without a check beforehand.
    EXPECT_EQ(CString(vodid::durationUnitText(13)), CString());
}
