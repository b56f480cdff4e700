/*
 * Wraps a time_t with calendar fields and text, leaving zone rules to the C library. Field getters
 * and Format break the stored seconds down anew on each call, so nothing is cached and a result
 * follows the zone in force at that moment. Formatting goes from UTF-16 to UTF-8 for strftime and
 * back. The only shared state is the atomic clock hook that GetCurrentTime consults.
 */
#include "platform/base/ctime.h"

#include "platform/base/text_convert.h"

#include <atomic>
#include <string>

namespace {

std::atomic<vodid::TimeSource> g_timeSource{nullptr};

CString formatTm(const char16_t* format, const struct tm& fields) {
    if (!format || !*format) return CString();
    const std::string picture = vodid::toUtf8(std::u16string_view(format));
    // strftime answers 0 both for an empty result and for a buffer too small: grow a few times.
    for (size_t size = 128; size <= 128 * 1024; size *= 4) {
        // Sizes run 128, 512, 2048, 8192, 32768, 131072; a picture whose result is truly empty
        // goes through all six before the empty return.
        std::string out(size, '\0');
        const size_t n = std::strftime(out.data(), out.size(), picture.c_str(), &fields);
        if (n > 0) {
            out.resize(n);
            return CString(vodid::fromUtf8(out));
        }
    }
    return CString();
}

} // namespace

namespace vodid {
TimeSource setTimeSource(TimeSource source) {
    return g_timeSource.exchange(source);
}
} // namespace vodid

// mktime normalises out-of-range fields, so month 13 of 2023 is stored as January 2024. On failure
// it returns -1, which is stored as it is and reads as one second before the epoch.
CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = dst;
    m_time = std::mktime(&fields);
}

CTime CTime::GetCurrentTime() {
    if (vodid::TimeSource source = g_timeSource.load()) return CTime(source());
    return CTime(std::time(nullptr));
}

bool CTime::GetLocalTm(struct tm& out) const {
    return localtime_r(&m_time, &out) != nullptr;
}

bool CTime::GetGmtTm(struct tm& out) const {
    return gmtime_r(&m_time, &out) != nullptr;
}

namespace {
// Answers 0 when the breakdown fails. No month, day or weekday is 0, but midnight's hour is, so
// call GetLocalTm to tell failure apart.
template <class Field> int localField(const CTime& time, Field field) {
    struct tm fields {};
    return time.GetLocalTm(fields) ? field(fields) : 0;
}
} // namespace

int CTime::GetYear() const {
    return localField(*this, [](const tm& t) { return t.tm_year + 1900; });
}
int CTime::GetMonth() const {
    return localField(*this, [](const tm& t) { return t.tm_mon + 1; });
}
int CTime::GetDay() const {
    return localField(*this, [](const tm& t) { return t.tm_mday; });
}
int CTime::GetHour() const {
    return localField(*this, [](const tm& t) { return t.tm_hour; });
}
int CTime::GetMinute() const {
    return localField(*this, [](const tm& t) { return t.tm_min; });
}
int CTime::GetSecond() const {
    return localField(*this, [](const tm& t) { return t.tm_sec; });
}
int CTime::GetDayOfWeek() const {
    return localField(*this, [](const tm& t) { return t.tm_wday + 1; });
}

CString CTime::Format(const char16_t* format) const {
    struct tm fields {};
    return GetLocalTm(fields) ? formatTm(format, fields) : CString();
}

CString CTime::FormatGmt(const char16_t* format) const {
    struct tm fields {};
    return GetGmtTm(fields) ? formatTm(format, fields) : CString();
}
