// Every row once, whatever goes away on the road: the database (the SQLite file removed and put back, the
// PostgreSQL cluster stopped and started), a cluster's only server, the active one of two servers, and the
// database under a pen that may trigger fail-over. Meanwhile the pens say what went wrong; afterwards each
// pen is again its tag's rows without a gap, and the cluster manager gave the change reason it should.
#include "tests/integration/data_road_world.h"

#include <regex>

namespace {

using road::ChartPen;
using namespace std::chrono_literals;

class DataRoadOutage : public road::DataRoadWorld {};

const std::vector<ChartPen> kPlainPens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                          {u"Temperature", RGB(64, 220, 64), 1, false},
                                          {u"Pressure", RGB(64, 160, 255), 2, false}};

TEST_P(DataRoadOutage, ADatabaseOutageIsShownAndEveryRowArrivesOnceAfterwards) {
    startPlant();
    startHost(writeChart("Pair", kPlainPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));

    const size_t failedBefore = road::countOf(trace(), kReason3);
    databaseAway();
    // Each pen says so: the failure's code and, in brackets, its text (the system's or the OLE DB message,
    // else the code again: the server's own code for a failed connection has none).
    const std::regex failure(R"(DB Query Failure, code=0x[0-9A-F]{8} \((.+)\))");
    for (const ChartPen& p : kPlainPens) {
        const auto pen = this->pen(p.name.c_str());
        std::string seen;
        EXPECT_TRUE(road::waitFor([&] {
            seen = status(pen);
            return std::regex_search(seen, failure);
        })) << vodid::toUtf8(p.name)
            << ": " << seen;
        EXPECT_LT(inspector_.get(u"LastResult", {pen}).asLong(), 0);
    }
    // No pen may trigger fail-over: the server stays.
    EXPECT_EQ(road::countOf(trace(), kReason3), failedBefore);
    ASSERT_NO_FATAL_FAILURE(databaseBack());
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
}

TEST_P(DataRoadOutage, AKilledOnlyServerIsRestartedAndServesOn) {
    startPlant();
    startHost(writeChart("Single", kPlainPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
    const pid_t solo = serverAt("solo");
    ASSERT_NE(solo, 0);
    const size_t lost = road::countOf(trace(), kReason0);
    ASSERT_EQ(kill(solo, SIGKILL), 0);
    EXPECT_TRUE(waitForTrace(kReason0, lost + 1))
        << "the control hears that its server could not be contacted";
    EXPECT_TRUE(integ::waitUntil([&] { return serverAt("solo") != 0 && serverAt("solo") != solo; }, 60s))
        << "the endpoint's server is started anew";
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
}

TEST_P(DataRoadOutage, TheActiveOfTwoKilledAndBack) {
    startPlant();
    startHost(writeChart("Pair", kPlainPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
    const pid_t east = serverAt("east");
    ASSERT_NE(east, 0);
    ASSERT_TRUE(integ::waitUntil([&] { return serverAt("west") != 0; }, 60s)) << "the manager checks both";
    const size_t lost = road::countOf(trace(), kReason0), back = road::countOf(trace(), kReason1);
    ASSERT_EQ(kill(east, SIGKILL), 0);
    EXPECT_TRUE(waitForTrace(kReason0, lost + 1));
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
    // The manager's checks start the first server again; it has the higher priority.
    EXPECT_TRUE(waitForTrace(kReason1, back + 1)) << "the control hears that the first server is back";
    EXPECT_TRUE(integ::waitUntil([&] { return serverAt("east") != 0 && serverAt("east") != east; }, 60s));
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPlainPens));
}

TEST_P(DataRoadOutage, AnOutageUnderTheFailoverPenSwitchesServers) {
    const std::vector<ChartPen> pens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                        {u"Temperature", RGB(64, 220, 64), 1, false},
                                        {u"Pressure", RGB(64, 160, 255), 2, true}};
    startPlant();
    startHost(writeChart("Pair", pens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(pens));
    const size_t failed = road::countOf(trace(), kReason3);
    databaseAway();
    EXPECT_TRUE(waitForTrace(kReason3, failed + 1))
        << "the pen's failure makes the manager choose the other server";
    ASSERT_NO_FATAL_FAILURE(databaseBack());
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(pens));
    EXPECT_NE(serverAt("west"), 0);
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadOutage, testing::Values(integ::Dbms::SQLite, integ::Dbms::PostgreSQL),
                         integ::dbmsParamName);

} // namespace
