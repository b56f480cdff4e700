/*
 * Checks that copying, clearing, dereferencing and comparing variants follow the COM ownership
 * rules, with BSTRs, interface pointers, arrays and the CComBSTR and CComVariant wrappers as
 * subjects. Ownership is observed from outside: pointers must differ after a deep copy, a counting
 * object shows references taken and dropped, and values that a test takes over are freed by hand.
 * Comparison is driven by a table of operand pairs with the wanted result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/com/com_bstr.h"
#include "platform/com/com_variant.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

// Counts references and destruction; answers only IUnknown.
class Tracked : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the tests keep the object on the stack and read refs after
    // releases.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(Variant, CopyIsDeepAndClearFreesEverything) {
    Tracked obj;
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    // BSTR with an odd byte length and an embedded zero: copied byte for byte.
    a.vt = VT_BSTR;
    // The explicit length is needed because a string scan would stop at the zero after one byte.
    // Five bytes also do not fill whole 16-bit units, so a copy by characters would lose the last
    // one.
    a.bstrVal = SysAllocStringByteLen("a\0bc\x01", 5);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(SysStringByteLen(b.bstrVal), 5u);
    EXPECT_EQ(std::memcmp(b.bstrVal, a.bstrVal, 5), 0);

    // Copying over a BSTR frees it (ASan reports a leak otherwise); interfaces are AddRef'd.
    VARIANT unk;
    VariantInit(&unk);
    unk.vt = VT_UNKNOWN;
    unk.punkVal = &obj;
    // The count goes from 1 to 2 as b takes its own reference, and clearing b brings it back to 1.
    // unk is not cleared, since it was pointed at obj without an AddRef.
    ASSERT_EQ(VariantCopy(&b, &unk), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    EXPECT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(b.vt, VT_EMPTY);

    // A null BSTR stays null, apart from the empty one.
    VariantClear(&a);
    a.vt = VT_BSTR;
    a.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(b.bstrVal, nullptr);
    VariantClear(&b);

    // An unsupported type code must be refused by both calls rather than treated as a plain value
    // with nothing to free.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 15;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(Variant, ArraysAreCopiedAndDestroyed) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_NE(sa, nullptr);
    for (LONG i = 0; i < 3; ++i) {
        // SafeArrayPutElement stores its own copy of the string, so text frees its buffer at the
        // end of each pass.
        CComBSTR text(u"item");
        ASSERT_EQ(SafeArrayPutElement(sa, &i, text.m_str), S_OK);
    }
    CComVariant v;
    v.vt = VT_ARRAY | VT_BSTR;
    // From here v owns the array and its destructor destroys it, so sa must not be destroyed
    // separately.
    v.parray = sa;
    CComVariant copy(v);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(copy.parray, sa);
    LONG index = 2;
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"item");
    // SafeArrayGetElement hands out a copy, which the caller has to free.
    SysFreeString(got);

    // A locked array is not destroyed under its user.
    SafeArrayLock(v.parray);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    // The unlock lets the destructor of v destroy the array.
    SafeArrayUnlock(v.parray);
}

TEST(Variant, CopyIndFollowsReferences) {
    BSTR text = SysAllocString(u"hello");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR | VT_BYREF;
    // ref borrows text and is not cleared; the test frees the string itself at the end.
    ref.pbstrVal = &text;
    CComVariant out;
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text);
    EXPECT_EQ(std::u16string(out.bstrVal), u"hello");

    CComVariant inner(2.5);
    VARIANT vref;
    VariantInit(&vref);
    vref.vt = VT_VARIANT | VT_BYREF;
    vref.pvarVal = &inner;
    // out still holds the string from the previous step, so this call also has to release an old
    // value before writing 2.5.
    ASSERT_EQ(VariantCopyInd(&out, &vref), S_OK);
    EXPECT_EQ(out.vt, VT_R8);
    EXPECT_EQ(out.dblVal, 2.5);

    DECIMAL d{};
    // 15 with scale 1 means 15 / 10 = 1.5.
    d.Lo64 = 15;
    d.scale = 1;
    VARIANT dref;
    VariantInit(&dref);
    dref.vt = VT_DECIMAL | VT_BYREF;
    dref.pdecVal = &d;
    ASSERT_EQ(VariantCopyInd(&out, &dref), S_OK);
    EXPECT_EQ(out.vt, VT_DECIMAL);
    EXPECT_EQ(out.decVal.Lo64, 15u);
    EXPECT_EQ(out.decVal.scale, 1);

    // A plain copy of a reference stays a reference and owns nothing.
    CComVariant shallow;
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.pbstrVal, &text);
    // Clearing must leave text alone, or the SysFreeString below would free it a second time.
    shallow.Clear();
    SysFreeString(text);
}

TEST(Variant, VarCmpTable) {
    CY cy15;
    // CY counts ten-thousandths, so 15000 is 1.5, the same value as the decimal below.
    cy15.int64 = 15000;
    DECIMAL d15{};
    d15.Lo64 = 15;
    d15.scale = 1;
    // Declared before rows so that it outlives the variant in the table that holds a reference to
    // it.
    Tracked obj;
    CComVariant nullValue;
    nullValue.vt = VT_NULL;
    // Some rows guard against a lossy common type: the literal 9223372036854775807.0 rounds up to
    // 2^63, one more than LLONG_MAX, and ULLONG_MAX cast to a signed 64-bit value would equal -1.
    // true is less than 0 because VARIANT_TRUE is -1. An empty variant compares as 0 or as an
    // empty string, depending on the other side.
    struct Row {
        CComVariant left, right;
        ULONG flags;
        HRESULT want;
    } rows[] = {
        {1, 2.0, 0, VARCMP_LT},
        {2, 2.0, 0, VARCMP_EQ},
        {2.5f, 2, 0, VARCMP_GT},
        {u"abc", u"ABC", 0, VARCMP_GT},
        {u"abc", u"ABC", NORM_IGNORECASE, VARCMP_EQ},
        {u"\u00e4x", u"\u00c4X", NORM_IGNORECASE, VARCMP_EQ},
        {u"a", u"ab", 0, VARCMP_LT},
        {u"b", u"ab", 0, VARCMP_GT},
        {nullValue, 1, 0, VARCMP_NULL},
        {u"x", nullValue, 0, VARCMP_NULL},
        {CComVariant(), 0, 0, VARCMP_EQ},
        {CComVariant(), u"", 0, VARCMP_EQ},
        {CComVariant(), u"a", 0, VARCMP_LT},
        {u"10", 9, 0, VARCMP_GT},
        {u"x", 5, 0, VARCMP_GT},
        {5, u"x", 0, VARCMP_LT},
        {LONGLONG(LLONG_MAX), 9223372036854775807.0, 0, VARCMP_LT},
        {ULONGLONG(ULLONG_MAX), LONGLONG(-1), 0, VARCMP_GT},
        {true, 0, 0, VARCMP_LT},
        {CComVariant(d15), 1.5, 0, VARCMP_EQ},
        {CComVariant(cy15), 1.5, 0, VARCMP_EQ},
        {CComVariant(cy15), CComVariant(d15), 0, VARCMP_EQ},
        {CComVariant(static_cast<IUnknown*>(&obj)), 1, 0, DISP_E_TYPEMISMATCH},
    };
    int row = 0;
    for (auto& r : rows) {
        EXPECT_EQ(VarCmp(&r.left, &r.right, 0, r.flags), r.want) << "row " << row;
        ++row;
    }
}

TEST(Variant, OwningWrappers) {
    CComBSTR empty(u"");
    CComBSTR none;
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(empty == nullptr);
    EXPECT_TRUE(empty == none) << "texts compare equal";
    CComBSTR s(u"ab");
    s += u"cd";
    s.Append(CComBSTR(u"e"));
    EXPECT_EQ(s.str(), u"abcde");
    CComBSTR copy = s;
    EXPECT_NE(copy.m_str, s.m_str);
    // Detach passes the buffer to the caller and leaves copy null, so raw has to be freed by hand.
    BSTR raw = copy.Detach();
    EXPECT_TRUE(!copy);
    SysFreeString(raw);

    CComVariant a(u"text");
    CComVariant b = a;
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_TRUE(a == b);
    CComVariant c = std::move(a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    c = 3.5;
    EXPECT_EQ(c.vt, VT_R8);
    // 3.5 is rounded to 4, not cut to 3.
    EXPECT_EQ(c.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(c.lVal, 4);
    VARIANT out;
    VariantInit(&out);
    // out owns the string from here and must be cleared by the test.
    EXPECT_EQ(b.Detach(&out), S_OK);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(out.bstrVal), u"text");
    VariantClear(&out);
}

} // namespace
