// IStream over a growable block of memory. Clones share the bytes and keep their own position.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/com/stream.h"
#include "platform/com/simple_unknown.h"

namespace {

// Largest size a memory stream may reach; writes and SetSize beyond it give STG_E_MEDIUMFULL.
constexpr ULONGLONG kMaxMemoryStreamBytes = 0x7FFFFFFFull;

// Owned jointly by a stream and its clones, so the bytes live until the last of them goes. The one
// lock covers the bytes and the position of each stream that uses them.
struct SharedBytes {
    std::mutex lock;
    std::vector<BYTE> bytes;
};

class MemoryStream final : public vodid::com::SimpleUnknown<IStream, IID_ISequentialStream> {
public:
    explicit MemoryStream(std::shared_ptr<SharedBytes> data, ULONGLONG position = 0)
        : data_(std::move(data)), position_(position) {}

    // A short read is still S_OK, so callers must look at the count: with 10 bytes and the
    // position at 8, a request for 5 gives 2, and the next gives 0.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard guard(data_->lock);
        const auto& bytes = data_->bytes;
        ULONG n = 0;
        // Seek may leave the position beyond the end; without this test the unsigned subtraction
        // would wrap.
        if (position_ < bytes.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes.size() - position_));
        if (n) std::memcpy(pv, bytes.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    // Writes all cb bytes or none; a refused write leaves size and position as they were.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (cb == 0) return S_OK;
        std::lock_guard guard(data_->lock);
        auto& bytes = data_->bytes;
        // Compared by subtraction, since position_ + cb could wrap for a very large position. At
        // 0x7FFFFFFE one byte still fits and two are refused.
        if (position_ > kMaxMemoryStreamBytes || cb > kMaxMemoryStreamBytes - position_)
            return STG_E_MEDIUMFULL;
        ULONGLONG end = position_ + cb;
        try {
            // resize fills a gap with zeros: with 4 bytes stored, writing 2 at position 10 gives
            // size 12 with bytes 4 to 9 zero.
            if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(bytes.data() + position_, pv, cb);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    // Going beyond the end is allowed and does not change the size. On failure position_ and
    // newPosition stay as they were.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard guard(data_->lock);
        // 128 bits hold an unsigned 64-bit base plus a signed move without overflow. With 10
        // bytes, STREAM_SEEK_END and -3 give 7; STREAM_SEEK_CUR at 2 with -3 gives -1, which is
        // refused.
        __int128 base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = position_;
            break;
        case STREAM_SEEK_END:
            base = data_->bytes.size();
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        __int128 target = base + move.QuadPart;
        if (target < 0 || target > static_cast<__int128>(UINT64_MAX)) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > kMaxMemoryStreamBytes) return STG_E_MEDIUMFULL;
        std::lock_guard guard(data_->lock);
        try {
            // Clones see the new size too. Added bytes are zero; positions are not adjusted, so
            // after a cut a stream may stand beyond the end and read 0 bytes.
            data_->bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                   ULARGE_INTEGER* pcbWritten) override {
        // No lock may be held here: the target can be a clone with the same non-recursive mutex,
        // which Read and Write take one after the other.
        return vodid::CopyStreamRange(this, target, cb, pcbRead, pcbWritten);
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        std::memset(static_cast<void*>(stat), 0, sizeof(STATSTG));
        stat->type = STGTY_STREAM;
        std::lock_guard guard(data_->lock);
        stat->cbSize.QuadPart = data_->bytes.size();
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        ULONGLONG position;
        {
            std::lock_guard guard(data_->lock);
            position = position_;
        }
        *ppstm = new (std::nothrow) MemoryStream(data_, position);
        return *ppstm ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~MemoryStream() = default;

    std::shared_ptr<SharedBytes> data_;
    ULONGLONG position_; // guarded by data_->lock
};

} // namespace

HRESULT CreateStreamOnHGlobal(HANDLE hGlobal, BOOL, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    // Memory of the caller is not adopted: a handle is refused, and the flag after it has no
    // effect.
    if (hGlobal) return E_INVALIDARG;
    return vodid::CreateMemoryStream(ppstm);
}

namespace vodid {

// Moves both streams on from where they stand. Meeting the source's end early is success: for cb
// 200000 with 100000 left, the reads give 65536, 34464 and 0, and both counts are 100000.
HRESULT CopyStreamRange(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!source || !target) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    std::vector<BYTE> chunk(64 * 1024);
    HRESULT hr = S_OK;
    while (left > 0) {
        ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(left, chunk.size()));
        ULONG got = 0;
        hr = source->Read(chunk.data(), want, &got);
        if (FAILED(hr) || got == 0) break;
        read += got;
        ULONG put = 0;
        hr = target->Write(chunk.data(), got, &put);
        written += put;
        if (FAILED(hr)) break;
        // A target that takes less than it was given without an error counts as full. The source
        // has already moved past the whole chunk, so the read count can exceed the written one.
        if (put < got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
        left -= got;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    // Other success codes, such as S_FALSE from a Read at the end, become S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CreateMemoryStream(IStream** ppstm) {
    return CreateMemoryStreamOnBytes(nullptr, 0, ppstm);
}

// The bytes are copied, so the caller may free its buffer afterwards. Null data with size 0 makes
// an empty stream.
HRESULT CreateMemoryStreamOnBytes(const void* data, size_t size, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if ((!data && size) || size > kMaxMemoryStreamBytes) return E_INVALIDARG;
    auto shared = std::make_shared<SharedBytes>();
    if (size) {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        shared->bytes.assign(bytes, bytes + size);
    }
    *ppstm = new (std::nothrow) MemoryStream(std::move(shared));
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

// Reads from the start of the stream wherever it stands, then puts the position back.
HRESULT GetStreamBytes(IStream* stream, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (!stream) return E_INVALIDARG;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER saved{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &saved);
    if (FAILED(hr)) return hr;
    STATSTG stat{};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // Also keeps the size within a ULONG for the single Read below.
    if (stat.cbSize.QuadPart > kMaxMemoryStreamBytes) return E_OUTOFMEMORY;
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG got = 0;
    hr = bytes.empty() ? S_OK : stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    // The read may give less than Stat promised, for instance if a clone cut the bytes in between.
    if (SUCCEEDED(hr)) bytes.resize(got);
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(saved.QuadPart);
    // Done even after a failed read, whose error is then the one returned.
    HRESULT seek = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) {
        bytes.clear();
        return hr;
    }
    return FAILED(seek) ? seek : S_OK;
}

} // namespace vodid
