/*
 * Holds the process's application object, runs its message loop and tracks which module's handles
 * are current. Run calls PumpMessage until it answers FALSE, and a message is dispatched only when
 * PreTranslateMessage leaves it. The module state is chosen per thread by nested ModuleStateScope
 * objects, with one static state as the fallback.
 */
#include "platform/ui/app.h"

#include "platform/com/apartment.h"
#include "platform/ui/wnd.h"

namespace {
CWinApp* g_app = nullptr;

AFX_MODULE_STATE* staticState() {
    static AFX_MODULE_STATE s;
    return &s;
}
thread_local AFX_MODULE_STATE* t_state = nullptr;
} // namespace

CWinThread::CWinThread() = default;
CWinThread::~CWinThread() = default;

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    // The window that the message is for, then its parents, may take it first.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        // Windows without a permanent CWnd are passed over, but the walk goes on to their parents.
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage() {
    MSG msg;
    BOOL r = ::GetMessage(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) {
        // For WM_QUIT, wParam is the exit code, which ExitInstance returns unless overridden.
        m_exitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return TRUE;
}

int CWinThread::Run() {
    while (PumpMessage()) {
    }
    return ExitInstance();
}

CWinApp::CWinApp(LPCTSTR appName, BOOL bProcessApp) : m_pszAppName(appName) {
    if (bProcessApp) g_app = this;
}

CWinApp::~CWinApp() {
    // A newer object may have taken the slot, and it must stay there.
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() {
    if (g_app) return g_app;
    // A program that made no application object still has one (without a name).
    static CWinApp* builtIn = [] {
        // The constructor puts the new object into g_app; restoring the old value keeps the
        // built-in one a mere fallback.
        CWinApp* saved = g_app;
        auto* app = new CWinApp;
        g_app = saved;
        return app;
    }();
    return g_app ? g_app : builtIn;
}

CWinThread* AfxGetThread() {
    return AfxGetApp();
}

BOOL AfxPumpMessage() {
    return AfxGetThread()->PumpMessage();
}

BOOL AfxOleInit() {
    const HRESULT hr = CoInitialize(nullptr);
    // A repeated call on a thread gives S_FALSE, which also counts as success.
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

COleMessageFilter* AfxOleGetMessageFilter() {
    return AfxGetThread()->m_pMessageFilter;
}

AFX_MODULE_STATE* AfxGetAppModuleState() {
    return staticState();
}

AFX_MODULE_STATE* AfxGetModuleState() {
    return t_state ? t_state : staticState();
}

HINSTANCE AfxGetInstanceHandle() {
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

HINSTANCE AfxGetResourceHandle() {
    return AfxGetModuleState()->m_hCurrentResourceHandle;
}

void AfxSetResourceHandle(HINSTANCE instance) {
    AfxGetModuleState()->m_hCurrentResourceHandle = instance;
}

namespace vodid::ui {
ModuleStarter::ModuleStarter(CWinApp* a) : app(a) {
    if (app && !app->InitInstance()) app = nullptr; // a module that refused to start is not shut down
}
ModuleStarter::~ModuleStarter() {
    if (app) app->ExitInstance();
}

ModuleStateScope::ModuleStateScope(AFX_MODULE_STATE* state) : m_prev(t_state) {
    t_state = state;
}
// Scopes have to end in reverse order on the thread that opened them, or a stale state is
// restored.
ModuleStateScope::~ModuleStateScope() {
    t_state = m_prev;
}
} // namespace vodid::ui
