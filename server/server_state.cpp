/*
 * Holds two process-wide atomic counters as function-local statics, each initialized once at first
 * use.
 */
#include "server/server_state.h"

namespace dastrell {

std::atomic<LONG>& workingThreadCount() {
    static std::atomic<LONG> count{kNoWorkerYet};
    return count;
}

std::atomic<LONG>& idleCounter() {
    static std::atomic<LONG> count{0};
    return count;
}

} // namespace dastrell
