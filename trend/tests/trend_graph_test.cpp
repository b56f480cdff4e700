// The trend graph on its own: settings and their persistence, the value-scale conversion, zoom and
// restore, the update tick, the cursor values and the pen statistics table.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/y_axis.h"
#include "trend/cursor_value.h"
#include "trend/tooltip_config.h"
#include "trend/trend_windows_handler.h"
#include "trend_fixture.h"

#include <cmath>

using namespace trend_test;

namespace {

// Exercises a trend graph through its public methods, on the chart that the fixture lays out in
// memory. Settings go out to a property node and come back into a second graph, while the display
// type, zoom and update tick tests read the outcome off the pens and their axes. The cursor tests
// depend on an order: show the cursor, draw so that the subgroups get positions, place the cursor,
// then collect the values, because the lookup works from the last drawing. The helpers at the top
// turn the state of the graph into plain values that can be compared.
struct Flags {
    bool saveRuntimeConfig, allowCopy, allowPauseResume, allowPrint, allowRefresh, allowStats, allowZoom,
        dataReduction;
};

// The braces fill Flags by position, so the getters must stay in the order of its fields. All of
// them are bool, and a swapped pair would still compile.
Flags flagsOf(CQCTRENDGraph& g) {
    return {g.getSaveRuntimeConfig(), g.getAllowCopy(),  g.getAllowPauseResume(), g.getAllowPrint(),
            g.getAllowRefresh(),      g.getAllowStats(), g.getAllowZoom(),        g.getDataReduction()};
}

// A mixed set gives false for either value. Expecting allFlags(f, false) to be true is therefore
// stricter than expecting allFlags(f, true) to be false.
bool allFlags(const Flags& f, bool value) {
    return f.saveRuntimeConfig == value && f.allowCopy == value && f.allowPauseResume == value &&
           f.allowPrint == value && f.allowRefresh == value && f.allowStats == value &&
           f.allowZoom == value && f.dataReduction == value;
}

// The names of the node's pairs, in order.
std::vector<CString> pairNames(CQCPropertyNode* node) {
    std::vector<CString> names;
    for (int i = 0; i < node->getPairCount(); ++i)
        names.push_back(node->getPair(i)->getName());
    return names;
}

// A pen whose value axis keeps fixed limits.
CQCYAxis* fixedAxis(CSeries* pen, double min, double max, double major, double minor) {
    CQCYAxis* axis = pen->getYAxis();
    // The conversion on a change of display type leaves automatic axes alone, so an axis has to be
    // taken off automatic before its limits take part in it.
    axis->setAutoInterval(false);
    axis->setMinValue(min);
    axis->setMaxValue(max);
    axis->setMajorInterval(major);
    axis->setMinorInterval(minor);
    return axis;
}

// The values of the cursor, one per pen: (value, date, name, quality).
struct Seen {
    double value;
    DATE date;
    CString name;
    short quality;
};

// Copies the collection into plain structs, so a test has no reference to give back. A null
// collection, which is what a hidden cursor yields, becomes an empty vector.
std::vector<Seen> cursorValues(CQCTRENDGraph& graph) {
    std::vector<Seen> seen;
    CCursorValues* values = graph.buildCursorValues();
    if (!values) return seen;
    for (int i = 0; i < values->GetCountValue(); ++i) {
        CCursorValue* v = values->GetAt(i);
        seen.push_back({v->GetValue(), v->GetDate(), v->GetSeriesNameText(), v->GetPointQuality()});
    }
    // Gives back the reference obtained from buildCursorValues. It comes after the loop because
    // the entries are read through the collection.
    values->InternalRelease();
    return seen;
}

// The pixel position along the time axis, x on a horizontal chart and y otherwise. This is the
// same coordinate that placeCursorAt takes and cursorCoordinate returns, and it has a meaning once
// a drawing has placed the subgroup.
LONG along(CQCTRENDGraph& graph, CQCSubgroup* s) {
    return graph.isHorizontal() ? s->getPosition().x : s->getPosition().y;
}

} // namespace

TEST(TrendGraph, DefaultsAndANodeWithoutTrendKeysKeepsThem) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    EXPECT_EQ(g.getUpdateRateType(), TRENDUSE_PERCENTAGE_OF_DURATION);
    EXPECT_EQ(g.getDisplayType(), TRENDNORMAL);
    EXPECT_EQ(g.getLeadingEdgeRule(), TRENDHORIZONTAL_LINE);
    EXPECT_TRUE(allFlags(flagsOf(g), true));
    EXPECT_EQ(g.getTooltipConfig().getMask(), 2083);
    EXPECT_EQ(g.getVodidServer().getUpdateRate(), 5);
    EXPECT_EQ(g.getVodidServer().getGraph(), &g);
    EXPECT_NE(dynamic_cast<CQCTRENDWindowsHandler*>(g.getWindowsHandler()), nullptr);

    CQCPropertyNode node(CString(u"Graph"));
    // The caption proves that the node really was read, so the unchanged trend settings are not
    // just the result of a read that did nothing.
    node.addPair(new CQCPropertyValuePair(CString(u"Caption"), CString(u"Boiler")));
    g.readProperties(&node);
    // These are the defaults from above as bare numbers, which ties the named constants to 1, 0
    // and 2. Trees store the numbers, so renumbering a constant would change what a saved tree
    // means.
    EXPECT_EQ(g.getUpdateRateType(), 1);
    EXPECT_EQ(g.getDisplayType(), 0);
    EXPECT_EQ(g.getLeadingEdgeRule(), 2);
    EXPECT_TRUE(allFlags(flagsOf(g), true));
    EXPECT_EQ(g.getCaption(true), CString(u"Boiler"));
}

TEST(TrendGraph, TrendKeysAreWrittenFirstInOrderAndReadBackUnchanged) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    // A key lost in writing or reading would show up in the second graph as its default, for
    // example update rate type 1, leading edge rule 2, server update rate 5 or a flag that is
    // true. The values set here differ from those.
    g.setUpdateRateType(0);
    g.setLeadingEdgeRule(TRENDLEAVE_GAP);
    g.setCurrentGTSFile(u"/srv/plant/TSConfig.mdb");
    g.setSaveRuntimeConfig(false);
    g.setAllowCopy(false);
    g.setAllowPauseResume(false);
    g.setAllowPrint(false);
    g.setAllowRefresh(false);
    g.setAllowStats(false);
    g.setAllowZoom(false);
    g.setDataReduction(false);
    g.setSliderUTC(true);
    g.getTooltipConfig().setMask(1 | 64);
    g.getVodidServer().setClusterName(u"North");
    g.getVodidServer().setUpdateRate(250);
    g.setDisplayType(TRENDLN);

    CQCPropertyNode node(CString(u"Graph"));
    g.writeProperties(&node);
    const std::vector<CString> expected = {
        u"DisplayType", u"LeadingEdgeRule",  u"UpdateRateType", u"CurrentGTSFile", u"SaveRuntimeConfig",
        u"AllowCopy",   u"AllowPauseResume", u"AllowPrint",     u"AllowRefresh",   u"AllowStats",
        u"AllowZoom",   u"SliderUTC",        u"DataReduction"};
    const std::vector<CString> names = pairNames(&node);
    ASSERT_GE(names.size(), expected.size());
    // Compares just the leading 13 names, as other pairs may follow them. The size check before it
    // keeps begin() + 13 within the vector, and the number has to grow along with the expected
    // list.
    EXPECT_EQ(std::vector<CString>(names.begin(), names.begin() + 13), expected);
    ASSERT_GE(node.getChildCount(), 2);
    EXPECT_EQ(node.getChild(0)->getName(), CString(u"TooltipConfiguration"));
    EXPECT_EQ(node.getChild(1)->getName(), CString(u"VodidServerInfo"));
    EXPECT_EQ(pairNames(node.getChild(1)), (std::vector<CString>{u"ClusterName", u"UpdateRate"}));

    TrendChart second;
    CQCTRENDGraph& h = *second.graph;
    h.readProperties(&node);
    EXPECT_EQ(h.getUpdateRateType(), 0);
    EXPECT_EQ(h.getDisplayType(), TRENDLN);
    EXPECT_EQ(h.getLeadingEdgeRule(), TRENDLEAVE_GAP);
    EXPECT_EQ(h.getCurrentGTSFile(), CString(u"/srv/plant/TSConfig.mdb"));
    EXPECT_TRUE(allFlags(flagsOf(h), false));
    EXPECT_TRUE(h.getSliderUTC());
    EXPECT_EQ(h.getTooltipConfig().getMask(), 65);
    EXPECT_EQ(h.getVodidServer().getClusterName(), CString(u"North"));
    EXPECT_EQ(h.getVodidServer().getUpdateRate(), 250);

    // Written again, the server link's node is what was read.
    CQCPropertyNode again(CString(u"Graph"));
    h.writeProperties(&again);
    EXPECT_EQ(again.findChild(u"VodidServerInfo")->toText(), node.findChild(u"VodidServerInfo")->toText());
}

TEST(TrendGraph, KeysAreParsedAsTextNumbersCutTo16BitsAndBooleansAsTrueOrMinusOne) {
    struct Case {
        const char16_t* key;
        const char16_t* text;
    };
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CQCPropertyNode node(CString(u"Graph"));
    // 65537 is 0x10001, so keeping the low 16 bits leaves 1, which is a different value from the
    // default rule of 2.
    node.addPair(new CQCPropertyValuePair(CString(u"LeadingEdgeRule"), CString(u"65537")));
    node.addPair(new CQCPropertyValuePair(CString(u"UpdateRateType"), CString(u"0")));
    node.addPair(new CQCPropertyValuePair(CString(u"AllowCopy"), CString(u"true")));
    node.addPair(new CQCPropertyValuePair(CString(u"AllowPrint"), CString(u"-1")));
    // The flags start out true, and this text, being neither accepted word, turns one off. That
    // also makes the two checks before it meaningful: "true" in lower case and "-1" must have been
    // recognised, or those flags would have become false as well.
    node.addPair(new CQCPropertyValuePair(CString(u"AllowZoom"), CString(u"1")));
    node.addPair(new CQCPropertyValuePair(CString(u"AllowStats"), CString(u"")));
    node.addPair(new CQCPropertyValuePair(CString(u"SaveRuntimeConfig"), CString(u"FALSE")));
    g.readProperties(&node);
    EXPECT_EQ(g.getLeadingEdgeRule(), 1);
    EXPECT_EQ(g.getUpdateRateType(), 0);
    EXPECT_TRUE(g.getAllowCopy());
    EXPECT_TRUE(g.getAllowPrint());
    EXPECT_FALSE(g.getAllowZoom()); // only "TRUE" and "-1" are true
    EXPECT_TRUE(g.getAllowStats()); // empty: unchanged
    EXPECT_FALSE(g.getSaveRuntimeConfig());
}

TEST(TrendGraph, ALogarithmicDisplayTypeConvertsFixedAxisLimitsOncePerChange) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CSeries* fixed = addPen(g, u"Fixed", {1, 2});
    CSeries* automatic = addPen(g, u"Automatic", {1, 2});
    // Chosen to give round logarithms: log10 of 1, 1000 and 10 is 0, 3 and 1. The negative minor
    // interval has no logarithm and covers the lower bound.
    CQCYAxis* axis = fixedAxis(fixed, 1, 1000, 10, -5);
    CQCYAxis* autoAxis = automatic->getYAxis();
    autoAxis->setAutoInterval(true);
    // The same maximum as on the fixed axis. It is expected to stay at 1000 where the other
    // becomes 3, which shows that automatic axes are passed over.
    autoAxis->setMaxValue(1000);

    g.setDisplayType(TRENDLOG10);
    EXPECT_DOUBLE_EQ(axis->getMinValue(), 0);
    EXPECT_DOUBLE_EQ(axis->getMaxValue(), 3);
    EXPECT_DOUBLE_EQ(axis->getMajorInterval(), 1);
    EXPECT_DOUBLE_EQ(axis->getMinorInterval(), 0); // 0 and below become 0
    EXPECT_DOUBLE_EQ(autoAxis->getMaxValue(), 1000);

    // The same type again converts nothing (a second pass would take log10 of 3).
    g.setDisplayType(TRENDLOG10);
    EXPECT_DOUBLE_EQ(axis->getMaxValue(), 3);
    // Back to linear: the converted limits stay.
    g.setDisplayType(TRENDNORMAL);
    EXPECT_DOUBLE_EQ(axis->getMaxValue(), 3);
    // A change to the natural logarithm converts what is there.
    fixedAxis(fixed, 1, std::exp(2.0), std::exp(1.0), 1);
    g.setDisplayType(TRENDLN);
    EXPECT_NEAR(axis->getMaxValue(), 2, 1e-12);
    EXPECT_NEAR(axis->getMajorInterval(), 1, 1e-12);

    // Read from a tree, the type converts the pens already present, once.
    CQCPropertyNode node(CString(u"Graph"));
    node.addPair(new CQCPropertyValuePair(CString(u"DisplayType"), CString(u"2")));
    // The graph already stands at TRENDLN when the node is read, and the maximum is expected to
    // come through as 100. Had a logarithm been taken, it would be 2 for base 10 or about 4.61 for
    // the natural one.
    fixedAxis(fixed, 1, 100, 10, 1);
    g.readProperties(&node);
    EXPECT_DOUBLE_EQ(axis->getMaxValue(), 100);
}

TEST(TrendGraph, ZoomByScalesEveryWindowAndRestoreLeavesIt) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CSeries* a = addPen(g, u"A", {1, 2, 3});
    CSeries* rt = addPen(g, u"Realtime", {1, 2, 3});
    // Gives this pen a window unlike the 600 seconds of the graph, so the checks can tell that
    // each window is scaled from its own length: 3600 becomes 1800 and then 900, while the graph
    // goes from 600 to 300.
    a->getDuration().assign(CQCDuration(3600, QCDurationSeconds));
    rt->setRealtime(true);
    // Switched off so that the check after the first zoom can see zoomBy turn it on.
    a->setUseAllPoints(false);

    // Not zoomed: restore changes nothing.
    g.restoreZoom();
    EXPECT_FALSE(g.isZoomed());
    EXPECT_EQ(g.getDuration(), CQCDuration(600, QCDurationSeconds));

    g.zoomBy(0.5);
    EXPECT_TRUE(g.isZoomed());
    EXPECT_EQ(g.getDuration(), CQCDuration(300, QCDurationSeconds));
    EXPECT_EQ(g.getStartDate(), kLast);
    EXPECT_DOUBLE_EQ(g.getZoomFactor(), 0.5);
    EXPECT_TRUE(a->isZoomed());
    EXPECT_TRUE(a->getUseAllPoints());
    EXPECT_EQ(a->getDuration(), CQCDuration(1800, QCDurationSeconds));
    EXPECT_EQ(a->getStartDate(), kLast);
    // Factors multiply, so a second 0.5 gives 0.25 of the normal window and not 0.5 again.
    // Restoring later goes straight back to 1.0 in one call, however many zooms came before.
    g.zoomBy(0.5);
    EXPECT_DOUBLE_EQ(g.getZoomFactor(), 0.25);
    EXPECT_DOUBLE_EQ(a->getZoomFactor(), 0.25);
    EXPECT_EQ(a->getDuration(), CQCDuration(900, QCDurationSeconds));

    // While zoomed the real-time pen's window moved; restoring gives it the zoomed leading edge.
    const CQCDateTime later = kLast + CQCDuration(60, QCDurationSeconds);
    g.setStartDate(later);
    g.restoreZoom();
    EXPECT_FALSE(g.isZoomed());
    EXPECT_DOUBLE_EQ(g.getZoomFactor(), 1.0);
    EXPECT_EQ(g.getDuration(), CQCDuration(600, QCDurationSeconds));
    EXPECT_EQ(g.getStartDate(), kLast); // no pen advanced: the normal window stays
    EXPECT_FALSE(a->isZoomed());
    EXPECT_EQ(a->getDuration(), CQCDuration(3600, QCDurationSeconds));
    EXPECT_EQ(a->getStartDate(), kLast);
    EXPECT_EQ(rt->getStartDate(), later);
}

TEST(TrendGraph, UpdateTickPutsEveryLeadingEdgeAtNowMinusDeltaT) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CSeries* a = addPen(g, u"A", {1, 2});
    CSeries* b = addPen(g, u"B", {1, 2});
    a->GetDeltaT().assign(CQCDuration(0, QCDurationSeconds));
    b->setUseCurrentTimeForRealtime(true);
    b->setZoomed(true);
    // The tick reads the clock itself, so its time is bracketed by one reading before and one
    // after. With a DeltaT of 0 the leading edge of A must lie between the two.
    const CQCDateTime before = CQCDateTime::now();
    g.onUpdateTick();
    const CQCDateTime after = CQCDateTime::now();
    EXPECT_GE(a->getStartDate().millisecondsSince(before), 0);
    EXPECT_LE(a->getStartDate().millisecondsSince(after), 0);
    // B keeps the default DeltaT of 360 seconds, on its zoomed window.
    const int64_t behind = before.millisecondsSince(b->getStartDate());
    EXPECT_GE(behind, 359000);
    EXPECT_LE(behind, 361000);
    EXPECT_FALSE(b->getUseCurrentTimeForRealtime());
    // getStartDate answers for the zoomed or the normal window, depending on this flag. Clearing
    // it brings the normal window back into view, and the tick has left that one at kLast.
    b->setZoomed(false);
    EXPECT_EQ(b->getStartDate(), kLast);
}

TEST(TrendGraph, HiddenCursorGivesNothingAndEveryVisiblePenOneValue) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CSeries* flow = addPen(g, u"Flow", {10, 20, 30, 40, 50});
    addPen(g, u"Level", {});
    CSeries* hidden = addPen(g, u"Hidden", {1, 2, 3});
    hidden->setVisible(false);
    // Placed by time over a window of six seconds, the samples spread over the plot.
    g.setDuration(CQCDuration(6, QCDurationSeconds));
    flow->setUseExactScaling(true);
    flow->getDuration().assign(CQCDuration(6, QCDurationSeconds));
    g.getCursor().getLineInfo().setColor(RGB(0, 0, 255));
    chart.draw();
    EXPECT_EQ(g.buildCursorValues(), nullptr);
    EXPECT_FALSE(g.sendCursorValues());

    g.setShowCursor(true);
    chart.draw();
    CQCSubgroups* subgroups = flow->getSubgroups();
    ASSERT_EQ(subgroups->getCount(), 5);
    // Index 3 is the fourth sample, with value 40 and a time one second before kLast. Taking the
    // position from the subgroup itself makes the cursor hit it exactly, which is what the good
    // quality below requires.
    chart.placeCursorAt(along(g, subgroups->getSubgroup(3)));
    ASSERT_EQ(chart.cursorCoordinate(), along(g, subgroups->getSubgroup(3)));
    chart.draw(); // the drawing with the cursor line; the pens stay where they were
    chart.canvas->bmp.image().save(QString::fromStdString(artifact("cursor_on_a_subgroup.png")));
    const std::vector<Seen> seen = cursorValues(g);
    // Two entries for three pens: the pen without points still gets one, the invisible pen does
    // not.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, CString(u"Flow"));
    EXPECT_DOUBLE_EQ(seen[0].value, 40);
    EXPECT_EQ(seen[0].quality, TRENDCURSOR_VALUE_GOOD);
    EXPECT_DOUBLE_EQ(seen[0].date, subgroups->getSubgroup(3)->getTime().toLocal().toOleDate());
    // A pen the cursor meets nowhere: 0, date 0, missing.
    EXPECT_EQ(seen[1].name, CString(u"Level"));
    EXPECT_DOUBLE_EQ(seen[1].value, 0);
    EXPECT_DOUBLE_EQ(seen[1].date, 0);
    EXPECT_EQ(seen[1].quality, TRENDCURSOR_VALUE_MISSING);
}

TEST(TrendGraph, CursorBetweenSubgroupsInterpolatesLinesAndPicksTheNearerStep) {
    // One row of the table. In the step rows the date follows the chart direction: subgroup 1 for
    // directions 0 and 2, subgroup 2 for 1 and 3. With the leading edge style the value comes from
    // that same subgroup, with the trailing edge style from the other one, so direction 0 with a
    // trailing edge expects value 30 with the date of subgroup 1.
    struct Case {
        LONG direction;
        bool step;
        int style;
        double value;
        int dateOf; // index of the subgroup whose date is expected, -1: halfway
        short quality;
    };
    // Halfway between subgroups 1 (value 20) and 2 (value 30).
    const Case cases[] = {
        {0, false, 0, 25, -1, TRENDCURSOR_VALUE_APPROXIMATE},
        {1, false, 0, 25, -1, TRENDCURSOR_VALUE_APPROXIMATE},
        {0, true, TRENDLEADING_EDGE, 20, 1, TRENDCURSOR_VALUE_GOOD},
        {0, true, TRENDTRAILING_EDGE, 30, 1, TRENDCURSOR_VALUE_GOOD},
        {1, true, TRENDLEADING_EDGE, 30, 2, TRENDCURSOR_VALUE_GOOD},
        {1, true, TRENDTRAILING_EDGE, 20, 2, TRENDCURSOR_VALUE_GOOD},
        {2, true, TRENDLEADING_EDGE, 20, 1, TRENDCURSOR_VALUE_GOOD},
        {3, true, TRENDLEADING_EDGE, 30, 2, TRENDCURSOR_VALUE_GOOD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "direction " << c.direction << " step " << c.step << " style " << c.style);
        // A new chart for each row, so that no direction, cursor position or pen is carried over
        // from the row before.
        TrendChart chart;
        CQCTRENDGraph& g = *chart.graph;
        g.setChartDirection(c.direction);
        g.setShowCursor(true);
        // Ten seconds apart, so that halfway is a whole second.
        CSeries* pen = addPen(g, u"Steam", {});
        for (int i = 0; i < 4; ++i) {
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(10.0 * (i + 1));
            // The four points lie 30, 20, 10 and 0 seconds before kLast with the values 10 to 40.
            // Halfway between the middle two is 15 seconds before kLast and, on a straight line,
            // the value 25.
            point->setDate(kLast - CQCDuration(10 * (3 - i), QCDurationSeconds));
            pen->getData()->addPoint(point, true);
        }
        // Here true selects the step behaviour, where the value of one neighbour is reported as
        // good. With false the cursor value is calculated along the line between both and reported
        // as approximate.
        pen->setInterpolate(c.step);
        pen->setInterpolationStyle(c.style);
        chart.draw();
        CQCSubgroups* subgroups = pen->getSubgroups();
        ASSERT_EQ(subgroups->getCount(), 4);
        const LONG q0 = along(g, subgroups->getSubgroup(1)), q = along(g, subgroups->getSubgroup(2));
        // An odd sum would put the midpoint between two pixels, and the cursor could no longer
        // stand exactly halfway. The expected 25 and the date halfway both rest on this.
        ASSERT_EQ((q0 + q) % 2, 0) << q0 << " " << q;
        chart.placeCursorAt((q0 + q) / 2);
        ASSERT_EQ(chart.cursorCoordinate(), (q0 + q) / 2);
        const std::vector<Seen> seen = cursorValues(g);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_DOUBLE_EQ(seen[0].value, c.value);
        EXPECT_EQ(seen[0].quality, c.quality);
        const CQCDateTime expected = c.dateOf >= 0 ? subgroups->getSubgroup(c.dateOf)->getTime()
                                                   : kLast - CQCDuration(15, QCDurationSeconds);
        EXPECT_DOUBLE_EQ(seen[0].date, expected.toLocal().toOleDate());
    }
}

TEST(TrendGraph, CursorOnAMissingSubgroupReportsItMissing) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    g.setShowCursor(true);
    CSeries* pen = addPen(g, u"Gappy", {5, 6, 7});
    static_cast<CQCTimeSeriesPoint*>(pen->getData()->getPoint(1))->setAttributes(2);
    // The attribute was set on the point, so the subgroups are marked as modified for the drawing
    // to build them from it. The assertion on isMissing confirms that this happened.
    pen->getSubgroups()->setModified();
    chart.draw();
    CQCSubgroup* missing = pen->getSubgroups()->getSubgroup(1);
    ASSERT_TRUE(missing->isMissing());
    chart.placeCursorAt(along(g, missing));
    const std::vector<Seen> seen = cursorValues(g);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].value, 0);
    EXPECT_EQ(seen[0].quality, TRENDCURSOR_VALUE_MISSING);
    // Unlike a cursor that meets no subgroup, which gives date 0, a cursor on a missing subgroup
    // still reports a date. Quality and value are the same in both cases.
    EXPECT_NE(seen[0].date, 0.0);
}

TEST(TrendGraph, CursorIgnoresSubgroupsTheLastDrawingDidNotPlace) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    g.setShowCursor(true);
    CSeries* pen = addPen(g, u"Flow", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    chart.draw(); // every subgroup placed
    CQCSubgroups* subgroups = pen->getSubgroups();
    ASSERT_EQ(subgroups->getCount(), 10);
    // Kept as a plain number, because the second drawing leaves this subgroup out and the test
    // then needs to know where it used to be.
    const LONG stale = along(g, subgroups->getSubgroup(0));
    // Now only subgroups 5 to 9 (1-based) are drawn; subgroup 1 keeps the point of the first drawing.
    pen->setUseAllPoints(false);
    // The plot limits count from 1, so 5 to 9 are the indices 4 to 8 that the overlap loop goes
    // through.
    pen->setPlotFrom(5);
    pen->setPlotTo(9);
    chart.draw();
    ASSERT_EQ(along(g, subgroups->getSubgroup(0)), stale);
    bool overlaps = false;
    for (int i = 4; i < 9; ++i)
        overlaps = overlaps || along(g, subgroups->getSubgroup(i)) == stale;
    // If a subgroup of the second drawing had landed on the old position, the cursor would rightly
    // find that one, and the check for a missing value would prove nothing.
    ASSERT_FALSE(overlaps);
    chart.placeCursorAt(stale);
    std::vector<Seen> seen = cursorValues(g);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].quality, TRENDCURSOR_VALUE_MISSING);
    EXPECT_DOUBLE_EQ(seen[0].value, 0);
    EXPECT_DOUBLE_EQ(seen[0].date, 0);

    // Subgroups rebuilt since the drawing were never placed either.
    chart.placeCursorAt(along(g, subgroups->getSubgroup(6)));
    seen = cursorValues(g);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].quality, TRENDCURSOR_VALUE_GOOD);
    // Rebuilds the subgroups without drawing them. The cursor has not moved since it gave a good
    // value, so the change to missing comes from the rebuild alone.
    subgroups->setModified();
    subgroups->recalcIfModified();
    seen = cursorValues(g);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].quality, TRENDCURSOR_VALUE_MISSING);
}

TEST(TrendGraph, StatisticsTableHasSixLinesPerPenWithFourDecimals) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    // Two values with easy statistics: mean 15, range 5, and deviations of 2.5 on either side. The
    // expected 3.5355 is the square root of 12.5, that is the sum of squares divided by n - 1;
    // dividing by n would give 2.5.
    addPen(g, u"Flow", {12.5, 17.5});
    addPen(g, u"Level", {2e50, 2e50});
    // The statistics come from the subgroups, which a drawing builds.
    chart.draw();
    CString description, value;
    CQCPropertyNode stats(CString(u"stats"));
    g.fillStatistics(description, value, &stats);
    EXPECT_EQ(description, CString(u"Description"));
    EXPECT_EQ(value, CString(u"Value"));
    ASSERT_EQ(stats.getChildCount(), 2);
    CQCPropertyNode* flow = stats.getChild(0);
    EXPECT_EQ(flow->getName(), CString(u"Flow"));
    EXPECT_EQ(pairNames(flow), (std::vector<CString>{u"Minimum", u"Maximum", u"Standard Deviation", u"Mean",
                                                     u"Range", u"Status"}));
    EXPECT_EQ(flow->getValue(u"Minimum"), CString(u"12.5000"));
    EXPECT_EQ(flow->getValue(u"Maximum"), CString(u"17.5000"));
    EXPECT_EQ(flow->getValue(u"Mean"), CString(u"15.0000"));
    EXPECT_EQ(flow->getValue(u"Range"), CString(u"5.0000"));
    EXPECT_EQ(flow->getValue(u"Standard Deviation"), CString(u"3.5355"));
    EXPECT_EQ(flow->getValue(u"Status"), CString(u"OK, 2 points"));
    // A value this large is expected in exponent form and without the four decimals that the other
    // pen shows.
    EXPECT_EQ(stats.getChild(1)->getValue(u"Maximum"), CString(u"2e+50"));
}
