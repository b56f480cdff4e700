/*
 * Drives the debug trace through its VODID_TRACE variable and reads the resulting file back. Each
 * change of the variable is followed by traceReconfigure, which opens or closes the file. The
 * variable and the trace are process-wide, so both tests switch the trace off before they read the
 * file.
 */
#include "platform/base/debug_trace.h"
#include "platform/base/tests/file_bytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TEST(DebugTrace, OffUnlessConfiguredThenWholeLinesToTheFile) {
    const auto path =
        std::filesystem::temp_directory_path() / ("trace_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    unsetenv("VODID_TRACE");
    vodid::traceReconfigure();
    EXPECT_FALSE(vodid::traceEnabled());
    OutputDebugStringW(u"dropped");

    setenv("VODID_TRACE", path.c_str(), 1);
    vodid::traceReconfigure();
    EXPECT_TRUE(vodid::traceEnabled());
    // A text's own newline is not doubled: the next call starts on the very next line.
    OutputDebugStringW(u"caf\u00e9\n");
    OutputDebugStringA("narrow");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                OutputDebugStringW(u"0123456789abcdefghijklmnopqrstuvwxyz");
        });
    for (auto& t : threads)
        t.join();
    unsetenv("VODID_TRACE");
    vodid::traceReconfigure(); // closes the file
    OutputDebugStringA("after");

    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // The two single lines plus 4 threads times 50 make 202, so dropped and after must be missing.
    ASSERT_EQ(lines.size(), 202u);
    EXPECT_EQ(lines[0], "caf\xC3\xA9");
    EXPECT_EQ(lines[1], "narrow");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "0123456789abcdefghijklmnopqrstuvwxyz");
    std::filesystem::remove(path);
}

TEST(DebugTrace, FileIsOwnerOnlyAndLinesCarryNoPassword) {
    const auto path =
        std::filesystem::temp_directory_path() / ("trace_secret_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    // With the mask cleared, the mode 0600 checked below can only come from the file's creator,
    // not from the umask of the shell.
    const mode_t old = ::umask(0);
    setenv("VODID_TRACE", path.c_str(), 1);
    vodid::traceReconfigure();
    OutputDebugStringW(u"cannot connect to \"Driver=x;PWD={s3cr;et}\"");
    OutputDebugStringA("pqopt={password=s3cret host=h};Uid=u");
    unsetenv("VODID_TRACE");
    vodid::traceReconfigure();
    ::umask(old);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The unquoted password is masked up to the semicolon, so host=h} goes with it.
    EXPECT_EQ(file_bytes::slurp(path), "cannot connect to \"Driver=x;PWD=***\"\npqopt={password=***;Uid=u\n");
    std::filesystem::remove(path);
}
