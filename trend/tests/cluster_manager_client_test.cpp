// The control's cluster-manager client against the real manager stand-in in its own process, started by
// local-server activation, with real data-source servers that are killed, come back or are reported failed.
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_bstr.h"
#include "platform/registry/registrar.h"
#include "server/contract/dastrell_contract.h"
#include "server/contract/dastrell_proxies.h"
#include "server/tests/test_program.h"
#include "trend/cluster_manager_client.h"
#include "host/cluster_manager/tests/cluster_world.h"

#include <gtest/gtest.h>

#include <chrono>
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

// A client with its handler recording the changes (reason and failed flag) in order of arrival.
struct RecordingClient {
    struct Change {
        LONG reason;
        bool failed;
        bool operator==(const Change&) const = default;
    };
    CClusterManagerClient client;
    int qualitySetLoads = 0;

    RecordingClient() {
        client.setActiveServerChangeHandler([this](LONG reason, bool failed) {
            std::lock_guard g(lock_);
            changes_.push_back({reason, failed});
            arrived_.notify_all();
        });
        client.setQualitySetsLoader([this] { ++qualitySetLoads; });
    }
    // Waits until at least n changes have arrived; all of them.
    std::vector<Change> waitFor(size_t n, std::chrono::milliseconds timeout = 60s) {
        std::unique_lock g(lock_);
        arrived_.wait_for(g, timeout, [&] { return changes_.size() >= n; });
        return changes_;
    }
    std::vector<Change> changes() {
        std::lock_guard g(lock_);
        return changes_;
    }
    CString activeName() {
        CString name;
        EXPECT_EQ(client.ActiveServerName(name), S_OK);
        return name;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Change> changes_;
};

using Change = RecordingClient::Change;

void PrintTo(const Change& c, std::ostream* os) {
    *os << "{reason " << c.reason << (c.failed ? ", failed}" : ", not failed}");
}

class ClusterManagerClientTest : public cluster_test::ClusterWorld {
protected:
    // The two-server cluster "Pair": a Dastrell first, the test server as its backup.
    void configurePair(const std::string& managerLines = "") {
        configure("[Cluster Pair]\n" + dastrellLine("Server1", "PRIMARY") +
                      testServerLine("Server2", "BACKUP") + "[Cluster Lab]\n" +
                      testServerLine("Server1", "LABONLY"),
                  managerLines);
    }

    // A first client of the cluster that waits for the manager's first choice. The stand-in counts a first
    // choice made after a client set its cluster as news to that client (a reason 0 racing with its first
    // question), so the clients under test join a cluster whose choice is made.
    std::unique_ptr<RecordingClient> firstChoiceMade(const CString& cluster) {
        auto first = std::make_unique<RecordingClient>();
        EXPECT_EQ(first->client.constructClusterMgr(cluster), S_OK);
        EXPECT_FALSE(first->activeName().IsEmpty());
        return first;
    }
};

// The connection GUID of the active server, reached as the server link reaches it: the object from
// ActiveServer queried for IVodidServer.
std::u16string activeServerGuid(CClusterManagerClient& client) {
    CComPtr<IUnknown> active;
    EXPECT_EQ(client.ActiveServer(&active), S_OK);
    if (!active) return {};
    CComPtr<IVodidServer> server;
    EXPECT_EQ(active->QueryInterface(IID_IVodidServer, reinterpret_cast<void**>(&server.p)), S_OK);
    if (!server) return {};
    CComBSTR guid;
    EXPECT_EQ(server->GetServerGUID(&guid), S_OK);
    return guid.m_str ? std::u16string(guid.m_str) : std::u16string();
}

TEST_F(ClusterManagerClientTest, ConstructsForItsClusterAndNamesTheActiveServer) {
    registerManager();
    configurePair();
    RecordingClient rc;
    ASSERT_EQ(rc.client.constructClusterMgr(u"pair"), S_OK); // cluster names ignore case
    ASSERT_TRUE(rc.client.hasManager());
    EXPECT_NE(rc.client.adviseCookie(), 0u);
    EXPECT_EQ(rc.qualitySetLoads, 1);
    EXPECT_EQ(rc.activeName(), CString(u"PRIMARY"));
    EXPECT_EQ(activeServerGuid(rc.client).size(), 38u);
    EXPECT_EQ(processesOf(dastrell_).size(), 1u);

    CString machine = u"old", classId = u"old", third = u"old";
    rc.client.GetServerInfo(u"PAIR", machine, classId, third);
    EXPECT_EQ(machine, CString(u""));
    EXPECT_EQ(classId, CString(vodid::fromUtf8(kDastrellClsid).c_str()));
    EXPECT_EQ(third, CString(u"dastrell"));
    // The active server (PRIMARY, of the client's cluster) is no server of Lab; with two clusters an empty
    // name matches none: machine and class id end empty, the third string keeps its value.
    for (const char16_t* other : {u"Lab", u"", u"Nowhere"}) {
        machine = u"x";
        classId = u"x";
        third = u"kept";
        rc.client.GetServerInfo(other, machine, classId, third);
        EXPECT_TRUE(machine.IsEmpty() && classId.IsEmpty()) << vodid::toUtf8(other);
        EXPECT_EQ(third, CString(u"kept")) << vodid::toUtf8(other);
    }

    std::vector<CString> names{u"stale"};
    rc.client.GetClusterNames(names);
    EXPECT_EQ(names, (std::vector<CString>{u"Pair", u"Lab"}));
    CString path;
    EXPECT_EQ(rc.client.ConfigPath(path), S_OK);
    EXPECT_EQ(path, CString(vodid::fromUtf8(root_ + "/config").c_str()));

    // Held already: nothing changes but the quality-set store's build; the cluster stays Pair.
    EXPECT_EQ(rc.client.constructClusterMgr(u"Lab"), S_OK);
    EXPECT_EQ(rc.qualitySetLoads, 2);
    EXPECT_EQ(rc.activeName(), CString(u"PRIMARY"));

    // Released and rebuilt for another cluster, as a change of cluster does. Another client keeps the
    // manager's process: a creation that meets the process ending with its last client can fail.
    auto holder = firstChoiceMade(u"Pair");
    rc.client.releaseClusterMgr();
    EXPECT_FALSE(rc.client.hasManager());
    EXPECT_EQ(rc.client.adviseCookie(), 0u);
    ASSERT_EQ(rc.client.constructClusterMgr(u"Lab"), S_OK);
    EXPECT_EQ(rc.activeName(), CString(u"LABONLY"));
    rc.client.GetServerInfo(u"lab", machine, classId, third);
    EXPECT_EQ(classId, CString(vodid::fromUtf8(kTestServerClsid).c_str()));
    EXPECT_EQ(third, CString(u"second"));

    // With its last client the manager ends.
    rc.client.releaseClusterMgr();
    holder.reset();
    EXPECT_TRUE(waitUntil([&] { return processesOf(manager_).empty(); }));
}

TEST_F(ClusterManagerClientTest, OneServerClusterWithAnEmptyNameIsReportedAndRestartedAfterAKill) {
    registerManager();
    configure("[Cluster Single]\n" + dastrellLine("Server1", "ONLY"));
    auto first = firstChoiceMade(u"");
    RecordingClient rc;
    ASSERT_EQ(rc.client.constructClusterMgr(u""), S_OK);
    CString machine, classId, third;
    rc.client.GetServerInfo(u"", machine, classId, third);
    EXPECT_EQ(classId, CString(vodid::fromUtf8(kDastrellClsid).c_str()));
    const std::u16string before = activeServerGuid(rc.client);
    ASSERT_EQ(before.size(), 38u);

    const std::vector<pid_t> killed = processesOf(dastrell_);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(kill(killed[0], SIGKILL), 0);
    EXPECT_EQ(rc.waitFor(1), (std::vector<Change>{{kReasonContactLost, true}}));
    // The restarted server answers as a new one.
    const std::u16string after = activeServerGuid(rc.client);
    EXPECT_EQ(after.size(), 38u);
    EXPECT_NE(after, before);
}

TEST_F(ClusterManagerClientTest, KilledActiveServerGivesContactLostThenHigherPriorityOnItsReturn) {
    registerManager();
    configurePair();
    auto first = firstChoiceMade(u"Pair");
    RecordingClient rc;
    ASSERT_EQ(rc.client.constructClusterMgr(u"Pair"), S_OK);
    ASSERT_EQ(rc.activeName(), CString(u"PRIMARY"));
    const std::vector<pid_t> killed = processesOf(dastrell_);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(kill(killed[0], SIGKILL), 0);
    EXPECT_EQ(rc.waitFor(2),
              (std::vector<Change>{{kReasonContactLost, true}, {kReasonHigherPriority, false}}));
    EXPECT_EQ(rc.activeName(), CString(u"PRIMARY"));
    EXPECT_EQ(activeServerGuid(rc.client).size(), 38u);
}

TEST_F(ClusterManagerClientTest, ReleasedClientIsUnadvisedAndHearsNoMoreChanges) {
    registerManager();
    configurePair();
    auto first = firstChoiceMade(u"Pair");
    RecordingClient rc;
    ASSERT_EQ(rc.client.constructClusterMgr(u"Pair"), S_OK);
    ASSERT_EQ(rc.activeName(), CString(u"PRIMARY"));
    rc.client.releaseClusterMgr();
    EXPECT_EQ(rc.client.adviseCookie(), 0u);
    const std::vector<pid_t> killed = processesOf(dastrell_);
    ASSERT_EQ(killed.size(), 1u);
    ASSERT_EQ(kill(killed[0], SIGKILL), 0);
    // The client still held hears the loss and, 5 s later at the earliest, the next change; the released
    // one, which would have had the loss before that, hears nothing. (Which reason the second change
    // carries is the manager's matter: under load the restarted server can be lost once more.)
    const std::vector<Change> heard = first->waitFor(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.front(), (Change{kReasonContactLost, true}));
    EXPECT_TRUE(rc.changes().empty());
}

TEST_F(ClusterManagerClientTest, ReportedFailureGivesReasonThreeAndSuspensionHoldsItUntilResume) {
    registerManager();
    configurePair("FailureHoldMs=600000\n");
    auto first = firstChoiceMade(u"Pair");
    RecordingClient reporter, other;
    ASSERT_EQ(reporter.client.constructClusterMgr(u"Pair"), S_OK);
    ASSERT_EQ(other.client.constructClusterMgr(u"Pair"), S_OK);
    ASSERT_EQ(reporter.activeName(), CString(u"PRIMARY"));
    ASSERT_EQ(other.activeName(), CString(u"PRIMARY"));

    // As a fail-over does: suspend, drop the server, report the failure.
    EXPECT_EQ(other.client.Suspend(), S_OK);
    EXPECT_EQ(reporter.client.Suspend(), S_OK);
    EXPECT_EQ(reporter.client.ReportFailure(), S_OK);
    EXPECT_EQ(reporter.waitFor(1), (std::vector<Change>{{kReasonServerFailed, true}}));
    EXPECT_EQ(reporter.activeName(), CString(u"BACKUP"));
    CString machine, classId, third;
    reporter.client.GetServerInfo(u"Pair", machine, classId, third);
    EXPECT_EQ(classId, CString(vodid::fromUtf8(kTestServerClsid).c_str()));

    // The suspended client has the change only once it resumes.
    EXPECT_TRUE(other.changes().empty());
    EXPECT_EQ(other.client.Resume(), S_OK);
    EXPECT_EQ(other.waitFor(1), (std::vector<Change>{{kReasonServerFailed, true}}));
    EXPECT_EQ(other.activeName(), CString(u"BACKUP"));
}

TEST_F(ClusterManagerClientTest, WithoutARegisteredManagerEveryOperationFailsCleanly) {
    RecordingClient rc;
    EXPECT_TRUE(FAILED(rc.client.constructClusterMgr(u"Pair")));
    EXPECT_FALSE(rc.client.hasManager());
    EXPECT_EQ(rc.client.adviseCookie(), 0u);
    EXPECT_EQ(rc.qualitySetLoads, 0);

    IUnknown* server = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(rc.client.ActiveServer(&server), E_FAIL);
    EXPECT_EQ(server, nullptr);
    CString name = u"x", machine = u"x", classId = u"x", third = u"kept", path = u"x";
    EXPECT_TRUE(FAILED(rc.client.ActiveServerName(name)));
    EXPECT_TRUE(name.IsEmpty());
    rc.client.GetServerInfo(u"Pair", machine, classId, third);
    EXPECT_TRUE(machine.IsEmpty() && classId.IsEmpty());
    EXPECT_EQ(third, CString(u"kept"));
    std::vector<CString> names{u"stale"};
    rc.client.GetClusterNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(FAILED(rc.client.ConfigPath(path)));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(rc.client.Suspend(), S_FALSE);
    EXPECT_EQ(rc.client.Resume(), S_FALSE);
    EXPECT_EQ(rc.client.ReportFailure(), S_FALSE);
    rc.client.releaseClusterMgr();
    EXPECT_TRUE(processesOf(manager_).empty());
}

TEST(ClusterManagerClientReasons, TextsAndFailedFlags) {
    struct Case {
        LONG reason;
        const char16_t* text;
        bool failed;
    };
    const Case cases[] = {
        {0, u"The current server could not be contacted and a new server has been selected.\n", true},
        {1, u"A new higher priority server has been selected.\n", false},
        {2, u"The current server is shutting down and a new server has been selected.\n", false},
        {3, u"The old server failed and a new lower priority server has been selected.\n", true},
        {7, u"Active Server Change, Unknown Reason = 7\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CClusterManagerClient::ReasonText(c.reason), CString(c.text)) << c.reason;
        EXPECT_EQ(CClusterManagerClient::ReasonIsFailure(c.reason), c.failed) << c.reason;
    }
}

// Only DISPID 1 with exactly one VT_I4 argument reaches the handler; every call answers S_OK.
TEST(ClusterManagerClientSink, HandlesOnlyTheChangeWithOneLongReason) {
    RecordingClient rc;
    IDispatch* sink = rc.client.eventSink();
    CComPtr<IUnknown> face;
    ASSERT_EQ(sink->QueryInterface(DIID__IClusterManagerEvents, reinterpret_cast<void**>(&face.p)), S_OK);
    auto invoke = [&](DISPID id, std::vector<VARIANT> args) {
        DISPPARAMS dp{args.data(), nullptr, UINT(args.size()), 0};
        return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
    };
    VARIANT i4;
    i4.vt = VT_I4;
    i4.lVal = 3;
    VARIANT i2;
    i2.vt = VT_I2;
    i2.iVal = 3;
    EXPECT_EQ(invoke(2, {i4}), S_OK);
    EXPECT_EQ(invoke(DISPID_ActiveServerChanged, {}), S_OK);
    EXPECT_EQ(invoke(DISPID_ActiveServerChanged, {i4, i4}), S_OK);
    EXPECT_EQ(invoke(DISPID_ActiveServerChanged, {i2}), S_OK);
    EXPECT_EQ(sink->Invoke(DISPID_ActiveServerChanged, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                           nullptr, nullptr),
              S_OK);
    EXPECT_TRUE(rc.changes().empty());
    EXPECT_EQ(invoke(DISPID_ActiveServerChanged, {i4}), S_OK);
    EXPECT_EQ(rc.changes(), (std::vector<Change>{{kReasonServerFailed, true}}));
    // A cleared handler: a late event reaches nothing.
    rc.client.setActiveServerChangeHandler({});
    EXPECT_EQ(invoke(DISPID_ActiveServerChanged, {i4}), S_OK);
    EXPECT_EQ(rc.changes().size(), 1u);
}

} // namespace
