// Server names and references passed on, with real processes: each server name reaches a server
// process of its own, started in that name's folder; a name that is not plain starts nothing; a
// reference that one server hands to another (or back to this process) connects its receiver to the
// object's owner, whose object lives exactly as long as someone holds it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/rpc/connection.h"
#include "platform/rpc/proxy.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/helpers/raw_peer.h"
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

// Gone, or ended and waiting to be reaped (a server started by a server that died is reaped by init).
bool process_gone(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return true;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' && close[2] == 'Z';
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

class RpcServerNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vodid-rpc-names-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        register_rpc_test_types();
        ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, nullptr), S_OK);
    }
    static void TearDownTestSuite() {
        std::error_code ec; // a server on its way out may unlink its socket meanwhile
        std::filesystem::remove_all(root_, ec);
    }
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
std::string RpcServerNames::root_;

TEST_F(RpcServerNames, EachNameReachesAServerOfItsOwnInItsFolder) {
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

TEST_F(RpcServerNames, ANameThatIsNotPlainStartsNothing) {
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

TEST_F(RpcServerNames, AReferencePassedOnConnectsToItsOwner) {
    // Alpha owns the object; this process hands it to beta, beta hands it on to gamma (which beta
    // reaches itself), and gamma back to this process: every receiver gets the owner's object, none a
    // middle's.
    CComPtr<IDispatch> a, b;
    ASSERT_EQ(create_at(u"alpha", a), S_OK);
    ASSERT_EQ(create_at(u"beta", b), S_OK);
    const LONG pa = pid_of(a), pb = pid_of(b);
    ASSERT_EQ(hold(b, a), S_OK);
    // Back from beta: the same proxy as the one held here, not one of beta's objects.
    CComPtr<IDispatch> back = held(b);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_identity(back, a));
    back.Release();
    a.Release(); // only beta holds alpha's object now
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(u"gamma");
    VARIANT got;
    VariantInit(&got);
    ASSERT_EQ(invoke(b, 16, DISPATCH_METHOD, {name}, &got), S_OK);
    SysFreeString(name.bstrVal);
    ASSERT_EQ(got.vt, VT_DISPATCH);
    CComPtr<IDispatch> c;
    c.Attach(got.pdispVal);
    const LONG pc = pid_of(c);
    EXPECT_NE(pc, pa);
    EXPECT_NE(pc, pb);

    // The middle dies: gamma's reference, and the one gamma hands here, still reach alpha.
    kill(pb, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return process_gone(pb); }));
    EXPECT_EQ(pid_of(c), pc);
    back = held(c);
    ASSERT_TRUE(back);
    EXPECT_TRUE(vodid::rpc::is_proxy(back));
    HRESULT hr = E_FAIL;
    EXPECT_EQ(pid_of(back, &hr), pa);
    EXPECT_EQ(hr, S_OK) << std::hex << hr;
    HRESULT dead = S_OK;
    pid_of(b, &dead);
    EXPECT_TRUE(dead == RPC_E_DISCONNECTED || dead == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << dead;

    // Beta's references went with it; when gamma and this process let go, alpha's object goes and
    // alpha quits.
    back.Release();
    EXPECT_FALSE(process_gone(pa));
    ASSERT_EQ(hold(c, nullptr), S_OK);
    EXPECT_TRUE(wait_until([&] { return process_gone(pa); })) << "alpha's object still referenced";
    b.Release();
    c.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pc); }));
}

TEST_F(RpcServerNames, BothHoldersLetGoAndTheOwnerQuits) {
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

TEST_F(RpcServerNames, AReferenceToADeadOwnerAnswersDisconnected) {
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

// One request on a raw connection and its reply: the HRESULT and the body after the "ran" flag.
HRESULT raw_call(int fd, const std::vector<uint8_t>& request, std::vector<uint8_t>& body) {
    const auto f = frame_of(request);
    std::vector<uint8_t> reply;
    if (!send_all(fd, f.data(), f.size()) || !vodid::rpc::read_frame(fd, reply, 4096) || reply.size() < 10 ||
        reply[0] != vodid::rpc::kReply)
        return E_ABORT;
    HRESULT hr;
    std::memcpy(&hr, reply.data() + 5, sizeof hr);
    body.assign(reply.begin() + 10, reply.end());
    return hr;
}

std::vector<uint8_t> claim_request(uint32_t callId, uint64_t oid, const vodid::rpc::GrantToken& grant) {
    std::vector<uint8_t> r = request_header(callId, vodid::rpc::kOpClaim, oid, IID_IUnknown);
    r.insert(r.end(), grant.begin(), grant.end());
    return r;
}

TEST_F(RpcServerNames, AGrantIsClaimedOnceAndOnlyAsGiven) {
    CComPtr<IDispatch> keep; // keeps the default server running
    ASSERT_EQ(create_at(nullptr, keep), S_OK);
    std::string path;
    ASSERT_EQ(vodid::rpc::class_socket_path(CLSID_RpcTest, false, path), S_OK);
    const int giver = open_raw(path, true); // holds the class object: object 1 of its connection
    const int taker = open_raw(path, false);
    ASSERT_GE(giver, 0);
    ASSERT_GE(taker, 0);
    std::vector<uint8_t> body;
    ASSERT_EQ(raw_call(giver, request_header(2, vodid::rpc::kOpShare, 1, IID_IUnknown), body), S_OK);
    ASSERT_GE(body.size(), 16u);
    vodid::rpc::GrantToken grant;
    std::memcpy(grant.data(), body.data(), grant.size());

    // A grant nobody gave, and an object the asker does not hold, are refused; the connection stays.
    vodid::rpc::GrantToken guessed = grant;
    guessed[0] ^= 1;
    EXPECT_EQ(raw_call(taker, claim_request(1, 0, guessed), body), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(raw_call(taker, request_header(2, vodid::rpc::kOpShare, 1, IID_IUnknown), body),
              CO_E_OBJNOTCONNECTED);
    // The grant is claimed once: an object of the claimer's connection.
    ASSERT_EQ(raw_call(taker, claim_request(3, 0, grant), body), S_OK);
    ASSERT_GE(body.size(), 8u);
    uint64_t oid = 0;
    std::memcpy(&oid, body.data(), sizeof oid);
    EXPECT_NE(oid, 0u);
    EXPECT_EQ(raw_call(taker, claim_request(4, 0, grant), body), CO_E_OBJNOTCONNECTED);
    // A claim naming an object id is malformed: that connection ends, the server goes on.
    const auto bad = frame_of(claim_request(5, 7, grant));
    ASSERT_TRUE(send_all(taker, bad.data(), bad.size()));
    timeval tv{10, 0};
    setsockopt(taker, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    const ssize_t r = recv(taker, &byte, 1, 0);
    EXPECT_TRUE(r == 0 || (r < 0 && errno == ECONNRESET)) << "not closed"; // not a time-out
    close(taker);
    close(giver);
    const LONG pid = pid_of(keep);
    EXPECT_NE(pid, 0);
    keep.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pid); }));
}

} // namespace
