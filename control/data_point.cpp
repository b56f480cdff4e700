/*
 * Passes a sample's four script properties straight to the engine point that CDataPoint inherits,
 * so script and engine work on the same fields. Value, identifier and attributes go through
 * unchanged; only the date changes form on its way in and out.
 */
#include "control/data_point.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CDataPoint, CAutomationObject)

double CDataPoint::GetValue() {
    return getValue();
}
void CDataPoint::SetValue(double value) {
    setValue(value);
}
DATE CDataPoint::GetDate() {
    return getDate().toOleDate();
}
void CDataPoint::SetDate(DATE value) {
    // A DATE counts days from 30 December 1899 with the time of day as the fraction: 1.5 is noon
    // on 31 December 1899. GetDate makes the reverse conversion.
    setDate(CQCDateTime::fromOleDate(value));
}
LONG CDataPoint::GetIdentifier() {
    return getIdentifier();
}
void CDataPoint::SetIdentifier(LONG value) {
    setIdentifier(value);
}
LONG CDataPoint::GetAttributes() {
    return getAttributes();
}
void CDataPoint::SetAttributes(LONG value) {
    setAttributes(value);
}

BEGIN_DISPATCH_MAP(CDataPoint, CAutomationObject)
DISP_PROPERTY_EX(CDataPoint, "Value", GetValue, SetValue, VT_R8)
DISP_PROPERTY_EX(CDataPoint, "Date", GetDate, SetDate, VT_DATE)
DISP_PROPERTY_EX(CDataPoint, "Identifier", GetIdentifier, SetIdentifier, VT_I4)
DISP_PROPERTY_EX(CDataPoint, "Attributes", GetAttributes, SetAttributes, VT_I4)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CDataPoint, CAutomationObject)
INTERFACE_PART(CDataPoint, IID_ITRENDDataPoint, Dispatch)
END_INTERFACE_MAP()

CDataPoint::CDataPointFactory CDataPoint::factory;

CDataPoint::CDataPointFactory::CDataPointFactory()
    : CAutomationObjectFactory(CLSID_VODIDDataPoint, RUNTIME_CLASS(CDataPoint), u"VODID.VODIDDataPoint") {}
