// Two processes for real: the test creates the test coclass by ProgID (its local server is started on
// demand), calls it with every parameter kind, receives events on its own thread while it waits, and
// sees the server quit; peer death, bad input on the socket and refused callers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <cstdio>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_point.h"
#include "platform/com/thread_marshal.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rpc/connection.h"
#include "platform/rpc/proxy.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/table_record_info.h"
#include "platform/rpc/tests/helpers/raw_peer.h"
#include "platform/rpc/tests/helpers/test_types.h"
#include "platform/rpc/transport.h"
#include "platform/rpc/wire.h"

namespace {

using namespace std::chrono_literals;

struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// A local object whose Invoke runs a function; answers IDispatch and the test's event interface.
class LocalDispatch final : public IDispatch {
public:
    using Fn = std::function<HRESULT(DISPID, DISPPARAMS*, VARIANT*)>;
    explicit LocalDispatch(Fn fn) : fn_(std::move(fn)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_IRpcTestEvents)) {
            AddRef();
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG n = --refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* ei,
                   UINT*) override {
        lastLcid = lcid;
        lastHadExcepInfo = ei != nullptr;
        return fn_(id, dp, r);
    }
    std::atomic<ULONG> refs{0};
    LCID lastLcid = 0xFFFFFFFF;
    bool lastHadExcepInfo = true;

private:
    Fn fn_;
};

HRESULT call(IDispatch* d, DISPID id, std::vector<VARIANT> argsInOrder, VARIANT* result = nullptr,
             EXCEPINFO* ei = nullptr, WORD flags = DISPATCH_METHOD) {
    std::reverse(argsInOrder.begin(), argsInOrder.end());
    DISPPARAMS dp{argsInOrder.data(), nullptr, static_cast<UINT>(argsInOrder.size()), 0};
    return d->Invoke(id, IID_NULL, 0, flags, &dp, result, ei, nullptr);
}

VARIANT i4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

LONG get_long(IDispatch* d, DISPID id) {
    Var r;
    EXPECT_EQ(call(d, id, {}, &r.v, nullptr, DISPATCH_PROPERTYGET), S_OK);
    return r.v.lVal;
}

std::u16string describe(IDispatch* d, const VARIANT& v) {
    Var r;
    EXPECT_EQ(call(d, 2, {v}, &r.v), S_OK);
    return r.v.vt == VT_BSTR && r.v.bstrVal ? std::u16string(r.v.bstrVal) : u"?";
}

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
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

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
long status_kb(pid_t pid, const char* field) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

class LocalServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vodid-rpc-test-XXXXXX";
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
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    void TearDown() override { CoUninitialize(); }

    IDispatch* create() {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kRpcTestProgId, &clsid), S_OK);
        IDispatch* d = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&d)),
                  S_OK);
        return d;
    }
    static std::string socket_path() {
        std::string p;
        vodid::rpc::class_socket_path(CLSID_RpcTest, false, p);
        return p;
    }

    static std::string root_;
};
std::string LocalServer::root_;

TEST_F(LocalServer, CallsWithEveryParameterKindAndQuitsWithTheLastReference) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const pid_t pid = get_long(obj, 8);
    EXPECT_NE(pid, getpid());

    // Names are resolved by the server, ignoring case.
    OLECHAR name[] = u"eCHo";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    // Values arrive with their types: BSTR null apart from empty, arrays by element type and bounds.
    Var s;
    s.v.vt = VT_BSTR;
    EXPECT_EQ(describe(obj, s.v), u"vt=8 null");
    s.v.bstrVal = SysAllocString(u"");
    EXPECT_EQ(describe(obj, s.v), u"vt=8 len=0");
    Var arr;
    arr.v.vt = VT_ARRAY | VT_R8;
    SAFEARRAYBOUND b[2] = {{2, 1}, {3, -1}};
    arr.v.parray = SafeArrayCreate(VT_R8, 2, b);
    EXPECT_EQ(describe(obj, arr.v),
              u"vt=8197 et=5 dims=2 " +
                  std::u16string(arr.v.parray->rgsabound[0].cElements == 3 ? u"3@-1 2@1" : u"2@1 3@-1"));
    Var nullArr;
    nullArr.v.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(describe(obj, nullArr.v), u"vt=8195 null");
    Var rec;
    rec.v.vt = VT_RECORD;
    rec.v.pRecInfo = vodid::rpc::record_info_for(rpc_point_record());
    auto* pt = static_cast<RpcPoint*>(rec.v.pRecInfo->RecordCreate());
    pt->x = 7;
    pt->y = 2.5;
    pt->name = SysAllocString(u"pt");
    rec.v.pvRecord = pt;
    EXPECT_EQ(describe(obj, rec.v), u"vt=36 x=7 y=2.500000 name=pt");

    // A SAFEARRAY of VARIANTs goes there and back unchanged.
    Var list;
    list.v.vt = VT_ARRAY | VT_VARIANT;
    list.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT* cells = nullptr;
    SafeArrayAccessData(list.v.parray, reinterpret_cast<void**>(&cells));
    cells[0] = i4(5);
    cells[1].vt = VT_BSTR;
    cells[1].bstrVal = SysAllocString(u"five");
    cells[2].vt = VT_DATE;
    cells[2].date = 45000.25;
    SafeArrayUnaccessData(list.v.parray);
    Var back;
    ASSERT_EQ(call(obj, 1, {list.v}, &back.v), S_OK);
    ASSERT_EQ(back.v.vt, VT_ARRAY | VT_VARIANT);
    VARIANT* got = nullptr;
    SafeArrayAccessData(back.v.parray, reinterpret_cast<void**>(&got));
    EXPECT_EQ(got[0].lVal, 5);
    EXPECT_EQ(std::u16string(got[1].bstrVal), u"five");
    EXPECT_EQ(got[2].vt, VT_DATE);
    EXPECT_EQ(got[2].date, 45000.25);
    SafeArrayUnaccessData(back.v.parray);

    // In/out parameters come back into the caller's storage.
    LONG a = 21;
    BSTR text = SysAllocString(u"abc");
    VARIANT refs[2];
    refs[0].vt = VT_BYREF | VT_I4;
    refs[0].plVal = &a;
    refs[1].vt = VT_BYREF | VT_BSTR;
    refs[1].pbstrVal = &text;
    EXPECT_EQ(call(obj, 3, {refs[0], refs[1]}), S_OK);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(std::u16string(text), u"cba");
    SysFreeString(text);

    // A failure comes back as DISP_E_EXCEPTION with the server's description and code.
    EXCEPINFO ei{};
    EXPECT_EQ(call(obj, 4, {i4(static_cast<LONG>(0x80040201))}, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, static_cast<SCODE>(0x80040201));
    ASSERT_NE(ei.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(ei.bstrDescription), u"the server says no");
    vodid::com::clear_excepinfo(&ei);

    // Interface pointers both ways: an object from the server, and a local object the server calls back
    // while this thread waits for its own call.
    Var child;
    ASSERT_EQ(call(obj, 6, {}, &child.v), S_OK);
    ASSERT_EQ(child.v.vt, VT_DISPATCH);
    EXPECT_TRUE(vodid::rpc::is_proxy(child.v.pdispVal));
    EXPECT_EQ(call(child.v.pdispVal, 9, {}), S_OK);
    EXPECT_EQ(get_long(obj, 7), 2);
    VariantClear(&child.v);
    EXPECT_TRUE(wait_until([&] { return get_long(obj, 7) == 1; }));

    const DWORD me = GetCurrentThreadId();
    DWORD ranOn = 0;
    auto* callee = new LocalDispatch([&](DISPID, DISPPARAMS* dp, VARIANT* r) {
        ranOn = GetCurrentThreadId();
        *r = i4(dp->rgvarg[0].lVal * 10);
        return S_OK;
    });
    callee->AddRef();
    Var result;
    VARIANT target;
    target.vt = VT_DISPATCH;
    target.pdispVal = callee;
    EXPECT_EQ(call(obj, 11, {target, i4(5)}, &result.v), S_OK);
    EXPECT_EQ(result.v.lVal, 50);
    EXPECT_EQ(ranOn, me);
    // The server dropped its reference to the callee when the call ended.
    EXPECT_TRUE(wait_until([&] { return callee->refs.load() == 1; }));
    callee->Release();

    // From the multithreaded apartment, the server's call back runs on a worker thread of this process
    // while the calling thread waits.
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const DWORD caller = GetCurrentThreadId();
        DWORD served = 0;
        auto* local = new LocalDispatch([&](DISPID, DISPPARAMS* dp, VARIANT* r) {
            served = GetCurrentThreadId();
            *r = i4(dp->rgvarg[0].lVal + 1);
            return S_OK;
        });
        local->AddRef();
        Var res;
        VARIANT t;
        t.vt = VT_DISPATCH;
        t.pdispVal = local;
        EXPECT_EQ(call(obj, 11, {t, i4(1)}, &res.v), S_OK);
        EXPECT_EQ(res.v.lVal, 2);
        EXPECT_NE(served, 0u);
        EXPECT_NE(served, caller);
        local->Release();
        CoUninitialize();
    });
    mta.join();

    // The last reference goes: the server quits.
    obj.Release();
    EXPECT_TRUE(wait_until([&] { return process_gone(pid); })) << "server still running";
}

// A C++ face for the dual interface: vtable calls become Invoke messages by DISPID.
class RpcTestFace final : public vodid::rpc::DualProxyFace<IRpcTest> {
public:
    using DualProxyFace::DualProxyFace;
    HRESULT Echo(VARIANT v, VARIANT* result) override {
        return vodid::rpc::invoke_remote(owner_, IID_IRpcTest, 1, DISPATCH_METHOD, {v}, result);
    }
    HRESULT Describe(VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT Swap(LONG* a, BSTR* s) override {
        VARIANT x, y;
        x.vt = VT_BYREF | VT_I4;
        x.plVal = a;
        y.vt = VT_BYREF | VT_BSTR;
        y.pbstrVal = s;
        return vodid::rpc::invoke_remote(owner_, IID_IRpcTest, 3, DISPATCH_METHOD, {x, y});
    }
    HRESULT Fail(LONG code) override {
        return vodid::rpc::invoke_remote(owner_, IID_IRpcTest, 4, DISPATCH_METHOD, {i4(code)});
    }
    HRESULT Fire(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT CreateChild(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_ObjectCount(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Pid(LONG* pid) override {
        Var r;
        HRESULT hr = vodid::rpc::invoke_remote(owner_, IID_IRpcTest, 8, DISPATCH_PROPERTYGET, {}, &r.v);
        if (SUCCEEDED(hr)) *pid = r.v.lVal;
        return hr;
    }
    HRESULT Nop() override { return vodid::rpc::invoke_remote(owner_, IID_IRpcTest, 9, DISPATCH_METHOD, {}); }
    HRESULT Wait(LONG) override { return E_NOTIMPL; }
    HRESULT CallMe(IDispatch*, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT Mix(double, LONG, FLOAT, VARIANT, CY, DATE, LONG, LONG, LONG, double*) override {
        return E_NOTIMPL;
    }
    HRESULT Items(LONG, IUnknown**) override { return E_NOTIMPL; }
    HRESULT Hold(IDispatch*) override { return E_NOTIMPL; }
    HRESULT get_Held(IDispatch**) override { return E_NOTIMPL; }
    HRESULT GiveHeldTo(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT Twin(LONG, IRpcTest**) override { return E_NOTIMPL; }
    HRESULT PidOf(IRpcTest*, LONG*) override { return E_NOTIMPL; }
    HRESULT TwinAndPid(IRpcTest**, LONG*) override { return E_NOTIMPL; }
};

TEST_F(LocalServer, DualInterfaceThroughARegisteredFace) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kRpcTestProgId, &clsid), S_OK);
    IRpcTest* bare = nullptr;
    // Without a face the dual interface is refused rather than handed out with the wrong table.
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest, reinterpret_cast<void**>(&bare)),
        E_NOINTERFACE);
    vodid::rpc::register_proxy_face(
        IID_IRpcTest,
        [](vodid::rpc::RemoteProxy& o) -> vodid::rpc::ProxyFaceBase* { return new RpcTestFace(o); });
    CComPtr<IRpcTest> obj;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest, reinterpret_cast<void**>(&obj)),
        S_OK);
    LONG pid = 0;
    EXPECT_EQ(obj->get_Pid(&pid), S_OK);
    EXPECT_NE(pid, getpid());
    LONG a = 4;
    BSTR s = SysAllocString(u"xyz");
    EXPECT_EQ(obj->Swap(&a, &s), S_OK);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(std::u16string(s), u"zyx");
    SysFreeString(s);
    // A failure comes back as its HRESULT with the server's error info on this thread.
    EXPECT_EQ(obj->Fail(static_cast<LONG>(0x80040202)), static_cast<HRESULT>(0x80040202));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR desc = nullptr;
    info->GetDescription(&desc);
    EXPECT_EQ(std::u16string(desc), u"the server says no");
    SysFreeString(desc);
    info->Release();
    // A success code other than S_OK comes back as the member returned it.
    EXPECT_EQ(obj->Fail(S_FALSE), S_FALSE);
    // The face and the IDispatch of the same object share one identity.
    CComQIPtr<IDispatch> disp(obj.p);
    ASSERT_TRUE(disp);
    EXPECT_TRUE(obj.IsEqualObject(disp));
    EXPECT_EQ(obj->Nop(), S_OK);
}

TEST_F(LocalServer, DualInterfaceThroughItsTable) {
    ASSERT_EQ(vodid::rpc::register_table_face<IRpcTest>(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kRpcTestProgId, &clsid), S_OK);
    CComPtr<IRpcTest> obj;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest, reinterpret_cast<void**>(&obj)),
        S_OK);
    EXPECT_EQ(obj->Nop(), S_OK);
    LONG pid = 0;
    EXPECT_EQ(obj->get_Pid(&pid), S_OK);
    EXPECT_NE(pid, getpid());
    // Integer, floating-point and VARIANT arguments, some on the stack, and a retval.
    Var v;
    v.v.vt = VT_BSTR;
    v.v.bstrVal = SysAllocString(u"0.25");
    CY cy;
    cy.int64 = 15000; // 1.5
    double sum = 0;
    EXPECT_EQ(obj->Mix(1.0, 2, 0.5f, v.v, cy, 100.0, 10, 20, 30, &sum), S_OK);
    EXPECT_DOUBLE_EQ(sum, 1.0 + 2 + 0.5 + 0.25 + 1.5 + 100.0 + 10 + 20 + 30);
    // In/out parameters, a VARIANT retval, an interface retval and an interface argument.
    LONG a = 5;
    BSTR s = SysAllocString(u"ab");
    EXPECT_EQ(obj->Swap(&a, &s), S_OK);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(std::u16string(s), u"ba");
    SysFreeString(s);
    Var echoed;
    EXPECT_EQ(obj->Echo(v.v, &echoed.v), S_OK);
    EXPECT_EQ(std::u16string(echoed.v.bstrVal), u"0.25");
    BSTR text = nullptr;
    EXPECT_EQ(obj->Describe(v.v, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"vt=8 len=4");
    SysFreeString(text);
    IDispatch* child = nullptr;
    ASSERT_EQ(obj->CreateChild(&child), S_OK);
    ASSERT_NE(child, nullptr);
    auto* callee = new LocalDispatch([](DISPID, DISPPARAMS* dp, VARIANT* r) {
        *r = i4(dp->rgvarg[0].lVal * 3);
        return S_OK;
    });
    callee->AddRef();
    LONG r = 0;
    EXPECT_EQ(obj->CallMe(callee, 7, &r), S_OK);
    EXPECT_EQ(r, 21);
    callee->Release();
    child->Release();
    EXPECT_EQ(obj->Fail(static_cast<LONG>(0x80040203)), static_cast<HRESULT>(0x80040203));
    // A vtable call's success code comes back as returned; through IDispatch only failures travel.
    EXPECT_EQ(obj->Fail(S_FALSE), S_FALSE);
    CComQIPtr<IDispatch> disp(obj.p);
    ASSERT_TRUE(disp);
    EXPECT_EQ(call(disp, 4, {i4(S_FALSE)}), S_OK);
}

// An interface out-value comes back as the interface its parameter declares, so its slots past
// IDispatch's are callable at once; an interface argument reaches the server as its declared interface.
TEST_F(LocalServer, InterfaceOutValueArrivesAsItsDeclaredFace) {
    ASSERT_EQ(vodid::rpc::register_table_face<IRpcTest>(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kRpcTestProgId, &clsid), S_OK);
    CComPtr<IRpcTest> obj;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest, reinterpret_cast<void**>(&obj)),
        S_OK);
    IRpcTest* twin = nullptr;
    ASSERT_EQ(obj->Twin(0, &twin), S_OK);
    ASSERT_NE(twin, nullptr);
    LONG pid = 0;
    EXPECT_EQ(twin->get_Pid(&pid), S_OK); // slot 8, no QueryInterface
    EXPECT_NE(pid, getpid());
    EXPECT_EQ(twin->Nop(), S_OK); // slot 9
    IRpcTest* second = nullptr;
    ASSERT_EQ(twin->Twin(0, &second), S_OK); // slot 17 on the received object
    ASSERT_NE(second, nullptr);
    LONG viaArg = 0;
    EXPECT_EQ(obj->PidOf(second, &viaArg), S_OK);
    EXPECT_EQ(viaArg, pid);
    second->Release();
    twin->Release();
    // The same for an out-parameter before the retval.
    IRpcTest* third = nullptr;
    LONG serverPid = 0;
    ASSERT_EQ(obj->TwinAndPid(&third, &serverPid), S_OK);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(serverPid, pid);
    pid = 0;
    EXPECT_EQ(third->get_Pid(&pid), S_OK);
    EXPECT_EQ(pid, serverPid);
    third->Release();
    // A null out-value stays null.
    IRpcTest* none = reinterpret_cast<IRpcTest*>(uintptr_t(1));
    EXPECT_EQ(obj->Twin(1, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(LocalServer, EventsArriveOnTheCallersThreadWhileItWaits) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const DWORD me = GetCurrentThreadId();
    int ticks = 0;
    bool allOnMyThread = true;
    LONG serverThread = 0;
    std::u16string data;
    auto* sink = new LocalDispatch([&](DISPID id, DISPPARAMS* dp, VARIANT*) {
        allOnMyThread = allOnMyThread && GetCurrentThreadId() == me;
        if (id == DISPID_Tick) {
            EXPECT_EQ(dp->cArgs, 3u);
            EXPECT_EQ(dp->rgvarg[2].lVal, ticks);
            if (dp->rgvarg[0].vt == VT_BSTR) data = dp->rgvarg[0].bstrVal;
            ++ticks;
        } else if (id == DISPID_Done) {
            serverThread = dp->rgvarg[0].lVal;
        }
        return S_OK;
    });
    sink->AddRef();
    CComQIPtr<IConnectionPointContainer> cpc(obj.p);
    ASSERT_TRUE(cpc);
    CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID_IRpcTestEvents, &cp), S_OK);
    IID events{};
    EXPECT_EQ(cp->GetConnectionInterface(&events), S_OK);
    EXPECT_TRUE(IsEqualIID(events, DIID_IRpcTestEvents));
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);

    Var payload;
    payload.v.vt = VT_BSTR;
    payload.v.bstrVal = SysAllocString(u"payload");
    ASSERT_EQ(call(obj, 5, {i4(100), payload.v}), S_OK);
    EXPECT_EQ(ticks, 100); // all of them delivered before the call returned
    EXPECT_TRUE(allOnMyThread);
    // The sink is invoked as the server's connection point invoked it: user default locale, no EXCEPINFO.
    EXPECT_EQ(sink->lastLcid, 0x0400u);
    EXPECT_FALSE(sink->lastHadExcepInfo);
    EXPECT_EQ(data, u"payload");
    EXPECT_NE(serverThread, 0);

    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    ASSERT_EQ(call(obj, 5, {i4(3)}), S_OK);
    EXPECT_EQ(ticks, 100);
    EXPECT_TRUE(wait_until([&] { return sink->refs.load() == 1; })); // the server let go of the sink
    sink->Release();
}

// A proxy handed to a thread of the multithreaded apartment is the proxy itself there: its calls go to the
// server directly, also while the apartment it came from is blocked and dispatches nothing.
TEST_F(LocalServer, AProxyHandedToAnotherThreadCallsTheServerDirectly) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    CComPtr<IUnknown> agile;
    EXPECT_EQ(obj->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile.p)), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, obj, &stream), S_OK);

    auto done = std::make_shared<std::atomic<LONG>>(0);
    std::thread worker([stream, done] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IDispatch* there = nullptr;
        if (SUCCEEDED(
                CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&there)))) {
            done->store(get_long(there, 8));
            there->Release();
        }
        CoUninitialize();
    });
    // This thread blocks without dispatching: a call routed through its apartment would never return.
    for (int i = 0; i < 3000 && done->load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(done->load(), 0);
    if (done->load() == 0) {
        worker.detach(); // left blocked on this apartment; the test has failed
        return;
    }
    worker.join();
    EXPECT_EQ(done->load(), get_long(obj, 8));
}

// An object handed out from the multithreaded apartment is called there, also while the server still
// holds it as handed out before from this thread's apartment (here: advised, so never released meanwhile).
TEST_F(LocalServer, AnObjectHandedOutFromAnotherApartmentIsCalledInThatApartment) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const DWORD me = GetCurrentThreadId();
    std::atomic<int> calls{0}, inMta{0}, onMyThread{0};
    auto* sink = new LocalDispatch([&](DISPID, DISPPARAMS*, VARIANT* r) {
        ++calls;
        if (vodid::com::apartment_kind(vodid::com::current_apartment()) ==
            vodid::com::ApartmentKind::MultiThreaded)
            ++inMta;
        if (GetCurrentThreadId() == me) ++onMyThread;
        *r = i4(1);
        return S_OK;
    });
    sink->AddRef();
    CComQIPtr<IConnectionPointContainer> cpc(obj.p);
    ASSERT_TRUE(cpc);
    CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID_IRpcTestEvents, &cp), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);

    IDispatch* server = obj;
    std::atomic<bool> done{false};
    HRESULT hr = E_FAIL;
    LONG got = 0;
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Var r;
        VARIANT target;
        target.vt = VT_DISPATCH;
        target.pdispVal = sink;
        hr = call(server, 11, {target, i4(0)}, &r.v); // the server calls the sink back
        got = r.v.lVal;
        CoUninitialize();
        done = true;
    });
    // Serves this apartment meanwhile, so that a call wrongly sent here is seen, not a hang.
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 60s)); // 60 s: a hang guard
    mta.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(inMta.load(), 1);
    EXPECT_EQ(onMyThread.load(), 0);

    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    EXPECT_TRUE(wait_until([&] { return sink->refs.load() == 1; })); // the server let go of the sink
    sink->Release();
}

TEST_F(LocalServer, ArraysOfOneFixedTypeComeBackAsTheSameArray) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    // VARIANT cells of one type (doubles, decimals), cells of mixed types with BSTR null and empty, and
    // a typed array: each comes back with its type, bounds, cell types and values.
    SAFEARRAYBOUND b[2] = {{3, -2}, {2, 7}};
    Var doubles;
    doubles.v.vt = VT_ARRAY | VT_VARIANT;
    doubles.v.parray = SafeArrayCreate(VT_VARIANT, 2, b);
    Var decimals;
    decimals.v.vt = VT_ARRAY | VT_VARIANT;
    decimals.v.parray = SafeArrayCreate(VT_VARIANT, 2, b);
    Var mixed;
    mixed.v.vt = VT_ARRAY | VT_VARIANT;
    mixed.v.parray = SafeArrayCreate(VT_VARIANT, 2, b);
    Var money;
    money.v.vt = VT_ARRAY | VT_CY;
    money.v.parray = SafeArrayCreate(VT_CY, 2, b);
    auto* d = static_cast<VARIANT*>(doubles.v.parray->pvData);
    auto* m = static_cast<VARIANT*>(decimals.v.parray->pvData);
    auto* x = static_cast<VARIANT*>(mixed.v.parray->pvData);
    auto* c = static_cast<CY*>(money.v.parray->pvData);
    for (int i = 0; i < 6; ++i) {
        d[i].vt = VT_R8;
        d[i].dblVal = i - 2.5;
        VarDecFromR8(i * 1.25, &m[i].decVal);
        m[i].vt = VT_DECIMAL;
        x[i].vt = i < 4 ? VT_BSTR : VT_R8;
        if (i < 4) x[i].bstrVal = i % 2 ? SysAllocString(u"") : nullptr;
        c[i].int64 = -1000 * i;
    }
    x[5].dblVal = 0.5;
    for (const VARIANT* sent : {&doubles.v, &decimals.v, &mixed.v, &money.v}) {
        Var back;
        ASSERT_EQ(call(obj, 1, {*sent}, &back.v), S_OK);
        ASSERT_EQ(back.v.vt, sent->vt);
        VARTYPE sentType = VT_EMPTY, backType = VT_EMPTY;
        SafeArrayGetVartype(sent->parray, &sentType);
        SafeArrayGetVartype(back.v.parray, &backType);
        EXPECT_EQ(backType, sentType);
        ASSERT_EQ(back.v.parray->cDims, 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(back.v.parray->rgsabound[k].cElements, sent->parray->rgsabound[k].cElements);
            EXPECT_EQ(back.v.parray->rgsabound[k].lLbound, sent->parray->rgsabound[k].lLbound);
        }
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("vt " + std::to_string(sent->vt) + " cell " + std::to_string(i));
            if (sentType == VT_CY) {
                EXPECT_EQ(static_cast<CY*>(back.v.parray->pvData)[i].int64, c[i].int64);
                continue;
            }
            const VARIANT& want = static_cast<VARIANT*>(sent->parray->pvData)[i];
            const VARIANT& got = static_cast<VARIANT*>(back.v.parray->pvData)[i];
            ASSERT_EQ(got.vt, want.vt);
            if (got.vt == VT_BSTR) {
                EXPECT_EQ(got.bstrVal == nullptr, want.bstrVal == nullptr);
                EXPECT_EQ(got.bstrVal ? SysStringLen(got.bstrVal) : 0u, 0u);
            } else if (got.vt == VT_DECIMAL) {
                EXPECT_EQ(std::memcmp(&got.decVal, &want.decVal, sizeof(DECIMAL)), 0);
            } else {
                EXPECT_EQ(got.dblVal, want.dblVal);
            }
        }
    }
}

// The apartments' threads read their sockets themselves while they wait: a request into the server's
// apartment that arrives in pieces or among others in one read, and calls whose request and reply are
// larger than one read, are all served, each once.
TEST_F(LocalServer, FramesInPiecesOrLargerThanOneReadAreServed) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const int fd = open_raw(socket_path(), true);
    ASSERT_GE(fd, 0);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::vector<uint8_t> four = query_burst(4); // call ids 2..5 on the class object
    const size_t one = four.size() / 4;
    ASSERT_TRUE(send_all(fd, four.data(), 7)); // the length and the start of the first
    std::this_thread::sleep_for(50ms);         // the server sees the piece alone
    ASSERT_TRUE(send_all(fd, four.data() + 7, one - 7));
    ASSERT_TRUE(send_all(fd, four.data() + one, 3 * one)); // three more in one write
    std::vector<uint32_t> answered;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> reply;
        ASSERT_TRUE(vodid::rpc::read_frame(fd, reply, 4096)) << "reply " << i;
        ASSERT_GE(reply.size(), 10u);
        EXPECT_EQ(reply[0], vodid::rpc::kReply);
        uint32_t id = 0;
        HRESULT hr = E_FAIL;
        std::memcpy(&id, reply.data() + 1, 4);
        std::memcpy(&hr, reply.data() + 5, 4);
        EXPECT_EQ(hr, S_OK);
        answered.push_back(id);
    }
    EXPECT_EQ(answered, (std::vector<uint32_t>{2, 3, 4, 5}));
    close(fd);

    for (ULONG n : {1ul, 3000ul, 100000ul}) { // 100,000 doubles: far beyond one read each way
        SCOPED_TRACE(n);
        Var sent;
        sent.v.vt = VT_ARRAY | VT_VARIANT;
        sent.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, n);
        auto* cells = static_cast<VARIANT*>(sent.v.parray->pvData);
        for (ULONG i = 0; i < n; ++i) {
            cells[i].vt = VT_R8;
            cells[i].dblVal = i * 0.25;
        }
        Var back;
        ASSERT_EQ(call(obj, 1, {sent.v}, &back.v), S_OK);
        ASSERT_EQ(back.v.vt, VT_ARRAY | VT_VARIANT);
        ASSERT_EQ(back.v.parray->rgsabound[0].cElements, n);
        const auto* got = static_cast<const VARIANT*>(back.v.parray->pvData);
        ULONG same = 0;
        for (ULONG i = 0; i < n; ++i)
            same += got[i].vt == VT_R8 && got[i].dblVal == i * 0.25;
        EXPECT_EQ(same, n);
    }
    EXPECT_EQ(call(obj, 9, {}), S_OK);
}

TEST_F(LocalServer, EnumeratorsCross) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    Var e;
    ASSERT_EQ(call(obj, 13, {i4(5)}, &e.v), S_OK);
    ASSERT_EQ(e.v.vt, VT_UNKNOWN);
    CComQIPtr<IEnumVARIANT> items(e.v.punkVal);
    ASSERT_TRUE(items);
    VARIANT got[8];
    ULONG n = 0;
    EXPECT_EQ(items->Next(3, got, &n), S_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(got[2].lVal, 3);
    CComPtr<IEnumVARIANT> copy;
    ASSERT_EQ(items->Clone(&copy), S_OK);
    EXPECT_EQ(items->Next(8, got, &n), S_FALSE); // the end comes first
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got[1].lVal, 5);
    EXPECT_EQ(copy->Skip(1), S_OK);
    EXPECT_EQ(copy->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].lVal, 5);
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].lVal, 1);
}

TEST_F(LocalServer, KilledServerLeavesTheCallerRunningAndTold) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const pid_t pid = get_long(obj, 8);

    // A call in progress on another thread is ended by the server's death.
    std::atomic<HRESULT> inFlight{S_FALSE};
    IDispatch* raw = obj;
    std::thread waiter([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        inFlight = call(raw, 10, {i4(20000)});
        CoUninitialize();
    });
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    waiter.join();
    EXPECT_TRUE(inFlight == RPC_E_DISCONNECTED || inFlight == RPC_S_SERVER_UNAVAILABLE_HR)
        << std::hex << inFlight;
    const HRESULT after = call(obj, 9, {});
    EXPECT_TRUE(after == RPC_E_DISCONNECTED || after == RPC_S_SERVER_UNAVAILABLE_HR) << std::hex << after;
    obj.Release();

    // The next creation starts a new server over the stale socket.
    CComPtr<IDispatch> again;
    again.Attach(create());
    ASSERT_TRUE(again);
    EXPECT_NE(get_long(again, 8), pid);
}

TEST_F(LocalServer, KilledClientsReferencesAreReleased) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t client = fork();
    if (client == 0) {
        dup2(out[1], 1);
        execl(RPC_TEST_CLIENT, RPC_TEST_CLIENT, nullptr);
        _exit(127);
    }
    close(out[1]);
    char buf[16] = {};
    ASSERT_GT(read(out[0], buf, 6), 0);
    EXPECT_EQ(std::string(buf, 5), "ready");
    close(out[0]);
    EXPECT_EQ(get_long(obj, 7), 2); // ours and the other client's

    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_TRUE(wait_until([&] { return get_long(obj, 7) == 1; }));
    EXPECT_EQ(call(obj, 9, {}), S_OK);
}

TEST_F(LocalServer, BadInputClosesOnlyThatConnection) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const std::vector<uint8_t> badOp = request_header(1, 99, 0, IID_NULL);
    // An invoke on the class object (object id 1 of the connection, as open_raw asks for it) with an
    // argument count far beyond the bytes sent.
    std::vector<uint8_t> badCount = request_header(2, vodid::rpc::kOpInvoke, 1, IID_NULL);
    badCount.resize(badCount.size() + 4 + 2 + 4 + 1, 0); // dispid, flags, lcid, invoke flags
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0})
        badCount.push_back(b);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool closeAfter;
        bool needsObject = false;
    } cases[] = {
        {"oversized frame", {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}, false},
        {"unknown frame type", frame_of({0x77, 1, 2, 3}), false},
        {"truncated request header", frame_of({2, 1, 0, 0}), false},
        {"unknown operation", frame_of(badOp), false},
        {"count beyond the message", frame_of(badCount), false, true},
        {"release of references never held", frame_of({4, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}), false},
        {"frame cut off by the sender", {100, 0, 0, 0, 2, 1}, true},
    };
    for (const auto& c : cases) {
        // Asks for the class object first when the case needs it, as a client does: object 1.
        const int fd = open_raw(socket_path(), c.needsObject);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        if (c.closeAfter) {
            shutdown(fd, SHUT_WR);
        } else {
            // The server ends this connection: the read sees the end of the stream.
            timeval tv{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char byte;
            const ssize_t r = recv(fd, &byte, 1, 0);
            EXPECT_TRUE(r == 0 || (r < 0 && errno == ECONNRESET)) << c.what; // not a time-out
        }
        close(fd);
        // Everyone else is still served.
        EXPECT_EQ(call(obj, 9, {}), S_OK) << c.what;
    }
    EXPECT_EQ(get_long(obj, 7), 1);
}

TEST_F(LocalServer, AServiceIsReachedAtItsSocketAndNeverStarted) {
    ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, nullptr, u"VodidRpcTest"), S_OK);
    auto answers = [] {
        int fd = -1;
        if (FAILED(vodid::rpc::connect_unix(socket_path(), fd))) return false;
        close(fd);
        return true;
    };
    ASSERT_TRUE(wait_until([&] { return !answers(); })); // an earlier test's server has gone
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kRpcTestProgId, &clsid), S_OK);
    IDispatch* none = nullptr;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&none)),
        CO_E_SERVER_EXEC_FAILURE);
    // Started by someone else (the service manager), it is reached at the class's socket.
    pid_t service = fork();
    if (service == 0) {
        execl(RPC_TEST_SERVER, RPC_TEST_SERVER, "-Embedding", nullptr);
        _exit(127);
    }
    ASSERT_TRUE(wait_until(answers));
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    EXPECT_EQ(get_long(obj, 8), service);
    obj.Release();
    int status = 0;
    EXPECT_EQ(waitpid(service, &status, 0), service); // it quits with its last object
    ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, nullptr), S_OK);
}

TEST_F(LocalServer, CallersTheAccessSettingDoesNotAdmitAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as a second user";
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    // Let another user reach the socket, so that only the server's own check stands in the way.
    std::string dir;
    ASSERT_EQ(vodid::rpc::runtime_dir(dir), S_OK);
    const std::string path = socket_path();
    chmod(root_.c_str(), 0711);
    chmod(dir.c_str(), 0711);
    chmod(path.c_str(), 0666);
    auto greeting_as_nobody = [&]() -> int {
        pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            int fd = -1;
            if (FAILED(vodid::rpc::connect_unix(path, fd))) _exit(11);
            std::vector<uint8_t> hello;
            if (!vodid::rpc::read_frame(fd, hello, 64) || hello.size() != 11) _exit(12);
            HRESULT hr;
            std::memcpy(&hr, hello.data() + 7, 4);
            _exit(hr == S_OK ? 0 : hr == E_ACCESSDENIED ? 1 : 13);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(greeting_as_nobody(), 1); // no AccessPermission: the server's user and root only
    ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, u"uid:65534"), S_OK);
    EXPECT_EQ(greeting_as_nobody(), 0);
    ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, u"uid:4242"), S_OK);
    EXPECT_EQ(greeting_as_nobody(), 1);
    ASSERT_EQ(register_rpc_test_class(RPC_TEST_SERVER, nullptr), S_OK);
    chmod(dir.c_str(), 0700);
    chmod(root_.c_str(), 0700);
    EXPECT_EQ(call(obj, 9, {}), S_OK);
}

// Hostile peers against a server of either apartment (the parameter: multithreaded).
class LoadedServer : public LocalServer, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LocalServer::SetUp();
        // The previous test's server goes first (socket and process), so that the one started here runs
        // in the mode asked for.
        ASSERT_TRUE(wait_until([] {
            int fd = -1;
            if (SUCCEEDED(vodid::rpc::connect_unix(socket_path(), fd))) {
                close(fd);
                return false;
            }
            return vodid::rpc::connection_count() == 0;
        }));
        const std::string server = RPC_TEST_SERVER;
        ASSERT_EQ(register_rpc_test_class(GetParam() ? "\"" + server + "\" -mta" : server, nullptr), S_OK);
    }
    void TearDown() override {
        register_rpc_test_class(RPC_TEST_SERVER, nullptr);
        LocalServer::TearDown();
    }
};

// Each level of the chain is a call waiting on the next: none of them waits for a place among the
// calls in flight, however deep the chain, from either apartment of the caller.
TEST_P(LoadedServer, CallbackChainsNestDeeperThanTheBoundOnCallsInFlight) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    constexpr LONG kDepth = 2 * vodid::rpc::kMaxActiveCallsPerConnection + 8;
    static_assert(kDepth + 2 < vodid::rpc::kMaxCallsPerConnection);
    IDispatch* server = obj;
    LocalDispatch* callback = nullptr;
    auto call_me = [&](LONG n, LONG* out) {
        Var r;
        VARIANT target;
        target.vt = VT_DISPATCH;
        target.pdispVal = callback;
        HRESULT hr = call(server, 11, {target, i4(n)}, &r.v); // the server calls callback with n
        if (hr == S_OK) *out = r.v.lVal;
        return hr;
    };
    callback = new LocalDispatch([&](DISPID, DISPPARAMS* dp, VARIANT* r) {
        const LONG n = dp->rgvarg[0].lVal;
        LONG below = 0;
        if (n > 0) {
            HRESULT hr = call_me(n - 1, &below);
            if (FAILED(hr)) return hr;
        }
        *r = i4(below + 1);
        return S_OK;
    });
    callback->AddRef();
    LONG levels = 0;
    EXPECT_EQ(call_me(kDepth, &levels), S_OK);
    EXPECT_EQ(levels, kDepth + 1);
    // From the multithreaded apartment every level of this process runs on a worker thread of its own.
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        LONG got = 0;
        EXPECT_EQ(call_me(kDepth, &got), S_OK);
        EXPECT_EQ(got, kDepth + 1);
        CoUninitialize();
    });
    mta.join();
    // The server's releases of the callback come after the replies: wait for them before letting go.
    EXPECT_TRUE(wait_until([&] { return callback->refs.load() == 1; }));
    callback->Release();
}

// Callers of the multithreaded apartment on several threads at once, each reading replies while it waits
// (its own and the others'), with callbacks from the server into this process in between: every call
// gets its own answer, and the callbacks run.
TEST_P(LoadedServer, ConcurrentCallersWithCallbacksEachGetTheirOwnReplies) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    IDispatch* server = obj;
    std::atomic<int> callbacks{0};
    auto* callback = new LocalDispatch([&](DISPID, DISPPARAMS* dp, VARIANT* r) {
        ++callbacks;
        *r = i4(dp->rgvarg[0].lVal + 1);
        return S_OK;
    });
    callback->AddRef();
    constexpr int kThreads = 6, kRounds = 60;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kRounds; ++i) {
                const LONG n = t * 1000 + i;
                Var echoed;
                if (call(server, 1, {i4(n)}, &echoed.v) != S_OK || echoed.v.vt != VT_I4 || echoed.v.lVal != n)
                    ++wrong;
                VARIANT target;
                target.vt = VT_DISPATCH;
                target.pdispVal = callback;
                Var called;
                if (call(server, 11, {target, i4(n)}, &called.v) != S_OK || called.v.lVal != n + 1) ++wrong;
            }
            CoUninitialize();
        });
    }
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(callbacks.load(), kThreads * kRounds);
    EXPECT_EQ(call(server, 9, {}), S_OK); // the connection is fine afterwards
    EXPECT_TRUE(wait_until([&] { return callback->refs.load() == 1; }));
    callback->Release();
}

// Events into a sink of this process's multithreaded apartment while its caller, of that apartment too,
// reads its own reply: each event the caller meets goes to a reader thread, and every one has run, in
// order, when the call returns.
TEST_P(LoadedServer, EventsIntoTheMultithreadedApartmentRunBeforeTheirCallReturns) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    IDispatch* server = obj;
    std::thread caller([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::atomic<int> ticks{0}, inRound{0}, outOfOrder{0}, done{0};
        auto* sink = new LocalDispatch([&](DISPID id, DISPPARAMS* dp, VARIANT*) {
            if (id == DISPID_Tick) {
                ++ticks;
                if (dp->rgvarg[2].lVal != inRound++) ++outOfOrder; // each round counts from 0
            }
            if (id == DISPID_Done) ++done;
            return S_OK;
        });
        sink->AddRef();
        CComQIPtr<IConnectionPointContainer> cpc(server);
        CComPtr<IConnectionPoint> cp;
        DWORD cookie = 0;
        ASSERT_TRUE(cpc);
        ASSERT_EQ(cpc->FindConnectionPoint(DIID_IRpcTestEvents, &cp), S_OK);
        ASSERT_EQ(cp->Advise(sink, &cookie), S_OK);
        for (int round = 1; round <= 3; ++round) {
            EXPECT_EQ(call(server, 5, {i4(200), i4(round)}), S_OK);
            EXPECT_EQ(ticks.load(), 200 * round);
            EXPECT_EQ(done.load(), round);
            inRound = 0;
        }
        EXPECT_EQ(outOfOrder.load(), 0);
        EXPECT_EQ(cp->Unadvise(cookie), S_OK);
        EXPECT_TRUE(wait_until([&] { return sink->refs.load() == 1; }));
        sink->Release();
        cp.Release();
        cpc.Release();
        CoUninitialize();
    });
    caller.join();
}

// A client that sends requests and never reads a reply, and twenty that send frames of 60 MiB, while a
// well-behaved client calls on: its calls are served throughout, the flood's connection is closed, the
// frames beyond the budget are refused, and the server's memory stays within the budget.
TEST_P(LoadedServer, AFloodAndHugeFramesHarmOnlyTheirOwnConnections) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const pid_t pid = get_long(obj, 8);
    const long rssBefore = status_kb(pid, "VmRSS");
    ASSERT_GT(rssBefore, 0);
    int calls = 0;
    bool callsOk = true;
    auto call_meanwhile = [&] {
        callsOk = callsOk && call(obj, 9, {}) == S_OK;
        ++calls;
        return false;
    };
    auto serve_until = [&](const std::function<bool()>& cond, std::chrono::milliseconds limit = 60s) {
        return wait_until([&] { return cond() || call_meanwhile(); }, limit); // 60 s: a hang guard
    };

    // The huge frames: each sender announces its frame and the request's header; the server takes as
    // many as the budget holds and refuses (closes) the others before their bytes come.
    constexpr uint32_t kHuge = 60u << 20;
    constexpr int kSenders = 20;
    constexpr int kAccepted = static_cast<int>(vodid::rpc::kIncomingFrameBudget / kHuge);
    std::vector<uint8_t> head(4);
    std::memcpy(head.data(), &kHuge, 4);
    const auto header = request_header(7, vodid::rpc::kOpQueryInterface, 0, IID_IUnknown); // no object 0
    head.insert(head.end(), header.begin(), header.end());
    std::vector<int> senders;
    for (int i = 0; i < kSenders; ++i) {
        const int fd = open_raw(socket_path(), false);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, head.data(), head.size()));
        senders.push_back(fd);
    }

    // The flood: QueryInterface on its class object, as fast as the server takes them.
    const int flood = open_raw(socket_path(), true);
    ASSERT_GE(flood, 0);
    std::atomic<bool> floodEnded{false}, floodClosed{false};
    std::thread flooder([&] {
        timeval tv{60, 0}; // a hang guard: a server that never closes the flood
        setsockopt(flood, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const std::vector<uint8_t> burst = query_burst(1000);
        while (send_all(flood, burst.data(), burst.size())) {
        }
        floodClosed = errno == EPIPE || errno == ECONNRESET;
        floodEnded = true;
    });
    std::vector<bool> refused(kSenders, false);
    auto count_refused = [&] {
        int n = 0;
        for (int i = 0; i < kSenders; ++i) {
            if (!refused[i]) refused[i] = closed_by_server(senders[i]);
            n += refused[i];
        }
        return n;
    };
    EXPECT_TRUE(serve_until([&] { return count_refused() >= kSenders - kAccepted; }));
    serve_until([] { return false; }, 300ms); // a moment more: no further sender is refused
    EXPECT_EQ(count_refused(), kSenders - kAccepted);

    // The accepted frames are sent whole and answered (there is no object 0).
    const std::vector<uint8_t> rest(kHuge - header.size(), 0);
    std::vector<std::thread> writers;
    std::atomic<int> answered{0};
    for (int i = 0; i < kSenders; ++i) {
        if (refused[i]) continue;
        writers.emplace_back([&, fd = senders[i]] {
            timeval tv{60, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::vector<uint8_t> reply;
            if (send_all(fd, rest.data(), rest.size()) && vodid::rpc::read_frame(fd, reply, 4096) &&
                reply.size() >= 9 && reply[0] == 3) {
                HRESULT hr;
                std::memcpy(&hr, reply.data() + 5, 4);
                if (hr == CO_E_OBJNOTCONNECTED) ++answered;
            }
        });
    }
    EXPECT_TRUE(serve_until([&] { return answered.load() == kAccepted; }));
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(answered.load(), kAccepted);

    EXPECT_TRUE(serve_until([&] { return floodEnded.load(); }));
    flooder.join();
    EXPECT_TRUE(floodClosed.load()) << "the flood's connection stayed open";
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(callsOk);

    // The peak over the whole test: at most the budget's frames at once (and what a sanitizer adds to
    // memory it shadows).
    const long peakGrowthKb = status_kb(pid, "VmHWM") - rssBefore;
    EXPECT_LT(peakGrowthKb, static_cast<long>(vodid::rpc::kIncomingFrameBudget / 1024) + 64 * 1024);
    for (int fd : senders)
        close(fd);
    close(flood);
    EXPECT_EQ(call(obj, 9, {}), S_OK);
    EXPECT_EQ(get_long(obj, 7), 1);
}

// Calls one after another from two callers at once are served by the threads the server has: none is
// started and ended per call.
TEST_P(LoadedServer, CallsOneAfterAnotherKeepTheServersThreads) {
    CComPtr<IDispatch> obj;
    obj.Attach(create());
    ASSERT_TRUE(obj);
    const pid_t pid = static_cast<pid_t>(get_long(obj, 8));
    std::set<std::string> seen;
    auto look = [&] {
        std::error_code ec;
        for (const auto& t :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
            seen.insert(t.path().filename().string());
    };
    IDispatch* server = obj;
    std::atomic<int> failed{0}, running{2};
    std::atomic<bool> go{false};
    auto caller = [&](int calls) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < calls; ++i)
            failed += call(server, 9, {}) != S_OK;
        CoUninitialize();
        --running;
    };
    go = true;
    std::thread warm1(caller, 50), warm2(caller, 50); // the server's threads for two callers under way
    warm1.join();
    warm2.join();
    look();
    const size_t before = seen.size();
    running = 2;
    std::thread a(caller, 1000), b(caller, 1000);
    while (running.load() > 0)
        look();
    a.join();
    b.join();
    look();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_LE(seen.size(), before + 2) << "threads seen: " << seen.size() << ", at first: " << before;
}

INSTANTIATE_TEST_SUITE_P(Apartments, LoadedServer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "MultiThreaded" : "SingleThreaded";
                         });

// Worker threads that ran calls end once they have been idle a while.
TEST(RpcWorkers, IdleWorkersEnd) {
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    bool release = false;
    constexpr int kCalls = 8;
    for (int i = 0; i < kCalls; ++i)
        vodid::rpc::run_on_worker([&] {
            std::unique_lock g(m);
            ++started;
            cv.notify_all();
            cv.wait(g, [&] { return release; }); // each waits on the others: all run at once
        });
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return started == kCalls; });
        EXPECT_GE(vodid::rpc::worker_thread_count(), static_cast<size_t>(kCalls));
        release = true;
    }
    cv.notify_all();
    const auto end = std::chrono::steady_clock::now() + 60s; // a hang guard
    while (vodid::rpc::worker_thread_count() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(vodid::rpc::worker_thread_count(), 0u);
}

} // namespace
