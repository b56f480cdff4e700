/*
 * Gives scripts the name, text and data of one statistics line, passing reads and writes straight
 * to the engine entry it wraps. Reads return a new BSTR that the caller frees.
 */
#include "control/stat_box_entry.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CStatBoxEntry, CAutomationObject)

BSTR CStatBoxEntry::GetName() {
    return getName().AllocSysString();
}
BSTR CStatBoxEntry::GetText() {
    return getText().AllocSysString();
}
void CStatBoxEntry::SetText(LPCTSTR value) {
    setText(CString(value));
}
BSTR CStatBoxEntry::GetData() {
    return getData().AllocSysString();
}
void CStatBoxEntry::SetData(LPCTSTR value) {
    setData(CString(value));
}

// The order gives Name DISPID 1, Text 2 and Data 3. A put of Name meets SetNotSupported, since the
// box finds its lines by that name.
BEGIN_DISPATCH_MAP(CStatBoxEntry, CAutomationObject)
DISP_PROPERTY_EX(CStatBoxEntry, "Name", GetName, SetNotSupported, VT_BSTR)
DISP_PROPERTY_EX(CStatBoxEntry, "Text", GetText, SetText, VT_BSTR)
DISP_PROPERTY_EX(CStatBoxEntry, "Data", GetData, SetData, VT_BSTR)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CStatBoxEntry, CAutomationObject)
INTERFACE_PART(CStatBoxEntry, IID_ITRENDStatBoxEntry, Dispatch)
END_INTERFACE_MAP()

CStatBoxEntry::CStatBoxEntryFactory CStatBoxEntry::factory;

CStatBoxEntry::CStatBoxEntryFactory::CStatBoxEntryFactory()
    : CAutomationObjectFactory(CLSID_VODIDStatBoxEntry, RUNTIME_CLASS(CStatBoxEntry),
                               u"VODID.VODIDStatBoxEntry") {}
