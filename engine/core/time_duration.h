// A duration in one of the time units (milliseconds .. hours), added exactly.
#pragma once

#include "engine/core/duration_unit.h"

#include <cstdint>

class CQCTimeOfDay;
class CQCDateTime;

class CQCTimeDuration {
public:
    CQCTimeDuration() = default;
    CQCTimeDuration(int64_t count, int unit) : m_count(count), m_unit(unit) {}

    int64_t getCount() const { return m_count; }
    void setCount(int64_t count) { m_count = count; }
    int getUnit() const { return m_unit; }
    void setUnit(int unit) { m_unit = unit; }

    // The pair stored where the count must fit 32 bits: counts above 2147418112 are given in seconds.
    int getCount32() const;
    int getUnit32() const;

    // count * length(unit) / length(target) in 64 bits, truncating toward zero; a unit outside 0..5
    // on either side converts with a factor of 1.
    int64_t countIn(int unit) const;

private:
    int64_t m_count = 0;
    int m_unit = QCDurationSeconds;
};

// Around the clock: whole days vanish.
CQCTimeOfDay& operator+=(CQCTimeOfDay& time, const CQCTimeDuration& d);
CQCTimeOfDay& operator-=(CQCTimeOfDay& time, const CQCTimeDuration& d);
CQCTimeOfDay operator+(const CQCTimeOfDay& time, const CQCTimeDuration& d);
CQCTimeOfDay operator-(const CQCTimeOfDay& time, const CQCTimeDuration& d);

// Exact time arithmetic: carries whole days into the date (16-bit day arithmetic, no clamp).
CQCDateTime& operator+=(CQCDateTime& t, const CQCTimeDuration& d);
CQCDateTime& operator-=(CQCDateTime& t, const CQCTimeDuration& d);
CQCDateTime operator+(const CQCDateTime& t, const CQCTimeDuration& d);
CQCDateTime operator-(const CQCDateTime& t, const CQCTimeDuration& d);
