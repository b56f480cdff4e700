#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Sequence {
    const char* bytes;
    char32_t codePoint; // 0 with ok false
    bool ok;
};

// The edges of each length, and the forms that look like UTF-8 but are not: overlong (a shorter
// form exists), encoded surrogates, and values past U+10FFFF.
const Sequence kSequences[] = {
    {"\x7F", 0x7F, true},
    {"\xC2\x80", 0x80, true},
    {"\xDF\xBF", 0x7FF, true},
    {"\xE0\xA0\x80", 0x800, true},
    {"\xED\x9F\xBF", 0xD7FF, true},
    {"\xEE\x80\x80", 0xE000, true},
    {"\xEF\xBF\xBF", 0xFFFF, true},
    {"\xF0\x90\x80\x80", 0x10000, true},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, true},
    {"\xC0\x80", 0, false}, // NUL
    {"\xC1\x9C", 0, false}, // backslash
    {"\xC1\xBF", 0, false},
    {"\xE0\x80\x80", 0, false},
    {"\xE0\x81\x9C", 0, false},
    {"\xE0\x9F\xBF", 0, false},
    {"\xF0\x80\x80\x80", 0, false},
    {"\xF0\x8F\xBF\xBF", 0, false},
    {"\xED\xA0\x80", 0, false},     // U+D800
    {"\xED\xBF\xBF", 0, false},     // U+DFFF
    {"\xF4\x90\x80\x80", 0, false}, // U+110000
    {"\xC2", 0, false},             // cut short
    {"\x80", 0, false},             // a continuation byte alone
};

TEST(TextConvert, DecodesOnlyTheShortestFormOfACodePoint) {
    for (const Sequence& s : kSequences) {
        const std::string text = std::string("a") + s.bytes;
        size_t pos = 1;
        char32_t c = 0xFFFFFFFF;
        EXPECT_EQ(vodid::decodeUtf8(text, pos, c), s.ok) << text;
        if (s.ok) {
            EXPECT_EQ(c, s.codePoint) << text;
            EXPECT_EQ(pos, text.size()) << text;
        } else {
            EXPECT_EQ(pos, 1u) << text;
        }
    }
}

// A refused sequence becomes replacement characters, never the character its bits would spell.
TEST(TextConvert, OverlongFormsDoNotSpellNulOrBackslash) {
    EXPECT_EQ(vodid::fromUtf8("a\xC0\x80z"), u"a\uFFFD\uFFFDz");
    EXPECT_EQ(vodid::fromUtf8("\xC1\x9C"), u"\uFFFD\uFFFD");
    EXPECT_EQ(vodid::fromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(vodid::fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
}

} // namespace
