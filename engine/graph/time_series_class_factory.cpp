/*
 * Builds the engine's stock parts of a time-series graph, to which the virtual operations of
 * CQCTimeSeriesClassFactory delegate unless a host overrides them. Each function allocates with
 * the non-throwing new, so it answers null when memory runs out, and a caller such as
 * CQCTimeSeriesGraph::init has to test the result before using it.
 */
#include "engine/graph/time_series_class_factory.h"

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/groups_of_subgroups.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_legend.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"

#include <new>

namespace QCTimeSeriesDefaults {

// Not reference counted: the graph that receives it deletes it.
CQCLegend* createLegend() {
    return new (std::nothrow) CQCTimeSeriesLegend();
}

CQCColorRange* createColorRange() {
    return new (std::nothrow) CQCColorRange();
}

CQCColorRanges* createColorRanges() {
    return new (std::nothrow) CQCColorRanges();
}

CQCSeriesSet* createSeriesSet() {
    return new (std::nothrow) CQCSeriesSet();
}

CQCXAxis* createXAxis() {
    return new (std::nothrow) CQCTimeSeriesXAxis();
}

CQCYAxis* createYAxis() {
    return new (std::nothrow) CQCTimeSeriesYAxis();
}

CQCGroupsOfSubgroups* createGroupsOfSubgroups() {
    return new (std::nothrow) CQCGroupsOfSubgroups();
}

} // namespace QCTimeSeriesDefaults
