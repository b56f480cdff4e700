/*
 * Lets a dialog serve as an OLE property page: a frame drives it through IPropertyPage2, and
 * values move between the page's members and the IDispatch properties of the objects it was given.
 * Loading reads the first object. User changes reach OnCommand, which marks both the control and
 * the page dirty. Apply then runs the save exchange, where the DDP_ functions queue writes for
 * dirty controls and DDP_PostProcessing sends them to the objects, so that call has to come last
 * in a page's exchange. Registry keys for a page class are handled separately at the end.
 */
#include "platform/ui/ole_property_page.h"

#include "platform/base/guid.h"
#include "platform/com/stream.h"
#include "platform/registry/registry.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/list_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_class.h"

#include <algorithm>

using namespace vodid::ui;

namespace {

// Copies a string into COM task memory, because the caller of GetPageInfo frees it with
// CoTaskMemFree. An empty string and a failed allocation both give null.
LPOLESTR taskString(const CString& s) {
    if (s.IsEmpty()) return nullptr;
    // The extra element holds the terminator, which the copy below includes: "abc" takes 4
    // elements, or 8 bytes.
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.GetLength() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    std::copy(s.GetString(), s.GetString() + s.GetLength() + 1, p);
    return p;
}

// Null when the exchange belongs to a dialog that is not a property page; the DDP_ functions then
// do nothing.
COlePropertyPage* pageOf(CDataExchange* dx) {
    return dx ? dynamic_cast<COlePropertyPage*>(dx->m_pDlgWnd) : nullptr;
}

// Notifications that say the user changed a control's value.
bool isChangeNotification(HWND control, WORD code) {
    CString cls = vodid::ui::windowClassName(control);
    if (cls.CompareNoCase(u"BUTTON") == 0) {
        // The low style bits hold a button's kind. Push and owner-drawn buttons carry no value, so
        // a click on them must not make the page dirty, while a click on a check box or radio
        // button does.
        DWORD type = static_cast<DWORD>(::GetWindowLongPtr(control, GWL_STYLE)) & BS_TYPEMASK;
        return code == BN_CLICKED && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON &&
               type != BS_OWNERDRAW;
    }
    if (cls.CompareNoCase(u"EDIT") == 0) return code == EN_CHANGE;
    if (cls.CompareNoCase(u"COMBOBOX") == 0) return code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
    if (cls.CompareNoCase(u"LISTBOX") == 0) return code == LBN_SELCHANGE;
    // Other controls (pickers, spinners) tell their parent only when their value changed.
    return cls.CompareNoCase(u"STATIC") != 0;
}

// Looks the property up by name, then gets or puts it, depending on flags and on whether arg is
// null. If the name is unknown, the lookup's failure is returned and error stays as it was.
HRESULT invokeProperty(LPDISPATCH object, LPCTSTR name, LCID lcid, WORD flags, VARIANT* arg, VARIANT* result,
                       CString* error) {
    DISPID id = DISPID_UNKNOWN;
    auto* n = const_cast<LPOLESTR>(name);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &n, 1, lcid, &id);
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    // A property put has to pass its value as an argument named DISPID_PROPERTYPUT; a get passes
    // no arguments at all.
    DISPPARAMS dp{arg, arg ? &named : nullptr, arg ? 1u : 0u, arg ? 1u : 0u};
    EXCEPINFO ei{};
    UINT argErr = 0;
    hr = object->Invoke(id, IID_NULL, lcid, flags, &dp, result, &ei, &argErr);
    // The description is taken before the strings are freed below. The caller of Invoke owns all
    // three strings, and SysFreeString accepts null.
    if (ei.bstrDescription && error) *error = CString(ei.bstrDescription);
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    return hr;
}

// A member of the given type into a VARIANT (VariantInit'ed).
void memberToVariant(const COlePropertyPage::PendingWrite& w, VARIANT* v) {
    // The member is read here, when the write runs, and not when it was queued. The cast relies on
    // vt matching the member's real C++ type.
    switch (w.vt) {
    case VT_BSTR: {
        const auto& s = *static_cast<const CString*>(w.member);
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocStringLen(s.GetString(), static_cast<UINT>(s.GetLength()));
        break;
    }
    case VT_I4:
        v->vt = VT_I4;
        v->lVal = *static_cast<const int*>(w.member);
        break;
    case VT_UI4:
        v->vt = VT_UI4;
        v->ulVal = *static_cast<const UINT*>(w.member);
        break;
    case VT_I2:
        v->vt = VT_I2;
        v->iVal = *static_cast<const short*>(w.member);
        break;
    case VT_R8:
        v->vt = VT_R8;
        v->dblVal = *static_cast<const double*>(w.member);
        break;
    case VT_R4:
        v->vt = VT_R4;
        v->fltVal = *static_cast<const float*>(w.member);
        break;
    case VT_BOOL:
        v->vt = VT_BOOL;
        // An automation true is -1, not 1, so a checked member of 1 goes out as VARIANT_TRUE.
        v->boolVal = *static_cast<const int*>(w.member) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    // An unlisted type leaves the VARIANT empty.
    default:
        break;
    }
}

// On load: the first object's property into the member; on save: queues the write for
// DDP_PostProcessing when the control changed.
void exchangeProperty(CDataExchange* dx, int id, void* member, VARTYPE vt, LPCTSTR propName) {
    COlePropertyPage* page = pageOf(dx);
    if (!page || !propName) return;
    if (dx->m_bSaveAndValidate) {
        // The queue entry keeps the member's address, so on save the DDX_ call that fills the
        // member may come before or after this one, as long as both precede DDP_PostProcessing. On
        // load the order matters: the member has to be read here before DDX_ shows it.
        if (page->GetControlStatus(static_cast<UINT>(id)))
            page->queueWrite({static_cast<UINT>(id), propName, vt, member});
        return;
    }
    VARIANT v;
    VariantInit(&v);
    // If the property can't be read, the member keeps the value it had.
    if (!page->readProperty(propName, &v)) return;
    VARIANT c;
    VariantInit(&c);
    // The object may answer with another type than the member's: a VT_I2 of 5 becomes a VT_I4 of 5
    // for an int. If the conversion fails, the member is left unchanged.
    if (SUCCEEDED(VariantChangeType(&c, &v, 0, vt))) {
        switch (vt) {
        case VT_BSTR:
            *static_cast<CString*>(member) = CString(c.bstrVal ? c.bstrVal : u"");
            break;
        case VT_I4:
            *static_cast<int*>(member) = c.lVal;
            break;
        case VT_UI4:
            *static_cast<UINT*>(member) = c.ulVal;
            break;
        case VT_I2:
            *static_cast<short*>(member) = c.iVal;
            break;
        case VT_R8:
            *static_cast<double*>(member) = c.dblVal;
            break;
        case VT_R4:
            *static_cast<float*>(member) = c.fltVal;
            break;
        // VARIANT_TRUE (-1) is turned into 1, the value a check box uses for checked.
        case VT_BOOL:
            *static_cast<int*>(member) = c.boolVal ? 1 : 0;
            break;
        default:
            break;
        }
    }
    VariantClear(&c);
    VariantClear(&v);
}

} // namespace

IMPLEMENT_DYNAMIC(COlePropertyPage, CDialog)

BEGIN_INTERFACE_MAP(COlePropertyPage, CDialog)
INTERFACE_PART(COlePropertyPage, IID_IPropertyPage, PropertyPage)
INTERFACE_PART(COlePropertyPage, IID_IPropertyPage2, PropertyPage)
END_INTERFACE_MAP()

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_nIDCaption(captionId) {
    m_xPropertyPage.m_pOuter = this;
    // The page name comes from the caption string if there is one, otherwise from the dialog
    // template's caption. A caption id of 0 skips the string lookup.
    if (!captionId || !findString(captionId, m_strPageName)) {
        const DialogTemplate* t = findTemplate();
        if (t && t->caption) m_strPageName = t->caption;
    }
}

COlePropertyPage::~COlePropertyPage() {
    if (m_hWnd) DestroyWindow();
    releaseObjects();
    if (m_pPageSite) m_pPageSite->Release();
    m_pPageSite = nullptr;
}

// The window is destroyed before delete so that overrides in a derived page can still run while it
// closes; once the base destructor runs, the derived part is gone.
void COlePropertyPage::OnFinalRelease() {
    if (m_hWnd) DestroyWindow();
    delete this;
}

// Gives back the one reference per object that QueryInterface added in SetObjects.
void COlePropertyPage::releaseObjects() {
    for (LPDISPATCH d : m_objects)
        d->Release();
    m_objects.clear();
}

// The array stays the property of the page: no references are added for the caller, and the
// pointer is good only until the object list changes. With no objects the result is null and the
// count 0.
LPDISPATCH* COlePropertyPage::GetObjectArray(ULONG* pnObjects) {
    if (pnObjects) *pnObjects = static_cast<ULONG>(m_objects.size());
    return m_objects.empty() ? nullptr : m_objects.data();
}

// Sets the flag that Apply and IsPageDirty look at and tells the site, even when the state has not
// changed. Without a site only the flag is set.
void COlePropertyPage::SetModifiedFlag(BOOL bModified) {
    m_bDirty = bModified ? TRUE : FALSE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(m_bDirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}

void COlePropertyPage::SetPageName(LPCTSTR lpszPageName) {
    m_strPageName = lpszPageName ? lpszPageName : u"";
}

void COlePropertyPage::SetHelpInfo(LPCTSTR lpszDocString, LPCTSTR lpszHelpFile, DWORD dwHelpContext) {
    m_strDocString = lpszDocString ? lpszDocString : u"";
    m_strHelpFile = lpszHelpFile ? lpszHelpFile : u"";
    m_dwHelpContext = dwHelpContext;
}

// A control with no entry counts as unchanged.
BOOL COlePropertyPage::GetControlStatus(UINT nID) const {
    auto it = m_controlStatus.find(nID);
    return it != m_controlStatus.end() && it->second ? TRUE : FALSE;
}

// Returns the previous state. It does not touch the page's own dirty flag, so a control marked
// here alone is not saved: Apply returns early unless SetModifiedFlag(TRUE) was called too.
BOOL COlePropertyPage::SetControlStatus(UINT nID, BOOL bDirty) {
    BOOL old = GetControlStatus(nID);
    m_controlStatus[nID] = bDirty != FALSE;
    return old;
}

// Changes of this control no longer make the page dirty in OnCommand. An id is stored once,
// however often it is passed.
void COlePropertyPage::IgnoreApply(UINT nID) {
    if (std::find(m_ignoreApply.begin(), m_ignoreApply.end(), nID) == m_ignoreApply.end())
        m_ignoreApply.push_back(nID);
}

LCID COlePropertyPage::GetLocaleID() const {
    // Stays 0, the neutral locale, when there is no site or the site leaves it unset.
    LCID lcid = 0;
    if (m_pPageSite) m_pPageSite->GetLocaleID(&lcid);
    return lcid;
}

// Empty hooks for derived pages. A FALSE from OnHelp or OnEditProperty is reported to the frame as
// E_NOTIMPL.
void COlePropertyPage::OnSetPageSite() {}
void COlePropertyPage::OnObjectsChanged() {}
BOOL COlePropertyPage::OnHelp(LPCTSTR) {
    return FALSE;
}
BOOL COlePropertyPage::OnEditProperty(DISPID) {
    return FALSE;
}
void COlePropertyPage::OnShowPage(BOOL) {}

SIZE COlePropertyPage::GetPageSize() const {
    const DialogTemplate* t = findTemplate();
    if (!t) return SIZE{0, 0};
    SIZE base = dialogBaseUnits(t->pointSize, t->faceName);
    // Dialog units are quarters of the base width and eighths of the base height. With a base of 6
    // by 13, a template of 200 by 100 gives 300 by 163 pixels, as MulDiv rounds 162.5 up.
    return SIZE{MulDiv(t->cx, base.cx, 4), MulDiv(t->cy, base.cy, 8)};
}

// Succeeds at once if the window already exists. The changed template copy is kept in a member, so
// it outlives this call.
BOOL COlePropertyPage::CreateWithoutFrame() {
    if (m_hWnd) return TRUE;
    const DialogTemplate* t = findTemplate();
    if (!t) return FALSE;
    // A page's template makes a child window, which needs a parent; without a frame the page is a
    // top-level window that is never shown.
    m_frameless = std::make_unique<DialogTemplate>(*t);
    // WS_CHILD has to go because it can't be combined with WS_POPUP, and WS_VISIBLE because it
    // would show the window on creation.
    m_frameless->style = (t->style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    return CreateIndirect(m_frameless.get(), nullptr) && m_hWnd ? TRUE : FALSE;
}

BOOL COlePropertyPage::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_INITDIALOG) return CDialog::OnWndMsg(msg, wParam, lParam, result);
    // What the opening puts into the controls (the load exchange, a derived page's own filling) is not
    // a change of the user's.
    m_initializing = true;
    // Setting an edit control's text sends EN_CHANGE straight away, so OnCommand runs inside this
    // call and sees the flag.
    BOOL r = CDialog::OnWndMsg(msg, wParam, lParam, result);
    m_initializing = false;
    return r;
}

BOOL COlePropertyPage::OnInitDialog() {
    return CDialog::OnInitDialog();
}

// Both are empty so that the base class handling does not close the dialog; the frame decides when
// the page goes away.
void COlePropertyPage::OnOK() {}
void COlePropertyPage::OnCancel() {}

// The low word of wParam is the control id, the high word the notification code, and lParam the
// control's window, which is null for menus and accelerators.
BOOL COlePropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    // A page that has its own control with id IDOK or IDCANCEL skips this branch and gets the
    // command in the normal way.
    if ((id == IDOK || id == IDCANCEL) && !::GetDlgItem(m_hWnd, static_cast<int>(id))) {
        // Enter and Escape on the page belong to the frame.
        if (m_pPageSite) {
            // The site expects a key message, so the command is turned back into the Enter or
            // Escape key press it stands for.
            MSG m{m_hWnd, WM_KEYDOWN, id == IDOK ? VK_RETURN : VK_ESCAPE, 0, 0, {0, 0}};
            m_pPageSite->TranslateAccelerator(&m);
        }
        return TRUE;
    }
    // Counts as a user's change only if it comes from a direct child of the page, outside loading,
    // from a control not passed to IgnoreApply.
    if (control && ::IsWindow(control) && ::GetParent(control) == m_hWnd && !m_initializing &&
        std::find(m_ignoreApply.begin(), m_ignoreApply.end(), id) == m_ignoreApply.end() &&
        isChangeNotification(control, code)) {
        // Both marks are needed: the page's flag lets Apply go ahead, and the control's mark makes
        // exchangeProperty queue its write.
        SetControlStatus(id, TRUE);
        SetModifiedFlag(TRUE);
    }
    return CDialog::OnCommand(wParam, lParam);
}

// With several objects selected, the page shows the value of the first; the others are not
// compared with it.
BOOL COlePropertyPage::readProperty(LPCTSTR name, VARIANT* v) {
    if (m_objects.empty() || !v) return FALSE;
    return SUCCEEDED(
               invokeProperty(m_objects[0], name, GetLocaleID(), DISPATCH_PROPERTYGET, nullptr, v, nullptr))
               ? TRUE
               : FALSE;
}

// Puts the value to the objects in order and stops at the first refusal, after showing a message.
// Objects before that one keep the new value.
BOOL COlePropertyPage::writeProperty(LPCTSTR name, const VARIANT& v) {
    BOOL ok = TRUE;
    for (LPDISPATCH d : m_objects) {
        VARIANT arg;
        // Each object gets its own copy of the value, cleared after the call, so v stays intact
        // for the next one.
        VariantInit(&arg);
        VariantCopy(&arg, &v);
        CString error;
        HRESULT hr = invokeProperty(d, name, GetLocaleID(), DISPATCH_PROPERTYPUT, &arg, nullptr, &error);
        VariantClear(&arg);
        if (FAILED(hr)) {
            // The object's own description is preferred; without one, a property named Caption
            // gives "Unable to set property Caption."
            CString text = error.IsEmpty() ? CString(u"Unable to set property ") + name + u"." : error;
            ::MessageBox(m_hWnd, text, m_strPageName, MB_OK | MB_ICONEXCLAMATION);
            ok = FALSE;
            break;
        }
    }
    return ok;
}

bool COlePropertyPage::runPendingWrites(UINT* failedId) {
    std::vector<PendingWrite> writes;
    // Emptying the queue before the first write means a failure leaves nothing behind, and a write
    // queued meanwhile can't disturb the loop.
    writes.swap(m_pendingWrites);
    for (const PendingWrite& w : writes) {
        VARIANT v;
        VariantInit(&v);
        memberToVariant(w, &v);
        BOOL ok = writeProperty(w.property.c_str(), v);
        VariantClear(&v);
        if (!ok) {
            if (failedId) *failedId = w.id;
            return false;
        }
        // A written control is clean at once. If the third of five writes fails, the first two are
        // not queued again by the next Apply, while the last three still are.
        SetControlStatus(w.id, FALSE);
    }
    return true;
}

// ---- IPropertyPage2 -------------------------------------------------------------------------------------

HRESULT COlePropertyPage::XPropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (pPageSite) pPageSite->AddRef();
    // The new site was referenced first, so passing the same site again can't free it here. A null
    // site just drops the old one, without the hook.
    if (pThis->m_pPageSite) pThis->m_pPageSite->Release();
    pThis->m_pPageSite = pPageSite;
    if (pPageSite) pThis->OnSetPageSite();
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::Activate(HWND hWndParent, LPCRECT pRect, BOOL) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (pThis->m_hWnd) return E_UNEXPECTED;
    const DialogTemplate* t = pThis->findTemplate();
    if (!t) return E_FAIL;
    // The page is a child of the frame's page area, without its own caption or frame.
    auto child = std::make_unique<DialogTemplate>(*t);
    // Only the font and look bits of the template survive. WS_VISIBLE is dropped too, so the page
    // stays hidden until Show is called.
    child->style = (t->style & (DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK)) | WS_CHILD | DS_CONTROL;
    // Lets the frame's Tab key handling step into the page's controls.
    child->exStyle = t->exStyle | WS_EX_CONTROLPARENT;
    child->x = child->y = 0;
    child->caption = u"";
    pThis->m_childTemplate = std::move(child);
    if (!pThis->CreateIndirect(pThis->m_childTemplate.get(), CWnd::FromHandle(hWndParent)))
        return E_OUTOFMEMORY;
    if (pRect) pThis->MoveWindow(pRect, FALSE);
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::Deactivate() {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (pThis->m_hWnd) pThis->DestroyWindow();
    return S_OK;
}

// The caller owns the returned strings. The size is in pixels, worked out from the template, so no
// window is needed.
HRESULT COlePropertyPage::XPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (!info) return E_POINTER;
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = taskString(pThis->m_strPageName);
    info->size = pThis->GetPageSize();
    info->pszDocString = taskString(pThis->m_strDocString);
    info->pszHelpFile = taskString(pThis->m_strHelpFile);
    info->dwHelpContext = pThis->m_dwHelpContext;
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (cObjects && !ppUnk) return E_POINTER;
    // The new list is gathered apart from the old one, so if an entry is null or has no IDispatch,
    // the references taken so far are released and the page keeps its previous objects.
    std::vector<LPDISPATCH> objects;
    for (ULONG i = 0; i < cObjects; ++i) {
        LPDISPATCH d = nullptr;
        if (!ppUnk[i] || FAILED(ppUnk[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
            for (LPDISPATCH o : objects)
                o->Release();
            return E_NOINTERFACE;
        }
        objects.push_back(d);
    }
    // The new references are already held, so an object in both lists survives this. A count of 0
    // leaves the page with no objects.
    pThis->releaseObjects();
    pThis->m_objects = std::move(objects);
    pThis->OnObjectsChanged();
    // An open page is reloaded from the new objects; the flag keeps the refilled controls from
    // counting as user changes.
    if (pThis->m_hWnd) {
        pThis->m_initializing = true;
        pThis->UpdateData(FALSE);
        pThis->m_initializing = false;
    }
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::Show(UINT nCmdShow) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (!pThis->m_hWnd) return E_UNEXPECTED;
    pThis->ShowWindow(static_cast<int>(nCmdShow));
    pThis->OnShowPage(nCmdShow != SW_HIDE);
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::Move(LPCRECT pRect) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (!pRect) return E_POINTER;
    if (!pThis->m_hWnd) return E_UNEXPECTED;
    pThis->MoveWindow(pRect, TRUE);
    return S_OK;
}

// S_FALSE is also a success code, so callers have to compare with S_OK.
HRESULT COlePropertyPage::XPropertyPage::IsPageDirty() {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    return pThis->m_bDirty ? S_OK : S_FALSE;
}

HRESULT COlePropertyPage::XPropertyPage::Apply() {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (!pThis->m_bDirty || !pThis->m_hWnd) return S_OK;
    // A save refused by a check part way leaves writes queued that must not join the next one.
    pThis->clearPendingWrites();
    // Runs the page's exchange in save mode, which queues and sends the writes; a failed check or
    // write makes it return FALSE.
    const BOOL saved = pThis->UpdateData(TRUE);
    // Queue entries point at members, so none are kept past the exchange.
    pThis->clearPendingWrites();
    // The page stays dirty after a failure, so the user can correct the value and apply again.
    if (!saved) return E_FAIL;
    pThis->m_controlStatus.clear();
    pThis->SetModifiedFlag(FALSE);
    return S_OK;
}

HRESULT COlePropertyPage::XPropertyPage::Help(LPCOLESTR pszHelpDir) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    return pThis->OnHelp(pszHelpDir) ? S_OK : E_NOTIMPL;
}

HRESULT COlePropertyPage::XPropertyPage::TranslateAccelerator(MSG* pMsg) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    if (!pMsg || !pThis->m_hWnd) return S_FALSE;
    return pThis->PreTranslateMessage(pMsg) ? S_OK : S_FALSE;
}

HRESULT COlePropertyPage::XPropertyPage::EditProperty(DISPID dispID) {
    METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
    return pThis->OnEditProperty(dispID) ? S_OK : E_NOTIMPL;
}

// ---- DDP_ -------------------------------------------------------------------------------------------------

void DDP_Text(CDataExchange* dx, int id, CString& member, LPCTSTR propName) {
    // The VARTYPE in each of these functions has to fit the member's C++ type, because
    // exchangeProperty gets a void pointer and casts by that type alone.
    exchangeProperty(dx, id, &member, VT_BSTR, propName);
}
void DDP_Text(CDataExchange* dx, int id, int& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_I4, propName);
}
void DDP_Text(CDataExchange* dx, int id, UINT& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_UI4, propName);
}
void DDP_Text(CDataExchange* dx, int id, short& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_I2, propName);
}
void DDP_Text(CDataExchange* dx, int id, double& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_R8, propName);
}
void DDP_Text(CDataExchange* dx, int id, float& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_R4, propName);
}
void DDP_Check(CDataExchange* dx, int id, int& member, LPCTSTR propName) {
    // VT_BOOL with an int member: the two conversions map between 0 or 1 here and the automation
    // boolean.
    exchangeProperty(dx, id, &member, VT_BOOL, propName);
}
void DDP_CBIndex(CDataExchange* dx, int id, int& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_I4, propName);
}
void DDP_CBString(CDataExchange* dx, int id, CString& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_BSTR, propName);
}
void DDP_LBIndex(CDataExchange* dx, int id, int& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_I4, propName);
}
void DDP_LBString(CDataExchange* dx, int id, CString& member, LPCTSTR propName) {
    exchangeProperty(dx, id, &member, VT_BSTR, propName);
}

// Does nothing on load. On save it sends the queued writes, so a DDP_ call placed after it would
// queue a write that Apply then drops.
void DDP_PostProcessing(CDataExchange* dx) {
    COlePropertyPage* page = pageOf(dx);
    if (!page) return;
    if (!dx->m_bSaveAndValidate) return;
    UINT failed = 0;
    if (!page->runPendingWrites(&failed)) {
        // Names the control whose write failed, so that Fail can put the focus on it. The check
        // skips ids that have no control on the page.
        if (::GetDlgItem(page->GetSafeHwnd(), static_cast<int>(failed)))
            dx->PrepareCtrl(static_cast<int>(failed));
        dx->Fail();
    }
}

// ---- registration -----------------------------------------------------------------------------------------

namespace vodid::ui {

// Writes the class name, server path and, if asked for, threading model, or removes the class key
// with everything below it.
BOOL register_property_page_class(const std::u16string& modulePath, REFCLSID clsid, const CString& typeName,
                                  int nRegFlags, bool doRegister) {
    OLECHAR text[40] = {};
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    StringFromGUID2(clsid, text, 40);
    std::u16string key = std::u16string(u"CLSID\\") + text;
    // Removing a class that is not registered returns FALSE, because the delete reports a missing
    // key as an error.
    if (!doRegister) return RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()) == ERROR_SUCCESS ? TRUE : FALSE;
    std::u16string server = key + u"\\InprocServer32";
    if (vodid::registry::SetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, typeName.GetString()) !=
        ERROR_SUCCESS)
        return FALSE;
    if (vodid::registry::SetString(HKEY_CLASSES_ROOT, server.c_str(), nullptr, modulePath) != ERROR_SUCCESS)
        return FALSE;
    // The value is written only when bit 0x2 is set. Without a ThreadingModel value, COM runs the
    // class on the process's main apartment thread.
    if ((nRegFlags & 0x2) && vodid::registry::SetString(HKEY_CLASSES_ROOT, server.c_str(), u"ThreadingModel",
                                                        u"Apartment") != ERROR_SUCCESS)
        return FALSE;
    return TRUE;
}

} // namespace vodid::ui
