// The control's pens on the trend graph: 8 pens of N samples each through the trend class factory,
// laid out and drawn at 800 x 600 through the graph manager. The first frame walks every subgroup; a
// redraw of unchanged data replays it; a real-time tick appends a sample to every pen, moves the window
// on and draws. Each is set against QPainter's plain polyline of the same points in the same run
// (ratio = frame / polyline).
#include "bench/bench_smoke.h"
#include "bench/bitmap_target.h"
#include "bench/polyline_baseline.h"
#include "bench/random_walk_pens.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/tests/test_font.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_graph_class_factory.h"
#include "trend/trend_subgroup.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kPens = 8;
constexpr int kWidth = 800, kHeight = 600;

struct TrendChart {
    explicit TrendChart(int samples) : samples(samples) {
        vodid::gdi::ensureGuiApp();
        factory = new CQCTRENDGraphClassFactory;
        QCSetTimeSeriesClassFactory(factory);
        QCSetGraphClassFactory(factory);
        CQCMLStrings::setCurrentLocale(0);

        graph = new CQCTRENDGraph(nullptr);
        graph->init();
        test_font::makeFont(captionFont, -18);
        test_font::makeFont(textFont, -12);
        graph->setCaptionFont(captionFont);
        graph->setTextFont(textFont);
        graph->setBackColor(RGB(255, 255, 255));
        graph->setCaption(u"Eight pens");
        graph->setDuration(CQCDuration(samples, QCDurationSeconds));
        graph->setStartDate(CQCDateTime(2024, 3, 5, 10, 30, 0, 0));
        vodid::bench::addRandomWalkPens(graph, factory, kPens, samples, vodid::bench::kPenColors, &values);
        for (int p = 0; p < kPens; ++p) {
            CQCSeries* pen = graph->getSeriesSet()->getAt(p);
            pen->getDuration().assign(CQCDuration(samples, QCDurationSeconds));
            static_cast<CSeries*>(pen)->SetPointType(0);
        }
        manager.addGraph(graph);
    }
    ~TrendChart() {
        graph->setWindowsHandler(nullptr);
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }

    double frame() {
        const auto start = std::chrono::steady_clock::now();
        manager.setBounds(CRect(0, 0, kWidth, kHeight));
        manager.draw(&target.dc);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // A new sample a second after the newest on every pen (its value a step from the last), so that
    // the next frame groups and walks again; the window stays.
    void addSample() {
        next += CQCDuration(1, QCDurationSeconds);
        for (int p = 0; p < kPens; ++p) {
            CQCData* data = graph->getSeriesSet()->getAt(p)->getData();
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(data->getPoint(data->getCount() - 1)->getValue() +
                            ((p + data->getCount()) % 3 - 1));
            point->setDate(next);
            data->addPoint(point, true);
        }
    }
    // The control's real-time tick: a new sample on every pen, every pen's window (and the graph's)
    // moved on to it, each pen's window advanced (the oldest sample leaves), then one frame.
    double tick() {
        const auto start = std::chrono::steady_clock::now();
        addSample();
        graph->setStartDate(next);
        for (int p = 0; p < kPens; ++p) {
            CQCSeries* pen = graph->getSeriesSet()->getAt(p);
            pen->setStartDate(next);
            pen->render();
        }
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<QPolygon> polylines() const {
        double lo = 1e300, hi = -1e300;
        for (const auto& pen : values)
            for (double v : pen) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        return vodid::bench::polylinesOf(graph->getPlotRect(), values, lo, hi);
    }

    int samples;
    CQCRefPtr<CQCTRENDGraphClassFactory> factory;
    CFont captionFont, textFont;
    CQCRefPtr<CQCTRENDGraph> graph;
    CQCGraphManager manager;
    vodid::bench::BitmapTarget target{kWidth, kHeight};
    std::vector<std::vector<double>> values;
    CQCDateTime next{2024, 3, 5, 10, 30, 0, 0}; // the newest sample's time
};

double polylineMs(const TrendChart& chart, int runs) {
    const std::vector<QPolygon> lines = chart.polylines();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    double total = 0;
    for (int i = 0; i < runs; ++i)
        total += vodid::bench::drawPolylines(image, lines);
    return total / runs;
}
// Milliseconds per frame and their ratio to QPainter's plain polyline of the same points in this run.
void reportFrames(benchmark::State& state, TrendChart& chart, double total, int frames,
                  const char* perFrame = "ms_per_frame") {
    const double painter = polylineMs(chart, std::max(3, frames));
    state.counters[perFrame] = total / frames;
    state.counters["qpainter_ms"] = painter;
    state.counters["ratio"] = painter > 0 ? total / frames / painter : 0;
}

// A frame after the data changed (a sample more on every pen): subgroups brought up to date and walked.
void BM_PenFrameAfterChange(benchmark::State& state) {
    TrendChart chart(static_cast<int>(state.range(0)));
    chart.frame();
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        chart.addSample();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += chart.frame();
        ++frames;
    }
    reportFrames(state, chart, total, frames);
}

// The window moved by a second (every pen's and the graph's leading edge): walked again, not rebuilt.
void BM_PenFrameWindowMoved(benchmark::State& state) {
    TrendChart chart(static_cast<int>(state.range(0)));
    chart.frame();
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const CQCDuration second(frames % 2 ? -1 : 1, QCDurationSeconds);
        chart.graph->getStartDate() += second;
        for (int p = 0; p < kPens; ++p)
            chart.graph->getSeriesSet()->getAt(p)->getStartDate() += second;
        total += chart.frame();
        ++frames;
    }
    reportFrames(state, chart, total, frames);
}

// A redraw of unchanged data.
void BM_PenRedrawUnchanged(benchmark::State& state) {
    TrendChart chart(static_cast<int>(state.range(0)));
    chart.frame();
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        total += chart.frame();
        ++frames;
    }
    reportFrames(state, chart, total, frames);
}

// Real-time pens, one tick per iteration: sample, window advance (trim), frame.
void BM_PenRealtimeTick(benchmark::State& state) {
    TrendChart chart(static_cast<int>(state.range(0)));
    for (int p = 0; p < kPens; ++p)
        chart.graph->getSeriesSet()->getAt(p)->setRealtime(true);
    chart.frame();
    double total = 0;
    int ticks = 0;
    for (auto _ : state) {
        total += chart.tick();
        ++ticks;
    }
    reportFrames(state, chart, total, ticks, "ms_per_tick");
}

void sizes(benchmark::internal::Benchmark* b) {
    vodid::bench::sizes(b, {100000, 1000000}, 2.0);
}

} // namespace

BENCHMARK(BM_PenFrameAfterChange)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenFrameWindowMoved)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenRedrawUnchanged)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenRealtimeTick)->Apply(sizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
