// The cluster manager: a local server for the class the control creates to learn each cluster's active
// data-source server. "-RegServer" and "-UnregServer" write and remove its registry entries;
// "-Embedding" (as activation starts it) serves until the last client lets go.
//
// Its configuration is "ClusterManager.ini" beside the program (see cluster_config.h).
#include "platform/com/local_server_module.h"
#include "host/cluster_manager/cluster_manager.h"
#include "platform/base/text_convert.h"
#include "platform/com/apartment.h"
#include "platform/rpc/rpc.h"
#include "server/contract/dastrell_proxies.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

CLocalServerModule _Module;

// Registrar scripts 100 (AppID) and 101 (the manager's class).
VODID_REGISTRY_RESOURCE(
    100, u"HKCR\n"
         u"{\n"
         u"  NoRemove AppID\n"
         u"  {\n"
         u"    ForceRemove {6F90DBF2-9650-420A-A37A-6942CF433361} = s 'Vodid Cluster Manager'\n"
         u"  }\n"
         u"}\n")
VODID_REGISTRY_RESOURCE(101, u"HKCR\n"
                             u"{\n"
                             u"  Vodid.ClusterManager.1 = s 'Cluster Manager'\n"
                             u"  {\n"
                             u"    CLSID = s '{C0215DB3-09EC-44A0-B290-7048584FF98A}'\n"
                             u"  }\n"
                             u"  Vodid.ClusterManager = s 'Cluster Manager'\n"
                             u"  {\n"
                             u"    CLSID = s '{C0215DB3-09EC-44A0-B290-7048584FF98A}'\n"
                             u"    CurVer = s 'Vodid.ClusterManager.1'\n"
                             u"  }\n"
                             u"  NoRemove CLSID\n"
                             u"  {\n"
                             u"    ForceRemove {C0215DB3-09EC-44A0-B290-7048584FF98A} = s 'Cluster Manager'\n"
                             u"    {\n"
                             u"      ProgID = s 'Vodid.ClusterManager.1'\n"
                             u"      VersionIndependentProgID = s 'Vodid.ClusterManager'\n"
                             u"      LocalServer32 = s '%MODULE%'\n"
                             u"      val AppID = s '{6F90DBF2-9650-420A-A37A-6942CF433361}'\n"
                             u"    }\n"
                             u"  }\n"
                             u"}\n")

std::u16string programPath(const char* argv0) {
    // The error code keeps a failed lookup from throwing; the name the program was started with
    // then serves instead.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return vodid::fromUtf8(ec ? std::string(argv0) : exe.string());
}

} // namespace

// Enters the class in the module's object map, which registration and publishing work from.
OBJECT_ENTRY_AUTO(CLSID_ClusterManager, CClusterManager)

int main(int argc, char** argv) {
    const std::u16string program = programPath(argv[0]);
    _Module.SetModulePath(program);
    bool embedding = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Either prefix is accepted and other arguments are skipped. The first registration switch
        // ends the program at once, even after -Embedding.
        if (*a != '-' && *a != '/') continue;
        ++a;
        if (strcasecmp(a, "RegServer") == 0) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            // The AppID goes in before the class that refers to it; a failure here skips the class
            // and gives exit code 1.
            HRESULT hr = _Module.UpdateRegistryFromResource(100, TRUE);
            if (SUCCEEDED(hr)) hr = _Module.RegisterServer(FALSE);
            CoUninitialize();
            return SUCCEEDED(hr) ? 0 : 1;
        }
        if (strcasecmp(a, "UnregServer") == 0) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            // Reverse order of registration: the AppID is removed only once the class entries are
            // gone.
            HRESULT hr = _Module.UnregisterServer(FALSE);
            if (SUCCEEDED(hr)) hr = _Module.UpdateRegistryFromResource(100, FALSE);
            CoUninitialize();
            return SUCCEEDED(hr) ? 0 : 1;
        }
        if (strcasecmp(a, "Embedding") == 0) embedding = true;
    }
    // Started by hand without a switch, the program just prints its usage and returns 2.
    if (!embedding) {
        std::fprintf(stderr, "usage: %s -RegServer | -UnregServer | -Embedding\n", argv[0]);
        return 2;
    }

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Done before publishing, because a client's call can arrive as soon as the class object is
    // registered.
    vodid::trend::registerClusterManagerTypes();
    dastrell::registerProxyFaces();
    // Built from the program's own path, so the working directory of whoever activates the server
    // does not matter.
    const std::u16string ini = vodid::fromUtf8(
        (std::filesystem::path(vodid::toUtf8(program)).parent_path() / "ClusterManager.ini").string());
    // Held by a plain pointer, so that the exit with a stuck thread can leave it undestroyed.
    auto* monitor = new clustermgr::ClusterMonitor(clustermgr::readManagerConfig(ini));
    clustermgr::setMonitor(monitor);

    // Multiple use lets this one process serve all clients, which thereby share one monitor and
    // its checkers.
    HRESULT hr = _Module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
    if (SUCCEEDED(hr)) hr = vodid::rpc::publish_module_classes();
    if (FAILED(hr)) {
        std::fprintf(stderr, "ClusterManager: class object not published: 0x%08X\n", unsigned(hr));
        // _exit flushes no streams and runs no destructors, so the message is flushed by hand.
        std::fflush(stderr);
        _exit(3);
    }
    // Blocks until the server is no longer used. The class is then withdrawn before the monitor
    // stops, so that no new client arrives while its threads are ending.
    _Module.serveUntilUnused();
    vodid::rpc::revoke_module_classes();
    _Module.RevokeClassObjects();
    // A check still inside a call to a server that does not answer keeps its thread: the process ends
    // without taking down what that thread may still touch.
    if (!monitor->stop(std::chrono::seconds(5))) {
        // Still a normal end with code 0; flushing first keeps buffered output that _exit would
        // drop.
        std::fflush(nullptr);
        _exit(0);
    }
    // Reached only when stop returned true, so no counted thread is left to use the monitor. The
    // destructor's second stop finds the monitor thread joined and the count at zero.
    delete monitor;
    clustermgr::setMonitor(nullptr);
    // Comes after the monitor is gone, so COM stays initialized while its remaining objects are
    // released.
    CoUninitialize();
    return 0;
}
