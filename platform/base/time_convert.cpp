/*
 * Converts between 100 ns tick counts, calendar fields, OLE day numbers and Unix seconds, with
 * signed 64-bit ticks since 1601 as the common form. A conversion typically checks its input,
 * turns it into ticks, shifts them by a zone offset when local time is involved, and unpacks them
 * into the target form. Calendar arithmetic is pure integer work on day numbers, while zone
 * offsets are looked up in the C library for one instant at a time. Nothing is cached between
 * calls, so a changed zone setting shows up as soon as the C library has picked it up.
 */
#include "platform/base/time_convert.h"
#include "platform/base/last_error.h"

#include <cmath>

namespace {

using vodid::kFileTimePerDay;
using vodid::kFileTimePerSecond;

constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kMsPerDay = 86'400'000;
// 1601-01-01 as days since 1970-01-01.
constexpr int64_t kDays1601 = -134'774;
// 1899-12-30 as days since 1601-01-01.
constexpr int64_t kOleEpochDays = 109'205;

// Rounds toward minus infinity, where C++ division truncates toward zero: floorDiv(-7, 2) is -4,
// not -3. Times before an epoch need this so that the remainder counts forward from the start of
// the day or second.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the end of the year. For 2024-01-01: y = 2023, era = 5, yoe = 23, doy = 306, doe = 8706,
    // giving day 19723.
    y -= m <= 2;
    // The -399 makes the truncating division round down for negative years, so yoe stays within
    // 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Inverse of daysFromCivil: moves day zero to 0000-03-01, the start of a 400-year era of
    // 146097 days. Day 19723 becomes 739191, then era 5 and doe 8706, and comes back as
    // 2024-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Without that, doe 1460, the leap day closing
    // year 3, would give 1460 / 365 = 4; with it, 1459 / 365 = 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// These checks tie the calendar arithmetic to the epoch constants at compile time, so a slip in
// either stops the build.
static_assert(daysFromCivil(1601, 1, 1) == kDays1601);
static_assert(daysFromCivil(1899, 12, 30) - kDays1601 == kOleEpochDays);
static_assert((daysFromCivil(2024, 1, 1) - kDays1601) * kFileTimePerDay == 133'485'408'000'000'000);
static_assert(-kDays1601 * kFileTimePerDay == vodid::kFileTimeUnixEpoch);
static_assert(kOleEpochDays * kFileTimePerDay == vodid::kFileTimeOleEpoch);

bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12, because it indexes the table unchecked.
unsigned daysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Ticks since 1601 (may be negative for earlier dates) -> SYSTEMTIME. False outside years 1..30827.
bool ticksToSystemTime(int64_t ticks, SYSTEMTIME& st) {
    // Flooring keeps rest within one day even for negative ticks: -1 tick is day -1 with rest one
    // tick short of midnight.
    int64_t days = floorDiv(ticks, kFileTimePerDay);
    int64_t rest = ticks - days * kFileTimePerDay;
    int64_t y;
    unsigned m, d;
    civilFromDays(days + kDays1601, y, m, d);
    if (y < 1 || y > 30828) return false;
    // Drops whatever is finer than a millisecond; it does not round.
    int64_t ms = rest / kTicksPerMs;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // Sunday is 0. The inner +7 lifts a negative remainder: day -134774 leaves -3, and (-3 + 7 +
    // 4) % 7 = 1, a Monday.
    st.wDayOfWeek = static_cast<WORD>(((days + kDays1601) % 7 + 7 + 4) % 7); // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(ms / 3'600'000);
    st.wMinute = static_cast<WORD>(ms / 60'000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

// The year limits come from the caller because FILETIME and OLE dates cover different spans. The
// month test must stay ahead of the day test, since daysInMonth relies on it.
bool validFields(const SYSTEMTIME& st, int minYear, int maxYear) {
    return st.wYear >= minYear && st.wYear <= maxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Expects fields that passed validFields. Years before 1601 give negative ticks, which the OLE
// path uses. Example: 1601-01-02 00:00:01 is 864'000'000'000 + 10'000'000 ticks.
int64_t systemTimeToTicks(const SYSTEMTIME& st) {
    int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601;
    int64_t ms = ((int64_t(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    return days * kFileTimePerDay + ms * kTicksPerMs;
}

int64_t nowTicks() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * kFileTimePerSecond + ts.tv_nsec / 100 + vodid::kFileTimeUnixEpoch;
}

// The offset is looked up for the whole second containing the instant, then added to the full tick
// count, so the fraction of a second survives.
int64_t utcTicksToLocal(int64_t ticks) {
    int64_t secs = floorDiv(ticks - vodid::kFileTimeUnixEpoch, kFileTimePerSecond);
    return ticks + int64_t(vodid::utcOffsetAt(static_cast<time_t>(secs))) * kFileTimePerSecond;
}

int64_t localTicksToUtc(int64_t ticks) {
    int64_t wall = floorDiv(ticks - vodid::kFileTimeUnixEpoch, kFileTimePerSecond);
    time_t utc = vodid::localWallToUtc(static_cast<time_t>(wall));
    // wall - utc is the offset that localWallToUtc settled on; subtracting it from ticks keeps the
    // part below a second.
    return ticks - (wall - int64_t(utc)) * kFileTimePerSecond;
}

// The largest FILETIME that converts to a SYSTEMTIME (30827-12-31 23:59:59.999...).
constexpr int64_t kMaxTicks = (daysFromCivil(30828, 1, 1) - kDays1601) * kFileTimePerDay - 1;

} // namespace

namespace vodid {

long utcOffsetAt(time_t t) noexcept {
    tm local{};
    // A time the C library cannot break down is treated as having no offset.
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

time_t localWallToUtc(time_t wall) noexcept {
    // A wall time maps to zero (skipped hour), one, or two (repeated hour) instants. Candidate offsets
    // are those in force a day before and after, and at the wall time read as UTC.
    const long before = utcOffsetAt(wall - 86400);
    const long candidates[] = {before, utcOffsetAt(wall), utcOffsetAt(wall + 86400)};
    bool found = false;
    time_t best = 0;
    for (long off : candidates) {
        time_t t = wall - off;
        // A candidate counts only if it is really in force at the instant it yields. With offsets
        // -4 h and -5 h, a repeated 01:30 gives 05:30 and 06:30 UTC, both valid, and the smaller
        // wins.
        if (utcOffsetAt(t) == off && (!found || t < best)) best = t, found = true;
    }
    // No candidate fits a skipped hour. When -5 h changes to -4 h, 02:30 is read with -5 h as
    // 07:30 UTC, which displays as 03:30.
    return found ? best : wall - before;
}

bool dateToFileTimeTicks(DATE date, int64_t& ticks) noexcept {
    // 0100-01-01 .. 9999-12-31 23:59:59.999
    if (!std::isfinite(date) || date <= -657435.0 || date >= 2958466.0) return false;
    double whole = std::trunc(date);
    // The fraction is a time of day whatever the sign: -1.25 splits into day -1 and 0.25, which is
    // 06:00 on 1899-12-29.
    double frac = std::fabs(date - whole);
    int64_t ms = static_cast<int64_t>(std::llround(frac * double(kMsPerDay)));
    int64_t t = (kOleEpochDays + static_cast<int64_t>(whole)) * kFileTimePerDay + ms * kTicksPerMs;
    // Rounding can carry the last fraction of 9999-12-31 up to midnight of year 10000, which the
    // check on the raw date lets through.
    if (t >= (daysFromCivil(10000, 1, 1) - kDays1601) * kFileTimePerDay) return false;
    ticks = t;
    return true;
}

DATE fileTimeTicksToDate(int64_t ticks) noexcept {
    int64_t rel = ticks - kOleEpochDays * kFileTimePerDay;
    int64_t days = floorDiv(rel, kFileTimePerDay);
    // Half a millisecond is added before the division so that it rounds to nearest. This can reach
    // a full 86'400'000, which the next line carries into the following day.
    int64_t ms = (rel - days * kFileTimePerDay + kTicksPerMs / 2) / kTicksPerMs;
    if (ms >= kMsPerDay) ++days, ms -= kMsPerDay;
    double frac = double(ms) / double(kMsPerDay);
    // On negative days the fraction is subtracted: day -1 at 06:00 becomes -1.25, not -0.75.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

} // namespace vodid

void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
    if (fileTime) *fileTime = vodid::toFileTime(nowTicks());
}

void GetSystemTime(LPSYSTEMTIME systemTime) {
    if (systemTime) ticksToSystemTime(nowTicks(), *systemTime);
}

void GetLocalTime(LPSYSTEMTIME systemTime) {
    if (systemTime) ticksToSystemTime(utcTicksToLocal(nowTicks()), *systemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (!fileTime || !systemTime) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t ticks = vodid::toInt64(*fileTime);
    // A FILETIME with its top bit set reads as negative here and is refused.
    if (ticks < 0 || ticks > kMaxTicks) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    return ticksToSystemTime(ticks, *systemTime) ? TRUE : FALSE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    if (!systemTime || !fileTime || !validFields(*systemTime, 1601, 30827))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    *fileTime = vodid::toFileTime(systemTimeToTicks(*systemTime));
    return TRUE;
}

// Both pointers must be valid. Comparing as unsigned ranks values with the top bit set as the
// latest, not the earliest.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    uint64_t x = uint64_t(vodid::toInt64(*a)), y = uint64_t(vodid::toInt64(*b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
    if (!utc || !local) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t t = vodid::toInt64(*utc);
    if (t < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t l = utcTicksToLocal(t);
    // A zone west of UTC can push a time in the first hours of 1601 below zero, which a FILETIME
    // cannot represent here.
    if (l < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    *local = vodid::toFileTime(l);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
    if (!local || !utc) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t l = vodid::toInt64(*local);
    if (l < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t t = localTicksToUtc(l);
    if (t < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    *utc = vodid::toFileTime(t);
    return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local) {
    if (zone || !utc || !local || !validFields(*utc, 1601, 30827))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // The input is fully reduced to ticks before the output is written, so both pointers may name
    // the same structure.
    int64_t l = utcTicksToLocal(systemTimeToTicks(*utc));
    if (l < 0 || l > kMaxTicks || !ticksToSystemTime(l, *local))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME utc) {
    if (zone || !local || !utc || !validFields(*local, 1601, 30827))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int64_t t = localTicksToUtc(systemTimeToTicks(*local));
    if (t < 0 || t > kMaxTicks || !ticksToSystemTime(t, *utc))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* systemTime, DOUBLE* variantTime) {
    // Failure is reported by the return value alone; the last error is not set.
    if (!systemTime || !variantTime || !validFields(*systemTime, 100, 9999)) return FALSE;
    *variantTime = vodid::fileTimeTicksToDate(systemTimeToTicks(*systemTime));
    return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME systemTime) {
    int64_t ticks;
    if (!systemTime || !vodid::dateToFileTimeTicks(variantTime, ticks)) return FALSE;
    return ticksToSystemTime(ticks, *systemTime) ? TRUE : FALSE;
}

void _ftime(_timeb* out) {
    if (!out) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Loads the global timezone variable read below, which localtime_r is not required to set.
    tzset();
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    out->time = ts.tv_sec;
    out->millitm = static_cast<unsigned short>(ts.tv_nsec / 1'000'000);
    // The C library keeps seconds west of UTC, so 18000 becomes 300 minutes.
    out->timezone = static_cast<short>(::timezone / 60);
    // A negative tm_isdst means unknown and is reported as no daylight time.
    out->dstflag = static_cast<short>(local.tm_isdst > 0 ? 1 : 0);
}
