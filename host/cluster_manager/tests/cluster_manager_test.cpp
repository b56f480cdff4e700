// The cluster manager as the control meets it: a client process that creates the manager through local-
// server activation, reads its clusters through the interfaces' slots (the rpc layer's table faces), and
// receives the active-server changes of its cluster while real servers are killed, come back, are
// reported failed or fail their check.
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_bstr.h"
#include "platform/com/connection_point.h"
#include "platform/registry/registrar.h"
#include "server/contract/dastrell_contract.h"
#include "server/contract/dastrell_proxies.h"
#include "server/tests/test_event_sink.h"
#include "server/tests/test_program.h"
#include "trend/cluster_manager_interfaces.h"
#include "host/cluster_manager/tests/cluster_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using cluster_test::kDastrellClsid;
using cluster_test::kTestServerClsid;
using cluster_test::processesOf;
using cluster_test::waitUntil;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An interface an out parameter declares. The rpc layer hands an object over as the parameter's declared
// interface; asking for that face again here is harmless and checks the object answers it.
template <class I, class Call> CComPtr<I> objectOut(Call&& call) {
    IUnknown* raw = nullptr;
    EXPECT_EQ(call(reinterpret_cast<I**>(&raw)), S_OK);
    CComPtr<I> out;
    if (raw) {
        EXPECT_EQ(raw->QueryInterface(vodid::uuid_of<I>(), reinterpret_cast<void**>(&out.p)), S_OK);
        raw->Release();
    }
    return out;
}

// Records the reasons of the active-server changes, in order of arrival.
class ChangeSink : public TestEventSink {
public:
    ChangeSink() : TestEventSink({DIID__IClusterManagerEvents}) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id == DISPID_ActiveServerChanged && dp && dp->cArgs == 1 && dp->rgvarg[0].vt == VT_I4) {
            std::lock_guard g(lock_);
            reasons_.push_back(dp->rgvarg[0].lVal);
            arrived_.notify_all();
        }
        return S_OK;
    }
    // Waits until at least n events have arrived; their reasons.
    std::vector<LONG> waitFor(size_t n, std::chrono::milliseconds timeout = 60s) {
        std::unique_lock g(lock_);
        arrived_.wait_for(g, timeout, [&] { return reasons_.size() >= n; });
        return reasons_;
    }
    std::vector<LONG> reasons() {
        std::lock_guard g(lock_);
        return reasons_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<LONG> reasons_;
};

// One client of the manager: its interface, its sink and the sink's cookie.
struct Client {
    CComPtr<IClusterManager> manager;
    ChangeSink* sink = nullptr;
    DWORD cookie = 0;
    CComPtr<IConnectionPoint> point;

    ~Client() {
        if (point && cookie) point->Unadvise(cookie);
        point.Release();
        manager.Release();
        if (sink) sink->Release();
    }
    std::u16string activeName() {
        CComBSTR name;
        EXPECT_EQ(manager->get_ActiveServerName(&name), S_OK);
        return name ? std::u16string(name) : std::u16string();
    }
};

class ClusterManagerTest : public cluster_test::ClusterWorld {
protected:
    void SetUp() override {
        ClusterWorld::SetUp();
        registerManager();
        vodid::trend::registerClusterManagerTypes();
    }

    // A new client of the manager on the cluster, advised with a sink.
    std::unique_ptr<Client> connect(const std::u16string& cluster) {
        auto c = std::make_unique<Client>();
        EXPECT_EQ(CoCreateInstance(CLSID_ClusterManager, nullptr, kClusterManagerClsCtx, IID_IClusterManager,
                                   reinterpret_cast<void**>(&c->manager.p)),
                  S_OK);
        if (!c->manager) return c;
        CComPtr<INSNamespace> ns =
            objectOut<INSNamespace>([&](INSNamespace** p) { return c->manager->get_Namespace(p); });
        if (!ns) return c;
        EXPECT_EQ(ns->put_ServerType(2), S_OK);
        CComBSTR name(cluster.c_str());
        EXPECT_EQ(ns->put_ClusterName(name), S_OK);
        CComPtr<IConnectionPointContainer> cpc;
        EXPECT_EQ(c->manager->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc.p)),
                  S_OK);
        EXPECT_EQ(cpc->FindConnectionPoint(DIID__IClusterManagerEvents, &c->point), S_OK);
        c->sink = new ChangeSink();
        EXPECT_EQ(c->point->Advise(c->sink, &c->cookie), S_OK);
        return c;
    }
};

std::u16string text(BSTR b) {
    return b ? std::u16string(b) : std::u16string();
}

// The position of a method in its interface's function table, counted as COM counts it (IUnknown 0-2):
// the C++ table's own entries after IUnknown's (the virtual destructor's) are left out (Itanium C++ ABI:
// a pointer to a virtual member holds 1 + the byte offset of its entry).
template <class PM> int comSlot(PM pm) {
    auto index = [](auto p) {
        struct {
            uintptr_t ptr;
            ptrdiff_t adj;
        } raw;
        static_assert(sizeof(p) == sizeof(raw));
        std::memcpy(&raw, &p, sizeof raw);
        return int((raw.ptr - 1) / sizeof(void*));
    };
    return index(pm) - (index(&IDispatch::GetTypeInfoCount) - 3);
}

// The positions the control calls, as the manager's function tables have them; each table member sits
// at its method's slot, so that a call through a table face reaches the method the caller meant.
TEST(ClusterManagerInterfaces, MethodsSitAtTheirSlotsInBothTables) {
    vodid::trend::registerClusterManagerTypes();
    struct Slot {
        const IID* iid;
        int expected;
        int actual;
        const char16_t* name;
    };
    const Slot slots[] = {
        {&IID_IClusterManager, 23, comSlot(&IClusterManager::get_ActiveServerName), u"ActiveServerName"},
        {&IID_IClusterManager, 24, comSlot(&IClusterManager::get_ActiveServer), u"ActiveServer"},
        {&IID_IClusterManager, 26, comSlot(&IClusterManager::Suspend), u"Suspend"},
        {&IID_IClusterManager, 27, comSlot(&IClusterManager::ReportFailure), u"ReportFailure"},
        {&IID_IClusterManager, 28, comSlot(&IClusterManager::get_Namespace), u"Namespace"},
        {&IID_IClusterManager, 29, comSlot(&IClusterManager::Resume), u"Resume"},
        {&IID_INSNamespace, 8, comSlot(&INSNamespace::put_ClusterName), u"ClusterName"},
        {&IID_INSNamespace, 10, comSlot(&INSNamespace::put_ServerType), u"ServerType"},
        {&IID_INSNamespace, 13, comSlot(&INSNamespace::get_ConfigPath), u"ConfigPath"},
        {&IID_INSNamespace, 16, comSlot(&INSNamespace::get_ClusterNames), u"ClusterNames"},
        {&IID_INSNamespace, 17, comSlot(&INSNamespace::get_Clusters), u"Clusters"},
        {&IID_INSClusterNames, 8, comSlot(&INSClusterNames::get_Item), u"Item"},
        {&IID_INSClusterNames, 9, comSlot(&INSClusterNames::get_Count), u"Count"},
        {&IID_INSClusters, 8, comSlot(&INSClusters::get_Item), u"Item"},
        {&IID_INSClusters, 9, comSlot(&INSClusters::get_Count), u"Count"},
        {&IID_INSCluster, 7, comSlot(&INSCluster::get_Servers), u"Servers"},
        {&IID_INSCluster, 8, comSlot(&INSCluster::get_Name), u"Name"},
        {&IID_INSServers, 7, comSlot(&INSServers::get_Count), u"Count"},
        {&IID_INSServers, 8, comSlot(&INSServers::get_Item), u"Item"},
        {&IID_INSServerEntry, 14, comSlot(&INSServerEntry::get_Server), u"Server"},
        {&IID_INSServer, 7, comSlot(&INSServer::get_Name), u"Name"},
        {&IID_INSServer, 15, comSlot(&INSServer::get_MachineName), u"MachineName"},
        {&IID_INSServer, 17, comSlot(&INSServer::get_ThirdString), u"ThirdString"},
        {&IID_INSServer, 19, comSlot(&INSServer::get_ClassId), u"ClassId"},
    };
    for (const Slot& s : slots) {
        EXPECT_EQ(s.actual, s.expected) << vodid::toUtf8(s.name);
        const vodid::com::TypeInfoData* t = vodid::com::find_type_info(*s.iid);
        ASSERT_NE(t, nullptr);
        const vodid::com::MemberInfo* m = t->find_member_by_slot(SHORT(s.expected));
        ASSERT_NE(m, nullptr) << vodid::toUtf8(s.name);
        EXPECT_EQ(m->name, s.name);
    }
    // Every slot up to the last has a member (fillers included), so a face's table has no hole.
    for (const vodid::com::TypeInfoData* t : vodid::trend::clusterManagerTypes()) {
        if (t->guid == DIID__IClusterManagerEvents) {
            ASSERT_EQ(t->members.size(), 1u);
            EXPECT_EQ(t->members[0].dispid, DISPID_ActiveServerChanged);
            continue;
        }
        SHORT last = 6;
        for (const vodid::com::MemberInfo& m : t->members)
            last = std::max(last, m.vtableSlot);
        for (SHORT slot = 7; slot <= last; ++slot)
            EXPECT_NE(t->find_member_by_slot(slot), nullptr) << vodid::toUtf8(t->name) << " slot " << slot;
    }
}

TEST_F(ClusterManagerTest, ListsItsClustersAndNamesTheActiveServer) {
    // Priority is the number of the key, not the line's place; a server without a valid class id is
    // listed but never chosen.
    configure("[Cluster Pair]\n" + testServerLine("Server2", "BACKUP") + dastrellLine("Server1", "PRIMARY") +
              "[Cluster Lab]\nServer1=BROKEN;;{not-a-class};\n" + testServerLine("Server7", "LABONLY"));
    auto client = connect(u"pair");
    ASSERT_TRUE(client->manager);
    CComPtr<INSNamespace> ns =
        objectOut<INSNamespace>([&](INSNamespace** p) { return client->manager->get_Namespace(p); });
    ASSERT_TRUE(ns);
    CComBSTR path;
    ASSERT_EQ(ns->get_ConfigPath(&path), S_OK);
    EXPECT_EQ(text(path), vodid::fromUtf8(root_ + "/config"));

    CComPtr<INSClusterNames> names =
        objectOut<INSClusterNames>([&](INSClusterNames** p) { return ns->get_ClusterNames(p); });
    ASSERT_TRUE(names);
    LONG count = 0;
    ASSERT_EQ(names->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    std::vector<std::u16string> listed;
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index;
        index.vt = VT_I4;
        index.lVal = i;
        VARIANT name;
        VariantInit(&name);
        ASSERT_EQ(names->get_Item(index, &name), S_OK);
        ASSERT_EQ(name.vt, VT_BSTR);
        listed.push_back(text(name.bstrVal));
        VariantClear(&name);
    }
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Pair", u"Lab"}));

    // The first cluster's servers, by priority, with their four strings.
    CComPtr<INSClusters> clusters =
        objectOut<INSClusters>([&](INSClusters** p) { return ns->get_Clusters(p); });
    ASSERT_TRUE(clusters);
    ASSERT_EQ(clusters->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    CComPtr<IDispatch> item;
    ASSERT_EQ(clusters->get_Item(1, &item), S_OK);
    CComPtr<INSCluster> cluster;
    ASSERT_EQ(item->QueryInterface(IID_INSCluster, reinterpret_cast<void**>(&cluster.p)), S_OK);
    CComBSTR clusterName;
    ASSERT_EQ(cluster->get_Name(&clusterName), S_OK);
    EXPECT_EQ(text(clusterName), u"Pair");
    CComPtr<INSServers> servers =
        objectOut<INSServers>([&](INSServers** p) { return cluster->get_Servers(p); });
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    struct Expected {
        const char16_t* name;
        std::u16string clsid;
        const char16_t* third;
    };
    const Expected expected[] = {{u"PRIMARY", vodid::fromUtf8(kDastrellClsid), u"dastrell"},
                                 {u"BACKUP", vodid::fromUtf8(kTestServerClsid), u"second"}};
    for (LONG j = 1; j <= count; ++j) {
        VARIANT index;
        index.vt = VT_I4;
        index.lVal = j;
        CComPtr<INSServerEntry> entry =
            objectOut<INSServerEntry>([&](INSServerEntry** p) { return servers->get_Item(index, p); });
        ASSERT_TRUE(entry);
        CComPtr<INSServer> server = objectOut<INSServer>([&](INSServer** p) { return entry->get_Server(p); });
        ASSERT_TRUE(server);
        CComBSTR name, machine, clsid, third;
        ASSERT_EQ(server->get_Name(&name), S_OK);
        ASSERT_EQ(server->get_MachineName(&machine), S_OK);
        ASSERT_EQ(server->get_ClassId(&clsid), S_OK);
        ASSERT_EQ(server->get_ThirdString(&third), S_OK);
        EXPECT_EQ(text(name), expected[j - 1].name);
        EXPECT_EQ(text(machine), u"");
        EXPECT_EQ(text(clsid), expected[j - 1].clsid);
        EXPECT_EQ(text(third), expected[j - 1].third);
    }
    VARIANT outside;
    outside.vt = VT_I4;
    outside.lVal = 3;
    IUnknown* none = nullptr;
    EXPECT_TRUE(FAILED(servers->get_Item(outside, reinterpret_cast<INSServerEntry**>(&none))));
    EXPECT_EQ(none, nullptr);

    // The active server is the healthy one of highest priority, started on demand; its object is the
    // running Dastrell's server.
    EXPECT_EQ(client->activeName(), u"PRIMARY");
    CComPtr<IUnknown> active;
    ASSERT_EQ(client->manager->get_ActiveServer(&active), S_OK);
    ASSERT_TRUE(active);
    CComPtr<IVodidServer> vodidServer;
    ASSERT_EQ(active->QueryInterface(IID_IVodidServer, reinterpret_cast<void**>(&vodidServer.p)), S_OK);
    CComBSTR guid;
    EXPECT_EQ(vodidServer->GetServerGUID(&guid), S_OK);
    EXPECT_EQ(text(guid).size(), 38u);
    EXPECT_EQ(processesOf(dastrell_).size(), 1u);

    // Another cluster by name; an unknown name has no active server.
    CComBSTR lab(u"LAB");
    ASSERT_EQ(ns->put_ClusterName(lab), S_OK);
    EXPECT_EQ(client->activeName(), u"LABONLY");
    CComBSTR unknown(u"Nowhere");
    ASSERT_EQ(ns->put_ClusterName(unknown), S_OK);
    EXPECT_EQ(client->activeName(), u"");
    CComPtr<IUnknown> nothing;
    EXPECT_EQ(client->manager->get_ActiveServer(&nothing), S_OK);
    EXPECT_FALSE(nothing);

    // With its last client the manager ends, and with it the hold on the idle servers.
    active.Release();
    vodidServer.Release();
    cluster.Release();
    servers.Release();
    clusters.Release();
    names.Release();
    item.Release();
    ns.Release();
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return processesOf(manager_).empty(); }));
    EXPECT_TRUE(
        waitUntil([&] { return processesOf(dastrell_).empty() && processesOf(testServer_).empty(); }));
}

TEST_F(ClusterManagerTest, KilledActiveServerFailsOverAndHigherPriorityOneComesBack) {
    configure("[Cluster Pair]\n" + dastrellLine("Server1", "PRIMARY") + testServerLine("Server2", "BACKUP"));
    auto client = connect(u"Pair");
    ASSERT_TRUE(client->manager);
    ASSERT_EQ(client->activeName(), u"PRIMARY");
    const std::vector<pid_t> first = processesOf(dastrell_);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(kill(first[0], SIGKILL), 0);

    // Contact lost: the backup is chosen; the primary, started again, then takes over as the higher one.
    std::vector<LONG> reasons = client->sink->waitFor(2);
    ASSERT_EQ(reasons, (std::vector<LONG>{kReasonContactLost, kReasonHigherPriority}));
    EXPECT_EQ(client->activeName(), u"PRIMARY");
    const std::vector<pid_t> second = processesOf(dastrell_);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
}

TEST_F(ClusterManagerTest, StoppedActiveServerCountsAsFailedAndItsCallIsLeftRunning) {
    configure("[Cluster Pair]\n" + dastrellLine("Server1", "PRIMARY") + testServerLine("Server2", "BACKUP"));
    auto client = connect(u"Pair");
    ASSERT_TRUE(client->manager);
    ASSERT_EQ(client->activeName(), u"PRIMARY");
    const std::vector<pid_t> stopped = processesOf(dastrell_);
    ASSERT_EQ(stopped.size(), 1u);
    ASSERT_EQ(kill(stopped[0], SIGSTOP), 0);
    EXPECT_EQ(client->sink->waitFor(1), (std::vector<LONG>{kReasonServerFailed}));
    EXPECT_EQ(client->activeName(), u"BACKUP");
    // The manager ends with its last client although a check still waits for the stopped server.
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return processesOf(manager_).empty(); }));
    kill(stopped[0], SIGKILL);
}

TEST_F(ClusterManagerTest, OneServerClusterGetsItsServerRestarted) {
    configure("[Cluster Single]\n" + dastrellLine("Server1", "ONLY"));
    auto client = connect(u"");
    ASSERT_TRUE(client->manager);
    ASSERT_EQ(client->activeName(), u"ONLY"); // an empty name selects the only cluster
    const std::vector<pid_t> first = processesOf(dastrell_);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(kill(first[0], SIGKILL), 0);
    EXPECT_EQ(client->sink->waitFor(1), (std::vector<LONG>{kReasonContactLost}));
    EXPECT_EQ(client->activeName(), u"ONLY");
    const std::vector<pid_t> second = processesOf(dastrell_);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
}

TEST_F(ClusterManagerTest, ReportedFailureMovesEveryClientAndSuspensionHoldsTheEvent) {
    configure("[Cluster Pair]\n" + dastrellLine("Server1", "PRIMARY") + testServerLine("Server2", "BACKUP"),
              "FailureHoldMs=600000\n");
    auto reporter = connect(u"Pair");
    auto other = connect(u"Pair");
    ASSERT_TRUE(reporter->manager && other->manager);
    ASSERT_EQ(reporter->activeName(), u"PRIMARY");
    ASSERT_EQ(other->activeName(), u"PRIMARY");

    // As the control fails over: Suspend, drop the server, ReportFailure; the event then comes.
    ASSERT_EQ(other->manager->Suspend(), S_OK);
    ASSERT_EQ(reporter->manager->Suspend(), S_OK);
    ASSERT_EQ(reporter->manager->ReportFailure(), S_OK);
    EXPECT_EQ(reporter->sink->waitFor(1), (std::vector<LONG>{kReasonServerFailed}));
    EXPECT_EQ(reporter->activeName(), u"BACKUP");
    // The suspended client has its event only once it resumes.
    EXPECT_TRUE(other->sink->reasons().empty());
    ASSERT_EQ(other->manager->Resume(), S_OK);
    EXPECT_EQ(other->sink->waitFor(1), (std::vector<LONG>{kReasonServerFailed}));
    EXPECT_EQ(other->activeName(), u"BACKUP");
}

TEST_F(ClusterManagerTest, FailedCheckMovesAwayAndTheHealthyServerIsTakenBack) {
    configure("[Cluster Checked]\n" + dastrellLine("Server1", "FIRST") + testServerLine("Server2", "SECOND"));
    auto client = connect(u"Checked");
    ASSERT_TRUE(client->manager);
    ASSERT_EQ(client->activeName(), u"FIRST");
    // Dastrell's check tests the connections its ini file lists: one that cannot open fails it.
    const std::string ini = root_ + "/bin/Dastrell.ini";
    std::ofstream(ini) << "Driver=SQLite3;Database=" << root_ << "/missing/folder/plant.db;\n";
    EXPECT_EQ(client->sink->waitFor(1), (std::vector<LONG>{kReasonServerFailed}));
    EXPECT_EQ(client->activeName(), u"SECOND");
    fs::remove(ini);
    EXPECT_EQ(client->sink->waitFor(2), (std::vector<LONG>{kReasonServerFailed, kReasonHigherPriority}));
    EXPECT_EQ(client->activeName(), u"FIRST");
}

} // namespace
