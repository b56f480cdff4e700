// Process-wide registry of publish/subscribe topics.
#pragma once

class CQCPsEvent;

// Numbers registered events from 1 on; an id is never reused. Owns the events it holds.
class CQCEventManager {
public:
    CQCEventManager() = delete;

    // The id of the first registered event that is equal to the given one.
    static bool findEvent(const CQCPsEvent* event, int& id);
    // Takes ownership. An event equal to a registered one is deleted at once and answers the existing
    // id; otherwise the event gets the next id and is kept. A null event answers 0.
    static void registerEvent(CQCPsEvent* event, int& id);
    // The first registered event with that id, or null.
    static CQCPsEvent* getEvent(int id);
    // Removes and deletes the first registered event with that id.
    static bool unregisterEvent(int id);
};
