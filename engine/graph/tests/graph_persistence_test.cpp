// Persistence of the graph and the time-series graph: trees read back into equal graphs, keys applied
// only when not empty, missing parts skipped.
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/footnote.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/statistics_box_entry.h"
#include "engine/graph/text_annotation.h"
#include "custom_graph.h"
#include "graph_fixture.h"

using namespace graph_test;

namespace {

class GraphPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override { vodid::gdi::ensureGuiApp(); }

    // The counted pointer holds the graph before init runs, so a reference taken and dropped
    // during init cannot delete it.
    static CQCRefPtr<TestTimeSeriesGraph> makeGraph() {
        CQCRefPtr<TestTimeSeriesGraph> g = new TestTimeSeriesGraph();
        g->init();
        return g;
    }

    // Turns what the graph writes into one text, so two graphs can be compared in a single check.
    // A setting that writeProperties leaves out does not show up as a difference.
    static CString dump(CQCTimeSeriesGraph& g) {
        CQCPropertyNode node(CString(u"Graph"));
        g.writeProperties(&node);
        return node.toText();
    }

    static void customise(TestTimeSeriesGraph& g) { customiseEverySetting(g); }

    // Built before SetUp and destroyed after the test body, so it outlives the graphs that the
    // tests hold in local variables.
    SeriesFixtureScope scope;
};

TEST_F(GraphPersistenceTest, TreeReadsBackIntoAnEqualGraph) {
    CQCRefPtr<TestTimeSeriesGraph> original = makeGraph();
    customise(*original);
    CQCPropertyNode tree(CString(u"Graph"));
    original->writeProperties(&tree);

    CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph();
    copy->readProperties(&tree);
    // Equal texts prove that reading and writing agree, but not that a value took effect, since a
    // setting lost on both sides would go unnoticed. The getters below therefore check chosen
    // settings directly.
    EXPECT_EQ(vodid::cstringToUtf8(dump(*copy)), vodid::cstringToUtf8(dump(*original)));
    EXPECT_EQ(copy->getCaption(true), CString(u"Boiler = 3"));
    EXPECT_EQ(copy->getLegend()->getPosition(), 1);
    EXPECT_EQ(copy->getLegend()->getTextColor(), RGB(10, 11, 12)); // through setTextColor
    EXPECT_EQ(copy->getFootnotes()->getColor(), RGB(10, 11, 12));
    EXPECT_EQ(copy->getAnnotations()->getCount(), 2);
    EXPECT_EQ(copy->getSeriesSet()->getCount(), 1);
    EXPECT_EQ(copy->getChartDirection(), 3);
    EXPECT_EQ(copy->getDuration(), CQCDuration(2, QCDurationHours));
    EXPECT_EQ(copy->getDefaultDuration(), CQCDuration(15, QCDurationMinutes));
    // Reading ends with an empty plot rectangle and fresh (here zero) scales.
    EXPECT_TRUE(copy->getPlotRect().IsRectNull());
    EXPECT_EQ(copy->getHorizontalScale(), 0.0);
}

TEST_F(GraphPersistenceTest, KeysAreWrittenInOrderPairsBeforeChildren) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    CQCPropertyNode tree(CString(u"Graph"));
    g->writeProperties(&tree);
    // Both the names and their order are fixed here. A key added to writeProperties has to be
    // added to this list at the same position.
    const char16_t* pairs[] = {
        u"BackColor",          u"BorderColor",    u"Caption",        u"CaptionColor", u"GraphName",
        u"TextColor",          u"Units",          u"AutoXScale",     u"AutoYScale",   u"DrawBorder",
        u"MaxPointCount",      u"PlotMin",        u"PlotMax",        u"ShowCaption",  u"ShowFootnotes",
        u"ShowToolbar",        u"ShowGraphName",  u"ShowGrid",       u"ShowLegend",   u"LegendPosition",
        u"ShowStatBox",        u"ShowUnits",      u"ShowYAxis",      u"ShowXAxis",    u"UseSingleAxis",
        u"ShowDSTChanges",     u"DSTMarkerColor", u"ChartDirection", u"ShowCursor",   u"DefaultDurationType",
        u"DefaultDurationLen", u"DurationType",   u"DurationLen",    u"TimeBased"};
    // An ASSERT, because the loop indexes the array by the tree's own count and would read past
    // its end if the tree held more pairs.
    ASSERT_EQ(tree.getPairCount(), static_cast<int>(std::size(pairs)));
    for (int i = 0; i < tree.getPairCount(); ++i)
        EXPECT_EQ(tree.getPair(i)->getName(), CString(pairs[i])) << i;
    const char16_t* children[] = {u"CaptionFont", u"TextFont", u"BorderLine", u"Annotations",
                                  u"Footnotes",   u"StatBox",  u"Grid",       u"MLStrings",
                                  u"SeriesSet",   u"XAxis",    u"YAxis",      u"Cursor"};
    ASSERT_EQ(tree.getChildCount(), static_cast<int>(std::size(children)));
    for (int i = 0; i < tree.getChildCount(); ++i)
        EXPECT_EQ(tree.getChild(i)->getName(), CString(children[i])) << i;
}

// The control keeps the graph's tree in the object stream: both forms give the graph back.
TEST_F(GraphPersistenceTest, ThroughTheObjectStreamInBothForms) {
    CQCRefPtr<TestTimeSeriesGraph> original = makeGraph();
    customise(*original);
    // Taken once before the loop, so both forms are measured against the same text.
    const CString expected = dump(*original);
    for (bool textMode : {false, true}) {
        // The mode is set for the whole process rather than for one stream, which is why it is put
        // back to false after the loop.
        SetObjectStreamTextMode(textMode);
        CQCPropertyNode tree(CString(u"Graph"));
        original->writeProperties(&tree);
        CComPtr<IStream> stream;
        ASSERT_EQ(vodid::CreateMemoryStream(&stream), S_OK);
        ASSERT_EQ(tree.write(stream), S_OK);
        LARGE_INTEGER start{};
        // Writing left the position at the end of the stream, so reading without this step would
        // find no data.
        ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
        CQCPropertyNode back;
        ASSERT_EQ(back.read(stream), S_OK) << textMode;

        CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph();
        copy->readProperties(&back);
        EXPECT_EQ(vodid::cstringToUtf8(dump(*copy)), vodid::cstringToUtf8(expected)) << textMode;
    }
    SetObjectStreamTextMode(false);
}

TEST_F(GraphPersistenceTest, WrittenWhileZoomedReadsBackNotZoomed) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    g->setDuration(CQCDuration(600, QCDurationSeconds));
    g->setPlotRect(CRect(0, 0, 600, 100));
    // The plot shows 600 seconds over 600 pixels, one second per pixel. Zooming to the right half,
    // 300 pixels wide, leaves a span of 300 seconds, and that is what gets written. The copy takes
    // it as its ordinary duration and has no zoom to undo.
    g->zoomToRect(CRect(300, 0, 600, 100));
    CQCPropertyNode tree(CString(u"Graph"));
    g->writeProperties(&tree);

    CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph();
    copy->readProperties(&tree);
    EXPECT_FALSE(copy->isZoomed());
    EXPECT_EQ(copy->getDuration(), CQCDuration(300, QCDurationSeconds));
}

TEST_F(GraphPersistenceTest, MissingOrEmptyValuesLeaveTheSettings) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    g->setPlotMax(5);
    g->setCaption(CString(u"Kept"));
    g->setDuration(CQCDuration(42, QCDurationMinutes));
    CQCPropertyNode node(CString(u"Graph"));
    node.addPair(new CQCPropertyValuePair(CString(u"PlotMax"), CString()));
    // Only the unit is replaced and the count is not converted: 42 minutes become 42 seconds, not
    // 2520.
    node.addPair(new CQCPropertyValuePair(CString(u"DurationType"), static_cast<int>(QCDurationSeconds)));
    node.addPair(new CQCPropertyValuePair(CString(u"showgrid"), false)); // names ignore case
    g->readProperties(&node);
    EXPECT_EQ(g->getPlotMax(), 5);
    EXPECT_EQ(g->getCaption(true), CString(u"Kept"));
    EXPECT_FALSE(g->getShowGrid());
    // Without "DurationLen" the count stays.
    EXPECT_EQ(g->getDuration(), CQCDuration(42, QCDurationSeconds));
}

TEST_F(GraphPersistenceTest, UnknownDurationUnitIsSkipped) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    CQCPropertyNode node(CString(u"Graph"));
    // This value matches no duration unit, so the graph keeps the seconds it started with. The
    // length is handled on its own and still applies, which gives 7 seconds.
    node.addPair(new CQCPropertyValuePair(CString(u"DurationType"), 99));
    node.addPair(new CQCPropertyValuePair(CString(u"DurationLen"), 7));
    g->readProperties(&node);
    EXPECT_EQ(g->getDuration(), CQCDuration(7, QCDurationSeconds));
}

TEST_F(GraphPersistenceTest, LongDurationsAreWrittenInSeconds) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    // 3,000,000,000 does not fit a signed 32-bit integer, whose largest value is 2,147,483,647.
    // Divided by 1000 it becomes 3,000,000 seconds, which fits and is the same span of time.
    g->setDuration(CQCDuration(3000000000LL, QCDurationMilliseconds));
    CQCPropertyNode tree(CString(u"Graph"));
    g->writeProperties(&tree);
    CQCRefPtr<TestTimeSeriesGraph> copy = makeGraph();
    copy->readProperties(&tree);
    EXPECT_EQ(copy->getDuration(), CQCDuration(3000000, QCDurationSeconds));
}

TEST_F(GraphPersistenceTest, MissingPartsAreNeitherWrittenNorRead) {
    CQCRefPtr<TestTimeSeriesGraph> g = makeGraph();
    // Setting a part to null removes it from the graph. Writing must then leave out its child node
    // rather than add an empty one.
    g->setStatBox(nullptr);
    g->setFootnotes(nullptr);
    CQCPropertyNode tree(CString(u"Graph"));
    g->writeProperties(&tree);
    EXPECT_EQ(tree.findChild(u"StatBox"), nullptr);
    EXPECT_EQ(tree.findChild(u"Footnotes"), nullptr);

    CQCRefPtr<TestTimeSeriesGraph> full = makeGraph();
    // Gives the box some content, so the tree really holds something that the graph without a box
    // has to pass over.
    full->getStatBox()->add(new CQCStatBoxEntry());
    CQCPropertyNode withBox(CString(u"Graph"));
    full->writeProperties(&withBox);
    g->readProperties(&withBox); // the StatBox child is ignored
    // Reading fills the parts a graph already has and does not create a missing one.
    EXPECT_EQ(g->getStatBox(), nullptr);
}

} // namespace
