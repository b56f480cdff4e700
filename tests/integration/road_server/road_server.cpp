// A data-source server for the data-road tests that fires malformed events at its clients: registered in
// a cluster as its active server, it hands a pen an item whose Start makes it fire, through the rpc layer,
// new-data events that a pen must drop (another server's connection GUID, five arguments, values and times
// swapped, 16-bit qualities and sequences, arrays of different lengths), then one well-formed event of key
// 2000. Each event's HRESULT is written, one line each, to the file ROAD_SERVER_LOG names. It answers the
// cluster manager's checks and quits when the last client lets go.
#include "platform/com/local_server_module.h"
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/rpc/rpc.h"
#include "server/contract/dastrell_contract.h"
#include "server/contract/dastrell_type_library.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline constexpr CLSID CLSID_RoadServer = vodid::makeGuid("{C4E2B1A7-6D3F-4F58-8A9B-1E2D3C4B5A69}");

namespace {

constexpr const char16_t* kServerGuid = u"{5A1D3E70-0B6C-4C8B-9E55-7F0D2A9C4B21}";
constexpr const char16_t* kOtherGuid = u"{0D15EA5E-0000-4000-8000-00000000BAD1}";

CLocalServerModule _Module;

SAFEARRAY* vector(VARTYPE vt, LONG n) {
    return SafeArrayCreateVector(vt, 0, ULONG(n));
}

// One delivery's four arrays, of n samples each: value 42, the current time, quality 192, keys from key.
struct Delivery {
    // Delivery owns these arrays and destroys them in its destructor. VARIANTs built by arrayArg
    // only borrow them, so a Delivery has to outlive the fire call that sends its arrays.
    SAFEARRAY* values = nullptr;
    SAFEARRAY* times = nullptr;
    SAFEARRAY* qualities = nullptr;
    SAFEARRAY* sequences = nullptr;
    // integers sets the element type of qualities and sequences alone. The same type must be
    // passed to newDataEx, because the VARIANT's tag is not read from the array.
    Delivery(LONG key, LONG n = 1, VARTYPE integers = VT_I4) {
        values = vector(VT_VARIANT, n);
        times = vector(VT_R8, n);
        qualities = vector(integers, n);
        sequences = vector(integers, n);
        // Seconds since 1970 are moved to the 1601 epoch of FILETIME and scaled to 100-nanosecond
        // ticks: Unix time 0 gives 116444736000000000.
        const uint64_t now = (uint64_t(std::time(nullptr)) + 11644473600ull) * 10000000ull;
        for (LONG i = 0; i < n; ++i) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_R8;
            v.dblVal = 42;
            SafeArrayPutElement(values, &i, &v);
            double t = 0;
            // The 64 bits of the tick count are copied as they are into the double, not converted
            // to a number, so a reader has to take them out the same way.
            std::memcpy(&t, &now, sizeof t);
            SafeArrayPutElement(times, &i, &t);
            // With key 1005 and n 2 the sequences are 1006 and then 1005; with n 1 the single
            // sequence is key itself.
            LONG q = 192, k = key + n - 1 - i; // newest first
            SHORT q16 = SHORT(q), k16 = SHORT(k);
            SafeArrayPutElement(qualities, &i, integers == VT_I2 ? static_cast<void*>(&q16) : &q);
            SafeArrayPutElement(sequences, &i, integers == VT_I2 ? static_cast<void*>(&k16) : &k);
        }
    }
    ~Delivery() {
        for (SAFEARRAY* a : {values, times, qualities, sequences})
            SafeArrayDestroy(a);
    }
};

// The result must not go through VariantClear, which would destroy an array that Delivery destroys
// later. element becomes the tag the receiver reads.
VARIANT arrayArg(SAFEARRAY* a, VARTYPE element) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | element;
    v.parray = a;
    return v;
}

// OnNewDataEx's six arguments in their wire order (the last declared first).
std::vector<VARIANT> newDataEx(const Delivery& d, const char16_t* guid, VARTYPE integers = VT_I4) {
    std::vector<VARIANT> args(6);
    for (VARIANT& v : args)
        VariantInit(&v);
    args[0].vt = VT_DATE;
    // OLE dates count days from 30 December 1899, and 25569 is 1 January 1970 on that scale: Unix
    // time 43200 gives 25569.5.
    args[0].date = double(std::time(nullptr)) / 86400.0 + 25569.0;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(guid); // freed by fire
    args[2] = arrayArg(d.sequences, integers);
    args[3] = arrayArg(d.qualities, integers);
    args[4] = arrayArg(d.times, VT_R8);
    args[5] = arrayArg(d.values, VT_VARIANT);
    return args;
}

} // namespace

class CRoadItem : public CComObjectRootEx<CComMultiThreadModel>,
                  public IDispatchImpl<IVodidItem>,
                  public IConnectionPointContainerImpl<CRoadItem>,
                  public IConnectionPointImpl<CRoadItem, &DIID__IVodidItemEventsEx, CComDynamicUnkArray> {
public:
    BEGIN_COM_MAP(CRoadItem)
    COM_INTERFACE_ENTRY(IVodidItem)
    COM_INTERFACE_ENTRY2(IDispatch, IVodidItem)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CRoadItem)
    CONNECTION_POINT_ENTRY(DIID__IVodidItemEventsEx)
    END_CONNECTION_POINT_MAP()

    ~CRoadItem() override {
        // The thread works on this object without holding a reference, so it has to end before
        // members and bases go away. Destroying a std::thread that is still joinable would also
        // end the process.
        if (m_firing.joinable()) m_firing.join();
    }

    HRESULT Initialize(SQuodra*) override { return S_OK; }
    HRESULT get_Initialized(LONG* v) override { return v ? (*v = 1, S_OK) : E_POINTER; }
    HRESULT Start() override {
        // The thread is not joined before the destructor runs, so it stays joinable even after
        // fireAll has returned. A second Start therefore fires nothing, and get_Started goes on
        // answering 1.
        if (m_firing.joinable()) return S_OK;
        // The pen's sinks are called from a thread of the item, as a worker thread fires them.
        m_firing = std::thread([this] { fireAll(); });
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }
    HRESULT get_Started(LONG* v) override { return v ? (*v = m_firing.joinable(), S_OK) : E_POINTER; }
    HRESULT get_Owner(IUnknown** v) override { return v ? (*v = nullptr, S_OK) : E_POINTER; }
    HRESULT putref_Owner(IUnknown*) override { return S_OK; }
    HRESULT SendNewSamples(LONG) override { return S_OK; }
    HRESULT get_UpdateRate(LONG* v) override { return v ? (*v = m_rate, S_OK) : E_POINTER; }
    HRESULT put_UpdateRate(LONG v) override {
        m_rate = v;
        return S_OK;
    }
    HRESULT GetRange(VARIANT, VARIANT, SAFEARRAY** data, LONG, LONG, LONG) override {
        if (data) *data = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetMinMax(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT SetMin(VARIANT, LONG, LONG) override { return S_OK; }
    HRESULT GetRangeEx(VARIANT, VARIANT, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, LONG, LONG,
                       LONG) override {
        return E_NOTIMPL;
    }
    HRESULT GetRangeWithDeadband(VARIANT, VARIANT, VARIANT, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**,
                                 SAFEARRAY**, LONG, LONG, LONG) override {
        return E_NOTIMPL;
    }

private:
    // Each event to every advised sink; its result on a line of the log.
    void fire(const char* what, std::vector<VARIANT> args) {
        // The sinks are copied, with a reference each, while the lock is held, and called after it
        // is released. A sink that unadvises during Invoke thus does not meet a lock held here,
        // and its pointer stays valid for the call.
        std::vector<IDispatch*> sinks;
        {
            ObjectLock lock(this);
            for (int i = 0; i < m_vec.GetSize(); ++i)
                if (IUnknown* p = m_vec.GetAt(i)) {
                    p->AddRef();
                    sinks.push_back(static_cast<IDispatch*>(p));
                }
        }
        for (IDispatch* sink : sinks) {
            DISPPARAMS dp{args.data(), nullptr, UINT(args.size()), 0};
            const HRESULT hr = sink->Invoke(DISPID_OnNewDataEx, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr,
                                            nullptr, nullptr);
            sink->Release();
            if (const char* log = std::getenv("ROAD_SERVER_LOG")) {
                if (FILE* f = std::fopen(log, "a")) {
                    std::fprintf(f, "%s 0x%08X\n", what, unsigned(hr));
                    std::fclose(f);
                }
            }
        }
        // args is a copy of the vector but not of the string, so the caller must not use or free
        // its BSTR after this. The BSTR is found by type, not position, since erasing the date
        // moves it from index 1 to 0. Arrays are left to their Delivery.
        for (VARIANT& v : args)
            if (v.vt == VT_BSTR) SysFreeString(v.bstrVal);
    }
    void fireAll() {
        // fire reads the sink list anew for each event, so a client that advises within this half
        // second, after Start, still gets the whole sequence.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        {
            Delivery d(1001);
            fire("other-guid", newDataEx(d, kOtherGuid));
        }
        {
            Delivery d(1002);
            std::vector<VARIANT> args = newDataEx(d, kServerGuid);
            args.erase(args.begin()); // without the server's time
            fire("five-arguments", args);
        }
        {
            Delivery d(1003);
            std::vector<VARIANT> args = newDataEx(d, kServerGuid);
            std::swap(args[4], args[5]); // times where the values go
            fire("swapped", args);
        }
        {
            Delivery d(1004, 1, VT_I2);
            fire("16-bit", newDataEx(d, kServerGuid, VT_I2));
        }
        {
            // d supplies two values and two times, while one supplies the single quality and
            // sequence. Each still owns all four of its arrays, so replacing the VARIANTs leaks
            // nothing.
            Delivery d(1005, 2), one(1005, 1);
            std::vector<VARIANT> args = newDataEx(d, kServerGuid);
            args[2] = arrayArg(one.sequences, VT_I4); // one sequence for two values
            args[3] = arrayArg(one.qualities, VT_I4);
            fire("mismatched", args);
        }
        {
            Delivery d(2000);
            fire("well-formed", newDataEx(d, kServerGuid));
        }
    }

    std::thread m_firing;
    LONG m_rate = 0;
};

class CRoadServer : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CRoadServer, &CLSID_RoadServer>,
                    public IDispatchImpl<IVodidServer>,
                    public IStatusInfo {
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CRoadServer)
    COM_INTERFACE_ENTRY(IVodidServer)
    COM_INTERFACE_ENTRY2(IDispatch, IVodidServer)
    COM_INTERFACE_ENTRY(IStatusInfo)
    END_COM_MAP()

    HRESULT GetVodidItem(SQuodra*, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // CreateInstance returns the object with a reference count of 0; the QueryInterface below
        // takes the first reference, which belongs to the caller. Each call makes a new item, with
        // its own sinks and its own firing thread.
        CComObject<CRoadItem>* item = nullptr;
        HRESULT hr = CComObject<CRoadItem>::CreateInstance(&item);
        if (FAILED(hr)) return hr;
        return item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    }
    HRESULT _ReleaseInternalVodidItem(IUnknown*) override { return S_OK; }
    HRESULT GetCurrentItemCount(LONG* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetServerGUID(BSTR* guid) override {
        if (!guid) return E_POINTER;
        *guid = SysAllocString(kServerGuid);
        return S_OK;
    }
    HRESULT GetStatusEx(LONG) override { return S_OK; }
};

OBJECT_ENTRY_AUTO(CLSID_RoadServer, CRoadServer)

int main(int argc, char** argv) {
    bool embedding = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-Embedding") == 0) embedding = true;
    // COM starts a local server with -Embedding; run without it, the program serves nothing and
    // exits with 2.
    if (!embedding) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    dastrell::registerTypeLibrary();
    if (FAILED(_Module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)) ||
        FAILED(vodid::rpc::publish_module_classes()))
        return 3;
    // Blocks until the module is no longer in use. The classes are then withdrawn in the reverse
    // order of their registration, before COM is closed.
    _Module.serveUntilUnused();
    vodid::rpc::revoke_module_classes();
    _Module.RevokeClassObjects();
    CoUninitialize();
    return 0;
}
