// The byte form of messages between processes: a frame is a 32-bit payload length followed by the
// payload. Integers are written in the host's byte order (both ends run on the same machine).
//
// WireReader checks every read against the bytes present and throws WireError when a message is
// truncated or malformed; the connection that received it is then closed.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/win_types.h"

namespace vodid::rpc {

// Largest payload accepted on a connection; a longer frame closes it.
inline constexpr uint32_t kMaxMessageBytes = 64u * 1024u * 1024u;
// Deepest nesting of VARIANT arrays inside VARIANTs.
inline constexpr int kMaxVariantDepth = 16;
// Most dimensions of a marshalled SAFEARRAY.
inline constexpr unsigned kMaxArrayDims = 32;

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireWriter {
public:
    std::vector<uint8_t> buf;

    void put_bytes(const void* p, size_t n) {
        if (!n) return;
        const size_t at = buf.size();
        buf.resize(at + n);
        std::memcpy(buf.data() + at, p, n);
    }
    template <class T> void put(T v) { put_bytes(&v, sizeof v); }
    void put_u8(uint8_t v) { put(v); }
    void put_u16(uint16_t v) { put(v); }
    void put_u32(uint32_t v) { put(v); }
    void put_i32(int32_t v) { put(v); }
    void put_u64(uint64_t v) { put(v); }
    void put_guid(const GUID& g) { put_bytes(&g, sizeof g); }
    // A BSTR keeps null apart from empty.
    void put_bstr(BSTR s);
    void put_text(const std::u16string& s);
    size_t size() const { return buf.size(); }
    // Overwrites a 32-bit value written earlier at offset.
    void patch_u32(size_t offset, uint32_t v) { std::memcpy(buf.data() + offset, &v, sizeof v); }
};

class WireReader {
public:
    WireReader(const uint8_t* p, size_t n) : p_(p), left_(n) {}

    const uint8_t* take(size_t n) {
        if (n > left_) throw WireError("truncated message");
        const uint8_t* r = p_;
        p_ += n;
        left_ -= n;
        return r;
    }
    template <class T> T get() {
        T v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    // The next u16 without taking it; false when fewer than two bytes are left.
    bool peek_u16(uint16_t& v) const {
        if (left_ < sizeof v) return false;
        std::memcpy(&v, p_, sizeof v);
        return true;
    }
    uint8_t get_u8() { return get<uint8_t>(); }
    uint16_t get_u16() { return get<uint16_t>(); }
    uint32_t get_u32() { return get<uint32_t>(); }
    int32_t get_i32() { return get<int32_t>(); }
    uint64_t get_u64() { return get<uint64_t>(); }
    GUID get_guid() { return get<GUID>(); }
    bool get_bool() {
        uint8_t b = get_u8();
        if (b > 1) throw WireError("bad flag");
        return b != 0;
    }
    // A count of items that take at least minBytes each: refused when the bytes present cannot hold them.
    uint32_t get_count(size_t minBytes) {
        uint32_t n = get_u32();
        if (minBytes && n > left_ / minBytes) throw WireError("count beyond message");
        return n;
    }
    // A new BSTR (null when null was sent); the caller owns it.
    BSTR get_bstr();
    std::u16string get_text();
    size_t left() const { return left_; }
    void expect_end() const {
        if (left_ != 0) throw WireError("trailing bytes");
    }

private:
    const uint8_t* p_;
    size_t left_;
};

} // namespace vodid::rpc
