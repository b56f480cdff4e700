// Trend item costs on SQLite, with the item in this process (no call-layer marshalling):
//  PollWithoutNewRows      one poll that finds nothing new (CPU time per poll, with its empty event);
//  PollWithFilter          the same poll with a plant filter (stored part, marker, user part);
//  ParseFilter             reading that filter by the condition grammar once (what a changed
//                          definition costs; polls reuse the verdict);
//  RangeToArrays           1,000,000 rows into the four arrays (rows/s); BareOdbcFetch the same query
//                          fetched by a bare row-by-row ODBC loop in the same run for the ratio, and
//                          SqliteCApiFetch by SQLite's C interface as the physical reference;
//  PgRangeToArrays, PgBareOdbcFetch, PgLibpqFetch  the same on a throwaway PostgreSQL cluster, libpq
//                          (binary results, where its headers are installed) as the reference;
//  RangeWithDeadband       the same range reduced with a bucket of 1/2000 of its span;
//  PollingItems            50, 100, 250 and 500 items polling every second: CPU share and resident
//                          memory;
//  TimeKeyRangeSlice       a time-keyed table of 1,000,000 rows kept as text, with an index on its time:
//                          a range of 1,000 rows with its previous and next points (rows/s);
//  TimeKeyPollWithoutNewRows  one poll of that table that finds nothing new.
#include "bench/bench_smoke.h"
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/db/connection.h"
#include "platform/db/odbc_headers.h"
#include "platform/db/tests/pg_cluster.h"
#include "server/contract/dastrell_type_library.h"
#include "server/sql_condition.h"
#include "server/vodid_item.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#ifdef VODID_BENCH_LIBPQ
#include <arpa/inet.h>
#include <endian.h>
#include <libpq-fe.h>
#endif

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Rows in HIST and TIMED. The query text in kRangeQuery repeats the number as a literal, so the
// two have to change together or the ratios compare different ranges.
constexpr int kRows = 1'000'000;

class Fixture {
public:
    // The databases are built on the first call and shared by the benchmarks that follow, so the
    // fill falls outside their timed loops as long as get() is called before the loop starts.
    static Fixture& get() {
        static Fixture f;
        return f;
    }
    std::u16string connection;
    std::string odbcConnection;

private:
    Fixture() {
        // COM and the type library are set up before any item is created, and callers reach the
        // connection string only through get(), which keeps that order.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        dastrell::registerTypeLibrary();
        // The process id in the name keeps two runs at the same time from filling one file.
        std::string file =
            std::filesystem::temp_directory_path() / ("vodid-bench-" + std::to_string(getpid()) + ".db");
        odbcConnection = "Driver=SQLite3;Database=" + file + ";";
        connection = vodid::fromUtf8(odbcConnection);
        auto c = vodid::db::Connection::Create();
        c->Open(connection);
        c->Execute(u"CREATE TABLE HIST (ID INTEGER PRIMARY KEY, TS INTEGER, Q INTEGER, V REAL)");
        c->Execute(u"CREATE TABLE ONE (ID INTEGER PRIMARY KEY, TS INTEGER, Q INTEGER, V REAL)");
        // The only row has key 1, the same value poll() hands to SetMin, so a poll of ONE has
        // nothing newer to deliver.
        c->Execute(u"INSERT INTO ONE VALUES (1, 133485408000000000, 192, 1.0)");
        // The recursion stops once x reaches kRows, giving keys 1 to 1,000,000 without gaps. Times
        // step by 10,000,000 units of 100 ns, one second a row. Values run from 0 to 488 in steps
        // of 0.5 and wrap: row 976 holds 488, row 977 holds 0, row 978 holds 0.5.
        c->Execute(
            u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
            vodid::fromUtf8(std::to_string(kRows)) +
            u") INSERT INTO HIST SELECT x, 133485408000000000 + x * 10000000, 192, (x % 977) * 0.5 FROM n");
        // Times kept as ISO text, one a second from 2026-01-01 00:00:01 (UTC).
        c->Execute(u"CREATE TABLE TIMED (TS TIMESTAMP, Q INTEGER, V REAL)");
        // The added seconds are the row number, so row x lies x seconds after kTimedBase.
        // timedClientTime relies on this match to hit stored rows exactly. Text in this layout
        // sorts in time order, which lets comparisons and the index work on it.
        c->Execute(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                   vodid::fromUtf8(std::to_string(kRows)) +
                   u") INSERT INTO TIMED SELECT strftime('%Y-%m-%d %H:%M:%S', 1767225600 + x, 'unixepoch'), "
                   u"192, (x % 977) * 0.5 FROM n");
        // Created after the fill, so the index is built once instead of being updated for each of
        // the million inserts.
        c->Execute(u"CREATE INDEX IX_TIMED_TS ON TIMED (TS)");
        c->Close();
        file_ = file;
    }
    ~Fixture() { std::filesystem::remove(file_); }

public:
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// The text members borrow the caller's string and literals and are not allocated BSTRs: they carry
// no length prefix, must not be freed, and connection must outlive the result. Members not set
// here stay zero or null, which leaves AdditionalFilter empty unless poll() sets it.
SQuodra definition(const std::u16string& connection, const char16_t* table) {
    SQuodra d{};
    d.ConnectionString = const_cast<BSTR>(connection.c_str());
    d.TableName = const_cast<BSTR>(table);
    d.KeyField = const_cast<BSTR>(u"ID");
    d.TimeField = const_cast<BSTR>(u"TS");
    d.TimeConversionType = timeMSFileTime;
    d.IsGMTTime = 1;
    d.QualityField = const_cast<BSTR>(u"Q");
    d.ValueField = const_cast<BSTR>(u"V");
    return d;
}

// A sink that only counts.
class NullSink : public IDispatch {
public:
    // The pointer is stored first and set back to null by the comma expression when the interface
    // is not one of the three. No reference is counted, in keeping with the fixed counts below.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = this;
        return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
                       IsEqualIID(riid, DIID__IVodidItemEventsEx)
                   ? S_OK
                   : (*ppv = nullptr, E_NOINTERFACE);
    }
    // The sink lives on a benchmark's stack, so the counts are constants and Release never
    // deletes. Every user must therefore call Unadvise before the sink goes out of scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Every event counts as one, whatever its DISPID and arguments, so the sink adds next to
    // nothing to the measured time.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++events;
        return S_OK;
    }
    // Atomic because PollingItems shares one sink among all its items and reads the count while
    // they are polling.
    std::atomic<long> events{0};
};

// CreateInstance returns an object with a reference count of zero, so the AddRef makes the caller
// its owner, who must Release it. Callers keep def alive until then.
CComObject<CVodidItem>* newItem(SQuodra& def) {
    CComObject<CVodidItem>* item = nullptr;
    CComObject<CVodidItem>::CreateInstance(&item);
    item->AddRef();
    item->Initialize(&def);
    return item;
}

// The item is never started: SendNewSamples runs the poll directly on the benchmark's thread.
// Connecting the sink beforehand makes the cost of raising the event part of each poll.
void poll(benchmark::State& state, const char16_t* filter) {
    Fixture& f = Fixture::get();
    SQuodra def = definition(f.connection, u"ONE");
    // A null filter leaves the definition as definition() made it, which is the plain case of
    // PollWithoutNewRows.
    def.AdditionalFilter = const_cast<BSTR>(filter);
    CComObject<CVodidItem>* item = newItem(def);
    NullSink sink;
    IConnectionPoint* cp = nullptr;
    item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    item->SetMin(CComVariant(1), FALSE, FALSE);
    for (auto _ : state) {
        if (FAILED(item->SendNewSamples(1))) state.SkipWithError("poll failed");
    }
    // The sink is disconnected before the item is released, and both before the sink and def,
    // which are locals, disappear.
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}

void PollWithoutNewRows(benchmark::State& state) {
    poll(state, nullptr);
}
BENCHMARK(PollWithoutNewRows);

// The row of ONE (Q 192, V 1.0) meets every condition here, so the filter excludes nothing and the
// difference from PollWithoutNewRows is the cost of the filter itself.
constexpr char16_t kPlantFilter[] =
    u"Q >= 0 AND V BETWEEN -1000 AND 1000 /*UserFilter*/ AND (ABS(V) < 1e6 OR Q IN (0, 192))";

void PollWithFilter(benchmark::State& state) {
    poll(state, kPlantFilter);
}
BENCHMARK(PollWithFilter);

void ParseFilter(benchmark::State& state) {
    // This is a copy kept by hand, so a change to kPlantFilter has to be repeated here for the two
    // benchmarks to describe the same filter.
    const std::u16string filter =
        u"Q >= 0 AND V BETWEEN -1000 AND 1000   AND (ABS(V) < 1e6 OR Q IN (0, 192))"; // marker removed
    for (auto _ : state)
        benchmark::DoNotOptimize(dastrell::isSqlCondition(filter, vodid::db::Dialect::SQLite));
}
BENCHMARK(ParseFilter);

// deadband is a time width in units of 100 ns, and 0 asks for every row. Creating the item stays
// outside the loop, but the first iteration still includes whatever the item does only on its
// first request.
void range(benchmark::State& state, const std::u16string& connection, ULONGLONG deadband) {
    SQuodra def = definition(connection, u"HIST");
    CComObject<CVodidItem>* item = newItem(def);
    CComVariant x;
    x.vt = VT_UI8;
    x.ullVal = deadband;
    long long rows = 0;
    for (auto _ : state) {
        // Reset to null in every iteration, so the clean-up below frees only what this call
        // returned, even when the call fails halfway.
        SAFEARRAY *v = nullptr, *t = nullptr, *q = nullptr, *s = nullptr;
        HRESULT hr =
            item->GetRangeWithDeadband(CComVariant(1), CComVariant(kRows), x, &v, &t, &q, &s, 0, 0, 0);
        if (FAILED(hr) || !v) state.SkipWithError("range failed");
        // SkipWithError does not leave the body, so v is tested again before it is read. The count
        // is checked only without a deadband, because a reduced range returns fewer rows by
        // design.
        if (deadband == 0 && v && v->rgsabound[0].cElements != ULONG(kRows))
            state.SkipWithError("rows missing");
        // Counts the rows the range covers, not those returned, so the rate with a deadband stays
        // comparable with the full range.
        rows += kRows;
        for (SAFEARRAY* a : {v, t, q, s})
            if (a) SafeArrayDestroy(a);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    item->Release();
}

void RangeToArrays(benchmark::State& state) {
    range(state, Fixture::get().connection, 0);
}
BENCHMARK(RangeToArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

void RangeWithDeadband(benchmark::State& state) {
    // The span is 1,000,000 s, or 10^13 units; divided by 2000 that is 5 * 10^9 units, or 500 s.
    // With one row a second, each bucket covers 500 rows.
    range(state, Fixture::get().connection, ULONGLONG(kRows) * 10'000'000ull / 2000); // span / 2000
}
BENCHMARK(RangeWithDeadband)->Unit(benchmark::kMillisecond)->UseRealTime();

// The range request's query, as the item writes it.
constexpr char kRangeQuery[] =
    "SELECT  ID AS KEYFIELD, TS AS TIMEFIELD, Q AS QUALITYFIELD, V AS VALUEFIELD FROM "
    "HIST  WHERE ID >= 1 AND ID <= 1000000  ORDER BY ID DESC";

// The same query fetched by a bare row-by-row ODBC loop (all four columns bound).
void bareOdbcFetch(benchmark::State& state, const std::string& connection) {
    // Connecting happens once outside the loop, while the statement is allocated, executed and
    // freed in every iteration, so the time covers the whole query and not just the fetches.
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set on the environment before a connection handle is allocated from
    // it; the driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        state.SkipWithError("no connection");
    long long rows = 0;
    for (auto _ : state) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLExecDirect(st, (SQLCHAR*)kRangeQuery, SQL_NTS);
        SQLINTEGER id = 0, q = 0;
        // The times need 64 bits; the key and the quality fit in 32.
        SQLBIGINT ts = 0;
        double v = 0;
        SQLLEN ind[4];
        SQLBindCol(st, 1, SQL_C_SLONG, &id, 0, &ind[0]);
        SQLBindCol(st, 2, SQL_C_SBIGINT, &ts, 0, &ind[1]);
        SQLBindCol(st, 3, SQL_C_SLONG, &q, 0, &ind[2]);
        SQLBindCol(st, 4, SQL_C_DOUBLE, &v, 0, &ind[3]);
        // Each fetch overwrites the same bound variables. The loop ends at the end of the data and
        // on an error alike, and as rows counts real fetches, an early end shows up as a lower
        // rate.
        while (SQL_SUCCEEDED(SQLFetch(st)))
            ++rows;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    // ODBC requires this order: disconnect, then free the connection, then the environment it
    // belongs to.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void BareOdbcFetch(benchmark::State& state) {
    bareOdbcFetch(state, Fixture::get().odbcConnection);
}
BENCHMARK(BareOdbcFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The physical reference: the same rows read by SQLite's own C interface.
void SqliteCApiFetch(benchmark::State& state) {
    Fixture& f = Fixture::get();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(f.file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        state.SkipWithError("no database");
    long long rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kRangeQuery, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite hands over a value only when its column is asked for, so all four are read to
            // match the four bound columns of the ODBC loop. DoNotOptimize keeps the unused
            // results from being dropped.
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_int(st, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
            ++rows;
        }
        // The statement has to be finalized before sqlite3_close, which refuses to close a
        // connection that still has one open.
        sqlite3_finalize(st);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    sqlite3_close(db);
}
BENCHMARK(SqliteCApiFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same table on a throwaway PostgreSQL cluster (skipped where PostgreSQL is not installed).
class PgFixture {
public:
    static PgFixture& get() {
        static PgFixture f;
        return f;
    }
    // Stays false when the cluster is not running, and the strings below are then empty, so each
    // PostgreSQL benchmark tests it before using them.
    bool ok = false;
    std::u16string connection;
    std::string odbcConnection, libpqConnection;

private:
    PgFixture() {
        auto& pg = vodid::db::testing::PgCluster::shared();
        if (!pg.running()) return;
        auto admin = vodid::db::Connection::Create();
        admin->Open(pg.connectionString());
        admin->Execute(u"CREATE DATABASE bench");
        admin->Close();
        // A PostgreSQL connection belongs to one database, so the table needs a second connection,
        // opened after the administrative one has created the database.
        connection = pg.connectionString("bench");
        odbcConnection = vodid::toUtf8(connection);
        libpqConnection = "host=127.0.0.1 port=" + std::to_string(pg.port()) +
                          " dbname=bench user=postgres password=" + pg.password();
        auto c = vodid::db::Connection::Create();
        c->Open(connection);
        // INTEGER has only 4 bytes in PostgreSQL, unlike in SQLite, so the times need BIGINT.
        // PgLibpqFetch depends on these column widths when it copies 4 or 8 bytes.
        c->Execute(u"CREATE TABLE HIST (ID INTEGER PRIMARY KEY, TS BIGINT, Q INTEGER, V DOUBLE PRECISION)");
        // Without the bigint cast the product would be computed in 32 bits and overflow at x =
        // 215, since 2,150,000,000 exceeds 2,147,483,647. The rows are the same as in the SQLite
        // table.
        c->Execute(
            u"INSERT INTO HIST SELECT x, 133485408000000000 + x * 10000000::bigint, 192, (x % 977) * 0.5 "
            u"FROM generate_series(1, " +
            vodid::fromUtf8(std::to_string(kRows)) + u") AS x");
        // Gives the planner statistics right after the bulk load, so the plan does not depend on
        // whether autovacuum has already visited the table.
        c->Execute(u"ANALYZE HIST");
        c->Close();
        ok = true;
    }
};

void PgRangeToArrays(benchmark::State& state) {
    PgFixture& f = PgFixture::get();
    if (!f.ok) return state.SkipWithError("PostgreSQL is not available");
    range(state, f.connection, 0);
}
// Much of the work happens in the server process, whose CPU time is not counted here, so the rate
// has to be based on real time.
BENCHMARK(PgRangeToArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

void PgBareOdbcFetch(benchmark::State& state) {
    PgFixture& f = PgFixture::get();
    if (!f.ok) return state.SkipWithError("PostgreSQL is not available");
    bareOdbcFetch(state, f.odbcConnection);
}
BENCHMARK(PgBareOdbcFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VODID_BENCH_LIBPQ
// The physical reference on PostgreSQL: libpq with binary results.
void PgLibpqFetch(benchmark::State& state) {
    PgFixture& f = PgFixture::get();
    if (!f.ok) return state.SkipWithError("PostgreSQL is not available");
    PGconn* conn = PQconnectdb(f.libpqConnection.c_str());
    if (PQstatus(conn) != CONNECTION_OK) state.SkipWithError("no libpq connection");
    long long rows = 0;
    for (auto _ : state) {
        // The last argument asks for binary results, which spares both ends the conversion to
        // text. The complete result is held in memory before the first row is read, unlike in the
        // row-by-row loops.
        PGresult* r = PQexecParams(conn, kRangeQuery, 0, nullptr, nullptr, nullptr, nullptr, 1);
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i) {
            uint32_t id, q;
            uint64_t ts, v;
            // Binary values arrive in network byte order and without guaranteed alignment, hence
            // the copy first and the byte swap afterwards. The double is swapped as an integer and
            // only then reinterpreted.
            std::memcpy(&id, PQgetvalue(r, i, 0), 4);
            std::memcpy(&ts, PQgetvalue(r, i, 1), 8);
            std::memcpy(&q, PQgetvalue(r, i, 2), 4);
            std::memcpy(&v, PQgetvalue(r, i, 3), 8);
            benchmark::DoNotOptimize(ntohl(id));
            benchmark::DoNotOptimize(be64toh(ts));
            benchmark::DoNotOptimize(ntohl(q));
            benchmark::DoNotOptimize(std::bit_cast<double>(be64toh(v)));
        }
        rows += n;
        PQclear(r);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    PQfinish(conn);
}
BENCHMARK(PgLibpqFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The six characters of the label are cut off; stol skips the blanks before the number and
    // stops at the unit behind it. Without such a line the result is 0.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double processCpuSeconds() {
    rusage u{};
    // Covers user and system time of all threads in the process, so polling done away from the
    // benchmark's thread is included.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// n items polling every second; run alone (--benchmark_filter=PollingItems) the resident size is the
// items' own and not what the range benchmarks left in the heap.
void PollingItems(benchmark::State& state) {
    Fixture& f = Fixture::get();
    SQuodra def = definition(f.connection, u"ONE");
    const int count = int(state.range(0));
    const int seconds = int(state.range(1));
    for (auto _ : state) {
        NullSink sink;
        std::vector<CComObject<CVodidItem>*> items;
        std::vector<std::pair<IConnectionPoint*, DWORD>> points;
        // Taken before the first item exists, so the growth divided by count gives the share of
        // one item, its connection included.
        long before = residentKiB();
        for (int i = 0; i < count; ++i) {
            CComObject<CVodidItem>* item = newItem(def);
            IConnectionPoint* cp = nullptr;
            item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp);
            DWORD cookie = 0;
            cp->Advise(&sink, &cookie);
            points.push_back({cp, cookie});
            item->SetMin(CComVariant(1), FALSE, FALSE);
            item->put_UpdateRate(1000);
            item->Start();
            items.push_back(item);
        }
        // The first poll of each item (connecting, preparing) is start-up, not idle polling.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double cpu0 = processCpuSeconds();
        long events0 = sink.events.load();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The elapsed time is measured because a sleep may last longer than asked, which would
        // otherwise inflate the CPU share and the poll rate.
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = processCpuSeconds() - cpu0;
        // 100 means one core fully busy; several threads together can exceed it.
        state.counters["cpu_share_%"] = 100.0 * cpu / wall;
        state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
        state.counters["rss_per_item_KiB"] = double(residentKiB() - before) / count;
        // Counts events, not polls. With one event per poll, 50 items at one poll a second should
        // come out near 50.
        state.counters["polls/s"] = double(sink.events.load() - events0) / wall;
        for (auto& [cp, cookie] : points) {
            cp->Unadvise(cookie);
            cp->Release();
        }
        for (auto* item : items)
            item->Release();
    }
}
// Items and seconds of polling: only 50 items for one second in a smoke run.
BENCHMARK(PollingItems)
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (vodid::bench::smoke()) {
            b->Args({50, 1});
            return;
        }
        // The second argument is the measured time only; each run adds two seconds of start-up, so
        // the full set takes about 158 seconds.
        for (int n : {50, 100, 250})
            b->Args({n, 30});
        b->Args({500, 60});
    })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// 2026-01-01 00:00:00 UTC as a FILETIME count, and a client time value seconds after it.
constexpr ULONGLONG kTimedBase = 134116992000000000ull;
// The 64-bit count travels as the raw bits of a double and is not converted to one. At this size
// neighbouring doubles are 16 units apart, so a conversion would round. The dblVal is meaningless
// as a number and must not be used in arithmetic.
CComVariant timedClientTime(LONGLONG seconds) {
    ULONGLONG ft = kTimedBase + ULONGLONG(seconds) * 10'000'000ull;
    CComVariant v;
    v.vt = VT_R8;
    std::memcpy(&v.dblVal, &ft, sizeof ft);
    return v;
}

// The time column serves as the key as well, so ranges and minimums for this item are given as
// times made by timedClientTime, not as row numbers.
SQuodra timedDefinition(const std::u16string& connection) {
    SQuodra d = definition(connection, u"TIMED");
    d.KeyField = const_cast<BSTR>(u"TS");
    d.TimeConversionType = timeNormal;
    return d;
}

void TimeKeyRangeSlice(benchmark::State& state) {
    Fixture& f = Fixture::get();
    SQuodra def = timedDefinition(f.connection);
    CComObject<CVodidItem>* item = newItem(def);
    // The slice starts in the middle of the table, away from both ends, so a previous and a next
    // point exist.
    constexpr LONGLONG kFrom = kRows / 2, kSlice = 1000;
    long long rows = 0;
    for (auto _ : state) {
        SAFEARRAY *v = nullptr, *t = nullptr, *q = nullptr, *s = nullptr;
        // Both ends are inclusive, hence the - 1: seconds 500,000 to 500,999 are exactly 1,000
        // rows.
        HRESULT hr = item->GetRangeEx(timedClientTime(kFrom), timedClientTime(kFrom + kSlice - 1), &v, &t, &q,
                                      &s, 1, 1, 1);
        if (FAILED(hr)) state.SkipWithError("range failed");
        // Only the slice is counted; the neighbouring points are extra work that the rate does not
        // credit.
        rows += kSlice;
        for (SAFEARRAY* a : {v, t, q, s})
            if (a) SafeArrayDestroy(a);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    item->Release();
}
BENCHMARK(TimeKeyRangeSlice)->Unit(benchmark::kMillisecond)->UseRealTime();

void TimeKeyPollWithoutNewRows(benchmark::State& state) {
    Fixture& f = Fixture::get();
    SQuodra def = timedDefinition(f.connection);
    CComObject<CVodidItem>* item = newItem(def);
    NullSink sink;
    IConnectionPoint* cp = nullptr;
    item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    // The last insert used x = kRows, so this time equals that row's exactly. If kTimedBase and
    // the fill drifted apart, the poll could find rows and measure something else.
    item->SetMin(timedClientTime(kRows), TRUE, FALSE); // the newest row
    for (auto _ : state) {
        if (FAILED(item->SendNewSamples(1))) state.SkipWithError("poll failed");
    }
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}
BENCHMARK(TimeKeyPollWithoutNewRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
