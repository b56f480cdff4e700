#include "control/vodid_lib.h"

#include <gtest/gtest.h>

using namespace vodid::com;
using vodid::control::dtrendEventsType;
using vodid::control::dtrendType;
using vodid::control::vodidTypeLibrary;

namespace {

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
    EXPECT_EQ(enums,
              (std::vector<std::u16string>{u"VODIDPosition", u"VODIDChartDirection", u"VODIDDisplayTypes",
                                           u"VODIDDurationTypes", u"VODIDLeadingEdgeRule",
                                           u"VODIDUpdateRateType", u"VODIDAppearance"}));
    vodid::control::registerVodidTypeLibrary();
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
    for (DISPID id : {65, 66, 67})
        EXPECT_EQ(t.find_member(id, DISPATCH_PROPERTYGET), nullptr) << id;
    EXPECT_EQ(idOfName(t, u"CursorPercentage"), 69);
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
    ASSERT_EQ(ask->params.size(), 2u);
    EXPECT_EQ(ask->params[0].vt, VT_BSTR);
    EXPECT_EQ(ask->params[1].vt, VT_I4);
    EXPECT_EQ(idOfName(e, u"Click"), DISPID_CLICK);
}

} // namespace
