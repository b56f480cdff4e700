// What a script pays to read a pen's samples, against the engine reading the same values in the same run:
// - For Each over the pen's data (DISPID_NEWENUM, Next(1, &v, nullptr)) reading each point's Value;
// - Item(i).Value for every position;
// both late-bound through IDispatch as a script host calls them (names bound on every call), in process.
// And what a point costs when it is an automation object: the bytes a held sample takes when its point is
// the control's data point against a plain engine point (the command target's share of each sample).
#include "bench/bench_smoke.h"
#include "bench/counted_heap.h"
#include "control/tests/control_host.h"
#include "engine/core/data.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "platform/com/tests/script_object.h"
#include "platform/gdi/gui_app.h"
#include "trend/trend_graph.h"
#include "trend/trend_graph_class_factory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using control_test::ControlHost;
using script_test::ScriptObject;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const CQCDateTime kLast(2024, 3, 5, 10, 30, 0, 0);

// A control with one pen added by a script, its data filled as the pen fills it: one point of the
// control's class factory per sample.
struct ScriptedPen {
    ControlHost host;
    ScriptObject data;
    CQCData* engine = nullptr;
    const char* failure = nullptr;

    explicit ScriptedPen(int samples) {
        vodid::gdi::ensureGuiApp();
        if (!host.create() || FAILED(host.initNew())) {
            failure = "the control could not be made";
            return;
        }
        ScriptObject ctl(host.dispatch);
        ScriptObject pen = ctl.get(u"SeriesSet").object().call(u"Add", {u"Flow", 0xFF}).object();
        data = pen.get(u"Data").object();
        if (!data) {
            failure = "the pen's data is not scriptable";
            return;
        }
        engine = host.ctrl->GetGraph()->getSeriesSet()->getAt(0)->getData();
        engine->removeAll();
        engine->reserve(samples);
        CQCTimeSeriesClassFactory* factory = QCGetTimeSeriesClassFactory();
        for (int i = 0; i < samples; ++i) {
            CQCDataPoint* point = factory->createDataPoint();
            point->setValue(0.5 * (i % 1000));
            point->setDate(kLast - CQCDuration(static_cast<int64_t>(samples - 1 - i), QCDurationSeconds));
            engine->addPoint(point, i + 1 == samples);
        }
        if (data.get(u"Count").asLong() != samples || !data.get(u"Item", {1}).ok())
            failure = "the pen's points are not scriptable";
    }
    ~ScriptedPen() {
        data.reset();
        host.destroy();
    }

    // The same values read by the engine.
    double engineSum() const {
        double sum = 0;
        for (int i = 0; i < engine->getCount(); ++i)
            sum += engine->getPoint(i)->getValue();
        return sum;
    }
};

// One script loop against the engine's read of the same values, per iteration; the time is the script's.
void scriptAgainstEngine(benchmark::State& state, const std::function<double(ScriptedPen&)>& script) {
    const int samples = static_cast<int>(state.range(0));
    ScriptedPen pen(samples);
    if (pen.failure) {
        state.SkipWithError(pen.failure);
        return;
    }
    double scripted = 0, engine = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const double a = script(pen);
        auto t1 = Clock::now();
        const double b = pen.engineSum();
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        if (a != b) {
            state.SkipWithError("the script read other values than the engine");
            return;
        }
        scripted += seconds(t1 - t0);
        engine += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    const double n = double(state.iterations());
    state.counters["script_ms"] = 1000 * scripted / n;
    state.counters["engine_ms"] = 1000 * engine / n;
    state.counters["script_ns_per_point"] = 1e9 * scripted / n / samples;
    state.counters["ratio"] = engine > 0 ? scripted / engine : 0;
    state.SetItemsProcessed(state.iterations() * samples);
}

// For Each p In Pen.Data: sum = sum + p.Value
void BM_ForEachValue(benchmark::State& state) {
    scriptAgainstEngine(state, [](ScriptedPen& pen) {
        double sum = 0;
        IEnumVARIANT* e = pen.data.newEnum();
        if (!e) return -1.0;
        for (;;) {
            CComVariant v;
            if (e->Next(1, &v, nullptr) != S_OK || v.vt != VT_DISPATCH) break;
            sum += ScriptObject(v.pdispVal).get(u"Value").asDouble();
        }
        e->Release();
        return sum;
    });
}
BENCHMARK(BM_ForEachValue)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// For i = 1 To Pen.Data.Count: sum = sum + Pen.Data.Item(i).Value
void BM_ItemValue(benchmark::State& state) {
    scriptAgainstEngine(state, [](ScriptedPen& pen) {
        double sum = 0;
        const LONG count = pen.data.get(u"Count").asLong();
        for (LONG i = 1; i <= count; ++i)
            sum += pen.data.get(u"Item", {i}).object().get(u"Value").asDouble();
        return sum;
    });
}
BENCHMARK(BM_ItemValue)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The heap a data set of N samples holds per sample, its points made by `make`, and the size the first
// point's allocation asked for.
struct HeldPerSample {
    double bytes = 0, blocks = 0;
    int64_t objectSize = 0;
};
HeldPerSample heldPerSample(int samples, const std::function<CQCDataPoint*()>& make) {
    CQCRefPtr<CQCTimeSeriesData> data(new CQCTimeSeriesData());
    data->reserve(samples);
    const vodid::bench::Held before;
    HeldPerSample held;
    for (int i = 0; i < samples; ++i) {
        vodid::bench::g_firstRequest = 0;
        CQCDataPoint* point = make();
        if (i == 0) held.objectSize = vodid::bench::g_firstRequest;
        point->setValue(i);
        point->setDate(kLast - CQCDuration(static_cast<int64_t>(samples - 1 - i), QCDurationSeconds));
        data->addPoint(point, false);
    }
    const vodid::bench::Held after;
    held.bytes = double(after.bytes - before.bytes) / samples;
    held.blocks = double(after.blocks - before.blocks) / samples;
    return held;
}

// A held sample whose point is the control's data point (the trend class factory's) against a plain
// engine point: the difference is what the command target adds to every sample.
void BM_HeldSampleBytes(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    vodid::gdi::ensureGuiApp();
    CQCRefPtr<CQCTRENDGraphClassFactory> factory(new CQCTRENDGraphClassFactory());
    HeldPerSample plain, wrapped;
    for (auto _ : state) {
        plain = heldPerSample(samples, [] { return new CQCTimeSeriesPoint(); });
        wrapped = heldPerSample(samples, [&] { return factory->createDataPoint(); });
    }
    state.counters["engine_point_sizeof"] = double(sizeof(CQCTimeSeriesPoint));
    state.counters["data_point_sizeof"] = double(wrapped.objectSize);
    state.counters["sizeof_difference"] = double(wrapped.objectSize) - double(sizeof(CQCTimeSeriesPoint));
    state.counters["engine_bytes_per_sample"] = plain.bytes;
    state.counters["data_point_bytes_per_sample"] = wrapped.bytes;
    state.counters["bytes_difference"] = wrapped.bytes - plain.bytes;
    state.counters["data_point_allocations_per_sample"] = wrapped.blocks;
    state.SetItemsProcessed(state.iterations() * samples * 2);
}
BENCHMARK(BM_HeldSampleBytes)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000});
    })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
