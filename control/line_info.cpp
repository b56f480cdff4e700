/*
 * Reads and writes colour, style and width of an engine line info that the object only points to.
 * Each property goes through line(), which is the single place where the pointer is checked, so a
 * new property should use it too.
 */
#include "control/line_info.h"

#include "control/vodid_ids.h"
#include "engine/core/line_info.h"

IMPLEMENT_DYNCREATE(CLineInfo, CAutomationObject)

CQCLineInfo& CLineInfo::line() {
    // Throws before the dereference, so a getter or setter called without a line changes nothing
    // and the script receives E_UNEXPECTED.
    if (!m_lineInfo) AfxThrowOleDispatchExceptionScode(E_UNEXPECTED, u"This line info refers to no line.");
    return *m_lineInfo;
}

LONG CLineInfo::GetColor() {
    // The engine's colour is an object of its own, hence the second getColor to reach the plain
    // value.
    return static_cast<LONG>(line().getColor().getColor());
}
void CLineInfo::SetColor(LONG value) {
    line().setColor(static_cast<COLORREF>(value));
}
short CLineInfo::GetStyle() {
    return static_cast<short>(line().getStyle());
}
void CLineInfo::SetStyle(short value) {
    line().setStyle(value);
}
short CLineInfo::GetWidth() {
    return line().getWidth();
}
void CLineInfo::SetWidth(short value) {
    line().setWidth(value);
}

BEGIN_DISPATCH_MAP(CLineInfo, CAutomationObject)
DISP_PROPERTY_EX(CLineInfo, "Color", GetColor, SetColor, VT_I4)
DISP_PROPERTY_EX(CLineInfo, "Style", GetStyle, SetStyle, VT_I2)
DISP_PROPERTY_EX(CLineInfo, "Width", GetWidth, SetWidth, VT_I2)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CLineInfo, CAutomationObject)
INTERFACE_PART(CLineInfo, IID_ITRENDLineInfo, Dispatch)
END_INTERFACE_MAP()

CLineInfo::CLineInfoFactory CLineInfo::factory;

CLineInfo::CLineInfoFactory::CLineInfoFactory()
    : CAutomationObjectFactory(CLSID_VODIDLineInfo, RUNTIME_CLASS(CLineInfo), u"VODID.LineInfo") {}
