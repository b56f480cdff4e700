// A range of times of day; its end may be 24:00:00.000. Not normalised; the length is exclusive.
#pragma once

#include "engine/core/time_of_day.h"
#include "engine/core/time_of_day_end.h"

class CQCTimeOfDayRange {
public:
    CQCTimeOfDayRange() = default;
    // The end through the end constructor (millisecond 0).
    CQCTimeOfDayRange(const CQCTimeOfDay& begin, const CQCTimeOfDay& end) : m_begin(begin), m_end(end) {}

    const CQCTimeOfDay& getBegin() const { return m_begin; }
    void setBegin(const CQCTimeOfDay& begin) { m_begin = begin; }
    // A copy with millisecond 0.
    CQCTimeOfDayEnd getEnd() const { return CQCTimeOfDayEnd(static_cast<const CQCTimeOfDay&>(m_end)); }
    // All four fields.
    void setEnd(const CQCTimeOfDay& end) { m_end = end; }

    // end - begin in milliseconds.
    int length() const { return m_end - m_begin; }

    bool operator==(const CQCTimeOfDayRange& other) const {
        return m_begin == other.m_begin && m_end == other.m_end;
    }
    bool contains(const CQCTimeOfDay& t) const { return m_begin <= t && m_end >= t; }
    // Length of the common part over this range's length; 0.0 when they do not meet.
    double overlapRatio(const CQCTimeOfDayRange& other) const;

private:
    CQCTimeOfDay m_begin;
    CQCTimeOfDayEnd m_end;
};
