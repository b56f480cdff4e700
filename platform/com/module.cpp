#include "platform/com/module.h"

namespace {
CAtlModule*& current_slot() {
    static CAtlModule* current = nullptr;
    return current;
}
} // namespace

CAtlModule::CAtlModule() {
    current_slot() = this;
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
