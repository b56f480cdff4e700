/*
 * Keeps one process-wide list of events and numbers them. Registration searches the list first, so
 * equal events share one id; lookup and removal then scan for that id.
 */
#include "engine/core/event_manager.h"

#include "engine/core/ps_event.h"

#include <memory>
#include <vector>

namespace {

struct EventRegistry {
    std::vector<std::unique_ptr<CQCPsEvent>> events;
    int lastId = 0;
};

// Never destroyed, so objects that outlive static destruction still find a valid (empty) registry.
EventRegistry& registry() {
    static EventRegistry* r = new EventRegistry;
    return *r;
}

// Deletes the registered events at module exit.
struct RegistryCleanup {
    RegistryCleanup() { registry(); }
    // The list is already empty when the temporary deletes the events, and the registry itself
    // stays usable.
    ~RegistryCleanup() { std::vector<std::unique_ptr<CQCPsEvent>>().swap(registry().events); }
} g_cleanup;

} // namespace

bool CQCEventManager::findEvent(const CQCPsEvent* event, int& id) {
    for (const auto& e : registry().events) {
        if (e->isEqual(event)) {
            id = e->getId();
            return true;
        }
    }
    return false;
}

void CQCEventManager::registerEvent(CQCPsEvent* event, int& id) {
    // Owning the event from here on deletes a duplicate at the early return.
    std::unique_ptr<CQCPsEvent> owned(event);
    if (!owned) {
        id = 0;
        return;
    }
    if (findEvent(owned.get(), id)) return;
    EventRegistry& r = registry();
    // Counts kept events only: registering A, an equal A and then B answers 1, 1 and 2.
    id = ++r.lastId;
    owned->setId(id);
    r.events.push_back(std::move(owned));
}

CQCPsEvent* CQCEventManager::getEvent(int id) {
    for (const auto& e : registry().events)
        if (e->getId() == id) return e.get();
    return nullptr;
}

bool CQCEventManager::unregisterEvent(int id) {
    auto& events = registry().events;
    for (auto it = events.begin(); it != events.end(); ++it) {
        if ((*it)->getId() == id) {
            // Moved out first, so the event is destroyed after its entry has left the list.
            std::unique_ptr<CQCPsEvent> doomed = std::move(*it);
            events.erase(it);
            return true;
        }
    }
    return false;
}
