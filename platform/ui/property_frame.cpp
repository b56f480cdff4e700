/*
 * Shows a modal property sheet whose tabs host COM property pages, all working on the same array
 * of objects. The two entry points at the end fill and check the parameters, then build a frame on
 * the stack, let it create its pages and run it. Each tab holds one page and the site given to
 * that page; dirty notices travel from the page through the site to the sheet, and an apply
 * travels back from the sheet to the page. Teardown has a fixed order: windows first, then the
 * page's objects and site, then the references.
 */
#include "platform/ui/property_frame.h"

#include "platform/com/activation.h"
#include "platform/com/simple_unknown.h"
#include "platform/ui/stock_font_page.h"
#include "platform/ui/window_record.h"

#include <algorithm>
#include <mutex>

namespace vodid::ui {

namespace {

// Texts of the frame by primary language of its locale.
struct FrameTexts {
    const char16_t* titleFormat; // %s: the caption
    const char16_t* ok;
    const char16_t* cancel;
    const char16_t* apply;
};
const FrameTexts& textsFor(LCID lcid) {
    static const FrameTexts english{u"%s Properties", u"OK", u"Cancel", u"&Apply"};
    static const FrameTexts german{u"Eigenschaften von %s", u"OK", u"Abbrechen", u"\u00DC&bernehmen"};
    static const FrameTexts french{u"Propri\u00E9t\u00E9s de %s", u"OK", u"Annuler", u"&Appliquer"};
    // The low 10 bits of an LCID are the primary language, so regional variants share texts:
    // 0x0407 and 0x0807 both give 0x07, and 0x0C0C gives 0x0C. Other languages, and an LCID of 0,
    // get English.
    switch (lcid & 0x3FF) {
    case 0x07:
        return german;
    case 0x0C:
        return french;
    default:
        return english;
    }
}

// The stock pages are class objects of every process that shows a frame, as the platform's own
// library provides them.
void registerStockPages() {
    static std::once_flag once;
    // The registration runs once per process however many frames are opened. The cookie is not
    // kept, so nothing here can revoke it.
    std::call_once(once, [] {
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_StockFontPage, stockFontPageFactory(), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie);
    });
}

} // namespace

// The frame's side of one page: its tab (a child dialog the size of the page, in which the page's own
// window lives) and its site.
class PropertyFramePage : public CPropertyPage {
public:
    class Site final : public vodid::com::SimpleUnknown<IPropertyPageSite> {
    public:
        explicit Site(PropertyFrame* frame) : m_frame(frame) {}
        HRESULT OnStatusChange(DWORD flags) override {
            // There is no owner while createPages is still setting the page up, nor after
            // release(), so a notice sent then is refused.
            if (!m_owner) return E_UNEXPECTED;
            // The dirty flag wins over the clean flag. With neither set, the page itself is asked,
            // and only S_OK counts as dirty.
            bool dirty = (flags & PROPPAGESTATUS_DIRTY)   ? true
                         : (flags & PROPPAGESTATUS_CLEAN) ? false
                                                          : m_owner->m_page->IsPageDirty() == S_OK;
            m_owner->SetModified(dirty ? TRUE : FALSE);
            return S_OK;
        }
        HRESULT GetLocaleID(LCID* lcid) override {
            if (!lcid) return E_POINTER;
            *lcid = m_frame ? m_frame->m_params.lcid : 0;
            return S_OK;
        }
        HRESULT GetPageContainer(IUnknown** unk) override {
            if (unk) *unk = nullptr;
            return E_NOTIMPL;
        }
        // Enter and Escape end the frame as its OK and Cancel.
        HRESULT TranslateAccelerator(MSG* msg) override {
            // S_FALSE tells the page that the site did not take the key, so the page can go on
            // handling it.
            if (!m_frame || !msg || msg->message != WM_KEYDOWN) return S_FALSE;
            HWND frame = m_frame->GetSafeHwnd();
            if (!frame || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE)) return S_FALSE;
            // The command is posted, not sent, so the page's call returns before the frame acts on
            // the button and begins to close.
            WORD id = msg->wParam == VK_RETURN ? IDOK : IDCANCEL;
            ::PostMessage(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            return S_OK;
        }
        PropertyFrame* m_frame;
        PropertyFramePage* m_owner = nullptr; // set once the page has its tab
    };

    // Takes over the caller's references to page and site without adding its own; release() gives
    // them up.
    PropertyFramePage(PropertyFrame* frame, IPropertyPage* page, Site* site, const CString& title, SIZE size)
        : m_frame(frame), m_page(page), m_site(site), m_title(title), m_size(size) {
        // A template of the page's size (in the dialog units of the frame's font) and with its title,
        // which the tab shows.
        SIZE base = dialogBaseUnits(8, u"MS Sans Serif");
        // Converts pixels to dialog units, rounding up so the tab is not smaller than the page.
        // With a base width of 6, 200 pixels give (200 * 4 + 5) / 6 = 134 units, where plain
        // division would give 133.
        auto units = [](LONG px, LONG per, LONG unit) {
            return static_cast<short>((px * per + unit - 1) / unit);
        };
        m_template = DialogTemplate{WS_CHILD,
                                    0,
                                    0,
                                    0,
                                    units(size.cx, 4, base.cx),
                                    units(size.cy, 8, base.cy),
                                    m_title.GetString(),
                                    8,
                                    u"MS Sans Serif",
                                    {}};
        // Points into this object, which therefore must not be copied or moved; the frame keeps it
        // behind a unique_ptr.
        m_lpDialogTemplate = &m_template;
    }
    ~PropertyFramePage() override {
        if (m_hWnd) DestroyWindow();
        release();
    }

    // Lets go of the page once; later calls return at the null check, so both the frame's
    // destructor and this class's may call it.
    void release() {
        if (!m_page) return;
        m_page->Deactivate();
        m_page->SetObjects(0, nullptr);
        m_page->SetPageSite(nullptr);
        // The page may still hold a reference to the site, so its back pointers are cleared before
        // the frame's own reference goes.
        m_site->m_owner = nullptr;
        m_site->m_frame = nullptr;
        m_site->Release();
        m_page->Release();
        m_page = nullptr;
        m_site = nullptr;
    }

    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        // Activate does not hand back the window it creates, so the child list is copied first and
        // compared afterwards. If several children are new, the last one is kept; if Activate
        // fails, m_pageWnd stays null.
        std::vector<HWND> before = m_hWnd->children;
        RECT r{0, 0, m_size.cx, m_size.cy};
        if (SUCCEEDED(m_page->Activate(m_hWnd, &r, TRUE)))
            for (HWND c : m_hWnd->children)
                if (std::find(before.begin(), before.end(), c) == before.end()) m_pageWnd = c;
        return TRUE;
    }
    void OnShowWindow(BOOL show, UINT status) override {
        CPropertyPage::OnShowWindow(show, status);
        if (m_pageWnd && ::IsWindow(m_pageWnd)) m_page->Show(show ? SW_SHOW : SW_HIDE);
    }
    void OnDestroy() override {
        // Runs before the base handler so that the page can remove its window while the tab is
        // still there. After release() there is no page left to call.
        if (m_page) m_page->Deactivate();
        m_pageWnd = nullptr;
        CPropertyPage::OnDestroy();
    }
    // Leaving a tab keeps the page's changes for Apply.
    BOOL OnKillActive() override { return TRUE; }
    BOOL OnApply() override {
        // A page without changes counts as applied, and its Apply is not called.
        if (!m_page || m_page->IsPageDirty() != S_OK) return TRUE;
        if (FAILED(m_page->Apply())) {
            // Brings the tab that failed to the front, so the user sees which page refused.
            m_frame->SetActivePage(this);
            return FALSE;
        }
        return TRUE;
    }
    // Neither handler touches the page; the frame calls the page's Apply from OnApply alone.
    void OnOK() override {}
    void OnCancel() override {}

    PropertyFrame* m_frame;
    IPropertyPage* m_page;
    Site* m_site;
    CString m_title;
    SIZE m_size;
    DialogTemplate m_template{};
    // Null until the page is activated in its tab, and again after the tab is destroyed.
    HWND m_pageWnd = nullptr;
};

IMPLEMENT_DYNAMIC(PropertyFrame, CPropertySheet)

PropertyFrame::PropertyFrame(const OCPFIPARAMS& params) : m_params(params) {
    m_pParentWnd = params.hWndOwner ? CWnd::FromHandle(params.hWndOwner) : nullptr;
    CString title;
    // A null caption is formatted as an empty string; "Chart" gives "Chart Properties" in English.
    title.Format(textsFor(params.lcid).titleFormat, params.lpszCaption ? params.lpszCaption : u"");
    SetTitle(title);
}

PropertyFrame::~PropertyFrame() {
    // The pages' windows go before the pages let go of their objects and sites.
    if (m_hWnd) DestroyWindow();
    for (auto& p : m_framePages)
        p->release();
}

// Builds one tab for each page class that can be created and accepts the objects, and returns the
// number of tabs. Failed classes are skipped, so a tab index can differ from the index in lpPages:
// if the second of three fails, tab 1 is lpPages[2].
int PropertyFrame::createPages() {
    registerStockPages();
    for (ULONG i = 0; i < m_params.cPages; ++i) {
        IPropertyPage* page = nullptr;
        if (FAILED(CoCreateInstance(m_params.lpPages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                    reinterpret_cast<void**>(&page))) ||
            !page)
            continue;
        auto* site = new PropertyFramePage::Site(this);
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        // The first failure skips the remaining calls. The site comes first, so the page can
        // already ask it for the locale when it receives the objects.
        HRESULT hr = page->SetPageSite(site);
        if (SUCCEEDED(hr)) hr = page->SetObjects(m_params.cObjects, m_params.lplpUnk);
        if (SUCCEEDED(hr)) hr = page->GetPageInfo(&info);
        // The title is copied before its string is freed. The strings belong to the caller of
        // GetPageInfo; if that call was skipped, the zeroed info makes the frees do nothing.
        CString title = info.pszTitle ? CString(info.pszTitle) : CString();
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        if (FAILED(hr)) {
            // A page that refuses the objects gets no tab.
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            site->Release();
            page->Release();
            continue;
        }
        auto fp = std::make_unique<PropertyFramePage>(this, page, site, title, info.size);
        // From here on the page's status notices reach the sheet.
        site->m_owner = fp.get();
        AddPage(fp.get());
        m_framePages.push_back(std::move(fp));
    }
    return static_cast<int>(m_framePages.size());
}

// The pointer is borrowed: no reference is added, and it is valid only while the frame holds the
// page.
IPropertyPage* PropertyFrame::GetPropertyPage(int index) const {
    return index >= 0 && index < static_cast<int>(m_framePages.size())
               ? m_framePages[static_cast<size_t>(index)]->m_page
               : nullptr;
}

HWND PropertyFrame::GetPageWindow(int index) const {
    if (index < 0 || index >= static_cast<int>(m_framePages.size())) return nullptr;
    HWND h = m_framePages[static_cast<size_t>(index)]->m_pageWnd;
    return h && ::IsWindow(h) ? h : nullptr;
}

CString PropertyFrame::GetPageTitle(int index) const {
    return index >= 0 && index < static_cast<int>(m_framePages.size())
               ? m_framePages[static_cast<size_t>(index)]->m_title
               : CString();
}

BOOL PropertyFrame::IsApplyEnabled() const {
    CWnd* apply = GetDlgItem(ID_APPLY_NOW);
    return apply && apply->IsWindowEnabled() ? TRUE : FALSE;
}

BOOL PropertyFrame::OnInitDialog() {
    BOOL r = CPropertySheet::OnInitDialog();
    const FrameTexts& t = textsFor(m_params.lcid);
    SetDlgItemText(IDOK, t.ok);
    SetDlgItemText(IDCANCEL, t.cancel);
    SetDlgItemText(ID_APPLY_NOW, t.apply);
    if (m_params.hWndOwner && ::IsWindow(m_params.hWndOwner)) {
        // The position is given in the owner's client coordinates, so it is converted to screen
        // coordinates. Without a valid owner window, x and y are not used.
        POINT at{m_params.x, m_params.y};
        ::ClientToScreen(m_params.hWndOwner, &at);
        SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_params.dispidInitialProperty != DISPID_UNKNOWN) {
        // The first page that edits the property comes to the front with the focus on its control.
        for (int i = 0; i < GetPageCount(); ++i) {
            // Sheet index and m_framePages index agree because createPages adds to both in the
            // same order.
            IPropertyPage2* page2 = nullptr;
            if (FAILED(m_framePages[static_cast<size_t>(i)]->m_page->QueryInterface(
                    IID_IPropertyPage2, reinterpret_cast<void**>(&page2))))
                continue;
            bool edits = SetActivePage(i) && page2->EditProperty(m_params.dispidInitialProperty) == S_OK;
            page2->Release();
            // FALSE tells the dialog that the focus is already set, so it does not move it to the
            // default control.
            if (edits) return FALSE;
        }
        // The search may have left another tab in front, so the first is restored.
        SetActivePage(0);
    }
    return r;
}

} // namespace vodid::ui

using namespace vodid::ui;

HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS params) {
    if (!params || params->cbStructSize < sizeof(OCPFIPARAMS)) return E_INVALIDARG;
    // A null array is an error only when its count is not zero; zero counts are rejected next,
    // with E_INVALIDARG.
    if ((params->cObjects && !params->lplpUnk) || (params->cPages && !params->lpPages)) return E_POINTER;
    if (!params->cObjects || !params->cPages) return E_INVALIDARG;
    PropertyFrame frame(*params);
    if (frame.createPages() == 0) return S_OK; // nothing to show
    // The result is dropped, so the caller gets S_OK for Cancel as well as OK.
    frame.DoModal();
    return S_OK;
}

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               IUnknown** ppUnk, ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD,
                               void*) {
    OCPFIPARAMS params{};
    params.cbStructSize = sizeof(params);
    params.hWndOwner = hwndOwner;
    // The cast brings back negative positions: 0xFFFFFFF6 becomes -10.
    params.x = static_cast<int>(x);
    params.y = static_cast<int>(y);
    params.lpszCaption = lpszCaption;
    params.cObjects = cObjects;
    params.lplpUnk = ppUnk;
    params.cPages = cPages;
    params.lpPages = pPageClsID;
    params.lcid = lcid;
    // Must be set explicitly: the zero left by the initializer is a real id, DISPID_VALUE, and
    // would start the search for a page that edits it.
    params.dispidInitialProperty = DISPID_UNKNOWN;
    return OleCreatePropertyFrameIndirect(&params);
}
