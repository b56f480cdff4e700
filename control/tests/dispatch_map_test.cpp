// Every automation class against its dispinterface in VODIDLib, as a client sees it: objects made by
// the module's class objects at run time, bound and called through IDispatch only. Names, DISPIDs and
// parameter names equal the library's; Item answers by name under its map position and as the default
// member; read-only properties refuse puts; QueryInterface answers the class's own dispinterface only.
#include "control/tests/automation_classes.h"
#include "control/trend_app.h"
#include "control/vodid_lib.h"

#include "platform/base/text_convert.h"
#include "platform/com/cmd_target.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using control_test::AutomationClass;
using control_test::kAutomationClasses;
using vodid::com::MemberInfo;
using vodid::com::TypeInfoData;

using Names = std::vector<std::u16string>;
using Ids = std::vector<DISPID>;

CComPtr<IDispatch> create(const AutomationClass& c) {
    CComPtr<IDispatch> object;
    CComPtr<IClassFactory> factory;
    if (SUCCEEDED(DllGetClassObject(*c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory.p))))
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object.p));
    return object;
}

const TypeInfoData& libraryType(const AutomationClass& c) {
    vodid::control::registerVodidTypeLibrary();
    return *vodid::com::find_type_info(*c.iid);
}

// The parameter names a caller binds to: every parameter but a property put's new value.
Names paramNames(const MemberInfo& m) {
    Names names;
    for (const vodid::com::ParamInfo& p : m.params)
        if (!p.is_retval()) names.push_back(p.name);
    if (m.invkind == INVOKE_PROPERTYPUT && !names.empty()) names.pop_back();
    return names;
}

// Names and DISPIDs of a table, with the parameter names of each (get and put of a property as one).
std::map<std::pair<std::u16string, DISPID>, Names> members(const TypeInfoData& t) {
    std::map<std::pair<std::u16string, DISPID>, Names> out;
    for (const MemberInfo& m : t.members)
        if (m.invkind != INVOKE_PROPERTYPUT || !out.count({m.name, m.dispid}))
            out[{m.name, m.dispid}] = paramNames(m);
    return out;
}

// What GetIDsOfNames answers for a member and its parameters.
Ids idsOfNames(IDispatch* object, const std::u16string& member, const Names& params) {
    std::vector<std::u16string> text{member};
    text.insert(text.end(), params.begin(), params.end());
    std::vector<LPOLESTR> names;
    for (std::u16string& n : text)
        names.push_back(n.data());
    Ids ids(names.size(), 1234);
    object->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data());
    return ids;
}

HRESULT invoke(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args, EXCEPINFO* ei) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<UINT>(args.size()),
                  flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &dp,
                                      flags == DISPATCH_PROPERTYPUT ? nullptr : &result, ei, nullptr);
    VariantClear(&result);
    return hr;
}

bool isAnnotationsAdd(const AutomationClass& c, const std::u16string& name) {
    return *c.clsid == CLSID_VODIDAnnotations && name == u"Add";
}

class DispatchMaps : public ::testing::TestWithParam<AutomationClass> {};

TEST_P(DispatchMaps, NamesDispidsAndParametersAreTheLibrarys) {
    const AutomationClass& c = GetParam();
    CComPtr<IDispatch> object = create(c);
    ASSERT_TRUE(object) << "the module has no class object for it";
    const TypeInfoData& lib = libraryType(c);
    CCmdTarget* target = CCmdTarget::FromIDispatch(object);
    ASSERT_NE(target, nullptr);

    // The map lists exactly the library's members, and Item once more under its position.
    auto expected = members(lib);
    if (c.itemByName != 0) {
        ASSERT_TRUE(expected.count({u"Item", DISPID_VALUE}));
        expected[{u"Item", c.itemByName}] = expected[{u"Item", DISPID_VALUE}];
    }
    auto actual = members(target->GetDispatchMap()->table());
    // Named Width and Height of Annotations.Add set the width and the height: the map names its sixth
    // parameter (the height) Height and its seventh Width, the library Width and Height.
    if (c.itemByName != 0 && *c.clsid == CLSID_VODIDAnnotations) {
        Names& add = expected[{u"Add", 4}];
        ASSERT_EQ(add.size(), 8u);
        std::swap(add[5], add[6]);
    }
    EXPECT_EQ(actual, expected);

    // What a client binding by name gets.
    for (const auto& [key, params] : members(lib)) {
        const auto& [name, dispid] = key;
        SCOPED_TRACE(vodid::toUtf8(name));
        Ids want{dispid == DISPID_VALUE ? c.itemByName : dispid};
        for (size_t i = 0; i < params.size(); ++i)
            want.push_back(static_cast<DISPID>(i));
        if (isAnnotationsAdd(c, name)) std::swap(want[6], want[7]); // Width, Height
        EXPECT_EQ(idsOfNames(object, name, params), want);
    }
    EXPECT_EQ(idsOfNames(object, u"NoSuchMember", {}), Ids{DISPID_UNKNOWN});

    if (c.itemByName != 0) {
        // Item is the default member: DISPID 0 reaches the handler its name reaches (here: an Item
        // call without its Index).
        EXCEPINFO ei{};
        const HRESULT byName = invoke(object, c.itemByName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &ei);
        const HRESULT byDefault =
            invoke(object, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &ei);
        EXPECT_NE(byName, DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(byDefault, byName);
    }
}

TEST_P(DispatchMaps, ReadOnlyPropertiesRefusePuts) {
    const AutomationClass& c = GetParam();
    CComPtr<IDispatch> object = create(c);
    ASSERT_TRUE(object) << "the module has no class object for it";
    const TypeInfoData& lib = libraryType(c);
    for (const MemberInfo& m : lib.members) {
        if (m.invkind != INVOKE_PROPERTYGET || m.dispid == DISPID_NEWENUM) continue;
        if (lib.find_member(m.dispid, DISPATCH_PROPERTYPUT)) continue;
        SCOPED_TRACE(vodid::toUtf8(m.name));
        // A value of the property's own type, so that only the put itself can refuse it.
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = 1;
        if (m.resultVt == VT_DISPATCH || m.resultVt == VT_UNKNOWN) {
            value.vt = m.resultVt;
            value.pdispVal = nullptr;
        } else {
            ASSERT_EQ(VariantChangeType(&value, &value, 0, m.resultVt), S_OK);
        }
        EXCEPINFO ei{};
        EXPECT_EQ(invoke(object, m.dispid, DISPATCH_PROPERTYPUT, {value}, &ei), DISP_E_EXCEPTION);
        EXPECT_EQ(ei.scode, CTL_E_SETNOTSUPPORTED);
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
        VariantClear(&value);
    }
}

TEST_P(DispatchMaps, QueryInterfaceAnswersOnlyTheClassesOwnDispinterface) {
    const AutomationClass& c = GetParam();
    CComPtr<IDispatch> object = create(c);
    ASSERT_TRUE(object) << "the module has no class object for it";
    for (const AutomationClass& other : kAutomationClasses) {
        void* p = nullptr;
        const HRESULT hr = object->QueryInterface(*other.iid, &p);
        if (*other.clsid == *c.clsid) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(p, static_cast<void*>(object.p));
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE) << other.label();
            EXPECT_EQ(p, nullptr);
        }
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    void* p = nullptr;
    EXPECT_EQ(object->QueryInterface(DIID__DTREND, &p), E_NOINTERFACE);
}

std::string nameOf(const ::testing::TestParamInfo<AutomationClass>& info) {
    std::string name = info.param.label().substr(std::string("VODID.").size());
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, DispatchMaps, ::testing::ValuesIn(kAutomationClasses), nameOf);

} // namespace
