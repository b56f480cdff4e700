#include "platform/ui/modal_hook.h"

#include "platform/ui/window_record.h"

#include <mutex>

namespace vodid::ui {

namespace {
std::mutex g_hookMutex;
ModalHook& hookSlot() {
    static auto* h = new ModalHook;
    return *h;
}
} // namespace

ModalHook setModalHook(ModalHook hook) {
    std::lock_guard lock(g_hookMutex);
    ModalHook prev = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return prev;
}

bool hasModalHook() {
    std::lock_guard lock(g_hookMutex);
    return static_cast<bool>(hookSlot());
}

INT_PTR askModalHook(const ModalRequest& request) {
    ModalHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = hookSlot();
    }
    if (!hook) return kModalRun;
    return hook(request);
}

bool canShowDialogs() {
    return hasDisplay();
}

} // namespace vodid::ui
