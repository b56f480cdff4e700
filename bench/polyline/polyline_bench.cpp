// Drawing a 100,000-point polyline into an 800x600 memory DC, beside QPainter alone drawing the same
// polyline into an image of the same size (aliased, one-pixel pen).
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Three device-context runs and one QPainter run draw the same fixed line, which trendPoints
// builds on first use and then shares. drawWithDc holds the setup and loop for the DC runs, whose
// callers choose only pen style and width. Each iteration repaints the background white before
// drawing, and items are counted as points, so the rates read as points per second.
constexpr int kWidth = 800, kHeight = 600, kPoints = 100000;

// A trend-like line: time along x, a wandering value along y.
const std::vector<POINT>& trendPoints() {
    static const std::vector<POINT> pts = [] {
        std::vector<POINT> v(kPoints);
        uint32_t seed = 12345;
        double value = kHeight / 2.0;
        for (int i = 0; i < kPoints; ++i) {
            // The unsigned product wraps modulo 2^32, and the fixed seed makes every run draw the
            // same line.
            seed = seed * 1664525u + 1013904223u;
            // A step lies between -10 and +10: a remainder of 500 gives 5 - 10 = -5. The shift
            // drops the generator's low bits, which repeat with short periods.
            value += ((seed >> 8) % 2001) / 100.0 - 10.0;
            // Pulls the value back by one percent of its distance from mid-height, so 400 becomes
            // 399; a free walk could drift off and be clamped flat along an edge.
            value += (kHeight / 2.0 - value) * 0.01;
            double y = value + 120.0 * std::sin(i * 0.0005);
            // Maps index 0 to x = 0 and the last index to x = 799, about 125 points per pixel
            // column; y is clamped to rows 0 to 599.
            v[static_cast<size_t>(i)] = POINT{static_cast<LONG>(int64_t(i) * (kWidth - 1) / (kPoints - 1)),
                                              static_cast<LONG>(std::clamp(y, 0.0, kHeight - 1.0))};
        }
        return v;
    }();
    return pts;
}

void drawWithDc(benchmark::State& state, int style, int width) {
    vodid::gdi::ensureGuiApp();
    const auto& pts = trendPoints();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    bmp.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    CPen pen(style, width, RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    // Keeps the gaps of the dotted pen unpainted; an opaque background would fill them with the
    // background colour.
    dc.SetBkMode(TRANSPARENT);
    CRect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        dc.FillSolidRect(&all, RGB(255, 255, 255));
        dc.Polyline(pts.data(), kPoints);
        benchmark::DoNotOptimize(dc.GetPixel(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    // Pen and bitmap are destroyed before dc, so both are deselected first.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBmp);
}

void BM_DcPolylineSolid(benchmark::State& state) {
    drawWithDc(state, PS_SOLID, 1);
}
void BM_DcPolylineDotted(benchmark::State& state) {
    drawWithDc(state, PS_DOT, 1);
}
void BM_DcPolylineWidth3(benchmark::State& state) {
    drawWithDc(state, PS_SOLID, 3);
}

void BM_QPainterPolyline(benchmark::State& state) {
    vodid::gdi::ensureGuiApp();
    const auto& src = trendPoints();
    std::vector<QPoint> pts;
    pts.reserve(src.size());
    // The conversion to QPoint happens before the loop and is not charged to QPainter.
    for (const POINT& p : src)
        pts.emplace_back(p.x, p.y);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    for (auto _ : state) {
        painter.fillRect(img.rect(), Qt::white);
        painter.setPen(pen);
        painter.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

} // namespace

BENCHMARK(BM_DcPolylineSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcPolylineDotted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcPolylineWidth3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolyline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
