#include "engine/core/publish_subscribe_manager.h"

#include "engine/core/event_manager.h"
#include "engine/core/subscriber.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The subscribers of one id. While a delivery walks the list (depth > 0) removed entries are only
// nulled, so positions stay put for every walk in progress; the list is compacted when the outermost
// walk ends.
struct SubscriberList {
    std::vector<CQCSubscriber*> entries;
    int depth = 0;
    bool hasHoles = false;

    void compact() {
        entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
        hasHoles = false;
    }
    void remove(CQCSubscriber* subscriber) {
        if (depth > 0) {
            for (auto& e : entries) {
                if (e == subscriber) {
                    e = nullptr;
                    hasHoles = true;
                }
            }
        } else {
            entries.erase(std::remove(entries.begin(), entries.end(), subscriber), entries.end());
        }
    }
};

using SubscriptionMap = std::map<uint16_t, SubscriberList>;

// Never destroyed, so a publisher that outlives static destruction finds a valid (empty) map.
SubscriptionMap& subscriptions() {
    static SubscriptionMap* m = new SubscriptionMap;
    return *m;
}

struct SubscriptionCleanup {
    SubscriptionCleanup() { subscriptions(); }
    ~SubscriptionCleanup() { subscriptions().clear(); }
} g_cleanup;

} // namespace

bool CQCPublishSubscribeManager::subscribe(uint16_t id, CQCSubscriber* subscriber) {
    subscriptions()[id].entries.push_back(subscriber);
    return true;
}

bool CQCPublishSubscribeManager::unsubscribe(uint16_t id, CQCSubscriber* subscriber) {
    auto& map = subscriptions();
    auto it = map.find(id);
    if (it != map.end()) it->second.remove(subscriber);
    return true;
}

bool CQCPublishSubscribeManager::unsubscribeAll(CQCSubscriber* subscriber) {
    for (auto& [id, list] : subscriptions())
        list.remove(subscriber);
    return true;
}

bool CQCPublishSubscribeManager::publish(uint16_t id, CQCPsMessage* message) {
    auto& map = subscriptions();
    auto it = map.find(id);
    if (it == map.end()) return true;
    SubscriberList& list = it->second; // map nodes never move
    struct Walk {
        SubscriberList& list;
        explicit Walk(SubscriberList& l) : list(l) { ++list.depth; }
        ~Walk() {
            if (--list.depth == 0 && list.hasHoles) list.compact();
        }
    } walk(list);
    // Entries appended during this delivery are left to the next publish.
    const size_t count = list.entries.size();
    for (size_t i = 0; i < count; ++i) {
        CQCSubscriber* s = list.entries[i];
        if (!s) continue;
        // Looked up per call: a subscriber may unregister the event while the delivery goes on.
        s->onEvent(CQCEventManager::getEvent(id), message);
    }
    return true;
}

int CQCPublishSubscribeManager::getSubscriberCount(uint16_t id) {
    auto& map = subscriptions();
    auto it = map.find(id);
    if (it == map.end()) return 0;
    return static_cast<int>(std::count_if(it->second.entries.begin(), it->second.entries.end(),
                                          [](CQCSubscriber* s) { return s != nullptr; }));
}
