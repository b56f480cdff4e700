// The module's registration in a registry of its own: what DllRegisterServer writes, that
// DllUnregisterServer puts the registry back exactly, a corrupt hive, and the automation classes a
// client creates by ProgID from the registered module.
#include "control/automation_object.h"
#include "control/tests/automation_classes.h"
#include "control/trend_app.h"
#include "control/vodid_lib.h"

#include "platform/base/tests/file_bytes.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dump.h"
#include "platform/registry/tests/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using registry_test::dump;

std::set<std::string> wholeRegistry() {
    std::set<std::string> all;
    dump(HKEY_LOCAL_MACHINE, u"HKLM", all);
    dump(HKEY_CURRENT_USER, u"HKCU", all);
    return all;
}

void setValue(const char16_t* key, const char16_t* value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((std::char_traits<char16_t>::length(value) + 1) * 2));
    RegCloseKey(h);
}

bool has(const std::set<std::string>& all, const std::string& line) {
    return all.count(line) != 0;
}

const std::string kClsid = "{78D13557-527F-11D2-88F8-000000000000}";
const std::string kLibid = "{78D13555-527F-11D2-88F8-000000000000}";
const std::string kClasses = "HKLM\\SOFTWARE\\Classes\\";

class Registration : public RegistryFixture {};

TEST_F(Registration, WritesTheControlClassItsProgIdAndTheLibrary) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::set<std::string> all = wholeRegistry();
    const std::string cls = kClasses + "CLSID\\" + kClsid;
    EXPECT_TRUE(has(all, "V " + cls + " [] = VODID Control"));
    EXPECT_TRUE(has(all, "K " + cls + "\\Control"));
    EXPECT_TRUE(has(all, "K " + cls + "\\Insertable"));
    EXPECT_TRUE(has(all, "V " + cls + "\\InprocServer32 [ThreadingModel] = Apartment"));
    EXPECT_TRUE(has(all, "V " + cls + "\\MiscStatus\\1 [] = " + std::to_string(0x28191)));
    EXPECT_TRUE(has(all, "V " + cls + "\\TypeLib [] = " + kLibid));
    EXPECT_TRUE(has(all, "V " + cls + "\\Version [] = 7.0"));
    EXPECT_TRUE(has(all, "V " + cls + "\\ProgID [] = VODID.VODIDCtrl"));
    EXPECT_TRUE(has(all, "V " + kClasses + "VODID.VODIDCtrl\\CLSID [] = " + kClsid));
    EXPECT_TRUE(has(all, "V " + kClasses + "TypeLib\\" + kLibid + "\\7.0 [] = VODID ActiveX Control module"));
    // The Graph page, named by string 5.
    const std::string page = kClasses + "CLSID\\{78D1355A-527F-11D2-88F8-000000000000}";
    EXPECT_TRUE(has(all, "V " + page + " [] = VODID Property Page"));
    EXPECT_TRUE(has(all, "V " + page + "\\InprocServer32 [ThreadingModel] = Apartment"));
    // The pen's factory registers with the control's.
    EXPECT_TRUE(
        has(all, "V " + kClasses + "VODID.VODIDSeries\\CLSID [] = {78D1356C-527F-11D2-88F8-000000000000}"));
}

TEST_F(Registration, UnregisteringPutsTheRegistryBackExactly) {
    // Keys of other products that the module's keys sit beside.
    setValue(u"CLSID\\{11111111-2222-3333-4444-555555555555}", u"Other");
    setValue(u"TypeLib\\{11111111-2222-3333-4444-666666666666}\\1.0", u"OtherLib");
    setValue(u"Interface\\{11111111-2222-3333-4444-777777777777}", u"IOther");
    setValue(u"Other.Thing", u"Other");
    const std::set<std::string> before = wholeRegistry();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_NE(wholeRegistry(), before);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(wholeRegistry(), before);
    // Again, from what the first round left.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(wholeRegistry(), before);
}

TEST_F(Registration, ACorruptHiveFailsAtTheTypeLibrary) {
    setValue(u"Other.Thing", u"Other");
    dropProcessCache();
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path().extension() == ".hive")
            file_bytes::spit(entry.path().string(), "\x01garbage{{{\n[[");
    dropProcessCache();
    EXPECT_EQ(DllRegisterServer(), static_cast<HRESULT>(0x80040200));
    EXPECT_EQ(DllUnregisterServer(), static_cast<HRESULT>(0x80040200));
}

// ---- the automation classes ----

using control_test::AutomationClass;
using control_test::kAutomationClasses;

std::string utf8(const char16_t* text) {
    return vodid::toUtf8(std::u16string(text));
}

// Whether any line of the registry names the key (the key itself or one below it).
bool mentionsKey(const std::set<std::string>& all, const std::string& key) {
    for (const std::string& line : all)
        if (line.find(key + " ") != std::string::npos || line.find(key + "\\") != std::string::npos)
            return true;
    return false;
}

TEST_F(Registration, WritesEveryAutomationClassAndThePenAndRemovesThem) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::set<std::string> all = wholeRegistry();
    // Every class is served by the module that serves the control.
    std::string server;
    const std::string control = "V " + kClasses + "CLSID\\" + kClsid + "\\InprocServer32 [] = ";
    for (const std::string& line : all)
        if (line.starts_with(control)) server = line.substr(control.size());
    ASSERT_FALSE(server.empty());
    for (const AutomationClass& c : kAutomationClasses) {
        const std::string id = utf8(vodid::guidToString(*c.clsid).c_str());
        const std::string progId = utf8(c.progId);
        const std::string cls = kClasses + "CLSID\\" + id;
        std::string missing;
        int lacking = 0;
        for (const std::string& line :
             {"V " + cls + " [] = " + progId, "V " + cls + "\\ProgID [] = " + progId,
              "V " + cls + "\\InprocServer32 [] = " + server, "V " + kClasses + progId + " [] = " + progId,
              "V " + kClasses + progId + "\\CLSID [] = " + id})
            if (!has(all, line)) {
                missing += "\n  " + line;
                ++lacking;
            }
        EXPECT_EQ(lacking, 0) << c.label() << (lacking == 5 ? " is not registered" : " lacks" + missing);
    }
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    const std::set<std::string> after = wholeRegistry();
    for (const AutomationClass& c : kAutomationClasses) {
        SCOPED_TRACE(c.label());
        EXPECT_FALSE(mentionsKey(after, kClasses + "CLSID\\" + utf8(vodid::guidToString(*c.clsid).c_str())));
        EXPECT_FALSE(mentionsKey(after, kClasses + utf8(c.progId)));
    }
}

// Each property get the library declares, called on a fresh object: the class answers, from its
// defaults, without a chart around it.
void readEveryProperty(IDispatch* object, const AutomationClass& c) {
    const vodid::com::TypeInfoData* type = vodid::com::find_type_info(*c.iid);
    ASSERT_NE(type, nullptr);
    for (const vodid::com::MemberInfo& m : type->members) {
        if (m.invkind != INVOKE_PROPERTYGET) continue;
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO ei{};
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        const HRESULT hr =
            object->Invoke(m.dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &ei, nullptr);
        // A line info that the client made refers to no line and says so.
        const HRESULT expected = *c.clsid == CLSID_VODIDLineInfo ? DISP_E_EXCEPTION : S_OK;
        EXPECT_EQ(hr, expected) << vodid::toUtf8(m.name) << std::hex << " 0x" << hr;
        VariantClear(&result);
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
    }
}

// Creates the class by ProgID as a client does, uses it and releases it: the object holds the module
// exactly as long as the client holds the object.
void createByProgId(const AutomationClass& c, LONG locks, HRESULT unload) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK) << "not registered";
    EXPECT_EQ(clsid, *c.clsid);
    IDispatch* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_GT(QCModuleLockCount(), locks);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // The client holds the only reference: one more and one less show it.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    void* face = nullptr;
    ASSERT_EQ(object->QueryInterface(*c.iid, &face), S_OK);
    EXPECT_EQ(face, static_cast<void*>(object));
    static_cast<IUnknown*>(face)->Release();
    readEveryProperty(object, c);
    EXPECT_GT(QCModuleLockCount(), locks) << "alive until released";
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(QCModuleLockCount(), locks);
    EXPECT_EQ(DllCanUnloadNow(), unload);
}

// The same straight from the module's class objects, asking for the class's own dispinterface.
void createFromClassObject(const AutomationClass& c, LONG locks) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(*c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory.p)), S_OK)
        << "no class object";
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, *c.iid, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_GT(QCModuleLockCount(), locks);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(QCModuleLockCount(), locks);
}

TEST_F(Registration, EachClassCreatedByProgIdLivesUntilTheClientReleasesIt) {
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(apartment)) << std::hex << apartment;
    vodid::control::registerVodidTypeLibrary();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const LONG locks = QCModuleLockCount();
    const HRESULT unload = DllCanUnloadNow();
    EXPECT_EQ(unload, S_OK) << "nothing of the module lives yet";
    for (const AutomationClass& c : kAutomationClasses) {
        SCOPED_TRACE(c.label());
        createByProgId(c, locks, unload);
        createFromClassObject(c, locks);
    }
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    CLSID gone{};
    EXPECT_NE(CLSIDFromProgID(u"VODID.VODIDCursorValue", &gone), S_OK);
    CoUninitialize();
}

} // namespace
