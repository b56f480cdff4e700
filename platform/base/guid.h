// GUID creation, the registry text form and GUID constants.
#pragma once

#include "platform/base/win_types.h"

#include <functional>
#include <string>
#include <string_view>

using LPGUID = GUID*;
using LPCLSID = CLSID*;
using LPIID = IID*;

// A random (version 4, RFC 4122 variant) GUID from the system's random source. S_OK, or E_POINTER.
HRESULT CoCreateGuid(GUID* guid);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex) and a terminator; returns the
// characters written including the terminator (39), or 0 when the buffer is shorter than that.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferChars);
// Accept the registry form (braces required, hex in either case); CO_E_CLASSSTRING on other text and
// *clsid is GUID_NULL then. A null text gives GUID_NULL and S_OK (as on Windows); a null out pointer
// gives E_INVALIDARG. ProgIDs are not looked up here (that needs the registry).
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);

namespace vodid {

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or the same without braces; false on bad text.
// constexpr, so constants can be written from their text form (see makeGuid).
constexpr bool parseGuid(std::u16string_view text, GUID& out) noexcept;
constexpr bool parseGuid(std::string_view text, GUID& out) noexcept;

// Registry form of a GUID, upper-case, with braces.
std::u16string guidToString(REFGUID guid);
std::string guidToUtf8(REFGUID guid);

namespace detail {
template <class Ch> constexpr int hexValue(Ch c) noexcept {
    if (c >= Ch('0') && c <= Ch('9')) return int(c - Ch('0'));
    if (c >= Ch('a') && c <= Ch('f')) return int(c - Ch('a')) + 10;
    if (c >= Ch('A') && c <= Ch('F')) return int(c - Ch('A')) + 10;
    return -1;
}
template <class Ch> constexpr bool parseGuidText(std::basic_string_view<Ch> s, GUID& out) noexcept {
    if (s.size() == 38) {
        if (s.front() != Ch('{') || s.back() != Ch('}')) return false;
        s = s.substr(1, 36);
    }
    if (s.size() != 36) return false;
    uint8_t bytes[16] = {};
    int n = 0;
    for (size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != Ch('-')) return false;
            continue;
        }
        int hi = hexValue(s[i]);
        int lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        ++i;
    }
    GUID g{};
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    out = g;
    return true;
}
} // namespace detail

constexpr bool parseGuid(std::u16string_view text, GUID& out) noexcept {
    return detail::parseGuidText(text, out);
}
constexpr bool parseGuid(std::string_view text, GUID& out) noexcept {
    return detail::parseGuidText(text, out);
}

// A GUID constant from its text form, checked at compile time when used in a constant expression:
//   inline constexpr GUID CLSID_Thing = vodid::makeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
consteval GUID makeGuid(std::string_view text) {
    GUID g{};
    if (!parseGuid(text, g)) throw "malformed GUID text"; // not a constant expression: compile error
    return g;
}

} // namespace vodid

// DEFINE_GUID(name, l, w1, w2, b1, ..., b8) as in the Windows headers, as an inline constexpr constant.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                         \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

template <> struct std::hash<GUID> {
    size_t operator()(const GUID& g) const noexcept {
        uint64_t a = (uint64_t(g.Data1) << 32) | (uint64_t(g.Data2) << 16) | g.Data3;
        uint64_t b = 0;
        for (int i = 0; i < 8; ++i)
            b = (b << 8) | g.Data4[i];
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
