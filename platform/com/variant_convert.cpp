// VariantChangeType and the single-value conversions built on it.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/com/variant_text.h"
#include "platform/com/variant_types.h"

namespace {

using vodid::ParsedNumber;

// A numeric value on its way from one type to another, kept exactly where the source is exact.
struct Number {
    // Says which fields hold the value: integer for Integer, real for Real, and mantissa, scale
    // and negative for Decimal. The others only keep their defaults and carry no meaning.
    enum class Kind { Integer, Real, Decimal } kind = Kind::Integer;
    __int128 integer = 0;
    double real = 0;
    unsigned __int128 mantissa = 0; // Decimal: |value| * 10^scale
    int scale = 0;
    bool negative = false;
    bool fromBool = false; // VT_BOOL: true goes to unsigned types as all bits set
};

// A DECIMAL stores its mantissa in 96 bits, 64 in Lo64 and 32 in Hi32, so a mantissa has to stay
// below 2^96.
constexpr unsigned __int128 kDecimalLimit = static_cast<unsigned __int128>(1) << 96;

// Fits 128 bits up to n = 38, which covers the largest DECIMAL scale of 28. For n of zero or less
// the result is 1.
unsigned __int128 pow10u(int n) {
    unsigned __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

Number fromDecimal(const DECIMAL& d) {
    Number n;
    n.kind = Number::Kind::Decimal;
    n.mantissa = (static_cast<unsigned __int128>(d.Hi32) << 64) | d.Lo64;
    n.scale = d.scale;
    n.negative = (d.sign & DECIMAL_NEG) != 0;
    return n;
}

Number fromInteger(__int128 v) {
    Number n;
    n.integer = v;
    return n;
}

Number fromReal(double v) {
    Number n;
    n.kind = Number::Kind::Real;
    n.real = v;
    return n;
}

// Integer and Decimal results keep their exact form; only Kind::Real leaves the switch and is
// taken from the double.
Number fromParsed(const ParsedNumber& p) {
    switch (p.kind) {
    case ParsedNumber::Kind::Integer:
        return fromInteger(p.integer);
    case ParsedNumber::Kind::Decimal:
        return fromDecimal(p.decimal);
    case ParsedNumber::Kind::Real:
        break;
    }
    return fromReal(p.real);
}

// Divides by 10^digits, rounding half to even.
unsigned __int128 divideRounded(unsigned __int128 v, int digits) {
    if (digits <= 0) return v;
    unsigned __int128 div = pow10u(digits);
    unsigned __int128 q = v / div, r = v % div, half = div / 2;
    // With one digit dropped, 25 gives quotient 2 and remainder 5, exactly half, and stays at the
    // even 2. 35 goes up to 4, and 26 goes to 3 because its remainder is above half.
    if (r > half || (r == half && (q & 1))) ++q;
    return q;
}

// Round half to even in the current (default, to-nearest) rounding mode.
double roundHalfEven(double v) {
    return std::nearbyint(v);
}

// The value as an integer in [lo, hi], rounding half to even.
HRESULT toInteger(const Number& n, __int128 lo, __int128 hi, __int128* out) {
    __int128 v = 0;
    switch (n.kind) {
    case Number::Kind::Integer:
        v = n.integer;
        break;
    case Number::Kind::Real: {
        // NaN makes both range comparisons below false, so it has to be refused here. Infinities
        // are caught by the range check itself.
        if (std::isnan(n.real)) return DISP_E_OVERFLOW;
        long double r = roundHalfEven(n.real);
        // Checked before the cast, because converting an out-of-range floating value to an integer
        // is undefined. It tests the rounded value: for VT_UI1, 255.4 fits as 255 but 255.5
        // becomes 256 and overflows.
        if (r < static_cast<long double>(lo) || r > static_cast<long double>(hi)) return DISP_E_OVERFLOW;
        v = static_cast<__int128>(r);
        break;
    }
    case Number::Kind::Decimal: {
        unsigned __int128 q = divideRounded(n.mantissa, n.scale);
        v = n.negative ? -static_cast<__int128>(q) : static_cast<__int128>(q);
        break;
    }
    }
    // lo == 0 marks an unsigned target. True going to VT_UI1 arrives as -1 and leaves as 255,
    // whereas a VT_I4 of -1 has no fromBool and overflows on the next line.
    if (n.fromBool && v == -1 && lo == 0) v = hi; // true is all bits set
    // Matters for Real as well: where long double cannot represent hi exactly, as with UINT64_MAX
    // in a 53-bit format, the earlier check compares against 2^64 and lets that value through.
    if (v < lo || v > hi) return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

std::u16string decimalText(const Number& n) {
    DECIMAL d{};
    d.scale = static_cast<BYTE>(n.scale);
    d.sign = n.negative ? DECIMAL_NEG : 0;
    d.Lo64 = static_cast<ULONGLONG>(n.mantissa);
    d.Hi32 = static_cast<ULONG>(n.mantissa >> 64);
    return vodid::formatDecimalText(d);
}

HRESULT toDouble(const Number& n, double* out) {
    switch (n.kind) {
    case Number::Kind::Integer:
        *out = static_cast<double>(n.integer);
        return S_OK;
    case Number::Kind::Real:
        *out = n.real;
        return S_OK;
    case Number::Kind::Decimal: {
        // Going through text leaves the rounding to the number parser. Dividing the mantissa by a
        // power of ten could round twice, once when the mantissa becomes a double and again in the
        // division.
        auto parsed = vodid::parseNumberText(decimalText(n));
        *out = parsed ? parsed->real : 0.0;
        return S_OK;
    }
    }
    return E_UNEXPECTED;
}

// Each kind is first brought to mantissa, scale and sign in d, so the 96-bit limit and the sign of
// zero are handled once at the end. out is written only on success.
HRESULT toDecimal(const Number& n, DECIMAL* out) {
    Number d;
    switch (n.kind) {
    case Number::Kind::Integer: {
        bool neg = n.integer < 0;
        unsigned __int128 m =
            neg ? static_cast<unsigned __int128>(-n.integer) : static_cast<unsigned __int128>(n.integer);
        d.mantissa = m;
        d.negative = neg;
        d.scale = 0;
        break;
    }
    case Number::Kind::Real: {
        if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
        // Through the shortest text form: 0.1 becomes exactly 0.1.
        auto parsed = vodid::parseNumberText(vodid::formatDoubleText(n.real));
        if (!parsed) return DISP_E_OVERFLOW;
        if (parsed->kind == ParsedNumber::Kind::Decimal) {
            d = fromDecimal(parsed->decimal);
        } else if (parsed->kind == ParsedNumber::Kind::Integer) {
            __int128 v = parsed->integer;
            d.negative = v < 0;
            d.mantissa = d.negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
        } else {
            // Too many fraction digits for 28 places, or too large: scale what can be kept.
            double a = std::fabs(n.real);
            // As a double this bound is 2^96; from there on not even scale 0 leaves room for the
            // value.
            if (a >= 7.9228162514264337593543950335e28) return DISP_E_OVERFLOW;
            // Starts with the most places and gives them up until the scaled value fits. For a
            // value near 123.456, scales 28 and 27 give about 1.2e30 and 1.2e29, both too large,
            // and the loop stops at 26 with 1.2e28.
            int scale = 28;
            while (scale > 0 && a * std::pow(10.0, scale) >= 7.9e28)
                --scale;
            d.mantissa = static_cast<unsigned __int128>(std::nearbyint(a * std::pow(10.0, scale)));
            d.scale = scale;
            d.negative = n.real < 0;
        }
        break;
    }
    case Number::Kind::Decimal:
        d = n;
        break;
    }
    if (d.mantissa >= kDecimalLimit) return DISP_E_OVERFLOW;
    std::memset(static_cast<void*>(out), 0, sizeof(DECIMAL));
    out->scale = static_cast<BYTE>(d.scale);
    // Zero carries no sign, so a tiny negative number that rounds to 0 at 28 places is stored as
    // plain zero.
    out->sign = (d.negative && d.mantissa != 0) ? DECIMAL_NEG : 0;
    out->Lo64 = static_cast<ULONGLONG>(d.mantissa);
    out->Hi32 = static_cast<ULONG>(d.mantissa >> 64);
    return S_OK;
}

HRESULT toCurrency(const Number& n, CY* out) {
    constexpr __int128 lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    __int128 v = 0;
    switch (n.kind) {
    case Number::Kind::Integer:
        // Limits whole units to 922337203685477 either side of zero, the largest count whose
        // ten-thousandths still fit int64.
        if (n.integer > hi / 10000 || n.integer < lo / 10000) return DISP_E_OVERFLOW;
        v = n.integer * 10000;
        break;
    case Number::Kind::Real: {
        if (std::isnan(n.real)) return DISP_E_OVERFLOW;
        long double r = roundHalfEven(n.real * 10000.0);
        if (r < static_cast<long double>(lo) || r > static_cast<long double>(hi)) return DISP_E_OVERFLOW;
        v = static_cast<__int128>(r);
        break;
    }
    case Number::Kind::Decimal: {
        // Brings the scale to exactly 4. 1.23456 (mantissa 123456, scale 5) loses one digit and
        // rounds to 12346; 1.5 (mantissa 15, scale 1) is multiplied by 1000 to 15000. A 96-bit
        // mantissa times at most 10000 stays within 128 bits.
        unsigned __int128 m =
            n.scale > 4 ? divideRounded(n.mantissa, n.scale - 4) : n.mantissa * pow10u(4 - n.scale);
        v = n.negative ? -static_cast<__int128>(m) : static_cast<__int128>(m);
        break;
    }
    }
    if (v < lo || v > hi) return DISP_E_OVERFLOW;
    out->int64 = static_cast<int64_t>(v);
    return S_OK;
}

// Tests the unrounded value, so 0.4 becomes true as VT_BOOL although it becomes 0 as an integer.
// NaN does not equal 0 and therefore counts as true.
bool isZero(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Integer:
        return n.integer == 0;
    case Number::Kind::Real:
        return n.real == 0;
    case Number::Kind::Decimal:
        return n.mantissa == 0;
    }
    return true;
}

// The numeric value of a by-value scalar source; false when the type has none.
bool numberOf(const VARIANT& v, Number* n) {
    switch (v.vt) {
    case VT_EMPTY:
        *n = fromInteger(0);
        return true;
    case VT_I1:
        *n = fromInteger(v.cVal);
        return true;
    case VT_UI1:
        *n = fromInteger(v.bVal);
        return true;
    case VT_I2:
        *n = fromInteger(v.iVal);
        return true;
    case VT_UI2:
        *n = fromInteger(v.uiVal);
        return true;
    case VT_I4:
        *n = fromInteger(v.lVal);
        return true;
    case VT_UI4:
        *n = fromInteger(v.ulVal);
        return true;
    case VT_INT:
        *n = fromInteger(v.intVal);
        return true;
    case VT_UINT:
        *n = fromInteger(v.uintVal);
        return true;
    case VT_I8:
        *n = fromInteger(v.llVal);
        return true;
    case VT_UI8:
        *n = fromInteger(v.ullVal);
        return true;
    case VT_BOOL:
        *n = fromInteger(v.boolVal ? -1 : 0);
        n->fromBool = true;
        return true;
    case VT_R4:
        *n = fromReal(v.fltVal);
        return true;
    case VT_R8:
    case VT_DATE:
        *n = fromReal(v.dblVal);
        return true;
    // An int64 of 12345 means 1.2345, so currency is treated as a decimal of scale 4. This keeps
    // its way to integers and DECIMAL free of binary rounding.
    case VT_CY: {
        Number c;
        c.kind = Number::Kind::Decimal;
        c.negative = v.cyVal.int64 < 0;
        // Widened before it is negated, because INT64_MIN has no positive counterpart in 64 bits.
        c.mantissa = c.negative ? static_cast<unsigned __int128>(-static_cast<__int128>(v.cyVal.int64))
                                : static_cast<unsigned __int128>(v.cyVal.int64);
        c.scale = 4;
        *n = c;
        return true;
    }
    case VT_DECIMAL:
        if (v.decVal.scale > 28) return false; // not a valid decimal
        *n = fromDecimal(v.decVal);
        return true;
    default:
        return false;
    }
}

// Doubles as the test by which numberTo separates integer targets from the rest. On false, lo and
// hi are left untouched.
bool integerRange(VARTYPE vt, __int128* lo, __int128* hi) {
    switch (vt) {
    case VT_I1:
        *lo = INT8_MIN;
        *hi = INT8_MAX;
        return true;
    case VT_UI1:
        *lo = 0;
        *hi = UINT8_MAX;
        return true;
    case VT_I2:
        *lo = INT16_MIN;
        *hi = INT16_MAX;
        return true;
    case VT_UI2:
        *lo = 0;
        *hi = UINT16_MAX;
        return true;
    case VT_I4:
    case VT_INT:
        *lo = INT32_MIN;
        *hi = INT32_MAX;
        return true;
    case VT_UI4:
    case VT_UINT:
        *lo = 0;
        *hi = UINT32_MAX;
        return true;
    case VT_I8:
        *lo = INT64_MIN;
        *hi = INT64_MAX;
        return true;
    case VT_UI8:
        *lo = 0;
        *hi = UINT64_MAX;
        return true;
    default:
        return false;
    }
}

// The casts narrow without checking; numberTo calls this only after toInteger has confined v to
// the range of vt.
void storeInteger(VARIANT* out, VARTYPE vt, __int128 v) {
    switch (vt) {
    case VT_I1:
        out->cVal = static_cast<CHAR>(v);
        break;
    case VT_UI1:
        out->bVal = static_cast<BYTE>(v);
        break;
    case VT_I2:
        out->iVal = static_cast<SHORT>(v);
        break;
    case VT_UI2:
        out->uiVal = static_cast<USHORT>(v);
        break;
    case VT_I4:
        out->lVal = static_cast<LONG>(v);
        break;
    case VT_INT:
        out->intVal = static_cast<INT>(v);
        break;
    case VT_UI4:
        out->ulVal = static_cast<ULONG>(v);
        break;
    case VT_UINT:
        out->uintVal = static_cast<UINT>(v);
        break;
    case VT_I8:
        out->llVal = static_cast<LONGLONG>(v);
        break;
    case VT_UI8:
        out->ullVal = static_cast<ULONGLONG>(v);
        break;
    default:
        break;
    }
    out->vt = vt;
}

// Number to a numeric, date or bool target (out is VT_EMPTY storage).
HRESULT numberTo(const Number& n, VARTYPE vt, VARIANT* out) {
    __int128 lo = 0, hi = 0;
    if (integerRange(vt, &lo, &hi)) {
        __int128 v = 0;
        HRESULT hr = toInteger(n, lo, hi, &v);
        if (SUCCEEDED(hr)) storeInteger(out, vt, v);
        return hr;
    }
    switch (vt) {
    case VT_R8:
    case VT_DATE: {
        double d = 0;
        HRESULT hr = toDouble(n, &d);
        if (FAILED(hr)) return hr;
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // too.
        if (vt == VT_DATE && !(d >= vodid::kMinOleDate && d < vodid::kMaxOleDateExclusive))
            return DISP_E_OVERFLOW;
        out->dblVal = d;
        out->vt = vt;
        return S_OK;
    }
    case VT_R4: {
        double d = 0;
        HRESULT hr = toDouble(n, &d);
        if (FAILED(hr)) return hr;
        // Overflow only when the value does not round to a finite float (from FLT_MAX + half an ulp on).
        const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float maxFloat = std::numeric_limits<float>::max();
        // FLT_MAX is 2^128 - 2^104 and half its ulp is 2^103, which gives the limit. Infinity and
        // NaN skip both tests and are cast as they are.
        if (std::isfinite(d) && std::fabs(d) >= limit) return DISP_E_OVERFLOW;
        // A value between FLT_MAX and the limit rounds to FLT_MAX. Clamping gets there without
        // casting a double that lies outside the range of float.
        if (std::isfinite(d) && std::fabs(d) > maxFloat)
            out->fltVal = d < 0 ? -maxFloat : maxFloat;
        else
            out->fltVal = static_cast<float>(d);
        out->vt = VT_R4;
        return S_OK;
    }
    case VT_CY: {
        CY c{};
        HRESULT hr = toCurrency(n, &c);
        if (FAILED(hr)) return hr;
        out->cyVal = c;
        out->vt = VT_CY;
        return S_OK;
    }
    case VT_DECIMAL: {
        DECIMAL d{};
        HRESULT hr = toDecimal(n, &d);
        if (FAILED(hr)) return hr;
        out->decVal = d; // overlaps vt: written first
        out->vt = VT_DECIMAL;
        return S_OK;
    }
    case VT_BOOL:
        // True is stored as VARIANT_TRUE whatever the number was, so converting 5 to VT_BOOL and
        // back to an integer yields -1.
        out->boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        out->vt = VT_BOOL;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Passing the length keeps embedded null characters. On success out owns the new BSTR; on failure
// it is left unchanged.
HRESULT setText(VARIANT* out, const std::u16string& text) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) return E_OUTOFMEMORY;
    out->bstrVal = b;
    out->vt = VT_BSTR;
    return S_OK;
}

std::u16string integerText(__int128 v) {
    bool neg = v < 0;
    unsigned __int128 m = neg ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
    std::u16string out;
    // The loop body runs at least once so that 0 yields "0". Digits come lowest first and go in at
    // the front: 42 builds "2", then "42".
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m);
    if (neg) out.insert(out.begin(), u'-');
    return out;
}

// Works from the VARIANT and not from a Number because the text depends on the source type:
// numberOf turns VT_R4, VT_R8 and VT_DATE alike into a Real.
HRESULT toText(const VARIANT& src, USHORT flags, VARIANT* out) {
    switch (src.vt) {
    case VT_EMPTY:
        return setText(out, std::u16string());
    case VT_BOOL:
        // Either flag selects the fixed English words; without them the text is the numeric value,
        // -1 or 0.
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            return setText(out, src.boolVal ? u"True" : u"False");
        return setText(out, src.boolVal ? u"-1" : u"0");
    case VT_R4:
        return setText(out, vodid::formatFloatText(src.fltVal));
    case VT_R8:
        return setText(out, vodid::formatDoubleText(src.dblVal));
    case VT_CY:
        return setText(out, vodid::formatCurrencyText(src.cyVal));
    case VT_DECIMAL:
        if (src.decVal.scale > 28) return E_INVALIDARG;
        return setText(out, vodid::formatDecimalText(src.decVal));
    case VT_DATE: {
        auto text = vodid::formatDateText(src.date);
        if (!text) return DISP_E_OVERFLOW;
        return setText(out, *text);
    }
    default: {
        Number n;
        if (vodid::isIntegerVarType(src.vt) && numberOf(src, &n)) return setText(out, integerText(n.integer));
        return DISP_E_TYPEMISMATCH;
    }
    }
}

// By BSTR convention a null pointer is an empty string, so it yields an empty view.
std::u16string_view bstrView(BSTR b) {
    return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view();
}

// Trims spaces and tabs and ignores ASCII case, so " TRUE " and "#False#" both match. An empty
// optional means that no word was recognised, which is different from false.
std::optional<bool> parseBoolWord(std::u16string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    std::u16string lower;
    for (size_t i = b; i < e; ++i) {
        char16_t c = text[i];
        lower.push_back((c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c);
    }
    if (lower == u"true" || lower == u"#true#") return true;
    if (lower == u"false" || lower == u"#false#") return false;
    return std::nullopt;
}

HRESULT fromText(BSTR text, VARTYPE vt, VARIANT* out) {
    std::u16string_view s = bstrView(text);
    if (vt == VT_BOOL) {
        // Words come first; other text falls through to the number parser, so "5" becomes true and
        // "0" false.
        if (auto word = parseBoolWord(s)) {
            out->boolVal = *word ? VARIANT_TRUE : VARIANT_FALSE;
            out->vt = VT_BOOL;
            return S_OK;
        }
    }
    // Dates are left entirely to the date parser: text it rejects is a type mismatch and is not
    // tried again as a number.
    if (vt == VT_DATE) {
        auto date = vodid::parseDateText(s);
        if (!date) return DISP_E_TYPEMISMATCH;
        out->date = *date;
        out->vt = VT_DATE;
        return S_OK;
    }
    auto parsed = vodid::parseNumberText(s);
    if (!parsed) return DISP_E_TYPEMISMATCH;
    // The overflow flag counts only when the double is the value to be used. The other kinds carry
    // their own value, whose range numberTo checks against the target.
    if (parsed->realOverflow && parsed->kind == ParsedNumber::Kind::Real) return DISP_E_OVERFLOW;
    return numberTo(fromParsed(*parsed), vt, out);
}

bool isScalarTarget(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR:
    case VT_BOOL:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
        return true;
    default:
        return vodid::isIntegerVarType(vt);
    }
}

// Ends the chain when a value property returns another object, or the same one again. Depth starts
// at 0, so at most four properties are read before DISP_E_TYPEMISMATCH.
constexpr int kMaxValueDepth = 4;

HRESULT coerce(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth);

// The value property (DISPID_VALUE) of an object, converted to vt.
HRESULT valueProperty(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
    // punkVal and pdispVal share storage in the union, so this one null check covers both object
    // types.
    if ((flags & VARIANT_NOVALUEPROP) || !src.punkVal || depth >= kMaxValueDepth) return DISP_E_TYPEMISMATCH;
    CComPtr<IDispatch> dispatch;
    if (src.vt == VT_DISPATCH) {
        dispatch = src.pdispVal;
    } else if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr =
        dispatch->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    // coerce needs a by-value source, so a reference returned by the object is resolved before the
    // recursive call.
    if (value.vt & VT_BYREF) {
        VARIANT direct;
        VariantInit(&direct);
        hr = VariantCopyInd(&direct, &value);
        VariantClear(&value);
        if (FAILED(hr)) return hr;
        // Plain assignment hands the contents of direct over to value, which is cleared below.
        // Clearing direct as well would free them twice.
        value = direct;
    }
    hr = coerce(out, value, lcid, flags, vt, depth + 1);
    VariantClear(&value);
    return hr;
}

// src is by value; out is VT_EMPTY storage and holds the result on success.
HRESULT coerce(VARIANT* out, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
    const VARTYPE from = src.vt;
    // Has to come first: arrays, records and Null may be copied to their own type, but the tests
    // below refuse them.
    if (from == vt) return VariantCopy(out, &src);
    if ((vt & (VT_ARRAY | VT_BYREF)) || (from & VT_ARRAY) || from == VT_RECORD || vt == VT_RECORD)
        return DISP_E_TYPEMISMATCH;
    // out is already empty, so nothing is left to do. Standing before the VT_NULL test, this lets
    // Null convert to Empty.
    if (vt == VT_EMPTY) return S_OK;
    if (from == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_NULL) {
        if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    }
    if (from == VT_DISPATCH || from == VT_UNKNOWN) {
        if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            void* p = nullptr;
            if (src.punkVal) {
                // QueryInterface returns a reference of its own, which out takes over. A null
                // object skips the call and becomes a null pointer of the new type.
                HRESULT hr =
                    src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
                if (FAILED(hr)) return hr;
            }
            out->punkVal = static_cast<IUnknown*>(p);
            out->vt = vt;
            return S_OK;
        }
        return valueProperty(out, src, lcid, flags, vt, depth);
    }
    // Among the remaining sources only Empty turns into an object, and it becomes a null pointer.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->punkVal = nullptr;
        out->vt = vt;
        return S_OK;
    }
    if (vt == VT_BSTR) return toText(src, flags, out);
    if (from == VT_BSTR) {
        if (vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
        return fromText(src.bstrVal, vt, out);
    }
    if (vt == VT_ERROR || from == VT_ERROR) {
        // Error codes travel only between VT_ERROR and the integer types.
        if (vt == VT_ERROR) {
            Number n;
            if (!vodid::isIntegerVarType(from) || !numberOf(src, &n)) return DISP_E_TYPEMISMATCH;
            __int128 v = 0;
            // The range joins signed and unsigned 32 bits so that both spellings of a code are
            // accepted: -2147467259 and 2147500037 are each stored as 0x80004005.
            HRESULT hr = toInteger(n, INT32_MIN, UINT32_MAX, &v);
            if (FAILED(hr)) return hr;
            out->scode = static_cast<SCODE>(static_cast<uint32_t>(v));
            out->vt = VT_ERROR;
            return S_OK;
        }
        if (!vodid::isIntegerVarType(vt)) return DISP_E_TYPEMISMATCH;
        return numberTo(fromInteger(src.scode), vt, out);
    }
    Number n;
    if (!numberOf(src, &n)) return DISP_E_TYPEMISMATCH;
    return numberTo(n, vt, out);
}

} // namespace

// The result is built in a temporary before the destination is touched. Source and destination may
// therefore be the same variable, and a failed conversion leaves the destination as it was.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!vodid::isValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    if (!vodid::isValidVariantType(vt) && vt != VT_EMPTY && vt != VT_NULL) return DISP_E_BADVARTYPE;
    // VT_RECORD is let through here, but coerce accepts it only when the source is a record too.
    // Array and by-reference targets likewise succeed only for an identical type.
    if (!(vt & (VT_ARRAY | VT_BYREF)) && !isScalarTarget(vt) && vt != VT_RECORD) return DISP_E_BADVARTYPE;

    VARIANT direct; // the source by value
    VariantInit(&direct);
    const VARIANT* source = pvarSrc;
    if (pvarSrc->vt & VT_BYREF) {
        HRESULT hr = VariantCopyInd(&direct, pvarSrc);
        if (FAILED(hr)) return hr;
        source = &direct;
    }
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = coerce(&result, *source, lcid, wFlags, vt, 0);
    VariantClear(&direct);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // The old content is released only once the new value exists. If the release fails, the new
    // value is freed and the destination is not overwritten.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // Moves ownership of a string or object pointer to the destination, so result must not be
    // cleared afterwards. The whole structure is copied because a DECIMAL also occupies the bytes
    // around vt.
    std::memcpy(static_cast<void*>(pvargDest), &result, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}

// ---- single conversions ---------------------------------------------------------------
namespace {

// set fills in only the value field; the type tag is added after it. out is initialised here
// because VariantChangeType clears its destination, and the callers pass an uninitialised
// variable.
template <class Set> HRESULT convert(VARTYPE fromVt, Set set, USHORT flags, VARTYPE to, VARIANT* out) {
    VARIANT in;
    VariantInit(&in);
    set(in);
    in.vt = fromVt;
    VariantInit(out);
    HRESULT hr = VariantChangeType(out, &in, flags, to);
    VariantClear(&in);
    return hr;
}

// On success the BSTR passes to the caller, who has to free it, and v is marked empty so that it
// no longer owns the string. On failure *out is not written.
HRESULT textOut(HRESULT hr, VARIANT& v, BSTR* out) {
    if (!out) {
        VariantClear(&v);
        return E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) {
        *out = v.bstrVal;
        v.vt = VT_EMPTY;
    }
    return hr;
}

// Null text and a failed allocation return before out is initialised, so callers may read it only
// on success. The text is copied because a BSTR needs the length prefix that a plain string lacks.
HRESULT textIn(LPCOLESTR text, USHORT flags, VARTYPE to, VARIANT* out) {
    if (!text) return E_INVALIDARG;
    BSTR b = SysAllocString(text);
    if (!b) return E_OUTOFMEMORY;
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_BSTR;
    in.bstrVal = b;
    VariantInit(out);
    HRESULT hr = VariantChangeType(out, &in, flags, to);
    VariantClear(&in);
    return hr;
}

} // namespace

// The locale argument is ignored: VariantChangeType passes 0 on. The same goes for the other
// wrappers built on convert and textIn.
HRESULT VarBstrFromR8(DOUBLE dblIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    VARIANT v;
    HRESULT hr = convert(
        VT_R8, [&](VARIANT& in) { in.dblVal = dblIn; }, static_cast<USHORT>(dwFlags), VT_BSTR, &v);
    return textOut(hr, v, pbstrOut);
}

HRESULT VarBstrFromR4(FLOAT fltIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    VARIANT v;
    HRESULT hr = convert(
        VT_R4, [&](VARIANT& in) { in.fltVal = fltIn; }, static_cast<USHORT>(dwFlags), VT_BSTR, &v);
    return textOut(hr, v, pbstrOut);
}

HRESULT VarBstrFromI4(LONG lIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    VARIANT v;
    HRESULT hr = convert(
        VT_I4, [&](VARIANT& in) { in.lVal = lIn; }, static_cast<USHORT>(dwFlags), VT_BSTR, &v);
    return textOut(hr, v, pbstrOut);
}

HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    VARIANT v;
    HRESULT hr = convert(
        VT_BOOL, [&](VARIANT& in) { in.boolVal = boolIn; }, static_cast<USHORT>(dwFlags), VT_BSTR, &v);
    return textOut(hr, v, pbstrOut);
}

// Calls the formatter directly so that the full dwFlags reach it, while toText formats dates
// without flags. A date with no text form gives E_INVALIDARG here but DISP_E_OVERFLOW through
// VariantChangeType.
HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    if (!pbstrOut) return E_INVALIDARG;
    auto text = vodid::formatDateText(dateIn, dwFlags);
    if (!text) return E_INVALIDARG;
    *pbstrOut = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

// The output is written only on success, so after an error the caller still has the old value. The
// other parsers below behave the same way.
HRESULT VarR8FromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, DOUBLE* pdblOut) {
    if (!pdblOut) return E_INVALIDARG;
    VARIANT v;
    HRESULT hr = textIn(strIn, static_cast<USHORT>(dwFlags), VT_R8, &v);
    if (SUCCEEDED(hr)) *pdblOut = v.dblVal;
    return hr;
}

HRESULT VarR4FromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, FLOAT* pfltOut) {
    if (!pfltOut) return E_INVALIDARG;
    VARIANT v;
    HRESULT hr = textIn(strIn, static_cast<USHORT>(dwFlags), VT_R4, &v);
    if (SUCCEEDED(hr)) *pfltOut = v.fltVal;
    return hr;
}

// Fractions are rounded half to even by toInteger, so "2.5" gives 2 and "3.5" gives 4.
HRESULT VarI4FromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, LONG* plOut) {
    if (!plOut) return E_INVALIDARG;
    VARIANT v;
    HRESULT hr = textIn(strIn, static_cast<USHORT>(dwFlags), VT_I4, &v);
    if (SUCCEEDED(hr)) *plOut = v.lVal;
    return hr;
}

HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, VARIANT_BOOL* pboolOut) {
    if (!pboolOut) return E_INVALIDARG;
    VARIANT v;
    HRESULT hr = textIn(strIn, static_cast<USHORT>(dwFlags), VT_BOOL, &v);
    if (SUCCEEDED(hr)) *pboolOut = v.boolVal;
    return hr;
}

HRESULT VarDateFromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, DATE* pdateOut) {
    if (!strIn || !pdateOut) return E_INVALIDARG;
    auto date = vodid::parseDateText(strIn);
    if (!date) return DISP_E_TYPEMISMATCH;
    double value = *date;
    // In an OLE date the size of the fraction is the time of day, even for negative dates: -1.25
    // gives 0.25, which is 06:00. With both flags set the result is 0.
    if (dwFlags & VAR_TIMEVALUEONLY) value = std::fabs(value - std::trunc(value));
    if (dwFlags & VAR_DATEVALUEONLY) value = std::trunc(value);
    *pdateOut = value;
    return S_OK;
}

HRESULT VarI4FromR8(DOUBLE dblIn, LONG* plOut) {
    if (!plOut) return E_INVALIDARG;
    VARIANT v;
    HRESULT hr = convert(
        VT_R8, [&](VARIANT& in) { in.dblVal = dblIn; }, 0, VT_I4, &v);
    if (SUCCEEDED(hr)) *plOut = v.lVal;
    return hr;
}

HRESULT VarR8FromDec(const DECIMAL* pdecIn, DOUBLE* pdblOut) {
    if (!pdecIn || !pdblOut) return E_INVALIDARG;
    // This path does not pass through numberOf, so the scale limit has to be checked here before
    // the decimal is used.
    if (pdecIn->scale > 28) return E_INVALIDARG;
    return toDouble(fromDecimal(*pdecIn), pdblOut);
}

// NaN, infinities and magnitudes from 2^96 upwards return DISP_E_OVERFLOW and leave *pdecOut
// unchanged.
HRESULT VarDecFromR8(DOUBLE dblIn, DECIMAL* pdecOut) {
    if (!pdecOut) return E_INVALIDARG;
    return toDecimal(fromReal(dblIn), pdecOut);
}

HRESULT VarDecFromI8(LONGLONG i64In, DECIMAL* pdecOut) {
    if (!pdecOut) return E_INVALIDARG;
    return toDecimal(fromInteger(i64In), pdecOut);
}

// fromInteger takes an __int128, so values above INT64_MAX stay positive on the way.
HRESULT VarDecFromUI8(ULONGLONG ui64In, DECIMAL* pdecOut) {
    if (!pdecOut) return E_INVALIDARG;
    return toDecimal(fromInteger(ui64In), pdecOut);
}
