// Time-keyed tables (the key column is the time column) on SQLite and PostgreSQL: the same rows and the
// same time ranges give the same samples, previous and next points on both; an item primes its start key
// from the newest row; and SQLite compares its times as times whether they are stored as text (with or
// without fractions, "T" or a space between date and time), as julian day numbers or as Unix time.
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/db/tests/db_fixture.h"
#include "server/contract/dastrell_type_library.h"
#include "server/tests/test_event_sink.h"
#include "server/time_conversions.h"
#include "server/vodid_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vodid::db::testing::Backend;

// 2026-01-01 00:00:00 UTC as a FILETIME count.
constexpr ULONGLONG kBase = 134116992000000000ull;

// A client time value (VT_R8 slot) ms milliseconds after kBase.
CComVariant clientTime(LONGLONG ms) {
    ULONGLONG ft = kBase + ULONGLONG(ms) * 10'000;
    CComVariant v;
    v.vt = VT_R8;
    std::memcpy(&v.dblVal, &ft, sizeof ft);
    return v;
}

// One delivered sample: its value and its time in milliseconds after kBase.
using Sample = std::pair<double, LONGLONG>;

std::vector<Sample> samplesOf(SAFEARRAY* values, SAFEARRAY* times) {
    std::vector<Sample> out;
    if (!values || !times) return out;
    LONG ub = -1;
    SafeArrayGetUBound(values, 1, &ub);
    for (LONG i = 0; i <= ub; ++i) {
        CComVariant v;
        double t = 0;
        SafeArrayGetElement(values, &i, &v);
        SafeArrayGetElement(times, &i, &t);
        v.ChangeType(VT_R8);
        ULONGLONG ft;
        std::memcpy(&ft, &t, sizeof ft);
        out.emplace_back(v.dblVal, (LONGLONG(ft) - LONGLONG(kBase)) / 10'000);
    }
    return out;
}

// Collects the samples the item fires through _IVodidItemEventsEx.
class SampleSink : public TestEventSink {
public:
    SampleSink() : TestEventSink({DIID__IVodidItemEventsEx}) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard<std::mutex> g(lock);
        ++events;
        if (id == DISPID_OnNewDataEx)
            for (const Sample& s : samplesOf(dp->rgvarg[5].parray, dp->rgvarg[4].parray))
                samples.push_back(s);
        return S_OK;
    }
    std::mutex lock;
    std::vector<Sample> samples;
    int events = 0;
};

// The rows of both tables: the value and the time as written. SQLite keeps the text as it is written;
// PostgreSQL reads the same texts into its timestamp column. (SQLite's MAX compares the texts: the newest
// row is written in the form that sorts last.)
struct Row {
    double value;
    const char* time;
};
constexpr Row kRows[] = {
    {1, "2026-01-01 00:00:00"},     {2, "2026-01-01T00:00:01"}, {3, "2026-01-01 00:00:01.500"},
    {4, "2026-01-01 00:00:02.000"}, {5, "2026-01-01 00:00:03"}, {6, "2026-01-01T00:00:03.250"},
    {7, "2026-01-01T00:00:04"},
};

class TimeKeyTest : public vodid::db::testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        comInitialized_ = true;
        dastrell::registerTypeLibrary();
        exec("CREATE TABLE TK (TS TIMESTAMP, V DOUBLE PRECISION)");
        for (const Row& r : kRows)
            insert(r.value, r.time);
    }
    void TearDown() override {
        if (item_) item_->Release();
        if (comInitialized_) CoUninitialize();
    }
    void insert(double value, const char* time) {
        exec("INSERT INTO TK VALUES ('" + std::string(time) + "', " + std::to_string(value) + ")");
    }
    // An item on TK whose key is its time column, times kept in UTC.
    CComObject<CVodidItem>* item() {
        SQuodra def{};
        def.ConnectionString = const_cast<BSTR>(connectionString.c_str());
        def.TableName = const_cast<BSTR>(u"TK");
        def.KeyField = const_cast<BSTR>(u"TS");
        def.TimeField = const_cast<BSTR>(u"TS");
        def.ValueField = const_cast<BSTR>(u"V");
        def.TimeConversionType = timeNormal;
        def.IsGMTTime = 1;
        EXPECT_EQ(CComObject<CVodidItem>::CreateInstance(&item_), S_OK);
        item_->AddRef();
        EXPECT_EQ(item_->Initialize(&def), S_OK);
        return item_;
    }

    CComObject<CVodidItem>* item_ = nullptr;
    bool comInitialized_ = false;
};

} // namespace

TEST_P(TimeKeyTest, RangesGiveTheSameRowsPreviousAndNextPoints) {
    CComObject<CVodidItem>* it = item();
    struct Case {
        LONGLONG from, to;            // ms after kBase
        std::vector<Sample> expected; // next point, the range newest first, previous point
    } cases[] = {
        // Whole-second bounds on rows written without fractions, with "T" and with ".000".
        {1000, 3000, {{6, 3250}, {5, 3000}, {4, 2000}, {3, 1500}, {2, 1000}, {1, 0}}},
        {2000, 2000, {{5, 3000}, {4, 2000}, {3, 1500}}},
        // Bounds with fractions, equal to a row's time.
        {1500, 3250, {{7, 4000}, {6, 3250}, {5, 3000}, {4, 2000}, {3, 1500}, {2, 1000}}},
        // Nothing in the range: only the points around it.
        {2500, 2900, {{5, 3000}, {4, 2000}}},
        // The whole table: no point before or after.
        {0, 4000, {{7, 4000}, {6, 3250}, {5, 3000}, {4, 2000}, {3, 1500}, {2, 1000}, {1, 0}}},
        {5000, 6000, {{7, 4000}}},
    };
    for (const Case& c : cases) {
        SAFEARRAY *values = nullptr, *times = nullptr, *quals = nullptr, *seqs = nullptr;
        ASSERT_EQ(
            it->GetRangeEx(clientTime(c.from), clientTime(c.to), &values, &times, &quals, &seqs, 1, 1, 1),
            S_OK);
        EXPECT_EQ(samplesOf(values, times), c.expected) << c.from << " to " << c.to;
        for (SAFEARRAY* a : {values, times, quals, seqs})
            if (a) SafeArrayDestroy(a);
    }
}

TEST_P(TimeKeyTest, WithoutSetMinTheItemPrimesFromTheNewestRowAndPollsOnlyLaterOnes) {
    CComObject<CVodidItem>* it = item();
    // Priming runs on the worker thread after Initialize has returned.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (it->core()->lastTimeKey() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(it->core()->lastTimeKey(), kBase + 4000 * 10'000ull);

    SampleSink* sink = new SampleSink;
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(it->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);
    ASSERT_EQ(it->SendNewSamples(1), S_OK); // nothing newer yet
    insert(8, "2026-01-01 00:00:04.500");
    insert(9, "2026-01-01T00:00:05");
    ASSERT_EQ(it->SendNewSamples(1), S_OK);
    ASSERT_EQ(it->SendNewSamples(1), S_OK); // the newest row delivered is the new start
    {
        std::lock_guard<std::mutex> g(sink->lock);
        EXPECT_EQ(sink->events, 3);
        EXPECT_EQ(sink->samples, (std::vector<Sample>{{9, 5000}, {8, 4500}}));
    }
    cp->Unadvise(cookie);
    cp->Release();
    sink->Release();
}

INSTANTIATE_TEST_SUITE_P(Backends, TimeKeyTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         vodid::db::testing::backendName);

// SQLite keeps whatever a row holds in a time column: ISO text in its forms, julian day numbers (real)
// and Unix time (integer). Its range conditions compare them all as times.
TEST(SqliteTimeStorage, RangeConditionsCompareEveryStorageAsTime) {
    VODID_REQUIRE_SQLITE();
    vodid::test::TempFolder folder("vodid-time");
    auto conn = vodid::db::Connection::Create();
    conn->Open(vodid::db::testing::sqliteConnectionString(folder.path() + "/t.db"));
    conn->Execute(u"CREATE TABLE TK (TS TIMESTAMP, V INTEGER)");
    // 00:00:00 .. 00:00:04 of 2026-01-01 (UTC), each row in another form.
    conn->Execute(u"INSERT INTO TK VALUES (2461041.5, 0), ('2026-01-01T00:00:01', 1), "
                  u"('2026-01-01 00:00:01.5', 2), (1767225602, 3), ('2026-01-01 00:00:03.000', 4), "
                  u"(2461041.5 + 4.0 / 86400, 5)");
    CSqlBuilder b;
    b.m_tableName = u"TK";
    b.m_keyField = u"TS";
    b.m_timeField = u"TS";
    b.m_valueField = u"V";
    b.SetDbmsName(u"SQLite");
    auto valuesOf = [&](const CString& query) {
        std::vector<LONG> out;
        auto rs = vodid::db::Recordset::Create();
        rs->Open(query.view(), conn, vodid::db::adOpenStatic, vodid::db::adLockReadOnly,
                 vodid::db::adCmdText);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            CComVariant v;
            rs->GetFields().GetItem(u"VALUEFIELD").GetValue(&v);
            v.ChangeType(VT_I4);
            out.push_back(v.lVal);
        }
        return out;
    };
    auto literal = [](LONGLONG ms) {
        FILETIME ft = uint64ToFileTime(kBase + ULONGLONG(ms) * 10'000);
        CString text;
        formatTimestampLiteral(ft, &text);
        return text;
    };
    CString none, q;
    CString at1 = literal(1000), at3 = literal(3000), at1_5 = literal(1500);
    ASSERT_EQ(b.buildSQLRangeString(&q, &at1, &at3, TRUE, 0), S_OK);
    EXPECT_EQ(valuesOf(q), (std::vector<LONG>{4, 3, 2, 1}));
    ASSERT_EQ(b.buildSQLRangeString(&q, &at1, &none, TRUE, 1), S_OK); // the previous point
    EXPECT_EQ(valuesOf(q), (std::vector<LONG>{0}));
    ASSERT_EQ(b.buildSQLRangeString(&q, &none, &at3, TRUE, 1), S_OK); // the next point
    EXPECT_EQ(valuesOf(q), (std::vector<LONG>{5}));
    ASSERT_EQ(b.buildSQLRangeString(&q, &at1_5, nullptr, FALSE, 0), S_OK); // a poll after 1.5 s
    EXPECT_EQ(valuesOf(q), (std::vector<LONG>{5, 4, 3}));
    conn->Close();
}
