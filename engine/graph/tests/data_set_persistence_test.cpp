/*
 * Checks that a time-series data set survives a trip through a property tree, and that reading
 * copes with gaps and malformed text. A tree holds a Count pair and one child node per point,
 * named Point1, Point2 and so on. Reading makes its points through the graph class factory, so
 * each test creates a FactoryScope before it calls readProperties. Where events matter, a Watcher
 * is attached before the read and its recorded event kinds are compared afterwards.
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
#include "engine/graph/class_factory_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace data_set_test;

// Reading a data set makes its points through the graph class factory.
namespace {

// A graph factory that makes time-series points, as the host's does.
struct PointFactory : CQCGraphClassFactory {
    CQCDataPoint* createDataPoint() override {
        // The counter lets a test see how many points a read asked for, apart from how many ended
        // up in the set.
        ++made;
        return new CQCTimeSeriesPoint();
    }
    int made = 0;
};

// Installs a point factory in the graph slot for the test's lifetime.
struct FactoryScope {
    // The scope never deletes the factory itself; it hands it to the slot and keeps a plain
    // pointer for use while the factory is installed.
    FactoryScope() : factory(new PointFactory) { QCSetGraphClassFactory(factory); }
    // The slot is emptied, not set back to an earlier factory, so these scopes must not be nested.
    ~FactoryScope() { QCSetGraphClassFactory(nullptr); }
    PointFactory* factory;
};

TEST(DataSetTest, WriteAndReadBackGivesEqualPoints) {
    FactoryScope scope;
    CQCTimeSeriesData data;
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, and the second point's -1.0e-300 would
    // become zero in a float. Either value exposes a loss of precision on the way.
    auto* p = makePoint(0.1 + 0.2, -17);
    p->setDate(CQCDateTime(2024, 1, 1, 0, 0, 0, 0));
    p->setCode(0xC0);
    p->setAttributes(1);
    data.addPoint(p, false);
    auto* q = makePoint(-1.0e-300, 2147483647);
    q->setDate(CQCDateTime(2026, 7, 4, 23, 59, 58, 999));
    data.addPoint(q, false);

    CQCPropertyNode node(CString(u"DataPoints"));
    data.writeProperties(&node);
    EXPECT_EQ(node.getValue(u"Count"), CString(u"2"));
    // Child names are matched without regard to case.
    ASSERT_NE(node.findChild(u"point2"), nullptr);
    // The sample time travels as the bits of its FILETIME.
    double bits = 0;
    ASSERT_EQ(node.findChild(u"Point1")->findPair(u"Date")->getValue(bits), S_OK);
    int64_t fileTime = 0;
    // The bytes are copied because a cast would convert the number instead of reinterpreting it. A
    // FILETIME counts 100 ns steps from 1601: 1 January 2024 is 154497 days later, and 154497 *
    // 86400 * 10000000 gives the value expected below.
    std::memcpy(&fileTime, &bits, sizeof bits);
    EXPECT_EQ(fileTime, 133485408000000000);

    Watcher w(u"ds-read");
    CQCTimeSeriesData back;
    w.watch(back);
    back.readProperties(&node);
    // One event of kind 3 comes first, then one of kind 1 for each point read.
    EXPECT_EQ(w.kinds, (std::vector<int>{3, 1, 1}));
    ASSERT_EQ(back.getCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* a = static_cast<CQCTimeSeriesPoint*>(data.getPoint(i));
        // The dynamic cast gives null if reading made some other kind of point, so it also proves
        // that the factory's type was used.
        auto* b = dynamic_cast<CQCTimeSeriesPoint*>(back.getPoint(i));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getValue(), a->getValue()); // exact: not narrowed on the way
        EXPECT_EQ(b->getIdentifier(), a->getIdentifier());
        EXPECT_TRUE(b->getDate() == a->getDate());
        EXPECT_EQ(b->getDate().getTimeOfDay().getMillisecond(), a->getDate().getTimeOfDay().getMillisecond());
        EXPECT_EQ(b->getCode(), a->getCode());
        EXPECT_EQ(b->getAttributes(), a->getAttributes());
        // Points made during reading must carry the cookie of the watcher attached to their data
        // set.
        EXPECT_EQ(static_cast<CQCCookieHolder*>(b)->getCookie(), w.getCookie());
    }
}

// Count promises three points but Point2 is absent, so reading ends after Point1 and Point3 is
// never reached. The factory counter confirms that no point was made for the gap. The four points
// already in the set are gone afterwards.
TEST(DataSetTest, ReadingStopsAtTheFirstMissingPoint) {
    FactoryScope scope;
    CQCPropertyNode node(CString(u"DataPoints"));
    node.addPair(new CQCPropertyValuePair(CString(u"Count"), 3));
    for (const char16_t* name : {u"Point1", u"Point3"}) {
        auto* child = new CQCPropertyNode(CString(name));
        node.addChild(child);
        child->addPair(new CQCPropertyValuePair(CString(u"Value"), 5.0));
    }
    CQCTimeSeriesData data;
    fill(data, 4);
    Watcher w(u"ds-gap");
    w.watch(data);
    data.readProperties(&node);
    EXPECT_EQ(w.kinds, (std::vector<int>{3, 1}));
    ASSERT_EQ(data.getCount(), 1);
    EXPECT_EQ(data.getPoint(0)->getValue(), 5.0);
    EXPECT_EQ(scope.factory->made, 1);
}

TEST(DataSetTest, MalformedOrMissingValuesKeepDefaults) {
    FactoryScope scope;
    struct Case {
        const char16_t* count;
        int points;
    };
    // Neither "abc" nor "-4" gives a usable count, so no point is read although Point1 is there.
    // With "1" the point is read, and its identifier "12x" yields the leading digits, 12. The date
    // has no pair and stays at its default.
    for (const Case& c : {Case{u"abc", 0}, Case{u"-4", 0}, Case{u"", 0}, Case{u"1", 1}}) {
        SCOPED_TRACE(vodid::toUtf8(CString(c.count)));
        CQCPropertyNode node;
        node.addPair(new CQCPropertyValuePair(CString(u"Count"), CString(c.count)));
        auto* child = new CQCPropertyNode(CString(u"Point1"));
        node.addChild(child);
        child->addPair(new CQCPropertyValuePair(CString(u"Value"), CString(u"")));
        child->addPair(new CQCPropertyValuePair(CString(u"Identifier"), CString(u"12x")));
        CQCTimeSeriesData data;
        data.readProperties(&node);
        ASSERT_EQ(data.getCount(), c.points);
        if (c.points) {
            EXPECT_EQ(data.getPoint(0)->getValue(), 0);
            EXPECT_EQ(data.getPoint(0)->getIdentifier(), 12);
            EXPECT_TRUE(data.getPoint(0)->getDate() == CQCDateTime());
        }
    }
}

} // namespace
