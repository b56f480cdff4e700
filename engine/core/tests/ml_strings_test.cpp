/*
 * Checks the string table CQCMLStrings: each text is stored under a key, a locale and a role, and
 * lookups fall back when no entry fits exactly. The tests load a table with fillTable, run one
 * operation, then compare the whole table through dump, which gives one "key|locale|role|text"
 * line for each entry. Because dump keeps the table's order, those comparisons also check where
 * entries end up. The current locale and role are static, so the last test puts them back to 0 for
 * whatever runs after it.
 */
#include "engine/core/ml_strings.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    const char16_t* key;
    int locale, role;
    const char16_t* text;
};

// Goes through set, not addEntry, so braces around a key are stripped and a repeated key, locale
// and role replaces the earlier text instead of adding a second entry.
void fillTable(CQCMLStrings& t, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries)
        t.set(CString(e.key), e.locale, e.role, CString(e.text));
}

// Lists the entries in table order, for example "K|1031|1|de".
std::vector<std::u16string> dump(const CQCMLStrings& t) {
    std::vector<std::u16string> out;
    for (int i = 0; i < t.getCount(); ++i) {
        const CQCMLString* e = t.getAt(i);
        out.push_back(e->getKey().str() + u"|" + CString(std::to_string(e->getLocale()).c_str()).str() +
                      u"|" + CString(std::to_string(e->getRole()).c_str()).str() + u"|" + e->getText().str());
    }
    return out;
}

TEST(MLStringsTest, LookupTable) {
    struct Case {
        std::initializer_list<Entry> table;
        const char16_t* key;
        int locale, role;
        const char16_t* expected;
    };
    // A stored -1 fits every requested locale or role. When nothing is found, a key in braces
    // gives an empty text, while a plain key such as "Pen 1" comes back as its own text.
    const Case cases[] = {
        {{{u"{Series_1}", 1031, -1, u"Druck"}}, u"{Series_1}", 1031, 2, u"Druck"},
        {{{u"{Series_1}", 1031, -1, u"Druck"}}, u"{Series_1}", 1033, 2, u"Druck"}, // the only entry
        // The earlier entry passes through its -1 values.
        {{{u"K", -1, -1, u"any"}, {u"K", 1031, 1, u"de"}}, u"{K}", 1031, 1, u"any"},
        {{{u"K", 1031, 1, u"de"}, {u"K", -1, -1, u"any"}}, u"{K}", 1031, 1, u"de"},
        // Locale fits but no role: the first with a fitting locale.
        {{{u"K", 1036, 1, u"fr"}, {u"K", 1031, 3, u"de3"}, {u"K", 1031, 4, u"de4"}}, u"{K}", 1031, 1, u"de3"},
        {{}, u"{Missing}", 1031, 1, u""},
        {{}, u"Pen 1", 1031, 1, u"Pen 1"},
        {{{u"Pen 1", 1031, 1, u"Stift"}}, u"Pen 1", 1031, 1, u"Stift"}, // a plain key that the table has
        {{{u"K", 1031, 1, u"de"}}, u"{{K}}", 1031, 1, u"de"},
        {{{u"k", 1031, 1, u"lower"}}, u"{K}", 1031, 1, u""}, // case-sensitive
    };
    int n = 0;
    for (const Case& c : cases) {
        // The row number in the trace is the only thing that tells which case failed.
        SCOPED_TRACE(n++);
        CQCMLStrings t;
        fillTable(t, c.table);
        EXPECT_EQ(t.get(CString(c.key), c.locale, c.role), CString(c.expected));
    }
}

TEST(MLStringsTest, SetStripsAndReplacesCaseSensitively) {
    CQCMLStrings t;
    fillTable(t, {{u"{Series_1}", 1031, -1, u"a"},
                  {u"{series_1}", 1031, -1, u"b"},
                  {u"{{Series_1}}", 1031, -1, u"c"}});
    // "{{Series_1}}" strips to the same key as the first entry, so "c" replaces "a" in place and
    // stays first. The lower-case key is a different one and keeps its own entry.
    EXPECT_EQ(dump(t), (std::vector<std::u16string>{u"Series_1|1031|-1|c", u"series_1|1031|-1|b"}));
}

TEST(MLStringsTest, IsId) {
    CQCMLStrings t;
    // One character can't serve as both the opening and the closing delimiter. "{}" passes
    // although nothing stands between the two.
    EXPECT_FALSE(t.isId(CString(u"{")));
    EXPECT_TRUE(t.isId(CString(u"{}")));
    EXPECT_FALSE(t.isId(CString()));
    EXPECT_TRUE(t.isId(CString(u"{Series_1A2B3C4D}")));
    EXPECT_FALSE(t.isId(CString(u"Flow}")));
    CQCMLStrings noDelimiters(CString(u"{"));
    EXPECT_FALSE(noDelimiters.isId(CString(u"{}")));
    // With fewer than two delimiters every key counts as an identifier.
    EXPECT_EQ(noDelimiters.get(CString(u"Plain"), 1, 1), CString());
}

TEST(MLStringsTest, DeleteByLocaleAndRole) {
    const std::initializer_list<Entry> table = {
        {u"K", 1031, 1, u"a"}, {u"K", 1031, 2, u"b"}, {u"L", 1031, 1, u"c"}, {u"K", 1033, 1, u"d"}};
    CQCMLStrings all;
    fillTable(all, table);
    // -2 matches every locale or role, so all three K entries go, and the braces are stripped
    // before comparing.
    all.Delete(CString(u"{K}"), -2, -2);
    EXPECT_EQ(dump(all), std::vector<std::u16string>{u"L|1031|1|c"});

    CQCMLStrings german;
    fillTable(german, table);
    // A fixed locale with role -2 removes both German K entries and leaves the one for 1033.
    german.Delete(CString(u"{K}"), 1031, -2);
    EXPECT_EQ(dump(german), (std::vector<std::u16string>{u"L|1031|1|c", u"K|1033|1|d"}));

    CQCMLStrings exact;
    fillTable(exact, table);
    exact.Delete(CString(u"K"), 1031, 2);
    exact.Delete(CString(u"K"), -1, -1); // -1 matches only -1
    EXPECT_EQ(exact.getCount(), 3);
}

TEST(MLStringsTest, AddEntryAndMerge) {
    CQCMLStrings t;
    fillTable(t, {{u"K", 1031, 1, u"de"}, {u"K", 1031, -1, u"any role"}});
    // Without overwrite, an entry with the same key, locale and role keeps its text. The test
    // never touches the passed object again, whether or not it was taken.
    t.addEntry(new CQCMLString(CString(u"K"), 1031, 1, CString(u"kept")), false);
    EXPECT_EQ(t.getAt(0)->getText(), CString(u"de"));
    t.addEntry(new CQCMLString(CString(u"K"), 1031, 1, CString(u"new")), true);
    EXPECT_EQ(t.getAt(0)->getText(), CString(u"new"));
    // With overwrite, the role -1 entry takes text and role.
    t.addEntry(new CQCMLString(CString(u"K"), 1031, 5, CString(u"five")), true);
    EXPECT_EQ(dump(t), (std::vector<std::u16string>{u"K|1031|1|new", u"K|1031|5|five"}));
    // The role -1 entry has become role 5 by now, so nothing fits role 6 and a third entry is
    // appended.
    t.addEntry(new CQCMLString(CString(u"K"), 1031, 6, CString(u"six")), false);
    EXPECT_EQ(t.getCount(), 3);
    t.addEntry(nullptr, true);
    EXPECT_EQ(t.getCount(), 3);

    CQCMLStrings other;
    fillTable(other, {{u"K", 1031, 1, u"ignored"}, {u"M", -1, -1, u"m"}});
    // Merging keeps existing texts: "ignored" doesn't replace "new", and only M is appended. The
    // source still has its two entries afterwards.
    t.merge(other);
    EXPECT_EQ(dump(t), (std::vector<std::u16string>{u"K|1031|1|new", u"K|1031|5|five", u"K|1031|6|six",
                                                    u"M|-1|-1|m"}));
    EXPECT_EQ(other.getCount(), 2);
}

TEST(MLStringsTest, CopyId) {
    CQCMLStrings t;
    EXPECT_FALSE(t.copyId(CString(u"{A}"), CString(u"{A}")));
    EXPECT_FALSE(t.copyId(CString(u"{A}"), CString(u"{B}")));
    EXPECT_FALSE(t.copyId(CString(), CString(u"{B}")));
    fillTable(t, {{u"A", 1031, -1, u"de"}, {u"X", 1, 1, u"x"}, {u"A", 1033, 2, u"en"}});
    // Both A entries are copied with their own locale and role, so the count goes from 3 to 5.
    EXPECT_TRUE(t.copyId(CString(u"{A}"), CString(u"{B}")));
    EXPECT_EQ(t.get(CString(u"{B}"), 1033, 2), CString(u"en"));
    // Role 7 is found through the copied role -1, which shows that the copy still fits every role.
    EXPECT_EQ(t.get(CString(u"{B}"), 1031, 7), CString(u"de"));
    EXPECT_EQ(t.getCount(), 5);
    CQCMLStrings target;
    EXPECT_TRUE(t.copyId(CString(u"{A}"), CString(u"{C}"), &target));
    EXPECT_EQ(dump(target), (std::vector<std::u16string>{u"C|1031|-1|de", u"C|1033|2|en"}));
}

TEST(MLStringsTest, RemoveBadEntriesDropsKeysThatAreTextsOfOthers) {
    CQCMLStrings t;
    // "Druck" is the text of Series_1 and "Series_1" is the text of Other, so both keys go. Druck
    // is dropped even though the entry that names it is dropped too.
    fillTable(t,
              {{u"Series_1", 1031, -1, u"Druck"}, {u"Druck", 1031, -1, u"x"}, {u"Other", 1, 1, u"Series_1"}});
    t.removeBadEntries();
    EXPECT_EQ(dump(t), std::vector<std::u16string>{u"Other|1|1|Series_1"});
}

TEST(MLStringsTest, WriteAndReadBack) {
    CQCMLStrings t;
    fillTable(t, {{u"{Series_1A2B3C4D}", 1031, -1, u"Druck = hoch"}, {u"GraphCaption", -1, 2, u"Caption"}});
    CQCPropertyNode node(CString(u"MLSTRINGS"));
    t.writeProperties(&node);
    // The children are numbered from 1, their names are found without regard to case, and the ID
    // is written without braces.
    EXPECT_EQ(node.getValue(u"Count"), CString(u"2"));
    ASSERT_NE(node.findChild(u"mlstring2"), nullptr);
    EXPECT_EQ(node.findChild(u"MLString1")->getValue(u"ID"), CString(u"Series_1A2B3C4D"));

    CQCMLStrings back;
    // The old entry must be gone after reading, which shows that reading replaces the table and
    // doesn't add to it.
    fillTable(back, {{u"Old", 1, 1, u"gone"}});
    back.readProperties(&node);
    EXPECT_EQ(dump(back), dump(t));
}

TEST(MLStringsTest, ReadingStopsAtTheFirstMissingChildAndKeepsDefaults) {
    CQCPropertyNode node;
    // Count promises three entries but MLString2 is absent, so reading ends after the first and
    // never reaches MLString3.
    node.addPair(new CQCPropertyValuePair(CString(u"Count"), 3));
    auto* first = new CQCPropertyNode(CString(u"MLString1"));
    first->addPair(new CQCPropertyValuePair(CString(u"Locale"), CString(u"")));
    first->addPair(new CQCPropertyValuePair(CString(u"Role"), CString(u"7")));
    node.addChild(first);
    node.addChild(new CQCPropertyNode(CString(u"MLString3")));
    CQCMLStrings t;
    t.readProperties(&node);
    // An empty Locale leaves the default -1, and the absent ID and text give "Temp" and "None".
    EXPECT_EQ(dump(t), std::vector<std::u16string>{u"Temp|-1|7|None"});

    // Without Count no child is read, yet the entry left from the first reading is still cleared.
    CQCPropertyNode noCount;
    noCount.addChild(new CQCPropertyNode(CString(u"MLString1")));
    t.readProperties(&noCount);
    EXPECT_EQ(t.getCount(), 0);
}

TEST(MLStringsTest, CurrentLocaleAndRole) {
    // Expects the initial values, so no earlier test in the same process may leave a locale set.
    EXPECT_EQ(CQCMLStrings::getCurrentLocale(), 0);
    EXPECT_FALSE(CQCMLStrings::isOn());
    CQCMLStrings::setCurrentLocale(1031);
    CQCMLStrings::setCurrentRole(2);
    EXPECT_TRUE(CQCMLStrings::isOn());
    EXPECT_EQ(CQCMLStrings::getCurrentRole(), 2);
    CQCMLStrings::setCurrentLocale(0);
    CQCMLStrings::setCurrentRole(0);
}

} // namespace
