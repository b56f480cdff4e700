// A mouse move over an 800 x 600 chart of 8 pens with N samples each, through the window's procedure
// to the windows handler (which asks the graph for the data-tip text under the pointer and re-arms
// the tip), in microseconds; against the same WM_MOUSEMOVE sent to a plain window that does nothing.
#include "bench/bench_smoke.h"
#include "bench/random_walk_pens.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/series_set.h"
#include "engine/graph/tests/polyline_pen.h"
#include "engine/graph/tests/test_font.h"
#include "engine/graph/time_series_graph.h"
#include "engine/graph/time_series_windows_handler.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/wnd.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPens = 8;
constexpr int kWidth = 800, kHeight = 600;

class Graph : public CQCTimeSeriesGraph {
public:
    void fillStatistics(CString& first, CString& second, CQCPropertyNode*) override {
        first = u"Pen";
        second = u"Value";
    }
};

// The control's stand-in: mouse moves go to the graph's handler first, as the control forwards them.
class ChartWindow : public CWnd {
public:
    CQCGraph* graph = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_MOUSEMOVE && graph && graph->getWindowsHandler())
            graph->getWindowsHandler()->onMouseMove(static_cast<UINT>(w),
                                                    CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return CWnd::WindowProc(msg, w, l);
    }
};

struct Chart {
    explicit Chart(int samples) {
        vodid::gdi::ensureGuiApp();
        factory = new PolylinePenFactory;
        QCSetTimeSeriesClassFactory(factory);
        QCSetGraphClassFactory(factory);
        target.CreateCompatibleDC(nullptr);
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
        oldBitmap = target.SelectObject(&bitmap);

        graph = new Graph();
        graph->init();
        test_font::makeFont(textFont, -12);
        graph->setTextFont(textFont);
        graph->setDuration(CQCDuration(samples, QCDurationSeconds));
        vodid::bench::addRandomWalkPens(graph, factory, kPens, samples);
        manager.addGraph(graph);
        window.graph = graph;
        window.CreateEx(0, nullptr, u"chart", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
        graph->setWindowsHandler(new CQCTimeSeriesWindowsHandler(&window));
        manager.setBounds(CRect(0, 0, kWidth, kHeight));
        manager.draw(&target); // the layout the data tips read
    }
    ~Chart() {
        graph->setWindowsHandler(nullptr);
        window.DestroyWindow();
        target.SelectObject(oldBitmap);
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }

    CQCRefPtr<PolylinePenFactory> factory;
    CDC target;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;
    CFont textFont;
    CQCRefPtr<Graph> graph;
    CQCGraphManager manager;
    ChartWindow window;
};

// Alternates between two points in the plot so that every move is a new spot for the tip.
void moves(benchmark::State& state, HWND h, const CRect& plot) {
    const LPARAM a = pointToLParam(plot.left + plot.Width() / 3, plot.top + plot.Height() / 2);
    const LPARAM b = pointToLParam(plot.left + 2 * plot.Width() / 3, plot.top + plot.Height() / 3);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::SendMessage(h, WM_MOUSEMOVE, 0, flip ? a : b));
        flip = !flip;
    }
}

void BM_HandlerMouseMove(benchmark::State& state) {
    Chart chart(static_cast<int>(state.range(0)));
    moves(state, chart.window.GetSafeHwnd(), chart.graph->getPlotRect());
    state.counters["samples"] = static_cast<double>(state.range(0)) * kPens;
}

void BM_PlainWindowMouseMove(benchmark::State& state) {
    vodid::gdi::ensureGuiApp();
    CWnd plain;
    plain.CreateEx(0, nullptr, u"plain", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    moves(state, plain.GetSafeHwnd(), CRect(100, 50, 700, 500));
    plain.DestroyWindow();
}

BENCHMARK(BM_HandlerMouseMove)->Arg(vodid::bench::size(100000, 1000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWindowMouseMove)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
