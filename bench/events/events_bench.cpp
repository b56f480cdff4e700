// What a signal costs while many threads wait: N threads each blocked on an event of its own (as N
// polling items are), and one thread signalling them in turn, each woken thread answering on an event
// the signaller waits on. The time per round trip and the voluntary context switches per round show
// whether a signal wakes only its waiter or every waiting thread.
#include "bench/bench_smoke.h"
#include "platform/base/sync.h"

#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

long voluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

void SignalOneOfManyWaiters(benchmark::State& state) {
    const int waiters = int(state.range(0));
    std::vector<HANDLE> events(waiters);
    for (HANDLE& e : events)
        e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE answer = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&, i] {
            for (;;) {
                WaitForSingleObject(events[i], INFINITE);
                if (stop) return;
                SetEvent(answer);
            }
        });
    long rounds = 0;
    const long switches = voluntarySwitches();
    for (auto _ : state) {
        SetEvent(events[rounds % waiters]);
        WaitForSingleObject(answer, INFINITE);
        ++rounds;
    }
    state.counters["switches_per_round"] = double(voluntarySwitches() - switches) / double(rounds);
    stop = true;
    for (HANDLE e : events)
        SetEvent(e);
    for (auto& t : threads)
        t.join();
    for (HANDLE e : events)
        CloseHandle(e);
    CloseHandle(answer);
}
BENCHMARK(SignalOneOfManyWaiters)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1, 50, 100, 250, 500});
    })
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
