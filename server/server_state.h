// Process-wide counters shared by the items, the server object and the module.
#pragma once

#include "platform/base/win_types.h"

#include <atomic>

namespace dastrell {

// The number of live worker threads; -100 until the first item has started one.
inline constexpr LONG kNoWorkerYet = -100;
std::atomic<LONG>& workingThreadCount();
// Consecutive idle-timer ticks without a working thread; reset by a successful health check.
std::atomic<LONG>& idleCounter();

} // namespace dastrell
