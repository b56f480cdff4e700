/*
 * Builds inclusive day ranges from months, periods and date-time ranges, and measures what two day
 * ranges share.
 */
#include "engine/core/date_range.h"

#include "engine/core/date_time_range.h"
#include "engine/core/time_period.h"
#include "engine/core/year_month.h"

CQCDateRange::CQCDateRange(const CQCYearMonth& yearMonth)
    : m_begin(yearMonth.firstDay()), m_end(yearMonth.lastDay()) {}

CQCDateRange::CQCDateRange(const CQCTimePeriod& period)
    : m_begin(period.getStartDate()), m_end(period.getEndDate()) {}

CQCDateRange::CQCDateRange(const CQCDateTimeRange& range)
    : m_begin(range.getBeginDate()), m_end(range.getEndDate()) {
    // Midnight belongs to the day after the last one covered: 1 March 00:00 to 3 March 00:00
    // becomes 1 to 2 March.
    if (range.getEndTime() == CQCTimeOfDay()) --m_end;
}

CQCDateRange CQCDateRange::intersection(const CQCDateRange& other) const {
    if (!overlaps(other)) return CQCDateRange();
    return CQCDateRange(m_begin > other.m_begin ? m_begin : other.m_begin,
                        m_end < other.m_end ? m_end : other.m_end);
}

double CQCDateRange::overlapRatio(const CQCDateRange& other) const {
    if (!overlaps(other)) return 0.0;
    // Not symmetric: 4 shared days are 0.4 of a 10-day range but 1.0 of a 4-day one.
    return double(intersection(other).lengthInDays()) / double(lengthInDays());
}
