// The ActiveX-control framework: `COleControl`, a window (CWnd) and an automation object (its dispatch
// map) that a container embeds through the OLE interfaces: IOleObject (site, verbs, misc status, extent),
// in-place activation (the control's window is created as a child of the container's window, at the
// site's rectangle), IOleInPlaceActiveObject (TranslateAccelerator -> PreTranslateMessage), IOleControl
// (ambient changes), IViewObject2 (drawing into a container's DC), IPersistStreamInit / IPersistStorage /
// IPersistPropertyBag over one DoPropExchange, ISpecifyPropertyPages, IConnectionPointContainer (the
// event interface and IPropertyNotifySink) and IProvideClassInfo2 (the event interface's IID).
// `COleControlModule` is the module object of a control library.
//
//   class CMyCtrl : public COleControl {
//       DECLARE_DYNCREATE(CMyCtrl)
//   public:
//       CMyCtrl() { InitializeIIDs(&IID_DMy, &IID_DMyEvents); }
//       void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid) override;
//       void DoPropExchange(CPropExchange* pPX) override;
//       void FireChanged(LPCTSTR what) { FireEvent(1, EVENT_PARAM(VTS_BSTR), what); }
//       BEGIN_OLEFACTORY(CMyCtrl)
//       END_OLEFACTORY(CMyCtrl)
//       DECLARE_OLETYPELIB(CMyCtrl)
//       DECLARE_PROPPAGEIDS(CMyCtrl)
//       DECLARE_OLECTLTYPE(CMyCtrl)
//       DECLARE_MESSAGE_MAP()
//       DECLARE_DISPATCH_MAP()
//       DECLARE_EVENT_MAP()
//   };
//   IMPLEMENT_OLECREATE_EX(CMyCtrl, "MY.MyCtrl", 0x..., 0x..., ...)
//   IMPLEMENT_OLECTLTYPE(CMyCtrl, IDS_MY, OLEMISC_ACTIVATEWHENVISIBLE | ...)
//   BEGIN_EVENT_MAP(CMyCtrl, COleControl)
//       EVENT_CUSTOM("Changed", FireChanged, VTS_BSTR)
//       EVENT_STOCK_CLICK()
//   END_EVENT_MAP()
//   BOOL CMyCtrl::CMyCtrlFactory::UpdateRegistry(BOOL bRegister) {
//       if (bRegister)
//           return AfxOleRegisterControlClass(AfxGetInstanceHandle(), m_clsid, m_lpszProgID, IDS_MY, IDB_MY,
//                                             afxRegInsertable | afxRegApartmentThreading, dwMyOleMisc,
//                                             _tlid, _wVerMajor, _wVerMinor);
//       return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
//   }
//
// Persistence: every form runs DoPropExchange (the stream and storage forms through Serialize with an
// archive). A DoPropExchange that finds its data unreadable throws CArchiveException
// (AfxThrowArchiveException); the persistence entry then resets the control to its defaults
// (OnResetState) and answers the exception's HRESULT.
#pragma once

#include <cstdarg>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/com/class_info.h"
#include "platform/com/connection_point.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/ole_object_factory.h"
#include "platform/ui/app.h"
#include "platform/ui/color_translate.h"
#include "platform/ui/font_holder.h"
#include "platform/ui/prop_exchange.h"
#include "platform/ui/wnd.h"

class CDC;
class COleControl;

// ---- event maps
// ---------------------------------------------------------------------------------------------
namespace vodid::ui {
struct EventMapEntry {
    const char* name;
    DISPID dispid;         // DISPID_UNKNOWN: the entry's position (1-based) in its map
    const char* vtsParams; // the parameter types (VTS_ strings)
};
struct EventMap {
    const EventMap* (*base)();
    const EventMapEntry* entries;
    size_t count;
};
// The parameters of one OLE verb handler (ON_OLEVERB entries of the message map).
struct OleVerbCall {
    LPMSG msg;
    HWND hwndParent;
    LPCRECT rect;
};
// The message id of ON_OLEVERB / ON_STDOLEVERB entries (never sent as a message).
constexpr UINT kOleVerbEntry = 0xBB00;
constexpr UINT kStdOleVerbEntry = 0xBB01;
} // namespace vodid::ui

// The argument list of FireEvent: the parameter types as VTS_ strings, then the values (VTS_BSTR as
// LPCTSTR, VTS_I2 as short, VTS_I4 as LONG, VTS_BOOL as BOOL, VTS_R4 as float, VTS_R8 as double,
// VTS_DISPATCH as LPDISPATCH, VTS_VARIANT as const VARIANT*, VTS_PI2 as short*, VTS_PBOOL as BOOL*,
// VTS_COLOR as OLE_COLOR).
#define EVENT_PARAM(vtsParams) reinterpret_cast<const BYTE*>(vtsParams)

#define DECLARE_EVENT_MAP()                                                                                  \
public:                                                                                                      \
    static const ::vodid::ui::EventMap* GetThisEventMap();                                                   \
    const ::vodid::ui::EventMap* GetEventMap() const override {                                              \
        return GetThisEventMap();                                                                            \
    }

#define BEGIN_EVENT_MAP(theClass, baseClass)                                                                 \
    const ::vodid::ui::EventMap* theClass::GetThisEventMap() {                                               \
        using VodidEventBase = baseClass;                                                                    \
        static const ::vodid::ui::EventMapEntry entries[] = {

#define END_EVENT_MAP()                                                                                      \
    { nullptr, 0, nullptr }                                                                                  \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::vodid::ui::EventMap map{&VodidEventBase::GetThisEventMap, entries,                        \
                                           std::size(entries) - 1};                                          \
    return &map;                                                                                             \
    }

#define EVENT_CUSTOM(pszName, pfnFire, vtsParams) {pszName, DISPID_UNKNOWN, vtsParams},
#define EVENT_CUSTOM_ID(pszName, dispid, pfnFire, vtsParams) {pszName, dispid, vtsParams},
#define EVENT_STOCK_CLICK() {"Click", DISPID_CLICK, VTS_NONE},
#define EVENT_STOCK_DBLCLICK() {"DblClick", DISPID_DBLCLICK, VTS_NONE},
#define EVENT_STOCK_KEYDOWN() {"KeyDown", DISPID_KEYDOWN, VTS_PI2 VTS_I2},
#define EVENT_STOCK_KEYUP() {"KeyUp", DISPID_KEYUP, VTS_PI2 VTS_I2},
#define EVENT_STOCK_KEYPRESS() {"KeyPress", DISPID_KEYPRESS, VTS_PI2},
#define EVENT_STOCK_MOUSEDOWN()                                                                              \
    {"MouseDown", DISPID_MOUSEDOWN, VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS},
#define EVENT_STOCK_MOUSEUP() {"MouseUp", DISPID_MOUSEUP, VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS},
#define EVENT_STOCK_MOUSEMOVE()                                                                              \
    {"MouseMove", DISPID_MOUSEMOVE, VTS_I2 VTS_I2 VTS_XPOS_PIXELS VTS_YPOS_PIXELS},
#define EVENT_STOCK_ERROREVENT()                                                                             \
    {"Error", DISPID_ERROREVENT, VTS_I2 VTS_PBSTR VTS_SCODE VTS_BSTR VTS_BSTR VTS_I4 VTS_PBOOL},

// ---- OLE verbs (entries of the control's message map) ----------------------------------------------------
// BOOL fn(LPMSG, HWND hWndParent, LPCRECT) for the verb named by string idsVerbName; the control's own
// verbs are numbered 0, 1, 2 ... in the order of the entries (the derived class's first).
#define ON_OLEVERB(idsVerbName, memberFxn)                                                                   \
    {::vodid::ui::kOleVerbEntry, 0, static_cast<UINT>(idsVerbName), static_cast<UINT>(idsVerbName),          \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                                             \
         auto* c = reinterpret_cast<::vodid::ui::OleVerbCall*>(lp);                                          \
         return static_cast<ThisClass*>(w)->memberFxn(c->msg, c->hwndParent, c->rect);                       \
     }},
// The handler of a standard (negative) verb.
#define ON_STDOLEVERB(iVerb, memberFxn)                                                                      \
    {::vodid::ui::kStdOleVerbEntry, 0, static_cast<UINT>(iVerb), static_cast<UINT>(iVerb),                   \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                                             \
         auto* c = reinterpret_cast<::vodid::ui::OleVerbCall*>(lp);                                          \
         return static_cast<ThisClass*>(w)->memberFxn(c->msg, c->hwndParent, c->rect);                       \
     }},
// Verb names of the framework's string table.
constexpr UINT AFX_IDS_VERB_EDIT = 0xF100;
constexpr UINT AFX_IDS_VERB_PROPERTIES = 0xF101;

// ---- stock properties and methods (dispatch-map entries) --------------------------------------------------
#define DISP_STOCKPROP_BACKCOLOR()                                                                           \
    DISP_PROPERTY_EX_ID(COleControl, "BackColor", DISPID_BACKCOLOR, GetBackColor, SetBackColor, VT_COLOR)
#define DISP_STOCKPROP_FORECOLOR()                                                                           \
    DISP_PROPERTY_EX_ID(COleControl, "ForeColor", DISPID_FORECOLOR, GetForeColor, SetForeColor, VT_COLOR)
#define DISP_STOCKPROP_FONT() DISP_PROPERTY_EX_ID(COleControl, "Font", DISPID_FONT, GetFont, SetFont, VT_FONT)
#define DISP_STOCKPROP_APPEARANCE()                                                                          \
    DISP_PROPERTY_EX_ID(COleControl, "Appearance", DISPID_APPEARANCE, GetAppearance, SetAppearance, VT_I2)
#define DISP_STOCKPROP_BORDERSTYLE()                                                                         \
    DISP_PROPERTY_EX_ID(COleControl, "BorderStyle", DISPID_BORDERSTYLE, GetBorderStyle, SetBorderStyle, VT_I2)
#define DISP_STOCKPROP_ENABLED()                                                                             \
    DISP_PROPERTY_EX_ID(COleControl, "Enabled", DISPID_ENABLED, GetEnabled, SetEnabled, VT_BOOL)
#define DISP_STOCKPROP_HWND()                                                                                \
    DISP_PROPERTY_EX_ID(COleControl, "hWnd", DISPID_HWND, GetHwnd, SetNotSupported, VT_HANDLE)
#define DISP_STOCKPROP_CAPTION()                                                                             \
    DISP_PROPERTY_EX_ID(COleControl, "Caption", DISPID_CAPTION, GetText, SetText, VT_BSTR)
#define DISP_STOCKPROP_TEXT() DISP_PROPERTY_EX_ID(COleControl, "Text", DISPID_TEXT, GetText, SetText, VT_BSTR)
#define DISP_STOCKFUNC_REFRESH()                                                                             \
    DISP_FUNCTION_ID(COleControl, "Refresh", DISPID_REFRESH, Refresh, VT_EMPTY, VTS_NONE)
#define DISP_STOCKFUNC_DOCLICK()                                                                             \
    DISP_FUNCTION_ID(COleControl, "DoClick", DISPID_DOCLICK, DoClick, VT_EMPTY, VTS_NONE)

// ---- class factory, type library, user type, property pages -------------------------------------------
// The control's nested factory class and static factory (name##Factory), its CLSID (guid) and GetClassID.
#define BEGIN_OLEFACTORY(class_name)                                                                         \
protected:                                                                                                   \
    class class_name##Factory : public COleObjectFactory {                                                   \
    public:                                                                                                  \
        class_name##Factory(REFCLSID clsid, const CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,         \
                            LPCTSTR lpszProgID)                                                              \
            : COleObjectFactory(clsid, pRuntimeClass, bMultiInstance, lpszProgID) {}

#define END_OLEFACTORY(class_name)                                                                           \
    BOOL UpdateRegistry(BOOL bRegister) override;                                                            \
    }                                                                                                        \
    ;                                                                                                        \
    friend class class_name##Factory;                                                                        \
                                                                                                             \
public:                                                                                                      \
    static class_name##Factory factory;                                                                      \
    static const GUID guid;                                                                                  \
    HRESULT GetClassID(LPCLSID pclsid) override;

#define DECLARE_OLECREATE_EX(class_name) BEGIN_OLEFACTORY(class_name) END_OLEFACTORY(class_name)

#define IMPLEMENT_OLECREATE_EX(class_name, external_name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)         \
    const GUID class_name::guid = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                             \
    class_name::class_name##Factory class_name::factory(class_name::guid, RUNTIME_CLASS(class_name), FALSE,  \
                                                        u##external_name);                                   \
    HRESULT class_name::GetClassID(LPCLSID pclsid) {                                                         \
        if (!pclsid) return E_POINTER;                                                                       \
        *pclsid = guid;                                                                                      \
        return S_OK;                                                                                         \
    }

// The type library the control's type information comes from (registered, looked up by version).
#define DECLARE_OLETYPELIB(class_name)                                                                       \
public:                                                                                                      \
    UINT GetTypeInfoCount() override;                                                                        \
    HRESULT GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib) override;

#define IMPLEMENT_OLETYPELIB(class_name, tlid, wVerMajor, wVerMinor)                                         \
    UINT class_name::GetTypeInfoCount() {                                                                    \
        return 1;                                                                                            \
    }                                                                                                        \
    HRESULT class_name::GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib) {                                        \
        return LoadRegTypeLib(tlid, wVerMajor, wVerMinor, lcid, ppTypeLib);                                  \
    }

#define DECLARE_OLECTLTYPE(class_name)                                                                       \
public:                                                                                                      \
    UINT GetUserTypeNameID() override;                                                                       \
    DWORD GetMiscStatus() override;                                                                          \
    HINSTANCE GetResourceInstance() override;

#define IMPLEMENT_OLECTLTYPE(class_name, idsUserTypeName, dwOleMisc)                                         \
    UINT class_name::GetUserTypeNameID() {                                                                   \
        return idsUserTypeName;                                                                              \
    }                                                                                                        \
    DWORD class_name::GetMiscStatus() {                                                                      \
        return dwOleMisc;                                                                                    \
    }                                                                                                        \
    HINSTANCE class_name::GetResourceInstance() {                                                            \
        return ::vodid::ui::this_binary_instance();                                                          \
    }

#define DECLARE_PROPPAGEIDS(class_name)                                                                      \
public:                                                                                                      \
    LPCLSID GetPropPageIDs(ULONG& cPropPages) override;

#define BEGIN_PROPPAGEIDS(class_name, count)                                                                 \
    LPCLSID class_name::GetPropPageIDs(ULONG& cPropPages) {                                                  \
        static const CLSID pages[count] = {
#define PROPPAGEID(clsid) clsid,
#define END_PROPPAGEIDS(class_name)                                                                          \
    }                                                                                                        \
    ;                                                                                                        \
    cPropPages = static_cast<ULONG>(std::size(pages));                                                       \
    return const_cast<LPCLSID>(pages);                                                                       \
    }

// ---- registration of a control class --------------------------------------------------------------------
enum { afxRegDefault = 0, afxRegInsertable = 1, afxRegApartmentThreading = 2, afxRegFreeThreading = 4 };

namespace vodid::ui {
// The file of the binary an instance handle stands for.
std::u16string instance_path(HINSTANCE hInstance);
BOOL register_control_class(HINSTANCE hInstance, REFCLSID clsid, LPCTSTR pszProgID, UINT idTypeName,
                            UINT idBitmap, int nRegFlags, DWORD dwMiscStatus, REFGUID tlid, WORD wVerMajor,
                            WORD wVerMinor);
} // namespace vodid::ui

// Writes the class's registry entries: CLSID\{clsid} = type name (string idTypeName of the module's
// table), with InprocServer32 = the module's file (ThreadingModel Apartment with afxRegApartmentThreading,
// Free with afxRegFreeThreading), ProgID, Control, Insertable (afxRegInsertable; also under the ProgID),
// MiscStatus = "0" with MiscStatus\1 = dwMiscStatus in decimal, ToolboxBitmap32 = "<file>, <idBitmap>",
// TypeLib = {tlid}, Version = "major.minor"; and <ProgID> = type name with CLSID and Insertable.
// hInstance null: the calling binary. AfxOleUnregisterClass removes them again (and a CLSID key left
// empty by that).
VODID_PER_BINARY inline BOOL AfxOleRegisterControlClass(HINSTANCE hInstance, REFCLSID clsid,
                                                        LPCTSTR pszProgID, UINT idTypeName, UINT idBitmap,
                                                        int nRegFlags, DWORD dwMiscStatus, REFGUID tlid,
                                                        WORD wVerMajor, WORD wVerMinor) {
    return vodid::ui::register_control_class(hInstance ? hInstance : vodid::ui::this_binary_instance(), clsid,
                                             pszProgID, idTypeName, idBitmap, nRegFlags, dwMiscStatus, tlid,
                                             wVerMajor, wVerMinor);
}

// ---- the control ------------------------------------------------------------------------------------------
class COleControl : public CWnd {
    DECLARE_DYNAMIC(COleControl)

public:
    COleControl();
    ~COleControl() override;

    // The primary dispatch interface (answered by the dispatch map) and the event interface.
    void InitializeIIDs(const IID* piidPrimary, const IID* piidEvents);
    // The initial size in pixels (the extent until the container sets one).
    void SetInitialSize(int cx, int cy);

    // ---- identity and type ----------------------------------------------------------------------------
    virtual HRESULT GetClassID(LPCLSID pclsid) = 0;
    virtual UINT GetUserTypeNameID() { return 0; }
    virtual DWORD GetMiscStatus() { return 0; }
    // The binary whose resources the control's texts come from (IMPLEMENT_OLECTLTYPE: the control's own);
    // the control's window messages and OLE calls run under that module's state.
    virtual HINSTANCE GetResourceInstance() { return AfxGetResourceHandle(); }
    AFX_MODULE_STATE* GetControlModuleState();
    virtual const vodid::ui::EventMap* GetEventMap() const { return GetThisEventMap(); }
    static const vodid::ui::EventMap* GetThisEventMap();
    BOOL GetDispatchIID(IID* pIID) override;

    // ---- state ------------------------------------------------------------------------------------------
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
    BOOL IsModified() const { return m_bModified; }
    // Repaints the control: its window when it has one, else the container through the view's advise
    // sink.
    void InvalidateControl(LPCRECT lpRect = nullptr, BOOL bErase = TRUE);
    // Repaints at once (stock method Refresh).
    void Refresh();
    BOOL IsInPlaceActive() const { return m_bInPlaceActive; }
    BOOL IsUIActive() const { return m_bUIActive; }
    // Tells the container that a bound property changed / asks whether it may change
    // (IPropertyNotifySink; DISPID_UNKNOWN: all of them).
    void BoundPropertyChanged(DISPID dispid);
    BOOL BoundPropertyRequestEdit(DISPID dispid);
    // Brackets a modal dialog of the control: the container's frame is made modeless meanwhile.
    void PreModalDialog(HWND hWndParent = nullptr);
    void PostModalDialog(HWND hWndParent = nullptr);
    LPOLECLIENTSITE GetClientSite() const { return m_pClientSite; }

    // ---- extent -----------------------------------------------------------------------------------------
    // The control's size in pixels (96 per inch on the extent's HIMETRIC).
    BOOL GetControlSize(int* pcx, int* pcy);
    BOOL SetControlSize(int cx, int cy);
    // A new extent (HIMETRIC) from the container; FALSE refuses it.
    virtual BOOL OnSetExtent(LPSIZEL lpSizeL);
    // The window's rectangle in the container, as the site gave it.
    BOOL GetRectInContainer(LPRECT lpRect);

    // ---- drawing ------------------------------------------------------------------------------------------
    virtual void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    // Drawing into a metafile (IViewObject::Draw on a metafile DC); the default calls OnDraw.
    virtual void OnDrawMetafile(CDC* pDC, const CRect& rcBounds);

    // ---- persistence ----------------------------------------------------------------------------------
    // The exchange of every form; the default exchanges the extent and the stock properties.
    virtual void DoPropExchange(CPropExchange* pPX);
    // Defaults of a new control: the default runs DoPropExchange with the reset form.
    virtual void OnResetState();
    // The binary form: the default runs DoPropExchange with the archive form.
    virtual void Serialize(CArchive& ar);
    // The version exchange of DoPropExchange ("_Version" in bags).
    BOOL ExchangeVersion(CPropExchange* pPX, DWORD dwVersionDefault, BOOL bConvert = TRUE);
    BOOL ExchangeExtent(CPropExchange* pPX);
    void ExchangeStockProps(CPropExchange* pPX);
    void ResetStockProps();
    void ResetVersion(DWORD dwVersionDefault) { m_dwVersionLoaded = dwVersionDefault; }
    DWORD GetVersionLoaded() const { return m_dwVersionLoaded; }

    // ---- ambient properties ---------------------------------------------------------------------------
    // Reads an ambient property of the container (through the client site's IDispatch), converted to
    // vtProp (VT_BOOL into BOOL, VT_I2 short, VT_I4 / VT_COLOR LONG, VT_BSTR CString, VT_DISPATCH
    // LPDISPATCH with a reference); FALSE without a site or a property.
    BOOL GetAmbientProperty(DISPID dispid, VARTYPE vtProp, void* pvProp);
    BOOL AmbientUserMode();       // TRUE when the container does not say
    LCID AmbientLocaleID();       // 0 when the container does not say
    OLE_COLOR AmbientBackColor(); // COLOR_WINDOW's index when the container does not say
    OLE_COLOR AmbientForeColor(); // COLOR_WINDOWTEXT's index when the container does not say
    CString AmbientDisplayName();
    LPFONTDISP AmbientFont(); // with a reference, or null
    BOOL AmbientUIDead();
    BOOL AmbientShowHatching();
    BOOL AmbientShowGrabHandles();
    // An ambient property changed (DISPID_UNKNOWN: several). The default does nothing.
    virtual void OnAmbientPropertyChange(DISPID dispid);

    // ---- stock properties -----------------------------------------------------------------------------
    OLE_COLOR GetBackColor();
    void SetBackColor(OLE_COLOR clr);
    OLE_COLOR GetForeColor();
    void SetForeColor(OLE_COLOR clr);
    LPFONTDISP GetFont(); // with a reference for the caller
    void SetFont(LPFONTDISP pFontDisp);
    CFontHolder& InternalGetFont() { return m_font; }
    // Selects the stock font into pDC; answers the previous font's handle.
    CFont* SelectStockFont(CDC* pDC);
    short GetAppearance();
    void SetAppearance(short sAppearance);
    short GetBorderStyle();
    void SetBorderStyle(short sBorderStyle);
    BOOL GetEnabled();
    void SetEnabled(BOOL bEnabled);
    OLE_HANDLE GetHwnd();
    BSTR GetText();
    void SetText(LPCTSTR pszText);
    const CString& InternalGetText() const { return m_strText; }
    // OLE_COLOR to COLORREF (black when it does not translate).
    COLORREF TranslateColor(OLE_COLOR clrColor, HPALETTE hpal = nullptr);
    virtual void OnBackColorChanged();
    virtual void OnForeColorChanged();
    // The stock font or a font holder tied to the framework's font notification changed; the default
    // repaints.
    virtual void OnFontChanged();
    virtual void OnAppearanceChanged();
    virtual void OnBorderStyleChanged();
    virtual void OnEnabledChanged();
    virtual void OnTextChanged();

    // ---- stock methods ------------------------------------------------------------------------------
    void DoClick();
    // The stock click: fires Click.
    virtual void OnClick(USHORT iButton);

    // ---- events -----------------------------------------------------------------------------------------
    // Fires an event to every sink of the event interface (their IDispatch::Invoke, DISPATCH_METHOD).
    // Nothing is fired while events are frozen (IOleControl::FreezeEvents).
    void FireEvent(DISPID dispid, const BYTE* pbParams, ...);
    void FireEventV(DISPID dispid, const BYTE* pbParams, va_list args);
    void FireClick();
    void FireDblClick();
    void FireKeyDown(USHORT* pnChar, short nShiftState);
    void FireKeyUp(USHORT* pnChar, short nShiftState);
    void FireKeyPress(USHORT* pnChar);
    void FireMouseDown(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y);
    void FireMouseUp(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y);
    void FireMouseMove(short nButton, short nShiftState, OLE_XPOS_PIXELS x, OLE_YPOS_PIXELS y);
    // Whether the event map (with its bases) lists the DISPID.
    BOOL IsEventInMap(DISPID dispid) const;

    // ---- property pages and verbs -----------------------------------------------------------------------
    // The control's property pages; the default has none.
    virtual LPCLSID GetPropPageIDs(ULONG& cPropPages);
    // Verb "Properties": the property frame over the control's pages.
    virtual BOOL OnProperties(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    // Verb "Edit": UI activation in place.
    virtual BOOL OnEdit(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    // A verb: the message map's ON_STDOLEVERB / ON_OLEVERB entries, then the standard verbs.
    virtual HRESULT OnDoVerb(LONG iVerb, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    // The control's own verbs (ON_OLEVERB entries) with their names, in verb order.
    std::vector<std::pair<LONG, CString>> GetVerbs();

    // ---- activation -------------------------------------------------------------------------------------
    // Activates in place in the client site (creating the window) and, with bUIActivate, UI-activates.
    HRESULT InPlaceActivate(BOOL bUIActivate);
    HRESULT UIDeactivate();
    HRESULT InPlaceDeactivate();
    // The container set a client site (also null).
    virtual void OnSetClientSite();
    // Called by IOleObject::Close: deactivates, saving first when asked.
    virtual void OnClose(DWORD dwSaveOption);
    virtual void OnSetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect);

    // ---- type information (IProvideClassInfo2 and the dispatch's type information) ---------------
    UINT GetTypeInfoCount() override { return 0; }
    HRESULT GetTypeLib(LCID lcid, LPTYPELIB* ppTypeLib) override;

protected:
    // The stock mouse, key and focus messages fire the stock events before the control handles them.
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnFinalRelease() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

public:
    // ---- the interface parts ----------------------------------------------------------------------------
    BEGIN_INTERFACE_PART(OleObject, IOleObject)
    HRESULT SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override;
    HRESULT Close(DWORD dwSaveOption) override;
    HRESULT SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) override;
    HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    HRESULT InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) override;
    HRESULT GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) override;
    HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                   LPCRECT lprcPosRect) override;
    HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    HRESULT Update() override;
    HRESULT IsUpToDate() override;
    HRESULT GetUserClassID(CLSID* pClsid) override;
    HRESULT GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) override;
    HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    HRESULT Unadvise(DWORD dwConnection) override;
    HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;
    HRESULT SetColorScheme(LOGPALETTE* pLogpal) override;
    END_INTERFACE_PART(OleObject)

    BEGIN_INTERFACE_PART(OleInPlaceObject, IOleInPlaceObject)
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override;
    HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    HRESULT ReactivateAndUndo() override;
    END_INTERFACE_PART(OleInPlaceObject)

    BEGIN_INTERFACE_PART(OleInPlaceActiveObject, IOleInPlaceActiveObject)
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
    HRESULT TranslateAccelerator(LPMSG lpmsg) override;
    HRESULT OnFrameWindowActivate(BOOL fActivate) override;
    HRESULT OnDocWindowActivate(BOOL fActivate) override;
    HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) override;
    HRESULT EnableModeless(BOOL fEnable) override;
    END_INTERFACE_PART(OleInPlaceActiveObject)

    BEGIN_INTERFACE_PART(OleControl, IOleControl)
    HRESULT GetControlInfo(CONTROLINFO* pCI) override;
    HRESULT OnMnemonic(MSG* pMsg) override;
    HRESULT OnAmbientPropertyChange(DISPID dispID) override;
    HRESULT FreezeEvents(BOOL bFreeze) override;
    END_INTERFACE_PART(OleControl)

    BEGIN_INTERFACE_PART(ViewObject, IViewObject2)
    HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                 HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*pfnContinue)(ULONG_PTR),
                 ULONG_PTR dwContinue) override;
    HRESULT GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                        HDC hicTargetDev, LOGPALETTE** ppColorSet) override;
    HRESULT Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) override;
    HRESULT Unfreeze(DWORD dwFreeze) override;
    HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) override;
    HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override;
    HRESULT GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) override;
    END_INTERFACE_PART(ViewObject)

    BEGIN_INTERFACE_PART(PersistStreamInit, IPersistStreamInit)
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* pStm) override;
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;
    HRESULT InitNew() override;
    END_INTERFACE_PART(PersistStreamInit)

    BEGIN_INTERFACE_PART(PersistStorage, IPersistStorage)
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT InitNew(IStorage* pStg) override;
    HRESULT Load(IStorage* pStg) override;
    HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
    HRESULT SaveCompleted(IStorage* pStgNew) override;
    HRESULT HandsOffStorage() override;
    END_INTERFACE_PART(PersistStorage)

    BEGIN_INTERFACE_PART(PersistPropertyBag, IPersistPropertyBag)
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;
    END_INTERFACE_PART(PersistPropertyBag)

    BEGIN_INTERFACE_PART(SpecifyPropertyPages, ISpecifyPropertyPages)
    HRESULT GetPages(CAUUID* pPages) override;
    END_INTERFACE_PART(SpecifyPropertyPages)

    BEGIN_INTERFACE_PART(ConnPtContainer, IConnectionPointContainer)
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    END_INTERFACE_PART(ConnPtContainer)

    BEGIN_INTERFACE_PART(ProvideClassInfo, IProvideClassInfo2)
    HRESULT GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override;
    END_INTERFACE_PART(ProvideClassInfo)

    // The framework's font-notification sink: font holders tied to it call OnFontChanged. It holds no
    // reference on the control (the fonts it listens to belong to the control).
    class XFontNotification final : public IPropertyNotifySink {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT OnChanged(DISPID dispID) override;
        HRESULT OnRequestEdit(DISPID dispID) override;
        COleControl* m_pOuter = nullptr;
    } m_xFontNotification;

    DECLARE_INTERFACE_MAP()

protected:
    // Persistence helpers of the interface parts: run the exchange, reset to the defaults and answer
    // the failure when it throws.
    HRESULT LoadFromStream(IStream* pStm);
    HRESULT SaveToStream(IStream* pStm);
    HRESULT LoadFromBag(IPropertyBag* pPropBag, IErrorLog* pErrorLog);
    HRESULT SaveToBag(IPropertyBag* pPropBag, BOOL bSaveAll);
    HRESULT DoVerbInternal(LONG iVerb, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    BOOL RunVerbEntry(UINT message, UINT key, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect, BOOL* pResult);
    void ReleaseSite();
    short ShiftState();
    void ButtonDown(USHORT iButton, UINT nFlags, CPoint point);
    void ButtonUp(USHORT iButton, UINT nFlags, CPoint point);

    // The connection points: the event interface and IPropertyNotifySink.
    class ConnectionPoint final : public vodid::com::ConnectionPointPart::Owner {
    public:
        ConnectionPoint(COleControl& control, const IID* const& iid, const IID* fallback)
            : m_control(control), m_iid(iid), m_fallback(fallback), m_part(*this) {}
        IUnknown* cp_container() override;
        void cp_lock() override {}
        void cp_unlock() override {}
        CComDynamicUnkArray& cp_sinks() override { return m_sinks; }
        const IID& cp_iid() override;
        const IID* cp_fallback_iid() override { return m_fallback; }
        COleControl& m_control;
        const IID* const& m_iid;
        const IID* m_fallback;
        CComDynamicUnkArray m_sinks;
        vodid::com::ConnectionPointPart m_part;
    };

    const IID* m_piidPrimary = nullptr;
    const IID* m_piidEvents = nullptr;
    const IID* m_piidPropNotify = &IID_IPropertyNotifySink;
    // Event sinks answer the event interface or, failing that, plain IDispatch.
    ConnectionPoint m_eventPoint{*this, m_piidEvents, &IID_IDispatch};
    ConnectionPoint m_propNotifyPoint{*this, m_piidPropNotify, nullptr};

    LPOLECLIENTSITE m_pClientSite = nullptr;
    IDispatch* m_pAmbientDispatch = nullptr;
    IOleControlSite* m_pControlSite = nullptr;
    IOleInPlaceSite* m_pInPlaceSite = nullptr;
    IOleInPlaceFrame* m_pInPlaceFrame = nullptr;
    IOleInPlaceUIWindow* m_pInPlaceDoc = nullptr;
    IAdviseSink* m_pAdviseSink = nullptr;     // IOleObject::Advise (one sink)
    IAdviseSink* m_pViewAdviseSink = nullptr; // IViewObject::SetAdvise
    DWORD m_dwViewAdviseAspects = 0;
    DWORD m_dwViewAdviseFlags = 0;

    BOOL m_bModified = FALSE;
    BOOL m_bInPlaceActive = FALSE;
    BOOL m_bUIActive = FALSE;
    BOOL m_bInitialized = FALSE;
    int m_nFreezeEvents = 0;
    SIZEL m_extent{0, 0}; // HIMETRIC
    SIZEL m_initialExtent{0, 0};
    AFX_MODULE_STATE m_moduleState{};
    CRect m_rcPos; // the window's rectangle in the container's window
    DWORD m_dwVersionLoaded = 0;
    USHORT m_iButtonState = 0;
    USHORT m_iDblClkState = 0;

    // Stock properties.
    OLE_COLOR m_clrBackColor;
    OLE_COLOR m_clrForeColor;
    CFontHolder m_font;
    short m_sAppearance = 0;
    short m_sBorderStyle = 0;
    BOOL m_bEnabled = TRUE;
    CString m_strText;
};

// ---- the module object of a control library -------------------------------------------------------------
// One global instance per control library. It is not the program's application (AfxGetApp): it starts
// with the module's first entry (DllGetClassObject, DllRegisterServer, DllUnregisterServer,
// DllCanUnloadNow, AfxGetStaticModuleState), which runs InitInstance, and ExitInstance runs when the
// library is unloaded (or the program ends). The module counts its own objects and locks
// (DllCanUnloadNow).
class COleControlModule : public CWinApp {
public:
    VODID_PER_BINARY COleControlModule() : CWinApp(nullptr, FALSE) {
        static CBinaryModule counts; // the library's object and lock count, for as long as the library
        m_hInstance = vodid::ui::this_binary_instance();
        vodid::ui::control_module_slot() = this;
    }
    VODID_PER_BINARY ~COleControlModule() override {
        if (vodid::ui::control_module_slot() == this) vodid::ui::control_module_slot() = nullptr;
    }
    BOOL InitInstance() override;
    int ExitInstance() override;
};
