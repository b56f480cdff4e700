/*
 * Turns numbers and dates into UTF-16 text and back without any locale. parseNumberText reduces
 * its input to a digit string and a power of ten, then tries an exact integer, an exact decimal
 * and last a double. Decimals and currency are written by formatScaled, doubles and floats by
 * formatShortest. Both date directions go through DateFields: parseDateText fills the fields and
 * leaves range checks to fieldsToDate, while formatDateText gets them from dateToFields. Text or
 * dates that cannot be handled give nullopt.
 */
#include "platform/com/variant_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vodid {
namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x00A0;
}

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Only a is folded, so b has to be given in lower case; "AM" as b would never match.
bool equalsNoCaseAscii(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != static_cast<char16_t>(b[i])) return false;
    return true;
}

std::u16string_view trimBlanks(std::u16string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::u16string widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A DECIMAL holds a 96-bit unsigned integer, about 7.9e28 at most. Some 29-digit numbers fit and
// others do not, so the digit count alone cannot decide.
constexpr unsigned __int128 kDecimalLimit = static_cast<unsigned __int128>(1) << 96;

// Significant digits kept when reading; enough for a correctly rounded double in practice.
constexpr size_t kMaxDigits = 800;

// Writes mantissa / 10^scale without rounding. Mantissa 12340 with scale 4 gives the digits
// "04321", least first; one fraction zero is dropped, fraction becomes 3, and the output is
// "1.234".
std::u16string formatScaled(unsigned __int128 mantissa, int scale, bool negative) {
    std::string digits; // least significant first
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(mantissa % 10)));
        mantissa /= 10;
    } while (mantissa != 0);
    // Pads until a digit stands before the point: mantissa 5 with scale 4 becomes "50000" here and
    // "0.0005" in the output.
    while (static_cast<int>(digits.size()) <= scale)
        digits.push_back('0');
    // Drop trailing fraction zeros.
    size_t first = 0;
    int fraction = scale;
    while (fraction > 0 && digits[first] == '0') {
        ++first;
        --fraction;
    }
    bool zero = digits.find_first_not_of('0', first) == std::string::npos;
    std::u16string out;
    if (negative && !zero) out.push_back(u'-');
    for (size_t i = digits.size(); i-- > first;) {
        out.push_back(static_cast<char16_t>(digits[i]));
        if (fraction > 0 && i - first == static_cast<size_t>(fraction)) out.push_back(u'.');
    }
    return out;
}

// Raises the precision until the text reads back to the same value. The double 0.1 stops at 15
// digits with "0.1", while 0.1 + 0.2 needs 17 and gives "0.30000000000000004". maxDigits has to be
// enough for a round trip in F, because the last try is used even if it did not match.
template <class F> std::u16string formatShortest(F value, int minDigits, int maxDigits) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
    if (value == 0) return u"0";
    char buf[64];
    std::to_chars_result r{};
    for (int p = minDigits; p <= maxDigits; ++p) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, p);
        F back{};
        std::from_chars(buf, r.ptr, back);
        if (back == value) break;
    }
    std::u16string out;
    for (char* c = buf; c != r.ptr; ++c)
        out.push_back(*c == 'e' ? u'E' : static_cast<char16_t>(*c));
    return out;
}

// Days from 1970-01-01, negative before it. The year is taken to start in March, which puts the
// leap day at its end and lets one formula give doy. For 1970-01-01, y is 1969, era 4, yoe 369,
// doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    // Rounds down also for negative years, where plain division would round towards zero and make
    // yoe negative.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr int64_t kOleEpochFromUnixDays = 25569; // 1899-12-30 is 25569 days before 1970-01-01

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

// Cursor over date text.
struct Scanner {
    std::u16string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    char16_t peek() const { return atEnd() ? 0 : s[i]; }
    bool accept(char16_t c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // Up to maxDigits decimal digits; digit count in *count (0 when none).
    int number(int maxDigits, int* count) {
        int v = 0, n = 0;
        while (n < maxDigits && peek() >= u'0' && peek() <= u'9') {
            v = v * 10 + (s[i++] - u'0');
            ++n;
        }
        *count = n;
        return v;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(s[i]))
            ++i;
    }
};

// Only an hour with AM or PM is range-checked here; the rest is left to fieldsToDate, so "25:00"
// passes here and fails there. After false the cursor and outputs may be partly changed, and the
// caller has to give up.
bool scanTime(Scanner& sc, int& hour, int& minute, int& second, int& ms) {
    int n = 0;
    hour = sc.number(2, &n);
    if (n == 0 || !sc.accept(u':')) return false;
    minute = sc.number(2, &n);
    if (n == 0) return false;
    second = 0;
    ms = 0;
    if (sc.accept(u':')) {
        second = sc.number(2, &n);
        if (n == 0) return false;
        if (sc.accept(u'.')) {
            int digits = 0;
            ms = 0;
            while (sc.peek() >= u'0' && sc.peek() <= u'9') {
                // Digits after the third are read but dropped, not rounded: ".1239" gives 123.
                // Shorter fractions are scaled up below, so ".5" gives 500.
                if (digits < 3) ms = ms * 10 + (sc.s[sc.i] - u'0');
                ++digits;
                ++sc.i;
            }
            if (digits == 0) return false;
            for (int d = digits; d < 3; ++d)
                ms *= 10;
        }
    }
    size_t before = sc.i;
    sc.skipBlanks();
    if (sc.i + 2 <= sc.s.size()) {
        std::u16string_view marker = sc.s.substr(sc.i, 2);
        bool am = equalsNoCaseAscii(marker, "am");
        bool pm = equalsNoCaseAscii(marker, "pm");
        if (am || pm) {
            if (hour < 1 || hour > 12) return false;
            // 12 is reduced to 0 first, so 12 AM is hour 0, 12 PM is hour 12 and 3 PM is hour 15.
            hour = (hour % 12) + (pm ? 12 : 0);
            sc.i += 2;
            return true;
        }
    }
    sc.i = before;
    return true;
}

} // namespace

// For "-1.50", digits becomes "150" with exp10 -2, dropping the trailing zero leaves "15" and -1,
// and the result is a Decimal with Lo64 15, scale 1 and the sign set. real is filled whatever the
// kind, so a caller content with a double can ignore the rest.
std::optional<ParsedNumber> parseNumberText(std::u16string_view text) {
    std::u16string_view s = trimBlanks(text);
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        ++i;
    }
    ParsedNumber out;
    std::u16string_view word = s.substr(i);
    if (equalsNoCaseAscii(word, "nan")) {
        out.kind = ParsedNumber::Kind::Real;
        out.real = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    if (equalsNoCaseAscii(word, "infinity") || equalsNoCaseAscii(word, "inf")) {
        out.kind = ParsedNumber::Kind::Real;
        out.real =
            negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return out;
    }

    std::string digits; // significant digits, no leading zeros
    int64_t exp10 = 0;  // value = digits * 10^exp10
    bool anyDigit = false, point = false;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            // Leading zeros are not stored, but those after the point still lower the exponent:
            // "0.005" ends as "5" with exp10 -3.
            if (digits.empty() && c == u'0') {
                if (point) --exp10;
                continue;
            }
            if (digits.size() < kMaxDigits) {
                digits.push_back(static_cast<char>(c));
                if (point) --exp10;
            } else if (!point) {
                ++exp10; // an integer digit beyond what is kept
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        int64_t e = 0;
        bool expDigit = false;
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            expDigit = true;
            // Stops growing at a million so that a long exponent cannot overflow, while its
            // remaining digits are still consumed.
            if (e < 1000000) e = e * 10 + (s[i] - u'0');
        }
        if (!expDigit) return std::nullopt;
        exp10 += expNegative ? -e : e;
    }
    if (i != s.size()) return std::nullopt;

    // Moves trailing zeros into the exponent, so "1200" equals "12e2", and "2.0" ends with exp10 0
    // and counts as an integer.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    if (digits.empty()) {
        out.kind = ParsedNumber::Kind::Integer;
        out.real = negative ? -0.0 : 0.0;
        return out;
    }

    std::string ascii = (negative ? "-" : "") + digits + "e" + std::to_string(exp10);
    double real = 0;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), real);
    // from_chars does not tell overflow from underflow, so the decimal magnitude decides: "1e400"
    // gives 401 and infinity, "1e-400" gives -399 and zero.
    if (r.ec == std::errc::result_out_of_range) {
        bool large = static_cast<int64_t>(digits.size()) + exp10 > 0;
        out.realOverflow = large;
        real = large ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) real = -real;
    }
    out.real = real;

    int64_t magnitude = static_cast<int64_t>(digits.size()) + exp10; // digits before the point
    // Up to 38 digits stay below 10^38, which is less than 2^127, so the signed result cannot
    // overflow.
    if (exp10 >= 0 && magnitude <= 38) {
        unsigned __int128 v = 0;
        for (char c : digits)
            v = v * 10 + static_cast<unsigned>(c - '0');
        for (int64_t k = 0; k < exp10; ++k)
            v *= 10;
        out.kind = ParsedNumber::Kind::Integer;
        out.integer = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
        return out;
    }
    // 29 digits fit in 128 bits, so v can be built before it is compared with the limit. A larger
    // mantissa falls through to Real.
    if (exp10 < 0 && -exp10 <= 28 && digits.size() <= 29) {
        unsigned __int128 v = 0;
        for (char c : digits)
            v = v * 10 + static_cast<unsigned>(c - '0');
        if (v < kDecimalLimit) {
            out.kind = ParsedNumber::Kind::Decimal;
            out.decimal.scale = static_cast<BYTE>(-exp10);
            out.decimal.sign = negative ? DECIMAL_NEG : 0;
            out.decimal.Lo64 = static_cast<ULONGLONG>(v);
            out.decimal.Hi32 = static_cast<ULONG>(v >> 64);
            return out;
        }
    }
    out.kind = ParsedNumber::Kind::Real;
    return out;
}

std::u16string formatDoubleText(double value) {
    return formatShortest(value, 15, 17);
}
std::u16string formatFloatText(float value) {
    return formatShortest(value, 7, 9);
}

std::u16string formatDecimalText(const DECIMAL& value) {
    unsigned __int128 m = (static_cast<unsigned __int128>(value.Hi32) << 64) | value.Lo64;
    return formatScaled(m, value.scale, (value.sign & DECIMAL_NEG) != 0);
}

std::u16string formatCurrencyText(CY value) {
    bool negative = value.int64 < 0;
    // Widened before the negation, because the lowest int64_t has no positive counterpart in 64
    // bits.
    unsigned __int128 m = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(value.int64))
                                   : static_cast<unsigned __int128>(value.int64);
    return formatScaled(m, 4, negative);
}

// The whole part of an OLE date carries the sign, and the fraction counts forward from midnight
// even when negative: -1.25 is 1899-12-29 at 06:00. Hence trunc and fabs, where floor would give
// the wrong day and time.
std::optional<DateFields> dateToFields(DATE value, bool roundToSecond) {
    if (std::isnan(value) || value < kMinOleDate || value >= kMaxOleDateExclusive) return std::nullopt;
    double dayPart = std::trunc(value);
    double fraction = std::fabs(value - dayPart);
    const int64_t unit = roundToSecond ? 86400 : 86400000;
    int64_t t = std::llround(fraction * static_cast<double>(unit));
    int64_t day = static_cast<int64_t>(dayPart);
    // Rounding can reach a full day: 23:59:59.7 to the second gives 86400, which becomes midnight
    // of the next day. The range is tested again below because of this carry.
    if (t >= unit) {
        ++day;
        t -= unit;
    }
    if (day >= static_cast<int64_t>(kMaxOleDateExclusive)) return std::nullopt;
    DateFields f{};
    civilFromDays(day - kOleEpochFromUnixDays, f.year, f.month, f.day);
    if (!roundToSecond) {
        f.millisecond = static_cast<int>(t % 1000);
        t /= 1000;
    }
    f.hour = static_cast<int>(t / 3600);
    f.minute = static_cast<int>(t / 60 % 60);
    f.second = static_cast<int>(t % 60);
    return f;
}

std::optional<DATE> fieldsToDate(const DateFields& f) {
    if (f.year < 100 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > daysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 ||
        f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999)
        return std::nullopt;
    double day = static_cast<double>(daysFromCivil(f.year, f.month, f.day) + kOleEpochFromUnixDays);
    double time = (f.hour * 3600.0 + f.minute * 60.0 + f.second + f.millisecond / 1000.0) / 86400.0;
    // Before day 0 the time is subtracted: day -1 at 06:00 is -1.25, where adding would give
    // -0.75, which reads as day 0 at 18:00.
    return day >= 0 ? day + time : day - time;
}

// Rounds to the second before looking at the parts, so a time less than half a second from
// midnight counts as none.
std::optional<std::u16string> formatDateText(DATE value, ULONG flags) {
    auto f = dateToFields(value, true);
    if (!f) return std::nullopt;
    bool hasTime = f->hour || f->minute || f->second;
    bool hasDate = !(f->year == 1899 && f->month == 12 && f->day == 30);
    bool showDate, showTime;
    if (flags & VAR_DATEVALUEONLY) {
        showDate = true;
        showTime = false;
    } else if (flags & VAR_TIMEVALUEONLY) {
        showDate = false;
        showTime = true;
    } else {
        showDate = hasDate;
        // Day 0 at midnight has neither part and would give empty text, so the time is shown.
        showTime = hasTime || !hasDate;
    }
    char buf[64];
    std::string out;
    if (showDate) {
        std::snprintf(buf, sizeof buf, "%d/%d/%04d", f->month, f->day, f->year);
        out += buf;
    }
    if (showTime) {
        int h12 = f->hour % 12 == 0 ? 12 : f->hour % 12;
        std::snprintf(buf, sizeof buf, "%s%d:%02d:%02d %s", showDate ? " " : "", h12, f->minute, f->second,
                      f->hour < 12 ? "AM" : "PM");
        out += buf;
    }
    return widen(out);
}

std::optional<DATE> parseDateText(std::u16string_view text) {
    Scanner sc{trimBlanks(text)};
    if (sc.s.empty()) return std::nullopt;
    // The default date is day 0, so a time alone yields just its fraction: "6:00" gives 0.25.
    DateFields f{1899, 12, 30, 0, 0, 0, 0};
    bool haveDate = false, iso = false;

    // A date starts with a number followed by '/' or '-'.
    size_t start = sc.i;
    int n = 0;
    int first = sc.number(5, &n);
    if (n == 0) return std::nullopt;
    char16_t sep = sc.peek();
    if (sep == u'-' || (sep == u'/' && n >= 3)) {
        ++sc.i;
        int mn = 0, dn = 0;
        f.year = first;
        f.month = sc.number(2, &mn);
        if (mn == 0 || !sc.accept(sep)) return std::nullopt;
        f.day = sc.number(2, &dn);
        // A dash is accepted only with the year first, so "3-5-2024" is refused for its one-digit
        // first number.
        if (dn == 0 || n < 3) return std::nullopt;
        haveDate = iso = true;
    } else if (sep == u'/') {
        ++sc.i;
        int dn = 0, yn = 0;
        f.month = first;
        f.day = sc.number(2, &dn);
        if (dn == 0 || !sc.accept(u'/')) return std::nullopt;
        f.year = sc.number(4, &yn);
        if (yn == 0) return std::nullopt;
        // The count of digits decides, not the value: "25" becomes 2025, while "0025" stays 25 and
        // is refused by fieldsToDate.
        if (yn <= 2) f.year += f.year < 30 ? 2000 : 1900;
        haveDate = true;
    } else {
        sc.i = start; // a time alone
    }

    if (haveDate && !sc.atEnd()) {
        size_t before = sc.i;
        sc.skipBlanks();
        if (sc.i == before && !(iso && (sc.accept(u'T') || sc.accept(u't')))) return std::nullopt;
    }
    if (!sc.atEnd()) {
        if (!scanTime(sc, f.hour, f.minute, f.second, f.millisecond)) return std::nullopt;
        sc.skipBlanks();
        if (!sc.atEnd()) return std::nullopt;
    } else if (!haveDate) {
        return std::nullopt;
    }
    // Refuses well-formed text with impossible values, such as "2/30/2024".
    return fieldsToDate(f);
}

} // namespace vodid
