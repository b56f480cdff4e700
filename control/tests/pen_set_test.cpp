// The pen set as a script meets it through a hosted control: Item, Remove and Add with the display name
// as key, the new pen's duration, the key after a language change, one object per pen whichever way a
// script reaches it, and pens, data and points that a script keeps while the host destroys the control.
#include "control/tests/control_fixture.h"

#include "control/data.h"
#include "control/module_helpers.h"
#include "control/series_set.h"
#include "engine/core/ml_strings.h"
#include "engine/graph/series.h"
#include "engine/graph/time_series_graph.h"
#include "platform/com/tests/script_driver.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::ScriptObject;

namespace {

// Drives a hosted control through IDispatch as a script would, then looks behind the wrappers at
// the engine's objects where the script's view is not enough. The fixture fetches the control and
// its pen set before each test, and QCWrapperFromIDispatch turns a script reference back into the
// C++ object for the graph, data and cookie checks. The lifetime test does without the fixture
// because it has to destroy the host itself while references are still held. Module lock counts
// taken before and after show whether everything created has been freed.
constexpr WORD kItemNotFound = 20003;
constexpr WORD kNonUniqueKey = 20000;

class PenSetTest : public ControlFixture {
protected:
    // The base fixture has to run first, since it supplies the dispatch pointer wrapped here. A
    // failed assertion in SetUp keeps the test body from running, so tests may use pens unchecked.
    void SetUp() override {
        ControlFixture::SetUp();
        control = ScriptObject(dispatch);
        pens = control.get(u"SeriesSet").object();
        ASSERT_TRUE(pens);
    }
    // The script references go before the base fixture takes the control down. The language
    // settings are reset after every test, so that a ChangeLanguage in one does not carry over
    // into the next.
    void TearDown() override {
        pens.reset();
        control.reset();
        ControlFixture::TearDown();
        ResetLanguageSettings();
    }
    // Fills an empty set so that Flow is at position 1, Level at 2 and Temp at 3. The position
    // tests rely on that order.
    void addThree() {
        for (const char16_t* name : {u"Flow", u"Level", u"Temp"})
            pens.call(u"Add", {name, 0x0000FF}).expectOk();
    }
    // Collects the names through For Each, so a comparison with its result checks the order of
    // enumeration as well as which pens are left.
    std::vector<CString> names() {
        std::vector<CString> out;
        for (ScriptObject& pen : pens.forEach())
            out.push_back(pen.get(u"Name").asText());
        return out;
    }
    // Callers do not release the raw pointer; they use it while pens holds the set.
    CSeriesSet* set() { return QCWrapperFromIDispatch<CSeriesSet>(pens.dispatch()); }

    ScriptObject control, pens;
};

TEST_F(PenSetTest, TheControlsSetIsThePenSetWrapper) {
    ASSERT_NE(set(), nullptr);
    // Equal addresses show that the script works on the graph's own set and not on a copy. The
    // cast selects the engine base of the wrapper, so that both sides have the same type.
    EXPECT_EQ(static_cast<CQCSeriesSet*>(set()), ctrl->GetGraph()->getSeriesSet());
    EXPECT_EQ(control.get(u"SeriesSet").object().identity(), pens.identity());
}

TEST_F(PenSetTest, AddGivesANamedColouredIdlePenAndRefusesADisplayNameInOtherCapitals) {
    ScriptObject pen = pens.call(u"Add", {u"Flow", 0x00FF00}).object();
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen.get(u"Name").asText(), CString(u"Flow"));
    EXPECT_EQ(pen.get(u"Color").asLong(), 0x00FF00);
    auto* engine = QCWrapperFromIDispatch<CSeries>(pen.dispatch());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetStatus(), CString(u"Idle"));
    EXPECT_EQ(engine->getGraph(), ctrl->GetGraph());
    // The engine hands out data by its own type; the cast checks that the object behind it is the
    // class scripts can use.
    EXPECT_NE(dynamic_cast<CData*>(engine->getData()), nullptr);

    // Flow is already alive here, so the baseline includes it. The refused Add has to return to
    // this number.
    const LONG locks = QCModuleLockCount();
    pens.call(u"Add", {u"FLOW", 0xFF}).expectError(kNonUniqueKey);
    EXPECT_EQ(pens.get(u"Count").asLong(), 1);
    EXPECT_EQ(QCModuleLockCount(), locks); // nothing was created, or it is gone
    // Named arguments in another order.
    ScriptObject named = pens.callNamed(u"Add", {}, {{u"Color", 0x123456}, {u"Name", u"Level"}}).object();
    EXPECT_EQ(named.get(u"Name").asText(), CString(u"Level"));
    EXPECT_EQ(named.get(u"Color").asLong(), 0x123456);
    // Count is read-only.
    EXPECT_FALSE(pens.put(u"Count", 7).ok());
    EXPECT_EQ(pens.get(u"Count").asLong(), 2);
}

TEST_F(PenSetTest, ItemAndRemoveByPositionNameAndObject) {
    addThree();
    EXPECT_EQ(pens.get(u"Item", {1}).object().get(u"Name").asText(), CString(u"Flow"));
    EXPECT_EQ(pens.get(u"Item", {u"lEvEl"}).object().get(u"Name").asText(), CString(u"Level"));
    // A fractional position is rounded, not cut off: 2.7 becomes 3 and finds Temp, where
    // truncation to 2 would find Level.
    EXPECT_EQ(pens.get(u"Item", {2.7}).object().get(u"Name").asText(), CString(u"Temp"));
    // Scripts often pass a variable by reference, so Item has to look through the reference to the
    // string inside it.
    CComVariant byRef(u"TEMP");
    EXPECT_EQ(pens.get(u"Item", {Arg::ref(byRef)}).object().get(u"Name").asText(), CString(u"Temp"));
    // With three pens the valid positions are 1 to 3, so 0 and 4 test both edges. Remove has to
    // fail in the same way as Item, and the count afterwards shows that it took nothing out.
    for (Arg index : {Arg(0), Arg(4), Arg(-1), Arg(u"Pressure")}) {
        pens.get(u"Item", {index}).expectError(kItemNotFound);
        pens.call(u"Remove", {index}).expectError(kItemNotFound);
    }
    EXPECT_EQ(pens.get(u"Count").asLong(), 3);

    // A data point is no pen.
    ScriptObject first = pens.get(u"Item", {1}).object();
    // The point is a valid automation object from the same module, so Item and Remove must check
    // what kind of object they get, not just that they get one.
    ScriptObject point = first.get(u"Data").object().call(u"Add", {1.0, Arg::date(45000.5), 1, 0}).object();
    ASSERT_TRUE(point);
    pens.get(u"Item", {point}).expectError(kItemNotFound);
    pens.call(u"Remove", {point}).expectError(kItemNotFound);

    // Taking out position 2 closes the gap: Level goes and Temp moves from 3 to 2.
    pens.call(u"Remove", {2}).expectOk();
    EXPECT_EQ(pens.get(u"Count").asLong(), 2);
    EXPECT_EQ(names(), (std::vector<CString>{u"Flow", u"Temp"}));
    pens.call(u"Remove", {u"temp"}).expectOk();
    EXPECT_EQ(names(), (std::vector<CString>{u"Flow"}));
    // By object; the removed pen stays usable and is still itself for Item.
    pens.call(u"Remove", {first}).expectOk();
    EXPECT_EQ(pens.get(u"Count").asLong(), 0);
    EXPECT_EQ(first.get(u"Name").asText(), CString(u"Flow"));
    // An object passed as the index comes back as itself even though the set is now empty. A name
    // or a position would find nothing here.
    EXPECT_EQ(pens.get(u"Item", {first}).object().identity(), first.identity());
    EXPECT_EQ(QCWrapperFromIDispatch<CSeries>(first.dispatch())->getGraph(), nullptr);

    // The same names are accepted again although the script still holds the removed Flow: only
    // pens in the set take part in the uniqueness check.
    addThree();
    pens.call(u"RemoveAll").expectOk();
    EXPECT_EQ(pens.get(u"Count").asLong(), 0);
    EXPECT_TRUE(names().empty());
}

TEST_F(PenSetTest, APenIsOneObjectWhicheverWayAScriptReachesIt) {
    addThree();
    // The temporary reference ends with this statement. The set still holds the pen, so the
    // address stays valid for the comparisons below.
    IUnknown* byNumber = pens.get(u"Item", {1}).object().identity();
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(pens.get(u"Item", {u"FLOW"}).object().identity(), byNumber);
    EXPECT_EQ(pens.forEach().front().identity(), byNumber);
    EXPECT_EQ(control.get(u"SeriesSet").object().get(u"Item", {1}).object().identity(), byNumber);
    // The default member is Item.
    CComVariant one(1);
    // A plain copy is enough because an integer variant owns nothing, so arg needs no clearing of
    // its own.
    VARIANT arg = one;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    CComVariant result;
    // Script engines pass both flags when the syntax does not tell a method call from a property
    // get, so the default member must accept the combination.
    ASSERT_EQ(pens.dispatch()->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                      &params, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(ScriptObject(result.pdispVal).identity(), byNumber);
}

TEST_F(PenSetTest, ANewPenTakesTheFirstPensDurationOrTheGraphsDefault) {
    // This is a reference, so the assignment below changes the graph's default in place.
    CQCDuration& defaults = ctrl->GetGraph()->getDefaultDuration();
    defaults = CQCDuration(90, 2); // 90 minutes
    ScriptObject first = pens.call(u"Add", {u"Flow", 0xFF}).object();
    EXPECT_EQ(first.get(u"DurationLen").asLong(), 90);
    EXPECT_EQ(first.get(u"DurationType").asLong(), 2);
    // The graph's default stays at 90 of type 2 while the first pen moves to 8 of type 5. The
    // second pen then shows which of the two wins: the first pen's current values.
    first.put(u"DurationLen", 8).expectOk();
    first.put(u"DurationType", 5).expectOk(); // 8 hours
    ScriptObject second = pens.call(u"Add", {u"Level", 0xFF}).object();
    EXPECT_EQ(second.get(u"DurationLen").asLong(), 8);
    EXPECT_EQ(second.get(u"DurationType").asLong(), 5);
}

TEST_F(PenSetTest, AfterALanguageChangeThePenIsFoundByItsNameInTheNewLanguage) {
    ASSERT_EQ(initNew(), S_OK);
    CComPtr<IZQControlLanguageChange> language;
    object->QueryInterface(IID_IZQControlLanguageChange, reinterpret_cast<void**>(&language.p));
    ASSERT_TRUE(language);
    CComBSTR none(u"");
    // Fixes the starting language, so that the texts stored under 1033 are the current ones
    // whatever was set before.
    ASSERT_EQ(language->ChangeLanguage(1033, 1033, 0, none), S_OK);

    // A pen whose name is an id with texts in two languages.
    ScriptObject pen = pens.call(u"Add", {u"{Series_0000ABCD}", 0xFF}).object();
    CQCMLStrings* table = ctrl->GetGraph()->getMLStrings();
    // The texts arrive after the pen was added, and the lookup by "flow" below still works, so the
    // display name is not fixed at Add.
    table->set(CString(u"{Series_0000ABCD}"), 1033, -1, CString(u"Flow"));
    table->set(CString(u"{Series_0000ABCD}"), 1031, -1, CString(u"Durchfluss"));
    // A pen added with a plain name gets an id at the next language change; its name stays.
    ScriptObject plain = pens.call(u"Add", {u"Level", 0xFF}).object();
    auto* plainPen = QCWrapperFromIDispatch<CSeries>(plain.dispatch());
    // With true, getName gives the stored name instead of the display text. It is "Level" now and
    // an id after the language change, while the script's Name stays "Level".
    EXPECT_EQ(plainPen->getName(true), CString(u"Level"));

    EXPECT_EQ(pens.get(u"Item", {u"flow"}).object().identity(), pen.identity());
    ASSERT_EQ(language->ChangeLanguage(1031, 1031, 0, none), S_OK);
    EXPECT_EQ(pens.get(u"Item", {u"DURCHFLUSS"}).object().identity(), pen.identity());
    // The text "Flow" is still in the table under 1033, but only the current language's text
    // serves as a key.
    pens.get(u"Item", {u"Flow"}).expectError(kItemNotFound);
    EXPECT_TRUE(table->isId(plainPen->getName(true)));
    EXPECT_EQ(plain.get(u"Name").asText(), CString(u"Level"));
    EXPECT_EQ(pens.get(u"Item", {u"level"}).object().identity(), plain.identity());
}

TEST_F(PenSetTest, ClearAllDataEmptiesEveryPensData) {
    addThree();
    for (ScriptObject& pen : pens.forEach())
        pen.get(u"Data").object().call(u"Add", {1.0, Arg::date(45000.5), 1, 0}).expectOk();
    set()->ClearAllData();
    for (ScriptObject& pen : pens.forEach())
        EXPECT_EQ(pen.get(u"Data").object().get(u"Count").asLong(), 0);
}

// What a script keeps while the host destroys the control answers from its own state and is freed once
// (the sanitizers see a use after free or a double free).
TEST(PenSetLifetime, PensDataPointsAndTheSetOutliveTheControl) {
    const LONG locks = QCModuleLockCount();
    ScriptObject pens, kept, data, point, removed, removedData, enumerator;
    // A raw pointer that the test owns; it is released by hand before the final lock count.
    IEnumVARIANT* halfDone = nullptr;
    {
        ControlHost host;
        ASSERT_TRUE(host.create());
        ScriptObject control(host.dispatch);
        pens = control.get(u"SeriesSet").object();
        kept = pens.call(u"Add", {u"Flow", 0xFF}).object();
        // This pen leaves the set before the control is destroyed, which covers a pen held by the
        // script alone, next to kept, which the set holds too.
        removed = pens.call(u"Add", {u"Level", 0xFF00}).object();
        pens.call(u"Add", {u"Temp", 0xFF0000}).expectOk();
        data = kept.get(u"Data").object();
        point = data.call(u"Add", {2.5, Arg::date(45000.5), 3, 0}).object();
        removedData = removed.get(u"Data").object();
        removedData.call(u"Add", {1.0, Arg::date(45000.5), 1, 0}).expectOk();
        pens.call(u"Remove", {u"level"}).expectOk();
        // Made after Level was removed, so it covers Flow and Temp: one is fetched now, the other
        // after the control is gone, and the next call ends with S_FALSE.
        halfDone = pens.newEnum();
        ASSERT_NE(halfDone, nullptr);
        CComVariant v;
        ASSERT_EQ(halfDone->Next(1, &v, nullptr), S_OK);
        // The script gives up the control itself, so what it holds across the destruction is parts
        // only.
        control.reset();
        host.destroy();
    }
    EXPECT_EQ(pens.get(u"Count").asLong(), 2);
    EXPECT_EQ(pens.get(u"Item", {u"flow"}).object().identity(), kept.identity());
    EXPECT_EQ(kept.get(u"Name").asText(), CString(u"Flow"));
    EXPECT_EQ(removed.get(u"Name").asText(), CString(u"Level"));
    EXPECT_EQ(removed.get(u"Color").asLong(), 0xFF00);
    EXPECT_EQ(data.get(u"Count").asLong(), 1);
    EXPECT_DOUBLE_EQ(point.get(u"Value").asDouble(), 2.5);
    data.call(u"Add", {3.5, Arg::date(45000.6), 4, 0}).expectOk();
    EXPECT_EQ(data.get(u"Count").asLong(), 2);
    EXPECT_EQ(removedData.get(u"Count").asLong(), 1);
    CComVariant v;
    EXPECT_EQ(halfDone->Next(1, &v, nullptr), S_OK);
    v.Clear();
    EXPECT_EQ(halfDone->Next(1, &v, nullptr), S_FALSE);
    // A pen added once the graph is gone belongs to no graph.
    ScriptObject late = pens.call(u"Add", {u"Late", 0xFF}).object();
    ASSERT_TRUE(late);
    EXPECT_EQ(pens.get(u"Count").asLong(), 3);
    EXPECT_EQ(late.get(u"Name").asText(), CString(u"Late"));
    EXPECT_EQ(QCWrapperFromIDispatch<CSeries>(late.dispatch())->getGraph(), nullptr);
    late.reset();
    pens.call(u"RemoveAll").expectOk();
    EXPECT_EQ(kept.get(u"Name").asText(), CString(u"Flow"));
    data.call(u"RemoveAll").expectOk();
    halfDone->Release();
    pens.reset();
    kept.reset();
    removed.reset();
    point.reset();
    data.reset();
    removedData.reset();
    EXPECT_EQ(QCModuleLockCount(), locks);
}

// A data set that outlives its pen no longer publishes under the pen's event, which a later pen may get.
TEST_F(PenSetTest, ADataSetKeptAfterItsPenWentPublishesUnderNoEvent) {
    ScriptObject pen = pens.call(u"Add", {u"Flow", 0xFF}).object();
    ScriptObject data = pen.get(u"Data").object();
    // The cookie has to be nonzero while the pen lives, or the zero further down would prove
    // nothing.
    ASSERT_NE(QCWrapperFromIDispatch<CData>(data.dispatch())->getCookie(), 0);
    // Remove alone does not free the pen, since the script still refers to it. The reset after it
    // drops that last reference and leaves the data set on its own.
    pens.call(u"Remove", {1}).expectOk();
    pen.reset(); // the pen goes
    EXPECT_EQ(QCWrapperFromIDispatch<CData>(data.dispatch())->getCookie(), 0);
    data.call(u"Add", {1.0, Arg::date(45000.5), 1, 0}).expectOk();
    EXPECT_EQ(data.get(u"Count").asLong(), 1);
}

} // namespace
