// A pen's data set as a script sees it: the engine data set and its automation face ITRENDData in one
// object, a collection of CDataPoint addressed by 1-based positions (no key).
#pragma once

#include "control/automation_collection.h"
#include "engine/core/time_series_data.h"

// Count 0 after construction; made by the trend class factory and by cloning (a clone is a CData whose
// points are clones of the points, CDataPoint for CDataPoint).
class CData : public CAutomationWrapper<CQCTimeSeriesData> {
    DECLARE_DYNCREATE(CData)

public:
    CData() = default;
    CData(const CData& other) : CAutomationWrapper(static_cast<const CQCTimeSeriesData&>(other)) {}
    CData& operator=(const CData&) = delete;

    CQCData* clone() override { return new CData(*this); }

    // ---- ITRENDData
    LONG GetCount();
    // The point at that position (engine removeAt, which publishes point removed); 20003 when none.
    void Remove(LONG index);
    // Engine removeAll: publishes all removed, also when the set is empty.
    void RemoveAll();
    // A new point with Value, Date, Identifier and Attributes put in this order, appended with
    // notification (point added).
    LPDISPATCH Add(double value, DATE date, LONG identifier, LONG attributes);
    // The point at that position when it is a CDataPoint; 20003 otherwise.
    LPDISPATCH Item(LONG index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDData".
    class CDataFactory : public CAutomationObjectFactory {
    public:
        CDataFactory();
    };
    static CDataFactory factory;
};

// For Each over the points in order.
struct DataEnumTraits {
    using Collection = CData;
    static LONG count(CData& data) { return data.getCount(); }
    static CCmdTarget* at(CData& data, LONG index);
};
class CEnumData : public CQCCollectionEnum<CEnumData, DataEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
