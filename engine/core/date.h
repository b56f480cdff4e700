// A calendar date as a 16-bit serial day number.
//
// Day 0 is the null date (read as 1 January 1900), day 1 is 1 January 1900, day 60 the numbered
// 29 February 1900, and from day 61 on the day number equals the whole-day part of an OLE date.
// Conversions from calendar fields clamp to 1970-01-01 .. 2038-01-15; day arithmetic wraps modulo
// 65536 and is not clamped.
#pragma once

#include "engine/core/month.h"
#include "engine/core/weekday.h"
#include "engine/core/year_month.h"

#include <compare>
#include <cstdint>

class CQCDate {
public:
    static constexpr int kJulianDayOffset = 2415019;
    static constexpr uint16_t kEpochDayNumber = 25569;  // 1970-01-01
    static constexpr uint16_t kLatestDayNumber = 50420; // 2038-01-15, the upper bound

    constexpr CQCDate() = default;
    CQCDate(const CQCMonth& month, int day, int year) { set(month, day, year); }
    CQCDate(const CQCYearMonth& yearMonth, int day) { set(yearMonth.getMonth(), day, yearMonth.getYear()); }
    // The Julian Day Number; kept in 16 bits, so 2415019 gives the null date.
    constexpr explicit CQCDate(int julianDay)
        : m_dayNumber(static_cast<uint16_t>(static_cast<uint32_t>(julianDay) - kJulianDayOffset)) {}

    uint16_t getDayNumber() const { return m_dayNumber; }
    void setDayNumber(int dayNumber) { m_dayNumber = static_cast<uint16_t>(dayNumber); }
    int getJulianDay() const { return m_dayNumber + kJulianDayOffset; }
    void setJulianDay(int julianDay) {
        m_dayNumber = static_cast<uint16_t>(static_cast<uint32_t>(julianDay) - kJulianDayOffset);
    }

    bool isNull() const { return m_dayNumber == 0; }
    void clear() { m_dayNumber = 0; }

    void getCalendar(CQCMonth& month, int& day, int& year) const {
        dayNumberToCalendar(m_dayNumber, month, day, year);
    }
    int getYear() const;
    CQCMonth getMonth() const;
    int getDay() const;

    // Clamps the year (negative: 1900) and the day (1 .. month length), then converts with the
    // calendar range clamp.
    void set(const CQCMonth& month, int day, int year);
    // Field setters: each keeps the other fields, lowering the day to the month's length.
    void setYear(int year);
    void setMonth(const CQCMonth& month);
    // Moves by the difference in days, without the calendar range clamp.
    void setDay(int day);

    CQCWeekday getWeekday() const;

    CQCDate operator+(int days) const {
        return CQCDate::fromDayNumber(m_dayNumber + static_cast<uint32_t>(days));
    }
    CQCDate operator-(int days) const {
        return CQCDate::fromDayNumber(m_dayNumber - static_cast<uint32_t>(days));
    }
    CQCDate& operator+=(int days) {
        m_dayNumber = static_cast<uint16_t>(m_dayNumber + static_cast<uint32_t>(days));
        return *this;
    }
    CQCDate& operator-=(int days) {
        m_dayNumber = static_cast<uint16_t>(m_dayNumber - static_cast<uint32_t>(days));
        return *this;
    }
    CQCDate& operator++() { return *this += 1; }
    CQCDate& operator--() { return *this -= 1; }
    CQCDate operator++(int) {
        CQCDate old(*this);
        ++*this;
        return old;
    }
    CQCDate operator--(int) {
        CQCDate old(*this);
        --*this;
        return old;
    }
    // this - other in days.
    int operator-(const CQCDate& other) const { return int(m_dayNumber) - int(other.m_dayNumber); }

    bool operator==(const CQCDate& other) const { return m_dayNumber == other.m_dayNumber; }
    auto operator<=>(const CQCDate& other) const { return m_dayNumber <=> other.m_dayNumber; }

    // "MM/DD/YYYY" with its terminator when size > 10; nothing otherwise.
    void toText(char* buffer, int size) const;
    // A 10-character "MM/DD/YYYY" text (separators not checked); any other length gives the null date.
    static CQCDate fromText(const char* text);

    static uint16_t calendarToDayNumber(const CQCMonth& month, int day, int year);
    static void dayNumberToCalendar(uint16_t dayNumber, CQCMonth& month, int& day, int& year);

    // The n-th (from 1) given weekday of the month, or counted back from the month's end; the null
    // date when the month has no such day (n <= 0 or beyond the month).
    static CQCDate nthWeekdayOfMonth(short n, const CQCWeekday& weekday, const CQCYearMonth& yearMonth);
    static CQCDate nthLastWeekdayOfMonth(short n, const CQCWeekday& weekday, const CQCYearMonth& yearMonth);

    // (b - a) / 365.
    static double yearsBetween(const CQCDate& a, const CQCDate& b) { return (b - a) / 365.0; }

    // The current date from the clock, UTC or local (date_time.cpp).
    static CQCDate today();
    static CQCDate todayLocal();

    static constexpr CQCDate fromDayNumber(uint32_t dayNumber) {
        CQCDate d;
        d.m_dayNumber = static_cast<uint16_t>(dayNumber);
        return d;
    }

    // 1 January 1970 (day 25569) and the latest date (31 December 2078 clamped to 15 January 2038).
    static const CQCDate epochDate;
    static const CQCDate latestDate;

private:
    uint16_t m_dayNumber = 0;
};

inline constexpr CQCDate CQCDate::epochDate = CQCDate::fromDayNumber(CQCDate::kEpochDayNumber);
inline constexpr CQCDate CQCDate::latestDate = CQCDate::fromDayNumber(CQCDate::kLatestDayNumber);
