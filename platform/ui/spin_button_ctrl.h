// CSpinButtonCtrl: the window of an up-down control ("msctls_updown32"): two arrow buttons that step a
// position within a range, as the platform's control does. The default range runs from 100 down to 0
// (the up arrow lowers the position until a range is set); UDS_WRAP steps from one end to the other;
// UDS_ARROWKEYS lets the Up and Down keys in the buddy step it; UDS_SETBUDDYINT shows the position as the
// buddy's text and reads the position back from that text; UDS_AUTOBUDDY takes the control made just
// before it as its buddy, and UDS_ALIGNRIGHT / UDS_ALIGNLEFT put it beside the buddy, which gives up
// that room. Before each step the parent hears UDN_DELTAPOS (WM_NOTIFY with NMUPDOWN; a non-zero answer
// refuses the step), then WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the new
// position, and SB_ENDSCROLL when the button or key is released.
#pragma once

#include "platform/ui/wnd.h"

constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80,
                UDS_HOTTRACK = 0x100;
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
               UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
               UDM_SETACCEL = WM_USER + 107, UDM_GETACCEL = WM_USER + 108, UDM_SETBASE = WM_USER + 109,
               UDM_GETBASE = WM_USER + 110, UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112,
               UDM_SETPOS32 = WM_USER + 113, UDM_GETPOS32 = WM_USER + 114;
constexpr int UD_MAXVAL = 0x7fff, UD_MINVAL = -UD_MAXVAL;
constexpr UINT UDN_FIRST = 0u - 721u, UDN_DELTAPOS = UDN_FIRST - 1;
#define UPDOWN_CLASS u"msctls_updown32"

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;   // the position before the step
    int iDelta; // the step proposed
};
using LPNMUPDOWN = NMUPDOWN*;

struct UDACCEL {
    UINT nSec;
    UINT nInc;
};

class CSpinButtonCtrl : public CWnd {
public:
    CSpinButtonCtrl() = default;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID param = nullptr) override {
        return CWnd::Create(className, windowName, style, rect, parent, id, param);
    }

    // The position in the low word, a non-zero high word when the buddy's text is no number in range.
    int GetPos() const;
    // Clamped into the range; answers the previous position.
    int SetPos(int pos);
    int GetPos32(LPBOOL error = nullptr) const;
    int SetPos32(int pos);
    // MAKELONG(upper, lower).
    DWORD GetRange() const;
    void GetRange(int& lower, int& upper) const;
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const { GetRange(lower, upper); }
    CWnd* GetBuddy() const;
    // Answers the previous buddy.
    CWnd* SetBuddy(CWnd* buddy);
    // 10 or 16; SetBase answers the previous base, 0 for any other base.
    UINT GetBase() const;
    int SetBase(int base);
    BOOL SetAccel(int count, UDACCEL* accel);
    UINT GetAccel(int count, UDACCEL* accel) const;
};
