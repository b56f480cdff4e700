/*
 * Checks the store of quality sets: ordered entries that map a quality code to a line style,
 * colour and text, kept in an INI file beside the database. Most tests construct a store on a
 * private folder, which creates or reads the file, change sets in memory, then inspect the file's
 * bytes or load a second store from it. A text in braces is a key into a table of translations
 * shared by the store's sets. What such a key shows depends on a process-wide locale, so tests
 * change that through a guard. Other tests use sets and entries without a file.
 */
#include "trend/qual_sets.h"

#include "platform/base/ini_file.h"
#include "platform/base/tests/file_bytes.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <sys/stat.h>

namespace {

std::string u8(const CString& s) {
    return vodid::toUtf8(s.str());
}

// The multi-language locale and role for one test, put back afterwards.
class LanguageGuard {
public:
    // The initialisers save the current locale and role before the body replaces them. Guards may
    // be nested: the inner one is destroyed first and restores what the outer one had set.
    LanguageGuard(int locale, int role = 0)
        : m_locale(CQCMLStrings::getCurrentLocale()), m_role(CQCMLStrings::getCurrentRole()) {
        CQCMLStrings::setCurrentLocale(locale);
        CQCMLStrings::setCurrentRole(role);
    }
    ~LanguageGuard() {
        CQCMLStrings::setCurrentLocale(m_locale);
        CQCMLStrings::setCurrentRole(m_role);
    }

private:
    int m_locale, m_role;
};

// A store over a real file in a private folder; the store is given the database path, as the control
// gives it.
class QualSetsFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // was not made.
    void SetUp() override { ASSERT_TRUE(m_folder.ok()); }
    std::string file() const { return m_folder.path() + "/VodidQuality.dat"; }
    // No test creates this database; just its folder counts, because the store derives the quality
    // file's path from it.
    CString database() const { return CString(vodid::fromUtf8(m_folder.path() + "/TSConfig.mdb")); }
    void writeFile(const std::string& bytes) const { file_bytes::spit(file(), bytes); }
    std::string readFile() const { return file_bytes::slurp(file()); }

    vodid::test::TempFolder m_folder{"qualsets-test"};
};

// Entry lines read name=mask,value,style,colour,text, with -1 for no colour; text lines read
// key,locale,role,text. Order matters within a set: "Other" has mask 0 and value 0 and so matches
// every code, which is why it stands last. The final literal is split because in "\xEAch" the c
// would be taken as a further hex digit. Its accented letters are single bytes, not UTF-8.
const char kDefaultFile[] = "[Default]\r\n"
                            "OPCGood=0x000000C3,0x000000C0,0,-1,{Good}\r\n"
                            "KSGood=0xFFFFFFFF,0x00000000,0,-1,{Good}\r\n"
                            "Other=0x00000000,0x00000000,2,-1,{Bad}\r\n"
                            "[OPC]\r\n"
                            "OPCGood=0x000000C0,0x000000C0,0,-1,{Good}\r\n"
                            "OPCWarn=0x000000C0,0x00000040,1,-1,{Uncertain}\r\n"
                            "Other=0x00000000,0x00000000,2,-1,{Bad}\r\n"
                            "[KS7]\r\n"
                            "KSGood=0xFFFFFFFF,0x00000000,0,-1,{Good}\r\n"
                            "Other=0x00000000,0x00000000,2,-1,{Bad}\r\n"
                            "[MLStrings]\r\n"
                            "S1=Good,1033,0,Good\r\n"
                            "S2=Good,1031,0,Gut\r\n"
                            "S3=Good,1036,0,Bon\r\n"
                            "S4=Bad,1033,0,Bad\r\n"
                            "S5=Bad,1031,0,Schlecht\r\n"
                            "S6=Bad,1036,0,Mauvais\r\n"
                            "S7=Uncertain,1033,0,Uncertain\r\n"
                            "S8=Uncertain,1031,0,Unsicher\r\n"
                            "S9=Uncertain,1036,0,Incertain\r\n"
                            "S10=Inhibited,1033,0,Inhibited\r\n"
                            "S11=Inhibited,1031,0,Gehemmt\r\n"
                            "S12=Inhibited,1036,0,Emp\xEA"
                            "ch\xE9\r\n";

} // namespace

TEST_F(QualSetsFile, MissingFileIsCreatedByteForByteAndLoaded) {
    CQualSets store(database());
    EXPECT_EQ(u8(store.GetFileName()), file());
    EXPECT_EQ(readFile(), std::string(kDefaultFile));

    ASSERT_EQ(store.GetCount(), 3);
    struct Row {
        const char* set;
        const char* entry;
        DWORD mask, value;
        LONG style;
        const char* text;
    } rows[] = {
        {"Default", "OPCGood", 0xC3, 0xC0, 0, "{Good}"},  {"Default", "KSGood", 0xFFFFFFFF, 0, 0, "{Good}"},
        {"Default", "Other", 0, 0, 2, "{Bad}"},           {"OPC", "OPCGood", 0xC0, 0xC0, 0, "{Good}"},
        {"OPC", "OPCWarn", 0xC0, 0x40, 1, "{Uncertain}"}, {"OPC", "Other", 0, 0, 2, "{Bad}"},
        {"KS7", "KSGood", 0xFFFFFFFF, 0, 0, "{Good}"},    {"KS7", "Other", 0, 0, 2, "{Bad}"},
    };
    // One running position per set, so the rows may be grouped freely as long as each set's
    // entries appear in file order.
    int index[3] = {0, 0, 0};
    for (const Row& r : rows) {
        const CQualSet* set = store.FindSet(CString(r.set));
        ASSERT_TRUE(set) << r.set;
        const int setIndex = set == store.GetAt(0) ? 0 : set == store.GetAt(1) ? 1 : 2;
        const CQualEntry* e = set->GetEntry(index[setIndex]++);
        ASSERT_TRUE(e);
        EXPECT_EQ(u8(e->GetName()), r.entry);
        EXPECT_EQ(e->GetMask(), r.mask) << r.entry;
        EXPECT_EQ(e->GetValue(), r.value) << r.entry;
        EXPECT_EQ(e->GetLineStyle(), r.style) << r.entry;
        EXPECT_TRUE(e->HasNoColor());
        EXPECT_EQ(u8(e->GetStoredText()), r.text);
        EXPECT_EQ(e->GetMLStrings(), store.GetMLStrings());
    }
    EXPECT_EQ(u8(store.GetAt(0)->GetName()), "Default");
    EXPECT_EQ(u8(store.GetAt(2)->GetName()), "KS7");
    EXPECT_EQ(store.GetMLStrings()->getCount(), 12);
    // The file holds the single bytes EA and E9, and the table returns the UTF-8 pairs C3 AA and
    // C3 A9, so loading also decodes text that is not valid UTF-8.
    EXPECT_EQ(u8(store.GetMLStrings()->get(CString(u"{Inhibited}"), 1036, 0)), "Emp\xC3\xAA"
                                                                               "ch\xC3\xA9");

    // An existing file is never rewritten by loading.
    writeFile("[Mine]\nA=0x1,0x1,0,255,x\n");
    CQualSets again(database());
    // A save would have written 0x1 as 0x00000001 and ended the lines with CR LF, so unchanged
    // bytes prove that nothing was saved.
    EXPECT_EQ(readFile(), "[Mine]\nA=0x1,0x1,0,255,x\n");
    EXPECT_EQ(again.GetCount(), 1);
}

// An entry matches when code & mask equals its value, and the first match in the set wins. For
// 0xC1, the Default set computes 0xC1 & 0xC3 = 0xC1, which is not 0xC0, and falls through to Other
// with style 2; the OPC set computes 0xC1 & 0xC0 = 0xC0 and gives Good.
TEST_F(QualSetsFile, DefaultSetsMatchCodes) {
    CQualSets store(database());
    LanguageGuard language(1031);
    struct Case {
        DWORD code;
        const char* set;
        LONG style;
        const char* text;  // the entry's stored text
        const char* shown; // in German
    } cases[] = {
        {0xC0, "Default", 0, "{Good}", "Gut"},
        {0xC0, "OPC", 0, "{Good}", "Gut"},
        {0xC1, "Default", 2, "{Bad}", "Schlecht"},
        {0xC1, "OPC", 0, "{Good}", "Gut"},
        {0x40, "OPC", 1, "{Uncertain}", "Unsicher"},
        {0x40, "Default", 2, "{Bad}", "Schlecht"},
        {0x40, "KS7", 2, "{Bad}", "Schlecht"},
        {0, "Default", 0, "{Good}", "Gut"},
        {0, "KS7", 0, "{Good}", "Gut"},
        {0, "OPC", 2, "{Bad}", "Schlecht"},
        {0x01, "Default", 2, "{Bad}", "Schlecht"},
        {0x01, "OPC", 2, "{Bad}", "Schlecht"},
        {0x01, "KS7", 2, "{Bad}", "Schlecht"},
    };
    for (const Case& c : cases) {
        const CQualSet* set = store.FindSet(CString(c.set));
        ASSERT_TRUE(set);
        bool noColor = false;
        LONG color = 0;
        // The fallback style 7 is a value no case expects, so it would show up if a set failed to
        // match. Both outputs start with the opposite of the expected result, so they must really
        // be written.
        EXPECT_EQ(set->Lookup(c.code, 7, &noColor, &color), c.style) << c.set << " " << c.code;
        EXPECT_TRUE(noColor);
        EXPECT_EQ(color, -1);
        ASSERT_TRUE(set->Match(c.code));
        EXPECT_EQ(u8(set->Match(c.code)->GetStoredText()), c.text) << c.set << " " << c.code;
        EXPECT_EQ(u8(set->LookupText(c.code, CString(u"Good"))), c.shown) << c.set << " " << c.code;
    }
    // No multi-language texts: the key's first text.
    LanguageGuard off(0);
    // Locale 0 switches translation off. The key {Uncertain} has three texts, and the first of
    // them in the file is the English one. The guard declared later is undone first, so the German
    // one still restores the original language.
    EXPECT_EQ(u8(store.FindSet(CString(u"OPC"))->LookupText(0x40, CString(u"Good"))), "Uncertain");
}

TEST(QualSet, LookupWithoutAMatchGivesTheDefaults) {
    CQualSet set(CString(u"Mine"));
    ASSERT_TRUE(set.AddEntry(new CQualEntry(CString(u"Red"), CString(u"0xFF,0x01,3,255,{Red}"), nullptr)));
    ASSERT_TRUE(
        set.AddEntry(new CQualEntry(CString(u"Blue"), CString(u"0xFF,0x02,4,16711680,blue"), nullptr)));
    bool noColor = false;
    LONG color = 0;
    // 0x03 & 0xFF is 3, which is neither entry's value, so the caller's fallback style comes back
    // together with the "no colour" pair of true and -1.
    EXPECT_EQ(set.Lookup(0x03, 5, &noColor, &color), 5);
    EXPECT_TRUE(noColor);
    EXPECT_EQ(color, -1);
    EXPECT_EQ(set.Lookup(0x03, 5), 5); // the outputs are optional
    EXPECT_EQ(set.LookupColor(0x03), -1);
    EXPECT_EQ(u8(set.LookupText(0x03, CString(u"Good"))), "Good");

    // 0x102 & 0xFF is 0x02, so the bits outside the mask are ignored and Blue matches. Its colour
    // 16711680 is 0xFF0000.
    EXPECT_EQ(set.Lookup(0x102, 5, &noColor, &color), 4);
    EXPECT_FALSE(noColor);
    EXPECT_EQ(color, 16711680);
    EXPECT_EQ(set.LookupColor(0x1), 255);
    EXPECT_EQ(u8(set.LookupText(0x102, CString(u"Good"))), "blue"); // no table: the stored text
}

// Fields are scanned from left to right, and the first one that does not parse stops the scan and
// leaves the rest at their defaults. The text then begins after the comma that follows the last
// field read: in "0xC0,0xC0,0,{Good}" the brace fails as a colour, so the colour stays -1 and the
// text is {Good}. Commas inside the text are kept.
TEST(QualEntry, DefinitionsAreReadLikeTheCScanner) {
    struct Case {
        const char* definition;
        DWORD mask, value;
        LONG style, color;
        const char* text;
    } cases[] = {
        {"0xC0,0xC0,0,{Good}", 0xC0, 0xC0, 0, -1, "{Good}"}, // the older form without a colour
        {"0x1,0x1,0,255,a,b", 1, 1, 0, 255, "a,b"},
        {"0x1,0x1,0,255", 1, 1, 0, 255, ""},
        {"0x000000C0,0x00000040,1,-1,{Uncertain}", 0xC0, 0x40, 1, -1, "{Uncertain}"},
        {"c0,40,3,-1,plain", 0xC0, 0x40, 3, -1, "plain"},      // hex without "0x"
        {"FFFFFFFFF,0,0,0,wrap", 0xFFFFFFFF, 0, 0, 0, "wrap"}, // the low 32 bits
        {" 0x10, 0x10, -1, 65280,x", 0x10, 0x10, -1, 65280, "x"},
        {"0x10,zz,2,3,t", 0x10, 0, 0, -1, "zz,2,3,t"}, // stops at the value: text after the first comma
        {"garbage", 0, 0, 0, -1, ""},
        {"", 0, 0, 0, -1, ""},
        {"0x10", 0x10, 0, 0, -1, ""},
    };
    for (const Case& c : cases) {
        CQualEntry e(CString(u"E"), CString(c.definition), nullptr);
        EXPECT_EQ(e.GetMask(), c.mask) << c.definition;
        EXPECT_EQ(e.GetValue(), c.value) << c.definition;
        EXPECT_EQ(e.GetLineStyle(), c.style) << c.definition;
        EXPECT_EQ(e.GetColor(), c.color) << c.definition;
        EXPECT_EQ(u8(e.GetStoredText()), c.text) << c.definition;
    }
    // Writing normalises the older form: mask and value get eight hex digits and the missing
    // colour is written as -1, so the result has all five fields.
    EXPECT_EQ(u8(CQualEntry(CString(u"E"), CString(u"0xC0,0x40,1,{Uncertain}"), nullptr).GetDefinition()),
              "0x000000C0,0x00000040,1,-1,{Uncertain}");

    // A default-constructed entry has the text "Undefined", unlike one parsed from an empty
    // definition, whose text is empty.
    const CQualEntry blank;
    EXPECT_TRUE(blank.GetName().IsEmpty());
    EXPECT_EQ(blank.GetMask(), 0u);
    EXPECT_EQ(blank.GetLineStyle(), 0);
    EXPECT_EQ(u8(blank.GetStoredText()), "Undefined");
    EXPECT_TRUE(blank.HasNoColor());
    EXPECT_EQ(blank.GetMLStrings(), nullptr);
}

TEST_F(QualSetsFile, EditedTextsGoToTheTableInTheCurrentLanguage) {
    CQualSets store(database());
    CQualSet* def = store.FindSet(CString(u"Default"));
    CQualSet* opc = store.FindSet(CString(u"OPC"));
    std::u16string frenchKey;
    {
        LanguageGuard german(1031);
        // With a language set and a key as stored text, the edit goes into the shared table under
        // that key and locale. The entry keeps {Good}, so the change shows in each set that uses
        // the key, though only in German.
        def->GetEntry(0)->SetText(CString(u"Sehr gut"));
        EXPECT_EQ(u8(def->GetEntry(0)->GetStoredText()), "{Good}");
        EXPECT_EQ(u8(opc->GetEntry(0)->GetText()), "Sehr gut"); // every entry of the key
        EXPECT_EQ(u8(store.FindSet(CString(u"KS7"))->GetEntry(0)->GetText()), "Sehr gut");
        // Lives until the end of this block together with the German guard, and is undone before
        // it.
        LanguageGuard english(1033);
        EXPECT_EQ(u8(opc->GetEntry(0)->GetText()), "Good");
    }
    {
        LanguageGuard off(0);
        // With translation off, the edit replaces the stored text itself: the entry loses its key
        // {Uncertain}, and the table is left alone.
        opc->GetEntry(1)->SetText(CString(u"plain"));
        EXPECT_EQ(u8(opc->GetEntry(1)->GetStoredText()), "plain");
        EXPECT_EQ(u8(opc->GetEntry(1)->GetText()), "plain");
    }
    {
        // A plain text edited with the texts on becomes a key of its own.
        LanguageGuard french(1036);
        opc->GetEntry(1)->SetText(CString(u"\u00e0 peu pr\u00e8s"));
        // The generated key is remembered because the entry is about to be pointed at another one,
        // and its text is looked up again after the reload.
        frenchKey = opc->GetEntry(1)->GetStoredText().str();
        const std::string key = vodid::toUtf8(frenchKey);
        // The key's eight hex digits are not fixed, so the test checks the pattern and not a
        // particular name.
        EXPECT_TRUE(std::regex_match(key, std::regex("\\{QualEntry_[0-9A-F]{8}\\}"))) << key;
        EXPECT_EQ(u8(opc->GetEntry(1)->GetText()), "\xC3\xA0 peu pr\xC3\xA8s");
        // A key given as the text makes the entry refer to that key.
        opc->GetEntry(1)->SetText(CString(u"{Bad}"));
        EXPECT_EQ(u8(opc->GetEntry(1)->GetText()), "Mauvais");
    }
    // The texts survive a save and a new load, in UTF-8 now.
    ASSERT_TRUE(store.Save());
    // The search strings leave out the S number in front of each text, so they do not depend on
    // how a save numbers the lines. The single byte EA read at the start is now written as C3 AA.
    const std::string bytes = readFile();
    EXPECT_NE(bytes.find("=Good,1031,0,Sehr gut\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("=Inhibited,1036,0,Emp\xC3\xAA"
                         "ch\xC3\xA9\r\n"),
              std::string::npos);
    CQualSets reloaded(database());
    LanguageGuard french(1036);
    const CQualSet* set = reloaded.FindSet(CString(u"OPC"));
    EXPECT_EQ(u8(set->GetEntry(1)->GetText()), "Mauvais");
    // The texts of a key no entry refers to any more stay in the file.
    EXPECT_EQ(u8(reloaded.GetMLStrings()->get(CString(frenchKey), 1036, 0)), "\xC3\xA0 peu pr\xC3\xA8s");
    EXPECT_EQ(u8(reloaded.GetMLStrings()->get(CString(u"{Good}"), 1031, 0)), "Sehr gut");
}

TEST_F(QualSetsFile, SaveWritesSetsAndTextsAndEmptySetsRoundTrip) {
    CQualSets store(database());
    // An empty base name falls back to "NewSet", and the first free number is appended.
    auto* empty = new CQualSet(store.MakeUniqueName(CString()));
    EXPECT_EQ(u8(empty->GetName()), "NewSet1");
    // After a successful AddSet the store owns the set and hands it its own text table, which then
    // also reaches the entries, as the checks below show.
    ASSERT_TRUE(store.AddSet(empty));
    EXPECT_EQ(empty->GetMLStrings(), store.GetMLStrings());
    auto* mine = new CQualSet(CString(u"\u6e29\u5ea6")); // any language in names and texts
    ASSERT_TRUE(
        mine->AddEntry(new CQualEntry(CString(u"Hot"), CString(u"0xFF,0x10,3,255,\u71b1\u3044"), nullptr)));
    ASSERT_TRUE(store.AddSet(mine));
    EXPECT_EQ(mine->GetEntry(0)->GetMLStrings(), store.GetMLStrings());
    // Moving an entry changes which one is tried first in a lookup, so the new order has to
    // survive the save.
    store.FindSet(CString(u"OPC"))->MoveEntryUp(CString(u"OPCWarn"));
    ASSERT_TRUE(store.Save());

    const std::string bytes = readFile();
    // Sets with entries are written again at the end; the empty set gets its marker line.
    EXPECT_NE(bytes.find("[NewSet1]\r\n(Empty)\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("[OPC]\r\nOPCWarn=0x000000C0,0x00000040,1,-1,{Uncertain}\r\nOPCGood="),
              std::string::npos)
        << bytes;
    EXPECT_NE(
        bytes.find(
            "[\xE6\xB8\xA9\xE5\xBA\xA6]\r\nHot=0x000000FF,0x00000010,3,255,\xE7\x86\xB1\xE3\x81\x84\r\n"),
        std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("[MLStrings]\r\nS1=Good,1033,0,Good\r\n"), std::string::npos);

    CQualSets reloaded(database());
    // Three default sets plus the two added here; the empty one counts because its section is kept
    // in the file.
    ASSERT_EQ(reloaded.GetCount(), 5);
    const CQualSet* back = reloaded.FindSet(CString(u"NewSet1"));
    ASSERT_TRUE(back);
    // The marker line has no equals sign and is not read back as an entry.
    EXPECT_EQ(back->GetEntryCount(), 0);
    const CQualSet* hot = reloaded.FindSet(CString(u"\u6e29\u5ea6"));
    ASSERT_TRUE(hot);
    EXPECT_EQ(u8(hot->GetEntry(0)->GetStoredText()), "\xE7\x86\xB1\xE3\x81\x84");
    EXPECT_EQ(u8(reloaded.FindSet(CString(u"OPC"))->GetEntry(0)->GetName()), "OPCWarn");
    EXPECT_EQ(reloaded.GetMLStrings()->getCount(), 12);

    // A store without texts marks the texts section empty.
    writeFile("[A]\r\nx=1,1,1,1,t\r\n[MLStrings]\r\nS1=Good,1033,0,Good\r\n");
    CQualSets noTexts(database());
    noTexts.GetMLStrings()->removeAll();
    ASSERT_TRUE(noTexts.Save());
    // The set stood first in the file but is written after the texts section, and its short
    // numbers come out in the full form. The emptied table leaves the marker and not an absent
    // section.
    EXPECT_EQ(readFile(), "[MLStrings]\r\n(Empty)\r\n\r\n[A]\r\nx=0x00000001,0x00000001,1,1,t\r\n");
}

TEST_F(QualSetsFile, DeleteAndRenameChangeTheFileAtOnce) {
    CQualSets store(database());
    // Looking up a set needs the exact name, whereas the check for a name already taken ignores
    // case, as the "ks7" rename below shows.
    EXPECT_FALSE(store.FindSet(CString(u"default")));
    EXPECT_FALSE(store.FindSet(CString()));
    EXPECT_FALSE(store.RenameSet(CString(u"OPC"), CString(u"KS7"))); // taken
    EXPECT_FALSE(store.RenameSet(CString(u"OPC"), CString(u"ks7"))); // taken, ignoring case
    EXPECT_FALSE(store.RenameSet(CString(u"Nope"), CString(u"New")));
    EXPECT_FALSE(store.RenameSet(CString(), CString(u"New")));
    EXPECT_FALSE(store.RenameSet(CString(u"OPC"), CString()));
    // A refused rename must leave the file untouched, since an accepted one writes at once without
    // a call to Save.
    EXPECT_EQ(readFile(), std::string(kDefaultFile)); // nothing changed
    EXPECT_TRUE(store.FindSet(CString(u"OPC")));

    ASSERT_TRUE(store.RenameSet(CString(u"OPC"), CString(u"OPC-DA")));
    EXPECT_EQ(readFile().find("[OPC]"), std::string::npos);
    EXPECT_TRUE(store.FindSet(CString(u"OPC-DA")));
    store.DeleteSet(CString(u"KS7"));
    EXPECT_EQ(readFile().find("[KS7]"), std::string::npos);
    EXPECT_EQ(store.GetCount(), 2);
    store.DeleteSet(CString(u"ks7")); // exact names only: nothing
    EXPECT_EQ(store.GetCount(), 2);
    // Saving after the delete and the rename must not bring back the sections that were already
    // taken out of the file.
    ASSERT_TRUE(store.Save());
    CQualSets reloaded(database());
    ASSERT_EQ(reloaded.GetCount(), 2);
    EXPECT_EQ(reloaded.FindSet(CString(u"OPC-DA"))->GetEntryCount(), 3);
}

TEST_F(QualSetsFile, SaveSetWritesThatSetAlone) {
    CQualSets store(database());
    // This edit stays in memory: it is there to show that saving another set does not carry it
    // into the file.
    store.FindSet(CString(u"Default"))->GetEntry(0)->SetMask(0x1234);
    ASSERT_TRUE(store.RenameSet(CString(u"OPC"), CString(u"OPC-DA")));
    store.FindSet(CString(u"OPC-DA"))->GetEntry(0)->SetValue(0xC3);
    // The set is no longer known by its old name, so there is nothing to save and the answer is
    // false.
    EXPECT_FALSE(store.SaveSet(CString(u"OPC")));
    ASSERT_TRUE(store.SaveSet(CString(u"OPC-DA")));
    CQualSets reloaded(database());
    ASSERT_NE(reloaded.FindSet(CString(u"OPC-DA")), nullptr);
    EXPECT_EQ(reloaded.FindSet(CString(u"OPC-DA"))->GetEntry(0)->GetValue(), 0xC3u);
    EXPECT_EQ(reloaded.FindSet(CString(u"OPC")), nullptr);
    EXPECT_EQ(reloaded.FindSet(CString(u"Default"))->GetEntry(0)->GetMask(), 0xC3u); // not saved
    // Default, KS7 and the renamed set: the rename replaced a section and did not add one.
    EXPECT_EQ(reloaded.GetCount(), 3);
}

TEST_F(QualSetsFile, UniqueNamesCountFromOneTo999) {
    CQualSets store(database());
    EXPECT_EQ(u8(store.MakeUniqueName(CString(u"Default"))), "Default1");
    // Fills S1 to S998, which leaves 999 as the last free number.
    for (int i = 1; i <= 998; ++i) {
        CString name;
        name.Format(u"S%d", i);
        ASSERT_TRUE(store.AddSet(new CQualSet(name)));
    }
    EXPECT_EQ(u8(store.MakeUniqueName(CString(u"S"))), "S999");
    EXPECT_EQ(u8(store.MakeUniqueName(CString(u"s"))), "s999"); // taken ignoring case like the file
    ASSERT_TRUE(store.AddSet(new CQualSet(CString(u"S999"))));
    // With all 999 numbers taken the result is an empty name. AddSet refuses an empty name, so a
    // caller has to expect this case.
    EXPECT_EQ(u8(store.MakeUniqueName(CString(u"S"))), "");
}

TEST(QualSet, NamesTheFileCannotHoldAreRefused) {
    // Each of these would be read back differently or not at all: an equals sign ends the name, a
    // line break ends the line, a leading semicolon starts a comment, a leading bracket starts a
    // section, and outer blanks are trimmed.
    const char16_t* bad[] = {u"", u"a=b", u"a]b", u"a\nb", u"a\rb", u";a", u"[a", u" a", u"a "};
    for (const char16_t* name : bad) {
        CQualSet set(CString(u"S"));
        auto* entry = new CQualEntry(CString(name), CString(u"0,0,0,0,t"), nullptr);
        EXPECT_FALSE(set.AddEntry(entry)) << vodid::toUtf8(name);
        delete entry; // refused: still the caller's
        EXPECT_FALSE(CQualSet::IsStorableName(CString(name)));
    }
    CQualSet set(CString(u"S"));
    ASSERT_TRUE(set.AddEntry(new CQualEntry(CString(u"Good"), CString(u"0,0,0,0,t"), nullptr)));
    // Differs from the existing entry by case alone, which counts as a duplicate. It can live on
    // the stack because a refused entry is not taken over by the set.
    CQualEntry twin(CString(u"GOOD"), CString(u"0,0,0,0,t"), nullptr);
    EXPECT_FALSE(set.AddEntry(&twin));
    EXPECT_FALSE(set.AddEntry(nullptr));
    // A semicolon or an opening bracket is a problem only at the start of a name, and inner blanks
    // are kept.
    EXPECT_TRUE(CQualSet::IsStorableName(CString(u"a b;[c")));
}

TEST_F(QualSetsFile, SetNamesTheFileCannotHoldAreRefused) {
    CQualSets store(database());
    // The name "mlstrings" is reserved in any case, because the section of texts uses it, and
    // "default" collides with the existing Default set.
    for (const char16_t* name : {u"", u"x]", u"[x", u"x\r\ny", u" x", u"mlstrings", u"default"}) {
        // The set is on the stack, so this relies on the store not taking ownership when it
        // refuses.
        CQualSet set{CString(name)};
        EXPECT_FALSE(store.AddSet(&set)) << vodid::toUtf8(name);
        EXPECT_FALSE(store.RenameSet(CString(u"OPC"), CString(name))) << vodid::toUtf8(name);
    }
    EXPECT_FALSE(store.AddSet(nullptr));
    EXPECT_EQ(store.GetCount(), 3);
    EXPECT_EQ(readFile(), std::string(kDefaultFile));
}

TEST(QualSet, EntriesMoveAndCopiesShareTheTable) {
    CQCMLStrings table;
    CQualSet set(CString(u"S"));
    // The table is set before the entries exist. They are created with a null table and receive
    // this one when they are added.
    set.SetMLStrings(&table);
    for (const char16_t* name : {u"A", u"B", u"C"})
        ASSERT_TRUE(set.AddEntry(new CQualEntry(CString(name), CString(u"0x1,0x1,0,-1,{T}"), nullptr)));
    auto order = [&set] {
        std::string s;
        for (int i = 0; i < set.GetEntryCount(); ++i)
            s += u8(set.GetEntry(i)->GetName());
        return s;
    };
    // Moves past either end, and moves of an unknown name, change nothing.
    set.MoveEntryUp(CString(u"A"));
    set.MoveEntryDown(CString(u"C"));
    set.MoveEntryUp(CString(u"X"));
    EXPECT_EQ(order(), "ABC");
    // Moving A down turns ABC into BAC; moving C up then gives BCA.
    set.MoveEntryDown(CString(u"A"));
    set.MoveEntryUp(CString(u"C"));
    EXPECT_EQ(order(), "BCA");
    set.RemoveEntry(CString(u"C"));
    set.RemoveEntry(CString(u"c"));
    EXPECT_EQ(order(), "BA");
    // An index outside the range gives null and not an error; with two entries left, 2 is the
    // first one past the end.
    EXPECT_EQ(set.GetEntry(2), nullptr);
    EXPECT_EQ(set.GetEntry(-1), nullptr);

    // Copy returns a new set that the caller owns, with entries of its own.
    std::unique_ptr<CQualSet> copy(set.Copy());
    EXPECT_EQ(u8(copy->GetName()), "S");
    // The copied set has no table itself, but its entries still point to the original's. That
    // table must therefore outlive the copy, and a set added to the copy's texts through a key
    // also changes what the original shows.
    EXPECT_EQ(copy->GetMLStrings(), nullptr);
    ASSERT_EQ(copy->GetEntryCount(), 2);
    EXPECT_NE(copy->GetEntry(0), set.GetEntry(0));
    EXPECT_EQ(u8(copy->GetEntry(0)->GetDefinition()), u8(set.GetEntry(0)->GetDefinition()));
    LanguageGuard german(1031);
    copy->GetEntry(0)->SetText(CString(u"Text"));
    EXPECT_EQ(u8(set.GetEntry(1)->GetText()), "Text"); // the original's table, the same key
}

TEST_F(QualSetsFile, TextsSectionInAnyCaseAndGarbledLinesAreSkipped) {
    std::string text = "[mlSTRINGS]\r\n"
                       "S1=Good,1031,0,Gut, sehr\r\n"
                       "S2={Bad},1031,0,Schlecht\r\n"
                       "S3=,1031,0,no key\r\n"
                       "S4=Key,,0,no locale\r\n"
                       "S5=Key,1031,0\r\n"
                       "nothing here\r\n"
                       "S6=Key,x,y,zero locale and role\r\n"
                       "[Set]\r\n"
                       "=0x1,0x1,0,-1,no name\r\n"
                       "(Empty)\r\n"
                       "; comment\r\n"
                       "A = 0x1,0x1,0,-1,{Good}\r\n"
                       "a=0x2,0x2,0,-1,twin\r\n"
                       "B=\r\n"
                       "[Bad=Name]\r\n"
                       "X=1,1,1,1,x\r\n"
                       "[set]\r\n"
                       "Later=1,1,1,1,x\r\n";
    writeFile(text);
    CQualSets store(database());
    // "[set]" repeats "[Set]" in another case and "[Bad=Name]" is not a usable name, so both
    // sections are dropped together with their lines.
    ASSERT_EQ(store.GetCount(), 1);
    const CQualSet* set = store.GetAt(0);
    // A and B remain. The line without a name, the marker and the comment are skipped, and "a" is
    // a duplicate of A when case is ignored, so the first one wins. B stays although its
    // definition is empty.
    ASSERT_EQ(set->GetEntryCount(), 2);
    EXPECT_EQ(u8(set->GetEntry(0)->GetName()), "A");
    EXPECT_EQ(set->GetEntry(0)->GetMask(), 1u);
    EXPECT_EQ(u8(set->GetEntry(1)->GetName()), "B");
    EXPECT_EQ(u8(set->GetEntry(1)->GetStoredText()), "");
    const CQCMLStrings* table = store.GetMLStrings();
    // S1, S2 and S6 remain; S3 has no key, S4 no locale and S5 no text field. A locale or role
    // that is not a number is read as 0, which is why S6 is kept.
    ASSERT_EQ(table->getCount(), 3);
    EXPECT_EQ(u8(table->get(CString(u"{Good}"), 1031, 0)), "Gut, sehr");
    EXPECT_EQ(u8(table->get(CString(u"{Bad}"), 1031, 0)), "Schlecht"); // braces stripped
    EXPECT_EQ(table->getAt(2)->getLocale(), 0);
    EXPECT_EQ(u8(table->getAt(2)->getText()), "zero locale and role");
}

TEST_F(QualSetsFile, HostileFilesLoadWhatIsWellFormed) {
    // Binary junk, a line of a megabyte, thousands of sets and an endless texts section.
    static const char junk[] = "\x00\xFF\xFE[\x01\x02]\n\x80\x81=\x82\n";
    // The length is given explicitly because the junk begins with a zero byte, which would end a C
    // string at once; the subtraction drops the literal's own terminator.
    std::string text(junk, sizeof junk - 1);
    // Both the entry's name and its text are 1048576 characters long, and neither may be cut.
    text += "[Big]\n" + std::string(1 << 20, 'x') + "=0x1,0x1,0,-1," + std::string(1 << 20, 'y') + "\n";
    for (int i = 0; i < 20000; ++i)
        text.append("[Set")
            .append(std::to_string(i))
            .append("]\nE=0x")
            .append(std::to_string(i % 10))
            .append(",0x0,1,-1,{T}\n");
    text += "[MLStrings]\n";
    for (int i = 0; i < 200; ++i)
        text.append("S")
            .append(std::to_string(i))
            .append("=K")
            .append(std::to_string(i))
            .append(",1031,0,T")
            .append(std::to_string(i))
            .append("\n");
    for (int i = 0; i < 50000; ++i) // the same key again and again: only the first lines are read
        text.append("S=Again,1031,0,T").append(std::to_string(i)).append("\n");
    writeFile(text);
    CQualSets store(database());
    const CQualSet* big = store.FindSet(CString(u"Big"));
    ASSERT_TRUE(big);
    ASSERT_EQ(big->GetEntryCount(), 1);
    EXPECT_EQ(big->GetEntry(0)->GetStoredText().GetLength(), 1 << 20);
    const CQualSet* last = store.FindSet(CString(u"Set19999"));
    ASSERT_TRUE(last);
    // 19999 % 10 is 9, so the last set has the mask 9.
    EXPECT_EQ(last->GetEntry(0)->GetMask(), 9u);
    // 200 different K keys plus the single key Again, whose repeated lines replace one another.
    EXPECT_EQ(store.GetMLStrings()->getCount(), 201);
    // The section is read up to 8192 lines. The 200 K lines leave room for 7992 more, T0 to T7991,
    // and the last one read wins.
    EXPECT_EQ(u8(store.GetMLStrings()->get(CString(u"{Again}"), 1031, 0)), "T7991");
    EXPECT_EQ(store.GetCount(), 20001); // the junk before the first section holds none
}

TEST_F(QualSetsFile, AFolderThatCannotHoldTheFileLeavesTheStoreEmpty) {
    // A path through a regular file: no folder there, whoever runs the test.
    file_bytes::spit(m_folder.path() + "/plain", "x");
    // "plain" is a file, so creating anything beneath it fails for every user, even one whom
    // folder permissions would not stop.
    CQualSets store(CString(vodid::fromUtf8(m_folder.path() + "/plain/TSConfig.mdb")));
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetMLStrings()->getCount(), 0);
    EXPECT_FALSE(store.Save()); // nothing can be written there
    CQualSets missing(CString(vodid::fromUtf8(m_folder.path() + "/none/TSConfig.mdb")));
    EXPECT_EQ(missing.GetCount(), 0);
    // The store does not create a missing folder, so a mistyped path leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() + "/none"));
}

TEST_F(QualSetsFile, APipeForTheFileIsNeitherReadNorReplaced) {
    // Opening a pipe for reading normally blocks until a writer appears, so a store that tried to
    // read it would hang this test.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    CQualSets store(database());
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_FALSE(store.Save());
    // Writing a new file and renaming it over the old one would have turned the pipe into a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(file()));
}

TEST_F(QualSetsFile, SaveAnswersFalseWhenAWriteFails) {
    CQualSets store(database());
    ASSERT_EQ(store.GetCount(), 3);
    // The folder disappears after the load, so the store still has its three sets in memory and
    // the save fails purely on writing.
    std::filesystem::remove_all(m_folder.path());
    EXPECT_FALSE(store.Save());
    // Put back so that the next store can create its default file here.
    std::filesystem::create_directory(m_folder.path());

    // A text with a line break cannot be one line: the texts section is kept as it was.
    CQualSets again(database());
    again.GetMLStrings()->set(CString(u"Good"), 1031, 0, CString(u"two\nlines"));
    EXPECT_FALSE(again.Save());
    // The German text of Good is still the one from the default file, so the refused section was
    // not written in part.
    EXPECT_NE(readFile().find("S2=Good,1031,0,Gut\r\n"), std::string::npos);
}

TEST(QualSets, FileNameIsTheFolderOfThePath) {
    struct Case {
        const char16_t* path;
        const char* file;
    } cases[] = {
        {u"/cfg/TSConfig.mdb", "/cfg/VodidQuality.dat"},
        {u"/cfg/sub/", "/cfg/VodidQuality.dat"}, // trailing separators go first
        {u"/cfg/sub/  ", "/cfg/VodidQuality.dat"},
        {u"/TSConfig.mdb", "/VodidQuality.dat"},
        {u"C:\\Cfg\\TSConfig.mdb", "C:\\Cfg\\VodidQuality.dat"},
        {u"TSConfig.mdb", "VodidQuality.dat"}, // the current folder
        {u"", "VodidQuality.dat"},
    };
    // Trailing separators and blanks are dropped, then the last component is replaced by the file
    // name: "/cfg/sub/" becomes "/cfg/sub", and sub gives way to VodidQuality.dat. Both kinds of
    // slash count as separators, and the one in the path is kept.
    for (const Case& c : cases)
        EXPECT_EQ(u8(CQualSets::QualityFileFor(CString(c.path))), c.file) << vodid::toUtf8(c.path);
}
