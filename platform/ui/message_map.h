// Message maps: tables of handlers for command ids, control notifications and private messages.
//
//   class CMyDlg : public CDialog {
//       ...
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()                      // standard messages reach the virtual OnXxx handlers anyway
//       ON_BN_CLICKED(IDC_APPLY, OnApply)
//       ON_MESSAGE(WM_APP + 1, OnPrivate)  // LRESULT OnPrivate(WPARAM, LPARAM)
//   END_MESSAGE_MAP()
//
// The standard messages (WM_PAINT, mouse, keyboard, focus, WM_TIMER, ...) always reach CWnd's virtual
// handlers, so their ON_WM_ entries are accepted and expand to nothing. A derived map is searched before
// its base's.
#pragma once

#include "platform/ui/ui_types.h"

class CWnd;

namespace vodid::ui {

using MsgHandler = LRESULT (*)(CWnd* self, WPARAM wParam, LPARAM lParam);

struct MsgMapEntry {
    UINT message; // WM_COMMAND and WM_NOTIFY entries match code and id range
    UINT code;
    UINT idFirst;
    UINT idLast;
    MsgHandler handler;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MsgMapEntry* entries; // ends with a null handler
};

} // namespace vodid::ui

// Notifications a parent reflects to the control that sent them (ON_CONTROL_REFLECT).
constexpr UINT WM_REFLECT_BASE = 0xBC00;

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const ::vodid::ui::MessageMap* GetThisMessageMap();                                               \
    const ::vodid::ui::MessageMap* GetMessageMap() const override {                                          \
        return GetThisMessageMap();                                                                          \
    }

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const ::vodid::ui::MessageMap* theClass::GetThisMessageMap() {                                           \
        using ThisClass = theClass;                                                                          \
        using TheBaseClass = baseClass;                                                                      \
        static const ::vodid::ui::MsgMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr }                                                                                  \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::vodid::ui::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                             \
    }

// void fn()
#define ON_COMMAND(id, fn)                                                                                   \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), [](CWnd* w, WPARAM, LPARAM) -> LRESULT {   \
         static_cast<ThisClass*>(w)->fn();                                                                   \
         return 1;                                                                                           \
     }},
// void fn(UINT id)
#define ON_COMMAND_RANGE(idFirst, idLast, fn)                                                                \
    {WM_COMMAND, 0, static_cast<UINT>(idFirst), static_cast<UINT>(idLast),                                   \
     [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                                                             \
         static_cast<ThisClass*>(w)->fn(LOWORD(wp));                                                         \
         return 1;                                                                                           \
     }},
// void fn() for notification code `code` of control `id`
#define ON_CONTROL(code, id, fn)                                                                             \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),                      \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {                                                                \
         static_cast<ThisClass*>(w)->fn();                                                                   \
         return 1;                                                                                           \
     }},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// void fn(): the control's own notification, reflected by its parent; the parent does not see it.
#define ON_CONTROL_REFLECT(code, fn)                                                                         \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0xFFFFFFFFu,                                  \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {                                                                \
         static_cast<ThisClass*>(w)->fn();                                                                   \
         return 1;                                                                                           \
     }},
// BOOL fn(): as ON_CONTROL_REFLECT; FALSE lets the parent handle the notification too.
#define ON_CONTROL_REFLECT_EX(code, fn)                                                                      \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0xFFFFFFFFu,                                  \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT { return static_cast<ThisClass*>(w)->fn() ? 1 : 0; }},
// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn)                                                                                  \
    {static_cast<UINT>(msg), 0, 0, 0,                                                                        \
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return static_cast<ThisClass*>(w)->fn(wp, lp); }},

// Standard messages: handled through CWnd's virtual handlers.
#define ON_WM_CREATE()
#define ON_WM_DESTROY()
#define ON_WM_NCDESTROY()
#define ON_WM_PAINT()
#define ON_WM_ERASEBKGND()
#define ON_WM_SIZE()
#define ON_WM_MOVE()
#define ON_WM_CLOSE()
#define ON_WM_SHOWWINDOW()
#define ON_WM_MOUSEMOVE()
#define ON_WM_LBUTTONDOWN()
#define ON_WM_LBUTTONUP()
#define ON_WM_LBUTTONDBLCLK()
#define ON_WM_RBUTTONDOWN()
#define ON_WM_RBUTTONUP()
#define ON_WM_RBUTTONDBLCLK()
#define ON_WM_MBUTTONDOWN()
#define ON_WM_MBUTTONUP()
#define ON_WM_MOUSEWHEEL()
#define ON_WM_KEYDOWN()
#define ON_WM_KEYUP()
#define ON_WM_CHAR()
#define ON_WM_SYSKEYDOWN()
#define ON_WM_SYSKEYUP()
#define ON_WM_SETFOCUS()
#define ON_WM_KILLFOCUS()
#define ON_WM_TIMER()
#define ON_WM_HSCROLL()
#define ON_WM_VSCROLL()
#define ON_WM_CONTEXTMENU()
#define ON_WM_SETCURSOR()
#define ON_WM_CAPTURECHANGED()
#define ON_WM_GETDLGCODE()
#define ON_WM_ENABLE()
