// The tree view control ("SysTreeView32") and CTreeCtrl over it. The control draws itself with GDI: on
// WM_PAINT into the DC that wParam gives (a subclass painting off-screen passes its memory DC), or
// into its own window when wParam is 0. Items are expanded and selected with the mouse (a click on
// the button toggles, a double click on the label toggles) and the keyboard (arrows, Home, End, +, -);
// the wheel scrolls. The parent hears TVN_SELCHANGED and TVN_ITEMEXPANDED through WM_NOTIFY, and NM_RCLICK
// when the right button is released over the tree. With TVS_EDITLABELS a click on the label of the item
// that is already selected opens an edit box over the label (so does EditLabel): the parent may refuse
// in TVN_BEGINLABELEDIT (answering TRUE) and, when the edit ends, takes the new text in TVN_ENDLABELEDIT
// by answering TRUE (Return and losing the focus end it with the text, Escape without: pszText null).
#pragma once

#include "platform/ui/edit.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wnd.h"

namespace vodid::ui {
struct TreeItem;
} // namespace vodid::ui

using HTREEITEM = vodid::ui::TreeItem*;

inline constexpr const char16_t* WC_TREEVIEW = u"SysTreeView32";

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))

constexpr DWORD TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004,
                TVS_EDITLABELS = 0x0008, TVS_DISABLEDRAGDROP = 0x0010, TVS_SHOWSELALWAYS = 0x0020,
                TVS_RTLREADING = 0x0040, TVS_NOTOOLTIPS = 0x0080, TVS_CHECKBOXES = 0x0100,
                TVS_TRACKSELECT = 0x0200, TVS_SINGLEEXPAND = 0x0400, TVS_INFOTIP = 0x0800,
                TVS_FULLROWSELECT = 0x1000, TVS_NOSCROLL = 0x2000, TVS_NONEVENHEIGHT = 0x4000;

constexpr UINT TVIF_TEXT = 0x0001, TVIF_IMAGE = 0x0002, TVIF_PARAM = 0x0004, TVIF_STATE = 0x0008,
               TVIF_HANDLE = 0x0010, TVIF_SELECTEDIMAGE = 0x0020, TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002, TVIS_CUT = 0x0004, TVIS_DROPHILITED = 0x0008, TVIS_BOLD = 0x0010,
               TVIS_EXPANDED = 0x0020, TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003;
constexpr UINT TVGN_ROOT = 0x0000, TVGN_NEXT = 0x0001, TVGN_PREVIOUS = 0x0002, TVGN_PARENT = 0x0003,
               TVGN_CHILD = 0x0004, TVGN_FIRSTVISIBLE = 0x0005, TVGN_NEXTVISIBLE = 0x0006,
               TVGN_PREVIOUSVISIBLE = 0x0007, TVGN_DROPHILITE = 0x0008, TVGN_CARET = 0x0009,
               TVGN_LASTVISIBLE = 0x000A;
constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
constexpr UINT TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004,
               TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010, TVHT_ONITEMRIGHT = 0x0020,
               TVHT_ONITEMSTATEICON = 0x0040, TVHT_ONITEM = 0x0046, TVHT_ABOVE = 0x0100, TVHT_BELOW = 0x0200,
               TVHT_TORIGHT = 0x0400, TVHT_TOLEFT = 0x0800;
// Actions of TVN_SELCHANGED and TVN_ITEMEXPANDED.
constexpr UINT TVC_UNKNOWN = 0x0000, TVC_BYMOUSE = 0x0001, TVC_BYKEYBOARD = 0x0002;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2, TVM_GETITEMRECT = TV_FIRST + 4,
               TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6, TVM_SETINDENT = TV_FIRST + 7,
               TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9,
               TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11,
               TVM_GETEDITCONTROL = TV_FIRST + 15, TVM_GETVISIBLECOUNT = TV_FIRST + 16,
               TVM_HITTEST = TV_FIRST + 17, TVM_ENSUREVISIBLE = TV_FIRST + 20,
               TVM_ENDEDITLABELNOW = TV_FIRST + 22, TVM_SETITEMHEIGHT = TV_FIRST + 27,
               TVM_GETITEMHEIGHT = TV_FIRST + 28, TVM_SETBKCOLOR = TV_FIRST + 29,
               TVM_SETTEXTCOLOR = TV_FIRST + 30, TVM_GETBKCOLOR = TV_FIRST + 31,
               TVM_GETTEXTCOLOR = TV_FIRST + 32, TVM_GETITEMSTATE = TV_FIRST + 39,
               TVM_INSERTITEM = TV_FIRST + 50, TVM_GETITEM = TV_FIRST + 62, TVM_SETITEM = TV_FIRST + 63,
               TVM_EDITLABEL = TV_FIRST + 65;

constexpr UINT TVN_FIRST = 0U - 400U, TVN_SELCHANGED = TVN_FIRST - 51, TVN_ITEMEXPANDED = TVN_FIRST - 55,
               TVN_BEGINLABELEDIT = TVN_FIRST - 59, TVN_ENDLABELEDIT = TVN_FIRST - 60;

struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEM = TVITEM*;

struct TVINSERTSTRUCT {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEM item;
};
using LPTVINSERTSTRUCT = TVINSERTSTRUCT*;

struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
using LPTVHITTESTINFO = TVHITTESTINFO*;

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEW = NMTREEVIEW*;

// TVN_BEGINLABELEDIT and TVN_ENDLABELEDIT.
struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};
using LPNMTVDISPINFO = NMTVDISPINFO*;

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)

public:
    CTreeCtrl() = default;
    ~CTreeCtrl() override = default;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // ---- items ------------------------------------------------------------------------------------
    HTREEITEM InsertItem(LPTVINSERTSTRUCT insert);
    HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM item, UINT code);
    UINT GetCount() const;
    UINT GetVisibleCount() const;

    // ---- navigation -------------------------------------------------------------------------------
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    BOOL Select(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    BOOL EnsureVisible(HTREEITEM item);
    HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;

    // ---- item attributes --------------------------------------------------------------------------
    BOOL GetItem(TVITEM* item) const;
    BOOL SetItem(TVITEM* item);
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    UINT GetItemState(HTREEITEM item, UINT stateMask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    // Opens the edit box over the item's label; null when the parent refused or the item is unknown.
    CEdit* EditLabel(HTREEITEM item);
    // The open label edit box, or null.
    CEdit* GetEditControl() const;
    // Ends the label edit (cancel: without the text).
    BOOL EndEditLabelNow(BOOL cancel);
    // textOnly: the rectangle of the label (the text with a margin of 2 on each side), else the row.
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;

    // ---- look -------------------------------------------------------------------------------------
    CImageList* GetImageList(int kind) const;
    CImageList* SetImageList(CImageList* list, int kind);
    UINT GetIndent() const;
    void SetIndent(UINT indent);
    SHORT GetItemHeight() const;
    SHORT SetItemHeight(SHORT height);
    COLORREF GetBkColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetTextColor(COLORREF color);
};
