// The Dastrell program's switches and its service mode, run as a separate process with a temporary
// registry, unit folder and notification socket.
#include "platform/base/text_convert.h"
#include "platform/registry/registry.h"
#include "server/tests/test_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int run(const std::vector<std::string>& args) {
    return runProgram(args);
}

// The query's status is dropped and v starts empty, so the tests read an empty result as the value
// not being there.
std::u16string appIdValue(const char16_t* name) {
    std::u16string v;
    vodid::registry::QueryString(HKEY_CLASSES_ROOT, u"AppID\\{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}", name,
                                 v);
    return v;
}

bool keyExists(const char16_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// Gives each test its own directory and points the spawned program at it through environment
// variables, which the child inherits. The lookups in this process read the same registry and so
// see what the program wrote.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/vodid-module-XXXXXX";
        root_ = mkdtemp(tmpl);
        // The last argument 1 overwrites the values left by the test before, since TearDown
        // removes only the directory.
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        setenv("VODID_UNIT_DIR", (root_ + "/units").c_str(), 1);
        unsetenv("VODID_SYSTEMCTL");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // The doubled backslashes put \x20 into the file name as four characters, systemd's escape for
    // a space. Unescaped, the name is the Orvalis Vodid Service that LocalService is expected to
    // hold.
    std::string unitFile() const { return root_ + "/units/Orvalis\\x20Vodid\\x20Service.service"; }
    std::string root_;
};

} // namespace

TEST_F(ProgramTest, SwitchesWriteAndRemoveTheRegistrationAndTheUnit) {
    // Without registration the program exits at once with the registry's error; a switch followed by
    // a further word is no switch.
    EXPECT_EQ(run({DASTRELL_PROGRAM, "-RegServer", "now"}), int(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(keyExists(u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}"));

    ASSERT_EQ(run({DASTRELL_PROGRAM, "/REGSERVER"}), 0);
    std::u16string v;
    ASSERT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT,
                                           u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}\\LocalServer32",
                                           nullptr, v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, vodid::fromUtf8(DASTRELL_PROGRAM));
    // These reads reuse v without checking their status. Each expects a different text from the
    // one before, so a leftover value would fail the comparison.
    vodid::registry::QueryString(HKEY_CLASSES_ROOT, u"KS.VodidServer", u"", v);
    EXPECT_EQ(v, u"Orvalis Kestrune Vodid Server");
    vodid::registry::QueryString(HKEY_CLASSES_ROOT,
                                 u"Interface\\{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}\\ProxyStubClsid32",
                                 nullptr, v);
    EXPECT_EQ(v, u"{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}");
    EXPECT_TRUE(keyExists(u"AppID\\Dastrell.EXE"));
    EXPECT_TRUE(keyExists(u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}\\Implemented Categories\\"
                          u"{238345F1-2259-11D3-9B05-00104B8FCA2A}"));
    // Registration alone makes no service: -RegServer leaves LocalService unset and writes no
    // unit.
    EXPECT_TRUE(appIdValue(u"LocalService").empty());
    EXPECT_FALSE(std::filesystem::exists(unitFile()));

    // Twice -Service leaves one service.
    ASSERT_EQ(run({DASTRELL_PROGRAM, "-Service"}), 0);
    ASSERT_EQ(run({DASTRELL_PROGRAM, "-service"}), 0);
    EXPECT_EQ(appIdValue(u"LocalService"), u"Orvalis Vodid Service");
    EXPECT_EQ(appIdValue(u"ServiceParameters"), u"-Service");
    EXPECT_TRUE(std::filesystem::exists(unitFile()));
    // Counts directory entries by walking to the end iterator that {} stands for; 1 means the
    // second run added no unit under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ + "/units"), {}), 1);

    ASSERT_EQ(run({DASTRELL_PROGRAM, "-UnregServer"}), 0);
    EXPECT_FALSE(std::filesystem::exists(unitFile()));
    for (const char16_t* key :
         {u"AppID\\{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}", u"AppID\\Dastrell.EXE",
          u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}", u"CLSID\\{A7A7A3F2-B708-11D3-8FFC-00105A8B4212}",
          u"KS.VodidServer", u"KS.VodidServer.1", u"Dastrell.VodidServer", u"Dastrell.VodidItem.1",
          u"Component Categories\\{238345F1-2259-11D3-9B05-00104B8FCA2A}",
          u"Interface\\{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}",
          u"TypeLib\\{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}"})
        EXPECT_FALSE(keyExists(key)) << vodid::toUtf8(key);
    EXPECT_TRUE(keyExists(u"AppID")); // never removed
    EXPECT_TRUE(keyExists(u"CLSID"));
}

TEST_F(ProgramTest, UnderSystemdItReportsReadinessAndStopsOnSigterm) {
    // The start below passes no switch, so how it runs comes from the registration made here.
    ASSERT_EQ(run({DASTRELL_PROGRAM, "-Service"}), 0);
    std::string socketPath = root_ + "/notify";
    // The socket is bound before the program starts, so its first message has somewhere to go. A
    // datagram socket keeps message borders, so one recv returns one notification.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // After ten seconds without a message recv fails and receive returns an empty string, which
    // turns a hang into a failed comparison.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto receive = [&] {
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    };

    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    pid_t pid = spawnProgram({DASTRELL_PROGRAM});
    unsetenv("NOTIFY_SOCKET");
    // Has to be fatal: kill with 0 or -1 below would signal the test's own process group or every
    // process it may signal.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(receive(), "STATUS=Starting");
    EXPECT_EQ(receive(), "READY=1\nSTATUS=Running");
    kill(pid, SIGTERM);
    EXPECT_EQ(receive(), "STOPPING=1\nSTATUS=Stopping");
    EXPECT_EQ(receive(), "STATUS=Stopped");
    EXPECT_EQ(waitExit(pid), 0);
    close(fd);
    run({DASTRELL_PROGRAM, "-UnregServer"});
}
