/*
 * Turns each call on a contract interface into a remote invoke: the arguments are packed into
 * VARIANTs and sent by invoke_remote with an IID, a DISPID and the kind of invoke, and its HRESULT
 * goes back to the caller. Results arrive either in a result VARIANT, which the take helpers empty
 * into the caller's pointer, or through by-reference arguments that point at the caller's own
 * variables. Argument lists stand in declaration order. The DISPIDs are plain numbers here and
 * must agree with the member tables of the type library, which registerProxyFaces registers before
 * the face factories.
 */
#include "server/contract/dastrell_proxies.h"

#include "platform/rpc/proxy.h"
#include "platform/rpc/table_record_info.h"
#include "server/contract/dastrell_type_library.h"

#include <mutex>

using vodid::rpc::DualProxyFace;
using vodid::rpc::invoke_remote;
using vodid::rpc::ProxyFace;
using vodid::rpc::RemoteProxy;

namespace {

VARIANT i4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// An in parameter passed by value without a copy (the caller keeps it).
VARIANT byValue(const VARIANT& v) {
    // Only the structure is copied: a string or array inside still belongs to the caller, so the
    // copy must not be cleared.
    return v;
}

// Passes the caller's pointer by reference, so the array lands in *p. Every array output is marked
// as an array of VARIANT, also for times, qualities and sequences, as the type library declares
// them.
VARIANT arrayOut(SAFEARRAY** p) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    x.pparray = p;
    return x;
}

VARIANT variantOut(VARIANT* p) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BYREF | VT_VARIANT;
    x.pvarVal = p;
    return x;
}

// An item definition passed as a record; the record information is released with the argument.
class DefinitionArg {
public:
    // The argument points at the caller's structure, not at a copy, so def must outlive this
    // object.
    explicit DefinitionArg(SQuodra* def) {
        VariantInit(&v);
        v.vt = VT_RECORD;
        v.pvRecord = def;
        v.pRecInfo = vodid::rpc::record_info_for(dastrell::squodraRecord());
    }
    // VariantClear would clear the record too, and with it strings that belong to the caller; only
    // the record information is let go.
    ~DefinitionArg() { v.pRecInfo->Release(); }
    // A copy would release the same record information twice.
    DefinitionArg(const DefinitionArg&) = delete;
    DefinitionArg& operator=(const DefinitionArg&) = delete;
    VARIANT v;
};

// A retval of the given type, moved out of the result VARIANT.
HRESULT takeLong(HRESULT hr, VARIANT& r, LONG* out) {
    // After a failure *out is left untouched. A null out drops the value but still clears r.
    if (SUCCEEDED(hr) && out) {
        // Another numeric type is converted in place, so a VT_I2 of 7 arrives as the LONG 7. A
        // value that cannot be converted gives 0 while hr still reports success.
        VariantChangeType(&r, &r, 0, VT_I4);
        *out = r.vt == VT_I4 ? r.lVal : 0;
    }
    VariantClear(&r);
    return hr;
}

// Writes through out without a test, so callers check it first. A success with a result of another
// type leaves null in *out.
HRESULT takeUnknown(HRESULT hr, VARIANT& r, IUnknown** out) {
    *out = nullptr;
    if (SUCCEEDED(hr) && (r.vt == VT_UNKNOWN || r.vt == VT_DISPATCH)) {
        *out = r.punkVal;
        // The reference now belongs to the caller; marking r empty keeps VariantClear from
        // releasing it.
        r.vt = VT_EMPTY;
    }
    VariantClear(&r);
    return hr;
}

class ServerFace final : public DualProxyFace<IVodidServer> {
public:
    using DualProxyFace::DualProxyFace;
    HRESULT GetVodidItem(SQuodra* pItemDef, IUnknown** ppUnk) override {
        if (!ppUnk) return E_POINTER;
        // Has to live until invoke_remote returns, because the argument is a plain copy of its
        // VARIANT and points at the same record information.
        DefinitionArg rec(pItemDef);
        VARIANT r;
        VariantInit(&r);
        HRESULT hr = invoke_remote(owner_, IID_IVodidServer, 1, DISPATCH_METHOD, {rec.v}, &r);
        return takeUnknown(hr, r, ppUnk);
    }
    HRESULT _ReleaseInternalVodidItem(IUnknown* pUnk) override {
        VARIANT u;
        VariantInit(&u);
        u.vt = VT_UNKNOWN;
        // Lent for the call without an added reference, which is why u is not cleared afterwards.
        u.punkVal = pUnk;
        return invoke_remote(owner_, IID_IVodidServer, 2, DISPATCH_METHOD, {u});
    }
    HRESULT GetCurrentItemCount(LONG* lCount) override {
        VARIANT r;
        VariantInit(&r);
        // takeLong holds r by reference, so it reads r as the finished call left it, although both
        // stand in one argument list.
        return takeLong(invoke_remote(owner_, IID_IVodidServer, 3, DISPATCH_METHOD, {}, &r), r, lCount);
    }
    HRESULT GetServerGUID(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        VARIANT r;
        VariantInit(&r);
        HRESULT hr = invoke_remote(owner_, IID_IVodidServer, 4, DISPATCH_METHOD, {}, &r);
        if (SUCCEEDED(hr) && r.vt == VT_BSTR) {
            *out = r.bstrVal;
            // The string passes to the caller, who frees it; VariantClear must not.
            r.vt = VT_EMPTY;
        }
        VariantClear(&r);
        return hr;
    }
};

// A property keeps one DISPID for reading and writing, told apart by the kind of invoke:
// UpdateRate is 8 for get and put, Owner is 6 for get and putref.
class ItemFace final : public DualProxyFace<IVodidItem> {
public:
    using DualProxyFace::DualProxyFace;
    HRESULT Initialize(SQuodra* pItemDef) override {
        DefinitionArg rec(pItemDef);
        return invoke_remote(owner_, IID_IVodidItem, 1, DISPATCH_METHOD, {rec.v});
    }
    HRESULT get_Initialized(LONG* p) override { return getLong(2, p); }
    HRESULT Start() override { return invoke_remote(owner_, IID_IVodidItem, 3, DISPATCH_METHOD, {}); }
    HRESULT Stop() override { return invoke_remote(owner_, IID_IVodidItem, 4, DISPATCH_METHOD, {}); }
    HRESULT get_Started(LONG* p) override { return getLong(5, p); }
    HRESULT get_Owner(IUnknown** p) override {
        if (!p) return E_POINTER;
        VARIANT r;
        VariantInit(&r);
        return takeUnknown(invoke_remote(owner_, IID_IVodidItem, 6, DISPATCH_PROPERTYGET, {}, &r), r, p);
    }
    HRESULT putref_Owner(IUnknown* v) override {
        VARIANT u;
        VariantInit(&u);
        u.vt = VT_UNKNOWN;
        // A null owner still travels as VT_UNKNOWN, holding a null pointer.
        u.punkVal = v;
        return invoke_remote(owner_, IID_IVodidItem, 6, DISPATCH_PROPERTYPUTREF, {u});
    }
    HRESULT SendNewSamples(LONG bEx) override {
        return invoke_remote(owner_, IID_IVodidItem, 7, DISPATCH_METHOD, {i4(bEx)});
    }
    HRESULT get_UpdateRate(LONG* p) override { return getLong(8, p); }
    HRESULT put_UpdateRate(LONG v) override {
        return invoke_remote(owner_, IID_IVodidItem, 8, DISPATCH_PROPERTYPUT, {i4(v)});
    }
    // t, p and n are bUseTimeField, bGetPrev and bGetNext, here and in the other range calls.
    HRESULT GetRange(VARIANT vMin, VARIANT vMax, SAFEARRAY** pData, LONG t, LONG p, LONG n) override {
        return invoke_remote(owner_, IID_IVodidItem, 9, DISPATCH_METHOD,
                             {byValue(vMin), byValue(vMax), arrayOut(pData), i4(t), i4(p), i4(n)});
    }
    HRESULT GetMinMax(VARIANT* vMin, VARIANT* vMax) override {
        return invoke_remote(owner_, IID_IVodidItem, 10, DISPATCH_METHOD,
                             {variantOut(vMin), variantOut(vMax)});
    }
    HRESULT SetMin(VARIANT vMin, LONG isTime, LONG prev) override {
        return invoke_remote(owner_, IID_IVodidItem, 11, DISPATCH_METHOD,
                             {byValue(vMin), i4(isTime), i4(prev)});
    }
    // The outputs run values, times, qualities, sequences, while the packed array puts sequences
    // before qualities.
    HRESULT GetRangeEx(VARIANT vMin, VARIANT vMax, SAFEARRAY** v, SAFEARRAY** tm, SAFEARRAY** q,
                       SAFEARRAY** s, LONG t, LONG p, LONG n) override {
        return invoke_remote(owner_, IID_IVodidItem, 12, DISPATCH_METHOD,
                             {byValue(vMin), byValue(vMax), arrayOut(v), arrayOut(tm), arrayOut(q),
                              arrayOut(s), i4(t), i4(p), i4(n)});
    }
    HRESULT GetRangeWithDeadband(VARIANT vMin, VARIANT vMax, VARIANT x, SAFEARRAY** v, SAFEARRAY** tm,
                                 SAFEARRAY** q, SAFEARRAY** s, LONG t, LONG p, LONG n) override {
        return invoke_remote(owner_, IID_IVodidItem, 13, DISPATCH_METHOD,
                             {byValue(vMin), byValue(vMax), byValue(x), arrayOut(v), arrayOut(tm),
                              arrayOut(q), arrayOut(s), i4(t), i4(p), i4(n)});
    }

private:
    HRESULT getLong(DISPID id, LONG* p) {
        if (!p) return E_POINTER;
        VARIANT r;
        VariantInit(&r);
        return takeLong(invoke_remote(owner_, IID_IVodidItem, id, DISPATCH_PROPERTYGET, {}, &r), r, p);
    }
};

class DataReductionFace final : public DualProxyFace<IVodidDataReduction> {
public:
    using DualProxyFace::DualProxyFace;
    HRESULT SetXDeadband(VARIANT x) override {
        return invoke_remote(owner_, IID_IVodidDataReduction, 1, DISPATCH_METHOD, {byValue(x)});
    }
};

// IStatusInfo derives from IUnknown alone, hence ProxyFace and not DualProxyFace; its method is
// still sent by a DISPID, 1.
class StatusInfoFace final : public ProxyFace<IStatusInfo> {
public:
    using ProxyFace::ProxyFace;
    HRESULT GetStatusEx(LONG cookie) override {
        return invoke_remote(owner_, IID_IStatusInfo, 1, DISPATCH_METHOD, {i4(cookie)});
    }
};

} // namespace

namespace dastrell {

void registerProxyFaces() {
    static std::once_flag once;
    // Threads that arrive during the first registration wait until it is complete.
    std::call_once(once, [] {
        registerTypeLibrary();
        vodid::rpc::register_proxy_face(
            IID_IVodidServer, [](RemoteProxy& o) -> vodid::rpc::ProxyFaceBase* { return new ServerFace(o); });
        vodid::rpc::register_proxy_face(
            IID_IVodidItem, [](RemoteProxy& o) -> vodid::rpc::ProxyFaceBase* { return new ItemFace(o); });
        vodid::rpc::register_proxy_face(
            IID_IVodidDataReduction,
            [](RemoteProxy& o) -> vodid::rpc::ProxyFaceBase* { return new DataReductionFace(o); });
        vodid::rpc::register_proxy_face(IID_IStatusInfo, [](RemoteProxy& o) -> vodid::rpc::ProxyFaceBase* {
            return new StatusInfoFace(o);
        });
    });
}

} // namespace dastrell
