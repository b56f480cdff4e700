// A count of one duration unit: milliseconds .. hours, days .. years, or samples.
#pragma once

#include "engine/core/date_duration.h"
#include "engine/core/duration_unit.h"
#include "engine/core/time_duration.h"

#include <cstdint>

class CQCDate;
class CQCTimeOfDay;
class CQCDateTime;
class CQCDateRange;
class CQCTimeOfDayRange;

class CQCDuration {
public:
    // 360 seconds.
    CQCDuration() = default;
    CQCDuration(int64_t count, int unit) : m_count(count), m_unit(unit) {}
    CQCDuration(const CQCTimeDuration& d) : m_count(d.getCount()), m_unit(d.getUnit()) {}
    CQCDuration(const CQCDateDuration& d) : m_count(d.getCount()), m_unit(d.getUnit()) {}

    int64_t getCount() const { return m_count; }
    void setCount(int64_t count) { m_count = count; }
    int getUnit() const { return m_unit; }
    // Unchecked: callers keep the unit in 0..12.
    void setUnit(int unit) { m_unit = unit; }
    void assign(const CQCDuration& other) {
        m_count = other.m_count;
        m_unit = other.m_unit;
    }

    // The persisted pair: a count above 2147418112 is given in seconds (low 32 bits of countIn(1)).
    int getCount32() const;
    int getUnit32() const;

    bool isDateUnit() const { return vodid::isCalendarUnit(m_unit); }
    bool isSamples() const { return m_unit == QCDurationSamples; }

    // The count in another unit (calendar units by the unit table's figures); samples, a target of
    // samples, and units outside 0..12 keep the count.
    int64_t countIn(int unit) const;

    // Units above 5 as hours; the time units as they are.
    CQCTimeDuration toTimeDuration() const;
    // Units below 6 as days (32-bit); the others with the count's low 32 bits.
    CQCDateDuration toDateDuration() const;

    // About d * factor, in seconds or milliseconds for time lengths, in samples for samples.
    static CQCDuration scaled(const CQCDuration& d, double factor);

    // Same unit and same count: 60 seconds is not 1 minute.
    bool operator==(const CQCDuration& other) const {
        return m_unit == other.m_unit && m_count == other.m_count;
    }
    // By length in time; durations in samples (which have none) order after every length of time and
    // among themselves by count.
    bool operator<(const CQCDuration& other) const;

    // (b - a) days.
    static CQCDuration between(const CQCDate& a, const CQCDate& b);
    // The coarsest of hours, half hours, quarter hours that divides b - a, else minutes, else ms.
    static CQCDuration between(const CQCTimeOfDay& a, const CQCTimeOfDay& b);
    static CQCDuration between(const CQCDateTime& a, const CQCTimeOfDay& b);
    // Days for equal times of day, the times' rule on one date, else ms, minutes or hours.
    static CQCDuration between(const CQCDateTime& a, const CQCDateTime& b);

    // end - begin in days.
    static CQCDuration durationOf(const CQCDateRange& range);
    // between(begin, end) of the range.
    static CQCDuration durationOf(const CQCTimeOfDayRange& range);

private:
    int64_t m_count = 360;
    int m_unit = QCDurationSeconds;
};

// Units 0..5 exactly, calendar units by the calendar; samples and unknown units change nothing.
CQCDateTime& operator+=(CQCDateTime& t, const CQCDuration& d);
CQCDateTime& operator-=(CQCDateTime& t, const CQCDuration& d);
CQCDateTime operator+(const CQCDateTime& t, const CQCDuration& d);
CQCDateTime operator-(const CQCDateTime& t, const CQCDuration& d);
