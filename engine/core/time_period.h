// A start date-time and a length.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/duration.h"

class CQCDateRange;
class CQCTimeOfDayRange;

class CQCTimePeriod {
public:
    // The default date-time and 360 seconds.
    CQCTimePeriod() = default;
    CQCTimePeriod(const CQCDateTime& start, const CQCDuration& length) : m_start(start), m_length(length) {}
    // The range's begin at midnight, for end - begin days.
    explicit CQCTimePeriod(const CQCDateRange& range);
    // The date at the range's begin, for the range's length in its best unit.
    CQCTimePeriod(const CQCDate& date, const CQCTimeOfDayRange& range);

    const CQCDateTime& getStart() const { return m_start; }
    const CQCDate& getStartDate() const { return m_start.getDate(); }
    const CQCTimeOfDay& getStartTime() const { return m_start.getTimeOfDay(); }
    const CQCDuration& getLength() const { return m_length; }
    CQCDateTime getEnd() const { return m_start + m_length; }
    CQCDate getEndDate() const { return getEnd().getDate(); }
    CQCTimeOfDay getEndTime() const { return getEnd().getTimeOfDay(); }

    void setStart(const CQCDateTime& start) { m_start = start; }
    void setStartDate(const CQCDate& date) { m_start.setDate(date); }
    void setStartTime(const CQCTimeOfDay& time) { m_start.setTimeOfDay(time); }
    void setLength(const CQCDuration& length) { m_length = length; }
    void setLengthCount(int count) { m_length.setCount(count); }
    void setLengthUnit(int unit) { m_length.setUnit(unit); }

    // Equal starts and equal ends, so periods of different units can be equal.
    bool operator==(const CQCTimePeriod& other) const {
        return m_start == other.m_start && getEnd() == other.getEnd();
    }
    // By the starts only.
    bool operator<(const CQCTimePeriod& other) const { return m_start < other.m_start; }
    bool operator>(const CQCTimePeriod& other) const { return m_start > other.m_start; }
    bool operator<=(const CQCTimePeriod& other) const { return m_start <= other.m_start; }
    bool operator>=(const CQCTimePeriod& other) const { return m_start >= other.m_start; }

private:
    CQCDateTime m_start;
    CQCDuration m_length;
};
