// Runs vodid-host as a second process with a registry of its own, as a display engineer's session
// would: the tests drive it through its command line and read its log.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; runHost copies the list to build the child's
// environment.
extern char** environ;

namespace hosttest {

struct HostRun {
    // It also stays -1 when the program could not be started at all.
    int exitCode = -1;  // -1: did not end in time (killed)
    std::string output; // standard output and standard error
    bool has(const std::string& text) const { return output.find(text) != std::string::npos; }
    // The search resumes one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (size_t p = output.find(text); p != std::string::npos; p = output.find(text, p + 1))
            ++n;
        return n;
    }
};

// Returns the bytes unchanged. A file that cannot be opened gives an empty string and no error, so
// callers must check for expected content.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A temporary folder with a registry of its own (VODID_REGISTRY) for the host processes.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in this very string, so afterwards it holds the real folder
        // name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "vodid-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "registry");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    // Runs the host with args; extraEnv entries are NAME=VALUE.
    HostRun runHost(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                    int timeoutMs = 60000) {
        HostRun run;
        // The running number gives each run its own output file, so an earlier run's text stays
        // out of the result.
        const std::string out = (dir_ / ("host-output-" + std::to_string(++runs_) + ".txt")).string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Inherited values are left out before new ones are added: with two entries of one
            // name, which of them the child sees is uncertain. ControlAcrossProcesses sets
            // VODID_REGISTRY in this process, so the case does occur.
            if (entry.starts_with("VODID_REGISTRY=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
            env.push_back(entry);
        }
        env.push_back("VODID_REGISTRY=" + (dir_ / "registry").string());
        // The offscreen platform lets the host draw and grab windows on a machine without a
        // display.
        env.push_back("QT_QPA_PLATFORM=offscreen");
        for (const auto& e : extraEnv)
            env.push_back(e);
        std::vector<std::string> argv{VODID_HOST_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        // These arrays point into the strings of argv and env, so neither vector may change before
        // posix_spawn has returned.
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error shares the open file and its position with standard output, so neither
        // overwrites the other. A file, unlike a pipe, cannot fill up and block the host while
        // nobody reads.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << cargv[0];
            return run;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        // With WNOHANG, 0 means still running. Polling every 10 ms lets the deadline be enforced;
        // a host that overruns it is killed and reaped, and its output so far goes into the
        // failure message.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                run.output = readFile(out);
                ADD_FAILURE() << "the host did not end in time:\n" << run.output;
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A host ended by a signal gets 128 plus the signal number, as in a shell: signal 11 gives
        // 139. That keeps a crash apart from the host's own codes 0, 1 and 2.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.output = readFile(out);
        return run;
    }

    std::filesystem::path dir_;
    int runs_ = 0;
};

} // namespace hosttest
