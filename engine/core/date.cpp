/*
 * Converts between calendar fields and a serial day number, and builds field access, text and
 * weekday searches on that. No field is stored: getters unpack the number on each call, while the
 * month and year setters unpack it, lower the day to fit the month and pack it again. Packing
 * clamps to the supported range but unpacking does not.
 */
#include "engine/core/date.h"

#include "engine/core/decimal_text.h"

#include <climits>
#include <cstdio>
#include <cstring>

using vodid::atoiRange;

uint16_t CQCDate::calendarToDayNumber(const CQCMonth& month, int day, int year) {
    // Years up to 1900 count years after 1900 (70 is 1970); the formula numbers every fourth year a
    // leap year, which matches the Gregorian calendar throughout the clamped range.
    int64_t y = year > 1900 ? int64_t(year) - 1900 : int64_t(year);
    // Months are counted from March, so that a leap day falls at the end of the counted year;
    // January and February become months 10 and 11 of the year before.
    int64_t m = month.getNumber();
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    // (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31 for April, 61 for
    // May. Example: 1 January 1970 has y = 69 and m = 10, giving 25202 + 306 + 1 + 60 = 25569.
    int64_t n = (y * 1461) / 4 + (153 * m + 2) / 5 + day + 60;
    // The bounds are tested on the 64-bit value, before the cast to 16 bits could wrap it.
    if (n < kEpochDayNumber) return kEpochDayNumber;
    if (n > 50406) // every date from 2 January 2038 on lands on the upper bound
        return kLatestDayNumber;
    return static_cast<uint16_t>(n);
}

void CQCDate::dayNumberToCalendar(uint16_t dayNumber, CQCMonth& month, int& day, int& year) {
    int d = dayNumber;
    if (d > 60) {
        // Reverses the packing formula. Example: 25569 gives c = 102035, y = 69, r = 307, m = 10
        // and day = 307 - 306 = 1; as m is not below 10, the month is 1 and the year moves on to
        // 1970.
        int c = 4 * d - 241;
        int y = c / 1461;
        int r = (c - 1461 * y) / 4 + 1;
        int m = (5 * r - 3) / 153;
        day = r - (153 * m + 2) / 5;
        if (m < 10) {
            month.setNumber(m + 3);
        } else {
            month.setNumber(m - 9);
            ++y;
        }
        year = y + 1900;
    } else if (d == 0) {
        month.setNumber(1);
        day = 1;
        year = 1900;
    } else if (d <= 31) {
        month.setNumber(1);
        day = d;
        year = 1900;
    } else {
        // Days 32 to 60 fall in February, so 60 reads as the 29th.
        month.setNumber(2);
        day = d - 31;
        year = 1900;
    }
}

int CQCDate::getYear() const {
    CQCMonth m;
    int day, year;
    getCalendar(m, day, year);
    return year;
}

CQCMonth CQCDate::getMonth() const {
    CQCMonth m;
    int day, year;
    getCalendar(m, day, year);
    return m;
}

int CQCDate::getDay() const {
    CQCMonth m;
    int day, year;
    getCalendar(m, day, year);
    return day;
}

void CQCDate::set(const CQCMonth& month, int day, int year) {
    if (year < 0) year = 1900;
    if (day <= 0) day = 1;
    int length = CQCYearMonth::daysInMonth(month, year);
    if (day > length) day = length;
    m_dayNumber = calendarToDayNumber(month, day, year);
}

void CQCDate::setYear(int year) {
    CQCMonth m;
    int day, current;
    getCalendar(m, day, current);
    if (year < 0) year = 1900;
    // An unchanged year leaves the number as it is, even one outside the range that packing clamps
    // to.
    if (year == current) return;
    int length = CQCYearMonth::daysInMonth(m, year);
    if (day > length) day = length;
    m_dayNumber = calendarToDayNumber(m, day, year);
}

void CQCDate::setMonth(const CQCMonth& month) {
    CQCMonth current;
    int day, year;
    getCalendar(current, day, year);
    if (month == current) return;
    int length = CQCYearMonth::daysInMonth(month, year);
    if (day > length) day = length;
    m_dayNumber = calendarToDayNumber(month, day, year);
}

void CQCDate::setDay(int day) {
    CQCMonth m;
    int current, year;
    getCalendar(m, current, year);
    if (day == current) return;
    if (day <= 0) day = 1;
    // Example: day 31 asked for on 10 April becomes 30, and the date moves on by 20 days.
    int length = CQCYearMonth::daysInMonth(m, year);
    if (day > length) day = length;
    *this += day - current;
}

CQCWeekday CQCDate::getWeekday() const {
    // 1 January 1970, a Thursday, gives 25574 % 7 = 3, so Monday counts as 0.
    return CQCWeekday((m_dayNumber + 5) % 7);
}

void CQCDate::toText(char* buffer, int size) const {
    if (!buffer || size <= 10) return;
    CQCMonth m;
    int day, year;
    getCalendar(m, day, year);
    std::snprintf(buffer, static_cast<size_t>(size), "%02d/%02d/%04d", m.getNumber(), day, year);
}

CQCDate CQCDate::fromText(const char* text) {
    if (!text) return CQCDate();
    size_t length = std::strlen(text);
    if (length != 10) return CQCDate();
    // The constructor clamps the fields, so "04/31/2000" becomes 30 April 2000.
    return CQCDate(CQCMonth(atoiRange(text, 0, 2)), atoiRange(text, 3, 5), atoiRange(text, 6, length));
}

CQCDate CQCDate::nthWeekdayOfMonth(short n, const CQCWeekday& weekday, const CQCYearMonth& yearMonth) {
    if (n <= 0) return CQCDate();
    int first = yearMonth.firstDay().getWeekday().getNumber();
    // The second remainder is needed because % keeps the sign in C++. Example: January 1970 starts
    // on weekday 3; for weekday 1 the offset is 5, so n = 2 gives day 1 + 5 + 7 = 13.
    int offset = ((weekday.getNumber() - first) % 7 + 7) % 7;
    int day = 1 + offset + (n - 1) * 7;
    if (day > yearMonth.getDaysInMonth()) return CQCDate();
    return CQCDate(yearMonth, day);
}

CQCDate CQCDate::nthLastWeekdayOfMonth(short n, const CQCWeekday& weekday, const CQCYearMonth& yearMonth) {
    if (n <= 0) return CQCDate();
    int length = yearMonth.getDaysInMonth();
    int last = yearMonth.lastDay().getWeekday().getNumber();
    // Counts back from the month's end: 31 January 1970 is weekday 5, so the last weekday 1 is 31
    // - 4 = 27.
    int offset = ((last - weekday.getNumber()) % 7 + 7) % 7;
    int day = length - offset - (n - 1) * 7;
    if (day < 1) return CQCDate();
    return CQCDate(yearMonth, day);
}
