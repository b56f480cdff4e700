// CScrollBar: the window of a SCROLLBAR control, as WM_HSCROLL / WM_VSCROLL hand it to OnHScroll and
// OnVScroll. The control behaves as the platform's: line and page clicks and the ends only notify the
// parent (SB_LINELEFT ... SB_RIGHT, then SB_ENDSCROLL when the button is released); a drag notifies
// SB_THUMBTRACK with every new thumb position, then SB_THUMBPOSITION and SB_ENDSCROLL on release. The
// position changes only through SetScrollPos / SetScrollInfo, so a thumb nobody moves springs back.
#pragma once

#include "platform/ui/wnd.h"

constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
               SBM_SETRANGEREDRAW = 0x00E6, SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
               SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;

class CScrollBar : public CWnd {
public:
    CScrollBar() = default;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    // The largest position the thumb reaches: max - page + 1 (max with no page).
    int GetScrollLimit() const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const;
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int* minPos, int* maxPos) const;
};

// SB_CTL only: h is the scroll-bar control.
int SetScrollInfo(HWND h, int bar, LPSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO info);
