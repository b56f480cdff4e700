/*
 * Presents a pen's samples to scripts as a collection, passing each call on to the engine data set
 * that CData inherits. Scripts count positions from 1 and the engine from 0, so Remove and Item
 * shift the index here. Add fills a new CDataPoint before the engine set receives it, and For Each
 * walks the same points through CEnumData and DataEnumTraits.
 */
#include "control/data.h"

#include "control/data_point.h"
#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CData, CAutomationObject)

CCmdTarget* DataEnumTraits::at(CData& data, LONG index) {
    // Takes the engine's zero-based index unshifted, unlike Item; a point that is not a CDataPoint
    // gives null.
    return dynamic_cast<CDataPoint*>(data.getPoint(index));
}

LONG CData::GetCount() {
    return getCount();
}

void CData::Remove(LONG index) {
    // With three points, Index 3 removes engine position 2, while 0 and 4 throw before removeAt is
    // reached.
    if (index < 1 || index > getCount() || !removeAt(index - 1)) QCThrowItemNotFound();
}

void CData::RemoveAll() {
    removeAll();
}

LPDISPATCH CData::Add(double value, DATE date, LONG identifier, LONG attributes) {
    // Held across addPoint, which publishes: a subscriber may remove the point meanwhile.
    CQCRefPtr<CDataPoint> point(new CDataPoint());
    point->SetValue(value);
    point->SetDate(date);
    point->SetIdentifier(identifier);
    point->SetAttributes(attributes);
    addPoint(point.get(), true);
    return point->GetIDispatch(TRUE);
}

LPDISPATCH CData::Item(LONG index) {
    auto* point = dynamic_cast<CDataPoint*>(getPoint(index - 1));
    if (!point) QCThrowItemNotFound();
    return point->GetIDispatch(TRUE);
}

LPUNKNOWN CData::GetNewEnum() {
    return CEnumData::Create(this);
}

// Item is the default member, so data(1) in a script means data.Item(1).
BEGIN_DISPATCH_MAP(CData, CAutomationObject)
DISP_PROPERTY_EX(CData, "Count", GetCount, SetNotSupported, VT_I4)
DISP_FUNCTION_NAMED(CData, "Remove", Remove, VT_EMPTY, VTS_I4, "Index")
DISP_FUNCTION(CData, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CData, "Add", Add, VT_DISPATCH, VTS_R8 VTS_DATE VTS_I4 VTS_I4,
                    "Value,Date,Identifier,Attributes")
DISP_FUNCTION_NAMED(CData, "Item", Item, VT_DISPATCH, VTS_I4, "Index")
DISP_PROPERTY_EX_ID(CData, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CData, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CData, CAutomationObject)
INTERFACE_PART(CData, IID_ITRENDData, Dispatch)
END_INTERFACE_MAP()

CData::CDataFactory CData::factory;

CData::CDataFactory::CDataFactory()
    : CAutomationObjectFactory(CLSID_VODIDData, RUNTIME_CLASS(CData), u"VODID.VODIDData") {}
