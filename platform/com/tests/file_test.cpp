// CStreamFile: what opening reports, reading and writing whole buffers, and the one-step replacement.
#include "platform/com/file.h"

#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Joins the parts as UTF-8 and converts the whole path, since CStreamFile takes UTF-16 names.
CString at(const vodid::test::TempFolder& folder, const char* name) {
    return CString(vodid::fromUtf8(folder.path() + "/" + name));
}

// Reads all bytes unchanged. A file that cannot be opened gives an empty string, which the last
// check of the rename test uses to see that the file is gone.
std::string slurp(const CString& path) {
    std::ifstream in(vodid::toUtf8(path.GetString()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StreamFile, OpeningReportsTheCause) {
    vodid::test::TempFolder folder;
    ASSERT_TRUE(folder.ok());
    CStreamFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(at(folder, "missing.bin"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // modeCreate makes a missing file but not the folders above it, so the cause is badPath and
    // not fileNotFound.
    EXPECT_FALSE(file.Open(at(folder, "no/such/folder.bin"), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    EXPECT_FALSE(file.IsOpen());
}

TEST(StreamFile, WritesAndReadsBytesAndRenamesOverAnOldFile) {
    vodid::test::TempFolder folder;
    ASSERT_TRUE(folder.ok());
    // The length is given because the data holds a zero byte; without it the string would end
    // after "ab". The final 0xFF checks that bytes pass through without text conversion.
    const std::string bytes("ab\0cd\xff", 6);
    {
        // The inner block closes the file before it is renamed below.
        CStreamFile file;
        ASSERT_TRUE(
            file.Open(at(folder, "new.bin"), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        EXPECT_EQ(file.GetLength(), bytes.size());
        // Reading a file opened for writing only is refused.
        char c;
        EXPECT_THROW(file.Read(&c, 1), CFileException);
    }
    // The temporary stream is destroyed at the end of the statement, so "old" is on disk and the
    // file closed before the rename.
    std::ofstream(vodid::toUtf8(at(folder, "old.bin").GetString())) << "old";
    CStreamFile::Rename(at(folder, "new.bin"), at(folder, "old.bin"));
    EXPECT_EQ(slurp(at(folder, "old.bin")), bytes);

    CStreamFile file;
    ASSERT_TRUE(file.Open(at(folder, "old.bin"), CFile::modeRead));
    char buffer[16] = {};
    // The buffer has room for 16 bytes and the file holds 6, so 6 is returned without an error.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), bytes.size()); // fewer only at the end
    EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    file.Close();
    // The rename moved the file away from this name, so there is nothing to remove and the call
    // throws.
    EXPECT_THROW(CStreamFile::Remove(at(folder, "new.bin")), CFileException);
    CStreamFile::Remove(at(folder, "old.bin"));
    EXPECT_TRUE(slurp(at(folder, "old.bin")).empty());
}

} // namespace
