// A time of day with milliseconds, 00:00:00.000 .. 23:59:59.999.
#pragma once

#include <compare>

class CQCTimeOfDay {
public:
    static constexpr int kMillisecondsPerDay = 86400000;

    CQCTimeOfDay() = default;
    explicit CQCTimeOfDay(int milliseconds) { setFromMilliseconds(milliseconds); }
    CQCTimeOfDay(int hour, int minute, int second, int millisecond) {
        set(hour, minute, second, millisecond);
    }

    // Each field through its setter: a value outside its range stores 0.
    void set(int hour, int minute, int second, int millisecond);
    void setHour(int hour) { m_hour = hour >= 0 && hour <= 23 ? hour : 0; }
    void setMinute(int minute) { m_minute = minute >= 0 && minute <= 59 ? minute : 0; }
    void setSecond(int second) { m_second = second >= 0 && second <= 59 ? second : 0; }
    void setMillisecond(int millisecond) {
        m_millisecond = millisecond >= 0 && millisecond <= 999 ? millisecond : 0;
    }

    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    int getMillisecond() const { return m_millisecond; }

    // Milliseconds outside 0..86399999 give 00:00:00.000.
    void setFromMilliseconds(int milliseconds);
    int toMilliseconds() const {
        return m_hour * 3600000 + m_minute * 60000 + m_second * 1000 + m_millisecond;
    }
    int toSeconds() const { return m_hour * 3600 + m_minute * 60 + m_second; }
    int toHhmm() const { return m_hour * 100 + m_minute; }
    // The next full hour unless on one (milliseconds ignored).
    int hourAtOrAfter() const { return m_minute != 0 || m_second != 0 ? m_hour + 1 : m_hour; }
    // The previous full hour when on one (-1 at 00:00:00), else this hour.
    int hourBefore() const { return m_minute == 0 && m_second == 0 ? m_hour - 1 : m_hour; }

    // Adds n milliseconds around the clock; whole days vanish.
    void addMilliseconds(int n);
    CQCTimeOfDay operator+(int milliseconds) const;
    CQCTimeOfDay operator-(int milliseconds) const;
    CQCTimeOfDay& operator+=(int milliseconds) {
        addMilliseconds(milliseconds);
        return *this;
    }
    CQCTimeOfDay& operator-=(int milliseconds);
    CQCTimeOfDay& operator++() {
        increment();
        return *this;
    }
    CQCTimeOfDay& operator--() {
        decrement();
        return *this;
    }
    CQCTimeOfDay operator++(int) {
        CQCTimeOfDay old(*this);
        increment();
        return old;
    }
    CQCTimeOfDay operator--(int) {
        CQCTimeOfDay old(*this);
        decrement();
        return old;
    }
    // this - other in milliseconds.
    int operator-(const CQCTimeOfDay& other) const { return toMilliseconds() - other.toMilliseconds(); }

    bool operator==(const CQCTimeOfDay& other) const { return toMilliseconds() == other.toMilliseconds(); }
    auto operator<=>(const CQCTimeOfDay& other) const { return toMilliseconds() <=> other.toMilliseconds(); }

    // "HH:MM", or "HH:MM:SS:mmm" with milliseconds, with its terminator when size > 12; else nothing.
    void toText(char* buffer, int size, bool withMilliseconds) const;
    // "HH:MM" or "HH:MM:SS" (5 or 8 characters); any other length, or a field out of range, gives 0.
    static CQCTimeOfDay fromText(const char* text);

    static CQCTimeOfDay now();
    static CQCTimeOfDay nowLocal();

protected:
    // One millisecond up or down with the carries between the fields.
    void increment();
    void decrement();

    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_millisecond = 0;
};
