/*
 * Exercises the registry calls and the CRegKey wrapper on hive files in a temporary folder. The
 * first tests cover names, handles, buffer sizes, value types and deletion within one process.
 * Others fork children that write to the same files, to show that changes cross process boundaries
 * and that simultaneous writers do not undo each other. The rest write hive files by hand to see
 * which contents are refused. Dropping the process cache forces a read from disk where the parsed
 * tree could otherwise hide what the file holds.
 */
#include "platform/registry/reg_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

using RegistryApi = RegistryFixture;

namespace {

// Size in bytes with the terminator, as the registry counts string data: "abc" gives (3 + 1) * 2 =
// 8.
DWORD bytesOf(const char16_t* s) {
    return static_cast<DWORD>((std::char_traits<char16_t>::length(s) + 1) * 2);
}

LONG setSz(HKEY key, const char16_t* name, const char16_t* text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytesOf(text));
}

} // namespace

TEST_F(RegistryApi, CreateOpenIgnoresCaseAndKeepsTheFirstSpelling) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Orv\\Trend", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The path differs from the first only in case, so it must find the existing key rather than
    // create a second one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\orv\\TREND", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(setSz(key, u"Mode", u"Fast"), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ORV", 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR name[16];
    DWORD cch = 16;
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // The name keeps the case of the first creation; opening it as TREND did not rename it.
    EXPECT_EQ(std::u16string(name, cch), u"Trend");
    // The length is reset because the previous call replaced the buffer size with the length of
    // the name.
    cch = 16;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    std::u16string mode;
    EXPECT_EQ(vodid::registry::QueryString(key, u"trend", u"MODE", mode), ERROR_SUCCESS);
    EXPECT_EQ(mode, u"Fast");
    RegCloseKey(key);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The variable still held the handle closed above, so null here shows that a failed open
    // clears the result.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orv", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "hives are separate";
    // An invented handle value must be recognised as unknown and answered with an error.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x12345})), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryApi, QueryValueSizeRules) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"Software\\Sizes"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(key, u"", u"default"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(key, u"Name", u"abc"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // Passing no buffer asks only for type and size, and the name is found in another case.
    ASSERT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 8u) << "REG_SZ size includes the terminator";

    BYTE small[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Six bytes are too few for the eight of "abc" with its terminator; the call fails but reports
    // the size needed.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    BYTE exact[8];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(exact)), u"abc");
    // A data buffer without a size cannot be filled within bounds, so the call is refused.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, exact, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"Nope", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // The default value answers to a null and an empty name.
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, bytesOf(u"default"));

    WCHAR text[8];
    // The wrapper counts characters, not bytes. Three leave no room for the terminator, so the
    // call fails and sets the count to 4, which the next call passes back in as a sufficient size.
    ULONG chars = 3;
    EXPECT_EQ(key.QueryStringValue(u"Name", text, &chars), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 4u);
    EXPECT_EQ(key.QueryStringValue(u"Name", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"abc");

    DWORD d = 0;
    ASSERT_EQ(key.SetDWORDValue(u"Count", 42), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue(u"COUNT", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 42u);
    // The typed queries do not convert: a string read as a number and a number read as a string
    // both report invalid data.
    EXPECT_EQ(key.QueryDWORDValue(u"Name", d), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryStringValue(u"Count", text, &chars), ERROR_INVALID_DATA);
}

// Every value type and awkward names and data survive the trip through the file exactly.
TEST_F(RegistryApi, ValuesRoundTripExactly) {
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Holds a quote, a backslash, a line break, a letter outside ASCII and a character that needs
    // a surrogate pair, all of which the text format of the hive has to carry.
    const char16_t odd[] = u"x\"\\\n\u00e4\U0001F600";
    std::u16string lone = u"a";
    // Half a surrogate pair is not valid Unicode text, yet it is allowed in a name and must come
    // back unchanged.
    lone += static_cast<char16_t>(0xD800);
    // Several entries have data that does not fit their type, such as a string of three bytes or a
    // DWORD of two. The type is only a label here, and the bytes must not be padded, cut or
    // terminated.
    std::vector<Case> cases = {
        {u"sz", REG_SZ, {'h', 0, 'i', 0, 0, 0}},
        {u"sz without terminator", REG_SZ, {'h', 0, 'i', 0}},
        {u"odd-sized sz", REG_SZ, {'h', 0, 'i'}},
        {u"expand", REG_EXPAND_SZ, {'%', 0, 'X', 0, '%', 0, 0, 0}},
        {u"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"empty multi", REG_MULTI_SZ, {0, 0, 0, 0}},
        {u"dword", REG_DWORD, {1, 2, 3, 4}},
        {u"short dword", REG_DWORD, {1, 2}},
        {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
        {u"binary", REG_BINARY, {0, 0xFF, 0x10}},
        {u"empty binary", REG_BINARY, {}},
        {u"none", REG_NONE, {9}},
        {std::u16string(odd), REG_SZ,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(odd),
                           reinterpret_cast<const BYTE*>(odd) + sizeof odd)},
        {lone, REG_DWORD, {0, 0, 0, 0}},
    };
    CRegKey key;
    // In a key path the backslash is a separator, so this creates two nested keys; as the value
    // name in the table it is an ordinary character.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, odd), ERROR_SUCCESS);
    for (const auto& c : cases)
        ASSERT_EQ(
            RegSetValueExW(key, c.name.c_str(), 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
            ERROR_SUCCESS);
    key.Close();
    dropProcessCache(); // read back from the file, not the tree in memory

    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, odd), ERROR_SUCCESS);
    // Values enumerate in the order they were first set, so the index into the table is also the
    // registry index, even after reloading.
    for (DWORD i = 0; i < cases.size(); ++i) {
        WCHAR name[64];
        DWORD cch = 64, type = 0, size = 64;
        BYTE data[64];
        ASSERT_EQ(RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(name, cch), cases[i].name) << i;
        EXPECT_EQ(type, cases[i].type) << i;
        EXPECT_EQ(std::vector<BYTE>(data, data + size), cases[i].data) << i;
    }
    WCHAR name[4];
    // The first value is named "sz", which takes three characters with its terminator. Four are
    // enough, while the two offered next are not.
    DWORD cch = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    cch = 2;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 4;
    EXPECT_EQ(
        RegEnumValueW(key, static_cast<DWORD>(cases.size()), name, &cch, nullptr, nullptr, nullptr, nullptr),
        ERROR_NO_MORE_ITEMS);

    // Starts at a wrong value so that the zero expected below has to come from the call.
    DWORD subkeys = 9, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, cases.size());
    // The longest name is counted in characters without its terminator, 21 here.
    EXPECT_EQ(maxName, std::u16string(u"sz without terminator").size());
    // The longest data is counted in bytes: the odd string takes eight UTF-16 units with its
    // terminator, so 16, against at most 10 for the others.
    EXPECT_EQ(maxData, sizeof odd);
}

TEST_F(RegistryApi, DeleteKeyNeedsNoSubkeysDeleteTreeTakesAll) {
    CRegKey top;
    // Creating the deepest key creates its missing parents as well, which gives A a subkey to
    // block its deletion.
    ASSERT_EQ(top.Create(HKEY_LOCAL_MACHINE, u"Software\\Del\\A\\B"), ERROR_SUCCESS);
    ASSERT_EQ(top.SetDWORDValue(u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(top.Open(HKEY_LOCAL_MACHINE, u"Software\\Del"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(top, u"a"), ERROR_ACCESS_DENIED);
    // Deleting by path removes only the last key named, so B goes and A stays.
    EXPECT_EQ(RegDeleteKeyW(top, u"a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(top, u"a\\b"), ERROR_FILE_NOT_FOUND);
    // An empty name means the key of the handle itself, and for a root that is refused.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "roots stay";

    CRegKey b;
    // This handle stays open while the tree above it is deleted. Writing through it must then
    // report the deletion and not bring the key back.
    ASSERT_EQ(b.Create(top, u"A\\B\\C"), ERROR_SUCCESS);
    ASSERT_EQ(top.RecurseDeleteKey(u"A"), ERROR_SUCCESS);
    EXPECT_EQ(b.SetDWORDValue(u"x", 1), static_cast<LONG>(ERROR_KEY_DELETED));
    DWORD n = 1;
    ASSERT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(top.SetDWORDValue(u"keep", 1), ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteValue(u"KEEP"), ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteValue(u"keep"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, ClassesRootIsMachineSoftwareClasses) {
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"Orv.Thing", nullptr, u"Thing"), ERROR_SUCCESS);
    std::u16string text;
    // Reads through the machine root what was written through the classes root, so both must lead
    // to the same key. The empty name asks for the default value.
    EXPECT_EQ(vodid::registry::QueryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\orv.thing", u"", text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, u"Thing");
}

// A change made by another process is seen at once, and a corrupt hive is reported, never overwritten.
TEST_F(RegistryApi, SeesOtherWritersAndRefusesACorruptHive) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Shared"), ERROR_SUCCESS);
    // The parent keeps its key open and its parsed tree in memory while the child writes, so it
    // can see the new value only by noticing that the file changed.
    pid_t pid = fork();
    if (pid == 0) {
        CRegKey child;
        bool ok = child.Open(HKEY_CURRENT_USER, u"Shared") == ERROR_SUCCESS &&
                  child.SetDWORDValue(u"FromChild", 7) == ERROR_SUCCESS;
        // Leaves without running destructors or exit handlers, so the child does not carry out the
        // fixture's teardown, which belongs to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(status, 0);
    DWORD v = 0;
    EXPECT_EQ(key.QueryDWORDValue(u"FromChild", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);

    std::string hive = folder() + "/HKEY_CURRENT_USER.hive";
    // The header and root line are well formed; only the value line is wrong, with a word where
    // the type belongs. The text goes to a second file that is then renamed over the hive,
    // replacing it in one step.
    std::ofstream(hive + ".new") << "vodid-registry 1\nkey 0\nval \"x\" bogus\n";
    ASSERT_EQ(rename((hive + ".new").c_str(), hive.c_str()), 0);
    EXPECT_EQ(key.QueryDWORDValue(u"FromChild", v), static_cast<LONG>(ERROR_BADDB));
    EXPECT_EQ(key.SetDWORDValue(u"x", 1), static_cast<LONG>(ERROR_BADDB));
    std::ifstream in(hive);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The refused write must leave the damaged file as it is, so that its contents are not lost.
    EXPECT_NE(all.find("bogus"), std::string::npos);
}

TEST_F(RegistryApi, TwoProcessesWritingAtOnceLoseNothing) {
    // Each child makes 60 keys in the same hive, with separate calls for the key and its value. If
    // one process wrote back a tree read before the other's change, keys would vanish and the
    // counts below would fall short.
    constexpr int kWrites = 60;
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        pids[p] = fork();
        if (pids[p] == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites && ok; ++i) {
                // Each process has its own branch, Race\P0 or Race\P1, so they share the hive file
                // but never a key below Race.
                std::u16string path = u"Race\\P" + std::u16string(1, char16_t(u'0' + p)) + u"\\K";
                for (char c : std::to_string(i))
                    path += static_cast<char16_t>(c);
                CRegKey k;
                ok = k.Create(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS &&
                     k.SetDWORDValue(u"i", static_cast<DWORD>(i)) == ERROR_SUCCESS;
            }
            _exit(ok ? 0 : 1);
        }
    }
    // Both children must have finished before the keys are counted.
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
    }
    for (const char16_t* p : {u"Race\\P0", u"Race\\P1"}) {
        CRegKey k;
        ASSERT_EQ(k.Open(HKEY_LOCAL_MACHINE, p), ERROR_SUCCESS);
        DWORD n = 0;
        ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(n, static_cast<DWORD>(kWrites));
    }
}

// Names in a hive file are UTF-8 in its shortest form only: an overlong backslash in a key name or an
// overlong NUL in a value name (names no registry call can reach) or an encoded surrogate make the
// file corrupt, as any other malformed line does.
TEST_F(RegistryApi, RefusesAHiveWithOverlongOrSurrogateUtf8) {
    // Decoded loosely, C1 9C gives 0x5C, a backslash, C0 80 gives NUL and E0 80 AF gives a slash,
    // each in more bytes than needed; ED A0 80 gives the surrogate D800. The second literal is
    // split because the b after \x80 would otherwise be read as another hex digit.
    const char* const bodies[] = {
        "key 0 \"Soft\xC1\x9Cware\"\n",
        "key 0 \"Software\"\nval \"a\xC0\x80"
        "b\" dword 1\n",
        "key 0 \"Software\"\nval \"x\" sz \"\xE0\x80\xAF\"\n",
        "key 0 \"\xED\xA0\x80\"\n",
    };
    const std::string hive = folder() + "/HKEY_CURRENT_USER.hive";
    for (const char* body : bodies) {
        // The file is replaced behind the registry's back, so the parsed tree is dropped to have
        // each body read afresh.
        dropProcessCache();
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << "vodid-registry 1\nkey 0\n" << body;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key),
                  static_cast<LONG>(ERROR_BADDB))
            << body;
        if (key) RegCloseKey(key);
    }
    // The same names spelled in the shortest form load.
    dropProcessCache();
    // C3 A4 is the two-byte form of U+00E4, the shortest there is. That this file loads shows that
    // the others were refused for their encoding and not for their layout.
    std::ofstream(hive, std::ios::binary | std::ios::trunc)
        << "vodid-registry 1\nkey 0\nkey 0 \"Software\"\nval \"\xC3\xA4\" dword 1\n";
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"Software"), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(key.QueryDWORDValue(u"\u00e4", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
}
