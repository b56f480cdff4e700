/*
 * Checks the exception classes' codes and texts, the trace output and the tick timer. The trace
 * tests send the debugger channel to a file named by an environment variable, write through the
 * engine's functions and read the file back. The channel is reconfigured after each change of that
 * variable.
 */
#include "engine/core/debug_trace.h"
#include "engine/core/exceptions.h"
#include "engine/core/tick_count.h"

#include "platform/base/debug_trace.h"
#include "platform/base/tick_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace QCExceptions;

std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}

TEST(ExceptionTest, BaseAndCopy) {
    CQCException none;
    EXPECT_TRUE(none.getMessage().IsEmpty());
    EXPECT_EQ(none.getCode(), 0);
    CQCException custom(u"Custom", 7);
    CQCException copy(custom);
    EXPECT_EQ(u8(copy.getMessage()), "Custom");
    EXPECT_EQ(copy.getCode(), 7);
}

TEST(ExceptionTest, FixedCodesAndTextsCaughtThroughBase) {
    // Returning the caught reference by value copies just the CQCException part, so code and text
    // must live in the base class to survive. A thrower that throws nothing yields code 0 and
    // fails the comparison.
    auto caught = [](auto thrower) -> CQCException {
        try {
            thrower();
        } catch (const CQCException& e) {
            return e;
        }
        return CQCException();
    };
    struct Case {
        CQCException e;
        int code;
        const char* text;
    } cases[] = {
        {caught([] { throw CQCPenStillActiveException(); }), 20000, "Pen Has Not Been Deselected From DC"},
        {caught([] { throw CQCIndexOutOfBoundsException(); }), 20001, "Index Out Of Bounds"},
        {caught([] { throw CQCInvalidPropertyValueException(); }), 20002, "Invalid Value For This Property"},
        {caught([] { throw CQCNonUniqueKeyException(); }), 20003, "Key Is Not Unique"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.getCode(), c.code);
        EXPECT_EQ(u8(c.e.getMessage()), c.text);
    }
}

// Routes the debugger output channel into a file for one test.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from sharing a file.
        path = std::filesystem::path(VODID_ARTIFACTS_DIR) / ("trace-" + std::to_string(getpid()) + ".txt");
        std::filesystem::remove(path);
        setenv("VODID_TRACE", path.c_str(), 1);
        vodid::traceReconfigure();
    }
    void TearDown() override {
        // The variable goes first, then the channel is reconfigured, and the file is removed last,
        // when output no longer goes to it.
        unsetenv("VODID_TRACE");
        vodid::traceReconfigure();
        std::filesystem::remove(path);
    }
    std::string contents() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path path;
};

TEST_F(TraceTest, DebugTraceFormatsAndTraceDoesNothing) {
    QCDebugTrace(u"%d items\n", 3);
    QCTrace(u"%d items\n", 4);
    QCTrace(u"%s and %d\n", CString(u"x"), 5);
    // The text is read while the channel is still open, so each trace must have reached the file
    // by the time the call returns.
    EXPECT_EQ(contents(), "3 items\n");
}

TEST_F(TraceTest, DebugTraceCutsAt1023Units) {
    QCDebugTrace(u"%s", CString(std::u16string(5000, u'a')));
    const std::string text = contents();
    // Of 5000 characters 1023 remain. Something must follow them, since a text of nothing but "a"
    // would give npos.
    EXPECT_EQ(text.find_first_not_of('a'), 1023u); // the channel ends the line itself
}

TEST(TickCountTest, StartAndElapsed) {
    CQCTickCount timer;
    const DWORD before = GetTickCount();
    const DWORD started = timer.start();
    EXPECT_GE(started - before, 0u);
    // The bound of one minute is wide, so a slow machine does not fail the test.
    EXPECT_LT(timer.elapsed(), 60000u);
    timer.report(u"Draw");
}

} // namespace
