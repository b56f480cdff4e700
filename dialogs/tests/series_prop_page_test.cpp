// The Pens page in the control's property frame, worked as a person does: pens clicked in the list
// (with Shift for several), values typed and chosen, the page's and the frame's buttons, the Delete key;
// what lands in the pens and the control is checked.
#include "control/module_helpers.h"
#include "dialogs/tests/list_input.h"
#include "dialogs/tests/pens_page_input.h"
#include "engine/core/point_type.h"
#include "engine/graph/axis.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/colour_popup.h"
#include "engine/graph/series_set.h"
#include "engine/graph/x_axis.h"
#include "host/host_rights.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <map>

namespace {

using dlgtest::choose;
using dlgtest::click;
using dlgtest::clickListItem;
using dlgtest::isChecked;
using dlgtest::isEnabled;
using dlgtest::listSelection;
using dlgtest::listTexts;
using dlgtest::selectedText;
using dlgtest::typeInto;
using vodid::ui::PropertyFrame;
using Page = CTRENDSeriesPropPage;

// Every pen value the page edits, as text, so that a test sees exactly what one change changed.
std::map<std::string, std::string> snapshot(CSeries* pen) {
    // Numbers, flags and colours all pass through double and come out with six decimals, so 1 and
    // true both read "1.000000". Expected texts must be built the same way, and two values that
    // differ only beyond the sixth decimal count as equal.
    auto n = [](double v) { return std::to_string(v); };
    std::map<std::string, std::string> m;
    m["Name"] = vodid::toUtf8(pen->getName(false).GetString());
    m["Color"] = n(pen->getColor());
    m["PlotType"] = n(pen->GetPlotType());
    m["LineStyle"] = n(pen->GetLineStyle());
    m["BrushStyle"] = n(pen->GetBrushStyle());
    m["PointType"] = n(pen->getPointType()->getType());
    m["PointColor"] = n(pen->getPointColor());
    m["DeltaTLen"] = n(pen->GetDeltaTLen());
    m["DeltaTType"] = n(pen->GetDeltaTType());
    m["InterpolationStyle"] = n(pen->getInterpolationStyle());
    m["GoodQualValue"] = n(pen->GetGoodQualValue());
    m["NoCalcLineStyle"] = n(pen->GetNoCalcLineStyle());
    m["NoCalcBrushStyle"] = n(pen->GetNoCalcBrushStyle());
    m["NoCalcLineColor"] = n(pen->GetNoCalcLineColor());
    m["ShowXAxis"] = n(pen->getShowXAxis());
    m["DurationLen"] = n(static_cast<double>(pen->getDuration().getCount()));
    m["DurationType"] = n(pen->getDuration().getUnit());
    m["ShowYAxis"] = n(pen->getShowYAxis());
    m["AutoYScale"] = n(pen->getAutoYScale());
    m["PlotMin"] = n(pen->getPlotMin());
    m["PlotMax"] = n(pen->getPlotMax());
    m["Visible"] = n(pen->getVisible());
    m["Interpolate"] = n(pen->getInterpolate());
    m["UseQualSets"] = n(pen->GetUseQualSets());
    m["QualSetName"] = vodid::toUtf8(pen->GetQualSetName().GetString());
    m["UseColorRanges"] = n(pen->getUseColorRanges());
    m["DataSourceName"] = vodid::toUtf8(pen->GetDataSourceName().GetString());
    m["Failover"] = n(pen->GetFailover());
    return m;
}

// The keys whose values differ.
std::vector<std::string> changedKeys(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
    // Keys come out in the map's sorted order, not in the order of the edits. at() throws if b
    // lacks a key, so both maps must come from snapshot(), which fills the same keys each time.
    std::vector<std::string> out;
    for (const auto& [k, v] : a)
        if (b.at(k) != v) out.push_back(k);
    return out;
}

// The colour picker's popup while it is open.
QWidget* openColourPopup() {
    // The permanent lookup yields just windows that already have a CWnd object, and the cast then
    // picks the popup by its class. For other top-level widgets the cast gives null and the search
    // goes on. Visibility is checked too, so a popup that is hidden but not yet destroyed counts
    // as closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() &&
            dynamic_cast<CQCColourPopup*>(CWnd::FromHandlePermanent(vodid::ui::windowOf(w))))
            return w;
    return nullptr;
}

// Fixture with a live control in a test host. A test fills the chart through addPen, opens the
// property frame with runPensPage, acts inside the lambda it passes, and checks the pens again
// once the frame has closed.
class PensPageTest : public ::testing::Test, public control_test::ControlHost {
protected:
    // The steps build on one another: a working registry, then registration, then creation,
    // initialisation and activation. The first one that fails ends SetUp; GoogleTest then skips
    // the test body but still calls TearDown, so destroy() can meet a control that was never fully
    // set up.
    void SetUp() override {
        ASSERT_TRUE(registry.ok());
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
        ASSERT_EQ(activate(), S_OK);
        // Raw pointers into the control's own objects, usable until TearDown destroys the control.
        graph = ctrl->GetGraph();
        pens = graph->getSeriesSet();
        // Each pen has its own axes unless a test says otherwise.
        ctrl->SetUseSingleAxis(FALSE);
    }
    void TearDown() override { destroy(); }

    // The pen joins the set before it gets its name and colour. Nothing in this file deletes it
    // afterwards. Without a colour argument it is blue, which matters to tests that count which
    // palette colours are taken.
    CSeries* addPen(const char16_t* name, COLORREF colour = RGB(0, 0, 255)) {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        EXPECT_NE(pen, nullptr);
        pens->add(pen);
        pen->setName(name, false);
        pen->setColor(colour);
        return pen;
    }
    // Null if the member at that index is not a CSeries, since the set itself hands out a more
    // general type.
    CSeries* pen(int i) const { return dynamic_cast<CSeries*>(pens->getAt(i)); }
    // Names in the order of the set, so a comparison checks the order of the pens as well as which
    // ones are left.
    std::vector<std::u16string> penNames() const {
        std::vector<std::u16string> out;
        for (int i = 0; i < pens->getCount(); ++i)
            out.emplace_back(pens->getAt(i)->getName(false).GetString());
        return out;
    }
    // Host rights: every right granted but the one named.
    void handOverRights(const char16_t* refused) {
        // Attach takes over the reference that came with new instead of adding a second one; a
        // plain assignment would add one that nobody releases.
        rights.Attach(new vodid::host::CHostRights());
        // The default goes in first and the one refusal is laid over it. A null name therefore
        // leaves all rights granted.
        rights->setDefault(vodid::host::RightAnswer::Granted);
        if (refused) rights->set(refused, vodid::host::RightAnswer::Refused);
        CComPtr<vodid::host::CHostObject> hostObject;
        hostObject.Attach(new vodid::host::CHostObject(rights));
        ASSERT_EQ(handOver(hostObject), S_OK);
    }
    // Expected message texts are loaded from the module's own resources, so a reworded string does
    // not break the tests.
    static std::u16string string(UINT id) { return std::u16string(LoadModuleString(id).GetString()); }
    // False for a hidden control and for a missing one alike. IsWindowVisible also needs visible
    // parents, so a control on a page behind another tab counts as not shown.
    static bool shown(CWnd& page, int id) {
        CWnd* w = page.GetDlgItem(id);
        return w && w->IsWindowVisible();
    }

    // Declared first and so destroyed last among these members. SetUp checks it before
    // DllRegisterServer is called.
    ScopedRegistry registry{"vodid-pens-page"};
    CQCTRENDGraph* graph = nullptr;
    CQCSeriesSet* pens = nullptr;
    CComPtr<vodid::host::CHostRights> rights;
    // Its message list is not cleared between two page runs of one test, so a second run finds its
    // first message at index 1 if the first run had one.
    dlgtest::ModalDriver driver;
};

// One edit of the page: what the user does, and the one pen value that must change to what.
struct EditCase {
    // Must be spelled as in snapshot(), since it is looked up there and compared with the changed
    // keys.
    const char* key;
    std::function<void(CWnd&)> act;
    std::string expected;
};

// All cases run on one pen and one open page, and each is applied before the next, so every case
// starts from what the earlier ones left. A case whose edit matches the value already in the pen
// would fail, because no key would change.
TEST_F(PensPageTest, EachEditChangesExactlyItsPenValue) {
    CSeries* p = addPen(u"Flow");
    // Automatic scaling is off from the start so that Plot Min and Plot Max can be typed; the last
    // case turns it on.
    p->setAutoYScale(false);
    // These starting values differ from what the cases enter, so that each edit is a real change:
    // duration 10 becomes 45, its unit 1 becomes 5, the line style 1 becomes 0 and the brush style
    // 5 becomes 1.
    p->getDuration().setCount(10);
    p->getDuration().setUnit(1);
    p->SetDeltaTType(1);
    p->SetNoCalcLineStyle(1);
    p->SetNoCalcBrushStyle(5);
    // Both flags start off. The cases then tick Use Color Ranges first and Use Quality Sets
    // second, which is what brings about the clearing that the loop checks.
    p->SetUseQualSets(false);
    p->setUseColorRanges(false);
    auto n = [](double v) { return std::to_string(v); };
    // The order matters in two places: Use Color Ranges has to come before Use Quality Sets, and
    // Auto Y Scale has to stay last. New cases belong before the last one.
    const std::vector<EditCase> cases = {
        {"Name", [](CWnd& w) { typeInto(w, IDC_SP_NAME, u"Steam"); }, "Steam"},
        {"PlotType", [](CWnd& w) { choose(w, IDC_SP_PLOT_TYPE, u"Bar"); }, n(1)},
        {"LineStyle", [](CWnd& w) { choose(w, IDC_SP_LINE_STYLE, u"Dot"); }, n(2)},
        {"BrushStyle", [](CWnd& w) { choose(w, IDC_SP_BAR_STYLE, u"Cross"); }, n(5)},
        {"PointType", [](CWnd& w) { choose(w, IDC_SP_POINT_TYPE, u"Diamond"); }, n(4)},
        {"DeltaTLen", [](CWnd& w) { typeInto(w, IDC_SP_DELTA_T, u"7"); }, n(7)},
        {"DeltaTType", [](CWnd& w) { choose(w, IDC_SP_DELTA_T_TYPE, u"Minutes"); }, n(2)},
        {"InterpolationStyle", [](CWnd& w) { choose(w, IDC_SP_INTERPOLATION_STYLE, u"Trailing Edge"); },
         n(1)},
        {"GoodQualValue", [](CWnd& w) { typeInto(w, IDC_SP_GOOD_QUALITY, u"192"); }, n(192)},
        {"NoCalcLineStyle", [](CWnd& w) { choose(w, IDC_SP_BAD_LINE_STYLE, u"Solid"); }, n(0)},
        {"NoCalcBrushStyle", [](CWnd& w) { choose(w, IDC_SP_BAD_BAR_STYLE, u"Horizontal"); }, n(1)},
        {"ShowXAxis", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_SHOW_X_AXIS); }, ""},
        {"DurationLen", [](CWnd& w) { typeInto(w, IDC_SP_DURATION_LEN, u"45"); }, n(45)},
        {"DurationType", [](CWnd& w) { choose(w, IDC_SP_DURATION_TYPE, u"Hours"); }, n(5)},
        {"ShowYAxis", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_SHOW_Y_AXIS); }, ""},
        {"PlotMin", [](CWnd& w) { typeInto(w, IDC_SP_PLOT_MIN, u"-5"); }, n(-5)},
        {"PlotMax", [](CWnd& w) { typeInto(w, IDC_SP_PLOT_MAX, u"250.5"); }, n(250.5)},
        {"Visible", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_SHOW_PEN); }, ""},
        {"Interpolate", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_INTERPOLATE); }, ""},
        {"UseColorRanges", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_USE_COLOR_RANGES); }, ""},
        {"UseQualSets", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_USE_QUAL_SETS); }, ""},
        {"Failover", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_FAILOVER); }, ""},
        // Last: the pen then scales itself and sets PlotMin and PlotMax from its data when drawn.
        {"AutoYScale", [](CWnd& w) { dlgtest::clickBox(w, IDC_SP_AUTO_Y_SCALE); }, n(1)},
    };
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        EXPECT_EQ(listTexts(page, IDC_SP_PEN_LIST), std::vector<std::u16string>{u"Flow"});
        // The page selects the first pen by itself when it opens; no click has been made yet.
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), std::vector<int>{0});
        EXPECT_EQ(dlgtest::textOf(page, IDC_SP_NAME), u"Flow");
        EXPECT_EQ(dlgtest::textOf(page, IDC_SP_LABEL_FIRST + 10), u"Good Quality Value");
        EXPECT_FALSE(frame.IsApplyEnabled()) << "loading a pen is no change";
        // Add Pen and Apply tell the two states of the page apart: idle shows Add Pen and hides
        // Apply, a pending edit shows Apply. The loop below checks this change both ways for each
        // case.
        EXPECT_TRUE(shown(page, IDC_SP_ADD_PEN));
        EXPECT_FALSE(shown(page, IDC_SP_APPLY));
        dlgtest::expectTidyLayout(page);
        dlgtest::savePicture(frame, "pens_page");
        for (const EditCase& c : cases) {
            SCOPED_TRACE(c.key);
            // Taken anew on each pass, because the applied edits pile up in the pen. A snapshot
            // from before the loop would report all earlier cases as changes too.
            const auto before = snapshot(p);
            c.act(page);
            EXPECT_TRUE(shown(page, IDC_SP_APPLY));
            EXPECT_TRUE(frame.IsApplyEnabled());
            EXPECT_EQ(snapshot(p), before) << "nothing reaches the pen before Apply";
            click(page, IDC_SP_APPLY);
            const auto after = snapshot(p);
            std::vector<std::string> changed = changedKeys(before, after);
            // The rescaling depends on the pen being drawn, so these two keys may or may not have
            // changed by now. std::erase accepts both, as it does nothing when the value is
            // absent.
            if (std::string(c.key) == "AutoYScale") {
                std::erase(changed, "PlotMin");
                std::erase(changed, "PlotMax");
            }
            if (std::string(c.key) == "UseQualSets") {
                // Ticked while Use Color Ranges is: that box is cleared, and the pen's flag with it.
                EXPECT_FALSE(isChecked(page, IDC_SP_USE_COLOR_RANGES));
                EXPECT_EQ(after.at("UseColorRanges"), n(0));
                // Checked above as an intended side effect and then taken out, so that the common
                // check below still expects just the case's own key.
                std::erase(changed, "UseColorRanges");
            }
            // Compares the whole list, so an edit that had no effect fails here just as one that
            // also touched another value does.
            EXPECT_EQ(changed, std::vector<std::string>{c.key});
            // The tick boxes, apart from Auto Y Scale, give no expected text. For them it is
            // enough that the flag changed, since a changed flag can only have gone to its
            // opposite.
            if (!c.expected.empty()) {
                EXPECT_EQ(after.at(c.key), c.expected);
            }
            EXPECT_TRUE(shown(page, IDC_SP_ADD_PEN));
            EXPECT_FALSE(shown(page, IDC_SP_APPLY));
        }
        EXPECT_TRUE(driver.messages.empty());
        // The frame's OK applies what is pending.
        typeInto(page, IDC_SP_DELTA_T, u"75");
        click(frame, IDOK);
    });
    // An earlier case had applied 7, so 75 can only have come from the edit that was pending when
    // OK was clicked.
    EXPECT_EQ(p->GetDeltaTLen(), 75);
    // The name from the very first case has outlived all later Applies, so none of them wrote an
    // old name back.
    EXPECT_EQ(std::u16string(p->getName(false).GetString()), u"Steam");
}

// With two pens selected, a page that wrote back all its fields would level the pens to one set of
// values. They are therefore given opposite quality settings, and only the edited values may
// differ afterwards.
TEST_F(PensPageTest, ShiftSelectedPensGetTheNewPlotMaxAndKeepTheirQualitySettings) {
    CSeries* a = addPen(u"A");
    CSeries* b = addPen(u"B");
    // Both flags are on in this pen, a state the page cannot show as it is, because its two boxes
    // exclude each other.
    a->SetUseQualSets(true);
    a->SetQualSetName(u"Steam");
    a->SetGoodQualValue(192);
    a->SetFailover(true);
    a->setUseColorRanges(true);
    b->SetQualSetName(u"");
    b->SetGoodQualValue(0);
    // Taken before the page opens, so anything that loading or selecting alone wrote into a pen
    // would show up as a change.
    const auto beforeA = snapshot(a), beforeB = snapshot(b);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        // A pen with quality sets and colour ranges shows the quality sets only, and nothing is marked.
        EXPECT_TRUE(isChecked(page, IDC_SP_USE_QUAL_SETS));
        EXPECT_FALSE(isChecked(page, IDC_SP_USE_COLOR_RANGES));
        EXPECT_FALSE(isEnabled(page, IDC_SP_GOOD_QUALITY));
        EXPECT_FALSE(frame.IsApplyEnabled());
        // Extends the selection from row 0, which the page selected on opening, to row 1.
        clickListItem(page, IDC_SP_PEN_LIST, 1, Qt::ShiftModifier);
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), (std::vector<int>{0, 1}));
        // Name and colour ranges belong to a single pen and close while two are selected; the axis
        // properties stay open for both.
        EXPECT_FALSE(isEnabled(page, IDC_SP_NAME));
        EXPECT_FALSE(isEnabled(page, IDC_SP_COLOR_RANGES));
        EXPECT_TRUE(isEnabled(page, IDC_SP_AXIS_PROPS));
        dlgtest::clickBox(page, IDC_SP_AUTO_Y_SCALE); // off: Plot Max can be typed
        typeInto(page, IDC_SP_PLOT_MAX, u"250");
        // OK follows an Apply that has already written the edits, so the checks below also cover a
        // second pass through the page on closing.
        click(frame, ID_APPLY_NOW);
        click(frame, IDOK);
    });
    // Both pens go through the same checks. Inside the loop the name pen means the pair's pointer
    // and hides the fixture's pen(int).
    for (auto [pen, before] : {std::pair{a, beforeA}, std::pair{b, beforeB}}) {
        SCOPED_TRACE(vodid::toUtf8(pen->getName(false).GetString()));
        const auto after = snapshot(pen);
        EXPECT_EQ(after.at("PlotMax"), std::to_string(250.0));
        std::vector<std::string> changed = changedKeys(before, after);
        // This flag was switched off on purpose to open Plot Max. With it taken out, Plot Max has
        // to be the one value left.
        std::erase(changed, "AutoYScale");
        EXPECT_EQ(changed, std::vector<std::string>{"PlotMax"});
    }
    // The box was shown unticked although the flag is set. Had Apply copied the box instead of the
    // user's change, the flag would be gone.
    EXPECT_TRUE(a->getUseColorRanges()) << "the pen keeps a flag the page did not apply";
}

// Two opposite charts: one based on time refuses Samples as the unit of the duration, one not
// based on time refuses Seconds as the unit of Delta T. Both times the list has to go back to the
// unit the pen holds.
TEST_F(PensPageTest, UnitsThatDoNotFitTheChartTypeAreRefusedAndTheListReturns) {
    addPen(u"Flow")->getDuration().setUnit(1);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        choose(page, IDC_SP_DURATION_TYPE, u"Samples");
        // Guards the index below. A failed ASSERT leaves this lambda only, so the second half of
        // the test still runs.
        ASSERT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(driver.messages[0].text, string(32803));
        EXPECT_EQ(driver.messages[0].flags & MB_ICONSTOP, UINT(MB_ICONSTOP));
        EXPECT_EQ(selectedText(page, IDC_SP_DURATION_TYPE), u"Seconds");
        // A refused choice must not stay behind as a pending edit, or a later Apply would bring it
        // up again.
        EXPECT_FALSE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
    // Chart type and unit change while no page is open, and the second run loads them afresh. Unit
    // 12 is the one the list shows as Samples.
    graph->setTimeBased(false);
    pen(0)->SetDeltaTType(12);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        choose(page, IDC_SP_DELTA_T_TYPE, u"Seconds");
        // The first run's message is still in the list, hence two messages and index 1 for the new
        // one.
        ASSERT_EQ(driver.messages.size(), 2u);
        EXPECT_EQ(driver.messages[1].text, string(32804));
        EXPECT_EQ(selectedText(page, IDC_SP_DELTA_T_TYPE), u"Samples");
    });
    EXPECT_EQ(pen(0)->GetDeltaTType(), 12);
}

TEST_F(PensPageTest, ACancelledColourPickerLeavesPageAndControlUnmodified) {
    addPen(u"Flow", RGB(0, 0, 255));
    // Cleared after the pen has been added, so that a flag found set later can come only from the
    // page.
    ctrl->SetModifiedFlag(FALSE);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        QWidget* picker = dlgtest::widget(page, IDC_SP_LINE_COLOR);
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rect().center());
        QWidget* popup = nullptr;
        // The popup need not be there when the click returns, so events are pumped until it is
        // found. The lambda leaves it in popup, which the key press below needs.
        ASSERT_TRUE(dlgtest::pumpUntil([&] {
            popup = openColourPopup();
            return popup != nullptr;
        })) << "the colour popup did not open";
        EXPECT_TRUE(shown(page, IDC_SP_APPLY)) << "the open picker marks its change";
        QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_TRUE(dlgtest::pumpUntil([&] { return openColourPopup() == nullptr; }));
        // The popup may vanish before the page has dealt with the cancelled choice, so a little
        // more time is given before the state is checked.
        dlgtest::pump(20);
        EXPECT_FALSE(page.IsModified());
        EXPECT_FALSE(frame.IsApplyEnabled());
        EXPECT_FALSE(ctrl->IsModified());
        EXPECT_TRUE(shown(page, IDC_SP_ADD_PEN)) << "the page is idle";
        // OK and not Cancel, since OK would write anything still pending. The colour and the flag
        // checked below thus show that nothing was left.
        click(frame, IDOK);
    });
    EXPECT_EQ(pen(0)->getColor(), RGB(0, 0, 255));
    EXPECT_FALSE(ctrl->IsModified());
}

TEST_F(PensPageTest, SingleAxisOnTheGraphPageDisablesThePensAxisControls) {
    // With automatic scaling on, Plot Min and Plot Max would be disabled from the start and the
    // first loop would fail.
    addPen(u"Flow")->setAutoYScale(false);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        const int axisIds[] = {IDC_SP_AXIS_PROPS,   IDC_SP_SHOW_X_AXIS,  IDC_SP_SHOW_Y_AXIS,
                               IDC_SP_AUTO_Y_SCALE, IDC_SP_DURATION_LEN, IDC_SP_DURATION_TYPE,
                               IDC_SP_PLOT_MIN,     IDC_SP_PLOT_MAX};
        for (int id : axisIds)
            EXPECT_TRUE(isEnabled(page, id)) << id;
        // The Graph tab is brought to the front before its page is looked up and clicked.
        dlgtest::clickTab(frame, dlgtest::tabIndex(frame, CString(u"Graph")));
        auto* graphPage = dlgtest::framePage<CTRENDPropPage>(frame);
        ASSERT_NE(graphPage, nullptr);
        // A click toggles the box, so it is made only when the box is clear; otherwise it would
        // turn the single axis off.
        if (!isChecked(*graphPage, IDC_TP_SINGLE_AXIS)) dlgtest::clickBox(*graphPage, IDC_TP_SINGLE_AXIS);
        dlgtest::clickTab(frame, dlgtest::tabIndex(frame, CString(u"Pens")));
        // The page's timer notices; wait for it without asserting how long it took.
        EXPECT_TRUE(dlgtest::pumpUntil(
            [&] {
                // One control still enabled keeps the wait going; it ends when all eight are
                // disabled or after the limit of 10000.
                for (int id : axisIds)
                    if (isEnabled(page, id)) return false;
                return true;
            },
            10000));
        click(frame, IDCANCEL);
    });
}

// Which groups of the page the rights leave enabled.
struct RightsCase {
    // The mode and the refused right are the input; the four flags after them say which groups
    // must stay enabled. A null name refuses nothing.
    bool runMode;
    const char16_t* refused;
    bool config, duration, penDef, quality;
};

class PensPageRights : public PensPageTest, public ::testing::WithParamInterface<RightsCase> {};

// The same expectations are checked three times, because selecting a pen and the page's timer
// could each enable controls that the rights had closed.
TEST_P(PensPageRights, DisableTheirGroupsAlsoAfterASelection) {
    const RightsCase& c = GetParam();
    graph->getVodidServer().setClusterName(u"Plant");
    // Both pens get the same settings, so selecting the second one gives no reason of its own for
    // a control to open or close.
    for (const char16_t* name : {u"A", u"B"}) {
        CSeries* p = addPen(name);
        // Plot Max would be disabled under automatic scaling whatever the rights say, and the
        // duration group could not be told from it.
        p->setAutoYScale(false);
        p->SetUseQualSets(false); // Good Quality Value is then open
    }
    // Rights and user mode are both in place before the page opens, so that the check named
    // "opened" already sees them.
    handOverRights(c.refused);
    if (c.runMode) setUserMode(TRUE);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        const auto expectGroups = [&](const char* when) {
            // Adds the moment to each failure message, as the same lines run three times.
            SCOPED_TRACE(when);
            EXPECT_EQ(isEnabled(page, IDC_SP_NAME), c.config);
            EXPECT_EQ(isEnabled(page, IDC_SP_LINE_COLOR), c.config);
            EXPECT_EQ(isEnabled(page, IDC_SP_SHOW_X_AXIS), c.config);
            EXPECT_EQ(isEnabled(page, IDC_SP_COPY), c.config);
            EXPECT_EQ(isEnabled(page, IDC_SP_FAILOVER), c.config);
            EXPECT_EQ(isEnabled(page, IDC_SP_DURATION_LEN), c.duration);
            EXPECT_EQ(isEnabled(page, IDC_SP_PLOT_MAX), c.duration);
            EXPECT_EQ(isEnabled(page, IDC_SP_AUTO_Y_SCALE), c.duration);
            EXPECT_EQ(isEnabled(page, IDC_SP_ADD_PEN), c.penDef);
            EXPECT_EQ(isEnabled(page, IDC_SP_DELETE), c.penDef);
            EXPECT_EQ(isEnabled(page, IDC_SP_IMPORT), c.penDef);
            EXPECT_EQ(isEnabled(page, IDC_SP_BROWSE_SOURCE), c.penDef);
            EXPECT_EQ(isEnabled(page, IDC_SP_USE_QUAL_SETS), c.quality);
            EXPECT_EQ(isEnabled(page, IDC_SP_QUAL_SET_LIST), c.quality);
            // Never bound to a right.
            EXPECT_TRUE(isEnabled(page, IDC_SP_EXPORT));
            EXPECT_TRUE(isEnabled(page, IDC_SP_GOOD_QUALITY));
            EXPECT_TRUE(isEnabled(page, IDC_SP_PEN_LIST));
        };
        expectGroups("opened");
        clickListItem(page, IDC_SP_PEN_LIST, 1);
        expectGroups("selected");
        // Past a tick of the axis timer too.
        dlgtest::pump(1300);
        expectGroups("timer");
    });
}

// Six rows for each mode. The general right that counts depends on the mode: refusing
// TC_DESIGNCONF closes all four groups in design mode and none in run mode, and TC_RUNCONF the
// other way round. The other three rights close one group in either mode: with TC_DURRANGE
// refused, duration length, Plot Max and Auto Y Scale are disabled while name and Add Pen stay
// enabled.
INSTANTIATE_TEST_SUITE_P(Rights, PensPageRights,
                         ::testing::Values(RightsCase{false, nullptr, true, true, true, true},
                                           RightsCase{false, u"TC_DESIGNCONF", false, false, false, false},
                                           RightsCase{false, u"TC_RUNCONF", true, true, true, true},
                                           RightsCase{false, u"TC_DURRANGE", true, false, true, true},
                                           RightsCase{false, u"TC_PENDEF", true, true, false, true},
                                           RightsCase{false, u"TC_QUALSETS", true, true, true, false},
                                           RightsCase{true, nullptr, true, true, true, true},
                                           RightsCase{true, u"TC_RUNCONF", false, false, false, false},
                                           RightsCase{true, u"TC_DESIGNCONF", true, true, true, true},
                                           RightsCase{true, u"TC_DURRANGE", true, false, true, true},
                                           RightsCase{true, u"TC_PENDEF", true, true, false, true},
                                           RightsCase{true, u"TC_QUALSETS", true, true, true, false}));

// ---- the pen list operations ---------------------------------------------------------------------------

TEST_F(PensPageTest, AddPenOnAnEmptyChartGivesPen1InRedAndCancelRemovesIt) {
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        EXPECT_FALSE(isEnabled(page, IDC_SP_NAME)) << "no pen selected";
        EXPECT_FALSE(isEnabled(page, IDC_SP_EXPORT));
        click(page, IDC_SP_ADD_PEN);
        // The new pen is in the chart at once, before any Apply, which is why Cancel has to take
        // it out again. The ASSERT protects pen(0) below.
        ASSERT_EQ(pens->getCount(), 1);
        CSeries* p = pen(0);
        EXPECT_EQ(std::u16string(p->getName(false).GetString()), u"Pen1");
        EXPECT_EQ(p->getColor(), RGB(255, 0, 0));
        EXPECT_EQ(p->getPointColor(), RGB(255, 0, 0));
        // The X axis is on because this is the chart's only pen; a pen added beside others starts
        // without it.
        EXPECT_TRUE(p->getShowXAxis());
        EXPECT_FALSE(p->getShowYAxis());
        EXPECT_EQ(p->getXAxis()->getLineInfo().getColor().getColor(), RGB(192, 192, 192));
        EXPECT_EQ(p->GetNoCalcBrushStyle(), 5);
        EXPECT_EQ(p->GetNoCalcLineStyle(), 1);
        EXPECT_EQ(p->getPlotMax(), 100.0);
        EXPECT_TRUE(p->getAutoYScale());
        EXPECT_EQ(listTexts(page, IDC_SP_PEN_LIST), std::vector<std::u16string>{u"Pen1"});
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), std::vector<int>{0});
        EXPECT_EQ(dlgtest::textOf(page, IDC_SP_NAME), u"Pen1");
        EXPECT_TRUE(shown(page, IDC_SP_APPLY));
        EXPECT_TRUE(shown(page, IDC_SP_CANCEL));
        EXPECT_FALSE(shown(page, IDC_SP_ADD_PEN));
        dlgtest::savePicture(frame, "pens_page_added");
        click(page, IDC_SP_CANCEL);
        EXPECT_EQ(pens->getCount(), 0);
        EXPECT_TRUE(listTexts(page, IDC_SP_PEN_LIST).empty());
        EXPECT_TRUE(shown(page, IDC_SP_ADD_PEN));
        EXPECT_TRUE(driver.messages.empty()) << "Cancel deletes the new pen without asking";
        // Added again and kept by Apply.
        click(page, IDC_SP_ADD_PEN);
        click(page, IDC_SP_APPLY);
        click(frame, IDOK);
    });
    // The name is Pen1 again, so the cancelled pen has not used up its number.
    EXPECT_EQ(penNames(), std::vector<std::u16string>{u"Pen1"});
}

TEST_F(PensPageTest, AddPenNamesColoursAndPresetsFromTheChart) {
    // Pen1 and Pen3: the candidate Pen3 is taken, so Pen4; red and green are used, the back colour is
    // blue, so the next palette colour is yellow.
    addPen(u"Pen1", RGB(255, 0, 0));
    CSeries* third = addPen(u"Pen3", RGB(0, 255, 0));
    // The two pens get different durations, 15 in unit 2 here and 40 in unit 3 for the first pen,
    // so that the result tells which of them served as the model.
    third->getDuration().setCount(15);
    third->getDuration().setUnit(2);
    pen(0)->getDuration().setCount(40);
    pen(0)->getDuration().setUnit(3);
    ctrl->SetColorBack(static_cast<LONG>(RGB(0, 0, 255)));
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        click(page, IDC_SP_ADD_PEN);
        // The new pen is applied before the frame is cancelled, so it has to stay: the frame's
        // Cancel does not take back what Apply has settled.
        click(page, IDC_SP_APPLY);
        click(frame, IDCANCEL);
    });
    ASSERT_EQ(pens->getCount(), 3);
    CSeries* added = pen(2);
    EXPECT_EQ(std::u16string(added->getName(false).GetString()), u"Pen4");
    EXPECT_EQ(added->getColor(), RGB(255, 255, 0));
    EXPECT_FALSE(added->getShowXAxis()) << "only the only pen shows its X axis";
    EXPECT_EQ(added->getDuration().getCount(), 40) << "the first pen's duration";
    EXPECT_EQ(added->getDuration().getUnit(), 3);
}

// Red is the background and blue belongs to a pen, so green is the first colour left. The second
// half then uses up the rest of the palette.
TEST_F(PensPageTest, ThePaletteSkipsTheBackColourAndEndsInGrey) {
    ctrl->SetColorBack(static_cast<LONG>(RGB(255, 0, 0)));
    addPen(u"Blue", RGB(0, 0, 255));
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        click(page, IDC_SP_ADD_PEN);
        click(page, IDC_SP_APPLY);
    });
    // This green pen stays in the chart and counts as a used colour in the second half.
    EXPECT_EQ(pen(1)->getColor(), RGB(0, 255, 0));

    // Every palette colour in use: grey.
    const COLORREF palette[] = {RGB(255, 255, 0),  RGB(255, 0, 255),  RGB(0, 255, 255), RGB(255, 255, 255),
                                RGB(192, 64, 64),  RGB(64, 192, 64),  RGB(64, 64, 192), RGB(192, 192, 64),
                                RGB(192, 64, 192), RGB(64, 192, 192), RGB(127, 0, 0),   RGB(0, 127, 0),
                                RGB(0, 0, 127),    RGB(127, 127, 0),  RGB(127, 0, 127), RGB(0, 127, 127),
                                RGB(127, 127, 127)};
    // Gives the 17 pens distinct names, Pa to Pq.
    int i = 0;
    for (COLORREF c : palette) {
        const char16_t name[] = {u'P', char16_t(u'a' + i++), 0};
        addPen(name, c);
    }
    addPen(u"Red", RGB(255, 0, 0));
    // A background outside the palette, so the colours are used up by pens alone: blue and green
    // from the first half, the 17 from the array, and red.
    ctrl->SetColorBack(static_cast<LONG>(RGB(1, 2, 3)));
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        click(page, IDC_SP_ADD_PEN);
        click(page, IDC_SP_APPLY);
    });
    // One blue pen, one added green pen, 17 from the palette and one red make 20, so the new pen
    // is the 21st, at index 20. Its grey is already used by another pen, so the last colour may
    // repeat.
    ASSERT_EQ(pens->getCount(), 21);
    EXPECT_EQ(pen(20)->getColor(), RGB(127, 127, 127));
}

// The number comes from the count of pens and not from the copied name: with two pens in the chart
// the copy is the third, hence Flow3.
TEST_F(PensPageTest, CopyingFlowAmongTwoPensGivesFlow3) {
    CSeries* flow = addPen(u"Flow", RGB(10, 20, 30));
    // Automatic scaling would let the pen replace the 321 by limits from its data, and the copied
    // maximum could not be checked.
    flow->setAutoYScale(false);
    flow->setPlotMax(321);
    addPen(u"Temp");
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        click(page, IDC_SP_COPY);
        // The copy is listed before any Apply, at the end and not next to its source.
        EXPECT_EQ(listTexts(page, IDC_SP_PEN_LIST),
                  (std::vector<std::u16string>{u"Flow", u"Temp", u"Flow3"}));
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), std::vector<int>{0}) << "copies are not selected";
        EXPECT_TRUE(frame.IsApplyEnabled());
        click(frame, IDOK);
    });
    ASSERT_EQ(pens->getCount(), 3);
    EXPECT_EQ(pen(2)->getColor(), RGB(10, 20, 30));
    EXPECT_EQ(pen(2)->getPlotMax(), 321.0);
    EXPECT_EQ(std::u16string(pen(0)->getName(false).GetString()), u"Flow");
}

TEST_F(PensPageTest, TheDeleteKeyInThePenListDeletesAfterYes) {
    addPen(u"A");
    addPen(u"B");
    addPen(u"C");
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        QWidget* list = dlgtest::widget(page, IDC_SP_PEN_LIST);
        clickListItem(page, IDC_SP_PEN_LIST, 1);
        // The answer is queued before the key press, because the question opens and is answered
        // while the key is being handled.
        driver.queueMessageAnswer(IDNO);
        QTest::keyClick(list, Qt::Key_Delete);
        dlgtest::pump(20);
        ASSERT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(driver.messages[0].text, string(32826));
        EXPECT_EQ(driver.messages[0].flags & MB_YESNO, UINT(MB_YESNO));
        EXPECT_EQ(pens->getCount(), 3) << "No deletes nothing";
        driver.queueMessageAnswer(IDYES);
        QTest::keyClick(list, Qt::Key_Delete);
        dlgtest::pump(20);
        EXPECT_EQ(listTexts(page, IDC_SP_PEN_LIST), (std::vector<std::u16string>{u"A", u"C"}));
        // Row 1 stays selected after B has gone and now holds C, so the edit fields have to load C
        // as well.
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), std::vector<int>{1});
        EXPECT_EQ(dlgtest::textOf(page, IDC_SP_NAME), u"C");
    });
    EXPECT_EQ(penNames(), (std::vector<std::u16string>{u"A", u"C"}));
}

// No answer is queued, since the question must not even appear: the refusal has to take effect
// before the user is asked.
TEST_F(PensPageTest, TheDeleteKeyDeletesNothingWhenTheRightRefusesIt) {
    addPen(u"A");
    handOverRights(u"TC_PENDEF");
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        clickListItem(page, IDC_SP_PEN_LIST, 0);
        QTest::keyClick(dlgtest::widget(page, IDC_SP_PEN_LIST), Qt::Key_Delete);
        dlgtest::pump(20);
        EXPECT_TRUE(driver.messages.empty());
    });
    EXPECT_EQ(pens->getCount(), 1);
}

TEST_F(PensPageTest, DeletingTheLastPensSelectsTheNewLastPen) {
    for (const char16_t* name : {u"A", u"B", u"C", u"D"})
        addPen(name);
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame& frame, Page& page) {
        clickListItem(page, IDC_SP_PEN_LIST, 2);
        clickListItem(page, IDC_SP_PEN_LIST, 3, Qt::ShiftModifier);
        driver.queueMessageAnswer(IDYES);
        click(page, IDC_SP_DELETE);
        EXPECT_EQ(listTexts(page, IDC_SP_PEN_LIST), (std::vector<std::u16string>{u"A", u"B"}));
        // The deleted rows were 2 and 3, so no row is left at the old position and the selection
        // moves to the last one, row 1.
        EXPECT_EQ(listSelection(page, IDC_SP_PEN_LIST), std::vector<int>{1});
        // All of them.
        clickListItem(page, IDC_SP_PEN_LIST, 0, Qt::ShiftModifier);
        driver.queueMessageAnswer(IDYES);
        // Leaves the page without a pen: the edit fields close, while Add Pen stays enabled so
        // that the user can start again.
        click(page, IDC_SP_DELETE);
        EXPECT_TRUE(listTexts(page, IDC_SP_PEN_LIST).empty());
        EXPECT_FALSE(isEnabled(page, IDC_SP_NAME));
        EXPECT_TRUE(isEnabled(page, IDC_SP_ADD_PEN));
        click(frame, IDOK);
    });
    EXPECT_EQ(pens->getCount(), 0);
}

// Two pens of one display name: the row's pen goes, not the first of that name.
TEST_F(PensPageTest, DeletingKeepsTheFirstPenOfASharedName) {
    // The pointer is kept because the name cannot tell the two pens apart afterwards. The
    // different colours serve as a second sign of which one was left.
    CSeries* first = addPen(u"A", RGB(1, 1, 1));
    addPen(u"B");
    addPen(u"A", RGB(2, 2, 2));
    dlgtest::runPensPage(driver, *this, [&](PropertyFrame&, Page& page) {
        clickListItem(page, IDC_SP_PEN_LIST, 2);
        driver.queueMessageAnswer(IDYES);
        click(page, IDC_SP_DELETE);
    });
    ASSERT_EQ(pens->getCount(), 2);
    // Compares the address, so the remaining pen must be the very same object and not an equal
    // one.
    EXPECT_EQ(pens->getAt(0), first);
    EXPECT_EQ(pen(0)->getColor(), RGB(1, 1, 1));
}

} // namespace

namespace {

// The control's run-time Add Pen runs the page's step on a page it never shows: a data-source choice
// that ends without a source leaves the chart without a new pen and the control unmodified.
TEST_F(PensPageTest, RunTimeAddPenWithoutAChosenSourceAddsNothing) {
    graph->getVodidServer().setClusterName(u"Plant");
    addPen(u"Flow");
    // All rights are granted, so a missing pen cannot be put down to a refused right.
    handOverRights(nullptr);
    setUserMode(TRUE);
    ctrl->SetAllowRuntimeConfig(TRUE);
    // Cleared last, after the setup calls that may have set it, so that the check at the end sees
    // just what the dialog did.
    ctrl->SetModifiedFlag(FALSE);
    // Every dialog the choice may open is left with Cancel, as a person who does not choose would.
    vodid::ui::ScopedModalHook cancelAll([](const vodid::ui::ModalRequest& r) -> INT_PTR {
        // A message box gets No, as Cancel is not an answer that each of them offers; any other
        // dialog gets Cancel.
        return r.kind == vodid::ui::ModalKind::MessageBox ? IDNO : IDCANCEL;
    });
    // Backing out of the choice is not an error, so the call still reports success.
    EXPECT_EQ(ctrl->ShowRuntimePenDialog(), S_OK);
    EXPECT_EQ(penNames(), std::vector<std::u16string>{u"Flow"});
    EXPECT_FALSE(ctrl->IsModified());
}

} // namespace
