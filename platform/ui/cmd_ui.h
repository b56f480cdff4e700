// Command-state update: before a menu shows, each of its commands is offered to the owner window's
// ON_UPDATE_COMMAND_UI handlers through a CCmdUI, which enables, checks or renames the item. Any other
// user-interface element (a toolbar button) can be updated the same way with its own CCmdUI.
//
//   BEGIN_MESSAGE_MAP(CTRENDCtrl, COleControl)
//       ON_UPDATE_COMMAND_UI(kQCCommandPrint, OnUpdatePrint)   // void OnUpdatePrint(CCmdUI* cmdUI)
//   END_MESSAGE_MAP()
//
// A command without an update handler keeps the state the menu gave it.
#pragma once

#include "platform/ui/menu.h"
#include "platform/ui/message_map.h"

class CCmdTarget;
class CWnd;

// The notification code under which update handlers sit in a message map (WM_COMMAND entries).
constexpr UINT CN_UPDATE_COMMAND_UI = 0xFFFF;

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;           // position in the menu
    CMenu* m_pMenu = nullptr;    // the menu being updated (null for other elements)
    CMenu* m_pSubMenu = nullptr; // the item's submenu, for a popup item
    CWnd* m_pOther = nullptr;    // the element's window when it is not a menu item
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate (shown checked in a menu).
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    // The handler leaves the element to the next command target (DoUpdate then answers FALSE).
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the element to target's update handlers (target must be a window); TRUE when one took it
    // without passing it on.
    BOOL DoUpdate(CCmdTarget* target);
};

namespace vodid::ui {
// Runs the update handlers of owner for every command of menu and its submenus (what a menu does
// before it shows). Items without a handler keep their state.
void updateMenuCommandUI(HMENU menu, CWnd* owner);
// One command id through owner's update handlers: whether a handler took it, and what it set (enabled
// and checked are left as given when the handler did not set them).
struct CommandState {
    bool handled = false;
    bool enabled = true;
    int checked = 0;
};
CommandState queryCommandState(CWnd* owner, UINT id, bool enabled = true, int checked = 0);
} // namespace vodid::ui

// void fn(CCmdUI* cmdUI)
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                         \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id),                         \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                                             \
         static_cast<ThisClass*>(w)->fn(reinterpret_cast<CCmdUI*>(lp));                                      \
         return 1;                                                                                           \
     }},
// void fn(CCmdUI* cmdUI) for every id from idFirst to idLast (cmdUI->m_nID tells which).
#define ON_UPDATE_COMMAND_UI_RANGE(idFirst, idLast, fn)                                                      \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(idFirst), static_cast<UINT>(idLast),                \
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                                             \
         static_cast<ThisClass*>(w)->fn(reinterpret_cast<CCmdUI*>(lp));                                      \
         return 1;                                                                                           \
     }},
