// The ordered colour bands of a series and the split drawing of one line segment across them.
#pragma once

#include "engine/core/color_range.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "platform/base/geometry.h"

#include <vector>

class CDC;

class CQCColorRanges : public CQCPersistable, public CQCRef {
public:
    CQCColorRanges() = default;
    CQCColorRanges(const CQCColorRanges&) = delete;
    CQCColorRanges& operator=(const CQCColorRanges&) = delete;
    ~CQCColorRanges() override;

    // Appends the range (ignored when null) and sorts; no duplicate or overlap check.
    void add(CQCColorRange* range);
    int getCount() const { return static_cast<int>(m_ranges.size()); }
    // No reference is added; null for an index outside [0, count).
    CQCColorRange* getAt(int index) const {
        return index >= 0 && index < getCount() ? m_ranges[static_cast<size_t>(index)].get() : nullptr;
    }
    bool removeAt(int index);
    // Erases the first range equal to the argument.
    bool remove(const CQCColorRange* range);
    bool contains(const CQCColorRange* range) const;
    void removeAll();
    // Ascending by Min.
    void sort();

    // Draws the segment point1 (value1) -> point2 (value2). Pieces inside a band take the band's line
    // style, the rest seriesLine. scale is pixels per value unit and base the value at the plot's
    // bottom edge (valuesVertical) or left edge; plain draws one line in the pen already selected.
    void drawSegment(CDC* dc, double value1, double value2, POINT point1, POINT point2,
                     CQCLineInfo& seriesLine, double scale, double base, const RECT& plotRect,
                     bool valuesVertical, bool plain);

    // "Count" and the children "ColorRange1", ...; ranges come from the time-series class factory.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCColorRange>> m_ranges;
};
