// The service control dispatcher when systemd runs the program.
//
// StartServiceCtrlDispatcher runs the table's first service (a unit runs one service per process):
// it blocks SIGTERM in the calling thread, starts ServiceMain on a new thread (which, and every thread
// it starts, inherits the blocked signal), and turns each SIGTERM into SERVICE_CONTROL_STOP for the
// registered control handler, called on the dispatcher's own thread. It returns TRUE when ServiceMain
// returns, after restoring the caller's signal mask. When systemd did not start the program it fails
// at once with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, so that the program can run otherwise.
//
// SetServiceStatus tells systemd through NOTIFY_SOCKET: start pending is "STATUS=Starting" (with
// EXTEND_TIMEOUT_USEC from the wait hint), running is "READY=1", stop pending "STOPPING=1", stopped
// "STATUS=Stopped".
#pragma once

#include "platform/service/service_types.h"

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable);
// Only within a running dispatcher and for its service's name; null with ERROR_SERVICE_DOES_NOT_EXIST
// otherwise.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS serviceStatus);

inline BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRYW* t) {
    return StartServiceCtrlDispatcherW(t);
}
inline SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCWSTR n, LPHANDLER_FUNCTION h) {
    return RegisterServiceCtrlHandlerW(n, h);
}

namespace vodid::service {

// Whether systemd started this process as a service: NOTIFY_SOCKET is set, or INVOCATION_ID is set
// and the parent process is a systemd manager.
bool startedBySystemd();

} // namespace vodid::service
