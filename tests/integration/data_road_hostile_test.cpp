// Bad input on the data road: a pen whose filter or on-the-fly name would change what the server's SQL
// does is refused by the server and says so while the other pens go on; a chart without a cluster manager
// or without a healthy server shows it, does not crash, and connects once a server is healthy.
#include "tests/integration/data_road_world.h"

#include "platform/registry/registrar.h"

namespace {

using road::ChartPen;
using namespace std::chrono_literals;

class DataRoadHostile : public road::DataRoadWorld {};

const std::vector<ChartPen> kPens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                     {u"Temperature", RGB(64, 220, 64), 1, false},
                                     {u"Pressure", RGB(64, 160, 255), 2, false}};
const std::vector<ChartPen> kOthers(kPens.begin() + 1, kPens.end());
// The server's refusal, in the status the attach leaves and in the one each later drawing shows.
constexpr const char* kRefused = "Failed to connect to VodidServer: 0x8004F206";
constexpr const char* kRefusalCode = "0x8004F206";
bool showsRefusal(const std::string& status) {
    return status.rfind(kRefused, 0) == 0 || (status.find(" points - Error:") != std::string::npos &&
                                              status.find(kRefusalCode) != std::string::npos);
}

TEST_P(DataRoadHostile, AHostileFilterIsRefusedAndTheOtherPensGoOn) {
    startPlant();
    startHost(writeChart("Pair", kPens));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    // The user's filter joins the stored definition's; the pen is attached again with it.
    const auto flow = pen(u"Flow");
    const std::u16string filter = u"1 = 1; DELETE FROM " + table_;
    flow.put(u"AdditionalFilter", filter.c_str()).expectOk();
    EXPECT_NE(vodid::toUtf8(flow.get(u"AdditionalFilter").asText().str()).find("DELETE FROM"),
              std::string::npos);
    flow.call(u"AttachToDataSource");
    EXPECT_TRUE(road::waitFor([&] { return showsRefusal(status(flow)); })) << status(flow);
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kOthers));
    EXPECT_TRUE(plant_->waitForRows(3 * 3600)) << "the table is whole";
}

TEST_P(DataRoadHostile, AHostileOnTheFlyNameIsRefusedAndTheOtherPensGoOn) {
    startPlant();
    // Without saving run-time changes a new name in the same table changes the definition on the fly.
    startHost(writeChart("Pair", kPens, "chart.bag",
                         [](road::ChartNode& graph) { graph.set(u"SaveRuntimeConfig", 0); }));
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    const auto flow = pen(u"Flow");
    const std::u16string hostile = table_ + u"\\" + table_ + u" WHERE 1 = 1; DROP TABLE " + table_ + u"\\" +
                                   vodid::fromUtf8(plant_->tags()[0].name);
    flow.put(u"DataSourceName", hostile.c_str()).expectOk();
    flow.call(u"AttachToDataSource");
    EXPECT_TRUE(road::waitFor([&] { return showsRefusal(status(flow)); })) << status(flow);
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kOthers));
    EXPECT_GT(plant_->rowCount(), 0) << "the table is there";
}

// Without a cluster manager the chart shows its pens' state and runs on (a control gets its manager
// when it starts); without a healthy server too, and once the server can be started, turning real-time on
// again connects every pen.
TEST_P(DataRoadHostile, NoManagerNoHealthyServerThenAHealthyOne) {
    startPlant();
    ASSERT_EQ(runProgram({manager_, "-UnregServer"}), 0);
    ASSERT_EQ(env_->run("-UnregServer"), 0);
    const std::string chart = writeChart("Single", kPens);
    startHost(chart);
    turnOn();
    auto flow = pen(u"Flow");
    std::this_thread::sleep_for(2s); // nothing to wait for: no manager can come
    EXPECT_FALSE(hostExited()) << hostLog();
    EXPECT_EQ(linkState(flow).find("connected=1"), std::string::npos) << linkState(flow);
    EXPECT_FALSE(status(flow).empty());
    EXPECT_EQ(road::pointsOf(flow).size(), 0u);
    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");

    ASSERT_EQ(runProgram({manager_, "-RegServer"}), 0);
    startHost(chart);
    turnOn();
    flow = pen(u"Flow");
    std::this_thread::sleep_for(2s); // nothing to wait for: no server can be started
    EXPECT_FALSE(hostExited()) << hostLog();
    EXPECT_EQ(linkState(flow).find("connected=1"), std::string::npos)
        << "no server is healthy: " << linkState(flow);
    EXPECT_FALSE(status(flow).empty());

    ASSERT_EQ(env_->run("-RegServer"), 0);
    EXPECT_TRUE(road::waitFor([&] {
        if (linkState(flow).find("connected=1") != std::string::npos) return true;
        turnOn();
        vodid::com::wait_in_apartment([] { return false; }, 3000);
        return false;
    })) << status(flow)
        << "; " << linkState(flow);
    turnOn();
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");
}

// A server of the cluster that fires malformed events at the pen through the rpc layer: the pen takes
// none of them (every call answered S_OK), only the well-formed one after them.
TEST_P(DataRoadHostile, MalformedEventsThroughTheRealSinksAddNothing) {
    const std::string server = link(ROAD_SERVER_PROGRAM, "road_server");
    const std::string clsid = "{C4E2B1A7-6D3F-4F58-8A9B-1E2D3C4B5A69}";
    ASSERT_EQ(vodid::registry::RunRegistrarScript(
                  u"HKCR { NoRemove CLSID { ForceRemove " + vodid::fromUtf8(clsid) +
                      u" = s 'Road test server' { LocalServer32 = s '%SERVER%' } } }\n",
                  {{u"SERVER", vodid::fromUtf8(server)}}, true),
              S_OK);
    const std::string log = root_ + "/road_server.log";
    setenv("ROAD_SERVER_LOG", log.c_str(), 1); // the manager starts the server with its environment
    configure("[Cluster Rogue]\nServer1=ROGUE;rogue;" + clsid + ";road\n");
    startPlant();
    startHost(writeChart("Rogue", {kPens[0]}));
    turnOn();
    const auto flow = pen(u"Flow");
    EXPECT_TRUE(road::waitFor([&] {
        const auto points = road::pointsOf(flow);
        return std::any_of(points.begin(), points.end(),
                           [](const road::PenPoint& p) { return p.key == 2000; });
    })) << status(flow)
        << "; " << linkState(flow) << "\n"
        << road::readText(log);
    std::vector<LONG> keys;
    for (const road::PenPoint& p : road::pointsOf(flow))
        keys.push_back(p.key);
    EXPECT_EQ(keys, std::vector<LONG>{2000});
    const std::string fired = road::readText(log);
    for (const char* what :
         {"other-guid", "five-arguments", "swapped", "16-bit", "mismatched", "well-formed"})
        EXPECT_NE(fired.find(std::string(what) + " 0x00000000"), std::string::npos) << what << " in\n"
                                                                                    << fired;
    EXPECT_FALSE(hostExited()) << hostLog();
    for (pid_t pid : integ::processesOf(server))
        kill(pid, SIGKILL);
    unsetenv("ROAD_SERVER_LOG");
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadHostile, testing::Values(integ::Dbms::SQLite), integ::dbmsParamName);

} // namespace
