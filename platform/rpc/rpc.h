// The cross-process layer: local-server activation and the publication of class objects.
//
// Client side: every program that links the layer has its activator installed at start-up, so that
// CoGetClassObject / CoCreateInstance with CLSCTX_LOCAL_SERVER reach a class registered under
// LocalServer32 (the program is started with "-Embedding" when no instance runs, and waited for until it
// has published its class objects, at most start_timeout_ms) or under an AppID with LocalService (a
// service is reached at its socket; it is started by the service manager, not by us).
//
// A server name (COSERVERINFO::pwszName) reaches the class in that name's folder below the runtime
// folder (transport.h): a program started for it gets the name in VODID_SERVER_NAME and publishes its
// classes there, so that each name has a server process of its own. A name that is not plain answers
// CO_E_BAD_SERVER_NAME and starts nothing; the empty name is the local default.
//
// Server side: after CoRegisterClassObject(clsid, ..., CLSCTX_LOCAL_SERVER, ...) a program calls
// publish_class(clsid) from the thread whose apartment serves the class (an STA thread runs the calls
// in its loop; from the multithreaded apartment they run on worker threads). Callers are admitted by
// the access setting of the class's AppID ("AccessPermission"; without it the server's own user and
// root only). revoke_class closes the socket; connections already made go on.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/activation.h"

// A server name this layer cannot reach (not a plain name).
inline constexpr HRESULT CO_E_BAD_SERVER_NAME = HR(0x80004014);

namespace vodid::rpc {

// The environment variable that tells a started server the name it serves under.
inline constexpr const char* kServerNameVariable = "VODID_SERVER_NAME";

// Installs the local-server activator into the COM runtime (idempotent; done at start-up already).
void install();

// The activator itself (vodid::com::LocalServerActivator).
HRESULT local_server_activator(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                               void** ppv);

HRESULT publish_class(REFCLSID clsid);
HRESULT revoke_class(REFCLSID clsid);
// CoRegisterClassObject for CLSCTX_LOCAL_SERVER and publish_class in one step; CoRevokeClassObject and
// revoke_class.
HRESULT register_local_class_object(REFCLSID clsid, IUnknown* classObject, DWORD flags, DWORD* cookie);
HRESULT revoke_local_class_object(REFCLSID clsid, DWORD cookie);

// publish_class for every class in this binary's object map (OBJECT_ENTRY_AUTO), after
// CComModule::RegisterClassObjects(CLSCTX_LOCAL_SERVER, ...); revoke_module_classes undoes it. Defined
// here so that they walk the object map of the binary that calls them.
VODID_PER_BINARY inline void revoke_module_classes() {
    for (const vodid::com::ObjectMapEntry* e : vodid::com::object_map())
        revoke_class(*e->pclsid);
}
VODID_PER_BINARY inline HRESULT publish_module_classes() {
    for (const vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
        HRESULT hr = publish_class(*e->pclsid);
        if (FAILED(hr)) {
            revoke_module_classes();
            return hr;
        }
    }
    return S_OK;
}

// How long activation waits for a started server (milliseconds; default 30 s).
void set_start_timeout_ms(DWORD ms);

// Connections of this process to others (for tests and diagnostics).
size_t connection_count();

} // namespace vodid::rpc
