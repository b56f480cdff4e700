// Activation: class objects by CLSID (the process-local table first, then in-process servers registered
// under InprocServer32 and loaded with dlopen, then local servers through the hook the cross-process layer
// installs), CoCreateInstance, ProgID lookups, the task allocator and GUID text forms.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/class_factory.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

using CLSCTX = DWORD;
inline constexpr CLSCTX CLSCTX_INPROC_SERVER = 0x1;
inline constexpr CLSCTX CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr CLSCTX CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr CLSCTX CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr CLSCTX CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr CLSCTX CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr CLSCTX CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

using REGCLS = DWORD;
inline constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;

inline constexpr REGCLS REGCLS_SINGLEUSE = 0;
inline constexpr REGCLS REGCLS_MULTIPLEUSE = 1;
inline constexpr REGCLS REGCLS_MULTI_SEPARATE = 2;
inline constexpr REGCLS REGCLS_SUSPENDED = 4;

struct COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;
    void* pAuthInfo;
    DWORD dwReserved2;
};
struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};

// ---- task allocator: CoTaskMemAlloc / CoTaskMemRealloc / CoTaskMemFree (stream.h) ----

// ---- GUID text (StringFromGUID2, CLSIDFromString, IIDFromString, CoCreateGuid: platform/base/guid.h) ----
// A new task-allocated string of the registry form.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);

// ---- ProgIDs
// -------------------------------------------------------------------------------------------------
// HKCR\<ProgID>\CLSID, following CurVer when the ProgID has no CLSID of its own.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKCR\CLSID\{clsid}\ProgID as a task-allocated string; REGDB_E_CLASSNOTREG when absent.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// ---- class objects
// ------------------------------------------------------------------------------------------- Makes a class
// object available to this process's activation requests. REGCLS_SINGLEUSE serves one creation through
// CoGetClassObject and then stops answering; REGCLS_MULTIPLEUSE serves all.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);
// Clears REGCLS_SUSPENDED for every class object of the process.
HRESULT CoResumeClassObjects();

// Looks up the class object: registered class objects first (for any of the contexts asked for), then an
// in-process server (InprocServer32), then a local server through the installed activator.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                         LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults);

// Puts an object into its running state: IRunnableObject::Run when it has one, else nothing (S_OK).
HRESULT OleRun(LPUNKNOWN pUnknown);

// Lets go of in-process servers whose DllCanUnloadNow answers S_OK (their code stays mapped: the
// process's type information and tables may point into it; a later activation finds them loaded).
void CoFreeUnusedLibraries();

// Entry points an in-process server library exports (extern "C").
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

namespace vodid::com {

// Local-server activation, supplied by the cross-process layer: returns the class object of a class
// registered under LocalServer32 (or as a service), starting the server when needed. Without an
// activator, CLSCTX_LOCAL_SERVER requests fail with REGDB_E_CLASSNOTREG.
using LocalServerActivator = HRESULT (*)(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                                         REFIID riid, void** ppv);
void set_local_server_activator(LocalServerActivator activator);

// Only the class objects this process registered (CoRegisterClassObject) for one of the contexts:
// what a server's call layer hands to activation requests from other processes.
HRESULT get_registered_class_object(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv);
// Told after each CoRegisterClassObject (registered true) and CoRevokeClassObject (false), e.g. so that
// the call layer can announce a started server's class objects.
using ClassObjectRegistrationHook = void (*)(REFCLSID rclsid, DWORD dwClsContext, bool registered);
void set_class_object_registration_hook(ClassObjectRegistrationHook hook);

// Loads a server library (dlopen; it stays mapped) and calls its DllRegisterServer / DllUnregisterServer,
// as a registration tool does.
HRESULT register_server_library(const char* path, bool registerIt);

} // namespace vodid::com
