// The pen's subgroups: grouping by count and by code, the group size under client compression, the
// statistics over the good subgroups, the plotted value range and the plot window it brings in range.
#include "pen_fixture.h"

#include <cmath>
#include <functional>
#include <set>

using namespace pen_test;

namespace {

// Checks how a pen's points are gathered into subgroups and what is then derived from them: the
// statistics, the plotted value range and the plot window. A test sets up the pen, plot rectangle
// and grouping type and fills the points, then calls build(), after which subgroups, range and
// window can be read. The statistics need a further doCalculations(), which leaves them on the
// pen. The derived fixture edits the data set after a build and compares the updated subgroups
// with ones built from scratch, by value and by object identity.
class TrendSubgroupsTest : public ::testing::Test {
protected:
    PenScope scope;
    CSeries* pen() { return scope.pen.get(); }
    CQCTRENDSubgroups* subgroups() { return scope.subgroups(); }
    // Goes through recalcIfModified(), so a test that has changed nothing must call setModified()
    // first, or use recalc(), to get a new build.
    void build() { subgroups()->recalcIfModified(); }
};

// Ids count from 1 while getTrendSubgroup() counts from 0. The points lie a second apart and end
// at kLast, so the first of ten is at kLast - 9 s.
TEST_F(TrendSubgroupsTest, OneSubgroupPerPointWithoutCompression) {
    scope.fillValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    build();
    ASSERT_EQ(subgroups()->getCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const CQCTRENDSubgroup* s = subgroups()->getTrendSubgroup(i);
        EXPECT_EQ(s->getId(), i + 1);
        EXPECT_EQ(s->getValue(), i + 1.0);
        EXPECT_EQ(s->getTime(), kLast - CQCDuration(9 - i, QCDurationSeconds));
        EXPECT_EQ(s->getFirstPointId(), i + 1);
        EXPECT_EQ(s->getPointCount(), 1);
    }
}

// The points at index 0 to 4 and 5 to 9 fill two groups; those at index 10 and 11 make no full
// group and get no subgroup.
TEST_F(TrendSubgroupsTest, CompressionOf3600SecondsOver800PixelsGroupsFive) {
    scope.graph.plot = CRect(0, 0, 800, 600);
    pen()->SetUseClientCompression(true);
    pen()->getDuration() = CQCDuration(3600, QCDurationSeconds);
    std::vector<Sample> samples;
    for (int i = 0; i < 12; ++i)
        samples.push_back({static_cast<double>(i), i == 3 ? 2 : (i == 6 ? 5 : 0), 3, RGB(1, 2, 3), 40 + i});
    scope.fill(samples);
    build();
    ASSERT_EQ(subgroups()->getCount(), 2); // two points left over
    const CQCTRENDSubgroup* a = subgroups()->getTrendSubgroup(0);
    const CQCTRENDSubgroup* b = subgroups()->getTrendSubgroup(1);
    EXPECT_EQ(a->getPointCount(), 5);
    // The missing point (index 3, value 3) still counts in the average; without it the result
    // would be 7 / 4 = 1.75. The flag marks the subgroup but does not change its value.
    EXPECT_DOUBLE_EQ(a->getValue(), 2.0); // (0+1+2+3+4) / 5
    EXPECT_DOUBLE_EQ(b->getValue(), 7.0);
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(b->getId(), 2);
    EXPECT_EQ(b->getFirstPointId(), 6);
    EXPECT_TRUE(a->isMissing());
    // Each sample carries a line style and a colour, but only attribute bit 4 marks quality, and
    // no point of the first group has it.
    EXPECT_FALSE(a->isQualityMarked());
    // The sixth point of the second group is excluded and quality coloured.
    EXPECT_TRUE(b->isNoCalculation());
    EXPECT_TRUE(b->isQualityMarked());
    EXPECT_EQ(b->getQualityLineStyle(), 3);
    EXPECT_EQ(b->getQualityColor(), RGB(1, 2, 3));
    // The code is that of the marked point: index 6 has attributes 5 (excluded 1 + quality 4) and
    // code 40 + 6 = 46.
    EXPECT_EQ(b->getQualityCode(), 46);
}

TEST_F(TrendSubgroupsTest, GroupSizeIsAtLeastOne) {
    struct Case {
        bool compress;
        int64_t duration;
        LONG width;
        int size;
    };
    // The sizes fit a whole division plus one, never below 1: 3600 / 800 = 4, so 5; 799 / 800 = 0,
    // so 1; -800 / -800 = 1, so 2. A width of 0 must be caught before the division, and -3600 /
    // 800 + 1 = -3 is raised to 1.
    const Case cases[] = {{false, 3600, 800, 1}, {true, 3600, 800, 5},  {true, 3600, 0, 1}, {true, 0, 800, 1},
                          {true, -3600, 800, 1}, {true, -800, -800, 2}, {true, 799, 800, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CQCTRENDSubgroups::groupSize(c.compress, c.duration, c.width), c.size)
            << c.compress << " " << c.duration << " " << c.width;
}

TEST_F(TrendSubgroupsTest, NegativeDurationWithCompressionBuildsOnePerPoint) {
    scope.graph.plot = CRect(0, 0, 800, 600);
    pen()->SetUseClientCompression(true);
    pen()->getDuration() = CQCDuration(-5000, QCDurationSeconds);
    scope.fillValues({1, 2, 3});
    build();
    EXPECT_EQ(subgroups()->getCount(), 3);
}

// Grouping by code takes points that are not neighbours: code 3 has 20 and 40 (mean 30), code 7
// has 10 and 30 (mean 20). The code becomes the subgroup's id, and the order follows the code, not
// the first appearance.
TEST_F(TrendSubgroupsTest, GroupedByCodeInAscendingCodeOrder) {
    subgroups()->setSubgroupType(2);
    scope.fill({{10, 0, 0, -1, 7}, {20, 2, 0, -1, 3}, {30, 0, 0, -1, 7}, {40, 1, 0, -1, 3}});
    build();
    ASSERT_EQ(subgroups()->getCount(), 2);
    const CQCTRENDSubgroup* three = subgroups()->getTrendSubgroup(0);
    const CQCTRENDSubgroup* seven = subgroups()->getTrendSubgroup(1);
    EXPECT_EQ(three->getId(), 3);
    EXPECT_DOUBLE_EQ(three->getValue(), 30.0);
    EXPECT_EQ(three->getFirstPointId(), 2);
    // The flags are collected over the group: missing comes from the point 20 (attributes 2),
    // excluded from the point 40 (attributes 1).
    EXPECT_TRUE(three->isMissing());
    EXPECT_TRUE(three->isNoCalculation());
    EXPECT_EQ(seven->getId(), 7);
    EXPECT_DOUBLE_EQ(seven->getValue(), 20.0);
    // The group's time is that of its first point, the oldest of the four, and not of its later
    // point at kLast - 1 s.
    EXPECT_EQ(seven->getTime(), kLast - CQCDuration(3, QCDurationSeconds));
    EXPECT_TRUE(seven->isGood());
}

// ---- updating in place of a rebuild ----

// After every edit of the data set the subgroups built from the last ones equal, subgroup by subgroup,
// those a new subgroups object builds from scratch on the same data set; the kept subgroups are reused
// exactly when the data set still begins with the points of some of them (the newest is always made
// again).
class TrendSubgroupsUpdateTest : public TrendSubgroupsTest {
protected:
    // Runs on through all the cases of a test, so a point added after a clear never repeats an
    // earlier identifier or time.
    LONG nextId = 1;
    CQCDateTime nextTime = kLast;

    // A point a second after the last one; attributes 1 excluded, 2 missing, 4 quality coloured.
    CQCTimeSeriesPoint* point(double value, LONG attributes = 0) {
        auto* p = new CQCTimeSeriesPoint();
        p->setValue(value);
        p->setAttributes(attributes);
        p->setQualityText(static_cast<int>(nextId % 4));
        p->setQualityColor(RGB(nextId, 2, 3));
        p->setCode(100 + nextId % 3);
        // The increment comes last because quality text, colour and code above are taken from the
        // same number: id 4 gives text 0, RGB(4, 2, 3) and code 101. The codes take three values,
        // which gives grouping by code something to group.
        p->setIdentifier(nextId++);
        nextTime += CQCDuration(1, QCDurationSeconds);
        p->setDate(nextTime);
        return p;
    }
    // The index starts at 0 in each call, so values and attributes repeat while ids and times go
    // on. In 13 points, indexes 1, 6 and 11 are missing, and 3 and 10 are excluded and quality
    // coloured.
    void append(int n) {
        for (int i = 0; i < n; ++i)
            data()->addPoint(point(i * 1.5 - 4, i % 5 == 1 ? 2 : (i % 7 == 3 ? 5 : 0)), true);
    }
    CQCData* data() { return pen()->getData(); }

    // Every subgroup as the drawing leaves it: placed and given a rectangle.
    void place() {
        // The subgroups rebuilt for comparison are never placed, and expectSame() compares
        // rectangle and position too. A kept subgroup that carried its old placement through an
        // update would therefore show up as a difference.
        for (int i = 0; i < subgroups()->getCount(); ++i)
            subgroups()->placeMarker(i, POINT{10 + i, 20 + i});
    }

    static void expectSame(const CQCTRENDSubgroups& got, const CQCTRENDSubgroups& want,
                           const std::string& what) {
        // A differing count ends the comparison here, before the loop could ask for a subgroup
        // that one side does not have; the point counts below are guarded in the same way.
        ASSERT_EQ(got.getCount(), want.getCount()) << what;
        for (int i = 0; i < want.getCount(); ++i) {
            const CQCTRENDSubgroup* a = got.getTrendSubgroup(i);
            const CQCTRENDSubgroup* b = want.getTrendSubgroup(i);
            const std::string at = what + ", subgroup " + std::to_string(i);
            EXPECT_EQ(a->getValue(), b->getValue()) << at;
            EXPECT_EQ(a->getTime(), b->getTime()) << at;
            EXPECT_EQ(a->getId(), b->getId()) << at;
            EXPECT_EQ(a->getFirstPointId(), b->getFirstPointId()) << at;
            EXPECT_EQ(a->isMissing(), b->isMissing()) << at;
            EXPECT_EQ(a->isNoCalculation(), b->isNoCalculation()) << at;
            EXPECT_EQ(a->isQualityMarked(), b->isQualityMarked()) << at;
            EXPECT_EQ(a->getQualityLineStyle(), b->getQualityLineStyle()) << at;
            EXPECT_EQ(a->getQualityColor(), b->getQualityColor()) << at;
            EXPECT_EQ(a->getQualityCode(), b->getQualityCode()) << at;
            EXPECT_EQ(a->getGroupKey(), b->getGroupKey()) << at;
            EXPECT_EQ(a->getRect(), b->getRect()) << at;
            EXPECT_EQ(a->getPosition(), b->getPosition()) << at;
            ASSERT_EQ(a->getPointCount(), b->getPointCount()) << at;
            // Compares the pointers: both subgroups must refer to the same point objects of the
            // data set, not to equal copies.
            for (int q = 0; q < b->getPointCount(); ++q)
                EXPECT_EQ(a->getPoint(q), b->getPoint(q)) << at << ", point " << q;
        }
    }
};

TEST_F(TrendSubgroupsUpdateTest, EditsGiveTheSubgroupsOfARebuild) {
    using Edit = std::function<void()>;
    struct Case {
        const char* what;
        bool compress; // 3 points a subgroup, else 1
        Edit edit;
        bool reused; // kept subgroups reused
    };
    // The inner lambda copies n because it runs later, in the case loop, when the outer call has
    // long returned.
    const auto removeFront = [this](int n) { return [this, n] { data()->removeRange(0, n, true); }; };
    // Each case starts from 13 points, that is 13 subgroups or, compressed, four and a point left
    // over. Trimming 3 or 6 points keeps the group borders and so allows reuse; trimming 1 shifts
    // them all (2-4 in place of 1-3). Trimming 12 leaves just the newest subgroup, which is always
    // made again.
    const Case cases[] = {
        {"append one", false, [this] { append(1); }, true},
        {"append many", false, [this] { append(7); }, true},
        {"append one, grouped by 3", true, [this] { append(1); }, true},
        {"append a group's worth", true, [this] { append(3); }, true},
        {"trim front", false, removeFront(1), true},
        {"trim front by a group", true, removeFront(3), true},
        {"trim front by two groups", true, removeFront(6), true},
        {"trim all but two", false, removeFront(11), true},
        {"trim all but the newest (made again)", false, removeFront(12), false},
        {"trim front and append", true,
         [this] {
             data()->removeRange(0, 3, true);
             append(4);
         },
         true},
        {"trim front within a group", true, removeFront(1), false},
        {"nothing changed", true, [this] { subgroups()->setModified(); }, true},
        {"clear, then new points", false,
         [this] {
             data()->removeAll();
             append(3);
         },
         false},
        {"clear", false, [this] { data()->removeAll(); }, false},
        {"remove in the middle", false, [this] { data()->removeAt(5); }, true},
        {"remove in the middle, grouped by 3", true, [this] { data()->removeAt(5); }, true},
        {"remove the newest", true, [this] { data()->removeAt(data()->getCount() - 1); }, true},
        {"remove a run in the middle", false, [this] { data()->removeRange(4, 3, true); }, true},
        // Points taken off the end and added again behind a new one: a point inserted in the middle.
        {"insert in the middle", false,
         [this] {
             std::vector<CQCRefPtr<CQCDataPoint>> tail;
             while (data()->getCount() > 6) {
                 // The reference is taken before removeAt(), so the point outlives its removal;
                 // inserting at the front keeps the original order. Seven points are taken off,
                 // leaving six in front of the new one.
                 tail.insert(tail.begin(), CQCRefPtr<CQCDataPoint>(data()->getPoint(data()->getCount() - 1)));
                 data()->removeAt(data()->getCount() - 1);
             }
             data()->addPoint(point(99), true);
             for (auto& p : tail)
                 data()->addPoint(p.get(), true);
         },
         true},
        {"compression switched on", false, [this] { pen()->SetUseClientCompression(true); }, false},
        {"compression switched off", true, [this] { pen()->SetUseClientCompression(false); }, false},
        {"a wider plot", true, [this] { scope.graph.plot = CRect(0, 0, 1600, 600); }, false},
        {"a longer duration", true, [this] { pen()->getDuration() = CQCDuration(4000, QCDurationSeconds); },
         false},
        {"grouped by code", false, [this] { subgroups()->setSubgroupType(2); }, false},
        {"subgroup size, grouped by code", false,
         [this] {
             subgroups()->setSubgroupType(2);
             subgroups()->setSubgroupSize(4);
         },
         false},
        {"by code, then by count again", false,
         [this] {
             subgroups()->setSubgroupType(2);
             subgroups()->setSubgroupType(1);
         },
         false},
    };
    for (const Case& c : cases) {
        // The cases share one pen, so what an earlier edit changed in points, type, plot, duration
        // and compression is set back before the new points are built.
        data()->removeAll();
        subgroups()->setSubgroupType(0);
        scope.graph.plot = CRect(0, 0, 800, 600);
        pen()->getDuration() = CQCDuration(1600, QCDurationSeconds); // 3 points a subgroup compressed
        pen()->SetUseClientCompression(c.compress);
        append(13);
        build();
        place();
        // Held across the edit so that no address of theirs can be reused.
        std::vector<CQCRefPtr<CQCSubgroup>> before;
        for (int i = 0; i < subgroups()->getCount(); ++i)
            before.emplace_back(subgroups()->getSubgroup(i));
        c.edit();
        subgroups()->recalc(false); // also where the edit marked nothing modified
        // The reference object takes size and type as they stand after the edit, since some edits
        // change them, and needs series, data and type set before buildSubgroups().
        CQCTRENDSubgroups rebuilt(subgroups()->getSubgroupSize());
        rebuilt.setSeries(pen());
        rebuilt.setData(data());
        rebuilt.setSubgroupType(subgroups()->getSubgroupType());
        rebuilt.buildSubgroups();
        expectSame(*subgroups(), rebuilt, c.what);
        std::set<const CQCSubgroup*> old;
        for (auto& s : before)
            old.insert(s.get());
        int reused = 0;
        for (int i = 0; i < subgroups()->getCount(); ++i)
            reused += old.count(subgroups()->getSubgroup(i));
        // Works both ways: a case fails when nothing was kept although it could be, and also when
        // a subgroup was kept that should have been made again.
        EXPECT_EQ(reused > 0, c.reused) << c.what << ": " << reused << " reused";
        // Built again, nothing changed: the same.
        subgroups()->setModified();
        build();
        expectSame(*subgroups(), rebuilt, std::string(c.what) + ", again");
    }
}

// A data set reading its stored points fills each one after adding it; a real-time pen's window
// advance may group it in between. The next build still takes the value read.
TEST_F(TrendSubgroupsUpdateTest, APointFilledAfterItWasGroupedIsTakenAtTheNextBuild) {
    // The fifth point is grouped with the value 4 * 1.5 - 4 = 2 and then changed without telling
    // the subgroups. After one more point its subgroup is no longer the last, yet it must be made
    // again because it was the newest at the previous build; reusing it would keep the 2.
    append(5);
    build();
    auto* newest = static_cast<CQCTimeSeriesPoint*>(data()->getPoint(4));
    newest->setValue(42);
    newest->setAttributes(2);
    append(1);
    build();
    EXPECT_EQ(subgroups()->getTrendSubgroup(4)->getValue(), 42);
    EXPECT_TRUE(subgroups()->getTrendSubgroup(4)->isMissing());
}

// The missing 9 is left out of all five figures. The deviation divides by n - 1: (1 + 1) / 1 = 2,
// whose root is expected; dividing by n would give 1.
TEST_F(TrendSubgroupsTest, StatisticsOfTwoFourAndAMissingOne) {
    scope.fill({{2}, {9, 2}, {4}});
    build();
    subgroups()->doCalculations();
    EXPECT_DOUBLE_EQ(pen()->GetMinimum(), 2);
    EXPECT_DOUBLE_EQ(pen()->GetMaximum(), 4);
    EXPECT_DOUBLE_EQ(pen()->GetMean(), 3);
    EXPECT_DOUBLE_EQ(pen()->GetRange(), 2);
    EXPECT_DOUBLE_EQ(pen()->GetStdDev(), std::sqrt(2.0));
}

// With one good subgroup n - 1 is 0, so the deviation is set to 0 instead of being divided.
TEST_F(TrendSubgroupsTest, OneGoodSubgroupHasNoDeviationAndNoneLeavesTheStatistics) {
    scope.fill({{5}, {7, 1}});
    build();
    subgroups()->doCalculations();
    EXPECT_DOUBLE_EQ(pen()->GetMean(), 5);
    EXPECT_DOUBLE_EQ(pen()->GetStdDev(), 0);

    pen()->getData()->removeAll();
    // One point is excluded and the other missing, so no subgroup is good and the pen must still
    // show the 5 of the first half, not 0.
    scope.fill({{1, 1}, {2, 2}});
    build();
    subgroups()->doCalculations();
    EXPECT_DOUBLE_EQ(pen()->GetMean(), 5);
    EXPECT_DOUBLE_EQ(pen()->GetMaximum(), 5);
}

TEST_F(TrendSubgroupsTest, PlottedRangeSkipsMissingAndFollowsThePlotWindow) {
    scope.fill({{5}, {100, 2}, {-3}, {8}, {50}});
    pen()->setUseAllPoints(false);
    // The window counts subgroups from 1 and includes both ends: 5, 100, -3 and 8 are in it and 50
    // is not. The 100 is missing, so the maximum is 8.
    pen()->setPlotRange(1, 4);
    build();
    EXPECT_DOUBLE_EQ(subgroups()->getMaxValue(), 8);
    EXPECT_DOUBLE_EQ(subgroups()->getMinValue(), -3);
    // A window beyond the subgroups is cut back to them.
    pen()->setPlotRange(0, 40);
    build();
    EXPECT_EQ(pen()->getPlotFrom(), 1);
    EXPECT_EQ(pen()->getPlotTo(), 5);
    EXPECT_DOUBLE_EQ(subgroups()->getMaxValue(), 50);
}

TEST_F(TrendSubgroupsTest, UseAllPointsPlotsEveryOneOfFifty) {
    std::vector<double> values(50, 1.0);
    scope.fillValues(values);
    // The narrow window is set first to show that using all points overrides it at the build.
    pen()->setPlotRange(7, 9);
    pen()->setUseAllPoints(true);
    build();
    EXPECT_EQ(pen()->getPlotFrom(), 1);
    EXPECT_EQ(pen()->getPlotTo(), 50);
}

TEST_F(TrendSubgroupsTest, NoSubgroupsGiveARangeOfZero) {
    // Values left from before must be overwritten by a build without subgroups; otherwise an
    // emptied pen would keep its old range of 2 to 4.
    subgroups()->setMaxValue(4);
    subgroups()->setMinValue(2);
    build();
    EXPECT_EQ(subgroups()->getMaxValue(), 0);
    EXPECT_EQ(subgroups()->getMinValue(), 0);
    EXPECT_EQ(subgroups()->getToolTip(POINT{0, 0}), CString());
}

TEST_F(TrendSubgroupsTest, ValuesUnderTheDisplayTypes) {
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(1000, 1), 3);
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(10, 1), 1);
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(std::exp(2.0), 2), 2);
    // Zero and negative values have no logarithm and give 0, so no infinity or NaN gets into the
    // plotted values. Type 0 passes the value through, and the unknown type 3 gives 0.
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(-5, 1), 0);
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(0, 2), 0);
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(7, 0), 7);
    EXPECT_DOUBLE_EQ(CQCTRENDSubgroups::transform(7, 3), 0);
    CQCTRENDSubgroup s;
    s.setValue(100);
    EXPECT_DOUBLE_EQ(s.getLog10Value(), 2);
    s.setValue(-1);
    EXPECT_DOUBLE_EQ(s.getLnValue(), 0);
}

} // namespace
