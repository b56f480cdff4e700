// IStream over a file, opened with POSIX calls. Reads and writes go straight to the file.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text_convert.h"
#include "platform/com/stream.h"
#include "platform/com/simple_unknown.h"

namespace {

// Turns the errno of a failed call into the storage error a COM caller expects. Several causes
// share one result: a full disk, an exhausted quota and the file size limit all become
// STG_E_MEDIUMFULL. Values without a case become E_FAIL. The number is passed in rather than read
// here, so a caller can save errno before making other calls that might change it.
HRESULT errnoToHresult(int error) {
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case EEXIST:
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
        return HRESULT_FROM_WIN32(4); // ERROR_TOO_MANY_OPEN_FILES
    case EINVAL:
        return STG_E_INVALIDPARAMETER;
    default:
        return E_FAIL;
    }
}

// The sum is done in 128 bits because a 64-bit second count times 10,000,000 can overflow 64 bits.
// The Unix epoch (0 s, 0 ns) gives 116444736000000000 ticks, split into low word 0xD53E8000 and
// high word 0x019DB1DE.
FILETIME toFileTime(const struct timespec& t) {
    // 100-ns intervals since 1601-01-01.
    __int128 ticks = (static_cast<__int128>(t.tv_sec) + 11644473600LL) * 10000000 + t.tv_nsec / 100;
    // Times before 1601 would be negative and turn into huge values once cast to unsigned, so they
    // are clamped to zero.
    if (ticks < 0) ticks = 0;
    uint64_t v = static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// Owns an open descriptor. The stream position is not stored here: it is the descriptor's own file
// offset, which Read, Write and Seek all move.
class FileStream final : public vodid::com::SimpleUnknown<IStream, IID_ISequentialStream> {
public:
    // Takes over fd, which the destructor closes. The mode is kept whole because Stat reports it,
    // while the access checks look at its low two bits.
    FileStream(int fd, std::u16string name, DWORD mode) : fd_(fd), name_(std::move(name)), mode_(mode) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
        ULONG total = 0;
        // One read may deliver less than asked, so the loop goes on until cb bytes are in or read
        // returns 0 at the end. With 30 bytes left and cb of 100, the first pass gets 30, the
        // second 0, and the result is S_FALSE with a count of 30.
        while (total < cb) {
            ssize_t n = ::read(fd_, static_cast<BYTE*>(pv) + total, cb - total);
            if (n < 0) {
                // A signal interrupted the call before any data moved, so the same request is
                // repeated.
                if (errno == EINTR) continue;
                if (pcbRead) *pcbRead = total;
                // Bytes already delivered are kept and reported with S_FALSE; the read fault is
                // returned when nothing was read at all.
                return total ? S_FALSE : STG_E_READFAULT;
            }
            if (n == 0) break;
            total += static_cast<ULONG>(n);
        }
        if (pcbRead) *pcbRead = total;
        return total < cb ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
        ULONG total = 0;
        while (total < cb) {
            ssize_t n = ::write(fd_, static_cast<const BYTE*>(pv) + total, cb - total);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (pcbWritten) *pcbWritten = total;
                // Unlike Read, a failure here is an error even after a partial write, and
                // *pcbWritten tells how much went out. errno still belongs to the failed write
                // because no other call comes between.
                return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? STG_E_MEDIUMFULL
                                                                            : STG_E_WRITEFAULT;
            }
            total += static_cast<ULONG>(n);
        }
        if (pcbWritten) *pcbWritten = total;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int whence;
        switch (origin) {
        case STREAM_SEEK_SET:
            whence = SEEK_SET;
            break;
        case STREAM_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        case STREAM_SEEK_END:
            whence = SEEK_END;
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // The offset is signed and counts from the origin: -10 from the end of a 100-byte file
        // gives 90. A target before the start makes lseek fail and leaves the position as it was.
        off_t at = ::lseek(fd_, static_cast<off_t>(move.QuadPart), whence);
        if (at < 0) return STG_E_INVALIDFUNCTION;
        if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(at);
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
        // A larger value would turn negative in the cast to off_t.
        if (size.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
        // The file offset does not move, so after shrinking a file the position may lie beyond its
        // new end.
        if (::ftruncate(fd_, static_cast<off_t>(size.QuadPart)) != 0) return errnoToHresult(errno);
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                   ULARGE_INTEGER* pcbWritten) override {
        return vodid::CopyStreamRange(this, target, cb, pcbRead, pcbWritten);
    }

    HRESULT Commit(DWORD) override {
        // Writes are not buffered in this object, so committing means asking the system to flush
        // the file to its device. EINVAL is let pass because fsync reports it for descriptors that
        // do not support syncing.
        if ((mode_ & 3) != STGM_READ && ::fsync(fd_) != 0 && errno != EINVAL) return STG_E_WRITEFAULT;
        return S_OK;
    }
    // Writes have already gone to the file, so there is nothing pending to drop.
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errnoToHresult(errno);
        // Clearing first leaves pwcsName null when STATFLAG_NONAME is given, and zeroes the fields
        // not set below.
        std::memset(static_cast<void*>(stat), 0, sizeof(STATSTG));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
        stat->mtime = toFileTime(st.st_mtim);
        stat->ctime = toFileTime(st.st_ctim);
        stat->atime = toFileTime(st.st_atim);
        stat->grfMode = mode_;
        if (!(flags & STATFLAG_NONAME)) {
            // The name is the caller's to free with CoTaskMemFree. The extra element holds the
            // terminating zero, which c_str supplies to the copy.
            auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
            if (!name) return STG_E_INSUFFICIENTMEMORY;
            std::memcpy(name, name_.c_str(), (name_.size() + 1) * sizeof(OLECHAR));
            stat->pwcsName = name;
        }
        return S_OK;
    }

    // Clones of file streams are not offered (as on the platform).
    HRESULT Clone(IStream** ppstm) override {
        if (ppstm) *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so outside code can neither delete the stream directly nor place it on the stack.
    ~FileStream() { ::close(fd_); }

    int fd_;
    std::u16string name_;
    DWORD mode_;
};

} // namespace

HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD, BOOL fCreate, IStream* pstmTemplate,
                               IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    // An empty name is refused like a null one, and template streams are not supported.
    if (!pszFile || !*pszFile || pstmTemplate) return STG_E_INVALIDPARAMETER;
    const DWORD access = grfMode & 3;
    if (access > STGM_READWRITE) return STG_E_INVALIDPARAMETER;

    std::u16string name(pszFile);
    std::string path = vodid::toUtf8(name);
    if (path.find('\0') != std::string::npos) return STG_E_INVALIDPARAMETER;

    int flags = O_CLOEXEC;
    flags |= access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR;
    // STGM_CREATE wins over fCreate and empties an existing file. fCreate alone uses O_EXCL, so an
    // existing file gives ERROR_ALREADY_EXISTS. With neither, the file must exist.
    if (grfMode & STGM_CREATE)
        flags |= O_CREAT | O_TRUNC;
    else if (fCreate)
        flags |= O_CREAT | O_EXCL;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once, since the stat call below may overwrite errno.
        int error = errno;
        if (error == ENOENT) {
            // A missing folder on the way is a missing path, not a missing file.
            std::string::size_type slash = path.find_last_of('/');
            // The folder of "a/b.txt" is "a", that of "/b.txt" is "/", and a name without a slash
            // lies in the current folder.
            std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STG_E_PATHNOTFOUND;
        }
        return errnoToHresult(error);
    }
    struct stat st {};
    // Opening a folder for reading succeeds on POSIX, so folders have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    *ppstm = new (std::nothrow) FileStream(fd, std::move(name), grfMode);
    // No FileStream exists to own the descriptor, so it must be closed here or it would leak.
    if (!*ppstm) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Derives fCreate from the mode bits and passes no template. With STGM_CREATE set, the function
// above takes its truncating branch before it looks at fCreate.
HRESULT SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm) {
    return SHCreateStreamOnFileEx(pszFile, grfMode, 0, (grfMode & (STGM_CREATE | STGM_CONVERT)) != 0, nullptr,
                                  ppstm);
}
