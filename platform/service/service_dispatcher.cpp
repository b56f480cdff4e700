/*
 * Runs a service's main function on a worker thread while the calling thread waits for SIGTERM or
 * for that function to return. One locked state holds the running flag, the service name, the stop
 * handler and the status handle. A handler can be registered only while a dispatch is running; the
 * handle this returns is the one SetServiceStatus accepts, and each accepted status is passed on
 * to systemd as a notification. SIGTERM becomes a stop call to the handler on the dispatching
 * thread, and the dispatcher returns only after the service's main function has.
 */
#include "platform/service/service_dispatcher.h"

#include "platform/base/last_error.h"
#include "platform/service/systemd_notify.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

struct SERVICE_STATUS_HANDLE__ {
    SERVICE_STATUS status{};
};

namespace {

struct DispatcherState {
    std::mutex lock;
    bool running = false;
    std::u16string serviceName;
    LPHANDLER_FUNCTION handler = nullptr;
    // The one handle given out; its address stays the same across dispatches, so SetServiceStatus
    // can check a handle by comparing pointers.
    SERVICE_STATUS_HANDLE__ statusHandle;
};

DispatcherState& state() {
    static DispatcherState s;
    return s;
}

std::string statusMessage(const SERVICE_STATUS& s) {
    switch (s.dwCurrentState) {
    case SERVICE_START_PENDING: {
        std::string m = "STATUS=Starting";
        // The hint is in milliseconds and systemd expects microseconds, so 3000 becomes 3000000.
        // Widening first keeps hints above 4294967 from wrapping in 32 bits.
        if (s.dwWaitHint) m += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(uint64_t(s.dwWaitHint) * 1000);
        return m;
    }
    case SERVICE_RUNNING:
        return "READY=1\nSTATUS=Running";
    case SERVICE_STOP_PENDING:
        return "STOPPING=1\nSTATUS=Stopping";
    case SERVICE_STOPPED:
        return s.dwWin32ExitCode ? "STATUS=Stopped (exit code " + std::to_string(s.dwWin32ExitCode) + ")"
                                 : "STATUS=Stopped";
    case SERVICE_PAUSED:
        return "STATUS=Paused";
    default:
        return "STATUS=Changing state";
    }
}

} // namespace

namespace vodid::service {

bool startedBySystemd() {
    const char* notify = std::getenv("NOTIFY_SOCKET");
    if (notify && *notify) return true;
    const char* invocation = std::getenv("INVOCATION_ID");
    // INVOCATION_ID alone proves little, since child processes inherit it; the parent must also be
    // process 1 or be named systemd, as a user manager is.
    if (!invocation || !*invocation) return false;
    pid_t parent = getppid();
    if (parent == 1) return true;
    std::ifstream comm("/proc/" + std::to_string(parent) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "systemd";
}

} // namespace vodid::service

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable) {
    if (!serviceTable || !serviceTable->lpServiceName || !serviceTable->lpServiceProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!vodid::service::startedBySystemd()) {
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return FALSE;
    }
    auto& st = state();
    {
        std::lock_guard<std::mutex> g(st.lock);
        if (st.running) {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return FALSE;
        }
        st.running = true;
        st.serviceName = serviceTable->lpServiceName;
        st.handler = nullptr;
        st.statusHandle.status = SERVICE_STATUS{};
    }

    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the worker is created, because a new thread inherits the mask. Delivered to a
    // thread that has it unblocked, SIGTERM would take its normal action instead of waiting to be
    // read from sigFd.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    int doneFd = eventfd(0, EFD_CLOEXEC);
    // Both returns below go through here: a running flag left set would make later calls fail with
    // ERROR_SERVICE_ALREADY_RUNNING.
    auto finish = [&](BOOL result, DWORD error) {
        if (sigFd >= 0) ::close(sigFd);
        if (doneFd >= 0) ::close(doneFd);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        std::lock_guard<std::mutex> g(st.lock);
        st.running = false;
        st.handler = nullptr;
        if (!result) SetLastError(error);
        return result;
    };
    if (sigFd < 0 || doneFd < 0) return finish(FALSE, ERROR_NOT_ENOUGH_MEMORY);

    // A writable copy for argv; the worker uses it by reference, so it must outlive the join
    // below.
    std::u16string name = serviceTable->lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW serviceMain = serviceTable->lpServiceProc;
    std::thread worker([&, serviceMain] {
        LPWSTR argv[] = {name.data(), nullptr};
        serviceMain(1, argv);
        uint64_t one = 1;
        while (::write(doneFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    });

    for (;;) {
        pollfd fds[2] = {{sigFd, POLLIN, 0}, {doneFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before the signal, so a SIGTERM that arrives together with completion does not
        // call the handler of a service that has already finished.
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(sigFd, &info, sizeof info) != ssize_t(sizeof info)) continue;
            LPHANDLER_FUNCTION handler;
            {
                std::lock_guard<std::mutex> g(st.lock);
                // Copied under the lock but called without it: SetServiceStatus takes the same
                // non-recursive mutex, so a handler reporting its status would otherwise deadlock.
                handler = st.handler;
            }
            if (handler) handler(SERVICE_CONTROL_STOP);
        }
    }
    worker.join();
    return finish(TRUE, 0);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler) {
    auto& st = state();
    std::lock_guard<std::mutex> g(st.lock);
    if (!st.running || !serviceName || st.serviceName != serviceName || !handler) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // A repeated registration replaces the earlier handler and returns the same handle.
    st.handler = handler;
    return &st.statusHandle;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS serviceStatus) {
    auto& st = state();
    if (!serviceStatus || statusHandle != &st.statusHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(st.lock);
        statusHandle->status = *serviceStatus;
    }
    vodid::service::notifySystemd(statusMessage(*serviceStatus));
    return TRUE;
}
