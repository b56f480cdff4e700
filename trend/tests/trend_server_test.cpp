// The server link before a cluster manager exists: its state, persistence, update period and what
// connecting, starting and stopping do when no server can be reached.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "trend_fixture.h"

using namespace trend_test;

TEST(TrendServer, StartsModifiedAndDisconnectedAndNeverReportsAConnection) {
    CTRENDServer link;
    EXPECT_TRUE(link.isModified());
    EXPECT_FALSE(link.isConnected());
    EXPECT_FALSE(link.isRealtime());
    EXPECT_FALSE(link.isDesignMode());
    EXPECT_EQ(link.getUpdateRate(), 5);
    EXPECT_EQ(link.getFailType(), CTRENDServer::FailNone);
    EXPECT_EQ(link.getVodidServer(), nullptr);
    EXPECT_EQ(link.getServerGUID(), nullptr);
    EXPECT_TRUE(link.getClusterName().IsEmpty());

    // Without a graph (and so without a control) there is nothing to connect through; twice the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(link.createVodidServer());
        EXPECT_TRUE(link.isModified());
        EXPECT_FALSE(link.isConnected());
        EXPECT_EQ(link.getFailType(), CTRENDServer::FailNone);
    }
    // Starting finds no server and starts nothing; stopping has nothing to stop.
    link.startUpdates();
    EXPECT_FALSE(link.isRealtime());
    link.stopUpdates();
    EXPECT_FALSE(link.isRealtime());
    EXPECT_EQ(link.attachAllPens(true), 0);

    EXPECT_FALSE(link.releaseVodidServer(false));
    EXPECT_EQ(link.getFailType(), CTRENDServer::FailReleased);
    EXPECT_TRUE(link.isModified());
    EXPECT_FALSE(link.releaseVodidServer(true));
    EXPECT_EQ(link.getFailType(), CTRENDServer::FailFailed);
}

TEST(TrendServer, ServerSelectionStoresChangesAndAnswersFalseWithoutAClusterManager) {
    CTRENDServer link;
    link.clearModified();
    EXPECT_FALSE(link.setClusterName(u""));
    EXPECT_FALSE(link.isModified()); // an equal value changes nothing
    EXPECT_FALSE(link.setClusterName(u"North"));
    EXPECT_EQ(link.getClusterName(), CString(u"North"));
    EXPECT_TRUE(link.isModified());
    EXPECT_EQ(link.getFailType(), CTRENDServer::FailReleased);

    link.clearModified();
    link.setServerCLSID(u"{78D1356C-527F-11D2-88F8-000000000000}");
    EXPECT_TRUE(link.isModified());
    link.clearModified();
    link.setServerCLSID(u"{78D1356C-527F-11D2-88F8-000000000000}");
    EXPECT_FALSE(link.isModified());
    link.setServerMachineName(u"plant-db");
    EXPECT_EQ(link.getServerMachineName(), CString(u"plant-db"));
    EXPECT_TRUE(link.isModified());
}

TEST(TrendServer, UpdatePeriodFollowsTheRateOrTheDuration) {
    struct Case {
        int rateType;
        bool timeBased;
        CQCDuration duration;
        LONG rate;
        LONG period;
    };
    const CQCDuration hour(3600, QCDurationSeconds), minute(60, QCDurationSeconds);
    const Case cases[] = {
        {0, true, hour, 50, 100},
        {0, true, hour, 0, 0},
        {0, true, hour, 500, 500},
        {0, true, hour, -7, 100},
        {1, false, hour, 50, 100},  // an event chart uses the rate as milliseconds
        {1, true, hour, 50, 30000}, // 180000 ms capped
        {1, true, hour, 1, 3600},
        {1, true, minute, 5, 300},
        {1, true, CQCDuration(10, QCDurationSeconds), 5, 100},
        {1, true, CQCDuration(10, QCDurationSeconds), 5000, 10000}, // the fraction stops at 1
        {1, true, CQCDuration(49, QCDurationDays), 1, 30000},
        {1, true, CQCDuration(48, QCDurationDays), 0, 100},
        {1, true, CQCDuration(20, QCDurationMilliseconds), 1000, 100},
    };
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CTRENDServer& link = g.getVodidServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.rateType << " rate " << c.rate << " duration "
                                        << c.duration.getCount() << "/" << c.duration.getUnit());
        g.setUpdateRateType(c.rateType);
        g.setTimeBased(c.timeBased);
        g.setDuration(c.duration);
        EXPECT_EQ(link.effectiveUpdatePeriod(c.rate), c.period);
    }
    // -1 is the stored rate.
    g.setUpdateRateType(0);
    EXPECT_EQ(link.effectiveUpdatePeriod(-1), 100);
}

TEST(TrendServer, WithSeveralAxesThePeriodFollowsTheFirstPensDuration) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    g.setDuration(CQCDuration(3600, QCDurationSeconds));
    CSeries* pen = addPen(g, u"A", {1});
    pen->getDuration().assign(CQCDuration(60, QCDurationSeconds));
    g.setUseSingleAxis(true);
    EXPECT_EQ(g.getVodidServer().effectiveUpdatePeriod(5), 18000);
    g.setUseSingleAxis(false);
    EXPECT_EQ(g.getVodidServer().effectiveUpdatePeriod(5), 300);
}

TEST(TrendServer, SetUpdateRateRefusesARateWithoutPeriod) {
    TrendChart chart;
    CQCTRENDGraph& g = *chart.graph;
    CTRENDServer& link = g.getVodidServer();
    g.setUpdateRateType(0);
    link.setUpdateRate(0);
    EXPECT_EQ(link.getUpdateRate(), 5);
    link.setUpdateRate(40);
    EXPECT_EQ(link.getUpdateRate(), 40); // the rate as set; the period is 100
    EXPECT_EQ(link.effectiveUpdatePeriod(), 100);
    // By duration every rate has a period, 0 too.
    g.setUpdateRateType(1);
    link.setUpdateRate(0);
    EXPECT_EQ(link.getUpdateRate(), 0);
}

TEST(TrendServer, PersistsClusterNameAndUpdateRateAndReadsBackUnchanged) {
    CTRENDServer link;
    link.setClusterName(u"Süd-Kraftwerk");
    link.setUpdateRate(1500);
    CQCPropertyNode node(CString(u"VodidServerInfo"));
    link.writeProperties(&node);
    ASSERT_EQ(node.getPairCount(), 2);
    EXPECT_EQ(node.getPair(0)->getName(), CString(u"ClusterName"));
    EXPECT_EQ(node.getPair(1)->getName(), CString(u"UpdateRate"));
    EXPECT_EQ(node.getValue(u"UpdateRate"), CString(u"1500"));

    CTRENDServer second;
    second.readProperties(&node);
    EXPECT_EQ(second.getClusterName(), CString(u"Süd-Kraftwerk"));
    EXPECT_EQ(second.getUpdateRate(), 1500);
    CQCPropertyNode again(CString(u"VodidServerInfo"));
    second.writeProperties(&again);
    EXPECT_EQ(again.toText(), node.toText());

    // Empty or missing values leave the link as it is.
    CQCPropertyNode empty(CString(u"VodidServerInfo"));
    empty.addPair(new CQCPropertyValuePair(CString(u"ClusterName"), CString(u"")));
    second.readProperties(&empty);
    EXPECT_EQ(second.getClusterName(), CString(u"Süd-Kraftwerk"));
    EXPECT_EQ(second.getUpdateRate(), 1500);
}
