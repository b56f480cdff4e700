/*
 * Reads and writes files through an IStream and reports failures as CFileException. Open fills the
 * caller's error object and returns FALSE, while the stream operations throw through fail, which
 * maps the HRESULT to a cause and adds the path kept since Open. Rename and Remove bypass the
 * stream and work on paths with the C runtime.
 */
#include "platform/com/file.h"

#include "platform/base/text_convert.h"

#include <cerrno>
#include <cstdio>

namespace {

// Codes without a case of their own, such as E_UNEXPECTED from a call with no open stream, become
// genericException.
int causeOf(HRESULT hr) {
    if (hr == STG_E_FILENOTFOUND) return CFileException::fileNotFound;
    if (hr == STG_E_PATHNOTFOUND || hr == STG_E_INVALIDPARAMETER) return CFileException::badPath;
    if (hr == STG_E_ACCESSDENIED) return CFileException::accessDenied;
    if (hr == STG_E_MEDIUMFULL) return CFileException::diskFull;
    return CFileException::genericException;
}

} // namespace

CStreamFile::~CStreamFile() {
    Close();
}

BOOL CStreamFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
    Close();
    const DWORD access = openFlags & 3u;
    const bool create = (openFlags & modeCreate) != 0;
    // Access and the 0x70 bits pass through unchanged and modeCreate is translated; other flags
    // are dropped.
    DWORD mode = access | (openFlags & 0x70u);
    if (create) mode |= STGM_CREATE;
    IStream* stream = nullptr;
    const HRESULT hr = SHCreateStreamOnFileEx(fileName, mode, 0, create ? TRUE : FALSE, nullptr, &stream);
    if (FAILED(hr) || !stream) {
        if (error) *error = CFileException(causeOf(hr), static_cast<LONG>(hr), CString(fileName));
        return FALSE;
    }
    // Takes over the reference from the creation call; Close releases it.
    m_stream = stream;
    m_path = CString(fileName);
    return TRUE;
}

UINT CStreamFile::Read(void* buffer, UINT count) {
    if (!m_stream) fail(E_UNEXPECTED);
    ULONG read = 0;
    const HRESULT hr = m_stream->Read(buffer, count, &read);
    if (FAILED(hr)) fail(hr);
    // A short count is returned to the caller, not thrown as in Write.
    return read;
}

void CStreamFile::Write(const void* buffer, UINT count) {
    if (!m_stream) fail(E_UNEXPECTED);
    ULONG written = 0;
    const HRESULT hr = m_stream->Write(buffer, count, &written);
    if (FAILED(hr)) fail(hr);
    // A successful but short write counts as a full disk: 60 of 100 bytes written throws diskFull.
    if (written != count) fail(STG_E_MEDIUMFULL);
}

ULONGLONG CStreamFile::Seek(LONGLONG offset, UINT from) {
    if (!m_stream) fail(E_UNEXPECTED);
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    ULARGE_INTEGER position{};
    const HRESULT hr = m_stream->Seek(move, from, &position);
    if (FAILED(hr)) fail(hr);
    return position.QuadPart;
}

ULONGLONG CStreamFile::GetLength() const {
    if (!m_stream) fail(E_UNEXPECTED);
    STATSTG stat{};
    // STATFLAG_NONAME leaves the name out, so there is no string to free.
    const HRESULT hr = m_stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) fail(hr);
    return stat.cbSize.QuadPart;
}

void CStreamFile::Close() {
    if (!m_stream) return;
    m_stream->Release();
    m_stream = nullptr;
    m_path.Empty();
}

void CStreamFile::Rename(LPCTSTR oldName, LPCTSTR newName) {
    // Failures here carry errno, not an HRESULT, so they go through ThrowOsError instead of fail.
    if (std::rename(vodid::toUtf8(oldName).c_str(), vodid::toUtf8(newName).c_str()) != 0)
        CFileException::ThrowOsError(errno, CString(oldName));
}

void CStreamFile::Remove(LPCTSTR fileName) {
    if (std::remove(vodid::toUtf8(fileName).c_str()) != 0)
        CFileException::ThrowOsError(errno, CString(fileName));
}

void CStreamFile::fail(HRESULT hr) const {
    throw CFileException(causeOf(hr), static_cast<LONG>(hr), m_path);
}
