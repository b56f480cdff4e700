// The settings of one locale, as the locale calls read them (internal to the locale layer).
#pragma once

#include "platform/base/win_types.h"

#include <string>

namespace vodid::locale {

struct LocaleData {
    LCID lcid = 0;
    std::u16string name;     // "en-US"
    std::u16string language; // ISO 639: "en"
    std::u16string country;  // ISO 3166: "US"
    std::u16string englishLanguage, englishCountry, nativeLanguage, nativeCountry;
    // Windows pictures.
    std::u16string shortDate, longDate, yearMonth, monthDay, timeFormat, shortTime;
    std::u16string am, pm;
    std::u16string era; // empty: g and gg print nothing
    std::u16string dateSeparator, timeSeparator, decimal, thousand;
    std::u16string months[12], genitiveMonths[12], abbrevMonths[12], abbrevGenitiveMonths[12];
    std::u16string days[7], abbrevDays[7]; // Monday first
    int firstDayOfWeek = 0;                // 0 Monday .. 6 Sunday
};

// The settings of a known locale (the defaults resolved), made once and kept; null for an unknown
// LCID. Safe to call from several threads.
const LocaleData* localeData(LCID locale);

// Copies text with its terminator the way the locale calls do: the size needed for cch 0, else 0 and
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
int copyOut(const std::u16string& text, LPWSTR out, int cch);

} // namespace vodid::locale
