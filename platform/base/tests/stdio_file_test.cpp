// Text files by lines: CR LF on disk, UTF-8 written, UTF-8 or Windows-1252 read, whole replacement.
#include "platform/base/stdio_file.h"
#include "platform/base/tests/file_bytes.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

using file_bytes::slurp;
using file_bytes::spit;

// Reads up to the first false from ReadString, so the result also shows whether an empty line was
// wrongly taken for the end of the file.
std::vector<CString> readLines(const std::string& path, CStdioFile::Encoding* encoding = nullptr) {
    CStdioFile file;
    EXPECT_TRUE(file.Open(CString(path.c_str()), CFile::modeRead | CFile::typeText));
    std::vector<CString> lines;
    CString line;
    while (file.ReadString(line))
        lines.push_back(line);
    // Asked after the reading but before Close, while the file is still open.
    if (encoding) *encoding = file.GetEncoding();
    file.Close();
    return lines;
}

class StdioFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return folder.path() + "/" + name; }
    vodid::test::TempFolder folder{"stdio-file"};
};

TEST_F(StdioFileTest, TextModeWritesUtf8WithCrLfAndReadsItBack) {
    const std::string p = path("a.txt");
    CStdioFile file;
    ASSERT_TRUE(file.Open(CString(p.c_str()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    // The last character lies outside the 16-bit range and is a surrogate pair in UTF-16; it must
    // come out as one four-byte sequence, not as two of three bytes. Each \n becomes CR LF, and no
    // line end is added after "last".
    file.WriteString(u"Gr\u00fc\u00dfe \u20ac \U0001F600\n\nlast");
    file.Close();
    EXPECT_EQ(slurp(p), "Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n\r\nlast");

    CStdioFile::Encoding encoding{};
    const std::vector<CString> lines = readLines(p, &encoding);
    EXPECT_EQ(encoding, CStdioFile::Encoding::Utf8);
    // The empty line in the middle counts, and so does the last one, which has no line end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], CString(u"Gr\u00fc\u00dfe \u20ac \U0001F600"));
    EXPECT_TRUE(lines[1].IsEmpty());
    EXPECT_EQ(lines[2], CString(u"last"));
}

TEST_F(StdioFileTest, ReadingDecodesWholeFilesAsUtf8ElseWindows1252) {
    struct Case {
        const char* bytes;
        CStdioFile::Encoding encoding;
        std::vector<std::u16string> lines;
    } cases[] = {
        // A byte-order mark is skipped; LF alone ends a line too; a lone CR stays.
        {"\xEF\xBB\xBFK\xC3\xA4se\nx\ry\r\n", CStdioFile::Encoding::Utf8, {u"K\u00e4se", u"x\ry"}},
        // One byte that is no UTF-8 makes the whole file Windows-1252, also lines that would be UTF-8.
        {"\xC3\xA4\r\nK\xE4se \x80 \x93q\x94 \x81\r\n",
         CStdioFile::Encoding::Windows1252,
         {u"\u00c3\u00a4", u"K\u00e4se \u20ac \u201cq\u201d \u0081"}},
        // A sequence cut short at the end of the file is no UTF-8.
        {"ok\r\n\xE2\x82", CStdioFile::Encoding::Windows1252, {u"ok", u"\u00e2\u201a"}},
        {"", CStdioFile::Encoding::Utf8, {}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so a case starts from its own bytes alone.
        spit(path("in.txt"), c.bytes);
        CStdioFile::Encoding encoding{};
        const std::vector<CString> lines = readLines(path("in.txt"), &encoding);
        EXPECT_EQ(encoding, c.encoding) << c.bytes;
        // Stops the test on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.bytes;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].str(), c.lines[i]) << c.bytes << " line " << i;
    }
}

TEST_F(StdioFileTest, Utf8SequencesAcrossReadBlocksAreJudgedWhole) {
    // 64 KiB blocks: put a three-byte character across the first boundary.
    std::string bytes(65535, 'a');
    // The filler takes offsets 0 to 65534, so the first byte of the character is the last one of
    // block one and the other two open block two. Judged block by block, both halves would be
    // broken UTF-8 and the file would fall back to Windows-1252.
    bytes += "\xE2\x82\xAC\n";
    spit(path("big.txt"), bytes);
    CStdioFile::Encoding encoding{};
    const std::vector<CString> lines = readLines(path("big.txt"), &encoding);
    EXPECT_EQ(encoding, CStdioFile::Encoding::Utf8);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Right(1), CString(u"\u20ac"));
}

TEST_F(StdioFileTest, OpenFailuresAnswerFalseWithTheCause) {
    CStdioFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(CString(path("missing").c_str()), CFile::modeRead | CFile::typeText, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // Linux lets a folder be opened for reading, so this case needs an answer of its own: access
    // denied, not an empty file.
    EXPECT_FALSE(file.Open(CString(folder.path().c_str()), CFile::modeRead | CFile::typeText, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    // Even with the replacement put off until Close, a missing folder has to show at Open, before
    // the caller has written anything.
    EXPECT_FALSE(file.Open(CString(path("no/such/folder/x").c_str()),
                           CFile::modeCreate | CFile::modeWrite | CFile::modeReplaceOnClose, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(StdioFileTest, WriteErrorsThrowFileExceptions) {
    CStdioFile file;
    // On Linux this device answers writes with "no space left". modeCreate is left out because the
    // device exists already.
    ASSERT_TRUE(file.Open(u"/dev/full", CFile::modeWrite | CFile::typeText));
    try {
        // Where the error appears depends on buffering: it may come from WriteString or from
        // Close, so both stand in the try block and FAIL is reached when neither throws.
        file.WriteString(std::u16string(100000, u'x').c_str());
        file.Close();
        FAIL() << "no error from a full device";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_strFileName, CString(u"/dev/full"));
    }
    // Outside the try block: giving up the file after a failed write must not throw again.
    file.Abort();
}

// The old file stays until Close has written the new one whole; Abort leaves it for good.
TEST_F(StdioFileTest, ReplaceOnCloseKeepsTheOldFileUntilComplete) {
    const std::string p = path("chart.txt");
    spit(p, "old\r\n");
    ::chmod(p.c_str(), 0640);
    // Together with modeReplaceOnClose, modeCreate must not empty the old file at Open; the checks
    // before Close rely on that.
    const UINT flags = CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::modeReplaceOnClose;

    CStdioFile aborted;
    ASSERT_TRUE(aborted.Open(CString(p.c_str()), flags));
    aborted.WriteString(u"new\n");
    // Flush may push the text out, but not into the file under the final name.
    aborted.Flush();
    EXPECT_EQ(slurp(p), "old\r\n");
    aborted.Abort();
    EXPECT_EQ(slurp(p), "old\r\n");
    {
        CStdioFile dropped; // going out of scope unclosed is an abort too
        ASSERT_TRUE(dropped.Open(CString(p.c_str()), flags));
        dropped.WriteString(u"half");
    }
    EXPECT_EQ(slurp(p), "old\r\n");

    CStdioFile file;
    ASSERT_TRUE(file.Open(CString(p.c_str()), flags));
    file.WriteString(u"new\n");
    file.Close();
    EXPECT_EQ(slurp(p), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits. The new content must carry the old file's mode, 0640, and
    // not the default of a newly created file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link the linked file is replaced and the link stays.
    const std::string link = path("link.txt");
    ASSERT_EQ(::symlink(p.c_str(), link.c_str()), 0);
    // The same object is opened again after Close, so nothing of the previous replacement may
    // linger in it.
    ASSERT_TRUE(file.Open(CString(link.c_str()), flags));
    file.WriteString(u"via link\n");
    file.Close();
    EXPECT_EQ(slurp(p), "via link\r\n");
    struct stat lst {};
    // lstat looks at the link itself; stat would follow it and report a regular file in either
    // case.
    ASSERT_EQ(::lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));

    // Nothing of the temporary files is left behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    // The two are chart.txt and link.txt. The count also covers the aborted and the dropped file,
    // whose temporary files must be gone as well.
    EXPECT_EQ(entries, 2);
}

// The box below is a plain function without state of its own, so it leaves what it was given in
// these variables; -1 means that it has not been called.
int recordedType = -1;
CString recordedText;
int recordingBox(const CString& text, UINT type) {
    recordedText = text;
    recordedType = int(type);
    // An arbitrary answer that ReportError has to pass on to its caller.
    return 7;
}

TEST(FileExceptionTest, ReportErrorShowsTheCauseThroughTheInstalledBox) {
    // The handler is shared, so the previous one is kept and put back at the end; otherwise later
    // error boxes would land in recordingBox.
    vodid::ErrorBoxHandler previous = vodid::setErrorBoxHandler(&recordingBox);
    // The cause is worked out from the system error first; the message is then expected to name
    // that cause and the file.
    CFileException e(CFileException::OsErrorToException(ENOSPC), ENOSPC, CString(u"/tmp/a.qct"));
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.ReportError(0x30), 7);
    EXPECT_EQ(recordedType, 0x30);
    EXPECT_EQ(recordedText, CString(u"The disk was full while writing /tmp/a.qct."));
    EXPECT_EQ(CFileException::OsErrorToException(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToException(EACCES), CFileException::accessDenied);
    // A file grown past its size limit counts as a full disk too.
    EXPECT_EQ(CFileException::OsErrorToException(EFBIG), CFileException::diskFull);
    vodid::setErrorBoxHandler(previous);
}

} // namespace
