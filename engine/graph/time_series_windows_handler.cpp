/*
 * Turns mouse releases and arrow keys into a new place for the graph's cursor. Both routes produce
 * a point, convert it to a fraction of the plot along the chart direction and store that in the
 * cursor before they report the move and ask for a repaint, so that both work from the new place.
 */
#include "engine/graph/time_series_windows_handler.h"

#include "engine/graph/time_series_graph.h"

#include <algorithm>
#include <cmath>

namespace {
// offset / extent in single precision, nudged by one step where needed so that the cursor's drawing
// lands on the same pixel again: it truncates edge + extent * fraction (from the left or top edge), or
// edge - extent * fraction (mirrored, from the right or bottom edge).
float fraction(LONG offset, LONG extent, bool mirrored) {
    // The extent must not be zero; the caller checks that. Offset 7 of 10 becomes about
    // 0.69999999, which would truncate to pixel 6, so it goes one step up. Mirrored, 1 of 3 rounds
    // up, and from an edge at 100 it would land on 98 instead of 99, so it goes one step down.
    float f = static_cast<float>(offset) / static_cast<float>(extent);
    const double back = static_cast<double>(extent) * f;
    if (!mirrored && offset > 0 && back < static_cast<double>(offset)) f = std::nextafter(f, 2.0f);
    if (mirrored && back > static_cast<double>(offset)) f = std::nextafter(f, -2.0f);
    return f;
}
} // namespace

CQCTimeSeriesGraph* CQCTimeSeriesWindowsHandler::timeSeriesGraph() const {
    return dynamic_cast<CQCTimeSeriesGraph*>(getGraph());
}

bool CQCTimeSeriesWindowsHandler::onLButtonUp(UINT flags, CPoint point, bool clientCoordinates) {
    CQCTimeSeriesGraph* graph = timeSeriesGraph();
    if (graph && graph->getShowCursor()) {
        float percentage = pointToPercentage(toClient(point, clientCoordinates), false);
        graph->getCursor().setPercentage(percentage);
        graph->cursorMoved();
        graph->invalidate();
    }
    return CQCWindowsHandler::onLButtonUp(flags, point, clientCoordinates);
}

bool CQCTimeSeriesWindowsHandler::onKeyDown(UINT ch, UINT, UINT) {
    CQCTimeSeriesGraph* graph = timeSeriesGraph();
    if (!graph) return true;
    const CRect plot = graph->getPlotRect();
    CPoint point = graph->getCursor().getLastPoint();
    const bool horizontal = graph->isHorizontal();
    bool moved = true;
    if (ch == VK_LEFT && horizontal)
        point.x = std::max<LONG>(point.x - 2, plot.left);
    else if (ch == VK_RIGHT && horizontal)
        point.x = std::min<LONG>(point.x + 2, plot.right);
    else if (ch == VK_UP && !horizontal)
        point.y = std::max<LONG>(point.y - 2, plot.top);
    else if (ch == VK_DOWN && !horizontal)
        point.y = std::min<LONG>(point.y + 2, plot.bottom);
    else
        moved = false;
    if (moved) {
        // Forced, because PtInRect leaves out the right and bottom edges: in a plot from 50 to 250
        // a step right from 249 stops at 250, and unforced that point would keep the old fraction.
        graph->getCursor().setPercentage(pointToPercentage(point, true));
        graph->cursorMoved();
        graph->invalidate();
    }
    return true;
}

float CQCTimeSeriesWindowsHandler::pointToPercentage(CPoint point, bool force) {
    CQCTimeSeriesGraph* graph = timeSeriesGraph();
    if (!graph) return 0.0f;
    const CRect plot = graph->getPlotRect();
    const float current = graph->getCursor().getPercentage();
    if (!force && !plot.PtInRect(point)) return current;
    const LONG w = plot.Width(), h = plot.Height();
    // With a plot from 50 to 250, x = 100 gives 0.25 in direction 0 and 0.75 in direction 1. A
    // forced point beyond the plot can give a value outside 0 to 1.
    switch (graph->getChartDirection()) {
    case 0:
        return w != 0 ? fraction(point.x - plot.left, w, false) : current;
    case 1:
        return w != 0 ? fraction(plot.right - point.x, w, true) : current;
    case 2:
        return h != 0 ? fraction(point.y - plot.top, h, false) : current;
    case 3:
        return h != 0 ? fraction(plot.bottom - point.y, h, true) : current;
    default:
        return 0.0f;
    }
}
