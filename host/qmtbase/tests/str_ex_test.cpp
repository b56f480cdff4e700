/*
 * Checks CStrEx::KSResGetModuleString against real files, so that parsing, lookup, reloading and
 * the module-table path are all reached through the one public call. The fixture points
 * VODID_RESOURCES at a file in its own folder; a test writes the file and then asks for texts by
 * module name, id and language. The parsed store lives as long as the process and is shared by the
 * tests, so a new file counts only when its path, size or modification time differs from the last
 * one loaded. The fixture's write method keeps the times apart for that reason.
 */
#include "host/qmtbase/str_ex.h"

#include "platform/gdi/gdi_object.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A resource-store file in a temporary folder, named by VODID_RESOURCES while the fixture lives.
class ResourceStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. The file itself does not exist until a test calls write.
        dir_ = std::filesystem::temp_directory_path() / ("qmtbase-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "resources.txt").string();
        ::setenv("VODID_RESOURCES", path_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VODID_RESOURCES");
        std::filesystem::remove_all(dir_);
    }
    void write(const std::string& text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        // A rewrite within the file system's time granularity is seen through its new size; make the
        // modification time differ as well so that an equal-sized rewrite is seen too.
        static int tick = 0;
        // The offset grows with every call in the process: the first write is dated one second
        // ahead, the second two. Two writes within one clock tick therefore still differ by a
        // second.
        const auto t = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++tick);
        std::filesystem::last_write_time(path_, t);
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(ResourceStore, FindsTextsByModuleLanguageAndId) {
    // The doubled backslashes put a backslash and a letter into the file, so the store's own
    // escape decoding is tested, not the compiler's.
    write("\xEF\xBB\xBF# texts of the host product\n"
          "[Vodid]\n"
          "1033.32115 = Connected\n"
          "1031.32115 = Verbunden\n"
          "1036.32115=  Connect\xC3\xA9  \n"
          "*.32113 = No\n"
          "1031.32113 = Nein\n"
          "1033.7 = two\\nlines\\tand \\\\ slash\n"
          "[Other]\n"
          "1033.32115 = not ours\n");
    struct Case {
        UINT id;
        LCID language;
        BOOL found;
        const char16_t* text;
    } cases[] = {
        {32115, 1033, TRUE, u"Connected"},
        {32115, 1031, TRUE, u"Verbunden"},
        {32115, 1036, TRUE, u"Connect\u00e9"},
        {32115, 0, FALSE, u""},     // no entry for language 0 and no "*" entry
        {32113, 1033, TRUE, u"No"}, // the "*" entry
        {32113, 1031, TRUE, u"Nein"},
        {7, 1033, TRUE, u"two\nlines\tand \\ slash"},
        {99, 1033, FALSE, u""},
    };
    for (const auto& c : cases) {
        // Starting with text in the string shows that a lookup that finds nothing also empties it.
        CStrEx s(u"left over");
        EXPECT_EQ(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", c.id, c.language), c.found)
            << c.id << "/" << c.language;
        EXPECT_EQ(s, CString(c.text)) << c.id << "/" << c.language;
    }
    CStrEx s;
    EXPECT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"VODID", 32115, 1031))
        << "module names ignore case";
    EXPECT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Other", 32115, 1033));
    EXPECT_EQ(s, CString(u"not ours"));
    EXPECT_FALSE(s.KSResGetModuleString(2, u"Vodid", 32115, 1033)) << "only string texts exist";
}

TEST_F(ResourceStore, SkipsGarbledLinesAndKeepsTheRest) {
    // The id 99999999999 has eleven digits and is refused by length before it is computed. In the
    // UTF-8 case 0xC3 announces a second byte, but 0x28 is not a continuation byte. The broken
    // module line closes the section, so 1033.6 belongs to no module until [Vodid] is opened
    // again.
    write("1033.1 = before any module\n"
          "[Vodid]\n"
          "no equals sign\n"
          "1033 = no id\n"
          "x.2 = bad language\n"
          "1033.-3 = negative id\n"
          "1033.99999999999 = id out of range\n"
          "1033.4 = bad utf8 \xC3\x28\n"
          "1033.5 = good\r\n"
          "[broken\n"
          "1033.6 = after a garbled module line\n"
          "[Vodid]\n"
          "1033.8 = first\n"
          "1033.8 = second\n");
    CStrEx s;
    for (UINT id : {1u, 2u, 3u, 4u, 6u})
        EXPECT_FALSE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", id, 1033)) << id;
    EXPECT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 5, 1033));
    EXPECT_EQ(s, CString(u"good"));
    EXPECT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 8, 1033));
    EXPECT_EQ(s, CString(u"second"));
}

TEST_F(ResourceStore, FollowsTheFileAndItsAbsence) {
    write("[Vodid]\n1033.1 = old\n");
    CStrEx s;
    ASSERT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 1, 1033));
    EXPECT_EQ(s, CString(u"old"));
    // Both texts make a file of 21 bytes, so only the modification time tells the store to read
    // again.
    write("[Vodid]\n1033.1 = new\n");
    ASSERT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 1, 1033));
    EXPECT_EQ(s, CString(u"new"));
    std::filesystem::remove(path_);
    // A missing file counts as size -1, which differs from the 21 bytes loaded before, so the old
    // texts are dropped.
    EXPECT_FALSE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 1, 1033));
    ::unsetenv("VODID_RESOURCES");
    EXPECT_FALSE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 1, 1033));
    EXPECT_TRUE(s.IsEmpty());
}

// With a module handle the store is not asked: the text comes from the module's own table.
TEST_F(ResourceStore, ModuleHandleReadsTheModulesOwnTable) {
    write("[Vodid]\n1033.41001 = from the store\n");
    // Id 41001 has a different text in the store and in the table, so the answer itself shows
    // which source was read.
    static const vodid::ui::StringResource own{{41001, u"from the table"}};
    (void)own;
    const HINSTANCE module = vodid::ui::resource_binary();
    CStrEx s;
    ASSERT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 41001, 1033, module));
    EXPECT_EQ(s, CString(u"from the table"));
    EXPECT_FALSE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 41002, 1033, module));
    EXPECT_TRUE(s.IsEmpty());
    // The buffer keeps its text after the call, for the caller to copy out.
    ASSERT_TRUE(s.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", 41001, 1033));
    const CString copy = s;
    EXPECT_EQ(copy, CString(u"from the store"));
}

} // namespace
