// Shared pieces of the end-to-end tests: a private copy of the Dastrell program registered in a
// temporary registry and runtime folder, the two databases behind one face, sinks that record what
// arrives over each event interface, and readers of the sample arrays.
#pragma once

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/com/connection_point.h"
#include "platform/db/connection.h"
#include "platform/db/tests/pg_cluster.h"
#include "server/contract/dastrell_contract.h"
#include "server/contract/dastrell_proxies.h"
#include "server/tests/test_event_sink.h"
#include "server/tests/test_program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace integ {

using Clock = std::chrono::steady_clock;

// Polls cond every 20 ms until it holds or the timeout passes.
inline bool waitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto end = Clock::now() + timeout;
    while (!cond()) {
        if (Clock::now() > end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Processes whose program is exactly this file.
inline std::vector<pid_t> processesOf(const std::string& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec2;
        auto exe = std::filesystem::read_symlink(e.path() / "exe", ec2);
        if (!ec2 && exe.string() == program) out.push_back(pid_t(std::atoi(name.c_str())));
    }
    return out;
}

// ---- the program and its environment ------------------------------------------------------------------

// A temporary root with the registry, the runtime folder, the unit folder and a private link of the
// program (so that "Dastrell.ini" beside it and the processes running it belong to this test alone).
class ServerEnvironment {
public:
    ServerEnvironment() {
        char tmpl[] = "/tmp/vodid-integ-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        setenv("VODID_UNIT_DIR", (root_ + "/units").c_str(), 1);
        unsetenv("VODID_SYSTEMCTL");
        std::filesystem::create_directories(root_ + "/bin");
        program_ = root_ + "/bin/Dastrell";
        std::error_code ec;
        std::filesystem::create_hard_link(DASTRELL_PROGRAM, program_, ec);
        if (ec) std::filesystem::copy_file(DASTRELL_PROGRAM, program_);
    }
    ~ServerEnvironment() {
        stopServers();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ServerEnvironment(const ServerEnvironment&) = delete;
    ServerEnvironment& operator=(const ServerEnvironment&) = delete;

    const std::string& root() const { return root_; }
    const std::string& program() const { return program_; }
    int run(const std::string& sw) const { return runProgram({program_, sw}); }
    std::vector<pid_t> servers() const { return processesOf(program_); }

    // Ends what is left of this test's servers, so that none outlives the test (they share its output).
    void stopServers() const {
        for (pid_t pid : servers())
            kill(pid, SIGTERM);
        if (!waitUntil([&] { return servers().empty(); }, std::chrono::seconds(5)))
            for (pid_t pid : servers())
                kill(pid, SIGKILL);
    }

private:
    std::string root_;
    std::string program_;
};

// ---- the databases --------------------------------------------------------------------------------------

enum class Dbms { SQLite, PostgreSQL };

inline std::string dbmsName(Dbms d) {
    return d == Dbms::SQLite ? "SQLite" : "PostgreSQL";
}

// One database the tests write to; the server reads it through `connection()`.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual std::u16string connection() const = 0;
    // Reason to skip when the database cannot be had here; empty when it is ready.
    virtual std::string unavailable() const = 0;
    // Makes the database unreachable for the server, and brings it back as it was.
    virtual void goAway() = 0;
    virtual void comeBack() = 0;
    virtual std::u16string realType() const = 0;

    void exec(const std::u16string& sql) {
        if (!writer_) {
            writer_ = vodid::db::Connection::Create();
            writer_->Open(connection());
        }
        writer_->Execute(sql);
    }
    void closeWriter() {
        if (writer_) {
            try {
                writer_->Close();
            } catch (const vodid::db::ComError&) {
            }
            writer_.reset();
        }
    }

protected:
    vodid::db::ConnectionPtr writer_;
};

class SqliteDatabase : public TestDatabase {
public:
    explicit SqliteDatabase(std::string file) : file_(std::move(file)) {
        try {
            exec(u"CREATE TABLE IF NOT EXISTS PROBE (X INTEGER)");
        } catch (const vodid::db::ComError& e) {
            reason_ = std::string("SQLite ODBC driver not available: ") + e.what();
        }
    }
    std::u16string connection() const override {
        return u"Driver=SQLite3;Database=" + vodid::fromUtf8(file_) + u";";
    }
    std::string unavailable() const override { return reason_; }
    // The file is deleted; what it held is kept aside and put back as a new file.
    void goAway() override {
        closeWriter();
        std::filesystem::copy_file(file_, file_ + ".aside",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(file_);
    }
    void comeBack() override {
        closeWriter();
        std::filesystem::copy_file(file_ + ".aside", file_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::u16string realType() const override { return u"REAL"; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::string reason_;
};

class PostgresDatabase : public TestDatabase {
public:
    PostgresDatabase() : pg_(vodid::db::testing::PgCluster::shared()) {}
    std::u16string connection() const override { return pg_.connectionString(); }
    std::string unavailable() const override { return pg_.running() ? std::string() : pg_.reason(); }
    bool absent() const { return pg_.absent(); }
    void goAway() override {
        closeWriter();
        pg_.stopServer();
    }
    void comeBack() override {
        closeWriter();
        ASSERT_TRUE(pg_.startServer());
    }
    std::u16string realType() const override { return u"DOUBLE PRECISION"; }

private:
    vodid::db::testing::PgCluster& pg_;
};

inline std::unique_ptr<TestDatabase> openDatabase(Dbms d, const std::string& folder) {
    if (d == Dbms::SQLite) return std::make_unique<SqliteDatabase>(folder + "/trend.db");
    return std::make_unique<PostgresDatabase>();
}

// ---- the trend table ----------------------------------------------------------------------------------

// Rows of a trend table: key k at 2024-01-01 00:00:00 UTC + (k - 1) s. Keys 1 to 10 carry the values
// 0, 6, 4, 8, 2, 7, 3, 9, 1, 5 (so that, newest first, they read 5, 1, 9, 3, 7, 2, 8, 4, 6, 0), later
// keys 1.5 k; the quality is 100 + k; every row has the tag T1.
inline double rowValue(LONG k) {
    static const double first[10] = {0, 6, 4, 8, 2, 7, 3, 9, 1, 5};
    return k >= 1 && k <= 10 ? first[k - 1] : 1.5 * k;
}
inline uint64_t rowTime(LONG k) {
    const uint64_t unixBase = 1704067200; // 2024-01-01 00:00:00 UTC
    return (unixBase + 11644473600ull + uint64_t(k - 1)) * 10000000ull;
}
inline LONG rowQuality(LONG k) {
    return 100 + k;
}

inline std::u16string rowsSql(const std::u16string& table, LONG from, LONG to) {
    std::string sql = "INSERT INTO " + vodid::toUtf8(table) + " (ID, TS, Q, V, TAG) VALUES ";
    for (LONG k = from; k <= to; ++k) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s(%d, '2024-01-01 %02d:%02d:%02d', %d, %.1f, 'T1')",
                      k > from ? ", " : "", int(k), int((k - 1) / 3600), int((k - 1) / 60 % 60),
                      int((k - 1) % 60), int(rowQuality(k)), rowValue(k));
        sql += buf;
    }
    return vodid::fromUtf8(sql);
}

inline void createTrendTable(TestDatabase& db, const std::u16string& table, LONG rows) {
    try {
        db.exec(u"DROP TABLE IF EXISTS " + table);
    } catch (const vodid::db::ComError&) {
    }
    db.exec(u"CREATE TABLE " + table + u" (ID INTEGER, TS TIMESTAMP, Q INTEGER, V " + db.realType() +
            u", TAG VARCHAR(20))");
    if (rows > 0) db.exec(rowsSql(table, 1, rows));
}

// A data-source definition over the trend table; it owns its strings (real BSTRs, as they cross to
// the server by their length prefix).
class Definition {
public:
    Definition(const std::u16string& connection, const std::u16string& table) {
        set(&SQuodra::ConnectionString, connection);
        set(&SQuodra::TableName, table);
        set(&SQuodra::KeyField, u"ID");
        set(&SQuodra::TimeField, u"TS");
        set(&SQuodra::QualityField, u"Q");
        set(&SQuodra::ValueField, u"V");
        def_.IsGMTTime = 1;
        def_.TimeConversionType = timeNormal;
    }
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;
    ~Definition() {
        for (BSTR SQuodra::*field : kFields)
            SysFreeString(def_.*field);
    }
    // nullopt makes the field null.
    Definition& set(BSTR SQuodra::*field, const std::optional<std::u16string>& text) {
        SysFreeString(def_.*field);
        def_.*field = text ? SysAllocStringLen(text->data(), UINT(text->size())) : nullptr;
        return *this;
    }
    SQuodra* get() { return &def_; }

private:
    static constexpr BSTR SQuodra::*kFields[] = {
        &SQuodra::AliasName,    &SQuodra::UniqueId,   &SQuodra::ConnectionString, &SQuodra::TableName,
        &SQuodra::KeyField,     &SQuodra::TimeField,  &SQuodra::TagNameField,     &SQuodra::TagName,
        &SQuodra::QualityField, &SQuodra::ValueField, &SQuodra::AdditionalFilter};
    SQuodra def_{};
};

// ---- sample arrays ------------------------------------------------------------------------------------

struct Sample {
    std::optional<double> value; // empty: VT_EMPTY (the trailer)
    uint64_t time = 0;
    LONG quality = 0;
    LONG sequence = 0;
    bool operator==(const Sample&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sample& s) {
    os << "{key " << s.sequence << ", value ";
    if (s.value)
        os << *s.value;
    else
        os << "empty";
    return os << ", time " << s.time << ", quality " << s.quality << "}";
}

inline Sample row(LONG k) {
    return Sample{rowValue(k), rowTime(k), rowQuality(k), k};
}
inline Sample trailer(LONG rowsRead) {
    return Sample{std::nullopt, 0, kTrailerQuality, rowsRead};
}
inline std::vector<Sample> rows(std::initializer_list<LONG> keys) {
    std::vector<Sample> out;
    for (LONG k : keys)
        out.push_back(row(k));
    return out;
}

inline LONG elementCount(SAFEARRAY* sa) {
    if (!sa) return 0;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(sa, 1, &lb);
    SafeArrayGetUBound(sa, 1, &ub);
    return ub - lb + 1;
}

// The four arrays as samples; false (with a note in `error`) when their lengths or types disagree.
inline bool readSamples(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* quals, SAFEARRAY* seqs,
                        std::vector<Sample>& out, std::string& error) {
    out.clear();
    const LONG n = elementCount(values);
    if (elementCount(times) != n || elementCount(quals) != n || elementCount(seqs) != n) {
        error = "array lengths differ";
        return false;
    }
    if (n == 0) return true;
    VARTYPE vt[4] = {};
    SafeArrayGetVartype(values, &vt[0]);
    SafeArrayGetVartype(times, &vt[1]);
    SafeArrayGetVartype(quals, &vt[2]);
    SafeArrayGetVartype(seqs, &vt[3]);
    if (vt[0] != VT_VARIANT || vt[1] != VT_R8 || vt[2] != VT_I4 || vt[3] != VT_I4) {
        error = "unexpected element types";
        return false;
    }
    for (LONG i = 0; i < n; ++i) {
        Sample s;
        CComVariant v;
        SafeArrayGetElement(values, &i, &v);
        if (v.vt != VT_EMPTY) {
            if (FAILED(v.ChangeType(VT_R8))) {
                error = "value not a number";
                return false;
            }
            s.value = v.dblVal;
        }
        double t = 0;
        SafeArrayGetElement(times, &i, &t);
        std::memcpy(&s.time, &t, sizeof t);
        SafeArrayGetElement(quals, &i, &s.quality);
        SafeArrayGetElement(seqs, &i, &s.sequence);
        out.push_back(s);
    }
    return true;
}

// The packed form: 4 VARIANTs holding typed arrays (null when no rows).
inline bool readPacked(SAFEARRAY* packed, std::vector<Sample>& out, std::string& error) {
    if (!packed || elementCount(packed) != 4) {
        error = "packed array is not 4 VARIANTs";
        return false;
    }
    CComVariant part[4];
    const VARTYPE want[4] = {VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_R8, VT_ARRAY | VT_I4, VT_ARRAY | VT_I4};
    for (LONG i = 0; i < 4; ++i) {
        SafeArrayGetElement(packed, &i, &part[i]);
        if (part[i].vt != want[i]) {
            error = "packed element " + std::to_string(i) + " has type " + std::to_string(part[i].vt);
            return false;
        }
    }
    return readSamples(part[kPackedValues].parray, part[kPackedTimes].parray, part[kPackedQualities].parray,
                       part[kPackedSequences].parray, out, error);
}

// ---- event sinks --------------------------------------------------------------------------------------

struct Event {
    DISPID id = 0;
    bool wellFormed = false;     // the argument vector has the layout of its interface
    std::vector<Sample> samples; // new-data events
    HRESULT failure = S_OK;      // failure events
    std::u16string connectionId;
    double serverTime = 0; // OnNewDataEx
};

// Records every event of one interface, reading the argument vector in that interface's order.
class RecordingSink : public TestEventSink {
public:
    explicit RecordingSink(const IID& iid) : TestEventSink({iid}), iid_(iid) {}

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        Event e;
        e.id = id;
        std::string error;
        const bool ex = IsEqualIID(iid_, DIID__IVodidItemEventsEx);
        VARIANT* a = dp->rgvarg;
        if (ex && id == DISPID_OnNewDataEx && dp->cArgs == 6 && a[0].vt == VT_DATE && a[1].vt == VT_BSTR &&
            a[2].vt == (VT_ARRAY | VT_I4) && a[3].vt == (VT_ARRAY | VT_I4) && a[4].vt == (VT_ARRAY | VT_R8) &&
            a[5].vt == (VT_ARRAY | VT_VARIANT)) {
            e.wellFormed = readSamples(a[5].parray, a[4].parray, a[3].parray, a[2].parray, e.samples, error);
            e.connectionId = text(a[1].bstrVal);
            e.serverTime = a[0].date;
        } else if (ex && id == DISPID_OnDBFailEx && dp->cArgs == 2 && a[0].vt == VT_BSTR &&
                   a[1].vt == VT_I4) {
            e.wellFormed = true;
            e.connectionId = text(a[0].bstrVal);
            e.failure = a[1].lVal;
        } else if (!ex && id == DISPID_OnNewData && dp->cArgs == 2 && a[0].vt == (VT_ARRAY | VT_VARIANT) &&
                   a[1].vt == VT_BSTR) {
            e.wellFormed = readPacked(a[0].parray, e.samples, error);
            e.connectionId = text(a[1].bstrVal);
        } else if (!ex && id == DISPID_OnDBFail && dp->cArgs == 2 && a[0].vt == VT_I4 && a[1].vt == VT_BSTR) {
            e.wellFormed = true;
            e.failure = a[0].lVal;
            e.connectionId = text(a[1].bstrVal);
        }
        std::lock_guard<std::mutex> g(lock_);
        events_.push_back(std::move(e));
        return S_OK;
    }

    std::vector<Event> events() const {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }
    size_t count() const {
        std::lock_guard<std::mutex> g(lock_);
        return events_.size();
    }
    // Keys of every delivered row, in arrival order.
    std::vector<LONG> keys() const {
        std::vector<LONG> out;
        for (const Event& e : events())
            for (const Sample& s : e.samples)
                out.push_back(s.sequence);
        return out;
    }
    std::vector<HRESULT> failures() const {
        std::vector<HRESULT> out;
        for (const Event& e : events())
            if (e.failure != S_OK) out.push_back(e.failure);
        return out;
    }
    size_t dataEventsAfterLastFailure() const {
        size_t n = 0;
        for (const Event& e : events())
            n = e.failure != S_OK ? 0 : n + 1;
        return n;
    }

private:
    static std::u16string text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

    const IID iid_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

// An item of the server with its connection point for one event interface and an advised sink.
class AdvisedItem {
public:
    AdvisedItem() = default;
    AdvisedItem(const AdvisedItem&) = delete;
    AdvisedItem& operator=(const AdvisedItem&) = delete;
    ~AdvisedItem() { release(); }

    HRESULT create(IVodidServer* server, SQuodra* def, const IID& events) {
        IUnknown* unk = nullptr;
        HRESULT hr = server->GetVodidItem(def, &unk);
        if (FAILED(hr)) return hr;
        hr = unk->QueryInterface(&item);
        if (SUCCEEDED(hr)) {
            IConnectionPointContainer* cpc = nullptr;
            hr = unk->QueryInterface(&cpc);
            if (SUCCEEDED(hr)) {
                hr = cpc->FindConnectionPoint(events, &cp);
                cpc->Release();
            }
        }
        unk->Release();
        if (SUCCEEDED(hr)) {
            sink = new RecordingSink(events);
            hr = cp->Advise(sink, &cookie);
        }
        return hr;
    }
    // SetMin with a numeric start key, the update rate, Start.
    HRESULT startPolling(LONG startKey, LONG rateMs = 200) {
        HRESULT hr = item->SetMin(CComVariant(int(startKey)), 0, 0);
        if (SUCCEEDED(hr)) hr = item->put_UpdateRate(rateMs);
        if (SUCCEEDED(hr)) hr = item->Start();
        return hr;
    }
    void release() {
        if (cp) {
            if (cookie) cp->Unadvise(cookie);
            cp->Release();
            cp = nullptr;
        }
        if (item) item->Release();
        item = nullptr;
        if (sink) sink->Release();
        sink = nullptr;
    }

    IVodidItem* item = nullptr;
    IConnectionPoint* cp = nullptr;
    RecordingSink* sink = nullptr;
    DWORD cookie = 0;
};

// A client of the server in this process: COM joined, the contract's faces registered, the server
// created by its ProgID (which starts the registered program on demand).
class Client {
public:
    HRESULT connect() {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hr)) return hr;
        joined_ = true;
        dastrell::registerProxyFaces();
        CLSID clsid{};
        hr = CLSIDFromProgID(u"KS.VodidServer", &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IVodidServer,
                                reinterpret_cast<void**>(&server));
    }
    ~Client() {
        if (server) server->Release();
        if (joined_) CoUninitialize();
    }
    LONG itemCount() const {
        LONG n = -1;
        return SUCCEEDED(server->GetCurrentItemCount(&n)) ? n : -1;
    }
    std::u16string serverId() const {
        BSTR id = nullptr;
        server->GetServerGUID(&id);
        std::u16string out = id ? std::u16string(id, SysStringLen(id)) : std::u16string();
        SysFreeString(id);
        return out;
    }

    IVodidServer* server = nullptr;

private:
    bool joined_ = false;
};

// Checks that each event's rows are newest first and that the keys of all events are exactly `want`,
// each once.
inline void expectEachKeyOnce(const RecordingSink& sink, LONG first, LONG last) {
    std::vector<LONG> all;
    for (const Event& e : sink.events()) {
        EXPECT_TRUE(e.wellFormed) << "event " << e.id << " with a malformed argument vector";
        for (size_t i = 1; i < e.samples.size(); ++i)
            EXPECT_GT(e.samples[i - 1].sequence, e.samples[i].sequence)
                << "rows of one event not newest first";
        for (const Sample& s : e.samples) {
            EXPECT_EQ(s, row(s.sequence));
            all.push_back(s.sequence);
        }
    }
    std::sort(all.begin(), all.end());
    std::vector<LONG> want;
    for (LONG k = first; k <= last; ++k)
        want.push_back(k);
    EXPECT_EQ(all, want);
}

inline bool hasKeys(const RecordingSink& sink, LONG first, LONG last) {
    std::vector<LONG> keys = sink.keys();
    for (LONG k = first; k <= last; ++k)
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) return false;
    return true;
}

} // namespace integ
