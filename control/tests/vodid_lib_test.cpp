/*
 * Checks the type library that the control describes in tables: its identity, its enumerations,
 * and the DISPIDs, VARIANT types and parameter names of its dispatch interfaces. Compiled hosts
 * and scripts bind to these numbers and names, so the expected values are written out here or in
 * kAutomationClasses and not derived from the tables under test. Names are resolved through
 * GetIDsOfNamesTable, and members are then fetched by DISPID and invoke kind. Lookups by GUID
 * follow a call of registerVodidTypeLibrary, while vodidTypeLibrary, dtrendType and
 * dtrendEventsType hand out their tables directly.
 */
#include "control/vodid_lib.h"

#include "control/tests/automation_classes.h"

#include <gtest/gtest.h>

#include <map>

using namespace vodid::com;
using vodid::control::dtrendEventsType;
using vodid::control::dtrendType;
using vodid::control::vodidTypeLibrary;

namespace {

// Resolves one name as a late-bound client does before Invoke. The name is copied first because
// LPOLESTR points to writable characters and a literal is const. Any result but S_OK becomes
// DISPID_UNKNOWN (-1), so a test can state that a name is absent as an ordinary expected value.
DISPID idOfName(const TypeInfoData& type, const char16_t* name) {
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = 0;
    return GetIDsOfNamesTable(type, names, 1, &id) == S_OK ? id : DISPID_UNKNOWN;
}

TEST(VodidLib, DeclaresVersionSevenWithItsTypes) {
    const TypeLibData& lib = vodidTypeLibrary();
    EXPECT_EQ(lib.libid, LIBID_VODIDLib);
    EXPECT_EQ(lib.name, u"VODIDLib");
    EXPECT_EQ(lib.major, 7);
    EXPECT_EQ(lib.minor, 0);
    std::vector<std::u16string> enums;
    for (const TypeInfoData* t : lib.types)
        if (t->kind == TKIND_ENUM) enums.push_back(t->name);
    // The vector keeps the order of lib.types, so moving an enumeration within the library fails
    // here just as adding or dropping one does.
    EXPECT_EQ(enums,
              (std::vector<std::u16string>{u"VODIDPosition", u"VODIDChartDirection", u"VODIDDisplayTypes",
                                           u"VODIDDurationTypes", u"VODIDLeadingEdgeRule",
                                           u"VODIDUpdateRateType", u"VODIDAppearance", u"VODIDAxisPosition",
                                           u"TRENDXAxisDisplayType", u"VODIDLineStyle", u"VODIDDateFormats",
                                           u"VODIDAttributeTypes", u"VODIDCursorPointQuality"}));
    vodid::control::registerVodidTypeLibrary();
    // Addresses are compared, not contents: the lookup must hand back the very table object, and
    // an equal copy would fail.
    EXPECT_EQ(find_type_info(DIID__DTREND), &dtrendType());
    EXPECT_EQ(find_type_info(CLSID_VODIDCtrl), &vodid::control::vodidCtrlClass());
    EXPECT_NE(find_type_library(LIBID_VODIDLib, 7, 0), nullptr);
}

TEST(VodidLib, DTRENDAsTheLibraryDeclaresIt) {
    const TypeInfoData& t = dtrendType();
    EXPECT_EQ(idOfName(t, u"PenSet"), 2);
    EXPECT_EQ(idOfName(t, u"SeriesSet"), DISPID_UNKNOWN);
    for (const char16_t* name : {u"DSTMarkerColor", u"ShowDSTChanges", u"ShowToolbar"})
        EXPECT_EQ(idOfName(t, name), DISPID_UNKNOWN) << std::string(name, name + 3);
    // The numbering has holes: 65 to 67 have no readable property, yet CursorPercentage is 69. A
    // DISPID therefore cannot be worked out from a member's position.
    for (DISPID id : {65, 66, 67})
        EXPECT_EQ(t.find_member(id, DISPATCH_PROPERTYGET), nullptr) << id;
    EXPECT_EQ(idOfName(t, u"CursorPercentage"), 69);
    // Caption goes by the stock DISPID, which is negative, and not by a number from the control's
    // own positive range.
    EXPECT_EQ(idOfName(t, u"Caption"), DISPID_CAPTION);
    // Colours are OLE_COLOR, enumerated properties 32-bit, the dialog flags 32-bit integers.
    EXPECT_EQ(t.find_member(13, DISPATCH_PROPERTYGET)->resultVt, VT_UI4);
    EXPECT_EQ(t.find_member(23, DISPATCH_PROPERTYGET)->resultVt, VT_I4);
    EXPECT_EQ(t.find_member(56, DISPATCH_METHOD)->params.at(1).vt, VT_I4);
}

TEST(VodidLib, EventsFireUnderTheirNumbers) {
    const TypeInfoData& e = dtrendEventsType();
    EXPECT_EQ(idOfName(e, u"CursorDataChanged"), 1);
    EXPECT_EQ(idOfName(e, u"AskZQ"), 10000);
    const MemberInfo* ask = e.find_member(10000, DISPATCH_METHOD);
    ASSERT_NE(ask, nullptr);
    // ASSERT leaves the test here, because the two index expressions below would read past the end
    // of a shorter list.
    ASSERT_EQ(ask->params.size(), 2u);
    EXPECT_EQ(ask->params[0].vt, VT_BSTR);
    EXPECT_EQ(ask->params[1].vt, VT_I4);
    EXPECT_EQ(idOfName(e, u"Click"), DISPID_CLICK);
}

// ---- the automation objects ----

const TypeInfoData& dispinterfaceOf(REFCLSID clsid) {
    // Registering here lets a test that uses this helper also run alone. The returned reference is
    // to the type that the class entry points to, not to a local copy.
    vodid::control::registerVodidTypeLibrary();
    const TypeInfoData* c = find_type_info(clsid);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(c->kind, TKIND_COCLASS);
    // A class passed to this helper must implement exactly one interface, since the first entry is
    // taken as its dispinterface without looking further.
    EXPECT_EQ(c->implemented.size(), 1u);
    return *c->implemented.at(0).type;
}

// A null member gives an empty list, so a missing method fails the comparison with the expected
// names and does not crash the test.
std::vector<std::u16string> paramNames(const MemberInfo* m) {
    std::vector<std::u16string> names;
    if (m)
        for (const ParamInfo& p : m->params)
            names.push_back(p.name);
    return names;
}

TEST(VodidLib, EveryAutomationClassHasItsDispinterface) {
    vodid::control::registerVodidTypeLibrary();
    int coclasses = 0;
    for (const TypeInfoData* t : vodidTypeLibrary().types)
        coclasses += t->kind == TKIND_COCLASS;
    EXPECT_EQ(coclasses, 19) << "the control, the pen and the seventeen automation classes";
    for (const control_test::AutomationClass& c : control_test::kAutomationClasses) {
        SCOPED_TRACE(c.label());
        const TypeInfoData& d = dispinterfaceOf(*c.clsid);
        EXPECT_EQ(find_type_info(*c.clsid)->name, c.coclass);
        EXPECT_EQ(find_type_info(*c.clsid)->flags & TYPEFLAG_FCANCREATE, TYPEFLAG_FCANCREATE);
        EXPECT_EQ(d.guid, *c.iid);
        EXPECT_EQ(d.name, c.dispinterface);
        EXPECT_EQ(d.kind, TKIND_DISPATCH);
        // The interface reached through the class and the one found by its IID must be one object,
        // otherwise two descriptions could drift apart.
        EXPECT_EQ(find_type_info(*c.iid), &d);
        // A readable and writable property has one entry for get and one for put under the same
        // DISPID. Folding both into INVOKE_PROPERTYGET and keying by DISPID counts it once: a get
        // and a put under 5 plus a method under 6 give one property and one method.
        std::map<DISPID, INVOKEKIND> kinds;
        for (const MemberInfo& m : d.members)
            kinds[m.dispid] = m.invkind == INVOKE_FUNC ? INVOKE_FUNC : INVOKE_PROPERTYGET;
        int properties = 0, methods = 0;
        for (auto [id, kind] : kinds)
            (kind == INVOKE_FUNC ? methods : properties)++;
        EXPECT_EQ(properties, c.properties);
        EXPECT_EQ(methods, c.methods);
        // Collections: Item is the default member under DISPID 0 only, _NewEnum -4, restricted and hidden.
        if (const MemberInfo* count = d.find_member_by_name(u"Count")) {
            // Having a Count is what marks a class as a collection here, and the expected table
            // must agree with a non-zero itemByName.
            ASSERT_NE(c.itemByName, 0) << "a collection";
            EXPECT_EQ(count->dispid, *c.iid == IID_ITRENDStatBox ? 5 : 1); // the box lists its own first
            EXPECT_EQ(d.find_member(count->dispid, DISPATCH_PROPERTYPUT), nullptr) << "Count is read-only";
            EXPECT_EQ(idOfName(d, u"Item"), DISPID_VALUE);
            EXPECT_EQ(paramNames(d.find_member(DISPID_VALUE, DISPATCH_METHOD)),
                      std::vector<std::u16string>{u"Index"});
            EXPECT_EQ(d.find_member(DISPID_VALUE, DISPATCH_METHOD)->resultVt, VT_DISPATCH);
            // Basic hosts fetch this property by its number when they run For Each and query the
            // returned IUnknown for the enumerator, so number and type both matter.
            const MemberInfo* e = d.find_member(DISPID_NEWENUM, DISPATCH_PROPERTYGET);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->name, u"_NewEnum");
            EXPECT_EQ(e->resultVt, VT_UNKNOWN);
            EXPECT_EQ(e->funcFlags, FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN);
            EXPECT_EQ(d.find_member(DISPID_NEWENUM, DISPATCH_PROPERTYPUT), nullptr);
            // Remove is optional: the cursor values, checked in the next test, offer RemoveAll
            // without it.
            if (const MemberInfo* remove = d.find_member_by_name(u"Remove")) {
                EXPECT_EQ(paramNames(remove), std::vector<std::u16string>{u"Index"});
            }
        }
    }
}

TEST(VodidLib, MembersAsTheLibraryDeclaresThem) {
    using Names = std::vector<std::u16string>;
    const TypeInfoData& notes = dispinterfaceOf(CLSID_VODIDAnnotations);
    const MemberInfo* add = notes.find_member(4, DISPATCH_METHOD);
    ASSERT_NE(add, nullptr);
    // Order and spelling both count: positional callers depend on the first, callers with named
    // arguments on the second.
    EXPECT_EQ(paramNames(add),
              (Names{u"Name", u"Color", u"Type", u"XPercent", u"YPercent", u"Width", u"Height", u"Text"}));
    EXPECT_EQ(add->params[1].vt, VT_UI4); // OLE_COLOR
    EXPECT_EQ(add->params[2].vt, VT_I2);
    EXPECT_EQ(add->resultVt, VT_DISPATCH);
    EXPECT_EQ(paramNames(dispinterfaceOf(CLSID_VODIDFootnotes).find_member(5, DISPATCH_METHOD)),
              (Names{u"Name", u"Position", u"Text"}));
    EXPECT_EQ(paramNames(dispinterfaceOf(CLSID_VODIDStatBox).find_member(9, DISPATCH_METHOD)),
              (Names{u"Name", u"Text", u"Data"}));
    EXPECT_EQ(paramNames(dispinterfaceOf(CLSID_VODIDPenSet).find_member(4, DISPATCH_METHOD)),
              (Names{u"Name", u"Color"}));
    EXPECT_EQ(paramNames(dispinterfaceOf(CLSID_VODIDColorRanges).find_member(4, DISPATCH_METHOD)),
              (Names{u"Min", u"Max", u"Color"}));
    // The data points are addressed by number only.
    const TypeInfoData& data = dispinterfaceOf(CLSID_VODIDData);
    EXPECT_EQ(paramNames(data.find_member(4, DISPATCH_METHOD)),
              (Names{u"Value", u"Date", u"Identifier", u"Attributes"}));
    EXPECT_EQ(data.find_member(2, DISPATCH_METHOD)->params.at(0).vt, VT_I4);
    EXPECT_EQ(data.find_member(DISPID_VALUE, DISPATCH_METHOD)->params.at(0).vt, VT_I4);

    const TypeInfoData& x = dispinterfaceOf(CLSID_TRENDXAxis);
    EXPECT_EQ(idOfName(x, u"ShowDatesInGMT"), 24);
    EXPECT_EQ(idOfName(x, u"DateFormat"), 18);
    EXPECT_EQ(x.find_member(12, DISPATCH_PROPERTYGET)->resultVt, VT_DATE);
    // For an object property the put's parameter carries the interface expected, through iid. Both
    // pointers are asserted before they are followed.
    const MemberInfo* font = x.find_member(5, DISPATCH_PROPERTYPUT);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->params.at(0).iid, nullptr);
    EXPECT_EQ(*font->params.at(0).iid, IID_IFontDisp);
    const TypeInfoData& y = dispinterfaceOf(CLSID_TRENDYAxis);
    // Font is 4 here but 5 on the X axis, so the numbers of one axis must not be reused for the
    // other.
    EXPECT_EQ(idOfName(y, u"Font"), 4);
    for (DISPID readOnly : {2, 5, 8, 9})
        EXPECT_EQ(y.find_member(readOnly, DISPATCH_PROPERTYPUT), nullptr) << readOnly;
    // The counterpart to the loop above: a put is found under 10, which shows that the null
    // results mean read-only and not a lookup that never finds puts.
    EXPECT_NE(y.find_member(10, DISPATCH_PROPERTYPUT), nullptr);
    for (REFCLSID c : {CLSID_VODIDAnnotation, CLSID_VODIDFootnote, CLSID_VODIDStatBoxEntry}) {
        const TypeInfoData& d = dispinterfaceOf(c);
        const DISPID name = idOfName(d, u"Name");
        EXPECT_NE(name, DISPID_UNKNOWN);
        EXPECT_EQ(d.find_member(name, DISPATCH_PROPERTYPUT), nullptr) << "only Add names a member";
    }
    EXPECT_EQ(idOfName(dispinterfaceOf(CLSID_VODIDAnnotation), u"Height"), 6);
    EXPECT_EQ(idOfName(dispinterfaceOf(CLSID_VODIDLineInfo), u"Style"), 2);
    EXPECT_EQ(idOfName(dispinterfaceOf(CLSID_VODIDCursorValues), u"RemoveAll"), 2);
    EXPECT_EQ(idOfName(dispinterfaceOf(CLSID_VODIDCursorValues), u"Remove"), DISPID_UNKNOWN);
}

TEST(VodidLib, EnumerationsOfTheChartParts) {
    std::map<std::u16string, std::vector<EnumConstant>> enums;
    for (const TypeInfoData* t : vodidTypeLibrary().types)
        if (t->kind == TKIND_ENUM) enums[t->name] = t->constants;
    // Returns the value of a named constant, or -99 when the enumeration or the name is missing.
    // The usual -1 would not do as the marker, because TRENDNOLINE really is -1. An unknown
    // enumeration name adds an empty list to the map, which then matches nothing.
    const auto value = [&](const char16_t* e, const char16_t* name) {
        for (const EnumConstant& c : enums[e])
            if (c.name == name) return c.value;
        return LONG(-99);
    };
    EXPECT_EQ(value(u"VODIDAxisPosition", u"TRENDAXI_BOTTOM"), 3);
    EXPECT_EQ(value(u"TRENDXAxisDisplayType", u"TRENDSUBGROUPDATE"), 1);
    EXPECT_EQ(value(u"VODIDLineStyle", u"TRENDNOLINE"), -1);
    EXPECT_EQ(value(u"VODIDLineStyle", u"TRENDDASHDOTDOT"), 4);
    // Twelve constants with 11 as the value checked below fit a numbering that begins at 0.
    EXPECT_EQ(enums[u"VODIDDateFormats"].size(), 12u);
    EXPECT_EQ(value(u"VODIDDateFormats", u"TRENDDD_MM_YYYY_HH_MI_SS"), 11);
    EXPECT_EQ(value(u"VODIDAttributeTypes", u"TRENDMISSING"), 2);
    EXPECT_EQ(value(u"VODIDCursorPointQuality", u"TRENDCURSOR_VALUE_APPROXIMATE"), 1);
}

} // namespace
