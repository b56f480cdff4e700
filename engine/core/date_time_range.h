// A range of date-times, both ends included. Not normalised: nothing checks that begin <= end.
#pragma once

#include "engine/core/date_time.h"

class CQCDateRange;
class CQCYearMonth;
class CQCTimePeriod;

class CQCDateTimeRange {
public:
    CQCDateTimeRange() = default;
    CQCDateTimeRange(const CQCDateTime& begin, const CQCDateTime& end) : m_begin(begin), m_end(end) {}
    // The begin's date at midnight to midnight after the end's date.
    explicit CQCDateTimeRange(const CQCDateRange& range);
    explicit CQCDateTimeRange(const CQCYearMonth& yearMonth);
    // The start to the period's end.
    explicit CQCDateTimeRange(const CQCTimePeriod& period);

    const CQCDateTime& getBegin() const { return m_begin; }
    const CQCDateTime& getEnd() const { return m_end; }
    void setBegin(const CQCDateTime& begin) { m_begin = begin; }
    void setEnd(const CQCDateTime& end) { m_end = end; }
    const CQCDate& getBeginDate() const { return m_begin.getDate(); }
    const CQCDate& getEndDate() const { return m_end.getDate(); }
    const CQCTimeOfDay& getBeginTime() const { return m_begin.getTimeOfDay(); }
    const CQCTimeOfDay& getEndTime() const { return m_end.getTimeOfDay(); }
    void setBeginDate(const CQCDate& date) { m_begin.setDate(date); }
    void setEndDate(const CQCDate& date) { m_end.setDate(date); }
    void setBeginTime(const CQCTimeOfDay& time) { m_begin.setTimeOfDay(time); }
    void setEndTime(const CQCTimeOfDay& time) { m_end.setTimeOfDay(time); }

    // Inclusive: end - begin + 1 ms.
    int64_t lengthInMilliseconds() const { return m_end.millisecondsSince(m_begin) + 1; }

    bool operator==(const CQCDateTimeRange& other) const {
        return m_begin == other.m_begin && m_end == other.m_end;
    }
    bool contains(const CQCDateTime& t) const { return m_begin <= t && m_end >= t; }
    // The common part's length over this range's length; 0.0 when they do not meet.
    double overlapRatio(const CQCDateTimeRange& other) const;

private:
    CQCDateTime m_begin;
    CQCDateTime m_end;
};
