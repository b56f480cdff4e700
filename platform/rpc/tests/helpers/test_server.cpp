// Local server of the cross-process tests: serves CLSID_RpcTest from its single-threaded main
// apartment (with -mta: from the multithreaded apartment, calls on worker threads) and quits when the
// last object is released.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/helpers/test_types.h"

namespace {

std::atomic<LONG> g_objects{0};
// Set in main before the class object is requested, because Unlock needs it to end the main
// apartment's loop.
vodid::com::ApartmentPtr g_mainApt;
bool g_mta = false;
std::mutex g_quitLock;
std::condition_variable g_quit;
// Guarded by g_quitLock. It stays set if the count reaches 0 before main waits, so that the signal
// is not lost.
bool g_quitAsked = false;

// Turns the fall of the module's lock count to 0 into the end of main's wait: through the
// condition variable with -mta, otherwise by quitting the main apartment's loop. This is only a
// request, since main looks at the count again before it leaves.
class CServerModule : public CComModule {
public:
    LONG Unlock() override {
        LONG n = CComModule::Unlock();
        if (n == 0) {
            if (g_mta) {
                std::lock_guard g(g_quitLock);
                g_quitAsked = true;
                g_quit.notify_all();
            } else {
                vodid::com::quit_apartment_loop(g_mainApt);
            }
        }
        return n;
    }
};
CServerModule g_module;

} // namespace

// The object served to clients. Its connection point holds the sinks that Fire calls, and held_ is
// the only data member it declares itself. Method numbers used with Invoke come from the table in
// test_types.cpp.
class CRpcTest : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CRpcTest, &CLSID_RpcTest>,
                 public IDispatchImpl<IRpcTest>,
                 public IConnectionPointContainerImpl<CRpcTest>,
                 public IConnectionPointImpl<CRpcTest, &DIID_IRpcTestEvents> {
public:
    // The constructor and destructor keep the count that get_ObjectCount reports; it is atomic
    // because with -mta objects come and go on several threads.
    CRpcTest() { ++g_objects; }
    ~CRpcTest() override { --g_objects; }
    DECLARE_NO_REGISTRY()

    BEGIN_COM_MAP(CRpcTest)
    COM_INTERFACE_ENTRY(IRpcTest)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CRpcTest)
    CONNECTION_POINT_ENTRY(DIID_IRpcTestEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT Echo(VARIANT v, VARIANT* result) override { return VariantCopy(result, &v); }
    // Writes the type number first, then details that depend on the type: an empty BSTR gives
    // "vt=8 len=0", a null one "vt=8 null".
    HRESULT Describe(VARIANT v, BSTR* result) override {
        std::string text = "vt=" + std::to_string(v.vt);
        if (v.vt == VT_BSTR) text += v.bstrVal ? " len=" + std::to_string(SysStringLen(v.bstrVal)) : " null";
        // VT_ARRAY is a flag added to the element type, so it is tested as a bit: an array of
        // doubles has vt 8192 + 5 = 8197.
        if (v.vt & VT_ARRAY) {
            if (!v.parray) {
                text += " null";
            } else {
                VARTYPE et = VT_EMPTY;
                SafeArrayGetVartype(v.parray, &et);
                text += " et=" + std::to_string(et) + " dims=" + std::to_string(v.parray->cDims);
                // Bounds are printed in the order they are stored, as count@lower bound: three
                // elements starting at -1 give "3@-1".
                for (USHORT d = 0; d < v.parray->cDims; ++d) {
                    text += ' ';
                    text += std::to_string(v.parray->rgsabound[d].cElements);
                    text += '@';
                    text += std::to_string(v.parray->rgsabound[d].lLbound);
                }
            }
        }
        if (v.vt == VT_RECORD && v.pvRecord) {
            auto* p = static_cast<RpcPoint*>(v.pvRecord);
            // std::to_string writes a double with six decimals, so a y of 2.5 reads "2.500000".
            text += " x=" + std::to_string(p->x) + " y=" + std::to_string(p->y) +
                    " name=" + (p->name ? std::string(p->name, p->name + SysStringLen(p->name)) : "null");
        }
        std::u16string out(text.begin(), text.end());
        *result = SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
        return S_OK;
    }
    HRESULT Swap(LONG* a, BSTR* s) override {
        *a *= 2;
        // Taken by length, so embedded null characters survive, and copied before the original is
        // freed. A null BSTR is treated as empty.
        std::u16string t = *s ? std::u16string(*s, SysStringLen(*s)) : u"";
        std::reverse(t.begin(), t.end());
        // An in/out BSTR is the callee's to replace: the old string is freed here and the caller
        // owns the new one.
        SysFreeString(*s);
        *s = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
        return S_OK;
    }
    // The code becomes the HRESULT even when it means success; the tests pass S_FALSE and expect
    // it back.
    HRESULT Fail(LONG code) override {
        return Error(u"the server says no", IID_IRpcTest, static_cast<HRESULT>(code));
    }
    HRESULT Fire(LONG count, VARIANT data) override {
        for (LONG i = 0; i < count; ++i) {
            // DISPPARAMS holds arguments last to first, so args[0] is data, args[1] the text and
            // args[2] the tick number n.
            VARIANT args[3];
            VariantInit(&args[0]);
            // Each tick gets its own copy, because the loop below clears all three arguments while
            // data is still needed for the next tick.
            VariantCopy(&args[0], &data);
            args[1].vt = VT_BSTR;
            args[1].bstrVal = SysAllocString(u"tick");
            args[2].vt = VT_I4;
            args[2].lVal = i;
            DISPPARAMS dp{args, nullptr, 3, 0};
            FireDispatch(DISPID_Tick, &dp);
            for (VARIANT& a : args)
                VariantClear(&a);
        }
        // A VT_I4 owns no memory, so this argument needs no clearing afterwards.
        VARIANT arg;
        arg.vt = VT_I4;
        arg.lVal = static_cast<LONG>(gettid());
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        FireDispatch(DISPID_Done, &dp);
        return S_OK;
    }
    HRESULT CreateChild(IDispatch** child) override { return CRpcTest::CreateInstance(child); }
    HRESULT get_ObjectCount(LONG* count) override {
        *count = g_objects.load();
        return S_OK;
    }
    HRESULT get_Pid(LONG* pid) override {
        *pid = static_cast<LONG>(getpid());
        return S_OK;
    }
    HRESULT Nop() override { return S_OK; }
    HRESULT Wait(LONG ms) override {
        // Both ends are allowed: 0 returns at once and 60000 sleeps a minute.
        if (ms < 0 || ms > 60000) return E_INVALIDARG;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return S_OK;
    }
    HRESULT Mix(double a, LONG b, FLOAT c, VARIANT v, CY cy, DATE d, LONG e, LONG f, LONG g,
                double* result) override;
    HRESULT Items(LONG count, IUnknown** enumerator) override {
        // A negative count becomes 0 and gives an empty enumerator; cast directly to size_t it
        // would ask for an enormous vector.
        std::vector<VARIANT> items(static_cast<size_t>(std::max<LONG>(count, 0)));
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].vt = VT_I4;
            items[i].lVal = static_cast<LONG>(i + 1);
        }
        IEnumVARIANT* e = nullptr;
        HRESULT hr = vodid::com::CreateVariantEnumerator(items, &e);
        *enumerator = e;
        return hr;
    }
    HRESULT Hold(IDispatch* object) override {
        // The smart pointer takes a reference to the new object and releases the one held before;
        // a null just releases.
        held_ = object;
        return S_OK;
    }
    HRESULT get_Held(IDispatch** object) override {
        *object = held_;
        // This reference is the caller's to release; held_ keeps its own.
        if (*object) (*object)->AddRef();
        return S_OK;
    }
    HRESULT GiveHeldTo(BSTR serverName, IDispatch** receiver) override {
        *receiver = nullptr;
        COSERVERINFO si{0, serverName, nullptr, 0};
        MULTI_QI qi{&IID_IDispatch, nullptr, S_OK};
        // CLSCTX_REMOTE_SERVER: this process's own class object (registered for CLSCTX_LOCAL_SERVER)
        // must not answer for another server.
        HRESULT hr = CoCreateInstanceEx(CLSID_RpcTest, nullptr, CLSCTX_REMOTE_SERVER, &si, 1, &qi);
        if (FAILED(hr)) return hr;
        auto* r = static_cast<IDispatch*>(static_cast<void*>(qi.pItf));
        VARIANT arg;
        arg.vt = VT_DISPATCH;
        // Borrowed from held_ without AddRef, which is why arg is never cleared.
        arg.pdispVal = held_;
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        // 14 is the DISPID of Hold in the type table and must change with it.
        hr = r->Invoke(14, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        if (FAILED(hr)) {
            // The receiver is still null at this point, so nobody else would release the new
            // object.
            r->Release();
            return hr;
        }
        *receiver = r;
        return S_OK;
    }
    HRESULT Twin(LONG kind, IRpcTest** twin) override {
        *twin = nullptr;
        // Any kind other than 0 succeeds with the null stored above, which lets a client see a
        // null interface come back with S_OK.
        return kind == 0 ? CRpcTest::CreateInstance(twin) : S_OK;
    }
    HRESULT TwinAndPid(IRpcTest** twin, LONG* pid) override {
        *pid = static_cast<LONG>(getpid());
        return CRpcTest::CreateInstance(twin);
    }
    HRESULT PidOf(IRpcTest* other, LONG* pid) override {
        if (!other) return E_POINTER;
        return other->get_Pid(pid);
    }
    // Calls back into an object the client passed in. If the target is another CRpcTest, DISPID 1
    // is Echo and n comes back unchanged.
    HRESULT CallMe(IDispatch* target, LONG n, LONG* result) override {
        if (!target) return E_POINTER;
        VARIANT arg;
        arg.vt = VT_I4;
        arg.lVal = n;
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        VARIANT r;
        VariantInit(&r);
        HRESULT hr = target->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr);
        // Converts in place, so a target that answers with the text "42" still yields the number
        // 42. The result is written only when both the call and the conversion succeed.
        if (SUCCEEDED(hr)) hr = VariantChangeType(&r, &r, 0, VT_I4);
        if (SUCCEEDED(hr)) *result = r.lVal;
        // Runs on failure too, since r may still hold a string or an interface that could not be
        // converted.
        VariantClear(&r);
        return hr;
    }

private:
    CComPtr<IDispatch> held_;
};

// A CY counts ten-thousandths, so an int64 of 15000 adds 1.5 to the sum. The VARIANT is converted
// to a double first, so the text "0.25" adds 0.25; if it cannot be converted, the method returns
// before writing the result.
HRESULT CRpcTest::Mix(double a, LONG b, FLOAT c, VARIANT v, CY cy, DATE d, LONG e, LONG f, LONG g,
                      double* result) {
    VARIANT n;
    VariantInit(&n);
    HRESULT hr = VariantChangeType(&n, &v, 0, VT_R8);
    if (FAILED(hr)) return hr;
    *result = a + b + c + n.dblVal + static_cast<double>(cy.int64) / 10000.0 + d + e + f + g;
    return S_OK;
}

// Enters the class in the module's object map, where GetClassObject in main finds it.
OBJECT_ENTRY_AUTO(CLSID_RpcTest, CRpcTest)

int main(int argc, char** argv) {
    bool embedding = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-Embedding") == 0) embedding = true;
        if (std::strcmp(argv[i], "-mta") == 0) g_mta = true;
    }
    if (!embedding) return 2;
    // The arguments must be parsed by now, because g_mta chooses the apartment and, in Unlock, the
    // way to quit.
    CoInitializeEx(nullptr, g_mta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
    register_rpc_test_types();
    g_mainApt = vodid::com::current_apartment();
    IUnknown* factory = nullptr;
    if (FAILED(g_module.GetClassObject(CLSID_RpcTest, IID_IUnknown, reinterpret_cast<void**>(&factory))))
        return 3;
    DWORD cookie = 0;
    if (FAILED(vodid::rpc::register_local_class_object(CLSID_RpcTest, factory, REGCLS_MULTIPLEUSE, &cookie)))
        return 4;
    factory->Release();
    // A client may have taken a class object just as the count fell to 0: serve on while it is held.
    if (g_mta) {
        std::unique_lock g(g_quitLock);
        // Waits before testing the count: no client may have come yet, and a count of 0 would end
        // the server at once.
        do {
            g_quit.wait(g, [] { return g_quitAsked; });
            // Cleared under the lock, so that if the server stays on, the next wait needs a new
            // fall to 0.
            g_quitAsked = false;
        } while (g_module.GetLockCount() > 0);
    } else {
        do {
            vodid::com::run_apartment_loop();
        } while (g_module.GetLockCount() > 0);
    }
    // Withdrawn while the apartment still exists, hence before CoUninitialize.
    vodid::rpc::revoke_local_class_object(CLSID_RpcTest, cookie);
    CoUninitialize();
    return 0;
}
