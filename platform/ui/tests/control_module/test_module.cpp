// A control library: module object, one control class and the four exports, each run under the
// library's module state.
#include "platform/ui/ole_control.h"
#include "platform/ui/resources.h"
#include "platform/ui/tests/control_module/test_module_ids.h"

namespace {

int g_initCount = 0;
int g_exitCount = 0;

// The same id as the test program's own type-name string: each binary must find its own.
const vodid::ui::StringResource kStrings{{1, u"Module Control"}};

class CModuleApp : public COleControlModule {
public:
    BOOL InitInstance() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState()); // start-up code that enters the module again
        ++g_initCount;
        return COleControlModule::InitInstance();
    }
    int ExitInstance() override {
        ++g_exitCount;
        return COleControlModule::ExitInstance();
    }
};
CModuleApp theApp;

} // namespace

class CModuleCtrl : public COleControl {
    DECLARE_DYNCREATE(CModuleCtrl)

public:
    CModuleCtrl() = default;
    BEGIN_OLEFACTORY(CModuleCtrl)
    END_OLEFACTORY(CModuleCtrl)
    DECLARE_OLECTLTYPE(CModuleCtrl)
};

IMPLEMENT_DYNCREATE(CModuleCtrl, COleControl)
IMPLEMENT_OLECREATE_EX(CModuleCtrl, "Vodid.ModuleCtrl", 0x6B1E4A01, 0x7C2D, 0x4E11, 0x9B, 0x01, 0x10, 0x20,
                       0x30, 0x40, 0x50, 0x61)
IMPLEMENT_OLECTLTYPE(CModuleCtrl, 1, OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

BOOL CModuleCtrl::CModuleCtrlFactory::UpdateRegistry(BOOL bRegister) {
    if (bRegister)
        return AfxOleRegisterControlClass(AfxGetInstanceHandle(), m_clsid, m_lpszProgID, 1, 3,
                                          afxRegInsertable | afxRegApartmentThreading, 0x20100,
                                          LIBID_ModuleCtrl, 1, 0);
    return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
}

// A plain automation class of the library: the default registration names the library as its server.
class CModuleThing : public CCmdTarget {
    DECLARE_DYNCREATE(CModuleThing)

public:
    CModuleThing() { EnableAutomation(); }
};
IMPLEMENT_DYNCREATE(CModuleThing, CCmdTarget)
COleObjectFactory g_thingFactory(CLSID_ModuleThing, RUNTIME_CLASS(CModuleThing), FALSE, u"Vodid.ModuleThing");

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllGetClassObject(rclsid, riid, ppv);
}
extern "C" HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}
extern "C" HRESULT DllRegisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : static_cast<HRESULT>(0x80040201);
}
extern "C" HRESULT DllUnregisterServer() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : static_cast<HRESULT>(0x80040201);
}
// For the tests: how often the module object started and stopped, and whether it is the program's app.
extern "C" int TestModuleInitCount() {
    return g_initCount;
}
extern "C" int TestModuleExitCount() {
    return g_exitCount;
}
extern "C" int TestModuleIsProgramApp() {
    return AfxGetApp() == &theApp ? 1 : 0;
}
extern "C" HINSTANCE TestModuleInstance() {
    return AfxGetStaticModuleState()->m_hCurrentInstanceHandle;
}
