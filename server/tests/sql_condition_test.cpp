/*
 * Pins which texts pass as an SQL condition or name, and on which database systems. Each test is a
 * table of texts marked with the dialects that should accept them; expectCases runs every text on
 * all six dialects and compares the checker's verdict with acceptedIn. A row therefore states
 * refusals too: SqlServerOnly also demands a refusal on the other five. Only text is checked, so
 * no database is needed.
 */
#include "platform/base/text_convert.h"
#include "server/sql_condition.h"

#include <gtest/gtest.h>

#include <string>

using vodid::db::Dialect;

namespace {

// Unknown is listed too, so a text marked Everywhere must pass even when the system is not known.
// A dialect left out here would go untested without any failure.
constexpr Dialect kDialects[] = {Dialect::Unknown, Dialect::SqlServer,  Dialect::Oracle,
                                 Dialect::SQLite,  Dialect::PostgreSQL, Dialect::MySQL};

// Where a text is accepted.
enum class Where { Everywhere, Nowhere, SqlServerOnly, MySQLOnly, NotMySQL };

// The verdict a row expects on one dialect. NotMySQL includes Unknown.
bool acceptedIn(Where w, Dialect d) {
    switch (w) {
    case Where::Everywhere:
        return true;
    case Where::Nowhere:
        return false;
    case Where::SqlServerOnly:
        return d == Dialect::SqlServer;
    case Where::MySQLOnly:
        return d == Dialect::MySQL;
    case Where::NotMySQL:
        return d != Dialect::MySQL;
    }
    return false;
}

struct Case {
    std::u16string text;
    Where where;
};

// EXPECT lets the loop go on after a wrong verdict. The message names text and dialect, since all
// rows share this one line.
template <class Check> void expectCases(const std::vector<Case>& cases, Check check) {
    for (const Case& c : cases)
        for (Dialect d : kDialects)
            EXPECT_EQ(check(c.text, d), acceptedIn(c.where, d))
                << vodid::toUtf8(c.text) << " on dialect " << int(d);
}

} // namespace

TEST(SqlCondition, PlantFiltersAreConditions) {
    expectCases(
        {
            {u"Q > 0", Where::Everywhere},
            {u"Q >= 0 AND V BETWEEN -1000 AND 1000 AND (ABS(V) < 1e6 OR Q IN (0, 192))", Where::Everywhere},
            {u"TAG IN ('T1', 'T2') AND NOT V IS NULL", Where::Everywhere},
            {u"upper(NAME) like 'PUMP%' escape '!'", Where::Everywhere},
            {u"COALESCE(V, 0) * 2 + 1 <> ROUND(V / 3, 2) - .5", Where::Everywhere},
            {u"dbo.HIST.V IS NOT NULL", Where::Everywhere},
            {u"\"My Col\" = 'it''s' AND \"a\"\"b\" = 'x--;/*'", Where::Everywhere},
            {u"V NOT BETWEEN 1 AND 2 OR V NOT IN (-1, +2.5, NULL, 'x') OR NAME NOT LIKE '%x%'",
             Where::Everywhere},
            {u"TS > {ts '2024-01-01 00:00:00.000'} AND D < { d '2025-01-01' }", Where::Everywhere},
            {u"NAME = N'Straße' AND Temperatur_Außen > 5", Where::Everywhere},
            {u"a || 'x' = 'bx' AND b % 2 = 0 AND c != 3 AND -(-d) = +e", Where::Everywhere},
            {u"FLAG", Where::Everywhere},
            {u"(((a = 1)))\r\n\tOR TRUE", Where::Everywhere},
            {u"LENGTH(TRIM(NAME)) > 0 AND SUBSTR(NAME, 1, 2) = 'P-' AND NULLIF(Q, 0) IS NULL",
             Where::Everywhere},
            {u"NAME = ''", Where::Everywhere},
            {u"[a;--b] = 1", Where::SqlServerOnly},
            {u"[dbo].[HIST].[V] > 0", Where::SqlServerOnly},
            {u"`a;--b` = 1", Where::MySQLOnly},
            {u"\"C:\\path\" = 1", Where::NotMySQL},
        },
        [](const std::u16string& t, Dialect d) { return dastrell::isSqlCondition(t, d); });
}

// Two rows pass outside MySQL because a backslash is plain text there: in "x\" = 1 OR "; DROP
// TABLE t; -- " = 1 the second quote closes the name x\, and the DROP lies inside a second name.
// Read with \" as an escaped quote, the first name would run on to the third quote and leave the
// DROP outside.
TEST(SqlCondition, EverythingElseIsRefused) {
    // Balanced and grammatical, so only the 10000 levels can be the reason for refusal. Recursion
    // without a limit could exhaust the stack here.
    const std::u16string deep = std::u16string(10000, u'(') + u"a" + std::u16string(10000, u')');
    std::u16string negations, nots;
    for (int i = 0; i < 20000; ++i) {
        // The space keeps two minus signs apart; together they would start a comment, and the text
        // would be refused for that instead of its depth.
        negations += u"- ";
        nots += u"NOT ";
    }
    // These endings complete both chains, so only their length is left to refuse. Short ones such
    // as -(-d) pass in the test above.
    negations += u"1 = 1";
    nots += u"a";
    expectCases(
        {
            // Statements, comments, unbalanced text.
            {u"a = 1; DROP TABLE t", Where::Nowhere},
            {u"a = 1 -- rest", Where::Nowhere},
            {u"a = 1 --", Where::Nowhere},
            {u"a = 1 /* x */", Where::Nowhere},
            {u"a = 1 /*UserFilter*/", Where::Nowhere},
            {u"a = 1 # x", Where::Nowhere},
            {u"a = 'open", Where::Nowhere},
            {u"a = 1) OR (1 = 1", Where::Nowhere},
            {u"(a = 1", Where::Nowhere},
            {u"", Where::Nowhere},
            {u"  ", Where::Nowhere},
            // Queries and calls.
            {u"a = (SELECT 1)", Where::Nowhere},
            {u"a IN (SELECT x FROM t)", Where::Nowhere},
            {u"EXISTS (SELECT 1)", Where::Nowhere},
            {u"a = 1 UNION SELECT 1", Where::Nowhere},
            {u"load_extension('/tmp/x.so') IS NULL", Where::Nowhere},
            {u"set_config('default_transaction_read_only', 'off', false) IS NOT NULL", Where::Nowhere},
            {u"pg_read_file('/etc/passwd') = ''", Where::Nowhere},
            {u"dbo.UPPER(a) = 'X'", Where::Nowhere},
            {u"\"UPPER\"(a) = 'X'", Where::Nowhere},
            {u"UPPER (a) = 'X' AND LOWER()", Where::Nowhere},
            {u"a = CAST(b AS INT)", Where::Nowhere},
            {u"CASE WHEN a THEN 1 END = 1", Where::Nowhere},
            {u"a = {fn DATABASE()}", Where::Nowhere},
            {u"{call p()}", Where::Nowhere},
            {u"a = {ts '2024-01-01' + x}", Where::Nowhere},
            {u"a = {ts 'x'}", Where::Nowhere},
            // Strings and markers some systems read otherwise.
            {u"a = E'\\' OR 1=1'", Where::Nowhere},
            {u"a = $$;$$", Where::Nowhere},
            {u"a = $tag$x$tag$", Where::Nowhere},
            {u"a = 'x\\' OR 1 = 1 OR a = '", Where::Nowhere},
            {u"a = U&'x'", Where::Nowhere},
            {u"a = _utf8'x'", Where::Nowhere},
            {u"a = q'[x]'", Where::Nowhere},
            {u"a = x'41' OR a = 0x41 OR a = 1e", Where::Nowhere},
            {u"a = 'x' 'y'", Where::Nowhere},
            {u"a::text = 'x'", Where::Nowhere},
            {u"a = $1 OR a = ? OR a = :x OR a = @@version", Where::Nowhere},
            {u"a[1] = 2", Where::Nowhere},
            {u"a = \"x\\\"", Where::NotMySQL},
            {u"\"x\\\" = 1 OR \"; DROP TABLE t; -- \" = 1", Where::NotMySQL},
            {u"a\u00A0OR\u00A0b", Where::Nowhere},
            {u"a\u2028= 1", Where::Nowhere},
            {u"a\fOR b", Where::Nowhere},
            // Broken grammar.
            {u"a b", Where::Nowhere},
            {u"a = 1 OR", Where::Nowhere},
            {u"NOT", Where::Nowhere},
            {u"a IN ()", Where::Nowhere},
            {u"a IN (b)", Where::Nowhere},
            {u"a IN (1, -'x')", Where::Nowhere},
            {u"a LIKE", Where::Nowhere},
            {u"a IS 1", Where::Nowhere},
            {u"a NOT = 1", Where::Nowhere},
            {u"a = 1 = 2", Where::Nowhere},
            {u"a.b.c.d.e = 1", Where::Nowhere},
            {u"a. = 1", Where::Nowhere},
            {u"a = AND", Where::Nowhere},
            {deep, Where::Nowhere},
            {negations, Where::Nowhere},
            {nots, Where::Nowhere},
        },
        [](const std::u16string& t, Dialect d) { return dastrell::isSqlCondition(t, d); });
}

TEST(SqlCondition, NamesFollowTheSameLexicalRules) {
    expectCases(
        {
            {u"HIST", Where::Everywhere},
            {u"dbo.HIST", Where::Everywhere},
            {u"\"My Table\"", Where::Everywhere},
            {u"\"a\"\"b;--\"", Where::Everywhere},
            {u"a.b.c.d", Where::Everywhere},
            {u"Außen_1", Where::Everywhere},
            {u"[HIST]", Where::SqlServerOnly},
            {u"[dbo].[a]]b]", Where::SqlServerOnly},
            {u"`HIST`", Where::MySQLOnly},
            {u"\"a\\b\"", Where::NotMySQL},
            {u"", Where::Nowhere},
            {u"HIST;", Where::Nowhere},
            {u"HIST --", Where::Nowhere},
            {u"a b", Where::Nowhere},
            {u"a .b", Where::Nowhere},
            {u" a", Where::Nowhere},
            {u"a.b.c.d.e", Where::Nowhere},
            {u"\"\"", Where::Nowhere},
            {u"[]", Where::Nowhere},
            {u"1abc", Where::Nowhere},
            {u"\"open", Where::Nowhere},
            {u"a.", Where::Nowhere},
            {u".a", Where::Nowhere},
            {u"HIST)", Where::Nowhere},
            {u"'x'", Where::Nowhere},
            {u"N'x'", Where::Nowhere},
            {u"a\u00A0b", Where::Nowhere},
            {u"MAX(ID)", Where::Nowhere},
        },
        [](const std::u16string& t, Dialect d) { return dastrell::isSqlIdentifier(t, d); });
    // A text with a NUL is checked whole, never up to the NUL.
    const std::u16string nul(u"HIST\0; DROP TABLE x", 19);
    // The length 19 covers HIST, the NUL and the 14 characters after it. Without it the string
    // would end at the NUL as plain HIST, which is a valid name.
    EXPECT_FALSE(dastrell::isSqlIdentifier(nul, Dialect::SQLite));
    EXPECT_FALSE(dastrell::isSqlCondition(u"a = 1" + nul, Dialect::SQLite));
}
