// CArchive: a binary archive over a stream, storing or loading values in order (little-endian, strings as
// a 32-bit character count followed by UTF-16 units). Controls serialize their binary state through it
// (COleControl::Serialize); reading past the end of the stream or a stream failure throws
// CArchiveException, which the persistence entries turn into an error HRESULT.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/ole_interfaces.h"
#include "platform/com/stream.h"

class CArchiveException {
public:
    enum {
        none = 0,
        generic = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7
    };
    explicit CArchiveException(int cause = generic, HRESULT hr = E_FAIL) : m_cause(cause), m_hr(hr) {}
    int m_cause;
    HRESULT m_hr; // the stream's failure, or the code an archive error stands for
};
[[noreturn]] void AfxThrowArchiveException(int cause, HRESULT hr = E_FAIL);

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    // The archive keeps a reference on the stream and reads and writes at its current position.
    CArchive(IStream* pStream, UINT nMode);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    IStream* GetStream() const { return m_pStream; }

    // Exactly nMax bytes or CArchiveException(endOfFile).
    void Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush() {}
    // Bytes left between the position and the end of the stream (loading); the largest count for a
    // stream that cannot seek.
    ULONGLONG Remaining() const;

    CArchive& operator<<(BYTE v) { return put(&v, sizeof v); }
    CArchive& operator<<(WORD v) { return put(&v, sizeof v); }
    CArchive& operator<<(SHORT v) { return put(&v, sizeof v); }
    CArchive& operator<<(LONG v) { return put(&v, sizeof v); }
    CArchive& operator<<(DWORD v) { return put(&v, sizeof v); }
    CArchive& operator<<(float v) { return put(&v, sizeof v); }
    CArchive& operator<<(double v) { return put(&v, sizeof v); }
    CArchive& operator<<(const CString& s);
    CArchive& operator>>(BYTE& v) { return get(&v, sizeof v); }
    CArchive& operator>>(WORD& v) { return get(&v, sizeof v); }
    CArchive& operator>>(SHORT& v) { return get(&v, sizeof v); }
    CArchive& operator>>(LONG& v) { return get(&v, sizeof v); }
    CArchive& operator>>(DWORD& v) { return get(&v, sizeof v); }
    CArchive& operator>>(float& v) { return get(&v, sizeof v); }
    CArchive& operator>>(double& v) { return get(&v, sizeof v); }
    // A count past what the stream can hold is a badSchema error.
    CArchive& operator>>(CString& s);

private:
    CArchive& put(const void* p, UINT n) {
        Write(p, n);
        return *this;
    }
    CArchive& get(void* p, UINT n) {
        Read(p, n);
        return *this;
    }
    IStream* m_pStream;
    UINT m_nMode;
};
