// The control's class factory: installed in both engine factory slots before the trend graph is made,
// so that every pen the engine creates (new, read from a tree, cloned, added by a script) is a
// CSeries and every pen's subgroups are the trend subgroups.
#pragma once

#include "engine/graph/time_series_class_factory.h"

// Reference counted like every engine object; each factory slot holds one reference. The parts
// without a trend class of their own come from the engine's factory code.
class CQCTRENDGraphClassFactory : public CQCTimeSeriesClassFactory {
public:
    CQCTRENDGraphClassFactory() = default;
    ~CQCTRENDGraphClassFactory() override = default;

    // A new CSeries on which initialize has run (status "Idle").
    CQCSeries* createSeries() override;
    // CQCTRENDSubgroups with subgroup size 1.
    CQCSubgroups* createSubgroups() override;
    // A CQCTRENDSubgroup for first point 1.
    CQCSubgroup* createSubgroup() override;
    // The time-series data set.
    CQCData* createData() override;
    // A time-series point.
    CQCDataPoint* createDataPoint() override;
};
