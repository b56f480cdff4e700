// The windows handler with real input: mouse and keys through the toolkit to the chart's window,
// the popup menus worked with the mouse and the keys, the tracker's drag loops fed by queued events.
#include "engine/graph/ellipse_annotation.h"
#include "engine/graph/in_place_edit.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/tests/handler_window.h"
#include "engine/graph/text_annotation.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/cursor.h"
#include "platform/ui/desktop.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/resources.h"
#include "platform/ui/print_dialog.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>

using namespace handler_test;

namespace {

QPoint qp(CPoint p) {
    return QPoint(p.x, p.y);
}

// A move of the pointer without a button, delivered to the widget as the toolkit delivers it (the
// test library would instead move the platform's cursor, which reaches a window only once exposed).
void moveTo(QWidget* w, QPoint pos) {
    // The event is sent with no button held, so the handler takes it for a hover and not for part
    // of a drag. sendEvent returns after the widget has handled it, so a test can check the effect
    // on its next line.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The items of a popup as "text", "-" for a separator, "text>(...)" for a submenu, "*" for a check.
std::vector<std::string> itemsOf(QMenu* menu) {
    // Submenus are read by recursion and joined with commas. The star goes on before the bracket,
    // so a submenu "Zoom" whose item "Y-Zoom" is checked gives "Zoom>(Y-Zoom*)".
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back("-");
            continue;
        }
        std::string s = a->text().toStdString();
        if (a->isChecked()) s += "*";
        if (a->menu()) {
            s += ">(";
            bool first = true;
            for (const std::string& inner : itemsOf(a->menu())) {
                s += (first ? "" : ",") + inner;
                first = false;
            }
            s += ")";
        }
        out.push_back(s);
    }
    return out;
}

// Looks at the top level only and wants the exact text. An item inside a submenu is not found and
// gives null, which the caller has to check.
QAction* actionNamed(QMenu* menu, const char* text) {
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
}

// Opens the menu with a right click at p; once it shows, look runs (it may save the picture) and
// then the item of that text is clicked with the mouse, or Escape closes the menu for a null text.
void rightClickAndChoose(ChartFixture& chart, CPoint p, const char* choose,
                         const std::function<void(QMenu*)>& look = {}) {
    bool seen = false;
    // The timer is queued before the click because the click does not come back until the menu has
    // closed. The lambda can hold the locals by reference, since this function is still on the
    // stack when it runs.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed ASSERT leaves only the lambda, not the function around it. The flag seen
        // carries the news out: it stays false when no popup was up.
        ASSERT_NE(menu, nullptr);
        seen = true;
        if (look) look(menu);
        if (!choose) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QAction* a = actionNamed(menu, choose);
        ASSERT_NE(a, nullptr) << choose;
        // The item's rectangle is in the menu's own coordinates, which is what mouseClick expects
        // for its position.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    QTest::mouseClick(chart.widget(), Qt::RightButton, {}, qp(p));
    EXPECT_TRUE(seen);
    pumpFor(20); // the chosen command is posted to the window
}

// Left drag from a to b, the moves and the release queued before the press starts the tracker's loop.
void drag(ChartFixture& chart, CPoint a, CPoint b) {
    QWidget* w = chart.widget();
    // The values are captured by copy. If the press starts no tracker loop, this runs in pumpFor
    // below instead, and the moves and the release arrive as ordinary events; tests that expect
    // nothing to move rely on that too.
    QTimer::singleShot(0, [w, a, b] {
        // Four steps, multiplied before dividing so that the last one lands exactly on b: from x
        // 100 to 140 the moves go to 110, 120, 130 and 140. With a equal to b the pointer stays
        // where it is.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(w, QPoint(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4));
        QTest::mouseRelease(w, Qt::LeftButton, {}, qp(b));
    });
    QTest::mousePress(w, Qt::LeftButton, {}, qp(a));
    pumpFor(10);
}

// The pictures are there to be looked at; no test in here reads one back or compares it.
void savePicture(const QImage& image, const char* name) {
    image.save(QString::fromStdString(artifact(name)));
}

// The window with the popup drawn where it opened.
QImage withPopup(ChartFixture& chart, QWidget* popup) {
    // A popup is a window of its own and so is missing from the chart's image. Its top left corner
    // is in screen coordinates and must be mapped into the chart before it is painted there.
    QImage all = chart.image();
    QPainter p(&all);
    p.drawImage(chart.widget()->mapFromGlobal(popup->geometry().topLeft()), popup->grab().toImage());
    return all;
}

// The test framework builds a new fixture for each test, so the recorded commands, zooms and call
// counters start afresh and can be compared with exact numbers.
class WindowsHandlerTest : public ::testing::Test {
protected:
    ChartFixture chart;
};

} // namespace

// --- menus --------------------------------------------------------------------------------------

TEST_F(WindowsHandlerTest, ChartMenuHasItsItemsAndTheChoiceReachesTheControl) {
    std::vector<std::string> items;
    // The items are copied out while the menu is open, since the menu itself need not outlive the
    // click.
    rightClickAndChoose(chart, chart.plotCenter(), "Pen Statistics", [&](QMenu* menu) {
        items = itemsOf(menu);
        savePicture(withPopup(chart, menu), "handler_chart_menu.png");
    });
    // The order and the separators count as well. Y-Zoom carries the star because it is checked in
    // a chart that nobody has touched yet.
    const std::vector<std::string> expected = {"Capture Chart",
                                               "Print Chart",
                                               "-",
                                               "Pen Statistics",
                                               "Zoom>(Select,200%,50%,Restore,Y-Zoom*,Manual)",
                                               "Refresh",
                                               "(Pause / Resume)",
                                               "-",
                                               "Add Pen",
                                               "Quick Settings",
                                               "-",
                                               "Properties"};
    EXPECT_EQ(items, expected);
    // The command is posted, so the test waits until the window has recorded it before it asks
    // whether the control was called. 32005 is the id whose text is "Display popup pen
    // statistics".
    EXPECT_TRUE(pumpUntil([&] { return chart.window.has(32005); }));
    EXPECT_EQ(chart.graph->statistics, 1);
}

TEST_F(WindowsHandlerTest, ChartMenuWorksWithTheKeysAndEscapeChoosesNothing) {
    // Down to the first item, Enter: "Capture Chart".
    QTimer::singleShot(0, [] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(chart.widget(), Qt::RightButton, {}, qp(chart.plotCenter()));
    EXPECT_TRUE(pumpUntil([&] { return chart.window.has(32006); }));
    // The command from the first half is thrown away, or the check for an empty list at the end
    // would find it.
    chart.window.commands.clear();
    rightClickAndChoose(chart, chart.plotCenter(), nullptr);
    // That nothing arrives can only be shown by waiting: a command posted by mistake gets time to
    // come in.
    pumpFor(50);
    EXPECT_TRUE(chart.window.commands.empty());
}

TEST_F(WindowsHandlerTest, AnnotationMenuOffersMoveForTextAndNoEditForShapes) {
    auto* text = new CQCTextAnnotation(u"Note", u"Pump tripped", RGB(0, 0, 0), CSize(0, 0));
    text->setXPercent(10);
    text->setYPercent(10);
    auto* box = new CQCRectangleAnnotation(u"Box", RGB(0, 128, 0), CSize(60, 40));
    box->setXPercent(60);
    box->setYPercent(50);
    chart.graph->getAnnotations()->add(text);
    chart.graph->getAnnotations()->add(box);
    // The annotations are placed in percent of the plot. The repaint lays them out, so that
    // getBounds below gives the pixels to click on.
    chart.repaint();
    std::vector<std::string> textItems, shapeItems;
    rightClickAndChoose(chart, text->getBounds().CenterPoint(), nullptr, [&](QMenu* m) {
        textItems = itemsOf(m);
        savePicture(withPopup(chart, m), "handler_annotation_menu.png");
    });
    rightClickAndChoose(chart, box->getBounds().CenterPoint(), nullptr,
                        [&](QMenu* m) { shapeItems = itemsOf(m); });
    // Text has Edit and plain Move; a shape has no Edit, and its first item also offers resizing.
    EXPECT_EQ(textItems, (std::vector<std::string>{"Edit", "Move", "Change Color", "-", "Remove"}));
    EXPECT_EQ(shapeItems, (std::vector<std::string>{"Move/Resize", "Change Color", "-", "Remove"}));
}

TEST_F(WindowsHandlerTest, RemoveTakesTheAnnotationUnderThePointerNotTheFirstOfItsName) {
    // The two names differ only in case and the blue one is added first, so a removal that
    // searched by name without regard to case would take the wrong one. They stand far apart, so
    // the click can hit only the second.
    auto* first = new CQCRectangleAnnotation(u"Same", RGB(0, 0, 255), CSize(40, 30));
    first->setXPercent(5);
    first->setYPercent(5);
    auto* second = new CQCEllipseAnnotation(u"same", RGB(255, 0, 0), CSize(40, 30));
    second->setXPercent(70);
    second->setYPercent(60);
    chart.graph->getAnnotations()->add(first);
    chart.graph->getAnnotations()->add(second);
    chart.repaint();
    rightClickAndChoose(chart, second->getBounds().CenterPoint(), "Remove");
    ASSERT_TRUE(pumpUntil([&] { return chart.window.has(32103); }));
    ASSERT_EQ(chart.graph->getAnnotations()->getCount(), 1);
    // Comparing the pointer proves which object stayed; the count alone would also be right if the
    // wrong one had gone.
    EXPECT_EQ(chart.graph->getAnnotations()->getAt(0), first);
}

// --- commands and zoom mode -------------------------------------------------------------------

TEST_F(WindowsHandlerTest, WhichCommandsLeaveZoomMode) {
    // Answers each modal dialog with Cancel for as long as the hook is in scope. Without it a
    // command that opens a dialog would stop the loop and wait for a user.
    vodid::ui::ScopedModalHook cancelDialogs(
        [](const vodid::ui::ModalRequest&) -> INT_PTR { return IDCANCEL; });
    // Each pair holds a command and whether it ends zoom mode. From 32000 to 32006 they all do
    // except 32004, whose text is "Select zoom area"; the higher ids listed here leave the mode as
    // it is.
    const std::pair<UINT, bool> cases[] = {
        {32000, true},  {32001, true},  {32002, true},  {32003, true},  {32005, true},  {32006, true},
        {32004, false}, {32007, false}, {32008, false}, {32011, false}, {32013, false}, {32020, false},
        {32785, false}, {32786, false}, {33000, false}, {32100, false}, {32103, false}, {40000, false},
    };
    for (auto [command, leaves] : cases) {
        SCOPED_TRACE(command);
        // Each round enters zoom mode anew. SendMessage returns after the command has been
        // handled, so the state can be checked without pumping events.
        chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
        ASSERT_TRUE(chart.handler()->isZoomMode());
        chart.window.SendMessage(WM_COMMAND, command);
        EXPECT_EQ(chart.handler()->isZoomMode(), !leaves);
        // The cursor has to follow the mode: 32512 is the system's arrow and 32515 its cross.
        EXPECT_EQ(chart.handler()->getCursorType().getId(), leaves ? 32512 : 32515);
        // Ends the mode for the commands that kept it, so no round starts with what the one before
        // left behind.
        chart.handler()->endZoomMode();
    }
    // Over the whole table the properties and the statistics were each asked for exactly once, so
    // no other id in it leads to them.
    EXPECT_EQ(chart.graph->properties, 1);
    EXPECT_EQ(chart.graph->statistics, 1);
}

TEST_F(WindowsHandlerTest, SelectingZoomTwiceKeepsTheArrowToGoBackTo) {
    chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
    // The cross is already showing at this second command. If it were remembered as the cursor to
    // go back to, Escape would leave the cross in place.
    chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
    QTest::keyClick(chart.widget(), Qt::Key_Escape);
    EXPECT_FALSE(chart.handler()->isZoomMode());
    EXPECT_EQ(chart.handler()->getCursorType().getId(), 32512);
}

TEST_F(WindowsHandlerTest, PrintGivesAPdfAndCaptureGivesAClipboardImage) {
    std::string pdf = artifact("handler_print.pdf");
    // A file left by an earlier run is deleted first, so that finding one afterwards proves that
    // this run printed it.
    QFile::remove(QString::fromStdString(pdf));
    // Plays the user: the print dialog gets a PDF file as its target and is confirmed, and a
    // dialog of another kind is cancelled.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        if (r.kind != vodid::ui::ModalKind::PrintDialog) return IDCANCEL;
        dynamic_cast<CPrintDialog*>(r.dialog)->choosePdfFile(CString(pdf.c_str()), 100);
        return IDOK;
    });
    chart.window.SendMessage(WM_COMMAND, kQCCommandPrint);
    QFileInfo info(QString::fromStdString(pdf));
    ASSERT_TRUE(info.exists());
    // An existing file could still be empty or hold next to nothing, so its size is checked as
    // well.
    EXPECT_GT(info.size(), 1000);

    chart.repaint();
    chart.window.SendMessage(WM_COMMAND, kQCCommandCopyImage);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    CloseClipboard();
}

// A plain test without the fixture, since reading the string table needs no chart window.
TEST(WindowsHandlerStrings, EveryCommandHasItsText) {
    const std::pair<UINT, const char16_t*> texts[] = {
        {32000, u"File Open"},
        {32001, u"File Save"},
        {32002, u"Print the current chart"},
        {32003, u"Graph Properties"},
        {32004, u"Select zoom area"},
        {32005, u"Display popup pen statistics"},
        {32006, u"Copy Chart Image To Clipboard"},
        {32100, u"ID_POPUP_MOVERESIZE"},
        {32101, u"ID_POPUP_CHANGECOLOR"},
        {32102, u"ID_POPUP_EDIT"},
        {32103, u"ID_POPUP_REMOVE"},
    };
    for (const auto& [id, text] : texts) {
        // Declared inside the loop so that it starts empty for each id; a failed load cannot pass
        // with the text of the one before.
        CString loaded;
        EXPECT_TRUE(AfxLoadString(id, loaded)) << id;
        EXPECT_EQ(loaded, CString(text)) << id;
    }
}

TEST_F(WindowsHandlerTest, SaveAndLoadCommandsGoThroughTheFileDialogs) {
    const std::string file = artifact("handler_chart.qct");
    QFile::remove(QString::fromStdString(file));
    // Saving and opening both get the same path from this hook, so the second command reads what
    // the first one wrote. The kind is tested before the cast, because static_cast itself checks
    // nothing.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        if (r.kind != vodid::ui::ModalKind::FileDialog) return IDCANCEL;
        static_cast<CFileDialog*>(r.dialog)->setChosenPath(CString(file.c_str()));
        return IDOK;
    });
    const CString caption = chart.graph->getCaption(true);
    chart.window.SendMessage(WM_COMMAND, kQCCommandFileSave);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));

    // The caption is changed in between, so it can match the remembered one again only if the file
    // was really loaded.
    chart.graph->setCaption(CString(u"Changed after saving"));
    chart.window.SendMessage(WM_COMMAND, kQCCommandFileOpen);
    EXPECT_EQ(chart.graph->getCaption(true), caption);
}

TEST_F(WindowsHandlerTest, ZoomShowsTheCrossAndADragZoomsOnceAsDragged) {
    chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
    const CRect plot = chart.graph->getPlotRect();
    // The pointer is moved before GetCursor is read, here and at the end, to give the window its
    // chance to set the shape for the present mode.
    moveTo(chart.widget(), qp(plot.CenterPoint()));
    EXPECT_EQ(vodid::ui::cursorId(GetCursor()), 32515);

    // A press without a drag keeps zoom mode and zooms nothing.
    drag(chart, plot.CenterPoint(), plot.CenterPoint());
    EXPECT_TRUE(chart.handler()->isZoomMode());
    EXPECT_TRUE(chart.graph->zooms.empty());

    // Dragged from the lower right to the upper left: the rectangle arrives inverted, as dragged.
    const CPoint from(plot.right - 20, plot.bottom - 20), to(plot.CenterPoint().x, plot.top + 20);
    drag(chart, from, to);
    ASSERT_EQ(chart.graph->zooms.size(), 1u);
    // Left is greater than right and top greater than bottom here. A handler that put the
    // rectangle in order before passing it on would fail this comparison.
    EXPECT_EQ(chart.graph->zooms[0], CRect(from.x, from.y, to.x, to.y));
    EXPECT_FALSE(chart.handler()->isZoomMode());
    EXPECT_EQ(chart.handler()->getCursorType().getId(), 32512);
    EXPECT_TRUE(chart.window.has(32013) || chart.window.has(32020));
    moveTo(chart.widget(), qp(plot.CenterPoint() + CPoint(1, 1)));
    EXPECT_EQ(vodid::ui::cursorId(GetCursor()), 32512);
}

TEST_F(WindowsHandlerTest, EscapeDuringTheRubberBandCancelsIt) {
    chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
    const CRect plot = chart.graph->getPlotRect();
    QWidget* w = chart.widget();
    // Queued before the press, because the press enters the tracker's loop and these events are
    // what ends it. The release is sent even after Escape, so that the button does not stay down
    // for what follows.
    QTimer::singleShot(0, [&] {
        QTest::mouseMove(w, qp(plot.CenterPoint() + CPoint(40, 30)));
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::mouseRelease(w, Qt::LeftButton, {}, qp(plot.CenterPoint() + CPoint(40, 30)));
    });
    QTest::mousePress(w, Qt::LeftButton, {}, qp(plot.CenterPoint()));
    pumpFor(10);
    EXPECT_TRUE(chart.graph->zooms.empty());
    // The key's release still reaches the handler, which leaves zoom mode.
    EXPECT_FALSE(chart.handler()->isZoomMode());
}

// --- annotations ---------------------------------------------------------------------------------

namespace {

// Adds one text and one shape in places that do not overlap, so a right click on the centre of
// either opens the menu for that one. The note goes in first, which puts the box at index 0 once
// the note is removed.
class AnnotationTest : public WindowsHandlerTest {
protected:
    void SetUp() override {
        note = new CQCTextAnnotation(u"Note", u"Pump tripped", RGB(0, 0, 0), CSize(0, 0));
        note->setXPercent(10);
        note->setYPercent(15);
        box = new CQCRectangleAnnotation(u"Box", RGB(0, 128, 0), CSize(80, 50));
        box->setXPercent(50);
        box->setYPercent(40);
        chart.graph->getAnnotations()->add(note);
        chart.graph->getAnnotations()->add(box);
        // Needed before a test asks for bounds: the note is made with size 0 by 0 and gets its
        // real extent when the chart is laid out.
        chart.repaint();
    }
    CQCTextAnnotation* note = nullptr;
    CQCAnnotation* box = nullptr;
};

} // namespace

TEST_F(AnnotationTest, MoveResizeDragsAndResizesAShapeAndOnlyMovesText) {
    rightClickAndChoose(chart, box->getBounds().CenterPoint(), "Move/Resize");
    ASSERT_TRUE(chart.handler()->isTrackerShown());
    // The tracker starts exactly on the annotation's bounds, and a handle mask other than zero
    // means that it can be resized.
    EXPECT_EQ(chart.handler()->getTracker().m_rect, box->getBounds());
    EXPECT_NE(chart.handler()->getTracker().GetHandleMask(), 0u);
    chart.repaint();
    savePicture(chart.image(), "handler_tracker.png");

    // Dragged by its middle: the same size 30 px further right and 20 px down.
    const CRect before = box->getBounds();
    drag(chart, before.CenterPoint(), before.CenterPoint() + CPoint(30, 20));
    const CRect& plot = chart.graph->getPlotRect();
    // The expected value is worked out from whole pixels and not from the 50 percent set at the
    // start, because a drag moves by pixels. In a plot 400 px wide, a box 200 px from its left
    // edge ends at 230, which is 57.5 percent. The tolerance only covers rounding.
    EXPECT_NEAR(box->getXPercent(), 100.0 * (before.left + 30 - plot.left) / plot.Width(), 1e-9);
    EXPECT_NEAR(box->getYPercent(), 100.0 * (before.top + 20 - plot.top) / plot.Height(), 1e-9);
    EXPECT_EQ(box->getSize(), CSize(80, 50));

    // By the bottom-right handle (just outside the corner): 20 px wider, 10 px taller.
    CRect moved = chart.handler()->getTracker().m_rect;
    // Both ends have the same start offset of one pixel, so the drag covers 21 - 1 = 20 px across
    // and 11 - 1 = 10 px down, and 80 by 50 becomes 100 by 60.
    drag(chart, moved.BottomRight() + CPoint(1, 1), moved.BottomRight() + CPoint(21, 11));
    EXPECT_EQ(box->getSize(), CSize(100, 60));

    // A text annotation: the tracker has no handles and a drag at its corner moves it.
    rightClickAndChoose(chart, note->getBounds().CenterPoint(), "Move");
    EXPECT_EQ(chart.handler()->getTracker().GetHandleMask(), 0u);
    const CRect text = note->getBounds();
    // Starts 2 px inside the corner, where a resizable shape could be caught by its handle, and
    // goes 18 + 2 = 20 px to the right without changing height.
    drag(chart, text.BottomRight() + CPoint(-2, -2), text.BottomRight() + CPoint(18, -2));
    EXPECT_NEAR(note->getXPercent(), 100.0 * (text.left + 20 - plot.left) / plot.Width(), 1e-9);
}

TEST_F(AnnotationTest, EscapeKeepsTheAnnotationArmedButAfterRemovalOrZoomNothingJumps) {
    rightClickAndChoose(chart, box->getBounds().CenterPoint(), "Move/Resize");
    // Escape hides the tracker but does not let go of the annotation: the drag below, without a
    // new choice from the menu, still moves it.
    QTest::keyClick(chart.widget(), Qt::Key_Escape);
    EXPECT_FALSE(chart.handler()->isTrackerShown());
    const double x0 = box->getXPercent();
    drag(chart, box->getBounds().CenterPoint(), box->getBounds().CenterPoint() + CPoint(10, 0));
    EXPECT_GT(box->getXPercent(), x0);

    // A zoom puts the rubber band into the tracker: a press there afterwards moves nothing.
    chart.window.SendMessage(WM_COMMAND, kQCCommandZoomSelect);
    const CPoint c = box->getBounds().CenterPoint();
    // The band is 40 px square with the box's centre in its middle, so the press at c further down
    // falls inside the rectangle that the zoom left in the tracker.
    drag(chart, c + CPoint(-20, -20), c + CPoint(20, 20));
    ASSERT_EQ(chart.graph->zooms.size(), 1u);
    chart.repaint();
    const double x1 = box->getXPercent(), y1 = box->getYPercent();
    drag(chart, c, c + CPoint(15, 15));
    // Compared exactly, without a tolerance: nothing may write the position at all, not even the
    // same value worked out again.
    EXPECT_EQ(box->getXPercent(), x1);
    EXPECT_EQ(box->getYPercent(), y1);
}

TEST_F(AnnotationTest, ChangeColorTakesTheColourOnOkOnly) {
    COLORREF answer = RGB(10, 20, 30);
    INT_PTR button = IDOK;
    // The hook holds answer and button by reference, so the second half of the test changes the
    // user's reply by assigning to them.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        if (r.kind != vodid::ui::ModalKind::ColorDialog) return IDCANCEL;
        auto* dialog = dynamic_cast<CColorDialog*>(r.dialog);
        // The dialog opens with black both times, not with the annotation's present colour.
        EXPECT_EQ(dialog->m_cc.rgbResult, 0u);
        if (button == IDOK) dialog->m_cc.rgbResult = answer;
        return button;
    });
    rightClickAndChoose(chart, box->getBounds().CenterPoint(), "Change Color");
    EXPECT_EQ(box->getColor(), answer);
    button = IDCANCEL;
    answer = RGB(200, 0, 0);
    rightClickAndChoose(chart, box->getBounds().CenterPoint(), "Change Color");
    // On Cancel the dialog still holds 0. A handler that took the result without looking at the
    // button would turn the box black here.
    EXPECT_EQ(box->getColor(), RGB(10, 20, 30));
}

// --- in-place edit -------------------------------------------------------------------------------

namespace {

// The new editor takes the keyboard focus, which is how it is found. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value, so the caller must test the pointer
// before using it.
QLineEdit* openEditor(ChartFixture& chart, CQCAnnotation* note) {
    rightClickAndChoose(chart, note->getBounds().CenterPoint(), "Edit");
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(edit, nullptr);
    EXPECT_NE(chart.handler()->getInPlaceEdit(), nullptr);
    return edit;
}

} // namespace

TEST_F(AnnotationTest, InPlaceEditStartsSelectedAndEnterWritesTheTextPlusTen) {
    QLineEdit* edit = openEditor(chart, note);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString("Pump tripped"));
    // All of the text is selected, so the typing below replaces it instead of adding to it.
    EXPECT_EQ(edit->selectedText(), QString("Pump tripped"));
    savePicture(chart.image(), "handler_in_place_edit.png");
    QTest::keyClicks(edit, "Valve open");
    QTest::keyClick(edit, Qt::Key_Return);
    // Checked before the chart's next layout measures the text annotation again.
    EXPECT_EQ(note->getText(), CString(u"Valve open"));
    // Enter has closed the editor and the handler has forgotten it, so the pointer edit must not
    // be used from here on.
    EXPECT_EQ(chart.handler()->getInPlaceEdit(), nullptr);
    CClientDC dc(&chart.window);
    // The text has to be measured in the note's own font, or the widths would not agree. The old
    // font goes back in before the device context ends.
    CFont* old = dc.SelectObject(&note->getFont());
    const CSize size = dc.GetTextExtent(CString(u"Valve open"));
    dc.SelectObject(old);
    // The new width is the measured text plus 10 px: text of 62 px makes the bounds 72 px wide.
    EXPECT_EQ(note->getBounds().Width(), size.cx + 10);
}

TEST_F(AnnotationTest, InPlaceEditEscapeKeepsTextAndAnEmptiedOneRemovesTheAnnotation) {
    const CRect bounds = note->getBounds();
    QLineEdit* edit = openEditor(chart, note);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "xyz");
    QTest::keyClick(edit, Qt::Key_Escape);
    pumpFor(10);
    EXPECT_EQ(note->getText(), CString(u"Pump tripped"));
    // The typed letters must leave no trace in the bounds either, though they went into the open
    // editor.
    EXPECT_EQ(note->getBounds(), bounds);
    EXPECT_EQ(chart.graph->getAnnotations()->getCount(), 2);

    // A new editor is opened for the second half; the one closed by Escape is not used again.
    edit = openEditor(chart, note);
    ASSERT_NE(edit, nullptr);
    // One Backspace is enough to empty the editor, because it opens with everything selected.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(chart.graph->getAnnotations()->getCount(), 2); // not on each keystroke
    QTest::keyClick(edit, Qt::Key_Return);
    pumpFor(10);
    ASSERT_EQ(chart.graph->getAnnotations()->getCount(), 1);
    // From here on note points to a removed annotation, so only the box is looked at.
    EXPECT_EQ(chart.graph->getAnnotations()->getAt(0), box);
}

TEST_F(AnnotationTest, InPlaceEditGrowsUpToTheGraphsRightEdge) {
    QLineEdit* edit = openEditor(chart, note);
    ASSERT_NE(edit, nullptr);
    // The window handle is kept because the size wanted is that of the editor's window, read
    // before and after the typing.
    HWND h = chart.handler()->getInPlaceEdit()->GetSafeHwnd();
    CRect start;
    ::GetWindowRect(h, &start);
    QTest::keyClicks(edit,
                     "A long remark about the feed pump and why it tripped this morning again and again");
    pumpFor(20);
    CRect grown;
    ::GetWindowRect(h, &grown);
    // GetWindowRect gives screen coordinates while the graph's bounds are in the chart's client
    // area, so the rectangle is mapped before the edges are compared.
    chart.window.ScreenToClient(&grown);
    chart.window.ScreenToClient(&start);
    EXPECT_GT(grown.Width(), start.Width());
    // The sentence is far longer than the room to the right of the note, so the growth has to stop
    // exactly at the edge.
    EXPECT_EQ(grown.right, chart.graph->getBounds().right);
    QTest::keyClick(edit, Qt::Key_Escape);
    pumpFor(10);
}

TEST_F(AnnotationTest, AHandlerThatGoesEndsItsOpenEdit) {
    ASSERT_NE(openEditor(chart, note), nullptr);
    // The handle is taken and not the editor's pointer, because the object may be gone after the
    // next line, while IsWindow can be asked about a handle that is no longer valid.
    HWND edit = chart.handler()->getInPlaceEdit()->GetSafeHwnd();
    // Setting a new handler ends the old one together with its edit. The text stays as it was, so
    // an edit ended this way counts as dropped and not as entered.
    chart.graph->setWindowsHandler(new CQCTimeSeriesWindowsHandler(&chart.window));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(note->getText(), CString(u"Pump tripped"));
}

// --- reading cursor -------------------------------------------------------------------------------

TEST_F(WindowsHandlerTest, TheCursorLineLandsUnderTheClickInEveryDirection) {
    chart.graph->setShowCursor(true);
    for (LONG direction = 0; direction < 4; ++direction) {
        SCOPED_TRACE(direction);
        chart.graph->setChartDirection(direction);
        chart.repaint();
        const CRect plot = chart.graph->getPlotRect();
        // A third across and a quarter down is off the middle on both axes. A direction taken the
        // wrong way round would show: in a plot 300 px wide the click is at 100, its mirror image
        // at 200.
        const CPoint click(plot.left + plot.Width() / 3, plot.top + plot.Height() / 4);
        // Taken before the click, since the count runs on through all four directions and one
        // click may add only one move.
        const int moves = chart.graph->cursorMoves;
        QTest::mouseClick(chart.widget(), Qt::LeftButton, {}, qp(click));
        EXPECT_EQ(chart.graph->cursorMoves, moves + 1);
        chart.repaint();
        const CPoint at = chart.graph->getCursor().getLastPoint();
        // The line crosses the whole plot in the other direction, so only the coordinate along the
        // time axis can be compared.
        if (chart.graph->isHorizontal())
            EXPECT_EQ(at.x, click.x);
        else
            EXPECT_EQ(at.y, click.y);
    }
}

TEST_F(WindowsHandlerTest, ArrowsMoveTheCursorTwoPixelsAndStopAtTheEdge) {
    chart.graph->setShowCursor(true);
    chart.graph->setChartDirection(0);
    // Zero percent is the left edge in this direction, so the Left key has nowhere to go and the
    // line must stay on plot.left.
    chart.graph->getCursor().setPercentage(0.0f);
    chart.repaint();
    const CRect plot = chart.graph->getPlotRect();
    QTest::keyClick(chart.widget(), Qt::Key_Left);
    chart.repaint();
    EXPECT_EQ(chart.graph->getCursor().getLastPoint().x, plot.left);
    QTest::keyClick(chart.widget(), Qt::Key_Right);
    chart.repaint();
    EXPECT_EQ(chart.graph->getCursor().getLastPoint().x, plot.left + 2);
    const float before = chart.graph->getCursor().getPercentage();
    QTest::keyClick(chart.widget(), Qt::Key_Up); // across the time axis: nothing
    EXPECT_EQ(chart.graph->getCursor().getPercentage(), before);

    chart.graph->setChartDirection(3);
    chart.graph->getCursor().setPercentage(0.0f);
    chart.repaint();
    // Read again after the change of direction and the repaint, because the layout may have given
    // the plot another rectangle. Zero percent is now at the bottom, so Up makes y smaller.
    const CRect vertical = chart.graph->getPlotRect();
    QTest::keyClick(chart.widget(), Qt::Key_Down);
    chart.repaint();
    EXPECT_EQ(chart.graph->getCursor().getLastPoint().y, vertical.bottom);
    QTest::keyClick(chart.widget(), Qt::Key_Up);
    chart.repaint();
    EXPECT_EQ(chart.graph->getCursor().getLastPoint().y, vertical.bottom - 2);
}

TEST_F(WindowsHandlerTest, AClickOutsideThePlotOrOnAnEmptyPlotKeepsThePercentage) {
    auto* handler = dynamic_cast<CQCTimeSeriesWindowsHandler*>(chart.handler());
    ASSERT_NE(handler, nullptr);
    chart.graph->getCursor().setPercentage(0.25f);
    const CRect plot = chart.graph->getPlotRect();
    // The right edge no longer belongs to a rectangle, so this point is just outside. With false
    // the old percentage is kept; with true the point is held to the edge, which gives 1.
    EXPECT_EQ(handler->pointToPercentage(CPoint(plot.right, plot.top), false), 0.25f);
    EXPECT_EQ(handler->pointToPercentage(CPoint(plot.right, plot.top), true), 1.0f);
    // With a width and height of zero there is no length to divide by, so even the call that holds
    // points to the edge returns the old value.
    chart.graph->setPlotRect(CRect(10, 10, 10, 10));
    EXPECT_EQ(handler->pointToPercentage(CPoint(10, 10), true), 0.25f);
}

// --- data tip ------------------------------------------------------------------------------------

namespace {

// The tests steer the tip through tipText: a point inside the plot has a text, and the empty
// string elsewhere means that there is nothing to show.
class DataTipTest : public WindowsHandlerTest {
protected:
    void SetUp() override {
        chart.graph->tipText = [this](POINT p) {
            return chart.graph->getPlotRect().PtInRect(p) ? CString(u"Flow 48.2 t/h\n\tLevel 61.0 %")
                                                          : CString();
        };
    }
    CQCDataTip& tip() { return chart.handler()->getDataTip(); }
    QWidget* tipWidget() { return vodid::ui::widgetOf(tip().GetSafeHwnd()); }
    // Rests the pointer at p until the tip shows.
    bool restAt(CPoint p) {
        moveTo(chart.widget(), qp(p));
        // The 2000 is only an upper limit, as the wait ends once the tip is up. False means that
        // it never came, so callers assert on the result.
        return pumpUntil([this] { return tip().isShown(); }, 2000);
    }
    CRect tipRect() {
        CRect r;
        tip().GetWindowRect(&r);
        return r;
    }
    CPoint screen(CPoint p) {
        chart.window.ClientToScreen(&p);
        return p;
    }
};

} // namespace

TEST_F(DataTipTest, ShowsOnlyAfterItsDelayAndHidesThreePixelsAwayOrOnAnyKey) {
    const CPoint p = chart.plotCenter();
    // The chart is given the focus first, so that the check further down can tell whether the tip
    // took it away.
    chart.window.SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == chart.window.GetSafeHwnd(); }));
    moveTo(chart.widget(), qp(p));
    pumpFor(300);
    EXPECT_FALSE(tip().isShown());
    ASSERT_TRUE(pumpUntil([this] { return tip().isShown(); }, 2000));
    EXPECT_EQ(CQCDataTip::shownTip(), &tip());
    // The chart keeps the focus; the tip's block ends at the pointer (offset -2, -1).
    EXPECT_EQ(GetFocus(), chart.window.GetSafeHwnd());
    const CRect r = tipRect();
    // With the pointer at 400, 300 on the screen, the tip's right edge is at 402 and its bottom at
    // 301.
    EXPECT_EQ(r.right, screen(p).x + 4 - 2);
    EXPECT_EQ(r.bottom, screen(p).y + 2 - 1);
    QImage all = chart.image();
    {
        // The painter sits in a block of its own so that it has finished with the image before the
        // picture is saved.
        QPainter painter(&all);
        painter.drawImage(chart.widget()->mapFromGlobal(tipWidget()->geometry().topLeft()),
                          tipWidget()->grab().toImage());
    }
    savePicture(all, "handler_data_tip.png");

    moveTo(chart.widget(), qp(p + CPoint(3, 0)));
    EXPECT_FALSE(tip().isShown());
    // Back at the same spot the tip waits for a new request elsewhere.
    moveTo(chart.widget(), qp(p));
    pumpFor(700);
    ASSERT_TRUE(restAt(p + CPoint(10, 10)));
    QTest::keyClick(chart.widget(), Qt::Key_A);
    EXPECT_FALSE(tip().isShown());
}

TEST_F(DataTipTest, MovingToASpotWithoutTextDropsThePendingTip) {
    moveTo(chart.widget(), qp(chart.plotCenter()));
    // The tip is still pending at this moment: the test above finds nothing shown even after 300.
    pumpFor(100);
    moveTo(chart.widget(), QPoint(3, 3)); // outside the plot: no text
    pumpFor(700);
    EXPECT_FALSE(tip().isShown());
}

TEST_F(DataTipTest, FlipsToTheOtherSideAtTheControlsEdges) {
    // Gives a text at every point, so that a tip can be asked for in the corner, outside the plot.
    chart.graph->tipText = [](POINT) { return CString(u"Flow 48.2 t/h\n\tLevel 61.0 %"); };
    const CPoint nearTopLeft(3, 3);
    ASSERT_TRUE(restAt(nearTopLeft));
    const CRect r = tipRect();
    const CPoint s = screen(nearTopLeft);
    // Shifted right and down by its own size: it starts at the pointer instead of ending there.
    EXPECT_GE(r.left, s.x - 6);
    EXPECT_GE(r.top, s.y - 3);
    CRect client;
    chart.window.GetClientRect(&client);
    chart.window.ClientToScreen(&client);
    EXPECT_TRUE(client.PtInRect(r.TopLeft()));
}

TEST_F(DataTipTest, AClickOnTheTipReachesTheChartAtTheAnchor) {
    chart.graph->setShowCursor(true);
    const CPoint p = chart.plotCenter() + CPoint(-40, 0);
    ASSERT_TRUE(restAt(p));
    QWidget* w = tipWidget();
    // The press is at 3, 3 in the tip's own coordinates. The chart must answer for p, where the
    // pointer rested, and not for this spot.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(tip().isShown());
    chart.repaint();
    // The tip hands its anchor on in screen coordinates; the handler maps it back to the chart.
    EXPECT_EQ(chart.graph->getCursor().getLastPoint().x, p.x);
}

TEST_F(DataTipTest, TwoChartsShareOneHookAndTheSecondDrawsAfterTheFirstIsGone) {
    auto second = std::make_unique<ChartFixture>(60, 60);
    EXPECT_EQ(CQCDataTip::instanceCount(), 2);
    second->graph->tipText = [](POINT) { return CString(u"Second chart"); };
    // The first chart goes; the second one's tip still draws its text and still hides on a key.
    chart.graph->setWindowsHandler(nullptr);
    chart.window.DestroyWindow();
    EXPECT_EQ(CQCDataTip::instanceCount(), 1);
    CQCDataTip& other = second->handler()->getDataTip();
    moveTo(second->widget(), qp(second->plotCenter()));
    ASSERT_TRUE(pumpUntil([&] { return other.isShown(); }, 2000));
    pumpFor(20);
    QImage image = vodid::ui::windowImage(other.GetSafeHwnd());
    // Counts the dark pixels, each comparison adding 0 or 1. More than 20 means that the text was
    // drawn and the tip is not just an empty box.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 20);
    // Shift types nothing, yet it must hide the tip just as a letter does.
    QTest::keyClick(second->widget(), Qt::Key_Shift);
    EXPECT_FALSE(other.isShown());
}
