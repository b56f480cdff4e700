#include "trend/series.h"

#include "engine/core/color_ranges.h"
#include "engine/core/data.h"
#include "engine/core/debug_trace.h"
#include "engine/core/exceptions.h"
#include "engine/core/point_type.h"
#include "engine/graph/time_series_graph.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/base/bstr.h"
#include "control/ole_color.h"
#include "trend/itrend_pen.h"
#include "trend/trend_subgroup.h"
#include "trend/trend_subgroup_links.h"

IMPLEMENT_DYNCREATE(CSeries, CAutomationObject)

namespace {

using pen_links::LoadModuleString;
using pen_links::ThrowDispatchErrorText;

[[noreturn]] void throwEngineException(const QCExceptions::CQCException& e) {
    ThrowDispatchErrorText(e.getMessage(), static_cast<WORD>(e.getCode()));
}

BSTR allocBstr(const CString& text) {
    return SysAllocString(static_cast<LPCTSTR>(text));
}

} // namespace

// ---- lifecycle ----

CSeries::CSeries() {
    m_status = LoadModuleString(34120);
    QCTrace(u"CSeries::CSeries() - this=0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSeries::~CSeries() {
    QCTrace(u"CSeries::~CSeries() - this=0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

void CSeries::OnFinalRelease() {
    QCTrace(u"CSeries::OnFinalRelease() - this=0x%X\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    CAutomationObject::OnFinalRelease();
}

void CSeries::initialize() {
    CQCSeries::initialize();
    SetStatusWithCode(LoadModuleString(34120), 0);
}

CQCTimeSeriesGraph* CSeries::GetTimeSeriesGraph() const {
    return dynamic_cast<CQCTimeSeriesGraph*>(getGraph());
}

// ---- status ----

CString CSeries::GetErrorText() const {
    if (m_lastResult >= 0) return CString(u"OK");
    CString text;
    text.Format(u"DB Query Failure, code=0x%X", static_cast<unsigned>(m_lastResult));
    return text;
}

CString CSeries::GetStatusText() const {
    if (m_lastResult >= 0) return m_status;
    return m_status + CString(u" (") + GetErrorText() + CString(u")");
}

// ---- data source (least form: the pen holds no trend item) ----

BSTR CSeries::AllocDataSourceName() const {
    return allocBstr(m_dataSourceName);
}

void CSeries::AssignDataSourceName(const CString& name) {
    if (name == m_dataSourceName) return;
    m_dataSourceName = name;
    setModified();
}

void CSeries::SignalChange() {
    m_definitionChanged = true;
    setModified();
}

CQualSet* CSeries::GetQualSet() {
    return pen_links::penQualSet(*this);
}

// ---- drawing ----

void CSeries::SetDrawStatus(bool anyVisible, int n) {
    CString text;
    if (!anyVisible) {
        text.Format(static_cast<LPCTSTR>(LoadModuleString(n < 3 ? 34122 : 34121)), n);
    } else if (m_lastResult < 0) {
        text.Format(static_cast<LPCTSTR>(LoadModuleString(34124)), n);
    } else {
        text.Format(static_cast<LPCTSTR>(LoadModuleString(34123)), n);
        const CQCData* data = getData();
        if (data && data->getSourcePointCount() > 0 && data->getSourcePointCount() != data->getCount()) {
            CString reduced;
            reduced.Format(static_cast<LPCTSTR>(LoadModuleString(34153)), data->getSourcePointCount());
            text += reduced;
        }
    }
    SetStatus(text);
}

void CSeries::draw(CDC* dc) {
    if (m_plotType == TRENDBARPLOT)
        DrawBarPlot(dc);
    else
        DrawLinePlot(dc);
}

// ---- ITRENDPen ----

LONG CSeries::GetColor() {
    return static_cast<LONG>(getColor());
}
void CSeries::SetColor(LONG value) {
    getLineInfo().setColor(QCTranslateColor(value));
}
BSTR CSeries::GetName() {
    return allocBstr(getName(false));
}
void CSeries::SetName(LPCTSTR value) {
    setName(value ? CString(value) : CString(), false);
}
LPDISPATCH CSeries::GetData() {
    return QCDispatchOf(getData());
}
short CSeries::GetPointType() {
    return getPointType() ? static_cast<short>(getPointType()->getType()) : 0;
}
void CSeries::SetPointType(short value) {
    setPointType(CQCPointType(value));
}
LONG CSeries::GetPlotTo() {
    return getPlotTo();
}
void CSeries::SetPlotTo(LONG value) {
    try {
        setPlotTo(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
LONG CSeries::GetPlotFrom() {
    return getPlotFrom();
}
void CSeries::SetPlotFrom(LONG value) {
    try {
        setPlotFrom(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
BOOL CSeries::GetUseAllPoints() {
    return getUseAllPoints();
}
void CSeries::SetUseAllPoints(BOOL value) {
    setUseAllPoints(value != 0);
}
LONG CSeries::GetPointColor() {
    return static_cast<LONG>(getPointColor());
}
void CSeries::SetPointColor(LONG value) {
    setPointColor(QCTranslateColor(value));
}
BOOL CSeries::GetVisible() {
    return getVisible();
}
void CSeries::SetVisible(BOOL value) {
    setVisible(value != 0);
}
LONG CSeries::GetSubgroupSize() {
    return getSubgroups() ? getSubgroups()->getSubgroupSize() : 0;
}
void CSeries::SetSubgroupSize(LONG value) {
    if (!getSubgroups()) return;
    try {
        getSubgroups()->setSubgroupSize(value);
    } catch (const QCExceptions::CQCException& e) {
        throwEngineException(e);
    }
}
BOOL CSeries::GetRealTime() {
    return getRealtime();
}
void CSeries::SetRealTime(BOOL value) {
    setRealtime(value != 0);
}
BOOL CSeries::GetRTKeepAllPoints() {
    return getRealTimeInfo().getKeepAllPoints();
}
void CSeries::SetRTKeepAllPoints(BOOL value) {
    getRealTimeInfo().setKeepAllPoints(value != 0);
}
LONG CSeries::GetRTKeepPointCount() {
    return getRealTimeInfo().getKeepPointCount();
}
void CSeries::SetRTKeepPointCount(LONG value) {
    getRealTimeInfo().setKeepPointCount(value);
}
short CSeries::GetPlotTypeProp() {
    return static_cast<short>(m_plotType);
}
void CSeries::SetPlotTypeProp(short value) {
    m_plotType = value;
}
BOOL CSeries::GetInterpolate() {
    return getInterpolate();
}
void CSeries::SetInterpolate(BOOL value) {
    setInterpolate(value != 0);
}
short CSeries::GetInterpolationStyle() {
    return static_cast<short>(getInterpolationStyle());
}
void CSeries::SetInterpolationStyle(short value) {
    setInterpolationStyle(value);
}
short CSeries::GetBrushStyle() {
    return static_cast<short>(m_brushInfo.getStyle());
}
void CSeries::SetBrushStyle(short value) {
    m_brushInfo.setStyle(value);
    m_brushInfo.setModified();
}
short CSeries::GetNoCalcBrushStyle() {
    return static_cast<short>(m_noCalcBrushInfo.getStyle());
}
void CSeries::SetNoCalcBrushStyle(short value) {
    m_noCalcBrushInfo.setStyle(value);
}
LONG CSeries::GetNoCalcBrushColor() {
    return static_cast<LONG>(m_noCalcBrushInfo.getColor());
}
void CSeries::SetNoCalcBrushColor(LONG value) {
    m_noCalcBrushInfo.setColor(static_cast<COLORREF>(value));
}
BOOL CSeries::GetShowYAxis() {
    return getShowYAxis();
}
void CSeries::SetShowYAxis(BOOL value) {
    setShowYAxis(value != 0);
}
BOOL CSeries::GetShowXAxis() {
    return getShowXAxis();
}
void CSeries::SetShowXAxis(BOOL value) {
    setShowXAxis(value != 0);
}
LPDISPATCH CSeries::GetXAxis() {
    return QCDispatchOf(getXAxis());
}
LPDISPATCH CSeries::GetYAxis() {
    return QCDispatchOf(getYAxis());
}
LPDISPATCH CSeries::GetColorRanges() {
    return QCDispatchOf(getColorRanges());
}
BOOL CSeries::GetFillPts() {
    return getFillPts();
}
void CSeries::SetFillPts(BOOL value) {
    setFillPts(value != 0);
}
short CSeries::GetNoCalcPointType() {
    return getNoCalcPointType() ? static_cast<short>(getNoCalcPointType()->getType()) : 0;
}
void CSeries::SetNoCalcPointType(short value) {
    if (getNoCalcPointType()) getNoCalcPointType()->copyType(CQCPointType(value));
}
LONG CSeries::GetNoCalcPointColor() {
    return getNoCalcPointType() ? static_cast<LONG>(getNoCalcPointType()->getLineInfo().getColor().getColor())
                                : 0;
}
void CSeries::SetNoCalcPointColor(LONG value) {
    if (getNoCalcPointType()) getNoCalcPointType()->setColor(CQCColor(static_cast<COLORREF>(value)));
}
LONG CSeries::GetLineColor() {
    return static_cast<LONG>(getColor());
}
void CSeries::SetLineColor(LONG value) {
    getLineInfo().setColor(QCTranslateColor(value));
}
short CSeries::GetLineWidth() {
    return getLineInfo().getWidth();
}
void CSeries::SetLineWidth(short value) {
    getLineInfo().setWidth(value);
}
short CSeries::GetLineStyle() {
    return static_cast<short>(getLineInfo().getStyle());
}
void CSeries::SetLineStyle(short value) {
    getLineInfo().setStyle(value);
}
LONG CSeries::GetNoCalcLineColor() {
    return static_cast<LONG>(getNoCalcPtInfo().getColor().getColor());
}
void CSeries::SetNoCalcLineColor(LONG value) {
    m_noCalcBrushInfo.setColor(static_cast<COLORREF>(value));
    getNoCalcPtInfo().setColor(QCTranslateColor(value));
}
short CSeries::GetNoCalcLineWidth() {
    return getNoCalcPtInfo().getWidth();
}
void CSeries::SetNoCalcLineWidth(short value) {
    getNoCalcPtInfo().setWidth(value);
}
short CSeries::GetNoCalcLineStyle() {
    return static_cast<short>(getNoCalcPtInfo().getStyle());
}
void CSeries::SetNoCalcLineStyle(short value) {
    getNoCalcPtInfo().setStyle(value);
}
BOOL CSeries::GetUseColorRanges() {
    return getUseColorRanges();
}
void CSeries::SetUseColorRanges(BOOL value) {
    setUseColorRanges(value != 0);
}
BOOL CSeries::GetAutoYScale() {
    return getAutoYScale();
}
void CSeries::SetAutoYScale(BOOL value) {
    setAutoYScale(value != 0);
}
double CSeries::GetPlotMin() {
    return getPlotMin();
}
void CSeries::SetPlotMin(double value) {
    setPlotMin(value);
}
double CSeries::GetPlotMax() {
    return getPlotMax();
}
void CSeries::SetPlotMax(double value) {
    setPlotMax(value);
}
LONG CSeries::GetStartIDProp() {
    return getStartID();
}
void CSeries::SetStartIDProp(LONG value) {
    setStartID(value);
}
DATE CSeries::GetStartDateProp() {
    const bool gmt = getXAxis() && getXAxis()->getShowDatesInGMT();
    const CQCDateTime& start = getStartDate();
    return gmt ? start.toOleDate() : start.toLocal().toOleDate();
}
void CSeries::SetStartDateProp(DATE value) {
    const bool gmt = getXAxis() && getXAxis()->getShowDatesInGMT();
    const CQCDateTime date = CQCDateTime::fromOleDate(value);
    setStartDate(gmt ? date : date.toGmt());
}
BOOL CSeries::GetUseExactScaling() {
    return getUseExactScaling();
}
void CSeries::SetUseExactScaling(BOOL value) {
    setUseExactScaling(value != 0);
}
BOOL CSeries::GetUseCurrentTimeForRealtime() {
    return getUseCurrentTimeForRealtime();
}
void CSeries::SetUseCurrentTimeForRealtime(BOOL value) {
    setUseCurrentTimeForRealtime(value != 0);
}
LONG CSeries::GetDurationLen() {
    return static_cast<LONG>(getDuration().getCount());
}
void CSeries::SetDurationLen(LONG value) {
    getDuration().setCount(static_cast<int64_t>(value));
}
short CSeries::GetDurationType() {
    return static_cast<short>(getDuration().getUnit());
}
void CSeries::SetDurationType(short value) {
    getDuration().setUnit(value);
}
BSTR CSeries::GetDataSourceNameProp() {
    return AllocDataSourceName();
}
void CSeries::SetDataSourceNameProp(LPCTSTR value) {
    AssignDataSourceName(value ? CString(value) : CString());
}
LONG CSeries::GetDeltaTLen() {
    return static_cast<LONG>(m_deltaT.getCount());
}
void CSeries::SetDeltaTLen(LONG value) {
    m_deltaT.setCount(static_cast<int64_t>(value));
    SignalChange();
}
short CSeries::GetDeltaTType() {
    return static_cast<short>(m_deltaT.getUnit());
}
void CSeries::SetDeltaTType(short value) {
    m_deltaT.setUnit(value);
    SignalChange();
}
short CSeries::GetCompression() {
    return m_useClientCompression ? 1 : 0;
}
void CSeries::SetCompression(short value) {
    m_useClientCompression = value == 1;
    SignalChange();
}
BSTR CSeries::GetAdditionalFilter() {
    return allocBstr(m_additionalFilter);
}
void CSeries::SetAdditionalFilter(LPCTSTR value) {
    const CString filter = value ? CString(value) : CString();
    if (filter == m_additionalFilter) return;
    m_additionalFilter = filter;
    SignalChange();
}
void CSeries::DoCalculations() {
    if (getSubgroups()) getSubgroups()->doCalculations();
}
// No server link yet: a pen cannot attach.
BOOL CSeries::AttachToDataSource() {
    return FALSE;
}
BOOL CSeries::DetachFromDataSource() {
    return TRUE;
}

BEGIN_DISPATCH_MAP(CSeries, CAutomationObject)
DISP_PROPERTY_EX(CSeries, "Color", GetColor, SetColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "Name", GetName, SetName, VT_BSTR)
DISP_PROPERTY_EX(CSeries, "Data", GetData, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "PointType", GetPointType, SetPointType, VT_I2)
DISP_PROPERTY_EX(CSeries, "PlotTo", GetPlotTo, SetPlotTo, VT_I4)
DISP_PROPERTY_EX(CSeries, "PlotFrom", GetPlotFrom, SetPlotFrom, VT_I4)
DISP_PROPERTY_EX(CSeries, "UseAllPoints", GetUseAllPoints, SetUseAllPoints, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "PointColor", GetPointColor, SetPointColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "Visible", GetVisible, SetVisible, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "SubgroupSize", GetSubgroupSize, SetSubgroupSize, VT_I4)
DISP_PROPERTY_EX(CSeries, "RealTime", GetRealTime, SetRealTime, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "RTKeepAllPoints", GetRTKeepAllPoints, SetRTKeepAllPoints, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "RTKeepPointCount", GetRTKeepPointCount, SetRTKeepPointCount, VT_I4)
DISP_PROPERTY_EX(CSeries, "PlotType", GetPlotTypeProp, SetPlotTypeProp, VT_I2)
DISP_PROPERTY_EX(CSeries, "Interpolate", GetInterpolate, SetInterpolate, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "InterpolationStyle", GetInterpolationStyle, SetInterpolationStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "BrushStyle", GetBrushStyle, SetBrushStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcBrushStyle", GetNoCalcBrushStyle, SetNoCalcBrushStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcBrushColor", GetNoCalcBrushColor, SetNoCalcBrushColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "ShowYAxis", GetShowYAxis, SetShowYAxis, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "ShowXAxis", GetShowXAxis, SetShowXAxis, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "XAxis", GetXAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "YAxis", GetYAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "ColorRanges", GetColorRanges, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CSeries, "FillPts", GetFillPts, SetFillPts, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "NoCalcPointType", GetNoCalcPointType, SetNoCalcPointType, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcPointColor", GetNoCalcPointColor, SetNoCalcPointColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "LineColor", GetLineColor, SetLineColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "LineWidth", GetLineWidth, SetLineWidth, VT_I2)
DISP_PROPERTY_EX(CSeries, "LineStyle", GetLineStyle, SetLineStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcLineColor", GetNoCalcLineColor, SetNoCalcLineColor, VT_I4)
DISP_PROPERTY_EX(CSeries, "NoCalcLineWidth", GetNoCalcLineWidth, SetNoCalcLineWidth, VT_I2)
DISP_PROPERTY_EX(CSeries, "NoCalcLineStyle", GetNoCalcLineStyle, SetNoCalcLineStyle, VT_I2)
DISP_PROPERTY_EX(CSeries, "UseColorRanges", GetUseColorRanges, SetUseColorRanges, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "AutoYScale", GetAutoYScale, SetAutoYScale, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "PlotMin", GetPlotMin, SetPlotMin, VT_R8)
DISP_PROPERTY_EX(CSeries, "PlotMax", GetPlotMax, SetPlotMax, VT_R8)
DISP_PROPERTY_EX(CSeries, "StartID", GetStartIDProp, SetStartIDProp, VT_I4)
DISP_PROPERTY_EX(CSeries, "StartDate", GetStartDateProp, SetStartDateProp, VT_DATE)
DISP_PROPERTY_EX(CSeries, "UseExactScaling", GetUseExactScaling, SetUseExactScaling, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "UseCurrentTimeForRealtime", GetUseCurrentTimeForRealtime,
                 SetUseCurrentTimeForRealtime, VT_BOOL)
DISP_PROPERTY_EX(CSeries, "DurationLen", GetDurationLen, SetDurationLen, VT_I4)
DISP_PROPERTY_EX(CSeries, "DurationType", GetDurationType, SetDurationType, VT_I2)
DISP_PROPERTY_EX(CSeries, "DataSourceName", GetDataSourceNameProp, SetDataSourceNameProp, VT_BSTR)
DISP_PROPERTY_EX(CSeries, "DeltaTLen", GetDeltaTLen, SetDeltaTLen, VT_I4)
DISP_PROPERTY_EX(CSeries, "DeltaTType", GetDeltaTType, SetDeltaTType, VT_I2)
DISP_PROPERTY_EX(CSeries, "Compression", GetCompression, SetCompression, VT_I2)
DISP_PROPERTY_EX(CSeries, "AdditionalFilter", GetAdditionalFilter, SetAdditionalFilter, VT_BSTR)
DISP_FUNCTION(CSeries, "DoCalculations", DoCalculations, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CSeries, "AttachToDataSource", AttachToDataSource, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CSeries, "DetachFromDataSource", DetachFromDataSource, VT_BOOL, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CSeries, CAutomationObject)
INTERFACE_PART(CSeries, IID_ITRENDPen, Dispatch)
END_INTERFACE_MAP()

// ---- class factory ----

CSeries::CSeriesFactory CSeries::factory;

CSeries::CSeriesFactory::CSeriesFactory()
    : CAutomationObjectFactory(CLSID_VODIDPen, RUNTIME_CLASS(CSeries), u"VODID.VODIDSeries") {}

void CSeries::CSeriesFactory::OnCreated(CCmdTarget* object) {
    static_cast<CSeries*>(object)->initialize();
}
