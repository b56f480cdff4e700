// Property pages: the page object (IPropertyPage, IPropertyPage2) that a property frame creates by class
// id and shows for a set of objects, and the frame's side of each page (IPropertyPageSite).
//
// A frame gives every page its site, the objects and a rectangle of its own window; the page reports
// changes through IPropertyPageSite::OnStatusChange and writes them to the objects in Apply.
#pragma once

#include "platform/com/unknown.h"

// The window handle of the user-interface layer (platform/ui/ui_types.h), named here without it.
namespace vodid::ui {
struct WindowData;
}
using HWND = vodid::ui::WindowData*;
struct MSG;

// What a page tells the frame about itself (GetPageInfo). The strings are task-allocated and belong to
// the caller; size is in pixels.
struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};
using LPPROPPAGEINFO = PROPPAGEINFO*;

// Flags of IPropertyPageSite::OnStatusChange.
inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;    // the page holds changes not applied yet
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2; // the frame may apply the page now
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;    // the page holds no changes

class IPropertyPageSite : public IUnknown {
public:
    virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
    virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
    virtual HRESULT GetPageContainer(IUnknown** ppUnk) = 0;
    // S_OK when the frame used the key, S_FALSE when the page should handle it.
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};
using LPPROPERTYPAGESITE = IPropertyPageSite*;
VODID_INTERFACE_IID(IPropertyPageSite, IID_IPropertyPageSite)

class IPropertyPage : public IUnknown {
public:
    virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
    // Creates the page's window as a child of hWndParent, placed at pRect (pixels of the parent).
    virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
    // Destroys the page's window.
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    // The objects the page edits; cObjects 0 lets go of them.
    virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT Show(UINT nCmdShow) = 0;
    virtual HRESULT Move(LPCRECT pRect) = 0;
    // S_OK when the page holds changes, S_FALSE when not.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR pszHelpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};
using LPPROPERTYPAGE = IPropertyPage*;
VODID_INTERFACE_IID(IPropertyPage, IID_IPropertyPage)

class IPropertyPage2 : public IPropertyPage {
public:
    // Puts the focus on the control that edits the property.
    virtual HRESULT EditProperty(DISPID dispID) = 0;
};
using LPPROPERTYPAGE2 = IPropertyPage2*;
VODID_INTERFACE_IID(IPropertyPage2, IID_IPropertyPage2)

// The stock property pages of the platform.
inline constexpr CLSID CLSID_StockFontPage = {
    0x0BE35200, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr CLSID CLSID_StockColorPage = {
    0x0BE35201, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr CLSID CLSID_StockPicturePage = {
    0x0BE35202, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// The names MFC-style code uses for them.
inline constexpr CLSID CLSID_CFontPropPage = CLSID_StockFontPage;
inline constexpr CLSID CLSID_CColorPropPage = CLSID_StockColorPage;
inline constexpr CLSID CLSID_CPicturePropPage = CLSID_StockPicturePage;
