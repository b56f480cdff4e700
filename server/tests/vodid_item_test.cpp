/*
 * Tests a polled database item from end to end: rows go into a temporary SQLite file through a
 * writer connection, the item reads them through its own, and a recording sink collects the events
 * it raises. Each test advises a sink and sets a start key, then either lets the item poll on its
 * timer or polls by hand. Timed polls raise events while the test runs, so the test waits on the
 * sink for a condition before its next step. The expected key lists rest on that order: a row
 * inserted too early would arrive in the same batch as the older ones.
 */
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/db/connection.h"
#include "server/contract/dastrell_type_library.h"
#include "server/server_state.h"
#include "server/time_conversions.h"
#include "server/tests/test_event_sink.h"
#include "server/vodid_item.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A sink of either event interface that records what it receives.
class RecordingSink : public TestEventSink {
public:
    explicit RecordingSink(const IID& iid) : TestEventSink({iid}) {}
    // The arguments are stored in the order of rgvarg, without reversing them. Automation callers
    // put the last declared argument at index 0, so the meaning of an index depends on the
    // interface: the tests find the failure code at args[1] in the Ex events and at args[0] in the
    // older ones.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        // Timed polls can raise an event while the test thread is reading the list, so both sides
        // take this lock.
        std::lock_guard<std::mutex> g(lock_);
        Event e;
        e.dispid = id;
        // The variants behind dp belong to the caller and are good only during the call, hence a
        // CComVariant copy of each.
        for (UINT i = 0; i < dp->cArgs; ++i)
            e.args.emplace_back(dp->rgvarg[i]);
        events_.push_back(std::move(e));
        cv_.notify_all();
        return S_OK;
    }

    struct Event {
        DISPID dispid;
        std::vector<CComVariant> args;
    };
    // Waits until pred(events) holds (at most 10 s).
    template <class P> bool waitFor(P pred) {
        // pred runs with lock_ held, so it must not call events() or waitFor() on the same sink.
        // It is run again over the whole list after each wake-up, so a predicate that counts or
        // collects has to start from zero every time. On a timeout the result is false if pred
        // still does not hold.
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::seconds(10), [&] { return pred(events_); });
    }
    std::vector<Event> events() {
        // Returns a copy, so the caller can walk through it while further events are being added.
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// Drops the test's own reference at the end of the scope.
struct SinkRef {
    explicit SinkRef(IDispatch* p) : p(p) {}
    // This also runs when a failed ASSERT returns from the test early, so the reference is given
    // back there too.
    ~SinkRef() { p->Release(); }
    IDispatch* p;
};

// A variant without the array flag gives an empty list, so a caller that collects keys can pass it
// without a check of its own.
std::vector<LONG> sequencesOf(const VARIANT& array) {
    return array.vt & VT_ARRAY ? longsOf(array.parray) : std::vector<LONG>();
}

// Every test starts with a new folder and a database holding keys 1 to 5 of tag T1 and key 100 of
// another tag. The foreign row has the highest key, so a poll that ignored the tag would deliver
// it first.
class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        dastrell::registerTypeLibrary();
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array.
        char tmpl[] = "/tmp/vodid-item-XXXXXX";
        folder_ = mkdtemp(tmpl);
        file_ = folder_ + "/hist.db";
        connectionString_ = u"Driver=SQLite3;Database=" + vodid::fromUtf8(file_) + u";";
        writer_ = vodid::db::Connection::Create();
        try {
            writer_->Open(connectionString_);
        } catch (const vodid::db::ComError& e) {
            // The skip leaves out the test body, but TearDown still runs and has to cope with a
            // writer that never opened.
            GTEST_SKIP() << "SQLite ODBC driver not available: " << e.what();
        }
        writer_->Execute(u"CREATE TABLE HIST (ID INTEGER, TS REAL, Q INTEGER, V REAL, TAG TEXT)");
        for (int id = 1; id <= 5; ++id)
            insert(id, "T1");
        insert(100, "OTHER");
    }
    void TearDown() override {
        // Some tests close the writer and open it again, and one that ends in between leaves it
        // closed, so the state is checked first.
        if (writer_ && writer_->GetState() == vodid::db::adStateOpen) writer_->Close();
        std::filesystem::remove_all(folder_);
        CoUninitialize();
    }
    // The rows in one statement, so that one poll sees all of them.
    void insert(std::initializer_list<int> ids, const char* tag) {
        std::u16string rows;
        // Each key gives a time one second after the key before it (1e7 units of 100 ns) and a
        // value of 1.5 times the key. Key 6 becomes (6, 133485408060000000.000000, 192, 9.000000,
        // 'T1').
        for (int id : ids)
            rows += std::u16string(rows.empty() ? u"" : u", ") + u"(" + vodid::fromUtf8(std::to_string(id)) +
                    u", " + vodid::fromUtf8(std::to_string(133485408000000000.0 + id * 1e7)) + u", 192, " +
                    vodid::fromUtf8(std::to_string(id * 1.5)) + u", '" + vodid::fromUtf8(tag) + u"')";
        writer_->Execute(u"INSERT INTO HIST VALUES " + rows);
    }
    void insert(int id, const char* tag) { insert({id}, tag); }
    SQuodra definition() {
        SQuodra d{};
        // The definition points into connectionString_ and into literals. It owns nothing, so no
        // field may be freed, and the fixture's string must stay unchanged while the definition is
        // in use. Fields not set here are zero or null.
        d.ConnectionString = const_cast<BSTR>(connectionString_.c_str());
        d.TableName = const_cast<BSTR>(u"HIST");
        d.KeyField = const_cast<BSTR>(u"ID");
        d.TimeField = const_cast<BSTR>(u"TS");
        d.TimeConversionType = timeMSFileTime;
        d.IsGMTTime = 1;
        d.QualityField = const_cast<BSTR>(u"Q");
        d.ValueField = const_cast<BSTR>(u"V");
        d.TagNameField = const_cast<BSTR>(u"TAG");
        d.TagName = const_cast<BSTR>(u"T1");
        return d;
    }
    CComObject<CVodidItem>* newItem() {
        CComObject<CVodidItem>* item = nullptr;
        // CreateInstance hands out an object with a reference count of zero. The AddRef below
        // makes the caller its owner, and each test releases it at its end.
        EXPECT_EQ(CComObject<CVodidItem>::CreateInstance(&item), S_OK);
        item->AddRef();
        return item;
    }

    std::string folder_, file_;
    std::u16string connectionString_;
    vodid::db::ConnectionPtr writer_;
};

} // namespace

TEST_F(ItemTest, PollsDeliverNewRowsNewestFirstEveryKeyOnce) {
    CComObject<CVodidItem>* item = newItem();
    SQuodra def = definition();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    EXPECT_EQ(item->Initialize(&def), E_QDR_ALREADY_INITIALIZED);
    EXPECT_GE(dastrell::workingThreadCount().load(), 1);
    // Started already reads 1 here, after Initialize and before Start has been called.
    LONG started = 0;
    item->get_Started(&started);
    EXPECT_EQ(started, 1);

    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEventsEx);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    // The sink is advised before Start, otherwise the event of the first poll could be missed.
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);

    // The start key itself is not delivered: with 3, the first poll gives 5 and 4.
    ASSERT_EQ(item->SetMin(CComVariant(3), FALSE, FALSE), S_OK);
    ASSERT_EQ(item->put_UpdateRate(100), S_OK);
    ASSERT_EQ(item->Start(), S_OK);
    ASSERT_TRUE(sink.waitFor([](auto& e) { return !e.empty(); }));
    // Inserted only after the first event has come, so that 5 and 4 form a batch of their own. In
    // two statements, a poll between them could give 6 before 7 and break the expected order.
    insert({6, 7}, "T1");
    std::vector<LONG> keys;
    ASSERT_TRUE(sink.waitFor([&](auto& events) {
        // The predicate sees all events again at each wake-up; without the clear, 5 and 4 would be
        // counted twice and satisfy the wait too early.
        keys.clear();
        for (auto& e : events) {
            EXPECT_EQ(e.dispid, DISPID_OnNewDataEx);
            EXPECT_EQ(e.args.size(), 6u);
            EXPECT_EQ(e.args[0].vt, VT_DATE);
            EXPECT_EQ(e.args[2].vt, VT_ARRAY | VT_I4);
            for (LONG k : sequencesOf(e.args[2]))
                keys.push_back(k);
        }
        return keys.size() >= 4;
    }));
    item->Stop();
    // 5 and 4 from the first poll, then 7 and 6; never a key twice, never the other tag.
    EXPECT_EQ(keys, (std::vector<LONG>{5, 4, 7, 6}));

    // Ranges: packed and four-array forms, the previous and next points around them.
    SAFEARRAY* packed = nullptr;
    // The range 2 to 4 includes both ends. The last two arguments ask for the neighbours as well,
    // which adds key 1 below and key 5 above.
    ASSERT_EQ(item->GetRange(CComVariant(2), CComVariant(4), &packed, 0, 1, 1), S_OK);
    LONG seqIndex = kPackedSequences;
    CComVariant seqs;
    // SafeArrayGetElement copies the element into seqs, so packed can be destroyed while seqs
    // frees its own copy.
    SafeArrayGetElement(packed, &seqIndex, &seqs);
    EXPECT_EQ(sequencesOf(seqs), (std::vector<LONG>{5, 4, 3, 2, 1}));
    SafeArrayDestroy(packed);

    SAFEARRAY *values = nullptr, *times = nullptr, *quals = nullptr, *sequences = nullptr;
    ASSERT_EQ(
        item->GetRangeEx(CComVariant(50), CComVariant(60), &values, &times, &quals, &sequences, 0, 0, 0),
        S_OK);
    EXPECT_EQ(values, nullptr); // nothing in the range
    // The rows lie one second apart, so keys 1 to 7 span 6 s, less than the width of one bucket.
    CComVariant deadband;
    deadband.vt = VT_UI8;
    deadband.ullVal = 100'000'000ull; // 10 s: all rows in one bucket
    ASSERT_EQ(item->GetRangeWithDeadband(CComVariant(1), CComVariant(7), deadband, &values, &times, &quals,
                                         &sequences, 0, 0, 0),
              S_OK);
    CComVariant seqArray;
    seqArray.vt = VT_ARRAY | VT_I4;
    // From here seqArray owns the array and frees it in its destructor, which is why sequences is
    // not among the arrays destroyed below.
    seqArray.parray = sequences;
    // The first row at once, the bucket's later low... then the trailer with the 7 rows read.
    std::vector<LONG> reduced = sequencesOf(seqArray);
    ASSERT_FALSE(reduced.empty());
    // The trailer is a count of rows, not a key; here the count happens to equal the highest key
    // in the range.
    EXPECT_EQ(reduced.back(), 7);
    SafeArrayDestroy(values);
    SafeArrayDestroy(times);
    SafeArrayDestroy(quals);

    CComVariant lo, hi;
    ASSERT_EQ(item->GetMinMax(&lo, &hi), S_OK);
    // The keys may come back in another numeric type, so copies are converted before lVal is read.
    CComVariant loI4 = lo, hiI4 = hi;
    loI4.ChangeType(VT_I4);
    hiI4.ChangeType(VT_I4);
    EXPECT_EQ(loI4.lVal, 1);
    EXPECT_EQ(hiI4.lVal, 100); // no tag condition without IsSPT

    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}

TEST_F(ItemTest, BadDefinitionsAndMissingStartKeysAreClearErrors) {
    SQuodra def = definition();
    // Initialize itself has to refuse a filter that carries further statements, before any poll
    // runs.
    def.AdditionalFilter = const_cast<BSTR>(u"1=1); DROP TABLE HIST; --");
    CComObject<CVodidItem>* bad = newItem();
    EXPECT_EQ(bad->Initialize(&def), E_QDR_BAD_DEFINITION);
    bad->Release();

    def = definition();
    def.TableName = const_cast<BSTR>(u"NO_SUCH_TABLE");
    CComObject<CVodidItem>* missing = newItem();
    // A table that does not exist passes Initialize; the error only shows when a poll runs its
    // query.
    ASSERT_EQ(missing->Initialize(&def), S_OK);
    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEvents);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(missing->FindConnectionPoint(DIID__IVodidItemEvents, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    // This call fails for lack of a start key and raises no event: the single event counted below
    // belongs to the second call.
    EXPECT_EQ(missing->SendNewSamples(0), E_QDR_NO_START_KEY);
    missing->SetMin(CComVariant(1), FALSE, FALSE);
    HRESULT hr = missing->SendNewSamples(0);
    EXPECT_TRUE(FAILED(hr));
    // Read without waiting, because the event has to be delivered before SendNewSamples returns.
    auto events = sink.events();
    ASSERT_EQ(events.size(), 1u);
    // The old interface: declaration order, the failure code first.
    EXPECT_EQ(events[0].dispid, DISPID_OnDBFail);
    EXPECT_EQ(events[0].args[0].vt, VT_I4);
    EXPECT_EQ(events[0].args[0].lVal, hr);
    EXPECT_EQ(events[0].args[1].vt, VT_BSTR);
    cp->Unadvise(cookie);
    cp->Release();
    missing->Release();

    def = definition();
    // The key column now holds text such as 'T1' while the start key is the integer 1. Initialize
    // accepts this, and the poll reports the conflict.
    def.KeyField = const_cast<BSTR>(u"TAG");
    CComObject<CVodidItem>* conflict = newItem();
    ASSERT_EQ(conflict->Initialize(&def), S_OK);
    conflict->SetMin(CComVariant(1), FALSE, FALSE);
    EXPECT_EQ(conflict->SendNewSamples(0), E_QDR_RACE_CONDITION_FOUND);
    conflict->Release();
}

TEST_F(ItemTest, TheOldInterfaceGetsThePackedArrayFirst) {
    CComObject<CVodidItem>* item = newItem();
    SQuodra def = definition();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEvents);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEvents, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    // Key 4 is the start and is not delivered itself; the TRUE adds the row before it, key 3.
    item->SetMin(CComVariant(4), FALSE, TRUE); // with the previous point
    // Start is never called here, so these two calls are the only polls and the number of events
    // is exact.
    ASSERT_EQ(item->SendNewSamples(0), S_OK);
    ASSERT_EQ(item->SendNewSamples(0), S_OK); // no new rows: still an event, arrays absent
    auto events = sink.events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].args[0].vt, VT_ARRAY | VT_VARIANT);
    LONG i = kPackedSequences;
    CComVariant seqs;
    SafeArrayGetElement(events[0].args[0].parray, &i, &seqs);
    EXPECT_EQ(sequencesOf(seqs), (std::vector<LONG>{5, 3})); // the new row, then the row before key 4
    CComVariant none;
    // The outer array is present in the second event too; only its sequences element has no array.
    SafeArrayGetElement(events[1].args[0].parray, &i, &none);
    EXPECT_EQ(none.parray, nullptr);
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}

TEST_F(ItemTest, ADatabaseThatGoesAwayAndComesBackLosesAndRepeatsNoRow) {
    CComObject<CVodidItem>* item = newItem();
    SQuodra def = definition();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEventsEx);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    item->SetMin(CComVariant(3), FALSE, FALSE);
    item->put_UpdateRate(50);
    item->Start();

    // Works out keys and failures from the whole list at each call, as waitFor may run it many
    // times. The failure count is reset with it, so it covers the run from its first event.
    auto keysAndFailures = [](const std::vector<RecordingSink::Event>& events, int* failures) {
        std::vector<LONG> keys;
        *failures = 0;
        for (auto& e : events) {
            if (e.dispid == DISPID_OnDBFailEx) {
                ++*failures;
                EXPECT_EQ(e.args[1].vt, VT_I4); // automation order: identifier first, code second
                EXPECT_LT(e.args[1].lVal, 0);
            } else {
                for (LONG k : sequencesOf(e.args[2]))
                    keys.push_back(k);
            }
        }
        return keys;
    };
    int failures = 0;
    // Both old rows must have arrived before the file goes away, so that the item's position is 5
    // when the outage begins.
    ASSERT_TRUE(sink.waitFor([&](auto& e) { return keysAndFailures(e, &failures).size() >= 2; }));

    writer_->Close();
    std::filesystem::rename(file_, file_ + ".away");
    // The second failure shows that the item went on polling after the first one.
    ASSERT_TRUE(sink.waitFor([&](auto& e) {
        keysAndFailures(e, &failures);
        return failures >= 2;
    }));
    // The file has to be back before the writer opens: opening creates a missing database, as
    // SetUp relies on, and the new row would then go into an empty file without the HIST table.
    std::filesystem::rename(file_ + ".away", file_);
    writer_->Open(connectionString_);
    insert(6, "T1");
    ASSERT_TRUE(sink.waitFor([&](auto& e) { return keysAndFailures(e, &failures).size() >= 3; }));
    item->Stop();
    // Leaves time for a poll still under way at Stop, so that a repeated row would show up in the
    // list checked next.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(keysAndFailures(sink.events(), &failures), (std::vector<LONG>{5, 4, 6}));
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}

// Items on one data source share a connection: polled one after the other they use one. When its link
// is lost, each item fails once, as on a connection of its own, then fails to connect while the file is
// away, and after it is back each gets its new rows once.
TEST_F(ItemTest, ItemsOnOneDatabaseShareAConnectionAndEachFailsAsAlone) {
    constexpr int kItems = 3;
    constexpr HRESULT kConnectFailed = HR(0x80040E96);
    SQuodra def = definition();
    // Copied into a vector, so the references are plain pointers released by hand at the end. A
    // SinkRef member would release the sink once for every copy.
    struct One {
        CComObject<CVodidItem>* item;
        RecordingSink* sink;
        IConnectionPoint* cp = nullptr;
        DWORD cookie = 0;
        std::vector<HRESULT> results;
    };
    std::vector<One> items;
    for (int i = 0; i < kItems; ++i) {
        One o{newItem(), new RecordingSink(DIID__IVodidItemEventsEx), nullptr, 0, {}};
        ASSERT_EQ(o.item->Initialize(&def), S_OK);
        // Its worker primes it from the newest row (100, of another tag) before the next one starts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The wait is bounded; if the time runs out, the ASSERT below fails instead of the test
        // hanging.
        while (o.item->core()->lastNumericKey() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(o.item->core()->lastNumericKey(), 100);
        ASSERT_EQ(o.item->FindConnectionPoint(DIID__IVodidItemEventsEx, &o.cp), S_OK);
        o.cp->Advise(o.sink, &o.cookie);
        // Moves the start from 100 back to 3, since keys 4 to 6 lie below 100 and would not count
        // as new.
        o.item->SetMin(CComVariant(3), FALSE, FALSE);
        items.push_back(o);
    }
    // Polls the items in turn on this thread and adds one result to each, so the position in
    // results is the number of the round.
    auto pollAll = [&] {
        for (One& o : items)
            o.results.push_back(o.item->SendNewSamples(1));
    };
    pollAll();
    pollAll();
    EXPECT_EQ(items[0].item->core()->dataSourceConnections(), 1u);

    writer_->Close();
    std::filesystem::rename(file_, file_ + ".away");
    pollAll();
    pollAll();
    std::filesystem::rename(file_ + ".away", file_);
    writer_->Open(connectionString_);
    insert(6, "T1");
    pollAll();
    pollAll();
    EXPECT_EQ(items[0].item->core()->dataSourceConnections(), 1u);
    for (One& o : items) {
        // Round by round: rows 5 and 4, nothing new, link lost, no connection, row 6, nothing new.
        // The second and third items also get E_FAIL in the third round, although the first has
        // already met the lost link by then.
        EXPECT_EQ(o.results, (std::vector<HRESULT>{S_OK, S_OK, E_FAIL, kConnectFailed, S_OK, S_OK}));
        std::vector<LONG> keys;
        int failures = 0;
        for (auto& e : o.sink->events()) {
            if (e.dispid == DISPID_OnDBFailEx)
                ++failures;
            else
                for (LONG k : sequencesOf(e.args[2]))
                    keys.push_back(k);
        }
        EXPECT_EQ(keys, (std::vector<LONG>{5, 4, 6}));
        // One failure event for each of the two rounds polled while the file was away.
        EXPECT_EQ(failures, 2);
        o.cp->Unadvise(o.cookie);
        o.cp->Release();
        o.sink->Release();
        o.item->Release();
    }
}

// The poll's start point is bound to its statement: polls that deliver new rows run the one statement
// prepared for the first of them.
TEST_F(ItemTest, PollsThatDeliverRowsKeepTheirPreparedStatement) {
    CComObject<CVodidItem>* item = newItem();
    SQuodra def = definition();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEventsEx);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    item->SetMin(CComVariant(3), FALSE, FALSE);
    const CVodidItemCorePtr& core = item->core();
    std::vector<LONG> keys;
    // The first poll starts after 3 and gives 6, 5 and 4 together; each later one gives just the
    // row inserted before it. The start key moves five times, from 3 to 10, yet the count of
    // prepared statements stays at 1.
    for (int id = 6; id <= 10; ++id) {
        insert(id, "T1");
        ASSERT_EQ(item->SendNewSamples(1), S_OK);
    }
    for (auto& e : sink.events())
        for (LONG s : sequencesOf(e.args[2]))
            keys.push_back(s);
    EXPECT_EQ(keys, (std::vector<LONG>{6, 5, 4, 7, 8, 9, 10}));
    EXPECT_EQ(core->lastNumericKey(), 10);
    EXPECT_EQ(core->statementsPrepared(), 1);
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}

// Polls that find nothing new run the statement prepared for the first of them; the database gone and
// back, the item prepares it on the new connection, and no row is lost or given twice.
TEST_F(ItemTest, PollsKeepTheirPreparedStatementUntilTheDatabaseComesBack) {
    CComObject<CVodidItem>* item = newItem();
    SQuodra def = definition();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    RecordingSink& sink = *new RecordingSink(DIID__IVodidItemEventsEx);
    SinkRef sinkRef(&sink);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(&sink, &cookie);
    item->SetMin(CComVariant(3), FALSE, FALSE);
    item->put_UpdateRate(20);
    item->Start();

    auto keys = [](const std::vector<RecordingSink::Event>& events, int* failures) {
        std::vector<LONG> k;
        *failures = 0;
        for (auto& e : events) {
            if (e.dispid == DISPID_OnDBFailEx)
                ++*failures;
            else
                for (LONG s : sequencesOf(e.args[2]))
                    k.push_back(s);
        }
        return k;
    };
    int failures = 0;
    // The first poll delivers 5 and 4; the ten after it find nothing new.
    ASSERT_TRUE(sink.waitFor([](auto& e) { return e.size() >= 11; }));
    const CVodidItemCorePtr& core = item->core();
    // The baseline is taken once the item is idle, so whatever was prepared up to then is not held
    // against the next ten polls.
    const LONG idle = core->statementsPrepared();
    ASSERT_TRUE(sink.waitFor([](auto& e) { return e.size() >= 21; }));
    EXPECT_EQ(core->statementsPrepared(), idle) << "an idle poll prepared its statement again";

    writer_->Close();
    std::filesystem::rename(file_, file_ + ".away");
    // keys is called only for the failure count it writes; the comma drops the list it returns.
    ASSERT_TRUE(sink.waitFor([&](auto& e) { return keys(e, &failures), failures >= 2; }));
    std::filesystem::rename(file_ + ".away", file_);
    // Counted after the file is back. A poll already under way may still fail, so five more events
    // are awaited before looking for the new statement.
    const size_t before = sink.events().size();
    ASSERT_TRUE(sink.waitFor([&](auto& e) { return e.size() >= before + 5; }));
    EXPECT_GT(core->statementsPrepared(), idle) << "not prepared again on the new connection";
    const LONG back = core->statementsPrepared();
    // The writer opens only now, after back has been read, so that count does not include anything
    // prepared once row 6 exists.
    writer_->Open(connectionString_);
    insert(6, "T1");
    ASSERT_TRUE(sink.waitFor([&](auto& e) { return keys(e, &failures).size() >= 3; }));
    item->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(keys(sink.events(), &failures), (std::vector<LONG>{5, 4, 6}));
    // The new row moved the poll's lower bound: one statement more for its new text.
    EXPECT_LE(core->statementsPrepared(), back + 2);
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
}
