// The module's lock count: live objects plus explicit locks (IClassFactory::LockServer). In-process
// servers answer DllCanUnloadNow from it; a local server quits when it falls to 0.
//
// The count lives in the module object (ATL's CAtlModule, or the MFC-style AfxOleLockApp /
// AfxOleUnlockApp pair, which use the same count). A program can derive its own module and override
// Unlock, e.g. to post a quit message when the count reaches 0.
#pragma once

#include <atomic>

#include "platform/base/win_types.h"

class CAtlModule {
public:
    // The most recently constructed module becomes the module of this binary.
    CAtlModule();
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    virtual LONG Lock() { return ++m_nLockCnt; }
    virtual LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt.load(); }

protected:
    std::atomic<LONG> m_nLockCnt{0};
};

// The module of this binary (a default one when the program declared none).
CAtlModule* vodid_current_module();

namespace vodid::com {
inline LONG module_lock() {
    return vodid_current_module()->Lock();
}
inline LONG module_unlock() {
    return vodid_current_module()->Unlock();
}
inline LONG module_lock_count() {
    return vodid_current_module()->GetLockCount();
}
} // namespace vodid::com

// MFC names for the same count.
inline void AfxOleLockApp() {
    vodid::com::module_lock();
}
inline void AfxOleUnlockApp() {
    vodid::com::module_unlock();
}
inline BOOL AfxOleCanExitApp() {
    return vodid::com::module_lock_count() == 0;
}
