// The Graph page in the control's property frame, worked as a person does: values typed and chosen,
// Apply, OK and Cancel of the frame; what lands in the control and its trend graph is checked, and a
// reopened frame shows it again.
#include "control/module_helpers.h"
#include "dialogs/axis_props_dlg.h"
#include "dialogs/tooltip_cnfg_dlg.h"
#include "dialogs/tests/property_page_input.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "host/host_rights.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/tooltip_config.h"
#include "trend/trend_graph.h"

#include <optional>

namespace {

using dlgtest::choose;
using dlgtest::click;
using dlgtest::isChecked;
using dlgtest::isEnabled;
using dlgtest::selectedText;
using dlgtest::textOf;
using dlgtest::typeInto;
using vodid::ui::PropertyFrame;

// Runs the page against a live, activated control. A test prepares ctrl or graph, opens the frame
// with runPropertyFrame, and works the page inside the lambda. Results are read back through the
// control's named properties or straight from the graph, so they show what was really stored and
// not what the page displays.
class GraphPageTest : public ::testing::Test, public control_test::ControlHost {
protected:
    void SetUp() override {
        // The registry member is constructed before SetUp runs, so a failed set-up of it stops the
        // test here, before DllRegisterServer writes its entries.
        ASSERT_TRUE(registry.ok());
        // The frame creates its pages by class id, as a host's frame does.
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
        ASSERT_EQ(activate(), S_OK);
        // A plain pointer that the fixture never frees. It is taken last, once the control is
        // created, initialized and active.
        graph = ctrl->GetGraph();
    }
    void TearDown() override { destroy(); }

    // A failed read is recorded but does not end the test, since a function that returns a value
    // cannot use ASSERT. The caller goes on with whatever the variant then holds.
    CComVariant prop(const char16_t* name) {
        CComVariant v;
        EXPECT_EQ(get(idOf(name), v), S_OK) << vodid::toUtf8(name);
        return v;
    }
    // The conversion lets integer, enum and boolean properties be compared in one way. A true
    // VARIANT_BOOL becomes -1, not 1, which is why flag() tests for non-zero.
    LONG number(const char16_t* name) {
        CComVariant v = prop(name);
        EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
        return v.lVal;
    }
    bool flag(const char16_t* name) { return number(name) != 0; }
    // A null BSTR is a valid empty string, so it gives an empty text; so does a property that is
    // no string at all.
    std::u16string text(const char16_t* name) {
        CComVariant v = prop(name);
        return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal) : std::u16string();
    }
    void addPen() { graph->getSeriesSet()->add(QCGetTimeSeriesClassFactory()->createSeries()); }
    // Host rights: every right granted but the one named.
    void handOverRights(const char16_t* refused) {
        // Attach takes the pointer over without another AddRef, so rights holds the reference the
        // new object starts with.
        rights.Attach(new vodid::host::CHostRights());
        rights->setDefault(vodid::host::RightAnswer::Granted);
        // A null name refuses nothing, which gives the case with every right granted.
        if (refused) rights->set(refused, vodid::host::RightAnswer::Refused);
        CComPtr<vodid::host::CHostObject> hostObject;
        hostObject.Attach(new vodid::host::CHostObject(rights));
        ASSERT_EQ(handOver(hostObject), S_OK);
    }
    // Expected message texts come from the module's own string table, so rewording a string there
    // does not break a test.
    static std::u16string string(UINT id) { return std::u16string(LoadModuleString(id).GetString()); }

    ScopedRegistry registry{"vodid-graph-page"};
    CQCTRENDGraph* graph = nullptr;
    CComPtr<vodid::host::CHostRights> rights;
    // Messages pile up here over all frames of one test. A test that opens several frames and
    // counts messages has to clear the list in between.
    dlgtest::ModalDriver driver;
};

// A check box ticked when it is not (and, with want false, cleared when it is).
void setCheck(CWnd& page, int id, bool want) {
    // A click toggles, so the state is read first. A box that already stands right is not clicked
    // and the page sees no change.
    if (isChecked(page, id) != want) dlgtest::clickBox(page, id);
}

// Goes round in three stages: a first frame enters and applies values, the control is then asked
// for each of them by name, and a second frame must display them again.
TEST_F(GraphPageTest, EveryNamedPropertyRoundTripsAndApplyWritesOnlyWhatTheUserChanged) {
    const bool legend = flag(u"ShowLegend");
    struct Box {
        int id;
        const char16_t* property;
        bool before;
    };
    // The state before is read from the control and not assumed. One click on each box must then
    // give the opposite, whatever the defaults are.
    std::vector<Box> boxes;
    for (auto [id, name] : std::initializer_list<std::pair<int, const char16_t*>>{
             {IDC_TP_SHOW_X_AXIS, u"ShowXAxis"},
             {IDC_TP_SHOW_Y_AXIS, u"ShowYAxis"},
             {IDC_TP_SHOW_CAPTION, u"ShowCaption"},
             {IDC_TP_SHOW_BORDER, u"DrawBorder"},
             {IDC_TP_SHOW_CURSOR, u"ShowCursor"},
             {IDC_TP_SHOW_FOOTNOTES, u"ShowFootnotes"},
             {IDC_TP_SHOW_DST, u"ShowDSTChanges"},
             {IDC_TP_SHOW_GRID, u"ShowGrid"},
             {IDC_TP_GRID_HORIZONTAL, u"GridShowHorizontalLines"},
             {IDC_TP_GRID_VERTICAL, u"GridShowVerticalLines"},
             {IDC_TP_ALLOW_CONFIG, u"AllowRuntimeConfig"},
             {IDC_TP_SHOW_TOOLBAR, u"ShowToolbar"}})
        boxes.push_back({id, name, flag(name)});

    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        EXPECT_EQ(frame.GetPageTitle(0), CString(u"Graph"));
        EXPECT_EQ(textOf(page, IDC_TP_LABEL_FIRST + 7), u"Grid Rows");
        dlgtest::expectTidyLayout(page);
        dlgtest::savePicture(frame, "graph_page");
        // Loading the values into the fields must not count as an edit by the user.
        EXPECT_FALSE(frame.IsApplyEnabled());

        // Changed behind the page while it is open: a save must not write them back.
        ctrl->SetShowLegend(!legend);
        ctrl->SetPlotMax(77);

        typeInto(page, IDC_TP_CAPTION, u"Boiler 3");
        EXPECT_TRUE(frame.IsApplyEnabled());
        choose(page, IDC_TP_DISPLAY_TYPE, u"Ln");
        choose(page, IDC_TP_CHART_DIRECTION, u"Up");
        choose(page, IDC_TP_UPDATE_RATE_TYPE, u"Milliseconds");
        EXPECT_EQ(number(u"UpdateRateType"), 0); // taken at once, before Apply
        typeInto(page, IDC_TP_UPDATE_RATE, u"2500");
        typeInto(page, IDC_TP_GRID_ROWS, u"7");
        typeInto(page, IDC_TP_GRID_COLUMNS, u"9");
        choose(page, IDC_TP_LEGEND_POSITION, u"Left");
        choose(page, IDC_TP_LEADING_EDGE, u"Use Last Slope");
        // The single axis is ticked before the duration is typed, because the length field is
        // disabled while that box is clear.
        setCheck(page, IDC_TP_SINGLE_AXIS, true);
        setCheck(page, IDC_TP_AUTO_X_SCALE, false);
        setCheck(page, IDC_TP_AUTO_Y_SCALE, false);
        typeInto(page, IDC_TP_DURATION_LEN, u"90");
        choose(page, IDC_TP_DURATION_TYPE, u"Minutes");
        typeInto(page, IDC_TP_PLOT_MIN, u"5");
        for (const Box& b : boxes)
            dlgtest::clickBox(page, b.id);
        click(frame, ID_APPLY_NOW);
        // Apply leaves nothing pending, so the OK that follows only has to close the frame.
        EXPECT_FALSE(frame.IsApplyEnabled());
        // The text after << is evaluated only when the check fails, so messages[0] is never read
        // from an empty list.
        EXPECT_TRUE(driver.messages.empty()) << vodid::toUtf8(driver.messages[0].text);
        click(frame, IDOK);
    });

    EXPECT_EQ(text(u"Caption"), u"Boiler 3");
    // These are the codes behind the texts chosen above: "Ln" is 2, "Up" is 2, "Left" is 0 and
    // "Use Last Slope" is 1. The two units follow their place in the duration list, "Milliseconds"
    // 0 and "Minutes" 2.
    EXPECT_EQ(number(u"DisplayType"), 2);
    EXPECT_EQ(number(u"ChartDirection"), 2);
    EXPECT_EQ(number(u"UpdateRate"), 2500);
    EXPECT_EQ(number(u"UpdateRateType"), 0);
    EXPECT_EQ(number(u"GridRowCount"), 7);
    EXPECT_EQ(number(u"GridColumnCount"), 9);
    EXPECT_EQ(number(u"LegendPosition"), 0);
    EXPECT_EQ(number(u"LeadingEdgeRule"), 1);
    EXPECT_TRUE(flag(u"UseSingleAxis"));
    EXPECT_FALSE(flag(u"AutoXScale"));
    EXPECT_FALSE(flag(u"AutoYScale"));
    EXPECT_EQ(number(u"DurationLen"), 90);
    EXPECT_EQ(number(u"DurationType"), 2);
    // dblVal is read without a conversion, so this relies on the property coming back as a double,
    // unlike the values read through number().
    EXPECT_EQ(prop(u"PlotMin").dblVal, 5.0);
    for (const Box& b : boxes)
        EXPECT_EQ(flag(b.property), !b.before) << vodid::toUtf8(b.property);
    // Untouched on the page: the values set behind it stay.
    EXPECT_EQ(flag(u"ShowLegend"), !legend);
    EXPECT_EQ(prop(u"PlotMax").dblVal, 77.0);

    // A new frame shows what the control holds.
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        EXPECT_EQ(textOf(page, IDC_TP_CAPTION), u"Boiler 3");
        EXPECT_EQ(selectedText(page, IDC_TP_DISPLAY_TYPE), u"Ln");
        EXPECT_EQ(selectedText(page, IDC_TP_CHART_DIRECTION), u"Up");
        EXPECT_EQ(textOf(page, IDC_TP_UPDATE_RATE), u"2500");
        EXPECT_EQ(selectedText(page, IDC_TP_UPDATE_RATE_TYPE), u"Milliseconds");
        EXPECT_EQ(textOf(page, IDC_TP_GRID_ROWS), u"7");
        EXPECT_EQ(textOf(page, IDC_TP_GRID_COLUMNS), u"9");
        EXPECT_EQ(selectedText(page, IDC_TP_LEGEND_POSITION), u"Left");
        EXPECT_EQ(selectedText(page, IDC_TP_LEADING_EDGE), u"Use Last Slope");
        EXPECT_EQ(textOf(page, IDC_TP_DURATION_LEN), u"90");
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Minutes");
        // Neither the maximum nor the legend was entered on the page. They appear because a new
        // page loads its fields from the control.
        EXPECT_EQ(textOf(page, IDC_TP_PLOT_MAX), u"77");
        EXPECT_EQ(isChecked(page, IDC_TP_SHOW_LEGEND), !legend);
        for (const Box& b : boxes)
            EXPECT_EQ(isChecked(page, b.id), !b.before) << vodid::toUtf8(b.property);
        EXPECT_FALSE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
}

// Each case types one value that the control must not accept and checks the three signs of a
// stopped save: a message, an Apply button still enabled, and the focus on the field to correct.
// The property is compared with its earlier value after the frame has gone.
TEST_F(GraphPageTest, ARefusedValueStopsApplyWithTheFocusOnItsField) {
    struct Case {
        int id;
        const char16_t* typed;
        const char16_t* property;
    };
    for (const Case& c : {Case{IDC_TP_GRID_ROWS, u"1001", u"GridRowCount"},
                          Case{IDC_TP_GRID_COLUMNS, u"70000", u"GridColumnCount"}}) {
        const LONG before = number(c.property);
        // Without this the second case would still hold the message of the first, and the count of
        // one would fail.
        driver.messages.clear();
        dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
            typeInto(page, IDC_TP_CAPTION, u"Kept back");
            typeInto(page, c.id, c.typed);
            click(frame, ID_APPLY_NOW);
            EXPECT_EQ(driver.messages.size(), 1u) << vodid::toUtf8(c.typed);
            EXPECT_TRUE(frame.IsApplyEnabled());
            // The widgets are compared by address, so the focus must be on exactly this field and
            // not merely somewhere on the page.
            EXPECT_EQ(QApplication::focusWidget(), dlgtest::widget(page, c.id)) << vodid::toUtf8(c.typed);
            click(frame, IDCANCEL);
        });
        EXPECT_EQ(number(c.property), before) << vodid::toUtf8(c.typed);
    }
}

TEST_F(GraphPageTest, TheChartTypeChangesOnlyWithoutPensAndTheDurationUnitFollowsTheAppliedType) {
    // Starts from 8 hours on a single axis without automatic X scaling. Both numbers come back
    // below: 5 is the unit code of hours, and the 8 must survive the change of type.
    ctrl->SetUseSingleAxis(TRUE);
    ctrl->SetAutoXScale(FALSE);
    ctrl->SetDurationLen(8);
    ctrl->SetDurationType(5); // hours
    // The rest means something only if the chart starts out time based, so the test stops here if
    // it does not.
    ASSERT_TRUE(graph->getTimeBased());
    addPen();
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        // With a pen in the graph the choice is refused on the spot: the list goes back to "Time",
        // the unit is untouched and the page has nothing to apply.
        choose(page, IDC_TP_CHART_TYPE, u"Event");
        EXPECT_EQ(driver.messageTexts(), std::vector<std::u16string>{string(32853)});
        // The flags also carry the button set; the mask leaves just the icon bits to compare.
        EXPECT_EQ(driver.messages[0].flags & MB_ICONMASK, MB_ICONSTOP);
        EXPECT_EQ(selectedText(page, IDC_TP_CHART_TYPE), u"Time");
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Hours");
        EXPECT_FALSE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
    // Removing the pens lifts the refusal, so the second frame can change the type.
    graph->getSeriesSet()->removeAll();
    ASSERT_EQ(graph->getSeriesSet()->getCount(), 0);

    // messageTexts() is compared as a whole list below, so the refusal from the first frame must
    // be gone.
    driver.messages.clear();
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        // The type it has already: the duration stays as it is.
        choose(page, IDC_TP_CHART_TYPE, u"Time");
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Hours");
        // Gives Apply something to write, so that the duration is checked after a real save and
        // not just after the choice.
        typeInto(page, IDC_TP_CAPTION, u"Same type");
        click(frame, ID_APPLY_NOW);
        EXPECT_EQ(number(u"DurationType"), 5);
        EXPECT_EQ(number(u"DurationLen"), 8);

        // The page already switches its unit to "Samples", but the graph itself stays time based
        // until Apply.
        choose(page, IDC_TP_CHART_TYPE, u"Event");
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Samples");
        EXPECT_TRUE(frame.IsApplyEnabled());
        // Not applied yet, the chart is still time based: samples are refused.
        choose(page, IDC_TP_DURATION_TYPE, u"Samples");
        EXPECT_EQ(driver.messageTexts(), std::vector<std::u16string>{string(32803)});
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Hours");
        // The refusal put the unit back to "Hours". Going to "Time" and again to "Event" makes the
        // type change once more, which brings "Samples" back.
        choose(page, IDC_TP_CHART_TYPE, u"Time");
        choose(page, IDC_TP_CHART_TYPE, u"Event");
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Samples");
        click(frame, ID_APPLY_NOW);
        EXPECT_FALSE(graph->getTimeBased());
        EXPECT_EQ(number(u"DurationType"), 12);
        // The length of 8 now counts samples instead of hours, and so becomes the maximum number
        // of points.
        EXPECT_EQ(number(u"MaxPointCount"), 8);
        // Applied as an event chart: now every other unit is refused.
        choose(page, IDC_TP_DURATION_TYPE, u"Minutes");
        // An ASSERT, because the next line reads the second entry. The first is still the refusal
        // of samples from before Apply.
        ASSERT_EQ(driver.messages.size(), 2u);
        EXPECT_EQ(driver.messages[1].text, string(32804));
        EXPECT_EQ(selectedText(page, IDC_TP_DURATION_TYPE), u"Samples");
        click(frame, IDOK);
    });
}

// Which groups of the page the rights leave enabled.
struct RightsCase {
    // False leaves the control in design mode; true switches it to run mode before the frame
    // opens.
    bool runMode;
    const char16_t* refused;
    // The expected state of each group. config covers the caption, text color and toolbar fields,
    // duration the single axis box and the length, server the update rate; the last two stand for
    // one field each.
    bool config, duration, server, vodidServer, saveRuntime;
};

// Adds only the parameter to the fixture, so each row of the table gets its own control and its
// own frame.
class GraphPageRights : public GraphPageTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(GraphPageRights, EnableTheGroupsOfThePageAlsoAfterApply) {
    const RightsCase& c = GetParam();
    // A cluster is named, so the run mode asks for none.
    graph->getVodidServer().setClusterName(u"Plant");
    ctrl->SetUseSingleAxis(TRUE);
    ctrl->SetAutoXScale(FALSE);
    handOverRights(c.refused);
    if (c.runMode) setUserMode(TRUE);
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        // Checks one or two fields for each group. The trace names the stage, since the same
        // checks run once after opening and once after Apply.
        const auto expectGroups = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(isEnabled(page, IDC_TP_CAPTION), c.config);
            EXPECT_EQ(isEnabled(page, IDC_TP_TEXT_COLOR), c.config);
            EXPECT_EQ(isEnabled(page, IDC_TP_SHOW_TOOLBAR), c.config);
            EXPECT_EQ(isEnabled(page, IDC_TP_SINGLE_AXIS), c.duration);
            EXPECT_EQ(isEnabled(page, IDC_TP_DURATION_LEN), c.duration);
            EXPECT_EQ(isEnabled(page, IDC_TP_UPDATE_RATE), c.server);
            EXPECT_EQ(isEnabled(page, IDC_TP_VODID_SERVER), c.vodidServer);
            EXPECT_EQ(isEnabled(page, IDC_TP_SAVE_RUNTIME), c.saveRuntime);
            // Never bound to a right.
            EXPECT_TRUE(isEnabled(page, IDC_TP_ALLOW_ZOOM));
        };
        expectGroups("opened");
        // This box is enabled in every row, so there is always a change to apply, even where the
        // rights lock all the groups.
        dlgtest::clickBox(page, IDC_TP_ALLOW_ZOOM);
        click(frame, ID_APPLY_NOW);
        expectGroups("applied");
        // Just the first row meets this condition. The picture has a fixed name, so one row has to
        // be the one that saves it.
        if (!c.runMode && !c.refused) {
            dlgtest::savePicture(frame, "graph_page_design");
            dlgtest::expectTidyLayout(page);
        }
        click(frame, IDCANCEL);
    });
}

// Each mode has its own main right: refusing TC_DESIGNCONF locks all five groups in design mode,
// and TC_RUNCONF does so in run mode. The other one has no effect in design mode, but in run mode
// a refused TC_DESIGNCONF still locks the save box. The vodidServer group is off in every run mode
// row, even with all rights granted.
INSTANTIATE_TEST_SUITE_P(
    Rights, GraphPageRights,
    ::testing::Values(RightsCase{false, nullptr, true, true, true, true, true},
                      RightsCase{false, u"TC_DESIGNCONF", false, false, false, false, false},
                      RightsCase{false, u"TC_RUNCONF", true, true, true, true, true},
                      RightsCase{false, u"TC_DUR_RANGE", true, false, true, true, true},
                      RightsCase{false, u"TC_SERVERPARAMS", true, true, false, false, true},
                      RightsCase{true, nullptr, true, true, true, false, true},
                      RightsCase{true, u"TC_RUNCONF", false, false, false, false, false},
                      RightsCase{true, u"TC_DESIGNCONF", true, true, true, false, false},
                      RightsCase{true, u"TC_DUR_RANGE", true, false, true, false, true},
                      RightsCase{true, u"TC_SERVERPARAMS", true, true, false, false, true}));

// Typing and choosing alone must not raise the event; it may come only with Apply, when the new
// values are in the control.
TEST_F(GraphPageTest, TheHostHearsOfChangesOnceTheyReachedTheControl) {
    graph->getVodidServer().setClusterName(u"Plant");
    handOverRights(nullptr);
    setUserMode(TRUE);
    graph->setSaveRuntimeConfig(true);
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        // Counted after the frame has opened, so events raised by the set-up or the opening do not
        // matter. The later check asks for more than this number and leaves open how many one
        // Apply raises.
        const int before = sink.count(DISPID_AskZQ);
        typeInto(page, IDC_TP_UPDATE_RATE, u"50");
        choose(page, IDC_TP_LEGEND_POSITION, u"Left");
        EXPECT_EQ(sink.count(DISPID_AskZQ), before);
        click(frame, ID_APPLY_NOW);
        EXPECT_EQ(number(u"UpdateRate"), 50);
        EXPECT_GT(sink.count(DISPID_AskZQ), before);
        click(frame, IDOK);
    });
}

// The graph keeps a second single axis flag beside the property. The page changes that copy as
// soon as the box is clicked, while the property waits for Apply.
TEST_F(GraphPageTest, TheSingleAxisCopyFollowsTheBoxAndReturnsWhenThePageEndsUnapplied) {
    ctrl->SetUseSingleAxis(TRUE);
    // Starts the copy in step with the property, so the false seen after the click can come only
    // from the page.
    graph->setSingleAxisCache(true);
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        dlgtest::clickBox(page, IDC_TP_SINGLE_AXIS);
        EXPECT_FALSE(graph->getSingleAxisCache());
        EXPECT_FALSE(isEnabled(page, IDC_TP_DURATION_LEN));
        EXPECT_FALSE(isEnabled(page, IDC_TP_AXIS_PROPS));
        click(frame, IDCANCEL);
    });
    // Cancel leaves the property as it was, and the copy has to return to true with it. Otherwise
    // the graph would keep a state that nobody applied.
    EXPECT_TRUE(flag(u"UseSingleAxis"));
    EXPECT_TRUE(graph->getSingleAxisCache());
}

} // namespace

namespace {

TEST_F(GraphPageTest, AxisPropertiesEditsTheControlsOwnAxesAndMarksThePage) {
    ctrl->SetUseSingleAxis(TRUE);
    int axisDialogs = 0;
    // Registered before the click, because the click opens a modal dialog and does not return
    // until that is closed. The handler therefore runs inside the click, and the counter already
    // stands at 1 on the next line.
    driver.onNextDialog(CAxisPropsDlg::IDD, [&](CDialog& d) {
        ++axisDialogs;
        typeInto(d, CAxisPropsDlg::IDC_X_LABEL, u"Time of day");
        click(d, IDOK);
    });
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        EXPECT_FALSE(frame.IsApplyEnabled());
        click(page, IDC_TP_AXIS_PROPS);
        EXPECT_EQ(axisDialogs, 1);
        EXPECT_TRUE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
    // The label stays although the frame was cancelled: the OK of the axis dialog wrote it
    // straight into the control's axes, and the frame does not take it back.
    EXPECT_EQ(graph->getXAxis()->getLabel(true), CString(u"Time of day"));
}

// Works like the axis test: the inner dialog writes to the graph's own configuration at its OK,
// the page is marked as changed, and cancelling the frame does not undo the new mask.
TEST_F(GraphPageTest, TooltipConfigEditsTheGraphsDataTipsAndMarksThePage) {
    // Starting with a single field leaves the others for the "add all" button to move, so the mask
    // is bound to differ from 1 afterwards.
    graph->getTooltipConfig().setMask(0x1); // one field shown
    int tipDialogs = 0;
    driver.onNextDialog(kTooltipCnfgDlgTemplate, [&](CDialog& d) {
        ++tipDialogs;
        click(d, IDC_TOOLTIP_ADD_ALL);
        click(d, IDOK);
    });
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        click(page, IDC_TP_TOOLTIP_CONFIG);
        EXPECT_EQ(tipDialogs, 1);
        EXPECT_TRUE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
    EXPECT_NE(graph->getTooltipConfig().getMask(), 0x1);
}

// Clicking this box is a save in itself: the caption typed just before reaches the control without
// Apply.
TEST_F(GraphPageTest, SaveRuntimeConfigTakesThePagesValuesAtOnce) {
    // Read first, so the test holds whichever way the flag starts out; one click must turn it
    // over.
    const bool saving = graph->getSaveRuntimeConfig();
    dlgtest::runPropertyFrame(driver, *this, [&](PropertyFrame& frame, CTRENDPropPage& page) {
        typeInto(page, IDC_TP_CAPTION, u"Line 4");
        dlgtest::clickBox(page, IDC_TP_SAVE_RUNTIME);
        // The box saves the page as Apply would, then sets the graph's flag.
        EXPECT_EQ(text(u"Caption"), u"Line 4");
        EXPECT_EQ(graph->getSaveRuntimeConfig(), !saving);
        EXPECT_TRUE(frame.IsApplyEnabled());
        click(frame, IDCANCEL);
    });
    // Cancelling comes too late for values the box has already saved, so the caption remains.
    EXPECT_EQ(text(u"Caption"), u"Line 4");
}

} // namespace
