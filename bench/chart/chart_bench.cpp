// A whole 800 x 600 trend chart laid out and drawn through the graph manager, 8 pens of N samples each:
// milliseconds per frame and heap bytes held per sample. The same run draws the same points with
// QPainter alone (one polyline per pen, already in device coordinates); ratio = chart / QPainter.
#include "bench/bench_smoke.h"
#include "bench/bitmap_target.h"
#include "bench/polyline_baseline.h"
#include "bench/random_walk_pens.h"
#include "engine/core/subgroups.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/tests/polyline_pen.h"
#include "engine/graph/tests/test_font.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_graph.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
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

size_t heapInUse() {
    malloc_trim(0);
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

using test_font::makeFont;

// The chart, its samples (as values for the QPainter run) and the target DC.
struct Chart {
    explicit Chart(int samples) : samples(samples) {
        vodid::gdi::ensureGuiApp();
        factory = new PolylinePenFactory;
        QCSetTimeSeriesClassFactory(factory);
        QCSetGraphClassFactory(factory);
        CQCMLStrings::setCurrentLocale(0);

        const size_t before = heapInUse();
        graph = new Graph();
        graph->init();
        makeFont(captionFont, -18);
        makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        graph->setBackColor(RGB(255, 255, 255));
        graph->setCaptionColor(RGB(0, 0, 128));
        graph->setCaption(u"Eight pens");
        graph->getXAxis()->setLabel(u"Time");
        graph->getYAxis()->setLabel(u"Value");
        graph->setDuration(CQCDuration(samples, QCDurationSeconds));

        vodid::bench::addRandomWalkPens(graph, factory, kPens, samples, vodid::bench::kPenColors, &values);
        manager->addGraph(graph);
        frame(); // the first frame builds the subgroups: part of what is held
        bytesPerSample = static_cast<double>(heapInUse() - before) / (static_cast<double>(samples) * kPens);
    }
    ~Chart() {
        manager.reset();
        graph = nullptr;
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }

    void frame() {
        manager->setBounds(CRect(0, 0, kWidth, kHeight));
        manager->draw(&target.dc);
    }

    // Device points of every pen in the plot rectangle of the last layout.
    std::vector<QPolygon> polylines() const {
        return vodid::bench::polylinesOf(graph->getPlotRect(), values, graph->getPlotMin(),
                                         graph->getPlotMax());
    }

    int samples;
    CQCRefPtr<PolylinePenFactory> factory;
    CFont captionFont, textFont;
    CQCRefPtr<Graph> graph;
    std::unique_ptr<CQCGraphManager> manager = std::make_unique<CQCGraphManager>();
    vodid::bench::BitmapTarget target{kWidth, kHeight};
    std::vector<std::vector<double>> values;
    double bytesPerSample = 0;
};

void BM_ChartFrame(benchmark::State& state) {
    Chart chart(static_cast<int>(state.range(0)));
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        chart.frame();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    // QPainter alone on the same points, in the same run.
    std::vector<QPolygon> lines = chart.polylines();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    double painterTotal = 0;
    const int painterRuns = std::max(3, frames);
    for (int i = 0; i < painterRuns; ++i)
        painterTotal += vodid::bench::drawPolylines(image, lines);
    const double msPerFrame = total / frames;
    const double painterMs = painterTotal / painterRuns;
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["bytes_per_sample"] = chart.bytesPerSample;
    state.counters["qpainter_ms"] = painterMs;
    state.counters["ratio"] = painterMs > 0 ? msPerFrame / painterMs : 0;
    state.counters["samples"] = static_cast<double>(chart.samples) * kPens;
}

void BM_QPainterPolylines(benchmark::State& state) {
    Chart chart(static_cast<int>(state.range(0)));
    std::vector<QPolygon> lines = chart.polylines();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state)
        benchmark::DoNotOptimize(vodid::bench::drawPolylines(image, lines));
}

void chartSizes(benchmark::internal::Benchmark* b) {
    vodid::bench::sizes(b, {100000, 1000000}, 2.0);
}

} // namespace

BENCHMARK(BM_ChartFrame)->Apply(chartSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolylines)->Apply(chartSizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
