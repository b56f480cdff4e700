// The drawn value axis of a time-series graph and of each series.
#pragma once

#include "engine/graph/y_axis.h"

// Starts on the left. Before drawing, the owner sets the bounds, MinValue and MaxValue, the origin
// (the low end of the range) and the scale in pixels per value unit, then calls calcIntervals.
class CQCTimeSeriesYAxis : public CQCYAxis {
public:
    CQCTimeSeriesYAxis();
    ~CQCTimeSeriesYAxis() override = default;

    void draw(CDC* dc) override;
    // Vertical: (width for the labels and the title, 0); horizontal: (0, height).
    CSize getExtent(CDC* dc) override;
    double pixelToValue(LONG pixel) override;
    LONG valueToPixel(double value) override;
    void drawHorizontal(CDC* dc) override;
    void drawVertical(CDC* dc) override;

    // The tick label of a value: DecimalPlaces decimals, trailing zeros kept only when asked.
    CString tickLabel(double value) const;

private:
    // The intervals the drawing uses: the stored ones, or range / 5 and range / 10 with AutoInterval.
    void drawIntervals(double& major, double& minor) const;
};
