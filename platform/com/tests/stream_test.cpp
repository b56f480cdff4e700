/*
 * Drives the platform's IStream implementations, in memory and on disk, through the COM interface
 * and checks return codes, byte counts and positions. The memory tests start from an empty stream
 * or from given bytes; the file tests work in a temporary folder owned by their fixture. Seek
 * position carries over from step to step, so the expected counts depend on the calls before them.
 * The two kinds of stream answer a short read differently: S_OK in memory, S_FALSE on a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/com/stream.h"

namespace {

// The value is signed because seeks from the end or the current position go backwards with
// negative offsets.
LARGE_INTEGER offset(LONGLONG v) {
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

ULARGE_INTEGER usize(ULONGLONG v) {
    ULARGE_INTEGER u;
    u.QuadPart = v;
    return u;
}

// Seeking by zero from the current position moves nothing but reports where the stream stands, so
// this can be called between any two steps.
ULONGLONG position(IStream* s) {
    ULARGE_INTEGER at{};
    EXPECT_EQ(s->Seek(offset(0), STREAM_SEEK_CUR, &at), S_OK);
    return at.QuadPart;
}

TEST(MemoryStream, ReadWriteSeekAndSize) {
    CComPtr<IStream> s;
    // A null handle asks for a new memory block, and TRUE makes the stream free it on its last
    // release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(position(s), 11u);

    ULARGE_INTEGER at{};
    // Five back from the end of 11 bytes is position 6, the w of "world".
    ASSERT_EQ(s->Seek(offset(-5), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 6u);
    char buf[32] = {};
    ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK) << "a short read is not an error";
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, n), "world");
    // At the end a read still answers S_OK, so a caller must look at the count of 0 to stop.
    ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
    EXPECT_EQ(n, 0u);

    // A target before the first byte and an origin outside STREAM_SEEK_SET, CUR and END (0 to 2)
    // are both refused.
    EXPECT_EQ(s->Seek(offset(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(position(s), 11u) << "a failed seek keeps the position";

    // Writing behind the end leaves a zero-filled gap.
    ASSERT_EQ(s->Seek(offset(15), STREAM_SEEK_SET, nullptr), S_OK);
    // The text ends at index 10, so indexes 11 to 14 become the gap, the mark lands at 15 and the
    // size grows to 16.
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
    std::vector<BYTE> bytes;
    ASSERT_EQ(vodid::GetStreamBytes(s, bytes), S_OK);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[15], '!');
    EXPECT_EQ(position(s), 16u) << "GetStreamBytes keeps the position";

    ASSERT_EQ(s->SetSize(usize(5)), S_OK);
    STATSTG st{};
    // STATFLAG_NONAME leaves pwcsName null, so there is no string to free afterwards.
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 5u);
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(s->SetSize(usize(1ull << 40)), STG_E_MEDIUMFULL);

    // Far beyond any size a write fails cleanly instead of wrapping.
    ASSERT_EQ(s->Seek(offset(LLONG_MAX), STREAM_SEEK_SET, nullptr), S_OK);
    // The seek to LLONG_MAX is accepted, but adding one byte there would overflow a signed 64-bit
    // end position, so the write has to check before it adds.
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_MEDIUMFULL);
    EXPECT_EQ(n, 0u);
}

TEST(MemoryStream, OverBytesClonesAndCopyTo) {
    const char data[] = "0123456789";
    CComPtr<IStream> s;
    // The length of 10 leaves out the literal's terminating zero.
    ASSERT_EQ(vodid::CreateMemoryStreamOnBytes(data, 10, &s), S_OK);
    EXPECT_EQ(position(s), 0u);
    char buf[4];
    ULONG n = 0;
    // Moves to position 3 so that the clone has a position other than the start to inherit.
    s->Read(buf, 3, &n);

    CComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(position(clone), 3u) << "a clone starts at the same position";
    clone->Read(buf, 2, &n);
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_EQ(position(s), 3u) << "and moves on its own";
    clone->Seek(offset(0), STREAM_SEEK_SET, nullptr);
    clone->Write("AB", 2, nullptr);
    s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
    // This read also leaves the original at position 2, which is where the copy below begins.
    s->Read(buf, 2, &n);
    EXPECT_EQ(std::string(buf, 2), "AB") << "clones share the bytes";

    CComPtr<IStream> target;
    ASSERT_EQ(vodid::CreateMemoryStream(&target), S_OK);
    ULARGE_INTEGER read{}, written{};
    // Asking for more than is left is no error: 10 bytes less the 2 already read gives 8 copied.
    ASSERT_EQ(s->CopyTo(target, usize(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 8u);
    EXPECT_EQ(written.QuadPart, 8u);
    std::vector<BYTE> bytes;
    // The target now stands at its end, yet the whole content comes back, because the bytes are
    // taken regardless of position.
    vodid::GetStreamBytes(target, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "23456789");

    CComPtr<ISequentialStream> seq;
    EXPECT_EQ(s.QueryInterface(&seq), S_OK);
    // COM requires a query for IUnknown to give the same pointer from every interface of one
    // object, so two routes are compared.
    CComPtr<IUnknown> a, b;
    s.QueryInterface(&a);
    seq.QueryInterface(&b);
    EXPECT_EQ(a.p, b.p) << "one identity";
    CComPtr<IStream> onHandle;
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HANDLE>(1), TRUE, &onHandle), E_INVALIDARG);
}

class FileStreamTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }
    std::u16string path(const std::string& name) const { return vodid::fromUtf8((dir_ / name).string()); }
    vodid::test::TempFolder folder_{"com-stream"};
    // Initialised from folder_, so it must stay declared after it.
    std::filesystem::path dir_ = folder_.path();
};

TEST_F(FileStreamTest, CreateWriteReopenRead) {
    const std::u16string file = path("d\u00e4ta.bin"); // non-ASCII name travels as UTF-8
    {
        // The inner scope releases the writing stream before the file is opened again below.
        CComPtr<IStream> s;
        ASSERT_EQ(SHCreateStreamOnFileEx(file.c_str(), STGM_CREATE | STGM_WRITE, 0, TRUE, nullptr, &s), S_OK);
        ULONG n = 0;
        ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
        EXPECT_EQ(n, 6u);
        char buf[2];
        // STGM_WRITE grants writing alone, so reading back through the same stream is denied.
        EXPECT_EQ(s->Read(buf, 2, &n), STG_E_ACCESSDENIED);
        EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "d\u00e4ta.bin"));

    CComPtr<IStream> s;
    ASSERT_EQ(SHCreateStreamOnFileW(file.c_str(), STGM_READ, &s), S_OK);
    char buf[16] = {};
    ULONG n = 0;
    ASSERT_EQ(s->Seek(offset(2), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(s->Read(buf, 16, &n), S_FALSE) << "fewer bytes than asked for";
    EXPECT_EQ(std::string(buf, n), "cdef");
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);

    STATSTG st{};
    // STATFLAG_DEFAULT also returns the name in memory that the caller must free with
    // CoTaskMemFree.
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 6u);
    ASSERT_NE(st.pwcsName, nullptr);
    EXPECT_EQ(std::u16string(st.pwcsName), file);
    CoTaskMemFree(st.pwcsName);
    CComPtr<IStream> clone;
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);

    // CopyTo a memory stream.
    CComPtr<IStream> mem;
    vodid::CreateMemoryStream(&mem);
    // The read above ended at the end of the file; without this rewind the copy would find
    // nothing.
    s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER read{};
    ASSERT_EQ(s->CopyTo(mem, usize(1000), &read, nullptr), S_OK);
    EXPECT_EQ(read.QuadPart, 6u);
}

TEST_F(FileStreamTest, OpenErrors) {
    CComPtr<IStream> s;
    EXPECT_EQ(SHCreateStreamOnFileEx(path("missing").c_str(), STGM_READ, 0, FALSE, nullptr, &s),
              STG_E_FILENOTFOUND);
    // STGM_CREATE makes the file but not its missing parent folders.
    EXPECT_EQ(
        SHCreateStreamOnFileEx(path("no/such/dir/f").c_str(), STGM_CREATE | STGM_WRITE, 0, TRUE, nullptr, &s),
        STG_E_PATHNOTFOUND);
    // The path names an existing folder, which cannot be opened as a stream.
    EXPECT_EQ(
        SHCreateStreamOnFileEx(vodid::fromUtf8(dir_.string()).c_str(), STGM_READ, 0, FALSE, nullptr, &s),
        STG_E_ACCESSDENIED);
    EXPECT_EQ(SHCreateStreamOnFileEx(u"", STGM_READ, 0, FALSE, nullptr, &s), STG_E_INVALIDPARAMETER);
    EXPECT_FALSE(s);

    // The temporary closes at the end of the statement, so the byte is in the file before it is
    // opened.
    std::ofstream(dir_ / "exists") << "x";
    EXPECT_EQ(
        SHCreateStreamOnFileEx(path("exists").c_str(), STGM_WRITE | STGM_FAILIFTHERE, 0, TRUE, nullptr, &s),
        HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    // Read-write without create keeps the content; SetSize truncates.
    ASSERT_EQ(SHCreateStreamOnFileEx(path("exists").c_str(), STGM_READWRITE, 0, FALSE, nullptr, &s), S_OK);
    char c = 0;
    ULONG n = 0;
    EXPECT_EQ(s->Read(&c, 1, &n), S_OK);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(s->SetSize(usize(0)), S_OK);
    // Lets go of the file before its size is read from disk.
    s.Release();
    EXPECT_EQ(std::filesystem::file_size(dir_ / "exists"), 0u);
}

} // namespace
