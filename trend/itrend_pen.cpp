/*
 * Builds the automation type information of a pen from one compile-time table of members. The
 * interface builder walks the table on its first call and turns a row into a method, a getter, or
 * a getter and setter pair, depending on the row's two flags. The class builder then refers to
 * that interface by address. Both results are function-local statics, built once on first use and
 * handed out by reference afterwards.
 */
#include "trend/itrend_pen.h"

#include "platform/com/invoke_thunk.h"

using namespace vodid::com;

namespace vodid::trend {

namespace {

// The last two fields are the method and readOnly flags. With both false, the interface builder
// emits a getter and a setter under one DISPID.
constexpr PenMemberSpec prop(DISPID id, const char16_t* name, VARTYPE vt) {
    return {id, name, vt, false, false};
}
constexpr PenMemberSpec readOnly(DISPID id, const char16_t* name, VARTYPE vt) {
    return {id, name, vt, false, true};
}
constexpr PenMemberSpec method(DISPID id, const char16_t* name, VARTYPE result) {
    return {id, name, result, true, false};
}

// The array size is fixed, so a surplus row fails to compile, but a missing one leaves a zeroed
// row with a null name that the builder would still walk. Change kPenMemberCount together with the
// rows.
constexpr PenMemberSpec kMembers[kPenMemberCount] = {
    prop(1, u"Color", VT_I4),
    prop(2, u"Name", VT_BSTR),
    readOnly(3, u"Data", VT_DISPATCH),
    prop(4, u"PointType", VT_I4),
    prop(5, u"PlotTo", VT_I4),
    prop(6, u"PlotFrom", VT_I4),
    prop(7, u"UseAllPoints", VT_BOOL),
    prop(8, u"PointColor", VT_I4),
    prop(9, u"Visible", VT_BOOL),
    prop(10, u"SubgroupSize", VT_I4),
    prop(11, u"RealTime", VT_BOOL),
    prop(12, u"RTKeepAllPoints", VT_BOOL),
    prop(13, u"RTKeepPointCount", VT_I4),
    prop(14, u"PlotType", VT_I4),
    prop(15, u"Interpolate", VT_BOOL),
    prop(16, u"InterpolationStyle", VT_I4),
    prop(17, u"BrushStyle", VT_I4),
    prop(18, u"NoCalcBrushStyle", VT_I4),
    prop(19, u"NoCalcBrushColor", VT_I4),
    prop(20, u"ShowYAxis", VT_BOOL),
    prop(21, u"ShowXAxis", VT_BOOL),
    readOnly(22, u"XAxis", VT_DISPATCH),
    readOnly(23, u"YAxis", VT_DISPATCH),
    readOnly(24, u"ColorRanges", VT_DISPATCH),
    prop(25, u"FillPts", VT_BOOL),
    prop(26, u"NoCalcPointType", VT_I4),
    prop(27, u"NoCalcPointColor", VT_I4),
    prop(28, u"LineColor", VT_I4),
    prop(29, u"LineWidth", VT_I2),
    prop(30, u"LineStyle", VT_I4),
    prop(31, u"NoCalcLineColor", VT_I4),
    prop(32, u"NoCalcLineWidth", VT_I2),
    prop(33, u"NoCalcLineStyle", VT_I4),
    prop(34, u"UseColorRanges", VT_BOOL),
    prop(35, u"AutoYScale", VT_BOOL),
    prop(36, u"PlotMin", VT_R8),
    prop(37, u"PlotMax", VT_R8),
    prop(38, u"StartID", VT_I4),
    prop(39, u"StartDate", VT_DATE),
    prop(40, u"UseExactScaling", VT_BOOL),
    prop(41, u"UseCurrentTimeForRealtime", VT_BOOL),
    prop(42, u"DurationLen", VT_I4),
    prop(43, u"DurationType", VT_I4),
    prop(44, u"DataSourceName", VT_BSTR),
    prop(45, u"DeltaTLen", VT_I4),
    prop(46, u"DeltaTType", VT_I4),
    prop(47, u"Compression", VT_I4),
    prop(48, u"AdditionalFilter", VT_BSTR),
    method(49, u"DoCalculations", VT_EMPTY),
    method(50, u"AttachToDataSource", VT_BOOL),
    method(51, u"DetachFromDataSource", VT_BOOL),
};

} // namespace

const PenMemberSpec* penMembers() {
    return kMembers;
}

const TypeInfoData& itrendPenType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_ITRENDPen;
        d.name = u"ITRENDPen";
        d.kind = TKIND_DISPATCH;
        d.doc = u"Dispatch interface for VODIDPen";
        for (const PenMemberSpec& m : kMembers) {
            if (m.method) {
                // For a method, vt is the result type and the parameter list is empty; VT_EMPTY,
                // as for DoCalculations, means no result.
                d.members.push_back(described(INVOKE_FUNC, m.dispid, m.name, {}, m.vt));
                continue;
            }
            d.members.push_back(described(INVOKE_PROPERTYGET, m.dispid, m.name, {}, m.vt));
            // Color therefore yields two members with DISPID 1, told apart by their invoke kind,
            // while Data yields one.
            if (!m.readOnly)
                d.members.push_back(described(INVOKE_PROPERTYPUT, m.dispid, m.name, {in(u"newValue", m.vt)}));
        }
        return d;
    }();
    return t;
}

const TypeInfoData& vodidPenClass() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = CLSID_VODIDPen;
        d.name = u"VODIDPen";
        d.kind = TKIND_COCLASS;
        d.flags = TYPEFLAG_FCANCREATE;
        // Stores the address of the interface's static data; the call also makes sure that it is
        // built before the class refers to it.
        d.implemented = {{&itrendPenType(), IMPLTYPEFLAG_FDEFAULT}};
        return d;
    }();
    return t;
}

} // namespace vodid::trend
