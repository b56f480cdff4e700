// ISequentialStream and IStream, with streams over memory and over files.
//
// Reading past the end is not an error: Read delivers the bytes there are and sets *pcbRead to their
// count. Memory streams answer S_OK then (as the platform's memory streams do); file streams answer
// S_FALSE when fewer bytes than asked for were read. Callers check *pcbRead.
// Writing past the end grows the stream; seeking past the end is allowed and the gap reads as zeros
// once something is written behind it. A seek to a negative position gives STG_E_INVALIDFUNCTION.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/com/unknown.h"

// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Storage access modes.
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

// Commit flags.
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

// Region lock types. <fcntl.h> has a LOCK_WRITE macro of its own (flock); this header's meaning wins.
#ifdef LOCK_WRITE
#undef LOCK_WRITE
#endif
inline constexpr DWORD LOCK_WRITE = 1;
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

// Stat.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;
inline constexpr DWORD STATFLAG_DEFAULT = 0; // pwcsName filled; free it with CoTaskMemFree
inline constexpr DWORD STATFLAG_NONAME = 1;  // pwcsName left null
inline constexpr DWORD STATFLAG_NOOPEN = 2;

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

class ISequentialStream : public IUnknown {
public:
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

class IStream : public ISequentialStream {
public:
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                           ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};
using LPSTREAM = IStream*;

VODID_INTERFACE_IID(ISequentialStream, IID_ISequentialStream)
VODID_INTERFACE_IID(IStream, IID_IStream)

// Task allocator (the name buffer of Stat with STATFLAG_DEFAULT is allocated with it).
void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);

// A new, empty, growable memory stream. hGlobal must be null (there is no global-memory handle here)
// and fDeleteOnRelease is ignored: the stream always owns its bytes.
HRESULT CreateStreamOnHGlobal(HANDLE hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);

// A stream over a file. grfMode: STGM_READ opens an existing file for reading; STGM_WRITE or
// STGM_READWRITE with STGM_CREATE (or with fCreate) creates the file or truncates it; STGM_READWRITE
// alone opens an existing file for reading and writing; fCreate with STGM_FAILIFTHERE fails with
// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when the file exists. The UTF-16 path is used as UTF-8.
// Errors: STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND, STG_E_ACCESSDENIED, STG_E_INVALIDPARAMETER.
HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                               IStream* pstmTemplate, IStream** ppstm);
HRESULT SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm);

namespace vodid {

// An empty memory stream (as CreateStreamOnHGlobal(nullptr, TRUE, ...)).
HRESULT CreateMemoryStream(IStream** ppstm);
// A memory stream holding a copy of the given bytes, positioned at the start.
HRESULT CreateMemoryStreamOnBytes(const void* data, size_t size, IStream** ppstm);
// Every byte of a stream, whatever its position; the position is left unchanged.
HRESULT GetStreamBytes(IStream* stream, std::vector<BYTE>& bytes);
// IStream::CopyTo through the source's Read and the target's Write, in chunks from the current positions: up
// to cb bytes, stopping at the source's end; a short write gives STG_E_MEDIUMFULL. Both counts are reported
// on failure too.
HRESULT CopyStreamRange(IStream* source, IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten);

} // namespace vodid
