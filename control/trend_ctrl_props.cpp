// The control's _DTREND properties and methods, its events and the rule that tells the host about run-time
// changes.
#include "control/automation_object.h"
#include "control/module_helpers.h"
#include "control/ole_color.h"
#include "control/trend_ctrl.h"
#include "control/vodid_lib.h"

#include "engine/graph/annotations.h"
#include "engine/graph/chart_file.h"
#include "engine/graph/cursor.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/grid.h"
#include "engine/graph/legend.h"
#include "engine/graph/series_set.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

namespace {

// AllocSysString makes a fresh BSTR on each call, and the string getters below return it straight
// to the automation caller, who then has to free it. Keeping or sharing the result would end in a
// double free.
BSTR bstr(const CString& text) {
    return text.AllocSysString();
}

} // namespace

// MFC numbers an entry without an explicit ID by its place in this map, counted from 1: Footnotes
// is 1, SeriesSet 2, Units 3. Clients bound to those numbers break when an entry is inserted,
// moved or removed, so the order is part of the interface. The types given here must agree with
// the handlers' signatures, since the call is assembled from them at run time.
BEGIN_DISPATCH_MAP(CTRENDCtrl, COleControl)
DISP_PROPERTY_EX(CTRENDCtrl, "Footnotes", GetFootnotes, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "SeriesSet", GetSeriesSet, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "Units", GetUnits, SetUnits, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowCaption", GetShowCaption, SetShowCaption, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowUnits", GetShowUnits, SetShowUnits, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "DrawBorder", GetDrawBorder, SetDrawBorder, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowStatBox", GetShowStatBox, SetShowStatBox, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowFootnotes", GetShowFootnotes, SetShowFootnotes, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowGraphName", GetShowGraphName, SetShowGraphName, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "CaptionFont", GetCaptionFont, SetCaptionFont, VT_FONT)
DISP_PROPERTY_EX(CTRENDCtrl, "TextFont", GetTextFont, SetTextFont, VT_FONT)
DISP_PROPERTY_EX(CTRENDCtrl, "Annotations", GetAnnotations, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorBack", GetColorBack, SetColorBack, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorText", GetColorText, SetColorText, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorCaption", GetColorCaption, SetColorCaption, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowGrid", GetShowGrid, SetShowGrid, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorBorder", GetColorBorder, SetColorBorder, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "StatBox", GetStatBox, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "StatBoxHeading", GetStatBoxHeading, SetStatBoxHeading, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "Redraw", GetRedraw, SetRedraw, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "XAxis", GetXAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "YAxis", GetYAxis, SetNotSupported, VT_DISPATCH)
DISP_PROPERTY_EX(CTRENDCtrl, "LegendPosition", GetLegendPosition, SetLegendPosition, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "PlotMin", GetPlotMin, SetPlotMin, VT_R8)
DISP_PROPERTY_EX(CTRENDCtrl, "PlotMax", GetPlotMax, SetPlotMax, VT_R8)
DISP_PROPERTY_EX(CTRENDCtrl, "AutoXScale", GetAutoXScale, SetAutoXScale, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "MaxPointCount", GetMaxPointCount, SetMaxPointCount, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "ChartDirection", GetChartDirection, SetChartDirection, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowXAxis", GetShowXAxis, SetShowXAxis, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowYAxis", GetShowYAxis, SetShowYAxis, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "DisplayType", GetDisplayType, SetDisplayType, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "GridRowCount", GetGridRowCount, SetGridRowCount, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "GridColumnCount", GetGridColumnCount, SetGridColumnCount, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorGrid", GetColorGrid, SetColorGrid, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "GridShowVerticalLines", GetGridShowVerticalLines, SetGridShowVerticalLines,
                 VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "GridShowHorizontalLines", GetGridShowHorizontalLines,
                 SetGridShowHorizontalLines, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "UseSingleAxis", GetUseSingleAxis, SetUseSingleAxis, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowLegend", GetShowLegend, SetShowLegend, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "AutoYScale", GetAutoYScale, SetAutoYScale, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowCursor", GetShowCursor, SetShowCursor, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ColorCursor", GetColorCursor, SetColorCursor, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "DefaultDurationLen", GetDefaultDurationLen, SetDefaultDurationLen, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "DefaultDurationType", GetDefaultDurationType, SetDefaultDurationType, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "ClusterName", GetClusterName, SetClusterName, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "ServerCLSID", GetServerCLSID, SetServerCLSID, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "ServerMachineName", GetServerMachineName, SetServerMachineName, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "UpdateRate", GetUpdateRate, SetUpdateRate, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "LeadingEdgeRule", GetLeadingEdgeRule, SetLeadingEdgeRule, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "UseAsNormalCtl", GetUseAsNormalCtl, SetUseAsNormalCtl, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "AllowRuntimeConfig", GetAllowRuntimeConfig, SetAllowRuntimeConfig, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "TimeBased", GetTimeBased, SetTimeBased, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "UpdateRateType", GetUpdateRateType, SetUpdateRateType, VT_I2)
DISP_PROPERTY_EX(CTRENDCtrl, "CurrentGTSFile", GetCurrentGTSFile, SetCurrentGTSFile, VT_BSTR)
DISP_PROPERTY_EX(CTRENDCtrl, "DurationLen", GetDurationLen, SetDurationLen, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "DurationType", GetDurationType, SetDurationType, VT_I2)
DISP_FUNCTION(CTRENDCtrl, "Save", Save, VT_EMPTY, VTS_BSTR VTS_BOOL)
DISP_FUNCTION(CTRENDCtrl, "PrintGraph", PrintGraph, VT_EMPTY, VTS_BOOL)
DISP_FUNCTION(CTRENDCtrl, "Load", Load, VT_EMPTY, VTS_BSTR VTS_BOOL)
DISP_FUNCTION(CTRENDCtrl, "ShowProperties", ShowProperties, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CTRENDCtrl, "TurnOffRealtime", TurnOffRealtime, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CTRENDCtrl, "TurnOnRealtime", TurnOnRealtime, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CTRENDCtrl, "DisconnectFromServer", DisconnectFromServer, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CTRENDCtrl, "ConnectToServer", ConnectToServer, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CTRENDCtrl, "RefreshData", RefreshData, VT_EMPTY, VTS_NONE)
DISP_PROPERTY_EX(CTRENDCtrl, "DSTMarkerColor", GetDSTMarkerColor, SetDSTMarkerColor, VT_I4)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowDSTChanges", GetShowDSTChanges, SetShowDSTChanges, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "ShowToolbar", GetShowToolbar, SetShowToolbar, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "DataReduction", GetDataReduction, SetDataReduction, VT_BOOL)
DISP_PROPERTY_EX(CTRENDCtrl, "CursorPercentage", GetCursorPercentage, SetCursorPercentage, VT_R8)
DISP_STOCKPROP_ENABLED()
DISP_STOCKPROP_BORDERSTYLE()
DISP_STOCKPROP_APPEARANCE()
DISP_PROPERTY_EX_ID(CTRENDCtrl, "Caption", DISPID_CAPTION, GetCaption, SetCaption, VT_BSTR)
DISP_FUNCTION_ID(CTRENDCtrl, "Refresh", DISPID_REFRESH, Refresh, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CTRENDCtrl, "AboutBox", DISPID_ABOUTBOX, AboutBox, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_EVENT_MAP(CTRENDCtrl, COleControl)
EVENT_CUSTOM_ID("CursorDataChanged", DISPID_CursorDataChanged, FireCursorDataChanged, VTS_DISPATCH)
EVENT_CUSTOM_ID("AskZQ", DISPID_AskZQ, FireAskZQ, VTS_BSTR VTS_I4)
EVENT_STOCK_CLICK()
EVENT_STOCK_DBLCLICK()
EVENT_STOCK_KEYDOWN()
EVENT_STOCK_KEYPRESS()
EVENT_STOCK_KEYUP()
EVENT_STOCK_MOUSEDOWN()
EVENT_STOCK_MOUSEMOVE()
EVENT_STOCK_MOUSEUP()
EVENT_STOCK_ERROREVENT()
END_EVENT_MAP()

// ---- events -----------------------------------------------------------------------------------------

void CTRENDCtrl::FireCursorDataChanged(LPDISPATCH values) {
    // FireEvent takes its arguments through an ellipsis, so the compiler cannot check them: the
    // VTS list must match the values passed in number, order and type, and also the entry in the
    // event map above.
    FireEvent(DISPID_CursorDataChanged, EVENT_PARAM(VTS_DISPATCH), values);
}

void CTRENDCtrl::FireAskZQ(LPCTSTR ask, LONG dispid) {
    FireEvent(DISPID_AskZQ, EVENT_PARAM(VTS_BSTR VTS_I4), ask, dispid);
}

// Stays silent unless four things hold: a graph exists, the control is in run mode, the right
// TC_DESIGNCONF is granted and the graph is set to save its run-time configuration. The graph is
// tested first because the last condition is read from it.
void CTRENDCtrl::SignalRuntimeChanges() {
    if (!m_pGraph || !IsRunMode()) return;
    if (HasRight(u"TC_DESIGNCONF") && m_pGraph->getSaveRuntimeConfig()) FireAskZQ(u"OCXCHANGED", 0);
}

// Common tail of the setters. Call it after the new value is stored, because a repaint or the
// host's reaction to the event may read it back. The modified flag is set whatever the arguments;
// the duration setters switch off the repaint and SetMaxPointCount the signal.
void CTRENDCtrl::Changed(bool repaint, bool signal) {
    SetModifiedFlag();
    if (repaint) InvalidateControl();
    if (signal) SignalRuntimeChanges();
}

// ---- object-valued properties -----------------------------------------------------------------------

LPDISPATCH CTRENDCtrl::GetFootnotes() {
    // The six object properties hand out the graph's own parts. What a script changes through such
    // an object does not pass through the setters in this file.
    return QCDispatchOf(m_pGraph->getFootnotes());
}
LPDISPATCH CTRENDCtrl::GetSeriesSet() {
    return QCDispatchOf(m_pGraph->getSeriesSet());
}
LPDISPATCH CTRENDCtrl::GetAnnotations() {
    return QCDispatchOf(m_pGraph->getAnnotations());
}
LPDISPATCH CTRENDCtrl::GetStatBox() {
    return QCDispatchOf(m_pGraph->getStatBox());
}
LPDISPATCH CTRENDCtrl::GetXAxis() {
    return QCDispatchOf(m_pGraph->getXAxis());
}
LPDISPATCH CTRENDCtrl::GetYAxis() {
    return QCDispatchOf(m_pGraph->getYAxis());
}

// ---- graph flags and texts --------------------------------------------------------------------------

BSTR CTRENDCtrl::GetUnits() {
    return bstr(m_pGraph->getUnits());
}
void CTRENDCtrl::SetUnits(LPCTSTR value) {
    m_pGraph->setUnits(CString(value));
    Changed();
}

// Writes the getter and setter of a flag held by the graph. The test argument is an expression
// pasted into the setter, so it must use the parameter's name, value. Whatever follows it becomes
// the argument list of Changed; with nothing there, the defaults of its declaration apply. For an
// input of 2, ShowCaption stores false (2 == 1 fails) and ShowLegend stores true (2 != 0 holds).
#define VODID_BOOL_PROPERTY(Name, getter, setter, test, ...)                                                 \
    BOOL CTRENDCtrl::Get##Name() {                                                                           \
        return m_pGraph->getter() ? TRUE : FALSE;                                                            \
    }                                                                                                        \
    void CTRENDCtrl::Set##Name(BOOL value) {                                                                 \
        m_pGraph->setter(test);                                                                              \
        Changed(__VA_ARGS__);                                                                                \
    }

// (= 1): true only for 1; (≠ 0): true for any non-zero value.
VODID_BOOL_PROPERTY(ShowCaption, getShowCaption, setShowCaption, value == 1)
VODID_BOOL_PROPERTY(ShowUnits, getShowUnits, setShowUnits, value == 1)
VODID_BOOL_PROPERTY(ShowStatBox, getShowStatBox, setShowStatBox, value == 1)
VODID_BOOL_PROPERTY(ShowFootnotes, getShowFootnotes, setShowFootnotes, value == 1)
VODID_BOOL_PROPERTY(ShowGraphName, getShowGraphName, setShowGraphName, value == 1)
VODID_BOOL_PROPERTY(ShowGrid, getShowGrid, setShowGrid, value == 1)
VODID_BOOL_PROPERTY(ShowToolbar, getShowToolbar, setShowToolbar, value == 1)
VODID_BOOL_PROPERTY(AutoXScale, getAutoXScale, setAutoXScale, value != 0)
VODID_BOOL_PROPERTY(ShowXAxis, getShowXAxis, setShowXAxis, value != 0)
VODID_BOOL_PROPERTY(ShowYAxis, getShowYAxis, setShowYAxis, value != 0)
VODID_BOOL_PROPERTY(UseSingleAxis, getUseSingleAxis, setUseSingleAxis, value != 0)
VODID_BOOL_PROPERTY(ShowLegend, getShowLegend, setShowLegend, value != 0)
VODID_BOOL_PROPERTY(AutoYScale, getAutoYScale, setAutoYScale, value != 0)
VODID_BOOL_PROPERTY(ShowCursor, getShowCursor, setShowCursor, value != 0)
VODID_BOOL_PROPERTY(ShowDSTChanges, getShowDSTChanges, setShowDSTChanges, value != 0, false)
VODID_BOOL_PROPERTY(Redraw, getRedraw, setRedraw, value != 0, false, false)
VODID_BOOL_PROPERTY(TimeBased, getTimeBased, setTimeBased, value != 0, false)
VODID_BOOL_PROPERTY(DataReduction, getDataReduction, setDataReduction, value != 0, false, false)
#undef VODID_BOOL_PROPERTY

BOOL CTRENDCtrl::GetDrawBorder() {
    return m_pGraph->getDrawBorder() ? TRUE : FALSE;
}
// One property drives three settings that have to agree: the graph's border, the control's stock
// Appearance (1 for 3D, 0 for flat) and the focus marker. Only 1 counts as on; 2 turns all three
// off.
void CTRENDCtrl::SetDrawBorder(BOOL value) {
    m_pGraph->setDrawBorder(value == 1);
    SetAppearance(value == 1 ? 1 : 0);
    m_pGraph->setShowFocusMarker(value == 1);
    Changed();
}

// The grid settings live in the grid object, a level below the graph. The macro above calls its
// getter and setter on the graph itself, so these pairs have to be written out.
BOOL CTRENDCtrl::GetGridShowVerticalLines() {
    return m_pGraph->getGrid().getShowVerticalLines() ? TRUE : FALSE;
}
void CTRENDCtrl::SetGridShowVerticalLines(BOOL value) {
    m_pGraph->getGrid().setShowVerticalLines(value != 0);
    Changed();
}
BOOL CTRENDCtrl::GetGridShowHorizontalLines() {
    return m_pGraph->getGrid().getShowHorizontalLines() ? TRUE : FALSE;
}
void CTRENDCtrl::SetGridShowHorizontalLines(BOOL value) {
    m_pGraph->getGrid().setShowHorizontalLines(value != 0);
    Changed();
}
short CTRENDCtrl::GetGridRowCount() {
    return m_pGraph->getGrid().getRowCount();
}
void CTRENDCtrl::SetGridRowCount(short value) {
    m_pGraph->getGrid().setRowCount(value);
    Changed();
}
short CTRENDCtrl::GetGridColumnCount() {
    return m_pGraph->getGrid().getColumnCount();
}
void CTRENDCtrl::SetGridColumnCount(short value) {
    m_pGraph->getGrid().setColumnCount(value);
    Changed();
}

// The graph may have no statistics box; a script then reads an empty heading instead of failing.
BSTR CTRENDCtrl::GetStatBoxHeading() {
    CQCStatBox* box = m_pGraph->getStatBox();
    return bstr(box ? box->getHeading() : CString());
}
void CTRENDCtrl::SetStatBoxHeading(LPCTSTR value) {
    if (CQCStatBox* box = m_pGraph->getStatBox()) box->setHeading(CString(value));
    Changed();
}

BSTR CTRENDCtrl::GetCaption() {
    return bstr(m_pGraph->getCaption(false));
}
// The map ties this pair to DISPID_CAPTION, so a host that writes the stock caption by its number
// reaches the graph's caption and not the text COleControl would keep.
void CTRENDCtrl::SetCaption(LPCTSTR value) {
    m_pGraph->setCaption(CString(value));
    Changed();
}

// ---- colours ----------------------------------------------------------------------------------------

LONG CTRENDCtrl::GetColorBack() {
    return static_cast<LONG>(m_pGraph->getBackColor());
}
// The colour is stored after translation, and the getter returns what was stored, so a host can
// read back another number than it wrote. The border, grid, cursor and DST marker colours work the
// same way.
void CTRENDCtrl::SetColorBack(LONG color) {
    m_pGraph->setBackColor(QCTranslateColor(color));
    Changed();
}
LONG CTRENDCtrl::GetColorText() {
    return static_cast<LONG>(m_pGraph->getTextColor());
}
// The statistics box and the footnotes keep text colours of their own, so all three are set from
// one translated value. Either part may be missing and is then passed over. GetColorText answers
// from the graph alone.
void CTRENDCtrl::SetColorText(LONG color) {
    const COLORREF c = QCTranslateColor(color);
    m_pGraph->setTextColor(c);
    if (CQCStatBox* box = m_pGraph->getStatBox()) box->setTextColor(c);
    if (CQCFootnotes* notes = m_pGraph->getFootnotes()) notes->setColor(c);
    Changed();
}
LONG CTRENDCtrl::GetColorCaption() {
    return static_cast<LONG>(m_pGraph->getCaptionColor());
}
void CTRENDCtrl::SetColorCaption(LONG color) {
    m_pGraph->setCaptionColor(QCTranslateColor(color));
    // The heading takes the value as given.
    if (CQCStatBox* box = m_pGraph->getStatBox()) box->setHeadingColor(static_cast<COLORREF>(color));
    Changed();
}
LONG CTRENDCtrl::GetColorBorder() {
    return static_cast<LONG>(m_pGraph->getBorderColor());
}
void CTRENDCtrl::SetColorBorder(LONG color) {
    m_pGraph->setBorderColor(QCTranslateColor(color));
    Changed();
}
LONG CTRENDCtrl::GetColorGrid() {
    return static_cast<LONG>(m_pGraph->getGrid().getColor());
}
void CTRENDCtrl::SetColorGrid(LONG color) {
    m_pGraph->getGrid().setColor(QCTranslateColor(color));
    Changed();
}
LONG CTRENDCtrl::GetColorCursor() {
    return static_cast<LONG>(m_pGraph->getCursor().getLineInfo().getColor().getColor());
}
void CTRENDCtrl::SetColorCursor(LONG color) {
    m_pGraph->getCursor().getLineInfo().setColor(QCTranslateColor(color));
    Changed();
}
LONG CTRENDCtrl::GetDSTMarkerColor() {
    return static_cast<LONG>(m_pGraph->getDSTMarkerColor());
}
void CTRENDCtrl::SetDSTMarkerColor(LONG color) {
    m_pGraph->setDSTMarkerColor(QCTranslateColor(color));
    Changed();
}

// ---- layout and scale -------------------------------------------------------------------------------

short CTRENDCtrl::GetLegendPosition() {
    // A graph without a legend answers 0, so a 0 read here does not prove that a legend exists.
    CQCLegend* legend = m_pGraph->getLegend();
    return static_cast<short>(legend ? legend->getPosition() : 0);
}
void CTRENDCtrl::SetLegendPosition(short value) {
    if (CQCLegend* legend = m_pGraph->getLegend()) legend->setPosition(value);
    Changed();
}
double CTRENDCtrl::GetPlotMin() {
    return m_pGraph->getPlotMin();
}
void CTRENDCtrl::SetPlotMin(double value) {
    m_pGraph->setPlotMin(value);
    Changed();
}
double CTRENDCtrl::GetPlotMax() {
    return m_pGraph->getPlotMax();
}
void CTRENDCtrl::SetPlotMax(double value) {
    // Only repainted: neither modified nor reported.
    m_pGraph->setPlotMax(value);
    InvalidateControl();
}
LONG CTRENDCtrl::GetMaxPointCount() {
    return m_pGraph->getMaxPointCount();
}
// The second argument holds back the OCXCHANGED event: the control is marked modified and
// repainted, but the host is not told of this change at run time.
void CTRENDCtrl::SetMaxPointCount(LONG value) {
    m_pGraph->setMaxPointCount(value);
    Changed(true, false);
}
short CTRENDCtrl::GetChartDirection() {
    return static_cast<short>(m_pGraph->getChartDirection());
}
void CTRENDCtrl::SetChartDirection(short value) {
    m_pGraph->setChartDirection(value);
    Changed();
}
short CTRENDCtrl::GetDisplayType() {
    return static_cast<short>(m_pGraph->getDisplayType());
}
void CTRENDCtrl::SetDisplayType(short value) {
    m_pGraph->setDisplayType(value);
    Changed();
}
short CTRENDCtrl::GetLeadingEdgeRule() {
    return static_cast<short>(m_pGraph->getLeadingEdgeRule());
}
void CTRENDCtrl::SetLeadingEdgeRule(short value) {
    m_pGraph->setLeadingEdgeRule(value);
    Changed();
}
double CTRENDCtrl::GetCursorPercentage() {
    return m_pGraph->getCursor().getPercentage();
}
// The cursor takes a float, so the value loses precision: 33.3 is passed on as about 33.299999.
// Compare what is read back with a tolerance, not for equality.
void CTRENDCtrl::SetCursorPercentage(double value) {
    // Takes effect at the next repaint; not a change of the control.
    m_pGraph->getCursor().setPercentage(static_cast<float>(value));
}

// ---- durations --------------------------------------------------------------------------------------

LONG CTRENDCtrl::GetDefaultDurationLen() {
    return static_cast<LONG>(m_pGraph->getDefaultDuration().getCount());
}
// The duration counts in 64 bits and the property in 32, so widening here is exact, while the
// getter returns only counts up to 2147483647 unchanged.
void CTRENDCtrl::SetDefaultDurationLen(LONG value) {
    m_pGraph->getDefaultDuration().setCount(static_cast<int64_t>(value));
    Changed(false);
}
short CTRENDCtrl::GetDefaultDurationType() {
    return static_cast<short>(m_pGraph->getDefaultDuration().getUnit());
}
// Also sets the time-based flag: unit 12 clears it and every other unit, such as 3, sets it. This
// overwrites an earlier TimeBased, so a host that wants its own choice must assign TimeBased after
// this property.
void CTRENDCtrl::SetDefaultDurationType(short value) {
    m_pGraph->getDefaultDuration().setUnit(value);
    m_pGraph->setTimeBased(value != 12);
    Changed(false);
}
LONG CTRENDCtrl::GetDurationLen() {
    return static_cast<LONG>(m_pGraph->getDuration().getCount());
}
void CTRENDCtrl::SetDurationLen(LONG value) {
    m_pGraph->getDuration().setCount(static_cast<int64_t>(value));
    Changed(false);
}
short CTRENDCtrl::GetDurationType() {
    return static_cast<short>(m_pGraph->getDuration().getUnit());
}
// Unlike SetDefaultDurationType, this leaves the time-based flag as it is, also for unit 12.
void CTRENDCtrl::SetDurationType(short value) {
    m_pGraph->getDuration().setUnit(value);
    Changed(false);
}

// ---- server link ------------------------------------------------------------------------------------

BSTR CTRENDCtrl::GetClusterName() {
    return bstr(GetServer()->getClusterName());
}
// Reading is allowed, assigning is refused: SetNotSupported raises the automation error for a
// property that cannot be set. The switch to run mode can have the cluster chosen through the
// property page's SelectVodidCluster when the name is still empty.
void CTRENDCtrl::SetClusterName(LPCTSTR) {
    SetNotSupported();
}
BSTR CTRENDCtrl::GetServerCLSID() {
    return bstr(GetServer()->getServerCLSID());
}
// The setting is passed on and the control marked modified, with no repaint, no OCXCHANGED and no
// call here that connects anew. SetServerMachineName follows the same pattern.
void CTRENDCtrl::SetServerCLSID(LPCTSTR value) {
    GetServer()->setServerCLSID(CString(value));
    SetModifiedFlag();
}
BSTR CTRENDCtrl::GetServerMachineName() {
    return bstr(GetServer()->getServerMachineName());
}
void CTRENDCtrl::SetServerMachineName(LPCTSTR value) {
    GetServer()->setServerMachineName(CString(value));
    SetModifiedFlag();
}
LONG CTRENDCtrl::GetUpdateRate() {
    return GetServer()->getUpdateRate();
}
// The rate type in force at the moment of the call picks the range. A host that sets both has to
// set UpdateRateType first, or the rate is clamped by the rule of the old type. Values out of
// range are corrected silently, without an error to the caller.
void CTRENDCtrl::SetUpdateRate(LONG value) {
    // A rate in milliseconds is at least 100; a per-mille fraction of the duration lies in 1 .. 100.
    if (m_pGraph->getUpdateRateType() == TRENDNORMAL_VALUE) {
        // A request for 40 is stored as 100, while 250 stays 250.
        if (value < 100) value = 100;
    } else {
        // Here 250 becomes 100, and 0 or a negative value becomes 1.
        if (value > 100) value = 100;
        if (value < 1) value = 1;
    }
    GetServer()->setUpdateRate(value);
    Changed(false);
}
short CTRENDCtrl::GetUpdateRateType() {
    return static_cast<short>(m_pGraph->getUpdateRateType());
}
void CTRENDCtrl::SetUpdateRateType(short value) {
    m_pGraph->setUpdateRateType(value);
    Changed(false);
}
// This pair tests for a missing graph, so the property can be used when there is none: a read then
// gives an empty string and a write is dropped.
BSTR CTRENDCtrl::GetCurrentGTSFile() {
    return bstr(m_pGraph ? m_pGraph->getCurrentGTSFile() : CString());
}
// Only the name is handed over. The control is not marked modified, and reading a chart file is
// left to Load.
void CTRENDCtrl::SetCurrentGTSFile(LPCTSTR value) {
    if (m_pGraph) m_pGraph->setCurrentGTSFile(CString(value));
}

// ---- control members --------------------------------------------------------------------------------

BOOL CTRENDCtrl::GetUseAsNormalCtl() {
    return m_bUseAsNormalCtl;
}
// While this is set, OnTimer returns before the update tick and the rights refresh, so neither
// happens. The value is kept as given and not reduced to TRUE or FALSE.
void CTRENDCtrl::SetUseAsNormalCtl(BOOL value) {
    m_bUseAsNormalCtl = value;
    SetModifiedFlag();
}
BOOL CTRENDCtrl::GetAllowRuntimeConfig() {
    return m_bAllowRuntimeConfig ? TRUE : FALSE;
}
// The flag alone grants nothing: the menu, the toolbar and the pen dialog also ask for the right
// TC_RUNCONF. The toolbar follows at the next RefreshRights, since no refresh is started here.
void CTRENDCtrl::SetAllowRuntimeConfig(BOOL value) {
    m_bAllowRuntimeConfig = value;
    Changed(false);
}

// ---- fonts ------------------------------------------------------------------------------------------

LPDISPATCH CTRENDCtrl::GetCaptionFont() {
    return m_fontCaption.GetFontDispatch();
}
// The font holder copies the font passed in, so later changes to the host's object do not follow,
// and it falls back to the default description when font is null. ApplyFonts has to come second,
// once the holder has the new font.
void CTRENDCtrl::SetCaptionFont(LPDISPATCH font) {
    m_fontCaption.InitializeFont(&CaptionFontDesc(), font);
    ApplyFonts();
}
LPDISPATCH CTRENDCtrl::GetTextFont() {
    return m_fontText.GetFontDispatch();
}
void CTRENDCtrl::SetTextFont(LPDISPATCH font) {
    m_fontText.InitializeFont(&TextFontDesc(), font);
    ApplyFonts();
}

// ---- methods ----------------------------------------------------------------------------------------

void CTRENDCtrl::Save(LPCTSTR fileName, BOOL displayCommonDialog) {
    const int done =
        saveChartFile(m_pGraph, CString(fileName), m_pGraph->getGraphName(), displayCommonDialog != 0);
    // Scripts get an automation error only when they asked for no dialog. With the dialog the
    // method returns normally even when nothing was saved, so the caller cannot tell the two
    // outcomes apart.
    if (!done && !displayCommonDialog)
        AfxThrowOleDispatchExceptionScode(E_FAIL, u"The chart file could not be saved.");
}

// OnDraw draws nothing while the graph manager prints, so paint requests that arrive meanwhile can
// leave the window stale; the repaint afterwards makes up for that. It stands before the throw
// because the exception leaves the method.
void CTRENDCtrl::PrintGraph(BOOL displayPrintDialog) {
    const bool done = m_graphManager.print(displayPrintDialog != 0);
    InvalidateControl();
    if (!done && !displayPrintDialog)
        AfxThrowOleDispatchExceptionScode(E_FAIL, u"The chart could not be printed.");
}

void CTRENDCtrl::Load(LPCTSTR fileName, BOOL displayCommonDialog) {
    const int done =
        loadChartFile(m_pGraph, CString(fileName), m_pGraph->getGraphName(), displayCommonDialog != 0);
    CTRENDServer* server = GetServer();
    // TurnOnRealtime also attaches all pens, which covers those that came with the loaded chart.
    // In design mode or with updates off nothing is started, so loading does not put an offline
    // chart online. This runs after a failed load too, as the error is raised last.
    if (!server->isDesignMode() && server->isRealtime()) TurnOnRealtime();
    InvalidateControl();
    if (!done && !displayCommonDialog)
        AfxThrowOleDispatchExceptionScode(E_FAIL, u"The chart file could not be loaded.");
}

void CTRENDCtrl::ShowProperties() {
    ShowPropertyFrame();
}

void CTRENDCtrl::TurnOffRealtime() {
    GetServer()->stopUpdates();
}

void CTRENDCtrl::TurnOnRealtime() {
    CTRENDServer* server = GetServer();
    server->startUpdates();
    server->attachAllPens(false);
}

BOOL CTRENDCtrl::DisconnectFromServer() {
    return GetServer()->releaseVodidServer(false) ? TRUE : FALSE;
}

BOOL CTRENDCtrl::ConnectToServer() {
    return GetServer()->createVodidServer() ? TRUE : FALSE;
}

// The work is done by a function installed in the shared ControlDialogs table. If none is
// installed the result is E_NOTIMPL, and that or any other failure reaches the script as an
// exception carrying the same code.
void CTRENDCtrl::RefreshData() {
    auto& dialogs = ControlDialogs();
    const HRESULT hr = dialogs.refreshData ? dialogs.refreshData(this) : E_NOTIMPL;
    if (FAILED(hr)) AfxThrowOleDispatchExceptionScode(hr, u"The pens' data cannot be fetched again here.");
}

// The pens popup belongs to this control and is unknown to the base class's Refresh, so its bars
// are renewed here first.
void CTRENDCtrl::Refresh() {
    if (m_pPensPopup) m_pPensPopup->RefreshPenBars();
    COleControl::Refresh();
}
