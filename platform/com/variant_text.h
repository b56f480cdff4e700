// Locale-free text forms of automation values: numbers with "." as the decimal point, dates in the
// platform's default form. Used by the variant coercion; usable on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/variant.h"

namespace vodid {

// A number read from text, kept exactly where it can be.
struct ParsedNumber {
    enum class Kind { Integer, Decimal, Real };
    Kind kind = Kind::Integer;
    __int128 integer = 0;      // Kind::Integer: the exact value
    DECIMAL decimal{};         // Kind::Decimal: the exact value (at most 29 digits, scale up to 28)
    double real = 0;           // every kind: the value as the nearest double
    bool realOverflow = false; // the value is beyond the double range
};

// Reads a number: blanks around it, an optional sign, digits with an optional "." and an optional
// exponent ("e" or "E", optional sign, digits); also "NaN", "Infinity", "Inf" in any case.
// Nothing else may follow. Null when the text is not such a number.
std::optional<ParsedNumber> parseNumberText(std::u16string_view text);

// Shortest text that reads back to the same double: %.15g, or 16 or 17 digits when needed;
// "E" marks the exponent ("1E+20"), "." the decimal point. NaN and infinities as "NaN", "Infinity",
// "-Infinity".
std::u16string formatDoubleText(double value);
// The same for a float with 7 to 9 digits.
std::u16string formatFloatText(float value);
// The exact decimal value with trailing fraction zeros dropped ("1.5", "-12", "0.0001").
std::u16string formatDecimalText(const DECIMAL& value);
// A currency value (an integer count of 1/10000) in the same form.
std::u16string formatCurrencyText(CY value);

// OLE DATE (days since 1899-12-30, fraction = time of day) and calendar fields.
struct DateFields {
    int year, month, day, hour, minute, second, millisecond;
};
// Fields of a date, rounded to the nearest second when roundToSecond is set (else to the millisecond).
// Null outside the automation range (years 100 to 9999) or for NaN.
std::optional<DateFields> dateToFields(DATE value, bool roundToSecond);
// Null for fields that do not form a valid date and time in that range.
std::optional<DATE> fieldsToDate(const DateFields& fields);

// "M/D/YYYY h:mm:ss AM" (month, day and hour without leading zeros); only the date when the time is
// midnight, only the time when the date is 1899-12-30 (0 itself gives "12:00:00 AM").
// dateOnly/timeOnly (VAR_DATEVALUEONLY, VAR_TIMEVALUEONLY) force one part. Null when out of range.
std::optional<std::u16string> formatDateText(DATE value, ULONG flags = 0);
// Reads "M/D/YYYY" or "M/D/YY", "YYYY-MM-DD" or "YYYY/MM/DD", each optionally followed by a time, or a
// time alone ("h:mm", "h:mm:ss", "h:mm:ss.fff", optionally "AM"/"PM"; after an ISO date also "T").
// A two-digit year below 30 is 20xx, otherwise 19xx. Null when the text is not such a date.
std::optional<DATE> parseDateText(std::u16string_view text);

// OLE DATE range.
inline constexpr double kMinOleDate = -657434.0;          // 100-01-01
inline constexpr double kMaxOleDateExclusive = 2958466.0; // day after 9999-12-31

} // namespace vodid
