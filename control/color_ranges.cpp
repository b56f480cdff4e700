/*
 * Gives scripts a collection over the engine's sorted bands. Item and Remove both resolve their
 * index through one lookup and raise the same error when it finds nothing, while Add builds a
 * complete band before offering it to the engine. Bands handed out carry a reference for the
 * caller.
 */
#include "control/color_ranges.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CColorRanges, CAutomationObject)

LONG CColorRanges::GetCount() {
    return getCount();
}

LONG CColorRanges::positionOf(const VARIANT* index) {
    const QCCollectionIndex which = QCReadCollectionIndex(index, false);
    // Read as a number only, so a band's key is never asked for.
    return QCFindPosition<CColorRange>(
        which, getCount(), [&](LONG i) { return getAt(i); }, [](CColorRange&) { return CString(); });
}

void CColorRanges::Remove(const VARIANT* index) {
    const LONG position = positionOf(index);
    // Position -1 ends the test before removeAt is called; index 1 names position 0.
    if (position < 0 || !removeAt(position)) QCThrowItemNotFound();
}

void CColorRanges::RemoveAll() {
    removeAll();
}

LPDISPATCH CColorRanges::Add(double min, double max, LONG color) {
    // The held reference is the only one until the band is sorted in; leaving by the error destroys it.
    CQCRefPtr<CColorRange> range(new CColorRange());
    range->SetMin(min);
    range->SetMax(max);
    range->SetColor(color);
    // The test needs Max and colour already set. With a band 0 to 10 in colour 255 held, adding 5
    // to 10 in 255 is refused, because Min is not compared.
    if (contains(range.get())) QCThrowNonUniqueKey();
    add(range.get());
    // The caller's reference is taken before the local one goes on return.
    return range->GetIDispatch(TRUE);
}

LPDISPATCH CColorRanges::Item(const VARIANT* index) {
    const LONG position = positionOf(index);
    // A band that is not a CColorRange also counts as not found.
    CColorRange* range = position < 0 ? nullptr : QCWrapperFromEngine<CColorRange>(getAt(position));
    if (!range) QCThrowItemNotFound();
    return range->GetIDispatch(TRUE);
}

LPUNKNOWN CColorRanges::GetNewEnum() {
    return CEnumColorRanges::Create(this);
}

BEGIN_DISPATCH_MAP(CColorRanges, CAutomationObject)
DISP_PROPERTY_EX(CColorRanges, "Count", GetCount, SetNotSupported, VT_I4)
DISP_FUNCTION_NAMED(CColorRanges, "Remove", Remove, VT_EMPTY, VTS_VARIANT, "Index")
DISP_FUNCTION(CColorRanges, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CColorRanges, "Add", Add, VT_DISPATCH, VTS_R8 VTS_R8 VTS_I4, "Min,Max,Color")
DISP_FUNCTION_NAMED(CColorRanges, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CColorRanges, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CColorRanges, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CColorRanges, CAutomationObject)
INTERFACE_PART(CColorRanges, IID_ITRENDColorRanges, Dispatch)
END_INTERFACE_MAP()

CColorRanges::CColorRangesFactory CColorRanges::factory;

CColorRanges::CColorRangesFactory::CColorRangesFactory()
    : CAutomationObjectFactory(CLSID_VODIDColorRanges, RUNTIME_CLASS(CColorRanges),
                               u"VODID.VODIDColorRanges") {}
