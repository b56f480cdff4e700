// Data-set test helpers: a subscriber that records the changes a data set publishes, and points.
#pragma once

#include "engine/core/data.h"
#include "engine/core/data_changed_event.h"
#include "engine/core/event_manager.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subscriber.h"
#include "engine/core/time_series_point.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace data_set_test {

// Subscribes under its own event and records the kinds delivered with the count seen at delivery.
struct Watcher : CQCSubscriber {
    explicit Watcher(const char16_t* name) {
        int id = 0;
        CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(name)), id);
        setCookie(static_cast<uint16_t>(id));
        CQCPublishSubscribeManager::subscribe(getCookie(), this);
    }
    ~Watcher() override {
        CQCPublishSubscribeManager::unsubscribeAll(this);
        CQCEventManager::unregisterEvent(getCookie());
    }
    void watch(CQCData& data) {
        this->data = &data;
        data.setCookie(getCookie());
    }
    void onEvent(CQCPsEvent*, CQCPsMessage* message) override {
        kinds.push_back(static_cast<CQCDataChangedMessage*>(message)->getKind());
        counts.push_back(data ? data->getCount() : -1);
        if (action) action();
    }
    CQCData* data = nullptr;
    std::vector<int> kinds;
    std::vector<int> counts;
    std::function<void()> action;
};

inline CQCTimeSeriesPoint* makePoint(double value, LONG id = 0) {
    auto* p = new CQCTimeSeriesPoint();
    p->setValue(value);
    p->setIdentifier(id);
    return p;
}

inline void fill(CQCData& data, int n) {
    for (int i = 0; i < n; ++i)
        data.addPoint(makePoint(i, i), false);
}

} // namespace data_set_test
