/*
 * Checks that GUIDs survive the way into their braced text form and back, that malformed text is
 * refused, and that new GUIDs carry the version and variant bits of random ones. The sample is
 * built once from text at compile time and once from its parts, so parser and field layout check
 * each other.
 */
#include "platform/base/guid.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace {
inline constexpr GUID kSample = vodid::makeGuid("{0123abcd-89AB-CDEF-0123-456789ABCDEF}");
DEFINE_GUID(kSampleByParts, 0x0123ABCD, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
static_assert(kSample.Data1 == 0x0123ABCD && kSample.Data4[7] == 0xEF);
} // namespace

TEST(Guid, RegistryFormRoundTrip) {
    EXPECT_EQ(kSample, kSampleByParts);
    char16_t buf[39];
    // The text has 38 characters; the count and the needed size include the null.
    ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_EQ(std::u16string(buf), u"{0123ABCD-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);

    GUID g{};
    ASSERT_EQ(CLSIDFromString(u"{0123abcd-89ab-cdef-0123-456789abcdef}", &g), S_OK);
    EXPECT_EQ(g, kSample);
    const char16_t* bad[] = {
        u"0123ABCD-89AB-CDEF-0123-456789ABCDEF",    u"{0123ABCD-89AB-CDEF-0123-456789ABCDEF",
        u"{0123ABCD-89AB-CDEF-0123-456789ABCDEG}",  u"{0123ABCD+89AB-CDEF-0123-456789ABCDEF}",
        u"{0123ABCD-89AB-CDEF-0123-456789ABCDEF}x", u""};
    for (const char16_t* b : bad) {
        // Refilled before each call, so a null GUID afterwards proves that this failure cleared
        // it.
        g = kSample;
        EXPECT_EQ(IIDFromString(b, &g), CO_E_CLASSSTRING) << vodid::guidToUtf8(g);
        EXPECT_EQ(g, GUID_NULL);
    }
    EXPECT_EQ(CLSIDFromString(nullptr, &g), S_OK);
    EXPECT_EQ(g, GUID_NULL);
}

TEST(Guid, CreatedGuidsAreVersion4AndDistinct) {
    std::unordered_set<GUID> seen;
    for (int i = 0; i < 200; ++i) {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The version is the top four bits of Data3; the variant is the top two bits of Data4[0],
        // binary 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        char16_t buf[39];
        StringFromGUID2(g, buf, 39);
        GUID back{};
        ASSERT_EQ(CLSIDFromString(buf, &back), S_OK);
        EXPECT_EQ(back, g);
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}
