// A trend item on PostgreSQL in a throwaway cluster: polls, row-limited previous and next points, the
// minimum and maximum, and a server that stops and starts again while the item polls.
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/db/connection.h"
#include "platform/db/tests/pg_cluster.h"
#include "server/contract/dastrell_type_library.h"
#include "server/tests/test_event_sink.h"
#include "server/vodid_item.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Counts the keys and failures the item fires through _IVodidItemEventsEx.
class CountingSink : public TestEventSink {
public:
    CountingSink() : TestEventSink({DIID__IVodidItemEventsEx}) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard<std::mutex> g(lock);
        if (id == DISPID_OnDBFailEx) {
            ++failures;
        } else {
            for (LONG k : longsOf(dp->rgvarg[2].parray))
                keys.push_back(k);
        }
        return S_OK;
    }
    std::mutex lock;
    std::vector<LONG> keys;
    int failures = 0;
};

std::vector<LONG> sequences(SAFEARRAY* packed) {
    LONG i = kPackedSequences;
    CComVariant seqs;
    SafeArrayGetElement(packed, &i, &seqs);
    return longsOf(seqs.parray);
}

} // namespace

TEST(PostgresItem, PollsRangesAndAServerThatComesBack) {
    auto& pg = vodid::db::testing::PgCluster::shared();
    VODID_REQUIRE_PG(pg);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    dastrell::registerTypeLibrary();
    std::u16string connection = pg.connectionString();
    auto writer = vodid::db::Connection::Create();
    writer->Open(connection);
    writer->Execute(u"DROP TABLE IF EXISTS trend_hist");
    writer->Execute(u"CREATE TABLE trend_hist (id INTEGER, v DOUBLE PRECISION, tag VARCHAR(20))");
    writer->Execute(u"INSERT INTO trend_hist VALUES (1, 1, 'T1'), (2, 2, 'T1'), (3, 3, 'T1'), (4, 4, 'T2')");

    SQuodra def{};
    def.ConnectionString = const_cast<BSTR>(connection.c_str());
    def.TableName = const_cast<BSTR>(u"trend_hist");
    def.KeyField = const_cast<BSTR>(u"id");
    def.ValueField = const_cast<BSTR>(u"v");
    def.TagNameField = const_cast<BSTR>(u"tag");
    def.TagName = const_cast<BSTR>(u"T1");
    def.IsSPT = 1;
    CComObject<CVodidItem>* item = nullptr;
    ASSERT_EQ(CComObject<CVodidItem>::CreateInstance(&item), S_OK);
    item->AddRef();
    ASSERT_EQ(item->Initialize(&def), S_OK);
    CountingSink* sink = new CountingSink;
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(item->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    DWORD cookie = 0;
    cp->Advise(sink, &cookie);

    item->SetMin(CComVariant(1), FALSE, FALSE);
    ASSERT_EQ(item->SendNewSamples(1), S_OK);
    SAFEARRAY* packed = nullptr;
    ASSERT_EQ(item->GetRange(CComVariant(2), CComVariant(2), &packed, 0, 1, 1), S_OK);
    EXPECT_EQ(sequences(packed), (std::vector<LONG>{3, 2, 1})); // next point, the range, previous point
    SafeArrayDestroy(packed);
    CComVariant lo, hi;
    ASSERT_EQ(item->GetMinMax(&lo, &hi), S_OK);
    lo.ChangeType(VT_I4);
    hi.ChangeType(VT_I4);
    EXPECT_EQ(lo.lVal, 1);
    EXPECT_EQ(hi.lVal, 3); // the tag condition applies with IsSPT

    // The server goes away: a failure event; it comes back: polling resumes after the last key.
    writer->Close();
    pg.stopServer();
    EXPECT_TRUE(FAILED(item->SendNewSamples(1)));
    ASSERT_TRUE(pg.startServer());
    writer->Open(connection);
    writer->Execute(u"INSERT INTO trend_hist VALUES (5, 5, 'T1')");
    HRESULT hr = item->SendNewSamples(1);
    if (FAILED(hr)) hr = item->SendNewSamples(1); // a connection noticed lost only now reconnects next time
    EXPECT_EQ(hr, S_OK);
    {
        std::lock_guard<std::mutex> g(sink->lock);
        EXPECT_EQ(sink->keys, (std::vector<LONG>{3, 2, 5}));
        EXPECT_GE(sink->failures, 1);
    }
    cp->Unadvise(cookie);
    cp->Release();
    item->Release();
    sink->Release();
    writer->Execute(u"DROP TABLE trend_hist");
    writer->Close();
    CoUninitialize();
}
