// A duration in one of the calendar units (days .. years), added by the calendar.
#pragma once

#include "engine/core/duration_unit.h"

class CQCDate;
class CQCDateTime;

class CQCDateDuration {
public:
    CQCDateDuration() = default;
    CQCDateDuration(int count, int unit) : m_count(count), m_unit(unit) {}

    int getCount() const { return m_count; }
    void setCount(int count) { m_count = count; }
    int getUnit() const { return m_unit; }
    void setUnit(int unit) { m_unit = unit; }

    // To a coarser unit the count divided by the table figure (truncating), to a finer one multiplied
    // by it; a unit outside 6..11 on either side converts with a factor of 1.
    int countIn(int unit) const;

private:
    int m_count = 0;
    int m_unit = QCDurationDays;
};

// Days and weeks move the day number (16-bit arithmetic, no clamp); months to years step the
// year-month, lower the day to the month's length and clamp to the calendar range. A count of 0 or a
// unit outside 6..11 changes nothing.
CQCDate& operator+=(CQCDate& date, const CQCDateDuration& d);
CQCDate& operator-=(CQCDate& date, const CQCDateDuration& d);
CQCDate operator+(const CQCDate& date, const CQCDateDuration& d);
CQCDate operator-(const CQCDate& date, const CQCDateDuration& d);

// The date part as above; the time of day stays.
CQCDateTime& operator+=(CQCDateTime& t, const CQCDateDuration& d);
CQCDateTime& operator-=(CQCDateTime& t, const CQCDateDuration& d);
CQCDateTime operator+(const CQCDateTime& t, const CQCDateDuration& d);
CQCDateTime operator-(const CQCDateTime& t, const CQCDateDuration& d);
