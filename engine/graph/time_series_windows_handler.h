// The handler of a time-series graph: a left click and the arrow keys also place the reading cursor.
#pragma once

#include "engine/graph/windows_handler.h"

class CQCTimeSeriesGraph;

// Expects its graph to be a CQCTimeSeriesGraph; with any other graph it behaves as the base.
class CQCTimeSeriesWindowsHandler : public CQCWindowsHandler {
public:
    using CQCWindowsHandler::CQCWindowsHandler;
    // With ShowCursor set, the cursor moves to the click (a click outside the plot keeps its place
    // but still reports the move), then the base handling.
    bool onLButtonUp(UINT flags, CPoint point, bool clientCoordinates) override;
    // Arrows along the time axis move the cursor line 2 pixels, never past the plot's edge.
    bool onKeyDown(UINT ch, UINT repeat, UINT flags) override;
    // The cursor's fraction (0 to 1 inside the plot) for a point, measured from the edge where the
    // cursor's drawing starts for the chart direction: the inverse of where the line is drawn. A point
    // outside the plot (unless forced) or a plot without extent keeps the current fraction.
    float pointToPercentage(CPoint point, bool force);

private:
    CQCTimeSeriesGraph* timeSeriesGraph() const;
};
