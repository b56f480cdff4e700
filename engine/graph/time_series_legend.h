// The legend of a time-series graph: one row per visible series, its name and a swatch of its colour.
#pragma once

#include "engine/graph/legend.h"

class CQCSeriesSet;

// The graph lays the legend out (getExtent) before every drawing; the drawing uses the name column
// measured then. The series set belongs to the graph.
class CQCTimeSeriesLegend : public CQCLegend {
public:
    CQCTimeSeriesLegend() = default;
    ~CQCTimeSeriesLegend() override = default;

    CQCSeriesSet* getSeriesSet() const { return m_seriesSet; }
    void setSeriesSet(CQCSeriesSet* set) { m_seriesSet = set; }
    LONG getNameColumnWidth() const { return m_nameColumnWidth; }

    // (0, 0) without series; otherwise room for the widest visible name, a swatch and the heading.
    CSize getExtent(CDC* dc) override;
    void draw(CDC* dc) override;

private:
    bool hasSeries() const;

    CQCSeriesSet* m_seriesSet = nullptr;
    LONG m_nameColumnWidth = 0;
};
