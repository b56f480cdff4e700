// Series set: lookup by display name, order, visibility, data tips, fonts and persistence.
#include "series_fixture.h"

#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

namespace {

// These tests drive a CQCSeriesSet through its public calls. They put in recording series with
// addNamed, then check lookup, removal, the link to a graph and its string table, drawing, fonts
// and the property tree. Round trips are judged by writing the set, reading the tree into a second
// set, writing that one and comparing the two texts. Googletest builds a new fixture, and so a new
// scope, for each test.
class SeriesSetTest : public ::testing::Test {
protected:
    SeriesFixtureScope scope;

    // A new initialised series added under the name.
    static RecordingSeries* addNamed(CQCSeriesSet& set, const char16_t* name) {
        // The returned pointer is borrowed: after add the set holds the single reference, so the
        // pointer dangles once the series leaves the set, unless the test takes a CQCRefPtr of its
        // own.
        RecordingSeries* s = SeriesFixtureScope::makeSeries();
        // Added before it is named, so that a set with a graph has already passed that graph on
        // when setName stores the text.
        set.add(s);
        s->setName(CString(name), false);
        return s;
    }
    // Fills the caller's font and returns its address, so that the call can stand inside
    // setFont(*arial(...)). The font stays the caller's.
    static CFont* arial(CQCFont& font, int height) {
        vodid::gdi::ensureGuiApp();
        LOGFONT lf{};
        // A negative height asks for a character height instead of a cell height; the tests use it
        // as a mark to recognise the font by.
        lf.lfHeight = height;
        const char16_t face[] = u"Arial";
        // The array size counts the terminator, so six elements are copied: five letters and the
        // closing zero.
        for (size_t i = 0; i < sizeof(face) / sizeof(face[0]); ++i)
            lf.lfFaceName[i] = face[i];
        font.CreateFontIndirect(&lf);
        return &font;
    }
    // Reads the height back from the font object itself, sign included, so -17 put in by arial
    // comes out as -17.
    static LONG heightOf(CFont& font) {
        LOGFONT lf{};
        font.GetLogFont(&lf);
        return lf.lfHeight;
    }
};

TEST_F(SeriesSetTest, FindRemoveAndIndexes) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    CQCSeries* first = addNamed(*set, u"Level");
    CQCSeries* second = addNamed(*set, u"Flow");
    // Differs from the first name in case alone, which makes it a duplicate for find.
    CQCSeries* third = addNamed(*set, u"LEVEL");
    EXPECT_EQ(first->getRefCount(), 1);
    // With two matches, the one at the lower index is returned.
    EXPECT_EQ(set->find(CString(u"level")), first);
    EXPECT_EQ(set->find(CString(u"FLOW")), second);
    EXPECT_EQ(set->find(CString(u"Temp")), nullptr);
    // An index out of range on either side gives null and does not throw; with three series, 3 is
    // the first one past the end.
    EXPECT_EQ(set->getAt(-1), nullptr);
    EXPECT_EQ(set->getAt(3), nullptr);
    EXPECT_EQ(set->getAt(2), third);

    // This destroys the series behind "first", so that pointer must not be used from here on.
    EXPECT_TRUE(set->remove(CString(u"level"))); // only the first of the two
    EXPECT_TRUE(set->contains(CString(u"Level")));
    // The later series move down by one: "Flow" goes from index 1 to 0.
    EXPECT_EQ(set->getAt(0), second);
    EXPECT_FALSE(set->remove(CString(u"Temp")));
    EXPECT_EQ(set->getCount(), 2);
}

TEST_F(SeriesSetTest, FindsByTheCurrentTranslation) {
    TestGraph graph;
    // Must come before the series is made: the current locale decides whether it gets an id, and
    // under which locale its name is stored.
    CQCMLStrings::setCurrentLocale(1036);
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    // Set while the set is still empty, so the series below can get its graph and its axes their
    // table from add alone.
    set->setGraph(&graph);
    RecordingSeries* s = SeriesFixtureScope::makeSeries(); // multi-language on: an id
    set->add(s);
    s->setName(CString(u"Débit"), false);
    EXPECT_EQ(set->find(CString(u"Débit")), s);
    EXPECT_EQ(set->find(s->getName(true)), nullptr); // not by its id
    EXPECT_EQ(s->getGraph(), &graph);
    EXPECT_EQ(s->getXAxis()->getMLStrings(), &graph.strings);
    EXPECT_EQ(s->getYAxis()->getMLStrings(), &graph.strings);
}

// A series kept elsewhere after it left the set must never reach the graph again (the graph may go
// first): it shows the name it showed as a plain name, its strings leave the graph's table, and its
// axes no longer use the table.
TEST_F(SeriesSetTest, ASeriesThatLeavesTheSetLeavesTheGraph) {
    // Declared first and so destroyed last: the series remove their strings from this graph's
    // table when they go.
    TestGraph graph;
    CQCMLStrings::setCurrentLocale(1036);
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    set->setGraph(&graph);
    // The second reference keeps the series alive after the set has dropped it, so that its state
    // can still be checked.
    CQCRefPtr<RecordingSeries> kept(addNamed(*set, u"Débit"));
    CQCRefPtr<RecordingSeries> alsoKept(addNamed(*set, u"Niveau"));
    addNamed(*set, u"Température");
    // Taken while the series is still in the set; afterwards getName(true) returns the plain name
    // and the id could not be looked up.
    const CString id = kept->getName(true);
    // These two preconditions give the later check its meaning: without them an empty lookup could
    // also mean that the text was never stored.
    ASSERT_TRUE(graph.strings.isId(id));
    ASSERT_EQ(graph.strings.get(id, 1036, -1), CString(u"Débit"));

    EXPECT_FALSE(set->removeAt(3));
    EXPECT_FALSE(set->removeAt(-1));
    EXPECT_TRUE(set->removeAt(0));
    EXPECT_EQ(set->getCount(), 2);
    EXPECT_EQ(kept->getGraph(), nullptr);
    EXPECT_EQ(kept->getName(false), CString(u"Débit"));
    EXPECT_EQ(kept->getName(true), CString(u"Débit"));
    EXPECT_EQ(kept->getXAxis()->getMLStrings(), nullptr);
    EXPECT_EQ(kept->getYAxis()->getMLStrings(), nullptr);
    EXPECT_EQ(graph.strings.get(id, 1036, -1), CString()); // gone from the table

    // Emptying the whole set has to detach each series just as removeAt does.
    set->removeAll();
    EXPECT_EQ(alsoKept->getGraph(), nullptr);
    EXPECT_EQ(alsoKept->getName(false), CString(u"Niveau"));
}

TEST_F(SeriesSetTest, AddWithoutAGraph) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    CQCSeries* s = addNamed(*set, u"A");
    EXPECT_EQ(s->getGraph(), nullptr);
    EXPECT_EQ(s->getXAxis()->getMLStrings(), nullptr);
}

TEST_F(SeriesSetTest, VisibilityDrawingAndDataTips) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    RecordingSeries* a = addNamed(*set, u"A");
    RecordingSeries* b = addNamed(*set, u"B");
    RecordingSeries* c = addNamed(*set, u"C");
    for (CQCSeries* s : {static_cast<CQCSeries*>(a), static_cast<CQCSeries*>(b), static_cast<CQCSeries*>(c)})
        s->setVisible(false);
    EXPECT_EQ(set->getFirstVisibleIndex(), -1);
    set->renderSet(nullptr);
    EXPECT_EQ(a->draws + b->draws + c->draws, 0);

    b->setVisible(true);
    c->setVisible(true);
    // The index counts hidden series too: "A" is hidden at 0, so the first visible one is 1.
    EXPECT_EQ(set->getFirstVisibleIndex(), 1);
    set->renderSet(nullptr);
    EXPECT_EQ(a->draws, 0);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(c->draws, 1);

    // Tooltips: one subgroup per point with its box at (100, 50) for a and c, none under it for b.
    a->setVisible(true);
    // recalc has to come before placeMarker, since it builds the subgroup whose box is placed.
    // Markers count from 0, while the plot window 1 to 1 names the same subgroup counting from 1.
    for (RecordingSeries* s : {a, b, c}) {
        s->getData()->addPoint(new CQCTimeSeriesPoint(), true);
        s->recalc();
        s->setPlotRange(1, 1);
        s->getSubgroups()->placeMarker(0, s == b ? POINT{300, 300} : POINT{100, 50});
    }
    // The texts are joined in set order with a line break and a tab between them. "B" is visible
    // but has its box at (300, 300), so it adds neither text nor separator.
    EXPECT_EQ(set->getDataTipText({100, 50}), CString(u"Base ToolTip\n\tBase ToolTip"));
    EXPECT_EQ(set->getDataTipText({0, 0}), CString());
    c->setVisible(false);
    EXPECT_EQ(set->getDataTipText({100, 50}), CString(u"Base ToolTip"));
}

TEST_F(SeriesSetTest, FontGoesToEveryAxis) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    // One series comes before setFont and one after it: the font must reach existing axes and also
    // be handed to those added later.
    CQCSeries* early = addNamed(*set, u"A");
    CQCFont font;
    set->setFont(*arial(font, -17));
    EXPECT_EQ(heightOf(early->getXAxis()->getFont()), -17);
    EXPECT_EQ(heightOf(early->getYAxis()->getFont()), -17);
    CQCSeries* late = addNamed(*set, u"B");
    EXPECT_EQ(heightOf(late->getYAxis()->getFont()), -17);
}

TEST_F(SeriesSetTest, PersistedSetReadsBackEqual) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    CQCFont font;
    set->setFont(*arial(font, -13));
    CQCSeries* a = addNamed(*set, u"Alpha");
    auto* point = new CQCTimeSeriesPoint();
    // Central European clocks skip this hour on that day, so a conversion through local time could
    // move it.
    point->setDate(CQCDateTime(2026, 3, 29, 2, 15, 0, 0));
    a->getData()->addPoint(point, true);
    addNamed(*set, u"Beta")->setVisible(false);
    CQCPropertyNode node(CString(u"SeriesSet"));
    set->writeProperties(&node);
    // Children are numbered from 1, so the second of two series is "Series2".
    ASSERT_NE(node.findChild(u"Series2"), nullptr);

    CQCRefPtr<CQCSeriesSet> read(new CQCSeriesSet());
    addNamed(*read, u"Old"); // reading empties the set first
    read->readProperties(&node);
    ASSERT_EQ(read->getCount(), 2);
    EXPECT_EQ(read->getAt(0)->getName(true), CString(u"Alpha"));
    EXPECT_EQ(read->getAt(0)->getData()->getCount(), 1);
    EXPECT_FALSE(read->getAt(1)->getVisible());
    EXPECT_EQ(heightOf(read->getFont()), -13);
    EXPECT_EQ(heightOf(read->getAt(1)->getXAxis()->getFont()), -13);
    CQCPropertyNode again(CString(u"SeriesSet"));
    read->writeProperties(&again);
    again.removeChild(u"XAxis");
    again.removeChild(u"YAxis");
    node.removeChild(u"XAxis");
    node.removeChild(u"YAxis");
    EXPECT_EQ(vodid::cstringToUtf8(again.toText()), vodid::cstringToUtf8(node.toText()));
}

// The control keeps the set's tree in the object stream: both forms give the set back.
TEST_F(SeriesSetTest, ThroughTheObjectStreamInBothForms) {
    for (bool textMode : {false, true}) {
        // The mode is a global switch that covers both the write and the read below, so each pass
        // uses one form throughout.
        SetObjectStreamTextMode(textMode);
        CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
        // The spaces and the equals sign belong to the name and must come back whole in both
        // forms.
        CQCSeries* a = addNamed(*set, u"Line = 1");
        auto* point = new CQCTimeSeriesPoint();
        point->setValue(-12.125);
        point->setDate(CQCDateTime(2026, 10, 25, 2, 59, 59, 999));
        a->getData()->addPoint(point, true);
        a->setPlotMax(1e-7);
        a->getSubgroupInfos().add(new CQCSubgroupInfo(1));
        a->getSubgroupInfos().getAt(0)->setDate(CQCDateTime(2026, 1, 1, 0, 0, 0, 0));
        CQCPropertyNode node(CString(u"SeriesSet"));
        set->writeProperties(&node);

        CComPtr<IStream> stream;
        ASSERT_EQ(vodid::CreateMemoryStream(&stream), S_OK);
        ASSERT_EQ(node.write(stream), S_OK);
        LARGE_INTEGER start{};
        // Writing leaves the stream position at the end, so without going back the read would find
        // nothing.
        ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
        CQCPropertyNode back;
        ASSERT_EQ(back.read(stream), S_OK) << textMode;

        CQCRefPtr<CQCSeriesSet> read(new CQCSeriesSet());
        read->readProperties(&back);
        ASSERT_EQ(read->getCount(), 1) << textMode;
        CQCPropertyNode again(CString(u"SeriesSet"));
        read->writeProperties(&again);
        for (CQCPropertyNode* tree : {&node, &again}) {
            tree->removeChild(u"XAxis");
            tree->removeChild(u"YAxis");
        }
        EXPECT_EQ(vodid::cstringToUtf8(again.toText()), vodid::cstringToUtf8(node.toText())) << textMode;
    }
    // Put back because the mode outlives this test.
    SetObjectStreamTextMode(false);
}

TEST_F(SeriesSetTest, ReadingStopsQuietly) {
    CQCRefPtr<CQCSeriesSet> set(new CQCSeriesSet());
    CQCFont font;
    set->setFont(*arial(font, -11));
    // "Count" 2 but only Series2: nothing is read.
    CQCPropertyNode gap;
    gap.addPair(new CQCPropertyValuePair(CString(u"Count"), 2));
    // Reading starts at "Series1" and ends at the first missing number, so this child is never
    // reached.
    gap.addChild(new CQCPropertyNode(CString(u"Series2")));
    set->readProperties(&gap);
    EXPECT_EQ(set->getCount(), 0);
    // Without "Count" the font is not read either.
    CQCPropertyNode noCount;
    auto* fontNode = new CQCPropertyNode(CString(u"Font"));
    fontNode->addPair(new CQCPropertyValuePair(CString(u"Height"), -30));
    noCount.addChild(fontNode);
    addNamed(*set, u"X");
    set->readProperties(&noCount);
    // The old series is gone although "Count" is missing: emptying the set comes before that
    // check.
    EXPECT_EQ(set->getCount(), 0);
    EXPECT_EQ(heightOf(set->getFont()), -11);
    // Without a factory nothing can be made.
    QCSetTimeSeriesClassFactory(nullptr);
    CQCPropertyNode one;
    // This tree is complete, with a count of 1 and its "Series1", so the null factory is what
    // keeps the set empty.
    one.addPair(new CQCPropertyValuePair(CString(u"Count"), 1));
    one.addChild(new CQCPropertyNode(CString(u"Series1")));
    set->readProperties(&one);
    EXPECT_EQ(set->getCount(), 0);
}

} // namespace
