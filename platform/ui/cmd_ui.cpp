/*
 * Carries a command's state from a window's update handler to a menu item or another window.
 * DoUpdate sends the CCmdUI itself as the notification's data, and the handler calls its virtual
 * setters, which write to the menu if one is set and otherwise to m_pOther. updateMenuCommandUI
 * reuses one object for the commands of a menu and recurses into submenus, while queryCommandState
 * uses a subclass that only records.
 */
#include "platform/ui/cmd_ui.h"

#include "platform/ui/button.h"
#include "platform/ui/wnd.h"

void CCmdUI::Enable(BOOL on) {
    if (m_pMenu) {
        // A popup item stays enabled: its own items carry the state.
        if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    } else if (m_pOther) {
        m_pOther->EnableWindow(on);
    }
    m_bEnableChanged = TRUE;
}

// A menu item knows only checked or not, so 2 shows as checked there, while a window receives the
// value unchanged.
void CCmdUI::SetCheck(int check) {
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on) {
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR text) {
    if (m_pMenu) {
        if (m_pSubMenu) return;
        // ModifyMenu replaces the whole item: its check and enable state go with the new text.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther) {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target) {
    // The same object is offered for item after item, so both flags are cleared or the last
    // handler's answer would leak into this one.
    m_bEnableChanged = FALSE;
    m_bContinueRouting = FALSE;
    auto* wnd = dynamic_cast<CWnd*>(target);
    if (!wnd || m_nID == 0) return FALSE;
    BOOL handled =
        wnd->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), reinterpret_cast<LPARAM>(this));
    return handled && !m_bContinueRouting;
}

namespace vodid::ui {

void updateMenuCommandUI(HMENU menu, CWnd* owner) {
    CMenu* m = CMenu::FromHandle(menu);
    if (!m || !owner) return;
    CCmdUI state;
    state.m_pMenu = m;
    state.m_nIndexMax = m->GetMenuItemCount();
    for (UINT i = 0; i < state.m_nIndexMax; ++i) {
        // A popup is entered rather than offered to the handlers, so m_pSubMenu stays null
        // throughout this walk.
        if (CMenu* sub = m->GetSubMenu(static_cast<int>(i))) {
            updateMenuCommandUI(sub->GetSafeHmenu(), owner);
            continue;
        }
        UINT id = m->GetMenuItemID(static_cast<int>(i));
        if (id == 0 || id == static_cast<UINT>(-1)) continue; // separator
        state.m_nIndex = i;
        state.m_nID = id;
        state.DoUpdate(owner);
        // A handler may have removed items; stop at the end of what is left.
        state.m_nIndexMax = m->GetMenuItemCount();
    }
}

namespace {
// Keeps what the handler set instead of showing it anywhere.
class RecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
    void SetText(LPCTSTR) override {}
    bool enabled = true;
    int checked = 0;
};
} // namespace

// The given state is loaded first, so it comes back wherever the handler sets nothing: with true
// and 0 given, a handler that only calls Enable(FALSE) yields handled true, enabled false, checked
// 0. SetRadio is recorded too, because it calls the virtual SetCheck. After ContinueRouting,
// handled is false but the values set are still returned.
CommandState queryCommandState(CWnd* owner, UINT id, bool enabled, int checked) {
    RecordingCmdUI ui;
    ui.m_nID = id;
    ui.enabled = enabled;
    ui.checked = checked;
    CommandState s;
    s.handled = ui.DoUpdate(owner) != FALSE;
    s.enabled = ui.enabled;
    s.checked = ui.checked;
    return s;
}

} // namespace vodid::ui
