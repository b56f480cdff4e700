// CButton: the window of a BUTTON control. Push buttons show an icon (BS_ICON, BM_SETIMAGE) or are
// drawn by their owner (BS_OWNERDRAW): each paint sends WM_DRAWITEM to the parent, whose CWnd hands
// it back to the button's CWnd (reflection), so a derived button draws itself in DrawItem.
#pragma once

#include "platform/ui/wnd.h"

// Owner drawing.
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
               ODS_DEFAULT = 0x20, ODS_NOFOCUSRECT = 0x200;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC; // draws on the button's surface for the length of the message
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Button images.
constexpr UINT BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
constexpr WPARAM IMAGE_BITMAP = 0, IMAGE_ICON = 1;

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    CButton() = default;

    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Answers the previous icon; the button does not own its icons.
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    int GetCheck() const;
    void SetCheck(int check);

    // Owner-drawn buttons draw here; the default does nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
