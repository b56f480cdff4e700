// The statistical subgroups of a series: grouping rules, marker boxes, value extents, persistence
// and the rebuild protocol. The host's class factory supplies the subclass that groups the points
// (buildSubgroups) and computes the statistics (doCalculations).
#pragma once

#include "engine/core/data.h"
#include "engine/core/modifiable.h"
#include "engine/core/ref.h"
#include "engine/core/subgroup.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

#include <vector>

class CQCPropertyNode;
class CQCSeries;

// What a subgroup collection reads and sets on its series: the plot window and the all-points
// switch. The series (graph library) implements it, so the engine core reaches its series without
// linking the graph library.
class CQCSubgroupsOwner {
public:
    virtual CQCSeries* getOwningSeries() = 0;
    virtual int getPlotFrom() const = 0;
    virtual int getPlotTo() const = 0;
    virtual void setUseAllPoints(bool useAllPoints) = 0;

protected:
    ~CQCSubgroupsOwner() = default;
};

// Owned by its series through a plain pointer; the data set is shared with the series.
//
// Contract for a subclass: buildSubgroups rebuilds the collection from the data set (removeAll,
// then addSubgroup) and clears the modified flag; an override of recalcIfModified calls the base
// first and then sets the minimum and maximum to those of the subgroups in the plotted window
// (0 and 0 when there are none); getToolTip answers empty text when no subgroup is under the point.
class CQCSubgroups : public CQCModifiable {
public:
    explicit CQCSubgroups(int subgroupSize);
    CQCSubgroups(const CQCSubgroups&) = delete;
    CQCSubgroups& operator=(const CQCSubgroups&) = delete;
    // removeAll, then the data set is released.
    ~CQCSubgroups() override;

    // "SubgroupType", "SubgroupSize" (both narrowed to 16 bits), "BoundingHeight", "BoundingWidth"
    // and the child "DataPoints" into the data set. A stored size that the type does not allow is
    // skipped (the current size stays) so that the rest of the node is still read.
    virtual void readProperties(CQCPropertyNode* node);
    // The four pairs, then the child "DataPoints" (empty without a data set).
    virtual void writeProperties(CQCPropertyNode* node);
    virtual void buildSubgroups() = 0;
    // The subgroup at index gets the rectangle (an index outside the collection is ignored).
    virtual void setSubgroupRect(int index, const RECT& rect);
    // Centres a BoundingWidth x BoundingHeight box on the point for the subgroup at index.
    virtual void placeMarker(int index, POINT point);
    // "Base ToolTip" when a subgroup of the series' plot window has the point inside its rectangle.
    virtual CString getToolTip(POINT point);
    // recalc (false) when the modified flag is set.
    virtual void recalcIfModified();
    virtual void doCalculations() {}
    virtual void afterRecalc() {}

    int getSubgroupSize() const { return m_subgroupSize; }
    // Throws CQCInvalidPropertyValueException (20002) for size <= 0, and for size > 1 while the type
    // is 0, before anything changes. A new size is stored, rebuilt with calculations and makes the
    // series use all points.
    void setSubgroupSize(int size);
    int getSubgroupType() const { return m_subgroupType; }
    // Any type is taken; type 0 forces size 1. Rebuilds with calculations.
    void setSubgroupType(int type);

    int getBoundingHeight() const { return m_boundingHeight; }
    void setBoundingHeight(int height) { m_boundingHeight = height; }
    int getBoundingWidth() const { return m_boundingWidth; }
    void setBoundingWidth(int width) { m_boundingWidth = width; }

    double getMaxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    double getMinValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }

    CQCSeries* getSeries() const { return m_series ? m_series->getOwningSeries() : nullptr; }
    // A series passes itself.
    void setSeries(CQCSubgroupsOwner* series) { m_series = series; }
    CQCData* getData() const { return m_data.get(); }
    void setData(CQCData* data) { m_data = data; }

    int getCount() const { return static_cast<int>(m_subgroups.size()); }
    // No reference is added; null outside [0, count).
    CQCSubgroup* getSubgroup(int index) const {
        return index >= 0 && index < getCount() ? m_subgroups[static_cast<size_t>(index)].get() : nullptr;
    }
    // Appends a reference (a null subgroup is ignored).
    void addSubgroup(CQCSubgroup* subgroup) {
        if (subgroup) m_subgroups.emplace_back(subgroup);
    }
    // Releases every subgroup; never lets an exception out.
    void removeAll();
    // Sets the modified flag, rebuilds, computes the statistics when asked, then afterRecalc.
    void recalc(bool doCalculations);
    // The first index >= start whose subgroup is not missing (or is good); -1 when none.
    int findNextNotMissing(int start) const;
    int findNextGood(int start) const;

protected:
    // Releases and erases `count` subgroups from index `first` on (clamped to the collection); the
    // later ones move up. For a subclass that updates its collection instead of rebuilding it.
    void removeSubgroups(int first, int count);

private:
    int m_subgroupSize;
    std::vector<CQCRefPtr<CQCSubgroup>> m_subgroups;
    CQCSubgroupsOwner* m_series = nullptr;
    int m_boundingHeight = 10;
    int m_boundingWidth = 10;
    double m_maxValue = 0.0;
    double m_minValue = 0.0;
    int m_subgroupType = 0;
    CQCRefPtr<CQCData> m_data;
};
