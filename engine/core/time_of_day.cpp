#include "engine/core/time_of_day.h"

#include "engine/core/decimal_text.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using vodid::atoiRange;

void CQCTimeOfDay::set(int hour, int minute, int second, int millisecond) {
    setHour(hour);
    setMinute(minute);
    setSecond(second);
    setMillisecond(millisecond);
}

void CQCTimeOfDay::setFromMilliseconds(int ms) {
    if (ms < 0 || ms >= kMillisecondsPerDay) ms = 0;
    m_hour = ms / 3600000;
    m_minute = (ms % 3600000) / 60000;
    m_second = (ms % 60000) / 1000;
    m_millisecond = ms % 1000;
}

void CQCTimeOfDay::addMilliseconds(int n) {
    if (n == 1) {
        increment();
    } else if (n == -1) {
        decrement();
    } else if (n != 0) {
        // Wide enough that no n overflows the sum.
        int64_t t = (int64_t(toMilliseconds()) + n) % kMillisecondsPerDay;
        if (t < 0) t += kMillisecondsPerDay;
        setFromMilliseconds(static_cast<int>(t));
    }
}

CQCTimeOfDay CQCTimeOfDay::operator+(int milliseconds) const {
    CQCTimeOfDay result(*this);
    result.addMilliseconds(milliseconds);
    return result;
}

CQCTimeOfDay CQCTimeOfDay::operator-(int milliseconds) const {
    CQCTimeOfDay result(*this);
    result -= milliseconds;
    return result;
}

CQCTimeOfDay& CQCTimeOfDay::operator-=(int milliseconds) {
    if (milliseconds == INT_MIN) // -INT_MIN is INT_MIN in the machine's arithmetic
        addMilliseconds(INT_MIN);
    else
        addMilliseconds(-milliseconds);
    return *this;
}

void CQCTimeOfDay::increment() {
    if (++m_millisecond < 1000) return;
    m_millisecond = 0;
    if (++m_second < 60) return;
    m_second = 0;
    if (++m_minute < 60) return;
    m_minute = 0;
    if (++m_hour > 23) m_hour = 0;
}

void CQCTimeOfDay::decrement() {
    if (--m_millisecond >= 0) return;
    m_millisecond = 999;
    if (--m_second >= 0) return;
    m_second = 59;
    if (--m_minute >= 0) return;
    m_minute = 59;
    if (--m_hour < 0) m_hour = 23;
}

void CQCTimeOfDay::toText(char* buffer, int size, bool withMilliseconds) const {
    if (!buffer || size <= 12) return;
    if (withMilliseconds)
        std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d:%02d:%03d", m_hour, m_minute, m_second,
                      m_millisecond);
    else
        std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d", m_hour, m_minute);
}

CQCTimeOfDay CQCTimeOfDay::fromText(const char* text) {
    CQCTimeOfDay result;
    if (!text) return result;
    size_t length = std::strlen(text);
    if (length != 5 && length != 8) return result;
    int second = length == 8 ? atoiRange(text, 6, length) : 0;
    result.set(atoiRange(text, 0, 2), atoiRange(text, 3, 5), second, 0);
    return result;
}
