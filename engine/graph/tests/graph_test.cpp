// The graph base: parts, header texts and marker, border and clipping, captions in several
// languages, annotation placement, handler ownership, colours and fonts handed to the parts.
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/text_annotation.h"
#include "graph_fixture.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/paint_dc.h"

#include <algorithm>
#include <string>

using namespace graph_test;

namespace {

// The graph base with nothing of its own to lay out or scale.
class PlainGraph : public CQCGraph {
public:
    void calcDataExtents() override {}
    // Counts the calls, so a test can tell that init works out the scale exactly once.
    void calcScaleFactors() override { ++scaleCalls; }
    // Passes the area on to the frame only. The bounds and the plot rectangle are not touched
    // here, so a test can choose them apart from the frame.
    void doGraphLayout(CDC* /*dc*/, const RECT& area) override { setFrameRect(area); }
    int scaleCalls = 0;
};

// Reports its own destruction through a bool that the test holds. The bool must outlive the
// handler, because the destructor writes through the pointer.
class DeletionFlagHandler : public CQCWindowsHandler {
public:
    explicit DeletionFlagHandler(bool* deleted) : CQCWindowsHandler(nullptr), deleted(deleted) {}
    ~DeletionFlagHandler() override { *deleted = true; }
    bool* deleted;
};

// Draws a graph with an 800 by 600 frame on a white canvas and judges it by the pixels left there.
// The chart area starts at row 40, so the rows above it are free for the caption, units, name and
// marker.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph = new PlainGraph();
        // init makes the parts, so it has to come before the setters below that reach into them,
        // such as setTextFont.
        graph->init();
        graph->setFrameRect(CRect(0, 0, 800, 600));
        graph->getBounds() = CRect(0, 40, 800, 600);
        // White is what paintedBox takes as unpainted. Another background would make the whole
        // canvas count as painted.
        graph->setBackColor(RGB(255, 255, 255));
        graph->setShowLegend(false);
        makeFont(font, -20);
        graph->setCaptionFont(font);
        graph->setTextFont(font);
    }
    // Saves the canvas under the test's name. It must not use graph, which the handler ownership
    // test leaves null.
    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        vodid::gdi::savePng(vodid::gdi::imageOf(canvas.dc), VODID_ARTIFACTS_DIR "/engine_graph",
                            std::string("GraphTest_") + info->name());
    }

    // Bounding box of the pixels that are not white (empty when there are none).
    CRect paintedBox(const CRect& area) {
        // Starts inside out, for example (800, 600, 0, 0) for the full canvas, so the first
        // painted pixel sets all four sides. Right and bottom are exclusive: a single pixel at (5,
        // 7) gives (5, 7, 6, 8). With no painted pixel the box stays inside out, which IsRectEmpty
        // reports as empty.
        CRect box(area.right, area.bottom, area.left, area.top);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (canvas.dc.GetPixel(x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.IsRectEmpty() ? CRect() : box;
    }
    // Measures in the font that SetUp gave the caption and the text, then selects the previous
    // font again so that the measuring does not change what is drawn later.
    CSize extentOf(const CString& text) {
        CFont* old = canvas.dc.SelectObject(&font);
        const CSize size = canvas.dc.GetTextExtent(text);
        canvas.dc.SelectObject(old);
        return size;
    }
    // Draws, then lifts the clipping the drawing leaves so that every pixel can be read.
    void drawGraph() {
        graph->draw(&canvas.dc);
        canvas.dc.SelectClipRgn(nullptr);
    }
    // Switches the border and the marker off, while SetUp has already hidden the legend, so that
    // paintedBox finds nothing but the chosen texts. With all three flags false the header stays
    // empty.
    void onlyHeaderText(bool caption, bool units, bool name) {
        graph->setDrawBorder(false);
        graph->setShowFocusMarker(false);
        graph->setShowCaption(caption);
        graph->setShowUnits(units);
        graph->setShowGraphName(name);
    }

    // Members are destroyed in reverse order, so the scope, declared first, is still there while
    // the graph and its parts go.
    SeriesFixtureScope scope;
    Canvas canvas;
    CQCRefPtr<PlainGraph> graph;
    CFont font;
};

// The parts come from the registered class factory during init. The legend's dynamic type shows
// that the factory chose the time-series kind.
TEST_F(GraphTest, InitMakesThePartsThroughTheFactory) {
    EXPECT_NE(graph->getStatBox(), nullptr);
    EXPECT_NE(graph->getFootnotes(), nullptr);
    EXPECT_NE(graph->getAnnotations(), nullptr);
    EXPECT_NE(dynamic_cast<CQCTimeSeriesLegend*>(graph->getLegend()), nullptr);
    ASSERT_NE(graph->getToolbar(), nullptr);
    EXPECT_EQ(graph->getToolbar()->GetSafeHwnd(), nullptr); // made without a window
    EXPECT_FALSE(graph->createToolbar());                   // no control window to put it in
    // The single call comes from init, since nothing in this test or in SetUp asks for the scale.
    EXPECT_EQ(graph->scaleCalls, 1);

    // With no factory registered init leaves the parts null, so code that uses a part has to allow
    // for a graph without it.
    QCSetGraphClassFactory(nullptr);
    CQCRefPtr<PlainGraph> bare = new PlainGraph();
    bare->init();
    EXPECT_EQ(bare->getStatBox(), nullptr);
    EXPECT_EQ(bare->getLegend(), nullptr);
    bare->draw(&canvas.dc); // absent parts are skipped
}

// The text cell is centred on x = 400 and lies one text height down. With a measured size of 110
// by 24 it covers columns 345 to 454 and rows 24 to 47, and the ink has to fall inside it.
TEST_F(GraphTest, CaptionIsCentredOneTextHeightBelowTheTop) {
    onlyHeaderText(true, false, false);
    graph->setCaption(CString(u"Boiler house"));
    graph->setCaptionColor(RGB(0, 0, 0));
    drawGraph();
    const CSize size = extentOf(CString(u"Boiler house"));
    const CRect box = paintedBox(CRect(0, 0, 800, 600));
    ASSERT_FALSE(box.IsRectEmpty());
    // The ink rarely fills its cell evenly, so its middle may be a few pixels off the middle of
    // the cell.
    EXPECT_NEAR((box.left + box.right) / 2, 400, 4);
    EXPECT_GE(box.left, 400 - size.cx / 2 - 1);
    EXPECT_LE(box.right, 400 - size.cx / 2 + size.cx + 1);
    EXPECT_GE(box.top, size.cy);
    EXPECT_LE(box.bottom, 2 * size.cy);
}

TEST_F(GraphTest, UnitsStartTwoUnitsInAndTheNameEndsTwelveFromTheRight) {
    onlyHeaderText(false, true, false);
    graph->setUnits(CString(u"bar"));
    drawGraph();
    CRect box = paintedBox(CRect(0, 0, 800, 600));
    ASSERT_FALSE(box.IsRectEmpty());
    EXPECT_GE(box.left, 2);
    EXPECT_LE(box.left, 5);
    // The graph puts "Units = " before the text that was set, so the expected width is that of the
    // whole string, measured from the start at 2.
    EXPECT_NEAR(box.right, 2 + extentOf(CString(u"Units = bar")).cx, 3);

    CRect all(0, 0, 800, 600);
    // Wipes the units text, so that the next box covers the name alone.
    canvas.dc.FillSolidRect(&all, RGB(255, 255, 255));
    onlyHeaderText(false, false, true);
    graph->setGraphName(CString(u"North"));
    drawGraph();
    box = paintedBox(CRect(0, 0, 800, 600));
    ASSERT_FALSE(box.IsRectEmpty());
    // The box's right side is exclusive, so the ink may reach up to 788. The 3 pixels of slack
    // allow for the blank space after the last letter.
    EXPECT_LE(box.right, 800 - 12);
    EXPECT_GE(box.right, 800 - 12 - 3);
}

// No units were set, so not even the "Units = " prefix may appear.
TEST_F(GraphTest, EmptyUnitsDrawNothing) {
    onlyHeaderText(false, true, false);
    drawGraph();
    EXPECT_TRUE(paintedBox(CRect(0, 0, 800, 600)).IsRectEmpty());
}

TEST_F(GraphTest, FocusMarkerIsRedWithoutFocusAndGreenWithIt) {
    onlyHeaderText(false, false, false);
    graph->setShowFocusMarker(true);
    drawGraph();
    EXPECT_EQ(canvas.dc.GetPixel(795, 5), RGB(255, 0, 0));
    // The marker is a square of 6 by 6 pixels, 2 away from the top and right edges of the 800 wide
    // frame. The pixel read at (795, 5) lies in its middle.
    EXPECT_EQ(paintedBox(CRect(0, 0, 800, 600)), CRect(792, 2, 798, 8));
    graph->setFocused(true);
    drawGraph();
    EXPECT_EQ(canvas.dc.GetPixel(795, 5), RGB(0, 255, 0));
}

// The two outlines share the columns at the left and right edges, so the side pixels are read at
// row 20, above the chart area, where only the frame can have painted them.
TEST_F(GraphTest, BorderOutlinesTheFrameAndTheChartArea) {
    onlyHeaderText(false, false, false);
    graph->setDrawBorder(true);
    graph->setBorderColor(RGB(0, 0, 255));
    drawGraph();
    const COLORREF blue = RGB(0, 0, 255);
    EXPECT_EQ(canvas.dc.GetPixel(0, 20), blue);   // frame, left edge
    EXPECT_EQ(canvas.dc.GetPixel(400, 0), blue);  // frame, top edge
    // The frame's right side, 800, is exclusive, so its last column is 799.
    EXPECT_EQ(canvas.dc.GetPixel(799, 20), blue); // frame, right edge
    EXPECT_EQ(canvas.dc.GetPixel(400, 40), blue); // chart area, top edge
    // White just above the chart's top edge shows that this outline starts at row 40 exactly. The
    // next check shows that the inside is not filled with the border colour.
    EXPECT_EQ(canvas.dc.GetPixel(400, 39), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(400, 300), RGB(255, 255, 255));
}

// Calls draw directly, because drawGraph would lift the very clipping that is to be read.
TEST_F(GraphTest, ClippingLeavesTheChartAreaGrownByThree) {
    onlyHeaderText(false, false, false);
    graph->draw(&canvas.dc);
    CRect clip;
    canvas.dc.GetClipBox(&clip);
    // The chart area (0, 40, 800, 600) grown by 3 on every side. The box is not cut to the canvas,
    // hence the -3 and the 803.
    EXPECT_EQ(clip, CRect(-3, 37, 803, 603));
    canvas.dc.SelectClipRgn(nullptr);

    graph->getBounds() = CRect(100, 100, 200, 200);
    graph->draw(&canvas.dc);
    canvas.dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(97, 97, 203, 203));
    // Lifts the last region, so that the draw without clipping starts from an unclipped context
    // and the box read afterwards is the full canvas.
    canvas.dc.SelectClipRgn(nullptr);

    graph->setClipping(false);
    graph->draw(&canvas.dc);
    canvas.dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 800, 600));
}

// With locale 0 the caption is kept as plain text and both forms of getCaption agree. With a
// locale set, the text goes into the graph's language table and the caption itself becomes an id:
// true returns that id, false the text for the current locale.
TEST_F(GraphTest, CaptionInSeveralLanguages) {
    graph->setCaption(CString(u"Plain"));
    EXPECT_EQ(graph->getCaption(true), CString(u"Plain"));
    EXPECT_EQ(graph->getCaption(false), CString(u"Plain"));

    CQCMLStrings::setCurrentLocale(1031);
    graph->setCaption(CString(u"Kessel"));
    EXPECT_EQ(graph->getCaption(true), CString(u"{GraphCaption}"));
    EXPECT_EQ(graph->getCaption(false), CString(u"Kessel"));
    // The locale is static state, so it is put back for the tests that expect plain captions.
    CQCMLStrings::setCurrentLocale(0);
}

// The rectangle's top left corner becomes a percentage of the plot. For the text that is (300 -
// 100) / 400 and (150 - 50) / 200, both 50 percent. The shape also takes its size, 40 by 20, from
// the rectangle.
TEST_F(GraphTest, PlaceAnnotationInPercentOfThePlot) {
    graph->setPlotRect(CRect(100, 50, 500, 250));
    CQCRefPtr<CQCAnnotation> shape = new CQCRectangleAnnotation();
    graph->placeAnnotation(shape, CRect(100, 50, 140, 70));
    EXPECT_EQ(shape->getXPercent(), 0.0);
    EXPECT_EQ(shape->getYPercent(), 0.0);
    EXPECT_EQ(shape->getSize(), CSize(40, 20));
    CQCRefPtr<CQCAnnotation> text =
        new CQCTextAnnotation(CString(u"T"), CString(u"Note"), RGB(0, 0, 0), CSize(7, 7));
    graph->placeAnnotation(text, CRect(300, 150, 400, 160));
    EXPECT_EQ(text->getXPercent(), 50.0);
    EXPECT_EQ(text->getYPercent(), 50.0);
    EXPECT_EQ(text->getSize(), CSize(7, 7)); // a text keeps its size

    // A plot without width or height gives no percentage along that direction.
    graph->setPlotRect(CRect(100, 50, 100, 50));
    graph->placeAnnotation(text, CRect(0, 0, 10, 10));
    // The value is still the 50 from the placement before, so a zero width skips the calculation
    // and does not store 0.
    EXPECT_EQ(text->getXPercent(), 50.0);
}

// The graph owns its handler: replacing it or destroying the graph deletes it. Setting the same
// pointer again must not, or the graph would be left holding a deleted object.
TEST_F(GraphTest, HandlerIsOwnedAndTheSameOneIsKept) {
    bool firstDeleted = false, secondDeleted = false;
    auto* first = new DeletionFlagHandler(&firstDeleted);
    graph->setWindowsHandler(first);
    graph->setWindowsHandler(first);
    EXPECT_FALSE(firstDeleted);
    // Setting a handler also gives it its link back to the graph.
    EXPECT_EQ(first->getGraph(), graph.get());
    graph->setWindowsHandler(new DeletionFlagHandler(&secondDeleted));
    EXPECT_TRUE(firstDeleted);
    // Drops the fixture's reference, the last one, so the graph goes and takes its handler with
    // it.
    graph = nullptr;
    EXPECT_TRUE(secondDeleted);
}

// The setters pass the value on at once to the parts that init made, with no drawing in between.
TEST_F(GraphTest, TextColourAndFontReachTheParts) {
    graph->setTextColor(RGB(9, 8, 7));
    EXPECT_EQ(graph->getLegend()->getTextColor(), RGB(9, 8, 7));
    EXPECT_EQ(graph->getFootnotes()->getColor(), RGB(9, 8, 7));
    CFont other;
    // The height differs from the -20 of SetUp, so finding -31 in a part proves that the second
    // call reached it.
    makeFont(other, -31);
    graph->setTextFont(other);
    LOGFONT lf{};
    for (CFont* f :
         {static_cast<CFont*>(&graph->getTextFont()), static_cast<CFont*>(&graph->getFootnotes()->getFont()),
          static_cast<CFont*>(&graph->getStatBox()->getFont()),
          static_cast<CFont*>(&graph->getLegend()->getFont())}) {
        ASSERT_TRUE(f->GetLogFont(&lf));
        EXPECT_EQ(lf.lfHeight, -31);
    }
}

// The extension is static, shared by all graphs and tests. It is emptied again at the end because
// the first check relies on an empty start.
TEST_F(GraphTest, ChartFileExtensionIsModuleWide) {
    EXPECT_EQ(CQCGraph::getChartFileExtension(), CString());
    CQCGraph::setChartFileExtension(CString(u"qct"));
    EXPECT_EQ(CQCGraph::getChartFileExtension(), CString(u"qct"));
    CQCGraph::setChartFileExtension(CString());
}

// Follows the links that init sets up between a time-series graph, its axes, its series set and
// its legend, then checks that one setter call reaches them.
TEST(TimeSeriesGraphPartsTest, FontAndAxisColoursReachTheAxes) {
    vodid::gdi::ensureGuiApp();
    SeriesFixtureScope scope;
    CQCRefPtr<TestTimeSeriesGraph> g = new TestTimeSeriesGraph();
    EXPECT_EQ(g->getXAxisColor(), 0u); // no axes yet: 0, and the setter does nothing
    g->setXAxisColor(RGB(1, 1, 1));
    g->init();
    // Asking for the raw label gives the id, not a translated text.
    EXPECT_EQ(g->getXAxis()->getLabel(true), CString(u"{GraphXAxis}"));
    EXPECT_EQ(g->getYAxis()->getLabel(true), CString(u"{GraphYAxis}"));
    // Compares pointers: the axis uses the graph's own language table and not a copy, so its
    // labels depend on the graph being alive.
    EXPECT_EQ(g->getXAxis()->getMLStrings(), g->getMLStrings());
    EXPECT_EQ(g->getSeriesSet()->getGraph(), static_cast<CQCTimeSeriesGraphServices*>(g.get()));
    EXPECT_EQ(static_cast<CQCTimeSeriesLegend*>(g->getLegend())->getSeriesSet(), g->getSeriesSet());
    g->setXAxisColor(RGB(1, 2, 3));
    g->setYAxisColor(RGB(4, 5, 6));
    EXPECT_EQ(g->getXAxisColor(), RGB(1, 2, 3));
    EXPECT_EQ(g->getYAxisColor(), RGB(4, 5, 6));
    CFont font;
    makeFont(font, -23);
    g->setTextFont(font);
    LOGFONT lf{};
    ASSERT_TRUE(g->getXAxis()->getFont().GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, -23);
    ASSERT_TRUE(g->getSeriesSet()->getFont().GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, -23);
}

// A set and a pen that are held elsewhere when the graph goes never reach it or its table again.
TEST(TimeSeriesGraphPartsTest, ASetAndAPenKeptAfterTheGraphWentNeverReachIt) {
    vodid::gdi::ensureGuiApp();
    SeriesFixtureScope scope;
    CQCMLStrings::setCurrentLocale(1036);
    CQCRefPtr<CQCSeriesSet> set;
    CQCRefPtr<CQCSeries> pen;
    {
        // The graph lives only in this block, while set and pen hold references that outlast it.
        CQCRefPtr<TestTimeSeriesGraph> g = new TestTimeSeriesGraph();
        g->init();
        pen = SeriesFixtureScope::makeSeries();
        g->getSeriesSet()->add(pen);
        pen->setName(CString(u"Débit"), false);
        pen->updateAxisLabelIds();
        // Makes sure that the link exists first, otherwise the null checks after the block would
        // prove nothing.
        ASSERT_EQ(pen->getXAxis()->getMLStrings(), g->getMLStrings());
        set = g->getSeriesSet();
    }
    // The graph clears these links as it goes. Left in place, they would point at a destroyed
    // object.
    EXPECT_EQ(set->getGraph(), nullptr);
    EXPECT_EQ(pen->getGraph(), nullptr);
    // The name is still readable although the table went with the graph.
    EXPECT_EQ(pen->getName(false), CString(u"Débit"));
    EXPECT_EQ(pen->getXAxis()->getMLStrings(), nullptr);
    EXPECT_EQ(pen->getYAxis()->getMLStrings(), nullptr);
    EXPECT_FALSE(pen->getXAxis()->getLabel(false).IsEmpty()); // its id, read without the table
    set->removeAll();
}

} // namespace

namespace {

// On a printer the screen-sized layout is stretched over the page: window extent the screen's (or
// the control's) resolution, viewport extent the printer's.
TEST(GraphPrintMappingTest, PrinterContextGetsTheAnisotropicMapping) {
    vodid::gdi::ensureGuiApp();
    SeriesFixtureScope scope;
    // Declared before the graph, so the window outlives the handler that points to it.
    CommandWindow window;
    ASSERT_TRUE(window.createTop());
    CQCRefPtr<TestTimeSeriesGraph> graph = new TestTimeSeriesGraph();
    graph->init();
    const std::string pdf = std::string(VODID_ARTIFACTS_DIR) + "/engine_graph/GraphPrintMapping.pdf";
    // Without a handler the layout is measured by the screen, with one by the control's window.
    // Both rounds expect the same kind of mapping.
    for (bool withControl : {false, true}) {
        // The graph takes ownership of the new handler, so nothing is deleted here.
        graph->setWindowsHandler(withControl ? new CQCWindowsHandler(&window) : nullptr);
        CDC printer;
        ASSERT_TRUE(printer.Attach(vodid::gdi::createPdfPrinterDC(pdf, 300)));
        printer.m_bPrinting = TRUE; // as the print code marks the context it prints on
        graph->prepareDC(&printer);
        int screenX = 0, screenY = 0;
        if (withControl) {
            CClientDC client(&window);
            screenX = client.GetDeviceCaps(HORZRES);
            screenY = client.GetDeviceCaps(VERTRES);
        } else {
            CDC screen;
            screen.Attach(vodid::gdi::createScreenInfoDC());
            screenX = screen.GetDeviceCaps(HORZRES);
            screenY = screen.GetDeviceCaps(VERTRES);
            screen.DeleteDC();
        }
        EXPECT_EQ(printer.GetMapMode(), MM_ANISOTROPIC);
        EXPECT_EQ(printer.GetWindowExt(), CSize(screenX, screenY));
        // The ratio of the two extents is the scale. A screen 1920 wide on a page 2400 wide draws
        // each unit 1.25 device pixels wide, and height is scaled on its own.
        EXPECT_EQ(printer.GetViewportExt(),
                  CSize(printer.GetDeviceCaps(HORZRES), printer.GetDeviceCaps(VERTRES)));
        EXPECT_EQ(printer.GetBkMode(), TRANSPARENT);
        // Closes the document before the next round opens the same path.
        printer.DeleteDC();
    }

    // A screen context keeps its mapping.
    Canvas canvas;
    graph->prepareDC(&canvas.dc);
    EXPECT_EQ(canvas.dc.GetMapMode(), MM_TEXT);
}

} // namespace
