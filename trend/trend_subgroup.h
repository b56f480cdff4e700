// The pen's subgroups: how its points become plotted subgroups, the plotted value range, the pen's
// statistics and the data tip of the subgroup under the mouse.
#pragma once

#include "engine/core/subgroup.h"
#include "engine/core/subgroups.h"
#include "platform/base/cstring.h"

#include <cstdint>

class CSeries;

// A subgroup with its value (the mean of its points). The engine subgroup's quality fields hold, for a
// quality-coloured subgroup, the line style ("quality text") and colour of its first quality-coloured
// point and, as the marked-point value, that point's quality code.
class CQCTRENDSubgroup : public CQCSubgroup {
public:
    explicit CQCTRENDSubgroup(int firstPoint = 1) : CQCSubgroup(firstPoint) {}

    double getValue() const { return m_value; }
    void setValue(double value) { m_value = value; }
    // 0 for a value of 0 or below.
    double getLnValue() const;
    double getLog10Value() const;

    LONG getFirstPointId() const { return m_firstPointId; }
    void setFirstPointId(LONG id) { m_firstPointId = id; }
    int getQualityLineStyle() const { return getQualityText(); }
    void setQualityLineStyle(int style) { setQualityText(style); }
    LONG getQualityCode() const { return getMarkedPointValue(); }
    void setQualityCode(LONG code) { setMarkedPointValue(code); }

private:
    double m_value = 0;
    LONG m_firstPointId = 0;
};

// Subgroups of a CSeries (the subgroups object of another series gives the tooltip "!!error!!").
class CQCTRENDSubgroups : public CQCSubgroups {
public:
    explicit CQCTRENDSubgroups(int subgroupSize = 1) : CQCSubgroups(subgroupSize) {}

    // Rebuilds from the data set when modified: SubgroupType 2 groups by quality code, any other type by
    // count (one subgroup per point, or a fixed group size while the pen compresses on the client).
    // Grouped by count with the group size unchanged, the subgroups whose points still begin the data
    // set in order (whole subgroups lost at its front, points gained or lost after them) are kept,
    // renumbered, and only the points after them are grouped: the same subgroups as a rebuild, without
    // making a million again for one new sample.
    void buildSubgroups() override;
    // The engine's rebuild, then the value range of the plotted part (PlotFrom and PlotTo brought
    // within the subgroups first).
    void recalcIfModified() override;
    // The pen's statistics over all good subgroups; unchanged when there is none.
    void doCalculations() override;
    // The data tip of the plotted, not missing subgroup whose marker rectangle holds the point.
    CString getToolTip(POINT point) override;

    // Changes with every rebuild: what was computed from the subgroups is current while it stays.
    uint64_t getGeneration() const { return m_generation; }

    CQCTRENDSubgroup* getTrendSubgroup(int index) const {
        return static_cast<CQCTRENDSubgroup*>(getSubgroup(index));
    }
    CSeries* getPen() const;

    // Points per subgroup when grouping by count: (duration count / plot width) + 1 while compressing
    // with a plot of some width, else 1; never below 1 (a zero or negative duration gives 1).
    static int groupSize(bool useClientCompression, int64_t durationCount, LONG plotWidth);
    // The value as plotted under a display type: 0 the value, 1 log10, 2 ln (logarithms 0 for values of
    // 0 or below), any other type 0.
    static double transform(double value, int displayType);

private:
    void buildByCode(CQCData* data);
    // The points per subgroup when grouping by count, from the pen's settings and plot.
    int countGroupSize() const;
    // Subgroups of g points each from the data set's point `first` on, appended.
    void appendByCount(CQCData* data, int g, int first);
    // Brings the subgroups grouped by count up to date in place; false (nothing kept) when the data
    // set does not begin with the points of a subgroup held.
    bool updateByCount(CQCData* data, int g);

    uint64_t m_generation = 0;
    // The group size of the last grouping by count; 0 after any other build.
    int m_countGroupSize = 0;
    // The plotted value range was computed for these.
    struct RangeKey {
        uint64_t generation = 0;
        int from = 0, to = 0, displayType = 0;
        bool operator==(const RangeKey&) const = default;
    };
    RangeKey m_rangeKey;
    bool m_rangeValid = false;
};
