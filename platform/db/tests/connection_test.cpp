/*
 * Exercises a connection's life from open to close and reopen, its read-only mode, and the errors
 * it reports when opening fails. Tests on DbTest start with the open connection and fresh database
 * that the fixture's SetUp made, once for each backend. The plain tests build their own
 * connections, because they need an open that fails or settings made before it. Failures are
 * checked twice: by the code thrown, and by the error records the connection keeps afterwards.
 */
#include "platform/db/tests/db_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vodid::db;
using namespace vodid::db::testing;

// Supplies the backends for the DbTest suite. The DbTest cases in command_test.cpp have no
// instantiation of their own and rely on this one when linked into the same program; a second one
// there would run the cases twice.
INSTANTIATE_TEST_SUITE_P(Backends, DbTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(DbTest, OpenReportsTheDbmsAndCloses) {
    EXPECT_EQ(conn->GetState(), adStateOpen);
    const char16_t* expected = isSqlite() ? u"SQLite" : u"PostgreSQL";
    // Found the way callers search it: the first property whose name contains "DBMS Name".
    std::u16string dbms;
    for (const Property& p : conn->GetProperties())
        if (p.GetName().find(u"DBMS Name") != std::u16string::npos) {
            // The text is copied into dbms before VariantClear frees the BSTR that the variant
            // owns.
            VARIANT v;
            VariantInit(&v);
            p.GetValue(&v);
            ASSERT_EQ(v.vt, VT_BSTR);
            dbms = v.bstrVal;
            VariantClear(&v);
            break;
        }
    EXPECT_EQ(dbms, expected);
    // The lookup by name ignores case, unlike the search above.
    EXPECT_EQ(conn->GetProperties().GetItem(u"dbms name").text(), expected);
    EXPECT_EQ(conn->GetDialect(), isSqlite() ? Dialect::SQLite : Dialect::PostgreSQL);

    // A second Open throws but must leave the connection open, or the Close that follows would
    // throw as well.
    EXPECT_EQ(thrownCode([&] { conn->Open(connectionString); }), adErrObjectOpen);
    conn->Close();
    EXPECT_EQ(conn->GetState(), adStateClosed);
    // The properties describe the live link, so none remain after closing.
    EXPECT_EQ(conn->GetProperties().GetCount(), 0);
    EXPECT_EQ(thrownCode([&] { conn->Close(); }), adErrObjectClosed);
    EXPECT_EQ(thrownCode([&] { query("SELECT 1"); }), adErrInvalidConnection);
    conn->Open(connectionString); // reopens
    EXPECT_EQ(query("SELECT 1")->GetRecordCount(), 1);
}

TEST_P(DbTest, ReadOnlyConnectionsRefuseWrites) {
    exec("CREATE TABLE h (id INTEGER)");
    exec("INSERT INTO h VALUES (1)");
    // The mode is set before Open. This second connection reads the table the fixture's connection
    // wrote, which shows that the restriction belongs to the connection and not to the database.
    ConnectionPtr ro = Connection::Create();
    ro->PutMode(adModeRead);
    ro->Open(connectionString);
    RecordsetPtr rs = Recordset::Create();
    rs->Open(u"SELECT id FROM h", ro);
    EXPECT_EQ(rs->GetRecordCount(), 1);
    EXPECT_EQ(thrownCode([&] { ro->Execute(u"INSERT INTO h VALUES (2)"); }), DB_E_ERRORSINCOMMAND);
    EXPECT_GE(ro->GetErrors().GetCount(), 1);
    // Counted through the writable connection, so the row is known to be missing from the database
    // itself.
    EXPECT_EQ(query("SELECT id FROM h")->GetRecordCount(), 1);
}

TEST(Connection, ReadOnlySqliteNeverCreatesTheFile) {
    VODID_REQUIRE_SQLITE();
    TempFolder folder{"vodid-db"};
    const std::string file = folder.path() + "/missing.db";
    ConnectionPtr c = Connection::Create();
    c->PutMode(adModeRead);
    EXPECT_EQ(thrownCode([&] { c->Open(sqliteConnectionString(file)); }), E_FAIL);
    struct stat st {};
    // A nonzero result from stat means the path does not exist, so the failed open left no empty
    // database behind.
    EXPECT_NE(stat(file.c_str(), &st), 0);
    EXPECT_EQ(c->GetState(), adStateClosed);
}

TEST(Connection, BadConnectionStringsFailWithTheirDiagnostics) {
    VODID_REQUIRE_SQLITE();
    struct Case {
        const char* connectionString;
        HRESULT expected;
        const char* sqlState; // of the first record, "" when any
    };
    // "garbage" names neither driver nor data source, which the driver manager reports as IM002.
    // The missing folder is found by the driver instead, as the general error HY000. For the
    // unknown driver just the length of the state is checked.
    const Case cases[] = {
        {"garbage", E_FAIL, "IM002"},
        {"Driver=NoSuchDriver;Database=x;", E_FAIL, ""},
        {"Driver=SQLite3;Database=/nonexistent-folder/x.db;", E_FAIL, "HY000"},
    };
    for (const Case& c : cases) {
        ConnectionPtr conn = Connection::Create();
        // Caught by hand because thrownCode would drop the description, which is checked here too.
        try {
            conn->Open(u16(c.connectionString));
            ADD_FAILURE() << c.connectionString << " opened";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.expected) << c.connectionString;
            EXPECT_FALSE(e.Description().empty());
            ASSERT_GE(conn->GetErrors().GetCount(), 1) << c.connectionString;
            const Error& first = conn->GetErrors().GetItem(0);
            // The first record carries the same code as the exception, so a caller may read
            // either.
            EXPECT_EQ(first.GetNumber(), c.expected);
            EXPECT_EQ(first.GetSQLState().size(), 5u);
            if (*c.sqlState) {
                EXPECT_EQ(u8(first.GetSQLState()), c.sqlState) << c.connectionString;
            }
        }
        EXPECT_EQ(conn->GetState(), adStateClosed);
    }
}

TEST(Connection, PostgreSqlLoginsAndUnreachableServers) {
    PgCluster& pg = PgCluster::shared();
    VODID_REQUIRE_PG(pg);
    const std::string base = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Database=postgres;";
    const std::string port = "Port=" + std::to_string(pg.port()) + ";";

    ConnectionPtr c = Connection::Create();
    // A rejected login has its own code, apart from the E_FAIL of an unreachable server below, so
    // callers can tell the two cases apart.
    EXPECT_EQ(thrownCode([&] { c->Open(u16(base + port + "Uid=postgres;Pwd=wrong;")); }),
              DB_SEC_E_AUTH_FAILED);
    EXPECT_EQ(c->GetErrors().GetItem(0).GetNumber(), DB_SEC_E_AUTH_FAILED);
    // The password never appears in what the caller is told.
    for (const Error& e : c->GetErrors())
        EXPECT_EQ(e.GetDescription().find(u16(pg.password())), std::u16string::npos);

    // User and password given apart from the connection string.
    c->Open(u16(base + port), u"postgres", u16(pg.password()));
    // The same object opens after its failed attempt, so a failure leaves it reusable.
    EXPECT_EQ(c->GetState(), adStateOpen);
    c->Close();

    // No server listens on a port just taken from the free list and released.
    const int closedPort = [] {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in the address is still 0, which lets the system choose a free one; getsockname
        // then reads which. The socket never listens, and closing it leaves the port unused for
        // the attempt below.
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        close(s);
        return static_cast<int>(ntohs(a.sin_port));
    }();
    EXPECT_EQ(thrownCode([&] {
                  c->Open(u16(base + "Port=" + std::to_string(closedPort) + ";Uid=postgres;Pwd=x;"));
              }),
              E_FAIL);
    // SQLSTATE 08001 means that the client could not establish the connection.
    EXPECT_EQ(u8(c->GetErrors().GetItem(0).GetSQLState()), "08001");
}
