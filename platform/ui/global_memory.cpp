/*
 * Hands out zero-filled memory blocks by handle; a set of live handles, guarded by one mutex, lets
 * the other calls turn down a handle that is null or already freed before they dereference it.
 */
#include "platform/ui/ui_types.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace vodid::ui {
struct GlobalBlock {
    std::vector<unsigned char> bytes;
    int locks = 0;
};
} // namespace vodid::ui

namespace {
std::mutex g_mutex;
std::unordered_set<HGLOBAL>& liveBlocks() {
    static auto* s = new std::unordered_set<HGLOBAL>;
    return *s;
}
// The caller must already hold g_mutex.
bool isLive(HGLOBAL h) {
    return h && liveBlocks().count(h) != 0;
}
} // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    auto* b = new vodid::ui::GlobalBlock;
    // A zero-byte request gets one byte, so GlobalSize reports 1.
    b->bytes.assign(bytes == 0 ? 1 : bytes, 0);
    std::lock_guard lock(g_mutex);
    liveBlocks().insert(b);
    return b;
}

LPVOID GlobalLock(HGLOBAL h) {
    std::lock_guard lock(g_mutex);
    if (!isLive(h)) return nullptr;
    ++h->locks;
    return h->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h) {
    std::lock_guard lock(g_mutex);
    if (!isLive(h) || h->locks == 0) return FALSE;
    // After two locks the first unlock answers TRUE, the second FALSE.
    return --h->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL h) {
    std::lock_guard lock(g_mutex);
    return isLive(h) ? h->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    if (!h) return nullptr;
    std::lock_guard lock(g_mutex);
    if (!isLive(h)) return h;
    liveBlocks().erase(h);
    delete h;
    return nullptr;
}
