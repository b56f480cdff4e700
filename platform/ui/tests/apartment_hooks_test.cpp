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
    std::thread::id where;
    std::thread t([&] {
        vodid::com::post_to_apartment(apt, [&] {
            where = std::this_thread::get_id();
            ran = true;
        });
    });
    t.join();
    ASSERT_TRUE(pumpUntil([&] { return ran.load(); }));
    EXPECT_EQ(where, std::this_thread::get_id());
    vodid::com::set_apartment_loop_hooks({});
    CoUninitialize();
}
