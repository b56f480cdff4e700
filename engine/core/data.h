// The ordered samples of one series, announcing every change to the series' subscribers.
#pragma once

#include "engine/core/cookie_holder.h"
#include "engine/core/data_point.h"
#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"

#include <vector>

// Each change is published under the data set's cookie, synchronously, when the points are already
// consistent: 1 point appended, 2 point removed at an index, 3 all removed (published before the
// points go), 4 a run removed. Subscribers may call back into the data set during a delivery.
class CQCData : public CQCModifiable, public CQCPersistable, public CQCRef, public CQCCookieHolder {
public:
    CQCData();
    // A deep copy (used by clone): modified flag copied, cookie 0, source point count 0; the cloned
    // points are added with a single publication after the last.
    CQCData(const CQCData& other);
    CQCData& operator=(const CQCData&) = delete;
    // Publishes kind 3 to the subscribers still registered, then releases the points.
    ~CQCData() override;

    virtual void commitChanges() = 0;
    virtual CQCData* clone() = 0;
    virtual bool checkState() = 0;
    // Stamps the point with this data set's cookie and appends it (the point must not be null);
    // kind 1 after the append when notify is set.
    virtual void addPoint(CQCDataPoint* point, bool notify);
    virtual void reserve(int count);
    // Kind 2 after the erasure; false for an index outside [0, count).
    virtual bool removeAt(int index);
    // Kind 3 first, then every point is released and the source point count becomes 0.
    virtual void removeAll();
    // Erases [start, start + count); at least one point must follow the run, so the set never empties
    // this way. Scales the source point count down in proportion; kind 4 when notify is set.
    virtual bool removeRange(int start, int count, bool notify);

    // Stores the cookie and re-stamps every point held.
    void setCookie(uint16_t cookie) override;

    // "Count" and the children "Point1", "Point2", ...; points come from the graph class factory.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    int getCount() const { return static_cast<int>(m_points.size()); }
    // No reference is added; null for an index outside [0, count).
    CQCDataPoint* getPoint(int index) const {
        return index >= 0 && index < getCount() ? m_points[static_cast<size_t>(index)].get() : nullptr;
    }
    int getSourcePointCount() const { return m_sourcePointCount; }
    void setSourcePointCount(int count) { m_sourcePointCount = count; }

protected:
    void publishChange(int kind);

private:
    void addPointImpl(CQCDataPoint* point, bool notify);
    void removeAllImpl();

    std::vector<CQCRefPtr<CQCDataPoint>> m_points;
    int m_sourcePointCount = 0;
};
