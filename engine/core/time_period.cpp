/*
 * Builds a period from a date range, or from a date and a time-of-day range, with
 * CQCDuration::durationOf supplying the length.
 */
#include "engine/core/time_period.h"

#include "engine/core/date_range.h"
#include "engine/core/time_of_day_range.h"

CQCTimePeriod::CQCTimePeriod(const CQCDateRange& range)
    : m_start(range.getBegin()), m_length(CQCDuration::durationOf(range)) {}

CQCTimePeriod::CQCTimePeriod(const CQCDate& date, const CQCTimeOfDayRange& range)
    : m_start(date, range.getBegin()), m_length(CQCDuration::durationOf(range)) {}
