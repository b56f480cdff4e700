// Command-state update: a popup menu's items follow the owner's update handlers (enable, check, text,
// passing on), items without a handler keep their state, and a single id can be asked for its state.
#include "platform/ui/cmd_ui.h"
#include "platform/ui/menu.h"
#include "ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace uitest;

namespace {

constexpr UINT kOpen = 201, kSave = 202, kGrid = 203, kLegend = 204, kPassed = 205, kDeep = 206, kPlain = 207,
               kGrey = 208;

class UpdatingWnd : public CWnd {
public:
    bool canSave = false;
    bool grid = true;
    std::vector<UINT> asked;

    void OnUpdateSave(CCmdUI* ui) {
        asked.push_back(ui->m_nID);
        ui->Enable(canSave);
    }
    void OnUpdateGrid(CCmdUI* ui) {
        asked.push_back(ui->m_nID);
        ui->SetCheck(grid ? 1 : 0);
    }
    void OnUpdateLegend(CCmdUI* ui) {
        asked.push_back(ui->m_nID);
        ui->SetText(u"Hide Legend");
        ui->SetCheck(1);
    }
    void OnUpdatePassed(CCmdUI* ui) {
        asked.push_back(ui->m_nID);
        ui->ContinueRouting();
    }
    void OnUpdateRange(CCmdUI* ui) {
        asked.push_back(ui->m_nID);
        ui->Enable(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(UpdatingWnd, CWnd)
ON_UPDATE_COMMAND_UI(kSave, OnUpdateSave)
ON_UPDATE_COMMAND_UI(kGrid, OnUpdateGrid)
ON_UPDATE_COMMAND_UI(kLegend, OnUpdateLegend)
ON_UPDATE_COMMAND_UI(kPassed, OnUpdatePassed)
ON_UPDATE_COMMAND_UI_RANGE(kDeep, kDeep, OnUpdateRange)
END_MESSAGE_MAP()

struct Shown {
    QString text;
    bool enabled;
    bool checked;
};

// What the open popup shows, its submenus' items after their own.
void collect(QMenu* m, std::vector<Shown>& out) {
    for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        out.push_back({a->text(), a->isEnabled(), a->isChecked()});
        if (a->menu()) collect(a->menu(), out);
    }
}

} // namespace

TEST(CmdUI, PopupItemsFollowTheirUpdateHandlers) {
    ensureApp();
    UpdatingWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, kDeep, u"Deep");
    menu.AppendMenu(MF_STRING, kOpen, u"Open");
    menu.AppendMenu(MF_STRING, kSave, u"Save");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kGrid, u"Grid");
    menu.AppendMenu(MF_STRING, kLegend, u"Show Legend");
    menu.AppendMenu(MF_STRING | MF_GRAYED, kPassed, u"Passed on");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), u"More");
    menu.AppendMenu(MF_STRING | MF_CHECKED, kPlain, u"Plain");
    menu.AppendMenu(MF_STRING | MF_GRAYED, kGrey, u"Grey");

    std::vector<Shown> shown;
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr);
        collect(m, shown);
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 0);
    // Asked in menu order, the submenu's items in their place; items without a handler are not asked.
    EXPECT_EQ(owner.asked, (std::vector<UINT>{kSave, kGrid, kLegend, kPassed, kDeep}));
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0].text, "Open");
    EXPECT_TRUE(shown[0].enabled);  // no handler: as given
    EXPECT_FALSE(shown[1].enabled); // Save: disabled by its handler
    EXPECT_TRUE(shown[2].checked);  // Grid
    EXPECT_EQ(shown[3].text, "Hide Legend");
    EXPECT_TRUE(shown[3].checked);
    EXPECT_FALSE(shown[4].enabled); // passed on: keeps its own state
    EXPECT_EQ(shown[5].text, "More");
    EXPECT_TRUE(shown[5].enabled);
    EXPECT_FALSE(shown[6].enabled); // Deep, in the submenu
    EXPECT_TRUE(shown[7].checked);  // Plain keeps its check
    EXPECT_FALSE(shown[8].enabled); // Grey stays grey

    // The next time the handlers answer from the owner's new state; a renamed item keeps its check.
    owner.canSave = true;
    owner.grid = false;
    owner.asked.clear();
    shown.clear();
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr);
        collect(m, shown);
        // Save is enabled now: choose it with the keys (Open, then Save).
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), static_cast<BOOL>(kSave));
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_TRUE(shown[1].enabled);
    EXPECT_FALSE(shown[2].checked);
    EXPECT_EQ(menu.GetMenuState(kLegend, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    owner.DestroyWindow();
}

TEST(CmdUI, OneCommandAskedForItsState) {
    ensureApp();
    UpdatingWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    vodid::ui::CommandState s = vodid::ui::queryCommandState(&owner, kSave);
    EXPECT_TRUE(s.handled);
    EXPECT_FALSE(s.enabled);
    s = vodid::ui::queryCommandState(&owner, kGrid, false, 0);
    EXPECT_TRUE(s.handled);
    EXPECT_FALSE(s.enabled); // not touched by the handler
    EXPECT_EQ(s.checked, 1);
    s = vodid::ui::queryCommandState(&owner, kPassed);
    EXPECT_FALSE(s.handled); // passed on
    s = vodid::ui::queryCommandState(&owner, kOpen, false);
    EXPECT_FALSE(s.handled);
    EXPECT_FALSE(s.enabled);
    // An update handler is not a command handler: the command itself finds none.
    EXPECT_FALSE(owner.OnCmdMsg(kSave, 0, 0));
    owner.DestroyWindow();
}

namespace {
// Greys an item when its menu is about to show.
class InitMenuWnd : public CWnd {
public:
    HMENU seen = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_INITMENUPOPUP) {
            seen = reinterpret_cast<HMENU>(wParam);
            ::EnableMenuItem(seen, kOpen, MF_BYCOMMAND | MF_GRAYED);
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};
} // namespace

TEST(CmdUI, WhatTheOwnerChangesWhenTheMenuIsAboutToShowIsShown) {
    ensureApp();
    InitMenuWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr, nullptr));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, kOpen, u"Open");
    std::vector<Shown> shown;
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr);
        collect(m, shown);
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 0);
    EXPECT_EQ(owner.seen, menu.GetSafeHmenu());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].enabled);
    owner.DestroyWindow();
}
