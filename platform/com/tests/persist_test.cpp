// The memory property bag and the class-id stream helpers.
#include <gtest/gtest.h>

#include "platform/com/persist.h"

namespace {

TEST(PersistTest, PropertyBagReadsByNameIgnoringCaseAndConverts) {
    CComPtr<IPropertyBag> bag;
    ASSERT_EQ(vodid::com::CreateMemoryPropertyBag(&bag), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 250;
    ASSERT_EQ(bag->Write(u"UpdateRate", &v), S_OK);
    v.lVal = 300; // a second write replaces the value
    // Differs from the first name only in case, so it must hit the same entry instead of adding a
    // second one.
    ASSERT_EQ(bag->Write(u"UPDATERATE", &v), S_OK);

    VARIANT r;
    VariantInit(&r);
    // The type on entry is a request: the stored VT_I4 300 comes back as the string "300", which
    // the caller then owns.
    r.vt = VT_BSTR; // the type wanted
    ASSERT_EQ(bag->Read(u"updaterate", &r, nullptr), S_OK);
    EXPECT_EQ(std::u16string(r.bstrVal), u"300");
    VariantClear(&r);
    EXPECT_EQ(bag->Read(u"Missing", &r, nullptr), E_INVALIDARG);

    std::vector<std::pair<std::u16string, VARIANT>> all;
    ASSERT_EQ(vodid::com::MemoryPropertyBagContents(bag, all), S_OK);
    // Two writes left one entry, and it keeps the spelling of the first write with the value of
    // the second.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, u"UpdateRate");
    VariantClear(&all[0].second);
}

TEST(PersistTest, ClassIdRoundTripsThroughAStream) {
    CComPtr<IStream> stm;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stm), S_OK);
    const CLSID id = {0x78D13557, 0x527F, 0x11D2, {0x88, 0xF8, 0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(WriteClassStm(stm, id), S_OK);
    LARGE_INTEGER zero{};
    // Writing left the position behind the 16 bytes of the id, so the stream is rewound before
    // reading.
    stm->Seek(zero, STREAM_SEEK_SET, nullptr);
    CLSID back{};
    ASSERT_EQ(ReadClassStm(stm, &back), S_OK);
    EXPECT_TRUE(IsEqualCLSID(back, id));
    // The first read used up all 16 bytes, and a short read is an error here, not a partial id.
    EXPECT_EQ(ReadClassStm(stm, &back), STG_E_READFAULT); // nothing left
}

} // namespace
