/*
 * Maps a reported system name to a Dialect and uses that value to limit the rows of a statement.
 * The limit is either appended to the text or inserted behind its leading keywords. The text is
 * edited by position and not parsed, so the caller must pass one that has no limit yet.
 */
#include "platform/db/dialect.h"

#include "platform/base/text_convert.h"
#include "platform/db/odbc_support.h"

namespace vodid::db {

Dialect dialectFromDbmsName(std::u16string_view name) {
    if (equalsNoCase(name, u"Microsoft SQL Server")) return Dialect::SqlServer;
    if (equalsNoCase(name, u"Oracle")) return Dialect::Oracle;
    if (containsNoCase(name, u"SQLite")) return Dialect::SQLite;
    if (containsNoCase(name, u"PostgreSQL")) return Dialect::PostgreSQL;
    if (containsNoCase(name, u"MySQL") || containsNoCase(name, u"MariaDB")) return Dialect::MySQL;
    return Dialect::Unknown;
}

bool usesLimitClause(Dialect d) {
    return d == Dialect::SQLite || d == Dialect::PostgreSQL || d == Dialect::MySQL;
}

std::u16string withRowLimit(std::u16string_view text, LONG n, Dialect d) {
    std::u16string out(text);
    if (n <= 0) return out;
    std::u16string count = fromUtf8(std::to_string(n));
    if (usesLimitClause(d)) return out + u" LIMIT " + count;
    constexpr std::u16string_view kSelect = u"SELECT";
    if (text.size() < kSelect.size() || !equalsNoCase(text.substr(0, kSelect.size()), kSelect)) return out;
    // TOP follows DISTINCT or ALL when there is one.
    size_t at = kSelect.size();
    for (std::u16string_view quantifier : {std::u16string_view(u"DISTINCT"), std::u16string_view(u"ALL")}) {
        size_t word = at;
        while (word < out.size() && out[word] == u' ')
            ++word;
        const size_t end = word + quantifier.size();
        // A quantifier counts only as a whole word, so the column in "SELECT ALLOWED" is not taken
        // for ALL. For "SELECT DISTINCT x" and 5 rows, word is 7 and end 15, which gives "SELECT
        // DISTINCT TOP 5 x".
        if (word > at && end <= out.size() &&
            equalsNoCase(std::u16string_view(out).substr(word, quantifier.size()), quantifier) &&
            (end == out.size() || out[end] == u' ')) {
            at = end;
            break;
        }
    }
    out.insert(at, u" TOP " + count);
    return out;
}

} // namespace vodid::db
