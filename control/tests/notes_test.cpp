// Footnotes, the statistics box with its lines and the annotations, driven as a script drives them: through
// a hosted control's IDispatch, by name.
#include "control/tests/control_fixture.h"

#include "control/annotation.h"
#include "control/annotations.h"
#include "control/footnotes.h"
#include "control/stat_box.h"
#include "engine/graph/text_annotation.h"
#include "platform/com/tests/script_driver.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/desktop.h"
#include "platform/ui/font_holder.h"
#include "trend/trend_graph.h"
#include "trend/trend_graph_class_factory.h"

#include <QCoreApplication>
#include <QDir>

using namespace control_test;
using script_test::Arg;
using script_test::ScriptObject;

namespace {

// Fixture for a control that is hosted and initialised but not activated, so a test that needs a
// window calls activate itself. Tests reach the parts through the control member, a script-style
// wrapper around the hosted control's IDispatch.
class Notes : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        // The parts are read only after initNew has succeeded; ASSERT stops the set-up here, so
        // the control member stays empty if initialisation fails.
        ASSERT_EQ(initNew(), S_OK);
        control = ScriptObject(dispatch);
    }
    void TearDown() override {
        // The member would otherwise live until the fixture object is destroyed, which is after
        // TearDown. Its reference to the control has to go before the base class takes the host
        // down.
        control.reset();
        ControlFixture::TearDown();
    }
    ScriptObject part(const char16_t* name) const { return control.get(name).object(); }
    // Collects names in enumeration order, so comparing the result with a whole vector checks
    // content, order and length at once.
    static std::vector<CString> names(const ScriptObject& collection) {
        std::vector<CString> out;
        for (ScriptObject& member : collection.forEach())
            out.push_back(member.get(u"Name").asText());
        return out;
    }
    // A failure has two levels here: Invoke itself returns only DISP_E_EXCEPTION, and the actual
    // reason, a read-only property, travels in the exception's scode.
    static void expectSetNotSupported(const script_test::Result& r) {
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(r.scode, CTL_E_SETNOTSUPPORTED);
    }
    // Checks the text as well as the number, because a script sees both. Footnotes, StatBox and
    // the Remove of Annotations raise this error; the Item of Annotations does not.
    static void expectNotFound(const script_test::Result& r) {
        r.expectError(20003);
        EXPECT_EQ(r.description, CString(u"Item Not Found In Collection"));
    }
    ScriptObject control;
};

// ---- footnotes ------------------------------------------------------------------------------------------

TEST_F(Notes, FootnotesAddFindAndKeepTheirKeysUnique) {
    ScriptObject notes = part(u"Footnotes");
    ASSERT_TRUE(notes);
    // The control's status lines are footnotes that scripts reach like their own.
    const std::vector<CString> status = names(notes);
    // Enumeration and Count have to agree before positions derived from Count mean anything
    // further down.
    ASSERT_EQ(static_cast<LONG>(status.size()), notes.get(u"Count").asLong());
    // A fatal check, since status[2] is read later and would run past the vector with fewer than
    // three names.
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(status[0], CString(u"Connected"));
    // The expectations below are relative to this number, so they hold however many status lines
    // the control brings along.
    const LONG before = notes.get(u"Count").asLong();

    ScriptObject added = notes.call(u"Add", {u"Status", TRENDRIGHT, u"all well"}).object();
    ASSERT_TRUE(added);
    // The lookup ignores case, and identity shows that Item hands back the very object Add
    // returned, not a second wrapper for the same footnote.
    ScriptObject found = notes.get(u"Item", {u"STATUS"}).object();
    EXPECT_EQ(found.identity(), added.identity());
    EXPECT_EQ(found.get(u"Position").value.vt, VT_I2);
    EXPECT_EQ(found.get(u"Position").asLong(), 1);
    EXPECT_EQ(found.get(u"Text").asText(), CString(u"all well"));
    EXPECT_EQ(found.get(u"Name").asText(), CString(u"Status"));
    EXPECT_EQ(names(notes).back(), CString(u"Status"));

    // The key differs only in case and still collides. The count and the text read afterwards show
    // that the refused Add neither appended a footnote nor overwrote the first one.
    const script_test::Result duplicate = notes.call(u"Add", {u"sTaTuS", 0, u"again"});
    duplicate.expectError(20000);
    EXPECT_EQ(duplicate.description, CString(u"Non-Unique Key"));
    EXPECT_EQ(notes.get(u"Count").asLong(), before + 1);
    EXPECT_EQ(notes.get(u"Item", {u"Status"}).object().get(u"Text").asText(), CString(u"all well"));

    const LONG count = before + 1;
    // Positions run from 1 to Count, so 0 and -1 lie below the range and count + 1 is the first
    // one above it.
    for (const Arg& index : {Arg(0), Arg(count + 1), Arg(-1), Arg(u"nothing")})
        expectNotFound(notes.get(u"Item", {index}));
    // 2.7 is the third, a name by reference a name, the default member is Item.
    EXPECT_EQ(notes.get(u"Item", {2.7}).object().get(u"Name").asText(), status[2]);
    CComVariant variable(u"status");
    EXPECT_EQ(notes.get(u"Item", {Arg::ref(variable)}).object().identity(), added.identity());
    // Invoke is called directly with DISPID_VALUE, the way a script's notes(n) arrives, with the
    // method and property-get flags both set. Add appended the new footnote at the end, so
    // position count must lead to it.
    CComVariant position(count), byDefault;
    DISPPARAMS params{&position, nullptr, 1, 0};
    ASSERT_EQ(notes.dispatch()->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                       &params, &byDefault, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(byDefault.vt, VT_DISPATCH);
    EXPECT_EQ(ScriptObject(byDefault.pdispVal).identity(), added.identity());
}

TEST_F(Notes, FootnotePropertiesAndTheCollectionsColour) {
    ScriptObject notes = part(u"Footnotes");
    ScriptObject note = notes.call(u"Add", {u"Mine", 0, u"x"}).object();
    note.put(u"Position", 5).expectOk();
    EXPECT_EQ(note.get(u"Position").asLong(), 5); // stored unchecked; the engine draws it on the right
    // Negative values come back unchanged too, so code that reads Position cannot rely on it being
    // 0 or 1.
    note.put(u"Position", -2).expectOk();
    EXPECT_EQ(note.get(u"Position").asLong(), -2);
    note.put(u"Text", u"changed").expectOk();
    EXPECT_EQ(note.get(u"Text").asText(), CString(u"changed"));
    expectSetNotSupported(note.put(u"Name", u"Other"));
    EXPECT_EQ(note.get(u"Name").asText(), CString(u"Mine"));
    expectSetNotSupported(notes.put(u"Count", 3));

    // RGB puts red in the lowest byte: RGB(1, 2, 3) is 0x00030201, or 197121, and the same number
    // must come back.
    notes.put(u"Color", static_cast<int>(RGB(1, 2, 3))).expectOk();
    EXPECT_EQ(notes.get(u"Color").asLong(), static_cast<LONG>(RGB(1, 2, 3)));
    // A system colour is stored as the colour it has at the time of the put.
    notes.put(u"Color", static_cast<int>(0x80000000u | COLOR_WINDOWTEXT)).expectOk();
    // The value read back is the resolved RGB and no longer carries the 0x80000000 marker. The
    // statistics box differs: its colours keep the marker.
    EXPECT_EQ(notes.get(u"Color").asLong(), static_cast<LONG>(GetSysColor(COLOR_WINDOWTEXT)));
    // Changes made by a script through the parts do not mark the control as modified; the
    // statistics box and annotation tests hold to the same rule.
    EXPECT_FALSE(ctrl->IsModified());
}

TEST_F(Notes, FootnotesRemoveByObjectNameAndPosition) {
    ScriptObject notes = part(u"Footnotes");
    // RemoveAll takes the control's own status lines as well, which lets the rest of the test
    // compare against complete name lists.
    notes.call(u"RemoveAll").expectOk();
    EXPECT_EQ(notes.get(u"Count").asLong(), 0);
    ScriptObject a = notes.call(u"Add", {u"A", 0, u"a"}).object();
    notes.call(u"Add", {u"B", 0, u"b"}).expectOk();
    notes.call(u"Add", {u"C", 1, u"c"}).expectOk();

    // An object removes the first footnote of its name: a removed one still names its successor.
    notes.call(u"Remove", {a}).expectOk();
    EXPECT_EQ(names(notes), (std::vector<CString>{u"B", u"C"}));
    // The new footnote is called "a" and the held, already removed one "A". Names match without
    // regard to case, so removing by the old object takes out the new footnote.
    ScriptObject again = notes.call(u"Add", {u"a", 0, u"new"}).object();
    notes.call(u"Remove", {a}).expectOk();
    EXPECT_EQ(names(notes), (std::vector<CString>{u"B", u"C"}));
    EXPECT_EQ(a.get(u"Text").asText(), CString(u"a")); // both still answer from their own state
    EXPECT_EQ(again.get(u"Text").asText(), CString(u"new"));
    // Neither object is in the collection at this point. Item given an object returns that object
    // without looking for it among the members.
    EXPECT_EQ(notes.get(u"Item", {a}).object().identity(), a.identity()); // Item by object: itself

    // An object of another class, a name or a position that is not there: 20003, nothing removed.
    ScriptObject line = part(u"StatBox").call(u"Add", {u"B", u"t", u"d"}).object();
    for (const Arg& index : {Arg(line), Arg(u"Z"), Arg(0), Arg(3)})
        expectNotFound(notes.call(u"Remove", {index}));
    EXPECT_EQ(notes.get(u"Count").asLong(), 2);
    // Removing "C" by its lower-case name leaves B alone at position 1, which the next call
    // removes by number.
    notes.call(u"Remove", {u"c"}).expectOk();
    notes.call(u"Remove", {1}).expectOk();
    EXPECT_EQ(notes.get(u"Count").asLong(), 0);
}

// ---- statistics box -------------------------------------------------------------------------------------

TEST_F(Notes, StatBoxLinesAddInOrderAndPositionsOutsideTheCountFindNothing) {
    ScriptObject box = part(u"StatBox");
    ASSERT_TRUE(box);
    ScriptObject mean = box.call(u"Add", {u"Mean", u"Average", u"4.25"}).object();
    EXPECT_EQ(mean.get(u"Name").asText(), CString(u"Mean"));
    EXPECT_EQ(mean.get(u"Text").asText(), CString(u"Average"));
    EXPECT_EQ(mean.get(u"Data").asText(), CString(u"4.25"));
    box.call(u"Add", {u"Max", u"Maximum", u"9"}).expectOk();
    // Same rule as for footnotes: "MEAN" collides with "Mean", and the count stays at 2.
    box.call(u"Add", {u"MEAN", u"x", u"y"}).expectError(20000);
    EXPECT_EQ(box.get(u"Count").asLong(), 2);

    // The engine takes 16-bit positions: 65537 would be position 1 there.
    for (const Arg& index : {Arg(0), Arg(3), Arg(-1), Arg(65537), Arg(-65535)}) {
        expectNotFound(box.get(u"Item", {index}));
        expectNotFound(box.call(u"Remove", {index}));
    }
    EXPECT_EQ(box.get(u"Count").asLong(), 2);
    EXPECT_EQ(box.get(u"Item", {u"max"}).object().get(u"Data").asText(), CString(u"9"));
    EXPECT_EQ(box.get(u"Item", {1}).object().identity(), mean.identity());
    EXPECT_EQ(names(box), (std::vector<CString>{u"Mean", u"Max"}));

    mean.put(u"Data", u"5").expectOk();
    mean.put(u"Text", u"Mean value").expectOk();
    EXPECT_EQ(box.get(u"Item", {u"Mean"}).object().get(u"Data").asText(), CString(u"5"));
    expectSetNotSupported(mean.put(u"Name", u"Other"));
    // The footnote shares its name with an existing line, so this shows that Remove looks at the
    // class of the object before its name.
    ScriptObject note = part(u"Footnotes").call(u"Add", {u"Mean", 0, u""}).object();
    expectNotFound(box.call(u"Remove", {note}));
    box.call(u"Remove", {mean}).expectOk();
    EXPECT_EQ(names(box), (std::vector<CString>{u"Max"}));
    // The script's reference keeps the removed line usable, with the text it was last given.
    EXPECT_EQ(mean.get(u"Text").asText(), CString(u"Mean value"));
}

TEST_F(Notes, StatBoxSettingsStoreColoursRawAndShowHeadingAsTrueOrFalse) {
    ScriptObject box = part(u"StatBox");
    // With COLOR_WINDOW being 5, this is 0x80000005, which is negative as a signed 32-bit value.
    // It has to come back bit for bit, unresolved.
    const int system = static_cast<int>(0x80000000u | COLOR_WINDOW);
    box.put(u"HeadingColor", system).expectOk();
    EXPECT_EQ(box.get(u"HeadingColor").asLong(), system);
    box.put(u"TextColor", system).expectOk();
    EXPECT_EQ(box.get(u"TextColor").asLong(), system);
    // Going true, false, true covers both changes of state. VARIANT_TRUE is -1, so a getter that
    // returned a plain 1 would fail the boolVal comparison.
    for (bool on : {true, false, true}) {
        box.put(u"ShowHeading", CComVariant(on)).expectOk();
        EXPECT_EQ(box.get(u"ShowHeading").value.vt, VT_BOOL);
        EXPECT_EQ(box.get(u"ShowHeading").value.boolVal, on ? VARIANT_TRUE : VARIANT_FALSE);
    }
    box.put(u"Position", 1).expectOk();
    EXPECT_EQ(box.get(u"Position").asLong(), 1);
    // 7 is stored as given, so the getter may return values beyond the positions the box is drawn
    // at.
    box.put(u"Position", 7).expectOk();
    EXPECT_EQ(box.get(u"Position").asLong(), 7);
    box.put(u"Heading", u"Figures").expectOk();
    EXPECT_EQ(box.get(u"Heading").asText(), CString(u"Figures"));
    // The box's Heading and the control's StatBoxHeading are two ways to the same text; a put
    // through one shows in the other.
    EXPECT_EQ(control.get(u"StatBoxHeading").asText(), CString(u"Figures"));
    expectSetNotSupported(box.put(u"Count", 1));
    EXPECT_FALSE(ctrl->IsModified());
}

TEST_F(Notes, StatBoxEnumeratorNextSkipAndClone) {
    ScriptObject box = part(u"StatBox");
    // The enumerator is a raw counted pointer, so each one obtained from newEnum or Clone in this
    // test needs its own Release.
    IEnumVARIANT* empty = box.newEnum();
    ASSERT_TRUE(empty);
    CComVariant v;
    // Starts at a value Next would not produce here, so reading 0 afterwards proves that Next
    // wrote the count even though nothing was left.
    ULONG fetched = 9;
    EXPECT_EQ(empty->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(v.vt, VT_EMPTY);
    empty->Release();
    for (const char16_t* name : {u"One", u"Two", u"Three"})
        box.call(u"Add", {name, u"", u""}).expectOk();

    // Gives an empty string for an item that is not an object, so a failed fetch shows up as a
    // wrong name and not as a bad pointer.
    auto nameOf = [](const VARIANT& item) {
        return item.vt == VT_DISPATCH ? ScriptObject(item.pdispVal).get(u"Name").asText() : CString();
    };
    IEnumVARIANT* e = box.newEnum();
    CComVariant five[5];
    // Asking for five with three lines present fills three, reports 3 and returns S_FALSE; a short
    // answer is not an error.
    EXPECT_EQ(e->Next(5, five, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(nameOf(five[2]), CString(u"Three"));
    e->Reset();
    CComVariant two[2];
    // COM allows a null count pointer only when a single item is requested. The refused call must
    // not move the position either: after Skip(1) the next item is still Two.
    EXPECT_EQ(e->Next(2, two, nullptr), E_INVALIDARG);
    EXPECT_EQ(e->Skip(1), S_OK);
    EXPECT_EQ(e->Next(2, two, &fetched), S_OK);
    EXPECT_EQ(nameOf(two[0]), CString(u"Two"));
    EXPECT_EQ(nameOf(two[1]), CString(u"Three"));
    e->Reset();
    // Skipping past the end returns S_FALSE and stays at the end, where a skip of zero still
    // succeeds.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Skip(0), S_OK);
    e->Reset();
    CComVariant first;
    EXPECT_EQ(e->Next(1, &first, nullptr), S_OK);
    IEnumVARIANT* copy = nullptr;
    // The clone starts at the original's current position, behind One. It then advances twice on
    // its own, and the original still delivers Two, so the two positions are independent.
    ASSERT_EQ(e->Clone(&copy), S_OK);
    CComVariant fromCopy, fromOriginal;
    EXPECT_EQ(copy->Next(1, &fromCopy, nullptr), S_OK);
    EXPECT_EQ(nameOf(fromCopy), CString(u"Two"));
    fromCopy.Clear(); // Next starts every VARIANT empty without clearing it
    EXPECT_EQ(copy->Next(1, &fromCopy, nullptr), S_OK);
    EXPECT_EQ(nameOf(fromCopy), CString(u"Three"));
    EXPECT_EQ(e->Next(1, &fromOriginal, nullptr), S_OK);
    EXPECT_EQ(nameOf(fromOriginal), CString(u"Two"));
    copy->Release();
    e->Release();
}

// ---- annotations ----------------------------------------------------------------------------------------

TEST_F(Notes, AnnotationsAddSetsHeightFromTheSixthAndWidthFromTheSeventh) {
    ScriptObject annotations = part(u"Annotations");
    ASSERT_TRUE(annotations);
    // The arguments are name, colour, type, X percent, Y percent, height, width and text. Height
    // comes before width, so 50 is the height and 30 the width; swapping them is an easy mistake
    // when adding calls.
    ScriptObject label =
        annotations
            .call(u"Add", {u"Label", static_cast<int>(RGB(0, 255, 0)), 0, 10.5, 20.0, 50, 30, u"Hello"})
            .object();
    ASSERT_TRUE(label);
    EXPECT_EQ(label.get(u"Height").asLong(), 50);
    EXPECT_EQ(label.get(u"Width").asLong(), 30);
    EXPECT_EQ(label.get(u"Text").asText(), CString(u"Hello"));
    EXPECT_EQ(label.get(u"Name").asText(), CString(u"Label"));
    EXPECT_EQ(label.get(u"Color").asLong(), static_cast<LONG>(RGB(0, 255, 0)));
    EXPECT_EQ(label.get(u"XPercent").asDouble(), 10.5);
    EXPECT_EQ(label.get(u"YPercent").asDouble(), 20.0);

    // Named Width and Height bind by name, whatever their order.
    ScriptObject named = annotations
                             .callNamed(u"Add", {u"Box", 0, 1, 1.0, 2.0},
                                        {{u"Width", Arg(70)}, {u"Text", Arg(u"")}, {u"Height", Arg(40)}})
                             .object();
    ASSERT_TRUE(named);
    // Width is passed first among the named arguments and still lands in Width. Binding by order
    // would have made 70 the height.
    EXPECT_EQ(named.get(u"Width").asLong(), 70);
    EXPECT_EQ(named.get(u"Height").asLong(), 40);
    // Height and Width are put separately, and each put has to leave the other dimension as it
    // was.
    named.put(u"Height", 45).expectOk();
    EXPECT_EQ(named.get(u"Width").asLong(), 70);
    EXPECT_EQ(named.get(u"Height").asLong(), 45);
    named.put(u"Width", 75).expectOk();
    EXPECT_EQ(named.get(u"Height").asLong(), 45);

    // A shape holds no text: it reads "" and ignores a new one, also from Add.
    ScriptObject ring = annotations.call(u"Add", {u"Ring", 0, 2, 5.0, 5.0, 9, 9, u"ignored"}).object();
    EXPECT_EQ(ring.get(u"Text").asText(), CString());
    ring.put(u"Text", u"still ignored").expectOk();
    EXPECT_EQ(ring.get(u"Text").asText(), CString());
    expectSetNotSupported(ring.put(u"Name", u"Other"));
    EXPECT_EQ(names(annotations), (std::vector<CString>{u"Label", u"Box", u"Ring"}));
    EXPECT_FALSE(ctrl->IsModified());
}

TEST_F(Notes, AnnotationsRefuseDuplicatesAndUnknownTypesAndChangeNothing) {
    ScriptObject annotations = part(u"Annotations");
    annotations.call(u"Add", {u"Label", 0, 0, 1.0, 1.0, 1, 1, u"x"}).expectOk();
    // The type is a valid one here, so the name is the only reason for the refusal.
    const script_test::Result duplicate = annotations.call(u"Add", {u"LABEL", 0, 1, 1.0, 1.0, 1, 1, u""});
    duplicate.expectError(20000);
    EXPECT_EQ(duplicate.description, CString(u"Non-Unique Key"));
    // Types 0 to 2 exist: 3 is the first value above them, -1 the first below, and 32767 the
    // largest 16-bit number.
    for (int type : {3, -1, 32767}) {
        const script_test::Result r = annotations.call(u"Add", {u"New", 0, type, 1.0, 1.0, 1, 1, u""});
        r.expectError(20002);
        EXPECT_EQ(r.description, CString(u"Invalid Value For This Property"));
    }
    EXPECT_EQ(annotations.get(u"Count").asLong(), 1);
    // Item answers with a null object for an unknown name, so this line confirms that no
    // annotation was left behind under the refused name.
    EXPECT_FALSE(annotations.get(u"Item", {u"New"}).object());
    // Nor does the trend class factory make a proxy without an annotation inside.
    CQCRefPtr<CQCTRENDGraphClassFactory> factory(new CQCTRENDGraphClassFactory());
    EXPECT_EQ(factory->createAnnotation(3), nullptr);
    CQCRefPtr<CQCAnnotation> made(factory->createAnnotation(2));
    // The factory returns an engine pointer, yet a CAnnotation proxy must be recoverable from it.
    // That link is what lets a loaded annotation reach scripts.
    ASSERT_TRUE(QCWrapperFromEngine<CAnnotation>(made.get()));
    EXPECT_EQ(made->getType(), CQCAnnotation::Ellipse);
}

TEST_F(Notes, AnnotationsItemAnswersNullWhereOthersRaise) {
    ScriptObject annotations = part(u"Annotations");
    ScriptObject one = annotations.call(u"Add", {u"One", 0, 1, 1.0, 1.0, 1, 1, u""}).object();
    annotations.call(u"Add", {u"Two", 0, 1, 1.0, 1.0, 1, 1, u""}).expectOk();
    for (const Arg& index : {Arg(0), Arg(3), Arg(-1), Arg(u"none")}) {
        const script_test::Result r = annotations.get(u"Item", {index});
        EXPECT_EQ(r.hr, S_OK);
        // The result is an object variant holding null, not an empty variant, so a script can test
        // it as an object reference. Remove raises 20003 for the same indexes.
        EXPECT_EQ(r.value.vt, VT_DISPATCH);
        EXPECT_EQ(r.value.pdispVal, nullptr);
        expectNotFound(annotations.call(u"Remove", {index}));
    }
    CComVariant byRef(u"TWO");
    EXPECT_EQ(annotations.get(u"Item", {Arg::ref(byRef)}).object().get(u"Name").asText(), CString(u"Two"));
    annotations.call(u"Remove", {one}).expectOk();
    EXPECT_EQ(annotations.get(u"Item", {one}).object().identity(), one.identity()); // also once removed
    // The second removal fails because the object is no longer a member, although Item still
    // accepts it on the line above.
    expectNotFound(annotations.call(u"Remove", {one}));
    expectNotFound(annotations.call(u"Remove", {part(u"Footnotes").get(u"Item", {1}).object()}));
    annotations.call(u"Remove", {Arg::ref(byRef)}).expectOk();
    EXPECT_EQ(annotations.get(u"Count").asLong(), 0);
}

TEST_F(Notes, TheControlsTextFontGoesToTextAnnotationsAddedAfterwards) {
    ScriptObject annotations = part(u"Annotations");
    ScriptObject before = annotations.call(u"Add", {u"Before", 0, 0, 1.0, 1.0, 1, 1, u"b"}).object();
    FONTDESC desc{
        sizeof(FONTDESC), const_cast<LPOLESTR>(u"Times New Roman"), CY{}, FW_BOLD, 0, FALSE, FALSE, FALSE};
    // CY counts in units of 1/10000, so 140000 means 14 points.
    desc.cySize.int64 = 140000;
    CComPtr<IDispatch> font;
    ASSERT_EQ(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font.p)), S_OK);
    control.put(u"TextFont", Arg(font.p)).expectOk();
    ScriptObject after = annotations.call(u"Add", {u"After", 0, 0, 1.0, 1.0, 1, 1, u"a"}).object();

    // Looks below the script interface: from the dispatch pointer to the proxy, then to the
    // wrapped engine annotation, whose font is read. It returns an empty string when there is no
    // text annotation inside or no font to read.
    auto faceOf = [](const ScriptObject& annotation) {
        auto* proxy = QCWrapperFromIDispatch<CAnnotation>(annotation.dispatch());
        auto* text = proxy ? dynamic_cast<CQCTextAnnotation*>(proxy->GetAnnotation()) : nullptr;
        LOGFONT lf{};
        if (!text || !text->getFont().GetLogFont(&lf)) return CString();
        return CString(lf.lfFaceName);
    };
    EXPECT_EQ(faceOf(after), CString(u"Times New Roman"));
    // The font is handed over when an annotation is added; changing TextFont later does not reach
    // back to existing ones.
    EXPECT_NE(faceOf(before), CString(u"Times New Roman"));
}

TEST_F(Notes, SavedAnnotationsFootnotesAndLinesReloadAsWrappers) {
    part(u"Annotations").call(u"Add", {u"Label", 0, 0, 10.0, 10.0, 1, 1, u"kept"}).expectOk();
    part(u"Annotations").call(u"Add", {u"Box", 0, 1, 20.0, 20.0, 33, 44, u""}).expectOk();
    part(u"Footnotes").call(u"Add", {u"Mine", 1, u"note"}).expectOk();
    part(u"StatBox").call(u"Add", {u"Mean", u"Average", u"4"}).expectOk();
    // A full round trip through memory: the first control saves into the bag and a second, newly
    // created one loads from it, so nothing found there can be left over from the scripted calls.
    MemoryPropertyBag bag;
    CComPtr<IPersistPropertyBag> persist;
    object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist.p));
    ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);

    ControlHost second;
    ASSERT_TRUE(second.create());
    CComPtr<IPersistPropertyBag> into;
    second.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&into.p));
    ASSERT_EQ(into->Load(&bag, nullptr), S_OK);
    {
        // The inner scope releases the script references to the second control before destroy is
        // called on it.
        ScriptObject loaded(second.dispatch);
        ScriptObject annotations = loaded.get(u"Annotations").object();
        EXPECT_EQ(names(annotations), (std::vector<CString>{u"Label", u"Box"}));
        EXPECT_EQ(annotations.get(u"Item", {u"label"}).object().get(u"Text").asText(), CString(u"kept"));
        // Box was added with 33 as height and 44 as width, so this also catches the two being
        // exchanged on the way through the bag.
        EXPECT_EQ(annotations.get(u"Item", {u"box"}).object().get(u"Width").asLong(), 44);
        EXPECT_EQ(loaded.get(u"Footnotes").object().get(u"Item", {u"MINE"}).object().get(u"Text").asText(),
                  CString(u"note"));
        // Compares the complete lists, status lines included: loading must neither drop them nor
        // add them a second time.
        EXPECT_EQ(names(loaded.get(u"Footnotes").object()), names(part(u"Footnotes")));
        EXPECT_EQ(names(loaded.get(u"StatBox").object()), (std::vector<CString>{u"Mean"}));
    }
    second.destroy();
}

// ---- lifetime -------------------------------------------------------------------------------------------

TEST_F(Notes, PartsAScriptHoldsOutliveRemoveAllAndTheControl) {
    ScriptObject annotations = part(u"Annotations");
    ScriptObject notes = part(u"Footnotes");
    ScriptObject box = part(u"StatBox");
    ScriptObject label = annotations.call(u"Add", {u"Label", 0, 0, 1.0, 1.0, 1, 1, u"text"}).object();
    annotations.call(u"Add", {u"Box", 0, 1, 1.0, 1.0, 1, 1, u""}).expectOk();
    ScriptObject note = notes.call(u"Add", {u"Mine", 1, u"note"}).object();
    ScriptObject line = box.call(u"Add", {u"Mean", u"Average", u"4"}).object();
    box.call(u"Add", {u"Max", u"Maximum", u"9"}).expectOk();
    // Taken while the control is alive and left with one of its two lines delivered, to be
    // continued after the control is gone.
    IEnumVARIANT* halfDone = box.newEnum();
    CComVariant first;
    ASSERT_EQ(halfDone->Next(1, &first, nullptr), S_OK);

    annotations.call(u"RemoveAll").expectOk();
    // The collection has let go of the label, but the script's reference keeps it both readable
    // and writable.
    EXPECT_EQ(label.get(u"Text").asText(), CString(u"text"));
    label.put(u"Text", u"changed").expectOk();
    EXPECT_EQ(label.get(u"Text").asText(), CString(u"changed"));
    EXPECT_FALSE(annotations.get(u"Item", {u"Label"}).object());

    // The script's own reference has to go first, so that destroy really ends the control while
    // the parts are still held.
    control.reset();
    destroy();
    EXPECT_EQ(note.get(u"Text").asText(), CString(u"note"));
    note.put(u"Position", 0).expectOk();
    EXPECT_EQ(line.get(u"Data").asText(), CString(u"4"));
    EXPECT_EQ(label.get(u"Name").asText(), CString(u"Label"));
    EXPECT_EQ(box.get(u"Count").asLong(), 2);
    CComVariant second;
    EXPECT_EQ(halfDone->Next(1, &second, nullptr), S_OK);
    // The enumerator resumes where it stopped: Mean was delivered before the control went away, so
    // Max is next and then the end.
    EXPECT_EQ(ScriptObject(second.pdispVal).get(u"Name").asText(), CString(u"Max"));
    second.Clear();
    EXPECT_EQ(halfDone->Next(1, &second, nullptr), S_FALSE);
    // The collection stays fully usable without its control, for additions and lookups as well as
    // reads.
    notes.call(u"Add", {u"Late", 0, u"late"}).expectOk();
    EXPECT_EQ(notes.get(u"Item", {u"late"}).object().get(u"Text").asText(), CString(u"late"));
    // These variants and the enumerator may hold references of their own; dropping them before the
    // count is taken leaves the script objects as the holders to be measured.
    first.Clear();
    second.Clear();
    halfDone->Release();
    // Still alive: three collections, the label, the footnote and two lines (and the status footnotes); each
    // is freed on its last release, once (the sanitizers check).
    const LONG locks = QCModuleLockCount();
    for (ScriptObject* held : {&annotations, &notes, &box, &label, &note, &line})
        held->reset();
    // Three collections, one label, one footnote and two lines make seven. The check is a lower
    // bound because the footnotes collection also frees its status lines and "Late".
    EXPECT_GE(locks - QCModuleLockCount(), 7);
}

TEST(NotesProxy, CloneIsAnIndependentProxyAroundAnEngineCopy) {
    CQCRefPtr<CAnnotation> original(QCCreateAnnotationProxy(CQCAnnotation::Text));
    ASSERT_TRUE(original);
    original->setName(CString(u"Label"));
    original->setText(CString(u"first"));
    original->setSize(4, 5);
    CQCRefPtr<CQCAnnotation> copy(original->clone());
    auto* proxy = QCWrapperFromEngine<CAnnotation>(copy.get());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->GetAutomationRefCount(), 1); // the engine's clone convention: the holder's one
    EXPECT_NE(proxy->GetAnnotation(), original->GetAnnotation());
    EXPECT_EQ(copy->getName(), CString(u"Label"));
    EXPECT_EQ(copy->getText(), CString(u"first"));
    // Changing the copy's text must not show in the original, which proves that the engine
    // annotation inside was copied and not shared.
    copy->setText(CString(u"second"));
    EXPECT_EQ(original->getText(), CString(u"first"));

    // The engine's copy of a collection holds proxies too.
    CQCRefPtr<CAnnotations> annotations(new CAnnotations());
    annotations->add(original);
    // Copying into the plain engine class still has to clone the proxies themselves; otherwise the
    // copied members could not be handed to a script.
    CQCAnnotations engineCopy(*annotations);
    ASSERT_EQ(engineCopy.getCount(), 1);
    EXPECT_TRUE(QCWrapperFromEngine<CAnnotation>(engineCopy.getAt(0)));
}

TEST(NotesProxy, AnAnnotationAClientCreatesWrapsATextAnnotation) {
    // Creates the object through its class factory, as a COM client would, without a control or a
    // collection around it.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        CAnnotation::factory.InternalQueryInterface(&IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    IDispatch* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    factory->Release();
    ScriptObject annotation(made);
    // The wrapper holds its own reference by now, so the one returned by CreateInstance is given
    // back here.
    made->Release();
    // Reading the text back tells which kind is inside: a shape would ignore the put and answer
    // with an empty string.
    annotation.put(u"Text", u"typed").expectOk();
    EXPECT_EQ(annotation.get(u"Text").asText(), CString(u"typed"));
    annotation.put(u"Width", 12).expectOk();
    EXPECT_EQ(annotation.get(u"Width").asLong(), 12);
}

// ---- drawing --------------------------------------------------------------------------------------------

TEST_F(Notes, ScriptedAnnotationsAndFootnotesDrawWhereTheLayoutPutsThem) {
    vodid::gdi::ensureGuiApp();
    ASSERT_EQ(activate(), S_OK);
    ScriptObject annotations = part(u"Annotations");
    const int green = static_cast<int>(RGB(0, 255, 0)), red = static_cast<int>(RGB(255, 0, 0)),
              cyan = static_cast<int>(RGB(0, 255, 255));
    ScriptObject text =
        annotations.call(u"Add", {u"Label", green, 0, 10.0, 10.0, 0, 0, u"Scripted label"}).object();
    ScriptObject box = annotations.call(u"Add", {u"Box", red, 1, 30.0, 40.0, 40, 120, u""}).object();
    ScriptObject ring = annotations.call(u"Add", {u"Ring", cyan, 2, 60.0, 30.0, 80, 80, u""}).object();
    part(u"Footnotes").call(u"Add", {u"Script", 1, u"Footnote from a script"}).expectOk();
    // The window has to be painted before it is captured, and the layout done for that painting
    // also sets the bounds read below.
    ctrl->InvalidateControl();
    ctrl->UpdateWindow();
    QCoreApplication::processEvents();
    const QImage image = vodid::ui::windowImageWithChildren(ctrl->GetSafeHwnd());
    ASSERT_FALSE(image.isNull());
    const std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/control";
    QDir().mkpath(QString::fromStdString(dir));
    // Saved ahead of the pixel checks, so the picture is available for inspection when one of them
    // fails.
    vodid::gdi::savePng(image, dir, "scripted_annotations");

    // Each proxy's bounds came from the layout; the wrapped annotation drew there.
    auto boundsOf = [](const ScriptObject& a) {
        return QCWrapperFromIDispatch<CAnnotation>(a.dispatch())->getBounds();
    };
    // Counts the pixels of a rectangle that are close to a colour, after clipping the rectangle to
    // the image so that no pixel outside it is read.
    auto countIn = [&](const CRect& r, QColor colour) {
        int n = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x) {
                // Text is smoothed: a pixel counts when it is near the colour.
                const QColor c = image.pixelColor(x, y);
                // Sums the differences of the three channels and adds 1 when the sum is below 120.
                // Against pure green, (0, 200, 0) differs by 55 and counts, while (100, 255, 100)
                // differs by 200 and does not.
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     120;
            }
        return n;
    };
    const CRect rect = boundsOf(box);
    EXPECT_EQ(rect.Width(), 120);
    EXPECT_EQ(rect.Height(), 40);
    // The box is 40 high and 120 wide, so top + 20 is its middle row. The right edge is exclusive,
    // hence right - 1 for the last column, and left + 60 is the centre.
    EXPECT_EQ(image.pixelColor(rect.left, rect.top + 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(rect.right - 1, rect.top + 20), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(rect.left + 60, rect.top + 20), QColor(255, 0, 0)); // hollow
    EXPECT_GT(countIn(boundsOf(ring), QColor(0, 255, 255)), 100);
    const CRect label = boundsOf(text);
    EXPECT_GT(label.Width(), 40); // a text annotation takes the size of its text
    EXPECT_GT(label.Height(), 5);
    // The label was added with height and width 0; after drawing, the property reports the
    // laid-out width.
    EXPECT_EQ(text.get(u"Width").asLong(), label.Width());
    EXPECT_GT(countIn(label, QColor(0, 255, 0)), 20);
    // The strip above the label, across the full image width, must hold no green, so the text was
    // not also drawn higher up.
    EXPECT_EQ(countIn(CRect(0, 0, image.width(), label.top), QColor(0, 255, 0)), 0);
}

} // namespace
