// The ordered series of one time-series graph: found by display name, drawn in order, persisted as
// "Count", "Font" and "Series1", "Series2", ...
#pragma once

#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/font.h"
#include "engine/graph/series.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

#include <vector>

class CDC;
class CQCTimeSeriesGraphServices;

class CQCSeriesSet : public CQCPersistable, public CQCRef {
public:
    CQCSeriesSet() = default;
    CQCSeriesSet(const CQCSeriesSet&) = delete;
    CQCSeriesSet& operator=(const CQCSeriesSet&) = delete;
    ~CQCSeriesSet() override;

    void setGraph(CQCTimeSeriesGraphServices* graph) { m_graph = graph; }
    CQCTimeSeriesGraphServices* getGraph() const { return m_graph; }

    int getCount() const { return static_cast<int>(m_series.size()); }
    // No reference is added; null outside [0, count).
    CQCSeries* getAt(int index) const {
        return index >= 0 && index < getCount() ? m_series[static_cast<size_t>(index)].get() : nullptr;
    }
    // The first series whose display name equals the name, ignoring case.
    CQCSeries* find(const CString& name) const;
    bool contains(const CString& name) const { return find(name) != nullptr; }
    // Gives the (initialised) series the set's graph, font and the graph's multi-language table, then
    // appends a reference. No duplicate check.
    void add(CQCSeries* series);
    // Releases the first series with that display name; false when there is none.
    bool remove(const CString& name);
    // Releases the series at [0, count); false outside.
    bool removeAt(int index);
    // A series that leaves the set leaves the graph too (CQCSeries::leaveGraph): one a script still holds
    // must not reach the graph after it is gone.
    void removeAll();
    // -1 when no series is visible.
    int getFirstVisibleIndex() const;

    CQCFont& getFont() { return m_font; }
    // Copies the font, then gives it to the axes of every series.
    void setFont(const CFont& font);

    // preDraw, draw, postDraw of every visible series in order.
    void renderSet(CDC* dc);
    // The axes of every visible series in order.
    void renderAxes(CDC* dc);
    // The visible series' tooltip texts at the point, joined by "\n\t"; empty when there are none.
    CString getDataTipText(POINT point) const;

    // Empties the set; reads nothing more without "Count" or without a time-series class factory;
    // makes each "SeriesN" through the factory, adds it, then lets it read itself. Stops quietly at
    // the first missing child or failed creation.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCSeries>> m_series;
    CQCTimeSeriesGraphServices* m_graph = nullptr;
    CQCFont m_font;
};
