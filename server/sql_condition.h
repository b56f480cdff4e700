// The grammar of what a trend-item definition may put into a query: table and column names, and the
// additional filter as one condition. Both are read by one lexer with the lexical rules of the
// connected database system, so that a quote the system does not know cannot hide a ";" or a comment.
//
// Lexical rules: names are words (letters, digits, "_"; not starting with a digit) or quoted in double
// quotes everywhere, in brackets only on SQL Server and in back quotes only on MySQL/MariaDB; strings
// are single-quoted with doubled quotes (N'...' too) and hold no backslash (on MySQL no quoted part
// does); an ODBC date/time escape {d|t|ts '...'} holds only a date or time. No comment, no ";", no
// prefixed or dollar-quoted string, no parameter or variable marker.
//
// A condition is built of names (optionally qualified), literals, the comparison operators, + - * / %
// and ||, AND, OR, NOT, [NOT] BETWEEN, [NOT] IN with a list of literals, [NOT] LIKE with ESCAPE,
// IS [NOT] NULL, parentheses, and calls of a few pure scalar functions (kConditionFunctions). Nothing
// else: no subquery, no other function, no second statement.
#pragma once

#include "platform/base/cstring.h"
#include "platform/db/dialect.h"

#include <concepts>
#include <string_view>

namespace dastrell {

// The functions a condition may call (unqualified, any case).
inline constexpr std::u16string_view kConditionFunctions[] = {
    u"ABS",   u"CEIL",   u"CEILING", u"COALESCE",  u"FLOOR",  u"IFNULL", u"ISNULL",
    u"LEN",   u"LENGTH", u"LOWER",   u"LTRIM",     u"MOD",    u"NULLIF", u"NVL",
    u"ROUND", u"RTRIM",  u"SIGN",    u"SUBSTRING", u"SUBSTR", u"TRIM",   u"UPPER"};

// Whether text is a name: one to four parts joined by "." (no space), each a word or a quoted name.
// (A CString is read whole: never through its C string, which would end at a NUL inside it.)
bool isSqlIdentifier(std::u16string_view text, vodid::db::Dialect dialect);
template <class T>
requires std::same_as<T, CString>
bool isSqlIdentifier(const T& text, vodid::db::Dialect dialect) {
    return isSqlIdentifier(text.view(), dialect);
}

// Whether text is exactly one condition of the grammar above (an empty text is not).
bool isSqlCondition(std::u16string_view text, vodid::db::Dialect dialect);
template <class T>
requires std::same_as<T, CString>
bool isSqlCondition(const T& text, vodid::db::Dialect dialect) {
    return isSqlCondition(text.view(), dialect);
}

} // namespace dastrell
