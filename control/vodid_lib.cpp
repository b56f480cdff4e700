/*
 * Describes the control's type library as plain data and hands it to register_type_library. Small
 * helpers turn one line each into member records, the type functions collect those records into
 * tables, and coclass() ties a class to its dispinterface. Each table is a function-local static,
 * and coclasses and the library's list refer to tables by address, so those objects must stay
 * where they are for the life of the program. vodidTypeLibrary() is the root: its first call
 * builds whatever has not been built yet. The DISPIDs and types written here are what clients bind
 * to, so changing a number breaks callers even though the code still compiles.
 */
#include "control/vodid_lib.h"

#include "control/vodid_ids.h"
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
    // The null id marks the enumeration as having none of its own, which leaves the name to tell
    // it apart. The constants bring explicit values, so their order in the list does not affect
    // the numbers.
    d.guid = GUID_NULL;
    d.name = name;
    d.kind = TKIND_ENUM;
    d.constants = std::move(constants);
    return d;
}

// Built on the first call and kept until the program ends. The language makes concurrent first
// callers wait for one construction, and later calls return the same object, so its address can be
// stored in the library's list. The other type functions here rely on the same rule.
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
// Values 0 to 11 rise with the length of the unit, from milliseconds to years. TRENDSAMPLES, 12,
// is not a length of time, so a comparison such as "longer than an hour" by number (above 5) has
// to rule out 12 first.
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

// Left and right have the same numbers as in VODIDPosition, but 2 and 3 exist just here and, with
// another meaning, in VODIDChartDirection. Members that take such a value are declared as kEnum, a
// bare 32-bit integer that does not name its enumeration, so the library cannot tell a caller
// which set applies.
const TypeInfoData& axisPositionEnum() {
    static const TypeInfoData t = enumeration(
        u"VODIDAxisPosition",
        {{u"TRENDAXI_LEFT", 0}, {u"TRENDAXI_RIGHT", 1}, {u"TRENDAXI_TOP", 2}, {u"TRENDAXI_BOTTOM", 3}});
    return t;
}
const TypeInfoData& xAxisDisplayTypeEnum() {
    static const TypeInfoData t =
        enumeration(u"TRENDXAxisDisplayType", {{u"TRENDSUBGROUPID", 0}, {u"TRENDSUBGROUPDATE", 1}});
    return t;
}
// The range starts at -1, so a value must stay signed and a check has to accept -1 to 4. The
// values 0 to 4 match the Windows pen styles PS_SOLID to PS_DASHDOTDOT, but "no line" does not:
// PS_NULL is 5 there, so -1 cannot go straight into a pen.
const TypeInfoData& lineStyleEnum() {
    static const TypeInfoData t = enumeration(u"VODIDLineStyle", {{u"TRENDNOLINE", -1},
                                                                  {u"TRENDSOLID", 0},
                                                                  {u"TRENDDASH", 1},
                                                                  {u"TRENDDOT", 2},
                                                                  {u"TRENDDASHDOT", 3},
                                                                  {u"TRENDDASHDOTDOT", 4}});
    return t;
}
// The library lists the twelve fixed pictures; the axes also take the two locale formats 12 and 13.
const TypeInfoData& dateFormatsEnum() {
    // DateFormat is declared on the x axis as a plain 32-bit integer, so 12 and 13 fit through the
    // property although no constant here names them. A range check built from this list would turn
    // them away.
    static const TypeInfoData t = enumeration(u"VODIDDateFormats", {{u"TRENDMM_DD_YYYY", 0},
                                                                    {u"TRENDHH_MI_SS", 1},
                                                                    {u"TRENDHH_MI_SS_MSS", 2},
                                                                    {u"TRENDHH_MI", 3},
                                                                    {u"TRENDMI_SS_MSS", 4},
                                                                    {u"TRENDMI_SS", 5},
                                                                    {u"TRENDSS_MSS", 6},
                                                                    {u"TRENDMM_DD_YY_NEWLINE_HH_MI_SS", 7},
                                                                    {u"TRENDMM_DD_YYYY_HH_MI_SS", 8},
                                                                    {u"TRENDDD_MM_YYYY", 9},
                                                                    {u"TRENDDD_MM_YY_NEWLINE_HH_MI_SS", 10},
                                                                    {u"TRENDDD_MM_YYYY_HH_MI_SS", 11}});
    return t;
}
const TypeInfoData& attributeTypesEnum() {
    static const TypeInfoData t =
        enumeration(u"VODIDAttributeTypes",
                    {{u"TRENDNO_ATTRIBUTES", 0}, {u"TRENDNO_CALCULATION", 1}, {u"TRENDMISSING", 2}});
    return t;
}
const TypeInfoData& cursorPointQualityEnum() {
    static const TypeInfoData t =
        enumeration(u"VODIDCursorPointQuality", {{u"TRENDCURSOR_VALUE_GOOD", 0},
                                                 {u"TRENDCURSOR_VALUE_APPROXIMATE", 1},
                                                 {u"TRENDCURSOR_VALUE_MISSING", 2}});
    return t;
}

// Types of the library's declarations.
constexpr VARTYPE kEnum = VT_I4;
// An OLE_COLOR is unsigned because its top bit can mark a system colour index instead of an RGB
// value. The window background, 0x80000005, is 2147483653 as VT_UI4 but would turn into
// -2147483643 as VT_I4.
constexpr VARTYPE kOleColor = VT_UI4;

// A property becomes one or two records under the same DISPID, told apart by the invoke kind. The
// get takes no parameters and has vt as its result; the put takes one parameter of the same type.
// With readOnly set the put is left out, so the library offers no way to assign the member.
// Because a DISPID can occur twice in m, a search by id alone is not enough to find the right
// record.
void property(std::vector<MemberInfo>& m, DISPID id, const char16_t* name, VARTYPE vt,
              bool readOnly = false) {
    m.push_back(described(INVOKE_PROPERTYGET, id, name, {}, vt));
    if (!readOnly) m.push_back(described(INVOKE_PROPERTYPUT, id, name, {in(u"newValue", vt)}));
}

// A font property: IFontDisp, so that the stock font page finds it.
void fontProperty(std::vector<MemberInfo>& m, DISPID id, const char16_t* name) {
    // The get returns its value through a retval parameter rather than a result type, because the
    // parameter record has room for an interface id. A bare VT_DISPATCH would say no more than
    // "some automation object". The records keep the address of IID_IFontDisp, not a copy of it,
    // so whatever is stored there must outlive the tables.
    ParamSpec value = retval(u"pFont", VT_DISPATCH);
    value.iid = &IID_IFontDisp;
    m.push_back(described(INVOKE_PROPERTYGET, id, name, {value}));
    ParamSpec font = in(u"newFont", VT_DISPATCH);
    font.iid = &IID_IFontDisp;
    m.push_back(described(INVOKE_PROPERTYPUT, id, name, {font}));
}

// A result of VT_EMPTY, the default, declares a method that returns nothing. Methods that hand
// back an object pass VT_DISPATCH.
void method(std::vector<MemberInfo>& m, DISPID id, const char16_t* name,
            std::initializer_list<ParamSpec> params = {}, VARTYPE result = VT_EMPTY) {
    m.push_back(described(INVOKE_FUNC, id, name, params, result));
}

// The collection protocol's Item (the default member: the library lists it under DISPID 0 only) and
// _NewEnum (the For Each enumerator, hidden from object browsers and restricted from scripts' names).
void item(std::vector<MemberInfo>& m, VARTYPE index = VT_VARIANT) {
    // DISPID_VALUE is what lets a script write Annotations(1) for Annotations.Item(1). The default
    // VARIANT index leaves room for a number or a string in the same argument; a caller of this
    // helper can narrow it, as dataType() does.
    method(m, DISPID_VALUE, u"Item", {in(u"Index", index)}, VT_DISPATCH);
}
void newEnum(std::vector<MemberInfo>& m) {
    // For Each looks for this fixed negative DISPID, not for the name. The result is VT_UNKNOWN
    // because the caller then asks the returned object for IEnumVARIANT.
    MemberInfo e = described(INVOKE_PROPERTYGET, DISPID_NEWENUM, u"_NewEnum", {}, VT_UNKNOWN);
    // This assignment replaces the flags that described() gave the record and does not add to
    // them, so a further flag has to be written into this expression.
    e.funcFlags = FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN;
    m.push_back(std::move(e));
}

// The help text is derived from the name: ITRENDData gets "Dispatch interface for ITRENDData".
// Members keep the order in which they were pushed.
TypeInfoData dispinterface(const IID& iid, const char16_t* name, std::vector<MemberInfo> members) {
    TypeInfoData d;
    d.guid = iid;
    d.name = name;
    d.kind = TKIND_DISPATCH;
    d.flags = TYPEFLAG_FDISPATCHABLE;
    d.doc = std::u16string(u"Dispatch interface for ") + name;
    d.members = std::move(members);
    return d;
}

TypeInfoData coclass(const CLSID& clsid, const char16_t* name, const TypeInfoData& iface) {
    TypeInfoData d;
    d.guid = clsid;
    d.name = name;
    d.kind = TKIND_COCLASS;
    d.flags = TYPEFLAG_FCANCREATE;
    // Stores the address of iface, so callers must pass an object that lives as long as the
    // library, such as the static behind a type function, and not a temporary. The list has
    // exactly one entry, and vodidTypeLibrary() counts on that when it takes the front one as the
    // class's interface.
    d.implemented = {{&iface, IMPLTYPEFLAG_FDEFAULT}};
    return d;
}

// ---- the automation objects' dispinterfaces, in the library's order ----

const TypeInfoData& annotationType() {
    // The lambda runs once, as the static's initialiser, so the table can be filled by several
    // calls and still be const afterwards. The DISPIDs are written out because clients may bind by
    // number: a new member needs an unused number, while moving a line changes just the listing
    // order.
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Text", VT_BSTR);
        property(m, 2, u"XPercent", VT_R8);
        property(m, 3, u"YPercent", VT_R8);
        property(m, 4, u"Color", kOleColor);
        // No put is declared for the name; it is given as the first argument of the collection's
        // Add.
        property(m, 5, u"Name", VT_BSTR, true);
        property(m, 6, u"Height", VT_I4);
        property(m, 7, u"Width", VT_I4);
        return dispinterface(IID_ITRENDAnnotation, u"ITRENDAnnotation", std::move(m));
    }();
    return t;
}

// Add takes a Type, but the annotation's own dispinterface has no such member, so the library
// offers no way to read it back or change it later. Type is also declared as a 16-bit integer, not
// as kEnum.
const TypeInfoData& annotationsType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        method(m, 2, u"Remove", {in(u"Index", VT_VARIANT)});
        method(m, 3, u"RemoveAll");
        // The sixth argument sets the height and the seventh the width, whatever their names say.
        method(m, 4, u"Add",
               {in(u"Name", VT_BSTR), in(u"Color", kOleColor), in(u"Type", VT_I2), in(u"XPercent", VT_R8),
                in(u"YPercent", VT_R8), in(u"Width", VT_I4), in(u"Height", VT_I4), in(u"Text", VT_BSTR)},
               VT_DISPATCH);
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDAnnotations, u"ITRENDAnnotations", std::move(m));
    }();
    return t;
}

const TypeInfoData& footnoteType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Text", VT_BSTR);
        property(m, 2, u"Position", kEnum);
        property(m, 3, u"Name", VT_BSTR, true);
        return dispinterface(IID_ITRENDFootnote, u"ITRENDFootnote", std::move(m));
    }();
    return t;
}

// Color belongs to the collection; a single footnote declares none. It takes DISPID 2 and pushes
// the methods one up, so Remove is 3 and RemoveAll 4, where the annotations have 2 and 3. Calling
// 3 on the wrong collection therefore removes everything instead of one item.
const TypeInfoData& footnotesType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        property(m, 2, u"Color", kOleColor);
        method(m, 3, u"Remove", {in(u"Index", VT_VARIANT)});
        method(m, 4, u"RemoveAll");
        method(m, 5, u"Add", {in(u"Name", VT_BSTR), in(u"Position", kEnum), in(u"Text", VT_BSTR)},
               VT_DISPATCH);
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDFootnotes, u"ITRENDFootnotes", std::move(m));
    }();
    return t;
}

const TypeInfoData& statBoxEntryType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Name", VT_BSTR, true);
        property(m, 2, u"Text", VT_BSTR);
        property(m, 3, u"Data", VT_BSTR);
        return dispinterface(IID_ITRENDStatBoxEntry, u"ITRENDStatBoxEntry", std::move(m));
    }();
    return t;
}

// The box is an object with settings of its own and at the same time the collection of its
// entries, so Count, Remove, RemoveAll and Add sit at 5, 7, 8 and 9 among the display properties.
// Item and _NewEnum return entries, not settings.
const TypeInfoData& statBoxType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Heading", VT_BSTR);
        property(m, 2, u"Position", kEnum);
        property(m, 3, u"HeadingColor", kOleColor);
        property(m, 4, u"TextColor", kOleColor);
        property(m, 5, u"Count", VT_I4, true);
        // An automation boolean is 16 bits wide and its true is -1, not 1. Code that fills such a
        // value should use VARIANT_TRUE, since a caller may compare against it.
        property(m, 6, u"ShowHeading", VT_BOOL);
        method(m, 7, u"Remove", {in(u"Index", VT_VARIANT)});
        method(m, 8, u"RemoveAll");
        method(m, 9, u"Add", {in(u"Name", VT_BSTR), in(u"Text", VT_BSTR), in(u"Data", VT_BSTR)}, VT_DISPATCH);
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDStatBox, u"ITRENDStatBox", std::move(m));
    }();
    return t;
}

const TypeInfoData& dataPointType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Value", VT_R8);
        // VT_DATE is a double that counts days from 30 December 1899, with the time of day as the
        // fraction: 1.5 is noon on 31 December 1899. It has the same width as the VT_R8 of Value
        // but is a different variant type.
        property(m, 2, u"Date", VT_DATE);
        property(m, 3, u"Identifier", VT_I4);
        property(m, 4, u"Attributes", kEnum);
        return dispinterface(IID_ITRENDDataPoint, u"ITRENDDataPoint", std::move(m));
    }();
    return t;
}

// The one collection here whose index is a 32-bit integer and not a VARIANT. A point has no name
// to look up, and Remove and Item have to agree on the index type, which is why item() gets VT_I4
// explicitly.
const TypeInfoData& dataType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        method(m, 2, u"Remove", {in(u"Index", VT_I4)});
        method(m, 3, u"RemoveAll");
        method(
            m, 4, u"Add",
            {in(u"Value", VT_R8), in(u"Date", VT_DATE), in(u"Identifier", VT_I4), in(u"Attributes", kEnum)},
            VT_DISPATCH);
        item(m, VT_I4);
        newEnum(m);
        return dispinterface(IID_ITRENDData, u"ITRENDData", std::move(m));
    }();
    return t;
}

// Add takes a name and a colour and returns the pen as a bare VT_DISPATCH. The pen's own
// dispinterface comes from itrendPenType() and enters the library separately, so nothing in this
// table leads a client to it.
const TypeInfoData& penSetType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        method(m, 2, u"Remove", {in(u"Index", VT_VARIANT)});
        method(m, 3, u"RemoveAll");
        method(m, 4, u"Add", {in(u"Name", VT_BSTR), in(u"Color", kOleColor)}, VT_DISPATCH);
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDPenSet, u"ITRENDPenSet", std::move(m));
    }();
    return t;
}

// Both axes take a font object (IFontDisp) and keep the one last put.
const TypeInfoData& xAxisType() {
    // The range is declared twice, as numbers (Start and End, 10 and 11) and as dates (DateStart
    // and DateEnd, 12 and 13). Take care with the duration members: the lengths come minor first
    // (14, 15) but the types major first (16, 17), so the pairs are 14 with 17 and 15 with 16.
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"ShowLabel", VT_BOOL);
        property(m, 2, u"MajorInterval", VT_R8);
        property(m, 3, u"MinorInterval", VT_R8);
        property(m, 4, u"Label", VT_BSTR);
        fontProperty(m, 5, u"Font");
        property(m, 6, u"ShowMajorInterval", VT_BOOL);
        property(m, 7, u"ShowMinorInterval", VT_BOOL);
        property(m, 8, u"DisplayType", kEnum);
        property(m, 9, u"Position", kEnum);
        property(m, 10, u"Start", VT_R8);
        property(m, 11, u"End", VT_R8);
        property(m, 12, u"DateStart", VT_DATE);
        property(m, 13, u"DateEnd", VT_DATE);
        property(m, 14, u"MinorDurationLength", VT_I4);
        property(m, 15, u"MajorDurationLength", VT_I4);
        property(m, 16, u"MajorDurationType", kEnum);
        property(m, 17, u"MinorDurationType", kEnum);
        property(m, 18, u"DateFormat", kEnum);
        property(m, 19, u"LineColor", kOleColor);
        property(m, 20, u"LineStyle", kEnum);
        property(m, 21, u"LineWidth", VT_I2);
        property(m, 22, u"MinorTickCount", VT_I2);
        property(m, 23, u"MajorTickCount", VT_I2);
        property(m, 24, u"ShowDatesInGMT", VT_BOOL);
        return dispinterface(IID_ITRENDXAxis, u"ITRENDXAxis", std::move(m));
    }();
    return t;
}

// The members resemble the x axis's, but the numbers do not carry over: Font is 4 here and 5
// there, MajorInterval 5 and 2, and the tick counts come major first here (14, 15) but minor first
// there (22, 23). The two intervals, MinValue and MaxValue have no put; the writable PlotMin and
// PlotMax are on the control itself.
const TypeInfoData& yAxisType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"ShowLabel", VT_BOOL);
        property(m, 2, u"MinorInterval", VT_R8, true);
        property(m, 3, u"Label", VT_BSTR);
        fontProperty(m, 4, u"Font");
        property(m, 5, u"MajorInterval", VT_R8, true);
        property(m, 6, u"ShowMinorInterval", VT_BOOL);
        property(m, 7, u"ShowMajorInterval", VT_BOOL);
        property(m, 8, u"MinValue", VT_R8, true);
        property(m, 9, u"MaxValue", VT_R8, true);
        property(m, 10, u"Position", kEnum);
        property(m, 11, u"LineColor", kOleColor);
        property(m, 12, u"LineStyle", kEnum);
        property(m, 13, u"LineWidth", VT_I2);
        property(m, 14, u"MajorTickCount", VT_I2);
        property(m, 15, u"MinorTickCount", VT_I2);
        return dispinterface(IID_ITRENDYAxis, u"ITRENDYAxis", std::move(m));
    }();
    return t;
}

// The same three settings that the axes declare as LineColor, LineStyle and LineWidth, with the
// same types: a 32-bit style, so that -1 fits, and a 16-bit width.
const TypeInfoData& lineInfoType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Color", kOleColor);
        property(m, 2, u"Style", kEnum);
        property(m, 3, u"Width", VT_I2);
        return dispinterface(IID_ITRENDLineInfo, u"ITRENDLineInfo", std::move(m));
    }();
    return t;
}

const TypeInfoData& subgroupInfoType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"SubgroupID", VT_I4);
        property(m, 2, u"Cause", VT_BSTR);
        property(m, 3, u"IsMissing", VT_BOOL);
        return dispinterface(IID_ITRENDSubgroupInfo, u"ITRENDSubgroupInfo", std::move(m));
    }();
    return t;
}

// The DISPIDs run Max, Color, Min, whereas Add in the collection takes Min, Max, Color. Values
// copied by position from one to the other would end up in the wrong members.
const TypeInfoData& colorRangeType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Max", VT_R8);
        property(m, 2, u"Color", kOleColor);
        property(m, 3, u"Min", VT_R8);
        return dispinterface(IID_ITRENDColorRange, u"ITRENDColorRange", std::move(m));
    }();
    return t;
}

const TypeInfoData& colorRangesType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        method(m, 2, u"Remove", {in(u"Index", VT_VARIANT)});
        method(m, 3, u"RemoveAll");
        method(m, 4, u"Add", {in(u"Min", VT_R8), in(u"Max", VT_R8), in(u"Color", kOleColor)}, VT_DISPATCH);
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDColorRanges, u"ITRENDColorRanges", std::move(m));
    }();
    return t;
}

const TypeInfoData& cursorValueType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Value", VT_R8);
        property(m, 2, u"Date", VT_DATE);
        property(m, 3, u"SeriesName", VT_BSTR);
        property(m, 4, u"PointQuality", kEnum);
        return dispinterface(IID_ITRENDCursorValue, u"ITRENDCursorValue", std::move(m));
    }();
    return t;
}

// The library lets a client read or empty this collection but declares neither Add nor Remove.
// That moves RemoveAll to DISPID 2, the number that stands for Remove in the annotations, the pen
// set and the colour ranges.
const TypeInfoData& cursorValuesType() {
    static const TypeInfoData t = [] {
        std::vector<MemberInfo> m;
        property(m, 1, u"Count", VT_I4, true);
        method(m, 2, u"RemoveAll");
        item(m);
        newEnum(m);
        return dispinterface(IID_ITRENDCursorValues, u"ITRENDCursorValues", std::move(m));
    }();
    return t;
}

// The coclasses, each with its dispinterface as default.
const std::vector<TypeInfoData>& automationClasses() {
    // The order here decides the order of the pairs in the library. The vector must not grow or be
    // reassigned after this point, because vodidTypeLibrary() keeps the addresses of its elements.
    // Copying the elements into it does no harm, since their interface pointers lead to the type
    // functions' statics and not to one another.
    static const std::vector<TypeInfoData> classes = {
        coclass(CLSID_VODIDAnnotation, u"VODIDAnnotation", annotationType()),
        coclass(CLSID_VODIDAnnotations, u"VODIDAnnotations", annotationsType()),
        coclass(CLSID_VODIDFootnote, u"VODIDFootnote", footnoteType()),
        coclass(CLSID_VODIDFootnotes, u"VODIDFootnotes", footnotesType()),
        coclass(CLSID_VODIDStatBoxEntry, u"VODIDStatBoxEntry", statBoxEntryType()),
        coclass(CLSID_VODIDStatBox, u"VODIDStatBox", statBoxType()),
        coclass(CLSID_VODIDDataPoint, u"VODIDDataPoint", dataPointType()),
        coclass(CLSID_VODIDData, u"VODIDData", dataType()),
        coclass(CLSID_VODIDPenSet, u"VODIDPenSet", penSetType()),
        coclass(CLSID_TRENDXAxis, u"TRENDXAxis", xAxisType()),
        coclass(CLSID_TRENDYAxis, u"TRENDYAxis", yAxisType()),
        coclass(CLSID_VODIDLineInfo, u"VODIDLineInfo", lineInfoType()),
        coclass(CLSID_VODIDSubgroupInfo, u"VODIDSubgroupInfo", subgroupInfoType()),
        coclass(CLSID_VODIDColorRange, u"VODIDColorRange", colorRangeType()),
        coclass(CLSID_VODIDColorRanges, u"VODIDColorRanges", colorRangesType()),
        coclass(CLSID_VODIDCursorValue, u"VODIDCursorValue", cursorValueType()),
        coclass(CLSID_VODIDCursorValues, u"VODIDCursorValues", cursorValuesType()),
    };
    return classes;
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
        // A reference to the vector inside d, so the helpers append directly to the table that is
        // returned.
        auto& m = d.members;
        // The object-valued members Footnotes, PenSet, Annotations, StatBox, XAxis and YAxis are
        // read-only: a client fetches the object and changes it through its own dispinterface, but
        // cannot put another in its place. The fonts differ, as they have a put.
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
        // The class id travels as text, because an automation VARIANT has no type for a GUID that
        // scripts could fill.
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
        // The dialog switches of Save, PrintGraph and Load are 32-bit integers, unlike the VT_BOOL
        // properties, so a strictly typed caller has to pass VT_I4.
        m.push_back(described(INVOKE_FUNC, 56, u"Save",
                              {in(u"FileName", VT_BSTR), in(u"DisplayCommonDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 57, u"PrintGraph", {in(u"DisplayPrintDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 58, u"Load",
                              {in(u"FileName", VT_BSTR), in(u"DisplayCommonDialog", VT_I4)}));
        m.push_back(described(INVOKE_FUNC, 59, u"ShowProperties", {}));
        m.push_back(described(INVOKE_FUNC, 60, u"TurnOffRealtime", {}));
        m.push_back(described(INVOKE_FUNC, 61, u"TurnOnRealtime", {}));
        // Of the methods declared here, just this one and ConnectToServer have a result, a
        // VT_BOOL. The others give the caller no value to test.
        m.push_back(described(INVOKE_FUNC, 62, u"DisconnectFromServer", {}, VT_BOOL));
        m.push_back(described(INVOKE_FUNC, 63, u"ConnectToServer", {}, VT_BOOL));
        m.push_back(described(INVOKE_FUNC, 64, u"RefreshData", {}));
        // The numbers go on at 68 after 64. Since each id is explicit, the jump affects no other
        // member, and closing it would break clients bound to 68 and 69.
        property(m, 68, u"DataReduction", VT_BOOL);
        property(m, 69, u"CursorPercentage", VT_R8);
        // From here on the ids are the stock ones that OLE defines, negative numbers such as -514
        // for Enabled. Containers recognise these members by those numbers, so they must not be
        // given ids from the control's own positive range.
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

// Here the calls run the other way: the control invokes these members on a sink that the container
// supplies. The argument order and types are therefore what handlers are built against, and code
// that fires an event has to match them exactly. The mouse events share one list, with 16-bit
// Button and Shift followed by 32-bit x and y.
const TypeInfoData& dtrendEventsType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__DTRENDEvents;
        d.name = u"_DTRENDEvents";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDISPATCHABLE;
        d.doc = u"Event interface for VODID Control";
        constexpr USHORT fin = PARAMFLAG_FIN;
        // By-reference arguments let a handler write a value back to the control, for instance
        // another key in KeyCode or KeyAscii. Error uses the same means for Description and
        // CancelDisplay. The value is 0x4000 | 2, or 0x4002, and an event fired with plain VT_I2
        // would not match it.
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
        // The first entry is the interface clients call, the second the one the control calls on
        // its container, which is what FSOURCE says. Both are defaults, one for each direction.
        // Calling the two functions here also makes sure their tables exist before the addresses
        // are taken; neither of them may call back into this function, because re-entering a
        // static that is still being initialised is undefined.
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
        // A type library is looked up by its libid together with this version, so the numbers must
        // agree with those that clients ask for.
        d.major = kVodidLibMajor;
        d.minor = kVodidLibMinor;
        d.doc = u"VODID ActiveX Control module";
        d.flags = LIBFLAG_FCONTROL;
        // Eighteen types are listed by hand: thirteen enumerations, the control's two
        // dispinterfaces, the pen's interface, and the control and pen classes. The loop below
        // adds two for each of the seventeen automation classes, which makes 52. Position counts
        // for anyone who addresses a type by index, so an insertion here shifts all that follow.
        d.types = {&positionEnum(),           &chartDirectionEnum(),
                   &displayTypesEnum(),       &durationTypesEnum(),
                   &leadingEdgeRuleEnum(),    &updateRateTypeEnum(),
                   &appearanceEnum(),         &axisPositionEnum(),
                   &xAxisDisplayTypeEnum(),   &lineStyleEnum(),
                   &dateFormatsEnum(),        &attributeTypesEnum(),
                   &cursorPointQualityEnum(), &dtrendType(),
                   &dtrendEventsType(),       &vodid::trend::itrendPenType(),
                   &vodidCtrlClass(),         &vodid::trend::vodidPenClass()};
        // The loop variable has to be a reference, because its address goes into the list. With a
        // copy, the pointers would refer to an object that is gone after each pass.
        for (const TypeInfoData& c : automationClasses()) {
            // The interface goes in just before its class. With the first pair at 18 and 19,
            // VODIDStatBox, the sixth class, has its interface at 28 and itself at 29.
            d.types.push_back(c.implemented.front().type);
            d.types.push_back(&c);
        }
        return d;
    }();
    return l;
}

// If nothing has asked for the library before, this call builds all of it. The object passed on is
// a static, so the reference stays valid after this function returns.
void registerVodidTypeLibrary() {
    register_type_library(vodidTypeLibrary());
}

} // namespace vodid::control
