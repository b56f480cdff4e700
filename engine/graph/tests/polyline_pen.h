// A pen that plots itself as the trend control's pen does, and a factory making such pens with one
// subgroup per sample: shared by the whole-chart tests and the chart benchmark.
#pragma once

#include "engine/graph/tests/series_fixture.h"
#include "platform/gdi/dc.h"

#include <cmath>
#include <vector>

// The pen's plot, as the trend control's pen draws it: one polyline through the samples of the
// window in the series' line style, mapped by the series' scales.
class PolylinePen : public CQCSeries {
public:
    void draw(CDC* dc) override {
        CQCSubgroups* subgroups = getSubgroups();
        CQCTimeSeriesGraphServices* graph = getGraph();
        if (!subgroups || !graph || subgroups->getCount() == 0) return;
        const CRect plot = graph->getSeriesPlotRect();
        const CQCDateTime windowStart = getStartDate() - getDuration();
        const double perSecond = getExtentX() / 1000.0, perValue = getExtentY(), base = getPlotMin();
        m_points.resize(static_cast<size_t>(subgroups->getCount()));
        for (int i = 0; i < subgroups->getCount(); ++i) {
            CQCSubgroup* subgroup = subgroups->getSubgroup(i);
            const double ms = static_cast<double>(subgroup->getTime().millisecondsSince(windowStart));
            m_points[static_cast<size_t>(i)] =
                POINT{plot.left + static_cast<LONG>(std::lround(ms * perSecond)),
                      plot.bottom - static_cast<LONG>(
                                        std::lround((subgroup->getPoint(0)->getValue() - base) * perValue))};
        }
        getLineInfo().selectInto(dc);
        dc->Polyline(m_points.data(), static_cast<int>(m_points.size()));
        getLineInfo().restore(dc);
    }

private:
    std::vector<POINT> m_points;
};

// Pens that plot themselves as polylines; one subgroup per sample.
class PolylinePenFactory : public TestSeriesFactory {
public:
    CQCSeries* createSeries() override {
        auto* series = new PolylinePen();
        series->initialize();
        return series;
    }
};
