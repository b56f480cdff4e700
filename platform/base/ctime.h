// CTime: a point in time as seconds since 1970 UTC (time_t), read and formatted in local time through
// the C library's zone database (TZ honoured).
#pragma once

#include "platform/base/cstring.h"

#include <compare>
#include <ctime>

class CTime {
public:
    CTime() noexcept = default;
    CTime(time_t time) noexcept : m_time(time) {}
    // A local wall time; dst < 0 lets the zone database decide, as mktime does.
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    // The clock that vodid::setTimeSource installed, else the system clock.
    static CTime GetCurrentTime();

    time_t GetTime() const noexcept { return m_time; }
    // Local fields (false from GetLocalTm when the time cannot be broken down).
    bool GetLocalTm(struct tm& out) const;
    bool GetGmtTm(struct tm& out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    // strftime pictures ("%m/%d/%Y  %H:%M"), local time or UTC. Names of days and months come from the
    // C library's LC_TIME. Empty for a time that cannot be broken down.
    CString Format(const char16_t* format) const;
    CString FormatGmt(const char16_t* format) const;

    friend bool operator==(const CTime&, const CTime&) noexcept = default;
    friend auto operator<=>(const CTime&, const CTime&) noexcept = default;

private:
    time_t m_time = 0;
};

namespace vodid {
// Replaces the clock of CTime::GetCurrentTime (null: the system clock); answers the previous one.
// For tests that need a fixed "now".
using TimeSource = time_t (*)();
TimeSource setTimeSource(TimeSource source);
} // namespace vodid
