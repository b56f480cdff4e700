/*
 * Checks the rowsets that OpenSchema returns for tables and indexes. Each test creates its own
 * schema with exec, opens a rowset with a list of restrictions told apart by position, and reads
 * the rows by column name through text and value. Rows are gathered into maps keyed by name, so
 * the order of tables or indexes does not matter to the checks. The tests are parameterized, so
 * each one runs once for each value the DbTest suite is instantiated with.
 */
#include "platform/db/tests/db_fixture.h"

#include <map>

using namespace vodid::db;
using namespace vodid::db::testing;

namespace {

// A null column comes back as a marker and a type other than string as "?", so an unexpected type
// shows up as a failed comparison.
std::u16string text(const Recordset& rs, const char16_t* column) {
    VARIANT v;
    VariantInit(&v);
    rs.GetFields().GetItem(column).GetValue(&v);
    // The characters are copied here because VariantClear below frees the BSTR that v owns.
    std::u16string s = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : (v.vt == VT_NULL ? u"<null>" : u"?");
    VariantClear(&v);
    return s;
}

// Returns the VARIANT uncleared. VT_I4 and VT_BOOL own no memory; a string read this way would
// leave its BSTR to the caller.
VARIANT value(const Recordset& rs, const char16_t* column) {
    VARIANT v;
    VariantInit(&v);
    rs.GetFields().GetItem(column).GetValue(&v);
    return v; // only scalar types are read through this
}

} // namespace

TEST_P(DbTest, TablesRowsetListsTablesAndHonoursRestrictions) {
    exec("CREATE TABLE hist (id INTEGER)");
    exec("CREATE TABLE a_b (id INTEGER)");
    exec("CREATE TABLE axb (id INTEGER)");
    exec("CREATE VIEW hv AS SELECT id FROM hist");

    RecordsetPtr all = conn->OpenSchema(adSchemaTables);
    std::map<std::u16string, std::u16string> types;
    for (; !all->IsEOF(); all->MoveNext())
        types[text(*all, u"TABLE_NAME")] = text(*all, u"TABLE_TYPE");
    // Single names are looked up, so other tables in the database do not disturb the checks.
    EXPECT_EQ(types[u"hist"], u"TABLE");
    EXPECT_EQ(types[u"hv"], u"VIEW");

    // A name restriction is a name, not a pattern: "a_b" does not find "axb".
    RecordsetPtr one = conn->OpenSchema(adSchemaTables, {u"", u"", u"a_b"});
    // ASSERT stops the test here, because the next line needs a current row to read.
    ASSERT_EQ(one->GetRecordCount(), 1);
    EXPECT_EQ(text(*one, u"TABLE_NAME"), u"a_b");

    RecordsetPtr views = conn->OpenSchema(adSchemaTables, {u"", u"", u"", u"VIEW"});
    ASSERT_EQ(views->GetRecordCount(), 1);
    // The lower-case name checks that column lookup ignores case.
    EXPECT_EQ(text(*views, u"table_name"), u"hv");
    EXPECT_EQ(conn->OpenSchema(adSchemaTables, {u"", u"", u"nosuch"})->GetRecordCount(), 0);
    EXPECT_EQ(thrownCode([&] { conn->OpenSchema(adSchemaColumns); }), adErrFeatureNotAvailable);
}

TEST_P(DbTest, IndexesRowsetGivesOneRowPerIndexColumnInOrder) {
    exec("CREATE TABLE hist (id INTEGER NOT NULL, tag VARCHAR(20), ts TIMESTAMP, v DOUBLE PRECISION)");
    exec("CREATE INDEX ix_tag_id ON hist (tag, id)");
    exec("CREATE UNIQUE INDEX ix_ts ON hist (ts)");
    exec("CREATE TABLE other (id INTEGER)");
    exec("CREATE INDEX ix_other ON other (id)");

    // The table name is the fifth restriction here, not the third as for the tables rowset; the
    // third is the index name.
    RecordsetPtr rs = conn->OpenSchema(adSchemaIndexes, {u"", u"", u"", u"", u"hist"});
    std::map<std::u16string, std::vector<std::pair<LONG, std::u16string>>> indexes;
    std::map<std::u16string, bool> unique;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        EXPECT_EQ(text(*rs, u"TABLE_NAME"), u"hist");
        VARIANT pos = value(*rs, u"ORDINAL_POSITION");
        ASSERT_EQ(pos.vt, VT_I4);
        VARIANT u = value(*rs, u"UNIQUE");
        ASSERT_EQ(u.vt, VT_BOOL);
        const std::u16string name = text(*rs, u"INDEX_NAME");
        // Pairs are kept in arrival order, so the comparison below checks the row order as well as
        // the ordinals.
        indexes[name].emplace_back(pos.lVal, text(*rs, u"COLUMN_NAME"));
        unique[name] = u.boolVal == VARIANT_TRUE;
    }
    using Columns = std::vector<std::pair<LONG, std::u16string>>;
    EXPECT_EQ(indexes[u"ix_tag_id"], (Columns{{1, u"tag"}, {2, u"id"}}));
    EXPECT_EQ(indexes[u"ix_ts"], (Columns{{1, u"ts"}}));
    EXPECT_FALSE(unique[u"ix_tag_id"]);
    EXPECT_TRUE(unique[u"ix_ts"]);
    // count is used because operator[] would insert the missing key.
    EXPECT_EQ(indexes.count(u"ix_other"), 0u);

    RecordsetPtr named = conn->OpenSchema(adSchemaIndexes, {u"", u"", u"ix_ts", u"", u"hist"});
    ASSERT_EQ(named->GetRecordCount(), 1);
    EXPECT_EQ(text(*named, u"COLUMN_NAME"), u"ts");

    // Without a table restriction every table's indexes are listed.
    RecordsetPtr everything = conn->OpenSchema(adSchemaIndexes);
    bool sawOther = false;
    for (; !everything->IsEOF(); everything->MoveNext())
        sawOther |= text(*everything, u"INDEX_NAME") == u"ix_other";
    EXPECT_TRUE(sawOther);
    EXPECT_EQ(conn->OpenSchema(adSchemaIndexes, {u"", u"", u"", u"", u"nosuch"})->GetRecordCount(), 0);

    // The primary key's index is flagged.
    exec("CREATE TABLE k (a INTEGER NOT NULL, b INTEGER NOT NULL, v REAL, PRIMARY KEY (a, b))");
    exec("CREATE INDEX ix_v ON k (v)");
    RecordsetPtr keys = conn->OpenSchema(adSchemaIndexes, {u"", u"", u"", u"", u"k"});
    std::map<std::u16string, bool> primary;
    for (; !keys->IsEOF(); keys->MoveNext())
        primary[text(*keys, u"COLUMN_NAME")] = value(*keys, u"PRIMARY_KEY").boolVal == VARIANT_TRUE;
    // Comparing the whole map also shows that no other column of k is listed.
    EXPECT_EQ(primary, (std::map<std::u16string, bool>{{u"a", true}, {u"b", true}, {u"v", false}}));
}
