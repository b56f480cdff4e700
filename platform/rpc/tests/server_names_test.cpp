// Server names and references passed on, with real processes: each server name reaches a server
// process of its own, started in that name's folder; a name that is not plain starts nothing; a
// reference that one server hands to another (or back to this process) connects its receiver to the
// object's owner, whose object lives exactly as long as someone holds it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/rpc/proxy.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/helpers/test_types.h"
#include "platform/rpc/transport.h"

namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        vodid::com::wait_in_apartment([] { return false; }, 10);
    }
    return true;
}

bool process_gone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

HRESULT invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> argsInOrder, VARIANT* result) {
    std::reverse(argsInOrder.begin(), argsInOrder.end());
    DISPPARAMS dp{argsInOrder.data(), nullptr, static_cast<UINT>(argsInOrder.size()), 0};
    return d->Invoke(id, IID_NULL, 0, flags, &dp, result, nullptr, nullptr);
}

// The test object's Pid (0 when the call fails; hr says why).
LONG pid_of(IDispatch* d, HRESULT* hr = nullptr) {
    VARIANT r;
    VariantInit(&r);
    HRESULT h = invoke(d, 8, DISPATCH_PROPERTYGET, {}, &r);
    if (hr) *hr = h;
    return SUCCEEDED(h) && r.vt == VT_I4 ? r.lVal : 0;
}

HRESULT hold(IDispatch* holder, IDispatch* object) {
    VARIANT a;
    a.vt = VT_DISPATCH;
    a.pdispVal = object;
    return invoke(holder, 14, DISPATCH_METHOD, {a}, nullptr);
}

CComPtr<IDispatch> held(IDispatch* holder) {
    VARIANT r;
    VariantInit(&r);
    CComPtr<IDispatch> out;
    EXPECT_EQ(invoke(holder, 15, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    if (r.vt == VT_DISPATCH) out.Attach(r.pdispVal);
    return out;
}

bool same_identity(IUnknown* a, IUnknown* b) {
    CComPtr<IUnknown> ia, ib;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    return ia && ia.p == ib.p;
}

class ServerNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vodid-rpc-names-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        register_rpc_test_types();
        ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, nullptr), S_OK);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root_); }
    void SetUp() override {
        // Another suite of this program may have pointed the layer elsewhere.
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // The test object of server `name` (null: the local default).
    static HRESULT create_at(const char16_t* name, CComPtr<IDispatch>& out) {
        std::u16string n = name ? name : u"";
        COSERVERINFO si{0, name ? n.data() : nullptr, nullptr, 0};
        MULTI_QI qi{&IID_IDispatch, nullptr, S_OK};
        HRESULT hr = CoCreateInstanceEx(CLSID_RpcTest, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                        &si, 1, &qi);
        out.Attach(static_cast<IDispatch*>(static_cast<void*>(qi.pItf)));
        return hr;
    }
    static std::set<std::string> run_entries() {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root_ + "/run", ec))
            out.insert(e.path().filename().string());
        return out;
    }

    static std::string root_;
};
std::string ServerNames::root_;

TEST_F(ServerNames, EachNameReachesAServerOfItsOwnInItsFolder) {
    CComPtr<IDispatch> alpha, alphaAgain, beta, local;
    ASSERT_EQ(create_at(u"alpha", alpha), S_OK);
    ASSERT_EQ(create_at(u"beta", beta), S_OK);
    ASSERT_EQ(create_at(nullptr, local), S_OK);
    ASSERT_EQ(create_at(u"alpha", alphaAgain), S_OK);
    const LONG pa = pid_of(alpha), pb = pid_of(beta), pl = pid_of(local);
    ASSERT_NE(pa, 0);
    ASSERT_NE(pb, 0);
    ASSERT_NE(pl, 0);
    EXPECT_NE(pa, pb);
    EXPECT_NE(pa, pl);
    EXPECT_NE(pb, pl);
    EXPECT_NE(pa, getpid());
    EXPECT_EQ(pid_of(alphaAgain), pa) << "a second client of a name reaches the same server";

    // Each server listens in its own name's folder; the default one in the runtime folder itself.
    struct stat st {};
    std::string path;
    ASSERT_EQ(vodid::rpc::class_socket_path(CLSID_RpcTest, false, path, u"alpha"), S_OK);
    EXPECT_EQ(path, root_ + "/run/alpha/" + vodid::guidToUtf8(CLSID_RpcTest));
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(lstat((root_ + "/run/alpha").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(lstat((root_ + "/run/beta/" + vodid::guidToUtf8(CLSID_RpcTest)).c_str(), &st), 0);
    EXPECT_EQ(lstat((root_ + "/run/" + vodid::guidToUtf8(CLSID_RpcTest)).c_str(), &st), 0);

    // One server going does not touch the other.
    alpha.Release();
    alphaAgain.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pa); }));
    EXPECT_EQ(pid_of(beta), pb);
    beta.Release();
    local.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pb) && process_gone(pl); }));
}

TEST_F(ServerNames, ANameThatIsNotPlainStartsNothing) {
    const std::u16string longest(vodid::rpc::kMaxServerNameLength, u'a');
    for (const std::u16string ok : {u"a", u"srv-1_b.c", u"A9", longest.c_str()})
        EXPECT_TRUE(vodid::rpc::is_plain_server_name(ok)) << vodid::toUtf8(ok);
    const std::vector<std::u16string> bad = {
        u".",         u"..",   u".hidden", u"../run",      u"a/b",
        u"/abs",      u"a..b", u"a b",     u"x\n",         u"tab\t",
        u"caf\u00e9", u"a\\b", u"a:b",     longest + u"a", std::u16string(u"a\0b", 3)};
    const std::set<std::string> before = run_entries();
    for (const std::u16string& name : bad) {
        EXPECT_FALSE(vodid::rpc::is_plain_server_name(name)) << vodid::toUtf8(name);
        std::string path;
        EXPECT_EQ(vodid::rpc::class_socket_path(CLSID_RpcTest, false, path, name), CO_E_BAD_SERVER_NAME);
        if (name.find(u'\0') != std::u16string::npos) continue; // a COSERVERINFO name ends at its NUL
        std::u16string n = name;
        COSERVERINFO si{0, n.data(), nullptr, 0};
        IClassFactory* cf = nullptr;
        EXPECT_EQ(CoGetClassObject(CLSID_RpcTest, CLSCTX_LOCAL_SERVER, &si, IID_IClassFactory,
                                   reinterpret_cast<void**>(&cf)),
                  CO_E_BAD_SERVER_NAME)
            << vodid::toUtf8(name);
        EXPECT_EQ(cf, nullptr);
    }
    // No folder was made and no server started (it would have left its socket).
    EXPECT_EQ(run_entries(), before);
    // The empty name is the local default.
    CComPtr<IDispatch> local;
    ASSERT_EQ(create_at(u"", local), S_OK);
    const LONG pl = pid_of(local);
    CComPtr<IDispatch> viaNull;
    ASSERT_EQ(create_at(nullptr, viaNull), S_OK);
    EXPECT_EQ(pid_of(viaNull), pl);
    local.Release();
    viaNull.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pl); }));
}

TEST_F(ServerNames, AReferencePassedOnConnectsToItsOwner) {
    // This process is the middle first (alpha's object to beta), then the receiver (beta hands it back).
    CComPtr<IDispatch> a, b;
    ASSERT_EQ(create_at(u"alpha", a), S_OK);
    ASSERT_EQ(create_at(u"beta", b), S_OK);
    const LONG pa = pid_of(a), pb = pid_of(b);
    ASSERT_EQ(hold(b, a), S_OK);
    CComPtr<IDispatch> back = held(b);
    ASSERT_TRUE(back);
    // Straight from its owner: the same proxy as the one held here already, not one of beta's objects.
    EXPECT_TRUE(same_identity(back, a));
    back.Release();

    // Only beta holds alpha's object now: alpha stays.
    a.Release();
    back = held(b);
    ASSERT_TRUE(back);
    EXPECT_TRUE(vodid::rpc::is_proxy(back));
    EXPECT_EQ(pid_of(back), pa);

    // The middle dies: the reference still works, it never went through beta.
    kill(pb, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return process_gone(pb); }));
    HRESULT hr = E_FAIL;
    EXPECT_EQ(pid_of(back, &hr), pa);
    EXPECT_EQ(hr, S_OK);
    HRESULT dead = S_OK;
    pid_of(b, &dead);
    EXPECT_TRUE(dead == RPC_E_DISCONNECTED || dead == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << dead;

    // Beta's references went with it; the last one here lets alpha's object go, and alpha quits.
    back.Release();
    b.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pa); })) << "alpha's object still referenced";
}

TEST_F(ServerNames, BothHoldersLetGoAndTheOwnerQuits) {
    CComPtr<IDispatch> a, b;
    ASSERT_EQ(create_at(u"alpha", a), S_OK);
    ASSERT_EQ(create_at(u"beta", b), S_OK);
    const LONG pa = pid_of(a), pb = pid_of(b);
    // Passed on twice and held twice by beta's one object: references add up and go down again.
    ASSERT_EQ(hold(b, a), S_OK);
    ASSERT_EQ(hold(b, a), S_OK);
    a.Release();
    CComPtr<IDispatch> back = held(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(pid_of(back), pa);
    back.Release();
    EXPECT_FALSE(process_gone(pa));
    ASSERT_EQ(hold(b, nullptr), S_OK);
    EXPECT_TRUE(wait_until([&] { return process_gone(pa); })) << "alpha's object still referenced";
    EXPECT_EQ(pid_of(b), pb);
    b.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pb); }));
}

TEST_F(ServerNames, AReferenceToADeadOwnerAnswersDisconnected) {
    CComPtr<IDispatch> a, b;
    ASSERT_EQ(create_at(u"alpha", a), S_OK);
    ASSERT_EQ(create_at(u"beta", b), S_OK);
    const LONG pa = pid_of(a), pb = pid_of(b);
    ASSERT_EQ(hold(b, a), S_OK);
    CComPtr<IDispatch> back = held(b);
    ASSERT_TRUE(back);
    kill(pa, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return process_gone(pa); }));
    HRESULT hr = S_OK;
    pid_of(back, &hr);
    EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << hr;
    // Handed on again after the owner died: the receiver is told the same, and beta goes on.
    CComPtr<IDispatch> again = held(b);
    ASSERT_TRUE(again);
    hr = S_OK;
    pid_of(again, &hr);
    EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << hr;
    ASSERT_EQ(hold(b, a), S_OK); // this process's dead proxy, passed on
    hr = S_OK;
    pid_of(held(b), &hr);
    EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << hr;
    EXPECT_EQ(pid_of(b), pb);
    back.Release();
    again.Release();
    a.Release();
    b.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pb); }));
}

} // namespace
