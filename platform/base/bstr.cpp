#include "platform/base/bstr.h"

#include <cstdlib>
#include <new>

// Layout: a 4-byte byte count, then the characters, then a 2-byte terminator.
// The BSTR points at the first character.
namespace {

BSTR allocBytes(const void* src, uint32_t byteLength) {
    if (byteLength > 0x7FFFFFF0u) return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + byteLength + 2 * sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::memcpy(block, &byteLength, sizeof(uint32_t));
    char* chars = block + sizeof(uint32_t);
    if (src)
        std::memcpy(chars, src, byteLength);
    else
        std::memset(chars, 0, byteLength);
    // Two zero bytes after an odd byte count too, so the text always ends in a full terminator.
    std::memset(chars + byteLength, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(chars);
}

size_t length16(const OLECHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length16(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > 0x3FFFFFF0u) return nullptr;
    return allocBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) { return allocBytes(bytes, byteLength); }

int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    if (!target) return FALSE;
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

int SysReAllocString(BSTR* target, const OLECHAR* text) {
    return SysReAllocStringLen(target, text, text ? static_cast<UINT>(length16(text)) : 0);
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof(uint32_t));
    return n;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
