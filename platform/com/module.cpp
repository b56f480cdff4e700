#include "platform/com/module.h"

#include <dlfcn.h>
#include <link.h>

namespace {
CAtlModule*& current_slot() {
    static CAtlModule* current = nullptr;
    return current;
}

// How many objects (program and libraries) the process was started with: all of them are loaded before
// any static initializer runs, and dl_iterate_phdr lists them first, in load order.
int count_loaded_objects() {
    int n = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* data) { return ++*static_cast<int*>(data), 0; }, &n);
    return n;
}
const int g_startupObjects = count_loaded_objects();

// Whether `address` lies in an object loaded after start-up (dlopen). Memory outside every object (the
// heap) counts as the program's.
bool in_object_loaded_later(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return false;
    struct Search {
        ElfW(Addr) base;
        int index = 0;
        int found = -1;
    } search{map->l_addr};
    dl_iterate_phdr(
        [](dl_phdr_info* pi, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (pi->dlpi_addr == s->base) {
                s->found = s->index;
                return 1;
            }
            ++s->index;
            return 0;
        },
        &search);
    return search.found >= g_startupObjects;
}
} // namespace

CAtlModule::CAtlModule() {
    if (!in_object_loaded_later(this)) current_slot() = this;
}

CAtlModule::~CAtlModule() {
    if (current_slot() == this) current_slot() = nullptr;
}

CAtlModule* vodid_current_module() {
    CAtlModule* m = current_slot();
    if (m) return m;
    static CAtlModule* fallback = [] {
        CAtlModule* saved = current_slot();
        auto* p = new CAtlModule(); // lives for the process
        current_slot() = saved;
        return p;
    }();
    return fallback;
}
