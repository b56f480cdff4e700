/*
 * Drives one message-mapped window through sent, posted, peeked and dispatched messages, and
 * checks when each handler runs and what the caller gets back. The window records what its
 * handlers receive, so a test sends or posts, pumps where delivery is deferred, and then compares
 * the record. Sent messages answer at once, while posted ones leave the record untouched until
 * something pumps the queue. All pumping happens on the test's own thread, the one that created
 * the window.
 */
#include "platform/ui/app.h"
#include "ui_fixture.h"

#include <thread>

using namespace uitest;

namespace {
constexpr UINT kAdd = WM_APP + 1;
constexpr UINT kOrder = WM_APP + 2;

class MappedWnd : public RecordingWnd {
public:
    std::vector<WPARAM> order;
    int commands = 0;
    WPARAM lastCommandW = 0;
    LPARAM lastCommandL = 0;
    int zoomHandled = 0;

    LRESULT OnAdd(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
    LRESULT OnOrder(WPARAM w, LPARAM) {
        order.push_back(w);
        return 0;
    }
    void OnZoom() { ++zoomHandled; }
    // Records first, then hands over to the base, whose map lookup runs OnZoom. Returning without
    // that call would leave zoomHandled at 0.
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        ++commands;
        lastCommandW = w;
        lastCommandL = l;
        return CWnd::OnCommand(w, l);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MappedWnd, CWnd)
ON_MESSAGE(kAdd, OnAdd)
ON_MESSAGE(kOrder, OnOrder)
ON_COMMAND(32020, OnZoom)
END_MESSAGE_MAP()

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(wnd.createTop());
    }
    MappedWnd wnd;
};
} // namespace

TEST_F(MessageTest, SendMessageRunsAtOnceAndAnswersTheHandlersResult) {
    EXPECT_EQ(::SendMessage(wnd.GetSafeHwnd(), kAdd, 40, 2), 42);
    // From another thread the call runs on the window's thread and the caller waits for the result.
    LRESULT fromThread = 0;
    // The sender blocks until this thread handles the message, so the pump has to come before the
    // join; joining first would deadlock. The sum is 11, so a nonzero fromThread marks the end of
    // the call.
    std::thread t([&] { fromThread = ::SendMessage(wnd.GetSafeHwnd(), kAdd, 5, 6); });
    ASSERT_TRUE(pumpUntil([&] { return fromThread != 0; }));
    t.join();
    EXPECT_EQ(fromThread, 11);
    EXPECT_EQ(::SendMessage(nullptr, kAdd, 1, 1), 0);
}

TEST_F(MessageTest, PostedMessagesArriveLaterInOrder) {
    for (WPARAM i = 1; i <= 3; ++i)
        EXPECT_TRUE(wnd.PostMessage(kOrder, i, 0));
    // Posting does not wait for the handler, so this thread can be joined without pumping. The
    // join also fixes the order: 4 is queued after 1, 2 and 3.
    std::thread t([&] { ::PostMessage(wnd.GetSafeHwnd(), kOrder, 4, 0); });
    t.join();
    EXPECT_TRUE(wnd.order.empty());
    ASSERT_TRUE(pumpUntil([&] { return wnd.order.size() == 4; }));
    EXPECT_EQ(wnd.order, (std::vector<WPARAM>{1, 2, 3, 4}));

    HWND dead = nullptr;
    {
        RecordingWnd gone;
        ASSERT_TRUE(gone.createTop());
        dead = gone.GetSafeHwnd();
    }
    // The window went away with the scope of its object, so the saved handle names nothing and the
    // post must fail.
    EXPECT_FALSE(::PostMessage(dead, kOrder, 9, 0));
    EXPECT_FALSE(::IsWindow(dead));
}

TEST_F(MessageTest, CommandsReachOnCommandWithBothWordsAndThenTheMap) {
    HWND sender = reinterpret_cast<HWND>(0x1234);
    LRESULT r = wnd.SendMessage(WM_COMMAND, MAKEWPARAM(32020, 0), reinterpret_cast<LPARAM>(sender));
    EXPECT_EQ(wnd.commands, 1);
    EXPECT_EQ(LOWORD(wnd.lastCommandW), 32020);
    EXPECT_EQ(HIWORD(wnd.lastCommandW), 0);
    EXPECT_EQ(wnd.lastCommandL, reinterpret_cast<LPARAM>(sender));
    EXPECT_EQ(wnd.zoomHandled, 1);
    EXPECT_EQ(r, 1);
    // A notification code the map does not name reaches OnCommand only.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(32020, 0x300), 0);
    EXPECT_EQ(wnd.commands, 2);
    EXPECT_EQ(HIWORD(wnd.lastCommandW), 0x300);
    EXPECT_EQ(wnd.zoomHandled, 1);
}

TEST_F(MessageTest, PeekGetDispatchAndQuit) {
    wnd.PostMessage(kOrder, 7, 0);
    ::PostMessage(nullptr, kOrder, 8, 0); // a thread message: no window procedure
    MSG msg;
    // PM_NOREMOVE leaves the message queued, so the later GetMessage still returns it.
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, kOrder, kOrder, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)); // still there
    ASSERT_TRUE(::GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, wnd.GetSafeHwnd());
    ::DispatchMessage(&msg);
    EXPECT_EQ(wnd.order, std::vector<WPARAM>{7});
    ASSERT_TRUE(::GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 8u);
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    // The quit message is given out only once the posted messages are gone, so the loop delivers 1
    // before it returns 5.
    wnd.PostMessage(kOrder, 1, 0);
    ::PostQuitMessage(5);
    EXPECT_EQ(vodid::ui::runMessageLoop(), 5);
    EXPECT_EQ(wnd.order, (std::vector<WPARAM>{7, 1}));
}

// The abort procedure of a print job: pump while messages wait, without blocking.
TEST_F(MessageTest, AbortProcedureStylePumpDeliversWaitingMessagesAndReturns) {
    for (WPARAM i = 1; i <= 3; ++i)
        wnd.PostMessage(kOrder, i, 0);
    MSG msg;
    int pumped = 0;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // PumpMessage waits when the queue is empty. The peek shows that a message is there and
        // leaves it for this call to take.
        ASSERT_TRUE(AfxGetThread()->PumpMessage());
        ++pumped;
    }
    EXPECT_EQ(pumped, 3);
    EXPECT_EQ(wnd.order, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(MessageTest, MessagesLeftByAFilteredPeekStillArrive) {
    wnd.PostMessage(kOrder, 1, 0);
    wnd.PostMessage(kAdd, 2, 3);
    MSG msg;
    // Looks only for kAdd and takes it; kOrder stays queued and must still be delivered by the loop.
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, kAdd, kAdd, PM_REMOVE));
    EXPECT_EQ(msg.message, kAdd);
    ASSERT_TRUE(pumpUntil([&] { return wnd.order.size() == 1; }));
    EXPECT_EQ(wnd.order, std::vector<WPARAM>{1});
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}
