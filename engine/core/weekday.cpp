/*
 * Implements weekday arithmetic modulo 7 and the English name tables. The operators and daysSince
 * all end in wrapWeekday, which keeps results in 0..6. The two tables share the weekday number as
 * index, so their order must stay the same.
 */
#include "engine/core/weekday.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kAbbreviations[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                   "Friday", "Saturday", "Sunday"};

// Adds in 64 bits, so extreme int steps cannot overflow. A remainder takes the sign of the
// dividend: Monday minus 1 gives -1, and adding 7 makes it 6, Sunday.
int wrapWeekday(int weekday, int64_t n) {
    int64_t r = (int64_t(weekday) + n) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r);
}

} // namespace

const char* CQCWeekday::nameOf(int weekday) {
    return weekday >= 0 && weekday <= 6 ? kNames[weekday] : "";
}

const char* CQCWeekday::abbreviationOf(int weekday) {
    return weekday >= 0 && weekday <= 6 ? kAbbreviations[weekday] : "";
}

CQCWeekday CQCWeekday::operator+(int n) const {
    CQCWeekday result(*this);
    result += n;
    return result;
}

CQCWeekday CQCWeekday::operator-(int n) const {
    CQCWeekday result(*this);
    result -= n;
    return result;
}

CQCWeekday& CQCWeekday::operator+=(int n) {
    m_weekday = wrapWeekday(m_weekday, n);
    return *this;
}

CQCWeekday& CQCWeekday::operator-=(int n) {
    m_weekday = wrapWeekday(m_weekday, -int64_t(n));
    return *this;
}

CQCWeekday CQCWeekday::operator++(int) {
    CQCWeekday old(*this);
    ++*this;
    return old;
}

CQCWeekday CQCWeekday::operator--(int) {
    CQCWeekday old(*this);
    --*this;
    return old;
}

int CQCWeekday::daysSince(const CQCWeekday& other) const {
    return wrapWeekday(m_weekday, -int64_t(other.m_weekday));
}

int CQCWeekday::parse(const char* text) {
    if (!text) return 6;
    // No full name has three letters, so the length alone picks the table. Null or unknown text
    // gives the same 6 as "Sunday".
    const char* const* table = std::strlen(text) == 3 ? kAbbreviations : kNames;
    for (int d = 0; d < 7; ++d)
        if (std::strcmp(text, table[d]) == 0) return d;
    return 6;
}
