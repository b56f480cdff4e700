// Milliseconds since boot from CLOCK_MONOTONIC (never jumps with the wall clock).
#pragma once

#include "platform/base/win_types.h"

// Wraps every 49.7 days like Windows; compare tick values by unsigned difference.
DWORD GetTickCount() noexcept;
ULONGLONG GetTickCount64() noexcept;
