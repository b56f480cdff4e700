/*
 * Runs a modal dialog that shows one page at a time under tabs it paints itself. DoModal builds
 * the dialog template from the page templates, and OnInitDialog then converts the page area to
 * pixels and creates the starting page. A click on a tab goes through SetActivePage, which may be
 * refused by the page being left. OK and Apply share apply(), while a page's SetModified reports
 * back through pageModified to switch the Apply button. The sheet holds plain pointers to pages it
 * does not own, so page and sheet each unlink themselves from the other when destroyed.
 */
#include "platform/ui/property_sheet.h"

#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_record.h"

#include <algorithm>

using namespace vodid::ui;

namespace {
// Layout of the sheet in dialog units: a margin of 7, a tab row 12 high, a frame 4 wide around the
// page, and a row of 50 x 14 buttons 4 apart under it.
constexpr short kMargin = 7, kTabRow = 12, kFrame = 4, kButtonW = 50, kButtonH = 14, kGap = 4;
constexpr int kTabPadding = 12; // pixels of a tab beside its text
} // namespace

// ---- CPropertyPage --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_nIDCaption(captionId) {}

CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT captionId)
    : CDialog(templateName), m_nIDCaption(captionId) {}

// A page may be destroyed before its sheet; taking itself out keeps a dead pointer from staying in
// the sheet's list.
CPropertyPage::~CPropertyPage() {
    if (m_pSheet) m_pSheet->RemovePage(this);
}

// Reads the page's own template, not the copy made in createIn, whose caption is blanked. A
// template without a caption gives an empty text, and the tab is then as wide as its padding.
CString CPropertyPage::GetCaption() const {
    CString text;
    if (m_nIDCaption && findString(m_nIDCaption, text)) return text;
    const DialogTemplate* t = findTemplate();
    return t && t->caption ? CString(t->caption) : CString();
}

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

// UpdateData(TRUE) moves the control values into the members and fails when validation does. FALSE
// keeps the user on this page and also stops OK and Apply.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

// Deliberately does not call CDialog::OnOK, which would end the dialog: closing is up to the
// sheet.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {
    OnReset();
}

// An override that returns FALSE stops the sheet's apply() at this page and keeps the sheet open.
BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {}

// The flag is stored before the sheet is told, because pageModified works from the flags of all
// pages. Clearing it here therefore leaves Apply enabled while another page is still modified.
void CPropertyPage::SetModified(BOOL changed) {
    m_modified = changed != FALSE;
    if (m_pSheet) m_pSheet->pageModified(this, m_modified);
}

BOOL CPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Enter and Escape on the page are the sheet's OK and Cancel.
    UINT id = LOWORD(wParam);
    // A page that has its own control with this id keeps the command; otherwise it is passed up to
    // the sheet.
    if ((id == IDOK || id == IDCANCEL) && m_pSheet && m_pSheet->GetSafeHwnd() &&
        !::GetDlgItem(m_hWnd, static_cast<int>(id))) {
        m_pSheet->SendMessage(WM_COMMAND, wParam, 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Creates the page's window hidden at the origin; the caller then places and shows it. FALSE when
// the template is missing or the creation fails.
BOOL CPropertyPage::createIn(CPropertySheet* sheet) {
    const DialogTemplate* t = findTemplate();
    if (!t) return FALSE;
    DialogTemplate child = *t;
    // Only the font and 3D look bits of the template's style survive. WS_VISIBLE is dropped too,
    // so the page does not flash up before placePage has moved it.
    child.style = (t->style & (DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK)) | WS_CHILD | DS_CONTROL;
    // Lets the Tab key move from the sheet's buttons into the controls of the page.
    child.exStyle = t->exStyle | WS_EX_CONTROLPARENT;
    child.x = child.y = 0;
    child.caption = u"";
    // Set before the window exists, so that the page can already reach its sheet while it
    // initialises.
    m_pSheet = sheet;
    return CreateIndirect(&child, sheet);
}

// ---- CPropertySheet -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_nIDCaption(captionId), m_active(static_cast<int>(selectPage)) {
    m_pParentWnd = parent;
    findString(captionId, m_strCaption);
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_strCaption(caption ? caption : u""), m_active(static_cast<int>(selectPage)) {
    m_pParentWnd = parent;
}

// The window goes first, while the pages are still linked. The back pointers are cleared
// afterwards, so a page that outlives the sheet does not call RemovePage on it.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd) DestroyWindow();
    for (CPropertyPage* p : m_pages)
        p->m_pSheet = nullptr;
}

// Null and pages already in the list are ignored. Adding to an open sheet gives a new tab but does
// not enlarge the sheet, whose size is fixed in buildTemplate.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0) return;
    m_pages.push_back(page);
    page->m_pSheet = this;
    if (m_hWnd) Invalidate();
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    RemovePage(GetPageIndex(page));
}

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    // The page is not asked through OnKillActive, so values still in its controls are dropped.
    if (page->GetSafeHwnd()) page->DestroyWindow();
    page->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + index);
    // Keeps the index inside the shorter list: removing the last of three pages while it is active
    // moves the index from 2 to 1, and an empty list gives 0.
    if (m_active >= GetPageCount()) m_active = std::max(0, GetPageCount() - 1);
    if (m_hWnd && !m_pages.empty()) {
        CPropertyPage* now = m_pages[static_cast<size_t>(m_active)];
        if (!now->GetSafeHwnd() && now->createIn(this)) placePage(now);
        if (now->GetSafeHwnd()) now->ShowWindow(SW_SHOW);
    }
    if (m_hWnd) Invalidate();
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_active);
}

int CPropertySheet::GetActiveIndex() const {
    return m_active;
}

// Before the window exists this only records the start page. Afterwards the old page must agree
// and the new one must have a window before anything is switched, so on FALSE the old page stays
// visible and active.
BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (!m_hWnd) {
        m_active = index;
        return TRUE;
    }
    if (index == m_active) return TRUE;
    CPropertyPage* old = GetActivePage();
    if (old && old->GetSafeHwnd() && !old->OnKillActive()) return FALSE;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (!page->GetSafeHwnd()) {
        if (!page->createIn(this)) return FALSE;
        placePage(page);
    }
    if (old && old->GetSafeHwnd()) old->ShowWindow(SW_HIDE);
    m_active = index;
    page->ShowWindow(SW_SHOW);
    page->OnSetActive();
    Invalidate();
    return TRUE;
}

void CPropertySheet::SetTitle(LPCTSTR title) {
    m_strCaption = title ? title : u"";
    if (m_hWnd) SetWindowText(m_strCaption);
}

// Tabs have no windows; painting and mouse clicks both take their places from here and so agree.
// Each tab starts where the one before ends: with text widths of 40 and 30 pixels the first tab is
// 52 wide, and the second starts 52 further right and is 42 wide.
CRect CPropertySheet::GetTabRect(int index) const {
    if (!m_hWnd || index < 0 || index >= GetPageCount()) return CRect();
    CClientDC dc(const_cast<CPropertySheet*>(this));
    CFont* old = dc.SelectObject(GetFont());
    RECT frame{kMargin, kMargin, 0, kMargin + kTabRow};
    MapDialogRect(&frame);
    int x = frame.left + 2;
    CRect r;
    for (int i = 0; i <= index; ++i) {
        int w = dc.GetTextExtent(m_pages[static_cast<size_t>(i)]->GetCaption()).cx + kTabPadding;
        r = CRect(x, frame.top, x + w, frame.bottom);
        x += w;
    }
    // The sheet's font must be out of the device context before that is destroyed.
    dc.SelectObject(old);
    return r;
}

// Works in dialog units throughout. FALSE without pages or when one of them has no template.
bool CPropertySheet::buildTemplate() {
    if (m_pages.empty()) return false;
    short cx = 0, cy = 0;
    const DialogTemplate* first = nullptr;
    for (CPropertyPage* p : m_pages) {
        const DialogTemplate* t = p->findTemplate();
        if (!t) return false;
        if (!first) first = t;
        cx = std::max(cx, t->cx);
        cy = std::max(cy, t->cy);
    }
    // The three buttons need 3 * 50 + 2 * 4 + 2 * 7 = 172 units, the least width. A page of 200 x
    // 100 gives a width of 222, buttons at y 134 and a height of 155; from the right margin, Apply
    // stands at x 165, Cancel at 111 and OK at 57.
    short width = std::max<short>(cx + 2 * kFrame + 2 * kMargin, 3 * kButtonW + 2 * kGap + 2 * kMargin);
    short buttonsY = kMargin + kTabRow + cy + 2 * kFrame + kMargin;
    short height = buttonsY + kButtonH + kMargin;
    short x = width - kMargin - kButtonW;
    auto t = std::make_unique<DialogTemplate>(
        DialogTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                       WS_EX_CONTROLPARENT,
                       0,
                       0,
                       width,
                       height,
                       m_strCaption.GetString(),
                       first->pointSize,
                       first->faceName,
                       {defPushButton(u"OK", IDOK, static_cast<short>(x - 2 * (kButtonW + kGap)), buttonsY,
                                      kButtonW, kButtonH),
                        pushButton(u"Cancel", IDCANCEL, static_cast<short>(x - kButtonW - kGap), buttonsY,
                                   kButtonW, kButtonH),
                        pushButton(u"&Apply", ID_APPLY_NOW, x, buttonsY, kButtonW, kButtonH, WS_DISABLED)}});
    m_pageArea = CRect(kMargin + kFrame, kMargin + kTabRow + kFrame, kMargin + kFrame + cx,
                       kMargin + kTabRow + kFrame + cy); // dialog units until the window exists
    m_template = std::move(t);
    return true;
}

// Needs m_pageArea in pixels, so it may run only after OnInitDialog has converted it.
void CPropertySheet::placePage(CPropertyPage* page) {
    page->SetWindowPos(nullptr, m_pageArea.left, m_pageArea.top, m_pageArea.Width(), m_pageArea.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CPropertySheet::DoModal() {
    // The template is rebuilt for each run, which also puts m_pageArea back into dialog units.
    // Without that a second run would convert pixels again.
    if (m_hWnd || !buildTemplate()) return -1;
    m_lpDialogTemplate = m_template.get();
    INT_PTR r = CDialog::DoModal();
    m_lpDialogTemplate = nullptr;
    return r;
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    // The conversion depends on the dialog's font and so has to wait for the window.
    RECT area = m_pageArea;
    MapDialogRect(&area);
    m_pageArea = area;
    // A start page outside the list, as the constructors accept unchecked, falls back to the
    // first.
    if (m_active < 0 || m_active >= GetPageCount()) m_active = 0;
    CPropertyPage* page = GetActivePage();
    if (!page || !page->createIn(this)) return TRUE;
    placePage(page);
    page->ShowWindow(SW_SHOW);
    page->OnSetActive();
    // The focus starts on the page's first control that takes it.
    if (page->GetSafeHwnd())
        for (HWND c : page->GetSafeHwnd()->children)
            if ((c->style & WS_TABSTOP) && !(c->style & WS_DISABLED)) {
                ::SetFocus(c);
                // FALSE tells the dialog that the focus is already set; TRUE would let it choose
                // the control itself.
                return FALSE;
            }
    return TRUE;
}

void CPropertySheet::OnOK() {
    if (!apply()) return;
    EndDialog(IDOK);
}

// Only the active page is asked to let go, since the others were asked when the user left them.
// Every page with a window is then applied, modified or not.
bool CPropertySheet::apply() {
    CPropertyPage* active = GetActivePage();
    if (active && active->GetSafeHwnd() && !active->OnKillActive()) return false;
    for (CPropertyPage* p : m_pages)
        if (p->GetSafeHwnd()) {
            // The first refusal ends the loop; pages before it stay applied with their flags
            // cleared.
            if (!p->OnApply()) return false;
            p->m_modified = false;
        }
    if (CWnd* b = GetDlgItem(ID_APPLY_NOW)) b->EnableWindow(FALSE);
    return true;
}

// Skips OnKillActive, so invalid input cannot keep the user from cancelling.
void CPropertySheet::OnCancel() {
    for (CPropertyPage* p : m_pages)
        if (p->GetSafeHwnd()) p->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::pageModified(CPropertyPage*, bool) {
    bool any = std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->m_modified; });
    if (CWnd* b = GetDlgItem(ID_APPLY_NOW)) b->EnableWindow(any ? TRUE : FALSE);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_APPLY_NOW && HIWORD(wParam) == BN_CLICKED) {
        // The result is not needed: the sheet stays open whether or not the pages accept.
        apply();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CPropertySheet::OnPaint() {
    CPaintDC dc(this);
    CFont* oldFont = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    CRect frame = m_pageArea;
    RECT pad{0, 0, kFrame, kFrame};
    MapDialogRect(&pad);
    frame.InflateRect(pad.right, pad.bottom);
    // Drawn before the tabs, because the active tab paints over part of the frame's top edge.
    dc.Draw3dRect(&frame, light, dark);
    for (int i = 0; i < GetPageCount(); ++i) {
        CRect tab = GetTabRect(i);
        bool active = i == m_active;
        // The active tab looks 2 pixels larger to the left, right and top. Clicks are still tested
        // against the plain rectangle.
        if (active) tab.InflateRect(2, 2, 2, 0);
        // Top and sides of the tab; the active one opens into the frame below it.
        dc.FillSolidRect(tab.left, tab.top, tab.Width(), 1, light);
        dc.FillSolidRect(tab.left, tab.top, 1, tab.Height() + (active ? 1 : 0), light);
        dc.FillSolidRect(tab.right - 1, tab.top, 1, tab.Height() + (active ? 1 : 0), dark);
        if (active)
            dc.FillSolidRect(tab.left + 1, tab.bottom, tab.Width() - 2, 1, ::GetSysColor(COLOR_BTNFACE));
        dc.SetBkMode(TRANSPARENT);
        CString caption = m_pages[static_cast<size_t>(i)]->GetCaption();
        dc.DrawText(caption, &tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(oldFont);
}

// A click on a tab ends here even if the current page refuses to be left.
void CPropertySheet::OnLButtonDown(UINT flags, CPoint point) {
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetTabRect(i).PtInRect(point)) {
            SetActivePage(i);
            return;
        }
    CDialog::OnLButtonDown(flags, point);
}
