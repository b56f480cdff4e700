// IEnumVARIANT: Next / Skip / Reset / Clone at the edges.
#include <gtest/gtest.h>

#include "platform/com/enum_variant.h"

namespace {

// Yields 10, 20 and 30 as VT_I4. These own no memory, so neither the callers nor the vector have
// to clear them.
std::vector<VARIANT> three() {
    std::vector<VARIANT> v(3);
    for (int i = 0; i < 3; ++i) {
        VariantInit(&v[i]);
        v[i].vt = VT_I4;
        v[i].lVal = 10 * (i + 1);
    }
    return v;
}

TEST(EnumVariantTest, NextFetchesAndReportsTheEnd) {
    CComPtr<IEnumVARIANT> en;
    ASSERT_EQ(vodid::com::CreateVariantEnumerator(three(), &en), S_OK);
    VARIANT out[5];
    // Starts at a value that no call here can return, so the later 2 and 0 must have been written
    // by Next.
    ULONG fetched = 99;
    // The refused call must leave the position alone; the next fetch still returns 10.
    EXPECT_EQ(en->Next(2, out, nullptr), E_INVALIDARG); // more than one needs pCeltFetched
    EXPECT_EQ(en->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].lVal, 10);
    // Five are wanted and two are left: 20 and 30 are delivered, S_FALSE marks the shortfall, and
    // the unused slots become VT_EMPTY.
    EXPECT_EQ(en->Next(5, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].lVal, 20);
    EXPECT_EQ(out[1].lVal, 30);
    EXPECT_EQ(out[2].vt, VT_EMPTY);
    EXPECT_EQ(en->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // An empty list is valid input and gives an enumerator that is at its end from the start.
    CComPtr<IEnumVARIANT> empty;
    ASSERT_EQ(vodid::com::CreateVariantEnumerator({}, &empty), S_OK);
    EXPECT_EQ(empty->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(out[0].vt, VT_EMPTY);
}

TEST(EnumVariantTest, SkipResetAndClone) {
    CComPtr<IEnumVARIANT> en;
    ASSERT_EQ(vodid::com::CreateVariantEnumerator(three(), &en), S_OK);
    VARIANT out[2];
    ULONG fetched = 0;
    // Skipping nothing succeeds even though the position stays put; the following Skip(1) passes
    // over 10.
    EXPECT_EQ(en->Skip(0), S_OK);
    EXPECT_EQ(en->Skip(1), S_OK);
    EXPECT_EQ(en->Next(2, out, &fetched), S_OK);
    EXPECT_EQ(out[0].lVal, 20);
    EXPECT_EQ(out[1].lVal, 30);
    EXPECT_EQ(en->Reset(), S_OK);
    // Skipping past the three items reports S_FALSE and stops at the end, so the next fetch finds
    // nothing.
    EXPECT_EQ(en->Skip(5), S_FALSE);
    EXPECT_EQ(en->Next(1, out, &fetched), S_FALSE);

    // Moves the original to its second item, so that a clone starting over from 10 would be
    // noticed.
    en->Reset();
    en->Next(1, out, nullptr);
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(en->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].lVal, 20); // continues from the original's position
    ASSERT_EQ(clone->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].lVal, 30);
    ASSERT_EQ(en->Next(1, out, nullptr), S_OK); // the original moved on its own
    EXPECT_EQ(out[0].lVal, 20);
}

// A string shows the difference between a copied VARIANT and a copied pointer: the source is
// cleared before the fetch, and the fetched text must still be readable and is freed separately.
TEST(EnumVariantTest, EachFetchedVariantHoldsItsOwnCopy) {
    std::vector<VARIANT> items(1);
    VariantInit(&items[0]);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(u"text");
    CComPtr<IEnumVARIANT> en;
    ASSERT_EQ(vodid::com::CreateVariantEnumerator(items, &en), S_OK);
    VariantClear(&items[0]); // the snapshot does not depend on the caller's items
    VARIANT out;
    ASSERT_EQ(en->Next(1, &out, nullptr), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(out.bstrVal), u"text");
    VariantClear(&out);
}

} // namespace
