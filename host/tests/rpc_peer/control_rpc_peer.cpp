// Both ends of the cross-process tests of the control, as one program:
//  -Embedding   the host: embeds the Vodid control in the display host and serves a probe
//               (CLSID_ControlRpcHost) through which clients in other processes get the control's
//               IDispatch; runs until it is killed.
//  --client     a client: gets the control from the host, takes the pen set (also through its own
//               dispinterface, which the library's tables describe here), the pen "FLOW" and an
//               enumerator that has handed out one pen, prints what it got and "holding", then waits
//               to be killed.
#include "host/tests/rpc_peer/control_rpc_peer.h"

#include "control/vodid_ids.h"
#include "control/vodid_lib.h"
#include "host/display_host.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/enum_variant.h"
#include "platform/com/simple_unknown.h"
#include "platform/gdi/gui_app.h"
#include "platform/rpc/rpc.h"
#include "platform/ui/messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using vodid::com::SimpleUnknown;

// Invokes a member by name; the result goes to *result when given.
HRESULT invokeByName(IDispatch* object, const char16_t* name, WORD flags, VARIANT* args, UINT count,
                     VARIANT* result) {
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS dp{args, nullptr, count, 0};
    return object->Invoke(id, IID_NULL, 0, flags, &dp, result, nullptr, nullptr);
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
    const HRESULT hr = invokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    key ? &arg : nullptr, key ? 1 : 0, &result);
    VariantClear(&arg);
    IDispatch* out = nullptr;
    if (SUCCEEDED(hr) && result.vt == VT_DISPATCH && result.pdispVal) {
        out = result.pdispVal;
        out->AddRef();
    }
    VariantClear(&result);
    return out;
}

// The probe: hands out the control and tells the host's side of the references.
class Probe final : public SimpleUnknown<IDispatch> {
public:
    explicit Probe(IUnknown* control) {
        control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control_));
    }
    ~Probe() override {
        if (control_) control_->Release();
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::pair<const char16_t*, DISPID> members[] = {{u"Control", DISPID_ProbeControl},
                                                                     {u"Pid", DISPID_ProbePid},
                                                                     {u"References", DISPID_ProbeReferences}};
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const auto& [name, id] : members)
                if (i == 0 && std::u16string(names[0]) == name) ids[i] = id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (!result) return E_POINTER;
        VariantInit(result);
        switch (id) {
        case DISPID_ProbeControl:
            if (!control_) return E_UNEXPECTED;
            result->vt = VT_DISPATCH;
            result->pdispVal = control_;
            control_->AddRef();
            return S_OK;
        case DISPID_ProbePid:
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(getpid());
            return S_OK;
        case DISPID_ProbeReferences: {
            if (!dp || dp->cArgs != 1 || dp->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
            const BSTR pen = dp->rgvarg[0].bstrVal;
            IDispatch* set = objectOf(control_, u"SeriesSet");
            if (!set) return E_FAIL;
            IDispatch* target = set;
            if (pen && *pen) {
                target = objectOf(set, u"Item", pen);
                set->Release();
                if (!target) return DISP_E_MEMBERNOTFOUND;
            }
            const ULONG n = target->AddRef();
            target->Release();
            target->Release();
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(n) - 2; // less the one just taken and the one fetched
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    IDispatch* control_ = nullptr;
};

class ProbeFactory final : public SimpleUnknown<IClassFactory> {
public:
    explicit ProbeFactory(IUnknown* control) : control_(control) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* probe = new Probe(control_);
        const HRESULT hr = probe->QueryInterface(riid, ppv);
        probe->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    IUnknown* control_;
};

int serve() {
    OleInitialize(nullptr);
    vodid::gdi::ensureGuiApp();
    vodid::ui::installApartmentLoopHooks();
    vodid::host::HostOptions options;
    options.progId = "VODID.VODIDCtrl";
    vodid::host::DisplayHost host(options, std::cout);
    if (FAILED(host.create(options.progId, ""))) return 3;
    auto* factory = new ProbeFactory(host.control());
    DWORD cookie = 0;
    const HRESULT hr =
        vodid::rpc::register_local_class_object(CLSID_ControlRpcHost, factory, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    if (FAILED(hr)) return 4;
    return vodid::ui::runMessageLoop();
}

int client() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    vodid::control::registerVodidTypeLibrary();
    IDispatch* probe = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ControlRpcHost, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&probe))))
        return 4;
    IDispatch* control = objectOf(probe, u"Control");
    IDispatch* set = control ? objectOf(control, u"SeriesSet") : nullptr;
    if (!set) return 5;
    // The pen set through its dispinterface: the proxy knows it from the library's tables.
    IDispatch* face = nullptr;
    const HRESULT faceHr = set->QueryInterface(IID_ITRENDPenSet, reinterpret_cast<void**>(&face));
    VARIANT count;
    VariantInit(&count);
    const HRESULT countHr =
        face ? invokeByName(face, u"Count", DISPATCH_PROPERTYGET, nullptr, 0, &count) : faceHr;
    std::printf("face 0x%08x count 0x%08x %d\n", static_cast<unsigned>(faceHr),
                static_cast<unsigned>(countHr), count.vt == VT_I4 ? static_cast<int>(count.lVal) : -1);
    IDispatch* pen = objectOf(set, u"Item", u"FLOW");
    VARIANT enumerator;
    VariantInit(&enumerator);
    IEnumVARIANT* walk = nullptr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (SUCCEEDED(set->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &enumerator, nullptr,
                              nullptr)) &&
        enumerator.vt == VT_UNKNOWN && enumerator.punkVal)
        enumerator.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk));
    VARIANT first;
    VariantInit(&first);
    const HRESULT nextHr = walk ? walk->Next(1, &first, nullptr) : E_NOINTERFACE;
    std::printf("pen %d next 0x%08x\nholding\n", pen ? 1 : 0, static_cast<unsigned>(nextHr));
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-Embedding") == 0) return serve();
        if (std::strcmp(argv[i], "--client") == 0) return client();
    }
    std::fprintf(stderr, "usage: %s -Embedding | --client\n", argv[0]);
    return 2;
}
