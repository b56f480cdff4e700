/*
 * Checks window timers against a running event loop: they fire by id until killed, setting an id
 * again replaces its timer, and a timer with a procedure calls that instead of OnTimer. TimerWnd
 * logs the ids it gets, while timerProc, a plain function without an object, leaves its results in
 * globals. The tests pump events until enough calls have come, then pump again to see that none
 * follow.
 */
#include "ui_fixture.h"

using namespace uitest;

namespace {
int g_procCalls = 0;
UINT_PTR g_procId = 0;
HWND g_procWnd = nullptr;
void timerProc(HWND h, UINT msg, UINT_PTR id, DWORD) {
    if (msg == WM_TIMER) ++g_procCalls;
    g_procId = id;
    g_procWnd = h;
}

class TimerWnd : public RecordingWnd {
public:
    std::vector<UINT_PTR> fired;
    int killAfter = 0;
    void OnTimer(UINT_PTR id) override {
        fired.push_back(id);
        // The countdown runs for timer 2 alone: killAfter goes from 2 to 1, then to 0, where the
        // timer is killed inside its own handler.
        if (id == 2 && killAfter > 0 && --killAfter == 0) KillTimer(2);
    }
};
} // namespace

TEST(TimerTest, TimersFireWmTimerByIdUntilKilled) {
    ensureApp();
    TimerWnd w;
    ASSERT_TRUE(w.createTop());
    w.killAfter = 2;
    EXPECT_EQ(w.SetTimer(1, 20), 1u);
    EXPECT_EQ(w.SetTimer(2, 10), 2u);
    ASSERT_TRUE(pumpUntil([&] { return std::count(w.fired.begin(), w.fired.end(), 1u) >= 3; }));
    // Timer 2 killed itself in its second WM_TIMER.
    EXPECT_EQ(std::count(w.fired.begin(), w.fired.end(), 2u), 2);
    EXPECT_TRUE(w.KillTimer(1));
    EXPECT_FALSE(w.KillTimer(1));
    size_t n = w.fired.size();
    pumpFor(60);
    EXPECT_EQ(w.fired.size(), n);
}

TEST(TimerTest, ResettingAnIdReplacesTheTimerAndAProcGetsTheCall) {
    ensureApp();
    TimerWnd w;
    ASSERT_TRUE(w.createTop());
    w.SetTimer(7, 5000);
    w.SetTimer(7, 10, timerProc); // replaces the slow one; calls the procedure, no WM_TIMER
    g_procCalls = 0;
    ASSERT_TRUE(pumpUntil([] { return g_procCalls >= 2; }));
    EXPECT_EQ(g_procId, 7u);
    EXPECT_EQ(g_procWnd, w.GetSafeHwnd());
    EXPECT_TRUE(w.fired.empty());
    // Destroying the window ends its timers.
    w.DestroyWindow();
    // The count is taken after the destruction, so a later call would show.
    int calls = g_procCalls;
    pumpFor(40);
    EXPECT_EQ(g_procCalls, calls);
}
