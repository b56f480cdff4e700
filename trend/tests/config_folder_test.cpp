/*
 * Pins down how a database is located next to a server file or in a config folder, how its
 * last-write time is compared with one already held, and how a quality set store is built once in
 * that database's folder. The fixture gives each test a temporary folder, in which the tests
 * create real files and set their times by hand. Paths cross into UTF-16 through text() and come
 * back through u8() for comparison. FindConfigDatabase reports through reference and pointer
 * arguments, so the tests often start these with the opposite of the expected answer.
 */
#include "control/config_folder.h"

#include "platform/base/tests/file_bytes.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/base/time_convert.h"
#include "trend/qual_sets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string u8(const CString& s) {
    return vodid::toUtf8(s.str());
}
CString text(const std::string& s) {
    return CString(vodid::fromUtf8(s));
}

const CString kDatabase(u"TSConfig.mdb");

// Sets a file's last-write time to seconds and nanoseconds since 1970.
void setWriteTime(const std::string& path, time_t seconds, long nanoseconds) {
    // utimensat takes the access time first and the write time second; both get the same value
    // here.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

FILETIME fileTimeOf(time_t seconds, long nanoseconds) {
    // A FILETIME counts units of 100 ns, so 123456700 ns adds 1234567 units. Nanoseconds below 100
    // are cut off, which is why the tests use multiples of 100.
    return vodid::toFileTime(vodid::toInt64(vodid::timeTToFileTime(seconds)) + nanoseconds / 100);
}

class ConfigFolder : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so nothing is written when the
    // folder could not be made.
    void SetUp() override { ASSERT_TRUE(m_folder.ok()); }
    std::string path(const std::string& name) const { return m_folder.path() + "/" + name; }

    vodid::test::TempFolder m_folder{"config-folder-test"};
};

} // namespace

TEST(GetFolder, EndsAtTheLastSeparator) {
    struct Case {
        const char16_t* path;
        const char* folder;
    } cases[] = {
        {u"/cfg/Servers.dat", "/cfg/"},
        {u"C:\\Cfg\\Servers.dat", "C:\\Cfg\\"},
        {u"/cfg/sub\\x.dat", "/cfg/sub\\"},
        {u"C:\\mixed/x.dat", "C:\\mixed/"},
        {u"/Servers.dat", "/"},
        {u"/cfg/", "/cfg/"},
        {u"Servers.dat", ""},
        {u"", ""},
    };
    // The cut comes after whichever separator is last, of either kind: "/cfg/sub\x.dat" keeps
    // "/cfg/sub\". A bare file name has no folder and gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(u8(GetFolder(CString(c.path))), c.folder) << vodid::toUtf8(c.path);

    // A ConfigPath names the folder itself: its last folder stays.
    EXPECT_EQ(u8(GetFolder(ConfigPathFolder(CString(u"/plant/cfg")))), "/plant/cfg/");
    // A separator already at the end is not doubled.
    EXPECT_EQ(u8(GetFolder(ConfigPathFolder(CString(u"D:\\Plant\\")))), "D:\\Plant\\");
    // An empty path stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(u8(ConfigPathFolder(CString())), "");
}

TEST_F(ConfigFolder, TheDatabaseLiesBesideTheServerFileOrInTheConfigPath) {
    CString found;
    BOOL exists = TRUE;
    FindConfigDatabase(CString(u"C:\\Cfg\\Servers.dat"), kDatabase, found, exists);
    EXPECT_EQ(u8(found), "C:\\Cfg\\TSConfig.mdb");
    // The path is filled in even when no file is there, so a caller has to look at exists and not
    // at found.
    EXPECT_FALSE(exists);
    FindConfigDatabase(ConfigPathFolder(CString(u"D:\\Plant\\")), kDatabase, found, exists);
    EXPECT_EQ(u8(found), "D:\\Plant\\TSConfig.mdb");

    file_bytes::spit(path("TSConfig.mdb"), "db");
    FindConfigDatabase(text(path("Servers.dat")), kDatabase, found, exists);
    EXPECT_EQ(u8(found), path("TSConfig.mdb"));
    EXPECT_TRUE(exists);

    std::filesystem::create_directory(path("plant"));
    file_bytes::spit(path("plant/TSConfig.mdb"), "db");
    // Without the separator that ConfigPathFolder adds, "plant" would be taken for a file name and
    // its parent searched. The parent holds a database too by now, so only the check of found can
    // tell the two apart.
    FindConfigDatabase(ConfigPathFolder(text(path("plant"))), kDatabase, found, exists);
    EXPECT_EQ(u8(found), path("plant/TSConfig.mdb"));
    EXPECT_TRUE(exists);

    // A folder of that name is no database; nor do wildcards match.
    std::filesystem::create_directory(path("dir"));
    std::filesystem::create_directory(path("dir/TSConfig.mdb"));
    FindConfigDatabase(text(path("dir/x")), kDatabase, found, exists);
    EXPECT_FALSE(exists);
    // TSConfig.mdb from the earlier step lies in this folder, so a pattern search would have found
    // it.
    FindConfigDatabase(text(path("x")), CString(u"TS*.mdb"), found, exists);
    EXPECT_FALSE(exists);
}

TEST_F(ConfigFolder, WithoutAFolderTheCurrentFolderIsSearched) {
    file_bytes::spit(path("TSConfig.mdb"), "db");
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the checks and
    // later tests are not affected.
    std::filesystem::current_path(m_folder.path());
    CString found;
    BOOL exists = FALSE;
    FindConfigDatabase(CString(), kDatabase, found, exists);
    std::filesystem::current_path(previous);
    // The result is a bare relative name, which leads to the file only while the current folder
    // stays the same.
    EXPECT_EQ(u8(found), "TSConfig.mdb");
    EXPECT_TRUE(exists);
}

TEST_F(ConfigFolder, NewerFollowsTheFilesLastWriteTime) {
    const std::string db = path("TSConfig.mdb");
    file_bytes::spit(db, "db");
    setWriteTime(db, 1600000000, 123456700);
    const CString source = text(path("Servers.dat"));
    CString found;
    BOOL exists = FALSE, newer = FALSE;

    // held goes in as the time to compare with and comes out as the file's own time.
    FILETIME held = fileTimeOf(1500000000, 0); // the copy a pen holds is older
    FindConfigDatabase(source, kDatabase, found, exists, &held, &newer);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(newer);
    const FILETIME written = fileTimeOf(1600000000, 123456700);
    EXPECT_EQ(vodid::toInt64(held), vodid::toInt64(written));

    FindConfigDatabase(source, kDatabase, found, exists, &held, &newer); // the same time again
    // The comparison is strict: an equal time does not count as newer.
    EXPECT_FALSE(newer);
    EXPECT_EQ(vodid::toInt64(held), vodid::toInt64(written));

    // The step is the smallest a FILETIME can show: 1234567 units become 1234568.
    setWriteTime(db, 1600000000, 123456800); // 100 ns later is later
    FindConfigDatabase(source, kDatabase, found, exists, &held, &newer);
    EXPECT_TRUE(newer);
    EXPECT_EQ(vodid::toInt64(held), vodid::toInt64(fileTimeOf(1600000000, 123456800)));

    // An older file is not newer, and its time is handed back all the same.
    setWriteTime(db, 1400000000, 0);
    FindConfigDatabase(source, kDatabase, found, exists, &held, &newer);
    EXPECT_FALSE(newer);
    EXPECT_EQ(vodid::toInt64(held), vodid::toInt64(fileTimeOf(1400000000, 0)));

    // Without the newer argument the time is not touched.
    FILETIME untouched = fileTimeOf(1, 0);
    // The file's time is 1400000000 here, so a write to the time argument would show up against
    // the 1 it holds.
    FindConfigDatabase(source, kDatabase, found, exists, &untouched, nullptr);
    EXPECT_EQ(vodid::toInt64(untouched), vodid::toInt64(fileTimeOf(1, 0)));
}

TEST_F(ConfigFolder, AMissingDatabaseIsNewerAndKeepsTheTime) {
    CString found;
    BOOL exists = TRUE, newer = FALSE;
    FILETIME held = fileTimeOf(1500000000, 0);
    // exists starts TRUE and newer FALSE, so both results must have been written by this call.
    // With no file there is no time to hand back, and held keeps its own.
    FindConfigDatabase(text(path("Servers.dat")), kDatabase, found, exists, &held, &newer);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(newer);
    EXPECT_EQ(vodid::toInt64(held), vodid::toInt64(fileTimeOf(1500000000, 0)));
    EXPECT_EQ(u8(found), path("TSConfig.mdb"));
}

TEST_F(ConfigFolder, TheStoreIsBuiltOnceInTheDatabaseFolder) {
    CQualSetsStore store;
    int constructions = 0, lookups = 0;
    const CString database = text(path("TSConfig.mdb"));
    auto construct = [&] {
        ++constructions;
        // The cluster manager's construction asks for the store again: that call does nothing.
        store.load([&] { return ADD_FAILURE() << "nested build", false; }, [] { return CString(); });
        // The nested call neither clears the building mark of the outer one nor makes a store
        // visible.
        EXPECT_TRUE(store.isBuilding());
        EXPECT_EQ(store.get(), nullptr);
        return true;
    };
    // Runs after construct has returned true, but before the store can be seen through get().
    auto lookup = [&] {
        ++lookups;
        EXPECT_EQ(store.get(), nullptr); // still building
        return database;
    };
    store.load(construct, lookup);
    ASSERT_NE(store.get(), nullptr);
    EXPECT_FALSE(store.isBuilding());
    EXPECT_EQ(u8(store.get()->GetFileName()), path("VodidQuality.dat"));
    // The folder held no quality file before, so both the three sets and the file come from this
    // load.
    EXPECT_EQ(store.get()->GetCount(), 3);
    EXPECT_TRUE(std::filesystem::exists(path("VodidQuality.dat")));
    CQualSets* built = store.get();
    // Once a store exists, load runs neither callback: the pointer stays the same and both
    // counters stay at 1.
    store.load(construct, lookup);
    EXPECT_EQ(store.get(), built);
    EXPECT_EQ(constructions, 1);
    EXPECT_EQ(lookups, 1);
}

TEST_F(ConfigFolder, NoClusterManagerOrNoPathLeavesNoStore) {
    CQualSetsStore store;
    bool asked = false;
    // The comma expression notes the call and then yields the path, which makes CString the
    // lambda's return type.
    store.load([] { return false; }, [&] { return asked = true, CString(u"x"); });
    EXPECT_EQ(store.get(), nullptr);
    EXPECT_FALSE(asked); // no database lookup without a cluster manager
    EXPECT_FALSE(store.isBuilding());

    // An empty path gives no store although the construction succeeded, and it does not block the
    // later load below.
    store.load([] { return true; }, [] { return CString(); });
    EXPECT_EQ(store.get(), nullptr);

    // A construction that throws leaves the store unmarked, so a later call builds it.
    EXPECT_THROW(store.load([]() -> bool { throw std::runtime_error("no cluster manager"); },
                            [] { return CString(); }),
                 std::runtime_error);
    // Were the mark left set, the next load would pass for a nested call and do nothing.
    EXPECT_FALSE(store.isBuilding());
    const CString database = text(path("TSConfig.mdb"));
    store.load([] { return true; }, [&] { return database; });
    ASSERT_NE(store.get(), nullptr);

    // A folder that cannot hold the file: a store, but an empty one.
    file_bytes::spit(path("plain"), "x");
    // "plain" is a regular file, so no file can be created beneath it. A non-null store therefore
    // does not promise that it holds sets.
    CQualSetsStore unwritable;
    const CString inFile = text(path("plain/TSConfig.mdb"));
    unwritable.load([] { return true; }, [&] { return inFile; });
    ASSERT_NE(unwritable.get(), nullptr);
    EXPECT_EQ(unwritable.get()->GetCount(), 0);
}
