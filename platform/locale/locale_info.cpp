/*
 * Answers questions about locales: which one is the default or the thread's, whether an LCID is
 * known, and what one of its settings says. Default LCIDs go through resolveLcid, and
 * GetLocaleInfoW reads a LocaleData record, with settingText mapping the LCTYPE to a field. The
 * only state held here is the thread's chosen locale, so a change in one thread is not seen by
 * others.
 */
#include "platform/locale/locale_info.h"

#include "platform/base/last_error.h"
#include "platform/locale/locale_data.h"

#include <cstdio>
#include <string>

using vodid::locale::LocaleData;

namespace {

// SetThreadLocale stores only resolved, nonzero LCIDs, which keeps 0 free to mean that none was
// set.
thread_local LCID t_threadLocale = 0; // 0: the user default

// Expects the type without modifier flags, because it is compared exactly. The name types are
// consecutive, so the offset from the first is the array index: 0x002C - 0x002A is 2, Wednesday.
// The genitive choice affects month names alone. An unknown type returns false and leaves out
// untouched.
bool settingText(const LocaleData& d, LCTYPE type, bool genitive, std::u16string& out) {
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7) {
        out = d.days[type - LOCALE_SDAYNAME1];
        return true;
    }
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7) {
        out = d.abbrevDays[type - LOCALE_SABBREVDAYNAME1];
        return true;
    }
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12) {
        int m = int(type - LOCALE_SMONTHNAME1);
        out = genitive ? d.genitiveMonths[m] : d.months[m];
        return true;
    }
    if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12) {
        int m = int(type - LOCALE_SABBREVMONTHNAME1);
        out = genitive ? d.abbrevGenitiveMonths[m] : d.abbrevMonths[m];
        return true;
    }
    switch (type) {
    case LOCALE_ILANGUAGE: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", unsigned(LANGIDFROMLCID(d.lcid)));
        // A LANGID has 16 bits, so there are exactly four hex digits; the terminator is left
        // behind. For 1031 the text is "0407".
        out.assign(hex, hex + 4);
        return true;
    }
    case LOCALE_SLANGUAGE:
        out = d.englishLanguage + u" (" + d.englishCountry + u")";
        return true;
    case LOCALE_SNATIVELANGNAME:
        out = d.nativeLanguage;
        return true;
    case LOCALE_SNATIVECTRYNAME:
        out = d.nativeCountry;
        return true;
    case LOCALE_SENGLANGUAGE:
        out = d.englishLanguage;
        return true;
    case LOCALE_SENGCOUNTRY:
        out = d.englishCountry;
        return true;
    case LOCALE_SNAME:
        out = d.name;
        return true;
    case LOCALE_SISO639LANGNAME:
        out = d.language;
        return true;
    case LOCALE_SISO3166CTRYNAME:
        out = d.country;
        return true;
    case LOCALE_SDECIMAL:
        out = d.decimal;
        return true;
    case LOCALE_STHOUSAND:
        out = d.thousand;
        return true;
    case LOCALE_SDATE:
        out = d.dateSeparator;
        return true;
    case LOCALE_STIME:
        out = d.timeSeparator;
        return true;
    case LOCALE_SSHORTDATE:
        out = d.shortDate;
        return true;
    case LOCALE_SLONGDATE:
        out = d.longDate;
        return true;
    case LOCALE_SYEARMONTH:
        out = d.yearMonth;
        return true;
    case LOCALE_SMONTHDAY:
        out = d.monthDay;
        return true;
    case LOCALE_STIMEFORMAT:
        out = d.timeFormat;
        return true;
    case LOCALE_SSHORTTIME:
        out = d.shortTime;
        return true;
    case LOCALE_S1159:
        out = d.am;
        return true;
    case LOCALE_S2359:
        out = d.pm;
        return true;
    case LOCALE_IFIRSTDAYOFWEEK:
        // One character is enough because the day runs from 0 to 6.
        out = std::u16string(1, char16_t(u'0' + d.firstDayOfWeek));
        return true;
    default:
        return false;
    }
}

} // namespace

LCID GetUserDefaultLCID() {
    return vodid::locale::resolveLcid(LOCALE_USER_DEFAULT);
}

LCID GetSystemDefaultLCID() {
    return vodid::locale::resolveLcid(LOCALE_SYSTEM_DEFAULT);
}

LANGID GetUserDefaultLangID() {
    return LANGIDFROMLCID(GetUserDefaultLCID());
}

LANGID GetSystemDefaultLangID() {
    return LANGIDFROMLCID(GetSystemDefaultLCID());
}

// The default is looked up again on each call while the thread has no locale; it is not stored.
LCID GetThreadLocale() {
    return t_threadLocale ? t_threadLocale : GetUserDefaultLCID();
}

// Passing a default LCID pins the locale it resolves to at that moment. On failure the thread
// keeps its earlier locale.
BOOL SetThreadLocale(LCID locale) {
    LCID resolved = vodid::locale::resolveLcid(locale);
    if (resolved == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_threadLocale = resolved;
    return TRUE;
}

// The second argument is ignored. An unknown LCID is an answer here, not an error, so this
// function sets no last error itself.
BOOL IsValidLocale(LCID locale, DWORD) {
    return vodid::locale::resolveLcid(locale) != 0 ? TRUE : FALSE;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData) {
    if (cchData < 0 || (cchData > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleData* d = vodid::locale::localeData(locale);
    if (!d) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool number = (type & LOCALE_RETURN_NUMBER) != 0;
    bool genitive = (type & LOCALE_RETURN_GENITIVE_NAMES) != 0;
    // The modifiers are removed so that settingText sees the bare type. Any other stray bit stays
    // in and makes the type unknown.
    LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER |
                           LOCALE_RETURN_GENITIVE_NAMES);
    std::u16string text;
    // Runs for number requests too, so an unknown type fails here in either case.
    if (!settingText(*d, base, genitive, text)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!number) return vodid::locale::copyOut(text, data, cchData);

    // Numeric settings only: the value as a DWORD in the first two characters.
    DWORD value = 0;
    if (base == LOCALE_IFIRSTDAYOFWEEK)
        value = DWORD(d->firstDayOfWeek);
    else if (base == LOCALE_ILANGUAGE)
        value = LANGIDFROMLCID(d->lcid);
    else {
        // The setting exists but has no numeric form, as with LOCALE_SDECIMAL.
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    constexpr int kChars = int(sizeof(DWORD) / sizeof(WCHAR));
    // Sizes count WCHARs: a DWORD takes two, with no terminator.
    if (cchData == 0) return kChars;
    if (cchData < kChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The low half goes first, matching a little-endian DWORD: 0x0409 is stored as 0x0409, 0.
    // Writing by halves asks no DWORD alignment of the buffer.
    data[0] = char16_t(value & 0xFFFF);
    data[1] = char16_t(value >> 16);
    return kChars;
}
