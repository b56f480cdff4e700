/*
 * Does date and time arithmetic on the OLE DATE, a double counting days from 30 December 1899.
 * Below zero its fraction still runs forward within the day, so the raw number is not a straight
 * time line; comparing and subtracting first go through oleDateToLinear, and sums come back
 * through linearToOleDate. Field values are stored through SystemTimeToVariantTime and read back
 * through one rounding step in fields. A status travels with the number, and the field getters
 * answer -1 unless it is valid.
 */
#include "platform/base/ole_date_time.h"

#include <cmath>

namespace vodid {

// The whole part names the day and the fraction the time, whatever the sign. -1.25 is day -1 at
// 06:00: trunc gives -1, and adding 0.25 makes -0.75.
double oleDateToLinear(DATE date) noexcept {
    double whole = std::trunc(date);
    return whole + std::fabs(date - whole);
}

// floor rather than trunc finds the day, so the fraction left is not negative. -0.75 gives day -1
// and 0.25, written as -1.25.
DATE linearToOleDate(double days) noexcept {
    double whole = std::floor(days);
    if (whole >= 0) return days;
    return whole - (days - whole);
}

} // namespace vodid

// ---- COleDateTimeSpan ---------------------------------------------------------------------------

COleDateTimeSpan::COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) noexcept {
    SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG days, int hours, int minutes, int seconds) noexcept {
    // The parts are not range-checked and may exceed their unit: 0 days and 36 hours make 1.5.
    m_span = double(days) + (double(hours) * 3600.0 + double(minutes) * 60.0 + double(seconds)) / 86400.0;
    m_status = valid;
}

int64_t COleDateTimeSpan::roundedSeconds() const noexcept {
    double s = m_span * 86400.0;
    // llround has no defined result for NaN or a value beyond its range, so such spans read as
    // zero.
    if (!std::isfinite(s) || std::fabs(s) > 9e15) return 0;
    return static_cast<int64_t>(std::llround(s));
}

LONG COleDateTimeSpan::GetDays() const noexcept {
    return static_cast<LONG>(roundedSeconds() / 86400);
}
LONG COleDateTimeSpan::GetHours() const noexcept {
    // Division and remainder truncate towards zero, so the parts keep the sign: -1.5 days is
    // -129600 seconds, giving -1 day and -12 hours.
    return static_cast<LONG>(roundedSeconds() / 3600 % 24);
}
LONG COleDateTimeSpan::GetMinutes() const noexcept {
    return static_cast<LONG>(roundedSeconds() / 60 % 60);
}
LONG COleDateTimeSpan::GetSeconds() const noexcept {
    return static_cast<LONG>(roundedSeconds() % 60);
}

// ---- COleDateTime ----------------------------------------------------------------------------------

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) noexcept {
    SYSTEMTIME s = st;
    // Milliseconds are cut, not rounded: 12:00:00.900 becomes 12:00:00.
    s.wMilliseconds = 0;
    m_status = SystemTimeToVariantTime(&s, &m_dt) ? valid : invalid;
}

COleDateTime::COleDateTime(const FILETIME& ft) noexcept {
    FILETIME local{};
    int64_t check;
    m_status = invalid;
    if (!FileTimeToLocalFileTime(&ft, &local)) return;
    m_dt = vodid::fileTimeTicksToDate(vodid::toInt64(local));
    // The ticks are thrown away; the call only tests that the date converts back.
    if (vodid::dateToFileTimeTicks(m_dt, check)) m_status = valid;
}

COleDateTime::COleDateTime(time_t t) noexcept {
    tm local{};
    if (!localtime_r(&t, &local)) {
        m_status = invalid;
        return;
    }
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() noexcept {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return COleDateTime(st);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
    SYSTEMTIME st{};
    // These tests come before the casts to WORD, which would turn -1 into 65535. A refusal here
    // changes the status and leaves m_dt at its old value.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        m_status = invalid;
        return 1;
    }
    st.wYear = WORD(year), st.wMonth = WORD(month), st.wDay = WORD(day);
    st.wHour = WORD(hour), st.wMinute = WORD(minute), st.wSecond = WORD(second);
    if (!SystemTimeToVariantTime(&st, &m_dt)) {
        m_status = invalid;
        return 1;
    }
    m_status = valid;
    return 0;
}

bool COleDateTime::fields(SYSTEMTIME& st) const noexcept {
    if (m_status != valid) return false;
    int64_t ticks;
    if (!vodid::dateToFileTimeTicks(m_dt, ticks)) return false;
    // Nearest second, as MFC reads its fields.
    constexpr int64_t second = vodid::kFileTimePerSecond;
    // Floor division, so that times before the FILETIME epoch of 1601 round the same way. With
    // 10,000,000 ticks a second, -15,000,000 gives q = -2 and rem = 5,000,000, which rounds up to
    // -1 second.
    int64_t q = ticks / second - ((ticks % second != 0) && ticks < 0);
    int64_t rem = ticks - q * second;
    ticks = (q + (rem >= second / 2 ? 1 : 0)) * second;
    // Rounding can carry the last half second of 9999 into the next year, so the year is tested
    // after it.
    return VariantTimeToSystemTime(vodid::fileTimeTicksToDate(ticks), &st) != 0 && st.wYear <= 9999;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const noexcept {
    return fields(st);
}

int COleDateTime::GetYear() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wYear : -1;
}
int COleDateTime::GetMonth() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wMonth : -1;
}
int COleDateTime::GetDay() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wDay : -1;
}
int COleDateTime::GetHour() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wHour : -1;
}
int COleDateTime::GetMinute() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wMinute : -1;
}
int COleDateTime::GetSecond() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wSecond : -1;
}
int COleDateTime::GetDayOfWeek() const noexcept {
    SYSTEMTIME st;
    return fields(st) ? st.wDayOfWeek + 1 : -1;
}
int COleDateTime::GetDayOfYear() const noexcept {
    SYSTEMTIME st;
    if (!fields(st)) return -1;
    SYSTEMTIME jan1{};
    jan1.wYear = st.wYear, jan1.wMonth = 1, jan1.wDay = 1;
    // With the time cleared both dates are whole days. 1 February lies 31 days after 1 January and
    // gives 32.
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    double a = 0, b = 0;
    SystemTimeToVariantTime(&st, &a);
    SystemTimeToVariantTime(&jan1, &b);
    return int(std::lround(vodid::oleDateToLinear(a) - vodid::oleDateToLinear(b))) + 1;
}

bool operator==(const COleDateTime& a, const COleDateTime& b) noexcept {
    // -0.25 and 0.25 both mean 06:00 on day 0 and compare equal. The status counts here but not in
    // operator<.
    return a.m_status == b.m_status && vodid::oleDateToLinear(a.m_dt) == vodid::oleDateToLinear(b.m_dt);
}

bool operator<(const COleDateTime& a, const COleDateTime& b) noexcept {
    return vodid::oleDateToLinear(a.m_dt) < vodid::oleDateToLinear(b.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const noexcept {
    // -1.25 plus half a day is -0.75 + 0.5 = -0.25 on the line, stored as -1.75 (18:00 the same
    // day). Adding to the raw number would give -0.75, a day later.
    COleDateTime r(vodid::linearToOleDate(vodid::oleDateToLinear(m_dt) + span.m_span));
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) r.m_status = invalid;
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const noexcept {
    return *this + COleDateTimeSpan(-span.m_span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const noexcept {
    COleDateTimeSpan s(vodid::oleDateToLinear(m_dt) - vodid::oleDateToLinear(other.m_dt));
    if (m_status != valid || other.m_status != valid) s.m_status = COleDateTimeSpan::invalid;
    return s;
}
