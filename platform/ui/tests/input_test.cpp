/*
 * Feeds synthetic Qt mouse, wheel, key and focus events to a window and checks the Windows
 * messages that come out. The fixture shows one top-level InputWnd; a test names the messages it
 * cares about in watch, makes the input, then reads the recorded ones from seen, or from of() for
 * a single message. Input made with QTest or sendEvent is checked straight away, while mouse moves
 * and focus changes are waited for with pumpUntil.
 */
#include "platform/ui/cursor.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

using namespace uitest;

namespace {
// Adds to the recording window two things that can only be observed from inside a handler: the
// Shift state during a key press and the answer to WM_SETCURSOR.
class InputWnd : public RecordingWnd {
public:
    SHORT shiftDuringKey = -1;
    HCURSOR chosen = LoadCursor(nullptr, IDC_CROSS);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override {
        // Sampled while the message is being handled, because Shift is already released when the
        // test gets control back.
        if (ch == 'B') shiftDuringKey = GetKeyState(VK_SHIFT);
        RecordingWnd::OnKeyDown(ch, repeat, flags);
    }
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg) override {
        // Sets its own cursor only over the client area. TRUE ends the handling there, so the
        // default can't replace the cursor, while other hit codes still go to the base class.
        if (hit == HTCLIENT) {
            SetCursor(chosen);
            return TRUE;
        }
        return CWnd::OnSetCursor(wnd, hit, msg);
    }
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(wnd.createTop(300, 200));
        widget = vodid::ui::widgetOf(wnd.GetSafeHwnd());
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        // Drops what creating and showing the window recorded, so that index 0 is the first
        // message of the test's own input.
        wnd.seen.clear();
    }
    InputWnd wnd;
    QWidget* widget = nullptr;
};
} // namespace

TEST_F(InputTest, MouseButtonsArriveWithClientCoordinatesAndKeyFlags) {
    wnd.watch = {WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                 WM_RBUTTONUP,   WM_CONTEXTMENU, WM_MOUSEMOVE};
    QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 40));
    auto downs = wnd.of(WM_LBUTTONDOWN);
    // Asks for at least one, since the double click may bring presses of its own. The first entry
    // belongs to the Shift press above.
    ASSERT_GE(downs.size(), 1u);
    // The flags describe the state after the event, so a press includes its own button.
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 20);
    auto ups = wnd.of(WM_LBUTTONUP);
    ASSERT_GE(ups.size(), 1u);
    EXPECT_EQ(ups[0].wParam, MK_SHIFT); // the released button is no longer down
    auto dbl = wnd.of(WM_LBUTTONDBLCLK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].wParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(GET_X_LPARAM(dbl[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(dbl[0].lParam), 40);

    // Right button up: the default handling sends WM_CONTEXTMENU with the point on the screen.
    wnd.seen.clear();
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(50, 60));
    auto menus = wnd.of(WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 1u);
    // Unlike the button messages, WM_CONTEXTMENU carries screen coordinates, so the client point
    // is converted before comparing.
    QPoint screen = widget->mapToGlobal(QPoint(50, 60));
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), screen.x());
    EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), screen.y());
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), wnd.GetSafeHwnd());
    EXPECT_NE(wnd.of(WM_RBUTTONDOWN).at(0).wParam & MK_RBUTTON, 0u);
}

TEST_F(InputTest, MouseMoveSetsTheCursorFirstAndCaptureRedirects) {
    wnd.watch = {WM_SETCURSOR, WM_MOUSEMOVE};
    QTest::mouseMove(widget, QPoint(70, 80));
    // The move is delivered through the event loop, so it is waited for before anything is read.
    ASSERT_TRUE(pumpUntil([&] { return !wnd.of(WM_MOUSEMOVE).empty(); }));
    ASSERT_GE(wnd.seen.size(), 2u);
    // WM_SETCURSOR comes before the move it belongs to. The low word of its lParam is the hit
    // code, the high word the mouse message that caused it.
    EXPECT_EQ(wnd.seen[0].msg, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(wnd.seen[0].lParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(wnd.seen[0].lParam)), WM_MOUSEMOVE);
    auto mv = wnd.of(WM_MOUSEMOVE).back();
    EXPECT_EQ(GET_X_LPARAM(mv.lParam), 70);
    EXPECT_EQ(GET_Y_LPARAM(mv.lParam), 80);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_CROSS));
    EXPECT_EQ(vodid::ui::cursorId(GetCursor()), 32515);

    // A child under the pointer: with the capture on the parent, the parent gets the move in its own
    // coordinates.
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, RECT{100, 50, 200, 150}, &wnd, 9));
    QWidget* cw = vodid::ui::widgetOf(child.GetSafeHwnd());
    wnd.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    wnd.seen.clear();
    // Sent straight to the child's widget, as if the pointer were over it. The child sits at
    // 100,50 in the parent, so its point 5,6 must reach the parent as 105,56.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 6), cw->mapToGlobal(QPointF(5, 6)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cw, &move);
    auto got = wnd.of(WM_MOUSEMOVE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 105);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 56);
    EXPECT_TRUE(child.of(WM_MOUSEMOVE).empty());
    // Switched before the release, because the message arrives during ReleaseCapture and would
    // otherwise not be recorded.
    wnd.watch = {WM_CAPTURECHANGED};
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(wnd.of(WM_CAPTURECHANGED).size(), 1u);
}

TEST_F(InputTest, WheelArrivesWithDeltaFlagsAndScreenPoint) {
    wnd.watch = {WM_MOUSEWHEEL};
    QPoint local(25, 35);
    // The angle delta uses 120 per wheel notch, so -240 is two notches towards the user. It must
    // arrive with its sign, in the high word of wParam, with the key flags in the low word.
    QWheelEvent wheel(QPointF(local), widget->mapToGlobal(QPointF(local)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    auto got = wnd.of(WM_MOUSEWHEEL);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[0].wParam), -240);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(got[0].wParam), MK_CONTROL);
    QPoint g = widget->mapToGlobal(local);
    // The wheel message also gives the point on the screen, not in the client area.
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), g.x());
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), g.y());
}

TEST_F(InputTest, KeysArriveAsVirtualKeysFollowedByCharacters) {
    wnd.watch = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN};
    QTest::keyClick(widget, Qt::Key_A);
    QTest::keyClick(widget, Qt::Key_Left);
    // QTest presses and releases the modifier itself around the key, which is where the extra
    // Shift and Control entries come from.
    QTest::keyClick(widget, 'B', Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Escape);
    std::vector<std::pair<UINT, WPARAM>> got;
    for (auto& s : wnd.seen)
        got.push_back({s.msg, s.wParam});
    // The modifier keys arrive as keys of their own, as they do on the platform.
    std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_KEYDOWN, 'A'},   {WM_CHAR, 'a'},         {WM_KEYUP, 'A'},          {WM_KEYDOWN, VK_LEFT},
        {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'},        {WM_CHAR, 'B'},
        {WM_KEYUP, 'B'},     {WM_KEYUP, VK_SHIFT},   {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'},
        {WM_CHAR, 3},        {WM_KEYUP, 'C'},        {WM_KEYUP, VK_CONTROL},   {WM_KEYDOWN, VK_ESCAPE},
        {WM_CHAR, 27},       {WM_KEYUP, VK_ESCAPE}};
    // Compares the order as well as the content. Each WM_CHAR stands between the key's down and
    // up, the Left key has none, and Ctrl+C gives character 3, C being the third letter.
    EXPECT_EQ(got, want);
    // Repeat count 1; a key-up has the previous-state and transition bits.
    EXPECT_EQ(wnd.seen[0].lParam & 0xFFFF, 1);
    // Entry 2 is the release of A, after its key-down and character. The 1 is widened to LPARAM
    // before the shift, because bit 31 would not fit a positive int.
    EXPECT_NE(wnd.seen[2].lParam & (LPARAM(1) << 31), 0);
    // Shift was down while B's WM_KEYDOWN was handled, and is up again afterwards.
    EXPECT_NE(wnd.shiftDuringKey & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(InputTest, FocusMessagesFollowSetFocus) {
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, &wnd, 3));
    child.watch = {WM_SETFOCUS, WM_KILLFOCUS};
    child.SetFocus();
    // The focus change reaches the window through the event loop, so the test pumps until the
    // message has been recorded.
    ASSERT_TRUE(pumpUntil([&] { return !child.of(WM_SETFOCUS).empty(); }));
    EXPECT_EQ(CWnd::GetFocus(), &child);
    wnd.SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return !child.of(WM_KILLFOCUS).empty(); }));
}

TEST_F(InputTest, ASubclassedControlSeesItsFocusAndKeysAndCanSwallowThem) {
    // Takes over an existing edit control. Whatever a handler passes on to CWnd reaches the
    // control's own behaviour, and whatever it returns from early does not.
    class FilteringEdit : public CWnd {
    public:
        int killed = 0;
        void OnChar(UINT ch, UINT repeat, UINT flags) override {
            if (ch == 'x') return; // swallowed: the edit never sees it
            CWnd::OnChar(ch, repeat, flags);
        }
        void OnKillFocus(CWnd* next) override {
            ++killed;
            // Passing this on matters: the control's own handling is what tells the parent with
            // EN_KILLFOCUS, checked at the end.
            CWnd::OnKillFocus(next);
        }
    } edit;
    // For a child window the menu argument holds the control id, here 55, which the notifications
    // below carry.
    HWND h = CreateWindowEx(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, 22,
                            wnd.GetSafeHwnd(), reinterpret_cast<HMENU>(55), nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(edit.Attach(h));
    // Set before the focus and the typing, so that no notification from the edit is missed.
    wnd.watch = {WM_COMMAND};
    edit.SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return ::GetFocus() == h; }));
    QWidget* w = vodid::ui::widgetOf(h);
    QTest::keyClicks(w, "axb");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"ab"));
    // The edit told its parent about the change and, when the focus left, about that too.
    bool changed = false;
    // The low word of a WM_COMMAND's wParam is the control id, the high word the notification
    // code. The list is scanned because other notifications may be recorded beside the one wanted.
    for (auto& s : wnd.seen)
        if (LOWORD(s.wParam) == 55 && HIWORD(s.wParam) == EN_CHANGE) changed = true;
    EXPECT_TRUE(changed);
    wnd.SetFocus();
    // Waits for the subclass's own counter, which shows that the handler ran and didn't merely let
    // the message through.
    ASSERT_TRUE(pumpUntil([&] { return edit.killed > 0; }));
    bool killNotified = false;
    for (auto& s : wnd.seen)
        if (LOWORD(s.wParam) == 55 && HIWORD(s.wParam) == EN_KILLFOCUS) killNotified = true;
    EXPECT_TRUE(killNotified);
    // This window was created by the test itself, so it is destroyed here while both the wrapper
    // and the parent still exist.
    edit.DestroyWindow();
}
