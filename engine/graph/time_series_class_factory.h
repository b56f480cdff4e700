// The factory through which the engine creates the parts of time-series graphs.
#pragma once

#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/data.h"
#include "engine/graph/graph_class_factory.h"

#include <new>

// A factory installed in the time-series slot must supply createData.
class CQCTimeSeriesClassFactory : public CQCGraphClassFactory {
public:
    ~CQCTimeSeriesClassFactory() override = default;

    virtual CQCColorRange* createColorRange() { return new (std::nothrow) CQCColorRange(); }
    virtual CQCColorRanges* createColorRanges() { return new (std::nothrow) CQCColorRanges(); }
    // The data set of a series.
    virtual CQCData* createData() = 0;
};
