#include "platform/ui/ole_control.h"

#include <cstring>
#include <memory>

#include "platform/com/safearray.h"
#include "platform/com/simple_unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/property_frame.h"
#include "platform/ui/resources.h"

namespace {

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kPixelsPerInch = 96;
constexpr USHORT LEFT_BUTTON = 1, RIGHT_BUTTON = 2, MIDDLE_BUTTON = 4;
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);
constexpr SCODE CTL_E_INVALIDPROPERTYVALUE = static_cast<SCODE>(0x800A017C);
constexpr SCODE CTL_E_SETNOTPERMITTED = static_cast<SCODE>(0x800A017D);

// The stock properties a control's dispatch map may name, with their bit in the persisted mask.
enum StockBits : LONG {
    kStockBackColor = 0x1,
    kStockForeColor = 0x2,
    kStockFont = 0x4,
    kStockAppearance = 0x8,
    kStockBorderStyle = 0x10,
    kStockEnabled = 0x20,
};

LONG stockMask(const vodid::com::DispMap* map) {
    LONG mask = 0;
    for (; map; map = map->base ? map->base() : nullptr) {
        for (size_t i = 0; i < map->count; ++i) {
            switch (map->entries[i].dispid) {
            case DISPID_BACKCOLOR:
                mask |= kStockBackColor;
                break;
            case DISPID_FORECOLOR:
                mask |= kStockForeColor;
                break;
            case DISPID_FONT:
                mask |= kStockFont;
                break;
            case DISPID_APPEARANCE:
                mask |= kStockAppearance;
                break;
            case DISPID_BORDERSTYLE:
                mask |= kStockBorderStyle;
                break;
            case DISPID_ENABLED:
                mask |= kStockEnabled;
                break;
            default:
                break;
            }
        }
    }
    return mask;
}

LONG pixelsToHimetric(int px) {
    return MulDiv(px, kHimetricPerInch, kPixelsPerInch);
}
int himetricToPixels(LONG hm) {
    return MulDiv(hm, kPixelsPerInch, kHimetricPerInch);
}

template <class T> void releaseInto(T*& p) {
    if (p) {
        T* q = p;
        p = nullptr;
        q->Release();
    }
}

// The verbs of EnumVerbs.
class VerbEnum final : public vodid::com::SimpleUnknown<IEnumOLEVERB> {
public:
    explicit VerbEnum(std::shared_ptr<const std::vector<std::pair<LONG, CString>>> verbs, size_t pos = 0)
        : m_verbs(std::move(verbs)), m_pos(pos) {}
    HRESULT Next(ULONG celt, OLEVERB* rgelt, ULONG* fetched) override {
        if (!rgelt) return E_POINTER;
        ULONG n = 0;
        for (; n < celt && m_pos < m_verbs->size(); ++n, ++m_pos) {
            const auto& [id, name] = (*m_verbs)[m_pos];
            const size_t bytes = (static_cast<size_t>(name.GetLength()) + 1) * sizeof(OLECHAR);
            auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (text) std::memcpy(text, name.GetString(), bytes);
            rgelt[n] = OLEVERB{id, text, 0, OLEVERBATTRIB_ONCONTAINERMENU};
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        m_pos += celt;
        if (m_pos > m_verbs->size()) {
            m_pos = m_verbs->size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumOLEVERB** pp) override {
        if (!pp) return E_POINTER;
        *pp = new (std::nothrow) VerbEnum(m_verbs, m_pos);
        return *pp ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<const std::vector<std::pair<LONG, CString>>> m_verbs;
    size_t m_pos;
};

} // namespace

IMPLEMENT_DYNAMIC(COleControl, CWnd)

BEGIN_INTERFACE_MAP(COleControl, CWnd)
INTERFACE_PART(COleControl, IID_IOleObject, OleObject)
INTERFACE_PART(COleControl, IID_IOleWindow, OleInPlaceObject)
INTERFACE_PART(COleControl, IID_IOleInPlaceObject, OleInPlaceObject)
INTERFACE_PART(COleControl, IID_IOleInPlaceActiveObject, OleInPlaceActiveObject)
INTERFACE_PART(COleControl, IID_IOleControl, OleControl)
INTERFACE_PART(COleControl, IID_IViewObject, ViewObject)
INTERFACE_PART(COleControl, IID_IViewObject2, ViewObject)
INTERFACE_PART(COleControl, IID_IPersist, PersistStreamInit)
INTERFACE_PART(COleControl, IID_IPersistStreamInit, PersistStreamInit)
INTERFACE_PART(COleControl, IID_IPersistStorage, PersistStorage)
INTERFACE_PART(COleControl, IID_IPersistPropertyBag, PersistPropertyBag)
INTERFACE_PART(COleControl, IID_ISpecifyPropertyPages, SpecifyPropertyPages)
INTERFACE_PART(COleControl, IID_IConnectionPointContainer, ConnPtContainer)
INTERFACE_PART(COleControl, IID_IProvideClassInfo, ProvideClassInfo)
INTERFACE_PART(COleControl, IID_IProvideClassInfo2, ProvideClassInfo)
END_INTERFACE_MAP()

const vodid::ui::EventMap* COleControl::GetThisEventMap() {
    static const vodid::ui::EventMapEntry entries[] = {{nullptr, 0, nullptr}};
    static const vodid::ui::EventMap map{nullptr, entries, 0};
    return &map;
}

COleControl::COleControl()
    : m_clrBackColor(0x80000000u | COLOR_WINDOW), m_clrForeColor(0x80000000u | COLOR_WINDOWTEXT),
      m_font(&m_xFontNotification) {
    EnableAutomation();
    // The parts are used before any QueryInterface hands them out (the frame's active object, the sinks).
    m_xOleObject.m_pOuter = this;
    m_xOleInPlaceObject.m_pOuter = this;
    m_xOleInPlaceActiveObject.m_pOuter = this;
    m_xOleControl.m_pOuter = this;
    m_xViewObject.m_pOuter = this;
    m_xPersistStreamInit.m_pOuter = this;
    m_xPersistStorage.m_pOuter = this;
    m_xPersistPropertyBag.m_pOuter = this;
    m_xSpecifyPropertyPages.m_pOuter = this;
    m_xConnPtContainer.m_pOuter = this;
    m_xProvideClassInfo.m_pOuter = this;
    m_xFontNotification.m_pOuter = this;
    SetInitialSize(100, 50);
}

COleControl::~COleControl() {
    // The window goes first, while the control can still answer its messages.
    if (m_hWnd) DestroyWindow();
    m_bInPlaceActive = m_bUIActive = FALSE;
    releaseInto(m_pInPlaceFrame);
    releaseInto(m_pInPlaceDoc);
    releaseInto(m_pInPlaceSite);
    ReleaseSite();
    releaseInto(m_pAdviseSink);
    releaseInto(m_pViewAdviseSink);
}

AFX_MODULE_STATE* COleControl::GetControlModuleState() {
    if (!m_moduleState.m_hCurrentInstanceHandle) {
        HINSTANCE h = GetResourceInstance();
        m_moduleState = AFX_MODULE_STATE{h, h};
    }
    return m_moduleState.m_hCurrentInstanceHandle ? &m_moduleState : AfxGetModuleState();
}

LRESULT COleControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    AFX_MANAGE_STATE(GetControlModuleState());
    return CWnd::WindowProc(msg, wParam, lParam);
}

void COleControl::OnFinalRelease() {
    if (m_hWnd) DestroyWindow();
    delete this;
}

void COleControl::InitializeIIDs(const IID* piidPrimary, const IID* piidEvents) {
    m_piidPrimary = piidPrimary;
    m_piidEvents = piidEvents;
}

void COleControl::SetInitialSize(int cx, int cy) {
    m_extent = SIZEL{pixelsToHimetric(cx), pixelsToHimetric(cy)};
    m_initialExtent = m_extent;
}

BOOL COleControl::GetDispatchIID(IID* pIID) {
    if (!m_piidPrimary || !pIID) return FALSE;
    *pIID = *m_piidPrimary;
    return TRUE;
}

HRESULT COleControl::GetTypeLib(LCID, LPTYPELIB* ppTypeLib) {
    if (ppTypeLib) *ppTypeLib = nullptr;
    return E_NOTIMPL;
}

// ---- state ---------------------------------------------------------------------------------------------
void COleControl::InvalidateControl(LPCRECT lpRect, BOOL bErase) {
    if (m_hWnd) {
        InvalidateRect(lpRect, bErase);
        return;
    }
    if (m_pViewAdviseSink && (m_dwViewAdviseAspects & DVASPECT_CONTENT))
        m_pViewAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
}

void COleControl::Refresh() {
    InvalidateControl();
    if (m_hWnd) UpdateWindow();
}

void COleControl::BoundPropertyChanged(DISPID dispid) {
    CComDynamicUnkArray& sinks = m_propNotifyPoint.m_sinks;
    for (int i = 0; i < sinks.GetSize(); ++i) {
        IUnknown* p = sinks.GetAt(i);
        if (!p) continue;
        p->AddRef();
        static_cast<IPropertyNotifySink*>(p)->OnChanged(dispid);
        p->Release();
    }
}

BOOL COleControl::BoundPropertyRequestEdit(DISPID dispid) {
    CComDynamicUnkArray& sinks = m_propNotifyPoint.m_sinks;
    for (int i = 0; i < sinks.GetSize(); ++i) {
        IUnknown* p = sinks.GetAt(i);
        if (!p) continue;
        p->AddRef();
        const HRESULT hr = static_cast<IPropertyNotifySink*>(p)->OnRequestEdit(dispid);
        p->Release();
        if (hr == S_FALSE) return FALSE;
    }
    return TRUE;
}

void COleControl::PreModalDialog(HWND) {
    if (m_pInPlaceFrame) m_pInPlaceFrame->EnableModeless(FALSE);
}

void COleControl::PostModalDialog(HWND) {
    if (m_pInPlaceFrame) m_pInPlaceFrame->EnableModeless(TRUE);
}

// ---- extent --------------------------------------------------------------------------------------------
BOOL COleControl::GetControlSize(int* pcx, int* pcy) {
    if (pcx) *pcx = himetricToPixels(m_extent.cx);
    if (pcy) *pcy = himetricToPixels(m_extent.cy);
    return TRUE;
}

BOOL COleControl::SetControlSize(int cx, int cy) {
    SIZEL size{pixelsToHimetric(cx), pixelsToHimetric(cy)};
    if (m_xOleObject.SetExtent(DVASPECT_CONTENT, &size) != S_OK) return FALSE;
    CRect rc(m_rcPos.left, m_rcPos.top, m_rcPos.left + cx, m_rcPos.top + cy);
    if (m_pInPlaceSite) {
        m_pInPlaceSite->OnPosRectChange(&rc); // the container answers with SetObjectRects
    } else if (m_hWnd) {
        m_rcPos = rc;
        MoveWindow(&rc);
    }
    return TRUE;
}

BOOL COleControl::OnSetExtent(LPSIZEL) {
    return TRUE;
}

BOOL COleControl::GetRectInContainer(LPRECT lpRect) {
    if (!lpRect) return FALSE;
    *lpRect = m_rcPos;
    return m_bInPlaceActive;
}

// ---- drawing -------------------------------------------------------------------------------------------
void COleControl::OnDraw(CDC*, const CRect&, const CRect&) {}

void COleControl::OnDrawMetafile(CDC* pDC, const CRect& rcBounds) {
    OnDraw(pDC, rcBounds, rcBounds);
}

void COleControl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    OnDraw(&dc, client, CRect(dc.m_ps.rcPaint));
}

BOOL COleControl::OnEraseBkgnd(CDC* dc) {
    // The control's background is its back colour; OnDraw paints over it.
    if (!dc) return FALSE;
    CRect client;
    GetClientRect(&client);
    CBrush brush(TranslateColor(GetBackColor()));
    dc->FillRect(&client, &brush);
    return TRUE;
}

// ---- persistence ---------------------------------------------------------------------------------------
void COleControl::DoPropExchange(CPropExchange* pPX) {
    ExchangeExtent(pPX);
    ExchangeStockProps(pPX);
}

void COleControl::OnResetState() {
    CResetPropExchange px;
    DoPropExchange(&px);
}

void COleControl::Serialize(CArchive& ar) {
    CArchivePropExchange px(ar);
    DoPropExchange(&px);
}

BOOL COleControl::ExchangeVersion(CPropExchange* pPX, DWORD dwVersionDefault, BOOL bConvert) {
    return pPX->ExchangeVersion(m_dwVersionLoaded, dwVersionDefault, bConvert);
}

BOOL COleControl::ExchangeExtent(CPropExchange* pPX) {
    LONG cx = m_extent.cx, cy = m_extent.cy;
    BOOL ok = PX_Long(pPX, u"_ExtentX", cx, m_initialExtent.cx);
    ok = PX_Long(pPX, u"_ExtentY", cy, m_initialExtent.cy) && ok;
    if (pPX->IsLoading()) {
        if (cx < 0 || cy < 0) AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
        SIZEL size{cx, cy};
        if (OnSetExtent(&size)) m_extent = size;
    }
    return ok;
}

void COleControl::ExchangeStockProps(CPropExchange* pPX) {
    LONG mask = stockMask(GetDispatchMap());
    const LONG ours = mask;
    PX_Long(pPX, u"_StockProps", mask, ours);
    if (pPX->IsLoading() && (mask & ~(kStockBackColor | kStockForeColor | kStockFont | kStockAppearance |
                                      kStockBorderStyle | kStockEnabled)))
        AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
    if (mask & kStockBackColor) PX_Color(pPX, u"BackColor", m_clrBackColor, AmbientBackColor());
    if (mask & kStockForeColor) PX_Color(pPX, u"ForeColor", m_clrForeColor, AmbientForeColor());
    if (mask & kStockFont) {
        LPFONTDISP ambient = pPX->IsLoading() ? AmbientFont() : nullptr;
        PX_Font(pPX, u"Font", m_font, nullptr, ambient);
        if (ambient) ambient->Release();
    }
    if (mask & kStockAppearance) {
        short defaultAppearance = 0;
        GetAmbientProperty(DISPID_AMBIENT_APPEARANCE, VT_I2, &defaultAppearance);
        PX_Short(pPX, u"Appearance", m_sAppearance, defaultAppearance);
    }
    if (mask & kStockBorderStyle) PX_Short(pPX, u"BorderStyle", m_sBorderStyle, 0);
    if (mask & kStockEnabled) {
        PX_Bool(pPX, u"Enabled", m_bEnabled, TRUE);
        if (pPX->IsLoading() && m_hWnd) EnableWindow(m_bEnabled);
    }
}

void COleControl::ResetStockProps() {
    m_clrBackColor = AmbientBackColor();
    m_clrForeColor = AmbientForeColor();
    LPFONTDISP ambient = AmbientFont();
    m_font.InitializeFont(nullptr, ambient);
    if (ambient) ambient->Release();
    m_sAppearance = 0;
    GetAmbientProperty(DISPID_AMBIENT_APPEARANCE, VT_I2, &m_sAppearance);
    m_sBorderStyle = 0;
    m_bEnabled = TRUE;
}

namespace {
// Runs one exchange; a failure resets the control to its defaults and gives the error.
template <class F> HRESULT guardedExchange(COleControl* control, bool loading, F&& exchange) {
    HRESULT hr = S_OK;
    try {
        exchange();
        return S_OK;
    } catch (const CArchiveException& e) {
        hr = FAILED(e.m_hr) ? e.m_hr : E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (loading) {
        try {
            control->OnResetState();
        } catch (...) {
        }
        control->SetModifiedFlag(FALSE);
    }
    return hr;
}
} // namespace

HRESULT COleControl::LoadFromStream(IStream* pStm) {
    if (!pStm) return E_POINTER;
    HRESULT hr = guardedExchange(this, true, [&] {
        CArchive ar(pStm, CArchive::load);
        Serialize(ar);
    });
    m_bInitialized = TRUE;
    if (SUCCEEDED(hr)) SetModifiedFlag(FALSE);
    InvalidateControl();
    return hr;
}

HRESULT COleControl::SaveToStream(IStream* pStm) {
    if (!pStm) return E_POINTER;
    return guardedExchange(this, false, [&] {
        CArchive ar(pStm, CArchive::store);
        Serialize(ar);
    });
}

HRESULT COleControl::LoadFromBag(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
    if (!pPropBag) return E_POINTER;
    HRESULT hr = guardedExchange(this, true, [&] {
        CPropbagPropExchange px(pPropBag, pErrorLog, TRUE);
        DoPropExchange(&px);
    });
    m_bInitialized = TRUE;
    if (SUCCEEDED(hr)) SetModifiedFlag(FALSE);
    InvalidateControl();
    return hr;
}

HRESULT COleControl::SaveToBag(IPropertyBag* pPropBag, BOOL bSaveAll) {
    if (!pPropBag) return E_POINTER;
    return guardedExchange(this, false, [&] {
        CPropbagPropExchange px(pPropBag, nullptr, FALSE, bSaveAll);
        DoPropExchange(&px);
    });
}

// ---- ambient properties --------------------------------------------------------------------------------
BOOL COleControl::GetAmbientProperty(DISPID dispid, VARTYPE vtProp, void* pvProp) {
    if (!m_pAmbientDispatch || !pvProp) return FALSE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result, converted;
    VariantInit(&result);
    VariantInit(&converted);
    HRESULT hr = m_pAmbientDispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                            nullptr, nullptr);
    if (FAILED(hr)) return FALSE;
    const VARTYPE want = vtProp == VT_UI4 ? static_cast<VARTYPE>(VT_I4) : vtProp;
    hr = VariantChangeType(&converted, &result, 0, want);
    VariantClear(&result);
    if (FAILED(hr)) return FALSE;
    BOOL ok = TRUE;
    switch (want) {
    case VT_BOOL:
        *static_cast<BOOL*>(pvProp) = converted.boolVal != VARIANT_FALSE;
        break;
    case VT_I2:
        *static_cast<short*>(pvProp) = converted.iVal;
        break;
    case VT_I4:
        *static_cast<LONG*>(pvProp) = converted.lVal;
        break;
    case VT_BSTR:
        *static_cast<CString*>(pvProp) = converted.bstrVal ? CString(converted.bstrVal) : CString();
        break;
    case VT_DISPATCH:
        *static_cast<LPDISPATCH*>(pvProp) = converted.pdispVal;
        if (converted.pdispVal) converted.pdispVal->AddRef();
        break;
    default:
        ok = FALSE;
        break;
    }
    VariantClear(&converted);
    return ok;
}

BOOL COleControl::AmbientUserMode() {
    BOOL b = TRUE;
    return GetAmbientProperty(DISPID_AMBIENT_USERMODE, VT_BOOL, &b) ? b : TRUE;
}

LCID COleControl::AmbientLocaleID() {
    LONG lcid = 0;
    return GetAmbientProperty(DISPID_AMBIENT_LOCALEID, VT_I4, &lcid) ? static_cast<LCID>(lcid) : 0;
}

OLE_COLOR COleControl::AmbientBackColor() {
    LONG clr = 0;
    return GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, VT_I4, &clr) ? static_cast<OLE_COLOR>(clr)
                                                                     : 0x80000000u | COLOR_WINDOW;
}

OLE_COLOR COleControl::AmbientForeColor() {
    LONG clr = 0;
    return GetAmbientProperty(DISPID_AMBIENT_FORECOLOR, VT_I4, &clr) ? static_cast<OLE_COLOR>(clr)
                                                                     : 0x80000000u | COLOR_WINDOWTEXT;
}

CString COleControl::AmbientDisplayName() {
    CString name;
    GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, VT_BSTR, &name);
    return name;
}

LPFONTDISP COleControl::AmbientFont() {
    LPDISPATCH d = nullptr;
    if (!GetAmbientProperty(DISPID_AMBIENT_FONT, VT_DISPATCH, &d) || !d) return nullptr;
    LPFONTDISP f = nullptr;
    d->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&f));
    d->Release();
    return f;
}

BOOL COleControl::AmbientUIDead() {
    BOOL b = FALSE;
    return GetAmbientProperty(DISPID_AMBIENT_UIDEAD, VT_BOOL, &b) ? b : FALSE;
}

BOOL COleControl::AmbientShowHatching() {
    BOOL b = TRUE;
    return GetAmbientProperty(DISPID_AMBIENT_SHOWHATCHING, VT_BOOL, &b) ? b : TRUE;
}

BOOL COleControl::AmbientShowGrabHandles() {
    BOOL b = TRUE;
    return GetAmbientProperty(DISPID_AMBIENT_SHOWGRABHANDLES, VT_BOOL, &b) ? b : TRUE;
}

void COleControl::OnAmbientPropertyChange(DISPID) {}

// ---- stock properties ----------------------------------------------------------------------------------
OLE_COLOR COleControl::GetBackColor() {
    return m_clrBackColor;
}

void COleControl::SetBackColor(OLE_COLOR clr) {
    if (!BoundPropertyRequestEdit(DISPID_BACKCOLOR))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_clrBackColor = clr;
    SetModifiedFlag();
    OnBackColorChanged();
    BoundPropertyChanged(DISPID_BACKCOLOR);
}

OLE_COLOR COleControl::GetForeColor() {
    return m_clrForeColor;
}

void COleControl::SetForeColor(OLE_COLOR clr) {
    if (!BoundPropertyRequestEdit(DISPID_FORECOLOR))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_clrForeColor = clr;
    SetModifiedFlag();
    OnForeColorChanged();
    BoundPropertyChanged(DISPID_FORECOLOR);
}

LPFONTDISP COleControl::GetFont() {
    return m_font.GetFontDispatch();
}

void COleControl::SetFont(LPFONTDISP pFontDisp) {
    if (!BoundPropertyRequestEdit(DISPID_FONT))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_font.InitializeFont(nullptr, pFontDisp);
    SetModifiedFlag();
    OnFontChanged();
    BoundPropertyChanged(DISPID_FONT);
}

CFont* COleControl::SelectStockFont(CDC* pDC) {
    if (!pDC) return nullptr;
    return m_font.Select(pDC, pDC->GetDeviceCaps(LOGPIXELSY), kHimetricPerInch);
}

short COleControl::GetAppearance() {
    return m_sAppearance;
}

void COleControl::SetAppearance(short sAppearance) {
    if (sAppearance != 0 && sAppearance != 1)
        AfxThrowOleDispatchExceptionScode(CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
    if (!BoundPropertyRequestEdit(DISPID_APPEARANCE))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_sAppearance = sAppearance;
    SetModifiedFlag();
    OnAppearanceChanged();
    BoundPropertyChanged(DISPID_APPEARANCE);
}

short COleControl::GetBorderStyle() {
    return m_sBorderStyle;
}

void COleControl::SetBorderStyle(short sBorderStyle) {
    if (sBorderStyle != 0 && sBorderStyle != 1)
        AfxThrowOleDispatchExceptionScode(CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
    if (!BoundPropertyRequestEdit(DISPID_BORDERSTYLE))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_sBorderStyle = sBorderStyle;
    SetModifiedFlag();
    OnBorderStyleChanged();
    BoundPropertyChanged(DISPID_BORDERSTYLE);
}

BOOL COleControl::GetEnabled() {
    return m_bEnabled;
}

void COleControl::SetEnabled(BOOL bEnabled) {
    if (!BoundPropertyRequestEdit(DISPID_ENABLED))
        AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTPERMITTED, nullptr);
    m_bEnabled = bEnabled ? TRUE : FALSE;
    if (m_hWnd) EnableWindow(m_bEnabled);
    SetModifiedFlag();
    OnEnabledChanged();
    BoundPropertyChanged(DISPID_ENABLED);
}

OLE_HANDLE COleControl::GetHwnd() {
    // A 32-bit handle cannot hold a pointer here; scripts get a token that is non-zero while the window
    // lives.
    return m_hWnd ? static_cast<OLE_HANDLE>(reinterpret_cast<uintptr_t>(m_hWnd) & 0xFFFFFFFFu) | 1u : 0;
}

BSTR COleControl::GetText() {
    return SysAllocStringLen(m_strText.GetString(), static_cast<UINT>(m_strText.GetLength()));
}

void COleControl::SetText(LPCTSTR pszText) {
    m_strText = pszText ? pszText : u"";
    SetModifiedFlag();
    OnTextChanged();
    BoundPropertyChanged(DISPID_TEXT);
    BoundPropertyChanged(DISPID_CAPTION);
}

COLORREF COleControl::TranslateColor(OLE_COLOR clrColor, HPALETTE hpal) {
    COLORREF out = 0;
    if (FAILED(OleTranslateColor(clrColor, hpal, &out))) return RGB(0, 0, 0);
    return out;
}

void COleControl::OnBackColorChanged() {
    InvalidateControl();
}
void COleControl::OnForeColorChanged() {
    InvalidateControl();
}
void COleControl::OnFontChanged() {
    InvalidateControl();
}
void COleControl::OnAppearanceChanged() {
    InvalidateControl();
}
void COleControl::OnBorderStyleChanged() {
    InvalidateControl();
}
void COleControl::OnEnabledChanged() {
    InvalidateControl();
}
void COleControl::OnTextChanged() {
    InvalidateControl();
}

// ---- stock methods and events --------------------------------------------------------------------------
void COleControl::DoClick() {
    OnClick(LEFT_BUTTON);
}

void COleControl::OnClick(USHORT) {
    FireClick();
}

BOOL COleControl::IsEventInMap(DISPID dispid) const {
    for (const vodid::ui::EventMap* map = GetEventMap(); map; map = map->base ? map->base() : nullptr) {
        for (size_t i = 0; i < map->count; ++i) {
            DISPID id = map->entries[i].dispid;
            if (id == DISPID_UNKNOWN) id = static_cast<DISPID>(i + 1);
            if (id == dispid) return TRUE;
        }
    }
    return FALSE;
}

void COleControl::FireEvent(DISPID dispid, const BYTE* pbParams, ...) {
    va_list args;
    va_start(args, pbParams);
    FireEventV(dispid, pbParams, args);
    va_end(args);
}

void COleControl::FireEventV(DISPID dispid, const BYTE* pbParams, va_list args) {
    if (m_nFreezeEvents > 0 || m_eventPoint.m_sinks.CountConnections() == 0) return;
    const char* types =
        reinterpret_cast<const char*>(pbParams ? pbParams : reinterpret_cast<const BYTE*>(""));
    const size_t n = std::strlen(types);
    // DISPPARAMS hold the arguments last first.
    std::vector<VARIANT> argv(n);
    std::vector<VARIANT_BOOL> boolRefs(n);
    std::vector<BOOL*> boolTargets(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        VARIANT& v = argv[n - 1 - i];
        VariantInit(&v);
        const VARTYPE vt = static_cast<BYTE>(types[i]);
        if (vt & 0x40) { // by reference: the sink may change the caller's value
            const VARTYPE base = vt & 0x3F;
            v.vt = VT_BYREF | base;
            switch (base) {
            case VT_BOOL:
                boolTargets[i] = va_arg(args, BOOL*);
                boolRefs[i] = boolTargets[i] && *boolTargets[i] ? VARIANT_TRUE : VARIANT_FALSE;
                v.pboolVal = &boolRefs[i];
                break;
            default:
                v.byref = va_arg(args, void*);
                break;
            }
            continue;
        }
        v.vt = vt;
        switch (vt) {
        case VT_I2:
            v.iVal = static_cast<SHORT>(va_arg(args, int));
            break;
        case VT_I4:
            v.lVal = va_arg(args, LONG);
            break;
        case VT_R4:
            v.fltVal = static_cast<float>(va_arg(args, double));
            break;
        case VT_R8:
        case VT_DATE:
            v.dblVal = va_arg(args, double);
            break;
        case VT_CY:
            v.cyVal = va_arg(args, CY);
            break;
        case VT_BSTR: {
            LPCTSTR s = va_arg(args, LPCTSTR);
            v.bstrVal = SysAllocString(s ? s : u"");
            break;
        }
        case VT_DISPATCH:
            v.pdispVal = va_arg(args, LPDISPATCH);
            if (v.pdispVal) v.pdispVal->AddRef();
            break;
        case VT_UNKNOWN:
            v.punkVal = va_arg(args, LPUNKNOWN);
            if (v.punkVal) v.punkVal->AddRef();
            break;
        case VT_ERROR:
            v.scode = va_arg(args, SCODE);
            break;
        case VT_BOOL:
            v.boolVal = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_UI1:
            v.bVal = static_cast<BYTE>(va_arg(args, int));
            break;
        case VT_VARIANT: {
            const VARIANT* src = va_arg(args, const VARIANT*);
            if (!src || FAILED(VariantCopy(&v, src))) VariantInit(&v);
            break;
        }
        default:
            v.vt = VT_EMPTY;
            break;
        }
    }
    DISPPARAMS dp{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(n), 0};
    InternalAddRef(); // a sink may release the control while it is fired
    m_eventPoint.m_part.fire(dispid, &dp);
    for (size_t i = 0; i < n; ++i) {
        if (boolTargets[i]) *boolTargets[i] = boolRefs[i] != VARIANT_FALSE;
        VARIANT& v = argv[n - 1 - i];
        if (!(v.vt & VT_BYREF)) VariantClear(&v);
    }
    InternalRelease();
}

void COleControl::FireClick() {
    if (IsEventInMap(DISPID_CLICK)) FireEvent(DISPID_CLICK, EVENT_PARAM(VTS_NONE));
}
void COleControl::FireDblClick() {
    if (IsEventInMap(DISPID_DBLCLICK)) FireEvent(DISPID_DBLCLICK, EVENT_PARAM(VTS_NONE));
}
void COleControl::FireKeyDown(USHORT* pnChar, short nShiftState) {
    if (IsEventInMap(DISPID_KEYDOWN))
        FireEvent(DISPID_KEYDOWN, EVENT_PARAM(VTS_PI2 VTS_I2), pnChar, nShiftState);
}
void COleControl::FireKeyUp(USHORT* pnChar, short nShiftState) {
    if (IsEventInMap(DISPID_KEYUP)) FireEvent(DISPID_KEYUP, EVENT_PARAM(VTS_PI2 VTS_I2), pnChar, nShiftState);
}
void COleControl::FireKeyPress(USHORT* pnChar) {
    if (IsEventInMap(DISPID_KEYPRESS)) FireEvent(DISPID_KEYPRESS, EVENT_PARAM(VTS_PI2), pnChar);
}
void COleControl::FireMouseDown(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y) {
    if (IsEventInMap(DISPID_MOUSEDOWN))
        FireEvent(DISPID_MOUSEDOWN, EVENT_PARAM(VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS), nButton,
                  nShiftState, x, y);
}
void COleControl::FireMouseUp(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y) {
    if (IsEventInMap(DISPID_MOUSEUP))
        FireEvent(DISPID_MOUSEUP, EVENT_PARAM(VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS), nButton,
                  nShiftState, x, y);
}
void COleControl::FireMouseMove(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y) {
    if (IsEventInMap(DISPID_MOUSEMOVE))
        FireEvent(DISPID_MOUSEMOVE, EVENT_PARAM(VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS), nButton,
                  nShiftState, x, y);
}

short COleControl::ShiftState() {
    return static_cast<short>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                              (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

void COleControl::ButtonDown(USHORT iButton, UINT, CPoint point) {
    if (m_iButtonState == 0) SetCapture();
    m_iButtonState |= iButton;
    FireMouseDown(static_cast<short>(iButton), ShiftState(), point.x, point.y);
}

void COleControl::ButtonUp(USHORT iButton, UINT, CPoint point) {
    if (!(m_iButtonState & iButton)) return;
    m_iButtonState &= static_cast<USHORT>(~iButton);
    if (m_iButtonState == 0 && GetCapture() == this) ReleaseCapture();
    FireMouseUp(static_cast<short>(iButton), ShiftState(), point.x, point.y);
    if (m_iDblClkState & iButton) {
        m_iDblClkState &= static_cast<USHORT>(~iButton); // the double click already reported this press
        return;
    }
    CRect client;
    GetClientRect(&client);
    if (iButton == LEFT_BUTTON && client.PtInRect(point)) OnClick(iButton);
}

void COleControl::OnLButtonDown(UINT flags, CPoint point) {
    ButtonDown(LEFT_BUTTON, flags, point);
    CWnd::OnLButtonDown(flags, point);
}
void COleControl::OnLButtonUp(UINT flags, CPoint point) {
    ButtonUp(LEFT_BUTTON, flags, point);
    CWnd::OnLButtonUp(flags, point);
}
void COleControl::OnLButtonDblClk(UINT flags, CPoint point) {
    ButtonDown(LEFT_BUTTON, flags, point);
    m_iDblClkState |= LEFT_BUTTON;
    FireDblClick();
    CWnd::OnLButtonDblClk(flags, point);
}
void COleControl::OnRButtonDown(UINT flags, CPoint point) {
    ButtonDown(RIGHT_BUTTON, flags, point);
    CWnd::OnRButtonDown(flags, point);
}
void COleControl::OnRButtonUp(UINT flags, CPoint point) {
    ButtonUp(RIGHT_BUTTON, flags, point);
    CWnd::OnRButtonUp(flags, point);
}
void COleControl::OnRButtonDblClk(UINT flags, CPoint point) {
    ButtonDown(RIGHT_BUTTON, flags, point);
    CWnd::OnRButtonDblClk(flags, point);
}
void COleControl::OnMButtonDown(UINT flags, CPoint point) {
    ButtonDown(MIDDLE_BUTTON, flags, point);
    CWnd::OnMButtonDown(flags, point);
}
void COleControl::OnMButtonUp(UINT flags, CPoint point) {
    ButtonUp(MIDDLE_BUTTON, flags, point);
    CWnd::OnMButtonUp(flags, point);
}
void COleControl::OnMouseMove(UINT flags, CPoint point) {
    FireMouseMove(static_cast<short>(m_iButtonState), ShiftState(), point.x, point.y);
    CWnd::OnMouseMove(flags, point);
}
void COleControl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    USHORT c = static_cast<USHORT>(ch);
    FireKeyDown(&c, ShiftState());
    if (c) CWnd::OnKeyDown(c, repeat, flags); // a sink that zeroed the key swallowed it
}
void COleControl::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
    USHORT c = static_cast<USHORT>(ch);
    FireKeyUp(&c, ShiftState());
    if (c) CWnd::OnKeyUp(c, repeat, flags);
}
void COleControl::OnChar(UINT ch, UINT repeat, UINT flags) {
    USHORT c = static_cast<USHORT>(ch);
    FireKeyPress(&c);
    if (c) CWnd::OnChar(c, repeat, flags);
}
void COleControl::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    if (m_bInPlaceActive && !m_bUIActive) InPlaceActivate(TRUE);
    if (m_pControlSite) m_pControlSite->OnFocus(TRUE);
}
void COleControl::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    if (m_pControlSite) m_pControlSite->OnFocus(FALSE);
}

// ---- property pages and verbs --------------------------------------------------------------------------
LPCLSID COleControl::GetPropPageIDs(ULONG& cPropPages) {
    cPropPages = 0;
    return nullptr;
}

BOOL COleControl::OnProperties(LPMSG, HWND hWndParent, LPCRECT lpRect) {
    // A container that shows property frames itself is asked first.
    if (m_pControlSite && m_pControlSite->ShowPropertyFrame() == S_OK) return TRUE;
    ULONG count = 0;
    LPCLSID pages = GetPropPageIDs(count);
    HWND owner = hWndParent ? hWndParent : (m_hWnd ? ::GetParent(m_hWnd) : nullptr);
    CString caption;
    if (GetUserTypeNameID())
        vodid::ui::findStringFrom(GetResourceInstance(), nullptr, GetUserTypeNameID(), caption);
    IUnknown* objects[] = {GetIDispatch(FALSE)};
    PreModalDialog(owner);
    const HRESULT hr = OleCreatePropertyFrame(
        owner, lpRect ? static_cast<UINT>(lpRect->left) : 0, lpRect ? static_cast<UINT>(lpRect->top) : 0,
        caption.GetString(), 1, objects, count, pages, AmbientLocaleID(), 0, nullptr);
    PostModalDialog(owner);
    return SUCCEEDED(hr);
}

BOOL COleControl::OnEdit(LPMSG, HWND, LPCRECT) {
    return SUCCEEDED(InPlaceActivate(TRUE));
}

BOOL COleControl::RunVerbEntry(UINT message, UINT key, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect,
                               BOOL* pResult) {
    vodid::ui::OleVerbCall call{lpMsg, hWndParent, lpRect};
    for (const vodid::ui::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const vodid::ui::MsgMapEntry* e = map->entries; e->handler; ++e) {
            if (e->message == message && e->idFirst == key) {
                *pResult = e->handler(this, 0, reinterpret_cast<LPARAM>(&call)) != 0;
                return TRUE;
            }
        }
    }
    return FALSE;
}

std::vector<std::pair<LONG, CString>> COleControl::GetVerbs() {
    std::vector<std::pair<LONG, CString>> verbs;
    for (const vodid::ui::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const vodid::ui::MsgMapEntry* e = map->entries; e->handler; ++e) {
            if (e->message != vodid::ui::kOleVerbEntry) continue;
            CString name;
            vodid::ui::findStringFrom(GetResourceInstance(), nullptr, e->idFirst, name);
            verbs.emplace_back(static_cast<LONG>(verbs.size()), name);
        }
    }
    return verbs;
}

HRESULT COleControl::OnDoVerb(LONG iVerb, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect) {
    BOOL result = FALSE;
    if (iVerb < 0 && RunVerbEntry(vodid::ui::kStdOleVerbEntry, static_cast<UINT>(iVerb), lpMsg, hWndParent,
                                  lpRect, &result))
        return result ? S_OK : E_FAIL;
    if (iVerb >= 0) {
        // The control's own verbs in map order.
        LONG index = 0;
        vodid::ui::OleVerbCall call{lpMsg, hWndParent, lpRect};
        for (const vodid::ui::MessageMap* map = GetMessageMap(); map;
             map = map->base ? map->base() : nullptr) {
            for (const vodid::ui::MsgMapEntry* e = map->entries; e->handler; ++e) {
                if (e->message != vodid::ui::kOleVerbEntry) continue;
                if (index++ == iVerb)
                    return e->handler(this, 0, reinterpret_cast<LPARAM>(&call)) ? S_OK : E_FAIL;
            }
        }
    }
    switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_OPEN:
    case OLEIVERB_UIACTIVATE:
        return InPlaceActivate(TRUE);
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate(FALSE);
    case OLEIVERB_HIDE:
        UIDeactivate();
        if (m_hWnd) ShowWindow(SW_HIDE);
        return S_OK;
    case OLEIVERB_PROPERTIES:
        return OnProperties(lpMsg, hWndParent, lpRect) ? S_OK : E_FAIL;
    case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
    default:
        if (iVerb > 0) {
            // An unknown positive verb runs the primary one.
            HRESULT hr = InPlaceActivate(TRUE);
            return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
        }
        return E_NOTIMPL;
    }
}

// ---- activation ----------------------------------------------------------------------------------------
HRESULT COleControl::InPlaceActivate(BOOL bUIActivate) {
    if (!m_pClientSite) return E_UNEXPECTED;
    if (!m_bInPlaceActive) {
        IOleInPlaceSite* site = nullptr;
        if (FAILED(m_pClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site))) ||
            !site)
            return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK) {
            site->Release();
            return E_FAIL;
        }
        m_pInPlaceSite = site;
        site->OnInPlaceActivate();
        HWND parent = nullptr;
        RECT pos{}, clip{};
        OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
        releaseInto(m_pInPlaceFrame);
        releaseInto(m_pInPlaceDoc);
        if (FAILED(site->GetWindow(&parent)) || !parent ||
            FAILED(site->GetWindowContext(&m_pInPlaceFrame, &m_pInPlaceDoc, &pos, &clip, &info))) {
            site->OnInPlaceDeactivate();
            releaseInto(m_pInPlaceFrame);
            releaseInto(m_pInPlaceDoc);
            releaseInto(m_pInPlaceSite);
            return E_FAIL;
        }
        m_rcPos = pos;
        if (!m_hWnd) {
            // The control's window: a child of the container's window at the site's rectangle.
            CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
                     pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, parent, nullptr);
        } else {
            ::SetParent(m_hWnd, parent);
            MoveWindow(&pos);
            ShowWindow(SW_SHOW);
        }
        if (!m_hWnd) {
            site->OnInPlaceDeactivate();
            releaseInto(m_pInPlaceFrame);
            releaseInto(m_pInPlaceDoc);
            releaseInto(m_pInPlaceSite);
            return E_FAIL;
        }
        if (!m_bEnabled) EnableWindow(FALSE);
        m_bInPlaceActive = TRUE;
    }
    if (bUIActivate && !m_bUIActive && !(GetMiscStatus() & OLEMISC_NOUIACTIVATE)) {
        m_bUIActive = TRUE;
        m_pInPlaceSite->OnUIActivate();
        if (m_pInPlaceFrame) m_pInPlaceFrame->SetActiveObject(&m_xOleInPlaceActiveObject, nullptr);
        if (m_pInPlaceDoc) m_pInPlaceDoc->SetActiveObject(&m_xOleInPlaceActiveObject, nullptr);
        if (m_hWnd && GetFocus() != this) SetFocus();
    }
    return S_OK;
}

HRESULT COleControl::UIDeactivate() {
    if (!m_bUIActive) return S_OK;
    m_bUIActive = FALSE;
    if (m_pInPlaceFrame) m_pInPlaceFrame->SetActiveObject(nullptr, nullptr);
    if (m_pInPlaceDoc) m_pInPlaceDoc->SetActiveObject(nullptr, nullptr);
    if (m_pInPlaceSite) m_pInPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT COleControl::InPlaceDeactivate() {
    if (!m_bInPlaceActive) return S_OK;
    UIDeactivate();
    m_bInPlaceActive = FALSE;
    if (m_hWnd) DestroyWindow();
    if (m_pInPlaceSite) m_pInPlaceSite->OnInPlaceDeactivate();
    releaseInto(m_pInPlaceFrame);
    releaseInto(m_pInPlaceDoc);
    releaseInto(m_pInPlaceSite);
    return S_OK;
}

void COleControl::OnSetClientSite() {}

void COleControl::OnClose(DWORD dwSaveOption) {
    if (dwSaveOption == OLECLOSE_SAVEIFDIRTY && m_bModified && m_pClientSite) m_pClientSite->SaveObject();
    InPlaceDeactivate();
    if (m_pAdviseSink) m_pAdviseSink->OnClose();
}

void COleControl::OnSetObjectRects(LPCRECT, LPCRECT) {}

void COleControl::ReleaseSite() {
    releaseInto(m_pAmbientDispatch);
    releaseInto(m_pControlSite);
    releaseInto(m_pClientSite);
}

// ---- IOleObject ----------------------------------------------------------------------------------------
HRESULT COleControl::XOleObject::SetClientSite(IOleClientSite* pClientSite) {
    METHOD_PROLOGUE(COleControl, OleObject)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    if (pClientSite == pThis->m_pClientSite) return S_OK;
    if (!pClientSite) pThis->InPlaceDeactivate();
    if (pClientSite) pClientSite->AddRef();
    pThis->ReleaseSite();
    pThis->m_pClientSite = pClientSite;
    if (pClientSite) {
        pClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pThis->m_pAmbientDispatch));
        pClientSite->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&pThis->m_pControlSite));
    }
    pThis->OnSetClientSite();
    return S_OK;
}

HRESULT COleControl::XOleObject::GetClientSite(IOleClientSite** pp) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (!pp) return E_POINTER;
    *pp = pThis->m_pClientSite;
    if (*pp) (*pp)->AddRef();
    return S_OK;
}

HRESULT COleControl::XOleObject::SetHostNames(LPCOLESTR, LPCOLESTR) {
    return S_OK;
}

HRESULT COleControl::XOleObject::Close(DWORD dwSaveOption) {
    METHOD_PROLOGUE(COleControl, OleObject)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    pThis->InternalAddRef();
    pThis->OnClose(dwSaveOption);
    pThis->InternalRelease();
    return S_OK;
}

HRESULT COleControl::XOleObject::SetMoniker(DWORD, IMoniker*) {
    return E_NOTIMPL;
}
HRESULT COleControl::XOleObject::GetMoniker(DWORD, DWORD, IMoniker** pp) {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
}
HRESULT COleControl::XOleObject::InitFromData(IDataObject*, BOOL, DWORD) {
    return E_NOTIMPL;
}
HRESULT COleControl::XOleObject::GetClipboardData(DWORD, IDataObject** pp) {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::XOleObject::DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite*, LONG, HWND hwndParent,
                                        LPCRECT lprcPosRect) {
    METHOD_PROLOGUE(COleControl, OleObject)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    pThis->InternalAddRef();
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = pThis->OnDoVerb(iVerb, lpmsg, hwndParent, lprcPosRect);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    pThis->InternalRelease();
    return hr;
}

HRESULT COleControl::XOleObject::EnumVerbs(IEnumOLEVERB** pp) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto verbs = std::make_shared<const std::vector<std::pair<LONG, CString>>>(pThis->GetVerbs());
    if (verbs->empty()) return OLEOBJ_E_NOVERBS;
    *pp = new (std::nothrow) VerbEnum(verbs);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT COleControl::XOleObject::Update() {
    return S_OK;
}
HRESULT COleControl::XOleObject::IsUpToDate() {
    return S_OK;
}

HRESULT COleControl::XOleObject::GetUserClassID(CLSID* pClsid) {
    METHOD_PROLOGUE(COleControl, OleObject)
    return pThis->GetClassID(pClsid);
}

HRESULT COleControl::XOleObject::GetUserType(DWORD, LPOLESTR* psz) {
    METHOD_PROLOGUE(COleControl, OleObject)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    if (!psz) return E_POINTER;
    *psz = nullptr;
    CString name;
    if (!pThis->GetUserTypeNameID() ||
        !vodid::ui::findStringFrom(pThis->GetResourceInstance(), nullptr, pThis->GetUserTypeNameID(), name))
        return E_FAIL;
    const size_t bytes = (static_cast<size_t>(name.GetLength()) + 1) * sizeof(OLECHAR);
    *psz = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*psz) return E_OUTOFMEMORY;
    std::memcpy(*psz, name.GetString(), bytes);
    return S_OK;
}

HRESULT COleControl::XOleObject::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!psizel || psizel->cx < 0 || psizel->cy < 0) return E_INVALIDARG;
    if (!pThis->OnSetExtent(psizel)) return E_FAIL;
    if (psizel->cx != pThis->m_extent.cx || psizel->cy != pThis->m_extent.cy) pThis->SetModifiedFlag();
    pThis->m_extent = *psizel;
    return S_OK;
}

HRESULT COleControl::XOleObject::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!psizel) return E_POINTER;
    *psizel = pThis->m_extent;
    return S_OK;
}

HRESULT COleControl::XOleObject::Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (!pAdvSink || !pdwConnection) return E_INVALIDARG;
    pAdvSink->AddRef();
    releaseInto(pThis->m_pAdviseSink);
    pThis->m_pAdviseSink = pAdvSink;
    *pdwConnection = 1;
    return S_OK;
}

HRESULT COleControl::XOleObject::Unadvise(DWORD dwConnection) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (dwConnection != 1 || !pThis->m_pAdviseSink) return OLE_E_NOCONNECTION;
    releaseInto(pThis->m_pAdviseSink);
    return S_OK;
}

HRESULT COleControl::XOleObject::EnumAdvise(IEnumSTATDATA** pp) {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::XOleObject::GetMiscStatus(DWORD, DWORD* pdwStatus) {
    METHOD_PROLOGUE(COleControl, OleObject)
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = pThis->GetMiscStatus();
    return S_OK;
}

HRESULT COleControl::XOleObject::SetColorScheme(LOGPALETTE*) {
    return E_NOTIMPL;
}

// ---- IOleInPlaceObject / IOleInPlaceActiveObject -------------------------------------------------------
HRESULT COleControl::XOleInPlaceObject::GetWindow(HWND* phwnd) {
    METHOD_PROLOGUE(COleControl, OleInPlaceObject)
    if (!phwnd) return E_POINTER;
    *phwnd = pThis->m_hWnd;
    return pThis->m_hWnd ? S_OK : E_FAIL;
}
HRESULT COleControl::XOleInPlaceObject::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}
HRESULT COleControl::XOleInPlaceObject::InPlaceDeactivate() {
    METHOD_PROLOGUE(COleControl, OleInPlaceObject)
    return pThis->InPlaceDeactivate();
}
HRESULT COleControl::XOleInPlaceObject::UIDeactivate() {
    METHOD_PROLOGUE(COleControl, OleInPlaceObject)
    return pThis->UIDeactivate();
}
HRESULT COleControl::XOleInPlaceObject::SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) {
    METHOD_PROLOGUE(COleControl, OleInPlaceObject)
    if (!lprcPosRect) return E_INVALIDARG;
    pThis->m_rcPos = *lprcPosRect;
    if (pThis->m_hWnd) pThis->MoveWindow(lprcPosRect);
    pThis->OnSetObjectRects(lprcPosRect, lprcClipRect);
    return S_OK;
}
HRESULT COleControl::XOleInPlaceObject::ReactivateAndUndo() {
    return E_NOTIMPL;
}

HRESULT COleControl::XOleInPlaceActiveObject::GetWindow(HWND* phwnd) {
    METHOD_PROLOGUE(COleControl, OleInPlaceActiveObject)
    if (!phwnd) return E_POINTER;
    *phwnd = pThis->m_hWnd;
    return pThis->m_hWnd ? S_OK : E_FAIL;
}
HRESULT COleControl::XOleInPlaceActiveObject::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}
HRESULT COleControl::XOleInPlaceActiveObject::TranslateAccelerator(LPMSG lpmsg) {
    METHOD_PROLOGUE(COleControl, OleInPlaceActiveObject)
    if (!lpmsg) return E_INVALIDARG;
    if (pThis->PreTranslateMessage(lpmsg)) return S_OK;
    // What the control leaves goes to the site, then back to the container's own handling.
    if (pThis->m_pControlSite &&
        pThis->m_pControlSite->TranslateAccelerator(lpmsg, pThis->ShiftState()) == S_OK)
        return S_OK;
    return S_FALSE;
}
HRESULT COleControl::XOleInPlaceActiveObject::OnFrameWindowActivate(BOOL) {
    return S_OK;
}
HRESULT COleControl::XOleInPlaceActiveObject::OnDocWindowActivate(BOOL) {
    return S_OK;
}
HRESULT COleControl::XOleInPlaceActiveObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;
}
HRESULT COleControl::XOleInPlaceActiveObject::EnableModeless(BOOL) {
    return S_OK;
}

// ---- IOleControl ---------------------------------------------------------------------------------------
HRESULT COleControl::XOleControl::GetControlInfo(CONTROLINFO* pCI) {
    if (!pCI) return E_POINTER;
    *pCI = CONTROLINFO{sizeof(CONTROLINFO), nullptr, 0, 0};
    return S_OK;
}
HRESULT COleControl::XOleControl::OnMnemonic(MSG*) {
    return S_OK;
}
HRESULT COleControl::XOleControl::OnAmbientPropertyChange(DISPID dispID) {
    METHOD_PROLOGUE(COleControl, OleControl)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    pThis->InternalAddRef();
    try {
        pThis->OnAmbientPropertyChange(dispID);
    } catch (...) {
    }
    pThis->InternalRelease();
    return S_OK;
}
HRESULT COleControl::XOleControl::FreezeEvents(BOOL bFreeze) {
    METHOD_PROLOGUE(COleControl, OleControl)
    if (bFreeze)
        ++pThis->m_nFreezeEvents;
    else if (pThis->m_nFreezeEvents > 0)
        --pThis->m_nFreezeEvents;
    return S_OK;
}

// ---- IViewObject2 --------------------------------------------------------------------------------------
HRESULT COleControl::XViewObject::Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw,
                                       LPCRECTL lprcBounds, LPCRECTL, BOOL (*)(ULONG_PTR), ULONG_PTR) {
    METHOD_PROLOGUE(COleControl, ViewObject)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!hdcDraw || !lprcBounds) return E_INVALIDARG;
    CDC* dc = CDC::FromHandle(hdcDraw);
    if (!dc) return E_INVALIDARG;
    const CRect bounds(lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom);
    try {
        if (dc->GetDeviceCaps(TECHNOLOGY) == DT_METAFILE)
            pThis->OnDrawMetafile(dc, bounds);
        else
            pThis->OnDraw(dc, bounds, bounds);
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}
HRESULT COleControl::XViewObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** pp) {
    if (pp) *pp = nullptr;
    return S_FALSE; // no particular colours
}
HRESULT COleControl::XViewObject::Freeze(DWORD, LONG, void*, DWORD* p) {
    if (p) *p = 0;
    return E_NOTIMPL;
}
HRESULT COleControl::XViewObject::Unfreeze(DWORD) {
    return E_NOTIMPL;
}
HRESULT COleControl::XViewObject::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) {
    METHOD_PROLOGUE(COleControl, ViewObject)
    if (pAdvSink) pAdvSink->AddRef();
    releaseInto(pThis->m_pViewAdviseSink);
    pThis->m_pViewAdviseSink = pAdvSink;
    pThis->m_dwViewAdviseAspects = aspects;
    pThis->m_dwViewAdviseFlags = advf;
    return S_OK;
}
HRESULT COleControl::XViewObject::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) {
    METHOD_PROLOGUE(COleControl, ViewObject)
    if (pAspects) *pAspects = pThis->m_dwViewAdviseAspects;
    if (pAdvf) *pAdvf = pThis->m_dwViewAdviseFlags;
    if (ppAdvSink) {
        *ppAdvSink = pThis->m_pViewAdviseSink;
        if (*ppAdvSink) (*ppAdvSink)->AddRef();
    }
    return S_OK;
}
HRESULT COleControl::XViewObject::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel) {
    METHOD_PROLOGUE(COleControl, ViewObject)
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!lpsizel) return E_POINTER;
    *lpsizel = pThis->m_extent;
    return S_OK;
}

// ---- IPersistStreamInit --------------------------------------------------------------------------------
HRESULT COleControl::XPersistStreamInit::GetClassID(CLSID* pClassID) {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    return pThis->GetClassID(pClassID);
}
HRESULT COleControl::XPersistStreamInit::IsDirty() {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    return pThis->m_bModified ? S_OK : S_FALSE;
}
HRESULT COleControl::XPersistStreamInit::Load(IStream* pStm) {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    return pThis->LoadFromStream(pStm);
}
HRESULT COleControl::XPersistStreamInit::Save(IStream* pStm, BOOL fClearDirty) {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    HRESULT hr = pThis->SaveToStream(pStm);
    if (SUCCEEDED(hr) && fClearDirty) pThis->SetModifiedFlag(FALSE);
    return hr;
}
HRESULT COleControl::XPersistStreamInit::GetSizeMax(ULARGE_INTEGER* pcbSize) {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    if (!pcbSize) return E_POINTER;
    CComPtr<IStream> probe;
    HRESULT hr = vodid::CreateMemoryStream(&probe);
    if (FAILED(hr)) return hr;
    hr = pThis->SaveToStream(probe);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER zero{};
    return probe->Seek(zero, STREAM_SEEK_CUR, pcbSize);
}
HRESULT COleControl::XPersistStreamInit::InitNew() {
    METHOD_PROLOGUE(COleControl, PersistStreamInit)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    HRESULT hr = guardedExchange(pThis, false, [&] { pThis->OnResetState(); });
    pThis->m_bInitialized = TRUE;
    pThis->SetModifiedFlag(FALSE);
    return hr;
}

// ---- IPersistStorage -----------------------------------------------------------------------------------
namespace {
constexpr const char16_t* kContentsStream = u"Contents";
}

HRESULT COleControl::XPersistStorage::GetClassID(CLSID* pClassID) {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    return pThis->GetClassID(pClassID);
}
HRESULT COleControl::XPersistStorage::IsDirty() {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    return pThis->m_bModified ? S_OK : S_FALSE;
}
HRESULT COleControl::XPersistStorage::InitNew(IStorage* pStg) {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    if (!pStg) return E_POINTER;
    return pThis->m_xPersistStreamInit.InitNew();
}
HRESULT COleControl::XPersistStorage::Load(IStorage* pStg) {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    if (!pStg) return E_POINTER;
    CComPtr<IStream> stream;
    HRESULT hr = pStg->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) {
        pThis->m_xPersistStreamInit.InitNew(); // the defaults, as a failed load of a stream leaves them
        return hr;
    }
    return pThis->LoadFromStream(stream);
}
HRESULT COleControl::XPersistStorage::Save(IStorage* pStgSave, BOOL) {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    if (!pStgSave) return E_POINTER;
    CLSID clsid{};
    if (SUCCEEDED(pThis->GetClassID(&clsid))) WriteClassStg(pStgSave, clsid);
    CComPtr<IStream> stream;
    HRESULT hr = pStgSave->CreateStream(kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        0, 0, &stream);
    if (FAILED(hr)) return hr;
    return pThis->SaveToStream(stream);
}
HRESULT COleControl::XPersistStorage::SaveCompleted(IStorage*) {
    METHOD_PROLOGUE(COleControl, PersistStorage)
    pThis->SetModifiedFlag(FALSE);
    return S_OK;
}
HRESULT COleControl::XPersistStorage::HandsOffStorage() {
    return S_OK;
}

// ---- IPersistPropertyBag -------------------------------------------------------------------------------
HRESULT COleControl::XPersistPropertyBag::GetClassID(CLSID* pClassID) {
    METHOD_PROLOGUE(COleControl, PersistPropertyBag)
    return pThis->GetClassID(pClassID);
}
HRESULT COleControl::XPersistPropertyBag::InitNew() {
    METHOD_PROLOGUE(COleControl, PersistPropertyBag)
    return pThis->m_xPersistStreamInit.InitNew();
}
HRESULT COleControl::XPersistPropertyBag::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
    METHOD_PROLOGUE(COleControl, PersistPropertyBag)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    return pThis->LoadFromBag(pPropBag, pErrorLog);
}
HRESULT COleControl::XPersistPropertyBag::Save(IPropertyBag* pPropBag, BOOL fClearDirty,
                                               BOOL fSaveAllProperties) {
    METHOD_PROLOGUE(COleControl, PersistPropertyBag)
    AFX_MANAGE_STATE(pThis->GetControlModuleState());
    HRESULT hr = pThis->SaveToBag(pPropBag, fSaveAllProperties);
    if (SUCCEEDED(hr) && fClearDirty) pThis->SetModifiedFlag(FALSE);
    return hr;
}

// ---- ISpecifyPropertyPages -----------------------------------------------------------------------------
HRESULT COleControl::XSpecifyPropertyPages::GetPages(CAUUID* pPages) {
    METHOD_PROLOGUE(COleControl, SpecifyPropertyPages)
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    ULONG n = 0;
    LPCLSID ids = pThis->GetPropPageIDs(n);
    if (!ids || n == 0) return S_OK;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(n * sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    std::memcpy(pPages->pElems, ids, n * sizeof(GUID));
    pPages->cElems = n;
    return S_OK;
}

// ---- connection points and class information -----------------------------------------------------------
IUnknown* COleControl::ConnectionPoint::cp_container() {
    return &m_control.m_xConnPtContainer;
}

const IID& COleControl::ConnectionPoint::cp_iid() {
    return m_iid ? *m_iid : IID_NULL;
}

HRESULT COleControl::XConnPtContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    METHOD_PROLOGUE(COleControl, ConnPtContainer)
    std::vector<IConnectionPoint*> points;
    if (pThis->m_piidEvents) points.push_back(&pThis->m_eventPoint.m_part);
    points.push_back(&pThis->m_propNotifyPoint.m_part);
    return vodid::com::CreateConnectionPointEnumerator(points, ppEnum);
}

HRESULT COleControl::XConnPtContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    METHOD_PROLOGUE(COleControl, ConnPtContainer)
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (pThis->m_piidEvents && IsEqualIID(riid, *pThis->m_piidEvents))
        *ppCP = &pThis->m_eventPoint.m_part;
    else if (IsEqualIID(riid, IID_IPropertyNotifySink))
        *ppCP = &pThis->m_propNotifyPoint.m_part;
    else
        return CONNECT_E_NOCONNECTION;
    (*ppCP)->AddRef();
    return S_OK;
}

HRESULT COleControl::XProvideClassInfo::GetClassInfo(ITypeInfo** ppTI) {
    METHOD_PROLOGUE(COleControl, ProvideClassInfo)
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    CLSID clsid{};
    HRESULT hr = pThis->GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    CComPtr<ITypeLib> lib;
    hr = pThis->GetTypeLib(0, &lib);
    if (FAILED(hr)) return hr;
    return lib->GetTypeInfoOfGuid(clsid, ppTI);
}

HRESULT COleControl::XProvideClassInfo::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    METHOD_PROLOGUE(COleControl, ProvideClassInfo)
    if (!pGUID) return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !pThis->m_piidEvents) return E_INVALIDARG;
    *pGUID = *pThis->m_piidEvents;
    return S_OK;
}

// ---- font notification ---------------------------------------------------------------------------------
HRESULT COleControl::XFontNotification::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyNotifySink)) {
        *ppv = static_cast<IPropertyNotifySink*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT COleControl::XFontNotification::OnChanged(DISPID) {
    if (m_pOuter) m_pOuter->OnFontChanged();
    return S_OK;
}

HRESULT COleControl::XFontNotification::OnRequestEdit(DISPID) {
    return S_OK;
}

// ---- the module object ---------------------------------------------------------------------------------
BOOL COleControlModule::InitInstance() {
    return CWinApp::InitInstance();
}

int COleControlModule::ExitInstance() {
    return CWinApp::ExitInstance();
}
