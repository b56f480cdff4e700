// The module's registration in a registry of its own: what DllRegisterServer writes, that
// DllUnregisterServer puts the registry back exactly, and a corrupt hive.
#include "control/trend_app.h"
#include "control/vodid_lib.h"

#include "platform/base/tests/file_bytes.h"
#include "platform/base/text_convert.h"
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

} // namespace
