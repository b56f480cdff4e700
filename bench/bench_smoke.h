// A smoke run (VODID_BENCH_SMOKE=1, as `make bench-smoke` and CI make it) runs every benchmark once at
// its smallest size: a benchmark that no longer links or crashes fails the run, at little cost.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace vodid::bench {

inline bool smoke() {
    const char* v = std::getenv("VODID_BENCH_SMOKE");
    return v && *v && std::string_view(v) != "0";
}

// full in a measurement, smallest in a smoke run.
inline int64_t size(int64_t full, int64_t smallest) {
    return smoke() ? smallest : full;
}

// Registers the benchmark's arguments, smallest first: all of them with the given minimum time (0: the
// library's default) in a measurement, only the first in a smoke run.
inline void sizes(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> args,
                  double minTime = 0) {
    if (smoke()) {
        b->Arg(*args.begin());
        return;
    }
    for (int64_t a : args)
        b->Arg(a);
    if (minTime > 0) b->MinTime(minTime);
}

} // namespace vodid::bench
