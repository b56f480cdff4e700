/*
 * Moves raw bytes between memory and a COM stream, in the one direction fixed at construction, and
 * turns a failed or short transfer into an exception. The typed operators end in Read or Write, so
 * the direction, the null stream and the byte count are checked there. Values carry no tag or
 * type, so loading must repeat the order and types used when storing.
 */
#include "platform/ui/archive.h"

#include <vector>

void AfxThrowArchiveException(int cause, HRESULT hr) {
    throw CArchiveException(cause, hr);
}

CArchive::CArchive(IStream* pStream, UINT nMode) : m_pStream(pStream), m_nMode(nMode) {
    if (m_pStream) m_pStream->AddRef();
}

CArchive::~CArchive() {
    if (m_pStream) m_pStream->Release();
}

void CArchive::Read(void* lpBuf, UINT nMax) {
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, E_UNEXPECTED);
    if (nMax == 0) return;
    if (!m_pStream) AfxThrowArchiveException(CArchiveException::generic, E_POINTER);
    ULONG got = 0;
    HRESULT hr = m_pStream->Read(lpBuf, nMax, &got);
    if (FAILED(hr)) AfxThrowArchiveException(CArchiveException::generic, hr);
    // A stream may report success with fewer bytes than asked; without this check the caller would
    // go on with a half-filled buffer.
    if (got < nMax) AfxThrowArchiveException(CArchiveException::endOfFile, STG_E_READFAULT);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, E_UNEXPECTED);
    if (nMax == 0) return;
    if (!m_pStream) AfxThrowArchiveException(CArchiveException::generic, E_POINTER);
    ULONG put = 0;
    HRESULT hr = m_pStream->Write(lpBuf, nMax, &put);
    if (FAILED(hr)) AfxThrowArchiveException(CArchiveException::generic, hr);
    if (put < nMax) AfxThrowArchiveException(CArchiveException::generic, STG_E_WRITEFAULT);
}

// u"ab" is stored as the count 2 and then 4 bytes; an empty string is the count alone, since Write
// returns at once for zero bytes.
CArchive& CArchive::operator<<(const CString& s) {
    const DWORD n = static_cast<DWORD>(s.GetLength());
    *this << n;
    Write(s.GetString(), n * sizeof(char16_t));
    return *this;
}

CArchive& CArchive::operator>>(CString& s) {
    DWORD n = 0;
    *this >> n;
    // A count the stream cannot hold is a damaged archive, not an allocation to try.
    if (n > Remaining() / sizeof(char16_t))
        AfxThrowArchiveException(CArchiveException::badSchema, STG_E_INVALIDHEADER);
    std::u16string text(n, u'\0');
    Read(text.data(), n * sizeof(char16_t));
    s = CString(text.c_str(), static_cast<int>(n));
    return *this;
}

ULONGLONG CArchive::Remaining() const {
    if (!m_pStream) return 0;
    ULARGE_INTEGER pos{}, end{};
    LARGE_INTEGER zero{};
    // A stream that cannot tell its size is trusted; its reads still stop at its end.
    if (FAILED(m_pStream->Seek(zero, STREAM_SEEK_CUR, &pos))) return ~0ULL;
    if (FAILED(m_pStream->Seek(zero, STREAM_SEEK_END, &end))) return ~0ULL;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(pos.QuadPart);
    // The next Read continues from the stream's position, so it is put back after the trip to the
    // end. With position 4 and end 10, 6 bytes remain and a string count of up to 3 passes.
    m_pStream->Seek(back, STREAM_SEEK_SET, nullptr);
    return end.QuadPart > pos.QuadPart ? end.QuadPart - pos.QuadPart : 0;
}
