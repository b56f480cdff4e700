// An IStream over a byte vector for the stream tests: counts reads and can fail writes.
#pragma once

#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Reads, writes and seeks share one position, so a test that writes first has to rewind() before
// reading back. The object does not count references: AddRef() and Release() leave it alive, and
// its lifetime is up to the test that declares it.
class TestStream : public IStream {
public:
    TestStream() = default;
    explicit TestStream(std::vector<BYTE> data) : bytes(std::move(data)) {}
    virtual ~TestStream() = default;

    std::vector<BYTE> bytes;
    size_t pos = 0;
    int reads = 0;
    ULONG largestRead = 0;
    // The default is the largest size_t, which in practice means no limit.
    size_t writeLimit = size_t(-1); // writes beyond this many bytes in total fail
    size_t written = 0;

    void rewind() { pos = 0; }
    size_t remaining() const { return bytes.size() - pos; }

    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // A short read is still S_OK: asking for 4 bytes with 3 left gives 3, and at the end 0.
    // Callers have to look at the returned count.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        ++reads;
        largestRead = std::max(largestRead, cb);
        const size_t n = std::min<size_t>(cb, remaining());
        // Skipped for 0 bytes because an empty vector's data() may be null.
        if (n) std::memcpy(pv, bytes.data() + pos, n);
        pos += n;
        if (pcbRead) *pcbRead = ULONG(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        // All or nothing: with a limit of 10 and 8 bytes written, a write of 4 stores none. The
        // total counts overwritten bytes again.
        if (written + cb > writeLimit) return STG_E_MEDIUMFULL;
        const BYTE* p = static_cast<const BYTE*>(pv);
        // Grows only when the write passes the end, so overwriting in the middle keeps what
        // follows.
        if (pos + cb > bytes.size()) bytes.resize(pos + cb);
        std::copy(p, p + cb, bytes.begin() + long(pos));
        pos += cb;
        written += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        long long base = origin == STREAM_SEEK_SET   ? 0
                         : origin == STREAM_SEEK_CUR ? (long long)pos
                                                     : (long long)bytes.size();
        long long target = base + move.QuadPart;
        // Rejected before pos changes, so a failed seek leaves the position alone.
        if (target < 0) return STG_E_INVALIDFUNCTION;
        pos = size_t(target);
        if (newPos) newPos->QuadPart = pos;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        bytes.resize(size_t(size.QuadPart));
        return S_OK;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

// UTF-16LE bytes of an ASCII/BMP text.
inline std::vector<BYTE> utf16le(const std::u16string& text) {
    std::vector<BYTE> out;
    for (char16_t c : text) {
        out.push_back(BYTE(c & 0xFF));
        out.push_back(BYTE(c >> 8));
    }
    return out;
}
