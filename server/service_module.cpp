/*
 * Runs the server process from command line to exit code. WinMain either changes the registration
 * and returns, or reads from the AppID whether to run as a service or as a local server; both
 * modes end up in Run, which publishes the classes and waits until m_quit is set. PostQuit sets
 * that flag, called by the stop control, by the last Unlock of a local server or by its idle
 * timer. m_bService selects the mode throughout: where log lines go, whether the last Unlock quits
 * and whether the idle timer counts. Init has to come first, because registration, service calls
 * and status reports use what it stores.
 */
#include "server/service_module.h"

#include "platform/base/debug_trace.h"
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/registry/component_categories.h"
#include "platform/registry/reg_key.h"
#include "platform/rpc/rpc.h"
#include "platform/service/console_message_box.h"
#include "platform/service/event_log.h"
#include "platform/service/service_dispatcher.h"
#include "platform/service/service_manager.h"
#include "server/contract/dastrell_type_library.h"
#include "server/server_state.h"
#include "server/vodid_item.h"
#include "server/vodid_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

using vodid::service::MB_OK;
using vodid::service::MessageBox;

// The static service callbacks carry no object pointer and reach the module through this one
// instance.
CServiceModule _Module;

int DastrellMain(const std::u16string& programPath, int argc, char** argv) {
    _Module.Init(programPath);
    return _Module.WinMain(argc, argv);
}

// These entries put both classes into the module's object map, from which the base class registers
// them and creates their class objects.
OBJECT_ENTRY_AUTO(CLSID_VodidServer, CVodidServer)
OBJECT_ENTRY_AUTO(CLSID_VodidItem, CVodidItem)

namespace {

// Registrar scripts 100 (AppID and category), 101 (server class), 103 (item class), 104 (interface).
VODID_REGISTRY_RESOURCE(100,
                        u"HKCR\n"
                        u"{\n"
                        u"  NoRemove AppID\n"
                        u"  {\n"
                        u"    {B3C554C2-B6FA-11D3-8FFC-00105A8B4212} = s 'Orvalis Vodid Datasource Server'\n"
                        u"    'Dastrell.EXE'\n"
                        u"    {\n"
                        u"      val AppID = s '{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}'\n"
                        u"    }\n"
                        u"  }\n"
                        u"  NoRemove 'Component Categories'\n"
                        u"  {\n"
                        u"    {238345F1-2259-11d3-9B05-00104B8FCA2A}\n"
                        u"    {\n"
                        u"      val 409 = s 'Orvalis Vodid Servers'\n"
                        u"    }\n"
                        u"  }\n"
                        u"}\n")
VODID_REGISTRY_RESOURCE(
    101, u"HKCR\n"
         u"{\n"
         u"  KS.VodidServer.1 = s 'Orvalis Kestrune Vodid Server'\n"
         u"  {\n"
         u"    CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"  }\n"
         u"  KS.VodidServer = s 'Orvalis Kestrune Vodid Server'\n"
         u"  {\n"
         u"    CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"    CurVer = s 'KS.VodidServer.1'\n"
         u"  }\n"
         u"  Dastrell.VodidServer.1 = s 'VodidServer Class'\n"
         u"  {\n"
         u"    CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"  }\n"
         u"  Dastrell.VodidServer = s 'VodidServer Class'\n"
         u"  {\n"
         u"    CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"    CurVer = s 'Dastrell.VodidServer.1'\n"
         u"  }\n"
         u"  NoRemove CLSID\n"
         u"  {\n"
         u"    ForceRemove {B3C554D0-B6FA-11D3-8FFC-00105A8B4212} = s 'Orvalis Kestrune Vodid Server'\n"
         u"    {\n"
         u"      ProgID = s 'KS.VodidServer.1'\n"
         u"      VersionIndependentProgID = s 'KS.VodidServer'\n"
         u"      Programmable\n"
         u"      LocalServer32 = s '%MODULE%'\n"
         u"      val AppID = s '{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"      TypeLib = s '{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}'\n"
         u"    }\n"
         u"  }\n"
         u"}\n")
VODID_REGISTRY_RESOURCE(103, u"HKCR\n"
                             u"{\n"
                             u"  Dastrell.VodidItem.1 = s 'VodidItem Class'\n"
                             u"  {\n"
                             u"    CLSID = s '{A7A7A3F2-B708-11D3-8FFC-00105A8B4212}'\n"
                             u"  }\n"
                             u"  Dastrell.VodidItem = s 'VodidItem Class'\n"
                             u"  {\n"
                             u"    CLSID = s '{A7A7A3F2-B708-11D3-8FFC-00105A8B4212}'\n"
                             u"    CurVer = s 'Dastrell.VodidItem.1'\n"
                             u"  }\n"
                             u"  NoRemove CLSID\n"
                             u"  {\n"
                             u"    ForceRemove {A7A7A3F2-B708-11D3-8FFC-00105A8B4212} = s 'VodidItem Class'\n"
                             u"    {\n"
                             u"      ProgID = s 'Dastrell.VodidItem.1'\n"
                             u"      VersionIndependentProgID = s 'Dastrell.VodidItem'\n"
                             u"      Programmable\n"
                             u"      LocalServer32 = s '%MODULE%'\n"
                             u"      val AppID = s '{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}'\n"
                             u"      TypeLib = s '{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}'\n"
                             u"    }\n"
                             u"  }\n"
                             u"}\n")
VODID_REGISTRY_RESOURCE(104, u"HKCR\n"
                             u"{\n"
                             u"  NoRemove Interface\n"
                             u"  {\n"
                             u"    {B3C554CF-B6FA-11D3-8FFC-00105A8B4212}\n"
                             u"    {\n"
                             u"      ProxyStubClsid32 = s '{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}'\n"
                             u"    }\n"
                             u"  }\n"
                             u"}\n")

[[noreturn]] void TerminateHandler() {
    // _exit ends the process at once with status 0: no static destructors and no exit handlers run
    // while other threads may still be using those objects.
    OutputDebugStringA("Dastrell: Termination-handler invoked.\n");
    _exit(0);
}

// A value for an Environment= line: quoted, with backslashes and quotes escaped and "%" doubled (unit
// specifiers); nullopt for text that a unit line cannot hold.
std::optional<std::string> unitEnvironmentValue(const std::string& text) {
    // Example: the text A=x"y%z becomes "A=x\"y%%z" with the outer quotes included.
    std::string out = "\"";
    for (char c : text) {
        // A line break would end the Environment= line early and let the rest be read as a line of
        // its own, so such text is refused rather than escaped.
        if (c == '\n' || c == '\r' || c == '\0') return std::nullopt;
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The service started by systemd must find the registry and the runtime folder this registration
// used: the unit gets the settings of this process as Environment= lines (absolute paths).
bool addEnvironmentToUnit(const CString& serviceName) {
    std::string lines;
    for (const char* name : {"VODID_REGISTRY", "VODID_RUNTIME"}) {
        const char* value = std::getenv(name);
        // An unset or empty variable gets no line, so the service sees it as unset.
        if (!value || !*value) continue;
        std::error_code ec;
        // A relative path would be resolved against the service's own working directory, which
        // need not be the one of this process. If the path cannot be made absolute, the text is
        // used as it stands.
        std::filesystem::path path = std::filesystem::absolute(value, ec);
        auto quoted =
            unitEnvironmentValue(std::string(name) + "=" + (ec ? std::string(value) : path.string()));
        // A value that cannot be quoted is left out without failing the whole step.
        if (quoted) lines += "Environment=" + *quoted + "\n";
    }
    // With no settings to pass on, the unit file is not touched, and this counts as success.
    if (lines.empty()) return true;
    const std::string file =
        vodid::service::unitFolder() + "/" + vodid::service::unitFileName(serviceName.view());
    std::string unit;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        unit.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string section = "[Service]\n";
    size_t at = unit.find(section);
    if (at == std::string::npos) return false;
    // The lines go directly below the section header, so they belong to [Service] whatever
    // sections follow it.
    unit.insert(at + section.size(), lines);
    // The new text is written to a second file in the same folder and then renamed over the unit.
    // The rename replaces the file in one step, so a reader sees the old or the new unit, not a
    // half-written one. The process id keeps two registrations from sharing a temporary file.
    const std::string temp = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << unit;
        // Buffered output may fail only when it is flushed, for example on a full disk, so the
        // stream is checked here before the old unit is replaced.
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

void CServiceModule::Init(const std::u16string& programPath) {
    m_programPath = programPath;
    SetModulePath(programPath); // the classes live in the server library; the program is their server
    m_szServiceName = u"Orvalis Vodid Service";
    // Stop is the one control announced as accepted. The exit code starts at 0, and WinMain
    // returns it unless Run stores an error.
    m_status = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
    SetTypeLibrary(&dastrell::typeLibrary());
    dastrell::registerTypeLibrary();
}

LONG CServiceModule::Unlock() {
    LONG l = CComModule::Unlock();
    // A local server lives only as long as something holds a lock on it; a service stays up
    // without clients until it gets the stop control.
    if (l == 0 && !m_bService) PostQuit();
    return l;
}

void CServiceModule::PostQuit() {
    // The flag changes under the lock that Run holds while testing it, so the wake-up cannot fall
    // between Run's test and its wait. The caller must not hold m_loopLock, since a std::mutex
    // cannot be locked twice by one thread. Nothing sets m_quit back to false, so a quit is final.
    std::lock_guard<std::mutex> g(m_loopLock);
    m_quit = true;
    m_loopWake.notify_all();
}

void CServiceModule::logEventText(const CString& text) {
    if (m_bService) {
        HANDLE source = RegisterEventSource(nullptr, m_szServiceName);
        if (source) {
            LPCWSTR strings[1] = {text};
            ReportEvent(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
            DeregisterEventSource(source);
        }
    } else {
        // The text is passed as an argument and not as the format, so a percent sign in it is
        // printed as it is.
        std::printf("%s\n", vodid::toUtf8(text.view()).c_str());
        // Without the flush, lines would stay in the buffer when standard output is a pipe or a
        // file.
        std::fflush(stdout);
    }
}

BOOL CServiceModule::IsInstalled() {
    // The result stays FALSE when the service manager cannot be opened too, so FALSE does not
    // prove that the service is absent.
    BOOL result = FALSE;
    SC_HANDLE hSCM = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (hSCM) {
        SC_HANDLE hService = OpenService(hSCM, m_szServiceName, SERVICE_QUERY_CONFIG);
        if (hService) {
            result = TRUE;
            CloseServiceHandle(hService);
        }
        CloseServiceHandle(hSCM);
    }
    return result;
}

BOOL CServiceModule::Install() {
    // An existing service is left as it is, including its program path and environment.
    // RegisterServer therefore calls Uninstall first, to have the service made anew.
    if (IsInstalled()) return TRUE;
    SC_HANDLE hSCM = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!hSCM) {
        MessageBox(nullptr, u"Couldn't open service manager", m_szServiceName, MB_OK);
        return FALSE;
    }
    // The service starts on demand, not at boot. The dependency list is a double-null-terminated
    // string: the explicit \0 ends the one name and the literal's own terminator ends the list.
    SC_HANDLE hService = CreateService(hSCM, m_szServiceName, m_szServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       m_programPath.c_str(), nullptr, nullptr, u"RPCSS\0", nullptr, nullptr);
    if (!hService) {
        CloseServiceHandle(hSCM);
        MessageBox(nullptr, u"Couldn't create service", m_szServiceName, MB_OK);
        return FALSE;
    }
    CloseServiceHandle(hService);
    CloseServiceHandle(hSCM);
    // This edits a unit file that must already be there, so it can only follow a successful
    // CreateService.
    if (!addEnvironmentToUnit(m_szServiceName)) {
        MessageBox(nullptr, u"Couldn't create service", m_szServiceName, MB_OK);
        return FALSE;
    }
    return TRUE;
}

BOOL CServiceModule::Uninstall() {
    // Nothing to remove counts as success, which lets RegisterServer call this unconditionally.
    if (!IsInstalled()) return TRUE;
    SC_HANDLE hSCM = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!hSCM) {
        MessageBox(nullptr, u"Couldn't open service manager", m_szServiceName, MB_OK);
        return FALSE;
    }
    SC_HANDLE hService = OpenService(hSCM, m_szServiceName, SERVICE_STOP | DELETE);
    if (!hService) {
        CloseServiceHandle(hSCM);
        MessageBox(nullptr, u"Couldn't open service", m_szServiceName, MB_OK);
        return FALSE;
    }
    SERVICE_STATUS status{};
    // The result is ignored because stopping fails for a service that is not running; only
    // DeleteService decides the outcome.
    ControlService(hService, SERVICE_CONTROL_STOP, &status);
    BOOL deleted = DeleteService(hService);
    CloseServiceHandle(hService);
    CloseServiceHandle(hSCM);
    if (deleted) return TRUE;
    MessageBox(nullptr, u"Service could not be deleted", m_szServiceName, MB_OK);
    return FALSE;
}

HRESULT CServiceModule::RegisterServer(BOOL bRegTypeLib, BOOL bService) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return hr;
    // A previous registration may point to another file.
    Uninstall();
    // The registrar scripts write this path wherever they contain %MODULE%, as in LocalServer32.
    std::map<std::u16string, std::u16string> module{{u"MODULE", m_programPath}};
    // Script 100 comes first because it creates the AppID key that is opened below; otherwise a
    // first registration would find no key there.
    hr = UpdateRegistryFromResource(100, TRUE, module);
    if (SUCCEEDED(hr)) {
        CRegKey keyAppID;
        LONG lRes = keyAppID.Open(HKEY_CLASSES_ROOT, u"AppID", KEY_WRITE);
        if (lRes != ERROR_SUCCESS) {
            hr = HRESULT_FROM_WIN32(DWORD(lRes));
        } else {
            CRegKey key;
            lRes = key.Open(keyAppID, u"{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}", KEY_WRITE);
            if (lRes != ERROR_SUCCESS) {
                hr = HRESULT_FROM_WIN32(DWORD(lRes));
            } else {
                // WinMain takes the presence of LocalService as the sign for service mode.
                // Deleting it first means that RegServer after an earlier Service registration
                // turns the program back into a local server.
                key.DeleteValue(u"LocalService");
                if (bService) {
                    key.SetStringValue(u"LocalService", m_szServiceName);
                    key.SetStringValue(u"ServiceParameters", u"-Service");
                    Install();
                }
                // From here each step runs only if the one before succeeded: classes and type
                // library, then the category of the server class, then the interface entry of
                // script 104.
                hr = CComModule::RegisterServer(bRegTypeLib);
                if (SUCCEEDED(hr))
                    hr =
                        vodid::registry::RegisterClassImplCategories(CLSID_VodidServer, {CATID_VodidServers});
                if (SUCCEEDED(hr)) hr = UpdateRegistryFromResource(104, TRUE, module);
            }
        }
    }
    CoUninitialize();
    return hr;
}

HRESULT CServiceModule::UnregisterServer() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return hr;
    std::map<std::u16string, std::u16string> module{{u"MODULE", m_programPath}};
    // Results are ignored from here on, so one entry that is already gone does not keep the others
    // from being removed. S_OK therefore means that the removal was attempted, not that every step
    // succeeded.
    UpdateRegistryFromResource(100, FALSE, module);
    Uninstall();
    vodid::registry::UnRegisterClassImplCategories(CLSID_VodidServer, {CATID_VodidServers});
    CComModule::UnregisterServer(TRUE);
    CoUninitialize();
    return S_OK;
}

void CServiceModule::Start() {
    if (m_bService) {
        SERVICE_TABLE_ENTRY st[] = {{const_cast<LPWSTR>(m_szServiceName.GetString()), _ServiceMain},
                                    {nullptr, nullptr}};
        // The dispatcher call returns only after the service has stopped, with Run already done on
        // the ServiceMain path. It fails when the process was not launched by the service manager,
        // for instance from a shell; clearing m_bService then makes the rest behave as a local
        // server, with logging to standard output, quitting at the last Unlock and the idle timer.
        if (!StartServiceCtrlDispatcher(st)) m_bService = FALSE;
    }
    if (!m_bService) Run();
}

void CServiceModule::_ServiceMain(DWORD argc, LPWSTR* argv) {
    _Module.ServiceMain(argc, argv);
}

void CServiceModule::_Handler(DWORD control) {
    _Module.Handler(control);
}

void CServiceModule::ServiceMain(DWORD, LPWSTR*) {
    m_status.dwCurrentState = SERVICE_START_PENDING;
    // The status handle comes from this call, and SetServiceStatus reports nothing while it is
    // null, so registration precedes the first report.
    m_hServiceStatus = RegisterServiceCtrlHandler(m_szServiceName, _Handler);
    if (!m_hServiceStatus) {
        LogEvent(u"Handler not installed");
        return;
    }
    SetServiceStatus(SERVICE_START_PENDING);
    // Cleared before Run, not after it, because Run stores a registration error here and the
    // SERVICE_STOPPED report below passes it on.
    m_status.dwWin32ExitCode = S_OK;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
    // Blocks for the whole life of the service, until Handler's PostQuit ends the loop.
    Run();
    SetServiceStatus(SERVICE_STOPPED);
    LogEvent(u"Service stopped");
}

void CServiceModule::Handler(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // Only the pending state is reported here; ServiceMain reports SERVICE_STOPPED once Run
        // has revoked the classes and returned.
        SetServiceStatus(SERVICE_STOP_PENDING);
        PostQuit();
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
    case SERVICE_CONTROL_SHUTDOWN:
        break;
    default:
        LogEvent(u"Bad service request");
    }
}

void CServiceModule::SetServiceStatus(DWORD state) {
    m_status.dwCurrentState = state;
    // The :: selects the platform function; without it the name would mean this method. As a local
    // server the handle is null and the state is only stored.
    if (m_hServiceStatus) ::SetServiceStatus(m_hServiceStatus, &m_status);
}

void CServiceModule::OnTimer() {
    LONG working = dastrell::workingThreadCount().load();
    // A count of -100 means that no item has started a worker yet, so a fresh server waiting for
    // its first client does not count as idle.
    if (working > 0 || working == dastrell::kNoWorkerYet) {
        dastrell::idleCounter() = 0;
        return;
    }
    // With no worker left, ticks 1 to 10 only count and the 11th quits, about 11 seconds at Run's
    // one-second wait. One tick with a live worker starts the count over.
    if (++dastrell::idleCounter() > 10) {
        OutputDebugStringA("CServiceModule::OnTimer - No working threads remaining - shutting down...\n");
        PostQuit();
    }
}

void CServiceModule::Run() {
    dwThreadID = GetCurrentThreadId();
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return;
    // Access to the class objects is checked by the call layer against the AppID's access setting.
    hr = RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
    // A class is published for callers only after its class object is registered, so a call that
    // arrives at once finds the object.
    if (SUCCEEDED(hr)) hr = vodid::rpc::publish_class(CLSID_VodidServer);
    if (SUCCEEDED(hr)) hr = vodid::rpc::publish_class(CLSID_VodidItem);
    if (FAILED(hr)) {
        LogEvent(u"Class objects not registered: 0x%08X", unsigned(hr));
        // WinMain returns this as the exit code, and a service reports it with SERVICE_STOPPED.
        m_status.dwWin32ExitCode = DWORD(hr);
    } else {
        LogEvent(u"Service started");
        // SERVICE_RUNNING is reported only now, when clients can already reach both classes.
        if (m_bService) SetServiceStatus(SERVICE_RUNNING);
        dastrell::idleCounter() = 0;
        try {
            std::unique_lock<std::mutex> lock(m_loopLock);
            while (!m_quit) {
                // The wait gives up the lock while it sleeps. Only a full second without a wake-up
                // counts as a tick; a notification or a spurious wake just tests m_quit again. The
                // second test of m_quit covers a quit that arrives just as the wait times out.
                if (m_loopWake.wait_for(lock, std::chrono::milliseconds(1000)) == std::cv_status::timeout &&
                    !m_bService && !m_quit) {
                    // OnTimer may call PostQuit, which locks m_loopLock itself; holding it here
                    // would deadlock this thread.
                    lock.unlock();
                    OnTimer();
                    lock.lock();
                }
            }
        } catch (...) {
            // The exception ends the loop but not the cleanup: the classes below are still revoked
            // and COM is still closed.
            OutputDebugStringA("Dastrell: Caught exception in main msg loop - exiting.\n");
        }
    }
    // Undone in reverse, publication before class objects, so no new call is led to an object that
    // is already revoked. The path with a failed registration passes through here as well.
    vodid::rpc::revoke_class(CLSID_VodidServer);
    vodid::rpc::revoke_class(CLSID_VodidItem);
    RevokeClassObjects();
    CoUninitialize();
}

int CServiceModule::WinMain(int argc, char** argv) {
    std::u16string commandLine;
    // The arguments are joined by single spaces, without the program name, so that a switch can be
    // compared with the whole rest of the line.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += u' ';
        commandLine += vodid::fromUtf8(argv[i]);
    }
    CString line(commandLine);
    // Every '-' or '/' is tried as the start of a switch, and all text after it must match. In "/x
    // -RegServer" the rest at position 0 is "x -RegServer" and fails, while position 3 gives
    // "RegServer" and registers. "-RegServer -x" matches nowhere, so the program goes on to run as
    // a server.
    for (int at = 0; at < line.GetLength(); ++at) {
        if (line[at] != u'-' && line[at] != u'/') continue;
        CString rest = line.Mid(at + 1);
        // Unregistering gives 0 or 1, while the two registering switches return the HRESULT
        // itself, which is 0 for S_OK.
        if (rest.CompareNoCase(u"UnregServer") == 0) return SUCCEEDED(UnregisterServer()) ? 0 : 1;
        if (rest.CompareNoCase(u"RegServer") == 0) return int(RegisterServer(TRUE, FALSE));
        if (rest.CompareNoCase(u"Service") == 0) return int(RegisterServer(TRUE, TRUE));
    }

    // Service mode when the AppID names the service.
    CRegKey keyAppID;
    LONG lRes = keyAppID.Open(HKEY_CLASSES_ROOT, u"AppID", KEY_READ);
    // Without the registered AppID the program does not start serving; the registry error becomes
    // the exit code.
    if (lRes != ERROR_SUCCESS) return int(lRes);
    CRegKey key;
    lRes = key.Open(keyAppID, u"{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}", KEY_READ);
    if (lRes != ERROR_SUCCESS) return int(lRes);
    char16_t value[256];
    ULONG chars = 256;
    // Only the presence of a readable value matters; its text is not compared with
    // m_szServiceName.
    m_bService = key.QueryStringValue(u"LocalService", value, &chars) == ERROR_SUCCESS;

    // Set after the switches are handled, so it covers only a serving process and not a
    // registration run.
    std::set_terminate(TerminateHandler);
    Start();
    return int(m_status.dwWin32ExitCode);
}
