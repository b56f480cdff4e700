// The application and its user-interface thread object (CWinApp, CWinThread), the module state that
// resource lookups run in (AFX_MANAGE_STATE), and the module handles.
#pragma once

#include "platform/com/cmd_target.h"
#include "platform/ui/messages.h"

class CWnd;

class CWinThread : public CCmdTarget {
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;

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
    // The last constructed application object is the process's (AfxGetApp).
    explicit CWinApp(LPCTSTR appName = nullptr);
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

// ---- module state -----------------------------------------------------------------------------------
// Resources (dialog templates, strings, menus) are tables keyed by id in the process; the module state
// names the module whose resources a lookup prefers. AFX_MANAGE_STATE switches it for a scope.
struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
};

AFX_MODULE_STATE* AfxGetStaticModuleState();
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
