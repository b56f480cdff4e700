// Property sheets: a dialog of pages under a row of tabs, with OK, Cancel and Apply. Each page is a
// child dialog made from its own template (caption, popup and frame styles dropped); the sheet is as
// large as its largest page and uses the first page's dialog font. A page's window exists from the
// first time it is shown until the sheet goes; OK and Apply ask the active page (OnKillActive) and then
// every page that exists (OnOK / OnApply); Cancel tells them (OnCancel).
#pragma once

#include "platform/ui/dialog.h"

#include <memory>
#include <vector>

class CPropertySheet;

constexpr UINT ID_APPLY_NOW = 0x3021;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)

public:
    CPropertyPage();
    // captionId 0: the tab shows the template's caption.
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    explicit CPropertyPage(LPCTSTR templateName, UINT captionId = 0);
    ~CPropertyPage() override;

    // The tab's text: the caption string when one was given and found, else the template's caption.
    CString GetCaption() const;
    CPropertySheet* GetSheet() const { return m_pSheet; }

    virtual BOOL OnSetActive();
    // Leaving the page (another tab, OK, Apply): TRUE lets it go; the default exchanges the data.
    virtual BOOL OnKillActive();
    void OnOK() override;     // the sheet's OK or Apply reached this page
    void OnCancel() override; // the sheet was cancelled
    virtual BOOL OnApply();   // calls OnOK
    virtual void OnReset();
    // Enables the sheet's Apply button.
    void SetModified(BOOL changed = TRUE);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDCaption = 0;

private:
    friend class CPropertySheet;
    BOOL createIn(CPropertySheet* sheet);
    CPropertySheet* m_pSheet = nullptr;
    bool m_modified = false;
};

class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)

public:
    CPropertySheet();
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetTitle(LPCTSTR title);

    // Runs the sheet; IDOK or IDCANCEL (-1 without pages or when a page template is missing).
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;

    // Where the tab of a page lies, in client pixels (empty for a bad index or before the window).
    CRect GetTabRect(int index) const;

    CString m_strCaption;
    UINT m_nIDCaption = 0;

private:
    friend class CPropertyPage;
    bool buildTemplate();
    void placePage(CPropertyPage* page);
    bool apply();
    void pageModified(CPropertyPage* page, bool changed);
    std::vector<CPropertyPage*> m_pages;
    int m_active = 0;
    CRect m_pageArea; // client pixels
    int m_tabHeight = 0;
    std::unique_ptr<vodid::ui::DialogTemplate> m_template;
};
