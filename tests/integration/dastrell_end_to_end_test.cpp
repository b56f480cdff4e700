// A client process against the Dastrell program started on demand by ProgID: polling with events,
// range and minimum/maximum requests, the item count, the idle shutdown and the old event interface,
// on SQLite and on PostgreSQL.
#include "platform/base/time_convert.h"
#include "tests/integration/dastrell_session_fixture.h"

using namespace integ;

namespace {

std::vector<Sample> rangeEx(IVodidItem* item, LONG lo, LONG hi, LONG prev, LONG next, HRESULT& hr,
                            const VARIANT* deadband = nullptr) {
    SAFEARRAY *values = nullptr, *times = nullptr, *quals = nullptr, *seqs = nullptr;
    CComVariant vlo(static_cast<int>(lo)), vhi(static_cast<int>(hi));
    hr = deadband
             ? item->GetRangeWithDeadband(vlo, vhi, *deadband, &values, &times, &quals, &seqs, 0, prev, next)
             : item->GetRangeEx(vlo, vhi, &values, &times, &quals, &seqs, 0, prev, next);
    std::vector<Sample> out;
    std::string error;
    EXPECT_TRUE(readSamples(values, times, quals, seqs, out, error))
        << error << ": " << elementCount(values) << " values, " << elementCount(times) << " times, "
        << elementCount(quals) << " qualities, " << elementCount(seqs) << " sequences";
    if (values == nullptr || times == nullptr || quals == nullptr || seqs == nullptr) {
        EXPECT_TRUE(!values && !times && !quals && !seqs) << "some arrays null, some not";
    }
    for (SAFEARRAY* sa : {values, times, quals, seqs})
        if (sa) SafeArrayDestroy(sa);
    return out;
}

VARIANT ticks(uint64_t n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI8;
    v.ullVal = n;
    return v;
}

std::vector<Sample> concat(std::vector<Sample> a, const std::vector<Sample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_P(DastrellSession, PollsAnswersRangesAndQuitsWhenIdle) {
    createTrendTable(*db_, table_, 10);
    ASSERT_EQ(client_->connect(), S_OK);
    const std::u16string serverId = client_->serverId();
    EXPECT_EQ(serverId.size(), 38u);
    ASSERT_EQ(env_->servers().size(), 1u) << "the program started on demand";

    Definition def = definition();
    AdvisedItem a;
    ASSERT_EQ(a.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
    EXPECT_EQ(client_->itemCount(), 1);
    ASSERT_EQ(a.startPolling(5), S_OK);

    // Rows after the start key arrive first, then the rows inserted while the item polls.
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 6, 10); }))
        << ::testing::PrintToString(a.sink->keys());
    db_->exec(rowsSql(table_, 11, 11));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 11, 11); }));
    db_->exec(rowsSql(table_, 12, 14)); // one statement: one event, newest first
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 12, 14); }));
    db_->exec(rowsSql(table_, 15, 15));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 15, 15); }));
    // Every poll fires, also without new rows; none delivers a row again.
    const size_t seen = a.sink->count();
    ASSERT_TRUE(waitUntil([&] { return a.sink->count() >= seen + 3; }));
    expectEachKeyOnce(*a.sink, 6, 15);
    const double now = [] {
        SYSTEMTIME st{};
        GetSystemTime(&st);
        DATE d = 0;
        SystemTimeToVariantTime(&st, &d);
        return d;
    }();
    for (const Event& e : a.sink->events()) {
        EXPECT_EQ(e.id, DISPID_OnNewDataEx);
        EXPECT_EQ(e.connectionId, serverId);
        EXPECT_NEAR(e.serverTime, now, 1.0 / 24) << "server time of the event is not UTC now";
    }

    // The range with the point after it and the point before it.
    SAFEARRAY* packed = nullptr;
    ASSERT_EQ(a.item->GetRange(CComVariant(3), CComVariant(6), &packed, 0, 1, 1), S_OK);
    std::vector<Sample> got;
    std::string error;
    EXPECT_TRUE(readPacked(packed, got, error)) << error;
    EXPECT_EQ(got, rows({7, 6, 5, 4, 3, 2}));
    SafeArrayDestroy(packed);
    // A range without rows: the packed form's typed VARIANTs hold null arrays.
    packed = nullptr;
    ASSERT_EQ(a.item->GetRange(CComVariant(1000), CComVariant(2000), &packed, 0, 0, 0), S_OK);
    EXPECT_TRUE(readPacked(packed, got, error)) << error;
    EXPECT_TRUE(got.empty());
    SafeArrayDestroy(packed);

    CComVariant lo, hi;
    ASSERT_EQ(a.item->GetMinMax(&lo, &hi), S_OK);
    ASSERT_EQ(lo.ChangeType(VT_I4), S_OK);
    ASSERT_EQ(hi.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(lo.lVal, 1);
    EXPECT_EQ(hi.lVal, 15);

    // Releasing the item removes it from the server; with its worker gone the server quits on the
    // eleventh idle tick (ticks of 1 s), although this client still holds it.
    a.release();
    EXPECT_TRUE(waitUntil([&] { return client_->itemCount() == 0; }));
    const auto released = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return env_->servers().empty(); }, std::chrono::seconds(30)));
    const double idle = std::chrono::duration<double>(Clock::now() - released).count();
    EXPECT_GE(idle, 9.5) << "the server quit before its eleventh idle tick";
    LONG n = 0;
    EXPECT_TRUE(FAILED(client_->server->GetCurrentItemCount(&n)));
}

// Deadbanding through the item's reduction interface, delivered in the packed form.
TEST_P(DastrellSession, DeadbandedRanges) {
    createTrendTable(*db_, table_, 10);
    ASSERT_EQ(client_->connect(), S_OK);
    Definition def = definition();
    AdvisedItem a;
    ASSERT_EQ(a.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
    IVodidDataReduction* reduction = nullptr;
    ASSERT_EQ(a.item->QueryInterface(&reduction), S_OK);
    auto range = [&](LONG lo, LONG hi, LONG around) {
        SAFEARRAY* packed = nullptr;
        EXPECT_EQ(a.item->GetRange(CComVariant(int(lo)), CComVariant(int(hi)), &packed, 0, around, around),
                  S_OK);
        std::vector<Sample> got;
        std::string error;
        EXPECT_TRUE(readPacked(packed, got, error)) << error;
        if (packed) SafeArrayDestroy(packed);
        return got;
    };
    ASSERT_EQ(reduction->SetXDeadband(ticks(30000000)), S_OK);
    // Buckets of 3 s: per bucket the later of its low and high sample first, then a trailer with the
    // number of rows read.
    EXPECT_EQ(range(1, 10, 0), concat(rows({10, 9, 8, 6, 5, 4, 3, 1}), {trailer(10)}));
    // The points before and after the range are never reduced; the range's first row starts a bucket
    // and is stored at once, and again as the low sample of that bucket.
    EXPECT_EQ(range(2, 9, 1), concat(rows({10, 9, 9, 8, 5, 4, 3, 2, 1}), {trailer(10)}));
    // One row reduced: that row twice, no trailer.
    EXPECT_EQ(range(5, 5, 0), rows({5, 5}));
    // A deadband of another type is 0: every row, no trailer; the item says so with S_FALSE.
    EXPECT_EQ(reduction->SetXDeadband(CComVariant(30000000)), S_FALSE);
    EXPECT_EQ(range(1, 4, 0), rows({4, 3, 2, 1}));
    reduction->Release();
}

// The four-array forms: ranges with and without the points around them, and deadbanded ranges.
// Disabled while the call layer's client side drops out arrays whose element type is not VARIANT
// (times, qualities and sequences arrive null); enable when it passes them on.
TEST_P(DastrellSession, RangesInFourArraysAndDeadbanded) {
    createTrendTable(*db_, table_, 15);
    ASSERT_EQ(client_->connect(), S_OK);
    Definition def = definition();
    AdvisedItem a;
    ASSERT_EQ(a.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(rangeEx(a.item, 3, 6, 0, 0, hr), rows({6, 5, 4, 3}));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(rangeEx(a.item, 14, 20, 1, 1, hr), rows({15, 14, 13})); // no row after the end
    // A range without rows: null arrays.
    EXPECT_TRUE(rangeEx(a.item, 1000, 2000, 0, 0, hr).empty());
    EXPECT_EQ(hr, S_OK);
    // Buckets of 3 s: per bucket the later of its low and high sample first, then a trailer with the
    // number of rows read.
    VARIANT threeSeconds = ticks(30000000);
    EXPECT_EQ(rangeEx(a.item, 1, 10, 0, 0, hr, &threeSeconds),
              concat(rows({10, 9, 8, 6, 5, 4, 3, 1}), {trailer(10)}));
    EXPECT_EQ(hr, S_OK);
    // The points before and after the range are never reduced; the range's first row starts a bucket
    // and is stored at once, and again as the low sample of that bucket.
    EXPECT_EQ(rangeEx(a.item, 2, 9, 1, 1, hr, &threeSeconds),
              concat(rows({10, 9, 9, 8, 5, 4, 3, 2, 1}), {trailer(10)}));
    // One row reduced: that row twice, no trailer.
    EXPECT_EQ(rangeEx(a.item, 5, 5, 0, 0, hr, &threeSeconds), rows({5, 5}));
    // A deadband of another type is 0: every row, no trailer.
    CComVariant notTicks(30000000);
    EXPECT_EQ(rangeEx(a.item, 1, 4, 0, 0, hr, &notTicks), rows({4, 3, 2, 1}));
    EXPECT_EQ(hr, S_OK);
}

// The old event interface: the packed data in rgvarg[0] and the identifier in rgvarg[1]; failures as
// the code in rgvarg[0]. A table that is dropped fails the polls and they resume when it is back.
TEST_P(DastrellSession, OldEventInterfaceKeepsItsArgumentOrder) {
    createTrendTable(*db_, table_, 10);
    ASSERT_EQ(client_->connect(), S_OK);
    Definition def = definition();
    AdvisedItem a;
    ASSERT_EQ(a.create(client_->server, def.get(), DIID__IVodidItemEvents), S_OK);
    ASSERT_EQ(a.startPolling(8), S_OK);
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 9, 10); }));
    db_->exec(rowsSql(table_, 11, 12));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 11, 12); }));

    db_->exec(u"DROP TABLE " + table_);
    ASSERT_TRUE(waitUntil([&] { return a.sink->failures().size() >= 2; }));
    createTrendTable(*db_, table_, 14);
    ASSERT_TRUE(
        waitUntil([&] { return hasKeys(*a.sink, 13, 14) && a.sink->dataEventsAfterLastFailure() >= 2; }));
    expectEachKeyOnce(*a.sink, 9, 14);
    const std::u16string serverId = client_->serverId();
    for (const Event& e : a.sink->events()) {
        EXPECT_TRUE(e.wellFormed) << "event " << e.id;
        EXPECT_EQ(e.connectionId, serverId);
        EXPECT_EQ(e.id, e.failure == S_OK ? DISPID_OnNewData : DISPID_OnDBFail);
    }
    for (HRESULT f : a.sink->failures())
        EXPECT_TRUE(FAILED(f));
}

INSTANTIATE_TEST_SUITE_P(Databases, DastrellSession, ::testing::Values(Dbms::SQLite, Dbms::PostgreSQL),
                         dbmsParamName);
