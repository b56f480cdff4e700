// The factory through which the engine creates the parts of time-series graphs.
#pragma once

#include "engine/graph/graph_class_factory.h"

class CQCColorRange;
class CQCColorRanges;
class CQCData;
class CQCGroupsOfSubgroups;
class CQCSeries;
class CQCSeriesSet;
class CQCSubgroup;
class CQCSubgroups;
class CQCXAxis;
class CQCYAxis;

// The engine's own objects, made in the graph library (time_series_class_factory.cpp).
namespace QCTimeSeriesDefaults {
CQCLegend* createLegend();
CQCColorRange* createColorRange();
CQCColorRanges* createColorRanges();
CQCSeriesSet* createSeriesSet();
CQCXAxis* createXAxis();
CQCYAxis* createYAxis();
CQCGroupsOfSubgroups* createGroupsOfSubgroups();
} // namespace QCTimeSeriesDefaults

// The host's factory supplies the series, subgroups, subgroup and data set: the engine has none of
// its own (the first three answer null here, the data set has no default at all). As with the
// graph factory, every operation is defined in the class; the engine core reaches the colour-range
// operation only through CQCColorRangeFactory.
class CQCTimeSeriesClassFactory : public CQCGraphClassFactory, public CQCColorRangeFactory {
public:
    ~CQCTimeSeriesClassFactory() override = default;

    // The time-series legend.
    CQCLegend* createLegend() override { return QCTimeSeriesDefaults::createLegend(); }
    CQCColorRange* createColorRange() override { return QCTimeSeriesDefaults::createColorRange(); }
    virtual CQCColorRanges* createColorRanges() { return QCTimeSeriesDefaults::createColorRanges(); }
    virtual CQCSeriesSet* createSeriesSet() { return QCTimeSeriesDefaults::createSeriesSet(); }
    // A new series on which initialize has run.
    virtual CQCSeries* createSeries() { return nullptr; }
    // The time axis (CQCTimeSeriesXAxis) and the value axis (CQCTimeSeriesYAxis).
    virtual CQCXAxis* createXAxis() { return QCTimeSeriesDefaults::createXAxis(); }
    virtual CQCYAxis* createYAxis() { return QCTimeSeriesDefaults::createYAxis(); }
    virtual CQCSubgroups* createSubgroups() { return nullptr; }
    virtual CQCSubgroup* createSubgroup() { return nullptr; }
    // The data set of a series.
    virtual CQCData* createData() = 0;
    virtual CQCGroupsOfSubgroups* createGroupsOfSubgroups() {
        return QCTimeSeriesDefaults::createGroupsOfSubgroups();
    }
};
