// Settings of a value axis: the value range and the tick intervals.
#pragma once

#include "engine/graph/axis.h"

class CQCYAxis : public CQCAxis {
public:
    CQCYAxis() = default;
    ~CQCYAxis() override = default;

    double getMajorInterval() const { return m_majorInterval; }
    void setMajorInterval(double value) { m_majorInterval = value; }
    double getMinorInterval() const { return m_minorInterval; }
    void setMinorInterval(double value) { m_minorInterval = value; }
    double getMinValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double getMaxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    // The value that maps to the low edge; the owners set it to the low end of the range.
    double getOrigin() const { return m_origin; }
    void setOrigin(double value) { m_origin = value; }
    bool getAutoInterval() const { return m_autoInterval; }
    void setAutoInterval(bool value) { m_autoInterval = value; }

    // Room used by the labels of the last vertical drawing; getExtent reserves at least as much.
    LONG getWidestLabel() const { return m_widestLabel; }
    LONG getTallestLabel() const { return m_tallestLabel; }

    // Major interval = range / (MajorTickMarks - 1, at least 1); minor = major / (MinorTickMarks + 1).
    void calcIntervals();

    // The common keys, then "AutoInterval", "MajorInterval", "MinorInterval", "MaxValue", "MinValue".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

protected:
    void setWidestLabel(LONG value) { m_widestLabel = value; }
    void setTallestLabel(LONG value) { m_tallestLabel = value; }

private:
    double m_majorInterval = 1.0;
    double m_minorInterval = 0.5;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_origin = 0.0;
    bool m_autoInterval = false;
    LONG m_widestLabel = 0;
    LONG m_tallestLabel = 0;
};
