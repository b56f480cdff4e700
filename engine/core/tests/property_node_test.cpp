/*
 * Tests the tree of named property nodes, the typed name/value pairs they hold and the helpers for
 * numbered children. Trees are built with child(), which leaves ownership with the parent, and
 * larger results are compared through the text dump. Name lookups ignore case, and the first match
 * wins when a name occurs twice. Text values keep "=" in an escaped form inside the pair; the dump
 * shows the escape, while the getters restore the character. The later tests remove and destroy
 * very deep trees, where recursion would exhaust the stack.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}

// The parent owns the new node. The returned pointer is borrowed and dangles once the parent is
// destroyed or the node is taken out by removeChild.
CQCPropertyNode* child(CQCPropertyNode* parent, const char16_t* name) {
    auto* node = new CQCPropertyNode(name);
    parent->addChild(node);
    return node;
}

TEST(PropertyNodeTest, FindChildIgnoresCaseAndSearchesOneLevel) {
    CQCPropertyNode root(u"Series");
    CQCPropertyNode* first = child(&root, u"LineInfo");
    child(&root, u"LineInfo");
    child(first, u"Deep");
    EXPECT_EQ(root.findChild(u"lineinfo"), first);
    EXPECT_EQ(root.findChild(u"Deep"), nullptr);
    EXPECT_EQ(root.findChild(u"Missing"), nullptr);
    // The valid indexes here are 0 and 1; an index outside them answers null, so callers can probe
    // without checking the count first.
    EXPECT_EQ(root.getChild(2), nullptr);
    EXPECT_EQ(root.getChild(-1), nullptr);
}

TEST(PropertyNodeTest, DepthIsSetWhenAdded) {
    CQCPropertyNode root(u"R");
    // The root's depth is set before anything is added, because a child gets its parent's depth
    // plus one at that moment: 3, then 4, then 5.
    root.setDepth(3);
    CQCPropertyNode* c = child(&root, u"C");
    EXPECT_EQ(c->getDepth(), 4);
    EXPECT_EQ(child(c, u"G")->getDepth(), 5);
}

TEST(PropertyNodeTest, PairsAndValues) {
    CQCPropertyNode node(u"Node");
    node.addPair(new CQCPropertyValuePair(u"Caption", u"a=b"));
    // A second pair whose name differs just in case is kept beside the first, but lookups by name
    // stop at the first.
    node.addPair(new CQCPropertyValuePair(u"caption", u"second"));
    EXPECT_EQ(u8(node.getValue(u"CAPTION")), "a=b");
    EXPECT_EQ(node.findPair(u"CAPTION"), node.getPair(0));
    // An absent key and an empty value look the same through getValue; findPair tells them apart
    // by answering null.
    EXPECT_TRUE(node.getValue(u"Absent").IsEmpty());
    EXPECT_EQ(node.findPair(u"Absent"), nullptr);
    EXPECT_EQ(node.getPair(5), nullptr);
}

// The type of the constructor argument picks the variant type. A DWORD is stored as a signed
// 32-bit value, so 0xFF00FF00 = 4278255360 is written as 4278255360 - 4294967296 = -16711936. A
// true is written as -1, and a float prints its short form 0.1 rather than the digits it would
// show as a double.
TEST(PropertyValuePairTest, ConstructorsChooseTypes) {
    struct Case {
        CQCPropertyValuePair pair;
        VARTYPE vt;
        const char* text;
    } cases[] = {
        {CQCPropertyValuePair(), VT_EMPTY, ""},
        {CQCPropertyValuePair(u"I", 7), VT_I4, "7"},
        {CQCPropertyValuePair(u"C", DWORD(0xFF00FF00u)), VT_I4, "-16711936"},
        {CQCPropertyValuePair(u"S", short(-3)), VT_I2, "-3"},
        {CQCPropertyValuePair(u"B", true), VT_BOOL, "-1"},
        {CQCPropertyValuePair(u"D", 2.5), VT_R8, "2.5"},
        {CQCPropertyValuePair(u"F", 0.1f), VT_R4, "0.1"},
        {CQCPropertyValuePair(u"T", CString(u"x=y=z")), VT_BSTR, "x||eq||y||eq||z"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.pair.getVariant().vt, c.vt) << c.text;
        EXPECT_EQ(u8(c.pair.valueAsString(false)), c.text);
    }
    // VARIANT_TRUE is -1, not 1, so storing a C++ true unconverted would fail this comparison.
    EXPECT_EQ(CQCPropertyValuePair(u"B", true).getVariant().boolVal, VARIANT_TRUE);
    EXPECT_EQ(CQCPropertyValuePair(u"B", false).getVariant().boolVal, VARIANT_FALSE);
    EXPECT_TRUE(CQCPropertyValuePair().getName().IsEmpty());
}

TEST(PropertyValuePairTest, EqualsEscapeRestoredByGetters) {
    CQCPropertyValuePair pair(u"Caption", u"a=b");
    // Passing false gives the stored form, which holds no bare "=" and can therefore stand in a
    // "name = value" line; passing true gives the text the caller put in.
    EXPECT_EQ(u8(pair.valueAsString(false)), "a||eq||b");
    EXPECT_EQ(u8(pair.valueAsString(true)), "a=b");
    CString text;
    EXPECT_EQ(pair.getValue(text), S_OK);
    EXPECT_EQ(u8(text), "a=b");

    // Text that already holds the escape also reads back with "=".
    CQCPropertyValuePair escaped(u"Caption", u"a||eq||b");
    EXPECT_EQ(u8(escaped.valueAsString(true)), "a=b");
}

TEST(PropertyValuePairTest, BoolRoundTripsThroughParseBool) {
    CQCPropertyNode node(u"N");
    node.addPair(new CQCPropertyValuePair(u"Visible", true));
    node.addPair(new CQCPropertyValuePair(u"Hidden", false));
    // The pair writes true as "-1", so ParseBool has to accept that spelling and not just the
    // word.
    EXPECT_TRUE(ParseBool(node.getValue(u"Visible")));
    EXPECT_FALSE(ParseBool(node.getValue(u"Hidden")));
}

TEST(PropertyValuePairTest, GettersConvertInPlace) {
    CQCPropertyValuePair pair(u"Width", u"12");
    int width = 0;
    EXPECT_EQ(pair.getValue(width), S_OK);
    EXPECT_EQ(width, 12);
    // Reading is not free of side effects: asking for an int turns the stored text into a number,
    // and later calls see that number.
    EXPECT_EQ(pair.getVariant().vt, VT_I4); // the pair keeps the converted value

    CQCPropertyValuePair real(u"Scale", u"2.5");
    double scale = 0;
    EXPECT_EQ(real.getValue(scale), S_OK);
    // 2.5 is exact in both double and float, so plain equality works for both reads.
    EXPECT_EQ(scale, 2.5);
    float f = 0;
    EXPECT_EQ(real.getValue(f), S_OK);
    EXPECT_EQ(f, 2.5f);

    CQCPropertyValuePair flag(u"On", u"-1");
    bool on = false;
    EXPECT_EQ(flag.getValue(on), S_OK);
    EXPECT_TRUE(on);

    CQCPropertyValuePair colour(u"Color", DWORD(0x00FF8000u));
    DWORD c = 0;
    EXPECT_EQ(colour.getValue(c), S_OK);
    EXPECT_EQ(c, 0x00FF8000u);
    short s = 0;
    EXPECT_EQ(CQCPropertyValuePair(u"S", 3).getValue(s), S_OK);
    EXPECT_EQ(s, 3);

    // Text that is no number: the value stays, the getter answers 0 and the coercion's error.
    CQCPropertyValuePair bad(u"Width", u"wide");
    width = 5;
    // On failure the output is still overwritten, here from 5 to 0. A caller that wants to keep
    // its default must check the result first and not count on the variable being untouched.
    EXPECT_TRUE(FAILED(bad.getValue(width)));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(u8(bad.valueAsString(true)), "wide");
}

TEST(PropertyValuePairTest, CopyIsDeep) {
    auto* original = new CQCPropertyValuePair(u"T", u"text");
    CQCPropertyValuePair copy(*original);
    // The original goes before the copy is read, so a copy that merely shared the string would now
    // point at freed memory.
    delete original;
    EXPECT_EQ(u8(copy.valueAsString(true)), "text");
    CQCPropertyValuePair assigned;
    assigned = copy;
    EXPECT_EQ(u8(assigned.getName()), "T");
    EXPECT_EQ(u8(assigned.valueAsString(true)), "text");
}

TEST(PropertyNodeTest, TextDumpExamples) {
    CQCPropertyNode empty(u"R");
    EXPECT_EQ(u8(empty.toText()), "[R]\n{\n}\n");

    CQCPropertyNode graph(u"Graph");
    graph.addPair(new CQCPropertyValuePair(u"Caption", u"a=b"));
    CQCPropertyNode* font = child(&graph, u"Font");
    font->addPair(new CQCPropertyValuePair(u"Height", 12));
    // Pairs come before child nodes, each level indents by two spaces, and the value appears in
    // its escaped form.
    EXPECT_EQ(u8(graph.toText()), "[Graph]\n"
                                  "{\n"
                                  "  Caption = a||eq||b\n"
                                  "  [Font]\n"
                                  "  {\n"
                                  "    Height = 12\n"
                                  "  }\n"
                                  "}\n");
}

// A graph tree as the engine builds it: every series holds its samples in Subgroups/DataPoints.
TEST(PropertyNodeTest, RemoveChildTakesEverySampleNode) {
    CQCPropertyNode graph(u"Graph");
    child(&graph, u"Legend");
    CQCPropertyNode* set = child(&graph, u"SeriesSet");
    for (const char16_t* name : {u"Series1", u"Series2"}) {
        CQCPropertyNode* series = child(set, name);
        child(series, u"LineInfo");
        CQCPropertyNode* subgroups = child(series, u"Subgroups");
        child(subgroups, u"Info1");
        child(child(subgroups, u"DataPoints"), u"Point1");
    }
    // Unlike findChild, removal searches the whole subtree and ignores case. The two DataPoints
    // nodes lie four levels below the root, and each Point1 disappears with its parent.
    graph.removeChild(u"datapoints");
    EXPECT_EQ(u8(graph.toText()),
              "[Graph]\n{\n"
              "  [Legend]\n  {\n  }\n"
              "  [SeriesSet]\n  {\n"
              "    [Series1]\n    {\n"
              "      [LineInfo]\n      {\n      }\n"
              "      [Subgroups]\n      {\n        [Info1]\n        {\n        }\n      }\n"
              "    }\n"
              "    [Series2]\n    {\n"
              "      [LineInfo]\n      {\n      }\n"
              "      [Subgroups]\n      {\n        [Info1]\n        {\n        }\n      }\n"
              "    }\n"
              "  }\n"
              "}\n");
}

TEST(PropertyNodeTest, RemoveChildTakesSiblingsAndKeepsTheNodeItself) {
    CQCPropertyNode root(u"DataPoints");
    // Matching neighbours are the hard case: a loop that moves on after removing a child would
    // skip the one that slides into its place.
    for (int i = 0; i < 3; ++i)
        child(&root, u"DataPoints");
    child(&root, u"Keep");
    root.removeChild(u"DataPoints");
    ASSERT_EQ(root.getChildCount(), 1);
    EXPECT_EQ(u8(root.getChild(0)->getName()), "Keep");
    EXPECT_EQ(u8(root.getName()), "DataPoints");
}

// A long chain: removal is one pass, and destruction never recurses.
TEST(PropertyNodeTest, DeepTreesAreRemovedAndDestroyed) {
    auto* root = new CQCPropertyNode(u"Root");
    CQCPropertyNode* node = root;
    // The node made at i = 1000 is the one named Cut, so exactly 1000 nodes lie between it and the
    // root.
    for (int i = 0; i < 2000; ++i)
        node = child(node, i == 1000 ? u"Cut" : u"Level");
    root->removeChild(u"Cut");
    int depth = 0;
    // Removing Cut freed the node this pointer referred to. The walk makes it valid again and
    // leaves it at the deepest survivor, where the next loop continues the chain.
    for (node = root; node->getChildCount() > 0; node = node->getChild(0))
        ++depth;
    EXPECT_EQ(depth, 1000);

    // The chain grows to 201000 levels below the root, enough to overflow the stack if each
    // destructor called the next.
    for (int i = 0; i < 200000; ++i)
        node = child(node, u"Level");
    delete root;
}

TEST(PropertyNodeTest, NumberedChildrenWriteCountAndReadBackUntilTheFirstGap) {
    CQCPropertyNode node(u"Set");
    // The callback gets an index from 0 while the names count from 1, so Item3 carries Index 2.
    QCWriteNumberedChildren(&node, u"Item", 3, [](int i, CQCPropertyNode* c) {
        c->addPair(new CQCPropertyValuePair(CString(u"Index"), i));
    });
    EXPECT_EQ(node.getValue(u"Count"), CString(u"3"));
    ASSERT_EQ(node.getChildCount(), 3);
    EXPECT_EQ(u8(node.getChild(2)->getName()), "Item3");
    EXPECT_EQ(node.getChild(2)->getDepth(), 1);

    // Returning false from the callback ends the reading, but the child just passed has already
    // been recorded. The default of -1 never equals the size, so that call reads on.
    auto readAll = [](const CQCPropertyNode* from, int stopAfter = -1) {
        std::vector<std::string> seen;
        QCReadNumberedChildren(from, u"Item", [&](CQCPropertyNode* c) {
            seen.push_back(u8(c->getValue(u"Index")));
            return static_cast<int>(seen.size()) != stopAfter;
        });
        return seen;
    };
    EXPECT_EQ(readAll(&node), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(readAll(&node, 2), (std::vector<std::string>{"0", "1"})); // the reader stops it
    EXPECT_TRUE(readAll(nullptr).empty());

    node.removeChild(u"Item2"); // a gap ends the reading even though Item3 is there
    EXPECT_EQ(readAll(&node), (std::vector<std::string>{"0"}));

    // Without a Count nothing is read, even though Item1 is there.
    CQCPropertyNode noCount(u"Set");
    child(&noCount, u"Item1");
    EXPECT_TRUE(readAll(&noCount).empty());
}

} // namespace
