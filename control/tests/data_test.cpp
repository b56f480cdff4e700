// A pen's data and its points as a script meets them, through a hosted control: the add order and the
// dates, the 1-based positions and their errors, what RemoveAll publishes, For Each, the points the
// engine makes (class factory, a read tree, clones), and the subgroup info placeholder.
#include "control/tests/control_fixture.h"

#include "control/data.h"
#include "control/data_point.h"
#include "control/subgroup_info.h"
#include "control/vodid_ids.h"
#include "engine/core/property_node.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subscriber.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "trend/trend_graph.h"
#include "platform/com/tests/script_driver.h"

#include <cmath>
#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::ScriptObject;

namespace {

// Expected by number when Item or Remove gets a position outside 1 to Count, and when Item meets a
// point that has no automation face.
constexpr WORD kItemNotFound = 20003;
// 2023-03-15 12:00:00 as an OLE date.
constexpr double kNoon = 45000.5;
// OLE dates count in days, so one second is 1/86400: kNoon + 10 * kSecond is 12:00:10 on the same
// day.
constexpr double kSecond = 1.0 / 86400.0;

// Records the change kinds a data set publishes.
class KindRecorder : public CQCSubscriber {
public:
    std::vector<int> kinds;
    void onEvent(CQCPsEvent* /*event*/, CQCPsMessage* message) override {
        // Messages of other types are ignored, so the list holds only data changes, in the order
        // they were published.
        if (auto* change = dynamic_cast<CQCDataChangedMessage*>(message)) kinds.push_back(change->getKind());
    }
};

// Opens a control with one pen, Flow, and keeps the script objects on the path down to its data.
// Tests change the set through `data` and check the engine's side of the same object through
// engineData().
class DataTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        control = ScriptObject(dispatch);
        pens = control.get(u"SeriesSet").object();
        pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
        data = pen.get(u"Data").object();
        ASSERT_TRUE(data);
    }
    // The script references go before the base class tears the control down, innermost first, so
    // none of them outlives it.
    void TearDown() override {
        data.reset();
        pen.reset();
        pens.reset();
        control.reset();
        ControlFixture::TearDown();
    }
    CData* engineData() { return QCWrapperFromIDispatch<CData>(data.dispatch()); }
    // On an empty set the identifiers equal the 1-based positions, which lets later checks tell
    // which point sits where. Values are also 1 to n, and the dates lie one second apart, starting
    // at 12:00:01.
    void addPoints(int n) {
        for (int i = 1; i <= n; ++i)
            data.call(u"Add", {double(i), Arg::date(kNoon + i * kSecond), i, 0}).expectOk();
    }

    ScriptObject control, pens, pen, data;
};

TEST_F(DataTest, AddSetsTheFourValuesAndAppendsThePointThatItReturns) {
    ScriptObject point = data.call(u"Add", {1.5, Arg::date(kNoon), 7, 2}).object();
    ASSERT_TRUE(point);
    EXPECT_EQ(data.get(u"Count").asLong(), 1);
    EXPECT_DOUBLE_EQ(point.get(u"Value").asDouble(), 1.5);
    // The type is checked apart from the number, because asDouble alone would not tell a date from
    // a plain double.
    EXPECT_EQ(point.get(u"Date").value.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(point.get(u"Date").asDouble(), kNoon);
    EXPECT_EQ(point.get(u"Identifier").asLong(), 7);
    EXPECT_EQ(point.get(u"Attributes").asLong(), 2);
    // The last point is the one returned, by position and as the default member.
    EXPECT_EQ(data.get(u"Item", {1}).object().identity(), point.identity());
    EXPECT_DOUBLE_EQ(data.get(u"Item", {1}).object().get(u"Date").asDouble(), kNoon);
    // Stored as given: no zone conversion (the pens store UTC).
    CQCDataPoint* engine = engineData()->getPoint(0);
    // 45000 is the day and .5 the noon, so the engine must hold exactly 12:00:00; a zone shift
    // would show in the hour.
    EXPECT_EQ(engine->getDate(), CQCDateTime(2023, 3, 15, 12, 0, 0, 0));
    // Named arguments bind by their names.
    ScriptObject named =
        data.callNamed(u"Add", {},
                       {{u"Attributes", 1}, {u"Identifier", 9}, {u"Date", Arg::date(kNoon)}, {u"Value", 4.0}})
            .object();
    EXPECT_EQ(named.get(u"Identifier").asLong(), 9);
    EXPECT_EQ(named.get(u"Attributes").asLong(), 1);
    EXPECT_DOUBLE_EQ(named.get(u"Value").asDouble(), 4.0);
}

TEST_F(DataTest, DatesLoseTheirMilliseconds) {
    const double withMs = kNoon + (10.0 + 0.123) * kSecond;
    ScriptObject point = data.call(u"Add", {1.0, Arg::date(withMs), 1, 0}).object();
    // The tolerance of 1e-9 days is about 0.09 ms, while the dropped 123 ms would be about 1.4e-6
    // days, so a date that kept them fails.
    EXPECT_NEAR(point.get(u"Date").asDouble(), kNoon + 10.0 * kSecond, 1e-9);
    // The engine's own date has no milliseconds either: Add drops them on the way in, not just the
    // get on the way out.
    EXPECT_EQ(engineData()->getPoint(0)->getDate(), CQCDateTime(2023, 3, 15, 12, 0, 10, 0));
    point.put(u"Date", Arg::date(kNoon + (20.0 + 0.4) * kSecond)).expectOk();
    EXPECT_NEAR(point.get(u"Date").asDouble(), kNoon + 20.0 * kSecond, 1e-9);
    // A get drops milliseconds the engine holds.
    engineData()->getPoint(0)->setDate(CQCDateTime(2023, 3, 15, 12, 0, 30, 750));
    // 30.75 seconds reads as 30, so the fraction is cut off and not rounded, which would give 31.
    EXPECT_NEAR(point.get(u"Date").asDouble(), kNoon + 30.0 * kSecond, 1e-9);
}

TEST_F(DataTest, PositionsOutsideOneToCountRaiseItemNotFoundAndChangeNothing) {
    addPoints(3);
    // With three points these are the values just below and just above the valid range, and a
    // negative one.
    for (int index : {0, 4, -1}) {
        SCOPED_TRACE(index);
        data.get(u"Item", {index}).expectError(kItemNotFound);
        data.call(u"Remove", {index}).expectError(kItemNotFound);
        EXPECT_EQ(data.get(u"Count").asLong(), 3);
    }
    // A number that converts: 2.7 is 3.
    EXPECT_EQ(data.get(u"Item", {2.7}).object().get(u"Identifier").asLong(), 3);
    // Remove takes the point at that position; a script that holds it keeps it readable.
    ScriptObject second = data.get(u"Item", {2}).object();
    data.call(u"Remove", {2}).expectOk();
    EXPECT_EQ(data.get(u"Count").asLong(), 2);
    // Removal closes the gap: the point with identifier 3 moves from position 3 to position 2.
    EXPECT_EQ(data.get(u"Item", {2}).object().get(u"Identifier").asLong(), 3);
    EXPECT_EQ(second.get(u"Identifier").asLong(), 2);
    // A removed point also still takes puts, since the script's reference keeps the object alive
    // outside the set.
    second.put(u"Value", 42.0).expectOk();
    EXPECT_DOUBLE_EQ(second.get(u"Value").asDouble(), 42.0);
    // Count is read-only.
    EXPECT_FALSE(data.put(u"Count", 5).ok());
    EXPECT_EQ(data.get(u"Count").asLong(), 2);
}

TEST_F(DataTest, ChangesArePublishedAsTheEngineDoesAlsoForRemoveAllOnAnEmptySet) {
    KindRecorder recorder;
    const uint16_t cookie = engineData()->getCookie();
    ASSERT_NE(cookie, 0);
    // The subscription starts after SetUp, so the first recorded change is the RemoveAll on the
    // still empty set.
    CQCPublishSubscribeManager::subscribe(cookie, &recorder);
    data.call(u"RemoveAll").expectOk();
    addPoints(2);
    data.call(u"Remove", {1}).expectOk();
    data.call(u"RemoveAll").expectOk();
    // The recorder lives on the stack, so it must be unsubscribed before the test returns, or the
    // manager would keep a dangling pointer.
    CQCPublishSubscribeManager::unsubscribeAll(&recorder);
    using M = CQCDataChangedMessage;
    // RemoveAll publishes one AllRemoved whatever the count: none present the first time, one the
    // second, and no PointRemoved for that last point.
    EXPECT_EQ(recorder.kinds, (std::vector<int>{M::AllRemoved, M::PointAdded, M::PointAdded, M::PointRemoved,
                                                M::AllRemoved}));
    EXPECT_EQ(data.get(u"Count").asLong(), 0);
    EXPECT_EQ(engineData()->getSourcePointCount(), 0);
}

TEST_F(DataTest, ForEachVisitsThePointsInOrderAndAnEnginePointIsNoItem) {
    addPoints(3);
    std::vector<LONG> ids;
    for (ScriptObject& point : data.forEach())
        ids.push_back(point.get(u"Identifier").asLong());
    EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 3}));

    // A point the engine made without the class factory has no automation face.
    engineData()->addPoint(new CQCTimeSeriesPoint(), true);
    // Position 4 exists in the engine, yet the plain point there is answered like a position out
    // of range.
    data.get(u"Item", {4}).expectError(kItemNotFound);
    IEnumVARIANT* enumerator = data.newEnum();
    ASSERT_NE(enumerator, nullptr);
    // Skips the three points that scripts can see, so that the next fetch lands on the plain
    // engine point.
    ASSERT_EQ(enumerator->Skip(3), S_OK);
    CComVariant v;
    // The enumerator reports a failure here, not S_FALSE, which would pass for a normal end of the
    // loop.
    EXPECT_EQ(enumerator->Next(1, &v, nullptr), E_UNEXPECTED);
    enumerator->Release();
}

TEST_F(DataTest, TheEngineMakesEveryDataSetAndPointAsItsWrapper) {
    CQCSeries* engine = ctrl->GetGraph()->getSeriesSet()->getAt(0);
    ASSERT_NE(dynamic_cast<CData*>(engine->getData()), nullptr);
    // Through the class factory.
    CQCRefPtr<CQCDataPoint> made(QCGetGraphClassFactory()->createDataPoint());
    EXPECT_NE(dynamic_cast<CDataPoint*>(made.get()), nullptr);
    // Read from a tree.
    addPoints(2);
    CQCPropertyNode node(CString(u"Data"));
    engineData()->writeProperties(&node);
    // Reads the tree back into the set it came from. Two points afterwards, not four, show that
    // reading replaces the points.
    engineData()->readProperties(&node);
    ASSERT_EQ(data.get(u"Count").asLong(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(dynamic_cast<CDataPoint*>(engineData()->getPoint(i)), nullptr);
    EXPECT_EQ(data.get(u"Item", {2}).object().get(u"Identifier").asLong(), 2);
    // The design-time sample points of a chart loaded in design mode.
    ASSERT_EQ(initNew(), S_OK);
    MemoryPropertyBag bag;
    CComPtr<IPersistPropertyBag> saver;
    object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&saver.p));
    ASSERT_EQ(saver->Save(&bag, TRUE, TRUE), S_OK);
    ControlHost loaded;
    ASSERT_TRUE(loaded.create());
    CComPtr<IPersistPropertyBag> loader;
    loaded.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&loader.p));
    ASSERT_EQ(loader->Load(&bag, nullptr), S_OK);
    ScriptObject samples = ScriptObject(loaded.dispatch)
                               .get(u"SeriesSet")
                               .object()
                               .get(u"Item", {u"flow"})
                               .object()
                               .get(u"Data")
                               .object();
    ASSERT_EQ(samples.get(u"Count").asLong(), 10);
    // Count alone would not prove that the samples are wrappers; For Each must also hand out all
    // ten as items.
    EXPECT_EQ(samples.forEach().size(), 10u);
}

TEST_F(DataTest, ClonesAreWrappersOfTheirOwnClassWithTheirValues) {
    ScriptObject point = data.call(u"Add", {2.5, Arg::date(kNoon), 5, 2}).object();
    CDataPoint* original = QCWrapperFromIDispatch<CDataPoint>(point.dispatch());
    ASSERT_NE(original, nullptr);
    // The code is not among Add's arguments, so it is set on the engine side to show that clone
    // copies it as well.
    original->setCode(192);
    CQCRefPtr<CQCDataPoint> copy(original->clone());
    auto* pointCopy = dynamic_cast<CDataPoint*>(copy.get());
    ASSERT_NE(pointCopy, nullptr);
    EXPECT_NE(pointCopy, original);
    EXPECT_DOUBLE_EQ(pointCopy->GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(pointCopy->GetDate(), kNoon);
    EXPECT_EQ(pointCopy->GetIdentifier(), 5);
    EXPECT_EQ(pointCopy->GetAttributes(), 2);
    EXPECT_EQ(pointCopy->getCode(), 192);
    EXPECT_EQ(pointCopy->GetAutomationRefCount(), 1); // the engine's one reference

    // The set now holds identifiers 5 and 1, in that order, so a clone that reordered its points
    // would be noticed.
    addPoints(1);
    CQCRefPtr<CQCData> setCopy(engineData()->clone());
    auto* dataCopy = dynamic_cast<CData*>(setCopy.get());
    ASSERT_NE(dataCopy, nullptr);
    ASSERT_EQ(dataCopy->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* p = dynamic_cast<CDataPoint*>(dataCopy->getPoint(i));
        ASSERT_NE(p, nullptr);
        // The copy must own separate points; sharing them would let a change in one set show in
        // the other.
        EXPECT_NE(p, engineData()->getPoint(i));
        EXPECT_EQ(p->GetIdentifier(), engineData()->getPoint(i)->getIdentifier());
    }
    // FALSE asks for the pointer without an added reference; the ScriptObject takes its own, and
    // setCopy keeps the clone alive meanwhile.
    ScriptObject copyScript(dataCopy->GetIDispatch(FALSE));
    EXPECT_EQ(copyScript.get(u"Item", {1}).object().get(u"Identifier").asLong(), 5);
}

// Writes through the wrapper's accessors and reads through the engine's, then the other way round,
// so both must work on the same fields. SetQualityLineStyle and setQualityText are two names for
// one value.
TEST(DataPoint, QualityStyleAndColourLiveInTheEnginePoint) {
    CQCRefPtr<CDataPoint> point(new CDataPoint());
    point->SetQualityLineStyle(3);
    // As an unsigned COLORREF, -1 becomes 0xFFFFFFFF; it must come back as -1 from the engine's
    // signed getter.
    point->SetQualityColor(static_cast<COLORREF>(-1));
    EXPECT_EQ(point->getQualityText(), 3);
    EXPECT_EQ(point->getQualityColor(), -1);
    point->setQualityColor(static_cast<int>(RGB(1, 2, 3)));
    point->setQualityText(2);
    EXPECT_EQ(point->GetQualityColor(), RGB(1, 2, 3));
    EXPECT_EQ(point->GetQualityLineStyle(), 2);
    // One copy per sample: the wrapper adds no fields of its own.
    EXPECT_EQ(sizeof(CDataPoint), sizeof(CAutomationWrapper<CQCTimeSeriesPoint>));
}

TEST(SubgroupInfo, ReadsItsFixedValuesWhateverIsPut) {
    vodid::gdi::ensureGuiApp();
    // Taken before the factory and the object exist, so the comparison at the end shows whether
    // either left the module locked.
    const LONG locks = QCModuleLockCount();
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(
        DllGetClassObject(CLSID_VODIDSubgroupInfo, IID_IClassFactory, reinterpret_cast<void**>(&factory.p)),
        S_OK);
    IDispatch* raw = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&raw)), S_OK);
    factory.Release();
    ScriptObject info(raw);
    // The ScriptObject holds its own reference, so the one from CreateInstance is given back here;
    // otherwise the reset below would not destroy the object.
    raw->Release();
    // The puts must succeed although they have no effect: false, 5 and a text go in, and the gets
    // below still answer the fixed values.
    info.put(u"IsMissing", false).expectOk();
    info.put(u"SubgroupID", 5).expectOk();
    info.put(u"Cause", u"sensor").expectOk();
    const auto missing = info.get(u"IsMissing");
    EXPECT_EQ(missing.value.vt, VT_BOOL);
    // VARIANT_TRUE is -1, so a getter that returned a C++ true as 1 would fail here.
    EXPECT_EQ(missing.value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(info.get(u"SubgroupID").asLong(), 0);
    EXPECT_EQ(info.get(u"Cause").asText(), CString(u""));
    IUnknown* other = nullptr;
    EXPECT_EQ(info.dispatch()->QueryInterface(IID_ITRENDData, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
    // Drops the last reference, which has to happen before the lock count is compared.
    info.reset();
    EXPECT_EQ(QCModuleLockCount(), locks);
}

} // namespace
