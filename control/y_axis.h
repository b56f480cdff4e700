// The value axis as scripts reach it (ITRENDYAxis): the graph's own and every pen's.
#pragma once

#include "control/axis_wrapper.h"
#include "engine/graph/time_series_y_axis.h"

// Made by the trend class factory with count 0. The range and the intervals belong to the engine and the
// pens, which set them at every layout: scripts only read them.
class CYAxis : public CAxisWrapper<CQCTimeSeriesYAxis> {
    DECLARE_DYNCREATE(CYAxis)

public:
    CYAxis() = default;

    double GetMinorInterval();
    double GetMajorInterval();
    double GetMinValue();
    double GetMaxValue();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.YAxis".
    class CYAxisFactory : public CAutomationObjectFactory {
    public:
        CYAxisFactory();
    };
    static CYAxisFactory factory;
};
