/*
 * Checks how COM classes, application ids, type libraries, interfaces and component categories are
 * recorded in the registry and looked up again. Fixture tests start from an empty registry folder,
 * write records through a registrar script or the matching register call, then read them back
 * through the typed lookups. Where the exact key path matters, they go through the plain registry
 * calls instead. Unregistering is followed by a check that the record is gone, in some cases
 * together with the parent key it leaves empty. The access-setting test needs no registry, so it
 * is a plain TEST that passes the settings in directly.
 */
#include "platform/registry/class_registration.h"
#include "platform/registry/component_categories.h"
#include "platform/registry/registrar.h"
#include "platform/registry/registry.h"
#include "platform/registry/typelib_records.h"
#include "platform/registry/tests/registry_fixture.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

using namespace vodid::registry;

namespace {

constexpr GUID kClsid = vodid::makeGuid("{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}");
constexpr GUID kAppId = vodid::makeGuid("{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}");
constexpr GUID kLibId = vodid::makeGuid("{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}");
// Doubles as an id that is never registered as a class or an AppID, so lookups with it have to
// miss.
constexpr GUID kIid = vodid::makeGuid("{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}");
constexpr GUID kCatId = vodid::makeGuid("{238345F1-2259-11D3-9B05-00104B8FCA2A}");

// A local server's registration in the shape server programs write it (keys in mixed case on purpose).
const std::u16string kServerScript = uR"(
HKCR
{
    Orv.Server.1 = s 'Server' { CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}' }
    Orv.Server = s 'Server' { CLSID = s '{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}' CurVer = s 'Orv.Server.1' }
    Orv.Versioned = s 'Only CurVer' { CurVer = s 'orv.server.1' }
    NoRemove CLSID
    {
        ForceRemove {b3c554d0-b6fa-11d3-8ffc-00105a8b4212} = s 'Server'
        {
            ProgID = s 'Orv.Server.1'
            VersionIndependentProgID = s 'Orv.Server'
            LocalServer32 = s '%MODULE% -Embedding'
            InprocServer32 = s '/lib/x.so' { val ThreadingModel = s 'Both' }
            val AppID = s '{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}'
        }
    }
    NoRemove AppID
    {
        {B3C554C2-B6FA-11D3-8FFC-00105A8B4212} = s 'Server App'
        {
            val LocalService = s 'orvserver'
            val ServiceParameters = s '-Service'
            val AccessPermission = s 'uid:4242; group:nosuchgroup'
        }
    }
}
)";

} // namespace

using ClassRecords = RegistryFixture;

TEST_F(ClassRecords, LooksUpServersProgIdsAndAppIds) {
    // The script holds '%MODULE% -Embedding', so the stored command line becomes
    // "/usr/bin/orvserver -Embedding", which the first lookup must return in full, arguments
    // included.
    ASSERT_EQ(RunRegistrarScript(kServerScript, {{u"MODULE", u"/usr/bin/orvserver"}}, true), S_OK);
    std::u16string text, model;
    EXPECT_EQ(GetLocalServer(kClsid, text), S_OK);
    EXPECT_EQ(text, u"/usr/bin/orvserver -Embedding");
    EXPECT_EQ(GetInprocServer(kClsid, text, &model), S_OK);
    EXPECT_EQ(model, u"Both");
    EXPECT_EQ(GetLocalServer(kIid, text), REGDB_E_CLASSNOTREG);

    CLSID clsid{};
    // Three routes to the same class: the versioned name directly, the version-independent name in
    // another case, and a key without a CLSID. For the last, the lookup has to follow CurVer from
    // Orv.Versioned to 'orv.server.1' and take the CLSID found there.
    for (const char16_t* progId : {u"Orv.Server.1", u"ORV.SERVER", u"Orv.Versioned"}) {
        EXPECT_EQ(ClsidFromProgId(progId, clsid), S_OK);
        EXPECT_TRUE(clsid == kClsid);
    }
    EXPECT_EQ(ClsidFromProgId(u"Orv.Missing", clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(ProgIdFromClsid(kClsid, text), S_OK);
    EXPECT_EQ(text, u"Orv.Server.1");
    EXPECT_EQ(VersionIndependentProgIdFromClsid(kClsid, text), S_OK);
    EXPECT_EQ(text, u"Orv.Server");

    GUID appId{};
    // The class key holds the AppID as a named value; the id read from it then selects the key
    // below AppID where the service settings are.
    EXPECT_EQ(GetClassAppId(kClsid, appId), S_OK);
    EXPECT_TRUE(appId == kAppId);
    AppIdRegistration app;
    ASSERT_EQ(GetAppId(appId, app), S_OK);
    EXPECT_EQ(app.name, u"Server App");
    EXPECT_EQ(app.localService, u"orvserver");
    EXPECT_EQ(app.serviceParameters, u"-Service");
    ASSERT_TRUE(app.hasAccessPermission);
    // The owner passed here is 1000, so neither caller gets in as the server's own user. Only the
    // uid:4242 entry can admit 4242, and the group name that is not expected to exist must neither
    // admit 4243 nor spoil the entry before it.
    EXPECT_TRUE(AccessAllows(&app.accessPermission, 4242, 4242, 1000));
    EXPECT_FALSE(AccessAllows(&app.accessPermission, 4243, 4243, 1000));
    EXPECT_EQ(GetAppId(kIid, app), REGDB_E_KEYMISSING);
}

TEST(AccessSetting, AdmitsOwnerRootAndListedCallersOnly) {
    // The test's own user plays the server's owner. The cases count on 4242 being neither that
    // user nor a member of the test's primary group.
    const uid_t me = getuid();
    const gid_t myGroup = getgid();
    std::u16string byGid = u"gid:";
    // Decimal digits are ASCII, so widening each char gives the correct UTF-16 text.
    for (char c : std::to_string(myGroup))
        byGid += static_cast<char16_t>(c);
    // An empty setting is present but lists nobody, which differs in form from the null pointer
    // for no setting, yet both refuse strangers. The junk entries have a uid that is not a number,
    // a user without a name and a number without a kind; none may match a caller.
    const std::u16string users = u"Users", none = u"", junk = u"uid:x; user:; 77";
    struct Case {
        const std::u16string* setting;
        uid_t peer;
        gid_t peerGroup;
        bool admitted;
    } cases[] = {
        {nullptr, me, myGroup, true}, // the server's own user
        {nullptr, 0, 0, true},        // root
        {nullptr, 4242, 4242, false}, // anyone else, without a setting
        {&users, 4242, 4242, true},
        {&none, 4242, 4242, false},
        {&junk, 4242, 4242, false},
        {&byGid, 4242, myGroup, true}, // primary group of the caller
        {&byGid, 4242, myGroup + 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccessAllows(c.setting, c.peer, c.peerGroup, me), c.admitted)
            << (c.setting ? std::string(c.setting->begin(), c.setting->end()) : "(none)") << " peer "
            << c.peer;
}

TEST_F(ClassRecords, TypeLibraryVersionsAndInterfaces) {
    TypeLibRecord lib;
    lib.libid = kLibId;
    lib.major = 7;
    lib.minor = 0;
    lib.name = u"Lib 7.0";
    lib.path = u"/lib/seven.tlb";
    ASSERT_EQ(RegisterTypeLibRecord(lib), S_OK);
    // The same record is reused with changed fields, so 7.0 stays registered for language 0 while
    // 7.10 is added for language 7 only.
    lib.minor = 10;
    lib.name = u"Lib 7.10";
    lib.path = u"/lib/seven-ten.tlb";
    lib.lcid = 0x7; // German, any country
    lib.flags = 2;
    lib.helpDir = u"/doc";
    ASSERT_EQ(RegisterTypeLibRecord(lib), S_OK);
    std::u16string text;
    // Minor version 10 is written as "a", so the key is "7.a"; a decimal "7.10" would not be found
    // by this path.
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT,
                          u"TypeLib\\{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}\\7.a\\7\\win32", nullptr, text),
              ERROR_SUCCESS)
        << "versions and languages are hex";

    TypeLibRecord found;
    // The requested minor is a minimum: asking for 7.0 yields 7.10, the highest minor under major
    // 7.
    ASSERT_EQ(QueryTypeLibRecord(kLibId, 7, 0, 0x7, found), S_OK);
    EXPECT_EQ(found.minor, 10) << "highest minor version of the same major";
    EXPECT_EQ(found.path, u"/lib/seven-ten.tlb");
    EXPECT_EQ(found.flags, 2);
    EXPECT_EQ(found.helpDir, u"/doc");
    // The low ten bits of a language id are its primary language: 0x807 & 0x3FF is 0x7, the one
    // registered.
    ASSERT_EQ(QueryTypeLibRecord(kLibId, 7, 0, 0x807, found), S_OK)
        << "0x807 falls back to its primary language";
    // The version is settled before the language. 7.10 wins on version and has no 0x409 entry, and
    // the lookup does not go back to 7.0 although its language 0 entry would serve.
    EXPECT_EQ(QueryTypeLibRecord(kLibId, 7, 0, 0x409, found), TYPE_E_LIBNOTREGISTERED)
        << "7.10 has only German; 7.0 is lower than the best minor";
    // No registered minor reaches 11, and in the next line a different major is no substitute,
    // even when a higher one exists.
    EXPECT_EQ(QueryTypeLibRecord(kLibId, 7, 11, 0, found), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(QueryTypeLibRecord(kLibId, 6, 0, 0, found), TYPE_E_LIBNOTREGISTERED);

    // With 7.10 gone, 7.0 becomes the best minor, and its language 0 entry now answers the request
    // that failed above.
    ASSERT_EQ(UnregisterTypeLibRecord(kLibId, 7, 10, 0x7), S_OK);
    ASSERT_EQ(QueryTypeLibRecord(kLibId, 7, 0, 0x409, found), S_OK) << "language 0 serves every language";
    EXPECT_EQ(found.path, u"/lib/seven.tlb");
    ASSERT_EQ(UnregisterTypeLibRecord(kLibId, 7, 0, 0), S_OK);
    HKEY key = nullptr;
    // Removing the last version has to take the library's own key with it, not leave an empty one
    // behind.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TypeLib\\{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}", 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UnregisterTypeLibRecord(kLibId, 7, 0, 0), TYPE_E_LIBNOTREGISTERED);

    // The fields are the interface id, name, proxy/stub class, library id, then major and minor
    // version; the interface id also serves as the proxy/stub class here.
    InterfaceRecord itf{kIid, u"ITrendServer", kIid, kLibId, 1, 0};
    ASSERT_EQ(RegisterInterfaceRecord(itf), S_OK);
    InterfaceRecord back;
    ASSERT_EQ(QueryInterfaceRecord(kIid, back), S_OK);
    EXPECT_EQ(back.name, u"ITrendServer");
    EXPECT_TRUE(back.proxyStubClsid == kIid);
    EXPECT_TRUE(back.libid == kLibId);
    EXPECT_EQ(back.major, 1);
    ASSERT_EQ(UnregisterInterfaceRecord(kIid), S_OK);
    EXPECT_EQ(QueryInterfaceRecord(kIid, back), REGDB_E_IIDNOTREG);
}

TEST_F(ClassRecords, ComponentCategories) {
    ASSERT_EQ(RegisterCategories({{kCatId, 0x409, u"Trend Servers"}}), S_OK);
    std::u16string text;
    // The description is a value named after the language in hex without a prefix, so 0x409
    // becomes "409". The path spells the id partly in lower case, which key lookup ignores.
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, u"Component Categories\\{238345F1-2259-11d3-9B05-00104B8FCA2A}",
                          u"409", text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, u"Trend Servers");
    EXPECT_EQ(GetCategoryDesc(kCatId, 0x407, text), S_OK) << "falls back to another language";
    EXPECT_EQ(text, u"Trend Servers");

    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}",
                                         nullptr, u"Server"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegisterClassImplCategories(kClsid, {kCatId}), S_OK);
    // The link is read in both directions, from the class to its categories and from the category
    // to its classes.
    auto cats = ClassImplCategories(kClsid);
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_TRUE(cats[0] == kCatId);
    auto classes = ClassesOfCategory(kCatId);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_TRUE(classes[0] == kClsid);

    ASSERT_EQ(UnRegisterClassImplCategories(kClsid, {kCatId}), S_OK);
    HKEY key = nullptr;
    // The class gave up its only category, so the key that held the list must be gone too.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                            u"CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}\\Implemented Categories", 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(UnRegisterCategories({kCatId}), S_OK);
    EXPECT_EQ(GetCategoryDesc(kCatId, 0x409, text), REGDB_E_KEYMISSING);
}
