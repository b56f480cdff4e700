/*
 * Embeds one ActiveX control in a frame window and drives it as a container does: it creates,
 * loads, saves and draws the control, switches its mode and language, and reaches its members by
 * name, logging as it goes. DisplayHost holds the control; ControlSite answers the control's
 * questions about window, rectangle and ambient properties; EventSink hands its events to
 * DisplayHost::onEvent. Window sizes travel from HostFrame through resize to the site and the
 * control. A change event posts a message to the frame, which leads back to autosave. create has
 * to succeed before the control is used, and destroy takes the parts down again.
 */
#include "host/display_host.h"

#include "platform/base/guid.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/class_info.h"
#include "platform/com/com_bstr.h"
#include "platform/com/ole_interfaces.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_styles.h"
#include "platform/ui/wnd.h"

#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace vodid::host {

namespace {

// Posted by onEvent and handled in HostFrame::WindowProc. Numbers from WM_APP upwards are reserved
// for an application's own messages, so it cannot meet a system message.
constexpr UINT WM_HOST_AUTOSAVE = WM_APP + 1;
// The first line that marks a file as a property bag. loadInto treats a file without it as a
// binary stream.
constexpr char kBagHeader[] = "# vodid-host property bag";

// Eight digits with leading zeros, so E_FAIL reads 0x80004005. The result takes 10 characters and
// a terminator, which fits the buffer.
std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// A missing or empty file gives an empty first line and so false; loadInto then takes the stream
// path, where opening or reading reports the error. The carriage return is dropped so that a file
// with CRLF line ends matches too.
bool fileStartsWithBagHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first == kBagHeader;
}

// A command-line value as the VARIANT a script would pass.
CComVariant parseArgument(const std::string& text) {
    // Tries the narrowest reading first: integer, floating point, boolean, then string. A number
    // counts only if it uses up the whole text, so "12" becomes a LONG, "12abc" a string, and
    // "3000000000", too large for a LONG, falls through to a double.
    long long i = 0;
    const char* end = text.data() + text.size();
    if (auto r = std::from_chars(text.data(), end, i); r.ec == std::errc() && r.ptr == end && !text.empty()) {
        if (i >= INT32_MIN && i <= INT32_MAX) return CComVariant(static_cast<LONG>(i));
    }
    // from_chars ignores the locale, so the decimal separator is a point on every machine. It
    // accepts no leading plus sign or space: "+5" ends up as a string.
    double d = 0;
    if (auto r = std::from_chars(text.data(), end, d); r.ec == std::errc() && r.ptr == end && !text.empty())
        return CComVariant(d);
    // Just these two lower-case spellings are booleans; "True" is passed as a string.
    if (text == "true" || text == "false") {
        CComVariant b;
        b.vt = VT_BOOL;
        b.boolVal = text == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        return b;
    }
    return CComVariant(fromUtf8(text).c_str());
}

// Text of a value for the log. A null BSTR counts as the empty string by COM convention, objects
// are named rather than converted, and a value with no string form gives "(?)" instead of an
// error.
std::string describe(const VARIANT& v) {
    CComVariant text;
    if (v.vt == VT_BSTR) return toUtf8(std::u16string(v.bstrVal ? v.bstrVal : u""));
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return v.punkVal ? "(object)" : "(nothing)";
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "(?)";
    return toUtf8(std::u16string(text.bstrVal ? text.bstrVal : u""));
}

} // namespace

// ---- the frame window ---------------------------------------------------------------------------------

class HostFrame : public CWnd {
public:
    // The window that holds the control. It keeps a plain reference to the host, which owns the
    // frame and therefore outlives it.
    explicit HostFrame(DisplayHost& host) : host_(host) {}

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        // Arrives from the message queue, after the event call that asked for the save has
        // returned.
        case WM_HOST_AUTOSAVE:
            host_.autosave();
            return 0;
        // The client size comes packed in lParam, width in the low word and height in the high
        // one. The message can already arrive while create is still making the window; resize
        // ignores it then because there is no site yet. The break lets the base class process the
        // message as well.
        case WM_SIZE:
            host_.resize(LOWORD(lParam), HIWORD(lParam));
            break;
        // Ends the message loop, whether the user closed the window or destroy did.
        case WM_DESTROY:
            ::PostQuitMessage(0);
            break;
        default:
            break;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }

private:
    DisplayHost& host_;
};

// ---- the in-place frame -------------------------------------------------------------------------------

class FrameSite final : public com::SimpleUnknown<IOleInPlaceFrame, IID_IOleInPlaceUIWindow, IID_IOleWindow> {
public:
    // The in-place frame that ControlSite hands to the control. It offers no room for tool bars
    // and accepts menu and status calls without acting on them, so a control that merges its own
    // user interface can still activate.
    explicit FrameSite(HWND frame) : frame_(frame) {}
    STDMETHOD(GetWindow)(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = frame_;
        return S_OK;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }
    STDMETHOD(GetBorder)(LPRECT) override { return kNoToolSpace; }
    STDMETHOD(RequestBorderSpace)(LPCRECT) override { return kNoToolSpace; }
    STDMETHOD(SetBorderSpace)(LPCRECT) override { return S_OK; }
    STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* active, LPCOLESTR) override {
        // Holds a reference to the active object until the control passes another one or null.
        active_ = active;
        return S_OK;
    }
    STDMETHOD(InsertMenus)(HMENU, OLEMENUGROUPWIDTHS*) override { return S_OK; }
    STDMETHOD(SetMenu)(HMENU, void*, HWND) override { return S_OK; }
    STDMETHOD(RemoveMenus)(HMENU) override { return S_OK; }
    STDMETHOD(SetStatusText)(LPCOLESTR) override { return S_OK; }
    STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame did not use the key.
    STDMETHOD(TranslateAccelerator)(LPMSG, WORD) override { return S_FALSE; }

private:
    // INPLACE_E_NOTOOLSPACE: the host has no room for tool bars.
    static constexpr HRESULT kNoToolSpace = static_cast<HRESULT>(0x800401A1);
    HWND frame_;
    CComPtr<IOleInPlaceActiveObject> active_;
};

// ---- the control's event sink -------------------------------------------------------------------------

class EventSink final : public com::SimpleUnknown<IDispatch> {
public:
    // Receives the control's events. The event interface is found at run time by adviseEvents, so
    // its identifier is a field and not a template argument like the fixed interfaces.
    EventSink(DisplayHost& host, const IID& events) : host_(host), events_(events) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // A connection point commonly asks the sink for its own event interface. That is a
        // dispinterface, called through IDispatch, so the IDispatch pointer serves for it.
        if (ppv && IsEqualIID(riid, events_)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return SimpleUnknown::QueryInterface(riid, ppv);
    }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Every event goes on to the host, whatever its number. params belongs to the caller and
        // is valid just during this call, so onEvent has to read the arguments before it returns.
        host_.onEvent(dispid, params);
        return S_OK;
    }

private:
    DisplayHost& host_;
    IID events_;
};

// ---- the control site: client site, in-place site, control site, ambient properties ---------------------

class ControlSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleControlSite,
                          public IDispatch {
public:
    // The container's side of the embedding: one object with four interfaces, which the control
    // reaches through QueryInterface. It shares the current rectangle with DisplayHost and asks
    // the host for mode and language at each query.
    ControlSite(DisplayHost& host, HWND frame) : host_(host), frame_(frame) {}

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Each of the four bases brings its own IUnknown, and COM identifies an object by that
        // pointer, so IUnknown has to come from the same base every time.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IOleControlSite))
            *ppv = static_cast<IOleControlSite*>(this);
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
    ULONG Release() override {
        // The count is kept in a local because refs_ no longer exists after delete.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    STDMETHOD(SaveObject)() override { return S_OK; }
    STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** ppmk) override {
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetContainer)(IOleContainer** container) override {
        if (container) *container = nullptr;
        // There is no container object to enumerate sibling controls; the control has to manage
        // without one.
        return E_NOINTERFACE;
    }
    STDMETHOD(ShowObject)() override { return S_OK; }
    STDMETHOD(OnShowWindow)(BOOL) override { return S_OK; }
    STDMETHOD(RequestNewObjectLayout)() override { return E_NOTIMPL; }

    // IOleWindow / IOleInPlaceSite
    STDMETHOD(GetWindow)(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = frame_;
        return S_OK;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }
    STDMETHOD(CanInPlaceActivate)() override { return S_OK; }
    STDMETHOD(OnInPlaceActivate)() override { return S_OK; }
    STDMETHOD(OnUIActivate)() override { return S_OK; }
    STDMETHOD(GetWindowContext)
    (IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT pos, LPRECT clip,
     OLEINPLACEFRAMEINFO* info) override {
        // Called by the control during in-place activation to learn its frame, position and
        // clipping. The null document window means that the frame is the document window as well,
        // and the equal rectangles mean that nothing of the control is clipped.
        if (!ppFrame || !ppDoc || !pos || !clip) return E_POINTER;
        // Made at the first request and reused afterwards. Attach takes over the reference the new
        // object starts with; the caller gets one of its own below.
        if (!frameSite_) frameSite_.Attach(new FrameSite(frame_));
        *ppFrame = frameSite_;
        (*ppFrame)->AddRef();
        *ppDoc = nullptr;
        *pos = rect_;
        *clip = rect_;
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = frame_;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHOD(Scroll)(SIZE) override { return S_FALSE; }
    STDMETHOD(OnUIDeactivate)(BOOL) override { return S_OK; }
    STDMETHOD(OnInPlaceDeactivate)() override { return S_OK; }
    STDMETHOD(DiscardUndoState)() override { return S_OK; }
    STDMETHOD(DeactivateAndUndo)() override { return S_OK; }
    STDMETHOD(OnPosRectChange)(LPCRECT pos) override {
        if (pos) rect_ = *pos;
        return S_OK;
    }

    // IOleControlSite
    STDMETHOD(OnControlInfoChanged)() override { return S_OK; }
    STDMETHOD(LockInPlaceActive)(BOOL) override { return S_OK; }
    STDMETHOD(GetExtendedControl)(IDispatch** disp) override {
        if (disp) *disp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(TransformCoords)(POINTL* himetric, POINTF* container, DWORD flags) override {
        // The container's unit is the pixel at 96 per inch: 2540 HIMETRIC to the inch.
        if (!himetric || !container) return E_POINTER;
        // For example, 2540 HIMETRIC become 96 pixels.
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = static_cast<float>(himetric->x * 96.0 / 2540.0);
            container->y = static_cast<float>(himetric->y * 96.0 / 2540.0);
        } else {
            // The added half rounds to the nearest unit, since the cast cuts off the fraction: 10
            // pixels are 264.58 HIMETRIC and become 265.
            himetric->x = static_cast<LONG>(container->x * 2540.0 / 96.0 + 0.5);
            himetric->y = static_cast<LONG>(container->y * 2540.0 / 96.0 + 0.5);
        }
        return S_OK;
    }
    STDMETHOD(TranslateAccelerator)(MSG*, DWORD) override { return S_FALSE; }
    STDMETHOD(OnFocus)(BOOL) override { return S_OK; }
    STDMETHOD(ShowPropertyFrame)() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties.
    STDMETHOD(GetTypeInfoCount)(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // The ambient properties are read-only, so a call that does not ask for a value is
        // refused.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        CComVariant v;
        // Automation's true is -1, not 1, so booleans are set by hand with their own type tag.
        const auto boolean = [&](bool b) {
            v.vt = VT_BOOL;
            v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        };
        switch (dispid) {
        case DISPID_AMBIENT_USERMODE:
            // Read from the host at each query. After OnAmbientPropertyChange the control asks
            // again and gets the new mode.
            boolean(host_.userMode());
            break;
        case DISPID_AMBIENT_LOCALEID:
            v = static_cast<LONG>(host_.language());
            break;
        case DISPID_AMBIENT_DISPLAYNAME:
            v = u"Chart1";
            break;
        case DISPID_AMBIENT_BACKCOLOR:
            v = static_cast<LONG>(0x00FFFFFF);
            break;
        case DISPID_AMBIENT_FORECOLOR:
            v = static_cast<LONG>(0x00000000);
            break;
        case DISPID_AMBIENT_MESSAGEREFLECT:
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_DISPLAYASDEFAULT:
        case DISPID_AMBIENT_SUPPORTSMNEMONICS:
            boolean(false);
            break;
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
            // Grab handles and hatching are editing aids, so they follow the opposite of run mode.
            boolean(!host_.userMode());
            break;
        case DISPID_AMBIENT_AUTOCLIP:
            boolean(true);
            break;
        case DISPID_AMBIENT_APPEARANCE:
            v = static_cast<SHORT>(1);
            break;
        case DISPID_AMBIENT_TEXTALIGN:
            v = static_cast<SHORT>(0);
            break;
        case DISPID_AMBIENT_SCALEUNITS:
            v = u"Pixel";
            break;
        default:
            // Tells the control that this container does not have the property, so that it can use
            // its own default.
            return DISP_E_MEMBERNOTFOUND;
        }
        if (result) {
            // The caller's result is an out parameter and may hold anything, so it is initialised
            // before VariantCopy, which would otherwise try to free its old content. The copy
            // gives the caller its own string, as v frees its own on return.
            VariantInit(result);
            return VariantCopy(result, &v);
        }
        return S_OK;
    }

    void setRect(const RECT& r) { rect_ = r; }
    const RECT& rect() const { return rect_; }

private:
    // Private, so that Release is the one way to end the object and it cannot be put on the stack.
    ~ControlSite() = default;
    // Starts at 1 for the creator, who passes that reference on with Attach instead of adding
    // another.
    std::atomic<ULONG> refs_{1};
    DisplayHost& host_;
    HWND frame_;
    // In client pixels of the frame. create replaces the initial size before the control sees the
    // site.
    RECT rect_{0, 0, 600, 450};
    CComPtr<FrameSite> frameSite_;
};

// ---- the host -----------------------------------------------------------------------------------------

DisplayHost::DisplayHost(const HostOptions& options, std::ostream& log)
    : options_(options), log_(log), userMode_(options.startInRunMode), language_(options.language) {}

DisplayHost::~DisplayHost() {
    // Harmless after an earlier destroy: each step there tests its pointer or clears an empty one.
    destroy();
}

void DisplayHost::log(const std::string& line) {
    // endl flushes each line, so the log is up to date for a reader and complete if the process
    // ends abruptly.
    log_ << "host: " << line << std::endl;
}

IUnknown* DisplayHost::control() const {
    return control_;
}

CWnd* DisplayHost::frame() const {
    return frame_.get();
}

// Works on the module's file and needs no control, so it can run before create.
HRESULT DisplayHost::registerModule(const std::string& path, bool registerIt) {
    const HRESULT hr = com::register_server_library(path.c_str(), registerIt);
    log(std::string(registerIt ? "register " : "unregister ") + path +
        (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    return hr;
}

// Builds everything in the order the control relies on: object, window, site, content, events,
// host object, language, activation. An early return leaves the finished parts in place, and
// destroy clears whatever exists.
HRESULT DisplayHost::create(const std::string& progId, const std::string& initialFile) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(fromUtf8(progId).c_str(), &clsid);
    if (FAILED(hr)) {
        log("no class for " + progId + ": " + hex(hr));
        return hr;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&control_));
    if (FAILED(hr)) {
        log("create " + progId + " failed: " + hex(hr));
        return hr;
    }
    log("created " + progId + " " + toUtf8(guidToString(clsid)));
    hr = control_->QueryInterface(&oleObject_);
    if (FAILED(hr)) {
        log("the control has no IOleObject: " + hex(hr));
        return hr;
    }

    // The window comes before the site because the site stores its handle.
    frame_ = std::make_unique<HostFrame>(*this);
    const std::u16string title = u"vodid-host - " + fromUtf8(progId);
    if (!frame_->CreateEx(0, nullptr, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                          options_.width, options_.height, nullptr, nullptr)) {
        log("cannot create the frame window");
        return E_FAIL;
    }
    site_.Attach(new ControlSite(*this, frame_->GetSafeHwnd()));
    site_->setRect(RECT{0, 0, options_.width, options_.height});

    DWORD misc = 0;
    oleObject_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    // A control with this flag wants its site before it is initialised, for example to read
    // ambient properties while loading. Others get the site after their content.
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) oleObject_->SetClientSite(site_);
    if (!initialFile.empty()) {
        hr = loadInto(initialFile, true);
        if (FAILED(hr)) return hr;
    } else {
        // A new control is initialised once, through the stream interface or, failing that, the
        // property bag one; InitNew takes the place of Load. With neither interface hr keeps the
        // success of the IOleObject query and creation goes on.
        CComPtr<IPersistStreamInit> stream;
        CComPtr<IPersistPropertyBag> bag;
        if (SUCCEEDED(control_->QueryInterface(&stream)))
            hr = stream->InitNew();
        else if (SUCCEEDED(control_->QueryInterface(&bag)))
            hr = bag->InitNew();
        if (FAILED(hr)) {
            log("InitNew failed: " + hex(hr));
            return hr;
        }
        log("new control");
    }
    if (!siteFirst) oleObject_->SetClientSite(site_);
    oleObject_->SetHostNames(u"vodid-host", nullptr);
    // SetExtent takes HIMETRIC, 2540 to the inch, at 96 pixels to the inch: a width of 1000 pixels
    // becomes 26458.
    SIZEL extent{static_cast<LONG>(options_.width * 2540 / 96),
                 static_cast<LONG>(options_.height * 2540 / 96)};
    oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
    // The result is not needed: a control without events can still be shown.
    adviseEvents();

    // The host's object and language, as the display host hands them to every control it embeds.
    CComPtr<IZQRights> rights;
    // Without a rights file the host object gets a null rights pointer.
    if (!options_.rightsFile.empty()) {
        auto* r = new CHostRights;
        // Collects the numbers of the lines that load skipped. They are logged and creation goes
        // on; an unreadable file ends it.
        std::vector<int> bad;
        if (!r->load(options_.rightsFile, &bad)) {
            r->Release();
            log("cannot read the rights file " + options_.rightsFile);
            return E_FAIL;
        }
        for (int line : bad)
            log("rights file line " + std::to_string(line) + " ignored");
        // The callback captures this, so the host has to outlive any question the control puts to
        // the rights object.
        r->onQuestion = [this](const std::u16string& right, LONG argument, HRESULT result, LONG answer) {
            log("right " + toUtf8(right) + " " + std::to_string(argument) + " -> " +
                (FAILED(result)           ? "failed"
                 : answer == VARIANT_TRUE ? "granted"
                                          : "refused"));
        };
        // Takes over the reference from new, the same one that the failure path above releases by
        // hand.
        rights.Attach(r);
    }
    hostObject_.Attach(new CHostObject(rights));
    if (CComQIPtr<IZQControl> zq(control_.p); zq) {
        // A failure here is logged but does not stop creation.
        hr = zq->SetHostObject(0, hostObject_);
        log("host object handed over: " + hex(hr));
    } else {
        log("the control has no IZQControl");
    }
    if (CComQIPtr<IZQControlLanguageChange> lc(control_.p); lc) {
        CComBSTR text(u"vodid-host");
        lc->ChangeLanguage(language_, 0, 0, text);
        log("language " + std::to_string(language_));
    }

    // A copy of the site's rectangle, the same one that GetWindowContext returns when the control
    // calls back during activation.
    RECT r = site_->rect();
    hr = oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, frame_->GetSafeHwnd(), &r);
    if (FAILED(hr)) {
        log("in-place activation failed: " + hex(hr));
        return hr;
    }
    // The window is created hidden and shown after activation has succeeded, so a failed control
    // leaves no empty frame on the screen.
    frame_->ShowWindow(SW_SHOW);
    if (userMode_) {
        // The control was made in run mode; tell it now that it holds the host object.
        if (CComQIPtr<IOleControl> oc(control_.p); oc) oc->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
    }
    log(std::string("mode ") + (userMode_ ? "run" : "design"));
    return S_OK;
}

// Finds the control's event interface and connects an EventSink to it. The class information names
// the default event interface; if that gives no connection point, the enumeration below looks for
// one.
HRESULT DisplayHost::adviseEvents() {
    CComQIPtr<IConnectionPointContainer> container(control_.p);
    if (!container) return E_NOINTERFACE;
    IID events = IID_IUnknown;
    bool found = false;
    if (CComQIPtr<IProvideClassInfo2> info(control_.p); info)
        found = SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
    CComPtr<IConnectionPoint> point;
    if (found) container->FindConnectionPoint(events, &point);
    if (!point) {
        // Without class information: the first connection point that is not the property notifications.
        CComPtr<IEnumConnectionPoints> points;
        if (SUCCEEDED(container->EnumConnectionPoints(&points)) && points) {
            IConnectionPoint* p = nullptr;
            // Next hands over a reference with each point, which the Release at the end of the
            // pass gives back. The assignment to point takes its own, so the chosen one survives.
            while (!point && points->Next(1, &p, nullptr) == S_OK) {
                IID iid{};
                // Property notifications use a plain vtable interface that the sink does not
                // implement, so that point is passed over.
                if (SUCCEEDED(p->GetConnectionInterface(&iid)) && !IsEqualIID(iid, IID_IPropertyNotifySink)) {
                    events = iid;
                    point = p;
                }
                p->Release();
            }
        }
    }
    if (!point) return E_NOINTERFACE;
    CComPtr<EventSink> sink;
    sink.Attach(new EventSink(*this, events));
    HRESULT hr = point->Advise(static_cast<IDispatch*>(sink.p), &eventCookie_);
    // Kept after a successful Advise and left empty otherwise, so that destroy calls Unadvise with
    // a cookie that is valid. The local sink pointer ends here; the connection holds its own
    // reference.
    if (SUCCEEDED(hr)) eventPoint_ = point;
    return hr;
}

void DisplayHost::destroy() {
    // Events are cut off first, so that closing the control cannot call back into a host that is
    // being taken apart.
    if (eventPoint_) {
        eventPoint_->Unadvise(eventCookie_);
        eventPoint_ = nullptr;
    }
    if (oleObject_) {
        // The control leaves the window before it is closed, and closing discards unsaved changes.
        if (CComQIPtr<IOleInPlaceObject> inPlace(oleObject_.p); inPlace) inPlace->InPlaceDeactivate();
        oleObject_->Close(OLECLOSE_NOSAVE);
        // Control and site hold references to each other; clearing the site breaks that cycle so
        // that both can be freed.
        oleObject_->SetClientSite(nullptr);
        oleObject_ = nullptr;
    }
    control_ = nullptr;
    hostObject_ = nullptr;
    site_ = nullptr;
    // The handle is already gone if the user closed the window. DestroyWindow sends WM_DESTROY to
    // the frame object, so the object is freed afterwards.
    if (frame_ && frame_->GetSafeHwnd()) frame_->DestroyWindow();
    frame_.reset();
}

HRESULT DisplayHost::load(const std::string& path) {
    // Not an initial load: if it fails, autosave keeps the file and form of the last successful
    // one.
    return loadInto(path, false);
}

// Chooses the format by the file's first line, not by its name. On success, or for the initial
// file in any case, it remembers path and form, which autosave uses later.
HRESULT DisplayHost::loadInto(const std::string& path, bool initial) {
    HRESULT hr = S_OK;
    const bool asBag = fileStartsWithBagHeader(path);
    if (asBag) {
        CComPtr<CPropertyBagFile> bag;
        bag.Attach(new CPropertyBagFile);
        std::string error;
        if (!bag->load(path, &error)) {
            log("load " + path + " failed: " + error);
            return STG_E_READFAULT;
        }
        CComQIPtr<IPersistPropertyBag> persist(control_.p);
        if (!persist) return E_NOINTERFACE;
        hr = persist->Load(bag, nullptr);
    } else {
        CComPtr<IStream> stream;
        hr = SHCreateStreamOnFileW(fromUtf8(path).c_str(), STGM_READ, &stream);
        CLSID saved{}, mine{};
        CComQIPtr<IPersistStreamInit> persist(control_.p);
        // Each step runs only if the ones before it succeeded, so hr keeps the first failure; a
        // file that cannot be opened is not reported as a missing interface.
        if (SUCCEEDED(hr) && !persist) hr = E_NOINTERFACE;
        // The class identifier stands at the front, where saveStream writes it. Reading it leaves
        // the stream at the control's own data, where Load has to begin.
        if (SUCCEEDED(hr)) hr = ReadClassStm(stream, &saved);
        if (SUCCEEDED(hr)) persist->GetClassID(&mine);
        // Data saved by another class is refused before Load, so the control's present state is
        // not touched.
        if (SUCCEEDED(hr) && !IsEqualGUID(saved, mine)) {
            log("load " + path + ": saved for " + toUtf8(guidToString(saved)));
            hr = REGDB_E_CLASSNOTREG;
        }
        if (SUCCEEDED(hr)) hr = persist->Load(stream);
    }
    log("load " + path + (asBag ? " (bag)" : " (stream)") + (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    if (SUCCEEDED(hr) || initial) {
        loadedFile_ = path;
        loadedAsBag_ = asBag;
    }
    return hr;
}

HRESULT DisplayHost::saveBag(const std::string& path) {
    CComQIPtr<IPersistPropertyBag> persist(control_.p);
    if (!persist) return E_NOINTERFACE;
    CComPtr<CPropertyBagFile> bag;
    bag.Attach(new CPropertyBagFile);
    // The two flags ask the control to clear its changed mark and to write all properties,
    // including those at their defaults. The bag collects them in memory; the file is written
    // after Save has succeeded.
    HRESULT hr = persist->Save(bag, TRUE, TRUE);
    std::string error;
    if (SUCCEEDED(hr) && !bag->save(path, &error)) {
        log(error);
        hr = STG_E_WRITEFAULT;
    }
    log("save " + path + " (bag)" + (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    return hr;
}

HRESULT DisplayHost::saveStream(const std::string& path) {
    CComQIPtr<IPersistStreamInit> persist(control_.p);
    if (!persist) return E_NOINTERFACE;
    // Into memory first: a failed save leaves the file as it was.
    CComPtr<IStream> memory;
    HRESULT hr = CreateMemoryStream(&memory);
    CLSID clsid{};
    if (SUCCEEDED(hr)) hr = persist->GetClassID(&clsid);
    // Goes in before the control's data, because loadInto reads it first to check the class.
    if (SUCCEEDED(hr)) hr = WriteClassStm(memory, clsid);
    if (SUCCEEDED(hr)) hr = persist->Save(memory, TRUE);
    std::vector<BYTE> bytes;
    if (SUCCEEDED(hr)) hr = GetStreamBytes(memory, bytes);
    if (SUCCEEDED(hr)) {
        std::string error;
        if (!writeFileReplacing(path, bytes.data(), bytes.size(), &error)) {
            log(error);
            hr = STG_E_WRITEFAULT;
        }
    }
    log("save " + path + " (stream)" + (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    return hr;
}

HRESULT DisplayHost::setUserMode(bool run) {
    // Set before the notification, because the control reads the mode back through
    // ControlSite::Invoke, possibly during that very call. The title below needs the frame, so
    // create has to come first.
    userMode_ = run;
    HRESULT hr = E_NOINTERFACE;
    if (CComQIPtr<IOleControl> oc(control_.p); oc) hr = oc->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
    frame_->SetWindowText(
        (u"vodid-host - " + fromUtf8(options_.progId) + (run ? u" [run]" : u" [design]")).c_str());
    log(std::string("mode ") + (run ? "run" : "design"));
    return hr;
}

HRESULT DisplayHost::changeLanguage(LCID language) {
    // Stored before the control is told, so that the ambient locale already gives the new value
    // when it is asked for. The control hears of the change twice, through its own language
    // interface and as an ambient change. Without that interface the new language is still kept.
    language_ = language;
    CComQIPtr<IZQControlLanguageChange> lc(control_.p);
    if (!lc) return E_NOINTERFACE;
    CComBSTR text(u"vodid-host");
    HRESULT hr = lc->ChangeLanguage(language, 0, 0, text);
    if (CComQIPtr<IOleControl> oc(control_.p); oc) oc->OnAmbientPropertyChange(DISPID_AMBIENT_LOCALEID);
    log("language " + std::to_string(language));
    return hr;
}

// Shared by setProperty, callMethod and getProperty. It looks up the name, calls the member and
// logs the outcome under the text in what. argument may be null and stays the caller's.
HRESULT DisplayHost::invoke(const std::string& what, const std::string& name, WORD flags, VARIANT* argument) {
    const std::u16string wide = fromUtf8(name);
    CComQIPtr<IDispatch> disp(control_.p);
    if (!disp) return E_NOINTERFACE;
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID dispid = DISPID_UNKNOWN;
    HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, language_, &dispid);
    CComVariant result;
    std::string detail;
    if (SUCCEEDED(hr)) {
        // Automation requires the new value of a property put to be a named argument with this
        // special identifier. Gets and calls pass no named argument, and their counts are zero
        // here.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{argument, argument && flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                          argument ? 1u : 0u, argument && flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        // Zeroed because the strings below are freed whatever the outcome; SysFreeString accepts
        // null.
        EXCEPINFO info{};
        hr = disp->Invoke(dispid, IID_NULL, language_, flags, &params,
                          flags == DISPATCH_PROPERTYPUT ? nullptr : &result, &info, nullptr);
        if (hr == DISP_E_EXCEPTION) {
            // An exception carries its number in either wCode or scode, with the other one zero.
            detail = " (code " + std::to_string(info.wCode ? info.wCode : info.scode) + ": " +
                     toUtf8(std::u16string(info.bstrDescription ? info.bstrDescription : u"")) + ")";
        }
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrHelpFile);
    }
    if (FAILED(hr))
        log(what + ": failed " + hex(hr) + detail);
    else if (flags == DISPATCH_PROPERTYPUT)
        log(what + ": ok");
    else
        log(what + " -> " + describe(result));
    return hr;
}

HRESULT DisplayHost::setProperty(const std::string& assignment) {
    // Splits at the first equals sign, so the value may contain more of them: "Title=a=b" sets
    // Title to "a=b". The value's type follows from its text, as in parseArgument.
    const auto eq = assignment.find('=');
    CComVariant value = parseArgument(assignment.substr(eq + 1));
    return invoke("set " + assignment, assignment.substr(0, eq), DISPATCH_PROPERTYPUT, &value);
}

HRESULT DisplayHost::callMethod(const std::string& name) {
    return invoke("call " + name, name, DISPATCH_METHOD, nullptr);
}

HRESULT DisplayHost::getProperty(const std::string& name) {
    return invoke("get " + name, name, DISPATCH_PROPERTYGET, nullptr);
}

// Has the control draw itself into a bitmap of the site's size through IViewObject, independent of
// what the window shows. grabWindow takes the window's own picture instead.
HRESULT DisplayHost::writePng(const std::string& path) {
    CComQIPtr<IViewObject> view(control_.p);
    if (!view) return E_NOINTERFACE;
    const RECT& r = site_->rect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    CDC dc;
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateCompatibleBitmap(nullptr, w, h))
        return E_OUTOFMEMORY;
    // The previous bitmap is kept so that it can be selected back below; a bitmap must not be
    // destroyed while a device context still holds it.
    CBitmap* old = static_cast<CBitmap*>(dc.SelectObject(&bitmap));
    // A new bitmap has no defined content, so parts the control leaves unpainted come out white.
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    RECTL bounds{0, 0, w, h};
    HRESULT hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc.GetSafeHdc(), &bounds,
                            nullptr, nullptr, 0);
    // Taken while the bitmap is still selected, since it reads what the device context holds.
    const QImage image = gdi::imageOf(dc);
    dc.SelectObject(old);
    if (SUCCEEDED(hr)) {
        const std::filesystem::path p(path);
        // A bare file name has no parent path, so it is written to the current directory.
        const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
        if (gdi::savePng(image, dir, p.filename().string()).empty()) hr = STG_E_WRITEFAULT;
    }
    log("png " + path + " " + std::to_string(w) + "x" + std::to_string(h) +
        (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    return hr;
}

HRESULT DisplayHost::grabWindow(const std::string& path) {
    // Gives no widget before create has made the window or after it is gone; the caller then gets
    // E_UNEXPECTED.
    QWidget* widget = frame_ ? ui::widgetOf(frame_->GetSafeHwnd()) : nullptr;
    if (!widget) return E_UNEXPECTED;
    ui::pumpPendingMessages(); // paint what is pending first
    const QImage image = widget->grab().toImage();
    const std::filesystem::path p(path);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    const HRESULT hr = gdi::savePng(image, dir, p.filename().string()).empty() ? STG_E_WRITEFAULT : S_OK;
    log("grab " + path + " " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
        (SUCCEEDED(hr) ? ": ok" : ": failed " + hex(hr)));
    return hr;
}

void DisplayHost::resize(int width, int height) {
    // Minimising the window reports a size of 0 by 0. Ignoring it keeps the last real rectangle
    // for the site and the control.
    if (!site_ || width <= 0 || height <= 0) return;
    const RECT r{0, 0, width, height};
    site_->setRect(r);
    // The position and clipping rectangles are the same, so 800 by 600 gives {0, 0, 800, 600} for
    // both and the control fills the client area.
    if (CComQIPtr<IOleInPlaceObject> inPlace(control_.p); inPlace) inPlace->SetObjectRects(&r, &r);
}

void DisplayHost::onEvent(DISPID dispid, const DISPPARAMS* params) {
    std::string args;
    const UINT count = params ? params->cArgs : 0;
    // Counting down restores the written order: for an event (a, b), rgvarg[1] is a and rgvarg[0]
    // is b. The same order makes index 1 the first argument in the test below.
    for (UINT i = count; i-- > 0;) // the arguments come last to first
        args += (args.empty() ? "" : ", ") + describe(params->rgvarg[i]);
    log("event " + std::to_string(dispid) + "(" + args + ")");
    // AskZQ ("OCXCHANGED", 0): the control changed at run time and asks to be saved.
    if (dispid == 10000 && count == 2 && params->rgvarg[1].vt == VT_BSTR && params->rgvarg[1].bstrVal &&
        std::u16string(params->rgvarg[1].bstrVal) == u"OCXCHANGED" && !autosavePending_) {
        // Further change events before the save add no second message; autosave clears the mark.
        autosavePending_ = true;
        // Posted instead of called, because the control is still inside its own event call and
        // saving would enter it again from there.
        frame_->PostMessage(WM_HOST_AUTOSAVE);
    }
}

void DisplayHost::autosave() {
    // Cleared before saving, so that a change reported during the save asks for another one.
    autosavePending_ = false;
    // The autosave file from the options goes before the loaded file, which is then left alone.
    const std::string path = !options_.autosaveFile.empty() ? options_.autosaveFile : loadedFile_;
    if (path.empty()) {
        log("autosave: nowhere to save (no --autosave and nothing loaded)");
        return;
    }
    // In the form the display was loaded in; a new control as a bag.
    const bool asBag = loadedAsBag_;
    const HRESULT hr = asBag ? saveBag(path) : saveStream(path);
    // Reports failures as well as successes; it is not reached when there was no path to save to.
    if (onAutosave) onAutosave(path, hr);
}

} // namespace vodid::host
