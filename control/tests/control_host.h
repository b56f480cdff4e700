// A control as a container meets it: made by the module's class factory, given a client site with its
// ambient properties (user mode), activated in place in a test window, its events heard by a sink, with
// an in-memory property bag for persistence. The tests and the benchmarks host the control through it.
#pragma once

#include "control/trend_app.h"
#include "control/trend_ctrl.h"
#include "control/vodid_lib.h"
#include "platform/base/text_convert.h"
#include "platform/com/com_variant.h"
#include "platform/com/connection_point.h"
#include "platform/gdi/gui_app.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/wnd.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace control_test {

// One fired event: its DISPID and its arguments in declaration order.
struct FiredEvent {
    DISPID dispid;
    // Copies made by EventSink::Invoke, so a test can read them after the call that fired the
    // event has returned.
    std::vector<CComVariant> args;
};

// The container's side of one control: client site, in-place site and ambient properties.
class TestSite final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    // Null until ControlHost::activate fills it in. Until then GetWindow answers E_FAIL.
    HWND parent = nullptr;
    // Served as both the position and the clip rectangle. At 600 by 450 it fits inside the default
    // 640 by 480 host window.
    RECT position{0, 0, 600, 450};
    // A new site reports design mode. Changing this alone tells the control nothing;
    // ControlHost::setUserMode also sends the notification.
    BOOL userMode = FALSE;
    // Counts the SaveObject calls; the site itself stores nothing.
    int saveRequests = 0;

    // The three interfaces are separate bases with different addresses, so each answer needs its
    // own cast. IUnknown is answered through IOleClientSite each time, because COM compares that
    // pointer to decide whether two interfaces belong to one object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IDispatch*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, since the site is a member of ControlHost and ends with it.
    ULONG Release() override { return --refs_; } // lives in the fixture

    // IOleClientSite
    HRESULT SaveObject() override {
        ++saveRequests;
        return S_OK;
    }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        // The out pointer is nulled even on failure, so the caller is not left with an old value.
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** pp) override {
        if (pp) *pp = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = parent;
        return parent ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    // There is no frame and no document window, so both come back null. Position and clip are the
    // same rectangle, so the site cuts nothing off the control.
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                             LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO) override {
        if (ppFrame) *ppFrame = nullptr;
        if (ppDoc) *ppDoc = nullptr;
        if (lprcPosRect) *lprcPosRect = position;
        if (lprcClipRect) *lprcClipRect = position;
        return S_OK;
    }
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
    // The request is accepted, but position is not changed here.
    HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

    // IDispatch: the ambient properties (user mode only; the others are not there).
    HRESULT GetTypeInfoCount(UINT* p) override {
        if (p) *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Any other ambient property gets DISP_E_MEMBERNOTFOUND, which tells the control that this
    // container does not offer it.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
        if (result) {
            // The result is initialised and not cleared, because a caller of Invoke may pass a
            // VARIANT that was never set up.
            VariantInit(result);
            result->vt = VT_BOOL;
            // VARIANT_TRUE is -1 while a BOOL holds 1 for true, so the value is converted and not
            // copied.
            result->boolVal = userMode ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }

private:
    ULONG refs_ = 1;
};

// Hears the control's events (_DTRENDEvents).
class EventSink final : public IDispatch {
public:
    // In order of arrival. Nothing here empties the list, so a test that wants only later events
    // clears it or compares counts.
    std::vector<FiredEvent> events;
    // Called as each event arrives, while the control is still inside the call that fired it.
    std::function<void(const FiredEvent&)> onFire;

    // The comparison adds 1 for a match and 0 otherwise.
    int count(DISPID dispid) const {
        int n = 0;
        for (const auto& e : events)
            n += e.dispid == dispid;
        return n;
    }

    // The event interface is a dispinterface, with no methods beyond those of IDispatch, so the
    // same pointer serves for both. A connection point asks for it during Advise.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID__DTRENDEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT* p) override {
        if (p) *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        FiredEvent e{id, {}};
        // Automation passes the last argument first, so the loop runs backwards: for a call (a,
        // b), rgvarg[0] is b and the stored list is a, b. With no arguments the test fails at
        // once, before the unsigned index is used.
        if (params)
            for (UINT i = params->cArgs; i-- > 0;)
                e.args.emplace_back(params->rgvarg[i]);
        // Recorded before the callback runs, so count() called from onFire already includes this
        // event.
        events.push_back(std::move(e));
        if (onFire) onFire(events.back());
        return S_OK;
    }

private:
    ULONG refs_ = 1;
};

// An in-memory property bag: named VARIANTs.
class MemoryPropertyBag final : public IPropertyBag {
public:
    std::map<std::u16string, CComVariant> values;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyBag)) {
            *ppv = static_cast<IPropertyBag*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    // The caller states the type it wants in var->vt. VT_EMPTY takes the value as stored, and
    // another type asks for a conversion: a stored integer 5 read as VT_BSTR gives the text "5". A
    // name that is missing gives E_INVALIDARG, and a failed conversion returns its own error.
    HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        // Kept in a local because the copy or the conversion overwrites var, its type included.
        const VARTYPE wanted = var->vt;
        if (wanted == VT_EMPTY || wanted == it->second.vt) return VariantCopy(var, &it->second);
        return VariantChangeType(var, &it->second, 0, wanted);
    }
    HRESULT Write(LPCOLESTR name, VARIANT* var) override {
        // Stores a copy that belongs to the bag. Writing a name again replaces the earlier value.
        values[name] = CComVariant(*var);
        return S_OK;
    }
    // Searching backwards from position 0 can match only at the start of the name, so a prefix
    // found further along does not count. An empty prefix counts every name.
    int countStartingWith(const std::u16string& prefix) const {
        int n = 0;
        for (const auto& [k, v] : values)
            n += k.rfind(prefix, 0) == 0;
        return n;
    }

private:
    ULONG refs_ = 1;
};

// The test window the control is activated in.
class HostWindow : public CWnd {
public:
    // A visible popup with no owner, so its window area has no caption or border to take space
    // from the control.
    BOOL createTop(int w = 640, int h = 480) {
        return CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 20, 20, w, h, nullptr, nullptr);
    }
};

// A control made by the module's factory, with site and event sink, not yet initialised or active.
class ControlHost {
public:
    ControlHost() = default;
    // The control is given the addresses of this object's site and sink, so a copy would leave it
    // pointing at the first object's members.
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;
    ~ControlHost() { destroy(); }

    // Connects the object in the order a container does: make it, give it the site, then subscribe
    // to its events. False means there is no control to use. A missing event connection is not a
    // failure; the sink then stays empty.
    bool create() {
        vodid::gdi::ensureGuiApp();
        CComPtr<IClassFactory> factory;
        if (FAILED(
                DllGetClassObject(CLSID_VODIDCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory.p))))
            return false;
        if (FAILED(factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&object.p))))
            return false;
        object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p));
        // Goes from the interface to the C++ object behind it, which works because the control
        // runs in this same process. The pointer carries no reference of its own; object and
        // dispatch keep the control alive.
        ctrl = static_cast<CTRENDCtrl*>(CCmdTarget::FromIDispatch(dispatch));
        if (!ctrl) return false;
        // Set before initNew or activate is called, so the control can already ask for the user
        // mode while it initialises.
        object->SetClientSite(&site);
        CComPtr<IConnectionPointContainer> cpc;
        object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc.p));
        if (cpc && SUCCEEDED(cpc->FindConnectionPoint(DIID__DTRENDEvents, &point.p)))
            point->Advise(&sink, &cookie);
        return true;
    }

    // IPersistStreamInit::InitNew: the defaults of a new control.
    HRESULT initNew() {
        CComPtr<IPersistStreamInit> persist;
        object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.p));
        return persist ? persist->InitNew() : E_NOINTERFACE;
    }

    // In-place activation in the test window: the control's own window exists afterwards.
    HRESULT activate() {
        // The host window is made on the first call and used again on later ones.
        if (!host.GetSafeHwnd()) host.createTop();
        // Must come before DoVerb: during activation the control asks the site for its window, and
        // a null parent would answer E_FAIL.
        site.parent = host.GetSafeHwnd();
        return object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.parent, &site.position);
    }

    // Normally runs twice, from TearDown and then from the destructor, so each step either checks
    // its pointer or does nothing when it is already empty. The events are disconnected first, so
    // the sink does not hear those fired while closing.
    void destroy() {
        if (point) {
            point->Unadvise(cookie);
            point.Release();
        }
        if (object) {
            object->Close(OLECLOSE_NOSAVE);
            // The site ends with this object, so the control must let go of it even if something
            // else still holds the control.
            object->SetClientSite(nullptr);
        }
        dispatch.Release();
        object.Release();
        ctrl = nullptr;
        // The window goes last, after the control that was activated inside it has been closed.
        if (host.GetSafeHwnd()) host.DestroyWindow();
    }

    // Late-bound calls as a script makes them.
    DISPID idOf(const char16_t* name) {
        // GetIDsOfNames takes pointers to writable text, so the name is copied first. An unknown
        // name gives DISPID_UNKNOWN, as any other failure does.
        std::u16string n(name);
        LPOLESTR names[] = {n.data()};
        DISPID id = DISPID_UNKNOWN;
        return SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) ? id : DISPID_UNKNOWN;
    }
    HRESULT put(DISPID id, const CComVariant& value, EXCEPINFO* ei = nullptr) {
        CComVariant arg(value);
        // Automation requires the new value of a property put to be a named argument with this
        // special DISPID.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, ei, nullptr);
    }
    HRESULT get(DISPID id, CComVariant& result, EXCEPINFO* ei = nullptr) {
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        // Frees what the caller's variant held, since Invoke writes its result without releasing
        // an old value.
        result.Clear();
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, ei, nullptr);
    }
    // The arguments are given in declaration order, as a script writes them, and turned round for
    // Invoke: (a, b, c) is passed as c, b, a.
    HRESULT call(DISPID id, std::vector<CComVariant> args = {}, VARIANT* result = nullptr,
                 EXCEPINFO* ei = nullptr) {
        // Plain VARIANT copies with no destructor. The args vector still owns the strings and
        // objects and outlives the call, so each is released once.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, ei, nullptr);
    }

    // The user mode changes and the container says so. Run mode without a cluster asks for one in the
    // cluster selection dialog (template 237); a test that answers no modal questions itself leaves
    // that dialog with Cancel, as a person who does not choose would.
    void setUserMode(BOOL on) {
        // Changed before the notification, because the control answers it by reading the value
        // back through TestSite::Invoke.
        site.userMode = on;
        CComPtr<IOleControl> control;
        object->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control.p));
        if (!control) return;
        // A hook set by the test stays in charge, and the cancelling one below is not put on top
        // of it.
        if (vodid::ui::hasModalHook()) {
            control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
            return;
        }
        vodid::ui::ScopedModalHook cancelPrompt([](const vodid::ui::ModalRequest& r) -> INT_PTR {
            return r.kind == vodid::ui::ModalKind::Dialog && r.templateId == 237 ? IDCANCEL
                                                                                 : vodid::ui::kModalRun;
        });
        control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
    }

    // The host hands over its object (IZQControl).
    HRESULT handOver(IUnknown* hostObject) {
        CComPtr<IZQControl> zq;
        object->QueryInterface(IID_IZQControl, reinterpret_cast<void**>(&zq.p));
        return zq ? zq->SetHostObject(0, hostObject) : E_NOINTERFACE;
    }

    // The site, the sink and the window are declared before the COM pointers. Members are
    // destroyed in reverse order, so any reference still held goes before the objects the control
    // might call.
    TestSite site;
    EventSink sink;
    HostWindow host;
    CComPtr<IOleObject> object;
    CComPtr<IDispatch> dispatch;
    CComPtr<IConnectionPoint> point;
    // Given by Advise and needed by Unadvise; it means something only while point is set.
    DWORD cookie = 0;
    // Not a counted reference: set by create() and null again after destroy().
    CTRENDCtrl* ctrl = nullptr;
};

} // namespace control_test
