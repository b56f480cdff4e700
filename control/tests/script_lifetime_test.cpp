// What a script may rely on about the objects it holds: one identity per chart part, one reference count
// shared with the engine, the module kept loaded while any object lives, no interface but its own, puts
// that leave the control unmodified, objects that outlive the control, and wrappers for every part a
// saved control reads back.
#include "control/tests/control_fixture.h"

#include "control/automation_object.h"
#include "control/vodid_ids.h"
#include "engine/graph/annotation.h"
#include "engine/graph/annotations.h"
#include "engine/graph/footnote.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/series_set.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "engine/core/color_range.h"
#include "engine/core/color_ranges.h"
#include "engine/core/data.h"
#include "engine/core/data_point.h"
#include "platform/com/tests/script_driver.h"
#include "trend/itrend_pen.h"
#include "trend/trend_graph_class_factory.h"

#include <functional>
#include <string>
#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::Result;
using script_test::ScriptObject;
using script_test::text;

namespace {

// Follows references rather than values: tests fetch parts through the control's IDispatch, hold
// or drop them in a chosen order, and compare identities, reference counts and the module lock
// count with a baseline. One test bypasses the control and asks the class factory for each part
// directly, to see the count start at 0. Another keeps parts and half-done enumerators past the
// destruction of its own host. The parameterised Reload tests build on the same fixture, save its
// control and load the result into a second one. Baselines are taken after the long-lived parts
// have been fetched, so that only what a test creates later shows up.
class ScriptLifetime : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        ASSERT_EQ(initNew(), S_OK);
        ctl = ScriptObject(dispatch);
    }
    void TearDown() override {
        ctl.reset();
        ControlFixture::TearDown();
    }
    // Asks the control again on each call, so two calls can show whether it hands out the same
    // object. An empty result is left to the caller to check.
    ScriptObject part(const char16_t* name) const {
        Result r = ctl.get(name);
        r.expectOk();
        return r.object();
    }

    ScriptObject ctl;
};

TEST_F(ScriptLifetime, OnePenIsOneObjectWhicheverWayAScriptReachesIt) {
    ScriptObject pens = part(u"SeriesSet");
    ASSERT_TRUE(pens);
    EXPECT_EQ(part(u"SeriesSet").identity(), pens.identity());
    ScriptObject added = pens.call(u"Add", {u"Flow", 0xFF}).object();
    pens.call(u"Add", {u"Level", 0xFF00}).expectOk();
    ASSERT_TRUE(added);
    // The variable added keeps the pen alive for the whole test, so this borrowed address cannot
    // be reused by another object.
    IUnknown* pen = added.identity();
    EXPECT_EQ(pens.get(u"Item", {1}).object().identity(), pen);
    EXPECT_EQ(pens.get(u"Item", {u"fLOW"}).object().identity(), pen);
    EXPECT_EQ(part(u"SeriesSet").get(u"Item", {1}).object().identity(), pen);
    const std::vector<ScriptObject> each = pens.forEach();
    ASSERT_EQ(each.size(), 2u);
    EXPECT_EQ(each[0].identity(), pen);
    // Guards against a loop that hands out the first pen twice, which the size check alone would
    // miss.
    EXPECT_NE(each[1].identity(), pen);
    // Its parts are one object each too.
    EXPECT_EQ(added.get(u"Data").object().identity(), each[0].get(u"Data").object().identity());
    EXPECT_EQ(added.get(u"ColorRanges").object().identity(), each[0].get(u"ColorRanges").object().identity());
}

// Each create operation of the control's class factory, as the engine calls it.
struct Created {
    const char* name;
    // The one dispinterface of its own that the created part has to answer for.
    const IID* iid;
    // Returns a new object that nobody holds yet; the caller has to adopt or delete it.
    std::function<CQCRef*(CQCTRENDGraphClassFactory&)> create;
};

// Wraps a create method so that methods with different return types fit in one table; T only has
// to convert to CQCRef*. It takes methods without arguments, which is why createAnnotation, called
// with a type, has a lambda of its own in the table.
template <class T>
std::function<CQCRef*(CQCTRENDGraphClassFactory&)> op(T* (CQCTRENDGraphClassFactory::*f)()) {
    return [f](CQCTRENDGraphClassFactory& factory) -> CQCRef* { return (factory.*f)(); };
}

std::vector<Created> createOperations() {
    using F = CQCTRENDGraphClassFactory;
    return {
        {"Footnote", &IID_ITRENDFootnote, op(&F::createFootnote)},
        {"Footnotes", &IID_ITRENDFootnotes, op(&F::createFootnotes)},
        {"StatBox", &IID_ITRENDStatBox, op(&F::createStatBox)},
        {"StatBoxEntry", &IID_ITRENDStatBoxEntry, op(&F::createStatBoxEntry)},
        {"Annotation", &IID_ITRENDAnnotation, [](F& f) -> CQCRef* { return f.createAnnotation(1); }},
        {"Annotations", &IID_ITRENDAnnotations, op(&F::createAnnotations)},
        {"ColorRange", &IID_ITRENDColorRange, op(&F::createColorRange)},
        {"ColorRanges", &IID_ITRENDColorRanges, op(&F::createColorRanges)},
        {"XAxis", &IID_ITRENDXAxis, op(&F::createXAxis)},
        {"YAxis", &IID_ITRENDYAxis, op(&F::createYAxis)},
        {"Data", &IID_ITRENDData, op(&F::createData)},
        {"DataPoint", &IID_ITRENDDataPoint, op(&F::createDataPoint)},
        {"SeriesSet", &IID_ITRENDPenSet, op(&F::createSeriesSet)},
        {"Pen", &IID_ITRENDPen, op(&F::createSeries)},
    };
}

// Created with count 0, adopted by the engine 1, fetched by a script 2, released by it 1; when the engine
// drops it the object is gone and the module lock with it. QueryInterface answers its own dispinterface
// and no other class's.
TEST_F(ScriptLifetime, CountSequenceModuleLockAndInterfacesOfEveryCreatedPart) {
    // Held across the whole loop, so the lock count taken in each round already includes whatever
    // the factory itself may hold.
    CQCRefPtr<CQCTRENDGraphClassFactory> factory(new CQCTRENDGraphClassFactory());
    for (const Created& c : createOperations()) {
        SCOPED_TRACE(c.name);
        const LONG locks = QCModuleLockCount();
        CQCRef* engine = c.create(*factory);
        ASSERT_NE(engine, nullptr);
        // The factory returns the engine's base type. The cast crosses over to the automation side
        // of the same object, where the script's reference count can be read.
        auto* object = dynamic_cast<CAutomationObject*>(engine);
        // Without a wrapper there is no count to follow. Nothing has adopted the object, so it is
        // deleted here, and the loop goes on to report the remaining classes.
        if (!object) {
            ADD_FAILURE() << "the factory made no automation wrapper";
            delete engine;
            continue;
        }
        EXPECT_EQ(object->GetAutomationRefCount(), 0);
        // Compared with greater-than, not with plus one, because a part may create further parts
        // that lock the module too.
        EXPECT_GT(QCModuleLockCount(), locks);
        {
            // Takes the count from 0 to 1. Leaving this block drops it to 0 and destroys the part,
            // after which neither engine nor object may be used.
            CQCRefPtr<CQCRef> adopted(engine);
            EXPECT_EQ(object->GetAutomationRefCount(), 1);
            // The returned pointer carries a reference of its own, which is why the count goes to
            // 2 and the Release below is needed.
            IDispatch* fetched = QCDispatchOf(engine);
            ASSERT_NE(fetched, nullptr);
            EXPECT_EQ(object->GetAutomationRefCount(), 2);
            void* p = nullptr;
            EXPECT_EQ(fetched->QueryInterface(*c.iid, &p), S_OK);
            // Gives back the reference QueryInterface added, so that the count of 1 checked
            // further down is not off by one. The test for null keeps a failed query from crashing
            // the run.
            if (p) static_cast<IUnknown*>(p)->Release();
            // Chooses an interface that is foreign to the part: the cursor value's, unless that is
            // the part's own.
            const IID& other =
                c.iid == &IID_ITRENDCursorValue ? IID_ITRENDCursorValues : IID_ITRENDCursorValue;
            // A non-null start value, so that the null check afterwards proves that the failing
            // QueryInterface cleared the pointer, as COM requires.
            p = reinterpret_cast<void*>(1);
            EXPECT_EQ(fetched->QueryInterface(other, &p), E_NOINTERFACE);
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(fetched->QueryInterface(IID_ITRENDLineInfo, &p), E_NOINTERFACE);
            fetched->Release();
            EXPECT_EQ(object->GetAutomationRefCount(), 1);
        }
        EXPECT_EQ(QCModuleLockCount(), locks) << "the object, or one it made, outlived the engine's release";
    }
}

TEST_F(ScriptLifetime, ALeafLeavingItsCollectionFreesItAndItsModuleLock) {
    ScriptObject notes = part(u"Footnotes");
    ASSERT_TRUE(notes);
    // Taken with the collection already fetched, so the difference of exactly 1 after Add belongs
    // to the note alone.
    const LONG before = QCModuleLockCount();
    ScriptObject note = notes.call(u"Add", {u"Shift", 0, u"Night"}).object();
    ASSERT_TRUE(note);
    EXPECT_EQ(QCModuleLockCount(), before + 1);
    // The collection's reference and the script's: AddRef reports the count it made.
    EXPECT_EQ(note.dispatch()->AddRef(), 3u);
    EXPECT_EQ(note.dispatch()->Release(), 2u);
    // The script lets go first, which leaves the collection's reference as the last. Remove then
    // frees the note, and the lock count returns to the baseline at once.
    note.reset();
    notes.call(u"Remove", {u"shift"}).expectOk();
    EXPECT_EQ(QCModuleLockCount(), before);
}

// A For Each loop is all a script keeps of a pen that left the chart: the loop keeps the pen's data, and
// the module, until it is released.
TEST_F(ScriptLifetime, AnEnumeratorKeepsItsCollection) {
    ScriptObject pens = part(u"SeriesSet");
    ASSERT_TRUE(pens);
    const LONG locks = QCModuleLockCount();
    IEnumVARIANT* loop = nullptr;
    {
        // The references to the pen and its data end with this block, and RemoveAll takes the pen
        // out of the set. After that only the enumerator keeps the points alive.
        ScriptObject pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
        ASSERT_TRUE(pen);
        ScriptObject data = pen.get(u"Data").object();
        // The points get the values 1.5, 3.0 and 4.5, so a value tells which position the loop has
        // reached.
        for (int i = 1; i <= 3; ++i)
            data.call(u"Add", {1.5 * i, Arg::date(45000.5 + i), i, 0}).expectOk();
        loop = data.newEnum();
        ASSERT_NE(loop, nullptr);
        CComVariant first;
        ASSERT_EQ(loop->Next(1, &first, nullptr), S_OK);
        pens.call(u"RemoveAll").expectOk();
    }
    EXPECT_GT(QCModuleLockCount(), locks);
    CComVariant second;
    ASSERT_EQ(loop->Next(1, &second, nullptr), S_OK);
    ASSERT_EQ(second.vt, VT_DISPATCH);
    // The second point has 1.5 * 2 = 3.0, so the loop went on from where it stood before the pen
    // was removed.
    EXPECT_DOUBLE_EQ(ScriptObject(second.pdispVal).get(u"Value").asDouble(), 3.0);
    // The variant holds a reference to the point. Kept until the end of the test, it would hold
    // the module lock count above the baseline.
    second.Clear();
    IEnumVARIANT* clone = nullptr;
    // The clone starts at the original's position, with the third point still to come. The
    // original is released first, so the clone must keep the data alive by itself.
    ASSERT_EQ(loop->Clone(&clone), S_OK);
    loop->Release();
    CComVariant third;
    EXPECT_EQ(clone->Next(1, &third, nullptr), S_OK);
    third.Clear();
    clone->Release();
    EXPECT_EQ(QCModuleLockCount(), locks) << "the pen's data or its loop outlived the loop's release";
}

TEST_F(ScriptLifetime, NoPutMarksTheControlModified) {
    ScriptObject pens = part(u"SeriesSet");
    ASSERT_TRUE(pens);
    ScriptObject pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
    ScriptObject point = pen.get(u"Data").object().call(u"Add", {5.0, Arg::date(45000.5), 1, 0}).object();
    ScriptObject range = pen.get(u"ColorRanges").object().call(u"Add", {0.0, 10.0, 0xFF}).object();
    ScriptObject notes = part(u"Footnotes");
    ScriptObject note = notes.call(u"Add", {u"Shift", 0, u"Night"}).object();
    ScriptObject marks = part(u"Annotations");
    ScriptObject mark = marks.call(u"Add", {u"Mark", 0xFF, 0, 10.0, 10.0, 20, 40, u"Here"}).object();
    ScriptObject box = part(u"StatBox");
    ScriptObject line = box.call(u"Add", {u"Mean", u"Mean", u"1.0"}).object();
    ScriptObject x = part(u"XAxis");
    ScriptObject y = part(u"YAxis");

    CComPtr<IPersistStreamInit> persist;
    object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist.p));
    ASSERT_TRUE(persist);
    // Cleared after all the Add calls, so that whatever they did to the flag does not count and
    // only the puts below are measured.
    ctrl->SetModifiedFlag(FALSE);
    ASSERT_EQ(persist->IsDirty(), S_FALSE);

    struct Put {
        // Points at one of the local references above, which all live longer than the table.
        const ScriptObject* target;
        const char16_t* name;
        Arg value;
    };
    const std::vector<Put> puts = {
        {&point, u"Value", 7.0},
        {&point, u"Date", Arg::date(45001.5)},
        {&point, u"Attributes", 2},
        {&range, u"Max", 12.0},
        {&range, u"Color", 0xFF00},
        {&notes, u"Color", 0x00FF00},
        {&note, u"Text", u"Day"},
        {&note, u"Position", 1},
        {&mark, u"Text", u"There"},
        {&mark, u"Color", 0x00FF00},
        {&mark, u"XPercent", 50.0},
        {&mark, u"Height", 30},
        {&mark, u"Width", 60},
        {&box, u"Heading", u"Stats"},
        {&box, u"Position", 1},
        {&box, u"HeadingColor", 0xFF},
        {&box, u"ShowHeading", 1},
        {&line, u"Text", u"Average"},
        {&line, u"Data", u"2.0"},
        {&x, u"Label", u"Time"},
        {&x, u"LineColor", 0xFF},
        {&x, u"DateFormat", 3},
        {&x, u"MajorDurationLength", 2},
        {&x, u"ShowDatesInGMT", 1},
        {&y, u"Label", u"Flow"},
        {&y, u"LineWidth", 2},
        {&y, u"Position", 1},
        {&y, u"MajorTickCount", 4},
    };
    for (const Put& put : puts) {
        SCOPED_TRACE(vodid::toUtf8(CString(put.name)));
        // The parts were fetched without a check, so a missing one stops the test here, with the
        // name of the property in the trace.
        ASSERT_TRUE(*put.target);
        put.target->put(put.name, put.value).expectOk();
        // Checked after each put, so a failure names the property that caused it. The host's view
        // through IsDirty and the control's own flag both have to stay clear.
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
        EXPECT_FALSE(ctrl->IsModified());
    }
}

// A script keeps chart parts and half-done For Each loops while the host destroys the control: each answers
// from its own state or raises an automation error, and each is freed once when the script lets go.
TEST(ScriptObjectsOutliveTheControl, EachAnswersAndIsFreedOnce) {
    const LONG locks = QCModuleLockCount();
    ScriptObject pens, pen, data, point, axis, note, mark, line, range;
    // The collections with an enumerator that has handed out their first member.
    std::vector<std::pair<ScriptObject, IEnumVARIANT*>> loops;
    {
        ControlHost host;
        ASSERT_TRUE(host.create());
        ASSERT_EQ(host.initNew(), S_OK);
        ASSERT_EQ(host.activate(), S_OK);
        ScriptObject ctl(host.dispatch);
        pens = ctl.get(u"SeriesSet").object();
        ASSERT_TRUE(pens);
        pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
        pens.call(u"Add", {u"Level", 0xFF00}).expectOk();
        ASSERT_TRUE(pen);
        data = pen.get(u"Data").object();
        ASSERT_TRUE(data);
        data.call(u"Add", {1.5, Arg::date(45000.5), 1, 0}).expectOk();
        point = data.call(u"Add", {2.5, Arg::date(45000.75), 2, 0}).object();
        axis = ctl.get(u"XAxis").object();
        ScriptObject notes = ctl.get(u"Footnotes").object();
        note = notes.call(u"Add", {u"Shift", 1, u"Night"}).object();
        notes.call(u"Add", {u"Crew", 0, u"B"}).expectOk();
        ScriptObject marks = ctl.get(u"Annotations").object();
        mark = marks.call(u"Add", {u"Mark", 0xFF, 0, 10.0, 10.0, 20, 40, u"Here"}).object();
        marks.call(u"Add", {u"Box", 0xFF, 1, 20.0, 20.0, 20, 40, u""}).expectOk();
        ScriptObject box = ctl.get(u"StatBox").object();
        line = box.call(u"Add", {u"Mean", u"Mean", u"1.0"}).object();
        box.call(u"Add", {u"Max", u"Max", u"2.0"}).expectOk();
        ScriptObject ranges = pen.get(u"ColorRanges").object();
        range = ranges.call(u"Add", {0.0, 10.0, 0xFF}).object();
        ranges.call(u"Add", {10.0, 20.0, 0xFF00}).expectOk();
        ASSERT_TRUE(axis && note && mark && point && line && range);
        axis.put(u"Label", u"Time").expectOk();
        // Each of these collections has been given two members, so one is left for the loop after
        // the first Next. The references to notes, marks, box and ranges are local to this block;
        // past its end the copies in loops keep those collections.
        for (const ScriptObject& collection : {pens, data, notes, marks, box, ranges}) {
            IEnumVARIANT* e = collection.newEnum();
            ASSERT_NE(e, nullptr);
            CComVariant first;
            EXPECT_EQ(e->Next(1, &first, nullptr), S_OK);
            // The pair holds a counted reference to the collection, but the enumerator is a raw
            // pointer that needs its own Release later.
            loops.emplace_back(collection, e);
        }
        // Without this the script would still hold the control itself, and the test is about parts
        // whose control is gone.
        ctl.reset();
        host.destroy();
    }
    // Accepts success or an automation error and fails on any other result. The return value tells
    // the caller whether there is a value to compare, which is why the getters below are called
    // once for the result and again for the content.
    auto answers = [](const Result& r) {
        EXPECT_TRUE(r.hr == S_OK || r.hr == DISP_E_EXCEPTION) << "0x" << std::hex << r.hr;
        return r.hr == S_OK;
    };
    if (answers(pen.get(u"Name"))) {
        EXPECT_EQ(text(pen.get(u"Name")), "Flow");
    }
    answers(pen.get(u"Color"));
    answers(pen.put(u"Color", 0xFF00));
    // This call and the one after it try to add members while the loops over pens and data are
    // half done, so the later Next may meet a collection that has changed since its loop began.
    answers(pens.call(u"Add", {u"Late", 0xFF}));
    answers(data.call(u"Add", {3.5, Arg::date(45001.0), 3, 0}));
    if (answers(point.get(u"Value"))) {
        EXPECT_DOUBLE_EQ(point.get(u"Value").asDouble(), 2.5);
    }
    answers(point.put(u"Value", 4.5));
    answers(point.put(u"Date", Arg::date(45002.0)));
    if (answers(axis.get(u"Label"))) {
        EXPECT_EQ(text(axis.get(u"Label")), "Time");
    }
    answers(axis.put(u"DateFormat", 3));
    answers(axis.put(u"DateStart", Arg::date(45000.0)));
    answers(axis.get(u"DateStart"));
    if (answers(note.get(u"Text"))) {
        EXPECT_EQ(text(note.get(u"Text")), "Night");
    }
    answers(note.put(u"Position", 0));
    if (answers(mark.get(u"Name"))) {
        EXPECT_EQ(text(mark.get(u"Name")), "Mark");
    }
    answers(mark.put(u"Width", 70));
    answers(mark.put(u"Text", u"Gone"));
    if (answers(line.get(u"Data"))) {
        EXPECT_EQ(text(line.get(u"Data")), "1.0");
    }
    answers(range.put(u"Color", 0xFF00));
    answers(range.get(u"Max"));
    // Each loop goes on, then its collection is read and emptied.
    for (auto& [collection, e] : loops) {
        // Keeps the fetched member until the end of the round, past the RemoveAll below. That
        // member then has to survive the emptying of its collection and is let go last.
        CComVariant next;
        const HRESULT hr = e->Next(1, &next, nullptr);
        // A loop may go on, be at its end or refuse with E_UNEXPECTED. Which one applies depends
        // on the collection, so all three pass.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE || hr == E_UNEXPECTED) << std::hex << hr;
        if (hr == S_OK) {
            EXPECT_EQ(next.vt, VT_DISPATCH);
        }
        e->Release();
        answers(collection.get(u"Count"));
        answers(collection.get(u"Item", {1}));
        answers(collection.call(u"RemoveAll"));
        collection.reset();
    }
    loops.clear();
    // The parts inside go before the containers: the range, line, mark and note first, the point
    // before its data, the data before its pen, and the set last.
    for (ScriptObject* held : {&range, &line, &mark, &note, &axis, &point, &data, &pen, &pens})
        held->reset();
    EXPECT_EQ(QCModuleLockCount(), locks) << "an object the script held was not freed";
}

// Saved and loaded again, the control's parts are wrappers to the last member: found by name, handed out
// by For Each (a member that is no wrapper would fail Next with E_UNEXPECTED).
enum class Form { Bag, Stream };
// Uses the fixture's control as the one that is saved; the parameter selects only the way the
// saved state travels.
class Reload : public ScriptLifetime, public ::testing::WithParamInterface<Form> {};

TEST_P(Reload, EveryPartIsAWrapper) {
    ScriptObject pens = part(u"SeriesSet");
    ASSERT_TRUE(pens);
    ScriptObject pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
    ASSERT_TRUE(pen);
    ScriptObject ranges = pen.get(u"ColorRanges").object();
    ASSERT_TRUE(ranges);
    // The upper range is added first. After loading, the range at position 1 must have the minimum
    // 0, so the position follows the limits and not the order of adding.
    ranges.call(u"Add", {10.0, 20.0, 0xFF}).expectOk();
    ranges.call(u"Add", {0.0, 10.0, 0xFF00}).expectOk();
    part(u"Footnotes").call(u"Add", {u"Shift", 1, u"Night"}).expectOk();
    ScriptObject marks = part(u"Annotations");
    for (int type = 0; type <= 2; ++type) {
        // Builds the name from the type digit: type 2 gives '0' + 2 = '2' and so "Mark2". The
        // lookups after loading use these names in other capitals.
        const std::u16string name = u"Mark" + std::u16string(1, char16_t(u'0' + type));
        marks.call(u"Add", {name.c_str(), 0xFF, type, 10.0 * type, 10.0, 20, 40, u"Here"}).expectOk();
    }
    part(u"StatBox").call(u"Add", {u"Mean", u"Mean", u"1.0"}).expectOk();

    // This control gets no initNew, because Load takes its place: under the COM persistence rules
    // an object is initialised by one or the other.
    ControlHost second;
    ASSERT_TRUE(second.create());
    if (GetParam() == Form::Bag) {
        MemoryPropertyBag bag;
        CComPtr<IPersistPropertyBag> from, into;
        object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&from.p));
        second.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&into.p));
        // The second TRUE asks for all properties, including those still at their defaults, so the
        // bag holds the full state.
        ASSERT_EQ(from->Save(&bag, TRUE, TRUE), S_OK);
        ASSERT_EQ(into->Load(&bag, nullptr), S_OK);
    } else {
        CComPtr<IStream> stream;
        // TRUE makes the stream free its memory with its last release, so the test has nothing to
        // free itself.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p), S_OK);
        CComPtr<IPersistStreamInit> from, into;
        object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&from.p));
        second.object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&into.p));
        ASSERT_EQ(from->Save(stream, TRUE), S_OK);
        LARGE_INTEGER zero{};
        // Save leaves the position behind the last byte written. Without going back to the start,
        // Load would find nothing to read.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(into->Load(stream), S_OK);
    }
    {
        // The inner block makes every reference to the second control's parts end before that
        // control is destroyed.
        ScriptObject ctl2(second.dispatch);
        // Compares what For Each hands out with Count, so a member that is skipped shows up. The
        // assertion inside leaves only the lambda, not the test.
        auto allWrappers = [](const ScriptObject& collection, size_t atLeast) {
            ASSERT_TRUE(collection);
            const std::vector<ScriptObject> each = collection.forEach();
            EXPECT_EQ(static_cast<LONG>(each.size()), collection.get(u"Count").asLong());
            EXPECT_GE(each.size(), atLeast);
            for (const ScriptObject& member : each)
                EXPECT_TRUE(member);
        };
        ScriptObject marks2 = ctl2.get(u"Annotations").object();
        allWrappers(marks2, 3);
        for (const char16_t* name : {u"mark0", u"MARK1", u"Mark2"}) {
            ScriptObject mark = marks2.get(u"Item", {name}).object();
            ASSERT_TRUE(mark) << vodid::toUtf8(CString(name));
            EXPECT_EQ(text(mark.get(u"Name")).substr(0, 4), "Mark");
        }
        EXPECT_EQ(text(marks2.get(u"Item", {u"mark0"}).object().get(u"Text")), "Here");
        // An annotation of type 1 comes back with empty text although Add was given "Here", while
        // type 0 above keeps it.
        EXPECT_EQ(text(marks2.get(u"Item", {u"mark1"}).object().get(u"Text")), "");
        ScriptObject notes2 = ctl2.get(u"Footnotes").object();
        allWrappers(notes2, 1);
        EXPECT_EQ(text(notes2.get(u"Item", {u"SHIFT"}).object().get(u"Text")), "Night");
        ScriptObject box2 = ctl2.get(u"StatBox").object();
        allWrappers(box2, 1);
        EXPECT_EQ(text(box2.get(u"Item", {u"mean"}).object().get(u"Data")), "1.0");
        ScriptObject pen2 = ctl2.get(u"SeriesSet").object().get(u"Item", {u"flow"}).object();
        ASSERT_TRUE(pen2);
        ScriptObject ranges2 = pen2.get(u"ColorRanges").object();
        allWrappers(ranges2, 2);
        EXPECT_DOUBLE_EQ(ranges2.get(u"Item", {1}).object().get(u"Min").asDouble(), 0.0);
        // Samples are not saved; at design time the loaded pen gets sample points, wrappers as well.
        ScriptObject data2 = pen2.get(u"Data").object();
        allWrappers(data2, 1);
        for (const ScriptObject& point : data2.forEach())
            EXPECT_EQ(point.get(u"Value").hr, S_OK);
    }
    second.destroy();
}

INSTANTIATE_TEST_SUITE_P(BagAndStream, Reload, ::testing::Values(Form::Bag, Form::Stream),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // Gives the two runs readable names in place of the default index.
                             return info.param == Form::Bag ? "Bag" : "Stream";
                         });

} // namespace
