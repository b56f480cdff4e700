// The trend graph's pens as a script and the control see them: the engine series set and its
// automation face ITRENDPenSet in one object. Pens are keyed by their display name (the name in the
// current language), compared without regard to case.
#pragma once

#include "control/automation_collection.h"
#include "engine/graph/series_set.h"

class CSeries;

// Count 0 after construction; made by the trend class factory.
class CSeriesSet : public CAutomationWrapper<CQCSeriesSet> {
    DECLARE_DYNCREATE(CSeriesSet)

public:
    CSeriesSet() = default;

    // ---- ITRENDPenSet
    LONG GetCount();
    // By pen object (the first pen of that object's display name), display name or 1-based position;
    // 20003 when none.
    void Remove(const VARIANT* index);
    void RemoveAll();
    // A new pen with this name and colour: 20000 when a pen shows that name already. The pen takes the
    // duration of the first pen, or the graph's default for new pens, and is not attached to a source.
    LPDISPATCH Add(LPCTSTR name, LONG color);
    // A pen object is itself; else by display name or 1-based position; 20003 when none.
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    // ---- set-wide operations of the control, pen by pen in set order
    // Empties every pen's data set.
    void ClearAllData();
    // Lets every pen go of its trend item.
    void DetachAll();
    // Passes the update period (ms) to every pen's trend item.
    void SetUpdateRateAll(int period);
    // Attaches every pen (each marked modified, so each attaches again), then, only once all are
    // attached, starts every pen's real-time updates at the period.
    void AttachAllAndStart(LONG period);
    // Turns every pen's real-time off and stops its item, keeping the item and its advise.
    void StopAll();
    // Re-derives every pen's multi-language identifier and its axes' label ids (a language change).
    void RefreshPenIds();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDPenSet".
    class CSeriesSetFactory : public CAutomationObjectFactory {
    public:
        CSeriesSetFactory();
    };
    static CSeriesSetFactory factory;

private:
    LONG FindPosition(const VARIANT* index);
};

// For Each over the pens in set order.
struct SeriesEnumTraits {
    using Collection = CSeriesSet;
    static LONG count(CSeriesSet& set) { return set.getCount(); }
    static CCmdTarget* at(CSeriesSet& set, LONG index);
};
class CEnumSeries : public CQCCollectionEnum<CEnumSeries, SeriesEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
