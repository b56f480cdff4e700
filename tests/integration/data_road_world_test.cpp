// The data road's world itself, before any pen is asked to connect: the plant writes its table, the
// definitions are in the ConfigPath's TSConfig.mdb, the cluster manager names each cluster's active
// server (starting it at its endpoint), and the display host serves its control and the pen inspector.
#include "tests/integration/data_road_world.h"

namespace {

using road::ChartPen;
using namespace std::chrono_literals;

class DataRoadWorldStands : public road::DataRoadWorld {};

TEST_P(DataRoadWorldStands, ItsProgramsStartAndAnswer) {
    startPlant();
    EXPECT_TRUE(plant_->waitForRows(3 * 600));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/config/TSConfig.mdb"));
    EXPECT_EQ(activeServerName(u"Pair"), u"PRIMARY");
    EXPECT_EQ(activeServerName(u"single"), u"SOLO") << "names ignore case";
    EXPECT_TRUE(integ::waitUntil([&] { return serverAt("east") != 0 && serverAt("solo") != 0; }, 60s))
        << "the manager starts each server at its endpoint";

    startHost(writeChart("Pair", {{u"Flow", RGB(255, 64, 64), 0}, {u"Level", RGB(64, 220, 64), 1}}));
    const script_test::ScriptObject pens = control_.get(u"SeriesSet").object();
    EXPECT_EQ(pens.get(u"Count").asLong(), 2);
    const script_test::ScriptObject flow = pen(u"Flow");
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow.get(u"Color").asLong(), LONG(RGB(255, 64, 64)));
    EXPECT_EQ(vodid::toUtf8(flow.get(u"DataSourceName").asText().str()),
              vodid::toUtf8(table_) + "\\" + plant_->tags()[0].name);
    EXPECT_FALSE(status(flow).empty());
    EXPECT_NE(linkState(flow).find("connected="), std::string::npos);
    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadWorldStands, testing::Values(integ::Dbms::SQLite),
                         integ::dbmsParamName);

} // namespace
