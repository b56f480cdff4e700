/*
 * Moves length-prefixed UTF-16 strings into and out of a message; the prefix counts 16-bit units,
 * not bytes, and no terminator is sent.
 */
#include "platform/rpc/wire.h"

#include "platform/base/bstr.h"

namespace vodid::rpc {

void WireWriter::put_bstr(BSTR s) {
    if (!s) {
        put_u32(UINT32_MAX);
        return;
    }
    const UINT n = SysStringLen(s);
    put_u32(n);
    put_bytes(s, size_t(n) * sizeof(OLECHAR));
}

void WireWriter::put_text(const std::u16string& s) {
    put_u32(static_cast<uint32_t>(s.size()));
    put_bytes(s.data(), s.size() * sizeof(char16_t));
}

BSTR WireReader::get_bstr() {
    const uint32_t n = get_u32();
    // Tested before the bounds check, which would otherwise refuse the null marker as an oversized
    // length.
    if (n == UINT32_MAX) return nullptr;
    // Dividing the bytes left avoids an overflowing product: with 10 bytes left, n may be at most
    // 5.
    if (n > left() / sizeof(OLECHAR)) throw WireError("string beyond message");
    const uint8_t* p = take(size_t(n) * sizeof(OLECHAR));
    BSTR s = SysAllocStringLen(nullptr, n);
    if (!s) throw WireError("out of memory");
    std::memcpy(s, p, size_t(n) * sizeof(OLECHAR));
    return s;
}

std::u16string WireReader::get_text() {
    const uint32_t n = get_u32();
    if (n > left() / sizeof(char16_t)) throw WireError("string beyond message");
    std::u16string s(n, u'\0');
    std::memcpy(s.data(), take(size_t(n) * sizeof(char16_t)), size_t(n) * sizeof(char16_t));
    return s;
}

} // namespace vodid::rpc
