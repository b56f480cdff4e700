#include "engine/core/date_time.h"

#include "engine/core/duration.h"
#include "platform/base/time_convert.h"
#include "platform/com/variant.h"

#include <cstring>
#include <ctime>

// Every sample holds one: a day number and a millisecond count.
static_assert(sizeof(CQCDateTime) == 8);

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerMillisecond = 10000;

CQCDateTime fromTm(const std::tm& tm, int millisecond) {
    return CQCDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       millisecond);
}

CQCTimeOfDay timeOfDayOf(const SYSTEMTIME& st) {
    return CQCTimeOfDay(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// The fields of a platform time through the clamping constructor. Their year is a full year, so
// every year before 1970 lands on the lower bound: the constructor alone would read a year up to
// 1900 as a count of years after 1900 and put it on the upper bound.
CQCDateTime fromSystemTime(const SYSTEMTIME& st) {
    if (st.wYear < 1970) return CQCDateTime(CQCDate::epochDate, timeOfDayOf(st));
    return CQCDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// The day number of valid full-year calendar fields, without the clamp of the calendar conversion;
// -1 when the day numbering (1900-01-01 .. 2079-06-04) does not hold the day. 1 January 1900 gives
// the null date, which reads as that day (day 1 shares its fields).
int32_t exactDayNumber(int year, int month, int day) {
    if (year < 1900) return -1;
    if (year == 1900 && month == 1) return day == 1 ? 0 : day;
    if (year == 1900 && month == 2) return 31 + day;
    int64_t y = int64_t(year) - 1900;
    int64_t m = month;
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    int64_t n = (y * 1461) / 4 + (153 * m + 2) / 5 + day + 60;
    return n > 0xFFFF ? -1 : static_cast<int32_t>(n);
}

// Fields of an OLE date to the nearest second, as the OLE date-time object reads them.
bool oleDateToSystemTime(DATE date, SYSTEMTIME& st) {
    int64_t ticks = 0;
    if (!vodid::dateToFileTimeTicks(date, ticks)) return false;
    ticks = (ticks + vodid::kFileTimePerSecond / 2) / vodid::kFileTimePerSecond * vodid::kFileTimePerSecond;
    FILETIME ft = vodid::toFileTime(ticks);
    return FileTimeToSystemTime(&ft, &st) != FALSE;
}

} // namespace

int CQCDateTime::toTimeT() const {
    int64_t seconds =
        (int64_t(m_date.getDayNumber()) - CQCDate::kEpochDayNumber) * kSecondsPerDay + m_time.toSeconds();
    return vodid::low32(seconds);
}

int CQCDateTime::toLocalTimeT() const {
    tzset();
    int t = toTimeT();
    if (t < 0) return -1;
    // The fields read as local wall time; the repeated hour of a change back is taken as its first
    // (daylight) occurrence, the skipped hour of a change forward with the offset before it.
    return vodid::low32(vodid::localWallToUtc(static_cast<time_t>(t)));
}

int64_t CQCDateTime::toMilliseconds() const {
    return (int64_t(m_date.getDayNumber()) - CQCDate::kEpochDayNumber) * 86400000 + m_time.toMilliseconds();
}

CQCDateTime CQCDateTime::toGmt() const {
    if (toTimeT() < 0) return *this;
    time_t utc = static_cast<time_t>(toLocalTimeT());
    std::tm tm{};
    if (!gmtime_r(&utc, &tm)) return *this;
    return fromTm(tm, m_time.getMillisecond());
}

CQCDateTime CQCDateTime::toLocal() const {
    int t = toTimeT();
    if (t < 0) t = t >= -(1 << 30) ? 0 : 2147148000;
    tzset();
    time_t utc = t;
    std::tm tm{};
    if (!localtime_r(&utc, &tm)) return *this;
    return fromTm(tm, m_time.getMillisecond());
}

void CQCDateTime::toSystemTime(SYSTEMTIME* out) const {
    if (!out) return;
    CQCMonth month;
    int day, year;
    m_date.getCalendar(month, day, year);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month.getNumber());
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(m_time.getHour());
    out->wMinute = static_cast<WORD>(m_time.getMinute());
    out->wSecond = static_cast<WORD>(m_time.getSecond());
    out->wMilliseconds = static_cast<WORD>(m_time.getMillisecond());
}

double CQCDateTime::toFileTime() const {
    SYSTEMTIME st{};
    toSystemTime(&st);
    st.wDayOfWeek = 0;
    FILETIME ft{0, 0};
    if (!SystemTimeToFileTime(&st, &ft)) ft = FILETIME{0, 0};
    uint64_t bits = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

CQCDateTime CQCDateTime::fromFileTime(double fileTimeBits) {
    uint64_t bits;
    std::memcpy(&bits, &fileTimeBits, sizeof bits);
    return fromFileTime(FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)});
}

// Time stamps are persisted and passed in this form, so every date a date-time can hold reads back
// as itself; only days beyond the day numbering land on the calendar bounds.
CQCDateTime CQCDateTime::fromFileTime(const FILETIME& fileTime) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&fileTime, &st)) return fromSystemTime(SYSTEMTIME{});
    int32_t dayNumber = exactDayNumber(st.wYear, st.wMonth, st.wDay);
    if (dayNumber < 0) return fromSystemTime(st);
    return CQCDateTime(CQCDate::fromDayNumber(static_cast<uint32_t>(dayNumber)), timeOfDayOf(st));
}

DATE CQCDateTime::toOleDate() const {
    SYSTEMTIME st{};
    toSystemTime(&st);
    st.wMilliseconds = 0;
    DATE date = 0.0;
    if (!SystemTimeToVariantTime(&st, &date)) return 0.0;
    return date;
}

CQCDateTime CQCDateTime::fromOleDate(DATE date) {
    SYSTEMTIME st{};
    if (!oleDateToSystemTime(date, st)) st = SYSTEMTIME{};
    st.wMilliseconds = 0;
    return fromSystemTime(st);
}

CQCDateTime CQCDateTime::fromTimeT(int seconds) {
    tzset();
    time_t t = seconds;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return CQCDateTime();
    return fromTm(tm, 0);
}

CQCDateTime CQCDateTime::fromVariant(tagVARIANT* value) {
    if (!value) return CQCDateTime();
    if (value->vt == VT_R4) {
        if (FAILED(VariantChangeType(value, value, VARIANT_NOVALUEPROP, VT_I4))) return CQCDateTime();
    }
    switch (value->vt) {
    case VT_I4:
        return fromTimeT(value->lVal);
    case VT_R8:
        return fromFileTime(value->dblVal);
    case VT_DATE:
        return fromOleDate(value->date);
    default:
        return CQCDateTime();
    }
}

CQCDateTime CQCDateTime::now() {
    // Seconds and milliseconds from one reading of the clock, so that they belong together.
    _timeb tb{};
    _ftime(&tb);
    std::tm tm{};
    if (!gmtime_r(&tb.time, &tm)) return CQCDateTime();
    return fromTm(tm, tb.millitm);
}

CQCDateTime CQCDateTime::nowLocal() {
    tzset();
    _timeb tb{};
    _ftime(&tb);
    std::tm tm{};
    if (!localtime_r(&tb.time, &tm)) return CQCDateTime();
    return fromTm(tm, tb.millitm);
}

bool CQCDateTime::isDstChangeBetween(const COleDateTime& a, const COleDateTime& b) {
    SYSTEMTIME unused{};
    if (a.GetStatus() != COleDateTime::valid || b.GetStatus() != COleDateTime::valid ||
        !oleDateToSystemTime(DATE(a), unused) || !oleDateToSystemTime(DATE(b), unused))
        return false;
    tzset();
    time_t ta = fromOleDate(DATE(a)).toTimeT();
    time_t tb = fromOleDate(DATE(b)).toTimeT();
    std::tm tma{}, tmb{};
    if (!localtime_r(&ta, &tma) || !localtime_r(&tb, &tmb)) return false;
    return (tma.tm_isdst > 0) != (tmb.tm_isdst > 0);
}

double CQCDateTime::yearsBetween(const CQCDateTime& a, const CQCDateTime& b) {
    return (double(b.toTimeT()) - double(a.toTimeT())) / 31536000.0;
}

CQCDateTime CQCDateTime::subtractScaled(const CQCDateTime& t, const CQCDuration& d, double factor) {
    if (d.getUnit() == QCDurationMilliseconds)
        return t -
               CQCTimeDuration(vodid::truncToInt64(double(d.getCount()) * factor), QCDurationMilliseconds);
    int seconds = vodid::low32(d.countIn(QCDurationSeconds));
    return t - CQCTimeDuration(vodid::truncToInt32(double(seconds) * factor), QCDurationSeconds);
}

CQCDate CQCDate::today() {
    return CQCDateTime::now().getDate();
}

CQCDate CQCDate::todayLocal() {
    return CQCDateTime::nowLocal().getDate();
}

CQCTimeOfDay CQCTimeOfDay::now() {
    return CQCDateTime::now().getTimeOfDay();
}

CQCTimeOfDay CQCTimeOfDay::nowLocal() {
    return CQCDateTime::nowLocal().getTimeOfDay();
}

CString QCGetTimeZoneName() {
    tzset();
    time_t t = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return CString();
    char name[64] = {};
    if (std::strftime(name, sizeof name, "%Z", &tm) == 0) return CString();
    return CString::FromUtf8(name);
}

CString FormatDate(const CQCDate& date) {
    char buffer[32] = {};
    date.toText(buffer, sizeof buffer);
    return CString::FromUtf8(buffer);
}

CString FormatTimeOfDay(const CQCTimeOfDay& time) {
    char buffer[32] = {};
    time.toText(buffer, sizeof buffer, true);
    return CString::FromUtf8(buffer);
}

CString FormatDateTime(const CQCDateTime& dateTime) {
    CString text = FormatDate(dateTime.getDate());
    text += u" ";
    text += FormatTimeOfDay(dateTime.getTimeOfDay());
    return text;
}

CString FormatOleDate(DATE date) {
    SYSTEMTIME st{};
    if (!oleDateToSystemTime(date, st)) return CString();
    CString text;
    text.Format(u"%02d/%02d/%04d", int(st.wMonth), int(st.wDay), int(st.wYear));
    return text;
}
