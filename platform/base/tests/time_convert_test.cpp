/*
 * Checks conversions between SYSTEMTIME, FILETIME, time_t, OLE dates and local time against worked
 * dates, including the limits that each form accepts. Times are mostly compared as fixed-width
 * text, so a failure prints a readable date. The zone tests use a fixture that sets TZ and puts it
 * back, because the zone is shared by the whole process; each of them pins a zone before it
 * converts. The fixture's helpers run a conversion by two routes and require the same answer.
 */
#include "platform/base/time_convert.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Range checks are left to the code under test, so month 13 or hour 24 can be built here on
// purpose. wDayOfWeek stays 0 whatever the date.
SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = WORD(y), t.wMonth = WORD(mo), t.wDay = WORD(d), t.wHour = WORD(h), t.wMinute = WORD(mi);
    t.wSecond = WORD(s), t.wMilliseconds = WORD(ms);
    return t;
}

// Leaves out the weekday, so comparing two texts does not cover it.
std::string text(const SYSTEMTIME& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return buf;
}

// Pins the zone for one test and puts the previous one back.
class ZoneTest : public ::testing::Test {
protected:
    // setenv changes only the variable; tzset makes the C library read it again.
    void pin(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // Copies the text, since the pointer from getenv may go stale once pin sets TZ. m_hadTz tells
    // an unset TZ from an empty one, which TearDown has to restore differently.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_oldTz = old;
    }
    // GoogleTest runs this after a failed assertion too, so a pinned zone does not leak into the
    // next test.
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Converts once directly and once through FILETIME, expects both to agree, and returns the
    // direct result. The null zone argument selects the current zone, the one that pin set.
    std::string toLocal(const SYSTEMTIME& utc) {
        SYSTEMTIME local{};
        EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
        FILETIME fu{}, fl{};
        SystemTimeToFileTime(&utc, &fu);
        EXPECT_TRUE(FileTimeToLocalFileTime(&fu, &fl));
        SYSTEMTIME viaFileTime{};
        FileTimeToSystemTime(&fl, &viaFileTime);
        EXPECT_EQ(text(viaFileTime), text(local));
        return text(local);
    }
    // The reverse of toLocal with the same cross-check, so both routes must resolve a missing or
    // repeated hour alike.
    std::string toUtc(const SYSTEMTIME& local) {
        SYSTEMTIME utc{};
        EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
        FILETIME fl{}, fu{};
        SystemTimeToFileTime(&local, &fl);
        EXPECT_TRUE(LocalFileTimeToFileTime(&fl, &fu));
        SYSTEMTIME viaFileTime{};
        FileTimeToSystemTime(&fu, &viaFileTime);
        EXPECT_EQ(text(viaFileTime), text(utc));
        return text(utc);
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

} // namespace

TEST(TimeConvert, FileTimeAndSystemTime) {
    SYSTEMTIME t = st(2024, 1, 1);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    // FILETIME counts 100 ns ticks from 1601, time_t counts seconds from 1970, and 11644473600
    // seconds lie between: (1704067200 + 11644473600) * 10000000 = 133485408000000000.
    EXPECT_EQ(vodid::toInt64(ft), 133485408000000000);
    EXPECT_EQ(vodid::fileTimeToTimeT(ft), 1704067200);
    EXPECT_EQ(vodid::toInt64(vodid::timeTToFileTime(1704067200)), 133485408000000000);

    SYSTEMTIME back{};
    // The ticks come to 1234.5678 ms. The expected .234 shows that the rest is cut off; rounding
    // would give .235.
    ft = vodid::toFileTime(133485408000000000 + 12345678); // 1.2345678 s
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(text(back), "2024-01-01 00:00:01.234");
    EXPECT_EQ(back.wDayOfWeek, 1); // Monday

    ft = vodid::toFileTime(0);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(text(back), "1601-01-01 00:00:00.000");
    // Tick 0 is the earliest time, so a negative count is refused.
    ft = vodid::toFileTime(-1);
    EXPECT_FALSE(FileTimeToSystemTime(&ft, &back));

    // 2023 is no leap year, April has 30 days, and 1600 lies before the first FILETIME year. The
    // other entries put a single field one step outside its range.
    const SYSTEMTIME bad[] = {
        st(2023, 2, 29),    st(2024, 13, 1),       st(2024, 4, 31),          st(1600, 12, 31),
        st(2024, 1, 1, 24), st(2024, 1, 1, 0, 60), st(2024, 1, 1, 0, 0, 60), st(2024, 1, 1, 0, 0, 0, 1000),
        st(2024, 0, 1),     st(2024, 1, 0)};
    for (const auto& b : bad)
        EXPECT_FALSE(SystemTimeToFileTime(&b, &ft)) << text(b);
    t = st(2024, 2, 29, 23, 59, 59, 999);
    EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
}

TEST(TimeConvert, OleDates) {
    struct Case {
        SYSTEMTIME t;
        double date;
    };
    // The whole part counts days from 1899-12-30 and the fraction is the time of day. For
    // 1899-12-29 18:00 that is day -1 with 0.75 taken further from zero, so -1.75 and not -0.25.
    const Case cases[] = {
        {st(1899, 12, 30), 0.0},
        {st(1899, 12, 30, 12), 0.5},
        {st(1899, 12, 31, 6), 1.25},
        {st(1899, 12, 29, 6), -1.25}, // negative: the fraction counts away from zero
        {st(1899, 12, 29, 18), -1.75},
        {st(1899, 12, 28), -2.0},
        {st(1800, 1, 1), -36522.0},
        {st(100, 1, 1), -657434.0},
        {st(100, 1, 1, 12), -657434.5}, // the first day, afternoon
        {st(2024, 1, 1), 45292.0},
        {st(2024, 1, 1, 0, 0, 0, 500), 45292.0 + 0.5 / 86400},
    };
    for (const auto& c : cases) {
        double d = -99;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.t, &d)) << text(c.t);
        // 1e-9 of a day is about 0.09 ms, fine enough to tell neighbouring milliseconds apart.
        EXPECT_NEAR(d, c.date, 1e-9) << text(c.t);
        SYSTEMTIME back{};
        // Starts from the table's value and not from d, so an error in one direction cannot cancel
        // out in the other.
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        EXPECT_EQ(text(back), text(c.t)) << c.date;
    }
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &back)); // -0.5 is the same time as 0.5
    EXPECT_EQ(text(back), "1899-12-30 12:00:00.000");
    // Rounds to the millisecond, carrying into the next day.
    ASSERT_TRUE(VariantTimeToSystemTime(45292.0 + 1.2344 / 86400, &back));
    EXPECT_EQ(text(back), "2024-01-01 00:00:01.234");
    // About 0.009 ms before midnight, which rounds up to the full day.
    ASSERT_TRUE(VariantTimeToSystemTime(45292.0 - 1e-10, &back));
    EXPECT_EQ(text(back), "2024-01-01 00:00:00.000");
    // This is day -1 with a fraction just under 1. Rounding up must carry to day 0, 30 December,
    // although the number itself lies next to -2.0, which is 28 December.
    ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - (1.0 - 1e-10), &back)); // 1899-12-29 23:59:59.99999...
    EXPECT_EQ(text(back), "1899-12-30 00:00:00.000");

    EXPECT_FALSE(VariantTimeToSystemTime(NAN, &back));
    // 2958466 would be 10000-01-01 and -657435 would be the last day of year 99, the first whole
    // days beyond each end of the range.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &back));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &back));
    const SYSTEMTIME early = st(99, 12, 31);
    double d;
    EXPECT_FALSE(SystemTimeToVariantTime(&early, &d));

    // FILETIME ticks and DATE agree.
    int64_t ticks = 0;
    ASSERT_TRUE(vodid::dateToFileTimeTicks(45292.0, ticks));
    EXPECT_EQ(ticks, 133485408000000000);
    // 18 hours before the epoch is 06:00 on 29 December, so the answer is -1.25; a plain division
    // would give -0.75.
    EXPECT_DOUBLE_EQ(vodid::fileTimeTicksToDate(vodid::kFileTimeOleEpoch - vodid::kFileTimePerDay / 4 * 3),
                     -1.25);
}

TEST_F(ZoneTest, BerlinAcrossBothDaylightSavingChanges) {
    pin("Europe/Berlin");
    // Spring forward on 2024-03-31 at 01:00 UTC (02:00 -> 03:00 local).
    EXPECT_EQ(toLocal(st(2024, 3, 31, 0, 59, 59)), "2024-03-31 01:59:59.000");
    EXPECT_EQ(toLocal(st(2024, 3, 31, 1, 0, 0)), "2024-03-31 03:00:00.000");
    EXPECT_EQ(toUtc(st(2024, 3, 31, 1, 30)), "2024-03-31 00:30:00.000");
    EXPECT_EQ(toUtc(st(2024, 3, 31, 3, 30)), "2024-03-31 01:30:00.000");
    // 02:30 less the one hour of winter time is 01:30 UTC, the same instant as 03:30 summer time
    // in the check before.
    EXPECT_EQ(toUtc(st(2024, 3, 31, 2, 30)), "2024-03-31 01:30:00.000"); // missing hour: read as winter time
    // Fall back on 2024-10-27 at 01:00 UTC (03:00 -> 02:00 local): 02:30 local happens twice.
    EXPECT_EQ(toLocal(st(2024, 10, 27, 0, 30)), "2024-10-27 02:30:00.000");
    EXPECT_EQ(toLocal(st(2024, 10, 27, 1, 30)), "2024-10-27 02:30:00.000");
    // The first 02:30 is still summer time, so two hours come off; the second would be 01:30 UTC.
    EXPECT_EQ(toUtc(st(2024, 10, 27, 2, 30)), "2024-10-27 00:30:00.000"); // ambiguous: the first one
    EXPECT_EQ(toUtc(st(2024, 10, 27, 3, 0)), "2024-10-27 02:00:00.000");
    // Still summer time: taking off two hours moves the date back a day, and the milliseconds must
    // come through unchanged.
    EXPECT_EQ(toUtc(st(2024, 10, 27, 1, 59, 59, 500)), "2024-10-26 23:59:59.500");
    // Each date uses its own offset, not today's.
    EXPECT_EQ(toLocal(st(2024, 1, 15, 12)), "2024-01-15 13:00:00.000");
    EXPECT_EQ(toLocal(st(2024, 7, 15, 12)), "2024-07-15 14:00:00.000");
    // The offset is in seconds and positive east of Greenwich; the argument is 2024-01-01 00:00
    // UTC, winter time in Berlin.
    EXPECT_EQ(vodid::utcOffsetAt(1704067200), 3600);
}

TEST_F(ZoneTest, NewYork) {
    pin("America/New_York");
    EXPECT_EQ(toLocal(st(2024, 1, 15, 12)), "2024-01-15 07:00:00.000");
    EXPECT_EQ(toLocal(st(2024, 7, 1, 12)), "2024-07-01 08:00:00.000");
    // 07:00 UTC is the moment of the change: 02:00 at five hours behind becomes 03:00 at four
    // hours behind.
    EXPECT_EQ(toLocal(st(2024, 3, 10, 7)), "2024-03-10 03:00:00.000");
    // Read with the standard offset: 02:15 plus five hours is 07:15 UTC.
    EXPECT_EQ(toUtc(st(2024, 3, 10, 2, 15)), "2024-03-10 07:15:00.000"); // missing hour
    EXPECT_EQ(toUtc(st(2024, 11, 3, 1, 15)), "2024-11-03 05:15:00.000"); // ambiguous: EDT
    EXPECT_EQ(toUtc(st(2024, 11, 3, 2, 15)), "2024-11-03 07:15:00.000");
    EXPECT_EQ(toLocal(st(2024, 1, 1)), "2023-12-31 19:00:00.000"); // local date before the UTC date
    SYSTEMTIME local{}, utc = st(2024, 1, 1);
    TIME_ZONE_INFORMATION zone{};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)); // only the current zone
}

TEST_F(ZoneTest, NowAndFtimeAgree) {
    pin("Europe/Berlin");
    _timeb tb{};
    _ftime(&tb);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two clocks are read one after the other, so the seconds may differ slightly.
    EXPECT_LE(std::llabs(int64_t(vodid::fileTimeToTimeT(now)) - int64_t(tb.time)), 2);
    // Minutes west of Greenwich without daylight saving, so Berlin gives -60 in summer too.
    EXPECT_EQ(tb.timezone, -60);
    EXPECT_LT(tb.millitm, 1000);
    SYSTEMTIME u{}, l{};
    GetSystemTime(&u);
    GetLocalTime(&l);
    // Adding 24 covers a local time already past midnight: 01 local against 23 UTC gives (1 - 23 +
    // 24) % 24 = 2. Winter gives 1 and summer 2, and the test may run in either.
    int diff = (l.wHour - u.wHour + 24) % 24;
    EXPECT_TRUE(diff == 1 || diff == 2) << diff;
}
