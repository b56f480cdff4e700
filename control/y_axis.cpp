/*
 * Exposes the engine's value axis to scripts. The getters here hand out the engine's range and
 * intervals, while label, font, line and tick properties are served by the base classes' methods
 * through the dispatch map. The static factory makes the class creatable by its ProgID.
 */
#include "control/y_axis.h"

#include "control/vodid_ids.h"

IMPLEMENT_DYNCREATE(CYAxis, CAutomationObject)

double CYAxis::GetMinorInterval() {
    // The lower-case accessor is the engine's; with a capital G the method would call itself
    // without end.
    return getMinorInterval();
}
double CYAxis::GetMajorInterval() {
    return getMajorInterval();
}
double CYAxis::GetMinValue() {
    return getMinValue();
}
double CYAxis::GetMaxValue() {
    return getMaxValue();
}

// Four entries, the two intervals and the two range ends, name SetNotSupported as their setter, so
// a script's put ends there and doesn't reach the axis. The tick counts are the part of the scale
// a script can change.
BEGIN_DISPATCH_MAP(CYAxis, CAutomationObject)
DISP_PROPERTY_EX(CYAxis, "ShowLabel", GetShowLabel, SetShowLabel, VT_BOOL)
DISP_PROPERTY_EX(CYAxis, "MinorInterval", GetMinorInterval, SetNotSupported, VT_R8)
DISP_PROPERTY_EX(CYAxis, "Label", GetLabel, SetLabel, VT_BSTR)
DISP_PROPERTY_EX(CYAxis, "Font", GetFont, SetFont, VT_DISPATCH)
DISP_PROPERTY_EX(CYAxis, "MajorInterval", GetMajorInterval, SetNotSupported, VT_R8)
DISP_PROPERTY_EX(CYAxis, "ShowMinorInterval", GetShowMinorInterval, SetShowMinorInterval, VT_BOOL)
DISP_PROPERTY_EX(CYAxis, "ShowMajorInterval", GetShowMajorInterval, SetShowMajorInterval, VT_BOOL)
DISP_PROPERTY_EX(CYAxis, "MinValue", GetMinValue, SetNotSupported, VT_R8)
DISP_PROPERTY_EX(CYAxis, "MaxValue", GetMaxValue, SetNotSupported, VT_R8)
DISP_PROPERTY_EX(CYAxis, "Position", GetPosition, SetPosition, VT_I2)
DISP_PROPERTY_EX(CYAxis, "LineColor", GetLineColor, SetLineColor, VT_I4)
DISP_PROPERTY_EX(CYAxis, "LineStyle", GetLineStyle, SetLineStyle, VT_I2)
DISP_PROPERTY_EX(CYAxis, "LineWidth", GetLineWidth, SetLineWidth, VT_I2)
DISP_PROPERTY_EX(CYAxis, "MajorTickCount", GetMajorTickCount, SetMajorTickCount, VT_I2)
DISP_PROPERTY_EX(CYAxis, "MinorTickCount", GetMinorTickCount, SetMinorTickCount, VT_I2)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CYAxis, CAutomationObject)
INTERFACE_PART(CYAxis, IID_ITRENDYAxis, Dispatch)
END_INTERFACE_MAP()

CYAxis::CYAxisFactory CYAxis::factory;

CYAxis::CYAxisFactory::CYAxisFactory()
    : CAutomationObjectFactory(CLSID_TRENDYAxis, RUNTIME_CLASS(CYAxis), u"VODID.YAxis") {}
