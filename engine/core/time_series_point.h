// A sample of a time-series data set: a data point with its quality.
#pragma once

#include "engine/core/data_point.h"

class CQCTimeSeriesPoint : public CQCDataPoint {
public:
    enum Attribute {
        NoAttributes = 0,
        NotInCalculations = 1,
        Missing = 2,
        QualityColored = 4, // coloured by a matching quality-set entry
    };

    CQCTimeSeriesPoint() = default;
    // Copies Code and Attributes besides the base fields; the quality colour and text are not copied.
    CQCTimeSeriesPoint(const CQCTimeSeriesPoint& other);
    ~CQCTimeSeriesPoint() override = default;

    // The base keys, then "Code" and "Attributes".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;
    CQCDataPoint* clone() override;

    LONG getCode() const { return m_code; }
    void setCode(LONG code) { m_code = code; }
    LONG getAttributes() const { return m_attributes; }
    void setAttributes(LONG attributes) { m_attributes = attributes; }
    // Stored for the pen; neither persisted nor cloned.
    int getQualityColor() const { return m_qualityColor; }
    void setQualityColor(int color) { m_qualityColor = color; }
    int getQualityText() const { return m_qualityText; }
    void setQualityText(int text) { m_qualityText = text; }

private:
    LONG m_code = 0;
    LONG m_attributes = 0;
    int m_qualityColor = 0;
    int m_qualityText = -1;
};
