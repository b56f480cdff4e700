/*
 * Checks that the apartment and the UI event loop serve each other: a call posted from another
 * thread runs on the UI thread, and a wait inside the apartment still delivers window messages.
 * Each test initialises COM before installing the hooks, and takes the hooks out again before
 * CoUninitialize.
 */
#include "platform/com/apartment.h"
#include "ui_fixture.h"

#include <atomic>
#include <thread>

using namespace uitest;

TEST(ApartmentHooksTest, CallsIntoTheUiApartmentRunFromTheEventLoop) {
    ensureApp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    vodid::ui::installApartmentLoopHooks();
    auto apt = vodid::com::current_apartment();
    std::atomic<bool> ran{false};
    // Needs no atomic: it is written before ran is set and read after ran was seen true.
    std::thread::id where;
    std::thread t([&] {
        vodid::com::post_to_apartment(apt, [&] {
            where = std::this_thread::get_id();
            ran = true;
        });
    });
    // Nothing pumps events during the join, so the post must return without waiting for its call.
    t.join();
    ASSERT_TRUE(pumpUntil([&] { return ran.load(); }));
    EXPECT_EQ(where, std::this_thread::get_id());
    vodid::com::set_apartment_loop_hooks({});
    CoUninitialize();
}

TEST(ApartmentHooksTest, AnOutgoingWaitKeepsTheEventLoopRunning) {
    ensureApp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    vodid::ui::installApartmentLoopHooks();
    RecordingWnd w;
    ASSERT_TRUE(w.createTop());
    w.watch = {WM_TIMER};
    w.SetTimer(1, 10);
    // Done once the window has seen its timer: only a wait that runs the event loop gets there.
    EXPECT_TRUE(vodid::com::wait_in_apartment([&] { return !w.seen.empty(); }, 3000));
    // A condition that stays false ends the wait after 30 ms with a false answer.
    EXPECT_FALSE(vodid::com::wait_in_apartment([] { return false; }, 30));
    vodid::com::set_apartment_loop_hooks({});
    CoUninitialize();
}
