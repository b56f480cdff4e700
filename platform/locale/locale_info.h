// Locales by LCID: the thread's locale, the user and system defaults, and GetLocaleInfoW.
//
// An LCID names one of the locales of the table in locale_data.cpp (1033 en-US, 1031 de-DE, 1036 fr-FR,
// 2057 en-GB, 1040 it-IT, 3082 es-ES, ...). LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT (and the
// neutral LCID 0) stand for the locale that the environment names (LC_ALL, else LANG; "de_DE.UTF-8"
// is 1031), en-US when it names none that is known. Nothing else of the machine's settings is read, so
// the same LCID always gives the same texts.
#pragma once

#include "platform/base/win_types.h"

using LCTYPE = DWORD;

inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;
inline constexpr LCID LOCALE_CUSTOM_UNSPECIFIED = 0x1000;
inline constexpr LCID LOCALE_CUSTOM_UI_DEFAULT = 0x1400;

// Flags shared by the locale calls.
inline constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000u; // there are no user overrides: no effect
inline constexpr DWORD LOCALE_USE_CP_ACP = 0x40000000u;     // no effect on UTF-16 results
inline constexpr DWORD LOCALE_RETURN_NUMBER = 0x20000000u;
inline constexpr DWORD LOCALE_RETURN_GENITIVE_NAMES = 0x10000000u;

// LCTYPEs that GetLocaleInfoW answers.
inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;       // "0409"
inline constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;       // "English (United States)"
inline constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004; // "Deutsch"
inline constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x0008; // "Deutschland"
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A; // Monday .. LOCALE_SDAYNAME7 = 0x0030, Sunday
inline constexpr LCTYPE LOCALE_SDAYNAME7 = 0x0030;
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME7 = 0x0037;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038; // January .. LOCALE_SMONTHNAME12 = 0x0043
inline constexpr LCTYPE LOCALE_SMONTHNAME12 = 0x0043;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME12 = 0x004F;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;  // "en"
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A; // "US"
inline constexpr LCTYPE LOCALE_SNAME = 0x005C;            // "en-US"
inline constexpr LCTYPE LOCALE_SMONTHDAY = 0x0078;
inline constexpr LCTYPE LOCALE_SSHORTTIME = 0x0079;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001; // "German"
inline constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;  // "Germany"
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_SYEARMONTH = 0x1006;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C; // "0" Monday .. "6" Sunday

LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
// The calling thread's locale; the user default until SetThreadLocale names another.
LCID GetThreadLocale();
// FALSE (ERROR_INVALID_PARAMETER) for an LCID that names no known locale; the defaults are resolved
// when they are set.
BOOL SetThreadLocale(LCID locale);
BOOL IsValidLocale(LCID locale, DWORD flags);

// The text of one locale setting with its terminator, in characters; with cchData 0 the size needed.
// With LOCALE_RETURN_NUMBER a numeric setting is written as a DWORD and 2 is returned. 0 on failure:
// ERROR_INVALID_PARAMETER (unknown LCID, bad buffer), ERROR_INVALID_FLAGS (unknown LCTYPE),
// ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData);

namespace vodid::locale {
// The LCID after resolving the defaults; 0 when it names no known locale.
LCID resolveLcid(LCID locale);
} // namespace vodid::locale
