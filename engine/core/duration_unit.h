// Units of a duration and the conversion factors between them.
//
// Units 0..5 are fixed lengths of time, 6..11 calendar steps (converted with the figures below: a
// month is 30 days or 4 weeks, a year 365 days or 52 weeks), 12 counts samples and has no length.
#pragma once

#include <cstdint>

using CQCDurationUnit = int;

inline constexpr CQCDurationUnit QCDurationMilliseconds = 0;
inline constexpr CQCDurationUnit QCDurationSeconds = 1;
inline constexpr CQCDurationUnit QCDurationMinutes = 2;
inline constexpr CQCDurationUnit QCDurationQuarterHours = 3;
inline constexpr CQCDurationUnit QCDurationHalfHours = 4;
inline constexpr CQCDurationUnit QCDurationHours = 5;
inline constexpr CQCDurationUnit QCDurationDays = 6;
inline constexpr CQCDurationUnit QCDurationWeeks = 7;
inline constexpr CQCDurationUnit QCDurationMonths = 8;
inline constexpr CQCDurationUnit QCDurationQuarters = 9;
inline constexpr CQCDurationUnit QCDurationHalfYears = 10;
inline constexpr CQCDurationUnit QCDurationYears = 11;
inline constexpr CQCDurationUnit QCDurationSamples = 12;

namespace vodid {

constexpr bool isTimeUnit(int unit) {
    return unit >= 0 && unit <= 5;
}
constexpr bool isCalendarUnit(int unit) {
    return unit >= 6 && unit <= 11;
}

// Length of a time unit in milliseconds.
constexpr int64_t timeUnitMilliseconds(int unit) {
    constexpr int64_t lengths[6] = {1, 1000, 60000, 900000, 1800000, 3600000};
    return isTimeUnit(unit) ? lengths[unit] : 1;
}

// How many of the finer calendar unit make one of the coarser (coarse > fine, both 6..11).
constexpr int64_t calendarFactor(int coarse, int fine) {
    //                                    days weeks months quarters halfyears
    constexpr int64_t table[6][5] = {{1, 0, 0, 0, 0},      // days
                                     {7, 1, 0, 0, 0},      // weeks
                                     {30, 4, 1, 0, 0},     // months
                                     {91, 13, 3, 1, 0},    // quarters
                                     {182, 26, 6, 2, 1},   // half years
                                     {365, 52, 12, 4, 2}}; // years
    if (!isCalendarUnit(coarse) || !isCalendarUnit(fine) || fine >= coarse) return 1;
    return table[coarse - 6][fine - 6];
}

// Multiplication that wraps like the machine's instead of overflowing.
constexpr int64_t wrappingMultiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t wrappingNegate(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}
constexpr int32_t low32(int64_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a)));
}

// Truncation toward zero of a double to an integer; NaN and values outside the range give the
// type's smallest value (the processor's "integer indefinite").
int64_t truncToInt64(double value);
int32_t truncToInt32(double value);

// Display text of a unit ("Milliseconds" .. "Samples") and its string table id (34101 .. 34113);
// "" and 0 for an unknown unit.
const char16_t* durationUnitText(int unit);
int durationUnitStringId(int unit);

} // namespace vodid
