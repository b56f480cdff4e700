/*
 * Checks the SQL text that CSqlBuilder writes, comparing strings without opening a database. Tests
 * fill the builder's fields, mostly through histBuilder, name the database system with SetDbmsName
 * and then ask for a range, maximum or minimum/maximum query. The system's name decides how names
 * may be quoted, how rows are limited and how timestamps are compared. A builder keeps state
 * between calls: its first range query settles whether the time column counts as separate, and
 * SetDbmsName forgets a detected time storage. Cases that must not influence each other therefore
 * start from a new builder.
 */
#include "platform/base/text_convert.h"
#include "platform/com/com_variant.h"
#include "server/sql_builder.h"

#include <gtest/gtest.h>

namespace {

// HIST with key ID, time TS, quality Q, value V, tag column TAG, tag T1.
CSqlBuilder histBuilder(const char16_t* dbms) {
    CSqlBuilder b;
    b.m_tableName = u"HIST";
    b.m_keyField = u"ID";
    b.m_timeField = u"TS";
    b.m_qualityField = u"Q";
    b.m_valueField = u"V";
    b.m_tagNameField = u"TAG";
    b.m_tagName = u"T1";
    b.SetDbmsName(dbms);
    return b;
}

// The aliases stay the same whatever the columns are called. The text starts after SELECT and its
// two spaces because a TOP clause can stand in between.
const std::u16string kSelect =
    u"ID AS KEYFIELD, TS AS TIMEFIELD, Q AS QUALITYFIELD, V AS VALUEFIELD, TAG AS TAGNAMEFIELD FROM HIST";

// Which pointers are null or empty picks the query. A lower bound with a null upper is a poll for
// newer rows (ID > 1234); two bounds give the closed range; with n at 1 an empty upper asks for
// the row just before the lower bound (ID < 1000, descending) and an empty lower for the row just
// after the upper one (ID > 2000, ascending).
std::u16string build(CSqlBuilder& b, const CString* lower, const CString* upper, BOOL useTime, LONG n) {
    CString q;
    EXPECT_EQ(b.buildSQLRangeString(&q, lower, upper, useTime, n), S_OK);
    return q.str();
}

} // namespace

TEST(SqlBuilder, WorkedExampleOnSqlServer) {
    CSqlBuilder b = histBuilder(u"Microsoft SQL Server");
    ASSERT_TRUE(b.WantsIndexHint());
    // Each entry is index name, position within the index and column. IX_T_ID leads with TAG and
    // goes on to ID, matching both the tag condition and the key bounds, so it wins over PK_HIST,
    // which holds ID alone.
    b.ChooseIndexes(
        {{u"PK_HIST", 1, u"ID"}, {u"IX_T_ID", 1, u"TAG"}, {u"IX_T_ID", 2, u"ID"}, {u"IX_TS", 1, u"TS"}});
    EXPECT_EQ(b.m_keyIndexName, u"IX_T_ID");
    EXPECT_TRUE(b.m_timeIndexName.IsEmpty()); // IX_TS lacks the tag column

    CString last = u"1234", lo = u"1000", hi = u"2000", none;
    EXPECT_EQ(build(b, &last, nullptr, FALSE, 0),
              u"SELECT  " + kSelect +
                  u" WITH (INDEX(IX_T_ID))  WHERE ID > 1234 AND TAG = 'T1'  "
                  u"ORDER BY ID DESC");
    EXPECT_EQ(build(b, &lo, &hi, FALSE, 0),
              u"SELECT  " + kSelect +
                  u" WITH (INDEX(IX_T_ID))  WHERE ID >= 1000 AND ID <= 2000 AND TAG = "
                  u"'T1'  ORDER BY ID DESC");
    EXPECT_EQ(build(b, &lo, &none, FALSE, 1),
              u"SELECT TOP 1  " + kSelect +
                  u" WITH (INDEX(IX_T_ID))  WHERE ID < 1000 AND TAG = 'T1'  ORDER BY "
                  u"ID DESC");
    EXPECT_EQ(build(b, &none, &hi, FALSE, 1),
              u"SELECT TOP 1  " + kSelect +
                  u" WITH (INDEX(IX_T_ID))  WHERE ID > 2000 AND TAG = 'T1'  ORDER BY "
                  u"ID ASC");
}

TEST(SqlBuilder, RowLimitsFollowTheDialect) {
    CString lo = u"1000", none;
    struct Case {
        const char16_t* dbms;
        bool trailing;
    } cases[] = {{u"SQLite", true},        {u"PostgreSQL", true}, {u"MySQL", true},
                 {u"MariaDB", true},       {u"Oracle", false},    {u"Microsoft SQL Server", false},
                 {u"SomethingElse", false}};
    for (const Case& c : cases) {
        CSqlBuilder b = histBuilder(c.dbms);
        std::u16string q = build(b, &lo, &none, FALSE, 1);
        // The limit stands either at the end as LIMIT 1 or right after SELECT as TOP 1; the 14
        // characters compared are "SELECT TOP 1" and the two spaces after it. A name the builder
        // does not know takes the TOP form.
        if (c.trailing)
            EXPECT_EQ(q,
                      u"SELECT  " + kSelect + u"  WHERE ID < 1000 AND TAG = 'T1'  ORDER BY ID DESC LIMIT 1");
        else
            EXPECT_EQ(q.substr(0, 14), u"SELECT TOP 1  ") << std::string(c.dbms, c.dbms + 3);
    }
    EXPECT_TRUE(histBuilder(u"oracle").isOracle());
    EXPECT_FALSE(histBuilder(u"SQLite").WantsIndexHint());
}

TEST(SqlBuilder, BoundsAndOrderEdgeCases) {
    CString empty, hi = u"9";
    { // No key column: no bound conditions and no ORDER BY.
        CSqlBuilder b = histBuilder(u"SQLite");
        b.m_keyField.Empty();
        CString lower = u"5";
        EXPECT_EQ(
            build(b, &lower, nullptr, FALSE, 0),
            u"SELECT  TS AS TIMEFIELD, Q AS QUALITYFIELD, V AS VALUEFIELD, TAG AS TAGNAMEFIELD FROM HIST  "
            u"WHERE TAG = 'T1'  ");
    }
    { // An empty lower literal writes no condition; an empty upper one still makes it >=.
        CSqlBuilder b = histBuilder(u"SQLite");
        EXPECT_EQ(build(b, &empty, &hi, FALSE, 0),
                  u"SELECT  " + kSelect + u"  WHERE ID <= 9 AND TAG = 'T1'  ORDER BY ID DESC");
        CString lower = u"3";
        EXPECT_EQ(build(b, &lower, &empty, FALSE, 0),
                  u"SELECT  " + kSelect + u"  WHERE ID >= 3 AND TAG = 'T1'  ORDER BY ID DESC");
        CString q;
        // With both pointers null there is nothing to start from. To leave the lower bound open,
        // pass an empty string rather than null.
        EXPECT_EQ(b.buildSQLRangeString(&q, nullptr, nullptr, FALSE, 0), E_POINTER);
    }
    { // Time bounds with a separate time column: bounds on the key, ordered by both.
        CSqlBuilder b = histBuilder(u"SQLite");
        CString lower = u"3";
        EXPECT_EQ(build(b, &lower, &hi, TRUE, 0),
                  u"SELECT  " + kSelect +
                      u"  WHERE ID >= 3 AND ID <= 9 AND TAG = 'T1'  ORDER BY ID DESC, TS DESC");
        EXPECT_EQ(b.SeparateTimeField(), 1);
    }
    { // The first call settles the decision: a poll first means the time column is never separate.
        CSqlBuilder b = histBuilder(u"SQLite");
        CString lower = u"3";
        build(b, &lower, nullptr, FALSE, 0);
        // The same TRUE call as in the block before, but here the bounds fall on TS and only ID is
        // sorted. The order of calls on one builder thus changes its text.
        EXPECT_EQ(build(b, &lower, &hi, TRUE, 0),
                  u"SELECT  " + kSelect + u"  WHERE TS >= 3 AND TS <= 9 AND TAG = 'T1'  ORDER BY ID DESC");
    }
    { // Tag names are literals, quotes doubled.
        CSqlBuilder b = histBuilder(u"SQLite");
        b.m_tagName = u"O'Brien' OR '1'='1";
        CString lower = u"3";
        EXPECT_NE(build(b, &lower, nullptr, FALSE, 0).find(u"TAG = 'O''Brien'' OR ''1''=''1'"),
                  std::u16string::npos);
    }
}

TEST(SqlBuilder, TheFilterIsOneParenthesisedConditionInItsThreeUses) {
    CSqlBuilder b = histBuilder(u"Microsoft SQL Server");
    // The marker splits the filter into "Q > 0 " and " AND V < 5". The range and minimum/maximum
    // queries use both parts with the marker cut out, which leaves the two spaces expected between
    // them; the maximum query uses the first part only, hence "(Q > 0 )".
    b.m_additionalFilter = u"Q > 0 /*UserFilter*/ AND V < 5";
    EXPECT_FALSE(b.WantsIndexHint()); // a filter means no index hint
    b.m_isSPT = 1;
    CString lower = u"7";
    EXPECT_EQ(build(b, &lower, nullptr, FALSE, 0),
              u"SELECT  " + kSelect +
                  u"  WHERE ID > 7 AND TAG = 'T1' AND (Q > 0  AND V < 5)  ORDER BY ID DESC");
    CString q;
    ASSERT_EQ(b.BuildMaxQuery(&q), S_OK);
    EXPECT_EQ(q, u"SELECT MAX(ID) AS MAXVALUE  FROM HIST WHERE TAG = 'T1' AND (Q > 0 )");
    ASSERT_EQ(b.BuildMinMaxQuery(&q), S_OK);
    EXPECT_EQ(q, u"SELECT MIN(ID) AS MINVALUE, MAX(ID) AS MAXVALUE  FROM HIST WHERE TAG = 'T1' AND (Q > 0  "
                 u"AND V < 5)");

    // Without the marker: used whole by the range and maximum queries, ignored by the minimum/maximum.
    b.m_additionalFilter = u"Q > 0";
    b.m_isSPT = 0;
    ASSERT_EQ(b.BuildMaxQuery(&q), S_OK);
    EXPECT_EQ(q, u"SELECT MAX(ID) AS MAXVALUE  FROM HIST WHERE (Q > 0)");
    ASSERT_EQ(b.BuildMinMaxQuery(&q), S_OK);
    EXPECT_EQ(q, u"SELECT MIN(ID) AS MINVALUE, MAX(ID) AS MAXVALUE  FROM HIST ");
}

TEST(SqlBuilder, HostileOrMissingDefinitionsAreRefused) {
    // Each row has one part that would not stay in its place in the query. The parentheses put
    // round a filter do not contain a=1) OR (1=1: after the tag condition it would read AND (a=1)
    // OR (1=1), and the OR would let in rows of other tags. So a filter must balance its own
    // parentheses, close its strings and hold no statement separator outside quotes and no comment
    // other than one marker.
    struct Case {
        const char16_t* table;
        const char16_t* key;
        const char16_t* filter;
    } refused[] = {
        {u"HIST; DROP TABLE X", u"ID", u""},
        {u"", u"ID", u""},
        {u"HIST", u"ID FROM X --", u""},
        {u"HIST", u"ID)", u""},
        {u"HIST#", u"ID", u""},
        {u"HIST", u"ID", u"1=1; DELETE FROM HIST"},
        {u"HIST", u"ID", u"1=1 -- rest"},
        {u"HIST", u"ID", u"a=1) OR (1=1"},
        {u"HIST", u"ID", u"/* x */ a=1"},
        {u"HIST", u"ID", u"a='open"},
        {u"HIST", u"ID", u"a='x\\' OR 1=1"},
        {u"HIST", u"ID", u"a=1 /*UserFilter*/ /*UserFilter*/"},
        {u"HIST", u"ID", u"a=1 # comment"},
        {u"HIST", u"ID", u"a=$$;$$"},
    };
    for (const Case& c : refused) {
        CSqlBuilder b = histBuilder(u"SQLite");
        b.m_tableName = c.table;
        b.m_keyField = c.key;
        b.m_additionalFilter = c.filter;
        // q starts with text so that the check below shows a refused call empties it, leaving the
        // caller no stale query to run.
        CString q = u"x", lower = u"1";
        EXPECT_EQ(b.buildSQLRangeString(&q, &lower, nullptr, FALSE, 0), E_QDR_BAD_DEFINITION)
            << vodid::toUtf8(c.table) << " | " << vodid::toUtf8(c.key) << " | " << vodid::toUtf8(c.filter);
        EXPECT_TRUE(q.IsEmpty());
        EXPECT_EQ(b.BuildMaxQuery(&q), E_QDR_BAD_DEFINITION);
    }
    CSqlBuilder noColumns;
    noColumns.m_tableName = u"HIST";
    EXPECT_EQ(noColumns.CheckDefinition(), E_QDR_BAD_DEFINITION);

    Case accepted[] = {
        {u"dbo.HIST", u"ID", u"NAME = 'O''Brien' AND (Q > 0 OR Q < -5)"},
        {u"\"My Table\"", u"\"Key; Col\"", u"\"A\"\"B\" = 'x--;/*'"},
        {u"[dbo].[HIST]", u"[ID]", u"/*UserFilter*/V > 2"},
    };
    for (const Case& c : accepted) {
        CSqlBuilder b = histBuilder(u"Microsoft SQL Server");
        b.m_tableName = c.table;
        b.m_keyField = c.key;
        b.m_additionalFilter = c.filter;
        EXPECT_EQ(b.CheckDefinition(), S_OK) << vodid::toUtf8(c.table);
    }
}

TEST(SqlBuilder, NamesAndFilterAreCheckedForTheConnectedSystem) {
    // Before the system is known a definition passes when one system takes it; its queries wait for
    // the connection and are checked again then.
    CSqlBuilder b;
    b.m_tableName = u"[dbo].[HIST]";
    b.m_keyField = u"ID";
    b.m_additionalFilter = u"[a;b] = 1";
    // Passes because SQL Server takes square brackets, and inside them the semicolon in [a;b] is
    // part of the name.
    EXPECT_EQ(b.CheckDefinition(), S_OK);
    CString q, lower = u"1";
    EXPECT_EQ(b.buildSQLRangeString(&q, &lower, nullptr, FALSE, 0), E_UNEXPECTED);
    EXPECT_EQ(b.BuildMaxQuery(&q), E_UNEXPECTED);
    EXPECT_EQ(b.BuildMinMaxQuery(&q), E_UNEXPECTED);
    struct Case {
        const char16_t* dbms;
        HRESULT verdict;
    } cases[] = {{u"Microsoft SQL Server", S_OK},
                 {u"PostgreSQL", E_QDR_BAD_DEFINITION},
                 {u"SQLite", E_QDR_BAD_DEFINITION},
                 {u"MySQL", E_QDR_BAD_DEFINITION},
                 {u"SomethingElse", E_QDR_BAD_DEFINITION}, // an unknown system gets standard quotes only
                 {u"", E_QDR_BAD_DEFINITION}};
    // One builder goes through every system, so a verdict must not be remembered across
    // SetDbmsName.
    for (const Case& c : cases) {
        b.SetDbmsName(c.dbms);
        EXPECT_EQ(b.CheckDefinition(), c.verdict) << vodid::toUtf8(c.dbms);
        EXPECT_EQ(b.BuildMaxQuery(&q), c.verdict) << vodid::toUtf8(c.dbms);
    }
    b.m_tableName = u"`HIST`";
    b.m_additionalFilter = u"`a;b` = 1";
    b.SetDbmsName(u"MariaDB");
    EXPECT_EQ(b.CheckDefinition(), S_OK);
    b.SetDbmsName(u"Microsoft SQL Server");
    EXPECT_EQ(b.CheckDefinition(), E_QDR_BAD_DEFINITION);
    // A definition no system takes is refused at once.
    b = CSqlBuilder();
    b.m_tableName = u"HIST";
    b.m_keyField = u"ID";
    b.m_additionalFilter = u"load_extension('x') IS NULL";
    EXPECT_EQ(b.CheckDefinition(), E_QDR_BAD_DEFINITION);
}

TEST(SqlBuilder, EachUseOfTheFilterIsOneCondition) {
    // The marker is removed before the check, so that it cannot join what it separates; the part
    // before it, which the maximum query runs alone, is a condition too.
    const char16_t* refused[] = {
        u"a -/*UserFilter*/- b",                          // "--" once the marker is gone
        u"a = 1 //*UserFilter*/* x */",                   // "/*"
        u"NAME = '/*UserFilter*/' AND 1 = 1",             // the part before the marker ends in a string
        u"(a = 1 /*UserFilter*/ ) OR (1 = 1)",            // its part before is unbalanced
        u"/*UserFilter*/   ",                             // nothing left
        u"a = 1 /*UserFilter*/ AND b = 2 /*UserFilter*/", // a second marker is a comment
    };
    for (const char16_t* filter : refused) {
        CSqlBuilder b = histBuilder(u"PostgreSQL");
        b.m_additionalFilter = filter;
        EXPECT_EQ(b.CheckDefinition(), E_QDR_BAD_DEFINITION) << vodid::toUtf8(filter);
    }
    CSqlBuilder b = histBuilder(u"PostgreSQL");
    b.m_additionalFilter = u"/*UserFilter*/ AND V > 2"; // an empty stored part takes no AND
    EXPECT_EQ(b.CheckDefinition(), E_QDR_BAD_DEFINITION);
    b.m_additionalFilter = u"/*UserFilter*/V > 2";
    EXPECT_EQ(b.CheckDefinition(), S_OK);
}

TEST(SqlBuilder, TagLiteralsFollowTheSystemsStringRules) {
    CString lower = u"3";
    CSqlBuilder b = histBuilder(u"MySQL");
    // MySQL takes a backslash as an escape, so both characters are doubled. With only the quote
    // doubled, '\'' would hold an escaped quote followed by one that ends the string, and OR 1=1
    // would become part of the query.
    b.m_tagName = u"\\' OR 1=1 -- ";
    EXPECT_NE(build(b, &lower, nullptr, FALSE, 0).find(u"TAG = '\\\\'' OR 1=1 -- '"), std::u16string::npos);
    b = histBuilder(u"PostgreSQL");
    b.m_tagName = u"a\\b";
    EXPECT_NE(build(b, &lower, nullptr, FALSE, 0).find(u"TAG = 'a\\b'"), std::u16string::npos);
    // The marker is taken out of the filter only: a tag that holds its text keeps it.
    b.m_tagName = u"x/*UserFilter*/y";
    b.m_additionalFilter = u"Q > 0 /*UserFilter*/ AND V < 5";
    EXPECT_EQ(build(b, &lower, nullptr, FALSE, 0),
              u"SELECT  " + kSelect +
                  u"  WHERE ID > 3 AND TAG = 'x/*UserFilter*/y' AND (Q > 0  AND V < 5)  "
                  u"ORDER BY ID DESC");
    EXPECT_EQ(CSqlBuilder::SqlStringLiteral(u"a\\'b", vodid::db::Dialect::MySQL), u"'a\\\\''b'");
}

TEST(SqlBuilder, LiteralsForBounds) {
    CString text;
    CComVariant date;
    date.vt = VT_DATE;
    // VT_DATE counts days, with the time as the fraction: .5 is noon and 9.007 / 86400 adds the
    // seconds. Near 45322 a double is only exact to about half a microsecond, so the milliseconds
    // have to be rounded; cutting them off could print .006.
    date.date = 45322.5 + 9.007 / 86400; // 2024-01-31 12:00:09.007
    CSqlBuilder::FmtDateTime(&text, date);
    EXPECT_EQ(text, u"{ts '2024-01-31 12:00:09.007'}");
    CSqlBuilder::FmtDateTime(&text, CComVariant(1234));
    EXPECT_EQ(text, u"1234");
    // An empty variant must clear the text, which still holds 1234 here, and an empty text is what
    // the builder takes as an open bound.
    CSqlBuilder::FmtDateTime(&text, CComVariant());
    EXPECT_TRUE(text.IsEmpty());
    CSqlBuilder::FmtDateTime(&text, CComVariant(u"'a'"));
    EXPECT_EQ(text, u"'a'");
    EXPECT_EQ(CSqlBuilder::SqlStringLiteral(u"it's"), u"'it''s'");
}

TEST(SqlBuilder, TimestampBoundsCompareAsTimesOnSqliteOnly) {
    CString lo = u"{ts '2026-01-01 00:00:01.000'}", hi = u"{ts '2026-01-01 00:00:03.000'}", none;
    CSqlBuilder pg = histBuilder(u"PostgreSQL");
    EXPECT_EQ(
        build(pg, &lo, &hi, FALSE, 0),
        u"SELECT  " + kSelect +
            u"  WHERE ID >= {ts '2026-01-01 00:00:01.000'} AND ID <= {ts '2026-01-01 00:00:03.000'} AND "
            u"TAG = 'T1'  ORDER BY ID DESC");
    CSqlBuilder lite = histBuilder(u"SQLite");
    // SQLite has no date type, so one column may hold text, julian days or Unix seconds. Until the
    // storage is known each row is converted by its own type: an integer counts as Unix seconds,
    // everything else goes to julianday as it is.
    const std::u16string id =
        u"CASE typeof(ID) WHEN 'integer' THEN julianday(ID, 'unixepoch') ELSE julianday(ID) END";
    // The sort uses the same expression as the condition. Sorted bare, SQLite would place numbers
    // before texts, and LIMIT 1 could pick a row that is not the nearest in time.
    EXPECT_EQ(build(lite, &none, &hi, FALSE, 1),
              u"SELECT  " + kSelect + u"  WHERE " + id +
                  u" > julianday({ts '2026-01-01 00:00:03.000'}) AND TAG = 'T1'  ORDER BY " + id +
                  u" ASC LIMIT 1");
    // Numbers stay numbers; a bound on a separate time column leaves the key's order alone.
    CString three = u"3";
    EXPECT_EQ(build(lite, &three, nullptr, FALSE, 0),
              u"SELECT  " + kSelect + u"  WHERE ID > 3 AND TAG = 'T1'  ORDER BY ID DESC");
    lite.m_keyField = u"SEQ";
    EXPECT_NE(build(lite, &lo, &hi, TRUE, 0).find(u"ORDER BY SEQ DESC"), std::u16string::npos);
}

// Once the item knows how the column keeps its times, the column stays bare (its index serves): an
// index range that holds the rows, and the comparison as julian days that makes it exact.
TEST(SqlBuilder, SqliteTimeConditionsFollowTheColumnsStorage) {
    CString lo = u"{ts '2026-01-01 00:00:01.000'}", hi = u"{ts '2026-01-01 00:00:03.250'}", none;
    const std::u16string jlo = u"julianday({ts '2026-01-01 00:00:01.000'})",
                         jhi = u"julianday({ts '2026-01-01 00:00:03.250'})";
    // The text forms rely on sort order. A time within second 3 sorts at or after the text ending
    // in 03 and before the one ending in 03~, as ~ comes after the digits and the point. So the
    // bare comparison narrows by whole seconds and julianday decides only within the bound's own
    // second: with the upper bound 3.250, a stored 00:00:03.300 is below 03~ but not below 03, and
    // then fails because its julian day is larger.
    struct Case {
        TimeStorage storage;
        std::u16string range, previous, poll; // the conditions of [lo, hi], before lo, after lo
    } cases[] = {
        {TimeStorage::TextSpace,
         u"ID >= '2026-01-01 00:00:01' AND (ID >= '2026-01-01 00:00:01~' OR julianday(ID) >= " + jlo +
             u") AND ID < '2026-01-01 00:00:03~' AND (ID < '2026-01-01 00:00:03' OR julianday(ID) <= " + jhi +
             u")",
         u"ID < '2026-01-01 00:00:01~' AND (ID < '2026-01-01 00:00:01' OR julianday(ID) < " + jlo + u")",
         u"ID >= '2026-01-01 00:00:01' AND (ID >= '2026-01-01 00:00:01~' OR julianday(ID) > " + jlo + u")"},
        {TimeStorage::TextT,
         u"ID >= '2026-01-01T00:00:01' AND (ID >= '2026-01-01T00:00:01~' OR julianday(ID) >= " + jlo +
             u") AND ID < '2026-01-01T00:00:03~' AND (ID < '2026-01-01T00:00:03' OR julianday(ID) <= " + jhi +
             u")",
         u"ID < '2026-01-01T00:00:01~' AND (ID < '2026-01-01T00:00:01' OR julianday(ID) < " + jlo + u")",
         u"ID >= '2026-01-01T00:00:01' AND (ID >= '2026-01-01T00:00:01~' OR julianday(ID) > " + jlo + u")"},
        {TimeStorage::JulianDay,
         u"ID >= (" + jlo + u" * 86400000.0 - 0.5) / 86400000.0 AND julianday(ID) >= " + jlo +
             u" AND ID < (" + jhi + u" * 86400000.0 + 0.5) / 86400000.0 AND julianday(ID) <= " + jhi,
         u"ID < (" + jlo + u" * 86400000.0 + 0.5) / 86400000.0 AND julianday(ID) < " + jlo,
         u"ID >= (" + jlo + u" * 86400000.0 - 0.5) / 86400000.0 AND julianday(ID) > " + jlo},
        {TimeStorage::UnixTime,
         u"ID >= round(" + jlo + u" * 86400000.0 - 210866760000000.0) / 1000.0 AND ID <= round(" + jhi +
             u" * 86400000.0 - 210866760000000.0) / 1000.0",
         u"ID < round(" + jlo + u" * 86400000.0 - 210866760000000.0) / 1000.0",
         u"ID > round(" + jlo + u" * 86400000.0 - 210866760000000.0) / 1000.0"},
    };
    // For julian days the bare range is half a millisecond wider at its bounds (86400000
    // milliseconds make a day), so rounding in a stored double cannot lose a row, and julianday
    // then decides exactly. For Unix times the bound itself is converted: 210866760000000 is
    // 2440587.5 days in milliseconds, the julian day of 1970-01-01 00:00, so lo becomes 1767225601
    // and needs no second comparison.
    for (const Case& c : cases) {
        CSqlBuilder b = histBuilder(u"SQLite");
        // The builder names the column whose storage it needs and the caller answers with
        // SetTimeStorage; an empty name means there is nothing to look up, as after the answer.
        EXPECT_EQ(b.TimeStorageToDetect(&lo, &hi, FALSE), u"ID");
        b.SetTimeStorage(u"ID", c.storage);
        EXPECT_TRUE(b.TimeStorageToDetect(&lo, &hi, FALSE).IsEmpty());
        EXPECT_EQ(build(b, &lo, &hi, FALSE, 0),
                  u"SELECT  " + kSelect + u"  WHERE " + c.range + u" AND TAG = 'T1'  ORDER BY ID DESC");
        EXPECT_EQ(build(b, &lo, &none, FALSE, 1), u"SELECT  " + kSelect + u"  WHERE " + c.previous +
                                                      u" AND TAG = 'T1'  ORDER BY ID DESC LIMIT 1");
        EXPECT_EQ(build(b, &lo, nullptr, FALSE, 0),
                  u"SELECT  " + kSelect + u"  WHERE " + c.poll + u" AND TAG = 'T1'  ORDER BY ID DESC");
        // A new connection or definition looks again.
        b.SetDbmsName(u"SQLite");
        EXPECT_EQ(b.GetTimeStorage(u"ID"), TimeStorage::Unknown);
    }

    // Numbers, other systems and a separate time column's bound leave nothing to detect on the key.
    CString three = u"3";
    CSqlBuilder lite = histBuilder(u"SQLite");
    EXPECT_TRUE(lite.TimeStorageToDetect(&three, nullptr, FALSE).IsEmpty());
    EXPECT_EQ(lite.TimeStorageToDetect(&lo, &hi, TRUE), u"ID"); // the separate time field bounds on the key
    CSqlBuilder pg = histBuilder(u"PostgreSQL");
    EXPECT_TRUE(pg.TimeStorageToDetect(&lo, &hi, FALSE).IsEmpty());
    CSqlBuilder keyless = histBuilder(u"SQLite");
    keyless.m_keyField.Empty();
    EXPECT_EQ(keyless.TimeStorageToDetect(&lo, &hi, TRUE), u"TS");
    CString q;
    ASSERT_EQ(keyless.BuildTimeStorageQuery(u"TS", &q), S_OK);
    // The three columns are the inputs of ClassifyTimeStorage: the storage type, the first 19
    // characters, which is the length of 2026-01-01 00:00:01, and the value forced to a number.
    // One row that is not NULL stands for the whole column.
    EXPECT_EQ(q, u"SELECT typeof(TS) AS STORAGE, substr(TS, 1, 19) AS TEXTFORM, TS + 0.0 AS NUMBER FROM HIST "
                 u"WHERE TS IS NOT NULL LIMIT 1");
    EXPECT_EQ(keyless.BuildTimeStorageQuery(u"V; DROP TABLE HIST", &q), E_INVALIDARG);
}

TEST(SqlBuilder, TimeStorageIsReadFromOneRow) {
    // The type decides first. Text is told apart by what stands between date and time, a space or
    // a T, and its number is what SQLite reads from the leading digits (2026, or 1 for
    // 01/01/2026). Numbers are told apart by size, not by integer or real: 2461041.5 is a day
    // count, 1767225601 a count of seconds.
    struct Case {
        const char16_t* type;
        const char16_t* text;
        double number;
        TimeStorage storage;
    } cases[] = {
        {u"text", u"2026-01-01 00:00:01", 2026, TimeStorage::TextSpace},
        {u"text", u"2026-01-01T00:00:01", 2026, TimeStorage::TextT},
        {u"text", u"2026-01-01", 2026, TimeStorage::Other}, // a date alone
        {u"text", u"01/01/2026 00:00:01", 1, TimeStorage::Other},
        {u"real", u"2461041.5", 2461041.5, TimeStorage::JulianDay},
        {u"integer", u"2461042", 2461042, TimeStorage::JulianDay}, // noon: a whole julian day
        {u"integer", u"1767225601", 1767225601, TimeStorage::UnixTime},
        {u"real", u"1767225601.5", 1767225601.5, TimeStorage::UnixTime},
        {u"blob", u"", 0, TimeStorage::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSqlBuilder::ClassifyTimeStorage(c.type, c.text, c.number), c.storage)
            << vodid::toUtf8(c.text);
}

// The poll's start point as parameters: the text is one for every start point, and the values put in
// its markers give the query written with the literal, on every storage and system; other bounds stay
// literals.
TEST(SqlBuilder, PollStartPointIsBoundToMarkers) {
    const CString lo = u"{ts '2026-01-01 00:00:01.000'}", later = u"{ts '2026-03-07 12:34:56.789'}";
    const CString hi = u"{ts '2026-01-01 00:00:03.250'}";
    // The query with each marker replaced by its value as a literal.
    auto substituted = [](const CString& text, const CQueryParameters& params, const CString& bound) {
        std::u16string out;
        size_t next = 0;
        for (char16_t c : text.view()) {
            if (c != u'?') {
                out += c;
                continue;
            }
            EXPECT_LT(next, params.size());
            // EXPECT_LT does not stop the lambda, so this break keeps it from reading past the
            // last value. The check after the loop catches the opposite case, values with no
            // marker.
            if (next >= params.size()) break;
            const CQueryParameter& p = params[next++];
            CComVariant v = p.value;
            v.ChangeType(VT_BSTR);
            std::u16string value = v.bstrVal;
            // SQLite can get a time as text. The value equal to the bound, 2026-01-01
            // 00:00:01.000, stands for the {ts} literal, while a range text such as 2026-01-01
            // 00:00:01~ stays a plain quoted string.
            bool time = p.type == vodid::db::adDBTimeStamp ||
                        u"{ts '" + value + u"'}" == bound.view(); // SQLite: the bound's text
            out += p.type == vodid::db::adInteger ? value
                   : time                         ? u"{ts '" + value + u"'}"
                                                  : u"'" + value + u"'";
        }
        EXPECT_EQ(next, params.size());
        return out;
    };
    struct Case {
        const char16_t* dbms;
        TimeStorage storage;
    } cases[] = {{u"SQLite", TimeStorage::Unknown},
                 {u"SQLite", TimeStorage::TextSpace},
                 {u"SQLite", TimeStorage::TextT},
                 {u"SQLite", TimeStorage::JulianDay},
                 {u"SQLite", TimeStorage::UnixTime},
                 {u"PostgreSQL", TimeStorage::Unknown},
                 {u"Microsoft SQL Server", TimeStorage::Unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vodid::toUtf8(std::u16string(c.dbms)) + " storage " + std::to_string(int(c.storage)));
        CSqlBuilder b = histBuilder(c.dbms);
        b.SetTimeStorage(u"ID", c.storage);
        CString text, again, literal;
        CQueryParameters params, laterParams;
        ASSERT_EQ(b.buildSQLRangeString(&text, &lo, nullptr, FALSE, 0, &params), S_OK);
        ASSERT_EQ(b.buildSQLRangeString(&again, &later, nullptr, FALSE, 0, &laterParams), S_OK);
        // Two start points must give the same text, or a statement prepared for one poll could not
        // serve the next.
        EXPECT_EQ(text, again);
        EXPECT_EQ(text.Find(u"2026"), -1);
        ASSERT_FALSE(params.empty());
        EXPECT_EQ(substituted(text, params, lo), build(b, &lo, nullptr, FALSE, 0));
        EXPECT_EQ(substituted(again, laterParams, later), build(b, &later, nullptr, FALSE, 0));
        // An upper bound is a literal: only the lower one is bound.
        ASSERT_EQ(b.buildSQLRangeString(&text, &lo, &hi, FALSE, 0, &params), S_OK);
        EXPECT_NE(text.Find(u"03.250"), -1);
        EXPECT_EQ(substituted(text, params, lo), build(b, &lo, &hi, FALSE, 0));
    }
    // An integer key is an integer parameter; a bound of another form stays as it was, with none.
    CSqlBuilder b = histBuilder(u"SQLite");
    CString text, seven = u"7", quoted = u"'7'";
    CQueryParameters params;
    ASSERT_EQ(b.buildSQLRangeString(&text, &seven, nullptr, FALSE, 0, &params), S_OK);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].type, vodid::db::adInteger);
    EXPECT_EQ(params[0].value, CComVariant(7));
    // The tag stays a literal, as only the start point changes from poll to poll.
    EXPECT_EQ(text, u"SELECT  " + kSelect + u"  WHERE ID > ? AND TAG = 'T1'  ORDER BY ID DESC");
    // params still holds the 7 from the call before, so this shows that it is emptied when nothing
    // is bound.
    ASSERT_EQ(b.buildSQLRangeString(&text, &quoted, nullptr, FALSE, 0, &params), S_OK);
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(text, build(b, &quoted, nullptr, FALSE, 0));
}
