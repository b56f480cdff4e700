// Connection strings from outside the program: what is refused and what is opened, against the drivers
// registered here; and SQLite connections that cannot load extensions.
#include "platform/db/connection_string_check.h"
#include "platform/db/tests/db_fixture.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace vodid::db;
using namespace vodid::db::testing;

namespace {

// The build passes the path of the marker library in through this macro. The tests put it into
// connection strings and SQL as the thing that must not get loaded.
const std::string kMarker = VODID_MARKER_LIBRARY;

// Loading is judged by a file named like the library plus ".loaded". The tests here don't delete
// that file, so it has to be absent before they start, or their checks would fail without a load.
bool markerLoaded() {
    struct stat st {};
    return ::stat((kMarker + ".loaded").c_str(), &st) == 0;
}

} // namespace

// These strings are only checked, not opened, so the paths and servers in them need not exist.
TEST(ConnectionStringCheck, RefusesWhatLoadsCodeRunsStatementsOrWritesFiles) {
    VODID_REQUIRE_SQLITE();
    // Both prefixes end in a semicolon, so a case can append its one offending pair directly and
    // the refusal can be traced to that pair.
    const std::string sqlite = "Driver=SQLite3;Database=/tmp/x.db;";
    const std::string pg = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Database=postgres;";
    struct Case {
        std::string text;
        const char* refusalNames; // a part the refusal must hold
    };
    // The brace and quote cases differ on purpose. In NoWCHAR={1;LoadExt=...;} the braces make one
    // value, but a reader that ignores braces would find a LoadExt key inside, so the refusal
    // speaks of a split. Double quotes do not group: Timeout="1;LoadExt=..." ends at the semicolon
    // and LoadExt counts as a key of its own. The three LoadExt spellings show that case and
    // surrounding blanks do not matter, and that the refusal repeats the key as the caller wrote
    // it.
    const Case cases[] = {
        {"Driver=" + kMarker + ";Database=/tmp/x.db", "not one registered"},
        {"DRIVER={" + kMarker + "}", "not one registered"},
        {"Driver=libsqlite3odbc.so;Database=/tmp/x.db", "not one registered"},
        {"Driver=NoSuchDriver", "not one registered"},
        {"DSN=no_such_data_source", "data source is not one registered"},
        {"Database=/tmp/x.db", "neither a driver nor a data source"},
        {"FILEDSN=/tmp/x.dsn", "FILEDSN"},
        {sqlite + "SAVEFILE=/tmp/x.dsn", "SAVEFILE"},
        {sqlite + "LoadExt=" + kMarker, "LoadExt"},
        {sqlite + " loadext = " + kMarker, "loadext"},
        {sqlite + "LOADEXT={" + kMarker + "}", "LOADEXT"},
        {sqlite + "NoWCHAR={1;LoadExt=" + kMarker + ";}", "split"},
        {sqlite + "Timeout=\"1;LoadExt=" + kMarker + "\"", "LoadExt"},
        {sqlite + "Tracefile=/tmp/trace.log", "Tracefile"},
        {sqlite + "JournalMode=WAL", "JournalMode"},
        {sqlite + "Setup=" + kMarker, "Setup"},
        {sqlite + "Translate=" + kMarker, "Translate"},
        {sqlite + "TranslationDLL=" + kMarker, "TranslationDLL"},
        {sqlite + "DMConnAttr=[106]=" + kMarker, "DMConnAttr"},
        {sqlite + "Driver=" + kMarker, "more than once"},
        {"Driver=SQLite3;driver=SQLite3;Database=/tmp/x.db", "more than once"},
        {sqlite + "Database=/tmp/y.db", "more than once"},
        {sqlite + "Database={x}y", "text follows"},
        {sqlite + "NoWCHAR={1", "not closed"},
        {pg + "ConnSettings={DROP TABLE t}", "ConnSettings"},
        {pg + "A6=DROP TABLE t", "A6"},
        {pg + "pqopt={options=-csearch_path=evil}", "pqopt"},
        {pg + "D5={options=-csearch_path=evil}", "D5"},
        {pg + "Debug=1", "Debug"},
        {pg + "CommLog=1", "CommLog"},
        {pg + "CX=7fffffff", "CX"},
    };
    for (const Case& c : cases) {
        CheckedConnectionString checked = checkConnectionString(u16(c.text));
        // Only a fragment is compared, so the wording around it may change, but the reason or the
        // offending key must stay in the message.
        EXPECT_NE(u8(checked.refusal).find(c.refusalNames), std::string::npos)
            << c.text << " -> \"" << u8(checked.refusal) << "\"";
        // A refused string yields no pairs at all, so a caller that overlooks the refusal has
        // nothing to open.
        EXPECT_TRUE(checked.attributes.empty()) << c.text;
    }
}

// Accepted strings are compared after being composed again from the parsed pairs, because that
// text, not the caller's, is what gets opened.
TEST(ConnectionStringCheck, OpensTheCheckedPairsWithTheRegisteredDriverName) {
    VODID_REQUIRE_SQLITE();
    struct Case {
        const char* text;
        DriverFamily family;
        const char* opened;
    };
    // In the first case "driver" becomes "Driver", "{sqlite3}" becomes the registered spelling
    // "SQLite3", and the blanks around keys and values go. The path loses its braces, since a
    // blank inside a value needs none. In the second, "Load Ext" with a blank inside is a
    // different key from LoadExt and passes through unchanged.
    std::vector<Case> cases = {
        {" driver = {sqlite3} ; Database = {/tmp/a b.db} ;", DriverFamily::SQLite,
         "Driver=SQLite3;Database=/tmp/a b.db;"},
        {"Driver=SQLite3;Database=/tmp/a.db;Timeout=100;Load Ext=x", DriverFamily::SQLite,
         "Driver=SQLite3;Database=/tmp/a.db;Timeout=100;Load Ext=x;"},
    };
    // Within braces "}}" stands for one "}", so the password here is a;b}c. Its semicolon and
    // brace force the composed string to brace it and double the "}" again. Without that the
    // password would end at the semicolon.
    if (odbcDriverInstalled("PostgreSQL Unicode"))
        cases.push_back({"Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd={a;b}}c};SSLmode=disable",
                         DriverFamily::PostgreSQL,
                         "Driver=PostgreSQL Unicode;Server=h;Uid=u;Pwd={a;b}}c};SSLmode=disable;"});
    for (const Case& c : cases) {
        CheckedConnectionString checked = checkConnectionString(u16(c.text));
        EXPECT_EQ(u8(checked.refusal), "") << c.text;
        EXPECT_EQ(checked.family, c.family) << c.text;
        EXPECT_EQ(u8(vodid::composeConnectionString(checked.attributes)), c.opened);
    }
}

// Items connect on threads of their own: checks made at the same time all find the registered drivers.
TEST(ConnectionStringCheck, ConcurrentChecksAllFindTheDriver) {
    VODID_REQUIRE_SQLITE();
    // The threads only count failures, 8 times 200 checks in all, and the one expectation runs
    // after the joins.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (!checkConnectionString(u"Driver=SQLite3;Database=/tmp/a.db;").refusal.empty()) ++refused;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 0);
}

// Refused before the driver manager sees the string: a clear error, nothing loaded, no file made.
TEST(ConnectionStringCheck, RestrictedOpenRefusesAndLoadsNothing) {
    VODID_REQUIRE_SQLITE();
    TempFolder folder;
    const std::string db = folder.path() + "/a.db";
    // Each string names a library or a file in the empty folder, so an open that got through would
    // leave a trace the checks below can find.
    const std::string cases[] = {
        "Driver=" + kMarker + ";Database=" + db,
        "Driver=SQLite3;Database=" + db + ";LoadExt=" + kMarker,
        "Driver=SQLite3;Database=" + db + ";NoWCHAR={1;LoadExt=" + kMarker + ";}",
        "Driver=SQLite3;Database=" + db + ";Tracefile=" + folder.path() + "/trace.log",
        "Driver=SQLite3;Database=" + db + ";SAVEFILE=" + folder.path() + "/saved.dsn",
    };
    for (const std::string& text : cases) {
        ConnectionPtr c = Connection::Create();
        // Restriction has to be set before Open, which is where the string is checked.
        c->PutRestricted(true);
        EXPECT_EQ(thrownCode([&] { c->Open(u16(text)); }), DB_E_BADINITSTRING) << text;
        EXPECT_EQ(c->GetState(), adStateClosed);
        ASSERT_EQ(c->GetErrors().GetCount(), 1);
        // rfind with position 0 matches only at the start, so a result of 0 means the description
        // begins with this prefix.
        EXPECT_EQ(
            u8(c->GetErrors().GetItem(0).GetDescription()).rfind("The connection string is refused: ", 0),
            0u);
        EXPECT_FALSE(markerLoaded()) << text;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // A read-only connection never creates the file, even when the string asks for it.
    ConnectionPtr c = Connection::Create();
    c->PutRestricted(true);
    c->PutMode(adModeRead);
    // NoCreat passes the string check: the code is E_FAIL, from the failed open, and not
    // DB_E_BADINITSTRING as for the refusals above.
    EXPECT_EQ(thrownCode([&] { c->Open(u16("Driver=SQLite3;Database=" + db + ";NoCreat=0")); }), E_FAIL);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The SQLite driver turns extension loading on for each connection; SQL still cannot load one.
TEST(ConnectionStringCheck, SqliteConnectionsCannotLoadExtensions) {
    VODID_REQUIRE_SQLITE();
    TempFolder folder;
    // The guard belongs to the SQLite library of the process, so it must hold for unrestricted
    // connections as well.
    for (bool restricted : {false, true}) {
        ConnectionPtr c = Connection::Create();
        c->PutRestricted(restricted);
        c->Open(sqliteConnectionString(folder.path() + "/a.db"));
        // The second form varies case, spacing and argument count. The authorizer compares just
        // the function's name, ignoring case, so both are denied.
        for (const char* sql :
             {"SELECT load_extension('%s')", "SELECT LOAD_EXTENSION ( '%s', 'sqlite3_extension_init')"}) {
            char text[1024];
            std::snprintf(text, sizeof text, sql, kMarker.c_str());
            EXPECT_EQ(thrownCode([&] { c->Execute(u16(text)); }), DB_E_ERRORSINCOMMAND) << text;
            // This text tells a denial by the authorizer from a load that was tried and failed,
            // which would raise an error too.
            EXPECT_NE(u8(c->GetErrors().GetItem(0).GetDescription()).find("not authorized"),
                      std::string::npos);
        }
        VARIANT v;
        VariantInit(&v);
        // Ordinary SQL must still run on the same connection after the denials.
        c->Execute(u"SELECT 1 + 1 AS N")->GetFields().GetItem(u"N").GetValue(&v);
        // The sum may arrive as a 32-bit or a 64-bit integer. Another type gives -1 and fails the
        // comparison.
        EXPECT_EQ(v.vt == VT_I4 ? v.lVal : v.vt == VT_I8 ? LONG(v.llVal) : -1, 2);
        VariantClear(&v);
        c->Close();
    }
    EXPECT_FALSE(markerLoaded());
}
