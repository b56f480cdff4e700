// The display host program of the data-road tests: vodid-host itself, linked with the Vodid module so that
// it can also serve a pen inspector, which reads what a person sees of a pen but a script cannot: its
// status text, its last result and its server link's state. The test hands it a pen it got from the
// host's probe; that reference comes back to its owner as the pen itself.
#include "host/bag_file.h"
#include "host/host_main.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "platform/base/guid.h"
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/com/dispatch.h"
#include "platform/com/simple_unknown.h"
#include "platform/rpc/rpc.h"
#include "platform/ui/messages.h"
#include "platform/com/cmd_target.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"
#include "tests/integration/road_inspector.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

using road::DISPID_InspectAttached;
using road::DISPID_InspectLastResult;
using road::DISPID_InspectLink;
using road::DISPID_InspectQuit;
using road::DISPID_InspectSaveBag;
using road::DISPID_InspectSaveStream;
using road::DISPID_InspectStatus;

CSeries* penOf(const VARIANT& arg) {
    if (arg.vt != VT_DISPATCH || !arg.pdispVal) return nullptr;
    return dynamic_cast<CSeries*>(CCmdTarget::FromIDispatch(arg.pdispVal));
}

HRESULT text(VARIANT* result, const CString& value) {
    result->vt = VT_BSTR;
    result->bstrVal = value.AllocSysString();
    return S_OK;
}

class Inspector final : public vodid::com::SimpleUnknown<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::pair<const char16_t*, DISPID> members[] = {
            {u"Status", DISPID_InspectStatus},
            {u"LastResult", DISPID_InspectLastResult},
            {u"Attached", DISPID_InspectAttached},
            {u"Link", DISPID_InspectLink},
            {u"Quit", DISPID_InspectQuit},
            {u"SaveBag", DISPID_InspectSaveBag},
            {u"SaveStream", DISPID_InspectSaveStream}};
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
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (!result) return E_POINTER;
        VariantInit(result);
        if (id == DISPID_InspectQuit) {
            // As closing the frame window does: the host's loop ends and the host tears the control down.
            PostQuitMessage(0);
            return S_OK;
        }
        if ((id == DISPID_InspectSaveBag || id == DISPID_InspectSaveStream) && dp && dp->cArgs == 2) {
            // Arguments in reverse: the file, then the control.
            if (dp->rgvarg[0].vt != VT_BSTR || !dp->rgvarg[0].bstrVal || dp->rgvarg[1].vt != VT_DISPATCH ||
                !dp->rgvarg[1].pdispVal)
                return DISP_E_TYPEMISMATCH;
            const std::string path = vodid::toUtf8(std::u16string_view(dp->rgvarg[0].bstrVal));
            return id == DISPID_InspectSaveBag ? saveBag(dp->rgvarg[1].pdispVal, path)
                                               : saveStream(dp->rgvarg[1].pdispVal, path);
        }
        if (!dp || dp->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        CSeries* pen = penOf(dp->rgvarg[0]);
        if (!pen) return DISP_E_TYPEMISMATCH;
        switch (id) {
        case DISPID_InspectStatus:
            return text(result, pen->GetStatusText());
        case DISPID_InspectLastResult:
            result->vt = VT_I4;
            result->lVal = pen->GetLastResult();
            return S_OK;
        case DISPID_InspectAttached:
            result->vt = VT_BOOL;
            result->boolVal = pen->GetTrendItem() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case DISPID_InspectLink: {
            auto* graph = dynamic_cast<CQCTRENDGraph*>(pen->GetTimeSeriesGraph());
            if (!graph) return E_UNEXPECTED;
            const CTRENDServer& link = graph->getVodidServer();
            CString state;
            state.Format(u"connected=%d failtype=%d realtime=%d", link.isConnected() ? 1 : 0,
                         int(link.getFailType()), link.isRealtime() ? 1 : 0);
            return text(result, state);
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    static HRESULT saveBag(IDispatch* control, const std::string& path) {
        CComQIPtr<IPersistPropertyBag> persist(control);
        if (!persist) return E_NOINTERFACE;
        CComPtr<vodid::host::CPropertyBagFile> bag;
        bag.Attach(new vodid::host::CPropertyBagFile);
        const HRESULT hr = persist->Save(bag, TRUE, TRUE);
        if (FAILED(hr)) return hr;
        return bag->save(path) ? S_OK : STG_E_WRITEFAULT;
    }
    static HRESULT saveStream(IDispatch* control, const std::string& path) {
        CComQIPtr<IPersistStreamInit> persist(control);
        if (!persist) return E_NOINTERFACE;
        CComPtr<IStream> memory;
        HRESULT hr = vodid::CreateMemoryStream(&memory);
        CLSID clsid{};
        if (SUCCEEDED(hr)) hr = persist->GetClassID(&clsid);
        if (SUCCEEDED(hr)) hr = WriteClassStm(memory, clsid);
        if (SUCCEEDED(hr)) hr = persist->Save(memory, TRUE);
        std::vector<BYTE> bytes;
        if (SUCCEEDED(hr)) hr = vodid::GetStreamBytes(memory, bytes);
        if (SUCCEEDED(hr) && !vodid::host::writeFileReplacing(path, bytes.data(), bytes.size()))
            hr = STG_E_WRITEFAULT;
        return hr;
    }
};

// Hands out the one inspector of the process: the test's last release may arrive after its Quit has ended
// the host's loop, and the inspector stays reachable from here until the process ends.
class InspectorFactory final : public vodid::com::SimpleUnknown<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        static Inspector* const inspector = new Inspector; // the process's own reference, never released
        return inspector->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

int main(int argc, char** argv) {
    bool serve = false;
    for (int i = 1; i < argc; ++i)
        serve = serve || std::string(argv[i]) == "--serve" || std::string(argv[i]) == "-Embedding";
    OleInitialize(nullptr);
    DWORD cookie = 0;
    if (serve) {
        auto* factory = new InspectorFactory;
        const HRESULT hr = vodid::rpc::register_local_class_object(road::CLSID_RoadInspector, factory,
                                                                   REGCLS_MULTIPLEUSE, &cookie);
        factory->Release();
        if (FAILED(hr)) std::fprintf(stderr, "road_host: cannot serve the inspector: 0x%08X\n", unsigned(hr));
    }
    const int code = vodid::host::runHostProgram(argc, argv);
    OleUninitialize();
    return code;
}
