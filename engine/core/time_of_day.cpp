/*
 * Moves a time of day around the clock and converts it to and from text. The millisecond operators
 * here all end in addMilliseconds, which keeps the count within one day.
 */
#include "engine/core/time_of_day.h"

#include "engine/core/decimal_text.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using vodid::atoiRange;

void CQCTimeOfDay::addMilliseconds(int n) {
    if (n == 1) {
        increment();
    } else if (n == -1) {
        decrement();
    } else if (n != 0) {
        // Wide enough that no n overflows the sum.
        int64_t t = (int64_t(toMilliseconds()) + n) % kMillisecondsPerDay;
        // The remainder of a negative sum is negative, and setFromMilliseconds would turn that
        // into midnight.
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

void CQCTimeOfDay::toText(char* buffer, int size, bool withMilliseconds) const {
    // The long form needs 12 characters and a terminator; the short form keeps the same limit. A
    // refused buffer is left untouched.
    if (!buffer || size <= 12) return;
    if (withMilliseconds)
        std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d:%02d:%03d", getHour(), getMinute(),
                      getSecond(), getMillisecond());
    else
        std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d", getHour(), getMinute());
}

CQCTimeOfDay CQCTimeOfDay::fromText(const char* text) {
    CQCTimeOfDay result;
    if (!text) return result;
    size_t length = std::strlen(text);
    if (length != 5 && length != 8) return result;
    int second = length == 8 ? atoiRange(text, 6, length) : 0;
    // Fields are checked one by one, so "25:30" gives 00:30, not midnight.
    result.set(atoiRange(text, 0, 2), atoiRange(text, 3, 5), second, 0);
    return result;
}
