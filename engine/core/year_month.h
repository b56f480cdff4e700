// A month of a given year, on which month, quarter and year arithmetic is done.
#pragma once

#include "engine/core/month.h"

#include <cstdint>

class CQCDate;

class CQCYearMonth {
public:
    CQCYearMonth() = default;
    // A year below 1900 has 1900 added (95 is 1995).
    CQCYearMonth(const CQCMonth& month, int year);
    explicit CQCYearMonth(const CQCDate& date);

    const CQCMonth& getMonth() const { return m_month; }
    int getYear() const { return m_year; }
    void setMonth(const CQCMonth& month) { m_month = month; }
    // A year below 1900 has 1900 added.
    void setYear(int year);

    int getDaysInMonth() const { return daysInMonth(m_month, m_year); }
    // The month's length, one more for February in a leap year.
    static int daysInMonth(const CQCMonth& month, int year);
    // Every fourth year, without the century rule (the numbered day 29 February 1900 matches it).
    static bool isLeapYear(int year);

    // Moves n months, carrying into the year.
    void addMonths(int n);
    CQCYearMonth operator+(int n) const;
    CQCYearMonth operator-(int n) const;
    CQCYearMonth& operator+=(int n);
    CQCYearMonth& operator-=(int n);
    CQCYearMonth& operator++();
    CQCYearMonth& operator--();
    CQCYearMonth operator++(int);
    CQCYearMonth operator--(int);

    // (year - other.year) * 12 + month - other.month.
    int monthsSince(const CQCYearMonth& other) const;

    bool operator==(const CQCYearMonth& other) const {
        return m_year == other.m_year && m_month == other.m_month;
    }
    bool operator<(const CQCYearMonth& other) const { return monthsSince(other) < 0; }
    bool operator>(const CQCYearMonth& other) const { return monthsSince(other) > 0; }
    bool operator<=(const CQCYearMonth& other) const { return monthsSince(other) <= 0; }
    bool operator>=(const CQCYearMonth& other) const { return monthsSince(other) >= 0; }

    CQCDate firstDay() const;
    CQCDate lastDay() const;

private:
    // Shifts by n months without the per-call int limit.
    void shift(int64_t n);

    CQCMonth m_month;
    int m_year = 1900;
};

inline CQCYearMonth operator+(int n, const CQCYearMonth& ym) {
    return ym + n;
}
