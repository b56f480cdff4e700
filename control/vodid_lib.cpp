#include "control/vodid_lib.h"

#include "platform/com/invoke_thunk.h"
#include "platform/com/ole_interfaces.h"
#include "trend/itrend_pen.h"

using namespace vodid::com;

namespace vodid::control {

namespace {

// An enumeration of the library. Enumerated properties are 32-bit in the library (the control's dispatch
// table takes them as 16-bit integers and converts on the way in).
TypeInfoData enumeration(const char16_t* name, std::vector<EnumConstant> constants) {
    TypeInfoData d;
    d.guid = GUID_NULL;
    d.name = name;
    d.kind = TKIND_ENUM;
    d.constants = std::move(constants);
    return d;
}

const TypeInfoData& positionEnum() {
    static const TypeInfoData t = enumeration(u"VODIDPosition", {{u"TRENDLEFT", 0}, {u"TRENDRIGHT", 1}});
    return t;
}
const TypeInfoData& chartDirectionEnum() {
    static const TypeInfoData t = enumeration(
        u"VODIDChartDirection",
        {{u"TRENDCHART_LEFT", 0}, {u"TRENDCHART_RIGHT", 1}, {u"TRENDCHART_UP", 2}, {u"TRENDCHART_DOWN", 3}});
    return t;
}
const TypeInfoData& displayTypesEnum() {
    static const TypeInfoData t =
        enumeration(u"VODIDDisplayTypes", {{u"TRENDNORMAL", 0}, {u"TRENDLOG10", 1}, {u"TRENDLN", 2}});
    return t;
}
const TypeInfoData& durationTypesEnum() {
    static const TypeInfoData t = enumeration(u"VODIDDurationTypes", {{u"TRENDMILLISECONDS", 0},
                                                                      {u"TRENDSECONDS", 1},
                                                                      {u"TRENDMINUTES", 2},
                                                                      {u"TRENDQUARTER_HOURS", 3},
                                                                      {u"TRENDHALF_HOURS", 4},
                                                                      {u"TRENDHOURS", 5},
                                                                      {u"TRENDDAYS", 6},
                                                                      {u"TRENDWEEKS", 7},
                                                                      {u"TRENDMONTHS", 8},
                                                                      {u"TRENDQUARTERS", 9},
                                                                      {u"TRENDHALF_YEARS", 10},
                                                                      {u"TRENDYEARS", 11},
                                                                      {u"TRENDSAMPLES", 12}});
    return t;
}
const TypeInfoData& leadingEdgeRuleEnum() {
    static const TypeInfoData t =
        enumeration(u"VODIDLeadingEdgeRule",
                    {{u"TRENDLEAVE_GAP", 0}, {u"TRENDEXTRAPOLATE_SLOPE", 1}, {u"TRENDHORIZONTAL_LINE", 2}});
    return t;
}
const TypeInfoData& updateRateTypeEnum() {
    static const TypeInfoData t = enumeration(
        u"VODIDUpdateRateType", {{u"TRENDNORMAL_VALUE", 0}, {u"TRENDUSE_PERCENTAGE_OF_DURATION", 1}});
    return t;
}
const TypeInfoData& appearanceEnum() {
    static const TypeInfoData t = enumeration(u"VODIDAppearance", {{u"TRENDFLAT", 0}, {u"TREND3D", 1}});
    return t;
}

// Types of the library's declarations.
constexpr VARTYPE kEnum = VT_I4;
constexpr VARTYPE kOleColor = VT_UI4;

void property(std::vector<MemberInfo>& m, DISPID id, const char16_t* name, VARTYPE vt,
              bool readOnly = false) {
    m.push_back(described(INVOKE_PROPERTYGET, id, name, {}, vt));
    if (!readOnly) m.push_back(described(INVOKE_PROPERTYPUT, id, name, {in(u"newValue", vt)}));
}

// A font property: IFontDisp, so that the stock font page finds it.
void fontProperty(std::vector<MemberInfo>& m, DISPID id, const char16_t* name) {
    ParamSpec value = retval(u"pFont", VT_DISPATCH);
    value.iid = &IID_IFontDisp;
    m.push_back(described(INVOKE_PROPERTYGET, id, name, {value}));
    ParamSpec font = in(u"newFont", VT_DISPATCH);
    font.iid = &IID_IFontDisp;
    m.push_back(described(INVOKE_PROPERTYPUT, id, name, {font}));
}

} // namespace

const TypeInfoData& dtrendType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__DTREND;
        d.name = u"_DTREND";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDISPATCHABLE;
        d.doc = u"Dispatch interface for VODID Control";
        auto& m = d.members;
        property(m, 1, u"Footnotes", VT_DISPATCH, true);
        property(m, 2, u"PenSet", VT_DISPATCH, true);
        property(m, 3, u"Units", VT_BSTR);
        property(m, 4, u"ShowCaption", VT_BOOL);
        property(m, 5, u"ShowUnits", VT_BOOL);
        property(m, 6, u"DrawBorder", VT_BOOL);
        property(m, 7, u"ShowStatBox", VT_BOOL);
        property(m, 8, u"ShowFootnotes", VT_BOOL);
        property(m, 9, u"ShowGraphName", VT_BOOL);
        fontProperty(m, 10, u"CaptionFont");
        fontProperty(m, 11, u"TextFont");
        property(m, 12, u"Annotations", VT_DISPATCH, true);
        property(m, 13, u"ColorBack", kOleColor);
        property(m, 14, u"ColorText", kOleColor);
        property(m, 15, u"ColorCaption", kOleColor);
        property(m, 16, u"ShowGrid", VT_BOOL);
        property(m, 17, u"ColorBorder", kOleColor);
        property(m, 18, u"StatBox", VT_DISPATCH, true);
        property(m, 19, u"StatBoxHeading", VT_BSTR);
        property(m, 20, u"Redraw", VT_BOOL);
        property(m, 21, u"XAxis", VT_DISPATCH, true);
        property(m, 22, u"YAxis", VT_DISPATCH, true);
        property(m, 23, u"LegendPosition", kEnum);
        property(m, 24, u"PlotMin", VT_R8);
        property(m, 25, u"PlotMax", VT_R8);
        property(m, 26, u"AutoXScale", VT_BOOL);
        property(m, 27, u"MaxPointCount", VT_I4);
        property(m, 28, u"ChartDirection", kEnum);
        property(m, 29, u"ShowXAxis", VT_BOOL);
        property(m, 30, u"ShowYAxis", VT_BOOL);
        property(m, 31, u"DisplayType", kEnum);
        property(m, 32, u"GridRowCount", VT_I2);
        property(m, 33, u"GridColumnCount", VT_I2);
        property(m, 34, u"ColorGrid", kOleColor);
        property(m, 35, u"GridShowVerticalLines", VT_BOOL);
        property(m, 36, u"GridShowHorizontalLines", VT_BOOL);
        property(m, 37, u"UseSingleAxis", VT_BOOL);
        property(m, 38, u"ShowLegend", VT_BOOL);
        property(m, 39, u"AutoYScale", VT_BOOL);
        property(m, 40, u"ShowCursor", VT_BOOL);
        property(m, 41, u"ColorCursor", kOleColor);
        property(m, 42, u"DefaultDurationLen", VT_I4);
        property(m, 43, u"DefaultDurationType", kEnum);
        property(m, 44, u"ClusterName", VT_BSTR);
        property(m, 45, u"ServerCLSID", VT_BSTR);
        property(m, 46, u"ServerMachineName", VT_BSTR);
        property(m, 47, u"UpdateRate", VT_I4);
        property(m, 48, u"LeadingEdgeRule", kEnum);
        property(m, 49, u"UseAsNormalCtl", VT_BOOL);
        property(m, 50, u"AllowRuntimeConfig", VT_BOOL);
        property(m, 51, u"TimeBased", VT_BOOL);
        property(m, 52, u"UpdateRateType", kEnum);
        property(m, 53, u"CurrentGTSFile", VT_BSTR);
        property(m, 54, u"DurationLen", VT_I4);
        property(m, 55, u"DurationType", kEnum);
        m.push_back(described(INVOKE_FUNC, 56, u"Save",
                              {in(u"FileName", VT_BSTR), in(u"DisplayCommonDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 57, u"PrintGraph", {in(u"DisplayPrintDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 58, u"Load",
                              {in(u"FileName", VT_BSTR), in(u"DisplayCommonDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 59, u"ShowProperties", {}));
        m.push_back(described(INVOKE_FUNC, 60, u"TurnOffRealtime", {}));
        m.push_back(described(INVOKE_FUNC, 61, u"TurnOnRealtime", {}));
        m.push_back(described(INVOKE_FUNC, 62, u"DisconnectFromServer", {}, VT_BOOL));
        m.push_back(described(INVOKE_FUNC, 63, u"ConnectToServer", {}, VT_BOOL));
        m.push_back(described(INVOKE_FUNC, 64, u"RefreshData", {}));
        property(m, 68, u"DataReduction", VT_BOOL);
        property(m, 69, u"CursorPercentage", VT_R8);
        property(m, DISPID_ENABLED, u"Enabled", VT_BOOL);
        property(m, DISPID_BORDERSTYLE, u"BorderStyle", VT_I2);
        property(m, DISPID_APPEARANCE, u"Appearance", kEnum);
        property(m, DISPID_CAPTION, u"Caption", VT_BSTR);
        m.push_back(described(INVOKE_FUNC, DISPID_REFRESH, u"Refresh", {}));
        m.push_back(described(INVOKE_FUNC, DISPID_ABOUTBOX, u"AboutBox", {}));
        return d;
    }();
    return t;
}

const TypeInfoData& dtrendEventsType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__DTRENDEvents;
        d.name = u"_DTRENDEvents";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDISPATCHABLE;
        d.doc = u"Event interface for VODID Control";
        constexpr USHORT fin = PARAMFLAG_FIN;
        constexpr VARTYPE byrefI2 = VT_BYREF | VT_I2;
        d.members = {
            described(INVOKE_FUNC, DISPID_CursorDataChanged, u"CursorDataChanged",
                      {{u"Values", VT_DISPATCH, fin}}),
            described(INVOKE_FUNC, DISPID_AskZQ, u"AskZQ",
                      {{u"strAsk", VT_BSTR, fin}, {u"lDispid", VT_I4, fin}}),
            described(INVOKE_FUNC, DISPID_CLICK, u"Click", {}),
            described(INVOKE_FUNC, DISPID_DBLCLICK, u"DblClick", {}),
            described(INVOKE_FUNC, DISPID_KEYDOWN, u"KeyDown",
                      {{u"KeyCode", byrefI2, fin}, {u"Shift", VT_I2, fin}}),
            described(INVOKE_FUNC, DISPID_KEYPRESS, u"KeyPress", {{u"KeyAscii", byrefI2, fin}}),
            described(INVOKE_FUNC, DISPID_KEYUP, u"KeyUp",
                      {{u"KeyCode", byrefI2, fin}, {u"Shift", VT_I2, fin}}),
            described(
                INVOKE_FUNC, DISPID_MOUSEDOWN, u"MouseDown",
                {{u"Button", VT_I2, fin}, {u"Shift", VT_I2, fin}, {u"x", VT_I4, fin}, {u"y", VT_I4, fin}}),
            described(
                INVOKE_FUNC, DISPID_MOUSEMOVE, u"MouseMove",
                {{u"Button", VT_I2, fin}, {u"Shift", VT_I2, fin}, {u"x", VT_I4, fin}, {u"y", VT_I4, fin}}),
            described(
                INVOKE_FUNC, DISPID_MOUSEUP, u"MouseUp",
                {{u"Button", VT_I2, fin}, {u"Shift", VT_I2, fin}, {u"x", VT_I4, fin}, {u"y", VT_I4, fin}}),
            described(INVOKE_FUNC, DISPID_ERROREVENT, u"Error",
                      {{u"Number", VT_I2, fin},
                       {u"Description", VARTYPE(VT_BYREF | VT_BSTR), fin},
                       {u"Scode", VT_I4, fin},
                       {u"Source", VT_BSTR, fin},
                       {u"HelpFile", VT_BSTR, fin},
                       {u"HelpContext", VT_I4, fin},
                       {u"CancelDisplay", VARTYPE(VT_BYREF | VT_BOOL), fin}}),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& vodidCtrlClass() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = CLSID_VODIDCtrl;
        d.name = u"VODID";
        d.kind = TKIND_COCLASS;
        d.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
        d.doc = u"VODID Control";
        d.implemented = {{&dtrendType(), IMPLTYPEFLAG_FDEFAULT},
                         {&dtrendEventsType(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
        return d;
    }();
    return t;
}

const TypeLibData& vodidTypeLibrary() {
    static const TypeLibData l = [] {
        TypeLibData d;
        d.libid = LIBID_VODIDLib;
        d.name = u"VODIDLib";
        d.major = kVodidLibMajor;
        d.minor = kVodidLibMinor;
        d.doc = u"VODID ActiveX Control module";
        d.flags = LIBFLAG_FCONTROL;
        d.types = {&positionEnum(),        &chartDirectionEnum(),
                   &displayTypesEnum(),    &durationTypesEnum(),
                   &leadingEdgeRuleEnum(), &updateRateTypeEnum(),
                   &appearanceEnum(),      &dtrendType(),
                   &dtrendEventsType(),    &vodid::trend::itrendPenType(),
                   &vodidCtrlClass(),      &vodid::trend::vodidPenClass()};
        return d;
    }();
    return l;
}

void registerVodidTypeLibrary() {
    register_type_library(vodidTypeLibrary());
}

} // namespace vodid::control
