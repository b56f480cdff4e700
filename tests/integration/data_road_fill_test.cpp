// The data road end to end: three pens of a chart in the display host, each on one tag of the plant's
// table, served by the active one of two Dastrell behind the cluster manager. Each pen fills with its
// window's history and then moves with every new row; its points, read through the automation model, are
// its tag's rows without a gap, each key once; the newest are drawn in its colour.
#include "tests/integration/data_road_world.h"

namespace {

using road::ChartPen;

class DataRoadFill : public road::DataRoadWorld {};

const std::vector<ChartPen> kPens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                     {u"Temperature", RGB(64, 220, 64), 1, false},
                                     {u"Pressure", RGB(64, 160, 255), 2, true}};

TEST_P(DataRoadFill, EachPenIsItsTagsRowsWithoutAGapToTheNewest) {
    startPlant();
    startHost(writeChart("Pair", kPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    // Live rows go on arriving: the pens follow them.
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    for (const ChartPen& p : kPens)
        EXPECT_EQ(status(pen(p.name.c_str())).rfind("OK, ", 0), 0u) << status(pen(p.name.c_str()));
    control_.call(u"Refresh").expectOk();
    expectNewestDrawn("three_pens_" + integ::dbmsName(GetParam()) + ".png", kPens);
    EXPECT_NE(serverAt("east"), 0) << "the pair's first server serves";
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadFill, testing::Values(integ::Dbms::SQLite, integ::Dbms::PostgreSQL),
                         integ::dbmsParamName);

} // namespace
