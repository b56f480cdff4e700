// Writing and reading a property tree of 100,000 pairs through a memory stream, in the binary and
// in the text form of the object stream. Bytes processed are the stream's bytes (MB/s both ways).
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ref.h"
#include "engine/core/value_format.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both object stream forms are exercised on one tree, built on first use and then shared
// read-only. writeTree and readTree hold the timed loops, and the four benchmarks only pick the
// form. That form is set through SetObjectStreamTextMode, apart from any stream, so each helper
// sets it before streaming and returns it to binary afterwards. Reading works on bytes that
// writeOnce produced in the same form before the timing starts.
constexpr int kSeries = 100;
constexpr int kPoints = 10;
constexpr int kPairsPerPoint = 100; // 100 x 10 x 100 = 100,000 pairs

// A chart-like tree: series holding points holding pairs of the engine's value types.
CQCPropertyNode* makeTree() {
    auto* root = new CQCPropertyNode(u"GRAPH_CONTENTS");
    for (int s = 1; s <= kSeries; ++s) {
        auto* series = new CQCPropertyNode(CString(u"Series") + FormatInt(s));
        root->addChild(series);
        for (int p = 1; p <= kPoints; ++p) {
            auto* point = new CQCPropertyNode(CString(u"Point") + FormatInt(p));
            series->addChild(point);
            for (int i = 0; i < kPairsPerPoint; ++i) {
                const CString name = CString(u"Key") + FormatInt(i);
                // The remainder spreads the value types almost evenly: of 100 pairs, cases 0 to 3
                // get 17 each and the last two get 16.
                switch (i % 6) {
                case 0:
                    point->addPair(new CQCPropertyValuePair(name, s * 1000 + i));
                    break;
                case 1:
                    point->addPair(new CQCPropertyValuePair(name, s / 7.0 + i));
                    break;
                case 2:
                    point->addPair(new CQCPropertyValuePair(name, CString(u"Pen text = ") + FormatInt(i)));
                    break;
                case 3:
                    // Indices here are all odd (3, 9, 15, 21), so testing the lowest bit would
                    // give a constant; bit 8 yields false, true, true, false.
                    point->addPair(new CQCPropertyValuePair(name, (i & 8) != 0));
                    break;
                case 4:
                    // Quarters are exact in a float: index 10 gives 2.5.
                    point->addPair(new CQCPropertyValuePair(name, float(i) * 0.25f));
                    break;
                default:
                    // The cast selects the pair's value type; a bare i would be an int, as in case
                    // 0.
                    point->addPair(new CQCPropertyValuePair(name, short(i)));
                    break;
                }
            }
        }
    }
    return root;
}

const CQCPropertyNode& tree() {
    // The first call builds the tree, and both helpers reach it before their loops, so building is
    // never timed. The static pointer owns the root until the program exits.
    static CQCAutoPtr<CQCPropertyNode> root(makeTree());
    return *root;
}

struct Streamed {
    CComPtr<IStream> stream;
    ULONGLONG size = 0;
};

Streamed writeOnce(bool text) {
    SetObjectStreamTextMode(text);
    Streamed out;
    vodid::CreateMemoryStream(&out.stream);
    tree().write(out.stream);
    ULARGE_INTEGER pos{};
    LARGE_INTEGER zero{};
    // A seek by zero from the current position moves nothing and reports the offset, which is the
    // number of bytes written because the stream began empty.
    out.stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    out.size = pos.QuadPart;
    SetObjectStreamTextMode(false);
    return out;
}

void rewind(IStream* stream) {
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

void writeTree(benchmark::State& state, bool text) {
    const CQCPropertyNode& root = tree();
    SetObjectStreamTextMode(text);
    CComPtr<IStream> stream;
    vodid::CreateMemoryStream(&stream);
    ULONGLONG size = 0;
    for (auto _ : state) {
        // Each pass overwrites the same bytes; without the rewind the stream would grow, and the
        // position read below would no longer be the size of one tree.
        rewind(stream);
        if (FAILED(root.write(stream))) state.SkipWithError("write failed");
        ULARGE_INTEGER pos{};
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_CUR, &pos);
        size = pos.QuadPart;
    }
    SetObjectStreamTextMode(false);
    // The size from the last pass stands for all of them, since the tree and the form stay
    // unchanged throughout the loop.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["stream_MB"] = double(size) / 1e6;
    state.counters["pairs"] = kSeries * kPoints * kPairsPerPoint;
}

void readTree(benchmark::State& state, bool text) {
    Streamed source = writeOnce(text);
    // writeOnce leaves the mode at binary, so it has to be set again before reading.
    SetObjectStreamTextMode(text);
    for (auto _ : state) {
        rewind(source.stream);
        // A fresh node per pass keeps earlier children out of the count; its destruction is part
        // of the measured time.
        CQCPropertyNode node;
        if (FAILED(node.read(source.stream))) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(node.getChildCount());
    }
    SetObjectStreamTextMode(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size));
    state.counters["stream_MB"] = double(source.size) / 1e6;
    state.counters["pairs"] = kSeries * kPoints * kPairsPerPoint;
}

void BM_WriteBinary(benchmark::State& state) {
    writeTree(state, false);
}
void BM_ReadBinary(benchmark::State& state) {
    readTree(state, false);
}
void BM_WriteText(benchmark::State& state) {
    writeTree(state, true);
}
void BM_ReadText(benchmark::State& state) {
    readTree(state, true);
}

BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
