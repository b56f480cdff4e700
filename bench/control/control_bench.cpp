// The control's own costs against the engine work under them, in the same run:
// - a WM_PAINT of an 800 x 600 control with 8 pens of 10,000 samples, against the graph manager's draw
//   of the same chart into a memory DC (ratio = paint / draw);
// - a property-bag save and load of a 50-pen chart, against the object stream's text write and read of
//   the same tree (ratio = bag / stream).
#include "bench/bench_smoke.h"
#include "bench/polyline_baseline.h"
#include "bench/random_walk_pens.h"
#include "control/tests/control_host.h"
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/graph/class_factory_slots.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "trend/trend_graph.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using control_test::ControlHost;
using control_test::MemoryPropertyBag;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800, kHeight = 600;

// An active control in its window with the given pens (the control's own trend factory makes them).
struct HostedChart {
    ControlHost host;
    bool ok = false;

    HostedChart(int pens, int samples) {
        vodid::gdi::ensureGuiApp();
        host.site.position = {0, 0, kWidth, kHeight};
        if (!host.create() || FAILED(host.initNew())) return;
        host.host.createTop(kWidth, kHeight);
        if (FAILED(host.activate())) return;
        std::vector<COLORREF> colours;
        for (int p = 0; p < pens; ++p)
            colours.push_back(vodid::bench::kPenColors[p % 8]);
        vodid::bench::addRandomWalkPens(host.ctrl->GetGraph(), QCGetTimeSeriesClassFactory(), pens, samples,
                                        colours.data());
        QCoreApplication::processEvents();
        ok = true;
    }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ControlPaint(benchmark::State& state) {
    HostedChart chart(8, static_cast<int>(state.range(0)));
    if (!chart.ok) {
        state.SkipWithError("the control could not be activated");
        return;
    }
    CTRENDCtrl* ctrl = chart.host.ctrl;
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    CBitmap* old = memory.SelectObject(&bitmap);
    CQCGraphManager& manager = ctrl->GetGraphManager();
    double paint = 0, draw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ctrl->InvalidateControl();
        ctrl->UpdateWindow();
        auto t1 = Clock::now();
        manager.setBounds(CRect(0, 0, kWidth, kHeight));
        manager.draw(&memory);
        auto t2 = Clock::now();
        paint += seconds(t1 - t0);
        draw += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    memory.SelectObject(old);
    state.counters["paint_ms"] = 1000 * paint / double(state.iterations());
    state.counters["memory_dc_draw_ms"] = 1000 * draw / double(state.iterations());
    state.counters["ratio"] = draw > 0 ? paint / draw : 0;
}
BENCHMARK(BM_ControlPaint)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 10000});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_BagSaveAndLoad(benchmark::State& state) {
    HostedChart chart(static_cast<int>(state.range(0)), 10);
    if (!chart.ok) {
        state.SkipWithError("the control could not be activated");
        return;
    }
    ControlHost& host = chart.host;
    CComPtr<IPersistPropertyBag> persist;
    host.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
    double bag = 0, stream = 0;
    for (auto _ : state) {
        MemoryPropertyBag values;
        auto t0 = Clock::now();
        persist->Save(&values, TRUE, TRUE);
        persist->Load(&values, nullptr);
        auto t1 = Clock::now();
        // The same tree through the object stream alone, in text form.
        CQCPropertyNode root(u"GRAPH_CONTENTS");
        host.ctrl->GetGraph()->writeProperties(&root);
        auto t2 = Clock::now();
        SetObjectStreamTextMode(true);
        CComPtr<IStream> s;
        CreateStreamOnHGlobal(nullptr, TRUE, &s.p);
        root.write(s);
        LARGE_INTEGER zero{};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        CQCPropertyNode back;
        back.read(s);
        auto t3 = Clock::now();
        bag += seconds(t1 - t0);
        stream += seconds(t3 - t2);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["bag_ms"] = 1000 * bag / double(state.iterations());
    state.counters["stream_text_ms"] = 1000 * stream / double(state.iterations());
    state.counters["ratio"] = stream > 0 ? bag / stream : 0;
}
BENCHMARK(BM_BagSaveAndLoad)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {5, 50});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
