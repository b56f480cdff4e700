// The pens of the chart benchmarks: random walks (steps of N(0, 0.5), the same seed every run), one
// sample a second ending at a fixed time.
#pragma once

#include "engine/core/time_series_point.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_class_factory.h"
#include "engine/graph/time_series_graph.h"

#include <random>
#include <string>
#include <vector>

namespace vodid::bench {

// Adds pens series of samples points each to the graph, made by the factory; pen p starts at 10 p.
// With colors, pen p takes colors[p]; with values, each pen's values are kept there too.
inline void addRandomWalkPens(CQCTimeSeriesGraph* graph, CQCTimeSeriesClassFactory* factory, int pens,
                              int samples, const COLORREF* colors = nullptr,
                              std::vector<std::vector<double>>* values = nullptr) {
    const CQCDateTime last(2024, 3, 5, 10, 30, 0, 0);
    std::mt19937 random(7);
    std::normal_distribution<double> step(0.0, 0.5);
    if (values) values->assign(static_cast<size_t>(pens), {});
    for (int p = 0; p < pens; ++p) {
        CQCSeries* series = factory->createSeries();
        graph->getSeriesSet()->add(series);
        series->setName(CString(u"Pen ") + CString(std::to_string(p + 1).c_str()), true);
        if (colors) series->setColor(colors[p]);
        CQCData* data = series->getData();
        data->reserve(samples);
        double v = 10.0 * p;
        if (values) (*values)[static_cast<size_t>(p)].reserve(static_cast<size_t>(samples));
        for (int i = 0; i < samples; ++i) {
            v += step(random);
            auto* point = new CQCTimeSeriesPoint();
            point->setValue(v);
            point->setDate(last - CQCDuration(static_cast<int64_t>(samples - 1 - i), QCDurationSeconds));
            data->addPoint(point, i + 1 == samples);
            if (values) (*values)[static_cast<size_t>(p)].push_back(v);
        }
        series->setStartDate(last);
    }
}

} // namespace vodid::bench
