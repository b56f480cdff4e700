// Events, waits, critical sections, interlocked counters and thread/process ids.
//
// Waitable objects live behind HANDLEs; CloseHandle only drops the handle, so a thread still waiting on
// the object keeps it alive until its wait returns. There is no thread termination: a thread that does
// not stop in time is left running, and must co-own (shared_ptr) whatever it touches.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// ---- events -----------------------------------------------------------------------------------
// Names are not supported (events are process-local); a non-null name fails with
// ERROR_INVALID_PARAMETER.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the waiters of the moment (all of them for manual reset, one for auto reset) and leaves
// the event reset.
BOOL PulseEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE/PARAMETER.
// Acquiring an auto-reset event resets it, so one waiter is released per SetEvent. With waitAll the
// objects are acquired together, only when all are signalled at the same time.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace vodid {

struct Waiter;

// A waitable kernel-object stand-in. Signal state is read and changed under kernelMutex(); whoever
// makes the object signalled calls notifyWaiters(object) before letting the mutex go. Each object keeps
// the threads waiting on it, so a signal wakes only those. Other layers can derive their own objects.
class WaitableObject {
public:
    virtual ~WaitableObject() = default;
    // Called with kernelMutex() held.
    virtual bool isSignaled() const = 0;
    // Called with kernelMutex() held when a wait is satisfied by this object (auto reset clears here).
    virtual void acquire() {}

    // Threads blocked on the object now; called with kernelMutex() held.
    size_t waiterCount() const { return m_waiters.size(); }

private:
    friend void notifyWaiters(WaitableObject& object);
    friend struct Waiter;
    std::vector<Waiter*> m_waiters; // under kernelMutex()
};

std::mutex& kernelMutex();
// Wakes the threads waiting on the object; called with kernelMutex() held.
void notifyWaiters(WaitableObject& object);
// For tests and benchmarks: the threads blocked on the object behind a handle now (0 for a closed one),
// and how often a blocked thread woke since the process started.
size_t waitingThreads(HANDLE handle);
uint64_t waitWakeups();
// Registers an object and returns its new handle (never reused while the process runs).
HANDLE registerHandle(std::shared_ptr<WaitableObject> object);
// The object behind a handle, or null for a closed or unknown handle.
std::shared_ptr<WaitableObject> lookupHandle(HANDLE handle);

} // namespace vodid

// ---- critical sections (recursive, like Windows) ---------------------------------------------------
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

namespace vodid {

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CriticalSectionLock() { LeaveCriticalSection(&m_cs); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

} // namespace vodid

// MFC-style owner of a critical section.
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    BOOL Lock() { return EnterCriticalSection(&m_sect), TRUE; }
    BOOL Unlock() { return LeaveCriticalSection(&m_sect), TRUE; }
    operator CRITICAL_SECTION*() { return &m_sect; }
    CRITICAL_SECTION m_sect;
};

// ---- interlocked operations (sequentially consistent) ----------------------------------------------
LONG InterlockedIncrement(volatile LONG* target) noexcept;
LONG InterlockedDecrement(volatile LONG* target) noexcept;
LONG InterlockedExchange(volatile LONG* target, LONG value) noexcept;
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) noexcept;
// Stores exchange when *target == comparand; returns the previous value either way.
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) noexcept;
LONGLONG InterlockedIncrement64(volatile LONGLONG* target) noexcept;
LONGLONG InterlockedDecrement64(volatile LONGLONG* target) noexcept;
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange,
                                      LONGLONG comparand) noexcept;
void* InterlockedExchangePointer(void* volatile* target, void* value) noexcept;
void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) noexcept;

// ---- threads and processes ---------------------------------------------------------------------
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId() noexcept;
DWORD GetCurrentProcessId() noexcept;
