#include "platform/com/module.h"

#include <mutex>
#include <set>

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

namespace {
// The modules not yet destroyed; it lives for the process, so that late releases can still ask.
struct LiveModules {
    std::mutex lock;
    std::set<const CAtlModule*> modules;
};
LiveModules& liveModules() {
    static LiveModules* live = new LiveModules;
    return *live;
}
void noteAlive(const CAtlModule* m, bool alive) {
    LiveModules& live = liveModules();
    std::lock_guard g(live.lock);
    if (alive)
        live.modules.insert(m);
    else
        live.modules.erase(m);
}
} // namespace

bool vodid_module_alive(const CAtlModule* module) {
    LiveModules& live = liveModules();
    std::lock_guard g(live.lock);
    return live.modules.count(module) != 0;
}

CAtlModule::CAtlModule() {
    noteAlive(this, true);
    if (!in_object_loaded_later(this)) current_slot() = this;
}

CAtlModule::CAtlModule(BinaryOnly) {
    noteAlive(this, true);
}

CAtlModule::~CAtlModule() {
    noteAlive(this, false);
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
