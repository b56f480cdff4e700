// Threads behind waitable HANDLEs: the handle is signalled when the thread function returns.
//
// There is no way to terminate a thread. A thread that does not end in time is left running; it owns
// its start block, and whatever it touches must be co-owned by it (reference counts, shared_ptr), so
// that giving up on it and closing its handle frees nothing under it.
#pragma once

#include "platform/base/sync.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// Starts the thread at once. CREATE_SUSPENDED is not supported (FALSE result, ERROR_INVALID_PARAMETER).
// The stack size is a hint and ignored. *threadId (optional) gets GetCurrentThreadId() of the new thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C runtime form: returns the handle as an integer, 0 on failure.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlags, unsigned* threadId);
// STILL_ACTIVE while the thread runs, then the value its function returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
