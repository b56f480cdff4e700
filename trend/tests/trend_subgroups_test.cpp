// The pen's subgroups: grouping by count and by code, the group size under client compression, the
// statistics over the good subgroups, the plotted value range and the plot window it brings in range.
#include "pen_fixture.h"

#include <cmath>

using namespace pen_test;

namespace {

class TrendSubgroupsTest : public ::testing::Test {
protected:
    PenScope scope;
    CSeries* pen() { return scope.pen.get(); }
    CQCTRENDSubgroups* subgroups() { return scope.subgroups(); }
    void build() { subgroups()->recalcIfModified(); }
};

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
    EXPECT_DOUBLE_EQ(a->getValue(), 2.0); // (0+1+2+3+4) / 5
    EXPECT_DOUBLE_EQ(b->getValue(), 7.0);
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(b->getId(), 2);
    EXPECT_EQ(b->getFirstPointId(), 6);
    EXPECT_TRUE(a->isMissing());
    EXPECT_FALSE(a->isQualityMarked());
    // The sixth point of the second group is excluded and quality coloured.
    EXPECT_TRUE(b->isNoCalculation());
    EXPECT_TRUE(b->isQualityMarked());
    EXPECT_EQ(b->getQualityLineStyle(), 3);
    EXPECT_EQ(b->getQualityColor(), RGB(1, 2, 3));
    EXPECT_EQ(b->getQualityCode(), 46);
}

TEST_F(TrendSubgroupsTest, GroupSizeIsAtLeastOne) {
    struct Case {
        bool compress;
        int64_t duration;
        LONG width;
        int size;
    };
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
    EXPECT_TRUE(three->isMissing());
    EXPECT_TRUE(three->isNoCalculation());
    EXPECT_EQ(seven->getId(), 7);
    EXPECT_DOUBLE_EQ(seven->getValue(), 20.0);
    EXPECT_EQ(seven->getTime(), kLast - CQCDuration(3, QCDurationSeconds));
    EXPECT_TRUE(seven->isGood());
}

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

TEST_F(TrendSubgroupsTest, OneGoodSubgroupHasNoDeviationAndNoneLeavesTheStatistics) {
    scope.fill({{5}, {7, 1}});
    build();
    subgroups()->doCalculations();
    EXPECT_DOUBLE_EQ(pen()->GetMean(), 5);
    EXPECT_DOUBLE_EQ(pen()->GetStdDev(), 0);

    pen()->getData()->removeAll();
    scope.fill({{1, 1}, {2, 2}});
    build();
    subgroups()->doCalculations();
    EXPECT_DOUBLE_EQ(pen()->GetMean(), 5);
    EXPECT_DOUBLE_EQ(pen()->GetMaximum(), 5);
}

TEST_F(TrendSubgroupsTest, PlottedRangeSkipsMissingAndFollowsThePlotWindow) {
    scope.fill({{5}, {100, 2}, {-3}, {8}, {50}});
    pen()->setUseAllPoints(false);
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
    pen()->setPlotRange(7, 9);
    pen()->setUseAllPoints(true);
    build();
    EXPECT_EQ(pen()->getPlotFrom(), 1);
    EXPECT_EQ(pen()->getPlotTo(), 50);
}

TEST_F(TrendSubgroupsTest, NoSubgroupsGiveARangeOfZero) {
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
