/*
 * Runs the private-profile calls on real files in a temporary folder and compares both their
 * answers and the exact bytes left on disk. A test writes raw bytes under one path, reads or
 * changes them through the calls, then reads the raw bytes back, so encoding, line ends and
 * untouched lines are checked as well. List answers hold one name or line after another, each
 * ended by a zero, with one more zero to close the list. A refused write must leave the file as it
 * was.
 */
#include "platform/base/ini_file.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok());
        // The name holds a letter outside ASCII, so the calls on this path depend on a right
        // conversion from UTF-16 to the UTF-8 name on disk.
        m_path = vodid::fromUtf8((m_dir / "t\xC3\xA4st.ini").string());
    }

    void writeRaw(const std::string& bytes) {
        std::ofstream(vodid::toUtf8(m_path), std::ios::binary) << bytes;
    }
    std::string readRaw() {
        std::ifstream in(vodid::toUtf8(m_path), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::u16string get(const char16_t* section, const char16_t* key, const char16_t* def = u"dflt") {
        char16_t buf[256];
        DWORD n = GetPrivateProfileStringW(section, key, def, buf, 256, file());
        // Built from the returned count, not up to the first zero, so a wrong count shows as a
        // wrong text.
        return std::u16string(buf, n);
    }
    LPCWSTR file() const { return m_path.c_str(); }

    // Members are initialized in the order of declaration, and m_dir takes its path from m_folder,
    // so the folder must stay first.
    vodid::test::TempFolder m_folder{"ini-test"};
    std::filesystem::path m_dir = m_folder.path();
    std::u16string m_path;
};

} // namespace

TEST_F(IniFile, LookupIgnoresCaseBlanksAndQuotes) {
    writeRaw("; leading comment\n"
             "top=not in a section\n"
             "[Pens]\n"
             "  Color  =  red  \n"
             "Quoted = \"  spaced  \"\n"
             "Single='x'\n"
             "Half=\"open\n"
             "Empty=\n"
             "Count = 42 apples\n"
             "Neg=-3\n"
             "Hex=0x1F\n"
             "Word=abc\n"
             "[ Other ]\n"
             "Color=blue\n");
    EXPECT_EQ(get(u"pens", u"COLOR"), u"red");
    EXPECT_EQ(get(u"PENS", u"quoted"), u"  spaced  ");
    EXPECT_EQ(get(u"Pens", u"Single"), u"x");
    // Quotes are taken off in matching pairs; a lone opening quote is part of the value.
    EXPECT_EQ(get(u"Pens", u"Half"), u"\"open");
    EXPECT_EQ(get(u"Pens", u"Empty"), u""); // present but empty: not the default
    // A default loses its trailing blanks, and a null default counts as empty.
    EXPECT_EQ(get(u"Pens", u"Missing", u"def  "), u"def");
    EXPECT_EQ(get(u"Pens", u"Missing", nullptr), u"");
    EXPECT_EQ(get(u"other", u"color"), u"blue");
    EXPECT_EQ(get(u"Nowhere", u"Color"), u"dflt");
    EXPECT_EQ(get(u"Pens", u"top"), u"dflt");
    // Reading stops at the first character that is no digit, so "42 apples" gives 42, and 0x1F is
    // read as hex, 31. A value without a number gives 0; the default is for a missing key or file.
    EXPECT_EQ(GetPrivateProfileIntW(u"pens", u"count", 7, file()), 42u);
    // The call returns an unsigned value; the cast brings back the -3.
    EXPECT_EQ(INT(GetPrivateProfileIntW(u"pens", u"neg", 7, file())), -3);
    EXPECT_EQ(GetPrivateProfileIntW(u"pens", u"hex", 7, file()), 31u);
    EXPECT_EQ(GetPrivateProfileIntW(u"pens", u"word", 7, file()), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(u"pens", u"none", 7, file()), 7u);
    std::u16string missingFile = m_path + u".none";
    EXPECT_EQ(GetPrivateProfileIntW(u"pens", u"count", 9, missingFile.c_str()), 9u);
}

TEST_F(IniFile, TruncationAndDoubleZeroLists) {
    writeRaw("[A]\nk1=value\nk2=v\n[b]\n[A]\nk3=later\n");
    char16_t buf[16];
    // The filler makes a zero that was not written show up in the comparisons.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The size includes the closing zero, so 4 leaves room for "val", and 3 is returned.
    EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k1", u"", buf, 4, file()), 3u); // size - 1
    EXPECT_EQ(std::u16string(buf), u"val");

    // Section names (duplicates once): "A\0b\0\0".
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The count takes in the zero after each name but not the one that closes the list: A, 0, b, 0
    // makes 4.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 16, file()), 4u);
    EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"A\0b\0\0", 5));
    // Too small: last name cut, two zeros, size - 2.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // A null section asks for the names, as above. "A" and its zero take two of the four places
    // and the two closing zeros the rest, so nothing of "b" fits; size - 2 tells the caller that
    // the list was cut.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 4, file()), 2u);
    EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"A\0\0\0", 4));

    // Keys of a section (the first section of that name).
    std::fill(std::begin(buf), std::end(buf), u'#');
    // Two keys of two characters with their zeros make 6. k3 stands under the second [A] and is
    // not listed.
    EXPECT_EQ(GetPrivateProfileStringW(u"a", nullptr, u"", buf, 16, file()), 6u);
    EXPECT_EQ(std::u16string(buf, 7), std::u16string(u"k1\0k2\0\0", 7));
    std::fill(std::begin(buf), std::end(buf), u'#');
    // With 6 places, two are kept for the closing zeros, so k2 is cut to "k" and the count is 4.
    EXPECT_EQ(GetPrivateProfileStringW(u"a", nullptr, u"", buf, 6, file()), 4u);
    EXPECT_EQ(std::u16string(buf, 6), std::u16string(u"k1\0k\0\0", 6));
    EXPECT_EQ(GetPrivateProfileStringW(u"b", nullptr, u"none", buf, 16, file()), 4u); // no keys: the default
    EXPECT_EQ(std::u16string(buf), u"none");

    std::fill(std::begin(buf), std::end(buf), u'#');
    // "k1=value" and its zero take 9, "k2=v" and its zero 5, so 14.
    EXPECT_EQ(GetPrivateProfileSectionW(u"A", buf, 16, file()), 14u);
    EXPECT_EQ(std::u16string(buf, 15), std::u16string(u"k1=value\0k2=v\0\0", 15));
}

TEST_F(IniFile, WritesKeepOtherLinesAndDeleteOnNull) {
    writeRaw("\xEF\xBB\xBF; settings\r\n[Main]\r\nName = old ; kept?\r\n\r\n; "
             "note\r\nOther=1\r\n\r\n[Tail]\r\nX=1\r\n");
    // The match ignores case, but the line is written anew: the key takes the caller's spelling,
    // and all of the old value goes, with the part after the semicolon.
    ASSERT_TRUE(WritePrivateProfileStringW(u"MAIN", u"name", u"new", file()));
    // A new key goes behind the last entry of its section, ahead of the blank line that parts it
    // from [Tail]; a new section goes to the end after a blank line. The byte-order mark and CR LF
    // of the file are kept.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Main", u"Added", u"\u00e4", file()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"K", u"v", file()));
    EXPECT_EQ(
        readRaw(),
        "\xEF\xBB\xBF; settings\r\n[Main]\r\nname=new\r\n\r\n; note\r\nOther=1\r\nAdded=\xC3\xA4\r\n\r\n"
        "[Tail]\r\nX=1\r\n\r\n[Fresh]\r\nK=v\r\n");
    EXPECT_EQ(get(u"main", u"added"), u"\u00e4");

    // A null value deletes the key's line; a null key deletes the section with its header and
    // lines.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Main", u"Other", nullptr, file()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"tail", nullptr, nullptr, file()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Nope", u"x", nullptr, file())); // deleting nothing is fine
    EXPECT_EQ(readRaw(),
              "\xEF\xBB\xBF; settings\r\n[Main]\r\nname=new\r\n\r\n; note\r\nAdded=\xC3\xA4\r\n\r\n"
              "[Fresh]\r\nK=v\r\n");
    EXPECT_EQ(get(u"Tail", u"X"), u"dflt");

    // Line breaks would add entries: refused, file unchanged.
    const std::string before = readRaw();
    // Read back, this value would end at "v" and open a section of its own. An = inside a key or a
    // ] inside a section name would likewise be split in another place than the caller meant.
    EXPECT_FALSE(WritePrivateProfileStringW(u"Main", u"k", u"v\n[Evil]\nx=1", file()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"Main", u"a=b", u"v", file()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"Ma]in", u"a", u"v", file()));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"a", u"v", file()));
    EXPECT_EQ(readRaw(), before);
    // No temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
}

TEST_F(IniFile, CreatesFileAndReadsUtf16) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v", file()));
    // A new file gets LF alone; the UTF-16 file further down keeps its CR LF when rewritten.
    EXPECT_EQ(readRaw(), "[S]\nK=v\n");
    std::u16string dirOnly = vodid::fromUtf8((m_dir / "missing" / "x.ini").string());
    // The file may be created, but not the folder it is to lie in.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", dirOnly.c_str()));

    // The mark FF FE announces little-endian UTF-16, so the low byte goes first: U+20AC becomes AC
    // 20.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[Z]\r\nk=\u20ac\r\n"))
        utf16 += char(c & 0xFF), utf16 += char(c >> 8);
    writeRaw(utf16);
    EXPECT_EQ(get(u"z", u"K"), u"\u20ac");
    ASSERT_TRUE(WritePrivateProfileStringW(u"z", u"k2", u"x", file())); // rewritten as UTF-8
    EXPECT_EQ(readRaw(), "[Z]\r\nk=\xE2\x82\xAC\r\nk2=x\r\n");
}

TEST_F(IniFile, WritesThroughASymbolicLink) {
    writeRaw("[S]\nK=v\n");
    const auto target = vodid::toUtf8(m_path);
    const auto link = (m_dir / "link.ini").string();
    std::filesystem::create_symlink(target, link);
    const std::u16string linkName = vodid::fromUtf8(link);
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K2", u"w", linkName.c_str()));
    // Moving a new file over the link's name would turn the link into a regular file and leave the
    // target old, so the write has to go to the target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readRaw(), "[S]\nK=v\nK2=w\n");
}

TEST_F(IniFile, NeverReplacesAFileItCannotRead) {
    writeRaw("[S]\nK=v\nK2=w\n");
    const auto target = vodid::toUtf8(m_path);
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop reads";
    // The folder stays writable, so a new file could still be put in this one's place. If the
    // failed read passed for an empty file, K and K2 would be lost.
    std::filesystem::permissions(target, std::filesystem::perms::none);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K3", u"x", file()));
    // Permissions come back before readRaw, which could not open the file otherwise.
    std::filesystem::permissions(target,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readRaw(), "[S]\nK=v\nK2=w\n");
}

TEST_F(IniFile, SectionWritesReplaceContentAndCreateAtTheEnd) {
    writeRaw("[A]\r\nk=1\r\n; note\r\nold\r\n\r\n[B]\r\nx=2\r\n");
    // Lines are parted by zeros, and the literal's own null supplies the second closing one. The
    // old lines of [A], comment included, are replaced, " k = 9 " is trimmed, and a line without =
    // is taken as it is; the blank line before [B] stays.
    ASSERT_TRUE(WritePrivateProfileSectionW(u"a", u" k = 9 \0(Empty)\0", file()));
    ASSERT_TRUE(WritePrivateProfileSectionW(u"C", u"n=\u00e9\0", file()));
    // An empty list leaves a section with its header alone, unlike the null pointer below, which
    // removes it.
    ASSERT_TRUE(WritePrivateProfileSectionW(u"D", u"\0", file()));
    EXPECT_EQ(readRaw(), "[A]\r\nk=9\r\n(Empty)\r\n\r\n[B]\r\nx=2\r\n\r\n[C]\r\nn=\xC3\xA9\r\n\r\n[D]\r\n");
    EXPECT_EQ(get(u"A", u"k"), u"9");

    // Lines that would add entries or sections are refused; the file stays as it was.
    const std::string before = readRaw();
    // A line that begins with a bracket would be read back as a section header.
    EXPECT_FALSE(WritePrivateProfileSectionW(u"A", u"k=1\0[Evil]\0", file()));
    EXPECT_FALSE(WritePrivateProfileSectionW(u"A", u"k=1\nx=2\0", file()));
    EXPECT_FALSE(WritePrivateProfileSectionW(u"A]", u"k=1\0", file()));
    EXPECT_FALSE(WritePrivateProfileSectionW(nullptr, u"k=1\0", file()));
    EXPECT_EQ(readRaw(), before);

    ASSERT_TRUE(WritePrivateProfileSectionW(u"B", nullptr, file())); // null lines: the section goes
    EXPECT_EQ(get(u"B", u"x"), u"dflt");
    std::u16string dirOnly = vodid::fromUtf8((m_dir / "missing" / "x.ini").string());
    EXPECT_FALSE(WritePrivateProfileSectionW(u"S", u"K=v\0", dirOnly.c_str()));
}

TEST_F(IniFile, NullBufferAnswersTheSizeOfTheWholeList) {
    // Lists longer than 65535 characters are read whole with the size asked first.
    std::string text = "[Big]\n";
    // From Key1000 on a line has 31 characters and takes 32 with its zero, so the section comes to
    // more than 280,000; the section names come to more than 82,000.
    for (int i = 0; i < 9000; ++i)
        text += "Key" + std::to_string(i) + "=0x000000C0,0x00000040,1\n";
    for (int i = 0; i < 7000; ++i)
        text += "[Section" + std::to_string(i) + "]\n";
    writeRaw(text);
    // With a null buffer the answer is the size to allocate, both closing zeros included. The full
    // read then answers one less, since the last zero is not counted.
    const DWORD sectionSize = GetPrivateProfileSectionW(u"big", nullptr, 0, file());
    ASSERT_GT(sectionSize, 65535u);
    std::vector<char16_t> buf(sectionSize);
    EXPECT_EQ(GetPrivateProfileSectionW(u"big", buf.data(), sectionSize, file()), sectionSize - 1);
    EXPECT_EQ(buf[sectionSize - 2], 0);
    // The last two places are zeros, so the last line's 31 characters end just before them.
    EXPECT_EQ(std::u16string(buf.data() + sectionSize - 2 - 31, 31), u"Key8999=0x000000C0,0x00000040,1");

    const DWORD namesSize = GetPrivateProfileSectionNamesW(nullptr, 0, file());
    ASSERT_GT(namesSize, 65535u);
    buf.assign(namesSize, u'#');
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf.data(), namesSize, file()), namesSize - 1);
    // "Section6999" has 11 characters; with both zeros that makes 13.
    EXPECT_EQ(std::u16string(buf.data() + namesSize - 13, 13), std::u16string(u"Section6999\0\0", 13));

    // Nothing to list: room for the two zeros.
    EXPECT_EQ(GetPrivateProfileSectionW(u"none", nullptr, 0, file()), 2u);
    const std::u16string missing = m_path + u".none";
    EXPECT_EQ(GetPrivateProfileSectionNamesW(nullptr, 0, missing.c_str()), 2u);
}

TEST_F(IniFile, AllSectionsAtOnceMatchTheSectionReads) {
    // Mixes in what could make the two ways of reading differ: an entry before any section, a
    // comment, blank lines, blanks in a header, a repeated section, a line without = and a header
    // cut off at the end of the file.
    writeRaw("top=1\n[A]\nk=1\n; c\n\n  x = 2  \n[ b ]\n[a]\nlater=3\n[C]\nmarker\n[");
    const auto sections = vodid::readProfileSections(file());
    ASSERT_EQ(sections.size(), 4u);
    char16_t names[64];
    const DWORD n = GetPrivateProfileSectionNamesW(names, 64, file());
    size_t at = 0;
    for (const auto& section : sections) {
        EXPECT_EQ(std::u16string(names + at), section.name);
        // Steps over the name and its zero. Ending exactly at n proves that the name list holds no
        // further section.
        at += section.name.size() + 1;
        char16_t buf[64];
        const DWORD len = GetPrivateProfileSectionW(section.name.c_str(), buf, 64, file());
        std::u16string joined;
        for (const auto& line : section.lines)
            joined += line + u'\0';
        EXPECT_EQ(std::u16string(buf, len), joined) << vodid::toUtf8(section.name);
    }
    EXPECT_EQ(at, n);
    // The comment and the blank line are gone, and later=3 from the second [a] is not merged in.
    EXPECT_EQ(sections[0].lines, (std::vector<std::u16string>{u"k=1", u"x = 2"}));
    EXPECT_EQ(sections[3].name, u"");
    const std::u16string missing = m_path + u".none";
    EXPECT_TRUE(vodid::readProfileSections(missing.c_str()).empty());
}

TEST_F(IniFile, OnlyRegularFilesAreRead) {
    // A pipe or a device under the file's name would block or never end: it reads as no file and is
    // never replaced.
    const std::string fifo = vodid::toUtf8(m_path);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(get(u"S", u"K"), u"dflt");
    EXPECT_TRUE(vodid::readProfileSections(file()).empty());
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", file()));
    EXPECT_FALSE(WritePrivateProfileSectionW(u"S", u"K=v\0", file()));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    const std::u16string zero = vodid::fromUtf8((m_dir / "zero.ini").string());
    // The link itself is no device, so the file type has to be judged after following it; reading
    // /dev/zero would not come to an end.
    std::filesystem::create_symlink("/dev/zero", m_dir / "zero.ini");
    char16_t buf[8];
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 8, zero.c_str()), 0u);
}
