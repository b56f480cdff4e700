#include "platform/db/command.h"
#include "platform/base/time_convert.h"
#include "platform/com/com_variant.h"
#include "platform/db/tests/db_fixture.h"

#include <cstdio>
#include <unistd.h>

using namespace vodid::db;
using namespace vodid::db::testing;

namespace {

LONG countOf(const RecordsetPtr& rs) {
    return rs->GetState() == adStateOpen ? rs->GetRecordCount() : -1;
}

CommandPtr preparedCommand(const ConnectionPtr& conn, const std::string& sql) {
    CommandPtr c = Command::Create();
    c->PutActiveConnection(conn);
    c->PutCommandText(u16(sql));
    c->PutPrepared(true);
    return c;
}

} // namespace

// A prepared command is prepared once and then sees the table as it is at each run.
TEST_P(DbTest, PreparedCommandRunsAgainWithoutPreparingAndSeesNewRows) {
    exec("CREATE TABLE h (id INTEGER)");
    CommandPtr c = preparedCommand(conn, "SELECT id FROM h ORDER BY id");
    for (int i = 1; i <= 3; ++i) {
        exec("INSERT INTO h VALUES (" + std::to_string(i) + ")");
        RecordsetPtr rs = Recordset::Create();
        rs->Open(c);
        ASSERT_EQ(countOf(rs), i);
        rs->MoveLast();
        VARIANT v;
        VariantInit(&v);
        rs->GetFields().GetItem(u"id").GetValue(&v);
        EXPECT_EQ(v.lVal, i);
    }
    EXPECT_EQ(c->prepareCount(), 1);
    // Another text is prepared anew; a command that is not prepared never prepares.
    c->PutCommandText(u"SELECT id FROM h WHERE id > 1");
    EXPECT_EQ(countOf(c->Execute()), 2);
    EXPECT_EQ(c->prepareCount(), 2);
    CommandPtr direct = Command::Create();
    direct->PutActiveConnection(conn);
    direct->PutCommandText(u"h");
    direct->PutCommandType(adCmdTable);
    EXPECT_EQ(countOf(direct->Execute()), 3);
    EXPECT_EQ(direct->prepareCount(), 0);
    // A statement without rows leaves the recordset closed and counts what it changed.
    CommandPtr insert = preparedCommand(conn, "INSERT INTO h VALUES (9)");
    LONG affected = 0;
    EXPECT_EQ(insert->Execute(&affected)->GetState(), adStateClosed);
    EXPECT_EQ(affected, 1);
    // Errors are those of the statement; without a connection the command cannot run.
    EXPECT_EQ(thrownCode([&] { preparedCommand(conn, "SELECT nope FROM h")->Execute(); }),
              DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(thrownCode([&] { Command::Create()->Execute(); }), adErrInvalidConnection);
}

// The connection lost and opened again: the command's statement went with the old link and is
// prepared on the new one.
TEST_P(DbTest, PreparedCommandIsPreparedAgainAfterTheLinkComesBack) {
    exec("CREATE TABLE h (id INTEGER)");
    exec("INSERT INTO h VALUES (1)");
    CommandPtr c = preparedCommand(conn, "SELECT id FROM h");
    EXPECT_EQ(countOf(c->Execute()), 1);
    if (isSqlite()) {
        ASSERT_EQ(std::rename(dbFile.c_str(), (dbFile + ".away").c_str()), 0);
    } else {
        PgCluster::shared().stopServer();
    }
    EXPECT_EQ(thrownCode([&] { c->Execute(); }), E_FAIL);
    conn->Close();
    EXPECT_EQ(thrownCode([&] { c->Execute(); }), adErrInvalidConnection);
    if (isSqlite()) {
        ASSERT_EQ(std::rename((dbFile + ".away").c_str(), dbFile.c_str()), 0);
    } else {
        ASSERT_TRUE(PgCluster::shared().startServer());
    }
    conn->Open(connectionString);
    exec("INSERT INTO h VALUES (2)");
    EXPECT_EQ(countOf(c->Execute()), 2);
    EXPECT_EQ(c->prepareCount(), 2);
    EXPECT_EQ(countOf(c->Execute()), 2);
    EXPECT_EQ(c->prepareCount(), 2);
}

// Every way a SQLite file can leave its path under an open connection is a lost link at the next
// statement, also after many statements that found it in place.
TEST(Command, SqliteFileThatLeavesItsPathIsALostLink) {
    VODID_REQUIRE_SQLITE();
    struct Case {
        const char* name;
        void (*leave)(const std::string& file, const std::string& other);
    };
    const Case cases[] = {
        {"removed", [](const std::string& f, const std::string&) { ASSERT_EQ(::unlink(f.c_str()), 0); }},
        {"renamed away",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(std::rename(f.c_str(), (f + ".x").c_str()), 0);
         }},
        {"replaced",
         [](const std::string& f, const std::string& o) { ASSERT_EQ(std::rename(o.c_str(), f.c_str()), 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFolder folder{"vodid-db"};
        const std::string file = folder.path() + "/a.db", other = folder.path() + "/b.db";
        for (const std::string& f : {file, other}) {
            ConnectionPtr w = Connection::Create();
            w->Open(sqliteConnectionString(f));
            w->Execute(u"CREATE TABLE h (id INTEGER)");
        }
        ConnectionPtr c = Connection::Create();
        c->Open(sqliteConnectionString(file));
        CommandPtr command = preparedCommand(c, "SELECT id FROM h");
        // Touching the file's times and contents is no change of its path.
        c->Execute(u"SELECT 1");
        ConnectionPtr writer = Connection::Create();
        writer->Open(sqliteConnectionString(file));
        writer->Execute(u"INSERT INTO h VALUES (1)");
        writer->Close();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(countOf(command->Execute()), 1);
        k.leave(file, other);
        EXPECT_EQ(thrownCode([&] { command->Execute(); }), E_FAIL);
        EXPECT_EQ(thrownCode([&] { c->Execute(u"SELECT 1"); }), E_FAIL); // and stays so
    }
}

// A result far larger than one fetch's rows, with NULLs and every fixed-size kind, reads back cell for
// cell as the database holds it, however the rows came over.
TEST_P(DbTest, LargeResultsOfFixedSizeColumnsReadBackCellForCell) {
    constexpr int kRows = 10000;
    exec("CREATE TABLE h (id INTEGER, big BIGINT, r DOUBLE PRECISION, f REAL, ts TIMESTAMP, b " +
         std::string(isSqlite() ? "BIT" : "SMALLINT") + ")");
    exec(isSqlite()
             ? "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000) "
               "INSERT INTO h SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE x * 5000000000 END, "
               "CASE WHEN x % 11 = 0 THEN NULL ELSE x * 0.25 END, x * 0.5, "
               "CASE WHEN x % 13 = 0 THEN NULL ELSE datetime(1700000000 + x, 'unixepoch') END, "
               "x % 2 FROM n"
             : "INSERT INTO h SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE x * 5000000000 END, "
               "CASE WHEN x % 11 = 0 THEN NULL ELSE x * 0.25 END, x * 0.5, "
               "CASE WHEN x % 13 = 0 THEN NULL ELSE to_timestamp(1700000000 + x) AT TIME ZONE 'UTC' END, "
               "x % 2 FROM generate_series(1, 10000) AS x");
    RecordsetPtr rs = query("SELECT id, big, r, f, ts, b FROM h ORDER BY id");
    ASSERT_EQ(rs->GetRecordCount(), kRows);
    const Fields& f = rs->GetFields();
    const DATE base = 25569.0 + 1700000000.0 / 86400.0; // 1970-01-01 as a DATE, plus the seconds
    int x = 1;
    for (; !rs->IsEOF(); rs->MoveNext(), ++x) {
        struct Cells {
            VARIANT v[6];
            Cells() {
                for (VARIANT& c : v)
                    VariantInit(&c);
            }
            ~Cells() {
                for (VARIANT& c : v)
                    VariantClear(&c);
            }
        } cells;
        VARIANT* v = cells.v;
        for (int i = 0; i < 6; ++i)
            f.GetItem(i).GetValue(&v[i]);
        ASSERT_EQ(v[0].lVal, x);
        if (x % 7 == 0)
            ASSERT_EQ(v[1].vt, VT_NULL) << x;
        else
            ASSERT_EQ(v[1].llVal, x * 5000000000LL) << x;
        if (x % 11 == 0)
            ASSERT_EQ(v[2].vt, VT_NULL) << x;
        else
            ASSERT_EQ(v[2].dblVal, x * 0.25) << x;
        ASSERT_EQ(v[3].vt == VT_R4 ? double(v[3].fltVal) : v[3].dblVal, x * 0.5) << x;
        if (x % 13 == 0)
            ASSERT_EQ(v[4].vt, VT_NULL) << x;
        else
            ASSERT_NEAR(v[4].date, base + x / 86400.0, 1e-9) << x;
        if (isSqlite()) {
            ASSERT_EQ(v[5].vt, VT_BOOL);
            ASSERT_EQ(v[5].boolVal, x % 2 ? VARIANT_TRUE : VARIANT_FALSE) << x;
        } else {
            ASSERT_EQ(v[5].iVal, x % 2) << x;
        }
    }
    EXPECT_EQ(x, kRows + 1);
}

// Values bound to a prepared command's markers change at every run without preparing it again, travel
// as data (a quote or a character outside the BMP is no SQL), and arrive as the column's type; NULL
// matches nothing and a value its type cannot take is refused.
TEST_P(DbTest, ParametersBindNewValuesToOnePreparedStatement) {
    exec("CREATE TABLE h (id INTEGER, big BIGINT, r DOUBLE PRECISION, t VARCHAR(40), ts TIMESTAMP)");
    exec("INSERT INTO h VALUES (1, 5000000001, 0.5, 'it''s', '2026-01-01 00:00:01.000'), "
         "(2, 5000000002, 1.5, 'x\xF0\x9F\x98\x80', '2026-01-01 00:00:02.500')");
    SYSTEMTIME st{2026, 1, 4, 1, 0, 0, 2, 600};
    CComVariant date;
    date.vt = VT_DATE;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &date.date));
    // SQLite keeps times as text and compares them so.
    const bool sqlite = isSqlite();
    struct Case {
        const char* where;
        DataTypeEnum type;
        CComVariant first, second; // selecting id 1, then id 2
    };
    const Case cases[] = {
        {"id = ?", adInteger, CComVariant(1), CComVariant(u"2")},
        {"big = ?", adBigInt, CComVariant(LONGLONG(5000000001)), CComVariant(LONGLONG(5000000002))},
        {"r = ?", adDouble, CComVariant(0.5), CComVariant(1.5)},
        {"t = ?", adVarWChar, CComVariant(u"it's"), CComVariant(u"x\U0001F600")},
        {"ts < ?", sqlite ? adVarWChar : adDBTimeStamp, CComVariant(u"2026-01-01 00:00:01.500"),
         sqlite ? CComVariant(u"2026-01-01 00:00:02.600") : date},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        CommandPtr c = preparedCommand(conn, std::string("SELECT MAX(id) AS m FROM h WHERE ") + k.where);
        c->GetParameters().Append(Command::CreateParameter(k.type, k.first));
        auto selected = [&] {
            CComVariant m;
            c->Execute()->GetFields().GetItem(u"m").GetValue(&m);
            return m;
        };
        EXPECT_EQ(selected(), CComVariant(1));
        c->GetParameters().GetItem(0).PutValue(k.second);
        EXPECT_EQ(selected(), CComVariant(2));
        EXPECT_EQ(c->prepareCount(), 1);
        c->GetParameters().GetItem(0).PutValue(CComVariant());
        EXPECT_EQ(selected().vt, VT_NULL);
    }
    // Run directly, too; text that is no number is refused for a number.
    CommandPtr direct = Command::Create();
    direct->PutActiveConnection(conn);
    direct->PutCommandText(u"SELECT id FROM h WHERE id > ?");
    direct->GetParameters().Append(Command::CreateParameter(adInteger, CComVariant(1)));
    EXPECT_EQ(countOf(direct->Execute()), 1);
    EXPECT_EQ(direct->prepareCount(), 0);
    direct->GetParameters().GetItem(0).PutValue(CComVariant(u"1; DROP TABLE h"));
    EXPECT_EQ(thrownCode([&] { direct->Execute(); }), DB_E_CANTCONVERTVALUE);
    EXPECT_EQ(countOf(query("SELECT id FROM h")), 2);
}
