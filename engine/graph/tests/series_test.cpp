// Series model: defaults, parts made through the factory, naming with and without multi-language
// strings, the data-changed subscription, persistence and destruction.
#include "series_fixture.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/exceptions.h"
#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

namespace {

// These tests check a single CQCSeries: its defaults, the parts that initialisation adds, its name
// and id in a graph's string table, the data-changed messages it receives, and its property tree.
// A bare new CQCSeries shows the state before initialisation, while makeSeries gives one with
// data, axes and subgroups. RecordingSeries adds the kinds of the messages received and a count of
// renders, which the subscription tests read.
class SeriesTest : public ::testing::Test {
protected:
    SeriesFixtureScope scope;

    static void addPoints(CQCSeries& series, std::initializer_list<double> values) {
        // Each point's second is the current point count, so the first two get 02:30:00 and
        // 02:30:01. The count must stay below 60, and after a removal a date can occur twice: with
        // one of two points removed, the next one gets second 1 again.
        for (double v : values) {
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(v);
            point->setDate(
                CQCDateTime(2026, 10, 25, 2, 30, static_cast<int>(series.getData()->getCount()), 0));
            // Value and date are filled in first because addPoint reports to the series at once.
            series.getData()->addPoint(point, true);
        }
    }
    // The series' tree without its axes, which persist dates of their own.
    static CString text(CQCSeries& series) {
        CQCPropertyNode node(CString(u"Series1"));
        series.writeProperties(&node);
        node.removeChild(u"XAxis");
        node.removeChild(u"YAxis");
        return node.toText();
    }
    static bool isSeriesId(const CString& name) {
        // The 17 characters are 8 for "{Series_", 8 digits and the closing brace, as in
        // "{Series_0012ABCD}". The length is tested first, so the indexes below stay in range.
        if (name.GetLength() != 17 || name.Left(8) != CString(u"{Series_") || name.Right(1) != CString(u"}"))
            return false;
        for (int i = 8; i < 16; ++i) {
            const char16_t c = name[i];
            // Lower-case hex digits are refused.
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
        }
        return true;
    }
};

TEST_F(SeriesTest, NewSeriesDefaults) {
    CQCRefPtr<CQCSeries> s(new CQCSeries());
    EXPECT_EQ(s->getRefCount(), 1);
    // Flags expected to be off are negated and marked with "!", so one loop can expect true
    // throughout and name the flag that fails.
    const std::pair<const char*, bool> flags[] = {
        {"Visible", s->getVisible()},
        {"ShowXAxis", s->getShowXAxis()},
        {"ShowYAxis", s->getShowYAxis()},
        {"UseAllPoints", s->getUseAllPoints()},
        {"UseColorRanges", s->getUseColorRanges()},
        {"AutoYScale", s->getAutoYScale()},
        {"UseExactScaling", s->getUseExactScaling()},
        {"!Realtime", !s->getRealtime()},
        {"!FillPts", !s->getFillPts()},
        {"!Interpolate", !s->getInterpolate()},
        {"!EnableTests", !s->getEnableTests()},
        {"!SplitLimits", !s->getSplitLimits()},
        {"!UseCurrentTimeForRealtime", !s->getUseCurrentTimeForRealtime()},
    };
    for (const auto& [name, value] : flags)
        EXPECT_TRUE(value) << name;
    EXPECT_EQ(s->getPointSize(), 4);
    EXPECT_EQ(s->getDuration().getCount(), 360);
    EXPECT_EQ(s->getDuration().getUnit(), QCDurationSeconds);
    EXPECT_EQ(s->getZoomFactor(), 1.0);
    EXPECT_NE(s->getPointType(), nullptr);
    EXPECT_NE(s->getNoCalcPointType(), nullptr);
    // The constructor makes no subgroups; they come with initialisation.
    EXPECT_EQ(s->getSubgroups(), nullptr);
    // 0 means no subscription yet; naming an initialised series gives it another value.
    EXPECT_EQ(s->getCookie(), 0);
}

TEST_F(SeriesTest, PlotWindowRefusesNegativeValues) {
    CQCRefPtr<CQCSeries> s(new CQCSeries());
    s->setPlotTo(5);
    // Written out instead of using EXPECT_THROW because the error code is checked too.
    try {
        s->setPlotTo(-1);
        FAIL();
    } catch (const QCExceptions::CQCException& e) {
        EXPECT_EQ(e.getCode(), 20002);
    }
    // The check comes before the store, so the refused value leaves the 5 in place.
    EXPECT_EQ(s->getPlotTo(), 5);
    EXPECT_THROW(s->setPlotFrom(-3), QCExceptions::CQCInvalidPropertyValueException);
    // Zero is the lowest value accepted.
    s->setPlotTo(0);
    EXPECT_EQ(s->getPlotTo(), 0);
    s->setPlotRange(-2, -1); // the real-time advance stores unchecked
    EXPECT_EQ(s->getPlotFrom(), -2);
}

TEST_F(SeriesTest, InitializeMakesThePartsThroughTheFactory) {
    CQCRefPtr<CQCSeries> s(SeriesFixtureScope::makeSeries());
    ASSERT_NE(s->getSubgroups(), nullptr);
    // The subgroups point back at the series that owns them.
    EXPECT_EQ(s->getSubgroups()->getSeries(), s.get());
    ASSERT_NE(s->getData(), nullptr);
    EXPECT_NE(dynamic_cast<CQCTimeSeriesXAxis*>(s->getXAxis()), nullptr);
    EXPECT_NE(dynamic_cast<CQCTimeSeriesYAxis*>(s->getYAxis()), nullptr);
    EXPECT_NE(s->getColorRanges(), nullptr);
    EXPECT_NE(s->getGroupsOfSubgroups(), nullptr);
    // The series holds the single reference, so the one handed over by the factory did not leak.
    EXPECT_EQ(s->getXAxis()->getRefCount(), 1);
    EXPECT_EQ(s->getName(true), CString()); // multi-language strings off: no id
}

TEST_F(SeriesTest, ZoomSwitchesTheWindow) {
    CQCRefPtr<CQCSeries> s(new CQCSeries());
    // Goes into the normal window; the values set after setZoomed(true) go into a second one.
    s->setStartID(10);
    s->setZoomed(true);
    s->setZoomFactor(2.5);
    s->getDuration().setCount(60);
    // The same setter now writes the zoomed start and leaves the 10 untouched.
    s->setStartID(3);
    EXPECT_EQ(s->getStartID(), 3);
    // Zooming a series that is already zoomed must not reset its factor.
    s->setZoomed(true);
    EXPECT_EQ(s->getZoomFactor(), 2.5);
    // Writing a zoomed series stores the zoomed duration.
    CQCPropertyNode node;
    s->writeProperties(&node);
    EXPECT_EQ(node.getValue(u"DurationLen"), CString(u"60"));
    // Back in the normal window the old values show again: factor 1.0, start 10 and 360 seconds,
    // not 2.5, 3 and 60.
    s->setZoomed(false);
    EXPECT_EQ(s->getZoomFactor(), 1.0);
    EXPECT_EQ(s->getStartID(), 10);
    EXPECT_EQ(s->getDuration().getCount(), 360);
}

TEST_F(SeriesTest, NamingWithMultiLanguageStrings) {
    TestGraph graph;
    // Setting a locale is what turns multi-language strings on in these tests. Together with the
    // role it also selects the text that setName and getName(false) work on.
    CQCMLStrings::setCurrentLocale(1033);
    CQCMLStrings::setCurrentRole(2);

    // Initialisation alone gives an id, even with no name and no graph set on the series.
    CQCRefPtr<CQCSeries> empty(SeriesFixtureScope::makeSeries());
    EXPECT_TRUE(isSeriesId(empty->getName(true)));

    CQCRefPtr<CQCSeries> flow(new CQCSeries());
    // With true the text is stored as the raw name. It becomes a table entry when assignId swaps
    // it for an id, which needs the graph set first.
    flow->setName(CString(u"Flow"), true);
    flow->setGraph(&graph);
    flow->assignId();
    const CString id = flow->getName(true);
    ASSERT_TRUE(isSeriesId(id));
    EXPECT_EQ(graph.strings.get(id, 1033, 2), CString(u"Flow"));
    EXPECT_EQ(flow->getName(false), CString(u"Flow"));

    // With false the text behind the id is replaced and the id itself stays.
    flow->setName(CString(u"Pressure"), false);
    EXPECT_EQ(flow->getName(true), id);
    EXPECT_EQ(flow->getName(false), CString(u"Pressure"));
    flow->assignId(); // already an id: unchanged
    EXPECT_EQ(flow->getName(true), id);

    // The axis labels follow the id, with two underscores.
    flow->setXAxis(QCGetTimeSeriesClassFactory()->createXAxis());
    // This series was made without initialisation, so it has no axes until they are set here.
    flow->setYAxis(QCGetTimeSeriesClassFactory()->createYAxis());
    flow->updateAxisLabelIds();
    EXPECT_EQ(flow->getXAxis()->getMLStrings(), &graph.strings);
    // Mid(7) starts at the underscore that ends "{Series_", so "{Series_0012ABCD}" gives
    // "_0012ABCD}" and the label becomes "{XAxis__0012ABCD}".
    EXPECT_EQ(flow->getXAxis()->getLabel(true), CString(u"{XAxis_") + id.Mid(7));
    EXPECT_EQ(flow->getYAxis()->getLabel(true), CString(u"{YAxis_") + id.Mid(7));
    EXPECT_EQ(flow->getXAxis()->getLabel(true).Left(8), CString(u"{XAxis__"));

    // Destroying the series with a live graph removes its strings.
    flow = nullptr;
    // Releasing the last reference ran the destructor; the id was copied earlier, so it can still
    // be looked up.
    EXPECT_EQ(graph.strings.get(id, 1033, 2), CString());
}

TEST_F(SeriesTest, NamingWithoutMultiLanguageStrings) {
    // Unlike the test above, no locale is set here, so multi-language strings stay off even though
    // there is a graph.
    TestGraph graph;
    CQCRefPtr<CQCSeries> s(SeriesFixtureScope::makeSeries());
    s->setGraph(&graph);
    s->setName(CString(u"Level"), false);
    s->assignId();
    EXPECT_EQ(s->getName(true), CString(u"Level"));
    EXPECT_EQ(s->getName(false), CString(u"Level"));
    // assignId did nothing: the name is still plain text and the table was never written.
    EXPECT_EQ(graph.strings.getCount(), 0);
}

TEST_F(SeriesTest, DestroyingWithAGraphBeingDestroyedLeavesItsTable) {
    TestGraph graph;
    CQCMLStrings::setCurrentLocale(1031);
    CQCRefPtr<CQCSeries> s(new CQCSeries());
    s->setName(CString(u"Temp"), true);
    s->setGraph(&graph);
    s->assignId();
    // Copied now, because the series is gone by the time of the lookup.
    const CString id = s->getName(true);
    // Stands for a graph in the middle of its own destruction. The series must then leave the
    // table alone, so the text is still there afterwards.
    graph.alive = false;
    s = nullptr;
    EXPECT_EQ(graph.strings.get(id, 1031, 0), CString(u"Temp"));
}

TEST_F(SeriesTest, ASeriesReceivesOnlyTheChangesOfItsOwnDataSet) {
    CQCRefPtr<RecordingSeries> a(SeriesFixtureScope::makeSeries());
    CQCRefPtr<RecordingSeries> b(SeriesFixtureScope::makeSeries());
    CQCRefPtr<RecordingSeries> c(SeriesFixtureScope::makeSeries());
    // Names equal ignoring case do not share the subscription.
    a->setName(CString(u"Level"), false);
    b->setName(CString(u"LEVEL"), false);
    c->setName(CString(u"Flow"), false);
    // Naming the series subscribed it; the data set carries the same cookie, which ties its
    // messages to this series.
    EXPECT_NE(a->getCookie(), 0);
    EXPECT_NE(a->getCookie(), b->getCookie());
    EXPECT_EQ(a->getData()->getCookie(), a->getCookie());

    addPoints(*a, {1.0, 2.0});
    // The kinds seen in this test are 1 for a point added, 2 for one removed and 3 for the set
    // emptied.
    EXPECT_EQ(a->kinds, (std::vector<int>{1, 1}));
    EXPECT_TRUE(b->kinds.empty());
    EXPECT_TRUE(c->kinds.empty());
    a->getData()->removeAt(0);
    b->getData()->removeAll();
    EXPECT_EQ(a->kinds, (std::vector<int>{1, 1, 2}));
    // The data set of "b" held no points, yet emptying it still sends its message.
    EXPECT_EQ(b->kinds, (std::vector<int>{3}));

    // A renamed series follows its new subscription; the data set's points carry the new cookie.
    a->setName(CString(u"Level 2"), false);
    addPoints(*a, {3.0});
    EXPECT_EQ(a->kinds.size(), 4u);
    // This point was added under the old name, so renaming has to stamp the existing points again,
    // not just those added later.
    EXPECT_EQ(a->getData()->getPoint(0)->getCookie(), a->getCookie());
    EXPECT_TRUE(c->kinds.empty());

    // A data set that a series gave up, still held elsewhere, no longer reaches it.
    CQCRefPtr<CQCData> former(c->getData());
    // The local reference keeps the old data set alive, so a message from it would still be
    // possible if the series had not let go.
    c->setData(new CQCTimeSeriesData());
    former->addPoint(new CQCTimeSeriesPoint(), true);
    EXPECT_TRUE(c->kinds.empty());
    addPoints(*c, {1.0});
    // The new data set is subscribed at once, without naming the series again.
    EXPECT_EQ(c->kinds, (std::vector<int>{1}));
}

TEST_F(SeriesTest, DataChangesMarkTheSubgroupsAndCompletedSubgroupsTrimRealtimeSeries) {
    CQCRefPtr<RecordingSeries> s(SeriesFixtureScope::makeSeries());
    s->setName(CString(u"Rt"), false);
    // Clears the modified mark, so that the next check sees the effect of the added point alone.
    s->recalc();
    EXPECT_FALSE(s->getSubgroups()->isModified());
    addPoints(*s, {5.0});
    EXPECT_TRUE(s->getSubgroups()->isModified());
    EXPECT_EQ(s->renders, 0); // not real-time
    s->recalc();
    EXPECT_EQ(s->getMaxValue(), 5.0);

    s->setRealtime(true);
    s->getSubgroups()->setSubgroupType(1);
    // With two points to a subgroup, 5.0 and 6.0 complete the first, 7.0 opens the second and 8.0
    // completes it. That makes a render after the second and fourth points and none after the
    // third.
    s->getSubgroups()->setSubgroupSize(2);
    addPoints(*s, {6.0}); // 2 points: a subgroup is complete
    EXPECT_EQ(s->renders, 1);
    addPoints(*s, {7.0});
    EXPECT_EQ(s->renders, 1);
    addPoints(*s, {8.0});
    EXPECT_EQ(s->renders, 2);

    // Messages that are not data changes, or of unknown kinds, are ignored.
    s->getSubgroups()->clearModified();
    // The mark is cleared just before, so a message handled by mistake would set it again and fail
    // the check.
    CQCDataChangedMessage odd(9);
    CQCPsMessage plain;
    s->onEvent(nullptr, &odd);
    s->onEvent(nullptr, &plain);
    s->onEvent(nullptr, nullptr);
    EXPECT_FALSE(s->getSubgroups()->isModified());
}

TEST_F(SeriesTest, SubgroupInfoFromTheStoreOrTheSubgroup) {
    CQCRefPtr<CQCSeries> s(SeriesFixtureScope::makeSeries());
    auto* point = new CQCTimeSeriesPoint();
    point->setDate(CQCDateTime(2026, 12, 31, 23, 59, 0, 0));
    s->getData()->addPoint(point, false);
    s->recalc();
    // Number 3 lies beyond the one calculated subgroup, so its info can come from the store alone.
    auto* stored = new CQCSubgroupInfo(3);
    stored->setCause(CString(u"pump"));
    s->getSubgroupInfos().add(stored);

    CQCSubgroupInfo info;
    ASSERT_TRUE(s->getSubgroupInfo(info, 3));
    EXPECT_EQ(info, *stored);
    // Nothing is stored for 1, so the info is built from the subgroup, with the date of its point.
    // The same object is used again on purpose: the cause "pump" from the call before must be
    // cleared.
    ASSERT_TRUE(s->getSubgroupInfo(info, 1));
    EXPECT_EQ(info.getCause(), CString());
    EXPECT_EQ(info.getDate(), point->getDate());
    EXPECT_EQ(info.getSubgroupID(), 1);
    // Subgroups count from 1, so 0 is never valid, and 2 is neither stored nor calculated.
    EXPECT_FALSE(s->getSubgroupInfo(info, 0));
    EXPECT_FALSE(s->getSubgroupInfo(info, 2));
}

TEST_F(SeriesTest, PersistedTreeReadsBackToAnEqualSeries) {
    CQCRefPtr<CQCSeries> original(SeriesFixtureScope::makeSeries());
    original->setName(CString(u"Tank = 3"), false);
    original->setPlotTo(40);
    original->setPlotFrom(2);
    // Many of the values set here differ from those in NewSeriesDefaults, so a value that is
    // written but not read back shows up as a difference in the text.
    original->setVisible(false);
    original->setShowXAxis(false);
    original->setRealtime(true);
    original->setSplitLimits(true);
    original->setEnableTests(true);
    original->setAutoYScale(false);
    original->setInterpolationStyle(2);
    original->setPointSize(-7);
    original->setFillPts(true);
    original->setInterpolate(true);
    // getDuration returns a reference, so this assignment changes the series itself.
    original->getDuration() = CQCDuration(15, QCDurationMinutes);
    original->setPlotMax(123.25);
    original->setPlotMin(-0.5);
    original->setUseCurrentTimeForRealtime(true);
    original->setUseColorRanges(false);
    original->setColor(RGB(10, 20, 30));
    original->getNoCalcPtInfo().setColor(RGB(1, 2, 3));
    original->setPointType(CQCPointType(CQCPointType::Diamond));
    original->getColorRanges()->add(new CQCColorRange());
    original->getRealTimeInfo().setKeepPointCount(500);
    original->getRealTimeInfo().setKeepAllPoints(true);
    auto* info = new CQCSubgroupInfo(2);
    info->setCause(CString(u"sensor"));
    info->setDate(CQCDateTime(2027, 1, 1, 0, 0, 0, 5));
    original->getSubgroupInfos().add(info);
    original->getSubgroups()->setBoundingWidth(14);
    original->getYAxis()->setDecimalPlaces(1);
    addPoints(*original, {1.5, -2.0, 3.25});

    const CString stored = text(*original);
    CQCRefPtr<RecordingSeries> copy(SeriesFixtureScope::makeSeries());
    CQCPropertyNode node(CString(u"Series1"));
    original->writeProperties(&node);
    // Reading empties the data set and then adds the points one by one, so the copy sees one
    // message of kind 3 and three of kind 1.
    copy->readProperties(&node);
    EXPECT_EQ(vodid::cstringToUtf8(text(*copy)), vodid::cstringToUtf8(stored));
    EXPECT_EQ(copy->getName(true), CString(u"Tank = 3"));
    EXPECT_EQ(copy->getData()->getCount(), 3);
    EXPECT_EQ(copy->getPointType()->getType(), CQCPointType::Diamond);
    EXPECT_EQ(copy->getDuration().getUnit(), QCDurationMinutes);
    EXPECT_EQ(copy->getRealTimeInfo().getKeepPointCount(), 500);
    // The name is read before the data: every point read reached the series.
    EXPECT_EQ(copy->kinds, (std::vector<int>{3, 1, 1, 1}));
    // The points read from the tree carry the cookie of the copy, not that of the original.
    EXPECT_EQ(copy->getData()->getPoint(2)->getCookie(), copy->getCookie());
    EXPECT_EQ(copy->getYAxis()->getDecimalPlaces(), 1);
}

TEST_F(SeriesTest, BadPersistedValuesKeepTheSeriesUsableAndTheLoadGoing) {
    CQCRefPtr<CQCSeries> source(SeriesFixtureScope::makeSeries());
    source->setName(CString(u"Bad"), false);
    source->setVisible(false);
    addPoints(*source, {4.0, 5.0});
    CQCPropertyNode node;
    source->writeProperties(&node);
    // Rewrite the window end, the duration unit and the subgroup type to values nobody wrote.
    CQCPropertyNode bad;
    // The bad values take the place of the good ones; the loop below copies the other pairs and
    // leaves these three keys out.
    bad.addPair(new CQCPropertyValuePair(CString(u"PlotTo"), -4));
    bad.addPair(new CQCPropertyValuePair(CString(u"PlotFrom"), -1));
    bad.addPair(new CQCPropertyValuePair(CString(u"DurationType"), 77));
    for (int i = 0; i < node.getPairCount(); ++i) {
        const CString key = node.getPair(i)->getName();
        if (key != CString(u"PlotTo") && key != CString(u"PlotFrom") && key != CString(u"DurationType"))
            bad.addPair(new CQCPropertyValuePair(*node.getPair(i)));
    }
    // The loop copies pairs but no children, so the subgroups node is built by hand, with the
    // source's points beneath it.
    auto* subgroups = new CQCPropertyNode(CString(u"Subgroups"));
    subgroups->addPair(new CQCPropertyValuePair(CString(u"SubgroupType"), 0));
    subgroups->addPair(new CQCPropertyValuePair(CString(u"SubgroupSize"), 9));
    auto* points = new CQCPropertyNode(CString(u"DataPoints"));
    subgroups->addChild(points);
    source->getData()->writeProperties(points);
    bad.addChild(subgroups);

    CQCRefPtr<CQCSeries> target(SeriesFixtureScope::makeSeries());
    // A value other than the default, to show that a refused -4 keeps what the target had and does
    // not reset it.
    target->setPlotTo(6);
    // The setter throws for a negative window end, so the load has to absorb that and go on with
    // the remaining pairs.
    EXPECT_NO_THROW(target->readProperties(&bad));
    EXPECT_EQ(target->getPlotTo(), 6);
    EXPECT_EQ(target->getPlotFrom(), 0);
    // 77 is not a known unit, so the series stays with seconds.
    EXPECT_EQ(target->getDuration().getUnit(), QCDurationSeconds);
    EXPECT_FALSE(target->getVisible());
    EXPECT_EQ(target->getName(true), CString(u"Bad"));
    // The 9 is not taken over along with the bad type 0; the size remains 1.
    EXPECT_EQ(target->getSubgroups()->getSubgroupSize(), 1);
    ASSERT_EQ(target->getData()->getCount(), 2);
    target->recalc();
    // Two points at a size of 1 make two subgroups, so the series can still be calculated after
    // the bad load.
    EXPECT_EQ(target->getSubgroups()->getCount(), 2);
    EXPECT_EQ(target->getMaxValue(), 5.0);
}

TEST_F(SeriesTest, RealtimeInfoIsFoundUnderEitherSpelling) {
    // The child is found whatever the case of its letters.
    for (const char16_t* name : {u"RealTimeInfo", u"RealtimeInfo", u"REALTIMEINFO"}) {
        CQCPropertyNode node;
        auto* child = new CQCPropertyNode(CString(name));
        CQCRealtimeHandler handler;
        handler.setKeepPointCount(77);
        handler.writeProperties(child);
        node.addChild(child);
        CQCRefPtr<CQCSeries> s(new CQCSeries());
        // The tree holds nothing but this child: missing pairs and parts are no error, even for a
        // series that was not initialised.
        s->readProperties(&node);
        EXPECT_EQ(s->getRealTimeInfo().getKeepPointCount(), 77);
    }
}

TEST_F(SeriesTest, ExtentOfTheShownAxes) {
    CQCRefPtr<CQCSeries> s(SeriesFixtureScope::makeSeries());
    s->getXAxis()->setPosition(CQCAxis::PositionBottom);
    s->getYAxis()->setPosition(CQCAxis::PositionLeft);
    vodid::gdi::ensureGuiApp();
    CDC memory;
    // A null source gives a memory DC that matches the screen, enough to measure text without a
    // window.
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CDC* dc = &memory;
    const CSize x = s->getXAxis()->getExtent(dc);
    const CSize y = s->getYAxis()->getExtent(dc);
    // The axis on the left adds its width and the one at the bottom its height; the other
    // dimension of each is not counted.
    EXPECT_EQ(s->getExtent(dc), CSize(y.cx, x.cy));
    s->setShowYAxis(false);
    // A hidden axis takes no room, so the width drops to 0 and the height of the X axis remains.
    EXPECT_EQ(s->getExtent(dc), CSize(0, x.cy));
    s->setShowXAxis(false);
    EXPECT_EQ(s->getExtent(dc), CSize(0, 0));
}

} // namespace
