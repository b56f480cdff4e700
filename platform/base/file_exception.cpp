/*
 * Turns errno values into CFileException causes, and causes into the English sentences a person
 * sees. ThrowOsError maps the number and throws; whoever catches the exception can call
 * ReportError, which builds the sentence with GetErrorMessage and passes it to showErrorBox. The
 * one piece of shared state is the installed display handler, kept in an atomic so that it can be
 * replaced while other threads report errors.
 */
#include "platform/base/file_exception.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {
std::atomic<vodid::ErrorBoxHandler> g_errorBox{nullptr};
} // namespace

namespace vodid {
// Answers the previous handler, so a caller can put it back later; installing null returns to the
// standard error output.
ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler) {
    return g_errorBox.exchange(handler);
}

int showErrorBox(const CString& text, UINT type) {
    // Loaded once into a local, so a handler removed by another thread between the test and the
    // call cannot turn into a null call.
    if (ErrorBoxHandler handler = g_errorBox.load()) return handler(text, type);
    std::fprintf(stderr, "Error: %s\n", cstringToUtf8(text).c_str());
    std::fflush(stderr);
    return 1;
}
} // namespace vodid

int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    // This is how a non-blocking flock reports a lock that someone else holds.
    case EWOULDBLOCK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, const CString& fileName) {
    // The raw number travels with the cause because the mapping merges values: EACCES and EROFS
    // both become accessDenied.
    throw CFileException(OsErrorToException(osError), osError, fileName);
}

BOOL CFileException::GetErrorMessage(CString& message) const {
    // Stays in use for genericException and for an m_cause outside the enum, which the int
    // constructor parameter permits.
    const char16_t* picture = u"An unexpected error occurred while accessing %s.";
    switch (m_cause) {
    case none:
        picture = u"No error occurred with %s.";
        break;
    case fileNotFound:
        picture = u"%s was not found.";
        break;
    case badPath:
        picture = u"%s contains an invalid path.";
        break;
    case tooManyOpenFiles:
        picture = u"%s could not be opened because too many files are open.";
        break;
    case accessDenied:
        picture = u"Access to %s was denied.";
        break;
    case invalidFile:
        picture = u"An invalid file handle was used with %s.";
        break;
    case removeCurrentDir:
        picture = u"%s could not be removed because it is the current folder.";
        break;
    case directoryFull:
        picture = u"%s could not be created because the folder is full.";
        break;
    case badSeek:
        picture = u"Seeking in %s failed.";
        break;
    case hardIO:
        picture = u"A hardware input/output error occurred while accessing %s.";
        break;
    case sharingViolation:
        picture = u"A sharing violation occurred while accessing %s.";
        break;
    case lockViolation:
        picture = u"A locking violation occurred while accessing %s.";
        break;
    case diskFull:
        picture = u"The disk was full while writing %s.";
        break;
    case endOfFile:
        picture = u"An attempt was made to read %s past its end.";
        break;
    default:
        break;
    }
    const CString name = m_strFileName.IsEmpty() ? CString(u"an unnamed file") : m_strFileName;
    // Each picture must hold exactly one %s, since one string pointer is passed.
    message.Format(picture, name.GetString());
    return TRUE;
}

int CFileException::ReportError(UINT type, UINT /*messageId*/) const {
    CString message;
    GetErrorMessage(message);
    return vodid::showErrorBox(message, type);
}
