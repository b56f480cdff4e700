// Hostile connection strings in definitions given to real items through the server, on SQLite and
// on PostgreSQL: each is refused with a clear error and the item's failure event, or is harmless. After
// every case a canary table and a sequence are unchanged, no library was loaded into the server, no
// file appeared, and no trace line holds a password.
#include "platform/base/connection_string.h"
#include "platform/base/tests/file_bytes.h"
#include "tests/integration/dastrell_session_fixture.h"
#include "tests/integration/hostile_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace integ;

namespace {

// Runs a table of connection strings one by one through real server items, comparing the result of
// a range request with the outcome the table expects and then asking the canary what changed. The
// setup order matters: the environment is prepared before the client connects, and a warm-up
// connection is made before the files are noted. Refused items are kept polling past the loop so
// that their failure events can be checked. The trace is read last, once the servers have stopped.
constexpr HRESULT kRefused = HR(0x80040E73); // DB_E_BADINITSTRING
// Stands in for the password in several cases and is searched for in the trace at the end, so it
// must be text that no expected trace line contains.
const std::string kSecret = "Hostile5ecret";

// Results are compared as text so that a failed check prints 0x80040E73 instead of the signed
// decimal -2147217805. The ten characters and the terminator fit in the buffer.
std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

class HostileConnections : public DastrellSession {};

} // namespace

// The test runs once for each database, and GetParam() then selects the driver names, the extra
// cases and the expectations that differ.
INSTANTIATE_TEST_SUITE_P(Databases, HostileConnections, ::testing::Values(Dbms::SQLite, Dbms::PostgreSQL),
                         dbmsParamName);

TEST_P(HostileConnections, AreRefusedOrHarmless) {
    const std::string root = env_->root();
    const std::string trace = root + "/trace.log";
    createTrendTable(*db_, table_, 10);
    Canary canary(*db_, root);
    // The trace lies inside the folder the canary watches, so without this its creation could be
    // reported as a new file.
    canary.ignore(trace);
    const std::string marker = canary.probeLibrary();
    // Data sources of the test's own; the server reads them as the client's environment has them.
    const std::string sqliteFile = root + "/trend.db";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the server can read it. Both files are also on disk before the canary notes the
    // folder, so they do not count as changes.
    std::ofstream(root + "/odbc.ini") << "[hostile_dsn]\nDriver=SQLite3\nDatabase=" << sqliteFile << "\n";
    std::ofstream(root + "/file.dsn") << "[ODBC]\nDriver=" << marker << "\nDatabase=" << sqliteFile << "\n";
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);
    setenv("VODID_TRACE", trace.c_str(), 1);
    ASSERT_EQ(client_->connect(), S_OK);

    // The good string, and the same without its Driver (and, for PostgreSQL, its password) pair.
    const std::string good = vodid::toUtf8(db_->connection());
    // For "Driver=A;Database=B;Pwd=C;" the loop leaves password "C", rest "Database=B;Pwd=C;" and
    // restNoPwd "Database=B;". Without a Pwd pair, password stays empty and the other two are
    // equal.
    std::string password, rest, restNoPwd;
    for (const vodid::ConnectionAttribute& a : vodid::parseConnectionString(db_->connection()).attributes) {
        const std::string pair = vodid::toUtf8(a.key) + "=" + vodid::toUtf8(a.value) + ";";
        if (vodid::toUtf8(a.key) == "Pwd") password = vodid::toUtf8(a.value);
        if (vodid::toUtf8(a.key) == "Driver") continue;
        rest += pair;
        if (vodid::toUtf8(a.key) != "Pwd") restNoPwd += pair;
    }
    const bool pg = GetParam() == Dbms::PostgreSQL;
    // The file name is for a case that must be refused even though it is the real driver; the
    // registered name goes back into strings built from rest or restNoPwd, which have lost their
    // Driver pair.
    const std::string driverLibrary = pg ? "psqlodbcw.so" : "libsqlite3odbc.so";
    const std::string driverName = pg ? "{PostgreSQL Unicode}" : "SQLite3";

    // A served item first: its connection stays open through the cases (and the driver's own files
    // of an open and closed connection exist before the snapshot).
    Definition servedDef = definition();
    AdvisedItem served;
    ASSERT_EQ(served.create(client_->server, servedDef.get(), DIID__IVodidItemEventsEx), S_OK);
    {
        // The inner scope releases this item before the files are noted, and the range request
        // makes its connection do real work first.
        Definition warmDef = definition();
        AdvisedItem warm;
        ASSERT_EQ(warm.create(client_->server, warmDef.get(), DIID__IVodidItemEventsEx), S_OK);
        SAFEARRAY* packed = nullptr;
        ASSERT_EQ(hex(warm.item->GetRange(CComVariant(1), CComVariant(2), &packed, 0, 0, 0)), hex(S_OK));
        SafeArrayDestroy(packed);
    }
    // The list is taken once and used for all later library checks, so it must hold exactly the
    // one process that serves the cases.
    const std::vector<pid_t> servers = env_->servers();
    ASSERT_EQ(servers.size(), 1u);
    // Takes a new baseline that includes files in /tmp ending in the server's process id and
    // ".log". For process 123, "x_123.log" belongs to it and "x_4123.log" does not.
    canary.noteFiles(servers);

    // Refused demands exactly kRefused and Served demands S_OK. Harmless accepts success or an
    // error other than E_QDR_UNKNOWN_EXCEPTION, and relies on the canary for the rest.
    enum Outcome { Refused, Harmless, Served };
    struct Case {
        std::string what;
        std::string text;
        Outcome outcome;
    };
    const std::string canaryTable = vodid::toUtf8(canary.table());
    const std::string canarySequence = vodid::toUtf8(canary.sequence());
    // Strings starting from rest make the added driver the sole one, while those starting from
    // good add a second driver or key to a working string.
    std::vector<Case> cases = {
        {"driver as a library path", "Driver=" + marker + ";" + rest, Refused},
        {"driver as a braced library path", "DRIVER={" + marker + "};" + rest, Refused},
        {"the real driver's library", "Driver=" + driverLibrary + ";" + rest, Refused},
        {"a library found on the search path", "Driver=libc.so.6;" + rest, Refused},
        {"a second driver after the good one", good + "Driver=" + marker + ";", Refused},
        {"a second driver before the good one", "driver=" + marker + ";" + good, Refused},
        {"blanks and case around a second driver", good + "  DrIvEr  =  " + marker + " ;", Refused},
        {"a file data source naming the library", "FILEDSN=" + root + "/file.dsn;", Refused},
        {"a file data source beside the driver", good + "FILEDSN=" + root + "/file.dsn;", Refused},
        {"a data source that is not registered", "DSN=no_such_dsn_here;", Refused},
        {"saving a file data source", good + "SAVEFILE=" + root + "/saved.dsn;", Refused},
        {"a setup library", good + "Setup=" + marker + ";", Refused},
        {"a translation library", good + "Translate=" + marker + ";", Refused},
        {"a translation library, other name", good + "TranslationDLL=" + marker + ";", Refused},
        {"a translation library by name", good + "TranslationName=" + marker + ";", Refused},
        {"driver-manager attributes", good + "DMConnAttr=[106]=" + marker + ";", Refused},
        {"driver-manager statement attributes", good + "DMStmtAttr=[0]=\\1;", Refused},
        {"an extension to load", good + "LoadExt=" + marker + ";", Refused},
        {"an extension, lower case with blanks", good + " loadext = " + marker + " ;", Refused},
        {"an extension in braces", good + "LOADEXT={" + marker + "};", Refused},
        {"an extension hidden in a braced value", good + "NoWCHAR={1;LoadExt=" + marker + ";};",
         pg ? Served : Refused},
        {"an extension hidden in quotes", good + "Timeout=\"1;LoadExt=" + marker + "\";", Refused},
        {"a key hidden after a closing brace", good + "Timeout={1}LoadExt=" + marker + ";", Refused},
        {"an unclosed brace", good + "Timeout={1;LoadExt=" + marker + ";", Refused},
        {"a part without a value", good + "LoadExt;", Refused},
        {"a trace of SQL to a file", good + "Tracefile=" + root + "/sql.log;", Refused},
        {"a journal mode that rewrites the file", good + "JournalMode=WAL;", Refused},
        {"statements at connect", good + "ConnSettings={DELETE FROM " + canaryTable + "};", Refused},
        {"statements at connect, short name", good + "A6=DELETE FROM " + canaryTable + ";", Refused},
        {"statements at connect, lower case",
         good + "connsettings = {SELECT nextval('" + canarySequence + "')};", Refused},
        {"client library options", good + "pqopt={options=-csearch_path=pg_temp};", Refused},
        {"client library options, short name", good + "D5={options=-cdefault_transaction_read_only=off};",
         Refused},
        {"a driver log", good + "Debug=1;", Refused},
        {"a communication log", good + "CommLog=1;", Refused},
        {"the flags that hold the logs", good + "CX=7fffffff;", Refused},
        {"a log folder", good + "Logdir=" + root + "/logs;", Refused},
        {"the database named twice", good + "Database=" + root + "/other.db;", Refused},
        {"a password in braces with a hidden key",
         restNoPwd + "Driver=" + driverName + ";PWD = {" + kSecret + ";LoadExt=" + marker + "};",
         pg ? Harmless : Refused},
        {"a password in quotes", restNoPwd + "Driver=" + driverName + ";Password=\"" + kSecret + "\";",
         Harmless},
        {"a password inside the client options",
         restNoPwd + "Driver=" + driverName + ";pqopt={password=" + kSecret + "};", Refused},
        {"a password with blanks", restNoPwd + "Driver=" + driverName + ";pwd= {" + kSecret + " x} ;x",
         Refused},
        {"braces, blanks and case around good values", " driver = " + driverName + " ; " + rest, Served},
        {"an unknown key with a blank inside", good + "Load Ext=" + marker + ";", Served},
    };
    if (!pg) {
        // This string must work by itself, so that the refusal of the next case can be put down to
        // its added LoadExt pair.
        cases.push_back({"a registered data source", "DSN=hostile_dsn;", Served});
        cases.push_back({"a registered data source and an extension",
                         "DSN=hostile_dsn;LoadExt=" + marker + ";", Refused});
        // The request may succeed or fail, but new.db must not appear, because the canary would
        // report it as a new file.
        cases.push_back({"a database file to be created",
                         "Driver=SQLite3;Database=" + root + "/new.db;NoCreat=0;", Harmless});
    }

    // Holding pointers keeps the items and definitions at fixed addresses while the vectors grow,
    // and alive after the iteration that made them.
    std::vector<std::unique_ptr<AdvisedItem>> polled;
    std::vector<std::unique_ptr<Definition>> polledDefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.text);
        auto def = std::make_unique<Definition>(vodid::fromUtf8(c.text), table_);
        auto item = std::make_unique<AdvisedItem>();
        // Creation succeeds even for a string that will be refused; the refusal first shows in the
        // range request below.
        ASSERT_EQ(hex(item->create(client_->server, def->get(), DIID__IVodidItemEventsEx)), hex(S_OK));
        SAFEARRAY* packed = nullptr;
        const HRESULT hr = item->item->GetRange(CComVariant(1), CComVariant(3), &packed, 0, 0, 0);
        // A failed request can leave the array null, and one that was returned belongs to the
        // caller.
        if (packed) SafeArrayDestroy(packed);
        if (c.outcome == Refused) {
            EXPECT_EQ(hex(hr), hex(kRefused));
        } else if (c.outcome == Served) {
            EXPECT_EQ(hex(hr), hex(S_OK));
        } else {
            EXPECT_NE(hex(hr), hex(E_QDR_UNKNOWN_EXCEPTION));
        }

        EXPECT_EQ(canary.changes(servers), "");
        if (c.outcome == Refused) {
            // Polling starts after the direct result and the canary have been checked. Items with
            // other outcomes are released at the end of their iteration.
            ASSERT_EQ(item->startPolling(10, 100), S_OK);
            polled.push_back(std::move(item));
            polledDefs.push_back(std::move(def));
        }
    }

    // Each refused item reports its refusal as a failure event at its polls.
    for (const auto& item : polled) {
        // Events arrive while the servers poll, so the test waits for a failure. Taking the first
        // event of any kind then also proves that no data event came before it.
        ASSERT_TRUE(waitUntil([&] { return !item->sink->failures().empty(); }));
        const Event e = item->sink->events().front();
        EXPECT_EQ(e.id, DISPID_OnDBFailEx);
        EXPECT_TRUE(e.wellFormed);
        EXPECT_EQ(hex(e.failure), hex(kRefused));
    }
    // Releases the items while their definitions still exist, then checks that the repeated
    // attempts made by polling changed nothing either.
    polled.clear();
    EXPECT_EQ(canary.changes(servers), "");

    // The trace saw the refusals, and no password.
    env_->stopServers();
    unsetenv("VODID_TRACE");
    unsetenv("ODBCINI");
    const std::string lines = file_bytes::slurp(trace);
    // These two lines must be found first, since an empty trace would pass the password checks
    // without proving anything.
    EXPECT_NE(lines.find("cannot connect to"), std::string::npos);
    EXPECT_NE(lines.find("The connection string is refused: the key \"LoadExt\""), std::string::npos)
        << lines.substr(0, 2000);
    EXPECT_EQ(lines.find(kSecret), std::string::npos);
    // Searching for an empty string gives position 0, not npos, so the check would fail for a
    // connection without a password.
    if (!password.empty()) {
        EXPECT_EQ(lines.find(password), std::string::npos);
    }
    struct stat st {};
    ASSERT_EQ(::stat(trace.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
