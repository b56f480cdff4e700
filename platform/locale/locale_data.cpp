/*
 * Turns a Windows locale id into a cached record of names, date and time pictures and separators.
 * resolveLcid maps the default ids to a table row through the environment and other ids by their
 * language part, giving 0 when no row fits. localeData builds the record on first use from that
 * row, filling its gaps from Qt's locale data, and keeps it in a map behind a mutex. The Qt
 * patterns are rewritten as Windows pictures before the separators are read from them. copyOut
 * hands text to callers by the Windows rules for buffer sizes.
 */
#include "platform/locale/locale_data.h"

#include "platform/base/last_error.h"
#include "platform/locale/locale_info.h"

#include <QLocale>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vodid::locale {
namespace {

// Windows pictures of a locale; null fields are derived from the locale's own patterns.
struct LocaleRow {
    // The low ten bits name the language and the rest the region: 0x0407, 0x0807 and 0x0C07 are
    // all German. rowOf searches by this value, so it must be unique in the table.
    LANGID langId;
    // Rows in kLocales need a dash here because rowOfEnvironmentName splits the name at it without
    // checking. The language part must be lower case, as it is compared with a lowered name; the
    // country part is lowered for the comparison.
    const char* name; // "en-US"
    // Text in single quotes is literal, as in d' de 'MMMM. A null short date comes from Qt's short
    // pattern with its year widened to four digits.
    const char16_t* shortDate;
    const char16_t* longDate;
    // Null here takes Qt's long time pattern, and a null shortTime its short one, both rewritten
    // by timePictureFromQt.
    const char16_t* timeFormat;
    const char16_t* shortTime;
    // Null here gives the fixed picture MMMM yyyy and a null monthDay gives MMMM d; Qt is not
    // asked for these two.
    const char16_t* yearMonth;
    const char16_t* monthDay;
};

// The locales that an LCID can name. The first row of a language is its default for a bare language
// name in the environment ("de" is de-DE).
constexpr LocaleRow kLocales[] = {
    {0x0409, "en-US", u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm:ss tt", u"h:mm tt", u"MMMM yyyy", u"MMMM d"},
    {0x0809, "en-GB", u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"MMMM yyyy", u"d MMMM"},
    {0x0C09, "en-AU", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x1009, "en-CA", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x1409, "en-NZ", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x1809, "en-IE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x4009, "en-IN", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0407, "de-DE", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"MMMM yyyy", u"d. MMMM"},
    {0x0C07, "de-AT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0807, "de-CH", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x040C, "fr-FR", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"MMMM yyyy", u"d MMMM"},
    {0x080C, "fr-BE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0C0C, "fr-CA", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x100C, "fr-CH", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0410, "it-IT", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", u"HH:mm", u"MMMM yyyy", u"d MMMM"},
    {0x0810, "it-CH", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0C0A, "es-ES", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", u"H:mm", u"MMMM' de 'yyyy",
     u"d' de 'MMMM"},
    {0x040A, "es-ES", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", u"H:mm", u"MMMM' de 'yyyy",
     u"d' de 'MMMM"}, // traditional sort
    {0x080A, "es-MX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0413, "nl-NL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0813, "nl-BE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0416, "pt-BR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0816, "pt-PT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0403, "ca-ES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0406, "da-DK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x041D, "sv-SE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0414, "nb-NO", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x040B, "fi-FI", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0415, "pl-PL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0405, "cs-CZ", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x041B, "sk-SK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x040E, "hu-HU", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0418, "ro-RO", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0424, "sl-SI", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x041A, "hr-HR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0402, "bg-BG", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0408, "el-GR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x041F, "tr-TR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0419, "ru-RU", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0422, "uk-UA", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0425, "et-EE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0426, "lv-LV", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0427, "lt-LT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x040D, "he-IL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0421, "id-ID", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x042A, "vi-VN", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0439, "hi-IN", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0411, "ja-JP", u"yyyy/MM/dd", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"H:mm:ss", u"H:mm",
     u"yyyy'\u5E74'M'\u6708'", u"M'\u6708'd'\u65E5'"},
    {0x0412, "ko-KR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0804, "zh-CN", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0404, "zh-TW", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0x0C04, "zh-HK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The invariant locale: English names, fixed pictures.
constexpr LocaleRow kInvariant = {0x007F,      "",       u"MM/dd/yyyy", u"dddd, dd MMMM yyyy",
                                  u"HH:mm:ss", u"HH:mm", u"yyyy MMMM",  u"MMMM dd"};

// Used when the environment names no locale of the table. It must have a row itself, since
// localeData dereferences the row found for it.
constexpr LANGID kEnglishUS = 0x0409;

// Copies by length in UTF-16 units, so a surrogate pair counts as two. The result owns its
// characters and may outlive a temporary QString.
std::u16string toU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// The invariant row is kept outside the table, so a name from the environment cannot select it.
// Null means that the id is not supported.
const LocaleRow* rowOf(LANGID langId) {
    if (langId == kInvariant.langId) return &kInvariant;
    for (const LocaleRow& row : kLocales)
        if (row.langId == langId) return &row;
    return nullptr;
}

// Plain ASCII tests do not depend on the C locale and accept any char value, which isalpha does
// not.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// "de_DE.UTF-8@euro" -> the row of de-DE; "de" -> the first German row; null for C, POSIX and names
// that no row has.
const LocaleRow* rowOfEnvironmentName(const char* value) {
    if (!value || !*value) return nullptr;
    std::string language, country;
    const char* p = value;
    // Reading stops at the first character that is not a letter, so "de_DE.UTF-8@euro" gives
    // language "de" and country "de", and the encoding is ignored.
    while (isAsciiLetter(*p))
        language += lowerAscii(*p++);
    if (*p == '_' || *p == '-') {
        ++p;
        while (isAsciiLetter(*p))
            country += lowerAscii(*p++);
    }
    // This turns away "C" and "C.UTF-8" with one letter and "POSIX" with five.
    if (language.size() < 2 || language.size() > 3) return nullptr;
    const LocaleRow* firstOfLanguage = nullptr;
    for (const LocaleRow& row : kLocales) {
        const char* dash = std::strchr(row.name, '-');
        std::string rowLanguage(row.name, dash), rowCountry(dash + 1);
        for (char& c : rowCountry)
            c = lowerAscii(c);
        if (rowLanguage != language) continue;
        if (!firstOfLanguage) firstOfLanguage = &row;
        // The first match wins, so the order of rows matters: "es_ES" finds 0x0C0A, not the
        // traditional sort 0x040A below it. An empty country matches no row and falls through to
        // the language's first one.
        if (rowCountry == country) return &row;
    }
    return firstOfLanguage; // a country without a row of its own: the language's default
}

const LocaleRow* environmentRow() {
    // LC_ALL overrides LANG, so it is looked at first.
    const char* names[] = {std::getenv("LC_ALL"), std::getenv("LANG")};
    for (const char* name : names) {
        // The first variable that is not empty decides, even when it names no row. LC_ALL=C with
        // LANG=de_DE gives null, and resolveLcid then falls back to US English.
        if (name && *name) return rowOfEnvironmentName(name);
    }
    return nullptr;
}

// A Qt date pattern as a Windows picture: the letters and quoting agree; a two-digit year of the
// short form is written with four digits, as the Windows short dates are.
std::u16string datePictureFromQt(const QString& pattern, bool widenYear) {
    std::u16string out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QChar c = pattern[i];
        if (c == u'\'') {
            // Quotes are copied along with the text between them. A doubled quote flips the state
            // twice and so leaves it unchanged.
            quoted = !quoted;
            out += u'\'';
            continue;
        }
        if (!quoted && c == u'y' && widenYear) {
            // The whole run of y is handled at once: "dd.MM.yy" becomes "dd.MM.yyyy", while a run
            // of three or more keeps its length.
            qsizetype n = 0;
            while (i + n < pattern.size() && pattern[i + n] == u'y')
                ++n;
            out += n <= 2 ? u"yyyy" : std::u16string(size_t(n), u'y');
            // Moves to the last y of the run; the loop's own increment then steps past it.
            i += n - 1;
            continue;
        }
        out += char16_t(c.unicode());
    }
    return out;
}

// A Qt time pattern as a Windows picture: AP/ap/A/a become tt, a 12-hour h stays h while a Qt h
// without a marker is the 24-hour H, and the zone (t) and milliseconds (z) go with their blanks.
std::u16string timePictureFromQt(const QString& pattern) {
    // The marker usually follows the hour, as in "h:mm AP", so a first pass has to find it before
    // any h can be converted.
    bool twelveHour = false;
    {
        bool quoted = false;
        for (QChar c : pattern) {
            if (c == u'\'')
                quoted = !quoted;
            else if (!quoted && (c == u'A' || c == u'a'))
                twelveHour = true;
        }
    }
    std::u16string out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += u'\'';
            continue;
        }
        if (quoted) {
            out += char16_t(c.unicode());
            continue;
        }
        if (c == u'A' || c == u'a') {
            // AP is one marker of two letters, so the second is skipped: "h:mm AP" becomes "h:mm
            // tt", with a single tt.
            if (i + 1 < pattern.size() && (pattern[i + 1] == u'P' || pattern[i + 1] == u'p')) ++i;
            out += u"tt";
        } else if (c == u'h' && !twelveHour) {
            out += u'H';
        } else if (c == u't' || c == u'z') {
            // What led up to the zone or milliseconds goes too. For "HH:mm:ss (t)" the bracket and
            // blank are taken off again and the closing bracket is skipped below, leaving
            // "HH:mm:ss".
            while (!out.empty() && (out.back() == u' ' || out.back() == u'(' || out.back() == u'.'))
                out.pop_back();
            while (i + 1 < pattern.size() && (pattern[i + 1] == c || pattern[i + 1] == u')'))
                ++i;
        } else {
            out += char16_t(c.unicode());
        }
    }
    // A zone at the front of the pattern leaves its following blank behind, which is trimmed here.
    while (!out.empty() && out.front() == u' ')
        out.erase(out.begin());
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

// The first run of characters between the fields of a picture that is not a letter or a quote: the
// date or time separator.
std::u16string separatorOf(const std::u16string& picture, char16_t fallback) {
    std::u16string sep;
    bool quoted = false;
    for (char16_t c : picture) {
        if (c == u'\'') {
            // A quote ends a separator that has begun, and quoted text does not count towards one.
            // "dd. MM. yyyy" gives ". " with its blank.
            quoted = !quoted;
            if (!sep.empty()) break;
            continue;
        }
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!quoted && !letter) {
            sep += c;
        } else if (!sep.empty()) {
            break;
        }
    }
    // A picture without any unquoted character between its letters gets the caller's fallback.
    return sep.empty() ? std::u16string(1, fallback) : sep;
}

std::unique_ptr<LocaleData> makeData(const LocaleRow& row) {
    auto data = std::make_unique<LocaleData>();
    // The row is recognised by its address, so callers must pass kInvariant itself and not a copy.
    bool invariant = &row == &kInvariant;
    data->lcid = row.langId;
    // Qt is given the name with an underscore, "de_DE" for "de-DE". The invariant locale borrows
    // US English for its month and day names, and its own names are set below.
    QLocale q = invariant ? QLocale(QLocale::English, QLocale::UnitedStates)
                          : QLocale(QString::fromLatin1(row.name).replace(u'-', u'_'));
    data->name = invariant ? std::u16string() : toU16(QString::fromLatin1(row.name));
    QString qtName = q.name(); // "en_US"
    data->language = toU16(qtName.section(u'_', 0, 0));
    data->country = toU16(qtName.section(u'_', 1, 1));
    data->englishLanguage = toU16(QLocale::languageToString(q.language()));
    data->englishCountry = toU16(QLocale::territoryToString(q.territory()));
    data->nativeLanguage = toU16(q.nativeLanguageName());
    data->nativeCountry = toU16(q.nativeTerritoryName());
    if (invariant) {
        data->englishLanguage = data->nativeLanguage = u"Invariant Language";
        data->englishCountry = data->nativeCountry = u"Invariant Country";
        data->language = u"iv";
        data->country = u"IV";
    }

    // Just the short date has its year widened; the long date keeps the year as Qt writes it.
    data->shortDate =
        row.shortDate ? row.shortDate : datePictureFromQt(q.dateFormat(QLocale::ShortFormat), true);
    data->longDate =
        row.longDate ? row.longDate : datePictureFromQt(q.dateFormat(QLocale::LongFormat), false);
    data->timeFormat = row.timeFormat ? row.timeFormat : timePictureFromQt(q.timeFormat(QLocale::LongFormat));
    data->shortTime = row.shortTime ? row.shortTime : timePictureFromQt(q.timeFormat(QLocale::ShortFormat));
    data->yearMonth = row.yearMonth ? row.yearMonth : u"MMMM yyyy";
    data->monthDay = row.monthDay ? row.monthDay : u"MMMM d";
    data->am = toU16(q.amText());
    data->pm = toU16(q.pmText());
    // The invariant locale is English as well and gets this era. Other languages keep what
    // LocaleData starts with.
    if (q.language() == QLocale::English) data->era = u"A.D.";
    // The separators are read from the finished pictures, so this must come after they are set.
    // "M/d/yyyy" gives "/" and "h:mm:ss tt" gives ":".
    data->dateSeparator = separatorOf(data->shortDate, u'/');
    data->timeSeparator = separatorOf(data->timeFormat, u':');
    data->decimal = toU16(q.decimalPoint());
    data->thousand = toU16(q.groupSeparator());
    for (int m = 0; m < 12; ++m) {
        // Qt counts months from 1, the arrays from 0. The standalone form is for a month on its
        // own and monthName for one next to a day number; in languages such as Russian the two
        // differ.
        data->months[m] = toU16(q.standaloneMonthName(m + 1, QLocale::LongFormat));
        data->genitiveMonths[m] = toU16(q.monthName(m + 1, QLocale::LongFormat));
        data->abbrevMonths[m] = toU16(q.standaloneMonthName(m + 1, QLocale::ShortFormat));
        data->abbrevGenitiveMonths[m] = toU16(q.monthName(m + 1, QLocale::ShortFormat));
    }
    for (int d = 0; d < 7; ++d) {
        // Qt's day 1 is Monday, so index 0 is Monday and 6 is Sunday.
        data->days[d] = toU16(q.dayName(d + 1, QLocale::LongFormat));
        data->abbrevDays[d] = toU16(q.dayName(d + 1, QLocale::ShortFormat));
    }
    // Uses the same numbering as days: Monday, 1 in Qt, becomes 0 and Sunday, 7 in Qt, becomes 6.
    data->firstDayOfWeek = int(q.firstDayOfWeek()) - 1;
    return data;
}

} // namespace

LCID resolveLcid(LCID locale) {
    switch (locale) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT:
    case LOCALE_CUSTOM_UNSPECIFIED:
    case LOCALE_CUSTOM_UI_DEFAULT: {
        // The environment is read again on each call, so a changed variable takes effect the next
        // time a default id is resolved.
        const LocaleRow* row = environmentRow();
        return row ? row->langId : kEnglishUS;
    }
    default:
        break;
    }
    // The sort order (high word) does not change the formats.
    const LocaleRow* row = rowOf(LANGIDFROMLCID(locale));
    // 0x00010407 has the language part 0x0407 and so gives de-DE. 0 can stand for an unknown id
    // because no row uses it.
    return row ? row->langId : 0;
}

const LocaleData* localeData(LCID locale) {
    // Resolving first lets a default id and the explicit id it stands for share one cache entry.
    LCID lcid = resolveLcid(locale);
    if (lcid == 0) return nullptr;
    static std::mutex mutex;
    static std::map<LCID, std::unique_ptr<LocaleData>> cache;
    // Held while a record is built as well, so two threads asking for the same new locale create
    // it once.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(lcid);
    // rowOf cannot return null here, because resolveLcid gave an id that has a row. Entries are
    // not removed and the map owns them, so the returned pointer stays valid until the program's
    // statics are destroyed, and callers must not delete it.
    if (it == cache.end()) it = cache.emplace(lcid, makeData(*rowOf(LANGIDFROMLCID(lcid)))).first;
    return it->second.get();
}

// Sizes and the result include the terminator: "Monday" needs 7. A cch of 0 just asks for that
// size and leaves out untouched. A cch that is too small, or negative, writes nothing, sets the
// last error and returns 0.
int copyOut(const std::u16string& text, LPWSTR out, int cch) {
    int needed = static_cast<int>(text.size()) + 1;
    if (cch == 0) return needed;
    if (cch < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(out, text.size());
    out[text.size()] = u'\0';
    return needed;
}

} // namespace vodid::locale
