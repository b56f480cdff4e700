// The data set of a time-series chart.
#pragma once

#include "engine/core/data.h"

class CQCTimeSeriesData : public CQCData {
public:
    CQCTimeSeriesData() = default;
    CQCTimeSeriesData(const CQCTimeSeriesData& other) = default;
    ~CQCTimeSeriesData() override = default;

    // Clears the modified flag once the set holds points.
    void commitChanges() override {
        if (isModified() && getCount() > 0) clearModified();
    }
    // A deep copy of the points.
    CQCData* clone() override { return new CQCTimeSeriesData(*this); }
    bool checkState() override { return false; }
};
