// A range of dates, both ends included. Not normalised: nothing checks that begin <= end.
#pragma once

#include "engine/core/date.h"

class CQCYearMonth;
class CQCTimePeriod;
class CQCDateTimeRange;

class CQCDateRange {
public:
    CQCDateRange() = default;
    CQCDateRange(const CQCDate& begin, const CQCDate& end) : m_begin(begin), m_end(end) {}
    // The month's first day to its last day.
    explicit CQCDateRange(const CQCYearMonth& yearMonth);
    // The start's date to the date of the period's end.
    explicit CQCDateRange(const CQCTimePeriod& period);
    // The begin's date to the end's date, less one day when the end falls on midnight.
    explicit CQCDateRange(const CQCDateTimeRange& range);

    const CQCDate& getBegin() const { return m_begin; }
    const CQCDate& getEnd() const { return m_end; }
    void setBegin(const CQCDate& begin) { m_begin = begin; }
    void setEnd(const CQCDate& end) { m_end = end; }

    int lengthInDays() const { return m_end - m_begin + 1; }

    bool operator==(const CQCDateRange& other) const {
        return m_begin == other.m_begin && m_end == other.m_end;
    }
    bool contains(const CQCDate& d) const { return m_begin <= d && d <= m_end; }
    bool overlaps(const CQCDateRange& other) const {
        return m_begin <= other.m_end && m_end >= other.m_begin;
    }
    // The common days, or (null, null) when there are none.
    CQCDateRange intersection(const CQCDateRange& other) const;
    // The common days over this range's days; 0.0 when they do not overlap.
    double overlapRatio(const CQCDateRange& other) const;

private:
    CQCDate m_begin;
    CQCDate m_end;
};
