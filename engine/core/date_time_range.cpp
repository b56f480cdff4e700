/*
 * Builds date-time ranges from days, months and periods, and measures how much of one range
 * another covers.
 */
#include "engine/core/date_time_range.h"

#include "engine/core/date_range.h"
#include "engine/core/time_period.h"

// Ends at the midnight after the last day, which CQCDateRange takes off again when converting
// back.
CQCDateTimeRange::CQCDateTimeRange(const CQCDateRange& range)
    : m_begin(range.getBegin()), m_end(range.getEnd() + 1) {}

CQCDateTimeRange::CQCDateTimeRange(const CQCYearMonth& yearMonth)
    : CQCDateTimeRange(CQCDateRange(yearMonth)) {}

CQCDateTimeRange::CQCDateTimeRange(const CQCTimePeriod& period)
    : m_begin(period.getStart()), m_end(period.getEnd()) {}

double CQCDateTimeRange::overlapRatio(const CQCDateTimeRange& other) const {
    // Ranges that only touch pass this test and share 1 ms, as both ends are included.
    if (m_begin > other.m_end || m_end < other.m_begin) return 0.0;
    CQCDateTimeRange common(m_begin > other.m_begin ? m_begin : other.m_begin,
                            m_end < other.m_end ? m_end : other.m_end);
    return double(common.lengthInMilliseconds()) / double(lengthInMilliseconds());
}
