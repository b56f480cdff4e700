/*
 * Adds calendar durations to dates and date-times. The operators all lead to += on CQCDate:
 * subtraction negates the count, the binary forms work on a copy, and the date-time forms hand
 * over their date part.
 */
#include "engine/core/date_duration.h"

#include "engine/core/date_time.h"

int CQCDateDuration::countIn(int unit) const {
    if (unit == m_unit || !vodid::isCalendarUnit(unit) || !vodid::isCalendarUnit(m_unit)) return m_count;
    // Larger unit numbers are coarser units, so this direction divides.
    if (unit > m_unit) return static_cast<int>(m_count / vodid::calendarFactor(unit, m_unit));
    // The product is cut to its low 32 bits, so a large count wraps.
    return vodid::low32(vodid::wrappingMultiply(m_count, vodid::calendarFactor(m_unit, unit)));
}

CQCDate& operator+=(CQCDate& date, const CQCDateDuration& d) {
    if (d.getCount() == 0 || !vodid::isCalendarUnit(d.getUnit())) return date;
    if (d.getUnit() == QCDurationDays || d.getUnit() == QCDurationWeeks) {
        date += d.countIn(QCDurationDays);
        return date;
    }
    CQCMonth month;
    int day, year;
    date.getCalendar(month, day, year);
    CQCYearMonth ym(month, year);
    ym.addMonths(d.countIn(QCDurationMonths));
    int length = ym.getDaysInMonth();
    // Example: 31 January 2001 plus one month steps to February 2001, and the day drops to 28.
    if (day > length) day = length;
    date.setDayNumber(CQCDate::calendarToDayNumber(ym.getMonth(), day, ym.getYear()));
    return date;
}

CQCDate& operator-=(CQCDate& date, const CQCDateDuration& d) {
    // Negating in unsigned arithmetic avoids signed overflow for the smallest int, which maps to
    // itself.
    return date += CQCDateDuration(static_cast<int>(0u - static_cast<uint32_t>(d.getCount())), d.getUnit());
}

CQCDate operator+(const CQCDate& date, const CQCDateDuration& d) {
    CQCDate result(date);
    result += d;
    return result;
}

CQCDate operator-(const CQCDate& date, const CQCDateDuration& d) {
    CQCDate result(date);
    result -= d;
    return result;
}

CQCDateTime& operator+=(CQCDateTime& t, const CQCDateDuration& d) {
    t.getDate() += d;
    return t;
}

CQCDateTime& operator-=(CQCDateTime& t, const CQCDateDuration& d) {
    t.getDate() -= d;
    return t;
}

CQCDateTime operator+(const CQCDateTime& t, const CQCDateDuration& d) {
    CQCDateTime result(t);
    result += d;
    return result;
}

CQCDateTime operator-(const CQCDateTime& t, const CQCDateDuration& d) {
    CQCDateTime result(t);
    result -= d;
    return result;
}
