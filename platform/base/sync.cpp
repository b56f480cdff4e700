/*
 * Provides Windows-style events, waits, critical sections, interlocked operations and thread calls
 * on top of the C++ library and compiler atomics. Handles are numbers in a table that maps them to
 * shared objects. SetEvent changes an object's state under the one kernel mutex and wakes the
 * threads listed on it; each of them looks again at its objects under the same mutex and either
 * takes the signal or sleeps on. The table has its own mutex, which is released here before the
 * kernel mutex is taken.
 */
#include "platform/base/sync.h"
#include "platform/base/last_error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace vodid {

namespace {

struct Kernel {
    // Guards the signalled state and waiter list of every object, so a wait can test and take
    // several objects as one step.
    std::mutex mutex;
    std::mutex tableMutex;
    std::unordered_map<uintptr_t, std::shared_ptr<WaitableObject>> table;
    // Only grows, by 4 from 0x1000, so the number of a closed handle does not come to mean another
    // object.
    uintptr_t nextHandle = 0x1000;
};

Kernel& kernel() {
    static Kernel* k = new Kernel; // never destroyed: handles may be used during static destruction
    return *k;
}

class Event final : public WaitableObject {
public:
    Event(bool manual, bool initial) : manualReset(manual), signaled(initial) {}
    bool isSignaled() const override { return signaled; }
    // An auto-reset event is used up by the wait it satisfies; a manual one stays set for all. The
    // kernel mutex must be held from isSignaled to here, or two threads could take one signal.
    void acquire() override {
        if (!manualReset) signaled = false;
    }
    const bool manualReset;
    bool signaled;
};

// Null both for an unknown handle and for an object that is not an event.
std::shared_ptr<Event> lookupEvent(HANDLE h) {
    return std::dynamic_pointer_cast<Event>(lookupHandle(h));
}

} // namespace

std::mutex& kernelMutex() {
    return kernel().mutex;
}

// One waiting thread: entered in the list of every object it waits on for as long as it waits.
struct Waiter {
    // Construct and destroy with the kernel mutex held, as both change the waiter lists.
    explicit Waiter(const std::vector<std::shared_ptr<WaitableObject>>& objects) : m_objects(objects) {
        for (const auto& o : m_objects)
            o->m_waiters.push_back(this);
    }
    ~Waiter() {
        for (const auto& o : m_objects) {
            auto& list = o->m_waiters;
            // Removes one entry per pass. An object given twice in a wait-any was entered twice,
            // so find still succeeds on the second pass.
            list.erase(std::find(list.begin(), list.end(), this));
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    std::condition_variable cv;
    // A reference, so the vector must outlive the waiter; its shared pointers keep the objects
    // alive even if their handles are closed meanwhile.
    const std::vector<std::shared_ptr<WaitableObject>>& m_objects;
};

namespace {
std::atomic<uint64_t> wakeups{0};
void noteWakeup() {
    wakeups.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

size_t waitingThreads(HANDLE handle) {
    auto object = lookupHandle(handle);
    if (!object) return 0;
    std::lock_guard lock(kernelMutex());
    return object->waiterCount();
}

uint64_t waitWakeups() {
    return wakeups.load();
}

// Call with the kernel mutex held: it keeps each listed waiter from leaving its stack frame during
// the loop. All of them wake, but for an auto-reset event the first to get the mutex takes the
// signal and the rest wait on.
void notifyWaiters(WaitableObject& object) {
    for (Waiter* w : object.m_waiters)
        w->cv.notify_one();
}

HANDLE registerHandle(std::shared_ptr<WaitableObject> object) {
    Kernel& k = kernel();
    std::lock_guard lock(k.tableMutex);
    uintptr_t id = k.nextHandle;
    k.nextHandle += 4;
    k.table.emplace(id, std::move(object));
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<WaitableObject> lookupHandle(HANDLE handle) {
    Kernel& k = kernel();
    std::lock_guard lock(k.tableMutex);
    auto it = k.table.find(reinterpret_cast<uintptr_t>(handle));
    // The returned pointer shares ownership, so the object survives a CloseHandle on another
    // thread while the caller uses it.
    return it == k.table.end() ? nullptr : it->second;
}

} // namespace vodid

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // Only unnamed events are supported; a name is refused rather than ignored.
    if (name) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    // Windows callers read the last error even after success, to learn whether the event already
    // existed.
    SetLastError(ERROR_SUCCESS);
    return vodid::registerHandle(std::make_shared<vodid::Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto e = vodid::lookupEvent(event);
    if (!e) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    std::lock_guard lock(vodid::kernelMutex());
    // A flag, not a count: setting an auto-reset event twice before anyone waits releases one
    // wait.
    e->signaled = true;
    vodid::notifyWaiters(*e);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = vodid::lookupEvent(event);
    if (!e) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    std::lock_guard lock(vodid::kernelMutex());
    // A thread already woken but not yet holding the mutex will find the event unset and go back
    // to waiting.
    e->signaled = false;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    vodid::Kernel& k = vodid::kernel();
    std::shared_ptr<vodid::WaitableObject> dropped; // released outside the table lock
    {
        std::lock_guard lock(k.tableMutex);
        auto it = k.table.find(reinterpret_cast<uintptr_t>(handle));
        if (it == k.table.end()) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
        // Moved out so that the last reference dies after the inner block. An object's destructor
        // could then use the handle table without locking tableMutex twice.
        dropped = std::move(it->second);
        k.table.erase(it);
    }
    return TRUE;
}

namespace {

// Waits until the objects satisfy the wait; returns the WAIT_ code. The caller holds no lock.
DWORD waitOn(const std::vector<std::shared_ptr<vodid::WaitableObject>>& objects, bool waitAll, DWORD ms) {
    using clock = std::chrono::steady_clock;
    // Fixed once, so wakeups that bring no result do not lengthen the wait. For INFINITE the value
    // is not used.
    const auto deadline = clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
    std::unique_lock lock(vodid::kernelMutex());
    // Declared after lock and so destroyed before it, which leaves the lists with the mutex still
    // held.
    std::optional<vodid::Waiter> waiter; // entered once the first look finds nothing signalled
    for (;;) {
        // Nothing is acquired until all are signalled. With A set and B not, A keeps its signal
        // and stays available to other threads.
        if (waitAll) {
            bool all = true;
            for (const auto& o : objects)
                all = all && o->isSignaled();
            if (all) {
                for (const auto& o : objects)
                    o->acquire();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signalled index wins: if objects 1 and 2 are set, the result is
            // WAIT_OBJECT_0 + 1 and object 2 keeps its signal.
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->isSignaled()) {
                    objects[i]->acquire();
                    return WAIT_OBJECT_0 + DWORD(i);
                }
            }
        }
        // Reached with 0 by a caller that only polls and by a wait whose deadline passed, in both
        // cases after a full look.
        if (ms == 0) return WAIT_TIMEOUT;
        // The mutex has been held since the look above, so no SetEvent can slip in between it and
        // the sleep and be missed.
        if (!waiter) waiter.emplace(objects);
        if (ms == INFINITE) {
            waiter->cv.wait(lock);
        } else if (waiter->cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the state may have changed together with the timeout.
            ms = 0;
        }
        vodid::noteWakeup();
    }
}

} // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return SetLastError(ERROR_INVALID_PARAMETER), WAIT_FAILED;
    std::vector<std::shared_ptr<vodid::WaitableObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = vodid::lookupHandle(handles[i]);
        if (!o) return SetLastError(ERROR_INVALID_HANDLE), WAIT_FAILED;
        // Compares objects. A repeated auto-reset event could not satisfy a wait-all twice; a
        // wait-any may repeat one.
        if (waitAll)
            for (const auto& seen : objects)
                if (seen == o) return SetLastError(ERROR_INVALID_PARAMETER), WAIT_FAILED;
        objects.push_back(std::move(o));
    }
    // With one object wait-all and wait-any agree; keep one code path.
    return waitOn(objects, waitAll != FALSE && count > 1, milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL PulseEvent(HANDLE event) {
    auto e = vodid::lookupEvent(event);
    if (!e) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    // Approximation: signal, give current waiters a moment to wake, then reset. Pulse is unreliable on
    // Windows too; new code uses SetEvent.
    SetEvent(event);
    // SetEvent and ResetEvent each take and release the kernel mutex, so a woken waiter can get it
    // in between.
    std::this_thread::yield();
    ResetEvent(event);
    return TRUE;
}

// ---- critical sections -------------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION) {}
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION, DWORD) {
    // The spin count is ignored.
    return TRUE;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    cs->mutex.lock();
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    return cs->mutex.try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    cs->mutex.unlock();
}
void DeleteCriticalSection(LPCRITICAL_SECTION) {}

// ---- interlocked -----------------------------------------------------------------------------------

LONG InterlockedIncrement(volatile LONG* t) noexcept {
    // Returns the new value, as does the decrement, so a count going from 1 to 0 gives 0.
    return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(volatile LONG* t) noexcept {
    return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(volatile LONG* t, LONG v) noexcept {
    return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(volatile LONG* t, LONG v) noexcept {
    // Returns the value before the addition: 5 plus 3 returns 5 and leaves 8.
    return __atomic_fetch_add(t, v, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* t, LONG exchange, LONG comparand) noexcept {
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. Either way the old value is returned. With 7 stored, comparand 7 and
    // exchange 9 return 7 and store 9, while comparand 5 returns 7 and stores nothing.
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
LONGLONG InterlockedIncrement64(volatile LONGLONG* t) noexcept {
    return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedDecrement64(volatile LONGLONG* t) noexcept {
    return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* t, LONGLONG exchange, LONGLONG comparand) noexcept {
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
void* InterlockedExchangePointer(void* volatile* t, void* v) noexcept {
    return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}
void* InterlockedCompareExchangePointer(void* volatile* t, void* exchange, void* comparand) noexcept {
    // Success shows only in the result: it equals the comparand passed in exactly when the
    // exchange took place.
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- threads -----------------------------------------------------------------------------------------

void Sleep(DWORD milliseconds) {
    // Zero gives up the rest of the time slice without a timed sleep.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentThreadId() noexcept {
    // The kernel's thread number, fetched once per thread and then kept, so later calls cost no
    // system call.
    thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(::getpid());
}
