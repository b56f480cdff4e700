// A host program serves its Vodid control to scripts in other processes through the rpc layer: the
// control's IDispatch crosses as an object reference, the pen set's calls, enumerators and automation
// errors cross with it; a client that dies leaves the host running with its references released, and
// a host that dies leaves its clients running and told. Built only where the module is part of the build.
#if defined(VODID_CONTROL_MODULE) && defined(CONTROL_RPC_PEER) && defined(VODID_HOST_PROGRAM)

#include "host_process.h"
#include "host/host_probe.h"

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/tests/script_driver.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/registry.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using script_test::Result;
using script_test::ScriptObject;

// Tests the condition before the clock, so a state already reached returns true at once, and the
// limit is looked at only between tests. Each round waits in the apartment with a predicate that
// stays false, so only the 20 limit ends it; a plain sleep there would leave this thread's COM
// apartment unserved.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        vodid::com::wait_in_apartment([] { return false; }, 20);
    }
    return true;
}

// A call to a dead server can fail with either code, so the tests accept both.
bool disconnected(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE_HR;
}

// Each test gets its own host process, started through COM activation and not by runHost. The
// probe object gives the host's process id, its control and its reference counts, so a test can
// watch the server from outside while it drives the control.
class ControlAcrossProcesses : public hosttest::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // runHost hands its own registry path to the program it starts, so registration works
        // before this process has set VODID_REGISTRY for itself.
        const hosttest::HostRun reg = runHost({"--register", VODID_CONTROL_MODULE});
        ASSERT_EQ(reg.exitCode, 0) << reg.output;
        // This process and the programs it starts share the registry and the rpc layer's folder.
        setenv("VODID_REGISTRY", file("registry").c_str(), 1);
        setenv("VODID_RUNTIME", file("run").c_str(), 1);
        // Hives cached earlier belong to another registry; without this the key written below and
        // the class lookup could work on stale data.
        vodid::registry::dropCachedHives();
        // The class is registered as a local server whose command line starts the host with
        // --serve. The quotes keep a program path with spaces in one piece.
        const std::u16string key = u"CLSID\\" + vodid::guidToString(vodid::host::CLSID_VodidHostProbe);
        ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, (key + u"\\LocalServer32").c_str(), nullptr,
                                             vodid::fromUtf8(std::string("\"") + VODID_HOST_PROGRAM +
                                                             "\" --progid VODID.VODIDCtrl --serve")),
                  ERROR_SUCCESS);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        IDispatch* probe = nullptr;
        ASSERT_EQ(CoCreateInstance(vodid::host::CLSID_VodidHostProbe, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, reinterpret_cast<void**>(&probe)),
                  S_OK);
        // The wrapper is used long after the raw pointer's reference is given back on the next
        // line, so it must hold a reference of its own.
        probe_ = ScriptObject(probe);
        probe->Release();
        // The id comes from the host itself, as activation returns only an interface. It is needed
        // to kill the host in a test and in TearDown.
        hostPid_ = probe_.get(u"Pid").asLong();
        ASSERT_GT(hostPid_, 0);
        control_ = probe_.get(u"Control").object();
        ASSERT_TRUE(control_);
    }
    // The order matters: proxies go first, while the host can still take their releases and COM is
    // still initialised. The environment is put back before the base class deletes the folder it
    // points to.
    void TearDown() override {
        control_.reset();
        probe_.reset();
        // Zero means that no host was reached or that the test has already killed it. The check
        // also matters because kill with process id 0 signals the caller's whole process group,
        // the test program included.
        if (hostPid_ > 0) {
            ::kill(hostPid_, SIGKILL);
            ::waitpid(hostPid_, nullptr, 0);
        }
        CoUninitialize();
        unsetenv("VODID_RUNTIME");
        unsetenv("VODID_REGISTRY");
        vodid::registry::dropCachedHives();
        HostFixture::TearDown();
    }
    // Asks the host for a reference count: an empty name means the pen set, any other name the pen
    // called that.
    LONG references(const char16_t* pen) { return probe_.get(u"References", {pen}).asLong(); }

    ScriptObject probe_;
    ScriptObject control_;
    pid_t hostPid_ = 0;
};

TEST_F(ControlAcrossProcesses, AScriptInAnotherProcessDrivesThePenSet) {
    ScriptObject pens = control_.get(u"SeriesSet").object();
    ASSERT_TRUE(pens);
    // The new pens are checked relative to this count, so the test does not depend on how many
    // pens a fresh control has.
    const LONG before = pens.get(u"Count").asLong();
    pens.call(u"Add", {u"Flow", 0xFF}).expectOk();
    Result level = pens.call(u"Add", {u"Level", 0x00FF00});
    level.expectOk();
    EXPECT_EQ(pens.get(u"Count").asLong(), before + 2);
    // The key was added as "Flow": lookup ignores case, which is also why adding "flow" further
    // down is a duplicate.
    EXPECT_EQ(pens.get(u"Item", {u"FLOW"}).object().get(u"Color").asLong(), 0xFF);
    EXPECT_EQ(level.object().get(u"Name").asText(), CString(u"Level"));

    std::vector<CString> names;
    for (ScriptObject& pen : pens.forEach())
        names.push_back(pen.get(u"Name").asText());
    ASSERT_EQ(names.size(), static_cast<size_t>(before + 2));
    // The vector counts from zero, so the first new pen sits at index before and the second right
    // after it.
    EXPECT_EQ(names[before], CString(u"Flow"));
    EXPECT_EQ(names[before + 1], CString(u"Level"));

    // The automation errors arrive with their code and text.
    const Result missing = pens.get(u"Item", {99});
    missing.expectError(20003);
    EXPECT_EQ(missing.description, CString(u"Item Not Found In Collection"));
    const Result twice = pens.call(u"Add", {u"flow", 1});
    twice.expectError(20000);
    EXPECT_EQ(twice.description, CString(u"Non-Unique Key"));
    // The refused Add must not have left a half-made pen in the set.
    EXPECT_EQ(pens.get(u"Count").asLong(), before + 2);

    // The host shows what the script did once the script asks the control to redraw: a flow over the
    // last five minutes (OLE dates in UTC, as pens keep them).
    ScriptObject flow = pens.get(u"Item", {u"Flow"}).object().get(u"Data").object();
    // 25569 is the number of days from the OLE epoch, 30 December 1899, to the Unix epoch, so
    // seconds divided by 86400 plus this gives an OLE date.
    const double now = static_cast<double>(::time(nullptr)) / 86400.0 + 25569.0;
    // A day has 2880 half minutes. With i = 0 the date is now minus 10/2880 day, five minutes ago;
    // with i = 10 it is now. The values cycle through 40, 60 and 80.
    for (int i = 0; i <= 10; ++i)
        flow.call(u"Add", {static_cast<double>(40 + (i % 3) * 20),
                           script_test::Arg::date(now - (10 - i) / 2880.0), i + 1, 0})
            .expectOk();
    control_.call(u"Refresh").expectOk();
    const std::string png = std::string(VODID_ARTIFACTS_DIR) + "/host/served_control.png";
    // The folder has to exist before the host, a separate process, is told to write the picture
    // there.
    std::filesystem::create_directories(std::string(VODID_ARTIFACTS_DIR) + "/host");
    probe_.call(u"Grab", {vodid::fromUtf8(png).c_str()}).expectOk();
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST_F(ControlAcrossProcesses, AKilledClientsReferencesAreReleasedAndTheHostRunsOn) {
    ScriptObject pens = control_.get(u"SeriesSet").object();
    pens.call(u"Add", {u"Flow", 0xFF}).expectOk();
    // Both counts are taken before the client starts; they are the level the host must come back
    // to after its death.
    const LONG setRefs = references(u"");
    const LONG penRefs = references(u"Flow");

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t client = fork();
    // In the child, standard output becomes the pipe before the program is replaced. If execl
    // fails, _exit ends the copy without running the test program's exit handlers.
    if (client == 0) {
        dup2(out[1], 1);
        execl(CONTROL_RPC_PEER, CONTROL_RPC_PEER, "--client", nullptr);
        _exit(127);
    }
    // The parent must drop its copy of the write end; otherwise read would never report end of
    // file if the client died early, and the loop below would hang.
    close(out[1]);
    std::string said;
    char buf[256];
    // Output can arrive in pieces, so it is gathered until the marker shows up or the pipe ends.
    // The marker means the client now holds its references and can be killed.
    for (ssize_t n; said.find("holding") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<size_t>(n));
    close(out[0]);
    ASSERT_NE(said.find("holding"), std::string::npos) << said;
    // The client reached the set through its own dispinterface too, found the pen and began a For Each.
    EXPECT_NE(said.find("face 0x00000000 count 0x00000000 1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("pen 1 next 0x00000000\n"), std::string::npos) << said;
    // Checked while the client lives; without this, the return to the old counts below would prove
    // nothing.
    EXPECT_GT(references(u""), setRefs);
    EXPECT_GT(references(u"Flow"), penRefs);

    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    // The host learns of the death in its own time, so the counts are polled. Both must be back to
    // the starting values in the same round.
    EXPECT_TRUE(waitUntil([&] { return references(u"") == setRefs && references(u"Flow") == penRefs; }))
        << references(u"") << " on the set, " << references(u"Flow") << " on the pen";
    pens.call(u"Add", {u"Level", 0xFF00}).expectOk();
    EXPECT_EQ(pens.get(u"Count").asLong(), 2);
}

TEST_F(ControlAcrossProcesses, AKilledHostLeavesItsClientRunningAndTold) {
    ScriptObject pens = control_.get(u"SeriesSet").object();
    pens.call(u"Add", {u"Flow", 0xFF}).expectOk();
    // Automation collections count from one, so this is the pen just added. It gives the test a
    // proxy below the set, to be tried after the host's death.
    ScriptObject pen = pens.get(u"Item", {1}).object();
    ASSERT_TRUE(pen);
    ASSERT_EQ(::kill(hostPid_, SIGKILL), 0);
    ::waitpid(hostPid_, nullptr, 0);
    // The process is gone and reaped, so TearDown must not signal an id that may since belong to
    // another process.
    hostPid_ = 0;
    // The set, the pen and the control are separate proxies; each must return an error of its own
    // instead of hanging or bringing the client down.
    const Result count = pens.get(u"Count");
    EXPECT_TRUE(disconnected(count.hr)) << std::hex << count.hr;
    const Result color = pen.get(u"Color");
    EXPECT_TRUE(disconnected(color.hr)) << std::hex << color.hr;
    const Result set = control_.get(u"SeriesSet");
    EXPECT_TRUE(disconnected(set.hr)) << std::hex << set.hr;
}

} // namespace

#endif
