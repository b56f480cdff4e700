// A pen's colour bands as scripts reach them (ITRENDColorRanges) and their For Each enumerator. Bands have
// no key: Item and Remove take a 1-based position in the sorted order only.
#pragma once

#include "control/automation_collection.h"
#include "control/color_range.h"
#include "engine/core/color_ranges.h"

// Made by the trend class factory for every pen, with count 0. Kept sorted by Min.
class CColorRanges : public CAutomationWrapper<CQCColorRanges> {
    DECLARE_DYNCREATE(CColorRanges)

public:
    CColorRanges() = default;

    LONG GetCount();
    // Any index is converted to a number; no band there raises 20003.
    void Remove(const VARIANT* index);
    void RemoveAll();
    // A new band of these bounds and colour (translated), sorted in. One equal to a band already held
    // (same Max and line) is not kept: 20000 "Non-Unique Key".
    LPDISPATCH Add(double min, double max, LONG color);
    LPDISPATCH Item(const VARIANT* index);
    LPUNKNOWN GetNewEnum();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // Registers "VODID.VODIDColorRanges".
    class CColorRangesFactory : public CAutomationObjectFactory {
    public:
        CColorRangesFactory();
    };
    static CColorRangesFactory factory;

private:
    // The 0-based position an index names, -1 for none.
    LONG positionOf(const VARIANT* index);
};

struct ColorRangesEnumTraits {
    using Collection = CColorRanges;
    static LONG count(CColorRanges& ranges) { return ranges.getCount(); }
    static CCmdTarget* at(CColorRanges& ranges, LONG index) {
        return QCWrapperFromEngine<CColorRange>(ranges.getAt(index));
    }
};
class CEnumColorRanges : public CQCCollectionEnum<CEnumColorRanges, ColorRangesEnumTraits> {
public:
    using CQCCollectionEnum::CQCCollectionEnum;
};
