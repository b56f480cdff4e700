// A module that the demo's display host loads (its --register step, before it creates the control) to
// register the client faces of Dastrell's contract (IVodidServer, IVodidItem, IVodidDataReduction,
// IStatusInfo) in the host's process. The control module does not register them itself yet: without
// them the server that the cluster manager hands over answers no IVodidServer there, and the chart
// cannot connect. Registering writes nothing into the registry.
#include "platform/base/win_types.h"
#include "server/contract/dastrell_proxies.h"

extern "C" {

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    dastrell::registerProxyFaces();
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return S_OK;
}

} // extern "C"
