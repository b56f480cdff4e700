/*
 * Creates random GUIDs and converts them to and from the braced text form. CoCreateGuid fills
 * sixteen bytes from randomBytes, stamps the version and variant bits and packs them into the
 * fields. StringFromGUID2 and guidToUtf8 both format through guidToString, while CLSIDFromString,
 * which IIDFromString forwards to, relies on parseGuid for reading.
 */
#include "platform/base/guid.h"
#include "platform/base/text_convert.h"

#include <fstream>
#include <mutex>
#include <random>

namespace {

// Random bytes from /dev/urandom; std::random_device as the fallback.
void randomBytes(uint8_t* out, size_t n) {
    // The lock covers both static generators below, since reading a shared stream or device from
    // two threads at once would be a data race.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static std::ifstream urandom("/dev/urandom", std::ios::binary);
    if (urandom && urandom.read(reinterpret_cast<char*>(out), std::streamsize(n))) return;
    static std::random_device rd;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(rd());
}

} // namespace

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_POINTER;
    uint8_t b[16];
    randomBytes(b, sizeof b);
    // Only the high four bits change: 0xAB becomes 0x4B, so the third text group starts with 4.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // Bytes are packed high byte first, whatever the machine's byte order.
    guid->Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    guid->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    guid->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = b[8 + i];
    return S_OK;
}

namespace vodid {

std::u16string guidToString(REFGUID g) {
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(38);
    // Emits the highest digit first and keeps leading zeros, so the length is fixed at 38.
    auto put = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            s.push_back(hex[(v >> (i * 4)) & 0xF]);
    };
    s.push_back(u'{');
    put(g.Data1, 8);
    s.push_back(u'-');
    put(g.Data2, 4);
    s.push_back(u'-');
    put(g.Data3, 4);
    s.push_back(u'-');
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s.push_back(u'-');
    for (int i = 2; i < 8; ++i)
        put(g.Data4[i], 2);
    s.push_back(u'}');
    return s;
}

std::string guidToUtf8(REFGUID guid) {
    return toUtf8(guidToString(guid));
}

} // namespace vodid

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int bufferChars) {
    if (!buffer || bufferChars < 39) return 0;
    std::u16string s = vodid::guidToString(guid);
    std::copy(s.begin(), s.end(), buffer);
    buffer[38] = u'\0';
    return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text) return S_OK;
    std::u16string_view s(text);
    GUID g{};
    // parseGuid also takes the 36-character form without braces; the length test rules that out
    // here.
    if (s.size() != 38 || !vodid::parseGuid(s, g)) return CO_E_CLASSSTRING;
    *clsid = g;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    return CLSIDFromString(text, iid);
}
