// Converting 1,000,000 sample times (FILETIME bit patterns, one every 31.536 s through 2024) to local
// date-times and back, in Europe/Berlin so that both daylight-saving changes are crossed.
// Items are conversions; "mismatches" counts times that did not come back to the same FILETIME (the
// repeated hour after clocks go back reads as its first occurrence).
#include "engine/core/date_time.h"
#include "platform/base/time_convert.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kCount = 1'000'000;

// Copies the bits without converting the number, so the double carries the tick count as a pattern
// and its numeric value means nothing.
double bitsOf(int64_t ticks) {
    double d;
    std::memcpy(&d, &ticks, sizeof d);
    return d;
}

const std::vector<double>& sampleTimes() {
    // Built on the first call, which each benchmark makes before its timed loop, then shared by
    // all three.
    static const std::vector<double> times = [] {
        std::vector<double> v;
        v.reserve(kCount);
        int64_t start = vodid::toInt64(vodid::timeTToFileTime(1704067200)); // 2024-01-01 00:00 UTC
        int64_t step = 31'536 * 10'000;                                     // 31.536 s in 100 ns
        // Adds 0 to 999 ms in turn so the millisecond field varies too: i = 1 gives 31.536 s + 1
        // ms = 31.537 s after the start.
        for (int i = 0; i < kCount; ++i)
            v.push_back(bitsOf(start + i * step + (i % 1000) * 10'000));
        return v;
    }();
    return times;
}

// Changes the zone for the whole process; tzset makes the C library pick up the new TZ, so this
// must run before any conversion.
void pinZone() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

void BM_FileTimeToLocal(benchmark::State& state) {
    pinZone();
    const std::vector<double>& times = sampleTimes();
    std::vector<CQCDateTime> local(times.size());
    for (auto _ : state) {
        for (size_t i = 0; i < times.size(); ++i)
            local[i] = CQCDateTime::fromFileTime(times[i]).toLocal();
        benchmark::DoNotOptimize(local.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_LocalToFileTime(benchmark::State& state) {
    pinZone();
    const std::vector<double>& times = sampleTimes();
    std::vector<CQCDateTime> local(times.size());
    // Filled outside the timed loop, so only the way back is measured.
    for (size_t i = 0; i < times.size(); ++i)
        local[i] = CQCDateTime::fromFileTime(times[i]).toLocal();
    std::vector<double> back(times.size());
    for (auto _ : state) {
        for (size_t i = 0; i < local.size(); ++i)
            back[i] = local[i].toGmt().toFileTime();
        benchmark::DoNotOptimize(back.data());
    }
    int mismatches = 0;
    // Compares bits, since the doubles are only carriers. On 27 October 00:30 and 01:30 UTC both
    // read 02:30 local, so the later one returns an hour early; that hour holds about 3600 /
    // 31.536 = 114 samples.
    for (size_t i = 0; i < times.size(); ++i)
        mismatches += std::memcmp(&back[i], &times[i], sizeof(double)) != 0;
    state.counters["mismatches"] = mismatches;
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_RoundTrip(benchmark::State& state) {
    pinZone();
    const std::vector<double>& times = sampleTimes();
    double sink = 0;
    for (auto _ : state) {
        for (double t : times) {
            double back = CQCDateTime::fromFileTime(t).toLocal().toGmt().toFileTime();
            // The sum is no time; it only keeps every result in use.
            sink += back;
        }
        benchmark::DoNotOptimize(sink);
    }
    // One item here is a full trip, there and back.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    state.counters["bytes_per_value"] = double(sizeof(CQCDateTime));
}

} // namespace

BENCHMARK(BM_FileTimeToLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalToFileTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
