// COlePropertyPage: a property page object (IPropertyPage2) whose face is a child dialog made from a
// template. A property frame creates the page by class id, gives it a site and the objects it edits,
// and activates it: the page's dialog is created in the frame's page area, OnInitDialog runs the load
// exchange (DDP_ routines read the objects' properties by name), and every notification of one of its
// controls marks that control and the page changed, which tells the frame to enable its Apply. The
// frame's Apply and OK call Apply: the save exchange, in which DDP_ routines write the changed
// controls' properties to every object.
//
//   class CGraphPage : public COlePropertyPage {
//       DECLARE_DYNCREATE(CGraphPage)
//   public:
//       class CGraphPageFactory : public COleObjectFactory { ... UpdateRegistry ... };
//       static CGraphPageFactory factory;
//       CGraphPage() : COlePropertyPage(IDD_GRAPH, IDS_GRAPH_CAPTION) {}
//       void DoDataExchange(CDataExchange* dx) override {
//           DDP_Text(dx, IDC_CAPTION, m_caption, u"Caption");
//           DDX_Text(dx, IDC_CAPTION, m_caption);
//           DDP_PostProcessing(dx);
//       }
//   };
//   // UpdateRegistry: AfxOleRegisterPropertyPageClass(AfxGetInstanceHandle(), clsid, IDS_GRAPH_NAME)
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/cmd_target.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_page_interfaces.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class COlePropertyPage : public CDialog {
    DECLARE_DYNAMIC(COlePropertyPage)

public:
    // captionId: the string of the page's tab (0: the template's caption).
    COlePropertyPage(UINT templateId, UINT captionId);
    ~COlePropertyPage() override;

    // The objects' IDispatch pointers (the page keeps their references); null when it has none.
    LPDISPATCH* GetObjectArray(ULONG* pnObjects);
    // The page holds changes (the frame enables Apply) / holds none. Tells the site.
    void SetModifiedFlag(BOOL bModified = TRUE);
    BOOL IsModified() const { return m_bDirty; }
    LPPROPERTYPAGESITE GetPageSite() const { return m_pPageSite; }
    // The tab's text (the caption string, or what OnSetPageSite sets).
    void SetPageName(LPCTSTR lpszPageName);
    CString GetPageName() const { return m_strPageName; }
    void SetHelpInfo(LPCTSTR lpszDocString, LPCTSTR lpszHelpFile = nullptr, DWORD dwHelpContext = 0);
    // Whether the control changed since the last exchange (DDP_ routines write only those).
    BOOL GetControlStatus(UINT nID) const;
    BOOL SetControlStatus(UINT nID, BOOL bDirty);
    // Notifications of this control do not mark the page changed.
    void IgnoreApply(UINT nID);
    // Inside a load exchange (opening, new objects): the controls' notifications are not the user's.
    bool IsInitializing() const { return m_initializing; }
    // The locale the frame shows the page in (the site's), 0 before there is a site.
    LCID GetLocaleID() const;

    // Overridables.
    // The site was set (the page's name can be set here); the default does nothing.
    virtual void OnSetPageSite();
    // SetObjects gave the page new objects; the default does nothing.
    virtual void OnObjectsChanged();
    virtual BOOL OnHelp(LPCTSTR lpszHelpDir);
    // Moves the focus to the control that edits the property; FALSE when the page has none.
    virtual BOOL OnEditProperty(DISPID dispid);
    // The frame shows (TRUE) or hides (FALSE) the page; the default does nothing.
    virtual void OnShowPage(BOOL bShow);

    BOOL OnInitDialog() override;
    // A page never ends a dialog: the frame's OK and Cancel keys go to the site.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The size of the page's template in pixels.
    SIZE GetPageSize() const;
    // Creates the page's window without a frame or a site: a hidden top-level window from the page's
    // template, for a caller that uses the page's controls without showing it. FALSE when the template is
    // missing or the page's opening failed.
    BOOL CreateWithoutFrame();

    // ---- for the DDP_ routines ----------------------------------------------------------------------
    struct PendingWrite {
        UINT id;
        std::u16string property;
        VARTYPE vt; // of *member: VT_BSTR (CString), VT_I4, VT_UI4, VT_I2, VT_R8, VT_R4, VT_BOOL (int 0/1)
        void* member;
    };
    void queueWrite(PendingWrite write) { m_pendingWrites.push_back(std::move(write)); }
    // Drops what an exchange that failed part way queued.
    void clearPendingWrites() { m_pendingWrites.clear(); }
    // Reads the property of the first object into v (VariantInit'ed); FALSE without objects or on failure.
    BOOL readProperty(LPCTSTR name, VARIANT* v);
    // Writes v to the property of every object; FALSE when one failed.
    BOOL writeProperty(LPCTSTR name, const VARIANT& v);
    // Writes what the save exchange queued; false (and the control's id) when a write failed.
    bool runPendingWrites(UINT* failedId);

    BEGIN_INTERFACE_PART(PropertyPage, IPropertyPage2)
    HRESULT SetPageSite(IPropertyPageSite* pPageSite) override;
    HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    HRESULT Show(UINT nCmdShow) override;
    HRESULT Move(LPCRECT pRect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR pszHelpDir) override;
    HRESULT TranslateAccelerator(MSG* pMsg) override;
    HRESULT EditProperty(DISPID dispID) override;
    END_INTERFACE_PART(PropertyPage)

    DECLARE_INTERFACE_MAP()

protected:
    void OnFinalRelease() override;

private:
    void releaseObjects();
    UINT m_nIDCaption = 0;
    CString m_strPageName;
    CString m_strDocString;
    CString m_strHelpFile;
    DWORD m_dwHelpContext = 0;
    LPPROPERTYPAGESITE m_pPageSite = nullptr;
    std::vector<LPDISPATCH> m_objects;
    BOOL m_bDirty = FALSE;
    bool m_initializing = false; // notifications during the load exchange are no changes
    std::map<UINT, bool> m_controlStatus;
    std::vector<UINT> m_ignoreApply;
    std::vector<PendingWrite> m_pendingWrites;
    // The page's template as a hidden top-level window (CreateWithoutFrame).
    std::unique_ptr<vodid::ui::DialogTemplate> m_frameless;
    std::unique_ptr<vodid::ui::DialogTemplate> m_childTemplate;
};

// ---- property exchange (DDP_): between a page's members and its objects' properties by name ----------
// On load the property of the first object is read into the member (before the DDX_ call moves it into
// the control); on save the member is written to every object after the DDX_ calls, by
// DDP_PostProcessing, for the controls changed since the last exchange.
void DDP_Text(CDataExchange* dx, int id, CString& member, LPCTSTR propName);
void DDP_Text(CDataExchange* dx, int id, int& member, LPCTSTR propName);
void DDP_Text(CDataExchange* dx, int id, UINT& member, LPCTSTR propName);
void DDP_Text(CDataExchange* dx, int id, short& member, LPCTSTR propName);
void DDP_Text(CDataExchange* dx, int id, double& member, LPCTSTR propName);
void DDP_Text(CDataExchange* dx, int id, float& member, LPCTSTR propName);
// A check box: the member 0 / 1 against a BOOL property.
void DDP_Check(CDataExchange* dx, int id, int& member, LPCTSTR propName);
// Combo boxes and list boxes: the selected position against an integer property, or the text.
void DDP_CBIndex(CDataExchange* dx, int id, int& member, LPCTSTR propName);
void DDP_CBString(CDataExchange* dx, int id, CString& member, LPCTSTR propName);
void DDP_LBIndex(CDataExchange* dx, int id, int& member, LPCTSTR propName);
void DDP_LBString(CDataExchange* dx, int id, CString& member, LPCTSTR propName);
// Writes what the save exchange queued; ends every DoDataExchange that uses DDP_ routines.
void DDP_PostProcessing(CDataExchange* dx);

// ---- registration -------------------------------------------------------------------------------------
namespace vodid::ui {
// CLSID\{clsid} = typeName, InprocServer32 = modulePath with ThreadingModel Apartment when nRegFlags has
// 0x2 (apartment threading); doRegister false removes the class id.
BOOL register_property_page_class(const std::u16string& modulePath, REFCLSID clsid, const CString& typeName,
                                  int nRegFlags, bool doRegister);
} // namespace vodid::ui

// Registers a property page class of the calling binary; its name is the string idTypeName of the calling
// binary's resources. nRegFlags 0x2: apartment threading (the default).
VODID_PER_BINARY inline BOOL AfxOleRegisterPropertyPageClass(HINSTANCE, REFCLSID clsid, UINT idTypeName,
                                                             int nRegFlags = 0x2) {
    CString name;
    vodid::ui::findString(idTypeName, name);
    return vodid::ui::register_property_page_class(vodid::com::this_module_path(), clsid, name, nRegFlags,
                                                   true);
}
