// FILETIME, SYSTEMTIME, OLE DATE and time_t, and UTC <-> local time.
//
// FILETIME: 100 ns intervals since 1601-01-01 00:00 UTC (or local wall time for "local" FILETIMEs).
// OLE DATE: days since 1899-12-30 00:00; for negative dates the whole part counts days back and the
// fraction is the time of day counted away from zero (-1.25 is 1899-12-29 06:00).
// time_t: seconds since 1970-01-01 UTC.
//
// Local time comes from the C library's zone database (localtime_r, tzset) and honours TZ, so every
// conversion uses the offset in force at the instant converted (not today's offset, unlike Windows).
// Local wall times that are ambiguous or missing around a daylight-saving change are resolved so:
//   - ambiguous (the repeated hour after clocks go back): the first occurrence, i.e. daylight time;
//   - missing (the skipped hour when clocks go forward): read with the offset in force before the
//     change, so 02:30 on a spring-forward night becomes 03:30 daylight time.
#pragma once

#include "platform/base/win_types.h"

#include <ctime>

// ---- now ----------------------------------------------------------------------------------------
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
void GetSystemTime(LPSYSTEMTIME systemTime);
void GetLocalTime(LPSYSTEMTIME systemTime);

// ---- FILETIME <-> SYSTEMTIME (both in the same frame, UTC or local) ----------------------------
// FALSE for FILETIMEs after 30827-12-31 (including those with the top bit set).
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// FALSE when a field is out of range (year 1601..30827, month 1..12, day within the month, hour < 24,
// minute < 60, second < 60, milliseconds < 1000). wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- UTC <-> local ------------------------------------------------------------------------------
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);

// Only the current zone is supported: the zone argument must be null (FALSE and
// ERROR_INVALID_PARAMETER otherwise).
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME utc);

// ---- OLE DATE ---------------------------------------------------------------------------------
// Keep milliseconds (rounded to the nearest millisecond). FALSE outside 100-01-01 .. 9999-12-31 or
// on a bad field.
INT SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DOUBLE* variantTime);
INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME systemTime);

// ---- _ftime -----------------------------------------------------------------------------------
struct _timeb {
    time_t time;            // seconds since 1970 UTC
    unsigned short millitm; // milliseconds
    short timezone;         // minutes west of UTC, standard time
    short dstflag;          // nonzero while daylight time is in force
};
void _ftime(_timeb* out);
// Re-reads TZ (the C library's tzset).
inline void _tzset() {
    tzset();
}

namespace vodid {

constexpr int64_t kFileTimePerSecond = 10'000'000;
constexpr int64_t kFileTimePerDay = 864'000'000'000;
// FILETIME of 1970-01-01 and of 1899-12-30 (the OLE epoch).
constexpr int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;
constexpr int64_t kFileTimeOleEpoch = 94'353'120'000'000'000;

constexpr int64_t toInt64(const FILETIME& ft) noexcept {
    return static_cast<int64_t>((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
constexpr FILETIME toFileTime(int64_t ticks) noexcept {
    return FILETIME{static_cast<DWORD>(uint64_t(ticks) & 0xFFFFFFFFu),
                    static_cast<DWORD>(uint64_t(ticks) >> 32)};
}
constexpr FILETIME timeTToFileTime(time_t t) noexcept {
    return toFileTime(int64_t(t) * kFileTimePerSecond + kFileTimeUnixEpoch);
}
// Rounds down to the second.
constexpr time_t fileTimeToTimeT(const FILETIME& ft) noexcept {
    int64_t d = toInt64(ft) - kFileTimeUnixEpoch;
    return static_cast<time_t>(d >= 0 ? d / kFileTimePerSecond
                                      : -((-d + kFileTimePerSecond - 1) / kFileTimePerSecond));
}

// OLE DATE <-> FILETIME ticks, with the negative-date rule; the DATE side rounds to the millisecond.
// dateToFileTimeTicks returns false for dates that are not finite or fall outside 100..9999.
bool dateToFileTimeTicks(DATE date, int64_t& ticks) noexcept;
DATE fileTimeTicksToDate(int64_t ticks) noexcept;

// Offset of local time from UTC (seconds, east positive) at the UTC instant t.
long utcOffsetAt(time_t t) noexcept;
// The UTC instant of a local wall time given as seconds since 1970 "as if UTC", with the ambiguous
// and missing hour rules above.
time_t localWallToUtc(time_t localWall) noexcept;

} // namespace vodid
