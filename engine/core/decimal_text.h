// Reading decimal fields out of fixed-layout date and time texts.
#pragma once

#include <climits>
#include <cstddef>

namespace vodid {

// Reads text[begin, end) the way atoi reads a number: leading blanks, an optional sign, digits up to
// the first other character; 0 when there are none. Saturates at the int range.
inline int atoiRange(const char* text, size_t begin, size_t end) {
    size_t i = begin;
    while (i < end && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace vodid
