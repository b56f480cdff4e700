// Menus from tables and their popup, the rectangle tracker's geometry and loops, the keyboard thread
// hook and the pointer position of the delivered mouse event.
#include "platform/ui/cursor.h"
#include "platform/ui/desktop.h"
#include "platform/ui/hooks.h"
#include "platform/ui/menu.h"
#include "platform/ui/rect_tracker.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace uitest;

namespace {

// Both menu tests rely on this layout under id 900: one popup whose positions 0 to 3 hold command
// 1, a separator, a submenu with the checked command 2, and the grayed command 3. Moving or adding
// an entry changes the positions, counts and previous states they expect.
void registerTestMenu() {
    using Item = vodid::ui::MenuTemplateItem;
    vodid::ui::registerMenuResource(900, {Item{MF_POPUP,
                                               0,
                                               u"File",
                                               {Item{0, 1, u"Open"}, Item{MF_SEPARATOR},
                                                Item{MF_POPUP, 0, u"More", {Item{MF_CHECKED, 2, u"Deep"}}},
                                                Item{MF_GRAYED, 3, u"Gone"}}}});
}

} // namespace

TEST(Menu, LoadedFromItsTableAndChangedByCommandThroughSubmenus) {
    ensureApp();
    registerTestMenu();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(900));
    // Nothing here registers a table under 901, so the load must report failure.
    EXPECT_FALSE(CMenu().LoadMenu(901));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, menu.GetSubMenu(0)); // one object per menu
    EXPECT_EQ(popup->GetMenuItemCount(), 4u);
    EXPECT_EQ(popup->GetMenuItemID(0), 1u);
    EXPECT_EQ(popup->GetMenuItemID(1), 0u);
    // The three kinds of entry answer differently: a command gives its id, the separator 0, and an
    // entry that opens a submenu -1.
    EXPECT_EQ(popup->GetMenuItemID(2), static_cast<UINT>(-1));
    // By command, the submenu's item is found too.
    EXPECT_EQ(popup->CheckMenuItem(2, MF_BYCOMMAND | MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(popup->GetMenuState(2, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // The return value is the state before the call, so MF_GRAYED here confirms the flag from the
    // table, not the new state.
    EXPECT_EQ(popup->EnableMenuItem(3, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(popup->ModifyMenu(2, MF_BYCOMMAND | MF_STRING, 2, u"Deeper"));
    CString text;
    // Read through the submenu at position 2, which shows that the change made on the outer popup
    // reached the nested entry.
    popup->GetSubMenu(2)->GetMenuString(2, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(u"Deeper"));
    EXPECT_TRUE(popup->RemoveMenu(1, MF_BYCOMMAND));
    EXPECT_FALSE(popup->RemoveMenu(1, MF_BYCOMMAND));
    EXPECT_EQ(popup->GetMenuItemCount(), 3u);
    // The handle is saved first because destroying the loaded menu takes its submenus along, and
    // the check needs the popup's handle afterwards.
    HMENU sub = popup->GetSafeHmenu();
    menu.DestroyMenu();
    EXPECT_FALSE(IsMenu(sub));
}

// TrackPopupMenu blocks until the popup closes, so each user action is queued beforehand with a
// zero timer and runs inside the popup's own loop. Queued after the call, it would never get the
// chance to close the popup.
TEST(Menu, PopupAnswersTheChosenItemAndNothingForAClickOutside) {
    ensureApp();
    registerTestMenu();
    RecordingWnd owner;
    ASSERT_TRUE(owner.createTop(300, 200));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(900));
    // Enter on the first item.
    QTimer::singleShot(0, [] {
        QWidget* m = QApplication::activePopupWidget();
        ASSERT_NE(m, nullptr);
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 1);
    // A press outside the popup closes it with nothing chosen.
    QTimer::singleShot(0, [] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr);
        QTest::mouseClick(m, Qt::LeftButton, {}, m->rect().bottomRight() + QPoint(30, 30));
    });
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 0);
    // Without TPM_RETURNCMD the choice is posted to the owner as WM_COMMAND.
    owner.watch = {WM_COMMAND};
    QTimer::singleShot(0, [] {
        QWidget* m = QApplication::activePopupWidget();
        QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(0, 100, 100, &owner));
    // The command is posted, not sent, so it is recorded only once messages are pumped after the
    // popup has closed.
    ASSERT_TRUE(pumpUntil([&] { return !owner.of(WM_COMMAND).empty(); }));
    EXPECT_EQ(owner.of(WM_COMMAND)[0].wParam, 1u);
}

TEST(RectTracker, HitTestFindsHandlesMiddleAndNothing) {
    // With resizeOutside the handles lie beyond the rectangle: (97, 97) is 3 pixels outside the
    // corner at (100, 100) and still hits the top-left handle, and (150, 162) is 2 below the
    // bottom edge at 160.
    CRectTracker t(CRect(100, 100, 200, 160), CRectTracker::dottedLine | CRectTracker::resizeOutside);
    EXPECT_EQ(t.m_sizeMin, CSize(8, 8));
    EXPECT_EQ(t.HitTest(CPoint(150, 130)), CRectTracker::hitMiddle);
    EXPECT_EQ(t.HitTest(CPoint(97, 97)), CRectTracker::hitTopLeft);
    EXPECT_EQ(t.HitTest(CPoint(202, 162)), CRectTracker::hitBottomRight);
    EXPECT_EQ(t.HitTest(CPoint(150, 162)), CRectTracker::hitBottom);
    EXPECT_EQ(t.HitTest(CPoint(300, 300)), CRectTracker::hitNothing);
    // Inverted, the handle at the top-left place acts as the bottom-right one.
    t.m_rect = CRect(200, 160, 100, 100);
    EXPECT_EQ(t.NormalizeHit(CRectTracker::hitBottomRight), CRectTracker::hitTopLeft);
}

TEST(RectTracker, RubberBandFollowsTheDragAndTheRightButtonCancels) {
    ensureApp();
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.createTop(300, 200));
    QWidget* w = vodid::ui::widgetOf(wnd.GetSafeHwnd());
    CRectTracker t;
    QTimer::singleShot(0, [w] {
        QTest::mouseMove(w, QPoint(60, 70));
        QTest::mouseMove(w, QPoint(40, 30));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, 30));
    });
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 90));
    // The press arrives as WM_LBUTTONDOWN only after the handler; the loop runs here instead.
    EXPECT_TRUE(t.TrackRubberBand(&wnd, CPoint(100, 90), TRUE));
    // The band keeps its direction: it starts at the press (100, 90) and ends at the last move
    // (40, 30), so right is less than left and bottom less than top.
    EXPECT_EQ(t.m_rect, CRect(100, 90, 40, 30));
    EXPECT_EQ(GetCapture(), nullptr);

    QTimer::singleShot(0, [w] {
        QTest::mouseMove(w, QPoint(150, 150));
        QTest::mousePress(w, Qt::RightButton, {}, QPoint(150, 150));
        QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(150, 150));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(150, 150));
    });
    // A rectangle unrelated to the press shows that tracking sets its own start and does not
    // restore what was there before.
    t.m_rect = CRect(10, 10, 20, 20);
    EXPECT_FALSE(t.TrackRubberBand(&wnd, CPoint(100, 90), TRUE));
    // Cancelled, the band is back at its start: the empty rectangle at the press.
    EXPECT_EQ(t.m_rect, CRect(100, 90, 100, 90));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(150, 150));
}

namespace {
// The hook is a plain function without a context argument, so its state lives in globals. The
// count is never reset and runs on through the whole test.
int g_hookCalls = 0;
bool g_eat = false;
HHOOK g_hook = nullptr;
LRESULT testHook(int code, WPARAM wParam, LPARAM lParam) {
    // Counting comes before the discard check, so discarded keys are counted too. For a letter key
    // wParam is the capital's character code.
    if (code == HC_ACTION && wParam == 'Q') ++g_hookCalls;
    // A nonzero result discards the key; otherwise the call must be passed on to the next hook.
    if (g_eat) return 1;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
} // namespace

TEST(KeyboardHook, SeesKeysFirstAndMayDiscardThem) {
    ensureApp();
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.createTop());
    wnd.watch = {WM_KEYDOWN};
    QWidget* w = vodid::ui::widgetOf(wnd.GetSafeHwnd());
    g_hook = SetWindowsHookEx(WH_KEYBOARD, testHook, nullptr, 0);
    ASSERT_NE(g_hook, nullptr);
    QTest::keyClick(w, Qt::Key_Q);
    EXPECT_EQ(g_hookCalls, 2); // down and up
    EXPECT_EQ(wnd.of(WM_KEYDOWN).size(), 1u);
    g_eat = true;
    QTest::keyClick(w, Qt::Key_Q);
    EXPECT_EQ(wnd.of(WM_KEYDOWN).size(), 1u);
    g_eat = false;
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
    QTest::keyClick(w, Qt::Key_Q);
    // Two hooked clicks gave 2 calls each, the discarded one included; the click after unhooking
    // adds none.
    EXPECT_EQ(g_hookCalls, 4);
}

namespace {
// Both positions are read inside the handler, while the mouse event is being delivered.
// GetMessagePos packs screen x and y into one DWORD, and the GET_X_LPARAM and GET_Y_LPARAM macros
// keep the sign of negative coordinates.
class PosWnd : public RecordingWnd {
public:
    POINT cursor{}, message{};
    void OnMouseMove(UINT, CPoint) override {
        GetCursorPos(&cursor);
        DWORD p = GetMessagePos();
        message = POINT{GET_X_LPARAM(p), GET_Y_LPARAM(p)};
    }
};
} // namespace

TEST(Pointer, CursorAndMessagePositionAreWhereTheMouseEventWas) {
    ensureApp();
    PosWnd wnd;
    ASSERT_TRUE(wnd.createTop());
    QWidget* w = vodid::ui::widgetOf(wnd.GetSafeHwnd());
    QMouseEvent e(QEvent::MouseMove, QPointF(30, 20), w->mapToGlobal(QPointF(30, 20)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the handler has filled both positions when it returns.
    // The event carries its own global position and the real pointer is not moved.
    QApplication::sendEvent(w, &e);
    CPoint expected(30, 20);
    wnd.ClientToScreen(&expected);
    EXPECT_EQ(CPoint(wnd.cursor), expected);
    EXPECT_EQ(CPoint(wnd.message), expected);
    RECT work{};
    EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(work.right - work.left, 0);
    NONCLIENTMETRICS metrics{};
    // The structure's size must be set before the call. The rest starts at zero, so a nonzero font
    // height shows that the call filled it in.
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    EXPECT_NE(metrics.lfMessageFont.lfHeight, 0);
}
