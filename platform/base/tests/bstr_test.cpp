/*
 * Checks that length-counted strings keep null, empty and embedded-NUL contents apart, and that
 * UTF-8 and UTF-16 text convert into each other with U+FFFD standing for bad bytes.
 */
#include "platform/base/bstr.h"
#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

TEST(Bstr, NullAndEmptyAreDistinctAndLengthsAreKept) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);

    const char16_t withNul[] = {u'a', 0, u'b'};
    // The given count of 3 carries the NUL inside the text; 3 units of 2 bytes each make the byte
    // length 6.
    BSTR b = SysAllocStringLen(withNul, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], u'\0');
    ASSERT_TRUE(SysReAllocString(&b, u"xyz!"));
    EXPECT_EQ(SysStringLen(b), 4u);
    SysFreeString(b);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(TextConvert, RoundTripsAllPlanesAndReplacesBadBytes) {
    std::u16string s = u"A\u00e4\u20ac\U0001F600z";
    EXPECT_EQ(vodid::fromUtf8(vodid::toUtf8(s)), s);
    EXPECT_EQ(vodid::toUtf8(u"\u00e4"), "\xC3\xA4");
    // The literal is split because \xFFb would read as a single hex escape.
    EXPECT_EQ(vodid::fromUtf8("a\xFF"
                              "b"),
              u"a\uFFFDb");
    EXPECT_EQ(vodid::fromUtf8("a\xC3"), u"a\uFFFD");
    // Above U+10FFFF there is no UTF-16 form: each byte is replaced, never made into a wrong surrogate pair.
    EXPECT_EQ(vodid::fromUtf8("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(vodid::fromUtf8("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
}
