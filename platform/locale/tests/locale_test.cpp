/*
 * Checks Win32-style date, time and locale calls against literal results for a range of LCIDs. The
 * helpers build a SYSTEMTIME, run one formatting call and narrow the result to text that gtest can
 * print, so most tests are tables walked by a loop. The tests touch state that outlives a call:
 * the process environment, which EnvGuard changes and puts back, the last error, which is reset
 * before many calls expected to fail, and the thread locale, which the ThreadLocale test returns
 * to the user default at its end.
 */
#include "platform/base/last_error.h"
#include "platform/locale/locale_format.h"
#include "platform/locale/locale_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// Changes one environment variable for the length of a scope. Guards for the same name have to end
// in reverse order of their creation, which nested scopes give, or an older value would be put
// back over a newer one. A null value unsets the variable, which is a different case from setting
// it to "".
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : m_name(name) {
        // The old text is copied before setenv or unsetenv runs, since the pointer from getenv may
        // not survive a change to the environment.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again instead of being left behind as an
    // empty string.
    ~EnvGuard() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive the
    // guard; string literals do.
    const char* m_name;
    // Empty when the variable was not set at construction.
    std::optional<std::string> m_old;
};

// The fields are cast to WORD without any range check, so tests can also build impossible values
// such as month 13 or hour 24.
SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    t.wDayOfWeek = 5; // wrong on purpose: the calls compute the weekday themselves
    return t;
}

// The returned count includes the terminator: "3/5/2001" gives 9, and 9 - 1 = 8 units are kept. An
// empty result still counts 1 and comes back as "", so it stays distinct from a failure, which
// returns 0 and becomes "<failed>".
std::u16string date(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr) {
    char16_t buffer[100] = {};
    int n = GetDateFormatW(lcid, flags, &t, picture, buffer, 100);
    return n > 0 ? std::u16string(buffer, size_t(n - 1)) : u"<failed>";
}

// Works as date does, but through GetTimeFormatW. The argument list keeps it apart from the C
// library's time, should that be visible too.
std::u16string time(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr) {
    char16_t buffer[100] = {};
    int n = GetTimeFormatW(lcid, flags, &t, picture, buffer, 100);
    return n > 0 ? std::u16string(buffer, size_t(n - 1)) : u"<failed>";
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

} // namespace

// The weekday names in the long dates prove that the weekday is worked out from the date: st
// stores 5, yet the expected names are those for Monday.
TEST(LocaleFormat, LocaleDatesAndTimes) {
    SYSTEMTIME t = st(2001, 3, 5, 14, 7, 9, 45); // a Monday
    // One row drives two independent calls for the same LCID, a date with dateFlags and a time
    // with timeFlags.
    struct Case {
        LCID lcid;
        DWORD dateFlags;
        std::u16string expectedDate;
        DWORD timeFlags;
        std::u16string expectedTime;
    } cases[] = {
        {1033, DATE_SHORTDATE, u"3/5/2001", 0, u"2:07:09 PM"},
        {1033, DATE_LONGDATE, u"Monday, March 5, 2001", TIME_NOSECONDS, u"2:07 PM"},
        {1033, 0, u"3/5/2001", TIME_NOMINUTESORSECONDS, u"2 PM"},
        {1033, DATE_YEARMONTH, u"March 2001", TIME_NOTIMEMARKER, u"2:07:09"},
        {1033, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, u"3/5/2001",
         TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, u"14:07:09"},
        {1031, DATE_SHORTDATE, u"05.03.2001", 0, u"14:07:09"},
        {1031, DATE_LONGDATE, u"Montag, 5. M\u00E4rz 2001", TIME_NOSECONDS, u"14:07"},
        {1036, DATE_SHORTDATE, u"05/03/2001", 0, u"14:07:09"},
        {1036, DATE_LONGDATE, u"lundi 5 mars 2001", 0, u"14:07:09"},
        {2057, DATE_SHORTDATE, u"05/03/2001", 0, u"14:07:09"},
        {1040, DATE_SHORTDATE, u"05/03/2001", 0, u"14:07:09"},
        {3082, DATE_LONGDATE, u"lunes, 5 de marzo de 2001", 0, u"14:07:09"},
        {MAKELCID(0x0407, 1), DATE_SHORTDATE, u"05.03.2001", 0, u"14:07:09"}, // another sort order
        {LOCALE_INVARIANT, DATE_SHORTDATE, u"03/05/2001", 0, u"14:07:09"},
    };
    for (const Case& c : cases) {
        // This comparison gives a readable message on failure; the next one compares the full
        // UTF-16 text, which catches a wrong accented letter.
        EXPECT_EQ(utf8(date(c.lcid, c.dateFlags, t)), utf8(c.expectedDate)) << c.lcid;
        EXPECT_TRUE(date(c.lcid, c.dateFlags, t) == c.expectedDate) << c.lcid;
        EXPECT_EQ(utf8(time(c.lcid, c.timeFlags, t)), utf8(c.expectedTime)) << c.lcid;
    }
    // Hour 0 has to show as 12 on a 12-hour clock, not as 0.
    SYSTEMTIME midnight = st(2001, 3, 5, 0, 5, 0);
    EXPECT_EQ(utf8(time(1033, 0, midnight)), "12:05:00 AM");
}

// Runs explicit pictures for a Saturday, 4 July 2009, 09:05:03. The single-digit day, month and
// hour make padding visible: "d" gives 4 and "dd" gives 04. Quoted text is copied, a doubled quote
// yields one quote, and a quote left open runs to the end of the picture.
TEST(LocaleFormat, Pictures) {
    SYSTEMTIME t = st(2009, 7, 4, 9, 5, 3);
    struct Case {
        const char16_t* picture;
        std::u16string expected;
    } dates[] = {
        {u"dd.MM.yyyy", u"04.07.2009"},
        {u"d/M/y", u"4/7/9"},
        {u"yy-MM-dd", u"09-07-04"},
        {u"yyyyy", u"2009"},
        {u"ddd dddd MMM MMMM", u"Sat Saturday Jul July"},
        {u"dd 'of' MMMM, 'd''M'''", u"04 of July, d'M'"},
        {u"''dd''", u"'04'"},
        {u"'unterminated dd", u"unterminated dd"},
        {u"HH:mm dd", u"HH:mm 04"}, // time letters are copied
        {u"gg yyyy", u"A.D. 2009"},
        {u"", u""},
    };
    for (const Case& c : dates)
        EXPECT_EQ(utf8(date(1033, 0, t, c.picture)), utf8(c.expected)) << utf8(c.picture);

    // Runs of more than two letters act like two, so "HHH:mmm" gives 09:05. A single "t" gives
    // only the first letter of the marker, and date letters such as "dd" are copied here.
    Case times[] = {
        {u"HH:mm:ss", u"09:05:03"},     {u"H:m:s", u"9:5:3"},
        {u"hh:mm tt", u"09:05 AM"},     {u"h t", u"9 A"},
        {u"HHH:mmm", u"09:05"},         {u"'at' HH 'o''clock' dd", u"at 09 o'clock dd"},
        {u"tt h:mm:ss", u"AM 9:05:03"},
    };
    for (const Case& c : times)
        EXPECT_EQ(utf8(time(1033, 0, t, c.picture)), utf8(c.expected)) << utf8(c.picture);
    // Dropping the marker also drops the space that parted it from the hour.
    EXPECT_EQ(utf8(time(1033, TIME_NOTIMEMARKER, t, u"tt h:mm:ss")), "9:05:03");
    // The separator before the seconds goes with them, so no colon is left at the end.
    EXPECT_EQ(utf8(time(1033, TIME_NOSECONDS, t, u"HH:mm:ss")), "09:05");
    // The flag wins over the lower-case "hh": 21 stays 21 instead of becoming 09.
    EXPECT_EQ(utf8(time(1033, TIME_FORCE24HOURFORMAT, st(2009, 7, 4, 21, 5, 3), u"hh:mm")), "21:05");
    // Genitive month names where the picture shows the day.
    EXPECT_NE(date(1049, 0, t, u"d MMMM"), u"4 " + date(1049, 0, t, u"MMMM"));
}

TEST(LocaleFormat, BuffersAndErrors) {
    SYSTEMTIME t = st(2001, 3, 5, 14, 7, 9);
    // A null buffer of size 0 asks for the needed size: eight characters of "3/5/2001" plus the
    // terminator.
    EXPECT_EQ(GetDateFormatW(1033, DATE_SHORTDATE, &t, nullptr, nullptr, 0), 9);
    // One unit short of the nine needed, while the exact buffer below must be just enough.
    char16_t small[8];
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(1033, DATE_SHORTDATE, &t, nullptr, small, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char16_t exact[9];
    EXPECT_EQ(GetDateFormatW(1033, DATE_SHORTDATE, &t, nullptr, exact, 9), 9);
    EXPECT_EQ(std::u16string(exact), u"3/5/2001");

    // Each row breaks one rule: two formats at once, a format flag together with a picture, a
    // rejected flag, an unknown LCID, or a date out of range. 1900 was no leap year, being
    // divisible by 100 but not by 400, and 1600 lies before the first year of the SYSTEMTIME
    // range, 1601.
    struct Case {
        LCID lcid;
        DWORD flags;
        SYSTEMTIME t;
        const char16_t* picture;
        DWORD error;
    } bad[] = {
        {1033, DATE_SHORTDATE | DATE_LONGDATE, t, nullptr, ERROR_INVALID_FLAGS},
        {1033, DATE_SHORTDATE, t, u"dd", ERROR_INVALID_FLAGS},
        {1033, 0x00010000, t, nullptr, ERROR_INVALID_FLAGS},
        {0x9999, DATE_SHORTDATE, t, nullptr, ERROR_INVALID_PARAMETER},
        {1033, 0, st(1900, 2, 29), nullptr, ERROR_INVALID_PARAMETER},
        {1033, 0, st(2001, 13, 1), nullptr, ERROR_INVALID_PARAMETER},
        {1033, 0, st(1600, 1, 1), nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : bad) {
        // Cleared on each pass, so the code left by the row before cannot satisfy the check.
        SetLastError(0);
        char16_t buffer[100];
        EXPECT_EQ(GetDateFormatW(c.lcid, c.flags, &c.t, c.picture, buffer, 100), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    // Hour 24 is just past the valid range of 0 to 23.
    SYSTEMTIME badTime = st(2001, 3, 5, 24, 0, 0);
    EXPECT_EQ(GetTimeFormatW(1033, 0, &badTime, nullptr, small, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // No reset is needed in this run of checks, because neighbouring calls expect different codes
    // and a stale one would fail.
    EXPECT_EQ(GetTimeFormatW(1033, 0x100, &t, nullptr, small, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // A null buffer is accepted only with size 0; with a size of 5 it is an error.
    EXPECT_EQ(GetTimeFormatW(1033, 0, &t, nullptr, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The time call ignores the date fields, the date call the time fields.
    SYSTEMTIME timeOnly = st(0, 0, 0, 8, 30, 0);
    EXPECT_EQ(utf8(time(1031, 0, timeOnly)), "08:30:00");
    SYSTEMTIME dateOnly = st(2001, 3, 5, 99, 99, 99);
    EXPECT_EQ(utf8(date(1031, 0, dateOnly)), "05.03.2001");
    // A null date or time is the current local one.
    char16_t now[100];
    // The text depends on the clock, so only success can be checked.
    EXPECT_GT(GetDateFormatW(1033, 0, nullptr, nullptr, now, 100), 0);
    EXPECT_GT(GetTimeFormatW(1033, 0, nullptr, nullptr, now, 100), 0);
}

TEST(LocaleInfo, DefaultsComeFromTheEnvironment) {
    // LC_ALL takes precedence over LANG, so it must be unset or a value from the machine would
    // decide the results below.
    EnvGuard all("LC_ALL", nullptr);
    {
        // The inner scope puts LANG back before the table starts. The new default has to show at
        // once, so a value cached at the first call would fail this test.
        EnvGuard lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(GetUserDefaultLCID(), 1031u);
        EXPECT_EQ(GetSystemDefaultLCID(), 1031u);
        EXPECT_EQ(utf8(date(LOCALE_USER_DEFAULT, 0, st(2001, 3, 5))), "05.03.2001");
        EXPECT_EQ(utf8(date(LOCALE_SYSTEM_DEFAULT, 0, st(2001, 3, 5))), "05.03.2001");
    }
    // Codeset and modifier suffixes do not matter, a bare language is enough, and "de_LU" falls
    // back to German, 1031. "C", "POSIX", an empty value and an unknown name all give 1033.
    struct Case {
        const char* lang;
        LCID expected;
    } cases[] = {{"fr_FR.UTF-8", 1036}, {"en_GB", 2057},      {"de", 1031}, {"de_LU.UTF-8", 1031},
                 {"C", 1033},           {"POSIX", 1033},      {"", 1033},   {"xx_YY", 1033},
                 {"es_ES@euro", 3082},  {"ja_JP.eucJP", 1041}};
    for (const Case& c : cases) {
        EnvGuard lang("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected) << c.lang;
    }
    EnvGuard lang("LANG", "fr_FR.UTF-8");
    // With both variables set, the Italian LC_ALL must win over the French LANG.
    EnvGuard overrides("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(GetUserDefaultLCID(), 1040u);
}

TEST(LocaleInfo, ThreadLocale) {
    // Fixes the user default at 1033 whatever the machine's own setting is.
    EnvGuard all("LC_ALL", "en_US.UTF-8");
    LCID before = GetThreadLocale();
    EXPECT_EQ(before, 1033u);
    EXPECT_TRUE(SetThreadLocale(1031));
    EXPECT_EQ(GetThreadLocale(), 1031u);
    SetLastError(0);
    // A rejected LCID must leave the earlier choice in place, which the second read of 1031
    // checks.
    EXPECT_FALSE(SetThreadLocale(0x9999));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadLocale(), 1031u);
    // Each thread has its own locale, starting at the user default.
    LCID other = 0;
    // The join comes before other is read, so the two threads never touch it at the same time.
    std::thread([&other] { other = GetThreadLocale(); }).join();
    EXPECT_EQ(other, 1033u);
    EXPECT_EQ(GetThreadLocale(), 1031u);
    EXPECT_TRUE(IsValidLocale(1036, 0));
    EXPECT_FALSE(IsValidLocale(0x9999, 0));
    // The special constant is resolved: reading back gives the real LCID, 1033. This also clears
    // the 1031 for later tests on this thread.
    EXPECT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    EXPECT_EQ(GetThreadLocale(), 1033u);
}

TEST(LocaleInfo, Settings) {
    struct Case {
        LCID lcid;
        LCTYPE type;
        std::u16string expected;
    } cases[] = {
        {1033, LOCALE_SSHORTDATE, u"M/d/yyyy"},
        {1033, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
        {1033, LOCALE_S1159, u"AM"},
        {1033, LOCALE_SDAYNAME1, u"Monday"},
        {1033, LOCALE_SABBREVDAYNAME7, u"Sun"},
        {1033, LOCALE_SMONTHNAME12, u"December"},
        {1033, LOCALE_SNAME, u"en-US"},
        {1033, LOCALE_ILANGUAGE, u"0409"},
        {1033, LOCALE_SDATE, u"/"},
        {1033, LOCALE_STIME, u":"},
        {1031, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
        {1031, LOCALE_SDATE, u"."},
        {1031, LOCALE_SDECIMAL, u","},
        {1031, LOCALE_SENGLANGUAGE, u"German"},
        {1031, LOCALE_SISO3166CTRYNAME, u"DE"},
        {1036, LOCALE_SMONTHNAME1, u"janvier"},
        {1036, LOCALE_SISO639LANGNAME, u"fr"},
        {1031, LOCALE_SSHORTDATE | LOCALE_NOUSEROVERRIDE, u"dd.MM.yyyy"},
    };
    for (const Case& c : cases) {
        char16_t buffer[80] = {};
        int n = GetLocaleInfoW(c.lcid, c.type, buffer, 80);
        // The count includes the terminator, hence the + 1.
        EXPECT_EQ(n, int(c.expected.size()) + 1) << c.lcid << " " << c.type;
        EXPECT_EQ(utf8(buffer), utf8(c.expected)) << c.lcid << " " << c.type;
    }
    // With LOCALE_RETURN_NUMBER the result is a 32-bit number instead of text. Sizes still count
    // 16-bit units, so it needs two of them and the call returns 2.
    char16_t number[2];
    EXPECT_EQ(GetLocaleInfoW(1031, LOCALE_IFIRSTDAYOFWEEK | LOCALE_RETURN_NUMBER, number, 2), 2);
    // Joins the halves with the low one first; 0 stands for Monday.
    EXPECT_EQ(number[0] | (number[1] << 16), 0);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(1033, 0x7777, number, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // A text setting such as a date picture cannot be asked for as a number.
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SSHORTDATE | LOCALE_RETURN_NUMBER, number, 2), 0);
    EXPECT_EQ(GetLocaleInfoW(0x9999, LOCALE_SSHORTDATE, number, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // "M/d/yyyy" has eight characters, plus the terminator.
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SSHORTDATE, nullptr, 0), 9);
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SSHORTDATE, number, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(LocaleInfo, DerivedLocalesGiveUsablePictures) {
    // Locales without pictures of their own take them from the locale's patterns.
    for (LCID lcid : {0x0413u, 0x0416u, 0x0419u, 0x0804u, 0x0412u, 0x041Du}) {
        // Order, separators and hour style differ between these locales, so only the four-digit
        // year, the 5 of the minutes and the 3 of the seconds are looked for.
        SYSTEMTIME t = st(2009, 7, 4, 21, 5, 3);
        std::u16string d = date(lcid, DATE_SHORTDATE, t);
        std::u16string tm = time(lcid, 0, t);
        EXPECT_NE(d.find(u"2009"), std::u16string::npos) << lcid << " " << utf8(d);
        EXPECT_NE(tm.find(u"5"), std::u16string::npos) << lcid << " " << utf8(tm);
        EXPECT_NE(tm.find(u"3"), std::u16string::npos) << lcid << " " << utf8(tm);
        EXPECT_EQ(tm.find(u"<failed>"), std::u16string::npos) << lcid;
    }
}
