/*
 * Serves two callers over one engine series set: scripts, which add, find, remove and enumerate
 * pens, and the control, which runs an operation over the whole set. Script lookups accept a pen
 * object, a name or a position and throw when nothing matches. The set-wide operations visit the
 * pens in order; those that need CSeries methods go through forEachPen, the others use the engine
 * pens directly.
 */
#include "control/series_set.h"

#include "control/vodid_ids.h"
#include "engine/core/data.h"
#include "engine/graph/time_series_graph.h"
#include "trend/series.h"

IMPLEMENT_DYNCREATE(CSeriesSet, CAutomationObject)

namespace {

CString keyOf(CSeries& pen) {
    return pen.getName(false);
}

} // namespace

CCmdTarget* SeriesEnumTraits::at(CSeriesSet& set, LONG index) {
    return dynamic_cast<CSeries*>(set.getAt(index));
}

LONG CSeriesSet::GetCount() {
    return getCount();
}

LONG CSeriesSet::FindPosition(const VARIANT* index) {
    // Yields a zero-based position for removeAt, or a negative value when no pen matches.
    return QCFindPosition<CSeries>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
}

void CSeriesSet::Remove(const VARIANT* index) {
    const LONG position = FindPosition(index);
    // The negative test comes first, so removeAt never sees a failed lookup; a refusal by removeAt
    // raises the same error.
    if (position < 0 || !removeAt(position)) QCThrowItemNotFound();
}

void CSeriesSet::RemoveAll() {
    removeAll();
}

LPDISPATCH CSeriesSet::Add(LPCTSTR name, LONG color) {
    // A null name counts as an empty one and goes through the same duplicate check.
    const CString key(name ? name : u"");
    if (find(key)) QCThrowNonUniqueKey();
    CQCRefPtr<CSeries> pen(new CSeries());
    pen->initialize();
    pen->SetName(key);
    pen->SetColor(color);
    // The duration must be chosen before the pen is added. In an empty set getAt(0) is null and
    // the graph's default applies; were the pen already in, it would be found as the first and
    // copy its own duration. With neither a first pen nor a time series graph, it keeps the
    // duration it has.
    if (CQCSeries* first = getAt(0))
        pen->getDuration() = first->getDuration();
    else if (auto* graph = dynamic_cast<CQCTimeSeriesGraph*>(getGraph()))
        pen->getDuration() = graph->getDefaultDuration();
    add(pen.get());
    return pen->GetIDispatch(TRUE);
}

LPDISPATCH CSeriesSet::Item(const VARIANT* index) {
    CSeries* pen = QCItemOf<CSeries>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
    if (!pen) QCThrowItemNotFound();
    return pen->GetIDispatch(TRUE);
}

LPUNKNOWN CSeriesSet::GetNewEnum() {
    return CEnumSeries::Create(this);
}

void CSeriesSet::ClearAllData() {
    // Only the samples go; the pens stay in the set, and a pen without a data set is skipped.
    for (int i = 0; i < getCount(); ++i)
        if (CQCSeries* pen = getAt(i))
            if (CQCData* data = pen->getData()) data->removeAll();
}

// Every pen of the set is a CSeries (the trend class factory makes no other); fn runs for each in order.
template <class Fn> static void forEachPen(CSeriesSet& set, Fn&& fn) {
    // The count is read again on each pass, and an entry that is not a CSeries is passed over.
    for (int i = 0; i < set.getCount(); ++i)
        if (auto* pen = dynamic_cast<CSeries*>(set.getAt(i))) fn(*pen);
}

void CSeriesSet::DetachAll() {
    forEachPen(*this, [](CSeries& pen) { pen.DetachFromDataSource(); });
}

void CSeriesSet::SetUpdateRateAll(int period) {
    forEachPen(*this, [period](CSeries& pen) { pen.SetUpdateRate(period); });
}

void CSeriesSet::AttachAllAndStart(LONG period) {
    // Two separate passes: with pens A and B the order is attach A, attach B, start A, start B.
    forEachPen(*this, [](CSeries& pen) {
        pen.setModified();
        pen.AttachToDataSource();
    });
    forEachPen(*this, [period](CSeries& pen) { pen.StartRealtime(period, true); });
}

void CSeriesSet::StopAll() {
    forEachPen(*this, [](CSeries& pen) {
        // Real-time is switched off before the pen lets go of its source. DetachAll differs: it
        // calls the plain DetachFromDataSource and leaves the real-time flag to the pen.
        pen.setRealtime(false);
        pen.DetachFromDataSourceEx(true);
    });
}

// Needs only engine methods, so it works on CQCSeries without a cast.
void CSeriesSet::RefreshPenIds() {
    for (int i = 0; i < getCount(); ++i) {
        if (CQCSeries* pen = getAt(i)) {
            pen->assignId();
            pen->updateAxisLabelIds();
        }
    }
}

// DISPID_NEWENUM is the id that For Each asks for. Count and _NewEnum refuse a put.
BEGIN_DISPATCH_MAP(CSeriesSet, CAutomationObject)
DISP_PROPERTY_EX(CSeriesSet, "Count", GetCount, SetNotSupported, VT_I4)
DISP_FUNCTION_NAMED(CSeriesSet, "Remove", Remove, VT_EMPTY, VTS_VARIANT, "Index")
DISP_FUNCTION(CSeriesSet, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CSeriesSet, "Add", Add, VT_DISPATCH, VTS_BSTR VTS_I4, "Name,Color")
DISP_FUNCTION_NAMED(CSeriesSet, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CSeriesSet, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CSeriesSet, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CSeriesSet, CAutomationObject)
INTERFACE_PART(CSeriesSet, IID_ITRENDPenSet, Dispatch)
END_INTERFACE_MAP()

CSeriesSet::CSeriesSetFactory CSeriesSet::factory;

CSeriesSet::CSeriesSetFactory::CSeriesSetFactory()
    : CAutomationObjectFactory(CLSID_VODIDPenSet, RUNTIME_CLASS(CSeriesSet), u"VODID.VODIDPenSet") {}
