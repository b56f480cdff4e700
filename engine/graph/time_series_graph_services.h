// What a series and a series set need of the time-series graph that owns them.
#pragma once

class CQCMLStrings;
class CQCSeriesSet;
class CQCWindowsHandler;

// The time-series graph implements this; tests use a small stand-in.
class CQCTimeSeriesGraphServices {
public:
    virtual ~CQCTimeSeriesGraphServices() = default;

    // The graph's multi-language table (series names, axis labels).
    virtual CQCMLStrings* getMLStrings() = 0;
    // Null once the graph is being destroyed.
    virtual CQCSeriesSet* getSeriesSet() = 0;
    // Null once the graph is being destroyed.
    virtual CQCWindowsHandler* getWindowsHandler() = 0;
};
