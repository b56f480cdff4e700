// A chart on the PostgreSQL cluster's password login: neither form of the saved chart (text bag, binary
// stream) nor the trace of the whole run (host, manager, servers, plant, this test) holds the password;
// the saved chart, loaded again, connects (its pens load their definitions from the configuration
// database again, since their saved copies cannot connect).
#include "tests/integration/data_road_world.h"

namespace {

using road::ChartPen;

class DataRoadPassword : public road::DataRoadWorld {};

const std::vector<ChartPen> kPens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                     {u"Temperature", RGB(64, 220, 64), 1, false},
                                     {u"Pressure", RGB(64, 160, 255), 2, true}};

// The text in UTF-8 and in UTF-16 (little-endian), as either may sit in a file.
bool holds(const std::string& bytes, const std::string& text) {
    std::string wide;
    for (char c : text)
        wide += std::string{c, '\0'};
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

TEST_P(DataRoadPassword, NoSavedChartNorTraceHoldsThePasswordAndTheReloadedChartConnects) {
    const std::string password = vodid::db::testing::PgCluster::shared().password();
    ASSERT_GE(password.size(), 8u);
    startPlant();
    startHost(writeChart("Pair", kPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));

    const std::string bag = root_ + "/saved.bag", stream = root_ + "/saved.stm";
    inspector_.call(u"SaveBag", {control_, vodid::fromUtf8(bag).c_str()}).expectOk();
    inspector_.call(u"SaveStream", {control_, vodid::fromUtf8(stream).c_str()}).expectOk();
    const std::string bagText = road::readText(bag), streamBytes = road::readText(stream);
    EXPECT_FALSE(holds(bagText, password));
    EXPECT_FALSE(holds(streamBytes, password));
    // Each pen's copy of its definition is there, its password hidden.
    EXPECT_EQ(road::countOf(bagText, "str:ConnectionString,"), kPens.size()) << bagText;
    EXPECT_GE(road::countOf(bagText, "***"), kPens.size());
    EXPECT_TRUE(holds(streamBytes, "***"));

    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");
    for (const std::string& saved : {bag, stream}) {
        startHost(saved);
        turnOn();
        ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
        EXPECT_EQ(closeHost(), 0) << hostLog();
    }
    EXPECT_FALSE(holds(trace(), password));
    EXPECT_FALSE(holds(hostLog(), password));
    EXPECT_GT(trace().size(), 0u) << "the run was traced";
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadPassword, testing::Values(integ::Dbms::PostgreSQL),
                         integ::dbmsParamName);

} // namespace
