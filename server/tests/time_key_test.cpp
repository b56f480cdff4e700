// Time-keyed tables (the key column is the time column) on SQLite and PostgreSQL: the same rows and the
// same time ranges give the same samples, previous and next points on both; an item primes its start key
// from the newest row; and SQLite compares its times as times whether they are stored as text (with or
// without fractions, "T" or a space between date and time), as julian day numbers or as Unix time.
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/db/tests/db_fixture.h"
#include "server/contract/dastrell_type_library.h"
#include "server/tests/test_event_sink.h"
#include "server/time_conversions.h"
#include "server/vodid_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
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

// How a table keeps its times: as text with a space or a "T" between date and time, or (SQLite only)
// as julian day numbers, which the driver reads as times with JDConv=1. SQLite keeps the text as it is
// written; PostgreSQL reads the same texts into its timestamp column.
enum class Form { SpaceText, TText, JulianDay };

struct Storage {
    Form form;
    const char* table;
    TimeStorage detected; // what an item on SQLite finds
};
constexpr Storage kStorages[] = {{Form::SpaceText, "TK_SPACE", TimeStorage::TextSpace},
                                 {Form::TText, "TK_T", TimeStorage::TextT},
                                 {Form::JulianDay, "TK_JULIAN", TimeStorage::JulianDay}};

// One row: its value, its time in ms after kBase, and whether a text form writes the fraction (".000"
// included) or only whole seconds.
struct Row {
    double value;
    LONGLONG ms;
    bool fraction;
};
constexpr Row kRows[] = {{1, 0, false},    {2, 1000, false}, {3, 1500, true}, {4, 2000, true},
                         {5, 3000, false}, {6, 3250, true},  {7, 4000, false}};

// The SQL of a row's time in a form.
std::string timeSql(Form form, const Row& r) {
    if (form == Form::JulianDay) return "(212633985600000 + " + std::to_string(r.ms) + ") / 86400000.0";
    char text[48];
    std::snprintf(text, sizeof text, "'2026-01-01%c%02d:%02d:%02d", form == Form::TText ? 'T' : ' ',
                  int(r.ms / 3'600'000), int(r.ms / 60'000 % 60), int(r.ms / 1000 % 60));
    std::string out = text;
    if (r.fraction) {
        std::snprintf(text, sizeof text, ".%03d", int(r.ms % 1000));
        out += text;
    }
    return out + "'";
}

class TimeKeyTest : public vodid::db::testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        comInitialized_ = true;
        dastrell::registerTypeLibrary();
    }
    void TearDown() override {
        for (CComObject<CVodidItem>* it : items_)
            it->Release();
        if (comInitialized_) CoUninitialize();
    }
    // The storages of this backend, each with its table of kRows.
    std::vector<Storage> storages() {
        std::vector<Storage> out;
        for (const Storage& s : kStorages) {
            if (s.form == Form::JulianDay && !isSqlite()) continue;
            exec(std::string("CREATE TABLE ") + s.table + " (TS TIMESTAMP, V DOUBLE PRECISION)");
            for (const Row& r : kRows)
                insert(s, r);
            out.push_back(s);
        }
        return out;
    }
    void insert(const Storage& s, const Row& r) {
        exec(std::string("INSERT INTO ") + s.table + " VALUES (" + timeSql(s.form, r) + ", " +
             std::to_string(r.value) + ")");
    }
    // An item on the storage's table whose key is its time column, times kept in UTC.
    CComObject<CVodidItem>* item(const Storage& s) {
        std::u16string connection = connectionString;
        if (s.form == Form::JulianDay) connection += u"JDConv=1;";
        std::u16string table = vodid::fromUtf8(s.table);
        SQuodra def{};
        def.ConnectionString = const_cast<BSTR>(connection.c_str());
        def.TableName = const_cast<BSTR>(table.c_str());
        def.KeyField = const_cast<BSTR>(u"TS");
        def.TimeField = const_cast<BSTR>(u"TS");
        def.ValueField = const_cast<BSTR>(u"V");
        def.TimeConversionType = timeNormal;
        def.IsGMTTime = 1;
        CComObject<CVodidItem>* it = nullptr;
        EXPECT_EQ(CComObject<CVodidItem>::CreateInstance(&it), S_OK);
        it->AddRef();
        items_.push_back(it);
        EXPECT_EQ(it->Initialize(&def), S_OK);
        return it;
    }

    std::vector<CComObject<CVodidItem>*> items_;
    bool comInitialized_ = false;
};

} // namespace

TEST_P(TimeKeyTest, RangesGiveTheSameRowsPreviousAndNextPoints) {
    struct Case {
        LONGLONG from, to;            // ms after kBase
        std::vector<Sample> expected; // next point, the range newest first, previous point
    } cases[] = {
        // Whole-second bounds on rows written without fractions and with ".000".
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
    for (const Storage& s : storages()) {
        SCOPED_TRACE(s.table);
        CComObject<CVodidItem>* it = item(s);
        for (const Case& c : cases) {
            SAFEARRAY *values = nullptr, *times = nullptr, *quals = nullptr, *seqs = nullptr;
            ASSERT_EQ(
                it->GetRangeEx(clientTime(c.from), clientTime(c.to), &values, &times, &quals, &seqs, 1, 1, 1),
                S_OK);
            EXPECT_EQ(samplesOf(values, times), c.expected) << c.from << " to " << c.to;
            for (SAFEARRAY* a : {values, times, quals, seqs})
                if (a) SafeArrayDestroy(a);
        }
        // The conditions were those of the table's storage, not the form for any storage.
        if (isSqlite()) {
            EXPECT_EQ(it->core()->sql().GetTimeStorage(u"TS"), s.detected);
        }
    }
}

TEST_P(TimeKeyTest, WithoutSetMinTheItemPrimesFromTheNewestRowAndPollsOnlyLaterOnes) {
    for (const Storage& s : storages()) {
        SCOPED_TRACE(s.table);
        CComObject<CVodidItem>* it = item(s);
        // Priming runs on the worker thread after Initialize has returned (a generous deadline: a loaded
        // machine connects slowly).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (it->core()->lastTimeKey() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(it->core()->lastTimeKey(), kBase + 4000 * 10'000ull);

        SampleSink* sink = new SampleSink;
        IConnectionPoint* cp = nullptr;
        ASSERT_EQ(it->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);
        ASSERT_EQ(it->SendNewSamples(1), S_OK); // nothing newer yet
        insert(s, {8, 4500, true});
        insert(s, {9, 5000, false});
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

// With the storage known, each form of the column gives the exact rows with the column bare, so that
// its index serves: the plan searches the index instead of scanning the table. Unix time has no
// reading through the driver (its numbers read back as NULL, or as julian days with JDConv=1): only its
// conditions are tried.
TEST(SqliteTimeStorage, ConditionsForAKnownStorageAreExactAndSearchTheIndex) {
    VODID_REQUIRE_SQLITE();
    vodid::test::TempFolder folder("vodid-time");
    auto conn = vodid::db::Connection::Create();
    conn->Open(vodid::db::testing::sqliteConnectionString(folder.path() + "/t.db"));
    // Row i at kMs[i] after 2026-01-01 00:00:00 UTC; 604 ms is a julian day (from Unix time) one step of
    // the double below julianday() of its time.
    constexpr LONGLONG kMs[] = {0, 604, 1000, 1500, 2000, 3000, 4000};
    struct Case {
        TimeStorage storage;
        const char* table;
        const char* time; // the SQL of the time of ms milliseconds, as printf with ms as an int
        bool millis;      // whether the form holds 604 ms (else whole seconds, ".5" where there is a half)
    } cases[] = {
        {TimeStorage::TextSpace, "TS_SPACE",
         "strftime('%%Y-%%m-%%d %%H:%%M:%%f', 1767225600 + %d / 1000.0, 'unixepoch')", true},
        {TimeStorage::TextSpace, "TS_WHOLE",
         "strftime('%%Y-%%m-%%d %%H:%%M:%%S', 1767225600 + %d / 1000, 'unixepoch') || "
         "CASE WHEN %d %% 1000 THEN '.5' ELSE '' END",
         false},
        {TimeStorage::TextT, "TS_T",
         "strftime('%%Y-%%m-%%dT%%H:%%M:%%f', 1767225600 + %d / 1000.0, 'unixepoch')", true},
        {TimeStorage::JulianDay, "TS_JULIAN", "(1767225600 + %d / 1000.0) / 86400.0 + 2440587.5", true},
        {TimeStorage::UnixTime, "TS_UNIX", "1767225600 + %d / 1000.0", true},
    };
    auto values = [&](const std::u16string& query, const char16_t* column) {
        std::vector<std::string> out;
        auto rs = vodid::db::Recordset::Create();
        rs->Open(query, conn, vodid::db::adOpenStatic, vodid::db::adLockReadOnly, vodid::db::adCmdText);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            CComVariant v;
            rs->GetFields().GetItem(column).GetValue(&v);
            v.ChangeType(VT_BSTR);
            out.push_back(vodid::toUtf8(v.bstrVal ? v.bstrVal : u""));
        }
        return out;
    };
    auto literal = [](LONGLONG ms) {
        CString text;
        formatTimestampLiteral(uint64ToFileTime(kBase + ULONGLONG(ms) * 10'000), &text);
        return text;
    };
    using Rows = std::vector<std::string>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::u16string table = vodid::fromUtf8(c.table);
        conn->Execute(u"CREATE TABLE " + table + u" (TS TIMESTAMP, V INTEGER)");
        for (size_t i = 0; i < std::size(kMs); ++i) {
            char time[200];
            std::snprintf(time, sizeof time, c.time, int(kMs[i]), int(kMs[i]));
            if (!c.millis && kMs[i] == 604) continue;
            conn->Execute(vodid::fromUtf8("INSERT INTO " + std::string(c.table) + " VALUES (" + time + ", " +
                                          std::to_string(i) + ")"));
        }
        conn->Execute(u"CREATE INDEX IX_" + table + u" ON " + table + u" (TS)");
        CSqlBuilder b;
        b.m_tableName = table;
        b.m_keyField = u"TS";
        b.m_timeField = u"TS";
        b.m_valueField = u"V";
        b.SetDbmsName(u"SQLite");
        CString detect;
        ASSERT_EQ(b.BuildTimeStorageQuery(u"TS", &detect), S_OK);
        auto probe = vodid::db::Recordset::Create();
        probe->Open(detect.view(), conn, vodid::db::adOpenStatic, vodid::db::adLockReadOnly,
                    vodid::db::adCmdText);
        CComVariant type, text, number;
        probe->GetFields().GetItem(u"STORAGE").GetValue(&type);
        probe->GetFields().GetItem(u"TEXTFORM").GetValue(&text);
        probe->GetFields().GetItem(u"NUMBER").GetValue(&number);
        type.ChangeType(VT_BSTR);
        text.ChangeType(VT_BSTR);
        number.ChangeType(VT_R8);
        ASSERT_EQ(CSqlBuilder::ClassifyTimeStorage(type.bstrVal, text.bstrVal, number.dblVal), c.storage);
        b.SetTimeStorage(u"TS", c.storage);

        CString none, q, at604 = literal(604), at1 = literal(1000), at1_5 = literal(1500),
                         at3 = literal(3000);
        auto rows = [&](const CString* lower, const CString* upper, BOOL useTime, LONG n) {
            EXPECT_EQ(b.buildSQLRangeString(&q, lower, upper, useTime, n), S_OK);
            return values(q.str(), u"VALUEFIELD");
        };
        EXPECT_EQ(rows(&at1, &at3, TRUE, 0), (Rows{"5", "4", "3", "2"}));
        EXPECT_EQ(rows(&at1, &none, TRUE, 1), (Rows{c.millis ? "1" : "0"}));  // the previous point
        EXPECT_EQ(rows(&none, &at3, TRUE, 1), (Rows{"6"}));                   // the next point
        EXPECT_EQ(rows(&at1_5, nullptr, FALSE, 0), (Rows{"6", "5", "4"}));    // a poll after 1.5 s
        EXPECT_EQ(rows(&at1, nullptr, FALSE, 0), (Rows{"6", "5", "4", "3"})); // after a whole second
        if (c.millis) {
            EXPECT_EQ(rows(&at604, &at604, TRUE, 0), (Rows{"1"}));
            EXPECT_EQ(rows(&at604, nullptr, FALSE, 0), (Rows{"6", "5", "4", "3", "2"}));
        }
        // A poll that finds nothing and a range search the index.
        for (const CString* lower : {&at1, &at3}) {
            ASSERT_EQ(b.buildSQLRangeString(&q, lower, lower == &at1 ? &at3 : nullptr, FALSE, 0), S_OK);
            Rows plan = values(u"EXPLAIN QUERY PLAN " + q.str(), u"detail");
            ASSERT_EQ(plan.size(), 1u) << vodid::toUtf8(q.view());
            EXPECT_NE(plan[0].find("SEARCH"), std::string::npos) << plan[0];
            EXPECT_NE(plan[0].find("INDEX IX_" + std::string(c.table)), std::string::npos) << plan[0];
        }
    }
    conn->Close();
}
