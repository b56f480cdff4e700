// COleDateTime and COleDateTimeSpan (MFC style) over the OLE DATE.
// Fields are read rounded to the nearest second, as MFC does; years run from 100 to 9999.
#pragma once

#include "platform/base/time_convert.h"

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    constexpr COleDateTimeSpan() noexcept = default;
    constexpr COleDateTimeSpan(double days) noexcept : m_span(days) {}
    COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) noexcept;

    void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds) noexcept;
    DateTimeSpanStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeSpanStatus s) noexcept { m_status = s; }

    double GetTotalDays() const noexcept { return m_span; }
    double GetTotalHours() const noexcept { return m_span * 24; }
    double GetTotalMinutes() const noexcept { return m_span * 24 * 60; }
    double GetTotalSeconds() const noexcept { return m_span * 24 * 60 * 60; }
    // Whole days, and the hour/minute/second part of the rest (rounded to the second, signed like the span).
    LONG GetDays() const noexcept;
    LONG GetHours() const noexcept;
    LONG GetMinutes() const noexcept;
    LONG GetSeconds() const noexcept;

    operator double() const noexcept { return m_span; }
    COleDateTimeSpan operator+(const COleDateTimeSpan& o) const noexcept {
        return COleDateTimeSpan(m_span + o.m_span);
    }
    COleDateTimeSpan operator-(const COleDateTimeSpan& o) const noexcept {
        return COleDateTimeSpan(m_span - o.m_span);
    }
    COleDateTimeSpan operator-() const noexcept { return COleDateTimeSpan(-m_span); }

    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;

private:
    int64_t roundedSeconds() const noexcept;
};

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    constexpr COleDateTime() noexcept = default;
    constexpr COleDateTime(DATE date) noexcept : m_dt(date) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;
    COleDateTime(const SYSTEMTIME& st) noexcept;
    // A UTC FILETIME, shown in local time (FileTimeToLocalFileTime), as MFC does.
    COleDateTime(const FILETIME& ft) noexcept;
    // Local time of the count, as MFC does.
    explicit COleDateTime(time_t t) noexcept;

    static COleDateTime GetCurrentTime() noexcept; // local time

    // 0 on success; otherwise the status becomes invalid and 1 is returned.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;
    int SetDate(int year, int month, int day) noexcept { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) noexcept {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }

    DateTimeStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeStatus s) noexcept { m_status = s; }
    bool GetAsSystemTime(SYSTEMTIME& st) const noexcept;
    bool GetAsDBTIMESTAMP(SYSTEMTIME& st) const noexcept { return GetAsSystemTime(st); }

    // -1 when the value is not valid.
    int GetYear() const noexcept;
    int GetMonth() const noexcept;
    int GetDay() const noexcept;
    int GetHour() const noexcept;
    int GetMinute() const noexcept;
    int GetSecond() const noexcept;
    int GetDayOfWeek() const noexcept; // 1 = Sunday
    int GetDayOfYear() const noexcept; // 1 = 1 January

    operator DATE() const noexcept { return m_dt; }
    COleDateTime& operator=(DATE date) noexcept {
        m_dt = date;
        m_status = valid;
        return *this;
    }

    // Comparisons and arithmetic on the time line (negative dates handled).
    friend bool operator==(const COleDateTime& a, const COleDateTime& b) noexcept;
    friend bool operator<(const COleDateTime& a, const COleDateTime& b) noexcept;
    friend bool operator>(const COleDateTime& a, const COleDateTime& b) noexcept { return b < a; }
    friend bool operator<=(const COleDateTime& a, const COleDateTime& b) noexcept { return !(b < a); }
    friend bool operator>=(const COleDateTime& a, const COleDateTime& b) noexcept { return !(a < b); }
    COleDateTime operator+(const COleDateTimeSpan& span) const noexcept;
    COleDateTime operator-(const COleDateTimeSpan& span) const noexcept;
    COleDateTimeSpan operator-(const COleDateTime& other) const noexcept;
    COleDateTime& operator+=(const COleDateTimeSpan& span) noexcept { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) noexcept { return *this = *this - span; }

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    bool fields(SYSTEMTIME& st) const noexcept;
};

namespace vodid {
// An OLE date as a linear count of days (negative dates made continuous), and back.
double oleDateToLinear(DATE date) noexcept;
DATE linearToOleDate(double days) noexcept;
} // namespace vodid
