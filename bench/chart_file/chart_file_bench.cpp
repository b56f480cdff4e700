// Chart files: saving and loading a graph of 32 pens, 100 annotations and 50 footnotes, against plain
// writes and reads of the same bytes (the cost of the tree, the text form and the whole replacement).
#include "bench/bench_smoke.h"
#include "engine/core/property_node.h"
#include "engine/graph/chart_file.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/footnote.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/tests/polyline_pen.h"
#include "engine/graph/text_annotation.h"
#include "engine/graph/time_series_graph.h"
#include "platform/base/tests/file_bytes.h"
#include "platform/gdi/gui_app.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// Measures saving and loading a chart file in microseconds and sets both against raw file I/O on
// the same bytes. One lazily built fixture holds the graph, the temporary folder and a copy of the
// saved file's contents, and the five benchmarks share it. The fixture saves the chart once while
// it is built, so the load and read benchmarks have a file even when a filter leaves out the save
// benchmark. The raw write and replace runs use a second path and leave the chart file alone.
class Graph : public CQCTimeSeriesGraph {
public:
    void fillStatistics(CString& first, CString& second, CQCPropertyNode* /*target*/) override {
        first = u"Pen";
        second = u"Value";
    }
};

struct Chart {
    Chart() {
        vodid::gdi::ensureGuiApp();
        factory = new PolylinePenFactory;
        QCSetTimeSeriesClassFactory(factory);
        QCSetGraphClassFactory(factory);
        graph = new Graph();
        graph->init();
        graph->setGraphName(CString(u"VodidGraph"));
        // A smoke run builds 2 of each item instead of 32, 100 and 50, so the file and its byte
        // counts shrink too.
        const int pens = int(vodid::bench::size(32, 2));
        const int annotations = int(vodid::bench::size(100, 2));
        const int footnotes = int(vodid::bench::size(50, 2));
        for (int p = 0; p < pens; ++p) {
            CQCSeries* series = factory->createSeries();
            // Numbered from 1: p = 0 gives "Pen 1" and a full run ends at "Pen 32", while notes
            // and footnotes count from 0.
            series->setName(CString(u"Pen ") + CString(std::to_string(p + 1).c_str()), true);
            graph->getSeriesSet()->add(series);
        }
        for (int a = 0; a < annotations; ++a)
            graph->getAnnotations()->add(
                new CQCTextAnnotation(CString(u"Note ") + CString(std::to_string(a).c_str()),
                                      CString(u"Pump stopped\r\nrestarted"), RGB(0, 0, 255), CSize(40, 12)));
        for (int f = 0; f < footnotes; ++f)
            graph->getFootnotes()->add(new CQCFootnote(CString(u"F") + CString(std::to_string(f).c_str()),
                                                       CString(u"Source: plant = north"), f % 2));
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vodid-bench-chart-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        path = folder + "/chart.qct";
        plainPath = folder + "/plain.txt";
        saveChartFile(graph.get(), CString(path.c_str()), CString(u"VodidGraph"), false);
        bytes = file_bytes::slurp(path);
    }
    ~Chart() {
        std::remove(path.c_str());
        std::remove(plainPath.c_str());
        // rmdir removes only an empty directory, so both files have to go first.
        rmdir(folder.c_str());
        // Drops the graph reference while the factories are still installed; left to member
        // destruction, it would go after the slots were cleared.
        graph = nullptr;
        QCSetTimeSeriesClassFactory(nullptr);
        QCSetGraphClassFactory(nullptr);
    }
    CQCRefPtr<PolylinePenFactory> factory;
    CQCRefPtr<Graph> graph;
    std::string folder, path, plainPath, bytes;
};

// Built on the first call, which each benchmark makes before its timing loop, so set-up is not
// measured. It lives until the program exits.
Chart& chart() {
    static Chart c;
    return c;
}

void BM_SaveChartFile(benchmark::State& state) {
    Chart& c = chart();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            saveChartFile(c.graph.get(), CString(c.path.c_str()), CString(u"VodidGraph"), false));
    // Uses the size recorded at set-up: 10 iterations over a 20,000-byte file report 200,000
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
    state.counters["file_bytes"] = double(c.bytes.size());
}

void BM_LoadChartFile(benchmark::State& state) {
    Chart& c = chart();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            loadChartFile(c.graph.get(), CString(c.path.c_str()), CString(u"VodidGraph"), false));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

// The same bytes written in place with one write, and written as a whole replacement (temporary file,
// fsync, rename), as the chart file is.
void BM_PlainWrite(benchmark::State& state) {
    Chart& c = chart();
    for (auto _ : state) {
        // Mode "w" truncates the file on each pass, and without an fsync the time need not include
        // reaching the disk.
        FILE* f = std::fopen(c.plainPath.c_str(), "w");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void BM_PlainReplace(benchmark::State& state) {
    Chart& c = chart();
    // Kept in the same folder as the target, because rename cannot cross file systems.
    const std::string tmp = c.plainPath + ".tmp";
    for (auto _ : state) {
        FILE* f = std::fopen(tmp.c_str(), "w");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        // fsync sees only what the kernel holds, so the stdio buffer must be flushed first.
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
        std::rename(tmp.c_str(), c.plainPath.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void BM_PlainRead(benchmark::State& state) {
    Chart& c = chart();
    // One byte longer than the file, so fread runs into the end of the file instead of stopping
    // exactly at it.
    std::string buffer(c.bytes.size() + 1, '\0');
    for (auto _ : state) {
        FILE* f = std::fopen(c.path.c_str(), "r");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

// A smoke run does each once.
void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond);
    // A fixed count stops the library from repeating the loop until its minimum time is reached.
    if (vodid::bench::smoke()) b->Iterations(1);
}

// Apply calls configure during static initialisation, so the smoke variable must be set before the
// program starts.
BENCHMARK(BM_SaveChartFile)->Apply(configure);
BENCHMARK(BM_LoadChartFile)->Apply(configure);
BENCHMARK(BM_PlainWrite)->Apply(configure);
BENCHMARK(BM_PlainReplace)->Apply(configure);
BENCHMARK(BM_PlainRead)->Apply(configure);

} // namespace

BENCHMARK_MAIN();
