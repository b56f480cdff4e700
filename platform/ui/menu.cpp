// Menus as item lists; the popup is a QMenu built from the list each time it is shown.
#include "platform/ui/menu.h"

#include "platform/ui/cmd_ui.h"
#include "platform/ui/window_record.h"

#include <QAction>
#include <QMenu>

#include <map>
#include <memory>
#include <set>

namespace vodid::ui {

// Keeps menus as plain item lists and turns one into a QMenu only while it is being shown. A menu
// handle points at one of these records, and a process-wide set of live handles is consulted
// before a handle is followed, so a stale one makes calls fail instead of being read. Commands and
// positions resolve through findItem, which the functions that change or query an item share. An
// item owns the submenu it opens, and destroying a menu takes its submenus and its CMenu wrapper
// along. TrackPopupMenu lets the owner update the list, builds the QMenu, runs it and reports the
// chosen id.
struct MenuData {
    struct Item {
        UINT flags = 0; // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED, MF_DISABLED
        UINT id = 0;
        CString text;
        HMENU popup = nullptr;
    };
    std::vector<Item> items;
    bool popup = false;
    std::unique_ptr<CMenu> wrapper;
};

namespace {

// Allocated once and never freed, so CMenu destructors that run during process exit can still
// consult it.
std::set<HMENU>& liveMenus() {
    static auto* s = new std::set<HMENU>;
    return *s;
}

std::map<UINT, std::vector<MenuTemplateItem>>& menuTables() {
    static auto* m = new std::map<UINT, std::vector<MenuTemplateItem>>;
    return *m;
}

HMENU newMenu(bool popup) {
    auto* m = new MenuData;
    m->popup = popup;
    liveMenus().insert(m);
    return m;
}

// Looks the pointer up without following it, so a handle whose menu is already deleted can be
// passed.
bool live(HMENU m) {
    return m && liveMenus().count(m) != 0;
}

// Copies a template level into the menu and recurses for submenus, so each call makes its own
// popup menus and later changes don't reach the template.
void fill(HMENU menu, const std::vector<MenuTemplateItem>& items) {
    for (const MenuTemplateItem& t : items) {
        MenuData::Item item;
        item.flags = t.flags;
        item.id = t.id;
        item.text = t.text;
        if (t.flags & MF_POPUP) {
            item.popup = newMenu(true);
            fill(item.popup, t.items);
        }
        menu->items.push_back(std::move(item));
    }
}

// The item at a position or with a command id, searched through the submenus as Windows does.
MenuData::Item* findItem(HMENU menu, UINT position, UINT flags, HMENU* owner = nullptr,
                         size_t* index = nullptr) {
    // On failure owner and index stay as the caller set them; InsertMenu relies on that. The
    // returned pointer goes into the items vector, so it is good only until an item is inserted or
    // erased.
    if (!live(menu)) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (position >= menu->items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = position;
        return &menu->items[position];
    }
    // By command the search is depth first: a submenu is searched where it stands, before the
    // entries after it, so the first match in that order wins. A submenu's own entry never matches
    // by id and can be reached only with MF_BYPOSITION.
    for (size_t i = 0; i < menu->items.size(); ++i) {
        MenuData::Item& it = menu->items[i];
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == position) {
            if (owner) *owner = menu;
            if (index) *index = i;
            return &it;
        }
        if (it.flags & MF_POPUP)
            if (MenuData::Item* inner = findItem(it.popup, position, flags, owner, index)) return inner;
    }
    return nullptr;
}

// Keeps just the flags that describe an item and drops those that say how to find it: 0x0418 (by
// position, popup, checked) is stored as 0x0018. The last argument is a menu handle with MF_POPUP
// and a command id otherwise. Null text leaves the text empty.
MenuData::Item makeItem(UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    MenuData::Item item;
    item.flags = flags & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED);
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    if (text && !(flags & MF_SEPARATOR)) item.text = text;
    return item;
}

void destroy(HMENU menu);

// ModifyMenu's change of one item. An entry given MF_POPUP with the submenu it already holds keeps
// that submenu (a new text or state for the same popup); a submenu the item no longer opens is
// destroyed, as the item owned it. A popup handle that is no live menu changes nothing.
bool replaceItem(MenuData::Item& item, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    if ((flags & MF_POPUP) && !live(reinterpret_cast<HMENU>(idOrPopup))) return false;
    // Must be read before the assignment below overwrites the item. That assignment replaces all
    // flags, so a check mark or grayed state is lost unless the caller passes it again.
    HMENU old = (item.flags & MF_POPUP) ? item.popup : nullptr;
    item = makeItem(flags, idOrPopup, text);
    if (old && old != item.popup) destroy(old);
    return true;
}

void destroy(HMENU menu) {
    if (!live(menu)) return;
    // Leaves the live set before the submenus are visited, so meeting the same handle again
    // further down ends at the check above instead of deleting twice.
    liveMenus().erase(menu);
    for (auto& it : menu->items)
        if (it.flags & MF_POPUP) destroy(it.popup);
    if (menu->wrapper) {
        // The wrapper's destructor destroys a menu it still holds, so its handle is cleared before
        // it is deleted.
        menu->wrapper->m_hMenu = nullptr;
        menu->wrapper.reset();
    }
    delete menu;
}

// Mirrors the list into Qt objects, which then no longer depend on it: changes to the menu while
// the popup is open don't show.
void build(QMenu* q, HMENU menu) {
    for (const MenuData::Item& it : menu->items) {
        if (it.flags & MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        QAction* a;
        // An entry whose submenu has been destroyed elsewhere falls to the other branch and shows
        // as a plain line.
        if ((it.flags & MF_POPUP) && live(it.popup)) {
            QMenu* sub = q->addMenu(toQString(it.text));
            build(sub, it.popup);
            // The check mark and enabled state below then apply to the line that opens the
            // submenu. It carries no data, unlike a command.
            a = sub->menuAction();
        } else {
            a = q->addAction(toQString(it.text));
            a->setData(QVariant::fromValue<uint>(it.id));
        }
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
    }
}

} // namespace

// The templates hold only pointers to their texts, so the strings must outlive the table.
// Replacing a table affects later loads, not menus already built.
void registerMenuResource(UINT id, std::vector<MenuTemplateItem> items) {
    menuTables()[id] = std::move(items);
}

} // namespace vodid::ui

using namespace vodid::ui;

HMENU CreateMenu() {
    return newMenu(false);
}

HMENU CreatePopupMenu() {
    return newMenu(true);
}

HMENU LoadMenu(HINSTANCE, LPCTSTR name) {
    // Tables are keyed by number, so only names made with MAKEINTRESOURCE can be found; a real
    // string gives null.
    if (!IS_INTRESOURCE(name)) return nullptr;
    auto it = menuTables().find(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
    if (it == menuTables().end()) return nullptr;
    HMENU m = newMenu(false);
    fill(m, it->second);
    return m;
}

BOOL DestroyMenu(HMENU menu) {
    if (!live(menu)) return FALSE;
    destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return live(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    if (!live(menu)) return FALSE;
    // With MF_POPUP the new item takes over the submenu, which is from then on destroyed with this
    // menu.
    menu->items.push_back(makeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    if (!live(menu)) return FALSE;
    HMENU owner = menu;
    size_t index = menu->items.size();
    // Position -1 appends. Otherwise the new item goes before the one found, and by command that
    // may be inside a submenu, which then becomes the owner. A position past the end also appends:
    // 7 in a menu of 3 items gives index 3. A missing command fails.
    if (position != static_cast<UINT>(-1) && !findItem(menu, position, flags, &owner, &index)) {
        if (!(flags & MF_BYPOSITION)) return FALSE;
        index = menu->items.size();
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                        makeItem(flags & ~MF_BYPOSITION, idOrPopup, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    MenuData::Item* it = findItem(menu, position, flags);
    if (!it) return FALSE;
    return replaceItem(*it, flags, idOrPopup, text) ? TRUE : FALSE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner = nullptr;
    size_t index = 0;
    if (!findItem(menu, position, flags, &owner, &index)) return FALSE;
    // A submenu the item held stays live and no longer has an owner here, so the caller must
    // attach it elsewhere or destroy it.
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner = nullptr;
    size_t index = 0;
    MenuData::Item* it = findItem(menu, position, flags, &owner, &index);
    if (!it) return FALSE;
    // Taken before the erase, which invalidates the item pointer.
    HMENU sub = (it->flags & MF_POPUP) ? it->popup : nullptr;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (sub) destroy(sub);
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT flags) {
    MenuData::Item* it = findItem(menu, position, flags);
    if (!it) return static_cast<DWORD>(-1);
    DWORD prev = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return prev;
}

BOOL EnableMenuItem(HMENU menu, UINT position, UINT flags) {
    MenuData::Item* it = findItem(menu, position, flags);
    if (!it) return -1;
    // Flags of 0x0009 (checked and grayed) with MF_ENABLED answer 1 and become 0x0008; the check
    // mark is left alone.
    BOOL prev = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return prev;
}

UINT GetMenuState(HMENU menu, UINT position, UINT flags) {
    MenuData::Item* it = findItem(menu, position, flags);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->flags;
    // For a submenu the low byte holds the flags and the bits above it the item count: a plain
    // popup entry with 3 items gives 0x0310.
    if ((it->flags & MF_POPUP) && live(it->popup))
        state = (state & 0xFF) | (static_cast<UINT>(it->popup->items.size()) << 8);
    return state;
}

int GetMenuItemCount(HMENU menu) {
    return live(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    if (!live(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return static_cast<UINT>(-1);
    const MenuData::Item& it = menu->items[static_cast<size_t>(position)];
    if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!live(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
    const MenuData::Item& it = menu->items[static_cast<size_t>(position)];
    return (it.flags & MF_POPUP) && live(it.popup) ? it.popup : nullptr;
}

int GetMenuString(HMENU menu, UINT position, LPTSTR buffer, int maxCount, UINT flags) {
    MenuData::Item* it = findItem(menu, position, flags);
    if (!it) return 0;
    int n = it->text.GetLength();
    // Without a usable buffer the answer is the full length, so a caller can size one first.
    // Otherwise room is kept for the terminator: 10 characters into a maxCount of 5 copies 4 and
    // returns 4.
    if (!buffer || maxCount <= 0) return n;
    n = std::min(n, maxCount - 1);
    for (int i = 0; i < n; ++i)
        buffer[i] = it->text[i];
    buffer[n] = 0;
    return n;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
    if (!live(menu) || !isLive(owner)) return FALSE;
    if (!owner->widget) return FALSE;
    // The owner sees the menu before it is built, so that what it changes (its update handlers) shows.
    dispatch(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    // Handlers run by the message or by the update may destroy the owner or the menu, so both are
    // checked again after each step.
    if (isLive(owner) && live(menu)) updateMenuCommandUI(menu, CWnd::FromHandlePermanent(owner));
    if (!isLive(owner) || !live(menu) || !owner->widget) return FALSE;
    QMenu popup(owner->widget);
    build(&popup, menu);
    // The size is needed before showing, because Qt places the popup by its top left corner.
    // Centred on x = 500, a popup 200 wide starts at 400.
    QSize size = popup.sizeHint();
    int left = x, top = y;
    if (flags & TPM_CENTERALIGN)
        left -= size.width() / 2;
    else if (flags & TPM_RIGHTALIGN)
        left -= size.width();
    if (flags & TPM_VCENTERALIGN)
        top -= size.height() / 2;
    else if (flags & TPM_BOTTOMALIGN)
        top -= size.height();
    UINT chosen = 0;
    {
        // The popup's own loop runs the toolkit: posted messages and timers go on meanwhile.
        ReaderSuspend suspend;
        QAction* a = popup.exec(QPoint(left, top));
        // Cancelling gives no action. Zero stands for no choice, so a command with id 0 can't be
        // told from a cancel.
        if (a && a->data().isValid()) chosen = a->data().toUInt();
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // The owner may have gone while the popup ran. WM_COMMAND carries the id in 16 bits, so ids
    // must fit in a WORD.
    if (chosen && isLive(owner))
        ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return chosen ? TRUE : FALSE;
}

// ---- CMenu ------------------------------------------------------------------------------------------

CMenu::~CMenu() {
    // A wrapper made by FromHandle belongs to its menu and must not destroy it; any other CMenu
    // owns what it holds. A menu already destroyed through its handle is skipped.
    if (m_hMenu && live(m_hMenu) && m_hMenu->wrapper.get() != this) destroy(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!live(menu)) return nullptr;
    if (!menu->wrapper) {
        menu->wrapper = std::make_unique<CMenu>();
        menu->wrapper->m_hMenu = menu;
    }
    return menu->wrapper.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // Refuses to replace a menu already held, so Detach or DestroyMenu has to come first.
    if (m_hMenu || !live(menu)) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    // Ownership goes to the caller; the destructor then has nothing to destroy.
    HMENU m = m_hMenu;
    m_hMenu = nullptr;
    return m;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}
BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}
BOOL CMenu::LoadMenu(UINT id) {
    return Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(id)));
}
BOOL CMenu::LoadMenu(LPCTSTR name) {
    return Attach(::LoadMenu(nullptr, name));
}
BOOL CMenu::DestroyMenu() {
    // The handle is cleared even when the menu is already gone and the answer is FALSE.
    HMENU m = Detach();
    if (!live(m)) return FALSE;
    destroy(m); // may delete this object when it is the menu's own wrapper

    return TRUE;
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    return ::AppendMenu(m_hMenu, flags, id, text);
}
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
    return ::InsertMenu(m_hMenu, position, flags, id, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
    return ::ModifyMenu(m_hMenu, position, flags, id, text);
}
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    return ::RemoveMenu(m_hMenu, position, flags);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    return ::DeleteMenu(m_hMenu, position, flags);
}
UINT CMenu::CheckMenuItem(UINT id, UINT check) {
    return ::CheckMenuItem(m_hMenu, id, check);
}
UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, enable));
}
UINT CMenu::GetMenuState(UINT id, UINT flags) const {
    return ::GetMenuState(m_hMenu, id, flags);
}
UINT CMenu::GetMenuItemCount() const {
    // A dead or null handle gives -1, which arrives here as 0xFFFFFFFF, so test for that before
    // using it as a loop bound.
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}
UINT CMenu::GetMenuItemID(int position) const {
    return ::GetMenuItemID(m_hMenu, position);
}
int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
    // Reads the item directly to hand over the whole text without a buffer limit. A missing item
    // empties the caller's string and returns 0.
    MenuData::Item* it = findItem(m_hMenu, id, flags);
    text = it ? it->text : CString();
    return text.GetLength();
}
CMenu* CMenu::GetSubMenu(int position) const {
    // The object returned belongs to the submenu and goes with it, so callers must not delete it.
    // An entry that opens no submenu gives null.
    return FromHandle(::GetSubMenu(m_hMenu, position));
}
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}
