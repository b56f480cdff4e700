/*
 * Reads the monotonic clock in whole milliseconds; the 32-bit form keeps the low 32 bits.
 */
#include "platform/base/tick_count.h"

#include <ctime>

ULONGLONG GetTickCount64() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ULONGLONG(ts.tv_sec) * 1000u + ULONGLONG(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount() noexcept {
    return static_cast<DWORD>(GetTickCount64());
}
