/*
 * Checks a calendar date stored as a 16-bit day number, along with the weekday, month and
 * year-month types it is built from and broken into. Day 0 is the null date, 25569 is 1 January
 * 1970 and 50420, 15 January 2038, is the upper bound. Building a date from month, day and year
 * clamps it between those last two, whereas day numbers and day arithmetic can reach the whole
 * 16-bit range. Expected dates mostly come from the same clamping constructor, so fixed day
 * numbers in the tables anchor the results.
 */
#include "engine/core/date.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Holds fields in year, month, day order, while the CQCDate constructor takes month, day, year;
// the two helpers below do the reordering.
struct Ymd {
    int year, month, day;
};

Ymd fieldsOf(const CQCDate& d) {
    CQCMonth m;
    int day, year;
    d.getCalendar(m, day, year);
    return {year, m.getNumber(), day};
}

// Goes through the clamping constructor, so an expected date outside the range silently becomes a
// bound: ymd(2078, 12, 31) is 15 January 2038.
CQCDate ymd(int year, int month, int day) {
    return CQCDate(CQCMonth(month), day, year);
}

} // namespace

// The last day converted exactly is 1 January 2038 (50406); 2 January already jumps to 50420. Year
// 70 is read as 1970. Years 1969 and 0 give the lower bound, while 1900 gives the upper one.
TEST(CalendarDate, CalendarToDayNumberClampsToTheRange) {
    struct Case {
        int month, day, year;
        uint16_t expected;
    } cases[] = {
        {1, 1, 1970, 25569}, {1, 1, 70, 25569},     {12, 31, 1969, 25569}, {1, 1, 2038, 50406},
        {1, 2, 2038, 50420}, {12, 31, 2078, 50420}, {1, 1, 1900, 50420},   {1, 1, 0, 25569},
        {3, 1, 2000, 36586}, {2, 29, 2000, 36585},  {1, 1, 2024, 45292},   {1, 1, 2147483647, 50420},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCDate::calendarToDayNumber(CQCMonth(c.month), c.day, c.year), c.expected)
            << c.year << "-" << c.month << "-" << c.day;
}

// Days 0 and 1 share the fields of 1 January 1900. Day 60 is 29 February 1900, a day the Gregorian
// calendar lacks, so 1 March is 61 and later numbers include that extra day.
TEST(CalendarDate, DayNumberToCalendar) {
    struct Case {
        uint16_t dayNumber;
        int year, month, day;
    } cases[] = {
        {0, 1900, 1, 1},     {1, 1900, 1, 1},      {31, 1900, 1, 31},   {32, 1900, 2, 1},
        {60, 1900, 2, 29},   {61, 1900, 3, 1},     {25569, 1970, 1, 1}, {36585, 2000, 2, 29},
        {50406, 2038, 1, 1}, {50420, 2038, 1, 15}, {65535, 2079, 6, 4},
    };
    for (const Case& c : cases) {
        CQCMonth m;
        int day, year;
        CQCDate::dayNumberToCalendar(c.dayNumber, m, day, year);
        EXPECT_EQ(year, c.year) << c.dayNumber;
        EXPECT_EQ(m.getNumber(), c.month) << c.dayNumber;
        EXPECT_EQ(day, c.day) << c.dayNumber;
    }
}

TEST(CalendarDate, EveryDayOfTheRangeRoundTripsThroughItsFields) {
    // Stops at 50406 because later days do not convert back to themselves: the fields of 50407
    // would give 50420.
    for (int n = CQCDate::kEpochDayNumber; n <= 50406; ++n) {
        CQCDate d = CQCDate::fromDayNumber(n);
        Ymd f = fieldsOf(d);
        ASSERT_EQ(CQCDate::calendarToDayNumber(CQCMonth(f.month), f.day, f.year), n);
        // The one-argument constructor takes a Julian day, not a day number, hence the offset here
        // and fromDayNumber above.
        ASSERT_EQ(CQCDate(n + CQCDate::kJulianDayOffset).getDayNumber(), n);
    }
}

// The day is limited to the length of its month in that year, so 30 February gives 29 in 2000 and
// 28 in 2001, and a day of 0 or less gives 1. A negative year ends at the upper bound.
TEST(CalendarDate, SetClampsDayAndYear) {
    struct Case {
        int month, day, year;
        Ymd expected;
    } cases[] = {
        {2, 30, 2000, {2000, 2, 29}}, {2, 30, 2001, {2001, 2, 28}}, {4, 0, 2001, {2001, 4, 1}},
        {1, 1, -5, {2038, 1, 15}},    {4, -7, 2001, {2001, 4, 1}},  {12, 31, 1999, {1999, 12, 31}},
    };
    for (const Case& c : cases) {
        Ymd f = fieldsOf(CQCDate(CQCMonth(c.month), c.day, c.year));
        EXPECT_EQ(f.year, c.expected.year);
        EXPECT_EQ(f.month, c.expected.month);
        EXPECT_EQ(f.day, c.expected.day);
    }
}

// Changing the month or year may shorten the day to fit: 31 January moved to April becomes the
// 30th. A two-digit year counts from 1900, so 95 means 1995.
TEST(CalendarDate, FieldSettersKeepTheOtherFields) {
    CQCDate d = ymd(2001, 4, 10);
    d.setDay(31);
    EXPECT_EQ(d, ymd(2001, 4, 30));
    d.setDay(0);
    EXPECT_EQ(d, ymd(2001, 4, 1));

    CQCDate leap = ymd(2000, 2, 29);
    leap.setYear(2001);
    EXPECT_EQ(leap, ymd(2001, 2, 28));
    leap.setYear(95);
    EXPECT_EQ(leap, ymd(1995, 2, 28));

    CQCDate endOfMonth = ymd(2001, 1, 31);
    endOfMonth.setMonth(CQCMonth(4));
    EXPECT_EQ(endOfMonth, ymd(2001, 4, 30));

    CQCDate same = ymd(2001, 1, 31);
    same.setYear(2001);
    EXPECT_EQ(same, ymd(2001, 1, 31));
}

TEST(CalendarDate, DayArithmeticWrapsInSixteenBits) {
    CQCDate top = CQCDate::fromDayNumber(65535);
    EXPECT_TRUE((top + 1).isNull());
    CQCDate null;
    // Stepping below day 0 wraps to 65535, so from here on the variable holds the largest day
    // number, not the null date.
    --null;
    EXPECT_EQ(null.getDayNumber(), 65535);
    EXPECT_EQ(ymd(2001, 3, 1) - ymd(2001, 2, 1), 28);
    EXPECT_EQ(null - CQCDate(), 65535); // both read as unsigned
    EXPECT_LT(CQCDate(), CQCDate::fromDayNumber(65535));

    CQCDate d = ymd(2001, 1, 1);
    CQCDate old = d++;
    EXPECT_EQ(old, ymd(2001, 1, 1));
    EXPECT_EQ(d, ymd(2001, 1, 2));
    d -= 2;
    EXPECT_EQ(d, ymd(2000, 12, 31));
}

TEST(CalendarDate, JulianDayAndSharedConstants) {
    // 2415019 is the Julian day of day number 0; adding 25569 gives the 2440588 expected for the
    // epoch below.
    EXPECT_TRUE(CQCDate(2415019).isNull());
    EXPECT_EQ(CQCDate::epochDate, ymd(1970, 1, 1));
    EXPECT_EQ(CQCDate::epochDate.getJulianDay(), 2440588);
    EXPECT_EQ(CQCDate::latestDate, ymd(2078, 12, 31));
    EXPECT_EQ(CQCDate::latestDate.getDayNumber(), 50420);
    CQCDate d;
    d.setJulianDay(2451545); // 1 January 2000
    EXPECT_EQ(d, ymd(2000, 1, 1));
}

// Weekdays count from Monday as 0 to Sunday as 6, and arithmetic wraps modulo 7: 2 - 15 is -13,
// which becomes 1, and from Saturday (5) to the next Tuesday (1) is 3 days.
TEST(CalendarDate, Weekdays) {
    EXPECT_EQ(ymd(1970, 1, 1).getWeekday().getNumber(), 3);
    EXPECT_EQ(ymd(2024, 1, 1).getWeekday().getNumber(), 0);
    EXPECT_EQ(CQCWeekday().getNumber(), 6);
    EXPECT_STREQ(CQCWeekday().getName(), "Sunday");
    EXPECT_EQ((CQCWeekday() + 1).getNumber(), 0);
    EXPECT_EQ((CQCWeekday(0) - 1).getNumber(), 6);
    EXPECT_EQ((CQCWeekday(2) - 15).getNumber(), 1);
    EXPECT_EQ(CQCWeekday(1).daysSince(CQCWeekday(5)), 3);

    // Parsing is case-sensitive and falls back to Sunday, so "mon", an empty text and null all
    // give 6.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"Mon", 0}, {"mon", 6}, {"Monday", 0}, {"monday", 6}, {"Sat", 5}, {"", 6}, {nullptr, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(CQCWeekday::parse(c.text), c.expected) << (c.text ? c.text : "(null)");
}

// An out-of-range number given to the constructor becomes January, whereas adding and subtracting
// wrap around the year.
TEST(CalendarDate, Months) {
    EXPECT_EQ(CQCMonth(13).getNumber(), 1);
    EXPECT_EQ(CQCMonth(0).getNumber(), 1);
    EXPECT_EQ((CQCMonth(12) + 1).getNumber(), 1);
    EXPECT_EQ((CQCMonth(1) - 1).getNumber(), 12);
    // The sum exceeds an int, so the expected value is worked out in long long: 2147483651 % 12 is
    // 11, plus 1 makes December.
    EXPECT_EQ((CQCMonth(5) + 2147483647).getNumber(), (5 + 2147483647LL - 1) % 12 + 1);
    EXPECT_EQ(CQCMonth(3).monthsUntil(CQCMonth(1)), 10);
    EXPECT_STREQ(CQCMonth(9).getName(), "September");
    EXPECT_STREQ(CQCMonth(9).getAbbreviation(), "SEP");
    EXPECT_EQ(CQCMonth(8).getFuturesLetter(), 'Q');
    EXPECT_EQ(CQCMonth::daysOf(2), 28);
    EXPECT_STREQ(CQCMonth::nameOf(13), "");
    EXPECT_EQ(CQCMonth::daysOf(0), 0);
    CQCMonth dec(12);
    CQCMonth old = dec++;
    EXPECT_EQ(old, 12);
    EXPECT_EQ(dec, 1);

    // Month names match in any case, unlike weekday names. "Sept" is neither the full name nor the
    // three-letter form and falls back to January, as do empty text and null.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"feb", 2}, {"FEBRUARY", 2}, {"Sept", 1}, {"dec", 12}, {"mAY", 5}, {"", 1}, {nullptr, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CQCMonth::parse(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CalendarDate, YearMonths) {
    CQCYearMonth ym(CQCMonth(12), 95);
    EXPECT_EQ(ym.getYear(), 1995);
    CQCYearMonth dec99(CQCMonth(12), 1999);
    ++dec99;
    EXPECT_EQ(dec99, CQCYearMonth(CQCMonth(1), 2000));
    --dec99;
    EXPECT_EQ(dec99, CQCYearMonth(CQCMonth(12), 1999));
    CQCYearMonth mar(CQCMonth(3), 2000);
    // Going back 15 months from March 2000 crosses two year ends to December 1998; the 26 added
    // next lead to February 2001.
    mar.addMonths(-15);
    EXPECT_EQ(mar, CQCYearMonth(CQCMonth(12), 1998));
    mar.addMonths(26);
    EXPECT_EQ(mar, CQCYearMonth(CQCMonth(2), 2001));
    // Every fourth year counts as leap with no exception for centuries, so 1900 and 2100 both get
    // 29 days, in line with day number 60.
    EXPECT_EQ(CQCYearMonth::daysInMonth(CQCMonth(2), 1900), 29);
    EXPECT_EQ(CQCYearMonth::daysInMonth(CQCMonth(2), 2100), 29);
    EXPECT_EQ(CQCYearMonth::daysInMonth(CQCMonth(2), 2001), 28);
    EXPECT_EQ((2 + CQCYearMonth(CQCMonth(11), 2000)), CQCYearMonth(CQCMonth(1), 2001));
    EXPECT_EQ(CQCYearMonth(CQCMonth(1), 2001).monthsSince(CQCYearMonth(CQCMonth(11), 2000)), 2);
    EXPECT_LT(CQCYearMonth(CQCMonth(11), 2000), CQCYearMonth(CQCMonth(1), 2001));
    EXPECT_EQ(CQCYearMonth(CQCMonth(2), 2000).lastDay(), ymd(2000, 2, 29));
    EXPECT_EQ(CQCYearMonth(ymd(2001, 7, 14)), CQCYearMonth(CQCMonth(7), 2001));
    CQCYearMonth y;
    y.setYear(5);
    EXPECT_EQ(y.getYear(), 1905);
}

TEST(CalendarDate, TextForm) {
    char small[10];
    // The filler shows whether toText wrote anything: the text needs ten characters and a
    // terminator, so a size of 10 leaves the buffer untouched.
    std::memset(small, 'x', sizeof small);
    ymd(2001, 3, 5).toText(small, 10);
    EXPECT_EQ(small[0], 'x');

    char exact[11];
    ymd(2001, 3, 5).toText(exact, 11);
    EXPECT_STREQ(exact, "03/05/2001");
    CQCDate().toText(exact, 11);
    EXPECT_STREQ(exact, "01/01/1900");
    ymd(2001, 3, 5).toText(nullptr, 11); // no buffer: nothing happens

    // The text is read by fixed positions, so the shorter "2/3/2001" gives the null date.
    // Separators are not checked, and the fields are then clamped as in the constructor: month 13
    // becomes January, 30 February 2000 becomes the 29th, and letters end at the lower bound.
    struct Case {
        const char* text;
        CQCDate expected;
    } cases[] = {
        {"2/3/2001", CQCDate()},
        {"13/05/2001", ymd(2001, 1, 5)},
        {"03/05/2001", ymd(2001, 3, 5)},
        {"02-30-2000", ymd(2000, 2, 29)},
        {"xx/yy/zzzz", ymd(1970, 1, 1)},
        {"", CQCDate()},
        {nullptr, CQCDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCDate::fromText(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CalendarDate, NthWeekdayOfMonth) {
    // May 2001 begins on a Tuesday and has 31 days.
    CQCYearMonth may(CQCMonth(5), 2001);
    ASSERT_EQ(may.firstDay().getWeekday().getNumber(), 1);
    CQCWeekday monday(0);
    // The Mondays are the 7th, 14th, 21st and 28th, so the fourth from the end is the 7th and a
    // fifth from either side gives the null date, as does an n below 1.
    struct Case {
        short n;
        bool fromEnd;
        CQCDate expected;
    } cases[] = {
        {1, false, ymd(2001, 5, 7)}, {2, false, ymd(2001, 5, 14)}, {4, false, ymd(2001, 5, 28)},
        {5, false, CQCDate()},       {0, false, CQCDate()},        {-1, false, CQCDate()},
        {1, true, ymd(2001, 5, 28)}, {4, true, ymd(2001, 5, 7)},   {5, true, CQCDate()},
    };
    for (const Case& c : cases) {
        CQCDate got = c.fromEnd ? CQCDate::nthLastWeekdayOfMonth(c.n, monday, may)
                                : CQCDate::nthWeekdayOfMonth(c.n, monday, may);
        EXPECT_EQ(got, c.expected) << c.n << (c.fromEnd ? " from the end" : "");
    }
    // The first Tuesday is the first day; the last Thursday of May 2001 is the 31st.
    EXPECT_EQ(CQCDate::nthWeekdayOfMonth(1, CQCWeekday(1), may), ymd(2001, 5, 1));
    EXPECT_EQ(CQCDate::nthLastWeekdayOfMonth(1, CQCWeekday(3), may), ymd(2001, 5, 31));
}

// The result is the number of days over 365: 1 January to 2 July 2001 is 182 days.
TEST(CalendarDate, YearsBetween) {
    EXPECT_DOUBLE_EQ(CQCDate::yearsBetween(ymd(2001, 1, 1), ymd(2002, 1, 1)), 1.0);
    EXPECT_DOUBLE_EQ(CQCDate::yearsBetween(ymd(2001, 1, 1), ymd(2001, 7, 2)), 182.0 / 365.0);
}
