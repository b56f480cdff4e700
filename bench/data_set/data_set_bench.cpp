// Appending 1,000,000 time-series points to a data set with a subscriber attached, each append
// published to it (kind 1) as the pen does. Reports points/s and the heap bytes held per point.
#include "engine/core/data_changed_event.h"
#include "engine/core/event_manager.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subscriber.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

// Heap bytes held through operator new (usable sizes, so the allocator's rounding counts too).
static std::atomic<long long> g_heapBytes{0};

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_heapBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_heapBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr int kPoints = 1'000'000;

// Stands in for the series: counts the changes and looks at the newest point.
struct CountingSubscriber : CQCSubscriber {
    void onEvent(CQCPsEvent*, CQCPsMessage* message) override {
        if (static_cast<CQCDataChangedMessage*>(message)->getKind() == CQCDataChangedMessage::PointAdded)
            ++added;
        if (data) last = data->getPoint(data->getCount() - 1)->getValue();
    }
    CQCData* data = nullptr;
    long added = 0;
    double last = 0;
};

long long heapInUse() {
    return g_heapBytes.load();
}

void BM_AppendWithSubscriber(benchmark::State& state) {
    int id = 0;
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"Bench")), id);
    CountingSubscriber subscriber;
    CQCPublishSubscribeManager::subscribe(static_cast<uint16_t>(id), &subscriber);
    // 2024-01-01 00:00:00 UTC, one sample a second.
    const CQCDateTime start(2024, 1, 1, 0, 0, 0, 0);
    double bytesPerPoint = 0;
    for (auto _ : state) {
        const long long before = heapInUse();
        {
            CQCRefPtr<CQCData> data(new CQCTimeSeriesData);
            data->setCookie(static_cast<uint16_t>(id));
            subscriber.data = data.get();
            CQCDateTime t = start;
            for (int i = 0; i < kPoints; ++i) {
                auto* p = new CQCTimeSeriesPoint();
                p->setValue(i * 0.5);
                p->setIdentifier(i);
                p->setDate(t);
                p->setCode(192);
                data->addPoint(p, true);
            }
            bytesPerPoint = double(heapInUse() - before) / kPoints;
            state.PauseTiming(); // freeing the set is not part of the append
            subscriber.data = nullptr;
            data = nullptr;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(subscriber.last);
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["points/s"] =
        benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
    state.counters["bytes/point"] = bytesPerPoint;
    state.counters["published"] = double(subscriber.added) / double(state.iterations());
    CQCPublishSubscribeManager::unsubscribeAll(&subscriber);
    CQCEventManager::unregisterEvent(id);
}
BENCHMARK(BM_AppendWithSubscriber)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
