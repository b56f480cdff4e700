// Menus: popup and bar menus built in code or loaded from the menu tables of the resources by id,
// changed by command or by position, and shown as a popup that the user works with the mouse or the
// keys (TrackPopupMenu).
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/ui/ui_types.h"

#include <initializer_list>
#include <vector>

class CWnd;

constexpr UINT MF_INSERT = 0x0000, MF_CHANGE = 0x0080, MF_APPEND = 0x0100, MF_DELETE = 0x0200,
               MF_REMOVE = 0x1000, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
               MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000,
               MF_CHECKED = 0x0008, MF_STRING = 0x0000, MF_POPUP = 0x0010, MF_DEFAULT = 0x1000;
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000,
               TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100;

namespace vodid::ui {
// One line of a menu table: a command (id and text), a separator (MF_SEPARATOR), or a submenu
// (MF_POPUP with its items). Flags may add MF_CHECKED and MF_GRAYED.
struct MenuTemplateItem {
    MenuTemplateItem(UINT flags = 0, UINT id = 0, const char16_t* text = u"",
                     std::vector<MenuTemplateItem> items = {})
        : flags(flags), id(id), text(text), items(std::move(items)) {}
    UINT flags = 0;
    UINT id = 0;
    const char16_t* text = u"";
    std::vector<MenuTemplateItem> items;
};
// Registers the menu table under the id (replacing one of the same id); LoadMenu builds from it.
void registerMenuResource(UINT id, std::vector<MenuTemplateItem> items);
} // namespace vodid::ui

HMENU CreateMenu();
HMENU CreatePopupMenu();
// A menu from the registered table; instance is ignored (tables live in the process).
HMENU LoadMenu(HINSTANCE instance, LPCTSTR name);
#define LoadMenuW LoadMenu
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
#define AppendMenuW AppendMenu
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
// Replaces the item found by command (through the submenus) or by position. MF_POPUP with the
// submenu the item already opens keeps it; a submenu the item stops opening is destroyed; a popup
// handle that is no menu fails.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
#define ModifyMenuW ModifyMenu
// Removes the item; DeleteMenu also destroys a submenu it held.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Answer the previous state (MF_CHECKED / MF_GRAYED bits), or (DWORD)-1 for a missing item.
DWORD CheckMenuItem(HMENU menu, UINT position, UINT flags);
// Grays or disables the item (a submenu's entry too); answers the previous MF_GRAYED / MF_DISABLED
// bits, or -1 for a missing item.
BOOL EnableMenuItem(HMENU menu, UINT position, UINT flags);
UINT GetMenuState(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
// (UINT)-1 for a submenu or a missing item; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT position, LPTSTR buffer, int maxCount, UINT flags);
#define GetMenuStringW GetMenuString
// Shows the popup at (x, y) on the screen until the user chooses an item (mouse or keys) or cancels
// (Escape, or a click outside it). Without TPM_RETURNCMD the choice is posted to the owner as
// WM_COMMAND and the answer is TRUE when there was one; with it the answer is the chosen id (0 when
// cancelled).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, LPCRECT rect);

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu(); // destroys a menu it still holds
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The object of the menu, made on first use and living as long as the menu.
    static CMenu* FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL LoadMenu(LPCTSTR name);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    UINT CheckMenuItem(UINT id, UINT check);
    UINT EnableMenuItem(UINT id, UINT enable);
    UINT GetMenuState(UINT id, UINT flags) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};
