// The drawn time axis: tick labels of sample numbers (index mode) or of date-times (time mode).
#pragma once

#include "engine/graph/date_format.h"
#include "engine/graph/x_axis.h"

#include <vector>

// Starts at the bottom. The labels are spread evenly along the axis by their place in the list.
class CQCTimeSeriesXAxis : public CQCXAxis {
public:
    enum { DisplayIndex = 0, DisplayTime = 1 };

    CQCTimeSeriesXAxis();
    ~CQCTimeSeriesXAxis() override = default;

    int getDisplayType() const { return m_displayType; }
    void setDisplayType(int value) { m_displayType = value; }
    CQCDateFormat& getDateFormat() { return m_dateFormat; }
    // The area of the graph's layout: tick labels end at its right edge at the latest.
    void setLabelFrame(const RECT& frame) { m_labelFrame = frame; }
    const CRect& getLabelFrame() const { return m_labelFrame; }

    // One entry per tick in ascending order; an empty text is a minor tick.
    void buildTickLabels(std::vector<CString>& labels);
    // The size of a typical tick label in the selected font.
    CSize getLabelSize(int displayType, CDC* dc);

    void draw(CDC* dc) override;
    CSize getExtent(CDC* dc) override;
    // The pixel position of point number n, counted from 1 at the left edge.
    double pixelToValue(LONG n) override;
    LONG valueToPixel(double value) override;
    void drawHorizontal(CDC* dc) override;
    void drawVertical(CDC* dc) override;

    // The keys of CQCXAxis, then "DisplayType" and the child node "DateFormat".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    void buildIndexLabels(std::vector<CString>& labels);
    void buildTimeLabels(std::vector<CString>& labels);

    int m_displayType = DisplayIndex;
    CQCDateFormat m_dateFormat;
    CRect m_labelFrame{0, 0, 0, 0};
};
