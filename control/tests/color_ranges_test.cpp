// A pen's colour bands as a script meets them through a hosted control: the sorted Add, the equal band
// refused, positions only, bands held after the control is gone; and the line info object of its own.
#include "control/tests/control_fixture.h"

#include "control/automation_collection.h"
#include "control/color_ranges.h"
#include "control/line_info.h"
#include "control/module_helpers.h"
#include "control/vodid_ids.h"
#include "engine/core/line_info.h"
#include "engine/core/property_node.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "platform/com/tests/script_driver.h"
#include "platform/gdi/stock_objects.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::ScriptObject;

namespace {

// The colour travels as a signed 32-bit VARIANT. COLORREF keeps red in the low byte, so RGB(255,
// 0, 0) arrives as 255 and RGB(0, 0, 255) as 16711680.
Arg color(COLORREF c) {
    return Arg(CComVariant(static_cast<LONG>(c)));
}

// Each test sees one collection from two sides: ranges calls it late bound as a script does, and
// engine is the C++ object that the same pen answers.
class ColorRangesTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        ASSERT_EQ(initNew(), S_OK);
        // The cast succeeds only if the factory makes the scriptable pen class, whose GetIDispatch
        // the next steps need.
        pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        ASSERT_NE(pen, nullptr);
        // The pen joins the control's own series set, and the tests never delete it themselves.
        ctrl->GetGraph()->getSeriesSet()->add(pen);
        pen->setName(u"Flow", true);
        ranges = ScriptObject(pen->GetIDispatch(FALSE)).get(u"ColorRanges").object();
        ASSERT_TRUE(ranges);
        engine = dynamic_cast<CColorRanges*>(pen->getColorRanges());
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        // The script's reference goes before the control closes, so the usual test ends with
        // nothing outside holding the bands.
        ranges.reset();
        ControlFixture::TearDown();
    }
    // Walks the collection with its enumerator, so comparing the answer with a list checks the
    // order of the bands as well as their values.
    std::vector<double> mins() {
        std::vector<double> out;
        for (ScriptObject& range : ranges.forEach())
            out.push_back(range.get(u"Min").asDouble());
        return out;
    }

    CSeries* pen = nullptr;
    CColorRanges* engine = nullptr;
    ScriptObject ranges;
};

} // namespace

TEST_F(ColorRangesTest, AddSortsByMinAndReturnsTheBand) {
    // The arguments are Min, Max and Color. The higher band goes in first, so the order expected
    // below can't come from the order of insertion.
    ScriptObject high = ranges.call(u"Add", {10.0, 20.0, color(RGB(255, 0, 0))}).object();
    ScriptObject low = ranges.call(u"Add", {0.0, 5.0, color(RGB(0, 0, 255))}).object();
    ASSERT_TRUE(high);
    ASSERT_TRUE(low);
    EXPECT_EQ(ranges.get(u"Count").asLong(), 2);
    // Positions count from 1. Comparing identities shows that Add answered the object the
    // collection holds, not a copy of it.
    EXPECT_EQ(ranges.get(u"Item", {1}).object().identity(), low.identity());
    EXPECT_EQ(ranges.get(u"Item", {2}).object().identity(), high.identity());
    EXPECT_EQ(mins(), (std::vector<double>{0.0, 10.0}));
    EXPECT_EQ(high.get(u"Color").asLong(), static_cast<LONG>(RGB(255, 0, 0)));
    EXPECT_DOUBLE_EQ(high.get(u"Max").asDouble(), 20.0);
    // Arguments bind by name as well.
    ranges.callNamed(u"Add", {}, {{u"Color", color(RGB(0, 255, 0))}, {u"Max", 50.0}, {u"Min", 30.0}})
        .expectOk();
    EXPECT_EQ(mins(), (std::vector<double>{0.0, 10.0, 30.0}));
    // The default member is Item.
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    // Position 3 is the band added last, whose Min is 30.
    CComVariant index(3);
    params.rgvarg = &index;
    params.cArgs = 1;
    CComVariant third;
    // A script engine sends both flags for an expression such as ranges(3), because it can't tell
    // a method call from an indexed property.
    ASSERT_EQ(ranges.dispatch()->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                        &params, &third, nullptr, nullptr),
              S_OK);
    EXPECT_DOUBLE_EQ(ScriptObject(third.pdispVal).get(u"Min").asDouble(), 30.0);
}

// The DISPIDs are the positions in the tables; _NewEnum is DISPID_NEWENUM.
TEST_F(ColorRangesTest, NamesBindToTheirPositions) {
    ScriptObject band = ranges.call(u"Add", {1.0, 2.0, color(0)}).object();
    auto* lineObject = new CLineInfo();
    ScriptObject line(lineObject->GetIDispatch(FALSE));
    lineObject->InternalRelease(); // the driver's reference is the only one
    // The names stand in DISPID order, and the loop expects index plus one: Count is 1, Remove 2,
    // and Item 5. Moving a name here or in the tables breaks the match.
    const struct {
        ScriptObject* object;
        std::vector<const char16_t*> names;
    } maps[] = {{&ranges, {u"Count", u"Remove", u"RemoveAll", u"Add", u"Item"}},
                {&band, {u"Max", u"Color", u"Min"}},
                {&line, {u"Color", u"Style", u"Width"}}};
    for (const auto& map : maps)
        for (size_t i = 0; i < map.names.size(); ++i) {
            std::u16string name(map.names[i]);
            LPOLESTR p = name.data();
            DISPID id = DISPID_UNKNOWN;
            EXPECT_EQ(map.object->dispatch()->GetIDsOfNames(IID_NULL, &p, 1, 0, &id), S_OK);
            EXPECT_EQ(id, static_cast<DISPID>(i + 1)) << vodid::toUtf8(name);
        }
    std::u16string newEnum(u"_NewEnum");
    LPOLESTR p = newEnum.data();
    // Starts at 0, which differs from DISPID_NEWENUM (-4), so an id that was not written can't
    // pass.
    DISPID id = 0;
    EXPECT_EQ(ranges.dispatch()->GetIDsOfNames(IID_NULL, &p, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_NEWENUM);
}

TEST_F(ColorRangesTest, AnEqualBandIsRefusedAndDestroyed) {
    ranges.call(u"Add", {10.0, 20.0, color(RGB(255, 0, 0))}).expectOk();
    // Counted once the first band exists. An equal count after the refused Add then means that its
    // band object is gone.
    const LONG locks = QCModuleLockCount();
    // Equal: the same Max and line; Min takes no part.
    script_test::Result r = ranges.call(u"Add", {3.0, 20.0, color(RGB(255, 0, 0))});
    r.expectError(VODID_E_NON_UNIQUE_KEY);
    EXPECT_EQ(r.description, CString(u"Non-Unique Key"));
    EXPECT_EQ(ranges.get(u"Count").asLong(), 1);
    EXPECT_EQ(QCModuleLockCount(), locks) << "the new band did not survive";
    // Still 10 and not 3: the refused Add left the stored band as it was.
    EXPECT_DOUBLE_EQ(ranges.get(u"Item", {1}).object().get(u"Min").asDouble(), 10.0);
    // Another colour or another Max is another band.
    ranges.call(u"Add", {3.0, 20.0, color(RGB(255, 0, 1))}).expectOk();
    ranges.call(u"Add", {10.0, 21.0, color(RGB(255, 0, 0))}).expectOk();
    EXPECT_EQ(ranges.get(u"Count").asLong(), 3);
}

TEST_F(ColorRangesTest, ItemAndRemoveTakePositionsOnly) {
    // The three bands share a colour, so only their Max values of 5, 15 and 25 keep them from
    // being equal and refused.
    for (double min : {0.0, 10.0, 20.0})
        ranges.call(u"Add", {min, min + 5, color(RGB(9, 9, 9))}).expectOk();
    // Three bands make 1 to 3 the valid positions. Text that reads as a number counts as one, and
    // 2.7 is found whether it becomes 2 or 3. The pen's name and an object lead to no position and
    // give the same error as 0, 4 and -1.
    const struct {
        Arg index;
        bool found;
    } cases[] = {{Arg(2), true},  {Arg(u"2"), true}, {Arg(2.7), true},      {Arg(0), false},
                 {Arg(4), false}, {Arg(-1), false},  {Arg(u"Flow"), false}, {Arg(ranges), false}};
    for (const auto& c : cases) {
        script_test::Result r = ranges.get(u"Item", {c.index});
        if (c.found)
            EXPECT_TRUE(r.ok());
        else
            r.expectError(VODID_E_ITEM_NOT_FOUND);
    }
    // A name is no number: nothing is removed.
    ranges.call(u"Remove", {u"low"}).expectError(VODID_E_ITEM_NOT_FOUND);
    ranges.call(u"Remove", {4}).expectError(VODID_E_ITEM_NOT_FOUND);
    EXPECT_EQ(ranges.get(u"Count").asLong(), 3);
    // A script passes a variable by reference, so the index must be read through the reference.
    // Position 2 is the band from 10, which leaves 0 and 20.
    CComVariant variable(2);
    ranges.call(u"Remove", {Arg::ref(variable)}).expectOk();
    EXPECT_EQ(mins(), (std::vector<double>{0.0, 20.0}));
    ranges.call(u"RemoveAll").expectOk();
    EXPECT_EQ(ranges.get(u"Count").asLong(), 0);
    EXPECT_TRUE(mins().empty());
}

TEST_F(ColorRangesTest, BandPutsChangeTheBandInPlace) {
    ScriptObject band = ranges.call(u"Add", {10.0, 20.0, color(RGB(1, 2, 3))}).object();
    // The engine counts from 0 where the script counts from 1, so this is the band that Add has
    // just returned.
    CQCColorRange* stored = engine->getAt(0);
    // A Max below Min is kept: the band holds no value.
    band.put(u"Max", Arg(5.0)).expectOk();
    EXPECT_DOUBLE_EQ(band.get(u"Max").asDouble(), 5.0);
    EXPECT_DOUBLE_EQ(stored->getMax(), 5.0);
    // With Min 10 and Max 5 the values tried are one below both, the two ends, one between them
    // and one above both. None may count as inside.
    for (double v : {4.0, 5.0, 7.0, 10.0, 15.0})
        EXPECT_FALSE(stored->contains(v)) << v;
    // The colour is translated (a system colour becomes its COLORREF) and the line made anew.
    stored->getLineInfo().clearModified();
    // The high byte 0x80 marks a system colour, and the low byte is its index, here 5.
    band.put(u"Color", Arg(CComVariant(LONG(0x80000005)))).expectOk();
    EXPECT_EQ(stored->getLineInfo().getColor().getColor(), GetSysColor(5));
    EXPECT_TRUE(stored->getLineInfo().isModified());
    // Min puts do not re-sort; the pen sorts before it draws.
    ranges.call(u"Add", {30.0, 40.0, color(RGB(4, 5, 6))}).expectOk();
    // The band at position 1 moves from 10 to 50 and stays ahead of the band at 30.
    band.put(u"Min", Arg(50.0)).expectOk();
    EXPECT_EQ(mins(), (std::vector<double>{50.0, 30.0}));
    // Read-only and unknown members.
    EXPECT_EQ(ranges.put(u"Count", Arg(3)).scode, CTL_E_SETNOTSUPPORTED);
}

// Bands read from a configuration come from the trend class factory, so a script reaches them too.
TEST_F(ColorRangesTest, BandsReadFromAConfigurationAreWrappers) {
    ranges.call(u"Add", {10.0, 20.0, color(RGB(255, 0, 0))}).expectOk();
    ranges.call(u"Add", {0.0, 5.0, color(RGB(0, 0, 255))}).expectOk();
    // The node carries the bands from the pen's collection to a second one that belongs to no pen.
    CQCPropertyNode node(CString(u"ColorRanges"));
    engine->writeProperties(&node);
    CQCRefPtr<CQCColorRanges> loaded(QCGetTimeSeriesClassFactory()->createColorRanges());
    loaded->readProperties(&node);
    // The factory answers the engine's base type. The cast proves that the object behind it is the
    // one with a script interface.
    auto* wrapper = dynamic_cast<CColorRanges*>(loaded.get());
    ASSERT_NE(wrapper, nullptr);
    ScriptObject script(wrapper->GetIDispatch(FALSE));
    std::vector<double> maxima;
    for (ScriptObject& band : script.forEach())
        maxima.push_back(band.get(u"Max").asDouble());
    // The band up to 5 was added second but comes first, so the sorted order survives writing and
    // reading.
    EXPECT_EQ(maxima, (std::vector<double>{5.0, 20.0}));
    EXPECT_EQ(script.get(u"Item", {2}).object().get(u"Color").asLong(), static_cast<LONG>(RGB(255, 0, 0)));
}

// A script that keeps the collection, a band and an enumerator while the control goes.
TEST_F(ColorRangesTest, BandsAScriptKeepsOutliveThePenAndTheControl) {
    ranges.call(u"Add", {0.0, 5.0, color(RGB(1, 1, 1))}).expectOk();
    ScriptObject band = ranges.call(u"Add", {10.0, 20.0, color(RGB(2, 2, 2))}).object();
    // The enumerator comes with a reference that the test gives back itself near the end.
    IEnumVARIANT* enumerator = ranges.newEnum();
    ASSERT_NE(enumerator, nullptr);
    CComVariant first;
    // One band is fetched before the control goes, so the later Next must carry on from the second
    // band.
    ASSERT_EQ(enumerator->Next(1, &first, nullptr), S_OK);
    const LONG locks = QCModuleLockCount();
    // The pen goes with the control, so the fixture's pointer is cleared before it can dangle.
    pen = nullptr;
    destroy();
    // The count falls as the control goes, but not to zero, because the script still holds
    // objects.
    EXPECT_LT(QCModuleLockCount(), locks);

    EXPECT_EQ(ranges.get(u"Count").asLong(), 2);
    EXPECT_DOUBLE_EQ(band.get(u"Max").asDouble(), 20.0);
    // The put goes through the band and the read through the collection, which shows that both
    // still share one object.
    band.put(u"Min", Arg(12.0)).expectOk();
    EXPECT_DOUBLE_EQ(ranges.get(u"Item", {2}).object().get(u"Min").asDouble(), 12.0);
    CComVariant second;
    EXPECT_EQ(enumerator->Next(1, &second, nullptr), S_OK);
    EXPECT_EQ(ScriptObject(second.pdispVal).identity(), band.identity());
    CComVariant none;
    // Both bands have been handed out, so a third Next has nothing to give.
    EXPECT_EQ(enumerator->Next(1, &none, nullptr), S_FALSE);
    ranges.call(u"RemoveAll").expectOk();
    EXPECT_DOUBLE_EQ(band.get(u"Min").asDouble(), 12.0) << "a removed band lives on while held";

    // Counted after RemoveAll, so only the script's own references are left. The variable first
    // holds one band, while second and band hold the other, which makes two band objects and not
    // three.
    const LONG held = QCModuleLockCount();
    first.Clear();
    second.Clear();
    enumerator->Release();
    ranges.reset();
    band.reset();
    // The enumerator, the collection and the two bands the script still held.
    EXPECT_EQ(QCModuleLockCount(), held - 4);
}

// ---- the line info object --------------------------------------------------------------------------------

TEST(LineInfo, FromItsFactoryItRefersToNoLineAndSaysSo) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_VODIDLineInfo, IID_IClassFactory, reinterpret_cast<void**>(&factory.p)),
              S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ScriptObject line(dispatch);
    // The driver holds its own reference, so the one from CreateInstance is given back here.
    dispatch->Release();
    for (const char16_t* name : {u"Color", u"Style", u"Width"}) {
        script_test::Result got = line.get(name);
        // A late-bound failure has two parts: Invoke answers the general DISP_E_EXCEPTION, and the
        // real code travels in the exception's scode.
        EXPECT_EQ(got.hr, DISP_E_EXCEPTION) << vodid::toUtf8(name);
        EXPECT_EQ(got.scode, E_UNEXPECTED);
        EXPECT_EQ(line.put(name, Arg(1)).hr, DISP_E_EXCEPTION);
    }
    IUnknown* other = nullptr;
    EXPECT_EQ(line.dispatch()->QueryInterface(IID_ITRENDLineInfo, reinterpret_cast<void**>(&other)), S_OK);
    if (other) other->Release();
}

TEST(LineInfo, WithALineItsPutsReachItRawAndMarkItModified) {
    // Declared before the script object, so the line is destroyed after the wrapper that points to
    // it.
    CQCLineInfo target;
    auto* object = new CLineInfo();
    object->SetLineInfo(&target);
    ScriptObject line(object->GetIDispatch(FALSE));
    object->InternalRelease(); // the driver's reference is the only one

    target.clearModified();
    line.put(u"Color", Arg(CComVariant(LONG(0x80000005)))).expectOk();
    // A band's Color turns the same value into the system's actual colour. Here the 0x80 marker
    // stays in the stored value.
    EXPECT_EQ(target.getColor().getColor(), 0x80000005u) << "stored as given";
    EXPECT_TRUE(target.isModified());
    // Cleared again, so that the Style put has to set the flag by itself.
    target.clearModified();
    line.put(u"Style", Arg(CComVariant(SHORT(-1)))).expectOk();
    EXPECT_EQ(target.getStyle(), -1);
    EXPECT_TRUE(target.isModified());
    line.put(u"Width", Arg(CComVariant(SHORT(4)))).expectOk();
    EXPECT_EQ(line.get(u"Width").value.iVal, 4);
    // Style and Width travel as 16-bit integers, and Color as a 32-bit one.
    EXPECT_EQ(line.get(u"Style").value.vt, VT_I2);
    EXPECT_EQ(line.get(u"Color").asLong(), static_cast<LONG>(0x80000005));
}
