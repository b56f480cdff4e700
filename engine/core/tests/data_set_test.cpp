/*
 * Drives a time-series data set through adding, removing, cloning, committing, reading and
 * destruction, and checks both the points left and the changes published. A Watcher hands its own
 * cookie to the set, so a published change comes back to it as a kind (1 add, 2 single removal, 3
 * all removed, 4 range removed) plus the count at that moment, which shows whether the event went
 * out before or after the change. The fixture's fill adds points silently, so set-up leaves no
 * kinds behind. A set declared before its watcher outlives it, so the watcher has unsubscribed by
 * the time the set's destructor publishes.
 */
#include "engine/core/data_changed_event.h"
#include "engine/core/event_manager.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subscriber.h"
#include "engine/core/tests/data_set_fixture.h"
#include "engine/core/time_series_data.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h" // the slots only: no factory is made here

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace data_set_test;

namespace {

TEST(DataSetTest, AddPointPublishesAfterTheAppendOnlyWhenAsked) {
    CQCTimeSeriesData data;
    Watcher w(u"ds-add");
    w.watch(data);
    data.addPoint(makePoint(1), false);
    EXPECT_TRUE(w.kinds.empty());
    // Keeping a reference here lets the test read the count after the add: one for p and one for
    // the set make 2.
    CQCRefPtr<CQCDataPoint> p(makePoint(2));
    data.addPoint(p, true);
    EXPECT_EQ(w.kinds, std::vector<int>{1});
    EXPECT_EQ(w.counts, std::vector<int>{2});
    EXPECT_EQ(p->getRefCount(), 2);
    EXPECT_EQ(static_cast<CQCCookieHolder*>(p.get())->getCookie(), w.getCookie());
}

// With three points, -1 and 3 lie just outside the valid indexes 0 to 2, and a refused call
// publishes nothing.
TEST(DataSetTest, RemoveAtChecksTheIndexAndPublishesAfterTheErasure) {
    CQCTimeSeriesData data;
    Watcher w(u"ds-removeat");
    w.watch(data);
    fill(data, 3);
    EXPECT_FALSE(data.removeAt(-1));
    EXPECT_FALSE(data.removeAt(3));
    EXPECT_TRUE(w.kinds.empty());
    // The reference keeps the point alive past its erasure; without it the count below would be
    // read from a freed object.
    CQCRefPtr<CQCDataPoint> middle(data.getPoint(1));
    EXPECT_TRUE(data.removeAt(1));
    EXPECT_EQ(w.kinds, std::vector<int>{2});
    EXPECT_EQ(w.counts, std::vector<int>{2});
    EXPECT_EQ(middle->getRefCount(), 1); // the set let go of it
    EXPECT_EQ(data.getPoint(1)->getValue(), 2);
    EXPECT_EQ(data.getPoint(2), nullptr);
    EXPECT_EQ(data.getPoint(-1), nullptr);
}

TEST(DataSetTest, RemoveAllPublishesFirstEvenWhenEmpty) {
    CQCTimeSeriesData data;
    Watcher w(u"ds-removeall");
    w.watch(data);
    data.removeAll();
    fill(data, 4);
    data.setSourcePointCount(40);
    data.removeAll();
    EXPECT_EQ(w.kinds, (std::vector<int>{3, 3}));
    EXPECT_EQ(w.counts, (std::vector<int>{0, 4})); // the points are still there during the delivery
    EXPECT_EQ(data.getCount(), 0);
    EXPECT_EQ(data.getSourcePointCount(), 0);
}

// A range is accepted only if it ends before the last point, so the newest point stays: of ten
// points, (8, 1) passes while (9, 1) and (5, 5) are refused. An empty range is accepted at 3 and
// still publishes kind 4, but is refused at 0. The 0x7fffffff row would overflow an int if start
// and count were simply added.
TEST(DataSetTest, RemoveRangeTable) {
    struct Case {
        int start, count;
        bool accepted;
        int remaining;
    };
    const Case cases[] = {
        {0, 9, true, 1},  {0, 10, false, 10}, {5, 5, false, 10},          {0, 0, false, 10},
        {3, 0, true, 10}, {2, 3, true, 7},    {-1, 3, false, 10},         {5, -2, false, 10},
        {8, 1, true, 9},  {9, 1, false, 10},  {1, 0x7fffffff, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "removeRange(" << c.start << ", " << c.count << ")");
        CQCTimeSeriesData data;
        Watcher w(u"ds-range");
        w.watch(data);
        fill(data, 10);
        EXPECT_EQ(data.removeRange(c.start, c.count, true), c.accepted);
        EXPECT_EQ(data.getCount(), c.remaining);
        EXPECT_EQ(w.kinds, c.accepted ? std::vector<int>{4} : std::vector<int>{});
        // Picks the (2, 3) row: values 2, 3 and 4 go, so index 1 still holds 1 and index 2 now
        // holds 5.
        if (c.accepted && c.count > 0 && c.start == 2) {
            EXPECT_EQ(data.getPoint(1)->getValue(), 1);
            EXPECT_EQ(data.getPoint(2)->getValue(), 5);
        }
    }
    CQCTimeSeriesData quiet;
    Watcher w(u"ds-range-quiet");
    w.watch(quiet);
    fill(quiet, 10);
    EXPECT_TRUE(quiet.removeRange(0, 3, false));
    EXPECT_TRUE(w.kinds.empty());
}

// The source count shrinks with the share of points kept. Removing 3 of 10 keeps 0.7, so 1000
// becomes 700 and 7 becomes 5 (from 4.9); removing none leaves 10 as it is, and a negative count
// ends at 0.
TEST(DataSetTest, RemoveRangeScalesTheSourcePointCount) {
    struct Case {
        int source, removed, expected;
    };
    const Case cases[] = {{1000, 3, 700}, {7, 3, 5}, {0, 3, 0}, {10, 0, 10}, {-50, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CQCTimeSeriesData data;
        fill(data, 10);
        data.setSourcePointCount(c.source);
        ASSERT_TRUE(data.removeRange(3, c.removed, false));
        EXPECT_EQ(data.getSourcePointCount(), c.expected);
    }
}

TEST(DataSetTest, SetCookieStampsHeldAndLaterPoints) {
    CQCTimeSeriesData data;
    fill(data, 3);
    data.setCookie(7);
    data.addPoint(makePoint(9), false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<CQCCookieHolder*>(data.getPoint(i))->getCookie(), 7);
    EXPECT_EQ(data.getCookie(), 7);
}

TEST(DataSetTest, CloneIsADeepCopyWithoutCookieOrSourceCount) {
    CQCTimeSeriesData data;
    Watcher w(u"ds-clone");
    w.watch(data);
    // The raw pointer stays usable for the comparisons below because the set holds the point once
    // it is added.
    auto* p = makePoint(1.5, 4);
    p->setCode(192);
    p->setAttributes(2);
    p->setQualityColor(0xff);
    p->setQualityText(3);
    data.addPoint(p, false);
    data.addPoint(makePoint(2.5, 5), false);
    data.setSourcePointCount(20);
    // Clears the modified flag before cloning, so the copy is taken from an unmodified set.
    data.commitChanges();
    ASSERT_FALSE(data.isModified());

    CQCRefPtr<CQCData> copy(data.clone());
    EXPECT_TRUE(w.kinds.empty()); // the copy publishes under cookie 0
    EXPECT_EQ(copy->getCookie(), 0);
    EXPECT_EQ(copy->getSourcePointCount(), 0);
    EXPECT_FALSE(copy->isModified());
    ASSERT_EQ(copy->getCount(), 2);
    auto* cp = dynamic_cast<CQCTimeSeriesPoint*>(copy->getPoint(0));
    ASSERT_NE(cp, nullptr);
    EXPECT_NE(cp, p);
    EXPECT_EQ(cp->getValue(), 1.5);
    EXPECT_EQ(cp->getIdentifier(), 4);
    EXPECT_EQ(cp->getCode(), 192);
    EXPECT_EQ(cp->getAttributes(), 2);
    // Colour and text of the quality are not carried over: the copy reads 0 and -1, not the 0xff
    // and 3 set on the source.
    EXPECT_EQ(cp->getQualityColor(), 0);
    EXPECT_EQ(cp->getQualityText(), -1);
    EXPECT_EQ(static_cast<CQCCookieHolder*>(cp)->getCookie(), 0);
    cp->setValue(99);
    EXPECT_EQ(p->getValue(), 1.5);
    EXPECT_EQ(cp->getRefCount(), 1);
}

// A new set starts out modified, and a commit on an empty set leaves it so; only with a point
// present does the commit clear the flag.
TEST(DataSetTest, CommitChangesNeedsPoints) {
    CQCTimeSeriesData data;
    EXPECT_TRUE(data.isModified());
    data.commitChanges();
    EXPECT_TRUE(data.isModified());
    fill(data, 1);
    data.commitChanges();
    EXPECT_FALSE(data.isModified());
    EXPECT_FALSE(data.checkState());
}

// The watcher is declared outside the block so that it is still subscribed when the last reference
// goes and the destructor publishes.
TEST(DataSetTest, DestructionPublishesAllRemoved) {
    Watcher w(u"ds-destroy");
    {
        CQCRefPtr<CQCData> data(new CQCTimeSeriesData);
        w.watch(*data);
        fill(*data, 2);
    }
    w.data = nullptr;
    EXPECT_EQ(w.kinds, std::vector<int>{3});
}

TEST(DataSetTest, ReadingWithoutAFactoryStopsQuietly) {
    // The rest of the test depends on no factory being registered in this process, so it stops
    // here if one is.
    ASSERT_EQ(QCGetGraphClassFactory(), nullptr);
    CQCPropertyNode node;
    node.addPair(new CQCPropertyValuePair(CString(u"Count"), 1));
    node.addChild(new CQCPropertyNode(CString(u"Point1")));
    CQCTimeSeriesData data;
    data.readProperties(&node);
    EXPECT_EQ(data.getCount(), 0);
}

// A series trims its window from inside the kind-1 delivery while another subscriber of the same
// cookie leaves: each change reaches every remaining subscriber once, with the right kind.
TEST(DataSetTest, SubscribersMayRemovePointsAndUnsubscribeDuringDelivery) {
    CQCTimeSeriesData data;
    Watcher trimmer(u"ds-reentrant");
    trimmer.watch(data);
    struct Plain : CQCSubscriber {
        void onEvent(CQCPsEvent*, CQCPsMessage* m) override {
            kinds.push_back(static_cast<CQCDataChangedMessage*>(m)->getKind());
            if (leave) CQCPublishSubscribeManager::unsubscribe(cookie, this);
        }
        std::vector<int> kinds;
        uint16_t cookie = 0;
        bool leave = false;
    } other;
    other.cookie = trimmer.getCookie();
    CQCPublishSubscribeManager::subscribe(other.cookie, &other);
    trimmer.action = [&] {
        // onEvent stores the kind before running the action, so back() is the change being
        // delivered. Testing it for 1 keeps the nested kind-4 delivery from trimming again.
        if (trimmer.kinds.back() == 1 && data.getCount() > 3) data.removeRange(0, data.getCount() - 3, true);
    };
    for (int i = 0; i < 5; ++i)
        data.addPoint(makePoint(i), true);
    EXPECT_EQ(data.getCount(), 3);
    EXPECT_EQ(data.getPoint(0)->getValue(), 2);
    // The trimmer subscribed first and is served first. On the fourth add it gets 1, trims, and
    // the nested 4 reaches both subscribers before the outer 1 gets to the other one, which
    // therefore sees 4 ahead of 1. The fifth add repeats this.
    EXPECT_EQ(trimmer.kinds, (std::vector<int>{1, 1, 1, 1, 4, 1, 4}));
    EXPECT_EQ(other.kinds, (std::vector<int>{1, 1, 1, 4, 1, 4, 1}));

    other.kinds.clear();
    other.leave = true;
    data.addPoint(makePoint(5), true);
    EXPECT_EQ(other.kinds, std::vector<int>{4}); // left during the nested delivery: no kind 1
    data.addPoint(makePoint(6), true);
    EXPECT_EQ(other.kinds, std::vector<int>{4});
    // Plain has no unsubscribing destructor as Watcher has, so the test makes sure no subscription
    // remains before it goes out of scope.
    CQCPublishSubscribeManager::unsubscribeAll(&other);
}

} // namespace
