// The colour picker on a dialog-like parent and its popup: the message sequences the parent sees for
// OK, Cancel and Custom, the keyboard table, releases inside and outside, screen edges, the tooltips and
// the 40 colours. Input is real mouse and key input to the picker and the popup.
#include "engine/graph/colour_picker.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/tests/ui_fixture.h"
#include "platform/ui/window_class.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One recorded message, with its WPARAM taken as the colour and its LPARAM as the id of the
// sending control.
struct Seen {
    UINT msg;
    COLORREF colour;
    LPARAM id;
};

// The picker's parent: records the picker's private messages.
class ParentWnd : public CWnd {
public:
    // In order of arrival. Tests that go through several rounds clear it first, so that index 0 is
    // the first message of the round.
    std::vector<Seen> seen;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The range test relies on the picker's message numbers lying between QCM_COLOURCHANGED
        // and QCM_COLOURENDCANCEL. A new message numbered outside these two would go unrecorded.
        if (msg >= QCM_COLOURCHANGED && msg <= QCM_COLOURENDCANCEL)
            seen.push_back({msg, static_cast<COLORREF>(w), l});
        return CWnd::WindowProc(msg, w, l);
    }
};

// The popup most recently made (the only top-level window of the anonymous class that shows).
CQCColourPopup* openPopup() {
    // Goes through Qt's top-level widgets, maps each visible one back to its permanent CWnd and
    // keeps the first that is a popup. A widget without such an object gives a null pointer, which
    // the cast passes on as null, so it is skipped. A null result is how the tests see that the
    // popup has closed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* p = dynamic_cast<CQCColourPopup*>(CWnd::FromHandlePermanent(vodid::ui::windowOf(w))))
            return p;
    }
    return nullptr;
}

using uitest::pumpFor;

// Gives each test a visible parent and a picker with the id 77 and the initial colour RGB(10, 20,
// 30). That colour is what the cancelling paths are expected to report.
class ColourPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a widget is made.
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"dialog", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                                    nullptr));
        ASSERT_TRUE(
            picker.Create(u"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(20, 20, 60, 40), &parent, 77));
        // Subclassed as a dialog does it: the owner-draw style comes with PreSubclassWindow.
        EXPECT_EQ(picker.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
        picker.setColour(RGB(10, 20, 30));
        // Mouse input and pixel grabs need a window that is really on the screen, so the test does
        // not start before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(vodid::ui::widgetOf(parent.GetSafeHwnd())));
    }
    void TearDown() override {
        // A test that fails halfway can leave its popup open. It is destroyed before the parent it
        // reports to.
        if (CQCColourPopup* p = openPopup()) p->DestroyWindow();
        parent.DestroyWindow();
    }

    // Sends a full click, press and release, to the middle of the picker. The popup has to outlive
    // the release of that same click, otherwise null comes back. The pointer is good only until
    // the popup closes.
    CQCColourPopup* clickPicker() {
        QWidget* w = vodid::ui::widgetOf(picker.GetSafeHwnd());
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        return openPopup();
    }
    static QWidget* widget(CWnd* w) { return vodid::ui::widgetOf(w->GetSafeHwnd()); }
    // In the popup's own client coordinates, ready for QTest's mouse functions. A cell that has no
    // rectangle fails the test here.
    static QPoint cellCentre(CQCColourPopup* p, int row, int column) {
        RECT r;
        EXPECT_TRUE(p->getCellRect(row, column, r));
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Keeps just the message numbers, so that a whole sequence can be compared at once. Colours
    // and ids are checked separately through seen.
    std::vector<UINT> messages() const {
        std::vector<UINT> m;
        for (auto& s : parent.seen)
            m.push_back(s.msg);
        return m;
    }

    ParentWnd parent;
    CQCColourPicker picker;
};

// The table is addressed by one index, the popup by row and column, with 8 columns to a row: index
// = row * 8 + column. Cell (4, 7) is thus index 39, white, the last of the forty, and cell (3, 0)
// is index 24, Pink.
TEST_F(ColourPickerTest, TheFortyColoursAndTheirNames) {
    const COLORREF first[] = {RGB(0, 0, 0), RGB(165, 42, 42), RGB(0, 64, 64), RGB(0, 85, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CQCColourPopup::tableColour(i), first[i]);
    EXPECT_EQ(CQCColourPopup::tableColour(9), RGB(255, 104, 32));
    EXPECT_EQ(CQCColourPopup::tableColour(21), RGB(125, 158, 192));
    EXPECT_EQ(CQCColourPopup::tableColour(37), RGB(104, 131, 139));
    EXPECT_EQ(CQCColourPopup::tableColour(39), RGB(255, 255, 255));
    EXPECT_TRUE(CQCColourPopup::tableName(35) == CString(u"Pale green ")); // the trailing blank is kept
    EXPECT_TRUE(CQCColourPopup::tableName(2) == CString(u"Dark Olive Green"));
    EXPECT_TRUE(CQCColourPopup::tableName(23) == CString(u"Grey - 50"));
    EXPECT_TRUE(CQCColourPopup::tableName(29) == CString(u"Skyblue"));
    CQCColourPopup* p = clickPicker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getColour(4, 7), RGB(255, 255, 255));
    EXPECT_TRUE(p->getColourName(3, 0) == CString(u"Pink"));
}

// The popup acts on the release alone: the pointer moves over it, highlights a cell, and letting
// the button go chooses that cell.
TEST_F(ColourPickerTest, ReleaseInsideEndsWithTheCellUnderThePointer) {
    CQCColourPopup* p = clickPicker();
    ASSERT_NE(p, nullptr);
    // Opening reports the drop-down and nothing else; the id is the picker's, passed on in LPARAM.
    EXPECT_EQ(messages(), std::vector<UINT>{QCM_COLOURDROPDOWN});
    EXPECT_EQ(parent.seen[0].id, 77);
    // The picker opens at its bottom-left corner with the Custom box from the string table.
    CRect button, popup;
    picker.GetWindowRect(&button);
    p->GetWindowRect(&popup);
    EXPECT_EQ(popup.TopLeft(), CPoint(button.left, button.bottom));
    EXPECT_FALSE(p->getCustomRect().IsRectEmpty());
    EXPECT_TRUE(p->getNoneRect().IsRectEmpty());
    QWidget* w = widget(p);
    QTest::mouseMove(w, cellCentre(p, 1, 5)); // Blue
    EXPECT_EQ(p->getCurrentRow(), 1);
    EXPECT_EQ(p->getCurrentColumn(), 5);
    // The release closes the popup, so p is not used after this line and the check goes through
    // openPopup().
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, cellCentre(p, 1, 5));
    EXPECT_EQ(openPopup(), nullptr); // gone
    // The popup's QCM_COLOURCHANGED goes to the picker (track selection off): the parent sees the end.
    EXPECT_EQ(messages(),
              (std::vector<UINT>{QCM_COLOURDROPDOWN, QCM_COLOURCLOSEUP, QCM_COLOURENDOK, QCM_COLOURCHANGED}));
    EXPECT_EQ(parent.seen.back().colour, RGB(0, 0, 255));
    EXPECT_EQ(picker.getColour(), RGB(0, 0, 255));
}

// Two ways to cancel: round 0 releases the button outside the popup, round 1 presses Escape. Both
// must give the same sequence and the same colour.
TEST_F(ColourPickerTest, ReleaseOutsideOrEscapeCancelsWithTheInitialColour) {
    for (int way = 0; way < 2; ++way) {
        parent.seen.clear();
        CQCColourPopup* p = clickPicker();
        ASSERT_NE(p, nullptr);
        QWidget* w = widget(p);
        // Highlights a cell first, so that cancelling has a pending choice to throw away.
        QTest::mouseMove(w, cellCentre(p, 0, 1));
        if (way == 0)
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(-20, w->height() + 30));
        else
            QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(openPopup(), nullptr);
        EXPECT_EQ(messages(),
                  (std::vector<UINT>{QCM_COLOURDROPDOWN, QCM_COLOURCLOSEUP, QCM_COLOURENDCANCEL}));
        EXPECT_EQ(parent.seen.back().colour, RGB(10, 20, 30));
        EXPECT_EQ(picker.getColour(), RGB(10, 20, 30));
    }
}

TEST_F(ColourPickerTest, ReleaseBeforeAnyMoveKeepsTheInitialColourAndTheMarginHitsNoCell) {
    CQCColourPopup* p = clickPicker();
    QWidget* w = widget(p);
    // The margin left of and above the grid, and the gap under the custom box, highlight nothing.
    RECT first;
    p->getCellRect(0, 0, first);
    // One pixel left of the first cell and one pixel above it. Row -1 means that nothing is
    // highlighted.
    for (QPoint pt : {QPoint(first.left - 1, first.top + 5), QPoint(first.left + 5, first.top - 1)}) {
        QTest::mouseMove(w, pt);
        EXPECT_EQ(p->getCurrentRow(), -1) << pt.x() << "," << pt.y();
    }
    // The point lies on the margin, still inside the popup, so this ends with OK and not with
    // Cancel. With no cell highlighted, the colour reported is the initial one.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(first.left - 1, first.top + 5));
    // Index 2 follows the drop-down and close-up messages.
    EXPECT_EQ(parent.seen[2].msg, static_cast<UINT>(QCM_COLOURENDOK));
    EXPECT_EQ(parent.seen[2].colour, RGB(10, 20, 30));
    EXPECT_EQ(messages().size(), 3u); // unchanged colour: no QCM_COLOURCHANGED
}

// Runs the custom box twice, with the colour dialog answered by Cancel and then by OK. Cancel in
// the dialog cancels the whole choice, while OK makes the dialog's colour the picker's.
TEST_F(ColourPickerTest, CustomThenDialogCancelReportsCancelWithTheInitialColour) {
    for (INT_PTR answer : {static_cast<INT_PTR>(IDCANCEL), static_cast<INT_PTR>(IDOK)}) {
        parent.seen.clear();
        int asked = 0;
        // Answers modal dialogs in place of a user, so the test does not block. Other kinds of
        // dialog are cancelled and not counted.
        vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
            if (r.kind != vodid::ui::ModalKind::ColorDialog) return IDCANCEL;
            ++asked;
            auto* dlg = static_cast<CColorDialog*>(r.dialog);
            // The dialog starts from the initial colour, not from the cell the pointer crossed on
            // its way to the custom box.
            EXPECT_EQ(dlg->m_cc.rgbResult, RGB(10, 20, 30));
            EXPECT_NE(dlg->m_cc.Flags & CC_FULLOPEN, 0u);
            // Set in the Cancel round too, so that a popup which ignored the answer would report
            // RGB(1, 2, 3) and fail.
            dlg->m_cc.rgbResult = RGB(1, 2, 3);
            return answer;
        });
        CQCColourPopup* p = clickPicker();
        QWidget* w = widget(p);
        const CRect custom = p->getCustomRect();
        // Passes over a cell first, so that the custom box has to take the highlight away from it.
        QTest::mouseMove(w, cellCentre(p, 2, 2));
        QTest::mouseMove(w, QPoint(custom.CenterPoint().x, custom.CenterPoint().y));
        EXPECT_EQ(p->getCurrentRow(), CQCColourPopup::kCustomRow);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier,
                            QPoint(custom.CenterPoint().x, custom.CenterPoint().y));
        EXPECT_EQ(asked, 1);
        if (answer == IDCANCEL) {
            EXPECT_EQ(messages(),
                      (std::vector<UINT>{QCM_COLOURDROPDOWN, QCM_COLOURCLOSEUP, QCM_COLOURENDCANCEL}));
            EXPECT_EQ(parent.seen.back().colour, RGB(10, 20, 30));
        } else {
            EXPECT_EQ(messages(), (std::vector<UINT>{QCM_COLOURDROPDOWN, QCM_COLOURCLOSEUP, QCM_COLOURENDOK,
                                                     QCM_COLOURCHANGED}));
            EXPECT_EQ(picker.getColour(), RGB(1, 2, 3));
        }
    }
}

TEST_F(ColourPickerTest, KeyboardTable) {
    // Return on the custom box opens the colour dialog; this hook cancels it at once.
    vodid::ui::ScopedModalHook hook([](const vodid::ui::ModalRequest&) -> INT_PTR { return IDCANCEL; });
    // The popup opened directly for a list cell, with or without the two text boxes.
    ParentWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, u"list", WS_POPUP | WS_VISIBLE, 400, 40, 100, 100, nullptr, nullptr));
    // A key and the highlighted cell expected after it. Row -2 is the custom box and row -3 the
    // none box.
    struct Step {
        Qt::Key key;
        int row, column;
    };
    // A null text leaves that box out. With both, Up from row 0 visits -2, then -3, then wraps to
    // row 4, and Down takes the same way back. The column is kept while a box is highlighted: in
    // the second case Down goes from (4, 7) to (-2, 7) and on to (0, 7). With nothing highlighted,
    // Right or Down starts at the first cell and Left at the last.
    struct Case {
        const char16_t* custom;
        const char16_t* none;
        std::vector<Step> steps;
    } cases[] = {
        {u"Custom",
         u"None",
         {{Qt::Key_Right, 0, 0},
          {Qt::Key_Up, -2, 0},
          {Qt::Key_Up, -3, 0},
          {Qt::Key_Up, 4, 0},
          {Qt::Key_Down, -3, 0},
          {Qt::Key_Down, -2, 0},
          {Qt::Key_Down, 0, 0},
          {Qt::Key_Left, 0, 7},
          {Qt::Key_Right, 0, 0}}},
        {u"Custom",
         nullptr,
         {{Qt::Key_Left, 4, 7}, {Qt::Key_Down, -2, 7}, {Qt::Key_Down, 0, 7}, {Qt::Key_Up, -2, 7}}},
        {nullptr,
         nullptr,
         {{Qt::Key_Down, 0, 0}, {Qt::Key_Up, 4, 0}, {Qt::Key_Down, 0, 0}, {Qt::Key_Right, 0, 1}}},
    };
    for (const Case& c : cases) {
        owner.seen.clear();
        // The popup is not deleted by the test; Return below ends it. The last argument false
        // means that the first release of the button already counts.
        auto* p = new CQCColourPopup(CPoint(100, 100), RGB(9, 9, 9), &owner, c.custom, c.none, false);
        QWidget* w = widget(p);
        for (const Step& s : c.steps) {
            QTest::keyClick(w, s.key);
            EXPECT_EQ(p->getCurrentRow(), s.row) << s.key;
            EXPECT_EQ(p->getCurrentColumn(), s.column) << s.key;
        }
        // The none box reports -1 while highlighted, the custom box the initial colour.
        for (const Seen& s : owner.seen)
            EXPECT_EQ(s.msg, static_cast<UINT>(QCM_COLOURCHANGED));
        QTest::keyClick(w, Qt::Key_Return);
        // Enter on a cell ends with its colour; on the custom box it opens the colour dialog, here
        // cancelled.
        const Step& last = c.steps.back();
        // The second case ends on the custom box, so the cancelled dialog leads to
        // QCM_COLOURENDCANCEL. The other two end on a cell and give QCM_COLOURENDOK.
        EXPECT_EQ(owner.seen.back().msg,
                  static_cast<UINT>(last.row >= 0 ? QCM_COLOURENDOK : QCM_COLOURENDCANCEL));
        // The third case stops at (0, 1), which is index 0 * 8 + 1 = 1 in the table. A cancel
        // reports the colour handed to the constructor, RGB(9, 9, 9).
        EXPECT_EQ(owner.seen.back().colour,
                  last.row >= 0 ? CQCColourPopup::tableColour(last.row * 8 + last.column) : RGB(9, 9, 9));
    }
    // Enter on the None box chooses "None".
    owner.seen.clear();
    // With the none box as the one extra box, Up from row 0 leads straight to it. Its colour is
    // already reported while it is highlighted, before Return confirms it.
    auto* p = new CQCColourPopup(CPoint(100, 100), RGB(9, 9, 9), &owner, nullptr, u"None", false);
    QTest::keyClick(widget(p), Qt::Key_Down); // row 0
    QTest::keyClick(widget(p), Qt::Key_Up);   // the none box
    EXPECT_EQ(owner.seen.back().colour, kQCColourNone);
    QTest::keyClick(widget(p), Qt::Key_Return);
    EXPECT_EQ(owner.seen.back().msg, static_cast<UINT>(QCM_COLOURENDOK));
    EXPECT_EQ(owner.seen.back().colour, kQCColourNone);
    // This window is local to the test, and TearDown knows only the fixture's parent.
    owner.DestroyWindow();
}

// With the last constructor argument true, one release is swallowed wherever it falls. Both
// releases here are outside the popup: the first leaves it open, the second cancels.
TEST_F(ColourPickerTest, IgnoreNextReleaseSurvivesThePressThatOpenedIt) {
    auto* p = new CQCColourPopup(CPoint(100, 100), RGB(9, 9, 9), &parent, nullptr, nullptr, true);
    QWidget* w = widget(p);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    EXPECT_EQ(openPopup(), p);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(parent.seen.back().msg, static_cast<UINT>(QCM_COLOURENDCANCEL));
}

TEST_F(ColourPickerTest, NearTheScreenEdgesThePopupStaysOnTheScreen) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    CRect parentRect;
    parent.GetWindowRect(&parentRect);
    // Asked to open 20 pixels from the right edge, the popup is moved left until its right side
    // meets the edge.
    auto* right = new CQCColourPopup(CPoint(sw - 20, 100), 0, &parent, nullptr, nullptr, false);
    CRect r;
    right->GetWindowRect(&r);
    EXPECT_EQ(r.right, sw);
    right->DestroyWindow();
    // A start to the left of the screen is moved to x = 0.
    auto* left = new CQCColourPopup(CPoint(-50, 100), 0, &parent, nullptr, nullptr, false);
    left->GetWindowRect(&r);
    EXPECT_EQ(r.left, 0);
    left->DestroyWindow();
    // Too low to fit below the point, so the popup opens upwards. With a parent 200 high and a
    // popup of height h, its top is at sh - 20 - 200 - h, which leaves the parent's height free
    // between the popup and the point.
    auto* low = new CQCColourPopup(CPoint(100, sh - 20), 0, &parent, nullptr, nullptr, false);
    low->GetWindowRect(&r);
    // Opened above: up by the parent's height and its own.
    EXPECT_EQ(r.top, sh - 20 - parentRect.Height() - r.Height());
    low->DestroyWindow();
}

TEST_F(ColourPickerTest, EachCellHasItsOwnTooltip) {
    CQCColourPopup* p = clickPicker();
    ASSERT_NE(p, nullptr);
    // One tool per cell; the custom box, which this popup also has, gets none.
    EXPECT_EQ(p->getToolTip().GetToolCount(), 40);
    QWidget* w = widget(p);
    // The short delay lets the tip appear well within the 200 ms pumped below.
    p->getToolTip().SetDelayTime(TTDT_INITIAL, 20);
    QTest::mouseMove(w, cellCentre(p, 0, 0));
    // Stops one pixel beside the centre, so that the next call is a real movement inside the same
    // cell.
    QTest::mouseMove(w, cellCentre(p, 3, 2) + QPoint(1, 0));
    QTest::mouseMove(w, cellCentre(p, 3, 2));
    // Tool ids start at 1, so a cell's id is its table index plus one: cell (3, 2) is index 26 and
    // tool 27.
    EXPECT_EQ(p->getToolTip().currentTool(), 3 * 8 + 2 + 1);
    CString name;
    p->getToolTip().GetText(name, p, 3 * 8 + 2 + 1);
    EXPECT_TRUE(name == CString(u"Yellow"));
    pumpFor(200);
    EXPECT_TRUE(p->getToolTip().IsWindowVisible());
    // Picture: the picker, the popup over it with the highlighted cell, and the tip.
    QImage shot(500, 320, QImage::Format_RGB32);
    shot.fill(QColor(236, 236, 236));
    {
        // The inner block ends the painter before the image is saved. The windows are drawn from
        // back to front, so the popup covers the parent and the tip covers the popup.
        QPainter painter(&shot);
        // Screen position of the parent, subtracted from the others to place them relative to it
        // in the picture.
        const QPoint origin = widget(&parent)->mapToGlobal(QPoint(0, 0));
        for (CWnd* wnd :
             {static_cast<CWnd*>(&parent), static_cast<CWnd*>(p), static_cast<CWnd*>(&p->getToolTip())}) {
            QWidget* ww = widget(wnd);
            painter.drawPixmap(ww->mapToGlobal(QPoint(0, 0)) - origin, ww->grab());
        }
    }
    vodid::gdi::savePng(shot, VODID_ARTIFACTS_DIR "/engine_graph", "colour_picker_popup_tooltip");
}

// Hiding the arrow takes its width off the control, and hiding it again must not take it off a
// second time. The width has a lower limit of the arrow plus one edge: a control 40 wide with an
// arrow of 9 and an edge of 2 would become max(31, 11) = 31.
TEST_F(ColourPickerTest, ArrowHiddenTwiceNarrowsOnceAndDataExchange) {
    CRect before;
    picker.GetWindowRect(&before);
    const int arrow = picker.getArrowRect().Width();
    EXPECT_EQ(arrow % 2, 1);
    picker.setArrowVisible(false);
    picker.setArrowVisible(false);
    CRect after;
    picker.GetWindowRect(&after);
    EXPECT_EQ(after.Width(), std::max(before.Width() - arrow, arrow + GetSystemMetrics(SM_CXEDGE)));
    // Showing the arrow gives the width back, with one pixel of tolerance.
    picker.setArrowVisible(true);
    picker.GetWindowRect(&after);
    EXPECT_GE(after.Width(), before.Width() - 1);

    COLORREF value = RGB(7, 8, 9);
    // FALSE moves the value into the control, TRUE moves the control's colour into the value. The
    // control is found by its id 77 under the parent.
    CDataExchange load(&parent, FALSE);
    DDX_ColourPicker(&load, 77, value);
    EXPECT_EQ(picker.getColour(), RGB(7, 8, 9));
    // Changed between the two exchanges, so that the saved value can only come from the control.
    picker.setColour(RGB(4, 5, 6));
    CDataExchange save(&parent, TRUE);
    DDX_ColourPicker(&save, 77, value);
    EXPECT_EQ(value, RGB(4, 5, 6));
}

} // namespace
