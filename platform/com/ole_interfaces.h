// The OLE interfaces a control and its container speak: the compound-document interfaces (IOleObject,
// IOleClientSite, in-place activation), the control interfaces (IOleControl, IOleControlSite), drawing
// (IViewObject, IViewObject2, IAdviseSink), storage persistence (IPersistStorage over a least IStorage),
// property pages (ISpecifyPropertyPages), fonts (IFont, IFontDisp) and property notifications
// (IPropertyNotifySink). Slot order and IIDs are the platform's, so that a peer calling by slot meets the
// same method. Stream and property-bag persistence are in persist.h.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

// Device contexts, fonts and palettes are the drawing layer's handles; only their pointers cross here.
namespace vodid::gdi {
// Incomplete types: a handle can be passed on and compared here but not looked into, and as each
// handle type points to its own struct, an HFONT given for an HDC does not compile.
struct DcData;
struct FontData;
struct PaletteData;
} // namespace vodid::gdi
using HDC = vodid::gdi::DcData*;
using HFONT = vodid::gdi::FontData*;
using HPALETTE = vodid::gdi::PaletteData*;
// Window, menu and accelerator handles are the window layer's (the same declarations as there).
namespace vodid::ui {
struct WindowData;
struct MenuData;
struct AccelData;
} // namespace vodid::ui
using HWND = vodid::ui::WindowData*;
using HMENU = vodid::ui::MenuData*;
using HACCEL = vodid::ui::AccelData*;

inline constexpr IID IID_IEnumOLEVERB = {0x00000104, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumSTATSTG = {0x0000000D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- small types ----------------------------------------------------------------------------------------
using OLE_COLOR = DWORD;
using OLE_XPOS_PIXELS = LONG;
using OLE_YPOS_PIXELS = LONG;
using OLE_XSIZE_PIXELS = LONG;
using OLE_YSIZE_PIXELS = LONG;
using OLE_HANDLE = UINT;

// As an object's extent this is in HIMETRIC: 2540 units are 25.4 mm, one inch, which is 96 pixels
// at 96 dpi.
struct SIZEL {
    LONG cx, cy;
};
using LPSIZEL = SIZEL*;
struct RECTL {
    LONG left, top, right, bottom;
};
using LPRECTL = RECTL*;
using LPCRECTL = const RECTL*;
struct POINTL {
    LONG x, y;
};
// Float, because a container may measure in units of its own, such as points; POINTL holds the
// HIMETRIC side in TransformCoords.
struct POINTF {
    float x, y;
};

using LPCLSID = CLSID*;

// A counted array of GUIDs allocated with CoTaskMemAlloc (ISpecifyPropertyPages::GetPages).
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};
using LPCAUUID = CAUUID*;

struct MSG;
using LPMSG = MSG*;

class IMoniker;
class IDataObject;
class IEnumSTATDATA;
class IOleContainer;
struct FORMATETC;
struct STGMEDIUM;
struct DVTARGETDEVICE;
struct LOGPALETTE;
struct TEXTMETRICOLE;

// ---- verbs and status -----------------------------------------------------------------------------------
inline constexpr LONG OLEIVERB_PRIMARY = 0;
// OLE reserves the negative numbers for verbs with a fixed meaning; an object's own verbs count up
// from 0. The value goes to IOleObject::DoVerb as iVerb.
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
// Activates in place with the object's menus and tools as well; OLEIVERB_INPLACEACTIVATE does so
// without them.
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;
inline constexpr LONG OLEIVERB_PROPERTIES = -7;

// GetMiscStatus returns these as bits joined with |, so test with & and not with ==: a control
// that is inside-out and active when visible reports 0x80 | 0x100 = 0x180, perhaps with more bits.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
inline constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
inline constexpr DWORD OLEMISC_STATIC = 0x8;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
inline constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;
inline constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
inline constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
inline constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
inline constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
inline constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
inline constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
inline constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
// The container must call SetClientSite before it loads or initialises the object, so that the
// object can read ambient properties from the site while that happens.
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
inline constexpr DWORD OLEMISC_IMEMODE = 0x40000;

// Draw aspects, close options, moniker kinds, user-type forms.
inline constexpr DWORD DVASPECT_CONTENT = 1;
// Aspects are single bits: Draw takes one, while IViewObject::SetAdvise accepts several, such as
// content and icon, 1 | 4 = 5.
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;
// The close options are plain choices and not bits; this one is 0, so a test with & would miss it.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;
inline constexpr DWORD USERCLASSTYPE_FULL = 1;
inline constexpr DWORD USERCLASSTYPE_SHORT = 2;
inline constexpr DWORD USERCLASSTYPE_APPNAME = 3;

// OLE's own failure codes met by controls and containers.
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
inline constexpr HRESULT OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005);
inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010);
// A success code: SUCCEEDED is true for it, so a caller of DoVerb that cares must compare.
// OLEOBJ_E_NOVERBS differs from it in the top bit, which marks failure, and in its meaning.
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = 0x00040180;
inline constexpr HRESULT OLEOBJ_E_NOVERBS = static_cast<HRESULT>(0x80040180);
inline constexpr HRESULT OLEOBJ_S_CANNOT_DOVERB_NOW = 0x00040181;
inline constexpr HRESULT OLEOBJ_E_INVALIDVERB = static_cast<HRESULT>(0x80040181);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
inline constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);

// One verb of IEnumOLEVERB.
struct OLEVERB {
    LONG lVerb;
    // Allocated by the enumerator with CoTaskMemAlloc; whoever called Next frees it.
    LPOLESTR lpszVerbName;
    DWORD fuFlags;
    DWORD grfAttribs;
};
using LPOLEVERB = OLEVERB*;
// Bits for grfAttribs: a verb that leaves the object unchanged and belongs on the container's menu
// has 1 | 2 = 3.
inline constexpr DWORD OLEVERBATTRIB_NEVERDIRTIES = 1;
inline constexpr DWORD OLEVERBATTRIB_ONCONTAINERMENU = 2;

class IEnumOLEVERB : public IUnknown {
public:
    // S_OK means that celt entries came back and S_FALSE that there were fewer, so SUCCEEDED does
    // not tell the two apart. pceltFetched may be null if celt is 1.
    virtual HRESULT Next(ULONG celt, OLEVERB* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumOLEVERB** ppenum) = 0;
};
using LPENUMOLEVERB = IEnumOLEVERB*;

// ---- the container's side -------------------------------------------------------------------------------
class IOleClientSite : public IUnknown {
public:
    // The container answers by calling the object's own Save before this returns, so the object
    // must be fit to be saved when it calls.
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    // As usual in COM, an interface pointer handed out this way carries a reference that the
    // caller releases.
    virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};
using LPOLECLIENTSITE = IOleClientSite*;

class IAdviseSink : public IUnknown {
public:
    virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
    virtual void OnRename(IMoniker* pmk) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;
};
using LPADVISESINK = IAdviseSink*;

// The in-place interfaces derive from this, so GetWindow keeps its slot in them: IUnknown takes
// slots 0 to 2, GetWindow 3 and ContextSensitiveHelp 4. In IOleInPlaceFrame the four methods of
// IOleInPlaceUIWindow follow as 5 to 8, and InsertMenus is 9. A method added or moved in a base
// would shift what a peer calls.
class IOleWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};

class IOleInPlaceActiveObject;

class IOleInPlaceUIWindow : public IOleWindow {
public:
    virtual HRESULT GetBorder(LPRECT lprectBorder) = 0;
    // Asks whether the space could be had, without taking it; SetBorderSpace then claims it. The
    // RECT holds a width for each side and no position: top = 30 with the rest 0 means a strip of
    // 30 pixels along the upper edge.
    virtual HRESULT RequestBorderSpace(LPCRECT pborderwidths) = 0;
    virtual HRESULT SetBorderSpace(LPCRECT pborderwidths) = 0;
    // The object passes itself when it becomes UI active and null when it stops, so that the
    // window keeps no pointer to an object that is no longer active.
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;
};

struct OLEMENUGROUPWIDTHS {
    // The number of menus in each group. Entries 0, 2 and 4 are the container's, 1, 3 and 5 the
    // object's, and the groups stand side by side in the shared menu: with {1, 2, 1, 3, 1, 1} the
    // object's second group starts at position 1 + 2 + 1 = 4.
    LONG width[6];
};

class IOleInPlaceFrame : public IOleInPlaceUIWindow {
public:
    virtual HRESULT InsertMenus(HMENU hmenuShared, OLEMENUGROUPWIDTHS* lpMenuWidths) = 0;
    virtual HRESULT SetMenu(HMENU hmenuShared, void* holemenu, HWND hwndActiveObject) = 0;
    virtual HRESULT RemoveMenus(HMENU hmenuShared) = 0;
    virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) = 0;
    // Called with FALSE before the object shows a modal dialog and with TRUE afterwards; a missing
    // TRUE would leave the frame's modeless windows disabled.
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;
};

// What the site tells an object that activates in place (GetWindowContext).
struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

class IOleInPlaceSite : public IOleWindow {
public:
    // S_FALSE means no, yet SUCCEEDED accepts it, so compare with S_OK. On the way in the object
    // then calls OnInPlaceActivate and, for its menus and tools, OnUIActivate; on the way out
    // OnUIDeactivate comes before OnInPlaceDeactivate.
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    // The document window comes back null when it is the frame window itself.
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    virtual HRESULT Scroll(SIZE scrollExtant) = 0;
    virtual HRESULT OnUIDeactivate(BOOL fUndoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    // A request, not a report: the object keeps its place until the container answers with
    // IOleInPlaceObject::SetObjectRects, perhaps with another rectangle.
    virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) = 0;
};

// Transform flags of IOleControlSite::TransformCoords.
inline constexpr DWORD XFORMCOORDS_POSITION = 0x1;
// Position or size is joined with one direction: a size from HIMETRIC to container units is 0x2 |
// 0x4 = 0x6.
inline constexpr DWORD XFORMCOORDS_SIZE = 0x2;
inline constexpr DWORD XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
inline constexpr DWORD XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

class IOleControlSite : public IUnknown {
public:
    // Tells the container that what it kept from IOleControl::GetControlInfo is out of date and
    // must be fetched again.
    virtual HRESULT OnControlInfoChanged() = 0;
    virtual HRESULT LockInPlaceActive(BOOL fLock) = 0;
    virtual HRESULT GetExtendedControl(IDispatch** ppDisp) = 0;
    virtual HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) = 0;
    virtual HRESULT OnFocus(BOOL fGotFocus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;
};

class IPropertyNotifySink : public IUnknown {
public:
    // Sent after the change, so the sink can read the new value from the object; DISPID_UNKNOWN
    // stands for several properties at once.
    virtual HRESULT OnChanged(DISPID dispID) = 0;
    // Asked before the change: S_FALSE forbids it, and the object must then keep the old value.
    virtual HRESULT OnRequestEdit(DISPID dispID) = 0;
};

// ---- the object's side ----------------------------------------------------------------------------------
class IOleObject : public IUnknown {
public:
    // The object holds a reference on its site and the container one on the object, a cycle that
    // the container breaks by passing null here.
    virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    virtual HRESULT Close(DWORD dwSaveOption) = 0;
    virtual HRESULT SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
    virtual HRESULT GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
    // A positive verb that the object does not know is carried out as the primary verb and
    // answered with OLEOBJ_S_INVALIDVERB. The parent window and rectangle matter for in-place
    // activation.
    virtual HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                           LPCRECT lprcPosRect) = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(CLSID* pClsid) = 0;
    virtual HRESULT GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
    // Extents are in HIMETRIC (0.01 mm).
    virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    // Hands back the token that Unadvise needs to end the connection.
    virtual HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT Unadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
    virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* pLogpal) = 0;
};
using LPOLEOBJECT = IOleObject*;

class IOleInPlaceObject : public IOleWindow {
public:
    // Includes leaving the UI active state, so UIDeactivate need not be called first.
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    // The first rectangle gives the object its size; the second cuts off what must not be seen. An
    // object 200 wide with 50 of it scrolled out of view keeps its 200 and must not be shrunk to
    // 150.
    virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;
};

class IOleInPlaceActiveObject : public IOleWindow {
public:
    // S_OK when the object took the message, S_FALSE to let the container have it.
    virtual HRESULT TranslateAccelerator(LPMSG lpmsg) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
};

// Keyboard mnemonics of a control (IOleControl::GetControlInfo).
struct CONTROLINFO {
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};
using LPCONTROLINFO = CONTROLINFO*;
// While such a control has the focus, the container must leave Enter to it instead of pressing the
// default button.
inline constexpr DWORD CTRLINFO_EATS_RETURN = 1;
inline constexpr DWORD CTRLINFO_EATS_ESCAPE = 2;

class IOleControl : public IUnknown {
public:
    virtual HRESULT GetControlInfo(CONTROLINFO* pCI) = 0;
    virtual HRESULT OnMnemonic(MSG* pMsg) = 0;
    // DISPID_UNKNOWN means that several ambient properties may have changed, so the control reads
    // again those it uses.
    virtual HRESULT OnAmbientPropertyChange(DISPID dispID) = 0;
    // Calls nest: after two with TRUE, events flow again at the second FALSE.
    virtual HRESULT FreezeEvents(BOOL bFreeze) = 0;
};

class IViewObject : public IUnknown {
public:
    // Draws the aspect into hdcDraw within lprcBounds (in hdcDraw's logical units).
    virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                         HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                         BOOL (*pfnContinue)(ULONG_PTR), ULONG_PTR dwContinue) = 0;
    virtual HRESULT GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                HDC hicTargetDev, LOGPALETTE** ppColorSet) = 0;
    // The token given back is what Unfreeze needs; until then Draw shows the aspect as it was.
    virtual HRESULT Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
    virtual HRESULT Unfreeze(DWORD dwFreeze) = 0;
    // A view object keeps one sink: a new one replaces the last, and null ends the connection.
    virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
    virtual HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;
};
class IViewObject2 : public IViewObject {
public:
    virtual HRESULT GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) = 0;
};

// ---- storage --------------------------------------------------------------------------------------------

class IEnumSTATSTG;
struct STATSTG;
using SNB = LPOLESTR*;

// A compound storage: named streams and sub-storages. The layer's memory storage implements the
// streams; the other operations answer STG_E_INVALIDFUNCTION.
class IStorage : public IUnknown {
public:
    virtual HRESULT CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                 IStream** ppstm) = 0;
    virtual HRESULT OpenStream(LPCOLESTR pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                               IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                  IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                DWORD reserved, IStorage** ppstg) = 0;
    virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                           IStorage* pstgDest) = 0;
    virtual HRESULT MoveElementTo(LPCOLESTR pwcsName, IStorage* pstgDest, LPCOLESTR pwcsNewName,
                                  DWORD grfFlags) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT DestroyElement(LPCOLESTR pwcsName) = 0;
    virtual HRESULT RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) = 0;
    virtual HRESULT SetElementTimes(LPCOLESTR pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                    const FILETIME* pmtime) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    // Without STATFLAG_NONAME a storage may return a name from CoTaskMemAlloc, which the caller
    // then frees.
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};
using LPSTORAGE = IStorage*;

// InitNew or Load comes first, and once. After Save the object must not write to the storage until
// SaveCompleted, and after HandsOffStorage it holds no storage pointer until SaveCompleted gives
// it one.
class IPersistStorage : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* pStg) = 0;
    virtual HRESULT Load(IStorage* pStg) = 0;
    // TRUE for fSameAsLoad says that pStgSave already holds what the object loaded, so unchanged
    // streams need not be written again.
    virtual HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* pStgNew) = 0;
    virtual HRESULT HandsOffStorage() = 0;
};

namespace vodid::com {
// An empty storage in memory whose streams are memory streams; CLSID as SetClass gave it (ReadClassStg).
HRESULT CreateMemoryStorage(IStorage** ppStg);
} // namespace vodid::com
HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid);
HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid);

// ---- property pages -------------------------------------------------------------------------------------
class ISpecifyPropertyPages : public IUnknown {
public:
    // The CLSIDs of the object's property pages; the caller frees pPages->pElems with CoTaskMemFree.
    virtual HRESULT GetPages(CAUUID* pPages) = 0;
};

// ---- fonts ----------------------------------------------------------------------------------------------
// What a new font object starts from (OleCreateFontIndirect); cySize is in points.
struct FONTDESC {
    UINT cbSizeofstruct;
    LPOLESTR lpstrName;
    // CY is an integer scaled by 10000, so 8.25 points are stored as 82500.
    CY cySize;
    SHORT sWeight;
    SHORT sCharset;
    BOOL fItalic;
    BOOL fUnderline;
    BOOL fStrikethrough;
};
using LPFONTDESC = FONTDESC*;

// The font object's properties (IFontDisp's DISPIDs).
inline constexpr DISPID DISPID_FONT_NAME = 0;
inline constexpr DISPID DISPID_FONT_SIZE = 2;
inline constexpr DISPID DISPID_FONT_BOLD = 3;
inline constexpr DISPID DISPID_FONT_ITALIC = 4;
inline constexpr DISPID DISPID_FONT_UNDER = 5;
inline constexpr DISPID DISPID_FONT_STRIKE = 6;
inline constexpr DISPID DISPID_FONT_WEIGHT = 7;
inline constexpr DISPID DISPID_FONT_CHARSET = 8;
inline constexpr DISPID DISPID_FONT_CHANGED = 9;

// A font: a LOGFONT-like description with a realised handle. A change notifies the object's
// IPropertyNotifySink connections with the property's DISPID.
class IFont : public IUnknown {
public:
    virtual HRESULT get_Name(BSTR* pName) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Size(CY* pSize) = 0;
    virtual HRESULT put_Size(CY size) = 0;
    virtual HRESULT get_Bold(BOOL* pBold) = 0;
    virtual HRESULT put_Bold(BOOL bold) = 0;
    virtual HRESULT get_Italic(BOOL* pItalic) = 0;
    virtual HRESULT put_Italic(BOOL italic) = 0;
    virtual HRESULT get_Underline(BOOL* pUnderline) = 0;
    virtual HRESULT put_Underline(BOOL underline) = 0;
    virtual HRESULT get_Strikethrough(BOOL* pStrikethrough) = 0;
    virtual HRESULT put_Strikethrough(BOOL strikethrough) = 0;
    virtual HRESULT get_Weight(SHORT* pWeight) = 0;
    virtual HRESULT put_Weight(SHORT weight) = 0;
    virtual HRESULT get_Charset(SHORT* pCharset) = 0;
    virtual HRESULT put_Charset(SHORT charset) = 0;
    // The font's handle, realised for the ratio set by SetRatio; owned by the font object.
    virtual HRESULT get_hFont(HFONT* phFont) = 0;
    virtual HRESULT Clone(IFont** ppFont) = 0;
    // S_FALSE means different and still passes SUCCEEDED, so compare with S_OK.
    virtual HRESULT IsEqual(IFont* pFontOther) = 0;
    // Logical units per HIMETRIC height, as cyLogical / cyHimetric.
    virtual HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) = 0;
    virtual HRESULT QueryTextMetrics(TEXTMETRICOLE* pTM) = 0;
    // A changed property can make the font object drop the handle it gave from get_hFont; this
    // keeps hFont usable until the matching ReleaseHfont.
    virtual HRESULT AddRefHfont(HFONT hFont) = 0;
    virtual HRESULT ReleaseHfont(HFONT hFont) = 0;
    virtual HRESULT SetHdc(HDC hDC) = 0;
};
using LPFONT = IFont*;
// The automation face of a font object: its IDispatch with the DISPID_FONT_* properties.
class IFontDisp : public IDispatch {};
using LPFONTDISP = IFontDisp*;
// The layer's font object is made by OleCreateFontIndirect (platform/ui/font_holder.h).

VODID_INTERFACE_IID(IEnumOLEVERB, IID_IEnumOLEVERB)
VODID_INTERFACE_IID(IOleClientSite, IID_IOleClientSite)
VODID_INTERFACE_IID(IAdviseSink, IID_IAdviseSink)
VODID_INTERFACE_IID(IOleWindow, IID_IOleWindow)
VODID_INTERFACE_IID(IOleInPlaceUIWindow, IID_IOleInPlaceUIWindow)
VODID_INTERFACE_IID(IOleInPlaceFrame, IID_IOleInPlaceFrame)
VODID_INTERFACE_IID(IOleInPlaceSite, IID_IOleInPlaceSite)
VODID_INTERFACE_IID(IOleControlSite, IID_IOleControlSite)
VODID_INTERFACE_IID(IPropertyNotifySink, IID_IPropertyNotifySink)
VODID_INTERFACE_IID(IOleObject, IID_IOleObject)
VODID_INTERFACE_IID(IOleInPlaceObject, IID_IOleInPlaceObject)
VODID_INTERFACE_IID(IOleInPlaceActiveObject, IID_IOleInPlaceActiveObject)
VODID_INTERFACE_IID(IOleControl, IID_IOleControl)
VODID_INTERFACE_IID(IViewObject, IID_IViewObject)
VODID_INTERFACE_IID(IViewObject2, IID_IViewObject2)
VODID_INTERFACE_IID(IStorage, IID_IStorage)
VODID_INTERFACE_IID(IPersistStorage, IID_IPersistStorage)
VODID_INTERFACE_IID(ISpecifyPropertyPages, IID_ISpecifyPropertyPages)
VODID_INTERFACE_IID(IFont, IID_IFont)
VODID_INTERFACE_IID(IFontDisp, IID_IFontDisp)
