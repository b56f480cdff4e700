/*
 * Holds the registered strings and image makers in one shared set of tables, keyed by binary and
 * then by id. The register functions write into the entry of their binary. The lookups walk the
 * list that searchOrder builds and stop at the first binary that has the id, except findStringIn,
 * which reads one binary. Each takes the mutex before it touches the tables. Images are made when
 * they are loaded, not when they are registered.
 */
#include "platform/ui/resources.h"

#include "platform/gdi/bitmap.h"
#include "platform/ui/app.h"
#include "platform/ui/image_list.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vodid::ui {

namespace {
struct BinaryTables {
    std::map<UINT, std::u16string> strings;
    std::map<UINT, std::function<QImage()>> bitmaps;
    std::map<UINT, std::function<QImage()>> icons;
    std::map<UINT, HICON> loadedIcons;
};
struct Tables {
    // Guards both members below. It is not recursive, so code that holds it must not call the
    // register, find or load functions.
    std::mutex mutex;
    std::map<HINSTANCE, BinaryTables> byBinary;
    std::vector<HINSTANCE> order; // binaries in the order they first registered
    // An entry is added only for a binary not seen before, so order lists each binary once. The
    // caller holds the lock.
    BinaryTables& of(HINSTANCE binary) {
        auto [it, added] = byBinary.try_emplace(binary);
        if (added) order.push_back(binary);
        return it->second;
    }
};
// Registrations run from static initialisers of other libraries: the tables are made on first use
// and never freed.
Tables& tables() {
    static auto* t = new Tables;
    return *t;
}

// The binaries to search, in order, without repeats (the lock is held).
std::vector<HINSTANCE> searchOrder(Tables& t, HINSTANCE preferred, HINSTANCE caller) {
    // Example: preferred A, caller B, resource handle A and registrations in the order A, B, C
    // give A, B, C. Null handles and repeats are dropped in add.
    std::vector<HINSTANCE> out;
    auto add = [&](HINSTANCE h) {
        if (h && std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    };
    add(preferred);
    add(caller);
    add(AfxGetResourceHandle());
    // Then every binary, the last to register first: a library loaded later overrides what was there,
    // as a later registration of an id did when the tables were one.
    for (auto it = t.order.rbegin(); it != t.order.rend(); ++it)
        add(*it);
    return out;
}

// The result points into the table, so the callers read it while they still hold the lock.
const std::u16string* lookupString(Tables& t, HINSTANCE preferred, HINSTANCE caller, UINT id) {
    for (HINSTANCE h : searchOrder(t, preferred, caller)) {
        auto b = t.byBinary.find(h);
        if (b == t.byBinary.end()) continue;
        auto it = b->second.strings.find(id);
        if (it != b->second.strings.end()) return &it->second;
    }
    return nullptr;
}
} // namespace

void registerStringIn(HINSTANCE binary, UINT id, const char16_t* text) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    // A null text is stored as an empty string: the id then counts as found, with length 0.
    t.of(binary).strings[id] = text ? std::u16string(text) : std::u16string();
}

void registerBitmapIn(HINSTANCE binary, UINT id, std::function<QImage()> make) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    t.of(binary).bitmaps[id] = std::move(make);
}

void registerIconIn(HINSTANCE binary, UINT id, std::function<QImage()> make) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    BinaryTables& b = t.of(binary);
    b.icons[id] = std::move(make);
    b.loadedIcons.erase(id); // an icon loaded before stays valid: icons are never destroyed
}

HICON loadIconFrom(HINSTANCE preferred, HINSTANCE caller, LPCTSTR name) {
    // Only numeric ids are looked up: null or a pointer to a real name finds nothing.
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    for (HINSTANCE h : searchOrder(t, preferred, caller)) {
        auto b = t.byBinary.find(h);
        if (b == t.byBinary.end()) continue;
        auto it = b->second.icons.find(id);
        if (it == b->second.icons.end()) continue;
        HICON& loaded = b->second.loadedIcons[id];
        // The maker runs with the lock held, so it must not register or look up resources itself.
        // If no icon comes out, the slot stays null and the next load tries again.
        if (!loaded) loaded = createIcon(it->second());
        return loaded;
    }
    return nullptr;
}

bool findStringFrom(HINSTANCE preferred, HINSTANCE caller, UINT id, CString& text) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    const std::u16string* s = lookupString(t, preferred, caller, id);
    if (!s) return false;
    text = CString(s->c_str(), static_cast<int>(s->size()));
    return true;
}

bool findStringIn(HINSTANCE binary, UINT id, CString& text) {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    auto b = t.byBinary.find(binary);
    if (b == t.byBinary.end()) return false;
    auto it = b->second.strings.find(id);
    if (it == b->second.strings.end()) return false;
    text = CString(it->second.c_str(), static_cast<int>(it->second.size()));
    return true;
}

int loadStringFrom(HINSTANCE preferred, HINSTANCE caller, UINT id, LPTSTR buffer, int maxCount) {
    if (!buffer) return 0;
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    const std::u16string* s = lookupString(t, preferred, caller, id);
    if (!s) {
        if (maxCount > 0) buffer[0] = 0;
        return 0;
    }
    if (maxCount == 0) {
        // The entry is never erased, only replaced: the pointer stays valid until the id is registered
        // again in that binary.
        *reinterpret_cast<const char16_t**>(buffer) = s->c_str();
        return static_cast<int>(s->size());
    }
    // One place is kept for the terminator: a text of 10 characters with maxCount 5 copies 4 and
    // puts the 0 at buffer[4].
    int n = std::min(static_cast<int>(s->size()), maxCount - 1);
    std::copy(s->begin(), s->begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

HBITMAP loadBitmapFrom(HINSTANCE preferred, HINSTANCE caller, LPCTSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    // The maker is copied under the lock and run after its release, so unlike an icon's maker it
    // may use the resource functions itself.
    std::function<QImage()> make;
    {
        auto& t = tables();
        std::lock_guard lock(t.mutex);
        for (HINSTANCE h : searchOrder(t, preferred, caller)) {
            auto b = t.byBinary.find(h);
            if (b == t.byBinary.end()) continue;
            auto it = b->second.bitmaps.find(id);
            if (it != b->second.bitmaps.end()) {
                make = it->second;
                break;
            }
        }
    }
    CBitmap bitmap;
    if (!make || !bitmap.createFromImage(make())) return nullptr;
    // Detach hands the handle to the caller; otherwise the local CBitmap would delete it on
    // return.
    return static_cast<HBITMAP>(bitmap.Detach());
}

} // namespace vodid::ui

void AfxThrowResourceException() {
    throw CResourceException();
}
