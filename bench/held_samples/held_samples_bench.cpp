// What a held sample costs: the heap bytes one pen holds per sample once its data set is filled and
// its subgroups are built, and a real-time tick of an 800 x 600 chart of 8 pens (one sample appended
// to each pen, its window advanced, the chart drawn).
//
// Bytes are counted by this program's own operator new/delete (bench/counted_heap.h), so the figure is
// what the samples take from the heap, rounding and vector slots included.
#include "bench/bench_smoke.h"
#include "bench/bitmap_target.h"
#include "bench/counted_heap.h"
#include "bench/random_walk_pens.h"
#include "engine/core/subgroups.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/tests/polyline_pen.h"
#include "engine/graph/tests/test_font.h"
#include "engine/graph/time_series_graph.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kPens = 8;
constexpr int kWidth = 800, kHeight = 600;

class Graph : public CQCTimeSeriesGraph {
public:
    void fillStatistics(CString& first, CString& second, CQCPropertyNode* /*target*/) override {
        first = u"Pen";
        second = u"Value";
    }
};

// A time-series graph with pens of samples each, made by the stand-in factory (one subgroup per
// sample, as the trend control's pens group them by default), drawn into an 800 x 600 bitmap.
struct Chart {
    Chart(int pens, int samples) : samples(samples) {
        vodid::gdi::ensureGuiApp();
        factory = new PolylinePenFactory;
        QCSetTimeSeriesClassFactory(factory);
        QCSetGraphClassFactory(factory);
        CQCMLStrings::setCurrentLocale(0);

        graph = new Graph();
        graph->init();
        test_font::makeFont(captionFont, -18);
        test_font::makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        graph->setBackColor(RGB(255, 255, 255));
        graph->setCaption(u"Held samples");
        graph->setDuration(CQCDuration(samples, QCDurationSeconds));
        manager->addGraph(graph);

        const vodid::bench::Held before;
        vodid::bench::addRandomWalkPens(graph, factory, pens, samples);
        const vodid::bench::Held filled;
        for (int p = 0; p < pens; ++p) {
            // The window spans every sample, so that a tick trims exactly the oldest one.
            pen(p)->getDuration().assign(CQCDuration(samples, QCDurationSeconds));
            pen(p)->getSubgroups()->recalcIfModified();
        }
        const vodid::bench::Held built;
        const double n = static_cast<double>(samples) * pens;
        pointBytes = static_cast<double>(filled.bytes - before.bytes) / n;
        subgroupBytes = static_cast<double>(built.bytes - filled.bytes) / n;
        blocksPerSample = static_cast<double>(built.blocks - before.blocks) / n;
        last = pen(0)->getStartDate();
    }
    ~Chart() {
        manager.reset();
        graph = nullptr;
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }

    CQCSeries* pen(int p) const { return graph->getSeriesSet()->getAt(p); }

    void frame() {
        manager->setBounds(CRect(0, 0, kWidth, kHeight));
        manager->draw(&target.dc);
    }

    // The control's real-time tick: one new sample a second on every pen, each pen's window moved on
    // to it (the oldest sample leaves), then one frame.
    void tick() {
        last += CQCDuration(1, QCDurationSeconds);
        for (int p = 0; p < graph->getSeriesSet()->getCount(); ++p) {
            CQCSeries* series = pen(p);
            CQCData* data = series->getData();
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(data->getPoint(data->getCount() - 1)->getValue() +
                            ((p + data->getCount()) % 3 - 1));
            point->setDate(last);
            data->addPoint(point, true);
            series->setStartDate(last);
            series->render();
        }
        frame();
    }

    int samples;
    CQCRefPtr<PolylinePenFactory> factory;
    CFont captionFont, textFont;
    CQCRefPtr<Graph> graph;
    std::unique_ptr<CQCGraphManager> manager = std::make_unique<CQCGraphManager>();
    vodid::bench::BitmapTarget target{kWidth, kHeight};
    CQCDateTime last;
    double pointBytes = 0, subgroupBytes = 0, blocksPerSample = 0;
};

// One pen filled with N samples and its subgroups built: the bytes it holds per sample (its data
// point with its slot in the data set, its subgroup with its slot in the subgroup list) and the time
// the fill and the build take.
void BM_HeldSamples(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    double pointBytes = 0, subgroupBytes = 0, blocks = 0;
    for (auto _ : state) {
        auto chart = std::make_unique<Chart>(1, samples);
        pointBytes = chart->pointBytes;
        subgroupBytes = chart->subgroupBytes;
        blocks = chart->blocksPerSample;
        state.PauseTiming();
        chart.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_sample"] = pointBytes + subgroupBytes;
    state.counters["point_bytes"] = pointBytes;
    state.counters["subgroup_bytes"] = subgroupBytes;
    state.counters["allocations_per_sample"] = blocks;
    state.SetItemsProcessed(state.iterations() * samples);
}

// 8 pens of N samples: one real-time tick per iteration (appended, trimmed, rebuilt, drawn).
void BM_RealtimeTick(benchmark::State& state) {
    Chart chart(kPens, static_cast<int>(state.range(0)));
    for (int p = 0; p < kPens; ++p)
        chart.pen(p)->setRealtime(true);
    chart.frame();
    for (auto _ : state)
        chart.tick();
    state.counters["samples"] = static_cast<double>(chart.samples) * kPens;
    state.counters["bytes_per_sample"] = chart.pointBytes + chart.subgroupBytes;
}

} // namespace

BENCHMARK(BM_HeldSamples)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000, 1000000});
    })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealtimeTick)
    ->Apply([](benchmark::internal::Benchmark* b) {
        vodid::bench::sizes(b, {1000, 100000, 1000000}, 2.0);
    })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
