// The control in a container of this process: defaults, the property table, events and run-time changes,
// rights and command state, the update period and footnotes, host interfaces, the pens popup, and
// persistence as bag and stream with hostile input.
#include "control/tests/control_fixture.h"

#include "control/module_helpers.h"
#include "engine/core/data.h"
#include "engine/core/ml_strings.h"
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/cursor.h"
#include "engine/graph/footnote.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/grid.h"
#include "engine/graph/legend.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/statistics_box.h"
#include "host/host_rights.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/metafile_dc.h"
#include "platform/ui/desktop.h"
#include "platform/ui/cmd_ui.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_hook.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/property_frame.h"
#include "trend/cursor_value.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace control_test;

namespace {

CString footnoteText(CTRENDCtrl* c, const char16_t* name) {
    CQCFootnote* f = c->GetGraph()->getFootnotes()->find(name);
    return f ? f->getText() : CString(u"<none>");
}

// Parses lines of the form "TC_PRINT = refused" into a rights object and wraps it in a host object
// for handOver(). A named line wins over the "*" line, which answers for the other rights. Through
// keep the caller gets a reference to the same rights object the host holds, so it can change the
// answers after the hand-over.
CComPtr<vodid::host::CHostObject> hostWithRights(const std::string& rightsText,
                                                 CComPtr<vodid::host::CHostRights>* keep = nullptr) {
    // Attach takes over the reference that new created; plain assignment would add a second one
    // and the object would never be freed.
    CComPtr<vodid::host::CHostRights> rights;
    rights.Attach(new vodid::host::CHostRights());
    rights->parse(rightsText);
    CComPtr<vodid::host::CHostObject> host;
    host.Attach(new vodid::host::CHostObject(rights));
    if (keep) *keep = rights;
    return host;
}

// Returns void because gtest's fatal ASSERT macros return from the function they stand in. The pen
// comes from the time series factory that the control installed, so a control must exist before
// this is called.
void addPen(CTRENDCtrl* c, const char16_t* name, COLORREF colour) {
    CQCSeries* pen = QCGetTimeSeriesClassFactory()->createSeries();
    ASSERT_NE(pen, nullptr);
    c->GetGraph()->getSeriesSet()->add(pen);
    pen->setName(name, true);
    pen->setColor(colour);
}

// Every node of a tree as "path" lines and pairs as "path.name=value".
void flatten(const CQCPropertyNode* node, const std::string& path, std::vector<std::string>& out) {
    // Called first with an empty path, so the root gives "/GRAPH_CONTENTS", a child X gives
    // "/GRAPH_CONTENTS/X" and its pair Y with value 5 gives "/GRAPH_CONTENTS/X.Y=5". A node's
    // pairs come before its children and both keep their order, so two trees compare equal only if
    // their order matches too.
    const std::string here = path + "/" + vodid::toUtf8(node->getName().GetString());
    out.push_back(here);
    for (int i = 0; i < node->getPairCount(); ++i) {
        const auto* p = node->getPair(i);
        out.push_back(here + "." + vodid::toUtf8(p->getName().GetString()) + "=" +
                      vodid::toUtf8(p->valueAsString(true).GetString()));
    }
    for (int i = 0; i < node->getChildCount(); ++i)
        flatten(node->getChild(i), here, out);
}

// Turns a chart into lines that two controls can be compared by. The graph writes itself into a
// fresh property tree, as it does for saving, and the tree is flattened.
std::vector<std::string> treeOf(CTRENDCtrl* c) {
    CQCPropertyNode root(u"GRAPH_CONTENTS");
    c->GetGraph()->writeProperties(&root);
    // Samples must not take part in the comparison: a save leaves them out, and a load at design
    // time fills the pens with made-up points, so equal charts would differ here.
    root.removeChild(u"DataPoints");
    std::vector<std::string> lines;
    flatten(&root, "", lines);
    return lines;
}

} // namespace

// ---- defaults and construction ---------------------------------------------------------------------

TEST_F(ControlFixture, ANewControlHasTheDefaultsOfTheTable) {
    // Nothing is set between initNew() and the checks, so each value below comes from construction
    // and the reset. A changed default also changes what a container sees for a property that was
    // never saved.
    ASSERT_EQ(initNew(), S_OK);
    CQCTRENDGraph* g = ctrl->GetGraph();
    EXPECT_EQ(g->getBackColor(), RGB(0, 0, 0));
    EXPECT_EQ(g->getTextColor(), RGB(0xC0, 0xC0, 0xC0));
    // A COLORREF holds its bytes as 0x00BBGGRR, so 0x00FFFF is red 255 and green 255, which is
    // yellow and not cyan.
    EXPECT_EQ(g->getCaptionColor(), COLORREF(0x00FFFF));
    EXPECT_EQ(g->getBorderColor(), RGB(255, 255, 255));
    EXPECT_EQ(g->getDSTMarkerColor(), RGB(255, 0, 255));
    EXPECT_EQ(g->getStatBox()->getHeadingColor(), COLORREF(0x00FFFF));
    EXPECT_EQ(g->getStatBox()->getTextColor(), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(g->getFootnotes()->getColor(), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(g->getGrid().getColor(), RGB(0x80, 0x80, 0x80));
    EXPECT_TRUE(g->getCaption(true).IsEmpty());
    EXPECT_TRUE(g->getUnits().IsEmpty());
    EXPECT_TRUE(g->getStatBox()->getHeading().IsEmpty());
    EXPECT_EQ(g->getGrid().getRowCount(), 5);
    EXPECT_EQ(g->getGrid().getColumnCount(), 5);
    EXPECT_TRUE(g->getShowCaption() && g->getShowFootnotes() && g->getShowToolbar() && g->getDrawBorder());
    // The negated OR holds only if every one of these flags is off, just as the AND above needs
    // every flag on. A failure does not say which flag was wrong.
    EXPECT_FALSE(g->getShowUnits() || g->getShowStatBox() || g->getShowGraphName() || g->getShowGrid() ||
                 g->getShowLegend());
    EXPECT_TRUE(g->getUseSingleAxis() && g->getAutoYScale() && g->getAutoXScale() && g->getShowXAxis() &&
                g->getShowYAxis() && g->getShowDSTChanges());
    EXPECT_TRUE(g->getGrid().getShowVerticalLines() && g->getGrid().getShowHorizontalLines());
    EXPECT_EQ(g->getLegend()->getPosition(), 1);
    EXPECT_EQ(g->getChartDirection(), 0);
    EXPECT_EQ(g->getDisplayType(), 0);
    EXPECT_EQ(g->getPlotMax(), 0.0);
    EXPECT_EQ(g->getPlotMin(), 0.0);
    EXPECT_EQ(g->getMaxPointCount(), 10);
    EXPECT_EQ(g->getGraphName(), CString(u"VodidGraph"));
    EXPECT_EQ(ctrl->GetAppearance(), 1);
    EXPECT_TRUE(ctrl->GetAllowRuntimeConfig());
    EXPECT_TRUE(ctrl->GetServerFileName().IsEmpty());
    EXPECT_TRUE(ctrl->IsPropertiesLoaded());
    EXPECT_EQ(CQCGraph::getChartFileExtension(), CString(u"qct"));
    // The status footnotes come with the reset's exchange.
    EXPECT_EQ(footnoteText(ctrl, u"Connected"), CString(u"Connected = No"));
    // The lookup name "Online/Offline" stays fixed while the text shows only the current state, so
    // the two differ on purpose.
    EXPECT_EQ(footnoteText(ctrl, u"Online/Offline"), CString(u"Online = No"));
    EXPECT_EQ(footnoteText(ctrl, u"TimeZone"), CString(u"TimeZone = UTC"));
    EXPECT_EQ(footnoteText(ctrl, u"Data Reduction"), CString(u"Data Reduction: None"));
    EXPECT_EQ(g->getFootnotes()->find(u"Connected")->getPosition(), 0);
    EXPECT_EQ(g->getFootnotes()->find(u"Online/Offline")->getPosition(), 1);
    EXPECT_FALSE(ctrl->GetQualSets()); // no cluster manager: no store
}

TEST_F(ControlFixture, ASecondControlInstallsItsFactoryAndResetsTheLanguage) {
    // Factory and language settings are shared by all controls in the process. The test changes
    // the language through the first control's lifetime, creates a second control, and checks
    // which shared state that replaced and that the first control goes on working.
    ASSERT_EQ(initNew(), S_OK);
    auto* first = QCGetTimeSeriesClassFactory();
    // Puts a language in force that the second control's construction has to take back; without it
    // the zero checks below would pass on untouched settings.
    SetLanguageSettings(1031, 4, 2, CString(u"x"));
    {
        ControlHost second;
        ASSERT_TRUE(second.create());
        EXPECT_NE(QCGetTimeSeriesClassFactory(), first);
        // The two getters return pointers of different types, so both are cast to void* to show
        // that one factory object serves the graph and the time series side.
        EXPECT_EQ(static_cast<void*>(QCGetGraphClassFactory()),
                  static_cast<void*>(QCGetTimeSeriesClassFactory()));
        EXPECT_EQ(GetUILanguage(), 0u);
        EXPECT_EQ(CQCMLStrings::getCurrentLocale(), 0);
        // With language 0 string 32113 is the built-in "No", the word that the status footnotes
        // put after "Connected =".
        EXPECT_EQ(LoadModuleString(32113), CString(u"No"));
        second.destroy();
    }
    // The first control still works with its own graph.
    EXPECT_EQ(put(idOf(u"ShowGrid"), CComVariant(true)), S_OK);
    EXPECT_TRUE(ctrl->GetGraph()->getShowGrid());
}

TEST_F(ControlFixture, DestroyedWithoutAWindowLetsGoOnce) {
    ASSERT_EQ(initNew(), S_OK);
    // Released in the destructor (no window was ever made): no crash, nothing left (the sanitizer checks).
    destroy();
    // There is no value to check here; reaching this line is the result.
    SUCCEED();
}

// ---- the property table -----------------------------------------------------------------------------

TEST_F(ControlFixture, NameLookupFollowsTheTableNotTheLibrary) {
    // Names are resolved by the control's own table, so the series set answers to SeriesSet alone
    // and PenSet is unknown. The numbers are fixed by contract: a container that bound to an id
    // early calls it without asking for the name again.
    EXPECT_EQ(idOf(u"SeriesSet"), 2);
    EXPECT_EQ(idOf(u"PenSet"), DISPID_UNKNOWN);
    EXPECT_EQ(idOf(u"DSTMarkerColor"), 65);
    EXPECT_EQ(idOf(u"ShowDSTChanges"), 66);
    EXPECT_EQ(idOf(u"ShowToolbar"), 67);
    EXPECT_EQ(idOf(u"DataReduction"), 68);
    EXPECT_EQ(idOf(u"CursorPercentage"), 69);
    EXPECT_EQ(idOf(u"Footnotes"), 1);
    EXPECT_EQ(idOf(u"Save"), 56);
    EXPECT_EQ(idOf(u"RefreshData"), 64);
    // Stock members keep the negative ids that OLE defines for them, which is why they are
    // compared with the DISPID constants and not with numbers of the control's own range.
    EXPECT_EQ(idOf(u"Caption"), DISPID_CAPTION);
    EXPECT_EQ(idOf(u"AboutBox"), DISPID_ABOUTBOX);
    EXPECT_EQ(idOf(u"Refresh"), DISPID_REFRESH);
    EXPECT_EQ(idOf(u"Enabled"), DISPID_ENABLED);
}

// M (modified) and S (AskZQ in run mode) of each put; R is seen through the value read back.
TEST_F(ControlFixture, EveryPutMarksAndReportsAsTheTableSays) {
    // The control is initialised at design time and only then does the site report run mode, so
    // the loading itself happens without run-time signals.
    ASSERT_EQ(initNew(), S_OK);
    site.userMode = TRUE; // run mode: SignalRuntimeChanges fires
    // One row per property: the value put, whether it must set the modified flag, and whether it
    // must fire AskZQ. The two are independent: Redraw marks the control without signalling, and
    // PlotMax does neither. The rows run in order on one control, and the checks after the loop
    // read the state they leave together, so a row that sets the same thing twice would change
    // those.
    struct Case {
        const char16_t* name;
        CComVariant value;
        bool modified, signalled;
    } cases[] = {
        {u"Units", CComVariant(u"bar"), true, true},
        {u"ShowCaption", CComVariant(false), true, true},
        {u"ShowUnits", CComVariant(true), true, true},
        {u"DrawBorder", CComVariant(false), true, true},
        {u"ShowStatBox", CComVariant(true), true, true},
        {u"ShowFootnotes", CComVariant(false), true, true},
        {u"ShowGraphName", CComVariant(true), true, true},
        {u"ColorBack", CComVariant(0x123456), true, true},
        {u"ColorText", CComVariant(0x654321), true, true},
        {u"ColorCaption", CComVariant(0x00FF00), true, true},
        {u"ShowGrid", CComVariant(true), true, true},
        {u"ColorBorder", CComVariant(0x0000FF), true, true},
        {u"StatBoxHeading", CComVariant(u"Stats"), true, true},
        {u"Redraw", CComVariant(false), true, false},
        {u"LegendPosition", CComVariant(SHORT(0)), true, true},
        {u"PlotMin", CComVariant(1.5), true, true},
        {u"PlotMax", CComVariant(9.5), false, false},
        {u"AutoXScale", CComVariant(false), true, true},
        {u"MaxPointCount", CComVariant(50), true, false},
        {u"ChartDirection", CComVariant(SHORT(2)), true, true},
        {u"ShowXAxis", CComVariant(false), true, true},
        {u"ShowYAxis", CComVariant(false), true, true},
        {u"DisplayType", CComVariant(SHORT(1)), true, true},
        {u"GridRowCount", CComVariant(SHORT(7)), true, true},
        {u"GridColumnCount", CComVariant(SHORT(8)), true, true},
        {u"ColorGrid", CComVariant(0x202020), true, true},
        {u"GridShowVerticalLines", CComVariant(false), true, true},
        {u"GridShowHorizontalLines", CComVariant(false), true, true},
        {u"UseSingleAxis", CComVariant(false), true, true},
        {u"ShowLegend", CComVariant(true), true, true},
        {u"AutoYScale", CComVariant(false), true, true},
        {u"ShowCursor", CComVariant(true), true, true},
        {u"ColorCursor", CComVariant(0x00FFFF), true, true},
        {u"DefaultDurationLen", CComVariant(30), true, true},
        {u"DefaultDurationType", CComVariant(SHORT(2)), true, true},
        {u"ServerCLSID", CComVariant(u"{00000000-0000-0000-0000-000000000001}"), true, false},
        {u"ServerMachineName", CComVariant(u"plant1"), true, false},
        {u"UpdateRate", CComVariant(50), true, true},
        {u"LeadingEdgeRule", CComVariant(SHORT(1)), true, true},
        {u"UseAsNormalCtl", CComVariant(false), true, false},
        {u"AllowRuntimeConfig", CComVariant(true), true, true},
        {u"TimeBased", CComVariant(true), true, true},
        {u"UpdateRateType", CComVariant(SHORT(1)), true, true},
        {u"CurrentGTSFile", CComVariant(u"/cfg/TSConfig.mdb"), false, false},
        {u"DurationLen", CComVariant(2), true, true},
        {u"DurationType", CComVariant(SHORT(5)), true, true},
        {u"DSTMarkerColor", CComVariant(0x0000FF), true, true},
        {u"ShowDSTChanges", CComVariant(false), true, true},
        {u"ShowToolbar", CComVariant(false), true, true},
        {u"DataReduction", CComVariant(false), true, false},
        {u"CursorPercentage", CComVariant(0.25), false, false},
        {u"Caption", CComVariant(u"Feed water"), true, true},
    };
    for (const auto& c : cases) {
        const DISPID id = idOf(c.name);
        ASSERT_NE(id, DISPID_UNKNOWN) << vodid::toUtf8(c.name);
        // Flag and event list are cleared before each put, so that what is seen afterwards was
        // caused by this property alone and not by the row before.
        ctrl->SetModifiedFlag(FALSE);
        sink.events.clear();
        ASSERT_EQ(put(id, c.value), S_OK) << vodid::toUtf8(c.name);
        // IsModified() returns a BOOL; the comparison with FALSE turns it into a bool that can be
        // compared with the table's.
        EXPECT_EQ(ctrl->IsModified() != FALSE, c.modified) << vodid::toUtf8(c.name);
        // The count must be exactly one. A put that reaches the signal by two paths fails here,
        // although its value would be right.
        EXPECT_EQ(sink.count(DISPID_AskZQ), c.signalled ? 1 : 0) << vodid::toUtf8(c.name);
        CComVariant back;
        EXPECT_EQ(get(id, back), S_OK) << vodid::toUtf8(c.name);
    }
    CQCTRENDGraph* g = ctrl->GetGraph();
    EXPECT_EQ(g->getUnits(), CString(u"bar"));
    EXPECT_EQ(g->getBackColor(), COLORREF(0x123456));
    // ColorText reaches further than the graph: the statistics box and the footnotes take the same
    // colour from the one put.
    EXPECT_EQ(g->getStatBox()->getTextColor(), COLORREF(0x654321));
    EXPECT_EQ(g->getFootnotes()->getColor(), COLORREF(0x654321));
    EXPECT_FALSE(g->getDrawBorder());
    // Appearance follows DrawBorder. It was 1 by default and becomes 0 once the border is switched
    // off.
    EXPECT_EQ(ctrl->GetAppearance(), 0);
    EXPECT_FALSE(g->getShowFocusMarker());
    EXPECT_EQ(g->getGrid().getRowCount(), 7);
    EXPECT_EQ(g->getChartDirection(), 2);
    EXPECT_EQ(g->getLeadingEdgeRule(), 1);
    EXPECT_EQ(g->getPlotMax(), 9.5);
    EXPECT_EQ(g->getCurrentGTSFile(), CString(u"/cfg/TSConfig.mdb"));
    EXPECT_FLOAT_EQ(g->getCursor().getPercentage(), 0.25f);
    EXPECT_EQ(ctrl->GetServer()->getServerMachineName(), CString(u"plant1"));
    EXPECT_EQ(g->getCaption(true), CString(u"Feed water"));
}

TEST_F(ControlFixture, BooleanPutsReadTheirArgumentAsTheTableSays) {
    // The argument 2 is neither FALSE nor TRUE, which is what separates a setter that compares
    // with 1 from one that compares with 0. Code that calls the setters directly has to pass
    // exactly TRUE to be understood by both.
    ASSERT_EQ(initNew(), S_OK);
    // (= 1): a direct call with 2 is false; (≠ 0): true.
    ctrl->SetShowGrid(2);
    EXPECT_FALSE(ctrl->GetGraph()->getShowGrid());
    ctrl->SetShowLegend(2);
    EXPECT_TRUE(ctrl->GetGraph()->getShowLegend());
    // A script's VARIANT_TRUE arrives as 1.
    EXPECT_EQ(put(idOf(u"ShowGrid"), CComVariant(true)), S_OK);
    EXPECT_TRUE(ctrl->GetGraph()->getShowGrid());
    // OLE_COLOR system colours are translated; the caption's heading colour is stored raw.
    ctrl->SetColorCaption(static_cast<LONG>(0x80000005));
    // 0x80000005 is the OLE_COLOR form of system colour 5: the high byte marks an index, not a
    // colour. One put therefore leaves two forms behind, the index in the statistics box heading
    // and a translated colour in the graph's caption.
    EXPECT_EQ(ctrl->GetGraph()->getStatBox()->getHeadingColor(), COLORREF(0x80000005));
    EXPECT_NE(ctrl->GetGraph()->getCaptionColor(), COLORREF(0x80000005));
}

TEST_F(ControlFixture, ObjectPutsAndClusterNameAreNotSupported) {
    // A refused put is raised inside the control and reaches the caller as DISP_E_EXCEPTION; the
    // actual reason, CTL_E_SETNOTSUPPORTED, is carried in the EXCEPINFO.
    ASSERT_EQ(initNew(), S_OK);
    EXCEPINFO ei{};
    EXPECT_EQ(put(idOf(u"ClusterName"), CComVariant(u"c1"), &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, CTL_E_SETNOTSUPPORTED);
    // The caller owns the strings in a filled EXCEPINFO, so they are freed before the structure is
    // used for the next call.
    vodid::com::clear_excepinfo(&ei);
    EXPECT_EQ(put(idOf(u"Footnotes"), CComVariant(static_cast<IDispatch*>(nullptr)), &ei), DISP_E_EXCEPTION);
    vodid::com::clear_excepinfo(&ei);
    CComVariant v;
    // Only writing is refused: reading the cluster name still succeeds and gives a string.
    EXPECT_EQ(get(idOf(u"ClusterName"), v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
}

TEST_F(ControlFixture, UpdateRateIsClampedByItsType) {
    ASSERT_EQ(initNew(), S_OK);
    // Type 0 raises a rate below 100 to 100 and has no upper limit within these rows: 50 becomes
    // 100 and 2500 stays. Type 1 keeps the rate within 1 to 100: 500 becomes 100, and 0 and -5
    // become 1.
    struct Case {
        SHORT type;
        LONG rate, stored;
    } cases[] = {{0, 50, 100}, {0, 100, 100}, {0, 2500, 2500}, {1, 500, 100},
                 {1, 0, 1},    {1, -5, 1},    {1, 10, 10}};
    for (const auto& c : cases) {
        // The type has to be put before the rate, because the rate is limited by the type in force
        // at that moment. With type 0 still set, the row {1, 10} would store 100 and not 10.
        ASSERT_EQ(put(idOf(u"UpdateRateType"), CComVariant(c.type)), S_OK);
        ASSERT_EQ(put(idOf(u"UpdateRate"), CComVariant(c.rate)), S_OK);
        EXPECT_EQ(ctrl->GetServer()->getUpdateRate(), c.stored) << c.type << " " << c.rate;
    }
}

TEST_F(ControlFixture, DefaultDurationTypeTwelveMakesAnEventChart) {
    ASSERT_EQ(initNew(), S_OK);
    // The duration type doubles as the switch between time and event charts: 12 turns TimeBased
    // off, and going back to a time unit such as 5 turns it on again.
    ctrl->SetDefaultDurationType(12);
    EXPECT_FALSE(ctrl->GetGraph()->getTimeBased());
    ctrl->SetDefaultDurationType(5);
    EXPECT_TRUE(ctrl->GetGraph()->getTimeBased());
    ctrl->SetDefaultDurationLen(-3);
    EXPECT_EQ(ctrl->GetGraph()->getDefaultDuration().getCount(), -3); // sign-extended
}

// ---- run-time changes -------------------------------------------------------------------------------

TEST_F(ControlFixture, AskZQFiresOnceInRunModeOnly) {
    ASSERT_EQ(initNew(), S_OK);
    const DISPID showGrid = idOf(u"ShowGrid");
    // The site starts in design mode, where the same put that fires below must stay silent.
    ASSERT_EQ(put(showGrid, CComVariant(true)), S_OK); // design time: nothing
    EXPECT_EQ(sink.events.size(), 0u);

    site.userMode = TRUE;
    ASSERT_EQ(put(showGrid, CComVariant(false)), S_OK);
    ASSERT_EQ(sink.events.size(), 1u);
    // This is a reference into the sink's list, so it may only be used until the list is cleared
    // further down.
    const FiredEvent& e = sink.events[0];
    EXPECT_EQ(e.dispid, 10000);
    ASSERT_EQ(e.args.size(), 2u);
    EXPECT_EQ(e.args[0].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(e.args[0].bstrVal), u"OCXCHANGED");
    EXPECT_EQ(e.args[1].vt, VT_I4);
    EXPECT_EQ(e.args[1].lVal, 0);

    // SaveRuntimeConfig off, or TC_DESIGNCONF refused: nothing.
    sink.events.clear();
    // Each condition is tested alone. This flag goes off and on again before the right is refused,
    // so that in the last step the right is the only thing that can hold the event back.
    ctrl->GetGraph()->setSaveRuntimeConfig(false);
    ASSERT_EQ(put(showGrid, CComVariant(true)), S_OK);
    EXPECT_EQ(sink.events.size(), 0u);
    ctrl->GetGraph()->setSaveRuntimeConfig(true);
    // The named line overrides "* = granted", so TC_DESIGNCONF is the one right refused here. It
    // decides about this event even though the site is in run mode.
    ASSERT_EQ(handOver(hostWithRights("TC_DESIGNCONF = refused\n* = granted\n")), S_OK);
    ASSERT_EQ(put(showGrid, CComVariant(false)), S_OK);
    EXPECT_EQ(sink.count(DISPID_AskZQ), 0);
}

// ---- rights and command state -----------------------------------------------------------------------

TEST_F(ControlFixture, CommandStateFollowsRightsAndPermissions) {
    // Walks the menu commands through four stages: no host, a host that refuses some rights, the
    // control's own AllowRuntimeConfig, and the graph's zoom permission. Each stage can only
    // disable a command further; none of them enables what another one refuses.
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    // The state is asked afresh at every call, so the same lambda sees each change of rights
    // without further steps.
    auto enabled = [&](UINT id) { return vodid::ui::queryCommandState(ctrl, id).enabled; };
    // No rights object: every right granted.
    for (UINT id : {32002u, 32003u, 32004u, 32005u, 32006u, 32007u, 32010u, 32785u, 32786u, 33000u, 32100u,
                    1105u, 33001u})
        EXPECT_TRUE(enabled(id)) << id;
    // These three are disabled although every right is granted, so their state depends on
    // something other than rights.
    for (UINT id : {32000u, 32001u, 32011u})
        EXPECT_FALSE(enabled(id)) << id;

    CComPtr<vodid::host::CHostRights> rights;
    // CComPtr overloads the address operator to return the raw interface pointer's address.
    // std::addressof gives the address of the smart pointer itself, which hostWithRights() assigns
    // to.
    ASSERT_EQ(handOver(hostWithRights("TC_PRINT = refused\nTC_ONOFF = fail\n* = granted\n",
                                      std::addressof(rights))),
              S_OK);
    EXPECT_FALSE(enabled(32002)); // answered 0 while AllowPrint is on
    EXPECT_FALSE(enabled(33000)); // a failing call refuses
    EXPECT_TRUE(enabled(32785));

    // AllowRuntimeConfig off disables Add Pen, Quick Settings and Properties whatever the host grants.
    ctrl->SetAllowRuntimeConfig(FALSE);
    for (UINT id : {32003u, 32785u, 32786u})
        EXPECT_FALSE(enabled(id)) << id;
    // The control's own switch is turned on again first, so that the next refusal is the host's
    // doing.
    ctrl->SetAllowRuntimeConfig(TRUE);
    // Parses into the object the control already holds, so the next command query sees the new
    // answer without another hand-over.
    rights->parse("TC_RUNCONF = refused\n");
    for (UINT id : {32003u, 32785u, 32786u})
        EXPECT_FALSE(enabled(id)) << id;
    // The graph's own AllowZoom flag is one more condition beside the rights, and it covers all
    // three commands checked here.
    ctrl->GetGraph()->setAllowZoom(false);
    EXPECT_FALSE(enabled(32004));
    EXPECT_FALSE(enabled(32010));
    EXPECT_FALSE(enabled(32007));
}

TEST_F(ControlFixture, HasRightAsksTheHostsRightsObject) {
    // Three stages: no host, a host without a rights service, and a host with one. The first two
    // grant everything, so a container that knows nothing of rights gets a fully usable control.
    ASSERT_EQ(initNew(), S_OK);
    EXPECT_TRUE(ctrl->HasRight(u"TC_PRINT"));
    // A host object without the rights service: everything stays granted, the host counts as there.
    CComPtr<vodid::host::CHostObject> bare;
    bare.Attach(new vodid::host::CHostObject(nullptr));
    ASSERT_EQ(handOver(bare), S_OK);
    EXPECT_TRUE(ctrl->IsHostInitialized());
    EXPECT_TRUE(ctrl->HasRight(u"TC_PRINT"));
    // A second hand-over replaces the first host object; its rights count from the next question
    // on.
    ASSERT_EQ(handOver(hostWithRights("TC_PRINT = refused\n* = granted\n")), S_OK);
    EXPECT_FALSE(ctrl->HasRight(u"TC_PRINT"));
    EXPECT_TRUE(ctrl->HasRight(u"TC_PANZOOM"));
}

// ---- update period, tardy limit, data reduction -------------------------------------------------------

TEST_F(ControlFixture, TheTickPeriodFollowsRateAndDuration) {
    ASSERT_EQ(initNew(), S_OK);
    // The type comes before the rate, since under type 0 a rate of 10 would be raised to 100 and
    // the periods below would be ten times as long.
    ctrl->SetUpdateRateType(1);
    ctrl->SetUpdateRate(10);
    ctrl->SetDurationType(5); // hours
    ctrl->SetDurationLen(1);
    EXPECT_EQ(ctrl->GetServer()->effectiveUpdatePeriod(), 30000); // 3600000 x 0.01 = 36000, capped
    ctrl->SetDurationType(2);                                     // minutes
    ctrl->SetDurationLen(10);
    // With rate type 1 the period is a share of the chart's duration: 10 minutes are 600000 ms,
    // and times 0.01 that is 6000 ms, well under the cap of 30000.
    EXPECT_EQ(ctrl->GetServer()->effectiveUpdatePeriod(), 6000);

    ctrl->SetUpdateRateType(0);
    ctrl->SetUpdateRate(1000);
    // At 1000 ms the limit is 15000 and not the doubled rate of 2000; at 20000 ms it is the
    // doubled rate, 40000. A fast rate therefore still leaves a late update 15 seconds.
    EXPECT_EQ(ctrl->GetTardyLimit(), 15000);
    ctrl->SetUpdateRate(20000);
    EXPECT_EQ(ctrl->GetTardyLimit(), 40000);
}

TEST(DataReductionText, RatiosAsTheFootnoteShowsThem) {
    // Three formats meet here. Ratios at or just under 1 read "None", 1.5 and 2.0 keep one
    // decimal, and larger ones are rounded up to a whole number, so 2.5 becomes 3 and 3.2 becomes
    // 4. 0.5 is no longer near enough to 1 for "None" and is rounded up to "1:1".
    struct Case {
        float ratio;
        const char16_t* text;
    } cases[] = {{1.0f, u"Data Reduction: None"},  {0.95f, u"Data Reduction: None"},
                 {1.5f, u"Data Reduction: 1.5:1"}, {2.0f, u"Data Reduction: 2.0:1"},
                 {3.2f, u"Data Reduction: 4:1"},   {2.5f, u"Data Reduction: 3:1"},
                 {0.5f, u"Data Reduction: 1:1"}};
    for (const auto& c : cases)
        EXPECT_EQ(vodid::toUtf8(CTRENDCtrl::DataReductionText(c.ratio).GetString()), vodid::toUtf8(c.text))
            << c.ratio;
}

TEST_F(ControlFixture, DataReductionFootnoteFollowsTheFlag) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    addPen(ctrl, u"Flow", RGB(255, 0, 0));
    CQCData* data = ctrl->GetGraph()->getSeriesSet()->getAt(0)->getData();
    // Four points stand in the pen and six are set as the source count, so the ratio is 6 / 4 =
    // 1.5.
    for (int i = 0; i < 4; ++i) {
        CQCDataPoint* p = QCGetGraphClassFactory()->createDataPoint();
        p->setValue(i);
        data->addPoint(p, i == 3);
    }
    data->setSourcePointCount(6);
    EXPECT_FLOAT_EQ(ctrl->GetDataReductionRatio(), 1.5f);
    // The timer message is sent directly, so the test does not wait for the timer. The footnote is
    // rebuilt in this handler: each change of the flag below is followed by a tick before the text
    // is checked.
    ctrl->SendMessage(WM_TIMER, kTRENDRightsTimer, 0);
    EXPECT_EQ(footnoteText(ctrl, u"Data Reduction"), CString(u"Data Reduction: 1.5:1"));
    ctrl->SetDataReduction(FALSE);
    ctrl->SendMessage(WM_TIMER, kTRENDRightsTimer, 0);
    EXPECT_EQ(footnoteText(ctrl, u"Data Reduction"), CString(u"<none>"));
    ctrl->SetDataReduction(TRUE);
    ctrl->SendMessage(WM_TIMER, kTRENDRightsTimer, 0);
    EXPECT_EQ(footnoteText(ctrl, u"Data Reduction"), CString(u"Data Reduction: 1.5:1"));
    // UseAsNormalCtl stops every timer from doing anything.
    ctrl->SetUseAsNormalCtl(TRUE);
    // In the earlier step, flag off plus a tick removed the footnote. Here the same two steps must
    // leave it standing, which shows that the tick did nothing.
    ctrl->SetDataReduction(FALSE);
    ctrl->SendMessage(WM_TIMER, kTRENDRightsTimer, 0);
    EXPECT_EQ(footnoteText(ctrl, u"Data Reduction"), CString(u"Data Reduction: 1.5:1"));
}

// ---- host interfaces and mode switch ------------------------------------------------------------------

TEST_F(ControlFixture, NoModeSwitchBeforeTheHostHandsItsObjectOver) {
    // Follows the mode switch through its order of calls: a change of the ambient mode before the
    // hand-over is ignored, the hand-over sets the host as initialised, and only a change reported
    // after that moves the server.
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    CTRENDServer* server = ctrl->GetServer();
    EXPECT_TRUE(server->isDesignMode()); // the reset's exchange at design time
    setUserMode(TRUE);
    EXPECT_TRUE(server->isDesignMode());
    EXPECT_FALSE(ctrl->IsHostInitialized());

    ASSERT_EQ(handOver(hostWithRights("* = granted\n")), S_OK);
    EXPECT_TRUE(ctrl->IsHostInitialized());
    // The mode is reported again because the earlier report was ignored; a container has to send
    // it after handing its object over.
    setUserMode(TRUE);
    EXPECT_FALSE(server->isDesignMode());
    EXPECT_FALSE(server->isRealtime()); // no server is reached yet: starting updates starts nothing

    addPen(ctrl, u"Flow", RGB(255, 0, 0));
    CQCDataPoint* p = QCGetGraphClassFactory()->createDataPoint();
    // One sample is enough to show below that the switch back to design mode empties the pens.
    ctrl->GetGraph()->getSeriesSet()->getAt(0)->getData()->addPoint(p, true);
    // The switch back blocks for at least kDesignSwitchWaitMs. The time is taken from the steady
    // clock, which setting the system time does not move.
    const auto start = std::chrono::steady_clock::now();
    setUserMode(FALSE);
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(CTRENDCtrl::kDesignSwitchWaitMs));
    EXPECT_TRUE(server->isDesignMode());
    // The pen itself is still in the set; only its samples are gone.
    EXPECT_EQ(ctrl->GetGraph()->getSeriesSet()->getAt(0)->getData()->getCount(), 0);
}

// Runs a control against a resource file with German strings. File and environment variable must
// be in place before the control exists, and are taken away only after it is gone.
class LanguageStore : public ControlFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        path_ = folder_.path() + "/resources.txt";
        // Each entry is language id, string id and text; 1031 is German. The stream is a temporary
        // that closes at the end of the statement, so the file is complete before anything can
        // read it.
        std::ofstream(path_) << "[Vodid]\n1031.32115 = Verbunden\n1031.32113 = Nein\n1031.32114 = Online\n"
                                "1031.32802 = Legende\n";
        ::setenv("VODID_RESOURCES", path_.c_str(), 1);
        ControlFixture::SetUp();
    }
    void TearDown() override {
        // The control goes first, while its resource path is still set.
        ControlFixture::TearDown();
        ::unsetenv("VODID_RESOURCES");
        // The settings belong to the process and not to the control, so without this the next test
        // would start in German.
        ResetLanguageSettings();
    }
    vodid::test::TempFolder folder_{"vodid-control-language"};
    std::string path_;
};

TEST_F(LanguageStore, ALanguageChangeRebuildsFootnotesAndLegend) {
    ASSERT_EQ(initNew(), S_OK);
    CComPtr<IZQControlLanguageChange> lang;
    object->QueryInterface(IID_IZQControlLanguageChange, reinterpret_cast<void**>(&lang.p));
    ASSERT_TRUE(lang);
    CComBSTR text(u"host text");
    // The call rebuilds texts that already exist: the footnotes and the legend were made in the
    // default language when the control was initialised.
    ASSERT_EQ(lang->ChangeLanguage(1031, 1031, 2, text), S_OK);
    // Label and state are two strings joined by " = ": 32115 gives "Verbunden" and 32113 gives
    // "Nein". The second footnote shares 32113, so both change together.
    EXPECT_EQ(footnoteText(ctrl, u"Connected"), CString(u"Verbunden = Nein"));
    EXPECT_EQ(footnoteText(ctrl, u"Online/Offline"), CString(u"Online = Nein"));
    EXPECT_EQ(ctrl->GetGraph()->getLegend()->getText(), CString(u"Legende"));
    const VodidLanguageSettings s = GetLanguageSettings();
    EXPECT_EQ(s.uiLanguage, 1031u);
    EXPECT_EQ(s.mlLocale, 1031);
    EXPECT_EQ(s.mlRole, 2);
    EXPECT_EQ(s.hostText, CString(u"host text"));
    // The next control constructed puts language 0 back for every control.
    {
        ControlHost second;
        ASSERT_TRUE(second.create());
        // String 32115 is "Verbunden" in the file, so reading "Connected" shows that the process
        // is back at language 0 and not that the entry was missing.
        EXPECT_EQ(LoadModuleString(32115), CString(u"Connected"));
        second.destroy();
    }
}

// ---- pens popup ---------------------------------------------------------------------------------------

namespace {

// The pens popup as the tests see it: counts what the control asks of it.
struct PopupLog {
    // Kept apart from the popup so that the counts survive when the control destroys the popup
    // object.
    int created = 0, shown = 0, closed = 0, hidden = 0, refreshed = 0;
    // -1 is neither TRUE nor FALSE, so a test can tell "EnableControls was not called" from either
    // answer.
    BOOL lastAddPen = -1, lastPenDef = -1;
};

// Does nothing on screen: it counts the calls and keeps a visible flag, which the control reads
// back through IsVisible() to decide whether to show or hide. The control owns the object through
// the unique_ptr it gets from the factory.
class TestPopup final : public IPensPopup {
public:
    explicit TestPopup(PopupLog& log) : m_log(log) { ++m_log.created; }
    void ShowPopup() override {
        ++m_log.shown;
        m_visible = true;
    }
    void ClosePopup() override {
        ++m_log.closed;
        m_visible = false;
    }
    void HidePopup() override {
        ++m_log.hidden;
        m_visible = false;
    }
    void RefreshPenBars() override { ++m_log.refreshed; }
    void EnableControls(BOOL addPen, BOOL penDef) override {
        m_log.lastAddPen = addPen;
        m_log.lastPenDef = penDef;
    }
    BOOL IsVisible() const override { return m_visible; }

private:
    PopupLog& m_log;
    bool m_visible = false;
};

// Replaces the factory for the pens popup by one that makes a TestPopup. The dialog table is
// shared by the process, so each test has to put it back.
class PopupFixture : public ControlFixture {
protected:
    void SetUp() override {
        // Installed before the base fixture creates the control, so that the first popup already
        // comes from here.
        ControlDialogs().createPensPopup = [this](CTRENDCtrl*) { return std::make_unique<TestPopup>(log); };
        ControlFixture::SetUp();
    }
    void TearDown() override {
        // The control is destroyed first, because its popup writes to this fixture's log and the
        // factory holds this fixture's address. After that the table returns to its defaults, so
        // no later test calls into a fixture that no longer exists.
        ControlFixture::TearDown();
        ControlDialogs() = VodidControlDialogs();
    }
    PopupLog log;
};

} // namespace

TEST_F(PopupFixture, AtDesignTimeTheFirstLoadShowsThePopupOnce) {
    // Initialising counts as the first load, and the site is in design mode by default, so no
    // explicit call is needed for the popup to appear.
    ASSERT_EQ(initNew(), S_OK);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.shown, 1);
    EXPECT_TRUE(ctrl->IsPensPopupVisible());
    EXPECT_EQ(log.lastAddPen, TRUE);
    // Loading again, or the host's hand-over, does not show it again.
    MemoryPropertyBag bag;
    CComPtr<IPersistPropertyBag> persist;
    object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
    ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
    // This is a real second load into the same control; the shown count below must stay at 1 all
    // the same.
    ASSERT_EQ(persist->Load(&bag, nullptr), S_OK);
    ASSERT_EQ(handOver(hostWithRights("* = granted\n")), S_OK);
    EXPECT_EQ(log.shown, 1);
}

TEST_F(PopupFixture, InRunModeWithoutRunConfTheVerbCreatesNothing) {
    // Run mode is set before initNew(), because the decision to show the popup is taken while the
    // control finishes its initialisation.
    site.userMode = TRUE;
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(handOver(hostWithRights("TC_RUNCONF = refused\n* = granted\n")), S_OK);
    EXPECT_EQ(log.created, 0); // run mode: the post-initialisation shows nothing
    ASSERT_EQ(activate(), S_OK);
    // Verb 2 is Quick Settings. A missing right is no error for the container: the verb answers
    // S_OK and creates nothing.
    EXPECT_EQ(object->DoVerb(2, nullptr, &site, 0, site.parent, &site.position), S_OK);
    EXPECT_EQ(log.created, 0);
    EXPECT_FALSE(ctrl->IsPensPopupVisible());
}

TEST_F(PopupFixture, SwitchingToRunModeWithoutAddPenClosesThePopup) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_TRUE(ctrl->IsPensPopupVisible());
    // The hand-over alone closes nothing; the right is looked at when the mode switches.
    ASSERT_EQ(handOver(hostWithRights("TC_ADDPEN = refused\n* = granted\n")), S_OK);
    setUserMode(TRUE);
    // The popup is closed here, while the periodic rights refresh only hides it. The log counts
    // the two apart.
    EXPECT_EQ(log.closed, 1);
    EXPECT_FALSE(ctrl->IsPensPopupVisible());
}

TEST_F(PopupFixture, TheRightsRefreshHidesThePopupAndSetsItsControls) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    CComPtr<vodid::host::CHostRights> rights;
    ASSERT_EQ(handOver(hostWithRights("TC_RUNCONF = refused\nTC_PENDEF = refused\n* = granted\n",
                                      std::addressof(rights))),
              S_OK);
    // One tick does two things: it hides the popup because TC_RUNCONF is refused, and it passes
    // the rights for adding and editing pens on to the popup's controls. TC_ADDPEN falls under "*"
    // and arrives as TRUE, TC_PENDEF as FALSE.
    ctrl->SendMessage(WM_TIMER, kTRENDRightsTimer, 0);
    EXPECT_EQ(log.hidden, 1);
    EXPECT_EQ(log.lastAddPen, TRUE);
    EXPECT_EQ(log.lastPenDef, FALSE);
    ctrl->TogglePensPopup(); // hidden: show again (design time asks TC_DESIGNCONF)
    EXPECT_TRUE(ctrl->IsPensPopupVisible());
    ctrl->TogglePensPopup();
    EXPECT_FALSE(ctrl->IsPensPopupVisible());
}

TEST_F(PopupFixture, RuntimeAddPenCancelledChangesNothing) {
    ASSERT_EQ(initNew(), S_OK);
    EXPECT_TRUE(static_cast<bool>(VodidControlDialogs().addPenAndChooseSource)); // the Pens page's step
    // The replacement step counts its calls and adds a pen only when add is set. It is captured by
    // reference, so the test switches between cancel and accept without installing it again.
    int asked = 0;
    bool add = false;
    ControlDialogs().addPenAndChooseSource = [&](CTRENDCtrl* c, bool* added) {
        ++asked;
        if (add) addPen(c, u"New", RGB(0, 255, 0));
        *added = add;
        return S_OK;
    };
    ctrl->SetModifiedFlag(FALSE);
    // The popup may have been refreshed while it was being shown, so only the difference counts.
    const int refreshes = log.refreshed;
    // A cancelled step returns S_OK as well; whether something changed is told by the added flag
    // alone. The control must then neither mark itself modified nor refresh the popup.
    EXPECT_EQ(ctrl->ShowRuntimePenDialog(), S_OK);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_EQ(ctrl->GetGraph()->getSeriesSet()->getCount(), 0);
    add = true;
    EXPECT_EQ(ctrl->ShowRuntimePenDialog(), S_OK);
    EXPECT_TRUE(ctrl->IsModified());
    // An accepted pen refreshes the bars exactly once, and the earlier cancelled call contributed
    // nothing to the count.
    EXPECT_EQ(log.refreshed, refreshes + 1);
    // Refused by AllowRuntimeConfig or the host: the step is not run.
    ctrl->SetAllowRuntimeConfig(FALSE);
    EXPECT_EQ(ctrl->ShowRuntimePenDialog(), E_ACCESSDENIED);
    // Still 2 from the two calls above: the refusal comes before the step is entered.
    EXPECT_EQ(asked, 2);
}

TEST_F(ControlFixture, DialogsTheModuleLacksAnswerNotImplemented) {
    // A module built without the pens popup.
    const VodidControlDialogs saved = ControlDialogs();
    ControlDialogs().createPensPopup = nullptr;
    // The destructor puts the dialog table back even when one of the ASSERTs below leaves the test
    // early. Otherwise the empty factory would stay in force for the tests that follow.
    struct Restore {
        const VodidControlDialogs& saved;
        ~Restore() { ControlDialogs() = saved; }
    } restore{saved};
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    EXPECT_EQ(object->DoVerb(2, nullptr, &site, 0, site.parent, &site.position), E_NOTIMPL); // Quick Settings
    // RefreshData runs the hidden panning and zooming dialog: a chart without pens fetches nothing.
    EXPECT_EQ(call(idOf(u"RefreshData"), {}), S_OK);
    CComVariant result;
    // Without a server the call itself succeeds and reports the outcome in its result, so a script
    // gets False and not a run-time error.
    EXPECT_EQ(call(idOf(u"ConnectToServer"), {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

// ---- persistence --------------------------------------------------------------------------------------

class Persistence : public ControlFixture {
protected:
    // The two TRUE arguments ask the control to clear its modified mark and to write every
    // property, including those at their default.
    HRESULT saveBag(MemoryPropertyBag& bag) {
        CComPtr<IPersistPropertyBag> persist;
        object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
        return persist->Save(&bag, TRUE, TRUE);
    }
    HRESULT loadBag(ControlHost& into, MemoryPropertyBag& bag) {
        CComPtr<IPersistPropertyBag> persist;
        into.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
        return persist->Load(&bag, nullptr);
    }
    // Saves into a memory stream and copies out what was written, so that tests can search, cut or
    // garble the bytes. The result of the save is returned unchanged.
    HRESULT saveStream(std::string& bytes) {
        CComPtr<IPersistStreamInit> persist;
        object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.p));
        CComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
        const HRESULT hr = persist->Save(stream, TRUE);
        // A seek by zero from the current position moves nothing and reports where the save
        // stopped, which is the number of bytes written. The second seek rewinds for the read.
        ULARGE_INTEGER end{};
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_CUR, &end);
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        bytes.resize(size_t(end.QuadPart));
        ULONG read = 0;
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
        return hr;
    }
    HRESULT loadStream(ControlHost& into, const std::string& bytes) {
        CComPtr<IPersistStreamInit> persist;
        into.object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.p));
        CComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
        ULONG written = 0;
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
        LARGE_INTEGER zero{};
        // Writing left the position at the end, and Load reads from the current position, so
        // without the rewind it would find nothing.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        return persist->Load(stream);
    }
    // The chart the persistence tests start from. Pens, caption, grid and server file all differ
    // from the defaults, so a load that did nothing cannot pass for a successful one.
    void chartWithPens() {
        ASSERT_EQ(initNew(), S_OK);
        addPen(ctrl, u"Flow", RGB(220, 0, 0));
        addPen(ctrl, u"Level", RGB(0, 110, 220));
        for (int p = 0; p < 2; ++p) {
            CQCData* data = ctrl->GetGraph()->getSeriesSet()->getAt(p)->getData();
            for (int i = 0; i < 5; ++i) {
                CQCDataPoint* point = QCGetGraphClassFactory()->createDataPoint();
                // Each pen gets the values 0, 3, 6, 9 and 12. They are there to be left out: a
                // save must not contain them.
                point->setValue(i * 3.0);
                data->addPoint(point, i == 4);
            }
        }
        ctrl->SetCaption(u"Feed water");
        ctrl->SetShowGrid(TRUE);
        ctrl->SetServerFileName(u"/plant/cfg/Servers.dat");
    }
};

TEST_F(Persistence, ABagRoundTripGivesTheSameTreeWithoutSamples) {
    chartWithPens();
    MemoryPropertyBag bag;
    ASSERT_EQ(saveBag(bag), S_OK);
    // The tree is spread over numbered entries TProp[0], TProp[1] and so on, one text line each,
    // in place of a single GRAPH_CONTENTS value.
    EXPECT_GT(bag.countStartingWith(u"TProp["), 3);
    EXPECT_EQ(bag.values.count(u"GRAPH_CONTENTS"), 0u);
    for (const auto& [name, value] : bag.values)
        if (name.rfind(u"TProp[", 0) == 0) {
            EXPECT_EQ(value.vt, VT_BSTR);
            EXPECT_EQ(std::u16string(value.bstrVal).find(u"DataPoints"), std::u16string::npos);
            // A line break inside an entry would split it in containers that store the bag as text
            // lines.
            EXPECT_EQ(std::u16string(value.bstrVal).find(u'\n'), std::u16string::npos);
        }

    ControlHost second;
    ASSERT_TRUE(second.create());
    ASSERT_EQ(loadBag(second, bag), S_OK);
    // The strongest check of the test: every node and pair must match, in order, not just the few
    // properties looked at by name.
    EXPECT_EQ(treeOf(second.ctrl), treeOf(ctrl));
    EXPECT_EQ(second.ctrl->GetServerFileName(), CString(u"/plant/cfg/Servers.dat"));
    ASSERT_EQ(second.ctrl->GetGraph()->getSeriesSet()->getCount(), 2);
    // The pens came back empty: at design time each gets ten sample points between 0 and 100, spread
    // over the pen's window up to the chart's start date, so that they are drawn.
    const CQCDateTime end = second.ctrl->GetGraph()->getStartDate();
    for (int p = 0; p < 2; ++p) {
        CQCSeries* pen = second.ctrl->GetGraph()->getSeriesSet()->getAt(p);
        CQCData* data = pen->getData();
        // The pen's window reaches back from the chart's start date by one full duration, so begin
        // lies before end although end is called the start date.
        const CQCDateTime begin = CQCDateTime::subtractScaled(end, pen->getDuration(), 1.0);
        ASSERT_EQ(data->getCount(), 10);
        for (int i = 0; i < 10; ++i) {
            EXPECT_GE(data->getPoint(i)->getValue(), 0.0);
            EXPECT_LT(data->getPoint(i)->getValue(), 100.0);
            EXPECT_EQ(data->getPoint(i)->getIdentifier(), i + 1);
            // Both ends of the window are allowed. The condition is written with "less than" only,
            // so a date equal to begin or end passes.
            EXPECT_FALSE(data->getPoint(i)->getDate() < begin || end < data->getPoint(i)->getDate());
            if (i > 0) {
                EXPECT_LT(data->getPoint(i - 1)->getDate(), data->getPoint(i)->getDate());
            }
        }
        // The last of the ten points lies exactly on the end of the window, and the ones before it
        // rise strictly towards it.
        EXPECT_EQ(data->getPoint(9)->getDate(), end);
    }
    second.destroy();
}

TEST_F(Persistence, AStreamCarriesOneCountedBlobAndLoadsTheSameTree) {
    chartWithPens();
    std::string bytes;
    ASSERT_EQ(saveStream(bytes), S_OK);
    EXPECT_EQ(bytes.find("TProp"), std::string::npos);
    // The stream holds UTF-16, so the 14 characters of GRAPH_CONTENTS take 28 bytes. The length is
    // given because the string constructor would otherwise stop at the first zero byte.
    const std::string contents("G\0R\0A\0P\0H\0_\0C\0O\0N\0T\0E\0N\0T\0S\0", 28);
    // The tree's root name appears once: one blob.
    const size_t first = bytes.find(contents);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find(contents, first + 1), std::string::npos);
    // The same form for DataPoints: 10 characters, 20 bytes. Its absence shows that the samples
    // stayed out of the stream as they stay out of the bag.
    EXPECT_EQ(bytes.find(std::string("D\0a\0t\0a\0P\0o\0i\0n\0t\0s\0", 20)), std::string::npos);

    ControlHost second;
    ASSERT_TRUE(second.create());
    ASSERT_EQ(loadStream(second, bytes), S_OK);
    EXPECT_EQ(treeOf(second.ctrl), treeOf(ctrl));
    second.destroy();
}

TEST_F(Persistence, ASavedChartWithoutPensFillsNoSamples) {
    ASSERT_EQ(initNew(), S_OK);
    MemoryPropertyBag bag;
    ASSERT_EQ(saveBag(bag), S_OK);
    ControlHost second;
    ASSERT_TRUE(second.create());
    ASSERT_EQ(loadBag(second, bag), S_OK);
    // The sample fill at design time works on the pens it finds; it must not create one to have
    // something to fill.
    EXPECT_EQ(second.ctrl->GetGraph()->getSeriesSet()->getCount(), 0);
    second.destroy();
}

TEST_F(Persistence, BadInputFailsAndKeepsTheDefaults) {
    chartWithPens();
    MemoryPropertyBag good;
    ASSERT_EQ(saveBag(good), S_OK);
    std::string bytes;
    ASSERT_EQ(saveStream(bytes), S_OK);

    // The saved chart has two pens and a caption, so a load that applied part of its input before
    // failing would show here. A failed load must leave the control as initialised, not half
    // changed.
    auto expectDefaults = [](ControlHost& c) {
        EXPECT_EQ(c.ctrl->GetGraph()->getSeriesSet()->getCount(), 0);
        EXPECT_TRUE(c.ctrl->GetGraph()->getCaption(true).IsEmpty());
        EXPECT_EQ(c.ctrl->GetGraph()->getGrid().getRowCount(), 5);
    };

    // Lines 0 and 2 without line 1: only line 0 is read, which is no whole tree.
    {
        // Works on a copy of the good bag, and each case below loads into a control of its own, so
        // no case sees the damage or the state of another.
        MemoryPropertyBag gap = good;
        gap.values.erase(u"TProp[1]");
        ControlHost c;
        ASSERT_TRUE(c.create());
        EXPECT_TRUE(FAILED(loadBag(c, gap)));
        expectDefaults(c);
        c.destroy();
    }
    // A line that is not the object stream's.
    {
        MemoryPropertyBag bad = good;
        // Replaces the first line and keeps the rest, so the reader has to reject it at the root
        // of the tree.
        bad.values[u"TProp[0]"] = CComVariant(u"GRAPH_CONTENTS,x,y");
        ControlHost c;
        ASSERT_TRUE(c.create());
        EXPECT_TRUE(FAILED(loadBag(c, bad)));
        expectDefaults(c);
        c.destroy();
    }
    // A stream cut short at several places, and one with its bytes garbled.
    for (size_t cut : {size_t(3), bytes.size() / 3, bytes.size() / 2, bytes.size() - 5}) {
        ControlHost c;
        ASSERT_TRUE(c.create());
        EXPECT_TRUE(FAILED(loadStream(c, bytes.substr(0, cut)))) << cut;
        expectDefaults(c);
        c.destroy();
    }
    {
        std::string garbled = bytes;
        // From the middle on, every seventh byte becomes 0xFF. That can hit structure or just
        // text, so the load may fail or succeed; what is required is that it returns, and that a
        // failure leaves the defaults.
        for (size_t i = garbled.size() / 2; i < garbled.size(); i += 7)
            garbled[i] = char(0xFF);
        ControlHost c;
        ASSERT_TRUE(c.create());
        const HRESULT hr = loadStream(c, garbled);
        if (FAILED(hr)) expectDefaults(c);
        c.destroy();
    }
    // A blob whose count claims more bytes than follow.
    {
        std::string big = bytes;
        // Finds the start of the tree by the first five letters of its root name, ten bytes in
        // UTF-16.
        const size_t at = big.find(std::string("G\0R\0A\0P\0H\0", 10));
        ASSERT_NE(at, std::string::npos);
        // The blob's count sits before the tree: make every plausible count field huge.
        for (size_t i = 0; i + 4 <= at; ++i) {
            // Four bytes are read at every offset, since the position of the count is not known;
            // memcpy allows that at unaligned addresses. A value above 16 and no larger than the
            // whole stream could be a count, and is replaced by one just below 2 GB.
            uint32_t v = 0;
            std::memcpy(&v, big.data() + i, 4);
            if (v > 16 && v <= big.size()) {
                const uint32_t huge = 0x7FFFFFF0;
                std::memcpy(big.data() + i, &huge, 4);
            }
        }
        ControlHost c;
        ASSERT_TRUE(c.create());
        EXPECT_TRUE(FAILED(loadStream(c, big)));
        expectDefaults(c);
        c.destroy();
    }
}

TEST_F(Persistence, ATreeTheStreamCannotReadBackFailsTheSave) {
    ASSERT_EQ(initNew(), S_OK);
    // A caption longer than one text line of the object stream.
    ctrl->SetCaption(CString(std::u16string(1500, u'x').c_str()));
    MemoryPropertyBag bag;
    // The save tests its own output before it hands anything over: it fails, and the bag has
    // received no line at all. A partly written bag would replace a good one with something that
    // cannot be loaded.
    EXPECT_TRUE(FAILED(saveBag(bag)));
    EXPECT_EQ(bag.countStartingWith(u"TProp["), 0);
}

// ---- drawing ------------------------------------------------------------------------------------------

TEST_F(ControlFixture, TheDefaultControlDrawsItsChart) {
    // The application object has to exist before the first window is drawn.
    vodid::gdi::ensureGuiApp();
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    ASSERT_TRUE(ctrl->GetSafeHwnd());
    // Forces the pending paint, and processEvents() then lets the platform deliver what is still
    // queued; only after both does the window's image hold the finished chart.
    ctrl->UpdateWindow();
    QCoreApplication::processEvents();
    const QImage image = saveWindowPng(host.GetSafeHwnd(), "default_control");
    ASSERT_FALSE(image.isNull());
    // Black chart under a white border line; the status footnotes in the text colour below the plot
    // (the grid is off by default).
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 3), QColor(0, 0, 0));
    int white = 0, silver = 0;
    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 600; ++x) {
            const QColor c = image.pixelColor(x, y);
            // A comparison adds 1 when it holds. Silver is counted only in rows 421 to 449, below
            // the plot, so text elsewhere in the same colour does not count as a footnote.
            white += c == QColor(255, 255, 255);
            silver += y > 420 && c == QColor(0xC0, 0xC0, 0xC0);
        }
    EXPECT_GT(white, 500);
    EXPECT_GT(silver, 20);
}

// ---- events, keys, methods, dialogs ----------------------------------------------------------------------

TEST_F(ControlFixture, CursorValuesReachTheHostAsCursorDataChanged) {
    ASSERT_EQ(initNew(), S_OK);
    // Follows one reference through the event. The new object carries the graph's reference, the
    // test adds its own, the sink keeps one in the event's argument, and NotifyCursorDataChanged()
    // gives up the graph's.
    auto* values = new CCursorValues();
    values->AddValue(42.0, 0.0, u"Flow", 192);
    values->ExternalAddRef(); // the test's own look after the control let go of the graph's
    ctrl->NotifyCursorDataChanged(values);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].dispid, 1);
    ASSERT_EQ(sink.events[0].args.size(), 1u);
    EXPECT_EQ(sink.events[0].args[0].vt, VT_DISPATCH);
    // With FALSE the interface pointer is returned without an added reference, so the comparison
    // does not disturb the count checked below.
    EXPECT_EQ(sink.events[0].args[0].pdispVal, values->GetIDispatch(FALSE));
    sink.events.clear();                           // drops the sink's reference
    // The one left is the test's own. A count of 2 would mean that the control kept the graph's
    // reference, and the object would leak with every cursor move.
    EXPECT_EQ(values->GetAutomationRefCount(), 1); // the control released the graph's reference
    // Drops the last reference and with it the object, so values must not be used after this.
    values->ExternalRelease();
}

TEST_F(ControlFixture, ArrowKeysGoToTheChartBeforeTheHostsDialog) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    // TRUE means that the control has used the key, so a container's dialog does not move the
    // focus with it.
    for (WPARAM key : {WPARAM(VK_LEFT), WPARAM(VK_UP), WPARAM(VK_RIGHT), WPARAM(VK_DOWN)}) {
        MSG msg{ctrl->GetSafeHwnd(), WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(ctrl->PreTranslateMessage(&msg)) << key;
    }
    MSG tab{ctrl->GetSafeHwnd(), WM_KEYDOWN, WPARAM(VK_TAB), 0, 0, {0, 0}};
    // Tab is left alone, so the user can still leave the chart by keyboard.
    EXPECT_FALSE(ctrl->PreTranslateMessage(&tab));
}

TEST_F(ControlFixture, SaveLoadAndPrintWithoutDialogRaiseOnFailure) {
    ASSERT_EQ(initNew(), S_OK);
    vodid::test::TempFolder folder("vodid-control-chart");
    const std::u16string good = vodid::fromUtf8(folder.path() + "/chart.qct");
    const std::u16string bad = vodid::fromUtf8(folder.path() + "/missing/folder/chart.qct");
    ctrl->SetCaption(u"Saved");
    EXCEPINFO ei{};
    // The second argument FALSE suppresses the file dialog, so the given path is used as it
    // stands.
    EXPECT_EQ(call(idOf(u"Save"), {CComVariant(good.c_str()), CComVariant(false)}), S_OK);
    // The folder does not exist. Without a dialog there is nobody to tell, so the failure is
    // raised to the caller as an automation exception.
    EXPECT_EQ(call(idOf(u"Save"), {CComVariant(bad.c_str()), CComVariant(false)}, nullptr, &ei),
              DISP_E_EXCEPTION);
    vodid::com::clear_excepinfo(&ei);
    // Changes the caption after saving, so that reading "Saved" below can only come from the
    // loaded file.
    ctrl->SetCaption(u"Changed");
    EXPECT_EQ(call(idOf(u"Load"), {CComVariant(good.c_str()), CComVariant(false)}), S_OK);
    EXPECT_EQ(ctrl->GetGraph()->getCaption(true), CString(u"Saved"));
    EXPECT_EQ(call(idOf(u"Load"), {CComVariant(bad.c_str()), CComVariant(false)}, nullptr, &ei),
              DISP_E_EXCEPTION);
    vodid::com::clear_excepinfo(&ei);
}

TEST_F(ControlFixture, TheUpdateTickMovesTheChartToNow) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    // A date far in the past makes the effect of one tick plain; the check reads only the year and
    // relies on the machine's clock being set.
    ctrl->GetGraph()->setStartDate(CQCDateTime(2001, 1, 1, 0, 0, 0, 0));
    ctrl->SendMessage(WM_TIMER, kTRENDUpdateTimer, 0);
    EXPECT_GE(ctrl->GetGraph()->getStartDate().getDate().getYear(), 2024);
}

TEST_F(ControlFixture, TheAboutBoxIsTemplateTwo) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    UINT shown = 0;
    CString caption;
    // The hook answers in place of a user. Without it the modal dialog would wait for input and
    // the call would not return.
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        shown = r.templateId;
        if (r.dialog) {
            r.dialog->GetWindowText(caption);
            saveWindowPng(r.dialog->GetSafeHwnd(), "about_box");
        }
        return IDOK;
    });
    EXPECT_EQ(call(DISPID_ABOUTBOX), S_OK);
    // The template number is kept from the request itself, so this also shows that the dialog was
    // opened at all: shown started at 0.
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(caption, CString(u"About VODID Control"));
}

TEST_F(PopupFixture, ThePropertyFrameClosesThePopupAndOpensInTheUILanguage) {
    // The frame's font page reads the control's type information from the registered library.
    ScopedRegistry registry("vodid-control-frame");
    ASSERT_TRUE(registry.ok());
    // Registers into the scoped registry above, which must therefore be set up first.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    ASSERT_TRUE(ctrl->IsPensPopupVisible());
    // Sets a language other than 0, so the frame's locale can be traced to this setting.
    SetLanguageSettings(1033, 0, 0, CString());
    // pages and fontProperties start at -1, so a hook that did not run or a page without a window
    // fails the checks instead of passing as zero.
    int frames = 0, pages = -1, fontProperties = -1;
    LCID lcid = 0;
    CString caption;
    std::vector<CString> titles;
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        // The hook sees every modal dialog; only the property frame is examined, and anything else
        // is cancelled uncounted.
        if (auto* frame = dynamic_cast<vodid::ui::PropertyFrame*>(r.dialog)) {
            ++frames;
            lcid = frame->GetLocaleID();
            frame->GetWindowText(caption);
            pages = frame->GetPageCount();
            for (int i = 0; i < pages; ++i)
                titles.push_back(frame->GetPageTitle(i));
            // The font page is made the active one before its window is asked for and its list
            // read.
            frame->SetActivePage(pages - 1);
            if (HWND page = frame->GetPageWindow(pages - 1)) {
                HWND list = GetDlgItem(page, 1001); // the stock font page's property list
                fontProperties = int(SendMessage(list, CB_GETCOUNT, 0, 0));
            }
            saveWindowPng(frame->GetSafeHwnd(), "property_frame");
        }
        return IDCANCEL;
    });
    EXPECT_EQ(call(idOf(u"ShowProperties")), S_OK);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(lcid, 1033u);
    EXPECT_EQ(caption, CString(u"VODID Control Properties"));
    // The Graph page, the Pens page and the stock font page.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(titles, (std::vector<CString>{u"Graph", u"Pens", u"Font"}));
    EXPECT_EQ(fontProperties, 2); // CaptionFont and TextFont
    EXPECT_FALSE(ctrl->IsPensPopupVisible());
    // The language is shared by the process, so it is put back for the tests that follow.
    ResetLanguageSettings();
}

TEST_F(PopupFixture, RefreshRebuildsThePenBarsThenRepaints) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    // Initialising has already shown the popup and may have refreshed it, so the test compares
    // with the count from before the call.
    const int before = log.refreshed;
    EXPECT_EQ(call(DISPID_REFRESH), S_OK);
    EXPECT_EQ(log.refreshed, before + 1);
}

TEST_F(ControlFixture, TheModuleRetriesRetryLaterCallsAtOnceWithoutLimit) {
    // The module's start (its first entry made this control) replaced the thread's message filter.
    IMessageFilter* filter = vodid::com::current_message_filter();
    ASSERT_NE(filter, nullptr);
    // For a call rejected with "retry later", COM takes a return of 0 to 99 as "try again at once"
    // and -1 as "give up". Ten minutes already waited still gives 0, so there is no time limit.
    EXPECT_EQ(filter->RetryRejectedCall(nullptr, 10u * 60u * 1000u, SERVERCALL_RETRYLATER), 0u);
    // A call that was rejected outright is cancelled immediately, even though no time has passed.
    EXPECT_EQ(filter->RetryRejectedCall(nullptr, 0, SERVERCALL_REJECTED), static_cast<DWORD>(-1));
    // The getter returned a counted reference, which is given back here.
    filter->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE); // a control lives
}

TEST_F(ControlFixture, TheControlsVerbsAreNamedFromItsStringTable) {
    ASSERT_EQ(initNew(), S_OK);
    const auto verbs = ctrl->GetVerbs();
    ASSERT_EQ(verbs.size(), 3u);
    EXPECT_EQ(verbs[0].second, CString(u"Edit"));
    EXPECT_EQ(verbs[1].second, CString(u"Properties"));
    EXPECT_EQ(verbs[2].second, CString(u"Quick Settings"));
    // The number is what a container passes to DoVerb(); the name is only what its menu shows.
    EXPECT_EQ(verbs[2].first, 2);
}

TEST_F(ControlFixture, MetafileDrawingIsUnclippedAndThenClippedAgain) {
    ASSERT_EQ(initNew(), S_OK);
    ASSERT_EQ(activate(), S_OK);
    CMetaFileDC meta;
    ASSERT_TRUE(meta.Create());
    ctrl->OnDrawMetafile(&meta, CRect(0, 0, 300, 200));
    // Clipping is switched off for the recording only. If it stayed off, the next normal paint
    // could draw outside the control's area.
    EXPECT_TRUE(ctrl->GetGraph()->getClipping());
    // Close() ends the recording and passes the handle to the test, which deletes it at the end.
    HMETAFILE recorded = meta.Close();
    ASSERT_NE(recorded, nullptr);
    // Played back, the recording shows the black chart.
    CDC target;
    target.CreateCompatibleDC(nullptr);
    CDC screen;
    // The bitmap is made compatible with a screen DC, because a fresh memory DC holds a monochrome
    // bitmap and one made compatible with it would have no colours.
    screen.Attach(vodid::gdi::createScreenInfoDC());
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, 300, 200);
    CBitmap* old = target.SelectObject(&bitmap);
    // The magenta ground appears nowhere in the chart's defaults at this point, so a black pixel
    // afterwards must have been drawn by the playback and not left over from an empty bitmap.
    target.FillSolidRect(0, 0, 300, 200, RGB(255, 0, 255));
    PlayMetaFile(target.GetSafeHdc(), recorded);
    const QImage image = vodid::gdi::imageOf(target);
    EXPECT_EQ(image.pixelColor(150, 80), QColor(0, 0, 0));
    // The bitmap has to be out of the DC before either is destroyed.
    target.SelectObject(old);
    DeleteMetaFile(recorded);
}

TEST_F(ControlFixture, TheConfigurationDatabaseLiesBesideTheServerFile) {
    ASSERT_EQ(initNew(), S_OK);
    vodid::test::TempFolder folder("vodid-control-config");
    ASSERT_TRUE(folder.ok());
    const std::string db = folder.path() + "/TSConfig.mdb";
    // The database path is derived from this one: same folder, fixed file name TSConfig.mdb.
    // Servers.dat itself is not created, so its existence plays no part.
    ctrl->SetServerFileName(vodid::fromUtf8(folder.path() + "/Servers.dat").c_str());
    EXPECT_FALSE(ctrl->IsModified());
    CComBSTR path;
    // exists and newer start with the opposite of the expected answers, so the checks fail if the
    // function leaves them unset.
    BOOL exists = TRUE;
    FILETIME time{};
    BOOL newer = FALSE;
    ctrl->FindConfigDatabase(&path.m_str, &exists, &time, &newer);
    EXPECT_EQ(std::u16string(path.m_str), vodid::fromUtf8(db));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(newer); // missing: newer, time left as it was
    EXPECT_EQ(time.dwHighDateTime, 0u);
    // The graph learns the path only once the file exists; a missing database leaves its entry
    // empty.
    EXPECT_TRUE(ctrl->GetGraph()->getCurrentGTSFile().IsEmpty());

    std::ofstream(db) << "db";
    // The call writes a raw BSTR over the member, so the old string is freed first or it would
    // leak.
    path.Empty();
    ctrl->FindConfigDatabase(&path.m_str, &exists, &time, &newer);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(newer);
    // time works in both directions: it brings in the time the caller last saw, here still zero,
    // and returns the file's. The third call passes that time back in and so finds nothing newer.
    EXPECT_NE(time.dwHighDateTime, 0u);
    EXPECT_EQ(ctrl->GetGraph()->getCurrentGTSFile(), CString(vodid::fromUtf8(db).c_str()));
    path.Empty();
    ctrl->FindConfigDatabase(&path.m_str, &exists, &time, &newer);
    EXPECT_FALSE(newer); // the same file again
}
