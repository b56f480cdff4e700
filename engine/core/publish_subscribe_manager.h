// Process-wide, synchronous publish/subscribe keyed by event id.
#pragma once

#include <cstdint>

class CQCSubscriber;
class CQCPsMessage;

// Subscribers are kept as plain pointers, neither counted nor deleted. publish calls every subscriber
// of the id in subscription order on the caller's thread. Subscribing and unsubscribing from inside a
// delivery is safe: a subscriber removed during a delivery is not called afterwards (so it may be
// deleted), and one added during a delivery is first called by the next publish.
class CQCPublishSubscribeManager {
public:
    CQCPublishSubscribeManager() = delete;

    // Appends; a subscriber added twice is called twice.
    static bool subscribe(uint16_t id, CQCSubscriber* subscriber);
    // Removes every entry of the subscriber for the id.
    static bool unsubscribe(uint16_t id, CQCSubscriber* subscriber);
    // Removes every entry of the subscriber for all ids.
    static bool unsubscribeAll(CQCSubscriber* subscriber);
    static bool publish(uint16_t id, CQCPsMessage* message);
    // Entries currently in the list of the id (for diagnostics).
    static int getSubscriberCount(uint16_t id);
};
