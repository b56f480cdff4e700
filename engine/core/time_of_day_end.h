// A time of day that may also read 24:00:00.000, to close a range at midnight.
#pragma once

#include "engine/core/time_of_day.h"

class CQCTimeOfDayEnd : public CQCTimeOfDay {
public:
    CQCTimeOfDayEnd() = default;
    // Hour, minute and second copied; the millisecond is 0.
    // (An hour of 24 is kept when the source is itself an end.)
    explicit CQCTimeOfDayEnd(const CQCTimeOfDay& time) {
        m_milliseconds = time.toMilliseconds() - time.getMillisecond();
    }
    // As CQCTimeOfDay::set, with the hour allowed up to 24.
    CQCTimeOfDayEnd(int hour, int minute, int second, int millisecond) {
        set(hour, minute, second, millisecond);
    }
    // 0..86399999, else 00:00:00.000.
    explicit CQCTimeOfDayEnd(int milliseconds) : CQCTimeOfDay(milliseconds) {}

    // All four fields copied.
    CQCTimeOfDayEnd& operator=(const CQCTimeOfDay& time) {
        CQCTimeOfDay::operator=(time);
        return *this;
    }

    void set(int hour, int minute, int second, int millisecond) {
        setHour(hour);
        setMinute(minute);
        setSecond(second);
        setMillisecond(millisecond);
    }
    // 0..24, else 0.
    void setHour(int hour) { replaceHour(hour >= 0 && hour <= 24 ? hour : 0); }

    // As CQCTimeOfDay::addMilliseconds, except that 23:59:59.999 + 1 ms is 24:00:00.000.
    void addMilliseconds(int n);
    CQCTimeOfDayEnd& operator++() {
        incrementToEnd();
        return *this;
    }
    CQCTimeOfDayEnd& operator--() {
        decrement();
        return *this;
    }

private:
    void incrementToEnd();
};
