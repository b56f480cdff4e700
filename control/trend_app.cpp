#include "control/trend_app.h"

#include "control/control_resources.h"
#include "control/vodid_lib.h"
#include "platform/com/apartment.h"
#include "platform/db/oledb_messages.h"
#include "server/contract/dastrell_proxies.h"

namespace {
CTRENDApp theApp;
} // namespace

CTRENDApp& TRENDApp() {
    return theApp;
}

BOOL CTRENDApp::InitInstance() {
    const BOOL ok = COleControlModule::InitInstance();
    vodid::control::registerVodidTypeLibrary();
    vodid::control::registerControlResources();
    // The pens' error texts for the data-source server's failures (the "oledb32r.dll" messages).
    vodid::db::registerOleDbMessages();
    // The data-source server's interfaces, so that the server and its items the cluster manager hands
    // over answer IVodidServer, IVodidItem and IVodidDataReduction in the host's process.
    dastrell::registerProxyFaces();
    // The module hosts no other controls in its own windows, so there is no container support to enable.
    if (FAILED(OleInitialize(nullptr))) return FALSE;
    m_filter.reset();
    m_filter = std::make_unique<COleMessageFilter>();
    if (m_filter->Register()) {
        m_filter->EnableBusyDialog(FALSE);
        m_filter->EnableNotRespondingDialog(FALSE);
        m_filter->SetRetryReply(0xFFFFFFFF);
    }
    return ok;
}

int CTRENDApp::ExitInstance() {
    if (m_filter) {
        m_filter->Revoke();
        m_filter.reset();
    }
    return COleControlModule::ExitInstance();
}

HRESULT DllRegisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_VODIDLib)) return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllUnregisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!AfxOleUnregisterTypeLib(LIBID_VODIDLib, kVodidLibMajor, kVodidLibMinor)) return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllGetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}
