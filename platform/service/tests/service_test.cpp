/*
 * Exercises the service layer without touching installed services: unit files go to a temporary
 * folder, a local datagram socket plays systemd, and standard error is captured. The unit tests
 * make the public calls and then look at the files on disk. The dispatcher test runs a whole
 * service life inside the test process, from registration through a real SIGTERM to the stopped
 * state. The code under test reads environment variables, so they are set or cleared before the
 * calls that depend on them.
 */
#include "platform/base/last_error.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/service/console_message_box.h"
#include "platform/service/event_log.h"
#include "platform/service/service_dispatcher.h"
#include "platform/service/service_manager.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vodid::test::TempFolder;

// A file that cannot be opened reads as an empty text, so a missing unit shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own unit folder. The "units" subfolder is not created here, so opening the
// manager with the right to create services has to make it.
class UnitFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VODID_UNIT_DIR", (folder.path() + "/units").c_str(), 1);
        // Cleared so that a value from the surrounding environment cannot make the tests run
        // systemctl.
        unsetenv("VODID_SYSTEMCTL");
    }
    void TearDown() override { unsetenv("VODID_UNIT_DIR"); }
    TempFolder folder{"vodid-service"};
};

// The spaces are deliberate: they show the escaping in the file name and the plain spelling in the
// description.
constexpr char16_t kName[] = u"Orvalis Vodid Service";

} // namespace

TEST_F(UnitFolderTest, CreateWritesTheUnitAndDeleteRemovesIt) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    EXPECT_EQ(OpenService(scm, kName, SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);

    // The path holds a space and a percent sign to test quoting and doubling. The dependency
    // literal ends with its own \0 plus the one the language adds, which makes the double null
    // that closes the list.
    SC_HANDLE svc = CreateService(scm, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/opt/my 100%/Dastrell",
                                  nullptr, nullptr, u"RPCSS\0", nullptr, nullptr);
    ASSERT_NE(svc, nullptr);
    // A space is 0x20, hence \x20 in the file name; the doubled backslash is only C++ spelling.
    std::string unit = folder.path() + "/units/Orvalis\\x20Vodid\\x20Service.service";
    // The full text is compared, so the missing [Install] section of a demand-start service is
    // checked as well.
    EXPECT_EQ(readFile(unit), "[Unit]\n"
                              "Description=Orvalis Vodid Service\n"
                              "After=RPCSS.service\n"
                              "\n"
                              "[Service]\n"
                              "Type=notify\n"
                              "NotifyAccess=main\n"
                              "ExecStart=\"/opt/my 100%%/Dastrell\"\n");
    // A second creation meets the first.
    EXPECT_EQ(CreateService(scm, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                            SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/x", nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);

    // A second handle to the same unit while svc is still open: both find the file by name, so
    // deleting through one does not need the other closed.
    SC_HANDLE opened = OpenService(scm, kName, SERVICE_STOP | DELETE);
    ASSERT_NE(opened, nullptr);
    // Without VODID_SYSTEMCTL nothing is asked of systemd.
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(opened, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_TRUE(DeleteService(opened));
    EXPECT_FALSE(fs::exists(unit));
    // An empty folder also proves that the temporary file of the atomic write was not left behind.
    EXPECT_TRUE(fs::is_empty(folder.path() + "/units"));
    // The file is gone, so the second delete fails, yet the handle must still be closed.
    EXPECT_FALSE(DeleteService(opened));
    CloseServiceHandle(opened);
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
}

TEST_F(UnitFolderTest, AutoStartInstallsAndLineBreaksAreRefused) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    SC_HANDLE svc =
        CreateService(scm, u"a-b", u"A", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                      SERVICE_ERROR_NORMAL, u"/bin/a", nullptr, nullptr, nullptr, nullptr, u"secret");
    ASSERT_NE(svc, nullptr);
    // The hyphen is outside the plain characters and appears as its code, 0x2d.
    std::string text = readFile(folder.path() + "/units/a\\x2db.service");
    // The target's name is left out of the check because it differs between root and other users.
    EXPECT_NE(text.find("[Install]\nWantedBy="), std::string::npos);
    // The password passed above must not reach the unit file.
    EXPECT_EQ(text.find("secret"), std::string::npos);
    CloseServiceHandle(svc);

    // Written out as it stands, this display name would open a second [Service] section with a
    // command of its own. The call has to fail before a file exists.
    EXPECT_EQ(CreateService(scm, u"b", u"B\n[Service]\nExecStartPre=/bin/evil", SERVICE_ALL_ACCESS,
                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/b",
                            nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_FALSE(fs::exists(folder.path() + "/units/b.service"));
    CloseServiceHandle(scm);
}

TEST(ServiceDispatcher, WithoutSystemdItFailsSoThatTheProgramRunsOtherwise) {
    // Both variables are cleared, as either can count as a sign that systemd started the process.
    unsetenv("NOTIFY_SOCKET");
    unsetenv("INVOCATION_ID");
    // Static, because a lambda with captures would not convert to the plain function pointer in
    // the table.
    static bool ran = false;
    SERVICE_TABLE_ENTRY table[] = {{const_cast<LPWSTR>(kName), [](DWORD, LPWSTR*) { ran = true; }},
                                   {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcher(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_FALSE(ran);
    // With no dispatcher running, even the right name gets no handle.
    EXPECT_EQ(RegisterServiceCtrlHandler(kName, [](DWORD) {}), nullptr);
}

namespace {

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
public:
    NotifySocket() {
        path_ = folder_.path() + "/notify";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short of its end, so the path
        // stays null-terminated.
        path_.copy(addr.sun_path, sizeof addr.sun_path - 1);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Limits each receive to five seconds, so a message that never comes fails the test and
        // does not hang it.
        timeval tv{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() { close(fd_); }
    const std::string& path() const { return path_; }
    // One call takes one datagram, so messages keep their bounds and cannot run together. A
    // timeout or error gives an empty text.
    std::string receive() {
        char buf[512];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }

private:
    TempFolder folder_{"vodid-service"};
    std::string path_;
    int fd_;
};

// Globals, since the service callbacks are plain function pointers and can carry no state. The
// atomics are shared between the ServiceMain thread and the dispatcher's; g_status is set before
// the signal is sent, so the handler finds it ready.
SERVICE_STATUS_HANDLE g_status = nullptr;
std::atomic<int> g_stops{0};
std::atomic<pthread_t> g_controlThread{};
std::atomic<bool> g_stopRequested{false};

void stateOf(DWORD state) {
    SERVICE_STATUS s{SERVICE_WIN32_OWN_PROCESS, state, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
    SetServiceStatus(g_status, &s);
}

} // namespace

TEST(ServiceDispatcher, SigtermReachesTheHandlerOnTheControlThreadAndSystemdHearsTheStates) {
    NotifySocket sd;
    // Set before the dispatcher starts, which takes it as the sign of systemd and sends its
    // messages there.
    setenv("NOTIFY_SOCKET", sd.path().c_str(), 1);
    pthread_t caller = pthread_self();

    SERVICE_TABLE_ENTRY table[] = {{const_cast<LPWSTR>(kName),
                                    [](DWORD argc, LPWSTR* argv) {
                                        // The service's own name is the single argument.
                                        EXPECT_EQ(argc, 1u);
                                        EXPECT_EQ(std::u16string(argv[0]), kName);
                                        // A name other than the running service's is refused.
                                        EXPECT_EQ(RegisterServiceCtrlHandler(u"other", [](DWORD) {}),
                                                  nullptr);
                                        g_status = RegisterServiceCtrlHandler(kName, [](DWORD control) {
                                            if (control == SERVICE_CONTROL_STOP) {
                                                g_controlThread = pthread_self();
                                                ++g_stops;
                                                stateOf(SERVICE_STOP_PENDING);
                                                g_stopRequested = true;
                                            }
                                        });
                                        // A failure here only leaves this lambda; the dispatcher
                                        // then sees ServiceMain return.
                                        ASSERT_NE(g_status, nullptr);
                                        stateOf(SERVICE_START_PENDING);
                                        stateOf(SERVICE_RUNNING);
                                        // Sent to the whole process. The dispatcher blocks SIGTERM
                                        // in its thread and this one, so the signal is turned into
                                        // a stop control and does not end the test.
                                        kill(getpid(), SIGTERM);
                                        // The handler sets this flag after it has reported stop
                                        // pending, so the stopped message below cannot overtake
                                        // that one.
                                        while (!g_stopRequested)
                                            usleep(1000);
                                        stateOf(SERVICE_STOPPED);
                                    }},
                                   {nullptr, nullptr}};
    EXPECT_TRUE(StartServiceCtrlDispatcher(table));
    unsetenv("NOTIFY_SOCKET");

    EXPECT_EQ(g_stops, 1);
    // The handler ran on the thread that called the dispatcher, not on the ServiceMain thread.
    EXPECT_TRUE(pthread_equal(g_controlThread.load(), caller));
    // The datagrams waited in the socket's queue, so they can be read after the service has ended,
    // in the order sent.
    EXPECT_EQ(sd.receive(), "STATUS=Starting");
    EXPECT_EQ(sd.receive(), "READY=1\nSTATUS=Running");
    EXPECT_EQ(sd.receive(), "STOPPING=1\nSTATUS=Stopping");
    EXPECT_EQ(sd.receive(), "STATUS=Stopped");
    // Once the dispatcher has returned there is no handler to register.
    EXPECT_EQ(RegisterServiceCtrlHandler(kName, [](DWORD) {}), nullptr);
}

TEST(EventLog, TypesMapToSyslogPrioritiesAndSourcesAreChecked) {
    EXPECT_EQ(vodid::service::syslogPriority(EVENTLOG_ERROR_TYPE), LOG_ERR);
    EXPECT_EQ(vodid::service::syslogPriority(EVENTLOG_WARNING_TYPE), LOG_WARNING);
    EXPECT_EQ(vodid::service::syslogPriority(EVENTLOG_INFORMATION_TYPE), LOG_INFO);
    // A source on another machine is refused.
    EXPECT_EQ(RegisterEventSource(u"remote", kName), nullptr);
    HANDLE h = RegisterEventSource(nullptr, kName);
    ASSERT_NE(h, nullptr);
    LPCWSTR strings[] = {u"Service started"};
    EXPECT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr));
    EXPECT_TRUE(DeregisterEventSource(h));
}

TEST(ConsoleMessageBox, WritesCaptionAndTextToStandardErrorAndTakesNoAction) {
    using namespace vodid::service;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, u"Couldn't open service manager", kName, MB_OK), IDOK);
    // A null caption leaves out the "caption: " prefix. A yes/no question answers IDNO, so nothing
    // is confirmed without a user.
    EXPECT_EQ(MessageBox(nullptr, u"Delete?", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orvalis Vodid Service: Couldn't open service manager\nDelete?\n");
}
