#include "platform/base/last_error.h"
#include "platform/base/sync.h"
#include "platform/base/tick_count.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Sync, ManualResetReleasesEveryWaiterAutoResetOne) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    std::atomic<int> manualWoken{0}, autoWoken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (WaitForSingleObject(manual, 5000) == WAIT_OBJECT_0) ++manualWoken;
        });
        threads.emplace_back([&] {
            if (WaitForSingleObject(automatic, 300) == WAIT_OBJECT_0) ++autoWoken;
        });
    }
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
    EXPECT_GE(GetTickCount64() - start, 55u);

    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest signalled index
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);

    // Wait-all takes nothing until all are set, then all at once.
    SetEvent(e[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0); // was not consumed by the failed wait-all
    std::thread setter([&] {
        Sleep(30);
        for (auto& h : e)
            SetEvent(h);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    // A waiter keeps the object alive when its handle is closed by another thread.
    std::thread closer([&] {
        Sleep(20);
        CloseHandle(e[0]);
    });
    DWORD r = WaitForSingleObject(e[0], 100);
    EXPECT_TRUE(r == WAIT_TIMEOUT || r == WAIT_FAILED) << r; // FAILED only if the close came first
    closer.join();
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
    bool otherGot = true;
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&cs);

    volatile LONG counter = 0;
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
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
    EXPECT_EQ(InterlockedExchange(&v, 1), 9);
    EXPECT_EQ(InterlockedDecrement(&v), 0);
    EXPECT_NE(GetCurrentThreadId(), 0u);
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}
