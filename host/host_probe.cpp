/*
 * Lets another process reach the hosted control through a small late-bound object. serveHostProbe
 * registers a ProbeFactory, whose CreateInstance makes a new Probe for a client; the client then
 * finds a member through GetIDsOfNames and runs it through Invoke. Probes share one DisplayHost,
 * held by plain reference, so the host must outlive the factory and the probes. A probe fetches
 * the control's IDispatch when it is built, so the control has to exist before a client creates
 * its probe.
 */
#include "host/host_probe.h"

#include "host/display_host.h"
#include "platform/base/text_convert.h"
#include "platform/com/simple_unknown.h"
#include "platform/rpc/rpc.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace vodid::host {

namespace {

using vodid::com::SimpleUnknown;

// Invokes a member by name; the result goes to *result.
HRESULT invokeByName(IDispatch* object, const char16_t* name, VARIANT* args, UINT count, VARIANT* result) {
    // GetIDsOfNames takes non-const strings, so the name is copied into a buffer that can be
    // handed over.
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS dp{args, nullptr, count, 0};
    // Both flags are passed because the caller does not know whether the control offers the name
    // as a method or as a property; Item with a key may be either.
    return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, result, nullptr,
                          nullptr);
}

// An object property (or Item of a name) of object, with a reference for the caller; null on failure.
IDispatch* objectOf(IDispatch* object, const char16_t* name, const char16_t* key = nullptr) {
    VARIANT arg;
    VariantInit(&arg);
    if (key) {
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(key);
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = invokeByName(object, name, key ? &arg : nullptr, key ? 1 : 0, &result);
    // Frees the key's BSTR; without a key arg is still empty and this does nothing.
    VariantClear(&arg);
    IDispatch* out = nullptr;
    if (SUCCEEDED(hr) && result.vt == VT_DISPATCH && result.pdispVal) {
        out = result.pdispVal;
        // VariantClear below releases the variant's reference, so the caller's own has to be taken
        // first.
        out->AddRef();
    }
    VariantClear(&result);
    return out;
}

// Holds one reference on the control for its whole life. Without a control, or when the control
// has no IDispatch, control_ is null and the Control and References members answer E_UNEXPECTED,
// while Pid and Grab do not depend on it.
class Probe final : public SimpleUnknown<IDispatch> {
public:
    explicit Probe(DisplayHost& host) : host_(host) {
        if (IUnknown* control = host.control())
            control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control_));
    }
    ~Probe() override {
        if (control_) control_->Release();
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Only names[0] can be a member. Further names would be argument names, which no member here
    // has, so they get DISPID_UNKNOWN and the call returns DISP_E_UNKNOWNNAME even if the first
    // name was found.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::pair<const char16_t*, DISPID> members[] = {{u"Control", DISPID_ProbeControl},
                                                                     {u"Pid", DISPID_ProbePid},
                                                                     {u"References", DISPID_ProbeReferences},
                                                                     {u"Grab", DISPID_ProbeGrab}};
        if (!names || !ids) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const auto& [name, id] : members)
                if (i == 0 && names[0] && std::u16string(names[0]) == name) ids[i] = id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // The flags are not looked at, so a script may read Pid as a property or call it as a method.
    // result is emptied first and stays empty on the failing paths.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (result) VariantInit(result);
        switch (id) {
        case DISPID_ProbeControl:
            if (!result) return E_POINTER;
            if (!control_) return E_UNEXPECTED;
            result->vt = VT_DISPATCH;
            result->pdispVal = control_;
            // The variant owns this reference; the client's VariantClear gives it back.
            control_->AddRef();
            return S_OK;
        case DISPID_ProbePid:
            if (!result) return E_POINTER;
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(getpid());
            return S_OK;
        case DISPID_ProbeReferences:
            return references(dp, result);
        case DISPID_ProbeGrab:
            // Grab returns no value, only grabWindow's HRESULT, so a null result pointer is fine
            // here, unlike for the other members.
            if (!dp || dp->cArgs != 1 || dp->rgvarg[0].vt != VT_BSTR || !dp->rgvarg[0].bstrVal)
                return DISP_E_BADPARAMCOUNT;
            return host_.grabWindow(vodid::toUtf8(std::u16string_view(dp->rgvarg[0].bstrVal)));
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    HRESULT references(DISPPARAMS* dp, VARIANT* result) {
        if (!result) return E_POINTER;
        if (!dp || dp->cArgs != 1 || dp->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
        if (!control_) return E_UNEXPECTED;
        const BSTR pen = dp->rgvarg[0].bstrVal;
        IDispatch* set = objectOf(control_, u"SeriesSet");
        if (!set) return E_FAIL;
        IDispatch* target = set;
        // A null BSTR counts as an empty one, and both mean the set itself.
        if (pen && *pen) {
            target = objectOf(set, u"Item", pen);
            set->Release();
            if (!target) return DISP_E_MEMBERNOTFOUND;
        }
        // Reads the count from AddRef's return value. If two references existed before, fetching
        // makes three and AddRef returns 4, so 4 - 2 reports 2. The two Release calls undo exactly
        // those two, also when target is the set itself.
        const ULONG n = target->AddRef();
        target->Release();
        target->Release();
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(n) - 2; // less the one just taken and the one fetched
        return S_OK;
    }

    DisplayHost& host_;
    IDispatch* control_ = nullptr;
};

class ProbeFactory final : public SimpleUnknown<IClassFactory> {
public:
    explicit ProbeFactory(DisplayHost& host) : host_(host) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* probe = new Probe(host_);
        const HRESULT hr = probe->QueryInterface(riid, ppv);
        // Drops the creating reference. After a successful QueryInterface the client's reference
        // keeps the probe; after a failed one this destroys it.
        probe->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    DisplayHost& host_;
};

} // namespace

// With REGCLS_MULTIPLEUSE one factory serves any number of clients, and their probes all reach the
// same control.
HRESULT serveHostProbe(DisplayHost& host) {
    auto* factory = new ProbeFactory(host);
    DWORD cookie = 0;
    const HRESULT hr =
        vodid::rpc::register_local_class_object(CLSID_VodidHostProbe, factory, REGCLS_MULTIPLEUSE, &cookie);
    // Given up whether or not the registration worked, so a failure does not leak the factory.
    factory->Release();
    return hr;
}

} // namespace vodid::host
