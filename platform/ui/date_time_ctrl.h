// CDateTimeCtrl: the window of a "SysDateTimePick32" control (a QDateTimeEdit). It holds one date and
// time of day as the user reads it (local wall time, no zone) and shows the part its style names:
// DTS_SHORTDATEFORMAT (the default) the locale's short date with a drop-down calendar, DTS_LONGDATEFORMAT
// the long date, DTS_TIMEFORMAT the locale's time with up-down arrows. The user edits one field at a
// time: digits replace it, Up and Down (or the arrows) step it, Left and Right move between fields.
// A change the user makes reaches the parent as DTN_DATETIMECHANGE through WM_NOTIFY; values set by
// message notify nobody. A range keeps the value between its ends.
#pragma once

#include "platform/base/ole_date_time.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

inline constexpr char16_t DATETIMEPICK_CLASS[] = u"SysDateTimePick32";

constexpr DWORD DTS_UPDOWN = 0x0001, DTS_SHOWNONE = 0x0002, DTS_SHORTDATEFORMAT = 0x0000,
                DTS_LONGDATEFORMAT = 0x0004, DTS_SHORTDATECENTURYFORMAT = 0x000C, DTS_TIMEFORMAT = 0x0009,
                DTS_APPCANPARSE = 0x0010, DTS_RIGHTALIGN = 0x0020;
constexpr UINT DTM_FIRST = 0x1000, DTM_GETSYSTEMTIME = DTM_FIRST + 1, DTM_SETSYSTEMTIME = DTM_FIRST + 2,
               DTM_GETRANGE = DTM_FIRST + 3, DTM_SETRANGE = DTM_FIRST + 4, DTM_SETFORMATW = DTM_FIRST + 50;
#define DTM_SETFORMAT DTM_SETFORMATW
constexpr DWORD GDT_ERROR = static_cast<DWORD>(-1), GDT_VALID = 0, GDT_NONE = 1;
constexpr DWORD GDTR_MIN = 0x0001, GDTR_MAX = 0x0002;
constexpr UINT DTN_FIRST2 = 0U - 753U, DTN_DATETIMECHANGE = DTN_FIRST2 - 6;

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags; // GDT_VALID
    SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;

#ifndef ON_NOTIFY
// void fn(NMHDR*, LRESULT*) for notification code `code` of control `id` (WM_NOTIFY).
#define ON_NOTIFY(code, id, fn)                                                                              \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),                       \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                                             \
         LRESULT r = 0;                                                                                      \
         static_cast<ThisClass*>(w)->fn(reinterpret_cast<NMHDR*>(lp), &r);                                   \
         return r;                                                                                           \
     }},
#endif

class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)

public:
    CDateTimeCtrl() = default;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID param = nullptr) override {
        return CWnd::Create(className, windowName, style, rect, parent, id, param);
    }

    // The shown date and time (local wall time); FALSE when the control has none.
    BOOL GetTime(COleDateTime& time) const;
    DWORD GetTime(LPSYSTEMTIME time) const;
    // FALSE for an invalid value or one outside the range (the control keeps its value).
    BOOL SetTime(const COleDateTime& time);
    BOOL SetTime(LPSYSTEMTIME time);
    // Which ends are set (GDTR_MIN, GDTR_MAX); a missing end is left as it is in the out value.
    DWORD GetRange(COleDateTime* minTime, COleDateTime* maxTime) const;
    // A null end is no limit on that side.
    BOOL SetRange(const COleDateTime* minTime, const COleDateTime* maxTime);
    // A picture in the locale format letters (d, M, y, h, H, m, s, t; quoted text); null: the style's
    // locale format again.
    BOOL SetFormat(LPCTSTR format);
};

// The picker's value as an OLE date (local wall time).
void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value);
