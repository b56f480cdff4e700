/*
 * Runs SQL through Connection and Recordset against real databases and checks what an ADO client
 * would see: column types, lookup, navigation, errors and recovery. The DbTest cases make their
 * tables with exec(), read them back with query() on the fixture's connection, and branch on
 * isSqlite() where the two databases differ. Cells are read into Value objects, which free what
 * they receive. Two plain tests open their own connections because they concern one database only.
 * Stopping the PostgreSQL server affects the shared cluster, so it has to be started again before
 * other tests use it.
 */
#include "platform/db/tests/db_fixture.h"

#include "platform/com/safearray.h"

#include <cstdio>
#include <functional>

using namespace vodid::db;
using namespace vodid::db::testing;

namespace {

// Holds one VARIANT and releases its string or array at the end of the scope, also when an ASSERT
// leaves the test early. It must not be copied, since both copies would free the same contents.
struct Value {
    VARIANT v;
    Value() { VariantInit(&v); }
    ~Value() { VariantClear(&v); }
};

// The length comes from the BSTR itself, so text with embedded nulls is kept whole. A value of
// another type gives "?", which makes a comparison fail visibly instead of reading the wrong union
// member.
std::u16string bstr(const VARIANT& v) {
    return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"?";
}

// 2024-01-02 03:04:05.678 as an OLE date.
const DATE kStamp = 45293.0 + (3 * 3600 + 4 * 60 + 5.678) / 86400.0;

// One column of the type test: the declaration goes into CREATE TABLE and the literal into INSERT,
// exactly as written. vt is the type of the cell and type that of the column. check reads a union
// member without testing vt, so it may run only after vt has been found to match.
struct TypeCase {
    const char* declaration;
    const char* literal;
    VARTYPE vt;
    DataTypeEnum type;
    std::function<void(const VARIANT&)> check;
};

// The column type follows the declaration, but the cell type can follow the value: both INTEGER
// columns are adInteger, yet 5000000000 does not fit in 32 bits and arrives as VT_I8. The text
// literal is split in two because a "b" directly after \xA4 would be read as another hexadecimal
// digit. The tolerance of 1e-8 days is just under a millisecond.
std::vector<TypeCase> sqliteTypes() {
    return {
        {"INTEGER", "42", VT_I4, adInteger, [](const VARIANT& v) { EXPECT_EQ(v.lVal, 42); }},
        {"INTEGER", "5000000000", VT_I8, adInteger, [](const VARIANT& v) { EXPECT_EQ(v.llVal, 5000000000); }},
        {"BIGINT", "-12345678901", VT_I8, adBigInt,
         [](const VARIANT& v) { EXPECT_EQ(v.llVal, -12345678901); }},
        {"SMALLINT", "-7", VT_I2, adSmallInt, [](const VARIANT& v) { EXPECT_EQ(v.iVal, -7); }},
        {"REAL", "1.5", VT_R8, adDouble, [](const VARIANT& v) { EXPECT_EQ(v.dblVal, 1.5); }},
        {"DOUBLE", "-2.25", VT_R8, adDouble, [](const VARIANT& v) { EXPECT_EQ(v.dblVal, -2.25); }},
        {"TEXT",
         "'\xC3\xA4"
         "b\xE2\x82\xAC'",
         VT_BSTR, adLongVarChar, [](const VARIANT& v) { EXPECT_EQ(bstr(v), u"\u00e4b\u20ac"); }},
        {"VARCHAR(20)", "''", VT_BSTR, adVarChar, [](const VARIANT& v) { EXPECT_EQ(bstr(v), u""); }},
        {"DATETIME", "'2024-01-02 03:04:05.678'", VT_DATE, adDBTimeStamp,
         [](const VARIANT& v) { EXPECT_NEAR(v.date, kStamp, 1e-8); }},
        {"TIMESTAMP", "'2024-01-02 03:04:05'", VT_DATE, adDBTimeStamp,
         [](const VARIANT& v) { EXPECT_NEAR(v.date, kStamp - 0.678 / 86400, 1e-8); }},
        {"DATE", "'2024-01-02'", VT_DATE, adDBDate, [](const VARIANT& v) { EXPECT_EQ(v.date, 45293.0); }},
        {"TIME", "'06:00:00'", VT_DATE, adDBTime, [](const VARIANT& v) { EXPECT_EQ(v.date, 0.25); }},
        {"BIT", "1", VT_BOOL, adBoolean, [](const VARIANT& v) { EXPECT_EQ(v.boolVal, VARIANT_TRUE); }},
    };
}

// The same kinds of column can differ from SQLite's: real is a 4-byte VT_R4 here and a VT_R8
// there, and text is a wide type. The bytea literal is PostgreSQL's hexadecimal form, so
// '\x0102ff' stands for the three bytes 01, 02 and FF.
std::vector<TypeCase> postgresTypes() {
    return {
        {"integer", "42", VT_I4, adInteger, [](const VARIANT& v) { EXPECT_EQ(v.lVal, 42); }},
        {"bigint", "-12345678901", VT_I8, adBigInt,
         [](const VARIANT& v) { EXPECT_EQ(v.llVal, -12345678901); }},
        {"smallint", "-7", VT_I2, adSmallInt, [](const VARIANT& v) { EXPECT_EQ(v.iVal, -7); }},
        {"real", "1.5", VT_R4, adSingle, [](const VARIANT& v) { EXPECT_EQ(v.fltVal, 1.5f); }},
        {"double precision", "-2.25", VT_R8, adDouble, [](const VARIANT& v) { EXPECT_EQ(v.dblVal, -2.25); }},
        {"numeric(10,2)", "-3.25", VT_DECIMAL, adNumeric,
         [](const VARIANT& v) {
             // -3.25 in a column with two decimals is 325 with scale 2, and the minus is held in
             // the sign.
             EXPECT_EQ(v.decVal.Lo64, 325u);
             EXPECT_EQ(v.decVal.scale, 2);
             EXPECT_EQ(v.decVal.sign, DECIMAL_NEG);
         }},
        {"text",
         "'\xC3\xA4"
         "b\xE2\x82\xAC'",
         VT_BSTR, adLongVarWChar, [](const VARIANT& v) { EXPECT_EQ(bstr(v), u"\u00e4b\u20ac"); }},
        {"varchar(20)", "'xy'", VT_BSTR, adVarWChar, [](const VARIANT& v) { EXPECT_EQ(bstr(v), u"xy"); }},
        {"timestamp", "'2024-01-02 03:04:05.678'", VT_DATE, adDBTimeStamp,
         [](const VARIANT& v) { EXPECT_NEAR(v.date, kStamp, 1e-8); }},
        {"date", "'2024-01-02'", VT_DATE, adDBDate, [](const VARIANT& v) { EXPECT_EQ(v.date, 45293.0); }},
        {"time", "'06:00:00'", VT_DATE, adDBTime, [](const VARIANT& v) { EXPECT_EQ(v.date, 0.25); }},
        // The driver hands booleans over as text unless told otherwise (BoolsAsChar).
        {"boolean", "true", VT_BSTR, adVarChar, [](const VARIANT& v) { EXPECT_EQ(bstr(v), u"1"); }},
        {"bytea", "'\\x0102ff'", VT_ARRAY | VT_UI1, adLongVarBinary,
         [](const VARIANT& v) {
             // The array's size is asserted before its bytes are read, so a shorter array ends the
             // check instead of being read past its end.
             ASSERT_EQ(v.parray->rgsabound[0].cElements, 3u);
             const BYTE* b = static_cast<const BYTE*>(v.parray->pvData);
             EXPECT_EQ(b[0], 1);
             EXPECT_EQ(b[2], 0xFF);
         }},
    };
}

} // namespace

TEST_P(DbTest, ColumnsComeBackWithTheTypesAdoGives) {
    const std::vector<TypeCase> cases = isSqlite() ? sqliteTypes() : postgresTypes();
    // All cases share one table. The column k comes first to order the two rows, so case i is
    // found in column i + 1; row 1 holds the values and row 2 a null in each case's column.
    std::string create = "CREATE TABLE t (k INTEGER", values = "1", nulls = "2";
    for (size_t i = 0; i < cases.size(); ++i) {
        create += ", c" + std::to_string(i) + " " + cases[i].declaration;
        values += std::string(", ") + cases[i].literal;
        nulls += ", NULL";
    }
    exec(create + ")");
    exec("INSERT INTO t VALUES (" + values + ")");
    exec("INSERT INTO t VALUES (" + nulls + ")");
    RecordsetPtr rs = query("SELECT * FROM t ORDER BY k");
    ASSERT_EQ(rs->GetRecordCount(), 2);
    const Fields& fields = rs->GetFields();
    ASSERT_EQ(fields.GetCount(), static_cast<LONG>(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].declaration);
        const Field& f = fields.GetItem(static_cast<LONG>(i) + 1);
        EXPECT_EQ(u8(f.GetName()), "c" + std::to_string(i));
        EXPECT_EQ(f.GetType(), cases[i].type);
        Value value;
        f.GetValue(&value.v);
        // An ASSERT, because the check that follows reads the union member belonging to this type.
        ASSERT_EQ(value.v.vt, cases[i].vt);
        cases[i].check(value.v);
    }
    // The fields follow the recordset's current row, so the same Fields object now gives the
    // values of the null row.
    rs->MoveNext();
    // Column 0 is k, which is not null, so the loop starts at 1 and the matching case is i - 1.
    for (LONG i = 1; i < fields.GetCount(); ++i) {
        Value value;
        fields.GetItem(i).GetValue(&value.v);
        EXPECT_EQ(value.v.vt, VT_NULL) << cases[i - 1].declaration;
        EXPECT_TRUE(fields.GetItem(i).IsNull());
    }
}

TEST_P(DbTest, FieldsByNameIgnoringCaseAndByPosition) {
    exec("CREATE TABLE h (id INTEGER, v DOUBLE PRECISION)");
    exec("INSERT INTO h VALUES (7, 0.5)");
    // PostgreSQL folds unquoted names to lower case, so the alias KEYFIELD comes back as keyfield.
    // Callers that ask for the name as they wrote it depend on the lookup ignoring case.
    RecordsetPtr rs = query("SELECT id AS KEYFIELD, v AS ValueField FROM h");
    const Fields& f = rs->GetFields();
    for (const char16_t* name : {u"KEYFIELD", u"keyfield", u"KeyField"}) {
        Value v;
        f.GetItem(name).GetValue(&v.v);
        ASSERT_EQ(v.v.vt, VT_I4);
        EXPECT_EQ(v.v.lVal, 7);
    }
    Value v;
    f.GetItem(u"VALUEFIELD").GetValue(&v.v);
    EXPECT_EQ(v.v.dblVal, 0.5);
    // Lookup by name and by position lead to the same Field object, not to two equal ones.
    EXPECT_EQ(&f.GetItem(1), &f.GetItem(u"valuefield"));
    // A name that merely begins with a column's name is no match. The positions tried next lie
    // just outside the valid range of 0 and 1.
    EXPECT_EQ(thrownCode([&] { f.GetItem(u"KEYFIELDX"); }), adErrItemNotFound);
    EXPECT_EQ(thrownCode([&] { f.GetItem(2); }), adErrItemNotFound);
    EXPECT_EQ(thrownCode([&] { f.GetItem(-1); }), adErrItemNotFound);
}

TEST_P(DbTest, EmptyResultIsAtBothEndsAndNavigationIsChecked) {
    exec("CREATE TABLE h (id INTEGER)");
    RecordsetPtr rs = query("SELECT id FROM h");
    EXPECT_EQ(rs->GetState(), adStateOpen);
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(rs->GetRecordCount(), 0);
    Value v;
    // An empty result still has its fields, but no row to read from, so the error comes from
    // reading the value. Moving is refused for the same reason.
    EXPECT_EQ(thrownCode([&] { rs->GetFields().GetItem(0).GetValue(&v.v); }), adErrNoCurrentRecord);
    EXPECT_EQ(thrownCode([&] { rs->MoveNext(); }), adErrNoCurrentRecord);
    EXPECT_EQ(thrownCode([&] { rs->MoveFirst(); }), adErrNoCurrentRecord);
    rs->Close();
    // After Close() even asking for the end is an error, so a loop over a closed recordset fails
    // instead of looking empty.
    EXPECT_EQ(thrownCode([&] { rs->IsEOF(); }), adErrObjectClosed);

    for (int i = 1; i <= 3; ++i)
        exec("INSERT INTO h VALUES (" + std::to_string(i) + ")");
    // The same recordset is used again, which is allowed once it has been closed.
    rs->Open(u"SELECT id FROM h ORDER BY id", conn, adOpenStatic, adLockReadOnly, adCmdText);
    EXPECT_EQ(rs->GetRecordCount(), 3);
    EXPECT_FALSE(rs->IsBOF());
    EXPECT_FALSE(rs->IsEOF());
    LONG sum = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        Value id;
        rs->GetFields().GetItem(u"ID").GetValue(&id.v);
        // Appending each id as a digit checks the order as well as the values: 1, then 12, then
        // 123. A plain sum would be 6 in any order.
        sum = sum * 10 + id.v.lVal;
    }
    EXPECT_EQ(sum, 123);
    EXPECT_EQ(thrownCode([&] { rs->MoveNext(); }), adErrNoCurrentRecord);
    // Moving to the last row works from past the end too. position() counts from 0, so the third
    // row is 2.
    rs->MoveLast();
    EXPECT_EQ(rs->position(), 2);
    rs->MoveFirst();
    // Stepping back from the first row is allowed once and lands before the start; only the next
    // step back is an error. The end behaves alike, as the loop above reached it without an error
    // and the MoveNext() after it threw.
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_EQ(thrownCode([&] { rs->MovePrevious(); }), adErrNoCurrentRecord);
    // An open recordset has to be closed before it can be opened again.
    EXPECT_EQ(thrownCode([&] { rs->Open(u"SELECT 1", conn); }), adErrObjectOpen);
}

TEST_P(DbTest, LongAndRepeatedTextIsReadWhole) {
    exec("CREATE TABLE h (id INTEGER, tag TEXT)");
    std::u16string longText;
    // Each round adds characters of one and two UTF-16 units and then a running number. The number
    // makes every stretch of the text different, so a piece lost, repeated or cut inside a
    // surrogate pair between two reads would show.
    for (int i = 0; longText.size() < 10000; ++i)
        longText += u"\u00e4\U0001F600x" + u16(std::to_string(i));
    exec("INSERT INTO h VALUES (1, '" + u8(longText) + "')");
    exec("INSERT INTO h VALUES (2, '" + u8(longText) + "')");
    exec("INSERT INTO h VALUES (3, 'T1')");
    RecordsetPtr rs = query("SELECT tag FROM h ORDER BY id");
    // The long text comes twice in a row to cover repeated values, and the short one follows to
    // show that nothing of the longer value is left behind.
    for (const std::u16string& expected : {longText, longText, std::u16string(u"T1")}) {
        Value v;
        rs->GetFields().GetItem(0).GetValue(&v.v);
        EXPECT_EQ(bstr(v.v), expected);
        rs->MoveNext();
    }
}

TEST_P(DbTest, FailingStatementsRaiseTheirCodeAndFillTheErrorList) {
    exec("CREATE TABLE h (id INTEGER)");
    struct Case {
        const char* sql;
        HRESULT expected;
        const char* sqliteState;
        const char* pgState;
    };
    // SQLite reports all three failures as HY000, so there the expected codes have to come from
    // the message, whereas PostgreSQL gives a state of its own for each.
    const Case cases[] = {
        {"SELEC id FROM h", DB_E_ERRORSINCOMMAND, "HY000", "42601"},
        {"SELECT id FROM nosuch", DB_E_NOTABLE, "HY000", "42P01"},
        {"SELECT nocolumn FROM h", DB_E_ERRORSINCOMMAND, "HY000", "42703"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The list is emptied first so that entry 0 belongs to this statement and not to the one
        // before.
        conn->GetErrors().Clear();
        // The exception is caught here because its description is checked too, not just its code.
        try {
            query(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.expected);
            EXPECT_FALSE(e.Description().empty());
        }
        // The list must have an entry before entry 0 is read, so this ends the test if it is
        // empty.
        ASSERT_GE(conn->GetErrors().GetCount(), 1);
        const Error& first = conn->GetErrors().GetItem(0);
        EXPECT_EQ(first.GetNumber(), c.expected);
        EXPECT_EQ(u8(first.GetSQLState()), isSqlite() ? c.sqliteState : c.pgState);
        EXPECT_NE(first.GetDescription().find(u16(isSqlite() ? "" : "ERROR")), std::u16string::npos);
        EXPECT_EQ(query("SELECT id FROM h")->GetRecordCount(), 0); // the connection stays usable
    }
    LONG affected = 0;
    // A statement without a result set still returns a recordset, but a closed one. The number of
    // rows changed comes back through the pointer.
    RecordsetPtr none = conn->Execute(u"INSERT INTO h VALUES (5)", &affected);
    EXPECT_EQ(none->GetState(), adStateClosed);
    EXPECT_EQ(affected, 1);
}

TEST_P(DbTest, LostConnectionIsEFailAndReopeningRecovers) {
    exec("CREATE TABLE h (id INTEGER)");
    exec("INSERT INTO h VALUES (1)");
    // Takes the database away under the open connection. A renamed SQLite file can still be read
    // through the handle the connection holds, so this loss shows only if the path is checked as
    // well.
    auto lose = [&] {
        if (isSqlite()) {
            ASSERT_EQ(std::rename(dbFile.c_str(), (dbFile + ".away").c_str()), 0);
        } else {
            PgCluster::shared().stopServer();
        }
    };
    // Puts back the same file, or starts the server again on the same port and data folder, so the
    // old connection string and table can be used. An ASSERT in here leaves only the lambda, not
    // the test.
    auto restore = [&] {
        if (isSqlite()) {
            ASSERT_EQ(std::rename((dbFile + ".away").c_str(), dbFile.c_str()), 0);
        } else {
            ASSERT_TRUE(PgCluster::shared().startServer());
        }
    };
    lose();
    EXPECT_EQ(thrownCode([&] { query("SELECT id FROM h"); }), E_FAIL);
    ASSERT_GE(conn->GetErrors().GetCount(), 1);
    const std::string state = u8(conn->GetErrors().GetItem(0).GetSQLState());
    // A lost link may be reported as 08S01, or as 57P01 when the server's own shutdown message
    // arrives first. The caller sees E_FAIL for both.
    EXPECT_TRUE(state == "08S01" || state == "57P01") << state;
    EXPECT_EQ(thrownCode([&] { query("SELECT id FROM h"); }), E_FAIL); // and stays so
    // The lost connection has to be closed before it can be opened again.
    conn->Close();
    // Reopening fails while the database is away (read-only, so no empty SQLite file is made) ...
    conn->PutMode(adModeRead);
    // A failed Open() must leave the connection closed, because the next Open() is called on the
    // same object without a Close() in between.
    EXPECT_EQ(thrownCode([&] { conn->Open(connectionString); }), E_FAIL);
    // The cluster is shared by the whole test process, so it has to be running again before the
    // next test.
    restore();
    // ... and succeeds once it is back.
    conn->Open(connectionString);
    // Finding the row shows that this is the earlier database and not a new, empty one.
    EXPECT_EQ(query("SELECT id FROM h")->GetRecordCount(), 1);
}

TEST(Recordset, SqliteFileReplacedUnderAnOpenConnectionIsLost) {
    VODID_REQUIRE_SQLITE();
    TempFolder folder{"vodid-db"};
    const std::string file = folder.path() + "/a.db", other = folder.path() + "/b.db";
    // Both files are valid databases with the same table, so nothing but the file's identity tells
    // them apart.
    for (const std::string& f : {file, other}) {
        ConnectionPtr c = Connection::Create();
        c->Open(sqliteConnectionString(f));
        c->Execute(u"CREATE TABLE h (id INTEGER)");
    }
    ConnectionPtr c = Connection::Create();
    c->Open(sqliteConnectionString(file));
    // The rename puts b.db in the place of a.db while the connection still holds the old file. The
    // path exists throughout, so checking for its existence would not notice the change.
    ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
    // Reading the schema has to notice the loss as well, not just running a query.
    EXPECT_EQ(thrownCode([&] { c->OpenSchema(adSchemaTables); }), E_FAIL);
    c->Close();
    c->Open(sqliteConnectionString(file));
    // The third restriction is the table name, so a count of 1 means that h was found in the new
    // file.
    EXPECT_EQ(c->OpenSchema(adSchemaTables, {u"", u"", u"h"})->GetRecordCount(), 1);
}

TEST_P(DbTest, AggregatesKeepTheTypeOfTheirValues) {
    exec("CREATE TABLE h (id INTEGER, ts TIMESTAMP, v DOUBLE PRECISION)");
    exec("INSERT INTO h VALUES (3, '2024-01-02 03:04:05.678', 1.5)");
    exec("INSERT INTO h VALUES (9, '2024-01-03 00:00:00', -2)");
    // An aggregate is an expression and not a column, so its type cannot simply be taken from a
    // declaration. MIN(v) comes from the row with id 9, so its -2 also shows that the aggregates
    // work independently of each other.
    RecordsetPtr rs =
        query("SELECT MIN(id) AS MINVALUE, MAX(id) AS MAXVALUE, MAX(ts) AS T, MIN(v) AS V FROM h");
    Value min, max, t, v;
    rs->GetFields().GetItem(u"MINVALUE").GetValue(&min.v);
    rs->GetFields().GetItem(u"MAXVALUE").GetValue(&max.v);
    rs->GetFields().GetItem(u"T").GetValue(&t.v);
    rs->GetFields().GetItem(u"V").GetValue(&v.v);
    ASSERT_EQ(min.v.vt, VT_I4);
    EXPECT_EQ(min.v.lVal, 3);
    EXPECT_EQ(max.v.lVal, 9);
    ASSERT_EQ(v.v.vt, VT_R8);
    EXPECT_EQ(v.v.dblVal, -2.0);
    if (isSqlite()) {
        // SQLite keeps timestamps as text; an expression over them has no declared type.
        ASSERT_EQ(t.v.vt, VT_BSTR);
        // The text comes back exactly as it was inserted. MAX still picks the later time, because
        // this notation sorts as text in the order of time.
        EXPECT_EQ(bstr(t.v), u"2024-01-03 00:00:00");
    } else {
        ASSERT_EQ(t.v.vt, VT_DATE);
        // 2024-01-03 is day 45294 and midnight adds no fraction, so the comparison can be exact.
        EXPECT_EQ(t.v.date, 45294.0);
    }
}

TEST(Recordset, PostgreSqlNumericsBeyondADecimal) {
    PgCluster& pg = PgCluster::shared();
    // The macro skips or fails by returning from the function it stands in, so it has to be used
    // in the test body itself.
    VODID_REQUIRE_PG(pg);
    ConnectionPtr c = Connection::Create();
    c->Open(pg.connectionString());
    RecordsetPtr rs = Recordset::Create();
    // 300 fraction digits are rounded to what a decimal holds ...
    rs->Open(u"SELECT round(1::numeric / 3, 300) AS third", c);
    Value third;
    rs->GetFields().GetItem(0).GetValue(&third.v);
    ASSERT_EQ(third.v.vt, VT_DECIMAL);
    double d = 0;
    // A DECIMAL keeps up to 28 digits after the point, more than a double can hold, so the rounded
    // third still equals 1.0 / 3 within the few last bits that EXPECT_DOUBLE_EQ allows.
    ASSERT_EQ(VarR8FromDec(&third.v.decVal, &d), S_OK);
    EXPECT_DOUBLE_EQ(d, 1.0 / 3);
    // ... but a number beyond its range is an error, not a wrong value.
    rs = Recordset::Create();
    // A DECIMAL ends just below 7.93 times 10 to the 28th, far short of 10 to the 200th. The
    // statement itself is valid for the server, so the failure comes from converting the value.
    EXPECT_EQ(thrownCode([&] { rs->Open(u"SELECT 10::numeric ^ 200 AS big", c); }), DB_E_DATAOVERFLOW);
    // An error found while converting a value also goes into the connection's list, so callers
    // find it in the same place as the server's errors.
    EXPECT_EQ(c->GetErrors().GetItem(0).GetNumber(), DB_E_DATAOVERFLOW);
}
