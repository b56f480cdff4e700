// The property frame: a modal window with a tab for every property page it could create, and OK,
// Cancel and Apply. Pages are created from their class ids (CoCreateInstance; the platform's stock
// pages are always available), get a site of the frame and the objects, and are activated the first
// time their tab is shown. A page class of a module is found as activation finds it: its factory
// registered as a class object, or the module's DllGetClassObject through the registry. Apply is enabled
// while a page holds changes; Apply and OK apply every dirty page (OK then closes); Cancel closes without
// applying. A page that cannot be created, or that refuses the objects, gets no tab.
//
// The frame is a dialog run with DoModal, so the modal hook sees it (ModalKind::Dialog, the dialog
// being the vodid::ui::PropertyFrame) after its first page is active: a test answers IDOK or IDCANCEL,
// or lets it run (kModalRun) and works the frame with real input.
#pragma once

#include "platform/com/property_page_interfaces.h"
#include "platform/ui/property_sheet.h"

#include <memory>
#include <vector>

struct OCPFIPARAMS {
    ULONG cbStructSize;
    HWND hWndOwner;
    int x; // frame position relative to the owner's client area, in pixels
    int y;
    LPCOLESTR lpszCaption; // the frame's title is "<caption> Properties" (in the frame's language)
    ULONG cObjects;
    LPUNKNOWN* lplpUnk;
    ULONG cPages;
    const CLSID* lpPages;
    LCID lcid; // the language of the frame and its pages (IPropertyPageSite::GetLocaleID)
    DISPID dispidInitialProperty;
};
using LPOCPFIPARAMS = OCPFIPARAMS*;

// Shows the frame and returns when it closes: S_OK (also when no page could be created, then no frame
// is shown), E_INVALIDARG for missing objects or pages, E_OUTOFMEMORY.
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               IUnknown** ppUnk, ULONG cPages, const CLSID* pPageClsID, LCID lcid,
                               DWORD dwReserved, void* pvReserved);
// The same with the parameters in one block; dispidInitialProperty (when not DISPID_UNKNOWN) selects
// the first page that edits the property (IPropertyPage2::EditProperty).
HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS lpParams);

namespace vodid::ui {

class PropertyFramePage;

class PropertyFrame : public CPropertySheet {
    DECLARE_DYNAMIC(PropertyFrame)

public:
    explicit PropertyFrame(const OCPFIPARAMS& params);
    ~PropertyFrame() override;

    // Creates the pages; answers how many could be created.
    int createPages();
    // The page object and window behind a tab (null for a bad index or a page not shown yet).
    IPropertyPage* GetPropertyPage(int index) const;
    HWND GetPageWindow(int index) const;
    CString GetPageTitle(int index) const;
    LCID GetLocaleID() const { return m_params.lcid; }
    // Whether Apply is enabled.
    BOOL IsApplyEnabled() const;

    BOOL OnInitDialog() override;

private:
    friend class PropertyFramePage;
    OCPFIPARAMS m_params;
    std::vector<std::unique_ptr<PropertyFramePage>> m_framePages;
};

} // namespace vodid::ui
