/*
 * Keeps a map from id to text behind one mutex; LoadString reaches it through findString and
 * copies from its own CString after the lock is gone.
 */
#include "platform/ui/string_table.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace vodid::ui {

namespace {
std::mutex g_mutex;
std::map<UINT, std::u16string>& strings() {
    // Built on first use and never deleted, so static StringResource objects can register in
    // whatever order they are initialised.
    static auto* m = new std::map<UINT, std::u16string>;
    return *m;
}
} // namespace

void registerString(UINT id, const char16_t* text) {
    std::lock_guard lock(g_mutex);
    strings()[id] = text ? text : u"";
}

bool findString(UINT id, CString& text) {
    std::lock_guard lock(g_mutex);
    auto it = strings().find(id);
    if (it == strings().end()) return false;
    text = CString(it->second.c_str(), static_cast<int>(it->second.size()));
    return true;
}

} // namespace vodid::ui

int LoadString(HINSTANCE, UINT id, LPTSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    CString text;
    if (!vodid::ui::findString(id, text)) return 0;
    // One place is kept for the terminator: "Stats" with maxCount 4 gives "Sta" and answers 3.
    int n = std::min(text.GetLength(), maxCount - 1);
    std::copy(text.GetString(), text.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}
