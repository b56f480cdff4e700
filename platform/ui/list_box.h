// CListBox: the window of a "LISTBOX" control (a QListWidget): one selected item, or several with
// LBS_MULTIPLESEL / LBS_EXTENDEDSEL, items with a 32-bit value each, sorted with LBS_SORT. With
// LBS_NOTIFY the parent hears LBN_SELCHANGE when the user changes the selection and LBN_DBLCLK on a
// double click; changes made by message notify nobody.
#pragma once

#include "platform/ui/wnd.h"

constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                LBS_OWNERDRAWFIXED = 0x10, LBS_HASSTRINGS = 0x40, LBS_USETABSTOPS = 0x80,
                LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200, LBS_WANTKEYBOARDINPUT = 0x400,
                LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000, LBS_NOSEL = 0x4000;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185,
               LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189,
               LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C,
               LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F, LB_GETSELCOUNT = 0x0190,
               LB_GETSELITEMS = 0x0191, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
               LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SELITEMRANGE = 0x019B,
               LB_FINDSTRINGEXACT = 0x01A2;
constexpr int LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = 0xFFFE, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4,
               LBN_KILLFOCUS = 5;

// Message-map entries for a list box's notifications: void fn().
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)

public:
    CListBox() = default;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID param = nullptr) override {
        return CWnd::Create(className, windowName, style, rect, parent, id, param);
    }

    int GetCount() const;
    // Single selection: the selected item or LB_ERR. Several: the item with the focus.
    int GetCurSel() const;
    int SetCurSel(int select);
    // Several selection: selects (or deselects) the item, every item for index -1.
    int SetSel(int index, BOOL select = TRUE);
    int GetSel(int index) const;
    int GetSelCount() const;
    // Fills items with up to maxItems selected positions in ascending order; answers how many.
    int GetSelItems(int maxItems, int* items) const;
    // Several selection: selects (or deselects) the items from first to last, both included.
    int SelItemRange(BOOL select, int first, int last);
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetText(int index, CString& text) const;
    int GetTextLen(int index) const;
    int FindString(int startAfter, LPCTSTR text) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int SelectString(int startAfter, LPCTSTR text);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int GetTopIndex() const;
    int SetTopIndex(int index);
    int GetItemRect(int index, LPRECT rect) const;
};
