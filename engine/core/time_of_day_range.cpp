/*
 * Relates the common part of two ranges to the length of the first: 08:00-12:00 against
 * 10:00-14:00 gives 2 h / 4 h = 0.5.
 */
#include "engine/core/time_of_day_range.h"

double CQCTimeOfDayRange::overlapRatio(const CQCTimeOfDayRange& other) const {
    if (m_begin > other.m_end || m_end < other.m_begin) return 0.0;
    const CQCTimeOfDay& begin = m_begin > other.m_begin ? m_begin : other.m_begin;
    const CQCTimeOfDay& end = m_end < other.m_end ? m_end : other.m_end;
    CQCTimeOfDayRange common(begin, end);
    return double(common.length()) / double(length());
}
