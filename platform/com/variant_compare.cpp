// VarCmp: ordering of two variants as OLE Automation compares them.
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/com/variant_text.h"
#include "platform/com/variant_types.h"

namespace {

// Folding uses fixed offsets and no locale: 'A' and U+0410 move by 0x20, while U+0401 moves by
// 0x50 to U+0451. A character outside the listed ranges comes back unchanged and so compares by
// its own code unit.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c < 0x80) return c;
    // U+00D7 is the multiplication sign and U+03A2 is unassigned, so neither has a lowercase
    // partner although both sit inside an uppercase range.
    if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) || (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) ||
        (c >= 0x0410 && c <= 0x042F))
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
    // In this stretch a capital is even and its small letter follows, as with U+0100 and U+0101.
    // U+0130 is left out because its lowercase is not the next code point.
    if (c >= 0x0100 && c <= 0x0137 && c != 0x0130 && (c & 1) == 0) return static_cast<char16_t>(c + 1);
    return c;
}

// Ordinal comparison by UTF-16 code unit, with no linguistic rules. The first difference decides;
// without one the shorter text is less, so "ab" comes before "abc" and two empty texts are equal.
HRESULT compareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ignoreCase ? foldCase(a[i]) : a[i];
        char16_t y = ignoreCase ? foldCase(b[i]) : b[i];
        if (x != y) return x < y ? VARCMP_LT : VARCMP_GT;
    }
    if (a.size() == b.size()) return VARCMP_EQ;
    return a.size() < b.size() ? VARCMP_LT : VARCMP_GT;
}

// A comparable number: exact integers where possible, else a long double.
struct Value {
    // Tells whether integer may be used. real is filled in either case, so an exact and an inexact
    // value can still be compared with each other.
    bool exact = false;
    __int128 integer = 0;
    long double real = 0;
};

long double decimalValue(unsigned __int128 mantissa, int scale, bool negative) {
    long double v = static_cast<long double>(mantissa) / std::pow(10.0L, scale);
    return negative ? -v : v;
}

bool valueOf(const VARIANT& v, Value* out) {
    Value r;
    r.exact = true;
    switch (v.vt) {
    case VT_EMPTY:
        r.integer = 0;
        break;
    case VT_I1:
        r.integer = v.cVal;
        break;
    case VT_UI1:
        r.integer = v.bVal;
        break;
    case VT_I2:
        r.integer = v.iVal;
        break;
    case VT_UI2:
        r.integer = v.uiVal;
        break;
    case VT_I4:
        r.integer = v.lVal;
        break;
    case VT_UI4:
        r.integer = v.ulVal;
        break;
    case VT_INT:
        r.integer = v.intVal;
        break;
    case VT_UINT:
        r.integer = v.uintVal;
        break;
    case VT_I8:
        r.integer = v.llVal;
        break;
    case VT_UI8:
        r.integer = v.ullVal;
        break;
    case VT_BOOL:
        // True counts as -1, so it equals the number -1 and is less than False.
        r.integer = v.boolVal ? -1 : 0;
        break;
    case VT_R4:
        r.exact = false;
        r.real = v.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        r.exact = false;
        r.real = v.dblVal;
        break;
    case VT_CY:
        // Currency is held in ten-thousandths: 30000 is exactly 3 and stays an integer, while
        // 25000 leaves a remainder and becomes the real 2.5.
        if (v.cyVal.int64 % 10000 == 0) {
            r.integer = v.cyVal.int64 / 10000;
        } else {
            r.exact = false;
            r.real = static_cast<long double>(v.cyVal.int64) / 10000.0L;
        }
        break;
    case VT_DECIMAL: {
        unsigned __int128 m = (static_cast<unsigned __int128>(v.decVal.Hi32) << 64) | v.decVal.Lo64;
        r.exact = false;
        r.real = decimalValue(m, v.decVal.scale, (v.decVal.sign & DECIMAL_NEG) != 0);
        break;
    }
    default:
        return false;
    }
    if (r.exact) r.real = static_cast<long double>(r.integer);
    *out = r;
    return true;
}

HRESULT compareValues(const Value& a, const Value& b) {
    // Two integers skip floating point, so neighbouring 64-bit values stay distinct even where
    // long double has too few bits for them.
    if (a.exact && b.exact) {
        if (a.integer == b.integer) return VARCMP_EQ;
        return a.integer < b.integer ? VARCMP_LT : VARCMP_GT;
    }
    if (std::isnan(a.real) || std::isnan(b.real)) return VARCMP_NULL; // not comparable
    if (a.real == b.real) return VARCMP_EQ;
    return a.real < b.real ? VARCMP_LT : VARCMP_GT;
}

std::u16string_view textOf(const VARIANT& v) {
    // VT_EMPTY and a null BSTR both read as empty text, which makes Empty equal to "" in VarCmp.
    if (v.vt != VT_BSTR || !v.bstrVal) return {};
    return std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal));
}

} // namespace

HRESULT VarCmp(LPVARIANT pvarLeft, LPVARIANT pvarRight, LCID, ULONG dwFlags) {
    if (!pvarLeft || !pvarRight) return E_INVALIDARG;
    if (!vodid::isValidVariantType(pvarLeft->vt) || !vodid::isValidVariantType(pvarRight->vt))
        return DISP_E_BADVARTYPE;

    VARIANT left, right; // by-value forms
    VariantInit(&left);
    VariantInit(&right);
    HRESULT hr = VariantCopyInd(&left, pvarLeft);
    if (SUCCEEDED(hr)) hr = VariantCopyInd(&right, pvarRight);
    if (FAILED(hr)) {
        VariantClear(&left);
        VariantClear(&right);
        return hr;
    }

    // Stays in place when valueOf finds no number in an operand, as with objects and error codes.
    HRESULT result = DISP_E_TYPEMISMATCH;
    const VARTYPE lt = left.vt, rt = right.vt;
    const bool ignoreCase = (dwFlags & NORM_IGNORECASE) != 0;
    Value a, b;
    // Null is tested before text and numbers, so two nulls also give VARCMP_NULL and not
    // VARCMP_EQ.
    if (lt == VT_NULL || rt == VT_NULL) {
        result = VARCMP_NULL;
    } else if ((lt == VT_BSTR || lt == VT_EMPTY) && (rt == VT_BSTR || rt == VT_EMPTY) &&
               (lt == VT_BSTR || rt == VT_BSTR)) {
        result = compareText(textOf(left), textOf(right), ignoreCase);
    } else if (lt == VT_BSTR || rt == VT_BSTR) {
        // Text against a number: a numeric text compares by value, any other text is greater.
        bool leftIsText = lt == VT_BSTR;
        const VARIANT& number = leftIsText ? right : left;
        if (valueOf(number, &b)) {
            auto parsed = vodid::parseNumberText(textOf(leftIsText ? left : right));
            if (!parsed) {
                result = leftIsText ? VARCMP_GT : VARCMP_LT;
            } else {
                Value t;
                if (parsed->kind == vodid::ParsedNumber::Kind::Integer) {
                    t.exact = true;
                    t.integer = parsed->integer;
                    t.real = static_cast<long double>(t.integer);
                } else {
                    t.real = parsed->real;
                }
                // The operands keep their original sides, since swapping them would turn less into
                // greater. Text "10" on the left of the number 9 is greater here, although '1'
                // sorts before '9' as text.
                result = leftIsText ? compareValues(t, b) : compareValues(b, t);
            }
        }
    } else if (valueOf(left, &a) && valueOf(right, &b)) {
        result = compareValues(a, b);
    }
    VariantClear(&left);
    VariantClear(&right);
    return result;
}
