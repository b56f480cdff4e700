/*
 * Checks VariantChangeType: which conversions between VARIANT types succeed, what they yield and
 * how they fail. Most rules sit in one table of cases, run by a single loop that compares results
 * through expectSame; small helpers build the currency, decimal and null values that plain C++
 * literals cannot express. Further tests cover in-place and by-reference sources, round trips
 * through text, and objects that stand for their value property. The locale test changes state of
 * the whole process and must put it back before it asserts.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/base/text_convert.h"
#include "platform/com/com_variant.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace {

// Takes the length from the BSTR prefix, so embedded zero characters are kept, and treats a null
// BSTR as empty text.
std::u16string textOf(const VARIANT& v) {
    return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"";
}

// The value is mantissa / 10^scale, so dec(25, 1) is 2.5 and dec(5, 4, true) is -0.0005. The scale
// is not checked, which lets the table build decimals beyond the DECIMAL limit of 28.
CComVariant dec(ULONGLONG mantissa, BYTE scale, bool negative = false) {
    DECIMAL d{};
    d.Lo64 = mantissa;
    d.scale = scale;
    d.sign = negative ? DECIMAL_NEG : 0;
    return CComVariant(d);
}

// Currency is an integer count of ten-thousandths: cy(25000) is 2.5 and cy(12345) is 1.2345.
CComVariant cy(LONGLONG scaled) {
    CY c;
    c.int64 = scaled;
    return CComVariant(c);
}

// Sets the type tag and no payload, which suits VT_NULL. With an owning type such as VT_BSTR,
// clearing the variant would try to free whatever the union holds.
CComVariant ofType(VARTYPE vt) {
    CComVariant v;
    v.vt = vt;
    return v;
}

// The C++ type of a literal selects the VARIANT type: 2.5 is VT_R8, 0.5f is VT_R4 and 2 is VT_I4.
// The expected value must therefore be written in the target's own type, as in SHORT(2) for VT_I2
// or BYTE(254) for VT_UI1, or expectSame reports a type mismatch.
struct Case {
    const char* name;
    CComVariant from;
    VARTYPE to;
    USHORT flags;
    HRESULT hr;
    CComVariant want; // checked when hr succeeds
};

// The fatal check on the type leaves this helper at once, so the branches below can read the same
// union member on both sides. It does not end the caller, whose loop goes on to the next case.
void expectSame(const VARIANT& got, const CComVariant& want, const char* name) {
    ASSERT_EQ(got.vt, want.vt) << name;
    if (got.vt == VT_BSTR) {
        EXPECT_EQ(vodid::toUtf8(textOf(got)), vodid::toUtf8(textOf(want))) << name;
    } else if (got.vt == VT_R8 || got.vt == VT_DATE) {
        // Compares exactly, without a tolerance. A date is a double in the same union storage, so
        // dblVal serves both types.
        EXPECT_EQ(got.dblVal, want.dblVal) << name;
    } else if (got.vt == VT_ERROR) {
        EXPECT_EQ(got.scode, want.scode) << name;
    } else if (got.vt != VT_EMPTY && got.vt != VT_NULL) {
        // Empty and null carry no payload, so equal types are enough for them. VarCmp takes
        // non-const pointers, hence the casts.
        EXPECT_EQ(VarCmp(const_cast<VARIANT*>(&got), const_cast<CComVariant*>(&want), 0, 0), VARCMP_EQ)
            << name;
    }
}

// Range checks apply to the rounded value. 2147483647.4 rounds down and fits VT_I4, while
// 2147483647.5 ties to the even 2147483648 and overflows; at the other end -2147483648.5 ties to
// the even INT32_MIN and fits. The same half-to-even rule holds for currency, decimal and text
// sources, and for a date: 45000.5 becomes 45000.
TEST(VariantChangeType, ConversionTable) {
    // NaN compares false with every bound, so a range test written as "too small or too large"
    // would let it through; the conversion has to report overflow.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dates count days from 30 December 1899, with the time of day as the fraction. The fraction
    // counts forward even for negative dates: -1.25 is one day before the base date, at a quarter
    // of a day, so 12/29/1899 6:00:00 AM. Text leaves out a midnight time, and leaves out the date
    // when the day number is 0. True is -1 as an integer, which becomes 255 in an unsigned byte.
    // Text with a malformed number is a type mismatch, whereas a well-formed number that is too
    // large is an overflow.
    const Case cases[] = {
        // floating point to integer rounds half to even
        {"2.5->I4", 2.5, VT_I4, 0, S_OK, 2},
        {"3.5->I4", 3.5, VT_I4, 0, S_OK, 4},
        {"-2.5->I4", -2.5, VT_I4, 0, S_OK, -2},
        {"-3.5->I4", -3.5, VT_I4, 0, S_OK, -4},
        {"2.5000001->I4", 2.5000001, VT_I4, 0, S_OK, 3},
        {"0.5f->I2", 0.5f, VT_I2, 0, S_OK, SHORT(0)},
        {"1.5f->I2", 1.5f, VT_I2, 0, S_OK, SHORT(2)},
        {"254.5->UI1", 254.5, VT_UI1, 0, S_OK, BYTE(254)},
        {"2147483647.4->I4", 2147483647.4, VT_I4, 0, S_OK, 2147483647},
        {"-2147483648.5->I4", -2147483648.5, VT_I4, 0, S_OK, INT32_MIN},
        {"cy 2.5->I4", cy(25000), VT_I4, 0, S_OK, 2},
        {"cy 3.5->I4", cy(35000), VT_I4, 0, S_OK, 4},
        {"dec 2.5->I4", dec(25, 1), VT_I4, 0, S_OK, 2},
        {"dec -0.5->I4", dec(5, 1, true), VT_I4, 0, S_OK, 0},
        {"text 2.5->I4", u"2.5", VT_I4, 0, S_OK, 2},
        {"text -3.5->I4", u"-3.5", VT_I4, 0, S_OK, -4},
        {"1.23456->CY", 1.23456, VT_CY, 0, S_OK, cy(12346)},
        // overflow
        {"2147483647.5->I4", 2147483647.5, VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"NaN->I4", nan, VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"256->UI1", 256, VT_UI1, 0, DISP_E_OVERFLOW, {}},
        {"-1->UI4", -1, VT_UI4, 0, DISP_E_OVERFLOW, {}},
        {"40000->I2", 40000, VT_I2, 0, DISP_E_OVERFLOW, {}},
        {"128->I1", 128, VT_I1, 0, DISP_E_OVERFLOW, {}},
        {"UI8 max->I8", ULONGLONG(UINT64_MAX), VT_I8, 0, DISP_E_OVERFLOW, {}},
        {"1e300->R4", 1e300, VT_R4, 0, DISP_E_OVERFLOW, {}},
        {"1e20->CY", 1e20, VT_CY, 0, DISP_E_OVERFLOW, {}},
        {"1e30->DECIMAL", 1e30, VT_DECIMAL, 0, DISP_E_OVERFLOW, {}},
        {"text 99999999999->I4", u"99999999999", VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"text 1e400->R8", u"1e400", VT_R8, 0, DISP_E_OVERFLOW, {}},
        {"1e7->DATE", 1e7, VT_DATE, 0, DISP_E_OVERFLOW, {}},
        // bool is -1/0
        {"true->I4", true, VT_I4, 0, S_OK, -1},
        {"true->R8", true, VT_R8, 0, S_OK, -1.0},
        {"true->UI1", true, VT_UI1, 0, S_OK, BYTE(255)},
        {"true->BSTR", true, VT_BSTR, 0, S_OK, u"-1"},
        {"false->BSTR", false, VT_BSTR, 0, S_OK, u"0"},
        {"true->BSTR alpha", true, VT_BSTR, VARIANT_ALPHABOOL, S_OK, u"True"},
        {"false->BSTR alpha", false, VT_BSTR, VARIANT_ALPHABOOL, S_OK, u"False"},
        {"true->BSTR local", true, VT_BSTR, VARIANT_LOCALBOOL, S_OK, u"True"},
        {"5->BOOL", 5, VT_BOOL, 0, S_OK, true},
        {"0->BOOL", 0, VT_BOOL, 0, S_OK, false},
        {"0.1->BOOL", 0.1, VT_BOOL, 0, S_OK, true},
        {"text True->BOOL", u"True", VT_BOOL, 0, S_OK, true},
        {"text false->BOOL", u" false ", VT_BOOL, 0, S_OK, false},
        {"text #TRUE#->BOOL", u"#TRUE#", VT_BOOL, 0, S_OK, true},
        {"text -1->BOOL", u"-1", VT_BOOL, 0, S_OK, true},
        {"text 0->BOOL", u"0", VT_BOOL, 0, S_OK, false},
        {"text 2->BOOL", u"2", VT_BOOL, 0, S_OK, true},
        {"text yes->BOOL", u"yes", VT_BOOL, 0, DISP_E_TYPEMISMATCH, {}},
        // text to number
        {"text ' 12 '->I4", u" 12 ", VT_I4, 0, S_OK, 12},
        {"text +7->I4", u"+7", VT_I4, 0, S_OK, 7},
        {"text 1e3->I4", u"1e3", VT_I4, 0, S_OK, 1000},
        {"text 1.5E-3->R8", u"1.5E-3", VT_R8, 0, S_OK, 0.0015},
        {"text .5->R8", u".5", VT_R8, 0, S_OK, 0.5},
        {"text UI8 max", u"18446744073709551615", VT_UI8, 0, S_OK, ULONGLONG(UINT64_MAX)},
        {"text I8 min", u"-9223372036854775808", VT_I8, 0, S_OK, LONGLONG(INT64_MIN)},
        {"text 12abc->I4", u"12abc", VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"text empty->I4", u"", VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"text 1,5->R8", u"1,5", VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        {"text 1e->R8", u"1e", VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        {"text .->R8", u".", VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        // numbers to text
        {"2.5->BSTR", 2.5, VT_BSTR, 0, S_OK, u"2.5"},
        {"0.1+0.2->BSTR", 0.1 + 0.2, VT_BSTR, 0, S_OK, u"0.30000000000000004"},
        {"1e20->BSTR", 1e20, VT_BSTR, 0, S_OK, u"1E+20"},
        {"-1.5e-7->BSTR", -1.5e-7, VT_BSTR, 0, S_OK, u"-1.5E-07"},
        {"0.1f->BSTR", 0.1f, VT_BSTR, 0, S_OK, u"0.1"},
        {"I8 min->BSTR", LONGLONG(INT64_MIN), VT_BSTR, 0, S_OK, u"-9223372036854775808"},
        {"UI8 max->BSTR", ULONGLONG(UINT64_MAX), VT_BSTR, 0, S_OK, u"18446744073709551615"},
        {"cy->BSTR", cy(12345), VT_BSTR, 0, S_OK, u"1.2345"},
        {"cy whole->BSTR", cy(-50000), VT_BSTR, 0, S_OK, u"-5"},
        {"dec->BSTR", dec(150, 2), VT_BSTR, 0, S_OK, u"1.5"},
        {"dec small->BSTR", dec(5, 4, true), VT_BSTR, 0, S_OK, u"-0.0005"},
        {"0.1->DECIMAL", 0.1, VT_DECIMAL, 0, S_OK, dec(1, 1)},
        {"dec scale 200->BSTR", dec(1, 200), VT_BSTR, 0, E_INVALIDARG, {}},
        {"dec scale 29->R8", dec(1, 29), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        {"dec 0.1->R8", dec(1, 1), VT_R8, 0, S_OK, 0.1},
        // empty and null
        {"empty->I4", CComVariant(), VT_I4, 0, S_OK, 0},
        {"empty->BSTR", CComVariant(), VT_BSTR, 0, S_OK, u""},
        {"empty->BOOL", CComVariant(), VT_BOOL, 0, S_OK, false},
        {"empty->NULL", CComVariant(), VT_NULL, 0, S_OK, ofType(VT_NULL)},
        {"null->I4", ofType(VT_NULL), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"null->BSTR", ofType(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
        {"null->EMPTY", ofType(VT_NULL), VT_EMPTY, 0, S_OK, {}},
        {"I4->NULL", 3, VT_NULL, 0, DISP_E_TYPEMISMATCH, {}},
        // error codes travel only between VT_ERROR and integers
        {"error->I4", CComVariant(5, VT_ERROR), VT_I4, 0, S_OK, 5},
        {"I4->error", 7, VT_ERROR, 0, S_OK, CComVariant(7, VT_ERROR)},
        {"error->BSTR", CComVariant(5, VT_ERROR), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
        {"error->R8", CComVariant(5, VT_ERROR), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        // dates
        {"date->BSTR", CComVariant(45000.5, VT_DATE), VT_BSTR, 0, S_OK, u"3/15/2023 12:00:00 PM"},
        {"date 0->BSTR", CComVariant(0.0, VT_DATE), VT_BSTR, 0, S_OK, u"12:00:00 AM"},
        {"date 1->BSTR", CComVariant(1.0, VT_DATE), VT_BSTR, 0, S_OK, u"12/31/1899"},
        {"date 0.75->BSTR", CComVariant(0.75, VT_DATE), VT_BSTR, 0, S_OK, u"6:00:00 PM"},
        {"date -1.25->BSTR", CComVariant(-1.25, VT_DATE), VT_BSTR, 0, S_OK, u"12/29/1899 6:00:00 AM"},
        {"text iso->DATE", u"2023-03-15 12:00", VT_DATE, 0, S_OK, CComVariant(45000.5, VT_DATE)},
        {"text us->DATE", u"3/15/2023 12:00:00 PM", VT_DATE, 0, S_OK, CComVariant(45000.5, VT_DATE)},
        {"text 2-digit year", u"1/1/24", VT_DATE, 0, S_OK, CComVariant(45292.0, VT_DATE)},
        {"text time->DATE", u"6:00 PM", VT_DATE, 0, S_OK, CComVariant(0.75, VT_DATE)},
        {"text bad day->DATE", u"2/30/2023", VT_DATE, 0, DISP_E_TYPEMISMATCH, {}},
        {"text 13:00 PM->DATE", u"13:00 PM", VT_DATE, 0, DISP_E_TYPEMISMATCH, {}},
        {"date->R8", CComVariant(45000.5, VT_DATE), VT_R8, 0, S_OK, 45000.5},
        {"date->I4", CComVariant(45000.5, VT_DATE), VT_I4, 0, S_OK, 45000},
    };
    for (const Case& c : cases) {
        // A fresh target for each case starts as VT_EMPTY, which is what lets the failure branch
        // below detect a write.
        CComVariant got;
        HRESULT hr = VariantChangeType(&got, &c.from, c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        // Values are compared when both the actual and the expected code succeed; a disagreement
        // between the codes has already been reported with the case name.
        if (SUCCEEDED(hr) && SUCCEEDED(c.hr)) expectSame(got, c.want, c.name);
        if (FAILED(hr)) {
            EXPECT_EQ(got.vt, VT_EMPTY) << c.name << ": a failed conversion leaves the target alone";
        }
    }
}

TEST(VariantChangeType, InPlaceAndByReference) {
    CComVariant v(u"42");
    // Source and target are the same variant, so the number must be parsed before the old string
    // is released.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 42);

    CComVariant bad(u"x");
    EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad.vt, VT_BSTR) << "a failed in-place conversion keeps the value";

    double d = 3.5;
    // A plain VARIANT is used because it merely borrows the address of d and owns nothing to
    // clear.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_R8 | VT_BYREF;
    ref.pdblVal = &d;
    CComVariant out;
    // The conversion follows the pointer to 3.5 and then rounds the tie to the even 4.
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I2), S_OK);
    EXPECT_EQ(out.iVal, 4);

    CComVariant any(1);
    // VT_VARIANT is valid in combination with VT_BYREF, not as the type of a value.
    EXPECT_EQ(VariantChangeType(&any, &any, 0, VT_VARIANT), DISP_E_BADVARTYPE);
    // VARENUM leaves 15 unassigned, between VT_DECIMAL at 14 and VT_I1 at 16.
    EXPECT_EQ(VariantChangeType(&any, &any, 0, 15), DISP_E_BADVARTYPE);
}

TEST(VariantChangeType, NumbersRoundTripThroughText) {
    // Includes the smallest subnormal double, 5e-324, and the largest finite one. 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so the literal is already rounded to
    // 9007199254740992 and it is that value which must survive.
    const double doubles[] = {0.1,
                              1.0 / 3,
                              2.0 / 3,
                              1e-300,
                              5e-324,
                              1.7976931348623157e308,
                              -123456.789,
                              9007199254740993.0,
                              0.30000000000000004,
                              1e15,
                              1e16,
                              123456789012345678.0};
    for (double d : doubles) {
        CComVariant v(d), text, back;
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK) << vodid::toUtf8(textOf(text));
        // Equality is exact, so the text must carry enough digits to identify the double, up to 17
        // of them.
        EXPECT_EQ(back.dblVal, d) << vodid::toUtf8(textOf(text));
        // The longest form with 17 digits takes 24 characters: a sign, the digits, a point and a
        // five-character exponent such as E+308.
        EXPECT_LE(SysStringLen(text.bstrVal), 24u);
    }
    // Covers the same edges for float: 1e-45f is the smallest subnormal, and 16777217 is 2^24 + 1,
    // which rounds to 16777216.
    const float floats[] = {0.1f, 1.0f / 3, 3.4028235e38f, 1e-45f, 16777217.0f, -2.5f};
    for (float f : floats) {
        CComVariant v(f), text, back;
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        // Reads back as VT_R4 because the text is short enough to identify a float, not a double:
        // 0.1f is written as 0.1, and the double 0.1 is a different value.
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R4), S_OK) << vodid::toUtf8(textOf(text));
        EXPECT_EQ(back.fltVal, f) << vodid::toUtf8(textOf(text));
    }
    // Infinity must have a text form that is read back. NaN could not be tested this way, since it
    // is unequal even to itself.
    const double special[] = {std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double d : special) {
        CComVariant v(d), text, back;
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
        EXPECT_EQ(back.dblVal, d);
    }
}

TEST(VariantChangeType, DatesRoundTripThroughText) {
    // The range ends are here too: -657434 is 1 January 100, and 2958465.99998843 is the last
    // second of the year 9999. The final value is 13 seconds past midnight on 1 January 2000.
    for (double d : {45000.5, 0.0, 1.0, -1.25, 2958465.99998843, -657434.0, 36526.0 + 13.0 / 86400}) {
        CComVariant v(d, VT_DATE), text, back;
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << vodid::toUtf8(textOf(text));
        // The text holds whole seconds, so the result may differ by up to half a second, which is
        // 0.5 / 86400 of a day.
        EXPECT_NEAR(back.date, d, 0.5 / 86400) << vodid::toUtf8(textOf(text));
    }
}

TEST(VariantChangeType, TextUsesPointInAnyProcessLocale) {
    const char* found = nullptr;
    // Systems spell and install locales differently, so several names are tried. A failed
    // setlocale returns null and leaves the current locale as it was, so nothing needs restoring
    // when the test is skipped.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    // Confirms that the C library really prints a decimal comma now; otherwise the conversions
    // below would pass without proving anything.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    const bool comma = std::string(probe) == "2,5";

    CComVariant number(1234.5), text;
    // The three conversions run while the comma locale is active, and their outcomes are kept for
    // checking after it is gone.
    HRESULT toText = VariantChangeType(&text, &number, 0, VT_BSTR);
    CComVariant source(u"1234.5"), back, commaText(u"1234,5"), rejected;
    HRESULT fromText = VariantChangeType(&back, &source, 0, VT_R8);
    // A comma must be refused even where the process locale uses it as the decimal sign.
    HRESULT fromComma = VariantChangeType(&rejected, &commaText, 0, VT_R8);
    // The locale belongs to the whole process. It is reset before the first ASSERT, because a
    // fatal failure returns early and would leave the comma locale to later tests.
    std::setlocale(LC_ALL, "C");

    EXPECT_TRUE(comma) << found << " does not use a decimal comma";
    ASSERT_EQ(toText, S_OK);
    EXPECT_EQ(textOf(text), u"1234.5");
    ASSERT_EQ(fromText, S_OK);
    EXPECT_EQ(back.dblVal, 1234.5);
    EXPECT_EQ(fromComma, DISP_E_TYPEMISMATCH);
}

// An object whose value property (DISPID_VALUE) is a fixed variant.
class ValueObject : public IDispatch {
public:
    explicit ValueObject(VARIANT value) : value_(value) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Both interfaces share one base pointer, so a query for either returns the same address.
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is saved first because refs_ no longer exists once the object has deleted
        // itself.
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names are not resolved here, so a conversion has to ask for DISPID_VALUE directly.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        // Accepts a get without arguments. Testing the flag as a bit also admits callers that
        // combine it with DISPATCH_METHOD.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs)
            return DISP_E_MEMBERNOTFOUND;
        // Counts accepted requests alone, so a test can tell whether a conversion asked for the
        // value.
        ++calls;
        return VariantCopy(result, &value_);
    }
    int calls = 0;

private:
    // Being private, it rules out stack objects and outside deletes; Release is the way to end the
    // object's life.
    ~ValueObject() = default;
    CComVariant value_;
    // The creator starts out owning one reference and must release it.
    ULONG refs_ = 1;
};

TEST(VariantChangeType, ObjectsGiveTheirValueProperty) {
    CComVariant inner(2.5);
    auto* obj = new ValueObject(inner);
    CComVariant v(static_cast<IDispatch*>(obj));
    // Gives up the creator's reference. From here the variant v keeps the object alive, and obj is
    // a borrowed pointer that stays valid as long as v does.
    obj->Release();

    CComVariant out;
    // The object yields 2.5, which is then converted like any other double and ties to 2.
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 2);
    EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // Still one call: with VARIANT_NOVALUEPROP the conversion fails without asking the object.
    EXPECT_EQ(obj->calls, 1);

    CComVariant unk;
    // Converting to VT_UNKNOWN asks for another interface of the object itself, so its value
    // property plays no part.
    ASSERT_EQ(VariantChangeType(&unk, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unk.punkVal, static_cast<IUnknown*>(obj));
    // An IUnknown source has no Invoke, so the conversion must first query it for IDispatch before
    // it can read the value.
    ASSERT_EQ(VariantChangeType(&out, &unk, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(out), u"2.5");

    CComVariant none(static_cast<IDispatch*>(nullptr));
    // A null object has no value to ask for, so it is a type mismatch rather than zero.
    EXPECT_EQ(VariantChangeType(&out, &none, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

} // namespace
