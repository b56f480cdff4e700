/*
 * Puts a script's calls through to the engine's statistics box, which holds the settings and the
 * lines. The property methods convert between automation types and engine types and keep no state
 * of their own. Item and Remove turn a VARIANT index into a line through the same inputs: the
 * count, a getter by position and keyOf. Add checks the key, fills in a new line and hands it to
 * the engine before the script gets it.
 */
#include "control/stat_box.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CStatBox, CAutomationObject)

namespace {
// The key that Item and Remove compare with a name index, so both find a line by the same rule.
CString keyOf(CStatBoxEntry& entry) {
    return entry.getName();
}
} // namespace

// Runs before the engine base is destroyed, so the lines are removed while the box is still whole.
CStatBox::~CStatBox() {
    removeAll();
}

BSTR CStatBox::GetHeading() {
    return getHeading().AllocSysString();
}
void CStatBox::SetHeading(LPCTSTR value) {
    setHeading(CString(value));
}
short CStatBox::GetPosition() {
    return static_cast<short>(getPosition());
}
void CStatBox::SetPosition(short value) {
    setPosition(value);
}
LONG CStatBox::GetHeadingColor() {
    return static_cast<LONG>(getHeadingColor());
}
void CStatBox::SetHeadingColor(LONG value) {
    setHeadingColor(static_cast<COLORREF>(value));
}
LONG CStatBox::GetTextColor() {
    return static_cast<LONG>(getTextColor());
}
void CStatBox::SetTextColor(LONG value) {
    setTextColor(static_cast<COLORREF>(value));
}
LONG CStatBox::GetCount() {
    return getEntryCount();
}
BOOL CStatBox::GetShowHeading() {
    return getShowHeading() ? TRUE : FALSE;
}
void CStatBox::SetShowHeading(BOOL value) {
    setShowHeading(value == TRUE);
}

void CStatBox::Remove(const VARIANT* index) {
    const LONG position = QCFindPosition<CStatBoxEntry>(
        QCReadCollectionIndex(index, true), getEntryCount(),
        [this](LONG i) { return getAt(static_cast<int16_t>(i)); }, keyOf);
    // A negative position means no match and has to raise here, before removeAt is asked for it.
    if (position < 0) QCThrowItemNotFound();
    removeAt(static_cast<int16_t>(position));
}

void CStatBox::RemoveAll() {
    removeAll();
}

LPDISPATCH CStatBox::Add(LPCTSTR name, LPCTSTR text, LPCTSTR data) {
    const CString key(name);
    if (contains(key)) QCThrowNonUniqueKey();
    CQCRefPtr<CStatBoxEntry> entry(new CStatBoxEntry());
    // Filled in before add, so the line enters the engine's collection with its key in place.
    entry->setName(key);
    entry->setData(CString(data));
    entry->setText(CString(text));
    add(entry);
    // TRUE adds a reference for the caller, apart from the one the local pointer gives up on
    // return.
    return entry->GetIDispatch(TRUE);
}

LPDISPATCH CStatBox::Item(const VARIANT* index) {
    CStatBoxEntry* entry = QCItemOf<CStatBoxEntry>(
        QCReadCollectionIndex(index, true), getEntryCount(),
        [this](LONG i) { return getAt(static_cast<int16_t>(i)); }, keyOf);
    if (!entry) QCThrowItemNotFound();
    return entry->GetIDispatch(TRUE);
}

LPUNKNOWN CStatBox::GetNewEnum() {
    return CEnumStatBoxEntries::Create(this);
}

// The order of entries sets the DISPIDs, counted from 1: Heading is 1, Remove 7 and Item 10. An
// entry inserted in the middle would shift those after it for clients that store the numbers.
// _NewEnum has its own fixed id instead.
BEGIN_DISPATCH_MAP(CStatBox, CAutomationObject)
DISP_PROPERTY_EX(CStatBox, "Heading", GetHeading, SetHeading, VT_BSTR)
DISP_PROPERTY_EX(CStatBox, "Position", GetPosition, SetPosition, VT_I2)
DISP_PROPERTY_EX(CStatBox, "HeadingColor", GetHeadingColor, SetHeadingColor, VT_I4)
DISP_PROPERTY_EX(CStatBox, "TextColor", GetTextColor, SetTextColor, VT_I4)
DISP_PROPERTY_EX(CStatBox, "Count", GetCount, SetNotSupported, VT_I4)
DISP_PROPERTY_EX(CStatBox, "ShowHeading", GetShowHeading, SetShowHeading, VT_BOOL)
DISP_FUNCTION_NAMED(CStatBox, "Remove", Remove, VT_EMPTY, VTS_VARIANT, "Index")
DISP_FUNCTION(CStatBox, "RemoveAll", RemoveAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_NAMED(CStatBox, "Add", Add, VT_DISPATCH, VTS_BSTR VTS_BSTR VTS_BSTR, "Name,Text,Data")
DISP_FUNCTION_NAMED(CStatBox, "Item", Item, VT_DISPATCH, VTS_VARIANT, "Index")
DISP_PROPERTY_EX_ID(CStatBox, "_NewEnum", DISPID_NEWENUM, GetNewEnum, SetNotSupported, VT_UNKNOWN)
DISP_DEFVALUE(CStatBox, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CStatBox, CAutomationObject)
INTERFACE_PART(CStatBox, IID_ITRENDStatBox, Dispatch)
END_INTERFACE_MAP()

CStatBox::CStatBoxFactory CStatBox::factory;

CStatBox::CStatBoxFactory::CStatBoxFactory()
    : CAutomationObjectFactory(CLSID_VODIDStatBox, RUNTIME_CLASS(CStatBox), u"VODID.VODIDStatBox") {}
