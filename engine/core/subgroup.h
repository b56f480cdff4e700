// One statistical subgroup: the points plotted as one value, their flags and the marker box.
#pragma once

#include "engine/core/data_point.h"
#include "engine/core/date_time.h"
#include "engine/core/ref.h"
#include "platform/base/geometry.h"

#include <vector>

// Built by the host's subgroup collection from the points of a data set. The flags summarise the
// points: missing (a point marked missing), no calculation (a point excluded from calculation),
// quality marked (a point with a quality colour, whose colour and text reference are kept).
class CQCSubgroup : public CQCRef {
public:
    explicit CQCSubgroup(int creationValue = 1) : m_creationValue(creationValue) {}
    CQCSubgroup(const CQCSubgroup&) = delete;
    CQCSubgroup& operator=(const CQCSubgroup&) = delete;
    ~CQCSubgroup() override;

    // Appends a reference (a null point is ignored).
    void addPoint(CQCDataPoint* point);
    // No reference is added; null outside [0, count).
    CQCDataPoint* getPoint(int index) const {
        if (m_hasPointList)
            return index >= 0 && index < getPointCount() ? (*m_pointList)[static_cast<size_t>(index)].get()
                                                         : nullptr;
        return index == 0 ? m_point : nullptr;
    }
    int getPointCount() const {
        return m_hasPointList ? static_cast<int>(m_pointList->size()) : (m_point ? 1 : 0);
    }

    const CRect& getRect() const { return m_rect; }
    void setRect(const RECT& rect) { m_rect = rect; }
    const CPoint& getPosition() const { return m_position; }
    void setPosition(const POINT& position) { m_position = position; }

    bool isMissing() const { return m_missing; }
    void setMissing(bool missing) { m_missing = missing; }
    bool isNoCalculation() const { return m_noCalculation; }
    void setNoCalculation(bool noCalculation) { m_noCalculation = noCalculation; }
    bool isQualityMarked() const { return m_qualityMarked; }
    void setQualityMarked(bool marked) { m_qualityMarked = marked; }
    // Neither missing nor excluded from calculation.
    bool isGood() const { return !m_noCalculation && !m_missing; }

    CQCDateTime& getTime() { return m_time; }
    const CQCDateTime& getTime() const { return m_time; }
    void setTime(const CQCDateTime& time) { m_time = time; }
    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }

    int getCreationValue() const { return m_creationValue; }
    COLORREF getQualityColor() const { return m_qualityColor; }
    void setQualityColor(COLORREF color) { m_qualityColor = color; }
    int getQualityText() const { return m_qualityText; }
    void setQualityText(int textReference) { m_qualityText = textReference; }
    int getMarkedPointValue() const { return m_markedPointValue; }
    void setMarkedPointValue(int value) { m_markedPointValue = value; }
    int getGroupKey() const { return m_groupKey; }
    void setGroupKey(int key) { m_groupKey = key; }

private:
    // One subgroup is held per plotted sample, so the layout is kept tight: the flags are bits (in the
    // base's tail padding), and the usual single point is held inline, without an allocation.
    bool m_missing : 1 = false;
    bool m_noCalculation : 1 = false;
    bool m_qualityMarked : 1 = false;
    bool m_hasPointList : 1 = false; // which member of the union below is live
    CPoint m_position{0, 0};
    CRect m_rect{0, 0, 0, 0};
    CQCDateTime m_time;
    int m_id = 0;
    int m_creationValue;
    COLORREF m_qualityColor = 0;
    int m_qualityText = -1;
    int m_markedPointValue = 0;
    int m_groupKey = 0;
    union {
        // Up to one point: one reference held on it, or null.
        CQCDataPoint* m_point = nullptr;
        // From the second point on: every point, in order (owned).
        std::vector<CQCRefPtr<CQCDataPoint>>* m_pointList;
    };
};
