/*
 * Lets scripts read and change one band's bounds and line colour, with each access passed straight
 * to the engine object that the wrapper itself is.
 */
#include "control/color_range.h"

#include "control/ole_color.h"
#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CColorRange, CAutomationObject)

double CColorRange::GetMax() {
    return getMax();
}
void CColorRange::SetMax(double value) {
    setMax(value);
}
LONG CColorRange::GetColor() {
    return static_cast<LONG>(getLineInfo().getColor().getColor());
}
void CColorRange::SetColor(LONG value) {
    getLineInfo().setColor(QCTranslateColor(value));
}
double CColorRange::GetMin() {
    return getMin();
}
void CColorRange::SetMin(double value) {
    setMin(value);
}

// As in MFC, entries without an explicit id are numbered by their place: Max 1, Color 2, Min 3.
// Reordering them would break clients that bound to those numbers.
BEGIN_DISPATCH_MAP(CColorRange, CAutomationObject)
DISP_PROPERTY_EX(CColorRange, "Max", GetMax, SetMax, VT_R8)
DISP_PROPERTY_EX(CColorRange, "Color", GetColor, SetColor, VT_I4)
DISP_PROPERTY_EX(CColorRange, "Min", GetMin, SetMin, VT_R8)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CColorRange, CAutomationObject)
INTERFACE_PART(CColorRange, IID_ITRENDColorRange, Dispatch)
END_INTERFACE_MAP()

CColorRange::CColorRangeFactory CColorRange::factory;

CColorRange::CColorRangeFactory::CColorRangeFactory()
    : CAutomationObjectFactory(CLSID_VODIDColorRange, RUNTIME_CLASS(CColorRange), u"VODID.VODIDColorRange") {}
