// The program's module: the command line, the registration of classes, type library, AppID and
// service, the service entry points, the main thread with its loop, and the idle shutdown of the local
// server.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/class_factory.h"
#include "platform/service/service_types.h"

#include <condition_variable>
#include <mutex>
#include <string>

// The module of the server library, one per binary as every module is; the program reaches it through
// DastrellMain.
class VODID_PER_BINARY CServiceModule : public CComModule {
public:
    // The program's full path (for the registration and the unit) and the service name (string 100).
    void Init(const std::u16string& programPath);

    // The entry point: the switches "UnregServer", "RegServer" and "Service" after a '-' or '/'
    // (the rest of the command line compared ignoring case); otherwise a run as a service or as a local
    // server. Returns the exit code.
    int WinMain(int argc, char** argv);

    HRESULT RegisterServer(BOOL bRegTypeLib, BOOL bService);
    HRESULT UnregisterServer();

    BOOL Install();
    BOOL Uninstall();
    BOOL IsInstalled();

    // printf-style; to the event log (syslog) as a service, else to standard output.
    template <class... Args> void LogEvent(const char16_t* format, const Args&... args) {
        CString text;
        text.Format(format, args...);
        if (text.GetLength() > 255) text = text.Left(255);
        logEventText(text);
    }

    void Start();
    void ServiceMain(DWORD argc, LPWSTR* argv);
    void Handler(DWORD control);
    void Run();
    void OnTimer();
    void SetServiceStatus(DWORD state);
    // Decrements the lock count; at 0 a local server quits.
    LONG Unlock() override;
    // Ends the main thread's loop (the quit message).
    void PostQuit();

    static void _ServiceMain(DWORD argc, LPWSTR* argv);
    static void _Handler(DWORD control);

    CString m_szServiceName;
    std::u16string m_programPath;
    SERVICE_STATUS_HANDLE m_hServiceStatus = nullptr;
    SERVICE_STATUS m_status{};
    DWORD dwThreadID = 0;
    BOOL m_bService = FALSE;

private:
    void logEventText(const CString& text);

    std::mutex m_loopLock;
    std::condition_variable m_loopWake;
    bool m_quit = false;
};

VODID_PER_BINARY extern CServiceModule _Module;

// The program's entry: Init with the program's full path, then WinMain.
int DastrellMain(const std::u16string& programPath, int argc, char** argv);
