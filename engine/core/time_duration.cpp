/*
 * Converts durations between units and adds them to times of day and date-times. Sums go through
 * countIn to milliseconds and are reduced to a day part in 0..86399999; for a date-time the
 * surplus days move into the date. Subtraction negates the count and reuses the addition, and the
 * binary operators work on a copy.
 */
#include "engine/core/time_duration.h"

#include "engine/core/date_time.h"

namespace {
constexpr int64_t kCount32Limit = 2147418112; // 0x7FFF0000
constexpr int64_t kMillisecondsPerDay = 86400000;
} // namespace

// 3000000000 ms lies above the limit and is given as 3000000 seconds. getUnit32 makes the same
// test, so both must change together or count and unit no longer match.
int CQCTimeDuration::getCount32() const {
    return m_count > kCount32Limit ? vodid::low32(countIn(QCDurationSeconds)) : vodid::low32(m_count);
}

int CQCTimeDuration::getUnit32() const {
    return m_count > kCount32Limit ? QCDurationSeconds : m_unit;
}

int64_t CQCTimeDuration::countIn(int unit) const {
    // Equal units return before the multiplication, so even a very large count comes back
    // unwrapped.
    if (unit == m_unit || !vodid::isTimeUnit(unit) || !vodid::isTimeUnit(m_unit)) return m_count;
    return vodid::wrappingMultiply(m_count, vodid::timeUnitMilliseconds(m_unit)) /
           vodid::timeUnitMilliseconds(unit);
}

CQCTimeOfDay& operator+=(CQCTimeOfDay& time, const CQCTimeDuration& d) {
    if (d.getCount() == 0 || !vodid::isTimeUnit(d.getUnit())) return time;
    // The duration is cut to less than a day before the narrowing to int; the remainder keeps the
    // sign of the sum.
    int64_t t = (int64_t(time.toMilliseconds()) + d.countIn(QCDurationMilliseconds) % kMillisecondsPerDay) %
                kMillisecondsPerDay;
    // 00:00:01 minus 2 s leaves -1000, which becomes 86399000, or 23:59:59.
    if (t < 0) t += kMillisecondsPerDay;
    time.setFromMilliseconds(static_cast<int>(t));
    return time;
}

CQCTimeOfDay& operator-=(CQCTimeOfDay& time, const CQCTimeDuration& d) {
    return time += CQCTimeDuration(vodid::wrappingNegate(d.getCount()), d.getUnit());
}

CQCTimeOfDay operator+(const CQCTimeOfDay& time, const CQCTimeDuration& d) {
    CQCTimeOfDay result(time);
    result += d;
    return result;
}

CQCTimeOfDay operator-(const CQCTimeOfDay& time, const CQCTimeDuration& d) {
    CQCTimeOfDay result(time);
    result -= d;
    return result;
}

CQCDateTime& operator+=(CQCDateTime& t, const CQCTimeDuration& d) {
    if (d.getCount() == 0 || !vodid::isTimeUnit(d.getUnit())) return t;
    // Whole days of the duration are split off first so that the sum cannot overflow.
    int64_t ms = d.countIn(QCDurationMilliseconds);
    int64_t days = ms / kMillisecondsPerDay;
    int64_t r = t.getTimeOfDay().toMilliseconds() + ms % kMillisecondsPerDay;
    days += r / kMillisecondsPerDay;
    r %= kMillisecondsPerDay;
    // Borrows a day: 01:00 minus 2 hours gives r = -3600000, stored as 82800000 (23:00) with days
    // = -1.
    if (r < 0) {
        r += kMillisecondsPerDay;
        days -= 1;
    }
    t.getTimeOfDay().setFromMilliseconds(static_cast<int>(r));
    // Only the low 16 bits are passed on, so -1 arrives as 65535 and relies on the date's 16-bit
    // arithmetic to step back one day.
    t.getDate() += static_cast<int>(static_cast<uint16_t>(static_cast<uint64_t>(days)));
    return t;
}

CQCDateTime& operator-=(CQCDateTime& t, const CQCTimeDuration& d) {
    return t += CQCTimeDuration(vodid::wrappingNegate(d.getCount()), d.getUnit());
}

CQCDateTime operator+(const CQCDateTime& t, const CQCTimeDuration& d) {
    CQCDateTime result(t);
    result += d;
    return result;
}

CQCDateTime operator-(const CQCDateTime& t, const CQCTimeDuration& d) {
    CQCDateTime result(t);
    result -= d;
    return result;
}
