/*
 * Turns numbers into text and back without depending on the process locale. FormatDouble and
 * FormatFloat share formatReal, which writes fixed notation and changes to general notation when
 * the text gets too long. The integer and colour parsers build on ParseLong, and ParseFloat
 * narrows the result of ParseDouble. Null text reads as 0 or false.
 */
#include "engine/core/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace {

// printf("%.*f") / printf("%.*g") in the C locale.
std::string formatFixed(double value, int precision) {
    // The largest double has 309 digits before the point, so 330 extra characters also hold the
    // sign and the point, and to_chars cannot run out of room.
    std::string buf(size_t(precision) + 330, '\0');
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
    buf.resize(size_t(res.ptr - buf.data()));
    return buf;
}

std::string formatGeneral(double value, int precision) {
    std::string buf(size_t(precision) + 40, '\0');
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, precision);
    buf.resize(size_t(res.ptr - buf.data()));
    return buf;
}

// Cuts trailing "0" characters and then a trailing "." when the text holds a ".".
void trimZeros(std::string& text) {
    // Without a point the zeros count: "100" must not become "1".
    if (text.find('.') == std::string::npos) return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
}

// The same, only in the digits in front of an exponent.
void trimZerosBeforeExponent(std::string& text) {
    // The exponent is set aside because its zeros count too: trimming "1.5e+10" as a whole would
    // give "1.5e+1".
    size_t e = text.find_first_of("eE");
    std::string mantissa = text.substr(0, e);
    trimZeros(mantissa);
    text = e == std::string::npos ? mantissa : mantissa + text.substr(e);
}

CString toCString(const std::string& ascii) {
    return CString(std::u16string(ascii.begin(), ascii.end()));
}

// The sign of decimals is ignored. switchAtLimit sends values from 1e50 up straight to general
// notation; no finite float gets that far.
CString formatReal(double value, short decimals, bool keepZeros, short maxDigits, bool switchAtLimit) {
    const int places = std::abs(int(decimals));
    const bool huge = switchAtLimit && value >= 1e50;
    std::string text;
    if (!huge) {
        text = formatFixed(value, places);
        if (!keepZeros) trimZeros(text);
    }
    // The length is tested after trimming and includes sign and point. With maxDigits 6 and 2
    // decimals the limit is 8: 123456789 has 9 characters and becomes "1.2345679e+08". A maxDigits
    // of 0 or less turns this test off.
    if (huge || (maxDigits > 0 && text.size() > size_t(maxDigits + places))) {
        const int digits = (maxDigits > 0 ? maxDigits : 0) + places;
        text = formatGeneral(value, digits);
        if (!keepZeros) trimZerosBeforeExponent(text);
    }
    return toCString(text);
}

bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

CString FormatDouble(double value, short decimals, bool keepZeros, short maxDigits) {
    return formatReal(value, decimals, keepZeros, maxDigits, true);
}

CString FormatFloat(float value, short decimals, bool keepZeros, short maxDigits) {
    return formatReal(double(value), decimals, keepZeros, maxDigits, false);
}

CString FormatLong(LONG value) {
    return toCString(std::to_string(value));
}
CString FormatInt(int value) {
    return toCString(std::to_string(value));
}
CString FormatShort(short value) {
    return toCString(std::to_string(int(value)));
}

// Skips leading blanks, takes one optional sign and reads digits up to the first other character,
// so "12abc" gives 12 and "abc" gives 0.
LONG ParseLong(const char16_t* text) {
    if (!text) return 0;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    int64_t value = 0;
    // One more than the maximum, so that the magnitude of the minimum still fits before the sign
    // is applied.
    const int64_t limit = int64_t(std::numeric_limits<LONG>::max()) + 1;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        // Holding the value at the limit keeps the next multiplication by 10 within 64 bits,
        // however many digits follow.
        if (value > limit) value = limit; // keep going, saturated
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return LONG(value);
}

COLORREF ParseColor(const char16_t* text) {
    return static_cast<COLORREF>(ParseLong(text));
}
int ParseInt(const char16_t* text) {
    return ParseLong(text);
}
short ParseShort(const char16_t* text) {
    return static_cast<short>(ParseLong(text));
}

double ParseDouble(const char16_t* text) {
    if (!text) return 0.0;
    while (isBlank(*text))
        ++text;
    // Only ASCII can belong to a number; the rest of the text is never looked at.
    std::string ascii;
    for (const char16_t* p = text; *p && *p < 0x80; ++p)
        ascii.push_back(char(*p));
    const char* begin = ascii.c_str();
    const char* end = begin + ascii.size();
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off here and applied at the
    // end.
    if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    // from_chars would accept a minus itself and read "+-5" as -5.
    if (begin != end && (*begin == '+' || *begin == '-')) return 0.0; // a second sign reads nothing
    double value = 0.0;
    auto res = std::from_chars(begin, end, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: decide between overflow and underflow as strtod does,
        // through a C-locale reader so that the process locale cannot change the decimal point.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // res.ptr marks the end of the number, so strtod_l gets a terminated copy without the text
        // behind it. "1e999" becomes infinity, and a value too small becomes 0 or a tiny number.
        std::string matched(begin, res.ptr);
        value = cLocale ? strtod_l(matched.c_str(), nullptr, cLocale) : 0.0;
    } else if (res.ec != std::errc()) {
        // Nothing at the start could be read as a number.
        return 0.0;
    }
    return negative ? -value : value;
}

float ParseFloat(const char16_t* text) {
    return static_cast<float>(ParseDouble(text));
}

// True for "TRUE" in any case and for exactly "-1"; other text, "1" included, is false.
bool ParseBool(const char16_t* text) {
    if (!text) return false;
    CString value(text);
    return value.CompareNoCase(u"TRUE") == 0 || value == u"-1";
}
