// The server link: its state, persistence and update period on its own, and inside a real control
// that reaches the cluster-manager stand-in and Dastrell as processes: connecting, releasing, a change
// of cluster and the manager's active-server changes.
#include "control/series_set.h"
#include "control/tests/control_host.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "host/cluster_manager/tests/cluster_world.h"
#include "host/data_source_editor/quillane_store.h"
#include "platform/com/activation.h"
#include "trend/iquillane.h"
#include "platform/base/text_convert.h"
#include "platform/registry/hive_store.h"
#include "platform/rpc/rpc.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_record.h"
#include "trend/cluster_manager_client.h"
#include "trend_fixture.h"

#include <QCoreApplication>

#include <signal.h>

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

    EXPECT_TRUE(link.releaseVodidServer(false));
    EXPECT_EQ(link.getFailType(), CTRENDServer::FailReleased);
    EXPECT_TRUE(link.isModified());
    EXPECT_TRUE(link.releaseVodidServer(true));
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

namespace {

using cluster_test::kDastrellClsid;
using cluster_test::processesOf;
using namespace std::chrono_literals;

// Polls cond with the control's thread serving its events and the calls queued for its apartment.
bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 60s) {
    return cluster_test::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            vodid::com::run_apartment_tasks();
            return cond();
        },
        timeout);
}

CString guidOf(const CTRENDServer& link) {
    return CString(link.getServerGUID() ? link.getServerGUID() : u"");
}

// The period timer 2000 of the control's window was armed with; -1 when it is not armed.
LONG updateTimerElapse(CTRENDCtrl& ctrl) {
    HWND window = ctrl.GetSafeHwnd();
    if (!window) return -1;
    auto it = window->timers.find(kTRENDUpdateTimer);
    return it == window->timers.end() ? -1 : static_cast<LONG>(it->second.elapse);
}

// A control on the test thread's apartment in a world of its own: the cluster manager stand-in and
// Dastrell as processes started on demand. The control is made, given its defaults and activated in a
// window in run mode (its host never hands its object over, so connecting builds the cluster manager).
class LinkWorld : public cluster_test::ClusterWorld {
protected:
    LinkWorld() { apartment_ = COINIT_APARTMENTTHREADED; }
    void SetUp() override {
        ClusterWorld::SetUp();
        if (HasFatalFailure()) return;
        vodid::registry::dropCachedHives();
        vodid::gdi::ensureGuiApp();
        vodid::ui::installApartmentLoopHooks();
        host.site.userMode = TRUE;
        ASSERT_TRUE(host.create());
        ASSERT_TRUE(SUCCEEDED(host.initNew()));
        ASSERT_TRUE(SUCCEEDED(host.activate()));
        ctrl = host.ctrl;
        link = &ctrl->GetGraph()->getVodidServer();
        ASSERT_FALSE(link->isDesignMode());
    }
    void TearDown() override {
        host.destroy();
        holder_.reset();
        ClusterWorld::TearDown();
        // The module keeps the thread's apartment: the last releases of this process's objects that
        // the ended processes held are queued for it once their connections have closed.
        EXPECT_TRUE(pumpUntil([] { return vodid::rpc::connection_count() == 0; }));
        vodid::com::run_apartment_tasks();
    }

    // "Plant": one Dastrell. "Lab": a server that answers no IVodidServer. "Dead": a server whose class
    // is not registered, so never healthy.
    void configureWorld() {
        configure("[Cluster Plant]\n" + dastrellLine("Server1", "PLANTDB") + "[Cluster Lab]\n" +
                  testServerLine("Server1", "LABONLY") + "[Cluster Dead]\n" +
                  "Server1=GONE;;{0F0E0D0C-0B0A-4909-8807-060504030201};gone\n");
    }

    // Another client of the cluster that waits for the manager's first choice, so that the control
    // joins a cluster whose choice is made (the stand-in tells a client that joined before the first
    // choice of it as a change); it also keeps the manager's process.
    void firstChoiceMade(const CString& cluster) {
        holder_ = std::make_unique<CClusterManagerClient>();
        ASSERT_EQ(holder_->constructClusterMgr(cluster), S_OK);
        CString name;
        ASSERT_EQ(holder_->ActiveServerName(name), S_OK);
        ASSERT_FALSE(name.IsEmpty());
    }

    // The data-source editor registered, and two definitions written through its store into
    // TSConfig.mdb of the configuration folder: DS-1, and DS-BAD with a filter the server refuses.
    void storeDefinitions() {
        ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true), S_OK);
        vodid::registry::dropCachedHives();
        CComPtr<IQuillane> editor;
        ASSERT_EQ(vodid::trend::CreateQuillane(&editor.p), S_OK);
        CComBSTR folder(vodid::fromUtf8(root_ + "/config/").c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(editor->OfferDatabase(folder, &ok), S_OK);
        ASSERT_EQ(editor->OpenDatabase(folder), S_OK);
        CComQIPtr<IQuillaneStore> writer(editor.p);
        ASSERT_TRUE(writer);
        for (const auto& [id, filter] :
             {std::pair{u"DS-1", u"site = 'N'"}, {u"DS-BAD", u"1=1; DELETE FROM t"}}) {
            SQuodra d{};
            d.UniqueId = SysAllocString(id);
            d.AliasName = SysAllocString(u"LOG1\\T1\\TAG1");
            d.ConnectionString = SysAllocString(u"DSN=plant");
            d.TableName = SysAllocString(u"samples");
            d.KeyField = SysAllocString(u"id");
            d.TimeField = SysAllocString(u"stamp");
            d.TimeConversionType = timeMSFileTime;
            d.IsGMTTime = 1;
            d.TagNameField = SysAllocString(u"tag");
            d.TagName = SysAllocString(u"TAG1");
            d.QualityField = SysAllocString(u"quality");
            d.ValueField = SysAllocString(u"value");
            d.AdditionalFilter = SysAllocString(filter);
            ASSERT_EQ(writer->SaveDefinition(&d), S_OK);
            FreeDefinitionStrings(d);
        }
    }
    // A new pen of the chart for a definition.
    CSeries* addPen(const char16_t* id) {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        EXPECT_NE(pen, nullptr);
        if (!pen) return nullptr;
        ctrl->GetGraph()->getSeriesSet()->add(pen);
        pen->SetDataSourceId(id);
        return pen;
    }

    // The active-server change as the manager fires it, through the sink the control advised.
    HRESULT fireChange(VARIANT reason) {
        CClusterManagerClient* manager = ctrl->GetClusterManager();
        if (!manager) return E_FAIL;
        DISPPARAMS dp{&reason, nullptr, 1, 0};
        return manager->eventSink()->Invoke(DISPID_ActiveServerChanged, IID_NULL, 0, DISPATCH_METHOD, &dp,
                                            nullptr, nullptr, nullptr);
    }
    static VARIANT longReason(LONG r) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = r;
        return v;
    }

    control_test::ControlHost host;
    CTRENDCtrl* ctrl = nullptr;
    CTRENDServer* link = nullptr;
    std::unique_ptr<CClusterManagerClient> holder_;
};

TEST_F(LinkWorld, ConnectsThroughTheManagerOnceAndRebuildsItForANewCluster) {
    registerManager();
    configureWorld();
    firstChoiceMade(u"Plant");
    EXPECT_FALSE(link->setClusterName(u"Plant")); // no manager held yet
    EXPECT_EQ(ctrl->GetClusterManager(), nullptr);

    ASSERT_TRUE(link->createVodidServer());
    ASSERT_NE(ctrl->GetClusterManager(), nullptr);
    EXPECT_NE(ctrl->GetClusterManager()->adviseCookie(), 0u);
    EXPECT_TRUE(link->isConnected());
    EXPECT_FALSE(link->isModified());
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailNone);
    EXPECT_EQ(link->getLastResult(), S_OK);
    ASSERT_NE(link->getVodidServer(), nullptr);
    const CString guid = guidOf(*link);
    EXPECT_EQ(guid.GetLength(), 38);
    EXPECT_EQ(link->getServerCLSID(), CString(vodid::fromUtf8(kDastrellClsid).c_str()));
    EXPECT_TRUE(link->getServerMachineName().IsEmpty());
    EXPECT_EQ(link->getServerDescription(), CString(u"dastrell"));
    EXPECT_EQ(processesOf(dastrell_).size(), 1u);

    // Connected and unchanged: a second call does nothing and answers false.
    IVodidServer* server = link->getVodidServer();
    EXPECT_FALSE(link->createVodidServer());
    EXPECT_EQ(link->getVodidServer(), server);
    EXPECT_TRUE(link->isConnected());
    EXPECT_EQ(guidOf(*link), guid);

    // A new cluster: the server goes and the manager is built again for it; its only server answers
    // no IVodidServer, so connecting fails with the query's result and the link stays modified.
    EXPECT_TRUE(link->setClusterName(u"Lab"));
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(link->isModified());
    EXPECT_EQ(link->getVodidServer(), nullptr);
    ASSERT_NE(ctrl->GetClusterManager(), nullptr);
    CString active;
    EXPECT_EQ(ctrl->GetClusterManager()->ActiveServerName(active), S_OK);
    EXPECT_EQ(active, CString(u"LABONLY"));
    EXPECT_FALSE(link->createVodidServer());
    EXPECT_EQ(link->getLastResult(), E_NOINTERFACE);
    EXPECT_TRUE(link->isModified());
    EXPECT_FALSE(link->isConnected());

    // A cluster without a healthy server: no object, E_FAIL.
    EXPECT_TRUE(link->setClusterName(u"Dead"));
    EXPECT_FALSE(link->createVodidServer());
    EXPECT_EQ(link->getLastResult(), E_FAIL);
    EXPECT_TRUE(link->isModified());

    // And back: connected again.
    EXPECT_TRUE(link->setClusterName(u"Plant"));
    EXPECT_TRUE(link->createVodidServer());
    EXPECT_TRUE(link->isConnected());
}

// The control as the manager's only client: the manager's process sees its last client go when the
// control rebuilds it for a new cluster, and the rebuild still finds a manager.
TEST_F(LinkWorld, ANewClusterRebuildsTheManagerAlsoWhenTheControlIsItsOnlyClient) {
    registerManager();
    configureWorld();
    link->setClusterName(u"Plant");
    ASSERT_TRUE(link->createVodidServer());
    EXPECT_TRUE(link->setClusterName(u"Lab"));
    ASSERT_NE(ctrl->GetClusterManager(), nullptr);
    CString active;
    EXPECT_EQ(ctrl->GetClusterManager()->ActiveServerName(active), S_OK);
    EXPECT_EQ(active, CString(u"LABONLY"));
}

TEST_F(LinkWorld, WithoutAClusterManagerNothingConnectsAndTheLinkStaysModified) {
    // The manager's class is not registered in this world.
    configureWorld();
    link->setClusterName(u"Plant");
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(link->createVodidServer());
        EXPECT_EQ(ctrl->GetClusterManager(), nullptr);
        EXPECT_TRUE(link->isModified());
        EXPECT_FALSE(link->isConnected());
        EXPECT_EQ(link->getLastResult(), E_FAIL);
    }
    link->startUpdates();
    EXPECT_FALSE(link->isRealtime());
    EXPECT_EQ(updateTimerElapse(*ctrl), -1);
    EXPECT_FALSE(link->setClusterName(u"Lab"));
    CString machine = u"x", classId = u"x", third = u"kept";
    ctrl->GetServerInfo(u"Plant", machine, classId, third);
    EXPECT_TRUE(machine.IsEmpty() && classId.IsEmpty());
    EXPECT_EQ(third, CString(u"kept"));
}

TEST_F(LinkWorld, APlainReleaseStopsUpdatesAndAFailedOneLeavesThemOn) {
    registerManager();
    configureWorld();
    firstChoiceMade(u"Plant");
    link->setClusterName(u"Plant");
    // Whatever the rate, the first tick comes within 2000 ms; the tick re-arms with the real period.
    ctrl->GetGraph()->setUpdateRateType(0);
    link->setUpdateRate(5000);
    link->startUpdates();
    ASSERT_TRUE(link->isConnected());
    EXPECT_TRUE(link->isRealtime());
    EXPECT_EQ(updateTimerElapse(*ctrl), 2000);
    link->setUpdateRate(700); // running: re-armed with the new period
    EXPECT_EQ(updateTimerElapse(*ctrl), 700);

    EXPECT_TRUE(link->releaseVodidServer(true));
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailFailed);
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(link->isModified());
    EXPECT_EQ(link->getVodidServer(), nullptr);
    EXPECT_TRUE(link->isRealtime());
    EXPECT_EQ(updateTimerElapse(*ctrl), 700);

    link->startUpdates(); // connects again
    ASSERT_TRUE(link->isConnected());
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailNone);
    EXPECT_TRUE(link->releaseVodidServer(false));
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailReleased);
    EXPECT_FALSE(link->isRealtime());
    EXPECT_EQ(updateTimerElapse(*ctrl), -1);
    // Released already: stopping has no server to stop.
    link->stopUpdates();
    EXPECT_FALSE(link->isConnected());
}

TEST_F(LinkWorld, ActiveServerChangeInRunModeReconnectsAndRestartsUpdates) {
    registerManager();
    configureWorld();
    storeDefinitions();
    firstChoiceMade(u"Plant");
    link->setClusterName(u"Plant");
    CSeries* pen = addPen(u"DS-1");
    ASSERT_NE(pen, nullptr);
    link->startUpdates();
    ASSERT_TRUE(link->isConnected());
    ASSERT_TRUE(link->isRealtime());
    ASSERT_NE(pen->GetTrendItem(), nullptr);
    const CString before = guidOf(*link);

    // Killed, the server is lost to the manager, which starts it again and says so (reason 0): the
    // control lets the dead one go and connects to the new one, with its updates on again.
    const std::vector<pid_t> killed = processesOf(dastrell_);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(kill(killed[0], SIGKILL), 0);
    EXPECT_TRUE(pumpUntil([&] { return link->isConnected() && guidOf(*link) != before; }));
    EXPECT_EQ(guidOf(*link).GetLength(), 38);
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailNone);
    EXPECT_FALSE(link->isModified());
    EXPECT_TRUE(link->isRealtime());
    EXPECT_NE(updateTimerElapse(*ctrl), -1); // armed again (the tick may have re-armed it meanwhile)
    EXPECT_NE(pen->GetTrendItem(), nullptr); // attached to the new server

    // A higher-priority server (reason 1) is no failure: the plain release stops the updates and the
    // reconnection starts them again.
    IVodidServer* server = link->getVodidServer();
    EXPECT_EQ(fireChange(longReason(1)), S_OK);
    EXPECT_TRUE(link->isConnected());
    EXPECT_TRUE(link->isRealtime());
    EXPECT_NE(link->getVodidServer(), nullptr);

    // A reason that is no VT_I4 is ignored.
    server = link->getVodidServer();
    VARIANT shortReason;
    shortReason.vt = VT_I2;
    shortReason.iVal = 0;
    EXPECT_EQ(fireChange(shortReason), S_OK);
    EXPECT_EQ(link->getVodidServer(), server);
    EXPECT_FALSE(link->isModified());
}

TEST_F(LinkWorld, ActiveServerChangeAtDesignTimeLeavesTheLinkAlone) {
    registerManager();
    configureWorld();
    firstChoiceMade(u"Plant");
    link->setClusterName(u"Plant");
    ASSERT_TRUE(link->createVodidServer());
    IVodidServer* server = link->getVodidServer();
    host.site.userMode = FALSE;
    EXPECT_EQ(fireChange(longReason(0)), S_OK);
    EXPECT_EQ(link->getVodidServer(), server);
    EXPECT_TRUE(link->isConnected());
    EXPECT_FALSE(link->isModified());
    EXPECT_EQ(link->getFailType(), CTRENDServer::FailNone);
    EXPECT_NE(ctrl->GetClusterManager(), nullptr);
}

// A pen's trend item through the link: its definition from TSConfig.mdb in the folder the cluster
// manager names, then the connected server's GetVodidItem. Each step's failure is the link's last result.
TEST_F(LinkWorld, APenGetsItsItemForItsDefinitionFromTheManagersConfigurationFolder) {
    registerManager();
    configureWorld();
    firstChoiceMade(u"Plant");
    link->setClusterName(u"Plant");
    ASSERT_TRUE(link->createVodidServer());

    storeDefinitions();
    CSeries* pen = addPen(u"");
    ASSERT_NE(pen, nullptr);
    CComPtr<IVodidItem> item;
    ASSERT_TRUE(link->attachPenToDataSource(item, u"DS-1", *pen));
    EXPECT_EQ(link->getLastResult(), S_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CString(pen->GetDSDef().TableName), CString(u"samples"));
    EXPECT_EQ(ctrl->GetGraph()->getCurrentGTSFile(),
              CString(vodid::fromUtf8(root_ + "/config/TSConfig.mdb").c_str()));
    item.Release();

    // The server refuses the hostile filter: its code is the last result.
    EXPECT_FALSE(link->attachPenToDataSource(item, u"DS-BAD", *pen));
    EXPECT_EQ(link->getLastResult(), static_cast<HRESULT>(0x8004F206));
    EXPECT_EQ(item, nullptr);

    // No such definition: SetDS's own result stays the last one.
    EXPECT_FALSE(link->attachPenToDataSource(item, u"DS-NONE", *pen));
    EXPECT_EQ(link->getLastResult(), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(link->isConnected());

    // Forced, every pen attaches; only one that attached is clear of its modified flag again, so that
    // the next attach tries the other one again.
    pen->SetDataSourceId(u"DS-1");
    CSeries* missing = addPen(u"DS-NONE");
    ASSERT_NE(missing, nullptr);
    pen->clearModified();
    missing->clearModified();
    EXPECT_EQ(link->attachAllPens(true), 2);
    EXPECT_NE(pen->GetTrendItem(), nullptr);
    EXPECT_FALSE(pen->isModified());
    EXPECT_EQ(missing->GetTrendItem(), nullptr);
    EXPECT_TRUE(missing->isModified());
    EXPECT_TRUE(ctrl->IsAnyPenConnected());
    link->releaseVodidServer(false);
    EXPECT_EQ(pen->GetTrendItem(), nullptr);
    EXPECT_FALSE(ctrl->IsAnyPenConnected());
}

// The pen set's operations, pen by pen: stopping turns every pen's real-time off; starting marks every
// pen modified for its attach.
TEST(PenSetOperations, StopAllTurnsRealtimeOffAndAttachAllMarksEveryPenModified) {
    TrendChart chart;
    auto* pens = dynamic_cast<CSeriesSet*>(chart.graph->getSeriesSet());
    ASSERT_NE(pens, nullptr);
    CSeries* a = addPen(*chart.graph, u"A", {1, 2});
    CSeries* b = addPen(*chart.graph, u"B", {3});
    for (CSeries* pen : {a, b}) {
        pen->setRealtime(true);
        pen->clearModified();
    }
    pens->StopAll();
    EXPECT_FALSE(a->getRealtime());
    EXPECT_FALSE(b->getRealtime());
    pens->AttachAllAndStart(1000);
    EXPECT_TRUE(a->isModified());
    EXPECT_TRUE(b->isModified());
}

} // namespace
