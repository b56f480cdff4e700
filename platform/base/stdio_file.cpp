/*
 * Reads and writes text files line by line over a C stream, converting between UTF-16 in memory
 * and UTF-8 or Windows-1252 on disk. Open picks the descriptor and, for a readable regular file,
 * scans it once to settle the encoding that ReadString then uses. With modeReplaceOnClose the
 * writes go to a temporary file, which Close renames over the target and Abort deletes. A
 * non-empty m_temporary marks such a pending replacement. Failures after opening are thrown
 * through fail or at the end of Close.
 */
#include "platform/base/stdio_file.h"

#include "platform/base/text_convert.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vodid {

// Only 0x80 to 0x9F need the table, 0x80 becoming U+20AC for example; the other bytes equal their
// code point. The cast to unsigned char matters where char is signed, since a negative value would
// miss the range test.
std::u16string fromWindows1252(std::string_view bytes) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    char32_t codePoint = 0;
    while (pos < bytes.size())
        if (!decodeUtf8(bytes, pos, codePoint)) return false;
    return true;
}

} // namespace vodid

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether the rest of the stream is UTF-8 throughout, read in blocks; a sequence cut by the end of a
// block is tried again with the next one.
bool streamIsUtf8(FILE* stream) {
    std::string pending;
    char block[64 * 1024];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, stream);
        pending.append(block, n);
        const bool last = n < sizeof block;
        size_t pos = 0;
        char32_t codePoint = 0;
        while (pos < pending.size()) {
            if (vodid::decodeUtf8(pending, pos, codePoint)) continue;
            // A UTF-8 sequence has at most four bytes, so with fewer left the failure may only be
            // a cut: E2 82 at the end of one block is completed by AC in the next. With four or
            // more bytes left, or no further block, it is final.
            if (!last && pending.size() - pos < 4) break;
            return false;
        }
        // Keeps the cut sequence for the next round, which needs pos to stand at its first byte.
        pending.erase(0, pos);
        if (last) return pending.empty();
    }
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

long nanoseconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_nsec;
}

// A new file beside target, made with the permissions a plain create would give (umask applied).
int createBeside(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The file must share the target's folder, because rename does not work across file
        // systems. Process id and counter keep processes and threads apart, and the clock bits
        // make a clash with a leftover file unlikely.
        name = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + "-" + std::to_string(nanoseconds() & 0xFFFFF);
        // O_EXCL makes open fail on an existing name instead of reusing that file. Only that
        // failure is tried again; others return at once with errno set.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

CStdioFile::~CStdioFile() {
    Abort();
    // getline allocates this buffer with malloc, so it is released with free.
    std::free(m_lineBuffer);
}

BOOL CStdioFile::Open(const char16_t* fileName, UINT openFlags, CFileException* error) {
    // A file still open is dropped, not committed: a pending replacement from an earlier Open is
    // lost unless Close came first.
    Abort();
    m_path = fileName ? CString(fileName) : CString();
    m_target = vodid::cstringToUtf8(m_path);
    m_temporary.clear();
    m_flags = openFlags;
    m_encoding = Encoding::Utf8;
    m_atStart = true;
    m_wholeFileChecked = false;
    auto refuse = [&](int e) {
        if (error) *error = CFileException(CFileException::OsErrorToException(e), e, m_path);
        return FALSE;
    };

    const UINT access = openFlags & 3;
    int flags = O_CLOEXEC | (access == modeWrite ? O_WRONLY : access == modeReadWrite ? O_RDWR : O_RDONLY);
    // All three conditions are needed; otherwise the replace flag has no effect and the file is
    // opened in place.
    const bool replace = (openFlags & modeReplaceOnClose) && (openFlags & modeCreate) && access == modeWrite;
    int fd = -1;
    if (replace) {
        // Through a link, the file it names is the one replaced.
        if (char* real = ::realpath(m_target.c_str(), nullptr)) {
            m_target = real;
            std::free(real);
        }
        struct stat old {};
        const bool exists = ::stat(m_target.c_str(), &old) == 0;
        // Tested before the temporary file is made, so a refusal leaves nothing behind.
        if (exists && S_ISDIR(old.st_mode)) return refuse(EISDIR);
        fd = createBeside(m_target, m_temporary);
        if (fd < 0) {
            m_temporary.clear();
            return refuse(errno);
        }
        if (exists) ::fchmod(fd, old.st_mode & 07777);
    } else {
        if (openFlags & modeCreate) flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
        fd = ::open(m_target.c_str(), flags, 0666);
        if (fd < 0) return refuse(errno);
        // Opening a folder for reading succeeds on POSIX systems, so it has to be recognised
        // afterwards.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return refuse(EISDIR);
        }
    }
    // fdopen with "w" does not truncate, so modeNoTruncate still holds here.
    m_pStream = ::fdopen(fd, access == modeRead ? "r" : access == modeWrite ? "w" : "r+");
    if (!m_pStream) {
        // Saved first, since close and unlink may change errno.
        const int e = errno;
        ::close(fd);
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return refuse(e);
    }
    if (access != modeWrite) decideEncoding();
    return TRUE;
}

void CStdioFile::decideEncoding() {
    struct stat st {};
    // The scan has to be rewound, which a pipe cannot do; its bytes would be lost to ReadString.
    if (::fstat(fileno(m_pStream), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const long start = std::ftell(m_pStream);
    const bool utf8 = streamIsUtf8(m_pStream);
    // Read before clearerr wipes the flag.
    const bool readFailed = std::ferror(m_pStream);
    std::clearerr(m_pStream);
    std::fseek(m_pStream, start, SEEK_SET);
    // A file that cannot be read through is judged line by line; the reads report the error.
    if (readFailed) return;
    m_encoding = utf8 ? Encoding::Utf8 : Encoding::Windows1252;
    m_wholeFileChecked = true;
}

BOOL CStdioFile::ReadString(CString& line) {
    line.Empty();
    // fail throws, so the code below does not meet a null stream.
    if (!m_pStream) fail(EBADF);
    // Cleared so that a stale code is not reported; a stream error that sets none becomes EIO.
    errno = 0;
    ssize_t n = ::getline(&m_lineBuffer, &m_lineCapacity, m_pStream);
    if (n < 0) {
        if (std::ferror(m_pStream)) fail(errno ? errno : EIO);
        return FALSE;
    }
    std::string_view bytes(m_lineBuffer, size_t(n));
    // A last line without a line end is still returned. "a\r\n" gives "a" in text mode and "a\r"
    // in binary mode.
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.remove_suffix(1);
        if (!(m_flags & typeBinary) && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    }
    if (m_atStart && m_encoding == Encoding::Utf8 && bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    m_atStart = false;
    // A stream that could not be checked as a whole (a pipe) is judged line by line.
    if (!m_wholeFileChecked) m_encoding = vodid::isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
    line = m_encoding == Encoding::Utf8 ? CString(vodid::fromUtf8(bytes))
                                        : CString(vodid::fromWindows1252(bytes));
    return TRUE;
}

void CStdioFile::WriteString(const char16_t* text) {
    if (!m_pStream) fail(EBADF);
    if (!text || !*text) return;
    std::string bytes = vodid::toUtf8(std::u16string_view(text));
    if (!(m_flags & typeBinary)) {
        std::string crlf;
        crlf.reserve(bytes.size() + bytes.size() / 16);
        for (char c : bytes) {
            // Each "\n" gains a CR, even one that already follows "\r", so callers pass "\n"
            // alone.
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
        bytes.swap(crlf);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_pStream) != bytes.size()) fail(errno ? errno : EIO);
}

void CStdioFile::Flush() {
    if (m_pStream && std::fflush(m_pStream) != 0) fail(errno);
}

void CStdioFile::Close() {
    if (!m_pStream) return;
    // Holds the first failure. The later steps still close the stream and clear up the temporary
    // file before anything is thrown.
    int error = 0;
    if (std::fflush(m_pStream) != 0) error = errno;
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (!error && !m_temporary.empty() && ::fsync(fileno(m_pStream)) != 0) error = errno;
    if (std::fclose(m_pStream) != 0 && !error) error = errno;
    m_pStream = nullptr;
    if (!m_temporary.empty()) {
        if (!error && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) error = errno;
        if (error) {
            ::unlink(m_temporary.c_str());
        } else if (int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                   folder >= 0) {
            ::fsync(folder); // the rename itself reaches the disk
            ::close(folder);
        }
        m_temporary.clear();
    }
    // Thrown last, when stream and temporary name are already cleared, so a later Abort or
    // destructor finds nothing to do.
    if (error) CFileException::ThrowOsError(error, m_path);
}

void CStdioFile::Abort() {
    // Without a replacement, fclose still writes out what is buffered, so text already written
    // stays in the file.
    if (m_pStream) std::fclose(m_pStream);
    m_pStream = nullptr;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

void CStdioFile::fail(int error) {
    CFileException::ThrowOsError(error, m_path);
}
