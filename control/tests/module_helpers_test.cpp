#include "control/module_helpers.h"
#include "control/vodid_sec_mgr.h"

#include "engine/core/ml_strings.h"
#include "host/host_rights.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/com/com_bstr.h"
#include "platform/com/error_info.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A host product resource store named by VODID_RESOURCES while the fixture lives; the language settings
// are put back to their initial values on both sides.
class ModuleStrings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        path_ = folder_.path() + "/resources.txt";
        ::setenv("VODID_RESOURCES", path_.c_str(), 1);
        ResetLanguageSettings();
    }
    void TearDown() override {
        ::unsetenv("VODID_RESOURCES");
        ResetLanguageSettings();
    }
    void writeStore(const std::string& text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        static int tick = 0;
        std::filesystem::last_write_time(path_, std::filesystem::file_time_type::clock::now() +
                                                    std::chrono::seconds(++tick));
    }

    vodid::test::TempFolder folder_{"vodid-control-strings"};
    std::string path_;
};

TEST_F(ModuleStrings, StoreFirstThenOwnTableInTheLanguageThenEmpty) {
    writeStore("[Vodid]\n1031.32115 = Verbunden\n*.32113 = Nein\n[Other]\n1031.32114 = fremd\n");
    struct Case {
        LCID language;
        UINT id;
        const char16_t* text;
    } cases[] = {
        {1031, 32115, u"Verbunden"},            // the store's entry of the language
        {1031, 32113, u"Nein"},                 // the store's any-language entry
        {1031, 32114, u"Online"},               // another module's entry does not count: own English text
        {1033, 32115, u"Connected"},            // the store lacks English: own table
        {1031, 32786, u"Schnelleinstellungen"}, // own German text
        {1036, 32786, u"Paramètres rapides"},   // own French text
        {1036, 34018, u"Personnaliser..."},
        {1031, 1, u"VODID Control"}, // own table has only English for this id
        {0, 34018, u"Customize..."},
        {1033, 2, u""}, // nobody has it: empty
        {1033, 40000, u""},
    };
    for (const auto& c : cases) {
        SetLanguageSettings(c.language, 0, 0, CString());
        EXPECT_EQ(LoadModuleString(c.id), CString(c.text)) << c.language << "." << c.id;
    }
}

TEST_F(ModuleStrings, ResetPutsEveryLanguageSettingBack) {
    SetLanguageSettings(1031, 7, 3, CString(u"host"));
    VodidLanguageSettings s = GetLanguageSettings();
    EXPECT_EQ(s.uiLanguage, 1031u);
    EXPECT_EQ(s.mlLocale, 7);
    EXPECT_EQ(s.mlRole, 3);
    EXPECT_EQ(s.hostText, CString(u"host"));
    // The multi-language locale and role are the engine's, so the chart's texts follow them.
    EXPECT_EQ(CQCMLStrings::getCurrentLocale(), 7);
    EXPECT_EQ(CQCMLStrings::getCurrentRole(), 3);
    ResetLanguageSettings();
    s = GetLanguageSettings();
    EXPECT_EQ(s.uiLanguage, 0u);
    EXPECT_EQ(s.mlLocale, 0);
    EXPECT_EQ(s.mlRole, 0);
    EXPECT_TRUE(s.hostText.IsEmpty());
    EXPECT_FALSE(CQCMLStrings::isOn());
}

TEST_F(ModuleStrings, DispatchErrorsCarryCodeAndText) {
    try {
        ThrowDispatchError(IDS_ITEM_NOT_FOUND, VODID_E_ITEM_NOT_FOUND);
        FAIL();
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 20003);
        EXPECT_EQ(e.m_strDescription, u"Item Not Found In Collection");
        EXPECT_EQ(e.m_dwHelpContext, 0u);
    }
    try {
        ThrowDispatchErrorText(CString(u"Non-Unique Key"), VODID_E_NON_UNIQUE_KEY);
        FAIL();
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 20000);
        EXPECT_EQ(e.m_strDescription, u"Non-Unique Key");
    }
}

TEST_F(ModuleStrings, MessageBoxesAreCaptionedWithTheControlsName) {
    writeStore("[Vodid]\n1033.32107 = Bad name\n");
    SetLanguageSettings(1033, 0, 0, CString());
    CString caption, text;
    UINT type = 0;
    vodid::ui::ScopedModalHook hook([&](const vodid::ui::ModalRequest& r) -> INT_PTR {
        caption = r.caption;
        text = r.text;
        type = r.flags;
        return IDYES;
    });
    EXPECT_EQ(ResMessageBox(nullptr, 32107, MB_YESNO | MB_ICONSTOP), IDYES);
    EXPECT_EQ(caption, CString(u"VODID Control"));
    EXPECT_EQ(text, CString(u"Bad name"));
    EXPECT_EQ(type, UINT(MB_YESNO | MB_ICONSTOP));
}

// Rights against the host's rights object (a rights file's answers).
TEST(VodidSecMgr, AnswersFromTheHostsRightsObject) {
    CVodidSecMgr mgr;
    CComBSTR print(u"TC_PRINT"), runconf(u"TC_RUNCONF"), onoff(u"TC_ONOFF");
    EXPECT_TRUE(mgr.IsAllowed(print, 0)); // no rights object: granted

    CComPtr<vodid::host::CHostRights> rights;
    rights.Attach(new vodid::host::CHostRights());
    rights->parse("TC_PRINT = refused\nTC_ONOFF = fail\n* = granted\n");
    CComPtr<vodid::host::CHostObject> host;
    host.Attach(new vodid::host::CHostObject(rights));

    // The host object itself is not the rights object: the query fails and nothing is kept.
    EXPECT_FALSE(SUCCEEDED(mgr.Attach(host)));
    EXPECT_FALSE(mgr.HasRightsObject());

    EXPECT_EQ(mgr.Attach(rights), S_OK);
    EXPECT_FALSE(mgr.IsAllowed(print, 0));  // answered 0
    EXPECT_TRUE(mgr.IsAllowed(runconf, 0)); // answered -1
    EXPECT_FALSE(mgr.IsAllowed(onoff, 0));  // a failed call on a held object refuses

    // A hand-over whose query fails keeps the held interface.
    EXPECT_FALSE(SUCCEEDED(mgr.Attach(host)));
    EXPECT_FALSE(mgr.IsAllowed(print, 0));
}

TEST(VodidSecMgr, ASecondHandOverReplacesWithoutLosingAReference) {
    CComPtr<vodid::host::CHostRights> first, second;
    first.Attach(new vodid::host::CHostRights());
    second.Attach(new vodid::host::CHostRights());
    first->parse("* = refused\n");
    second->parse("* = granted\n");
    const ULONG firstCount = (first->AddRef(), first->Release());
    const ULONG secondCount = (second->AddRef(), second->Release());
    {
        CVodidSecMgr mgr;
        mgr.Attach(first);
        CComBSTR any(u"TC_ADDPEN");
        EXPECT_FALSE(mgr.IsAllowed(any, 0));
        mgr.Attach(second);
        EXPECT_TRUE(mgr.IsAllowed(any, 0));
        EXPECT_EQ((first->AddRef(), first->Release()), firstCount);
        EXPECT_EQ((second->AddRef(), second->Release()), secondCount + 1);
    }
    EXPECT_EQ((second->AddRef(), second->Release()), secondCount);
}

} // namespace
