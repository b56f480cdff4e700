// The active server stops answering (SIGSTOP): the cluster manager's checks find it failed, the control
// fails over to the other server and the window keeps advancing, while the pens' old items wait in
// clean-up threads that block on the stopped server. Closing the host then still ends it cleanly; killing
// the stopped server instead ends each of those threads.
#include "tests/integration/data_road_world.h"

namespace {

using road::ChartPen;
using namespace std::chrono_literals;

const std::vector<ChartPen> kPens = {{u"Flow", RGB(255, 64, 64), 0, false},
                                     {u"Temperature", RGB(64, 220, 64), 1, false},
                                     {u"Pressure", RGB(64, 160, 255), 2, false}};

size_t threadsOf(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

class DataRoadStall : public road::DataRoadWorld {
protected:
    void TearDown() override {
        if (stopped_ > 0) kill(stopped_, SIGKILL);
        DataRoadWorld::TearDown();
    }
    // Fills the chart, stops the pair's active server and waits for the fail-over to the other one.
    void stallTheActiveServer() {
        startPlant();
        startHost(writeChart("Pair", kPens));
        turnOn();
        ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
        ASSERT_TRUE(integ::waitUntil([&] { return serverAt("west") != 0; }, 60s))
            << "the manager checks both";
        threadsBefore_ = threadsOf(hostPid_);
        stopped_ = serverAt("east");
        ASSERT_NE(stopped_, 0);
        const auto changes = [&] {
            const std::string t = trace();
            return road::countOf(t, kReason0) + road::countOf(t, kReason3);
        };
        const size_t before = changes();
        ASSERT_EQ(kill(stopped_, SIGSTOP), 0);
        ASSERT_TRUE(road::waitFor([&] { return changes() > before; }))
            << "no active-server change reached the control";
        ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    }
    pid_t stopped_ = 0;
    size_t threadsBefore_ = 0;
};

TEST_P(DataRoadStall, FailsOverAndKillingTheStoppedServerEndsTheCleanUpThreads) {
    ASSERT_NO_FATAL_FAILURE(stallTheActiveServer());
    const size_t blocked = threadsOf(hostPid_);
    EXPECT_GE(blocked, threadsBefore_ + kPens.size())
        << "one clean-up thread per pen waits on the stopped server";
    ASSERT_EQ(kill(stopped_, SIGKILL), 0);
    EXPECT_TRUE(integ::waitUntil([&] { return threadsOf(hostPid_) + kPens.size() <= blocked; }, 60s))
        << threadsOf(hostPid_) << " threads, " << blocked << " while blocked";
    stopped_ = 0;
    ASSERT_NO_FATAL_FAILURE(expectEveryPenWhole(kPens));
    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");
}

TEST_P(DataRoadStall, TheHostClosesCleanlyWhileCleanUpThreadsBlock) {
    ASSERT_NO_FATAL_FAILURE(stallTheActiveServer());
    EXPECT_EQ(closeHost(), 0) << hostLog();
    EXPECT_EQ(sanitizerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Dbms, DataRoadStall, testing::Values(integ::Dbms::SQLite), integ::dbmsParamName);

} // namespace
