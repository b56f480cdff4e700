/*
 * Checks a time of day held to the millisecond: construction, arithmetic, derived counts and text.
 * Two policies meet here. Values given to a constructor are range checked and replaced by zero,
 * whereas arithmetic wraps around the 86400000 ms of a day.
 */
#include "engine/core/time_of_day.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {
CQCTimeOfDay hms(int h, int m, int s, int ms = 0) {
    return CQCTimeOfDay(h, m, s, ms);
}
} // namespace

TEST(TimeOfDay, FieldsOutOfRangeStoreZero) {
    // Each field is judged by itself: in 12, -1, 61, -5 only the hour is valid, which leaves 12 *
    // 3600000 = 43200000.
    struct Case {
        int h, m, s, ms;
        int expectedMs;
    } cases[] = {
        {24, 60, 60, 1000, 0},
        {23, 59, 59, 999, 86399999},
        {-1, 30, 0, 0, 30 * 60000},
        {12, -1, 61, -5, 43200000},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCTimeOfDay(c.h, c.m, c.s, c.ms).toMilliseconds(), c.expectedMs);

    // A count outside 0 to 86399999 becomes midnight and is not wrapped. 3723004 splits into
    // 3600000 + 2 * 60000 + 3 * 1000 + 4.
    struct MsCase {
        int ms;
        int h, m, s, milli;
    } fromMs[] = {
        {86399999, 23, 59, 59, 999}, {86400000, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {3723004, 1, 2, 3, 4}};
    for (const MsCase& c : fromMs) {
        CQCTimeOfDay t(c.ms);
        EXPECT_EQ(t.getHour(), c.h) << c.ms;
        EXPECT_EQ(t.getMinute(), c.m) << c.ms;
        EXPECT_EQ(t.getSecond(), c.s) << c.ms;
        EXPECT_EQ(t.getMillisecond(), c.milli) << c.ms;
    }
}

TEST(TimeOfDay, AddMillisecondsWrapsAroundTheClock) {
    // The rows with INT_MAX and INT_MIN work out their expectation in long long, because the sum
    // can leave the int range. The second remainder is needed since % keeps the sign of a negative
    // dividend.
    struct Case {
        CQCTimeOfDay start;
        int n;
        CQCTimeOfDay expected;
    } cases[] = {
        {hms(0, 0, 0), -1, hms(23, 59, 59, 999)},
        {hms(0, 0, 0), 86400001, hms(0, 0, 0, 1)},
        {hms(0, 0, 0), -86400001, hms(23, 59, 59, 999)},
        {hms(23, 59, 59, 999), 1, hms(0, 0, 0)},
        {hms(10, 0, 0), 0, hms(10, 0, 0)},
        {hms(10, 59, 59, 999), 1, hms(11, 0, 0)},
        {hms(12, 0, 0), INT_MAX, CQCTimeOfDay(int((43200000LL + INT_MAX) % 86400000))},
        {hms(12, 0, 0), INT_MIN,
         CQCTimeOfDay(int(((43200000LL + INT_MIN) % 86400000 + 86400000) % 86400000))},
    };
    for (const Case& c : cases) {
        CQCTimeOfDay t = c.start;
        t.addMilliseconds(c.n);
        EXPECT_EQ(t.toMilliseconds(), c.expected.toMilliseconds()) << c.n;
    }
    EXPECT_EQ(hms(10, 0, 0) - 1, hms(9, 59, 59, 999));
    EXPECT_EQ(hms(10, 0, 0) + 90000, hms(10, 1, 30));
    CQCTimeOfDay t = hms(0, 0, 0);
    CQCTimeOfDay old = t--;
    EXPECT_EQ(old, hms(0, 0, 0));
    EXPECT_EQ(t, hms(23, 59, 59, 999));
    ++t;
    EXPECT_EQ(t, hms(0, 0, 0));
    // INT_MIN has no positive counterpart in int, so the subtraction cannot just negate its
    // argument and add.
    t -= INT_MIN; // no overflow on negation
    EXPECT_EQ(hms(12, 0, 0) - hms(10, 30, 0), 5400000);
}

TEST(TimeOfDay, HoursAroundAndDerivedCounts) {
    // Milliseconds are ignored when rounding up, but a single full second moves on to the next
    // hour.
    EXPECT_EQ(hms(10, 0, 0, 500).hourAtOrAfter(), 10);
    EXPECT_EQ(hms(10, 0, 1).hourAtOrAfter(), 11);
    EXPECT_EQ(hms(10, 0, 0).hourBefore(), 9);
    EXPECT_EQ(hms(10, 0, 5).hourBefore(), 10);
    // The hour before is strictly earlier, so midnight gives -1 and not 23.
    EXPECT_EQ(hms(0, 0, 0).hourBefore(), -1);
    EXPECT_EQ(hms(13, 45, 30).toHhmm(), 1345);
    EXPECT_EQ(hms(1, 1, 1, 999).toSeconds(), 3661);
    EXPECT_LT(hms(10, 0, 0), hms(10, 0, 0, 1));
}

TEST(TimeOfDay, TextForm) {
    // The long form has 12 characters plus the terminator.
    char buffer[13];
    hms(9, 5, 7, 45).toText(buffer, sizeof buffer, true);
    EXPECT_STREQ(buffer, "09:05:07:045");
    hms(9, 5, 7, 45).toText(buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "09:05");
    std::memset(buffer, 'x', sizeof buffer);
    // One byte short of 13 nothing is written, even for the short form that would fit.
    hms(9, 5, 7, 45).toText(buffer, 12, false);
    EXPECT_EQ(buffer[0], 'x');

    // Hours and minutes need two digits each, so "9:05" fails as a whole. An excessive seconds
    // field only loses itself: "12:30:75" gives 12:30:00. The long form with milliseconds is not
    // accepted back.
    struct Case {
        const char* text;
        CQCTimeOfDay expected;
    } cases[] = {
        {"9:05", hms(0, 0, 0)},       {"25:61", hms(0, 0, 0)},
        {"09:05", hms(9, 5, 0)},      {"23:59:59", hms(23, 59, 59)},
        {"12:30:75", hms(12, 30, 0)}, {"12:30:00:000", hms(0, 0, 0)},
        {"", hms(0, 0, 0)},           {nullptr, hms(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQCTimeOfDay::fromText(c.text), c.expected) << (c.text ? c.text : "(null)");
}
