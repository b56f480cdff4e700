#include "engine/graph/time_series_windows_handler.h"

#include "engine/graph/time_series_graph.h"

#include <algorithm>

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
    const float w = static_cast<float>(plot.Width()), h = static_cast<float>(plot.Height());
    switch (graph->getChartDirection()) {
    case 0:
        return w != 0.0f ? static_cast<float>(point.x - plot.left) / w : current;
    case 1:
        return w != 0.0f ? static_cast<float>(plot.right - point.x) / w : current;
    case 2:
        return h != 0.0f ? static_cast<float>(point.y - plot.top) / h : current;
    case 3:
        return h != 0.0f ? static_cast<float>(plot.bottom - point.y) / h : current;
    default:
        return 0.0f;
    }
}
