// CFile's open flags and CStdioFile: a buffered file read and written by lines of text.
//
// Text on disk is UTF-8. Reading takes a file as UTF-8 when the whole of it is valid UTF-8 (a leading
// byte-order mark is skipped) and otherwise as Windows-1252, the 8-bit set of older files. In text mode
// every "\n" written becomes CR LF and every CR LF read becomes "\n". Sharing flags are accepted and
// not enforced (files here have no mandatory locks). Errors after opening throw CFileException by value.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/file_exception.h"

#include <cstdio>
#include <string>

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // With modeCreate and modeWrite: the writes go to a new file beside the path, and Close puts it
        // in the path's place in one step (flushed to the disk first, the old file's permissions kept).
        // Until then, and for good after Abort or a failed Close, the old file stays as it was.
        modeReplaceOnClose = 0x01000000,
    };
    virtual ~CFile() = default;
};

class CStdioFile : public CFile {
public:
    enum class Encoding { Utf8, Windows1252 };

    CStdioFile() = default;
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;
    // An open file is aborted (no error is raised from a destructor).
    ~CStdioFile() override;

    // FALSE when the file cannot be opened (a folder cannot), with the reason in error when given.
    virtual BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr);
    // One line without its line end; FALSE at the end of the file when nothing was read.
    virtual BOOL ReadString(CString& line);
    virtual void WriteString(const char16_t* text);
    virtual void Flush();
    // Flushes and closes (for modeReplaceOnClose: then replaces the old file); throws on failure,
    // after which the file is closed and a replacement left undone.
    virtual void Close();
    // Closes without raising anything; a replacement is left undone.
    virtual void Abort();

    bool IsOpen() const { return m_pStream != nullptr; }
    const CString& GetFilePath() const { return m_path; }
    // How the file read is decoded (known once it is open for reading).
    Encoding GetEncoding() const { return m_encoding; }

    FILE* m_pStream = nullptr;

private:
    void fail(int error);
    void decideEncoding();

    CString m_path;
    std::string m_target;    // the path, in UTF-8
    std::string m_temporary; // for modeReplaceOnClose: the file written
    UINT m_flags = 0;
    Encoding m_encoding = Encoding::Utf8;
    bool m_atStart = true;
    bool m_wholeFileChecked = false;
    char* m_lineBuffer = nullptr;
    size_t m_lineCapacity = 0;
};

namespace vodid {
// Windows-1252 to UTF-16 (the five bytes the set leaves undefined keep their value, as Windows does).
std::u16string fromWindows1252(std::string_view bytes);
// Whether the bytes are UTF-8 throughout, as decodeUtf8 reads it.
bool isValidUtf8(std::string_view bytes);
} // namespace vodid
