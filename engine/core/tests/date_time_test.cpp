#include "engine/core/date_time.h"

#include "engine/core/data_point.h"
#include "engine/core/property_node.h"
#include "engine/core/tests/zone_guard.h"
#include "engine/core/time_duration.h"
#include "platform/base/time_convert.h"
#include "platform/com/variant.h"

#include <chrono>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

using namespace zone_test;

namespace {

#define REQUIRE_ZONE(name)                                                                                   \
    if (!haveZone(name)) GTEST_SKIP() << "time zone " << name << " is not installed"

CQCDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return CQCDateTime(y, mo, d, h, mi, s, ms);
}

double bitsToDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t doubleToBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

std::string text(const CQCDateTime& t) {
    return vodid::cstringToUtf8(FormatDateTime(t));
}

} // namespace

TEST(DateTime, ConstructionClampsEveryField) {
    EXPECT_EQ(dt(2001, 13, 31, 24, 60, 60, 1000), dt(2001, 1, 31));
    EXPECT_EQ(dt(1960, 5, 5, 10), dt(1970, 1, 1, 10));
    EXPECT_EQ(CQCDateTime().getDate().getDayNumber(), 0);
    CQCDateTime t = dt(2001, 3, 5, 14, 7, 9, 45);
    t.assignDate(CQCDate(CQCMonth(4), 1, 2001));
    EXPECT_EQ(t, dt(2001, 4, 1));
}

TEST(DateTime, SecondsAndMillisecondsCounts) {
    struct Case {
        CQCDateTime t;
        int timeT;
        bool hasTimeT;
    } cases[] = {
        {dt(1970, 1, 1), 0, false},
        {dt(1970, 1, 1, 0, 0, 1), 1, true},
        {dt(2038, 1, 15, 23, 59, 59), 2147212799, true},
        {CQCDateTime(), 2085805696, true}, // the wrapped count of 1900-01-01
        {dt(2024, 1, 1), 1704067200, true},
        {CQCDateTime(CQCDate::fromDayNumber(50424), CQCTimeOfDay(3, 14, 8, 0)),
         std::numeric_limits<int>::min(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.toTimeT(), c.timeT) << text(c.t);
        EXPECT_EQ(c.t.hasTimeT(), c.hasTimeT) << text(c.t);
    }
    CQCDateTime a = dt(1970, 1, 2, 0, 0, 0, 1);
    EXPECT_EQ(a.toMilliseconds(), 86400001);
    CQCDateTime b = dt(2001, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(a.millisecondsSince(b), -b.millisecondsSince(a));
    EXPECT_EQ(CQCDateTime().toMilliseconds(), -25569LL * 86400000);
}

TEST(DateTime, FileTimeBitPattern) {
    // The FILETIME travels as the bit pattern of a double, never as a converted number.
    EXPECT_EQ(doubleToBits(dt(2024, 1, 1).toFileTime()), 133485408000000000ULL);
    EXPECT_EQ(CQCDateTime::fromFileTime(bitsToDouble(133485408000000000ULL)), dt(2024, 1, 1));
    EXPECT_EQ(CQCDateTime::fromFileTime(bitsToDouble(116444736000000000ULL)), dt(1970, 1, 1));
    EXPECT_EQ(doubleToBits(dt(1970, 1, 1).toFileTime()), 116444736000000000ULL);

    CQCDateTime withMs = dt(2024, 7, 15, 13, 45, 30, 123);
    EXPECT_EQ(CQCDateTime::fromFileTime(withMs.toFileTime()), withMs);

    // Unconvertible patterns give 1970-01-01 00:00:00.000; 29 February 1900 makes no FILETIME.
    EXPECT_EQ(CQCDateTime::fromFileTime(bitsToDouble(0x8000000000000000ULL)), dt(1970, 1, 1));
    // A NaN's pattern is a valid FILETIME in the year 30000 or so: the upper bound.
    EXPECT_EQ(CQCDateTime::fromFileTime(std::numeric_limits<double>::quiet_NaN()).getDate(),
              CQCDate::latestDate);
    EXPECT_EQ(doubleToBits(CQCDateTime(CQCDate::fromDayNumber(60)).toFileTime()), 0u);
}

// Every date a date-time can hold is written to a tree as FILETIME bits and must read back equal,
// the default date-time and the dates outside 1970..2038 reached by day arithmetic included.
TEST(DateTime, PersistedTimeStampsReadBackEqual) {
    auto day = [](int dayNumber, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return CQCDateTime(CQCDate::fromDayNumber(dayNumber), CQCTimeOfDay(h, mi, s, ms));
    };
    struct Case {
        const char* name;
        CQCDateTime value;
    } cases[] = {
        {"default date-time", CQCDateTime()},
        {"null date with a time of day", day(0, 13, 30, 0, 250)},
        {"1900-02-28", day(59, 6)},
        {"1900-03-01", day(61)},
        {"1969-12-31", day(25568, 23, 59, 59, 999)},
        {"1970-01-01", dt(1970, 1, 1)},
        {"2038-01-15", dt(2038, 1, 15, 23, 59, 59, 999)},
        {"2038-01-16", day(50421, 0, 0, 0, 1)},
        {"normal date", dt(2024, 7, 15, 13, 45, 30, 123)},
        {"null date minus an hour", CQCDateTime() - CQCTimeDuration(1, QCDurationHours)},
    };
    for (const Case& c : cases) {
        CQCRefPtr<CQCDataPoint> point(new CQCDataPoint());
        point->setDate(c.value);
        CQCPropertyNode node(u"Point1");
        point->writeProperties(&node);
        CQCRefPtr<CQCDataPoint> back(new CQCDataPoint());
        back->setDate(dt(2001, 3, 5, 1, 2, 3, 4));
        back->readProperties(&node);
        EXPECT_EQ(back->getDate(), c.value)
            << c.name << " read back as day " << back->getDate().getDate().getDayNumber() << " "
            << text(back->getDate());
    }
    EXPECT_EQ((CQCDateTime() - CQCTimeDuration(1, QCDurationHours)).getDate().getDayNumber(), 65535);
}

TEST(DateTime, FileTimesOutsideTheDayNumbering) {
    auto fromTimeT = [](int64_t seconds) {
        return CQCDateTime::fromFileTime(vodid::timeTToFileTime(seconds));
    };
    // Within 1900..2079 a FILETIME reads as its own day.
    EXPECT_EQ(text(fromTimeT(-315619200)), "01/01/1960 00:00:00:000");
    EXPECT_EQ(text(fromTimeT(2524608000)), "01/01/2050 00:00:00:000");
    EXPECT_EQ(fromTimeT(3453062400 + 86399).getDate().getDayNumber(), 65535); // 2079-06-04
    // 1 January 1900 is the null date (day 1 shares its fields and reads back as it).
    EXPECT_TRUE(fromTimeT(-2208988800 + 43200).getDate().isNull());
    EXPECT_EQ(fromTimeT(-2208988800 + 43200).getTimeOfDay(), CQCTimeOfDay(12, 0, 0, 0));
    // Before 1900 the lower bound, after 4 June 2079 the upper bound; the time of day stays.
    EXPECT_EQ(fromTimeT(-2208988800 - 3600), dt(1970, 1, 1, 23));
    EXPECT_EQ(CQCDateTime::fromFileTime(bitsToDouble(0)), dt(1970, 1, 1));
    EXPECT_EQ(fromTimeT(3453148800 + 60), dt(2038, 1, 15, 0, 1));
}

TEST(DateTime, OleDatesKeepWholeSeconds) {
    CQCDateTime t = dt(2001, 3, 5, 14, 7, 9, 45);
    DATE d = t.toOleDate();
    EXPECT_NEAR(d, 36955 + (14 * 3600 + 7 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_EQ(CQCDateTime::fromOleDate(d), dt(2001, 3, 5, 14, 7, 9));
    // Reading rounds to the nearest second.
    EXPECT_EQ(CQCDateTime::fromOleDate(36955.0 + 0.6 / 86400), dt(2001, 3, 5, 0, 0, 1));
    EXPECT_EQ(CQCDateTime::fromOleDate(std::numeric_limits<double>::quiet_NaN()), dt(1970, 1, 1));
    EXPECT_EQ(CQCDateTime::fromOleDate(1e9), dt(1970, 1, 1));
    // Years before 1970, 1900 and earlier included, land on the lower bound; later ones on the upper.
    EXPECT_EQ(CQCDateTime::fromOleDate(2.5), dt(1970, 1, 1, 12));  // 1900-01-01 12:00
    EXPECT_EQ(CQCDateTime::fromOleDate(0.0), dt(1970, 1, 1));      // 1899-12-30
    EXPECT_EQ(CQCDateTime::fromOleDate(54789.0), dt(2038, 1, 15)); // 2050-01-01
    EXPECT_EQ(CQCDateTime(CQCDate::fromDayNumber(60)).toOleDate(), 0.0);
    EXPECT_EQ(FormatOleDate(36955.99), CString(u"03/05/2001"));
    EXPECT_EQ(FormatOleDate(36955.999999), CString(u"03/06/2001")); // to the nearest second
    EXPECT_EQ(FormatOleDate(36955.25), CString(u"03/05/2001"));
    EXPECT_TRUE(FormatOleDate(std::numeric_limits<double>::infinity()).IsEmpty());
}

TEST(DateTime, LocalConversionsAcrossDaylightSavingChanges) {
    REQUIRE_ZONE("Europe/Berlin");
    ZoneGuard zone("Europe/Berlin");
    struct Case {
        CQCDateTime utc;
        CQCDateTime local;
        bool backToSameUtc;
    } cases[] = {
        // Spring forward, 31 March 2024 at 01:00 UTC (02:00 CET becomes 03:00 CEST).
        {dt(2024, 3, 31, 0, 59, 59, 999), dt(2024, 3, 31, 1, 59, 59, 999), true},
        {dt(2024, 3, 31, 1, 0, 0, 0), dt(2024, 3, 31, 3, 0, 0, 0), true},
        // Fall back, 27 October 2024 at 01:00 UTC (03:00 CEST becomes 02:00 CET).
        {dt(2024, 10, 27, 0, 30), dt(2024, 10, 27, 2, 30), true},
        {dt(2024, 10, 27, 0, 59, 59), dt(2024, 10, 27, 2, 59, 59), true},
        // The repeated hour reads back as its first (daylight) occurrence.
        {dt(2024, 10, 27, 1, 30), dt(2024, 10, 27, 2, 30), false},
        {dt(2024, 10, 27, 2, 0), dt(2024, 10, 27, 3, 0), true},
        {dt(2024, 1, 1), dt(2024, 1, 1, 1), true},
        {dt(2024, 7, 1, 23, 15, 0, 500), dt(2024, 7, 2, 1, 15, 0, 500), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.utc.toLocal()), text(c.local)) << text(c.utc);
        if (c.backToSameUtc) {
            EXPECT_EQ(text(c.local.toGmt()), text(c.utc)) << text(c.local);
        }
        EXPECT_EQ(c.local.toLocalTimeT(), c.local.toGmt().toTimeT()) << text(c.local);
    }
    EXPECT_EQ(text(dt(2024, 10, 27, 2, 30).toGmt()), text(dt(2024, 10, 27, 0, 30)));
    // The skipped hour is read with the offset in force before the change.
    EXPECT_EQ(text(dt(2024, 3, 31, 2, 30).toGmt()), text(dt(2024, 3, 31, 1, 30)));
}

TEST(DateTime, EveryHourOfAYearRoundTripsThroughLocalTime) {
    REQUIRE_ZONE("Europe/Berlin");
    ZoneGuard zone("Europe/Berlin");
    int64_t start = vodid::toInt64(vodid::timeTToFileTime(1704067200)); // 2024-01-01 UTC
    int mismatches = 0;
    for (int hour = 0; hour < 366 * 24; ++hour) {
        int64_t ticks = start + hour * 3600 * vodid::kFileTimePerSecond + 1234 * 10000;
        double bits = bitsToDouble(static_cast<uint64_t>(ticks));
        CQCDateTime back = CQCDateTime::fromFileTime(bits).toLocal().toGmt();
        if (doubleToBits(back.toFileTime()) != static_cast<uint64_t>(ticks)) {
            ++mismatches;
            // Only the repeated hour after clocks go back reads as another instant.
            EXPECT_EQ(text(CQCDateTime::fromFileTime(bits)), "10/27/2024 01:00:01:234");
        }
    }
    EXPECT_EQ(mismatches, 1);
}

TEST(DateTime, LocalConversionOutsideTheCountRange) {
    REQUIRE_ZONE("Europe/Berlin");
    ZoneGuard zone("Europe/Berlin");
    // A date before 1970 (reached by day arithmetic) converts 1970-01-01 00:00:00 UTC.
    CQCDateTime before = dt(1970, 1, 1, 12, 0, 0, 7);
    before.getDate() -= 1;
    ASSERT_EQ(dt(1970, 1, 1).toTimeT() - 86400 + 43200, before.toTimeT());
    CQCDateTime dayBefore(CQCDate::fromDayNumber(25568), CQCTimeOfDay());
    ASSERT_EQ(dayBefore.toTimeT(), -86400);
    EXPECT_EQ(text(dayBefore.toLocal()), text(dt(1970, 1, 1, 1)));
    // A count that wrapped converts 2038-01-15 06:00:00 UTC.
    CQCDateTime wrapped(CQCDate::fromDayNumber(50500), CQCTimeOfDay(0, 0, 0, 9));
    ASSERT_LT(wrapped.toTimeT(), -(1 << 30));
    EXPECT_EQ(text(wrapped.toLocal()), text(dt(2038, 1, 15, 7, 0, 0, 9)));
    // Reading such values as local time fails; toGmt then returns its input.
    EXPECT_EQ(wrapped.toLocalTimeT(), -1);
    EXPECT_EQ(wrapped.toGmt(), wrapped);
    EXPECT_EQ(dayBefore.toGmt(), dayBefore);
}

TEST(DateTime, FromTimeTAndVariants) {
    {
        ZoneGuard zone("EST5");
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = 0;
        // The local date 31 December 1969 is raised to the lower bound; the time of day stays.
        EXPECT_EQ(text(CQCDateTime::fromVariant(&v)), text(dt(1970, 1, 1, 19)));
    }
    ZoneGuard zone("UTC");
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(CQCDateTime::fromVariant(&v), CQCDateTime());
    EXPECT_EQ(CQCDateTime::fromVariant(nullptr), CQCDateTime());

    v.vt = VT_R8;
    v.dblVal = bitsToDouble(116444736000000000ULL);
    EXPECT_EQ(CQCDateTime::fromVariant(&v), dt(1970, 1, 1));

    v.vt = VT_DATE;
    v.date = 36955.5;
    EXPECT_EQ(CQCDateTime::fromVariant(&v), dt(2001, 3, 5, 12));

    // VT_R4 is changed to VT_I4 in the caller's VARIANT and read as seconds.
    v.vt = VT_R4;
    v.fltVal = 86400.4f;
    EXPECT_EQ(CQCDateTime::fromVariant(&v), dt(1970, 1, 2));
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 86400);

    // A VT_R4 beyond the 32-bit range cannot become VT_I4: the default date-time, VARIANT kept.
    v.vt = VT_R4;
    v.fltVal = 1e20f;
    EXPECT_EQ(CQCDateTime::fromVariant(&v), CQCDateTime());
    EXPECT_EQ(v.vt, VT_R4);

    v.vt = VT_I2;
    v.iVal = 5;
    EXPECT_EQ(CQCDateTime::fromVariant(&v), CQCDateTime());

    EXPECT_EQ(CQCDateTime::fromTimeT(1704067200), dt(2024, 1, 1));
    EXPECT_EQ(CQCDateTime::fromTimeT(-5), dt(1970, 1, 1, 23, 59, 55));
}

TEST(DateTime, Comparisons) {
    CQCDateTime a = dt(2001, 3, 5, 10);
    EXPECT_GT(dt(2001, 3, 5, 11), a);
    EXPECT_GT(dt(2001, 3, 6, 9), a);
    EXPECT_LT(dt(2001, 3, 4, 23, 59, 59, 999), a);
    EXPECT_LE(a, a);
    EXPECT_GE(a, a);
    EXPECT_NE(a, dt(2001, 3, 5, 10, 0, 0, 1));
}

TEST(DateTime, ClockReadings) {
    // The precise clock on both sides: std::time reads a coarse clock that can lag the one now() reads by
    // a tick, which puts it a second behind just after a second begins.
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = seconds();
    CQCDateTime now = CQCDateTime::now();
    const auto after = seconds();
    EXPECT_GE(now.toTimeT(), before);
    EXPECT_LE(now.toTimeT(), after);
    EXPECT_EQ(CQCDate::today(), now.getDate());

    REQUIRE_ZONE("Asia/Tokyo");
    ZoneGuard zone("Asia/Tokyo"); // +9 hours, no daylight saving time
    CQCDateTime local = CQCDateTime::nowLocal();
    int64_t offset = local.millisecondsSince(CQCDateTime::now());
    EXPECT_NEAR(double(offset), 9 * 3600000.0, 2000.0);
    EXPECT_EQ(QCGetTimeZoneName(), CString(u"JST"));
}

TEST(DateTime, DaylightSavingChangeBetweenOleDates) {
    REQUIRE_ZONE("Europe/Berlin");
    CQCDateTime sat = dt(2024, 3, 30, 12), sun = dt(2024, 3, 31, 12), mon = dt(2024, 4, 1, 12);
    {
        ZoneGuard zone("Europe/Berlin");
        EXPECT_TRUE(CQCDateTime::isDstChangeBetween(sat.toOleDate(), sun.toOleDate()));
        EXPECT_FALSE(CQCDateTime::isDstChangeBetween(sun.toOleDate(), mon.toOleDate()));
        EXPECT_TRUE(CQCDateTime::isDstChangeBetween(dt(2024, 10, 27, 0, 59).toOleDate(),
                                                    dt(2024, 10, 27, 1, 0).toOleDate()));
    }
    ZoneGuard zone("UTC");
    EXPECT_FALSE(CQCDateTime::isDstChangeBetween(sat.toOleDate(), sun.toOleDate()));
    {
        ZoneGuard berlin("Europe/Berlin");
        COleDateTime invalid(sat.toOleDate());
        invalid.SetStatus(COleDateTime::invalid);
        EXPECT_FALSE(CQCDateTime::isDstChangeBetween(invalid, sun.toOleDate()));
        EXPECT_FALSE(
            CQCDateTime::isDstChangeBetween(std::numeric_limits<double>::quiet_NaN(), sun.toOleDate()));
    }
}

TEST(DateTime, ScaledSubtractionAndYears) {
    CQCDateTime t = dt(2001, 1, 1, 0, 10);
    EXPECT_EQ(CQCDateTime::subtractScaled(t, CQCDuration(10, QCDurationMinutes), 0.5), dt(2001, 1, 1, 0, 5));
    EXPECT_EQ(CQCDateTime::subtractScaled(t, CQCDuration(1000, QCDurationMilliseconds), 1.5),
              dt(2001, 1, 1, 0, 9, 58, 500));
    EXPECT_EQ(CQCDateTime::subtractScaled(t, CQCDuration(1, QCDurationDays), 1.0), dt(2000, 12, 31, 0, 10));
    EXPECT_EQ(CQCDateTime::subtractScaled(t, CQCDuration(30, QCDurationSamples), 2.0), dt(2001, 1, 1, 0, 9));
    EXPECT_DOUBLE_EQ(CQCDateTime::yearsBetween(dt(2001, 1, 1), dt(2002, 1, 1)), 1.0);
}

TEST(DateTime, TextHelpers) {
    CQCDateTime t = dt(2001, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(FormatDate(t.getDate()), CString(u"03/05/2001"));
    EXPECT_EQ(FormatTimeOfDay(t.getTimeOfDay()), CString(u"14:07:09:045"));
    EXPECT_EQ(FormatDateTime(t), CString(u"03/05/2001 14:07:09:045"));

    SYSTEMTIME st{};
    st.wDayOfWeek = 77;
    t.toSystemTime(&st);
    EXPECT_EQ(st.wYear, 2001);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wHour, 14);
    EXPECT_EQ(st.wMilliseconds, 45);
    EXPECT_EQ(st.wDayOfWeek, 77);
    t.toSystemTime(nullptr);
}
