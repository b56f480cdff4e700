// CTime: local fields and strftime pictures under the zone in force, and the replaceable clock.
#include "platform/base/ctime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (!m_old.empty())
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
};

time_t pinnedNow() {
    return 1772548200; // 2026-03-03 14:30 UTC
}

TEST(CTimeTest, FormatsLocalTimeUnderTheZoneInForce) {
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no zone database";
    ZoneScope zone("Europe/Berlin");
    const CTime t(pinnedNow());
    EXPECT_EQ(t.Format(u"%m/%d/%Y  %H:%M"), CString(u"03/03/2026  15:30"));
    EXPECT_EQ(t.FormatGmt(u"%m/%d/%Y  %H:%M"), CString(u"03/03/2026  14:30"));
    EXPECT_EQ(t.GetHour(), 15);
    EXPECT_EQ(t.GetDayOfWeek(), 3); // a Tuesday
    // A wall time from fields, with the summer offset chosen by the zone database.
    const CTime summer(2026, 7, 1, 12, 0, 0);
    EXPECT_EQ(summer.FormatGmt(u"%H:%M"), CString(u"10:00"));
    EXPECT_TRUE(CTime().Format(u"").IsEmpty());
}

TEST(CTimeTest, CurrentTimeReadsTheInstalledClock) {
    vodid::TimeSource previous = vodid::setTimeSource(&pinnedNow);
    EXPECT_EQ(CTime::GetCurrentTime().GetTime(), pinnedNow());
    vodid::setTimeSource(previous);
    const time_t now = std::time(nullptr);
    EXPECT_LE(std::abs(CTime::GetCurrentTime().GetTime() - now), 2);
}

} // namespace
