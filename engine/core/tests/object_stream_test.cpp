/*
 * Checks how property trees are written to a stream and read back, in a binary and a text form.
 * writeTree and readTree select the form through Mode, run on an in-memory TestStream and hand
 * back the bytes or the result code. The small byte builders spell out binary records by hand, so
 * layouts and damaged input don't depend on the writer under test. The tests go from exact layouts
 * through round trips and the rules of text lines to corrupt input, limits and failing streams.
 * The form is a process-wide setting with binary as the resting state, which tests without a Mode
 * rely on.
 */
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ref.h"
#include "engine/core/value_format.h"

#include "platform/base/text_convert.h"

#include "comma_locale.h"
#include "test_stream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// UTF-8 lets the tests compare with plain literals and print readable names when a check fails.
std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}

// Sets the process-wide mode for one test and puts binary mode back.
struct Mode {
    explicit Mode(bool text) { SetObjectStreamTextMode(text); }
    // Goes back to binary, not to the mode found at construction. Don't call writeTree or readTree
    // while holding a Mode(true), because the outer scope would continue in binary.
    ~Mode() { SetObjectStreamTextMode(false); }
};

// Shifts give the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34
// 12.
Bytes le32(uint32_t v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}
Bytes le16(uint16_t v) {
    return {BYTE(v), BYTE(v >> 8)};
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A name in the binary form.
Bytes name(const std::u16string& text) {
    // The length counts bytes and includes the two-byte terminator: "R" gives 1 * 2 + 2 = 4, then
    // the letter, then a zero unit.
    return cat({le32(uint32_t(text.size() * 2 + 2)), utf16le(text), le16(0)});
}
// Starts a node record. The node's pairs follow the two counts directly, and its children come
// after the pairs.
Bytes head(const std::u16string& text, uint16_t pairs, uint16_t children) {
    return cat({name(text), le16(pairs), le16(children)});
}

// A result other than the expected one is reported without ending the test, and the bytes are
// returned even after a failed write, so callers can check what a reader makes of them.
Bytes writeTree(const CQCPropertyNode& node, bool text, HRESULT expected = S_OK) {
    Mode mode(text);
    TestStream stream;
    EXPECT_EQ(node.write(&stream), expected);
    return stream.bytes;
}

// consumed tells how far the reader went, which shows whether it stopped exactly at the end of the
// tree.
HRESULT readTree(const Bytes& bytes, bool text, CQCPropertyNode& node, size_t* consumed = nullptr) {
    Mode mode(text);
    TestStream stream(bytes);
    HRESULT hr = node.read(&stream);
    if (consumed) *consumed = stream.pos;
    return hr;
}

// A tree with every kind of value the engine stores, nesting, and awkward texts.
CQCPropertyNode* sampleTree() {
    // The caller owns the tree, and the tests put it in a CQCAutoPtr. They also reach into it by
    // position, with Min as pair 4 and SeriesSet as child 0, so new pairs or children belong at
    // the end.
    auto* root = new CQCPropertyNode(u"GRAPH_CONTENTS");
    // Has an equals sign, which is stored in escaped form, and a character outside ASCII.
    root->addPair(new CQCPropertyValuePair(u"Caption", u"Flow = 3 m\u00b3/h"));
    root->addPair(new CQCPropertyValuePair(u"Color", DWORD(0x00FF8040u)));
    root->addPair(new CQCPropertyValuePair(u"Style", short(-2)));
    root->addPair(new CQCPropertyValuePair(u"Visible", true));
    root->addPair(new CQCPropertyValuePair(u"Min", -0.1));
    root->addPair(new CQCPropertyValuePair(u"Scale", 1.5f));
    root->addPair(new CQCPropertyValuePair(u"Empty", u""));
    auto* set = new CQCPropertyNode(u"SeriesSet");
    root->addChild(set);
    set->addPair(new CQCPropertyValuePair(u"Count", 2));
    for (int i = 1; i <= 2; ++i) {
        auto* series = new CQCPropertyNode(CString(u"Series") + FormatInt(i));
        set->addChild(series);
        series->addPair(new CQCPropertyValuePair(u"Name", CString(u"Pen ") + FormatInt(i)));
        series->addChild(new CQCPropertyNode(u"LineInfo"));
        series->getChild(0)->addPair(new CQCPropertyValuePair(u"Width", 3));
    }
    // A child without a name, pairs or children checks that an empty record in last place isn't
    // lost.
    root->addChild(new CQCPropertyNode(u""));
    return root;
}

// Same names, order and structure; values the same as text, and the same types when sameTypes.
void expectSameTree(const CQCPropertyNode& a, const CQCPropertyNode& b, bool sameTypes) {
    // An ASSERT leaves only the current call of this helper. It guards the loops below, which
    // would index past the shorter tree if the counts differed.
    ASSERT_EQ(u8(a.getName()), u8(b.getName()));
    EXPECT_EQ(a.getDepth(), b.getDepth());
    ASSERT_EQ(a.getPairCount(), b.getPairCount()) << u8(a.getName());
    for (int i = 0; i < a.getPairCount(); ++i) {
        const CQCPropertyValuePair* pa = a.getPair(i);
        const CQCPropertyValuePair* pb = b.getPair(i);
        EXPECT_EQ(u8(pa->getName()), u8(pb->getName()));
        EXPECT_EQ(u8(pa->valueAsString(false)), u8(pb->valueAsString(false))) << u8(pa->getName());
        // The text form stores no types, so each value read from it is a VT_BSTR whatever it was
        // before writing.
        if (sameTypes) {
            EXPECT_EQ(pa->getVariant().vt, pb->getVariant().vt) << u8(pa->getName());
        } else {
            EXPECT_EQ(pb->getVariant().vt, VT_BSTR);
        }
    }
    ASSERT_EQ(a.getChildCount(), b.getChildCount());
    for (int i = 0; i < a.getChildCount(); ++i)
        expectSameTree(*a.getChild(i), *b.getChild(i), sameTypes);
}

// ---- layouts ------------------------------------------------------------------------

TEST(ObjectStreamLayoutTest, ExactBytes) {
    CQCPropertyNode r(u"R");
    CQCPropertyNode unnamed(u"");
    CQCPropertyNode withPair(u"Line");
    withPair.addPair(new CQCPropertyValuePair(u"Color", 255));
    withPair.addChild(new CQCPropertyNode(u"C"));
    CQCPropertyNode texts(u"T");
    texts.addPair(new CQCPropertyValuePair(u"Caption", u"a=b"));
    texts.addPair(new CQCPropertyValuePair(u"On", true));
    texts.addPair(new CQCPropertyValuePair(u"S", short(-2)));

    // "Color" takes 5 * 2 + 2 = 12 length bytes, then type 3 and 255 in four bytes. The equals
    // sign in "a=b" becomes "||eq||" in both forms. True is stored as FF FF and written as -1 in
    // text, and the short -2 is FE FF.
    struct Case {
        const char* what;
        const CQCPropertyNode* node;
        Bytes binary;
        std::u16string text;
    } cases[] = {
        {"R", &r, {4, 0, 0, 0, 'R', 0, 0, 0, 0, 0, 0, 0}, u"R,0,0\n"},
        {"unnamed", &unnamed, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u",0,0\n"},
        {"pair", &withPair,
         cat({head(u"Line", 1, 1),
              {12, 0, 0, 0, 'C', 0, 'o', 0, 'l', 0, 'o', 0, 'r', 0, 0, 0, 3, 0, 0xFF, 0, 0, 0},
              head(u"C", 0, 0)}),
         u"Line,1,1\nColor,255\nC,0,0\n"},
        {"texts", &texts,
         cat({head(u"T", 3, 0),
              name(u"Caption"),
              le16(VT_BSTR),
              name(u"a||eq||b"),
              name(u"On"),
              le16(VT_BOOL),
              {0xFF, 0xFF},
              name(u"S"),
              le16(VT_I2),
              {0xFE, 0xFF}}),
         u"T,3,0\nCaption,a||eq||b\nOn,-1\nS,-2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeTree(*c.node, false), c.binary) << c.what;
        EXPECT_EQ(writeTree(*c.node, true), utf16le(c.text)) << c.what;
    }
}

TEST(ObjectStreamLayoutTest, HeaderKeepsLow16BitsAndCopies) {
    // The counts are signed 16-bit values: 40000 - 65536 = -25536 and 70000 - 65536 = 4464.
    // Readers therefore have to refuse negative counts.
    CQCObjectStreamHeader h(u"H", 40000, 70000);
    EXPECT_EQ(h.getPairCount(), -25536);
    EXPECT_EQ(h.getChildCount(), 4464);
    CQCObjectStreamHeader copy(h);
    EXPECT_EQ(u8(copy.getName()), "H");
    EXPECT_EQ(copy.getPairCount(), -25536);
    CQCObjectStreamHeader assigned;
    assigned = h;
    EXPECT_EQ(assigned.getChildCount(), 4464);

    // No Mode is set here, so this relies on binary being in force between tests.
    TestStream stream(head(u"Name", 2, 3));
    CQCObjectStreamHeader read;
    EXPECT_EQ(read.read(&stream), S_OK);
    EXPECT_EQ(u8(read.getName()), "Name");
    EXPECT_EQ(read.getPairCount(), 2);
    EXPECT_EQ(read.getChildCount(), 3);
}

// ---- round trips --------------------------------------------------------------------

TEST(ObjectStreamRoundTripTest, BinaryKeepsTypesAndValues) {
    CQCAutoPtr<CQCPropertyNode> tree(sampleTree());
    CQCPropertyNode back;
    size_t consumed = 0;
    const Bytes bytes = writeTree(*tree, false);
    ASSERT_EQ(readTree(bytes, false, back, &consumed), S_OK);
    // The reader must stop right after the last record, since another tree may follow in the same
    // stream.
    EXPECT_EQ(consumed, bytes.size());
    expectSameTree(*tree, back, true);
    double min = 0;
    // Pair 4 is Min. The binary form keeps the double itself, so an exact comparison is right.
    EXPECT_EQ(back.getPair(4)->getValue(min), S_OK);
    EXPECT_EQ(min, -0.1);
    EXPECT_EQ(back.getChild(0)->getChild(1)->getDepth(), 2);
}

TEST(ObjectStreamRoundTripTest, TextKeepsStructureWithTextValues) {
    CQCAutoPtr<CQCPropertyNode> tree(sampleTree());
    CQCPropertyNode back;
    // writeTree has finished, and its Mode has ended, before readTree sets its own, so nesting the
    // two calls is fine.
    ASSERT_EQ(readTree(writeTree(*tree, true), true, back), S_OK);
    expectSameTree(*tree, back, false);
    EXPECT_EQ(u8(back.getValue(u"Caption")), "Flow = 3 m\u00b3/h");
    // Visible arrives as the text "-1", and ParseBool must still take it as true.
    EXPECT_TRUE(ParseBool(back.getValue(u"Visible")));
    EXPECT_EQ(ParseColor(back.getValue(u"Color")), 0x00FF8040u);
    double min = 0;
    // The pair was stored as "Min", so this also shows that names are found without regard to
    // case.
    EXPECT_EQ(back.findPair(u"min")->getValue(min), S_OK);
    EXPECT_EQ(min, -0.1);
    EXPECT_EQ(back.toText(), tree->toText());
}

TEST(ObjectStreamRoundTripTest, OtherVariantTypesInBinary) {
    CQCPropertyNode node(u"N");
    // Takes a ready VARIANT, so each pair gets exactly the type tag set by the test.
    auto add = [&](const char16_t* n, const VARIANT& v) {
        auto* pair = new CQCPropertyValuePair();
        pair->setName(n);
        EXPECT_EQ(pair->setVariant(v), S_OK);
        node.addPair(pair);
    };
    VARIANT v;
    VariantInit(&v);
    add(u"empty", v);
    // Each line sets the tag, then the matching union member, then adds the pair. The one VARIANT
    // is reused, so the order within the line matters.
    v.vt = VT_UI1, v.bVal = 200, add(u"ui1", v);
    // Above 2147483647, so a reader that took the value as signed would show up.
    v.vt = VT_UI4, v.ulVal = 4000000000u, add(u"ui4", v);
    v.vt = VT_DATE, v.date = 45000.25, add(u"date", v);
    v.vt = VT_CY, v.cyVal.int64 = -123456789012LL, add(u"cy", v);
    v.vt = VT_I8, v.llVal = -9000000000000000000LL, add(u"i8", v);
    v.vt = VT_NULL, add(u"null", v);
    // A null object pointer doesn't keep its type and reads back as VT_EMPTY, while the null text
    // below stays a VT_BSTR with a null pointer.
    v.vt = VT_UNKNOWN, v.punkVal = nullptr, add(u"object", v);
    v.vt = VT_BSTR, v.bstrVal = nullptr, add(u"nullText", v);

    CQCPropertyNode back;
    ASSERT_EQ(readTree(writeTree(node, false), false, back), S_OK);
    ASSERT_EQ(back.getPairCount(), node.getPairCount());
    // Same order as the add calls above, so a new type needs an entry in both places.
    const VARTYPE expected[] = {VT_EMPTY, VT_UI1, VT_UI4, VT_DATE, VT_CY, VT_I8, VT_NULL, VT_EMPTY, VT_BSTR};
    for (int i = 0; i < back.getPairCount(); ++i)
        EXPECT_EQ(back.getPair(i)->getVariant().vt, expected[i]) << i;
    EXPECT_EQ(back.getPair(1)->getVariant().bVal, 200);
    EXPECT_EQ(back.getPair(2)->getVariant().ulVal, 4000000000u);
    EXPECT_EQ(back.getPair(3)->getVariant().date, 45000.25);
    EXPECT_EQ(back.getPair(4)->getVariant().cyVal.int64, -123456789012LL);
    EXPECT_EQ(back.getPair(5)->getVariant().llVal, -9000000000000000000LL);
    EXPECT_EQ(back.getPair(8)->getVariant().bstrVal, nullptr);
}

TEST(ObjectStreamRoundTripTest, ValuesThatCannotBeStoredAreReported) {
    CQCPropertyNode node(u"N");
    auto* pair = new CQCPropertyValuePair();
    pair->setName(u"ref");
    VARIANT v;
    VariantInit(&v);
    LONG target = 5;
    // A by-reference value points into the writer's memory and has no stored form.
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &target;
    pair->setVariant(v);
    node.addPair(pair);
    node.addPair(new CQCPropertyValuePair(u"after", 1));
    for (bool text : {false, true}) {
        CQCPropertyNode back;
        // The write returns the error but still finishes the tree: the stream reads back without
        // failure, and the pair after the refused one is there.
        ASSERT_EQ(readTree(writeTree(node, text, DISP_E_BADVARTYPE), text, back), S_OK) << text;
        EXPECT_EQ(u8(back.getValue(u"after")), "1");
    }
}

TEST(ObjectStreamRoundTripTest, TwoTreesBackToBack) {
    CQCAutoPtr<CQCPropertyNode> first(sampleTree());
    CQCPropertyNode second(u"SERIES_SET");
    second.addPair(new CQCPropertyValuePair(u"Count", 0));
    for (bool text : {false, true}) {
        Mode mode(text);
        TestStream stream;
        // Both trees go into one stream with nothing between them, so each read has to end exactly
        // where the next tree begins.
        EXPECT_EQ(first->write(&stream, u""), S_OK);
        EXPECT_EQ(second.write(&stream, u""), S_OK);
        stream.rewind();
        CQCPropertyNode a, b;
        ASSERT_EQ(a.read(&stream), S_OK) << text;
        ASSERT_EQ(b.read(&stream), S_OK) << text;
        EXPECT_EQ(stream.remaining(), 0u);
        EXPECT_EQ(u8(b.getName()), "SERIES_SET");
        EXPECT_EQ(u8(a.getChild(0)->getName()), "SeriesSet");
        if (text) {
            // The end of a line can't be known in advance. A larger read could take the first
            // characters of the following tree, and the second read would then start in the wrong
            // place.
            EXPECT_EQ(stream.largestRead, 2u); // one code unit per read
        }
    }
}

// ---- text form ----------------------------------------------------------------------

CQCPropertyNode* readText(const std::u16string& text, HRESULT expected = S_OK) {
    auto* node = new CQCPropertyNode();
    EXPECT_EQ(readTree(utf16le(text), true, *node), expected) << u8(CString(text));
    return node;
}

TEST(ObjectStreamTextTest, LinesAsTheyAreRead) {
    // The name "X" is too short to count, so the whole line "X,5" becomes the value of an unnamed
    // pair.
    CQCAutoPtr<CQCPropertyNode> unnamed(readText(u",1,0\nX,5\n"));
    EXPECT_TRUE(unnamed->getName().IsEmpty());
    ASSERT_EQ(unnamed->getPairCount(), 1);
    EXPECT_TRUE(unnamed->getPair(0)->getName().IsEmpty()); // a one-character name is not a name
    EXPECT_EQ(u8(unnamed->getPair(0)->valueAsString(false)), "X,5");

    // Only the first comma splits a line, so "Cd,a,b" gives "a,b". Trailing blanks are dropped,
    // and "Ef," gives an empty text, not an empty variant.
    CQCAutoPtr<CQCPropertyNode> trimmed(readText(u"N,3,0\nAb,value  \nCd,a,b\nEf,\n"));
    EXPECT_EQ(u8(trimmed->getValue(u"Ab")), "value");
    EXPECT_EQ(u8(trimmed->getValue(u"Cd")), "a,b");
    EXPECT_EQ(trimmed->getPair(2)->getVariant().vt, VT_BSTR);
    EXPECT_TRUE(trimmed->getValue(u"Ef").IsEmpty());

    // The carriage return must not become part of the last count, or the head line would be
    // refused as "0x" is further down.
    CQCAutoPtr<CQCPropertyNode> crlf(readText(u"N,0,0\r\n"));
    EXPECT_EQ(u8(crlf->getName()), "N");
}

TEST(ObjectStreamTextTest, LineFeedInValueSurvives) {
    CQCPropertyNode node(u"Annotation");
    node.addPair(new CQCPropertyValuePair(u"Text", u"first\nsecond\n"));
    node.addPair(new CQCPropertyValuePair(u"After", 1));
    const Bytes bytes = writeTree(node, true);
    // A line feed ends a line, so those inside a value are written as "||lf||", including the one
    // at its very end. Otherwise "second" would be read as a line of its own and shift all that
    // follows.
    EXPECT_EQ(bytes, utf16le(u"Annotation,2,0\nText,first||lf||second||lf||\nAfter,1\n"));
    CQCPropertyNode back;
    ASSERT_EQ(readTree(bytes, true, back), S_OK);
    EXPECT_EQ(u8(back.getValue(u"Text")), "first\nsecond\n");
    EXPECT_EQ(u8(back.getValue(u"After")), "1");
}

TEST(ObjectStreamTextTest, LineLengthLimit) {
    const std::u16string fits(1023 - 3, u'v'); // "Ab," + value = 1023 characters
    CQCAutoPtr<CQCPropertyNode> ok(readText(u"N,1,0\nAb," + fits + u"\n"));
    EXPECT_EQ(ok->getValue(u"Ab").GetLength(), 1020);

    // One more character makes 3 + 1021 = 1024 before the line feed, and the line is refused. The
    // read fails as a whole and leaves the node empty, although the head line was good.
    CQCAutoPtr<CQCPropertyNode> tooLong(readText(u"N,1,0\nAb," + fits + u"v\n", E_INVALIDARG));
    EXPECT_TRUE(tooLong->getName().IsEmpty());
    EXPECT_EQ(tooLong->getPairCount(), 0);

    // The writer says so when it writes such a line.
    CQCPropertyNode node(u"N");
    node.addPair(new CQCPropertyValuePair(u"Ab", CString(fits + u"v")));
    writeTree(node, true, E_INVALIDARG);

    // Only the first 1024 units of an endless line are taken.
    TestStream stream(utf16le(std::u16string(100000, u'a')));
    CString line;
    EXPECT_EQ(ReadTextLine(&stream, line), E_INVALIDARG);
    EXPECT_TRUE(line.IsEmpty());
    // 1024 units of two bytes each. The reader gives up there instead of collecting the remaining
    // 98976 units.
    EXPECT_EQ(stream.pos, 2048u);
}

TEST(ObjectStreamTextTest, ReadTextLine) {
    TestStream stream(utf16le(u"one\ntwo"));
    EXPECT_EQ(u8(ReadTextLine(&stream)), "one\n");
    EXPECT_TRUE(ReadTextLine(&stream).IsEmpty()); // no line feed before the end
    // The form that returns a string can only give an empty one for a null stream. The form with a
    // result code tells the cases apart.
    EXPECT_TRUE(ReadTextLine(nullptr).IsEmpty());
    CString line;
    EXPECT_EQ(ReadTextLine(nullptr, line), E_POINTER);
    // The longest line allowed: 1023 characters and the line feed, which is kept in the result,
    // make 1024.
    TestStream exact(utf16le(std::u16string(1023, u'x') + u"\n"));
    EXPECT_EQ(ReadTextLine(&exact).GetLength(), 1024);
    // One and a half code units: the first read succeeds, the second gets a single byte and must
    // fail.
    TestStream odd({'a', 0, 'b'});
    EXPECT_EQ(ReadTextLine(&odd, line), STG_E_READFAULT);
}

TEST(ObjectStreamTextTest, MalformedHeadLines) {
    // Covers missing and extra fields, counts that are negative, empty, not numeric or above
    // 32767, and head lines that end without a line feed.
    const char16_t* bad[] = {
        u"",         u"\n",        u"R\n",         u"R,1\n",     u"R,a,b\n",
        u"R,-1,0\n", u"R,0,-1\n",  u"R,40000,0\n", u"R,0,0,0\n", u"R,0,0",
        u"R,0,0x\n", u"a,b,0,0\n", u"R,,0\n",
    };
    for (const char16_t* text : bad) {
        // Two kinds of failure: the empty text and "R,0,0" run out of stream before a line feed,
        // which is a read fault. The others are complete lines with wrong content and give
        // E_INVALIDARG.
        CQCAutoPtr<CQCPropertyNode> node(
            readText(text, std::u16string(text).empty() || text == std::u16string(u"R,0,0") ? STG_E_READFAULT
                                                                                            : E_INVALIDARG));
        EXPECT_TRUE(node->getName().IsEmpty());
    }
    // Blanks in front of a count are accepted, unlike the letter in "0x".
    CQCAutoPtr<CQCPropertyNode> spaced(readText(u"R, 1, 0\nAb,1\n"));
    EXPECT_EQ(spaced->getPairCount(), 1);
}

TEST(ObjectStreamTextTest, NodeNameWithCommaIsRefused) {
    CQCPropertyNode node(u"a,b");
    node.addPair(new CQCPropertyValuePair(u"X", 1));
    CQCPropertyNode back;
    // The head line would read "a,b,1,0", four fields instead of three. The writer reports the
    // name and the reader refuses the line, so the name is never cut at its comma without notice.
    EXPECT_EQ(readTree(writeTree(node, true, E_INVALIDARG), true, back), E_INVALIDARG);
    EXPECT_TRUE(back.getName().IsEmpty());
}

class ObjectStreamLocaleTest : public ::testing::Test {
protected:
    // The locale belongs to the whole process. Resetting it here also covers a test that an ASSERT
    // ends early.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(ObjectStreamLocaleTest, NumbersReadBackUnderAnyLocale) {
    if (!useCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma is installed or can be built";
    // Very large and very small magnitudes, exponents and plain fractions. 5e-324 is the smallest
    // positive double, so lost digits or a misread separator would show.
    const double values[] = {0.1, -2.5e-7, 1234.5678, 1e300, 5e-324};
    CQCPropertyNode node(u"N");
    for (double d : values)
        node.addPair(new CQCPropertyValuePair(u"Dv", d));
    // All doubles share the name "Dv", so the checks below go by position, and this float is pair
    // 5. The names have two letters because the text form doesn't take a single one as a name.
    node.addPair(new CQCPropertyValuePair(u"Fv", 0.1f));
    CQCPropertyNode back;
    const Bytes bytes = writeTree(node, true);
    std::setlocale(LC_ALL, "C"); // written under one locale, read under another
    ASSERT_EQ(readTree(bytes, true, back), S_OK);
    // Back to the decimal comma for a second read of the same bytes. The checks below then run in
    // this locale for both trees.
    ASSERT_TRUE(useCommaLocale());
    CQCPropertyNode backInComma;
    ASSERT_EQ(readTree(bytes, true, backInComma), S_OK);
    for (const CQCPropertyNode* n : {&back, &backInComma}) {
        for (int i = 0; i < 5; ++i) {
            double d = 0;
            EXPECT_EQ(n->getPair(i)->getValue(d), S_OK);
            EXPECT_EQ(d, values[i]);
            EXPECT_EQ(ParseDouble(n->getPair(i)->valueAsString(true)), values[i]);
        }
        float f = 0;
        EXPECT_EQ(n->getPair(5)->getValue(f), S_OK);
        EXPECT_EQ(f, 0.1f);
    }
}

// ---- hostile input ------------------------------------------------------------------

TEST(ObjectStreamHostileTest, EveryTruncationFailsAndLeavesNothing) {
    CQCAutoPtr<CQCPropertyNode> tree(sampleTree());
    for (bool text : {false, true}) {
        const Bytes whole = writeTree(*tree, text);
        // Cuts the stream at each length short of the whole, so the end falls inside every field
        // at least once.
        for (size_t length = 0; length < whole.size(); ++length) {
            // The node starts with content of its own, which shows that a failed read leaves the
            // old tree untouched and not half replaced.
            CQCPropertyNode node(u"Old");
            node.addPair(new CQCPropertyValuePair(u"Keep", 1));
            const HRESULT hr = readTree(Bytes(whole.begin(), whole.begin() + long(length)), text, node);
            ASSERT_TRUE(FAILED(hr)) << text << " " << length;
            EXPECT_EQ(u8(node.getName()), "Old");
            EXPECT_EQ(node.getPairCount(), 1);
            EXPECT_EQ(node.getChildCount(), 0);
        }
    }
}

TEST(ObjectStreamHostileTest, CorruptBinaryRecords) {
    // An object starts with a 16-byte class id. All zeros means no object, so setting the last
    // byte makes it name a class that isn't registered.
    Bytes nonNullClass = cat({head(u"N", 1, 0), name(u"Obj"), le16(VT_UNKNOWN), Bytes(16, 0)});
    nonNullClass.back() = 1;
    // The codes show where reading stopped. 0xFFFFFFFE is refused for its size alone, while
    // 1000000 is accepted and fails when the stream ends. An odd length can't hold two-byte units,
    // and a length of 4 for "RS" leaves no room for the terminator. 0xFFFF and 0x8000 are negative
    // as signed counts, whereas 32767 is allowed and fails at the first missing pair.
    struct Case {
        const char* what;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"empty stream", {}, STG_E_READFAULT},
        {"half a length", {4, 0}, STG_E_READFAULT},
        {"huge name length", cat({le32(0xFFFFFFFEu), Bytes(64, 0)}), E_OUTOFMEMORY},
        {"name longer than the stream", cat({le32(1000000), Bytes(64, 'a')}), STG_E_READFAULT},
        {"odd name length", cat({le32(3), Bytes(8, 0)}), E_INVALIDARG},
        {"no terminator", cat({le32(4), utf16le(u"RS"), le16(0), le16(0)}), E_INVALIDARG},
        {"negative pair count", head(u"N", 0xFFFF, 0), E_INVALIDARG},
        {"negative child count", head(u"N", 0, 0x8000), E_INVALIDARG},
        {"counts without records", head(u"N", 32767, 32767), STG_E_READFAULT},
        {"unknown type", cat({head(u"N", 1, 0), name(u"P"), le16(99), le32(0)}), DISP_E_BADVARTYPE},
        {"array type", cat({head(u"N", 1, 0), name(u"P"), le16(VT_ARRAY | VT_I4), le32(0)}),
         DISP_E_BADVARTYPE},
        {"by-reference type", cat({head(u"N", 1, 0), name(u"P"), le16(VT_BYREF | VT_I4), le32(0)}),
         DISP_E_BADVARTYPE},
        {"variant type", cat({head(u"N", 1, 0), name(u"P"), le16(VT_VARIANT), le32(0)}), DISP_E_BADVARTYPE},
        {"object of a class", nonNullClass, REGDB_E_CLASSNOTREG},
        {"odd text length", cat({head(u"N", 1, 0), name(u"P"), le16(VT_BSTR), le32(5), Bytes(6, 0)}),
         E_INVALIDARG},
        {"huge text length", cat({head(u"N", 1, 0), name(u"P"), le16(VT_BSTR), le32(0x7FFFFFF0)}),
         E_OUTOFMEMORY},
        {"text that is no number", cat({head(u"N", 1, 0), name(u"P"), le16(VT_I8), name(u"abc")}),
         DISP_E_TYPEMISMATCH},
        {"value cut short", cat({head(u"N", 1, 0), name(u"P"), le16(VT_R8), le32(0)}), STG_E_READFAULT},
    };
    for (const auto& c : cases) {
        CQCPropertyNode node;
        EXPECT_EQ(readTree(c.bytes, false, node), c.expected) << c.what;
        // No partly read pair or child may stay in the node, whichever record was bad.
        EXPECT_EQ(node.getPairCount() + node.getChildCount(), 0) << c.what;
    }
}

TEST(ObjectStreamHostileTest, LengthsCostOnlyWhatArrives) {
    // A claimed 16 MB name over a stream of 64 bytes: read in pieces, never allocated whole.
    TestStream stream(cat({le32(kQCObjectStreamMaxTextBytes), Bytes(64, 'a')}));
    CQCPropertyNode node;
    EXPECT_EQ(node.read(&stream), STG_E_READFAULT);
    // A single read asks for at most 64 KB, so a false length costs little before the stream runs
    // out.
    EXPECT_LE(stream.largestRead, 65536u);
}

TEST(ObjectStreamHostileTest, NullClassIdReadsAsEmpty) {
    CQCPropertyNode node;
    // Sixteen zero bytes mean no object. The pair itself stays, with its name and an empty value.
    ASSERT_EQ(readTree(cat({head(u"N", 1, 0), name(u"Obj"), le16(VT_DISPATCH), Bytes(16, 0)}), false, node),
              S_OK);
    EXPECT_EQ(node.getPair(0)->getVariant().vt, VT_EMPTY);
    EXPECT_EQ(u8(node.getPair(0)->getName()), "Obj");
}

// A chain of nodes, each the only child of the one before.
Bytes chain(int levels, bool text) {
    Bytes out;
    for (int i = 0; i <= levels; ++i) {
        // Each node but the last claims one child. A child's record directly follows its parent's,
        // so appending levels + 1 records is enough: 2 levels give nodes with 1, 1 and 0 children.
        const uint16_t children = i < levels ? 1 : 0;
        Bytes record = text ? utf16le(u"L,0," + std::u16string(children ? u"1" : u"0") + u"\n")
                            : head(u"L", 0, children);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

TEST(ObjectStreamHostileTest, NestingLimit) {
    for (bool text : {false, true}) {
        CQCPropertyNode deepest;
        // The root is depth 0, so the deepest node here sits exactly at the limit, and one more
        // level must fail.
        EXPECT_EQ(readTree(chain(kQCObjectStreamMaxDepth, text), text, deepest), S_OK) << text;
        CQCPropertyNode tooDeep;
        EXPECT_EQ(readTree(chain(kQCObjectStreamMaxDepth + 1, text), text, tooDeep), E_INVALIDARG) << text;
        EXPECT_EQ(tooDeep.getChildCount(), 0);
        // Far beyond the limit, the reader has to stop at the limit and not follow the nesting
        // down, which could exhaust the stack.
        CQCPropertyNode veryDeep;
        EXPECT_EQ(readTree(chain(100000, text), text, veryDeep), E_INVALIDARG) << text;

        // The writer reports a tree no reader would take.
        writeTree(deepest, text, S_OK);
        // Walks to the deepest node and hangs one more below it, so the same tree that was just
        // written without error now exceeds the limit by one level.
        CQCPropertyNode* leaf = &deepest;
        while (leaf->getChildCount())
            leaf = leaf->getChild(0);
        leaf->addChild(new CQCPropertyNode(u"L"));
        writeTree(deepest, text, E_INVALIDARG);
    }
}

TEST(ObjectStreamHostileTest, MoreThan32767PairsDoNotSurvive) {
    CQCPropertyNode node(u"Big");
    for (int i = 0; i < 40000; ++i)
        node.addPair(new CQCPropertyValuePair(u"P", i));
    // 40000 doesn't fit a signed 16-bit count. The writer reports the overflow, and the reader
    // refuses what was written instead of returning a shortened list.
    for (bool text : {false, true}) {
        CQCPropertyNode back;
        EXPECT_EQ(readTree(writeTree(node, text, DISP_E_OVERFLOW), text, back), E_INVALIDARG) << text;
        EXPECT_EQ(back.getPairCount(), 0);
    }
}

TEST(ObjectStreamWriteTest, FailingStreamIsReported) {
    CQCAutoPtr<CQCPropertyNode> tree(sampleTree());
    for (bool text : {false, true}) {
        Mode mode(text);
        TestStream stream;
        // 40 bytes run out early in the sample tree. The error of the stream must reach the
        // caller, and nothing may be stored past the limit.
        stream.writeLimit = 40;
        EXPECT_EQ(tree->write(&stream), STG_E_MEDIUMFULL);
        EXPECT_LE(stream.bytes.size(), 40u);
        EXPECT_EQ(tree->write(nullptr), E_POINTER);
    }
    CQCPropertyNode node;
    EXPECT_EQ(node.read(nullptr), E_POINTER);
}

} // namespace
