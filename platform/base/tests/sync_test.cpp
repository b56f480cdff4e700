/*
 * Exercises the Windows-style synchronization calls with real threads: events, waits on one or
 * several handles, critical sections, interlocked counters, thread handles and the count of
 * wake-ups. The tests share no handles; each makes its own and joins its std::threads before it
 * checks what they wrote. Short sleeps give threads a chance to block. Where a wait is INFINITE, a
 * SetEvent elsewhere in the same test ends it, so a lost signal there shows as a hang.
 */
#include "platform/base/last_error.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/base/tick_count.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Sync, ManualResetReleasesEveryWaiterAutoResetOne) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // Atomic because the three threads of a group may count at the same moment.
    std::atomic<int> manualWoken{0}, autoWoken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (WaitForSingleObject(manual, 5000) == WAIT_OBJECT_0) ++manualWoken;
        });
        threads.emplace_back([&] {
            // Two of these three waits must run out, so the limit is short. It still has to
            // outlast the 50 ms sleep before SetEvent, or no thread would be left to take the
            // signal.
            if (WaitForSingleObject(automatic, 300) == WAIT_OBJECT_0) ++autoWoken;
        });
    }
    // Lets the six threads block first. The counts do not hang on it: a manual-reset event also
    // releases late arrivals, and an auto-reset event stays set until one waiter takes it.
    Sleep(50);
    SetEvent(manual);
    SetEvent(automatic);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(manualWoken, 3);
    EXPECT_EQ(autoWoken, 1);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);   // stays set
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT); // consumed
    SetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    // The handle value is stale now, so a second close is refused and a wait on it fails at once
    // instead of timing out.
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Sync, TimeoutsAndWaitAnyAll) {
    HANDLE e[3];
    for (auto& h : e)
        h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 60), WAIT_TIMEOUT);
    // Accepts 5 ms less than the requested 60, but still catches a wait that returns at once.
    EXPECT_GE(GetTickCount64() - start, 55u);

    // Set in reverse order, so that index 1 as the answer shows that the place in the array
    // decides, not the order of signalling. The first wait consumes only e[1], which leaves e[2]
    // for the second.
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest signalled index
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);

    // Wait-all takes nothing until all are set, then all at once.
    SetEvent(e[0]);
    // The waits above consumed e[1] and e[2], so only e[0] is set here.
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0); // was not consumed by the failed wait-all
    std::thread setter([&] {
        Sleep(30);
        for (auto& h : e)
            SetEvent(h);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    // The successful wait-all reset all three auto-reset events, so nothing is left to take.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    // A waiter keeps the object alive when its handle is closed by another thread.
    std::thread closer([&] {
        Sleep(20);
        CloseHandle(e[0]);
    });
    // The close comes at about 20 ms, inside the 100 ms wait. Nobody sets e[0], so a wait that
    // began first runs to its timeout.
    DWORD r = WaitForSingleObject(e[0], 100);
    EXPECT_TRUE(r == WAIT_TIMEOUT || r == WAIT_FAILED) << r; // FAILED only if the close came first
    closer.join();
    // e[0] is closed by now, and one bad handle fails the whole call although e[1] is still valid.
    EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), WAIT_FAILED);
    HANDLE dup[2] = {e[1], e[1]};
    EXPECT_EQ(WaitForMultipleObjects(2, dup, TRUE, 0), WAIT_FAILED);
    CloseHandle(e[1]);
    CloseHandle(e[2]);
}

TEST(Sync, CriticalSectionIsRecursiveAndCountersAreAtomic) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs)); // same thread: recursive
    LeaveCriticalSection(&cs);
    // Starts as true, so that false can only come from the refused attempt on the other thread.
    bool otherGot = true;
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    // Balances the first Enter; without it the workers below would block for good and the joins
    // would hang.
    LeaveCriticalSection(&cs);

    volatile LONG counter = 0;
    // A plain LONG, so its total comes out right only if the lock keeps the other threads out.
    // Four threads with 10000 rounds each give 40000.
    LONG guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                vodid::CriticalSectionLock lock(cs);
                ++guarded;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(guarded, 40000);
    DeleteCriticalSection(&cs);

    volatile LONG v = 5;
    // The old value comes back whether or not the swap happens: 5 is stored and compared with 4,
    // so 5 is returned and nothing changes.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
    // Exchange returns the old value, the 9 stored just before, while decrement returns the new
    // one: 1 becomes 0.
    EXPECT_EQ(InterlockedExchange(&v, 1), 9);
    EXPECT_EQ(InterlockedDecrement(&v), 0);
    EXPECT_NE(GetCurrentThreadId(), 0u);
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}

TEST(Sync, ThreadHandlesSignalWhenTheFunctionReturns) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Block {
        HANDLE go;
        DWORD seenId;
    } block{go, 0};
    // The thread reaches block through a raw pointer into this stack frame, so the test has to see
    // the thread finish before it leaves.
    DWORD id = 0;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* b = static_cast<Block*>(p);
            b->seenId = GetCurrentThreadId();
            WaitForSingleObject(b->go, INFINITE);
            return 42;
        },
        &block, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(t), id);
    DWORD code = 0;
    // The function is blocked on go, so the handle cannot be signalled yet.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(block.seenId, id);
    CloseHandle(t);
    CloseHandle(go);

    unsigned crtId = 0;
    uintptr_t h = _beginthreadex(
        nullptr, 0, [](void*) -> unsigned { return 7; }, nullptr, 0, &crtId);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(h), 5000), WAIT_OBJECT_0);
    // code still holds 42 from the first thread, so a 7 must have been written by this call.
    EXPECT_TRUE(GetExitCodeThread(reinterpret_cast<HANDLE>(h), &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(reinterpret_cast<HANDLE>(h));
}

// A signal wakes the thread waiting on that event and leaves the threads waiting on other events asleep.
TEST(Sync, SetEventWakesOnlyTheThreadsWaitingOnThatEvent) {
    constexpr int kThreads = 20;
    std::vector<HANDLE> events(kThreads);
    for (HANDLE& e : events)
        e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while threads start; events is captured
    // by reference and keeps its size.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { WaitForSingleObject(events[i], INFINITE); });
    const auto allBlocked = [&] {
        for (HANDLE e : events)
            if (vodid::waitingThreads(e) != 1) return false;
        return true;
    };
    // Polls for about a minute or more, 60000 sleeps of at least 1 ms, before giving up. The
    // wake-up count below means nothing unless all twenty threads are blocked first.
    for (int spins = 0; !allBlocked() && spins < 60000; ++spins)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(allBlocked());

    // A baseline: only the growth across this one SetEvent matters, not the total.
    const uint64_t before = vodid::waitWakeups();
    SetEvent(events[0]);
    threads[0].join();
    // One wake-up for the signalled thread; a stray spurious wake-up or two is tolerated, a wake-up of
    // every waiter (twenty) is not.
    EXPECT_LE(vodid::waitWakeups() - before, 3u);
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(vodid::waitingThreads(events[i]), 1u) << i;

    // Joining each thread before the next step ensures that its wait is over when the waiter
    // counts are checked for zero.
    for (int i = 1; i < kThreads; ++i) {
        SetEvent(events[i]);
        threads[i].join();
    }
    for (HANDLE e : events) {
        EXPECT_EQ(vodid::waitingThreads(e), 0u);
        CloseHandle(e);
    }
}
