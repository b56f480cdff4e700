// A calendar date and a time of day with milliseconds; the engine's time stamp.
//
// A date-time carries no time zone: each conversion says whether it reads the fields as UTC or as
// local time. Local time follows the C library's zone settings (TZ).
#pragma once

#include "engine/core/date.h"
#include "engine/core/time_of_day.h"
#include "platform/base/cstring.h"
#include "platform/base/ole_date_time.h"
#include "platform/base/win_types.h"

#include <cstdint>

struct tagVARIANT;
class CQCDuration;

class CQCDateTime {
public:
    CQCDateTime() = default;
    CQCDateTime(const CQCDate& date, const CQCTimeOfDay& time) : m_date(date), m_time(time) {}
    explicit CQCDateTime(const CQCDate& date) : m_date(date) {}
    // Every clamping rule of the date and the time of day applies (the month through CQCMonth).
    CQCDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
        : m_date(CQCMonth(month), day, year), m_time(hour, minute, second, millisecond) {}

    const CQCDate& getDate() const { return m_date; }
    const CQCTimeOfDay& getTimeOfDay() const { return m_time; }
    CQCDate& getDate() { return m_date; }
    CQCTimeOfDay& getTimeOfDay() { return m_time; }
    void setDate(const CQCDate& date) { m_date = date; }
    void setTimeOfDay(const CQCTimeOfDay& time) { m_time = time; }
    // The date at 00:00:00.000.
    void assignDate(const CQCDate& date) {
        m_date = date;
        m_time = CQCTimeOfDay();
    }

    // Seconds since 1970 with the fields read as UTC, as a 32-bit count that wraps (the null date
    // gives 2085805696, dates from 2038-01-19 03:14:08 on are negative).
    int toTimeT() const;
    bool hasTimeT() const { return toTimeT() > 0; }
    // Seconds since 1970 UTC of the fields read as local time; -1 when the UTC count is negative.
    int toLocalTimeT() const;
    // Milliseconds since 1970 with the fields read as UTC.
    int64_t toMilliseconds() const;
    int64_t millisecondsSince(const CQCDateTime& other) const {
        return toMilliseconds() - other.toMilliseconds();
    }

    // Local fields to UTC fields (milliseconds kept); unchanged when the UTC count is negative.
    CQCDateTime toGmt() const;
    // UTC fields to local fields (milliseconds kept); dates before 1970 convert 1970-01-01 00:00:00,
    // wrapped counts 2038-01-15 06:00:00 UTC.
    CQCDateTime toLocal() const;

    // Fills every field but wDayOfWeek; nothing for null.
    void toSystemTime(SYSTEMTIME* out) const;
    // The FILETIME of the fields (no zone shift) as the bit pattern of a double; all zero when the
    // fields make no valid system time.
    double toFileTime() const;
    // The inverse, exact for every day from 1900-01-01 (the null date) to 2079-06-04; later days give
    // 2038-01-15, earlier ones and an unconvertible pattern 1970-01-01, with the time of day kept.
    static CQCDateTime fromFileTime(double fileTimeBits);
    static CQCDateTime fromFileTime(const FILETIME& fileTime);
    // OLE dates to the second (milliseconds dropped; reading rounds to the nearest second); an
    // unconvertible date-time gives 0.0, an unconvertible DATE 1970-01-01 00:00:00.000.
    DATE toOleDate() const;
    static CQCDateTime fromOleDate(DATE date);
    // Local fields of a seconds count since 1970 (clamped to the calendar range).
    static CQCDateTime fromTimeT(int seconds);
    // VT_I4 (time_t, to local), VT_R4 (changed to VT_I4 in place first), VT_R8 (FILETIME bits),
    // VT_DATE; every other type, and a null pointer, the default date-time.
    static CQCDateTime fromVariant(tagVARIANT* value);

    // The clock: UTC fields / local fields.
    static CQCDateTime now();
    static CQCDateTime nowLocal();

    bool operator==(const CQCDateTime& other) const {
        return m_date == other.m_date && m_time == other.m_time;
    }
    bool operator<(const CQCDateTime& other) const {
        return m_date < other.m_date || (m_date == other.m_date && m_time < other.m_time);
    }
    bool operator>(const CQCDateTime& other) const { return other < *this; }
    bool operator<=(const CQCDateTime& other) const { return !(*this > other); }
    bool operator>=(const CQCDateTime& other) const { return !(*this < other); }

    // Whether daylight saving time is in force at one of the two OLE dates (read as UTC) and not at
    // the other; false when either is not a valid date.
    static bool isDstChangeBetween(const COleDateTime& a, const COleDateTime& b);
    // (b.toTimeT - a.toTimeT) / 31536000.
    static double yearsBetween(const CQCDateTime& a, const CQCDateTime& b);
    // t minus about d * factor: milliseconds for a millisecond duration, else seconds.
    static CQCDateTime subtractScaled(const CQCDateTime& t, const CQCDuration& d, double factor);

private:
    CQCDate m_date;
    CQCTimeOfDay m_time;
};

// Name of the current time zone ("%Z" of the current time).
CString QCGetTimeZoneName();

// Text forms used by the property readers and writers: "MM/DD/YYYY", "HH:MM:SS:mmm", both joined by
// one blank, and an OLE date as "MM/DD/YYYY" (empty when it cannot be converted).
CString FormatDate(const CQCDate& date);
CString FormatTimeOfDay(const CQCTimeOfDay& time);
CString FormatDateTime(const CQCDateTime& dateTime);
CString FormatOleDate(DATE date);

#include "engine/core/duration.h"
