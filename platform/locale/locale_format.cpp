/*
 * Turns a SYSTEMTIME into text by a picture that the caller gives or the locale data supplies.
 * Both entry points take the same path: buffer, flags, locale and fields are checked in that
 * order, and the first failure sets the last error and returns 0. Then the picture is chosen,
 * split by tokenize, rendered token by token and handed to copyOut. The renderers make no range
 * tests of their own and rely on those checks. No state is kept here between calls.
 */
#include "platform/locale/locale_format.h"

#include "platform/base/last_error.h"
#include "platform/base/time_convert.h"
#include "platform/locale/locale_data.h"

#include <string>
#include <vector>

using vodid::locale::LocaleData;

namespace {

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since month - 1 indexes the table. February has 29 days in 2000 but
// 28 in 1900, because a century year is a leap year only when 400 divides it.
int daysIn(int month, int year) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The month range is tested before daysIn uses the month as an index, so the order of these
// conditions matters. Time fields and wDayOfWeek are not looked at.
bool validDate(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= daysIn(st.wMonth, st.wYear);
}

bool validTime(const SYSTEMTIME& st) {
    return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// 0 = Monday .. 6 = Sunday, from the date itself.
int weekdayOf(const SYSTEMTIME& st) {
    int y = st.wYear, m = st.wMonth, d = st.wDay;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m < 3) {
        m += 12;
        --y;
    }
    // Zeller-style count of days: 0 is a Monday for this sum.
    int k = (d + (13 * (m + 1)) / 5 + y + y / 4 - y / 100 + y / 400) % 7; // 0 = Saturday
    // Shifts the sum's Saturday-based result to Monday-based. For 1 January 2024 the sum is 1 + 36
    // + 2023 + 505 - 20 + 5 = 2550, k is 2, and (2 + 5) % 7 gives 0, Monday.
    return (k + 5) % 7;
}

// The width is a minimum: 5 at width 2 gives "05", while 12345 at width 4 keeps its five digits.
// The value must not be negative.
std::u16string number(int value, int width) {
    std::u16string digits;
    // The body runs before the test so that 0 still yields one digit.
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (int(digits.size()) < width)
        digits.insert(digits.begin(), u'0');
    return digits;
}

// Splits a picture into fields (runs of one of the given letters) and literal runs, with quotes
// removed from the literals.
struct Token {
    char16_t letter; // 0 for a literal
    int count;
    std::u16string literal;
};

// The letters string ends at its zero character and decides what is a field, so a letter meant for
// the other kind of picture comes out as literal text.
std::vector<Token> tokenize(const std::u16string& picture, const char16_t* letters) {
    std::vector<Token> tokens;
    auto addLiteral = [&](char16_t c) {
        // Neighbouring literal characters, quoted or not, join in one token. Two literal tokens
        // therefore never follow each other, and formatTime can drop a whole separator as one
        // unit.
        if (tokens.empty() || tokens.back().letter != 0) tokens.push_back({0, 0, {}});
        tokens.back().literal += c;
    };
    for (size_t i = 0; i < picture.size();) {
        char16_t c = picture[i];
        if (c == u'\'') {
            ++i;
            // Quoted text up to the closing quote; '' inside or outside quotes is one quote.
            if (i < picture.size() && picture[i] == u'\'') {
                addLiteral(u'\'');
                ++i;
                continue;
            }
            // Takes 'o''clock' as o'clock: the doubled quote adds one and stays inside, the single
            // one ends the text. Without a closing quote the rest of the picture is literal.
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        addLiteral(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(picture[i++]);
            }
            continue;
        }
        bool isField = false;
        for (const char16_t* l = letters; *l; ++l)
            isField = isField || *l == c;
        if (!isField) {
            addLiteral(c);
            ++i;
            continue;
        }
        int n = 0;
        while (i < picture.size() && picture[i] == c) {
            ++n;
            ++i;
        }
        tokens.push_back({c, n, {}});
    }
    return tokens;
}

std::u16string formatDate(const LocaleData& d, const std::u16string& picture, const SYSTEMTIME& st) {
    std::vector<Token> tokens = tokenize(picture, u"dMyg");
    // Needs a pass of its own because the day may stand after the month, and the month's form must
    // be known when it is written. Weekday names (ddd, dddd) do not count as showing the day.
    bool showsDay = false;
    for (const Token& t : tokens)
        showsDay = showsDay || (t.letter == u'd' && t.count <= 2);
    std::u16string out;
    for (const Token& t : tokens) {
        switch (t.letter) {
        case 0:
            out += t.literal;
            break;
        case u'd':
            if (t.count <= 2)
                out += number(st.wDay, t.count);
            else if (t.count == 3)
                out += d.abbrevDays[weekdayOf(st)];
            else
                out += d.days[weekdayOf(st)];
            break;
        case u'M':
            if (t.count <= 2)
                out += number(st.wMonth, t.count);
            else if (t.count == 3)
                out += showsDay ? d.abbrevGenitiveMonths[st.wMonth - 1] : d.abbrevMonths[st.wMonth - 1];
            else
                out += showsDay ? d.genitiveMonths[st.wMonth - 1] : d.months[st.wMonth - 1];
            break;
        case u'y':
            // For 2005, y gives "5" and yy gives "05"; three or more letters give the full year.
            if (t.count <= 2)
                out += number(st.wYear % 100, t.count);
            else
                out += number(st.wYear, 4);
            break;
        case u'g':
            out += d.era;
            break;
        }
    }
    return out;
}

// Writes fields and literals in order and takes a separator back when the field after it is
// dropped. With "h:mm:ss tt", TIME_NOSECONDS and 14:05:09, the text reaches "2:05:", ss cuts it
// back to "2:05", and the marker follows with its own blank.
std::u16string formatTime(const LocaleData& d, const std::u16string& picture, const SYSTEMTIME& st,
                          DWORD flags) {
    std::vector<Token> tokens = tokenize(picture, u"hHmst");
    const std::u16string& marker = st.wHour < 12 ? d.am : d.pm;
    std::u16string out;
    size_t literalStart = std::u16string::npos; // where the literal run just written begins
    bool dropNextLiteral = false;
    for (const Token& t : tokens) {
        if (t.letter == 0) {
            if (dropNextLiteral) {
                dropNextLiteral = false;
                continue;
            }
            literalStart = out.size();
            out += t.literal;
            continue;
        }
        bool drop = (t.letter == u's' && (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))) ||
                    (t.letter == u'm' && (flags & TIME_NOMINUTESORSECONDS)) ||
                    (t.letter == u't' && (flags & TIME_NOTIMEMARKER));
        if (drop) {
            // The separator before a dropped field goes with it; a leading field takes the one after.
            if (literalStart != std::u16string::npos)
                out.erase(literalStart);
            else if (out.empty())
                dropNextLiteral = true;
            // The separator is gone, so a second dropped field in a row must not erase from the
            // old position.
            literalStart = std::u16string::npos;
            continue;
        }
        dropNextLiteral = false;
        // Once a field is printed, the earlier literal is no longer at the end of the text;
        // erasing from it would remove the field as well.
        literalStart = std::u16string::npos;
        int width = t.count >= 2 ? 2 : 1;
        switch (t.letter) {
        case u'h':
            if (flags & TIME_FORCE24HOURFORMAT)
                out += number(st.wHour, width);
            else
                out += number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, width);
            // Hours 0 and 12 both print as 12, and 13 prints as 1.
            break;
        case u'H':
            out += number(st.wHour, width);
            break;
        case u'm':
            out += number(st.wMinute, width);
            break;
        case u's':
            out += number(st.wSecond, width);
            break;
        case u't':
            out += t.count == 1 ? marker.substr(0, marker.empty() ? 0 : 1) : marker;
            break;
        }
    }
    return out;
}

bool nowLocal(SYSTEMTIME& st) {
    GetLocalTime(&st);
    return true;
}

} // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR dateStr,
                   int cchDate) {
    if (cchDate < 0 || (cchDate > 0 && !dateStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr DWORD known = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | DATE_YEARMONTH |
                            DATE_LTRREADING | DATE_RTLREADING | DATE_AUTOLAYOUT | DATE_MONTHDAY |
                            LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    DWORD forms = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | DATE_MONTHDAY);
    // forms & (forms - 1) clears the lowest set bit, so it is nonzero when more than one form is
    // asked for: 3 & 2 is 2, but 2 & 1 is 0. The calendar, layout and single reading-direction
    // flags are accepted without changing the text.
    if ((flags & ~known) || (forms & (forms - 1)) || (format && forms) ||
        (flags & (DATE_LTRREADING | DATE_RTLREADING)) == (DATE_LTRREADING | DATE_RTLREADING)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const LocaleData* d = vodid::locale::localeData(locale);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME st{};
    if (date)
        st = *date;
    else
        nowLocal(st);
    // Must come before formatDate, which indexes the month names with wMonth - 1.
    if (!validDate(st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string picture;
    // Only a null format falls back to the locale; an empty one is used as an empty picture.
    if (format)
        picture = format;
    else if (forms == DATE_LONGDATE)
        picture = d->longDate;
    else if (forms == DATE_YEARMONTH)
        picture = d->yearMonth;
    else if (forms == DATE_MONTHDAY)
        picture = d->monthDay;
    else
        picture = d->shortDate;
    return vodid::locale::copyOut(formatDate(*d, picture, st), dateStr, cchDate);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR timeStr,
                   int cchTime) {
    if (cchTime < 0 || (cchTime > 0 && !timeStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                            TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    if (flags & ~known) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const LocaleData* d = vodid::locale::localeData(locale);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME st{};
    if (time)
        st = *time;
    else
        nowLocal(st);
    if (!validTime(st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Unlike the date forms, the time flags do not select a picture. They are applied while
    // rendering, so they act on a caller's picture too.
    std::u16string picture = format ? std::u16string(format) : d->timeFormat;
    return vodid::locale::copyOut(formatTime(*d, picture, st, flags), timeStr, cchTime);
}
