/*
 * Maps month numbers to names, letters and day counts, and does arithmetic that wraps around the
 * year. The lookups share rowOf, whose null for a number outside 1..12 becomes an empty text or
 * zero. The binary operators work on a copy through += and -=, which both rely on wrapMonth, and
 * parse searches the same table in reverse.
 */
#include "engine/core/month.h"

#include <cstdint>
#include <string>

namespace {

struct MonthRow {
    int days;
    char futuresLetter;
    const char* abbreviation;
    const char* name;
};

// Indexed by month - 1. parse needs abbreviations in capitals and names with only the first letter
// capitalised.
constexpr MonthRow kMonths[12] = {
    {31, 'F', "JAN", "January"}, {28, 'G', "FEB", "February"}, {31, 'H', "MAR", "March"},
    {30, 'J', "APR", "April"},   {31, 'K', "MAY", "May"},      {30, 'M', "JUN", "June"},
    {31, 'N', "JUL", "July"},    {31, 'Q', "AUG", "August"},   {30, 'U', "SEP", "September"},
    {31, 'V', "OCT", "October"}, {30, 'X', "NOV", "November"}, {31, 'Z', "DEC", "December"},
};

// ASCII case mapping: names are compared the same way whatever the process locale.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const MonthRow* rowOf(int month) {
    return month >= 1 && month <= 12 ? &kMonths[month - 1] : nullptr;
}

// (month + n) within 1..12, computed wide so that no n overflows.
int wrapMonth(int month, int64_t n) {
    // Shifted to 0..11 for the remainder, which takes the sign of the dividend. January minus 2
    // gives (1 - 2 - 1) % 12 = -2, then 10, and so month 11.
    int64_t r = (int64_t(month) + n - 1) % 12;
    if (r < 0) r += 12;
    return static_cast<int>(r) + 1;
}

} // namespace

const char* CQCMonth::nameOf(int month) {
    const MonthRow* row = rowOf(month);
    return row ? row->name : "";
}

const char* CQCMonth::abbreviationOf(int month) {
    const MonthRow* row = rowOf(month);
    return row ? row->abbreviation : "";
}

char CQCMonth::futuresLetterOf(int month) {
    const MonthRow* row = rowOf(month);
    return row ? row->futuresLetter : '\0';
}

int CQCMonth::daysOf(int month) {
    const MonthRow* row = rowOf(month);
    return row ? row->days : 0;
}

CQCMonth CQCMonth::operator+(int n) const {
    CQCMonth result(*this);
    result += n;
    return result;
}

CQCMonth CQCMonth::operator-(int n) const {
    CQCMonth result(*this);
    result -= n;
    return result;
}

CQCMonth& CQCMonth::operator+=(int n) {
    m_month = wrapMonth(m_month, n);
    return *this;
}

CQCMonth& CQCMonth::operator-=(int n) {
    // Widened before negating, since the smallest int has no positive counterpart.
    m_month = wrapMonth(m_month, -int64_t(n));
    return *this;
}

CQCMonth CQCMonth::operator++(int) {
    CQCMonth old(*this);
    ++*this;
    return old;
}

CQCMonth CQCMonth::operator--(int) {
    CQCMonth old(*this);
    --*this;
    return old;
}

int CQCMonth::monthsUntil(const CQCMonth& other) const {
    // Counts forward, 0 to 11: from November to February, 2 - 11 = -9 becomes 3. Equal months give
    // 0.
    int64_t r = (int64_t(other.m_month) - m_month) % 12;
    if (r < 0) r += 12;
    return static_cast<int>(r);
}

int CQCMonth::parse(const char* text) {
    // Null and unrecognised text answer 1, the same as January.
    if (!text) return 1;
    std::string s(text);
    // Three letters are tried as an abbreviation only; "May" is still found, as its abbreviation
    // has the same letters.
    if (s.size() == 3) {
        for (char& c : s)
            c = upperAscii(c);
        for (int m = 1; m <= 12; ++m)
            if (s == kMonths[m - 1].abbreviation) return m;
        return 1;
    }
    // Brings the text to the table's spelling, so "jANUARY" matches "January".
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = i == 0 ? upperAscii(s[i]) : lowerAscii(s[i]);
    for (int m = 1; m <= 12; ++m)
        if (s == kMonths[m - 1].name) return m;
    return 1;
}
