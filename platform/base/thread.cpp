/*
 * Runs functions on detached std::threads behind handles that become signalled when the function
 * returns. Both creation calls wrap their start routine in a common form and share one starter.
 * The running thread co-owns the object behind its handle, so closing the handle early does not
 * pull it away. The exit code and the finished flag change under the kernel mutex.
 */
#include "platform/base/thread.h"
#include "platform/base/last_error.h"

#include <condition_variable>
#include <functional>
#include <thread>

namespace {

class ThreadObject final : public vodid::WaitableObject {
public:
    bool isSignaled() const override { return finished; }
    bool finished = false; // under kernelMutex()
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
};

HANDLE startThread(std::function<DWORD()> body, DWORD creationFlags, DWORD* threadId) {
    if (creationFlags & CREATE_SUSPENDED) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    auto object = std::make_shared<ThreadObject>();
    HANDLE handle = vodid::registerHandle(object);
    // The new thread reports its id before the creator returns, as on Windows.
    std::mutex idMutex;
    std::condition_variable idReady;
    bool haveId = false;
    try {
        // object is copied in, but the mutex, condition variable and flag are the creator's
        // locals, so the thread may use them only until the creator stops waiting.
        std::thread([object, body = std::move(body), &idMutex, &idReady, &haveId] {
            {
                std::lock_guard lock(idMutex);
                object->threadId = GetCurrentThreadId();
                haveId = true;
                // Notifying under the lock keeps the creator from returning, and destroying
                // idReady, before the call is done.
                idReady.notify_one();
            }
            DWORD code = body();
            // Taken only after body has returned, so a long-running function does not hold up
            // other waits.
            std::lock_guard lock(vodid::kernelMutex());
            object->exitCode = code;
            object->finished = true;
            vodid::notifyWaiters(*object);
        }).detach();
    } catch (const std::system_error&) {
        // Closed before SetLastError, so that closing cannot overwrite the error code.
        CloseHandle(handle);
        return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    }
    std::unique_lock lock(idMutex);
    idReady.wait(lock, [&] { return haveId; });
    if (threadId) *threadId = object->threadId;
    return handle;
}

std::shared_ptr<ThreadObject> lookupThread(HANDLE h) {
    return std::dynamic_pointer_cast<ThreadObject>(vodid::lookupHandle(h));
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (!start) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    return startThread([start, parameter] { return start(parameter); }, creationFlags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned initFlags,
                         unsigned* threadId) {
    if (!start) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    DWORD id = 0;
    HANDLE h = startThread([start, argument] { return DWORD(start(argument)); }, initFlags, &id);
    if (h && threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto t = lookupThread(thread);
    if (!t || !exitCode) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    std::lock_guard lock(vodid::kernelMutex());
    *exitCode = t->finished ? t->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
    auto t = lookupThread(thread);
    // Read without the lock: the id is written once, before the creator gets the handle.
    return t ? t->threadId : 0;
}
