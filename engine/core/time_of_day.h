// A time of day with milliseconds, 00:00:00.000 .. 23:59:59.999, held as one millisecond count.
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

    // Each field checked as its setter checks it: a value outside its range stores 0.
    void set(int hour, int minute, int second, int millisecond) {
        m_milliseconds = (hour >= 0 && hour <= 23 ? hour : 0) * kMillisecondsPerHour +
                         (minute >= 0 && minute <= 59 ? minute : 0) * kMillisecondsPerMinute +
                         (second >= 0 && second <= 59 ? second : 0) * 1000 +
                         (millisecond >= 0 && millisecond <= 999 ? millisecond : 0);
    }
    void setHour(int hour) { replaceHour(hour >= 0 && hour <= 23 ? hour : 0); }
    void setMinute(int minute) {
        m_milliseconds += ((minute >= 0 && minute <= 59 ? minute : 0) - getMinute()) * kMillisecondsPerMinute;
    }
    void setSecond(int second) {
        m_milliseconds += ((second >= 0 && second <= 59 ? second : 0) - getSecond()) * 1000;
    }
    void setMillisecond(int millisecond) {
        m_milliseconds += (millisecond >= 0 && millisecond <= 999 ? millisecond : 0) - getMillisecond();
    }

    int getHour() const { return m_milliseconds / kMillisecondsPerHour; }
    int getMinute() const { return m_milliseconds / kMillisecondsPerMinute % 60; }
    int getSecond() const { return m_milliseconds / 1000 % 60; }
    int getMillisecond() const { return m_milliseconds % 1000; }

    // Milliseconds outside 0..86399999 give 00:00:00.000.
    void setFromMilliseconds(int milliseconds) {
        m_milliseconds = milliseconds >= 0 && milliseconds < kMillisecondsPerDay ? milliseconds : 0;
    }
    int toMilliseconds() const { return m_milliseconds; }
    int toSeconds() const { return m_milliseconds / 1000; }
    int toHhmm() const { return getHour() * 100 + getMinute(); }
    // The next full hour unless on one (milliseconds ignored).
    int hourAtOrAfter() const { return onFullHour() ? getHour() : getHour() + 1; }
    // The previous full hour when on one (-1 at 00:00:00), else this hour.
    int hourBefore() const { return onFullHour() ? getHour() - 1 : getHour(); }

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
    static constexpr int kMillisecondsPerHour = 3600000;
    static constexpr int kMillisecondsPerMinute = 60000;

    // One millisecond up or down with the carries between the fields: an hour carried past 23 (or
    // past 24, which only an end of day holds) gives 00:00:00.000, and 00:00:00.000 goes back to
    // 23:59:59.999.
    void increment() {
        if (++m_milliseconds % kMillisecondsPerHour == 0 && m_milliseconds >= kMillisecondsPerDay)
            m_milliseconds = 0;
    }
    void decrement() { m_milliseconds = m_milliseconds == 0 ? kMillisecondsPerDay - 1 : m_milliseconds - 1; }
    // The same minutes, seconds and milliseconds in another hour.
    void replaceHour(int hour) {
        m_milliseconds = m_milliseconds % kMillisecondsPerHour + hour * kMillisecondsPerHour;
    }
    // Minutes and seconds both 0.
    bool onFullHour() const { return m_milliseconds % kMillisecondsPerHour < 1000; }

    // Milliseconds since midnight, the one count behind every field (hour = count / 3600000, ...).
    int m_milliseconds = 0;
};
