// CStreamFile: a binary file over the file stream (SHCreateStreamOnFileEx), with CFile's open flags.
// Open reports failure through its result and the optional exception object; Read, Write, Seek and the
// static Rename and Remove throw CFileException by value, as the platform's file class does. For errors of
// the stream, the exception's m_lOsError holds the stream's HRESULT; for Rename and Remove the errno value.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/stdio_file.h"
#include "platform/com/stream.h"

// The open flags' access and sharing bits are the storage modes' bits; modeCreate creates the file or
// truncates it; the file is always binary (typeText and modeReplaceOnClose are not offered here).
class CStreamFile : public CFile {
public:
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CStreamFile() = default;
    CStreamFile(const CStreamFile&) = delete;
    CStreamFile& operator=(const CStreamFile&) = delete;
    ~CStreamFile() override;

    // Closes a file already open first. FALSE on failure, with the cause in *error when given.
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // Up to count bytes from the position; fewer only at the end of the file.
    UINT Read(void* buffer, UINT count);
    // All count bytes, or CFileException (diskFull for a short write).
    void Write(const void* buffer, UINT count);
    ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG GetLength() const;
    // Lets the file go; closing a closed file does nothing.
    void Close();
    bool IsOpen() const { return m_stream != nullptr; }
    const CString& GetFilePath() const { return m_path; }

    // Renames a file, replacing a file of the new name at once (one step: a reader sees the old file or
    // the new one, never a part).
    static void Rename(LPCTSTR oldName, LPCTSTR newName);
    static void Remove(LPCTSTR fileName);

private:
    [[noreturn]] void fail(HRESULT hr) const;

    IStream* m_stream = nullptr;
    CString m_path;
};
