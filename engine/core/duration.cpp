/*
 * Converts, scales, compares and measures durations held as a count of one unit, and adds them to
 * date-times. Conversions between units go through countIn and factorBetween, where a calendar
 * unit turned into a time unit counts as a fixed number of days. Adding to a date-time does not
 * use those figures: calendar units are handed on as a CQCDateDuration and time units as a
 * CQCTimeDuration.
 */
#include "engine/core/duration.h"

#include "engine/core/date_range.h"
#include "engine/core/date_time.h"
#include "engine/core/time_of_day_range.h"

namespace {

constexpr int64_t kCount32Limit = 2147418112; // 0x7FFF0000
constexpr int64_t kDaysOfCalendarUnit[6] = {1, 7, 30, 91, 182, 365};

bool isKnownUnit(int unit) {
    return unit >= 0 && unit <= 12;
}

// How many of the finer unit make one of the coarser (coarse > fine, neither samples).
int64_t factorBetween(int coarse, int fine) {
    if (vodid::isTimeUnit(coarse) && vodid::isTimeUnit(fine))
        return vodid::timeUnitMilliseconds(coarse) / vodid::timeUnitMilliseconds(fine);
    if (vodid::isCalendarUnit(coarse) && vodid::isCalendarUnit(fine))
        return vodid::calendarFactor(coarse, fine);
    // A calendar unit in a time unit: its days in hours, in the time unit.
    return kDaysOfCalendarUnit[coarse - 6] * 24 *
           (vodid::timeUnitMilliseconds(QCDurationHours) / vodid::timeUnitMilliseconds(fine));
}

// Tries the coarsest unit first: 2700000 ms is no whole number of hours or half hours but is 3
// quarter hours. Zero comes out as 0 hours.
CQCDuration bestTimeOfDayUnit(int d) {
    if (d % 3600000 == 0) return CQCDuration(d / 3600000, QCDurationHours);
    if (d % 1800000 == 0) return CQCDuration(d / 1800000, QCDurationHalfHours);
    if (d % 900000 == 0) return CQCDuration(d / 900000, QCDurationQuarterHours);
    if (d % 60000 != 0) return CQCDuration(d, QCDurationMilliseconds);
    return CQCDuration(d / 60000, QCDurationMinutes);
}

} // namespace

int CQCDuration::getCount32() const {
    return m_count > kCount32Limit ? vodid::low32(countIn(QCDurationSeconds)) : vodid::low32(m_count);
}

// Must test the same limit as getCount32, or the persisted pair would join a count in seconds to
// another unit.
int CQCDuration::getUnit32() const {
    return m_count > kCount32Limit ? QCDurationSeconds : m_unit;
}

int64_t CQCDuration::countIn(int unit) const {
    if (m_unit == QCDurationSamples || unit == m_unit || unit == QCDurationSamples || !isKnownUnit(unit) ||
        !isKnownUnit(m_unit))
        return m_count;
    // A larger unit number is a coarser unit, and the division drops the remainder: 90 seconds are
    // 1 minute.
    if (unit > m_unit) return m_count / factorBetween(unit, m_unit);
    return vodid::wrappingMultiply(m_count, factorBetween(m_unit, unit));
}

CQCTimeDuration CQCDuration::toTimeDuration() const {
    if (m_unit > QCDurationHours) return CQCTimeDuration(countIn(QCDurationHours), QCDurationHours);
    return CQCTimeDuration(m_count, m_unit);
}

CQCDateDuration CQCDuration::toDateDuration() const {
    if (m_unit < QCDurationDays)
        return CQCDateDuration(vodid::low32(countIn(QCDurationDays)), QCDurationDays);
    return CQCDateDuration(vodid::low32(m_count), m_unit);
}

CQCDuration CQCDuration::scaled(const CQCDuration& d, double factor) {
    if (d.m_unit == QCDurationSamples)
        return CQCDuration(vodid::truncToInt64(double(d.m_count) * factor), QCDurationSamples);
    if (d.m_unit == QCDurationMilliseconds) {
        int64_t m = vodid::truncToInt64(double(d.m_count) * factor);
        // Results up to 120000 stay in milliseconds; above that the part below a second is
        // dropped, so 125500 ms becomes 125 seconds.
        if (m < 0 || m <= 120000) return CQCDuration(m, QCDurationMilliseconds);
        return CQCDuration(m / 1000, QCDurationSeconds);
    }
    int s = vodid::low32(d.countIn(QCDurationSeconds));
    int v = vodid::truncToInt32(double(s) * factor);
    // The fraction of a second is already gone here: 1 minute times 1.26 is 75.6, cut to 75 and
    // returned as 75000 ms.
    if (v >= 90) return CQCDuration(v, QCDurationSeconds);
    return CQCDuration(vodid::wrappingMultiply(v, 1000), QCDurationMilliseconds);
}

bool CQCDuration::operator<(const CQCDuration& other) const {
    bool samples = isSamples(), otherSamples = other.isSamples();
    if (samples != otherSamples) return otherSamples;
    if (samples) return m_count < other.m_count;
    // Compared as milliseconds in 128 bits, so that no length overflows.
    auto lengthOf = [](const CQCDuration& d) -> __int128 {
        if (!isKnownUnit(d.m_unit) || d.m_unit == QCDurationMilliseconds) return d.m_count;
        return static_cast<__int128>(d.m_count) * factorBetween(d.m_unit, QCDurationMilliseconds);
    };
    // Equal lengths in different units, such as 60 seconds and 1 minute, are neither less than
    // each other nor equal by operator==.
    return lengthOf(*this) < lengthOf(other);
}

CQCDuration CQCDuration::between(const CQCDate& a, const CQCDate& b) {
    return CQCDuration(b - a, QCDurationDays);
}

CQCDuration CQCDuration::between(const CQCTimeOfDay& a, const CQCTimeOfDay& b) {
    return bestTimeOfDayUnit(b - a);
}

CQCDuration CQCDuration::between(const CQCDateTime& a, const CQCTimeOfDay& b) {
    return between(a.getTimeOfDay(), b);
}

CQCDuration CQCDuration::between(const CQCDateTime& a, const CQCDateTime& b) {
    // Tested before the dates, so two identical date-times give 0 days, not 0 hours.
    if (a.getTimeOfDay() == b.getTimeOfDay()) return between(a.getDate(), b.getDate());
    if (a.getDate() == b.getDate()) return between(a.getTimeOfDay(), b.getTimeOfDay());
    int64_t d = b.millisecondsSince(a);
    if (d % 60000 != 0) return CQCDuration(d, QCDurationMilliseconds);
    int64_t m = d / 60000;
    // From 10:00 to 11:30 the next day is 1530 minutes, which stays in minutes because half and
    // quarter hours are not tried here.
    if (m % 60 != 0) return CQCDuration(m, QCDurationMinutes);
    return CQCDuration(m / 60, QCDurationHours);
}

CQCDuration CQCDuration::durationOf(const CQCDateRange& range) {
    // Takes the plain difference, not the inclusive length: 1 to 3 March gives 2 days where
    // lengthInDays gives 3.
    return CQCDuration(range.getEnd() - range.getBegin(), QCDurationDays);
}

CQCDuration CQCDuration::durationOf(const CQCTimeOfDayRange& range) {
    return between(range.getBegin(), range.getEnd());
}

CQCDateTime& operator+=(CQCDateTime& t, const CQCDuration& d) {
    if (vodid::isTimeUnit(d.getUnit())) return t += d.toTimeDuration();
    if (vodid::isCalendarUnit(d.getUnit())) return t += d.toDateDuration();
    return t; // samples have no length in time
}

CQCDateTime& operator-=(CQCDateTime& t, const CQCDuration& d) {
    // Going through operator+= keeps the choice by unit in one place, so samples change nothing
    // here either.
    return t += CQCDuration(vodid::wrappingNegate(d.getCount()), d.getUnit());
}

CQCDateTime operator+(const CQCDateTime& t, const CQCDuration& d) {
    CQCDateTime result(t);
    result += d;
    return result;
}

CQCDateTime operator-(const CQCDateTime& t, const CQCDuration& d) {
    CQCDateTime result(t);
    result -= d;
    return result;
}
