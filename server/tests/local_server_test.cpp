// Dastrell as a local server started on demand: a client in this process reaches it by ProgID, gets
// an item for an SQLite table and receives its rows as events.
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "platform/com/connection_point.h"
#include "platform/db/connection.h"
#include "server/contract/dastrell_proxies.h"
#include "server/contract/dastrell_type_library.h"
#include "server/tests/test_event_sink.h"
#include "server/tests/test_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Both event interfaces use this one sink, and Invoke tells their events apart by the number and
// types of the arguments. The test thread waits and reads while events arrive, so lock_ guards the
// counters and the key list.
class KeySink : public TestEventSink {
public:
    KeySink() : TestEventSink({DIID__IVodidItemEventsEx, DIID__IVodidItemEvents}) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard<std::mutex> g(lock_);
        ++events_;
        // DISPPARAMS holds the arguments in reverse, so rgvarg[0] is the last one declared. cArgs
        // is tested first because the other tests index the array.
        if (dp->cArgs == 2 && dp->rgvarg[0].vt == (VT_ARRAY | VT_VARIANT) && dp->rgvarg[1].vt == VT_BSTR) {
            ++oldData_; // the old interface: the packed data first, the identifier second
            return S_OK;
        }
        // Of six arguments stored in reverse, rgvarg[2] is the fourth declared. A null parray is
        // passed over: the array type alone does not promise an array.
        if (id == DISPID_OnNewDataEx && dp->cArgs == 6 && dp->rgvarg[2].vt == (VT_ARRAY | VT_I4) &&
            dp->rgvarg[2].parray) {
            for (LONG k : longsOf(dp->rgvarg[2].parray))
                keys_.push_back(k);
        }
        cv_.notify_all();
        return S_OK;
    }
    // Here n is the total since the sink was made, not the number of new keys: waitForKeys(2)
    // after waitForKeys(1) waits for one more. The wait gives up the lock so that Invoke can add
    // keys, and returns false after 20 seconds.
    bool waitForKeys(size_t n) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return keys_.size() >= n; });
    }
    int oldData() {
        std::lock_guard<std::mutex> g(lock_);
        return oldData_;
    }
    std::vector<LONG> keys() {
        std::lock_guard<std::mutex> g(lock_);
        return keys_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    int events_ = 0;
    int oldData_ = 0;
    std::vector<LONG> keys_;
};

int run(const std::vector<std::string>& args) {
    return runProgram(args);
}

} // namespace

TEST(DastrellLocalServer, StartsOnDemandAndDeliversRowsAsEvents) {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/vodid-dastrell-XXXXXX";
    std::string root = mkdtemp(tmpl);
    setenv("VODID_REGISTRY", (root + "/registry").c_str(), 1);
    setenv("VODID_RUNTIME", (root + "/run").c_str(), 1);
    setenv("VODID_UNIT_DIR", (root + "/units").c_str(), 1);
    ASSERT_EQ(run({DASTRELL_PROGRAM, "-RegServer"}), 0);

    std::string file = root + "/hist.db";
    std::u16string connection = u"Driver=SQLite3;Database=" + vodid::fromUtf8(file) + u";";
    auto writer = vodid::db::Connection::Create();
    try {
        writer->Open(connection);
    } catch (const vodid::db::ComError& e) {
        GTEST_SKIP() << "SQLite ODBC driver not available: " << e.what();
    }
    writer->Execute(u"CREATE TABLE HIST (ID INTEGER, V REAL)");
    writer->Execute(u"INSERT INTO HIST VALUES (1, 1.0), (2, 2.0)");

    // In the multithreaded apartment event calls can come in while this thread blocks in
    // waitForKeys; a single-threaded one would have to pump messages.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    dastrell::registerProxyFaces();
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KS.VodidServer", &clsid), S_OK);
    IVodidServer* server = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IVodidServer,
                               reinterpret_cast<void**>(&server)),
              S_OK);

    SQuodra def{};
    def.ConnectionString = SysAllocString(connection.c_str());
    def.TableName = SysAllocString(u"HIST");
    def.KeyField = SysAllocString(u"ID");
    def.ValueField = SysAllocString(u"V");
    IUnknown* unk = nullptr;
    ASSERT_EQ(server->GetVodidItem(&def, &unk), S_OK);
    // The strings stay the caller's after the call, so they are freed here.
    for (BSTR s : {def.ConnectionString, def.TableName, def.KeyField, def.ValueField})
        SysFreeString(s);
    IVodidItem* item = nullptr;
    ASSERT_EQ(unk->QueryInterface(&item), S_OK);
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(unk->QueryInterface(&cpc), S_OK);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID__IVodidItemEventsEx, &cp), S_OK);
    KeySink* sink = new KeySink;
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);
    LONG count = 0;
    server->GetCurrentItemCount(&count);
    EXPECT_EQ(count, 1);

    // The minimum itself is not delivered: with 1 set, the keys expected below are 2 and 3.
    // GetMinMax still reports 1, the lowest key in the table.
    ASSERT_EQ(item->SetMin(CComVariant(1), 0, 0), S_OK);
    ASSERT_EQ(item->put_UpdateRate(200), S_OK);
    ASSERT_EQ(item->Start(), S_OK);
    // Waiting for row 2 before inserting row 3 makes the second key prove that polling goes on
    // after the first delivery.
    ASSERT_TRUE(sink->waitForKeys(1));
    writer->Execute(u"INSERT INTO HIST VALUES (3, 3.0)");
    ASSERT_TRUE(sink->waitForKeys(2));
    EXPECT_EQ(sink->keys(), (std::vector<LONG>{2, 3}));

    CComVariant lo, hi;
    ASSERT_EQ(item->GetMinMax(&lo, &hi), S_OK);
    lo.ChangeType(VT_I4);
    EXPECT_EQ(lo.lVal, 1);

    // The old event interface keeps its own argument order across the processes.
    IConnectionPoint* oldCp = nullptr;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID__IVodidItemEvents, &oldCp), S_OK);
    KeySink* oldSink = new KeySink;
    DWORD oldCookie = 0;
    ASSERT_EQ(oldCp->Advise(oldSink, &oldCookie), S_OK);
    // With the new sink disconnected, the next samples go to the old interface alone.
    cp->Unadvise(cookie);
    ASSERT_EQ(item->SendNewSamples(0), S_OK);
    // Read without a wait, so the event must have arrived by the time SendNewSamples returns.
    EXPECT_EQ(oldSink->oldData(), 1);
    oldCp->Unadvise(oldCookie);
    oldCp->Release();
    oldSink->Release();
    // Marks the first connection as already ended, so that the cleanup below does not call
    // Unadvise twice.
    cookie = 0;

    // The health check: no "Dastrell.ini" beside the program passes.
    IStatusInfo* status = nullptr;
    ASSERT_EQ(server->QueryInterface(&status), S_OK);
    EXPECT_EQ(status->GetStatusEx(0), S_OK);
    status->Release();

    if (cookie) cp->Unadvise(cookie);
    cp->Release();
    cpc->Release();
    item->Release();
    // The count can reach 0 only after every interface taken on the item is released, so it is
    // read after this last one.
    unk->Release();
    server->GetCurrentItemCount(&count);
    EXPECT_EQ(count, 0);
    // With its last worker gone the server quits after eleven idle ticks, although this client still
    // holds it; the client then finds it gone.
    HRESULT hr = S_OK;
    // At most 40 tries of 500 ms, about 20 seconds; the first failing call ends the loop.
    for (int i = 0; i < 40 && SUCCEEDED(hr); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        hr = server->GetCurrentItemCount(&count);
    }
    EXPECT_TRUE(FAILED(hr));
    server->Release();
    sink->Release();
    writer->Close();
    CoUninitialize();
    std::filesystem::remove_all(root);
}
