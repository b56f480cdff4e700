#include "platform/ui/resources.h"

#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace vodid::ui {

namespace {
struct Tables {
    std::mutex mutex;
    std::map<UINT, std::u16string> strings;
    std::map<UINT, std::function<QImage()>> bitmaps;
};
// Registrations run from static initialisers of other libraries: the tables are made on first use
// and never freed.
Tables& tables() {
    static auto* t = new Tables;
    return *t;
}
} // namespace

void registerString(UINT id, const char16_t* text) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    t.strings[id] = text ? std::u16string(text) : std::u16string();
}

void registerBitmap(UINT id, std::function<QImage()> make) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    t.bitmaps[id] = std::move(make);
}

bool findString(UINT id, CString& text) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.strings.find(id);
    if (it == t.strings.end()) return false;
    text = CString(it->second.c_str(), static_cast<int>(it->second.size()));
    return true;
}

} // namespace vodid::ui

int LoadString(HINSTANCE, UINT id, LPTSTR buffer, int maxCount) {
    if (!buffer) return 0;
    auto& t = vodid::ui::tables();
    std::lock_guard lock(t.mutex);
    auto it = t.strings.find(id);
    if (it == t.strings.end()) {
        if (maxCount > 0) buffer[0] = 0;
        return 0;
    }
    const std::u16string& s = it->second;
    if (maxCount == 0) {
        // The entry is never erased, only replaced: the pointer stays valid until the id is registered
        // again.
        *reinterpret_cast<const char16_t**>(buffer) = s.c_str();
        return static_cast<int>(s.size());
    }
    int n = std::min(static_cast<int>(s.size()), maxCount - 1);
    std::copy(s.begin(), s.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

BOOL AfxLoadString(UINT id, CString& text) {
    if (vodid::ui::findString(id, text)) return TRUE;
    text.Empty();
    return FALSE;
}

HBITMAP LoadBitmap(HINSTANCE, LPCTSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    std::function<QImage()> make;
    {
        auto& t = vodid::ui::tables();
        std::lock_guard lock(t.mutex);
        auto it = t.bitmaps.find(id);
        if (it == t.bitmaps.end()) return nullptr;
        make = it->second;
    }
    CBitmap bitmap;
    if (!make || !bitmap.createFromImage(make())) return nullptr;
    return static_cast<HBITMAP>(bitmap.Detach());
}

void AfxThrowResourceException() {
    throw CResourceException();
}
