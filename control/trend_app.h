// The Vodid module object and the module's four server entry points.
#pragma once

#include "platform/com/message_filter.h"
#include "platform/ui/ole_control.h"

#include <memory>

// Self-registration results of the entry points.
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

class CTRENDApp : public COleControlModule {
public:
    // Starts OLE on the thread and replaces its message filter by one that never shows the busy or
    // not-responding dialogs and retries a call answered "retry later" at once, without limit.
    BOOL InitInstance() override;
    // Revokes and deletes the filter, then the framework's shutdown.
    int ExitInstance() override;

private:
    std::unique_ptr<COleMessageFilter> m_filter;
};

// The module object (one per module).
CTRENDApp& TRENDApp();

extern "C" {
__attribute__((visibility("default"))) HRESULT DllRegisterServer();
__attribute__((visibility("default"))) HRESULT DllUnregisterServer();
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
}
