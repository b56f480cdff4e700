// A world of its own for tests that meet the cluster manager stand-in: a temporary registry and runtime
// folder with private links of the manager, Dastrell and the test server, so that the manager's ini file
// beside its program and the processes running them belong to the test alone. Killed at the end.
//
//   class MyTest : public cluster_test::ClusterWorld { ... };
//   TEST_F(MyTest, ...) { registerManager(); configure("[Cluster A]\n" + dastrellLine("Server1", "ONE")); ...
//   }
#pragma once

#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/registry/registrar.h"
#include "server/contract/dastrell_proxies.h"
#include "server/tests/test_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace cluster_test {

using namespace std::chrono_literals;

inline constexpr const char* kDastrellClsid = "{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}";
inline constexpr const char* kTestServerClsid = "{F89423B5-21CB-4410-935F-34D34ECA5CD0}";

// Polls cond until it holds or the time is up (its last answer).
inline bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 60s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The processes running this program file.
inline std::vector<pid_t> processesOf(const std::string& program) {
    namespace fs = std::filesystem;
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec2;
        auto exe = fs::read_symlink(e.path() / "exe", ec2);
        if (!ec2 && exe.string() == program) out.push_back(pid_t(std::atoi(name.c_str())));
    }
    return out;
}

class ClusterWorld : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/vodid-cluster-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        fs::create_directories(root_ + "/bin");
        fs::create_directories(root_ + "/config");
        manager_ = link(CLUSTER_MANAGER_PROGRAM, "ClusterManager");
        dastrell_ = link(DASTRELL_PROGRAM, "Dastrell");
        testServer_ = link(CLUSTER_TEST_SERVER, "cluster_test_server");
        ASSERT_EQ(runProgram({dastrell_, "-RegServer"}), 0);
        ASSERT_EQ(vodid::registry::RunRegistrarScript(
                      u"HKCR { NoRemove CLSID { ForceRemove " + vodid::fromUtf8(kTestServerClsid) +
                          u" = s 'Cluster test server' { LocalServer32 = s '%SERVER%' } } }\n",
                      {{u"SERVER", vodid::fromUtf8(testServer_)}}, true),
                  S_OK);
        ASSERT_EQ(CoInitializeEx(nullptr, apartment_), S_OK);
        dastrell::registerProxyFaces();
    }
    void TearDown() override {
        CoUninitialize();
        for (const std::string& p : {manager_, dastrell_, testServer_}) {
            for (pid_t pid : processesOf(p))
                kill(pid, SIGTERM);
            if (!waitUntil([&] { return processesOf(p).empty(); }, 10s))
                for (pid_t pid : processesOf(p))
                    kill(pid, SIGKILL);
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void registerManager() { ASSERT_EQ(runProgram({manager_, "-RegServer"}), 0); }

    std::string link(const char* program, const std::string& name) {
        const std::string to = root_ + "/bin/" + name;
        std::error_code ec;
        std::filesystem::create_hard_link(program, to, ec);
        if (ec) std::filesystem::copy_file(program, to);
        return to;
    }

    // The manager's configuration: "[Cluster name]" sections with their server lines.
    void configure(const std::string& clusters, const std::string& managerLines = "") {
        std::ofstream ini(root_ + "/bin/ClusterManager.ini");
        ini << "[Manager]\nConfigPath=" << root_ << "/config\nFirstChoiceWaitMs=60000\n"
            << managerLines << clusters;
    }
    static std::string dastrellLine(const std::string& key, const std::string& name) {
        return key + "=" + name + ";;" + kDastrellClsid + ";dastrell\n";
    }
    static std::string testServerLine(const std::string& key, const std::string& name) {
        return key + "=" + name + ";;" + kTestServerClsid + ";second\n";
    }

    std::string root_, manager_, dastrell_, testServer_;
    // The test thread's apartment; a test that hosts the control sets the single-threaded one before
    // SetUp.
    DWORD apartment_ = COINIT_MULTITHREADED;
};

} // namespace cluster_test
