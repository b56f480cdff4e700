// Changing a menu in place: an entry's text and state by command and by position, a submenu entry
// that keeps its submenu, and the popup the user then meets.
#include "platform/ui/menu.h"
#include "ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace uitest;

namespace {

using Item = vodid::ui::MenuTemplateItem;

void registerZoomMenu() {
    vodid::ui::registerMenuResource(
        910, {Item{MF_POPUP,
                   0,
                   u"Chart",
                   {Item{0, 1, u"Capture"}, Item{MF_SEPARATOR},
                    Item{MF_POPUP, 0, u"Zoom", {Item{0, 11, u"Select"}, Item{MF_CHECKED, 12, u"Y-Zoom"}}},
                    Item{0, 2, u"Refresh"}}}});
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(MenuModify, ASubmenuEntryRenamedByPositionKeepsItsSubmenuAndItsState) {
    ensureApp();
    registerZoomMenu();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(910));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    HMENU zoom = ::GetSubMenu(popup->GetSafeHmenu(), 2);
    ASSERT_NE(zoom, nullptr);

    EXPECT_TRUE(popup->ModifyMenu(2, MF_BYPOSITION | MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(zoom),
                                  u"Vergrößern"));
    EXPECT_EQ(::GetSubMenu(popup->GetSafeHmenu(), 2), zoom);
    EXPECT_TRUE(IsMenu(zoom));
    EXPECT_EQ(popup->GetMenuState(2, MF_BYPOSITION) & (MF_POPUP | MF_GRAYED),
              static_cast<UINT>(MF_POPUP | MF_GRAYED));
    CString text;
    popup->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(u"Vergrößern"));
    // Its entries are still reached by command, through the kept submenu.
    EXPECT_TRUE(popup->ModifyMenu(12, MF_BYCOMMAND | MF_STRING, 12, u"Y-Zoom erlauben"));
    EXPECT_EQ(popup->GetMenuState(12, MF_BYCOMMAND) & MF_CHECKED, 0u); // a plain entry now
    EXPECT_EQ(popup->EnableMenuItem(2, MF_BYPOSITION | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(popup->EnableMenuItem(2, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_EQ(popup->EnableMenuItem(99, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
}

TEST(MenuModify, ASubmenuTheEntryStopsOpeningIsDestroyedAndADeadOneIsRefused) {
    ensureApp();
    registerZoomMenu();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(910));
    CMenu* popup = menu.GetSubMenu(0);
    HMENU zoom = ::GetSubMenu(popup->GetSafeHmenu(), 2);
    HMENU other = ::CreatePopupMenu();
    ::DestroyMenu(other);
    // A handle that is no menu changes nothing.
    EXPECT_FALSE(popup->ModifyMenu(2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(other), u"Lost"));
    EXPECT_EQ(::GetSubMenu(popup->GetSafeHmenu(), 2), zoom);
    // Turned into a plain command, the entry no longer owns a submenu.
    EXPECT_TRUE(popup->ModifyMenu(2, MF_BYPOSITION | MF_STRING, 7, u"Zoom"));
    EXPECT_FALSE(IsMenu(zoom));
    EXPECT_EQ(popup->GetMenuItemID(2), 7u);
}

TEST(MenuModify, TheUserMeetsTheRenamedGrayedSubmenuAndTheRenamedCommand) {
    ensureApp();
    registerZoomMenu();
    RecordingWnd owner;
    ASSERT_TRUE(owner.createTop(300, 200));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(910));
    CMenu* popup = menu.GetSubMenu(0);
    HMENU zoom = ::GetSubMenu(popup->GetSafeHmenu(), 2);
    ASSERT_TRUE(popup->ModifyMenu(2, MF_BYPOSITION | MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(zoom),
                                  u"Zoom (locked)"));
    ASSERT_TRUE(popup->ModifyMenu(2, MF_BYCOMMAND | MF_STRING, 2, u"Re-query"));

    bool zoomGrayed = false, zoomHasEntries = false;
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr);
        QAction* z = actionNamed(m, "Zoom (locked)");
        ASSERT_NE(z, nullptr);
        zoomGrayed = !z->isEnabled();
        zoomHasEntries = z->menu() && z->menu()->actions().size() == 2;
        // Down skips the separator and the grayed submenu: the second press lands on "Re-query".
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 2);
    EXPECT_TRUE(zoomGrayed);
    EXPECT_TRUE(zoomHasEntries);
}
