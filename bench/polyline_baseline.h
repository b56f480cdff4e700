// The baseline the chart benchmarks compare with: each pen's samples as one QPainter polyline across the
// plot rectangle, drawn with a one-pixel cosmetic pen without antialiasing, as the chart's pens draw.
#pragma once

#include "platform/base/geometry.h"
#include "platform/base/win_types.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <chrono>
#include <vector>

namespace vodid::bench {

// The pens' colours of the chart benchmarks.
inline constexpr COLORREF kPenColors[8] = {RGB(220, 0, 0),   RGB(0, 110, 220), RGB(0, 150, 0),
                                           RGB(200, 120, 0), RGB(140, 0, 160), RGB(0, 150, 150),
                                           RGB(90, 90, 90),  RGB(230, 0, 130)};

// Every pen's values as device points in plot, samples evenly across its width, lo..hi up its height.
inline std::vector<QPolygon> polylinesOf(const CRect& plot, const std::vector<std::vector<double>>& values,
                                         double lo, double hi) {
    if (hi <= lo) hi = lo + 1;
    std::vector<QPolygon> out(values.size());
    for (size_t p = 0; p < values.size(); ++p) {
        const auto& pen = values[p];
        const int samples = static_cast<int>(pen.size());
        out[p].reserve(samples);
        for (int i = 0; i < samples; ++i)
            out[p].append(
                QPoint(plot.left + static_cast<int>(static_cast<double>(i) * plot.Width() / samples),
                       plot.bottom - static_cast<int>((pen[i] - lo) * plot.Height() / (hi - lo))));
    }
    return out;
}

// Draws the polylines onto a white image, pen p in kPenColors[p]; answers milliseconds.
inline double drawPolylines(QImage& image, const std::vector<QPolygon>& lines) {
    const auto start = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    QPainter painter(&image);
    for (size_t p = 0; p < lines.size(); ++p) {
        const COLORREF c = kPenColors[p % 8];
        QPen pen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(lines[p]);
    }
    painter.end();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace vodid::bench
