/*
 * Tests the registry of events and the delivery of messages to subscribers. Registering hands over
 * an event and yields an id; subscribers join a list under that id, and publishing calls each of
 * them with the registered event and the message. Both managers are process-wide, so the tests use
 * their own data names and clean up through the destructors of Recorder and Topic. The later tests
 * change the lists or the registry from inside a delivery, which is where order and lifetime
 * matter most.
 */
#include "engine/core/data_changed_event.h"
#include "engine/core/event_manager.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subscriber.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every delivery in a shared log and runs an optional action inside it.
struct Recorder : CQCSubscriber {
    // The log is borrowed and must outlive the recorder, so tests declare it first.
    Recorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    // The manager keeps plain pointers to its subscribers. Without this call a recorder going out
    // of scope would leave a dangling entry for the next publish on that id.
    ~Recorder() override { CQCPublishSubscribeManager::unsubscribeAll(this); }
    void onEvent(CQCPsEvent* event, CQCPsMessage* message) override {
        lastEvent = event;
        auto* changed = dynamic_cast<CQCDataChangedMessage*>(message);
        // A message of another type is logged with kind 0 instead of being dropped.
        log->push_back(name + ":" + std::to_string(changed ? changed->getKind() : 0));
        // The action runs after the entry is logged, so nested deliveries appear behind the one
        // that caused them and the action can look at its own entry through log.back().
        if (action) action();
    }
    std::string name;
    std::vector<std::string>* log;
    CQCPsEvent* lastEvent = nullptr;
    std::function<void()> action;
};

// A registered data-changed event with a name no other test uses; unregistered at the end.
struct Topic {
    explicit Topic(const char16_t* name) {
        // The registry takes over the event. A name already in use would return the other event's
        // id, and the destructor would then unregister an event this topic did not create.
        CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(name)), id);
    }
    ~Topic() { CQCEventManager::unregisterEvent(id); }
    // The registry counts in int while publishing takes 16 bits, so an id has to stay within 65535
    // to survive the cast.
    uint16_t cookie() const { return static_cast<uint16_t>(id); }
    int id = 0;
};

void publishKind(uint16_t id, int kind) {
    // The message can live on the stack because delivery finishes before publish returns.
    CQCDataChangedMessage m(kind);
    CQCPublishSubscribeManager::publish(id, &m);
}

// Ids are checked relative to a, since other tests may have registered events before. With a = n
// and b = n + 1, the third event gets n + 2 although n is free again; a subscription left over
// from an old id therefore cannot reach a new event.
TEST(EventManagerTest, IdsCountUpAndAreNeverReused) {
    int a = 0, b = 0, c = 0;
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"ids-a")), a);
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"ids-b")), b);
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(CQCEventManager::unregisterEvent(a));
    EXPECT_FALSE(CQCEventManager::unregisterEvent(a));
    EXPECT_EQ(CQCEventManager::getEvent(a), nullptr);
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"ids-c")), c);
    EXPECT_EQ(c, a + 2);
    CQCEventManager::unregisterEvent(b);
    CQCEventManager::unregisterEvent(c);
}

TEST(EventManagerTest, EqualDataNamesShareTheFirstEvent) {
    int first = 0, second = 0;
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"LEVEL")), first);
    CQCPsEvent* registered = CQCEventManager::getEvent(first);
    // The names differ just in case, so the new object is discarded and the first event's id comes
    // back. The caller must not keep a pointer to what it passed in.
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"Level")), second); // deleted at once
    EXPECT_EQ(second, first);
    ASSERT_EQ(CQCEventManager::getEvent(first), registered);
    EXPECT_EQ(static_cast<CQCDataChangedEvent*>(registered)->getDataName(), CString(u"LEVEL"));
    EXPECT_EQ(registered->getName(), CString(u"DATA_CHANGED_EVENT"));
    int found = 0;
    // The probe serves for comparison alone and stays with the caller, which is why it can be a
    // local object.
    CQCDataChangedEvent probe(CString(u"level"));
    EXPECT_TRUE(CQCEventManager::findEvent(&probe, found));
    EXPECT_EQ(found, first);
    CQCEventManager::unregisterEvent(first);
}

// Equality needs the exact type as well as the data name. One candidate shares the event name and
// the other is a subclass with a matching data name; both are refused, so a dynamic_cast test
// would be too lenient.
TEST(EventManagerTest, IsEqualNeedsExactlyADataChangedEvent) {
    struct OtherEvent : CQCPsEvent {
        OtherEvent() : CQCPsEvent(CString(u"DATA_CHANGED_EVENT")) {}
        bool isEqual(const CQCPsEvent*) const override { return true; }
    } other;
    struct Derived : CQCDataChangedEvent {
        Derived() : CQCDataChangedEvent(CString(u"x")) {}
    } derived;
    CQCDataChangedEvent x(CString(u"X"));
    EXPECT_FALSE(x.isEqual(nullptr));
    EXPECT_FALSE(x.isEqual(&other));
    EXPECT_FALSE(x.isEqual(&derived));
    EXPECT_TRUE(x.isEqual(&x));
    CQCDataChangedEvent copy(x);
    EXPECT_TRUE(copy.isEqual(&x));
    EXPECT_EQ(copy.getDataName(), CString(u"X"));
}

TEST(PublishSubscribeTest, DeliversInSubscriptionOrderOncePerEntry) {
    Topic topic(u"order");
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    CQCPublishSubscribeManager::subscribe(topic.cookie(), &a);
    CQCPublishSubscribeManager::subscribe(topic.cookie(), &b);
    CQCPublishSubscribeManager::subscribe(topic.cookie(), &a);
    publishKind(topic.cookie(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:1"}));
    EXPECT_EQ(a.lastEvent, CQCEventManager::getEvent(topic.id));

    log.clear();
    CQCPublishSubscribeManager::unsubscribe(topic.cookie(), &a); // removes both entries
    publishKind(topic.cookie(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"b:2"}));
}

TEST(PublishSubscribeTest, NobodyListeningOrCookieZeroDoesNothing) {
    std::vector<std::string> log;
    Recorder a("a", &log);
    publishKind(0, 1);
    publishKind(65000, 1);
    EXPECT_TRUE(CQCPublishSubscribeManager::unsubscribe(65001, &a)); // no list: no error
    EXPECT_TRUE(log.empty());
}

TEST(PublishSubscribeTest, UnsubscribeAllLeavesOthers) {
    Topic t1(u"all-1"), t2(u"all-2");
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    CQCPublishSubscribeManager::subscribe(t1.cookie(), &a);
    CQCPublishSubscribeManager::subscribe(t2.cookie(), &a);
    CQCPublishSubscribeManager::subscribe(t2.cookie(), &b);
    CQCPublishSubscribeManager::unsubscribeAll(&a);
    publishKind(t1.cookie(), 1);
    publishKind(t2.cookie(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b:1"}));
}

TEST(PublishSubscribeTest, UnregisteredEventIsDeliveredAsNull) {
    std::vector<std::string> log;
    Recorder a("a", &log);
    // The id has to outlive the topic, whose destructor unregisters the event while the
    // subscription stays in place.
    uint16_t cookie;
    {
        Topic topic(u"gone");
        cookie = topic.cookie();
        CQCPublishSubscribeManager::subscribe(cookie, &a);
    }
    // A marker that is never dereferenced: lastEvent starts as null, so without it the final check
    // would pass even if onEvent stored nothing.
    a.lastEvent = reinterpret_cast<CQCPsEvent*>(1);
    publishKind(cookie, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a:3"}));
    EXPECT_EQ(a.lastEvent, nullptr);
}

// Changes of the list from inside a delivery: every remaining subscriber is called exactly once, removed
// ones are not called afterwards (they may already be gone), added ones wait for the next publish.
TEST(PublishSubscribeTest, ReentrantChangesDuringDelivery) {
    Topic topic(u"reentrant");
    const uint16_t id = topic.cookie();
    std::vector<std::string> log;
    Recorder a("a", &log), c("c", &log), late("late", &log);
    // This recorder is on the heap so that it can be destroyed in the middle of a delivery.
    auto* b = new Recorder("b", &log);
    for (CQCSubscriber* s : std::initializer_list<CQCSubscriber*>{&a, b, &c})
        CQCPublishSubscribeManager::subscribe(id, s);

    // a unsubscribes itself, deletes b (whose destructor unsubscribes it) and subscribes late.
    a.action = [&] {
        // With a and b gone, c moves from index 2 to index 0. A delivery that simply advanced its
        // index would miss it, and one that walked a copy of the list would call the deleted b.
        CQCPublishSubscribeManager::unsubscribe(id, &a);
        delete b;
        b = nullptr;
        CQCPublishSubscribeManager::subscribe(id, &late);
    };
    publishKind(id, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "c:1"}));
    EXPECT_EQ(CQCPublishSubscribeManager::getSubscriberCount(id), 2);

    log.clear();
    publishKind(id, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"c:2", "late:2"}));
}

TEST(PublishSubscribeTest, NestedPublishOnTheSameIdAndRemovalOfAnEarlierEntry) {
    Topic topic(u"nested");
    const uint16_t id = topic.cookie();
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    CQCPublishSubscribeManager::subscribe(id, &a);
    CQCPublishSubscribeManager::subscribe(id, &b);
    CQCPublishSubscribeManager::subscribe(id, &c);
    // b, inside kind 1, publishes kind 4 (as a series trimming its window does) and then removes a,
    // an entry already called: c must still be called once for kind 1.
    b.action = [&] {
        // The nested publish reaches b as well. Its last entry is then "b:4", so it returns here;
        // without this check it would publish again without end.
        if (log.back() != "b:1") return;
        publishKind(id, 4);
        // Removing a shifts c from index 2 to index 1, behind the position where the outer
        // delivery would look next if it did not adjust.
        CQCPublishSubscribeManager::unsubscribe(id, &a);
    };
    publishKind(id, 1);
    // Kind 4 is delivered completely before kind 1 goes on, so c sees the later message first.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:4", "b:4", "c:4", "c:1"}));
    EXPECT_EQ(CQCPublishSubscribeManager::getSubscriberCount(id), 2);
}

TEST(PublishSubscribeTest, UnregisteringTheEventDuringDeliveryGivesLaterSubscribersNull) {
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    int id = 0;
    CQCEventManager::registerEvent(new CQCDataChangedEvent(CString(u"renamed")), id);
    CQCPublishSubscribeManager::subscribe(static_cast<uint16_t>(id), &a);
    CQCPublishSubscribeManager::subscribe(static_cast<uint16_t>(id), &b);
    // The event is looked up again for each subscriber: a received it before it was unregistered,
    // b comes afterwards and gets null.
    a.action = [&] { CQCEventManager::unregisterEvent(id); };
    publishKind(static_cast<uint16_t>(id), 1);
    // The event is already gone, so its pointer may be compared with null but not followed.
    EXPECT_NE(a.lastEvent, nullptr);
    EXPECT_EQ(b.lastEvent, nullptr);
}

} // namespace
