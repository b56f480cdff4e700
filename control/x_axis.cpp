/*
 * Exposes the engine's time axis to scripts: the dispatch map leads a property name to a getter or
 * setter here or in the base classes, which reads or changes the engine axis the object is built
 * on. Numbers pass straight through or are narrowed to the script's type. Dates take a longer way,
 * through shownDate and storedDate, which convert between the script's clock and the engine's UTC.
 * The static factory makes the class creatable by its ProgID.
 */
#include "control/x_axis.h"

#include "control/automation_collection.h"
#include "control/vodid_ids.h"

// The run-time class and both maps name CAutomationObject as the base, passing over the
// CAxisWrapper template that the class derives from directly.
IMPLEMENT_DYNCREATE(CXAxis, CAutomationObject)

CXAxis::CXAxis() {
    // One clock reading serves both ends, so a new axis starts as an empty range and not one a few
    // ticks long.
    const DATE now = CQCDateTime::nowLocal().toOleDate();
    SetDateStart(now);
    SetDateEnd(now);
}

// These methods and the engine's accessors differ only in the case of the first letter. A capital
// G in the call below would make the method call itself without end.
double CXAxis::GetMajorInterval() {
    return getMajorInterval();
}
void CXAxis::SetMajorInterval(double value) {
    setMajorInterval(value);
}
double CXAxis::GetMinorInterval() {
    return getMinorInterval();
}
void CXAxis::SetMinorInterval(double value) {
    setMinorInterval(value);
}
short CXAxis::GetDisplayType() {
    return static_cast<short>(getDisplayType());
}
void CXAxis::SetDisplayType(short value) {
    setDisplayType(value);
}
double CXAxis::GetStart() {
    return getStart();
}
void CXAxis::SetStart(double value) {
    setStart(value);
}
double CXAxis::GetEnd() {
    return getEnd();
}
void CXAxis::SetEnd(double value) {
    setEnd(value);
}

DATE CXAxis::shownDate(const CQCDateTime& utc) const {
    return getShowDatesInGMT() ? utc.toOleDate() : utc.toLocal().toOleDate();
}
// The inverse of shownDate. On a machine two hours ahead of UTC, a put of 12:00 is stored as 10:00
// and read back as 12:00; with ShowDatesInGMT set, 12:00 is stored as it stands.
CQCDateTime CXAxis::storedDate(DATE shown) const {
    const CQCDateTime date = CQCDateTime::fromOleDate(shown);
    return getShowDatesInGMT() ? date : date.toGmt();
}
DATE CXAxis::GetDateStart() {
    return shownDate(getStartDate());
}
void CXAxis::SetDateStart(DATE value) {
    setStartDate(storedDate(value));
}
DATE CXAxis::GetDateEnd() {
    return shownDate(getEndDate());
}
void CXAxis::SetDateEnd(DATE value) {
    setEndDate(storedDate(value));
}

// Wraps to the low 32 bits by design: counts that large never come from a script.
LONG CXAxis::GetMinorDurationLength() {
    // A count of 4294967297 would read as 1.
    return static_cast<LONG>(getMinorIntervalDuration().getCount());
}
void CXAxis::SetMinorDurationLength(LONG value) {
    getMinorIntervalDuration().setCount(value);
}
LONG CXAxis::GetMajorDurationLength() {
    return static_cast<LONG>(getMajorIntervalDuration().getCount());
}
void CXAxis::SetMajorDurationLength(LONG value) {
    getMajorIntervalDuration().setCount(value);
}
short CXAxis::GetMajorDurationType() {
    return static_cast<short>(getMajorIntervalDuration().getUnit());
}
void CXAxis::SetMajorDurationType(short value) {
    getMajorIntervalDuration().setUnit(value);
}
short CXAxis::GetMinorDurationType() {
    return static_cast<short>(getMinorIntervalDuration().getUnit());
}
void CXAxis::SetMinorDurationType(short value) {
    getMinorIntervalDuration().setUnit(value);
}

short CXAxis::GetDateFormat() {
    return static_cast<short>(getDateFormat().getId());
}
void CXAxis::SetDateFormat(short value) {
    // The engine has formats 0 to 13 only; the axis keeps a valid one.
    if (value < 0 || value > 13) QCThrowInvalidValue();
    // Reached only with an id in range, since the throw leaves the method before the format is
    // touched.
    getDateFormat() = CQCDateFormat(value);
}
BOOL CXAxis::GetShowDatesInGMT() {
    return getShowDatesInGMT();
}
// A date put is converted under the flag in force at that moment, so a script that gives its dates
// in UTC must set this before DateStart and DateEnd.
void CXAxis::SetShowDatesInGMT(BOOL value) {
    setShowDatesInGMT(value != 0);
}

// The type in each entry has to agree with the C++ signature: VT_I2 with short, VT_I4 with LONG,
// VT_R8 with double, VT_DATE with DATE.
BEGIN_DISPATCH_MAP(CXAxis, CAutomationObject)
DISP_PROPERTY_EX(CXAxis, "ShowLabel", GetShowLabel, SetShowLabel, VT_BOOL)
DISP_PROPERTY_EX(CXAxis, "MajorInterval", GetMajorInterval, SetMajorInterval, VT_R8)
DISP_PROPERTY_EX(CXAxis, "MinorInterval", GetMinorInterval, SetMinorInterval, VT_R8)
DISP_PROPERTY_EX(CXAxis, "Label", GetLabel, SetLabel, VT_BSTR)
DISP_PROPERTY_EX(CXAxis, "Font", GetFont, SetFont, VT_DISPATCH)
DISP_PROPERTY_EX(CXAxis, "ShowMajorInterval", GetShowMajorInterval, SetShowMajorInterval, VT_BOOL)
DISP_PROPERTY_EX(CXAxis, "ShowMinorInterval", GetShowMinorInterval, SetShowMinorInterval, VT_BOOL)
DISP_PROPERTY_EX(CXAxis, "DisplayType", GetDisplayType, SetDisplayType, VT_I2)
DISP_PROPERTY_EX(CXAxis, "Position", GetPosition, SetPosition, VT_I2)
DISP_PROPERTY_EX(CXAxis, "Start", GetStart, SetStart, VT_R8)
DISP_PROPERTY_EX(CXAxis, "End", GetEnd, SetEnd, VT_R8)
DISP_PROPERTY_EX(CXAxis, "DateStart", GetDateStart, SetDateStart, VT_DATE)
DISP_PROPERTY_EX(CXAxis, "DateEnd", GetDateEnd, SetDateEnd, VT_DATE)
DISP_PROPERTY_EX(CXAxis, "MinorDurationLength", GetMinorDurationLength, SetMinorDurationLength, VT_I4)
DISP_PROPERTY_EX(CXAxis, "MajorDurationLength", GetMajorDurationLength, SetMajorDurationLength, VT_I4)
DISP_PROPERTY_EX(CXAxis, "MajorDurationType", GetMajorDurationType, SetMajorDurationType, VT_I2)
DISP_PROPERTY_EX(CXAxis, "MinorDurationType", GetMinorDurationType, SetMinorDurationType, VT_I2)
DISP_PROPERTY_EX(CXAxis, "DateFormat", GetDateFormat, SetDateFormat, VT_I2)
DISP_PROPERTY_EX(CXAxis, "LineColor", GetLineColor, SetLineColor, VT_I4)
DISP_PROPERTY_EX(CXAxis, "LineStyle", GetLineStyle, SetLineStyle, VT_I2)
DISP_PROPERTY_EX(CXAxis, "LineWidth", GetLineWidth, SetLineWidth, VT_I2)
DISP_PROPERTY_EX(CXAxis, "MinorTickCount", GetMinorTickCount, SetMinorTickCount, VT_I2)
DISP_PROPERTY_EX(CXAxis, "MajorTickCount", GetMajorTickCount, SetMajorTickCount, VT_I2)
DISP_PROPERTY_EX(CXAxis, "ShowDatesInGMT", GetShowDatesInGMT, SetShowDatesInGMT, VT_BOOL)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CXAxis, CAutomationObject)
INTERFACE_PART(CXAxis, IID_ITRENDXAxis, Dispatch)
END_INTERFACE_MAP()

CXAxis::CXAxisFactory CXAxis::factory;

CXAxis::CXAxisFactory::CXAxisFactory()
    : CAutomationObjectFactory(CLSID_TRENDXAxis, RUNTIME_CLASS(CXAxis), u"VODID.XAxis") {}
