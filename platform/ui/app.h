// The application and its user-interface thread object (CWinApp, CWinThread), the module state that
// resource lookups run in (AFX_MANAGE_STATE), and the module handles.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/cmd_target.h"
#include "platform/com/message_filter.h"
#include "platform/ui/messages.h"

class CWnd;

class CWinThread : public CCmdTarget {
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    // The framework's message filter of the thread (AfxOleGetMessageFilter); its owner deletes it.
    COleMessageFilter* m_pMessageFilter = nullptr;

    // Takes one posted message (waiting for it, the toolkit running meanwhile) and dispatches it
    // unless PreTranslateMessage takes it; FALSE when it was WM_QUIT.
    virtual BOOL PumpMessage();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG count) {
        (void)count;
        return FALSE;
    }
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_exitCode; }
    // The message loop until WM_QUIT; answers ExitInstance.
    virtual int Run();

protected:
    int m_exitCode = 0;
};

class CWinApp : public CWinThread {
public:
    // The last constructed application object is the process's (AfxGetApp); bProcessApp FALSE makes a
    // module's application object that leaves the process's alone (COleControlModule).
    explicit CWinApp(LPCTSTR appName = nullptr, BOOL bProcessApp = TRUE);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
};

// The application object: the last one the program constructed, or a built-in one without a name.
CWinApp* AfxGetApp();
// The thread object of the user-interface thread: the application.
CWinThread* AfxGetThread();
// Answers FALSE when the thread object saw WM_QUIT.
BOOL AfxPumpMessage();

// OLE for the calling thread (a single-threaded apartment); FALSE when the thread is in another kind of
// apartment already.
BOOL AfxOleInit();
// The thread object's message filter (null when none was installed).
COleMessageFilter* AfxOleGetMessageFilter();
// Lets the module's windows host other controls. Embedded controls are plain child windows here: nothing
// to switch on.
inline void AfxEnableControlContainer() {}

// ---- module state -----------------------------------------------------------------------------------
// Resources (strings, bitmaps) are tables keyed by id per binary (resources.h); the module state names
// the module whose resources a lookup prefers. AFX_MANAGE_STATE switches it for a scope. Each binary
// (program or library) has its own static module state, with its own instance handle.
struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
};

namespace vodid::ui {
// The instance handle of the binary that calls it: the key of its resources and of its file.
VODID_PER_BINARY inline HINSTANCE this_binary_instance() {
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&vodid::com::this_binary_marker));
}
// The module object (COleControlModule) of this binary, or null.
VODID_PER_BINARY inline CWinApp*& control_module_slot() {
    static CWinApp* app = nullptr;
    return app;
}
// Runs the module object's InitInstance once, on the binary's first entry, and its ExitInstance when
// the binary is unloaded (the starter is a static made after the module object, so it goes first).
struct ModuleStarter {
    CWinApp* app;
    explicit ModuleStarter(CWinApp* a);
    ~ModuleStarter();
};
VODID_PER_BINARY inline void start_binary_module() {
    // InitInstance may enter the module again (its own AFX_MANAGE_STATE): the flag stops that before the
    // starter is reached a second time.
    static bool starting = false;
    if (starting || !control_module_slot()) return;
    starting = true;
    static ModuleStarter starter(control_module_slot());
}
} // namespace vodid::ui

// The module state of the calling binary (its instance and resource handle); starts its module object.
VODID_PER_BINARY inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static AFX_MODULE_STATE state{vodid::ui::this_binary_instance(), vodid::ui::this_binary_instance()};
    vodid::ui::start_binary_module();
    return &state;
}
AFX_MODULE_STATE* AfxGetModuleState();
AFX_MODULE_STATE* AfxGetAppModuleState();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);

namespace vodid::ui {
class ModuleStateScope {
public:
    explicit ModuleStateScope(AFX_MODULE_STATE* state);
    ~ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

private:
    AFX_MODULE_STATE* m_prev;
};
} // namespace vodid::ui

#define AFX_MANAGE_STATE(state) ::vodid::ui::ModuleStateScope vodid_module_state_scope_(state)
