// A band of values (Min, Max] drawn with a line style of its own.
#pragma once

#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"

class CQCColorRange : public CQCPersistable, public CQCRef {
public:
    CQCColorRange() = default;
    // The bounds and a default line info in the colour.
    CQCColorRange(double minimum, double maximum, const CQCColor& color);
    CQCColorRange(const CQCColorRange& other);
    CQCColorRange& operator=(const CQCColorRange& other);
    ~CQCColorRange() override = default;

    double getMin() const { return m_min; }
    void setMin(double value) { m_min = value; }
    double getMax() const { return m_max; }
    void setMax(double value) { m_max = value; }
    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    const CQCLineInfo& getLineInfo() const { return m_lineInfo; }

    // Min < value <= Max; NaN is never inside.
    bool contains(double value) const { return !(m_max < value) && m_min < value; }
    // Equal Max and equal line style; Min takes no part.
    bool operator==(const CQCColorRange& other) const {
        return m_max == other.m_max && !(m_lineInfo != other.m_lineInfo);
    }
    // The sort key: Min.
    bool operator<(const CQCColorRange& other) const { return m_min < other.m_min; }

    // "Min", "Max" (doubles) and the child "LineInfo".
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    double m_min = 0;
    double m_max = 0;
    CQCLineInfo m_lineInfo;
};
