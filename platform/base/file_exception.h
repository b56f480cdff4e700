// CFileException: a file error with its cause, the system's error number and the file's name, thrown
// by value by the file classes. ReportError shows the standard text for the cause in a message box.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

class CFileException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException() = default;
    CFileException(int cause, LONG osError, const CString& fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
    virtual ~CFileException() = default;

    // The cause that a system error number (errno) stands for.
    static int OsErrorToException(LONG osError);
    // Throws a CFileException for the errno value and the file.
    [[noreturn]] static void ThrowOsError(LONG osError, const CString& fileName = CString());

    // The standard text for the cause, with the file's name in it; TRUE.
    BOOL GetErrorMessage(CString& message) const;
    // Shows that text (type: the message box's MB_* flags); answers the button.
    int ReportError(UINT type = 0, UINT messageId = 0) const;

    int m_cause = none;
    LONG m_lOsError = 0;
    CString m_strFileName;
};

namespace vodid {
// How the base layer shows an error text to a person. The user-interface layer installs its message
// box (with its modal hook) when it is loaded; without it the text goes to standard error and the
// answer is IDOK (1).
using ErrorBoxHandler = int (*)(const CString& text, UINT type);
ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler);
int showErrorBox(const CString& text, UINT type);
} // namespace vodid
