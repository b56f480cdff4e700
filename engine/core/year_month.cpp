/*
 * Does month arithmetic by turning year and month into one running month count and splitting it
 * again. The adding and stepping operators all go through shift, while the comparisons in the
 * header rest on the sign of monthsSince. firstDay and lastDay turn the result back into dates.
 */
#include "engine/core/year_month.h"

#include "engine/core/date.h"

namespace {
// Applied only to years handed in by callers. shift writes m_year directly, so January 1900 minus
// one month stays December 1899.
int normaliseYear(int year) {
    return year < 1900 ? year + 1900 : year;
}
} // namespace

CQCYearMonth::CQCYearMonth(const CQCMonth& month, int year) : m_month(month), m_year(normaliseYear(year)) {}

CQCYearMonth::CQCYearMonth(const CQCDate& date) : m_month(date.getMonth()), m_year(date.getYear()) {}

void CQCYearMonth::setYear(int year) {
    m_year = normaliseYear(year);
}

int CQCYearMonth::daysInMonth(const CQCMonth& month, int year) {
    int days = CQCMonth::daysOf(month.getNumber());
    if (month.getNumber() == 2 && isLeapYear(year)) ++days;
    return days;
}

bool CQCYearMonth::isLeapYear(int year) {
    return year % 4 == 0;
}

void CQCYearMonth::shift(int64_t n) {
    // Same result as stepping the month and carrying one year per 12 months, in one computation.
    int64_t total = int64_t(m_year) * 12 + (m_month.getNumber() - 1) + n;
    // Division truncates toward zero, so a negative total needs a borrow from the year: -1 gives
    // year 0 and month -1, corrected to year -1 and month 11, which is stored as 12, December.
    int64_t year = total / 12;
    int64_t month = total % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    m_year = static_cast<int>(year);
    m_month.setNumber(static_cast<int>(month) + 1);
}

void CQCYearMonth::addMonths(int n) {
    shift(n);
}

CQCYearMonth CQCYearMonth::operator+(int n) const {
    CQCYearMonth result(*this);
    result.shift(n);
    return result;
}

CQCYearMonth CQCYearMonth::operator-(int n) const {
    CQCYearMonth result(*this);
    // Widened before the sign changes, because negating the smallest int would overflow.
    result.shift(-int64_t(n));
    return result;
}

CQCYearMonth& CQCYearMonth::operator+=(int n) {
    shift(n);
    return *this;
}

CQCYearMonth& CQCYearMonth::operator-=(int n) {
    shift(-int64_t(n));
    return *this;
}

CQCYearMonth& CQCYearMonth::operator++() {
    shift(1);
    return *this;
}

CQCYearMonth& CQCYearMonth::operator--() {
    shift(-1);
    return *this;
}

CQCYearMonth CQCYearMonth::operator++(int) {
    CQCYearMonth old(*this);
    shift(1);
    return old;
}

CQCYearMonth CQCYearMonth::operator--(int) {
    CQCYearMonth old(*this);
    shift(-1);
    return old;
}

int CQCYearMonth::monthsSince(const CQCYearMonth& other) const {
    // February 2001 since November 2000 is 1 * 12 + 2 - 11 = 3.
    return static_cast<int>((int64_t(m_year) - other.m_year) * 12 + m_month.getNumber() -
                            other.m_month.getNumber());
}

CQCDate CQCYearMonth::firstDay() const {
    return CQCDate(m_month, 1, m_year);
}

CQCDate CQCYearMonth::lastDay() const {
    return CQCDate(m_month, getDaysInMonth(), m_year);
}
