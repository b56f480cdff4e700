/*
 * Exposes an engine footnote's text, position and name to scripts, converting between automation
 * strings and CString. Scripts can read the name but not put it, since CFootnotes uses it as the
 * key.
 */
#include "control/footnote.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CFootnote, CAutomationObject)

BSTR CFootnote::GetText() {
    // Allocates a new BSTR, which the caller has to free.
    return getText().AllocSysString();
}
void CFootnote::SetText(LPCTSTR value) {
    setText(CString(value));
}
short CFootnote::GetPosition() {
    // Keeps only the low 16 bits: an engine position of 65537 reads as 1.
    return static_cast<short>(getPosition());
}
void CFootnote::SetPosition(short value) {
    setPosition(value);
}
BSTR CFootnote::GetName() {
    return getName().AllocSysString();
}

BEGIN_DISPATCH_MAP(CFootnote, CAutomationObject)
DISP_PROPERTY_EX(CFootnote, "Text", GetText, SetText, VT_BSTR)
DISP_PROPERTY_EX(CFootnote, "Position", GetPosition, SetPosition, VT_I2)
DISP_PROPERTY_EX(CFootnote, "Name", GetName, SetNotSupported, VT_BSTR)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CFootnote, CAutomationObject)
INTERFACE_PART(CFootnote, IID_ITRENDFootnote, Dispatch)
END_INTERFACE_MAP()

CFootnote::CFootnoteFactory CFootnote::factory;

CFootnote::CFootnoteFactory::CFootnoteFactory()
    : CAutomationObjectFactory(CLSID_VODIDFootnote, RUNTIME_CLASS(CFootnote), u"VODID.VODIDFootnote") {}
