// A second kind of data-source server for the cluster manager's tests: it answers GetStatusEx with S_OK
// under a class id of its own, so that a cluster of two servers can run on one machine until a server
// name reaches a server of its own. It quits when the last client lets go.
#include "platform/com/local_server_module.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/rpc/rpc.h"
#include "server/contract/dastrell_contract.h"
#include "server/contract/dastrell_type_library.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

inline constexpr CLSID CLSID_ClusterTestServer = vodid::makeGuid("{F89423B5-21CB-4410-935F-34D34ECA5CD0}");

namespace {

CLocalServerModule _Module;

} // namespace

class CClusterTestServer : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CClusterTestServer, &CLSID_ClusterTestServer>,
                           public IStatusInfo {
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CClusterTestServer)
    COM_INTERFACE_ENTRY(IStatusInfo)
    END_COM_MAP()
    HRESULT GetStatusEx(LONG) override { return S_OK; }
};

OBJECT_ENTRY_AUTO(CLSID_ClusterTestServer, CClusterTestServer)

int main(int argc, char** argv) {
    bool embedding = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-Embedding") == 0) embedding = true;
    if (!embedding) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    dastrell::registerTypeLibrary();
    if (FAILED(_Module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)) ||
        FAILED(vodid::rpc::publish_module_classes()))
        return 3;
    _Module.serveUntilUnused();
    vodid::rpc::revoke_module_classes();
    _Module.RevokeClassObjects();
    CoUninitialize();
    return 0;
}
