// The module's lock count: live objects plus explicit locks (IClassFactory::LockServer). In-process
// servers answer DllCanUnloadNow from it; a local server quits when it falls to 0.
//
// The count lives in the module object (ATL's CAtlModule, or the MFC-style AfxOleLockApp /
// AfxOleUnlockApp pair, which use the same count). A program can derive its own module and override
// Unlock, e.g. to post a quit message when the count reaches 0.
#pragma once

#include <atomic>

#include "platform/base/win_types.h"

// Marks a header-defined function, variable or class as one copy per binary (program or shared
// library): copies in different binaries are not merged by the dynamic linker. The object map, the
// registrar resources and the module's own path are per binary.
#define VODID_PER_BINARY __attribute__((visibility("hidden")))

class CAtlModule {
public:
    // The most recently constructed module of the program (or of a library it was started with) becomes
    // the program's module; a module constructed in a library loaded later (dlopen) leaves it alone.
    CAtlModule();
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    virtual LONG Lock() { return ++m_nLockCnt; }
    virtual LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt.load(); }

protected:
    // A module that counts one binary's objects and never becomes the program's (CBinaryModule).
    struct BinaryOnly {};
    explicit CAtlModule(BinaryOnly);
    std::atomic<LONG> m_nLockCnt{0};
};

// Whether module is a module that has not been destroyed yet. An object that outlives its module (one
// released while the process exits, after the module's binary destroyed its static objects) must not
// call it.
bool vodid_module_alive(const CAtlModule* module);

// The program's module (a default one when the program declared none).
CAtlModule* vodid_current_module();

namespace vodid::com {
// The module this binary defines (CComModule sets it), or null.
VODID_PER_BINARY inline CAtlModule*& binary_module_slot() {
    static CAtlModule* m = nullptr;
    return m;
}
// The module that counts this binary's objects: its own, else the program's.
VODID_PER_BINARY inline CAtlModule* binary_module() {
    CAtlModule* m = binary_module_slot();
    return m ? m : vodid_current_module();
}
VODID_PER_BINARY inline LONG module_lock() {
    return binary_module()->Lock();
}
VODID_PER_BINARY inline LONG module_unlock() {
    return binary_module()->Unlock();
}
VODID_PER_BINARY inline LONG module_lock_count() {
    return binary_module()->GetLockCount();
}
} // namespace vodid::com

// The module of a library that has no CComModule (a control library): counts the library's objects and
// locks, so that its DllCanUnloadNow sees only them.
class VODID_PER_BINARY CBinaryModule : public CAtlModule {
public:
    CBinaryModule() : CAtlModule(BinaryOnly{}) { vodid::com::binary_module_slot() = this; }
    ~CBinaryModule() override {
        if (vodid::com::binary_module_slot() == this) vodid::com::binary_module_slot() = nullptr;
    }
};

// MFC names for the same count.
VODID_PER_BINARY inline void AfxOleLockApp() {
    vodid::com::module_lock();
}
VODID_PER_BINARY inline void AfxOleUnlockApp() {
    vodid::com::module_unlock();
}
VODID_PER_BINARY inline BOOL AfxOleCanExitApp() {
    return vodid::com::module_lock_count() == 0;
}
