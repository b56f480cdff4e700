// A small control and a small container for the framework tests: the control persists a few properties of
// every kind and draws its colours and label; the container window hosts it through a site that answers
// the in-place and control-site interfaces and the ambient properties; a sink records fired events.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "platform/com/variant.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/ui/ole_control.h"
#include "platform/ui/resources.h"
#include "platform/ui/tests/ui_fixture.h"

namespace octest {

inline constexpr IID IID_DTestCtrl = {
    0x7A2B3C01, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr IID IID_DTestCtrlEvents = {
    0x7A2B3C02, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
// The same digits appear again in IMPLEMENT_OLECREATE_EX and, as text, in the registry tests
// ({7A2B3C03-1111-4222-8333-444455556601}); a change has to be made in all of them.
inline constexpr CLSID CLSID_TestCtrl = {
    0x7A2B3C03, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr GUID LIBID_TestCtrl = {
    0x7A2B3C04, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr CLSID CLSID_TestPage = {
    0x7A2B3C05, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr UINT kTypeNameId = 1; // the same id as the test control library's own type name
inline constexpr UINT kVerbQuickId = 200;
inline constexpr DISPID kChangedEvent = 10000;

// CY counts ten-thousandths, so 10 * 10000 is a size of 10 points. The descriptor holds only a
// pointer to the face name, which is why the array is static: it has to outlive the return.
inline FONTDESC textFontDesc() {
    static char16_t face[] = u"Courier New";
    CY size{};
    size.int64 = 10 * 10000;
    return FONTDESC{sizeof(FONTDESC), face, size, FW_NORMAL, ANSI_CHARSET, FALSE, FALSE, FALSE};
}

class CTestCtrl : public COleControl {
    DECLARE_DYNCREATE(CTestCtrl)

public:
    // Goes up in the constructor and down in the destructor. The tests expect 0 at the end, so a
    // reference that is never released shows up as a failure.
    static inline std::atomic<int> alive{0};

    // The font holder gets the base class's notification sink, so a change made to the font object
    // itself arrives in OnFontChanged. The 200 by 150 pixels are the size the extent test converts
    // to HIMETRIC.
    CTestCtrl() : m_textFont(&m_xFontNotification) {
        InitializeIIDs(&IID_DTestCtrl, &IID_DTestCtrlEvents);
        SetInitialSize(200, 150);
        ++alive;
    }
    ~CTestCtrl() override {
        if (m_blob) GlobalFree(m_blob);
        --alive;
    }

    // Persisted state.
    CString m_label;
    LONG m_count = 0;
    BOOL m_flag = FALSE;
    double m_ratio = 0;
    float m_scale = 0;
    short m_mode = 0;
    ULONG m_mask = 0;
    OLE_COLOR m_marker = 0;
    // Owned by the control and freed in the destructor. The block begins with a 4-byte length,
    // followed by that many bytes; null means no data.
    HGLOBAL m_blob = nullptr;
    CFontHolder m_textFont;

    // What the framework called.
    std::vector<DISPID> ambientChanges;
    // Starts at -1, neither TRUE nor FALSE, so a notification that never came can be told from
    // either mode.
    BOOL userModeAtChange = -1;
    int fontChanges = 0;
    int quickVerbs = 0;
    int metafileDraws = 0;
    std::vector<WPARAM> preTranslated;

    // The same calls run for saving and loading, so their order is the order of the data in a
    // stream: version, the base's stock properties, then the control's own. Moving, adding or
    // dropping a line changes the saved form and the name list the bag test expects. The last
    // argument of most calls is the default for a missing value, which expectDefaults repeats.
    void DoPropExchange(CPropExchange* pPX) override {
        ExchangeVersion(pPX, 0x00020001);
        COleControl::DoPropExchange(pPX);
        PX_String(pPX, u"Label", m_label, CString(u"none"));
        PX_Long(pPX, u"Count", m_count, 7);
        PX_Bool(pPX, u"Flag", m_flag, TRUE);
        PX_Double(pPX, u"Ratio", m_ratio, 0.5);
        PX_Float(pPX, u"Scale", m_scale, 1.5f);
        PX_Short(pPX, u"Mode", m_mode, 3);
        PX_ULong(pPX, u"Mask", m_mask, 0xF0F0u);
        PX_Color(pPX, u"Marker", m_marker, 0x80000000u | COLOR_HIGHLIGHT);
        PX_Blob(pPX, u"Data", m_blob);
        const FONTDESC desc = textFontDesc();
        PX_Font(pPX, u"TextFont", m_textFont, &desc);
    }
    // Fills the whole rectangle with the back colour, then the middle with the fore colour,
    // leaving a quarter free on each side. For 200 by 150 the margins are 50 and 37 (150 / 4
    // rounded down), so the inner block covers x 50 to 150 and y 37 to 113. The pixel checks in
    // the tests rely on this geometry.
    void OnDraw(CDC* dc, const CRect& rc, const CRect&) override {
        CBrush back(TranslateColor(GetBackColor()));
        dc->FillRect(&rc, &back);
        CRect inner = rc;
        inner.DeflateRect(rc.Width() / 4, rc.Height() / 4);
        CBrush fore(TranslateColor(GetForeColor()));
        dc->FillRect(&inner, &fore);
        // The pair 96 and 2540 is the scale: 96 pixels to 2540 HIMETRIC units, which is one inch.
        CFont* old = m_textFont.Select(dc, 96, 2540);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->TextOut(rc.left + 4, rc.top + 4, m_label);
        // The device context belongs to the caller, so its former font goes back in before
        // returning.
        if (old) dc->SelectObject(old);
    }
    void OnDrawMetafile(CDC* dc, const CRect& rc) override {
        ++metafileDraws;
        COleControl::OnDrawMetafile(dc, rc);
    }
    // Asks for the user mode inside the notification, which shows that the site's new value can
    // already be read at that moment.
    void OnAmbientPropertyChange(DISPID id) override {
        ambientChanges.push_back(id);
        userModeAtChange = AmbientUserMode();
    }
    void OnFontChanged() override {
        ++fontChanges;
        COleControl::OnFontChanged();
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so one range check
        // covers them. TRUE marks the key as used up; other messages go on to the base.
        if (msg->message == WM_KEYDOWN && msg->wParam >= VK_LEFT && msg->wParam <= VK_DOWN) {
            preTranslated.push_back(msg->wParam);
            return TRUE;
        }
        return COleControl::PreTranslateMessage(msg);
    }
    // Reached through ON_OLEVERB in the message map. TRUE reports the verb as done, which DoVerb
    // answers with S_OK.
    BOOL OnQuick(LPMSG, HWND, LPCRECT) {
        ++quickVerbs;
        return TRUE;
    }
    // FireEvent reads its variable arguments by the VTS list, so their types and order must match
    // it: a string pointer for VTS_BSTR, then a LONG for VTS_I4.
    void FireChanged(LPCTSTR what, LONG n) {
        FireEvent(kChangedEvent, EVENT_PARAM(VTS_BSTR VTS_I4), what, n);
    }

    // The string returned is a fresh allocation that the caller has to free.
    BSTR GetLabel() { return SysAllocString(m_label.GetString()); }
    // Sets the modified flag as well as the text, unlike a direct write to one of the public
    // members. Tests that need a dirty control go through here.
    void SetLabel(LPCTSTR v) {
        m_label = v;
        SetModifiedFlag();
        InvalidateControl();
    }

    BEGIN_OLEFACTORY(CTestCtrl)
    END_OLEFACTORY(CTestCtrl)
    DECLARE_OLECTLTYPE(CTestCtrl)
    DECLARE_PROPPAGEIDS(CTestCtrl)
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
    DECLARE_EVENT_MAP()
};

// A sink of the test control's events: every call with its arguments in the caller's order.
class EventSink final : public IDispatch {
public:
    // The variants are the sink's own copies and stay allocated until reset clears them.
    struct Call {
        DISPID dispid;
        std::vector<VARIANT> args;
    };
    std::vector<Call> calls;

    ~EventSink() { reset(); }
    void reset() {
        for (auto& c : calls)
            for (auto& v : c.args)
                VariantClear(&v);
        calls.clear();
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // A connection point asks a sink for the event interface itself, so its IID must be
        // accepted besides IDispatch.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_DTestCtrlEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        Call c{id, {}};
        // DISPPARAMS stores arguments last to first, so walking down from the end restores the
        // caller's order. FireChanged("x", 5) arrives as {5, "x"} and is recorded as {"x", 5}.
        // Null parameters give a count of 0 and an empty list.
        for (UINT i = dp ? dp->cArgs : 0; i-- > 0;) {
            VARIANT v;
            VariantInit(&v);
            const VARIANT& src = dp->rgvarg[i];
            if (src.vt == (VT_BYREF | VT_I2)) { // a by-reference key code: the sink may change it
                v.vt = VT_I2;
                // Records the value as it arrived, before any change is written back through the
                // pointer.
                v.iVal = *src.piVal;
                if (changeKeyTo) *src.piVal = static_cast<SHORT>(changeKeyTo);
            } else {
                // A full copy, because the caller's strings need not live beyond this call.
                VariantCopy(&v, &src);
            }
            c.args.push_back(v);
        }
        calls.push_back(std::move(c));
        return S_OK;
    }
    std::vector<DISPID> dispids() const {
        std::vector<DISPID> out;
        for (const auto& c : calls)
            out.push_back(c.dispid);
        return out;
    }
    ULONG refs = 0;
    // The key code to write back into by-reference arguments; 0 leaves them as they are.
    int changeKeyTo = 0;
};

// The container's site: client site, in-place site and frame, control site and the ambient properties.
class TestSite final : public IOleClientSite,
                       public IOleInPlaceSite,
                       public IOleInPlaceFrame,
                       public IOleControlSite,
                       public IDispatch {
public:
    explicit TestSite(HWND window, RECT pos) : m_window(window), m_pos(pos) {}

    std::map<DISPID, VARIANT> ambients; // values the site answers
    IOleInPlaceActiveObject* activeObject = nullptr;
    int inPlaceActivations = 0, inPlaceDeactivations = 0, uiActivations = 0, uiDeactivations = 0;
    int saveRequests = 0, siteAccelerators = 0, focusChanges = 0;
    RECT requestedPos{};
    ULONG refs = 0;

    ~TestSite() {
        for (auto& [id, v] : ambients)
            VariantClear(&v);
        if (activeObject) activeObject->Release();
    }
    // A new map entry starts zeroed, which is VT_EMPTY, so clearing it first is harmless, and an
    // old value is released before it is replaced. The site keeps its own copy and the caller
    // still owns v. No notification is sent: a test that wants one calls OnAmbientPropertyChange
    // on the control.
    void setAmbient(DISPID id, const VARIANT& v) {
        VariantClear(&ambients[id]);
        VariantCopy(&ambients[id], &v);
    }
    void setUserMode(bool on) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        setAmbient(DISPID_AMBIENT_USERMODE, v);
    }

    // The class inherits IUnknown along several paths, so each answer is cast to one particular
    // base. IUnknown must give the same pointer each time, because COM compares those for
    // identity; here it is the client site's. IOleWindow is a base of both the site and the frame
    // and is answered by the site.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow))
            *ppv = static_cast<IOleInPlaceFrame*>(this);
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
    // One count serves all the interfaces, whichever pointer a caller holds.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack

    // IOleClientSite
    HRESULT SaveObject() override {
        // Only counts the request and reports success; nothing is stored.
        ++saveRequests;
        return S_OK;
    }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow (site and frame)
    HRESULT GetWindow(HWND* p) override {
        *p = m_window;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override {
        ++inPlaceActivations;
        return S_OK;
    }
    HRESULT OnUIActivate() override {
        ++uiActivations;
        return S_OK;
    }
    // Gives out this same object as the frame, with no document window. Position and clip are the
    // same rectangle, so the control shows in full.
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT pos, LPRECT clip,
                             LPOLEINPLACEFRAMEINFO) override {
        *ppFrame = static_cast<IOleInPlaceFrame*>(this);
        // This reference goes out with *ppFrame, and the receiver has to release it.
        AddRef();
        *ppDoc = nullptr;
        *pos = m_pos;
        *clip = m_pos;
        return S_OK;
    }
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override {
        ++uiDeactivations;
        return S_OK;
    }
    HRESULT OnInPlaceDeactivate() override {
        ++inPlaceDeactivations;
        return S_OK;
    }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT r) override {
        // Only notes the wish. The window moves when a test calls SetObjectRects.
        requestedPos = *r;
        return S_OK;
    }
    // IOleInPlaceFrame
    HRESULT GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT RequestBorderSpace(LPCRECT) override { return E_NOTIMPL; }
    HRESULT SetBorderSpace(LPCRECT) override { return E_NOTIMPL; }
    HRESULT SetActiveObject(IOleInPlaceActiveObject* p, LPCOLESTR) override {
        // Takes the new reference before dropping the old, so setting the same object twice cannot
        // destroy it in between. Null clears the slot, as deactivation does.
        if (p) p->AddRef();
        if (activeObject) activeObject->Release();
        activeObject = p;
        return S_OK;
    }
    HRESULT InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override { return E_NOTIMPL; }
    HRESULT SetMenu(HMENU, void*, HWND) override { return S_OK; }
    HRESULT RemoveMenus(HMENU) override { return S_OK; }
    HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
    HRESULT TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
    // IOleControlSite
    HRESULT OnControlInfoChanged() override { return S_OK; }
    HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
    HRESULT GetExtendedControl(IDispatch**) override { return E_NOTIMPL; }
    HRESULT TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    // The control site's overload, told from the frame's by its DWORD parameter. Only this one
    // counts. S_FALSE says the site did not use the key, so the control's caller may go on with
    // it.
    HRESULT TranslateAccelerator(MSG*, DWORD) override {
        ++siteAccelerators;
        return S_FALSE;
    }
    HRESULT OnFocus(BOOL) override {
        ++focusChanges;
        return S_OK;
    }
    HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
    // IDispatch: the ambient properties
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* res, EXCEPINFO*,
                   UINT*) override {
        auto it = ambients.find(id);
        // An ambient that was never set is reported as an unknown member, not as an empty value.
        if (!(flags & DISPATCH_PROPERTYGET) || it == ambients.end()) return DISP_E_MEMBERNOTFOUND;
        // The caller gets a copy and clears it itself; a null result pointer is accepted.
        return res ? VariantCopy(res, &it->second) : S_OK;
    }

private:
    HWND m_window;
    RECT m_pos;
};

// A control made by its class factory, as a container makes it.
inline CComPtr<IOleObject> createTestControl() {
    // A failure at either step yields an empty pointer, so callers check the result instead of an
    // HRESULT. The object comes back with neither a site nor a state: the caller still sets the
    // site and calls InitNew or a Load.
    CComPtr<IClassFactory> cf;
    if (FAILED(AfxDllGetClassObject(CLSID_TestCtrl, IID_IClassFactory, reinterpret_cast<void**>(&cf))))
        return {};
    CComPtr<IOleObject> obj;
    cf->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&obj));
    return obj;
}

// Goes from an interface back to the C++ object through its IDispatch. Null input, a refused query
// or an object of another class gives nullptr. The pointer returned holds no reference, since d
// releases its own on return, so it is valid only while the caller keeps the object alive.
inline CTestCtrl* controlOf(IUnknown* unk) {
    CComPtr<IDispatch> d;
    if (!unk || FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) return nullptr;
    return dynamic_cast<CTestCtrl*>(CCmdTarget::FromIDispatch(d));
}

} // namespace octest
