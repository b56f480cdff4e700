/*
 * Lets scripts count, add, find, remove and enumerate the chart's footnotes, and set their common
 * colour. Remove and Item read the script's index the same way and use keyOf to match names;
 * Remove needs the resulting position, Item the object itself. Failed lookups and duplicate names
 * end in a thrown automation error, not in a null result.
 */
#include "control/footnotes.h"

#include "control/vodid_ids.h"
#include "platform/ui/color_translate.h"

IMPLEMENT_DYNCREATE(CFootnotes, CAutomationObject)

namespace {
// The key used by both lookups; it must be the same name that Add tests for duplicates.
CString keyOf(CFootnote& note) {
    return note.getName();
}
} // namespace

CFootnotes::~CFootnotes() {
    // Empties the collection while the CFootnotes part of the object still exists, before the base
    // destructors run.
    removeAll();
}

LONG CFootnotes::GetCount() {
    return getCount();
}

LONG CFootnotes::GetColor() {
    return static_cast<LONG>(getColor());
}

void CFootnotes::SetColor(LONG value) {
    COLORREF color = 0;
    // A value that does not translate still changes the colour: it is stored as black.
    if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(value), nullptr, &color))) color = 0;
    setColor(color);
}

void CFootnotes::Remove(const VARIANT* index) {
    // The result is a zero-based engine position, fit for getAt and removeAt as it stands; a
    // negative one means no match.
    const LONG position = QCFindPosition<CFootnote>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
    if (position < 0) QCThrowItemNotFound();
    removeAt(position);
}

void CFootnotes::RemoveAll() {
    removeAll();
}

LPDISPATCH CFootnotes::Add(LPCTSTR name, short position, LPCTSTR text) {
    const CString key(name);
    // Tested before anything is created, so a duplicate name leaves the collection as it was.
    if (contains(key)) QCThrowNonUniqueKey();
    CQCRefPtr<CFootnote> note(new CFootnote());
    note->setName(key);
    note->SetPosition(position);
    note->setText(CString(text));
    add(note);
    // TRUE adds a reference for the caller, which outlasts the one that note drops on return.
    return note->GetIDispatch(TRUE);
}

LPDISPATCH CFootnotes::Item(const VARIANT* index) {
    CFootnote* note = QCItemOf<CFootnote>(
        QCReadCollectionIndex(index, true), getCount(), [this](LONG i) { return getAt(i); }, keyOf);
    if (!note) QCThrowItemNotFound();
    return note->GetIDispatch(TRUE);
}

LPUNKNOWN CFootnotes::GetNewEnum() {
    return CEnumFootnotes::Create(this);
}

BEGIN_DISPATCH_MAP(CFootnotes, CAutomationObject)
DISP_PROPERTY_EX(CFootnotes, "Count", GetCount, SetNotSupported, VT_I4)
DISP_PROPERTY_EX(CFootnotes, "Color", GetColor, SetColor, VT_I4)
DISP_FUNCTION_NAMED(CFootnotes, "Remove", Remove, VT_EMPTY, VTS_VARIANT, "Index")
DISP_FUNCTION(CFootnotes, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CFootnotes, "Add", Add, VT_DISPATCH, VTS_BSTR VTS_I2 VTS_BSTR, "Name,Position,Text")
DISP_FUNCTION_NAMED(CFootnotes, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CFootnotes, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CFootnotes, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CFootnotes, CAutomationObject)
INTERFACE_PART(CFootnotes, IID_ITRENDFootnotes, Dispatch)
END_INTERFACE_MAP()

CFootnotes::CFootnotesFactory CFootnotes::factory;

CFootnotes::CFootnotesFactory::CFootnotesFactory()
    : CAutomationObjectFactory(CLSID_VODIDFootnotes, RUNTIME_CLASS(CFootnotes), u"VODID.VODIDFootnotes") {}
