// What a series and a series set need of the time-series graph that owns them.
#pragma once

#include "platform/base/geometry.h"
#include "platform/base/win_types.h"

class CQCMLStrings;
class CQCSeriesSet;
class CQCWindowsHandler;

// The time-series graph implements this; tests use a small stand-in. The settings below have the
// graph's construction defaults, so a stand-in overrides only what it needs; the graph overrides
// them all.
class CQCTimeSeriesGraphServices {
public:
    virtual ~CQCTimeSeriesGraphServices() = default;

    // The graph's multi-language table (series names, axis labels).
    virtual CQCMLStrings* getMLStrings() = 0;
    // Null once the graph is being destroyed.
    virtual CQCSeriesSet* getSeriesSet() = 0;
    // Null once the graph is being destroyed.
    virtual CQCWindowsHandler* getWindowsHandler() = 0;

    // The plot rectangle of the last layout (the series scale to it and draw in it).
    virtual CRect getSeriesPlotRect() { return CRect(0, 0, 0, 0); }
    // 0 flows left, 1 right, 2 up, 3 down; 0 and 1 run the time horizontally (isHorizontal).
    virtual LONG getChartDirection() const { return 0; }
    virtual bool isHorizontal() const { return true; }
    // The time axis shows time; otherwise it shows sample numbers.
    virtual bool getTimeBased() const { return true; }
    // One value axis for every series: the graph sets the series' scales and draws no series axis.
    virtual bool usesSingleAxis() const { return true; }
    // Daylight-saving changes are marked in the plot, in the marker colour.
    virtual bool showsDstChanges() const { return false; }
    virtual COLORREF getDstMarkerColor() const { return 0; }
    // The graph's maximum point count becomes count when count is larger; it is never lowered here.
    virtual void raiseMaxPointCount(LONG /*count*/) {}
    // A series' real-time window moved: the graph's window-advanced flag is raised (the graph clears
    // it after drawing).
    virtual void setWindowAdvanced() {}
};
