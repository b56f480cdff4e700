// Two Dastrell programs side by side, each started on demand at its own endpoint (a server name): each
// answers its own clients, one going away leaves the other polling, and the endpoint starts it anew.
#include "platform/rpc/rpc.h"
#include "tests/integration/dastrell_session_fixture.h"

using namespace integ;

namespace {

// The server object at endpoint `name`.
HRESULT connectAt(const char16_t* name, IVodidServer** out) {
    *out = nullptr;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(u"KS.VodidServer", &clsid);
    if (FAILED(hr)) return hr;
    // COSERVERINFO takes a writable name, so the literal is copied into a string that outlives the
    // call.
    std::u16string n = name;
    COSERVERINFO si{0, n.data(), nullptr, 0};
    // The interface slot starts out null, so after a failed creation the caller gets null along
    // with the error code.
    MULTI_QI qi{&IID_IVodidServer, nullptr, S_OK};
    hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &si, 1, &qi);
    *out = static_cast<IVodidServer*>(static_cast<void*>(qi.pItf));
    return hr;
}

// Reads the server's identifier and frees the BSTR; a null one becomes an empty string.
std::u16string serverIdOf(IVodidServer* s) {
    BSTR id = nullptr;
    s->GetServerGUID(&id);
    std::u16string out = id ? std::u16string(id, SysStringLen(id)) : std::u16string();
    SysFreeString(id);
    return out;
}

// The server pointers are members, not locals, so that TearDown still releases them when a failed
// ASSERT ends a test early.
class DastrellEndpoints : public DastrellSession {
protected:
    void SetUp() override {
        DastrellSession::SetUp();
        // An ASSERT or skip in the base SetUp only leaves that function, so its outcome has to be
        // tested here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        joined_ = true;
        dastrell::registerProxyFaces();
    }
    void TearDown() override {
        // The reference wrappers make s an alias of the member itself, so the null is stored in
        // east_ or west_ and not in a copy. Both go before CoUninitialize, while COM is still up
        // for the Release calls.
        for (IVodidServer*& s : {std::ref(east_), std::ref(west_)}) {
            if (s) s->Release();
            s = nullptr;
        }
        // Balances CoInitializeEx only if SetUp got that far.
        if (joined_) CoUninitialize();
        DastrellSession::TearDown();
    }
    IVodidServer* east_ = nullptr;
    IVodidServer* west_ = nullptr;
    bool joined_ = false;
};

TEST_P(DastrellEndpoints, TwoServersSideBySideEachAnswerItsOwnClients) {
    createTrendTable(*db_, table_, 10);
    ASSERT_EQ(connectAt(u"east", &east_), S_OK);
    ASSERT_EQ(env_->servers().size(), 1u);
    // Taken while east is the only server; once west runs, the position in the list would not tell
    // which is which.
    const pid_t eastPid = env_->servers()[0];
    ASSERT_EQ(connectAt(u"west", &west_), S_OK);
    ASSERT_EQ(env_->servers().size(), 2u) << "a second endpoint starts a second server";
    const std::u16string eastId = serverIdOf(east_), westId = serverIdOf(west_);
    // A GUID as text with braces: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(eastId.size(), 38u);
    EXPECT_NE(eastId, westId);
    // A second client of an endpoint reaches the same server.
    IVodidServer* eastAgain = nullptr;
    ASSERT_EQ(connectAt(u"east", &eastAgain), S_OK);
    EXPECT_EQ(serverIdOf(eastAgain), eastId);
    eastAgain->Release();
    EXPECT_EQ(env_->servers().size(), 2u);

    Definition def = definition();
    AdvisedItem e, w;
    ASSERT_EQ(e.create(east_, def.get(), DIID__IVodidItemEventsEx), S_OK);
    ASSERT_EQ(w.create(west_, def.get(), DIID__IVodidItemEventsEx), S_OK);
    // Different start keys tell the two streams apart: of the ten rows, east's item gets 6 to 10
    // and west's only 9 and 10.
    ASSERT_EQ(e.startPolling(5), S_OK);
    ASSERT_EQ(w.startPolling(8), S_OK);
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*e.sink, 6, 10) && hasKeys(*w.sink, 9, 10); }));
    LONG n = -1;
    ASSERT_EQ(east_->GetCurrentItemCount(&n), S_OK);
    EXPECT_EQ(n, 1) << "each server holds only its own clients' items";
    db_->exec(rowsSql(table_, 11, 12));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*e.sink, 11, 12) && hasKeys(*w.sink, 11, 12); }));
    for (const Event& ev : e.sink->events())
        EXPECT_EQ(ev.connectionId, eastId);
    for (const Event& ev : w.sink->events())
        EXPECT_EQ(ev.connectionId, westId);
    expectEachKeyOnce(*e.sink, 6, 12);
    expectEachKeyOnce(*w.sink, 9, 12);

    // East dies: its client is told, west goes on polling.
    kill(eastPid, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return env_->servers().size() == 1u; }));
    const HRESULT gone = east_->GetCurrentItemCount(&n);
    EXPECT_TRUE(gone == RPC_E_DISCONNECTED || gone == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << gone;
    // Inserted after east is gone, so its arrival shows that west still polls.
    db_->exec(rowsSql(table_, 13, 13));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*w.sink, 13, 13); }));
    expectEachKeyOnce(*w.sink, 9, 13);

    // The endpoint starts a new east on demand, beside west.
    e.release();
    // connectAt overwrites its output pointer without releasing it, so the old proxy is released
    // first.
    east_->Release();
    east_ = nullptr;
    ASSERT_EQ(connectAt(u"east", &east_), S_OK);
    // A different identifier shows that this is a new server, not the old one reached again.
    EXPECT_NE(serverIdOf(east_), eastId);
    EXPECT_EQ(env_->servers().size(), 2u);
    w.release();
}

TEST_P(DastrellEndpoints, AnEndpointThatIsNotPlainStartsNothing) {
    // Path separators, a leading dot, a space and a double dot each make a name unacceptable.
    for (const char16_t* name : {u"../east", u".east", u"a/b", u"east west", u"a..b"}) {
        IVodidServer* s = nullptr;
        EXPECT_EQ(connectAt(name, &s), CO_E_BAD_SERVER_NAME) << vodid::toUtf8(name);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_TRUE(env_->servers().empty());
}

// The instantiation of DastrellSession does not extend to derived fixtures, so this suite needs
// its own.
INSTANTIATE_TEST_SUITE_P(Databases, DastrellEndpoints, ::testing::Values(Dbms::SQLite, Dbms::PostgreSQL),
                         dbmsParamName);

} // namespace
