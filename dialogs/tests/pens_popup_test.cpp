// The pens quick-settings popup of a real control, worked as an operator does: clicks, typing, Return
// and the scroll bar; what lands in the pens and the graph is checked.
#include "control/module_helpers.h"
#include "dialogs/pens_popup.h"
#include "dialogs/tests/property_page_input.h"
#include "dialogs/tests/combo_input.h"
#include "dialogs/tests/scroll_bar_input.h"
#include "dialogs/tests/spin_input.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "host/host_rights.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <QComboBox>

namespace {

using dlgtest::click;
using dlgtest::clickBox;
using dlgtest::isChecked;
using dlgtest::isEnabled;
using dlgtest::textOf;
using dlgtest::typeInto;

// These tests drive the pens popup of a live control through mouse and keyboard input and then
// read the results from the pens, the graph and the popup's own fields. The fixture creates and
// activates a fresh control per test, and a test then hands over the rights, adds its pens and
// calls show(), in that order, because the rows are built from the pens present when the popup
// opens. Message boxes run inside the click that raises them, so their answers are queued with the
// driver beforehand.
class PensPopupTest : public ::testing::Test, public control_test::ControlHost {
protected:
    // A single axis would disable the Min, Max, Y axis and Auto inputs of the rows, so it is
    // switched off here and tests that need those inputs start with them enabled.
    void SetUp() override {
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
        ASSERT_EQ(activate(), S_OK);
        graph = ctrl->GetGraph();
        ASSERT_NE(graph, nullptr);
        graph->setUseSingleAxis(false);
    }
    void TearDown() override { destroy(); }

    CSeries* addPen(const char16_t* name) {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        // A helper that returns a value cannot use the ASSERT macros, which return void, so a
        // failed cast is reported here without ending the test.
        EXPECT_NE(pen, nullptr);
        graph->getSeriesSet()->add(pen);
        pen->setName(name, true);
        pen->SetAutoYScale(FALSE); // a drawn pen with Auto on takes its range from its samples
        return pen;
    }
    CSeries* penAt(int i) { return dynamic_cast<CSeries*>(graph->getSeriesSet()->getAt(i)); }
    int penCount() { return graph->getSeriesSet()->getCount(); }

    // Host rights: every right granted but the ones named.
    void handOverRights(std::initializer_list<const char16_t*> refused) {
        // Attach takes over the reference that new hands out, without adding another. A second
        // call in the same test releases the earlier rights object and starts again from
        // "everything granted", so refusals do not add up.
        rights.Attach(new vodid::host::CHostRights());
        rights->setDefault(vodid::host::RightAnswer::Granted);
        for (const char16_t* r : refused)
            rights->set(r, vodid::host::RightAnswer::Refused);
        CComPtr<vodid::host::CHostObject> hostObject;
        hostObject.Attach(new vodid::host::CHostObject(rights));
        ASSERT_EQ(handOver(hostObject), S_OK);
    }

    // Shows the popup as the control's quick settings do and waits for it (at design time the control
    // showed it when the host object arrived, before the test's pens: closed first, it builds them).
    CPensPopup& show() {
        // Closing first also makes show() usable repeatedly in one test: the popup is built again
        // with the pens and rights of that moment. References to rows from an earlier show() must
        // not be used afterwards.
        ctrl->ClosePensPopup();
        ctrl->ShowPensPopup();
        auto* popup = dynamic_cast<CPensPopup*>(ctrl->GetPensPopup());
        EXPECT_NE(popup, nullptr);
        EXPECT_TRUE(dlgtest::pumpUntil([&] { return popup && popup->IsVisible(); }));
        // The operator works in the popup: it is the active window, so that no edit loses the focus
        // to another window meanwhile.
        QWidget* w = dlgtest::widget(popup->GetSafeHwnd());
        w->activateWindow();
        // If a second of waiting does not bring the activation, Qt is told directly which window
        // is active; the check after it still has to pass.
        if (!dlgtest::pumpUntil([&] { return w->isActiveWindow(); }, 1000)) QApplication::setActiveWindow(w);
        EXPECT_TRUE(dlgtest::pumpUntil([&] { return w->isActiveWindow(); }));
        return *popup;
    }

    // A missing row gives the text "<no row>", so that a wrong row count fails as a readable
    // mismatch and not as a null access.
    static std::u16string rowName(CPensPopup& popup, int row) {
        CPenBarDlg* bar = popup.GetRow(row);
        return bar ? textOf(*bar, IDC_PB_NAME) : std::u16string(u"<no row>");
    }

    // Borrowed from the control in SetUp; it must not be used once TearDown has destroyed the
    // control.
    CQCTRENDGraph* graph = nullptr;
    CComPtr<vodid::host::CHostRights> rights;
    dlgtest::ModalDriver driver;
};

// The limits are given fractions on purpose: the row shows 0 and 99 for -0.5 and 99.7, so a
// write-back of the shown text would be visible as a changed pen.
TEST_F(PensPopupTest, ShowsEachPenInARowWithWholeLimitsAndLeavingAFieldChangesNothing) {
    handOverRights({});
    CSeries* flow = addPen(u"Flow");
    flow->SetPlotMin(-0.5);
    flow->SetPlotMax(99.7);
    flow->SetLineColor(RGB(255, 0, 0));
    flow->SetLineWidth(3);
    flow->SetPointType(3);
    flow->AssignDataSourceName(u"Plant\\Boiler\\Temp");
    // addPen switches Auto off, so this pen turns it on again to give the second row a ticked Auto
    // box beside the unticked ones.
    addPen(u"Level")->SetAutoYScale(TRUE);
    addPen(u"Pressure")->SetVisible(FALSE);
    ctrl->SetModifiedFlag(FALSE);

    CPensPopup& popup = show();
    ASSERT_EQ(popup.GetRowCount(), 3);
    // Three pens fit into the ten rows, so the scroll bar stays hidden.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(popup.GetSafeHwnd(), IDC_PP_SCROLL)));
    CPenBarDlg& row = *popup.GetRow(0);
    EXPECT_EQ(textOf(row, IDC_PB_NAME), u"Flow");
    EXPECT_EQ(textOf(row, IDC_PB_MIN), u"0"); // cut towards zero
    EXPECT_EQ(textOf(row, IDC_PB_MAX), u"99");
    EXPECT_EQ(textOf(row, IDC_PB_VARIABLE), u"Plant\\Boiler\\Temp");
    EXPECT_EQ(textOf(row, IDC_PB_LINE_WIDTH), u"3");
    EXPECT_EQ(dlgtest::comboOf(row, IDC_PB_MARKER)->currentText(), QString("Triangle"));
    EXPECT_TRUE(isChecked(row, IDC_PB_VISIBLE));
    EXPECT_FALSE(isChecked(*popup.GetRow(2), IDC_PB_VISIBLE));
    EXPECT_TRUE(isChecked(*popup.GetRow(1), IDC_PB_AUTO));
    EXPECT_EQ(textOf(popup, IDC_PP_ADD_PEN), u"Add Pen");
    EXPECT_EQ(textOf(popup, IDC_PP_GRAPH_LABEL), u"Graph:");
    EXPECT_EQ(textOf(popup, IDC_PP_SINGLE_AXIS), u"Use Single Axis");

    dlgtest::savePicture(popup, "pens_popup");
    dlgtest::expectTidyLayout(popup);
    dlgtest::expectTidyLayout(row);

    // Into the Max field and out again: the shown 99 is not written back.
    click(row, IDC_PB_MAX);
    click(row, IDC_PB_NAME);
    click(*popup.GetRow(1), IDC_PB_NAME);
    // Had leaving the field stored its text, the maximum would now be 99 and the minimum 0.
    EXPECT_DOUBLE_EQ(flow->GetPlotMax(), 99.7);
    EXPECT_DOUBLE_EQ(flow->GetPlotMin(), -0.5);
    EXPECT_EQ(flow->GetDataSourceName(), CString(u"Plant\\Boiler\\Temp"));

    click(popup, IDOK);
    EXPECT_FALSE(popup.IsVisible());
    // Closing with OK leaves no rows behind, so from here on only the pen is read, not the row
    // reference taken above.
    EXPECT_EQ(popup.GetRowCount(), 0);
    EXPECT_DOUBLE_EQ(flow->GetPlotMax(), 99.7);
}

TEST_F(PensPopupTest, EachInputWritesItsPenAtOnceAndTheGraphSettingsGateTheAxisControls) {
    handOverRights({});
    CSeries* flow = addPen(u"Flow");
    flow->SetLineWidth(1);
    CPensPopup& popup = show();
    CPenBarDlg& row = *popup.GetRow(0);

    typeInto(row, IDC_PB_MIN, u"4");
    EXPECT_DOUBLE_EQ(flow->GetPlotMin(), 4);
    // The key goes to the field that still has the focus and is appended to its text: "4" becomes
    // "42", and the pen follows without the field being left.
    dlgtest::key(Qt::Key_2);
    EXPECT_DOUBLE_EQ(flow->GetPlotMin(), 42); // at each keystroke
    typeInto(row, IDC_PB_MAX, u"250.9 m");
    // The number ends at the decimal point and the rest of the text is ignored, so "250.9 m" gives
    // 250.
    EXPECT_DOUBLE_EQ(flow->GetPlotMax(), 250);
    typeInto(row, IDC_PB_MAX, u"abc");
    EXPECT_DOUBLE_EQ(flow->GetPlotMax(), 0); // no digits count as 0

    clickBox(row, IDC_PB_VISIBLE);
    EXPECT_FALSE(flow->GetVisible());
    clickBox(row, IDC_PB_Y_AXIS);
    // The starting state of the Y axis is not set by this test, so pen and box are compared with
    // each other and not with a fixed value.
    EXPECT_EQ(flow->GetShowYAxis() != FALSE, isChecked(row, IDC_PB_Y_AXIS));
    // Two clicks on the upper arrow take the width from 1 to 3, and the pen is written through the
    // spin control just as through typing.
    dlgtest::clickSpin(row, IDC_PB_LINE_WIDTH_SPIN, true, 2);
    EXPECT_EQ(flow->GetLineWidth(), 3);
    dlgtest::chooseByClick(row, IDC_PB_MARKER, u"Diamond");
    EXPECT_EQ(flow->GetPointType(), 4);

    clickBox(row, IDC_PB_AUTO);
    EXPECT_TRUE(flow->GetAutoYScale());
    // Auto makes the limits the pen's own business, so both fields are disabled, while the Y axis
    // box stays usable. Clearing Auto enables them again.
    EXPECT_FALSE(isEnabled(row, IDC_PB_MIN));
    EXPECT_FALSE(isEnabled(row, IDC_PB_MAX));
    EXPECT_TRUE(isEnabled(row, IDC_PB_Y_AXIS));
    clickBox(row, IDC_PB_AUTO);
    EXPECT_TRUE(isEnabled(row, IDC_PB_MIN));

    clickBox(popup, IDC_PP_SINGLE_AXIS);
    EXPECT_TRUE(graph->getUseSingleAxis());
    // A single axis goes further than Auto: the Y axis box and the Auto box itself are disabled
    // too.
    for (int id : {IDC_PB_MIN, IDC_PB_MAX, IDC_PB_Y_AXIS, IDC_PB_AUTO})
        EXPECT_FALSE(isEnabled(row, id)) << id;
    // The grid's starting state is read first, so the check holds whichever way the graph begins.
    const bool grid = graph->getShowGrid();
    clickBox(popup, IDC_PP_GRID);
    EXPECT_EQ(graph->getShowGrid(), !grid);
    EXPECT_TRUE(ctrl->IsModified());
}

// Gives a std::string that can be compared with plain literals and is printed readably when a
// check fails.
std::string utf8(const CString& s) {
    return vodid::toUtf8(std::u16string(s.GetString()));
}

// A half-typed variable name would point the pen at a wrong source, so this field differs from
// Min, Max and Name: its text reaches the pen on leaving the field or on Return.
TEST_F(PensPopupTest, VariableAppliesWhenLeftOrOnReturnNotPerKeystroke) {
    handOverRights({});
    graph->setSaveRuntimeConfig(false); // a name in the same source moves the definition on the fly
    CSeries* flow = addPen(u"Flow");
    flow->AssignDataSourceName(u"Plant\\Boiler\\Temp");
    CPensPopup& popup = show();
    CPenBarDlg& row = *popup.GetRow(0);

    typeInto(row, IDC_PB_VARIABLE, u"Plant\\Boiler\\Flow");
    EXPECT_EQ(utf8(flow->GetDataSourceName()), "Plant\\Boiler\\Temp"); // still being typed
    typeInto(row, IDC_PB_MIN, u"5");                                   // another field's change
    // Typing into Min first moved the focus out of the variable field, and that applied
    // "Plant\\Boiler\\Flow". Both changes must survive, the name and the new minimum.
    EXPECT_EQ(utf8(flow->GetDataSourceName()), "Plant\\Boiler\\Flow"); // left: applied
    EXPECT_DOUBLE_EQ(flow->GetPlotMin(), 5);

    typeInto(row, IDC_PB_VARIABLE, u"Plant\\Tank\\Level");
    // The focus is still in the field, so the pen keeps the former name until Return is pressed.
    EXPECT_EQ(utf8(flow->GetDataSourceName()), "Plant\\Boiler\\Flow");
    dlgtest::key(Qt::Key_Return);
    EXPECT_EQ(utf8(flow->GetDataSourceName()), "Plant\\Tank\\Level");
    EXPECT_TRUE(popup.IsVisible()); // Return in the row does not close the popup
}

// The Pens page's data-source choice replaced for the scope by one that answers a fixed choice.
class BrowseAnswer {
public:
    // The procedure is shared by all pens, so the one found is kept for the destructor. The
    // replacement captures this and the two raw pointers, so the object must outlive every browse,
    // and the texts must live as long as it does; string literals do.
    BrowseAnswer(const char16_t* name, const char16_t* id) : m_saved(CSeries::BrowseDataSourceProcedure()) {
        CSeries::BrowseDataSourceProcedure() = [this, name, id](CTRENDCtrl&, CSeries& pen,
                                                                CString* chosenId) {
            // The name is recorded before the answer is returned, which shows what the pen held
            // when the browse began.
            started.push_back(utf8(pen.GetDataSourceName()));
            if (chosenId) *chosenId = id;
            return CString(name);
        };
    }
    // Without this the shared procedure would keep a pointer to a destroyed object and a later
    // browse would run into it.
    ~BrowseAnswer() { CSeries::BrowseDataSourceProcedure() = m_saved; }
    // A copy would put the saved procedure back when it is destroyed, while the original is still
    // meant to answer.
    BrowseAnswer(const BrowseAnswer&) = delete;
    BrowseAnswer& operator=(const BrowseAnswer&) = delete;
    std::vector<std::string> started;

private:
    CSeries::BrowseProcedure m_saved;
};

TEST_F(PensPopupTest, BrowsingGivesThePenTheChosenNameWithItsId) {
    handOverRights({});
    CSeries* flow = addPen(u"Flow");
    flow->AssignDataSourceName(u"Plant\\Boiler\\Temp");
    // The old id is there to be replaced: a new name paired with "{OLD}" would name two different
    // sources at once.
    flow->SetDataSourceId(u"{OLD}");
    CPensPopup& popup = show();
    CPenBarDlg& row = *popup.GetRow(0);
    BrowseAnswer answer(u"Temp(PV)", u"{1D2C3B4A-0000-0000-0000-000000000001}");

    click(row, IDC_PB_BROWSE);
    // Comparing the whole list also proves that one click browses exactly once.
    EXPECT_EQ(answer.started, std::vector<std::string>{"Plant\\Boiler\\Temp"});
    EXPECT_EQ(textOf(row, IDC_PB_VARIABLE), u"Temp(PV)");
    EXPECT_EQ(utf8(flow->GetDataSourceName()), "Temp(PV)");
    EXPECT_EQ(utf8(flow->GetDataSourceId()), "{1D2C3B4A-0000-0000-0000-000000000001}");
    EXPECT_TRUE(flow->GetDefinitionChanged());
}

// Names are checked and written at each keystroke, so a refused text leaves the last accepted one
// in the pen, which need not be the name it had before typing began.
TEST_F(PensPopupTest, ANameIsTakenOnlyWhileItIsNotEmptyAndNoOtherPenBearsIt) {
    handOverRights({});
    addPen(u"Flow");
    CSeries* level = addPen(u"Level");
    CPensPopup& popup = show();
    CPenBarDlg& row = *popup.GetRow(1);

    typeInto(row, IDC_PB_NAME, u"");
    // Emptying the field is a step of every retyping, so it must not take the pen's name away.
    EXPECT_EQ(level->getName(false), CString(u"Level"));
    typeInto(row, IDC_PB_NAME, u"flow"); // "f", "fl", "flo" are free; "flow" is the other pen's
    EXPECT_EQ(level->getName(false), CString(u"flo"));
    typeInto(row, IDC_PB_NAME, u"Tank");
    EXPECT_EQ(level->getName(false), CString(u"Tank"));
}

// Both pens are called "Temp", so a deletion that looked the pen up by name would take the first
// one. The survivors are therefore compared by pointer.
TEST_F(PensPopupTest, DeletingAsksAndRemovesThatRowsPenNotTheFirstOfItsName) {
    handOverRights({});
    CSeries* first = addPen(u"Temp");
    CSeries* second = addPen(u"Temp");
    CSeries* flow = addPen(u"Flow");
    CPensPopup& popup = show();

    driver.queueMessageAnswer(IDNO);
    clickBox(*popup.GetRow(1), IDC_PB_DELETE);
    ASSERT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0].text, u"Delete this pen?");
    EXPECT_EQ(driver.messages[0].caption, u"Temp");
    // Only the bits for the buttons and the icon are compared, so further flags do not matter.
    EXPECT_EQ(driver.messages[0].flags & (MB_YESNO | MB_ICONQUESTION), UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(isChecked(*popup.GetRow(1), IDC_PB_DELETE)); // No clears the mark
    EXPECT_EQ(penCount(), 3);

    driver.queueMessageAnswer(IDYES);
    clickBox(*popup.GetRow(1), IDC_PB_DELETE);
    ASSERT_EQ(penCount(), 2);
    EXPECT_EQ(penAt(0), first);
    EXPECT_EQ(penAt(1), flow);
    // The rows may be rebuilt after the click has returned, so the test waits until the second row
    // stands for the last pen.
    EXPECT_TRUE(
        dlgtest::pumpUntil([&] { return popup.GetRowCount() == 2 && popup.GetRow(1)->GetPen() == flow; }));
    EXPECT_EQ(rowName(popup, 1), u"Flow");
    (void)second; // released with its row's deletion
}

// With n pens and ten rows the first index runs from 0 to n - 10, here 0 to 2, and each way of
// scrolling has to stop at these ends.
TEST_F(PensPopupTest, TwelvePensScrollTenRowsByThumbArrowsAndTrough) {
    handOverRights({});
    for (int i = 0; i < 12; ++i) {
        CString name;
        name.Format(u"Pen%d", i);
        addPen(name.GetString());
    }
    CPensPopup& popup = show();
    ASSERT_EQ(popup.GetRowCount(), 10);
    ASSERT_TRUE(::IsWindowVisible(::GetDlgItem(popup.GetSafeHwnd(), IDC_PP_SCROLL)));
    dlgtest::savePicture(popup, "pens_popup_twelve");
    dlgtest::expectTidyLayout(popup);

    dlgtest::dragThumbTo(popup, IDC_PP_SCROLL, 5); // 5 + 10 passes 12: the last ten
    EXPECT_EQ(popup.GetFirstIndex(), 2);
    EXPECT_EQ(rowName(popup, 0), u"Pen2");
    EXPECT_EQ(rowName(popup, 9), u"Pen11");
    EXPECT_EQ(popup.GetRowCount(), 10);

    dlgtest::clickScrollPart(popup, IDC_PP_SCROLL, QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(popup.GetFirstIndex(), 2); // nothing below
    dlgtest::clickScrollPart(popup, IDC_PP_SCROLL, QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(popup.GetFirstIndex(), 1);
    EXPECT_EQ(rowName(popup, 0), u"Pen1");
    dlgtest::clickScrollPart(popup, IDC_PP_SCROLL, QStyle::SC_ScrollBarAddPage);
    EXPECT_EQ(popup.GetFirstIndex(), 2); // 1 + 20 passes 12: n - 10
    // A page back from 2 would pass the start, so it ends at 0.
    dlgtest::clickScrollPart(popup, IDC_PP_SCROLL, QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(popup.GetFirstIndex(), 0);

    // Rows that follow the scrolled pens write to those pens.
    dlgtest::dragThumbTo(popup, IDC_PP_SCROLL, 2);
    ASSERT_EQ(popup.GetFirstIndex(), 2);
    typeInto(*popup.GetRow(9), IDC_PB_MIN, u"7");
    // Row 9 with first index 2 is pen 11; a row that had kept its pen from before scrolling would
    // have written to pen 9.
    EXPECT_DOUBLE_EQ(penAt(11)->GetPlotMin(), 7);

    // Eleven pens left: the rows start one pen earlier, still ten of them.
    driver.queueMessageAnswer(IDYES);
    // Row 0 holds Pen2. With eleven pens the last possible first index is 11 - 10 = 1, so the rows
    // now run from Pen1 past the gap to Pen11.
    clickBox(*popup.GetRow(0), IDC_PB_DELETE);
    ASSERT_EQ(penCount(), 11);
    EXPECT_TRUE(dlgtest::pumpUntil(
        [&] { return popup.GetFirstIndex() == 1 && popup.GetRow(0)->GetPen() == penAt(1); }));
    EXPECT_EQ(rowName(popup, 0), u"Pen1");
    EXPECT_EQ(rowName(popup, 9), u"Pen11");
}

// The first case refuses nothing and is the baseline; each of the others refuses one right and
// checks that the inputs of the other right stay enabled.
TEST_F(PensPopupTest, RightsGateAddPenDeleteMarksAndThePenDefinition) {
    struct Case {
        std::initializer_list<const char16_t*> refused;
        bool addPen, definition;
    };
    for (const Case& c :
         {Case{{}, true, true}, Case{{u"TC_ADDPEN"}, false, true}, Case{{u"TC_PENDEF"}, true, false}}) {
        handOverRights(c.refused);
        // The control lives through all the cases, so the pen is added in the first round only.
        if (penCount() == 0) addPen(u"Flow");
        // Each round opens the popup anew, so its controls are set up under the rights just handed
        // over.
        CPensPopup& popup = show();
        CPenBarDlg& row = *popup.GetRow(0);
        EXPECT_EQ(isEnabled(popup, IDC_PP_ADD_PEN), c.addPen);
        EXPECT_EQ(isEnabled(row, IDC_PB_DELETE), c.addPen);
        for (int id : {IDC_PB_NAME, IDC_PB_VARIABLE, IDC_PB_BROWSE})
            EXPECT_EQ(isEnabled(row, id), c.definition) << id;
    }
}

} // namespace
