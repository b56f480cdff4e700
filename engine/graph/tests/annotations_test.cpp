// Annotations: kinds by type code, placement in percent of the plot, hit test, drawing, persistence.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/annotations.h"
#include "engine/graph/ellipse_annotation.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/tests/chart_part_canvas.h"
#include "engine/graph/tests/recording_graph_factory.h"
#include "engine/graph/text_annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using chart_part_test::makeFont;

// The annotation comes back with a reference count of 0, so the caller must hand it to a set or a
// CQCRefPtr. The result of create is used unchecked, so the type has to be 0, 1 or 2.
CQCAnnotation* shape(int type, const char16_t* name, double x, double y, int w, int h,
                     COLORREF color = RGB(0, 0, 255)) {
    CQCAnnotation* a = CQCAnnotation::create(type);
    a->setName(CString(name));
    a->setXPercent(x);
    a->setYPercent(y);
    a->setSize(w, h);
    a->setColor(color);
    return a;
}

// Writes the object into a fresh tree, which the tests compare as text or read back.
std::unique_ptr<CQCPropertyNode> written(CQCPersistable& object) {
    auto node = std::make_unique<CQCPropertyNode>(CString(u"Annotations"));
    object.writeProperties(node.get());
    return node;
}

// Codes 0 to 2 make an annotation, and the neighbours 3 and -1 give null. Of the three kinds only
// code 0 reports that it holds text.
TEST(Annotation, CreateByTypeCode) {
    struct Case {
        int type;
        bool made;
        bool hasText;
    } cases[] = {{0, true, true}, {1, true, false}, {2, true, false}, {3, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        CQCRefPtr<CQCAnnotation> a = CQCAnnotation::create(c.type);
        ASSERT_EQ(a != nullptr, c.made) << c.type;
        // A null result was expected here, as the assertion above has already compared it with the
        // table.
        if (!a) continue;
        EXPECT_EQ(a->getRefCount(), 1) << "created with count 0";
        EXPECT_EQ(a->getType(), c.type);
        EXPECT_EQ(a->hasText(), c.hasText);
    }
    // The temporary CQCRefPtr lives until the end of the statement, so the object exists during
    // the cast and is released afterwards.
    EXPECT_NE(dynamic_cast<CQCTextAnnotation*>(CQCRefPtr<CQCAnnotation>(CQCAnnotation::create(0)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CQCEllipseAnnotation*>(CQCRefPtr<CQCAnnotation>(CQCAnnotation::create(2)).get()),
              nullptr);
}

TEST(Annotation, OnlyTextKindsHoldText) {
    CQCRefPtr<CQCAnnotation> text = CQCAnnotation::create(0), rect = CQCAnnotation::create(1);
    text->setText(CString(u"alarm"));
    // Setting text on a rectangle is accepted without an error and has no effect.
    rect->setText(CString(u"ignored"));
    EXPECT_EQ(text->getText(), CString(u"alarm"));
    EXPECT_TRUE(rect->getText().IsEmpty());
}

TEST(Annotation, CloneTakesNameSizeColourButNotPosition) {
    CQCTextAnnotation source(CString(u"Note"), CString(u"hello"), RGB(1, 2, 3), CSize(40, 12));
    // Position and bounds get values other than zero, so the zeros checked in the copy show that
    // they were not taken over.
    source.setXPercent(30);
    source.getBounds() = CRect(1, 2, 3, 4);
    CQCRefPtr<CQCAnnotation> copy = source.clone();
    EXPECT_EQ(copy->getType(), 0);
    EXPECT_EQ(copy->getName(), CString(u"Note"));
    EXPECT_EQ(copy->getText(), CString(u"hello"));
    EXPECT_EQ(copy->getColor(), RGB(1, 2, 3));
    EXPECT_EQ(copy->getSize(), CSize(40, 12));
    EXPECT_EQ(copy->getXPercent(), 0.0);
    EXPECT_EQ(copy->getBounds(), CRect(0, 0, 0, 0));
}

TEST(Annotations, CollectionByIndexAndNameIgnoringCase) {
    CQCAnnotations set;
    // Held by the test as well, so its count can still be read after the set lets go: 2 while both
    // hold it, 1 after the removal.
    CQCRefPtr<CQCAnnotation> first = shape(1, u"Box", 0, 0, 1, 1);
    set.add(first);
    set.add(shape(2, u"Ring", 0, 0, 1, 1));
    set.add(shape(1, u"box", 0, 0, 1, 1));
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(set.getAt(-1), nullptr);
    // With three entries, 3 is the first index past the end.
    EXPECT_EQ(set.getAt(3), nullptr);
    EXPECT_FALSE(set.removeAt(3));
    EXPECT_FALSE(set.removeAt(-1));
    // "Box" and "box" both match; the one added first is returned.
    EXPECT_EQ(set.find(CString(u"BOX")), first.get());
    EXPECT_TRUE(set.contains(CString(u"rInG")));
    EXPECT_FALSE(set.remove(CString(u"absent")));
    EXPECT_EQ(set.getCount(), 3);
    EXPECT_TRUE(set.remove(CString(u"BOX")));
    EXPECT_EQ(first->getRefCount(), 1) << "released on removal";
    // The later entries have moved down: Ring from 1 to 0, and box from 2 to 1.
    EXPECT_EQ(set.getAt(0)->getName(), CString(u"Ring"));
    EXPECT_EQ(set.getAt(1)->getName(), CString(u"box")) << "only the first match goes";
    // Takes Ring away and leaves one entry for removeAll to clear.
    EXPECT_TRUE(set.removeAt(0));
    set.removeAll();
    EXPECT_EQ(set.getCount(), 0);
}

TEST(Annotations, CopyHoldsClones) {
    CQCAnnotations set;
    set.add(shape(2, u"Ring", 10, 20, 5, 6, RGB(9, 8, 7)));
    CQCAnnotations copy(set);
    ASSERT_EQ(copy.getCount(), 1);
    // Different pointers show that the copy made its own annotation instead of sharing a
    // reference.
    EXPECT_NE(copy.getAt(0), set.getAt(0));
    EXPECT_EQ(copy.getAt(0)->getType(), 2);
    EXPECT_EQ(copy.getAt(0)->getSize(), CSize(5, 6));
    EXPECT_EQ(copy.getAt(0)->getColor(), RGB(9, 8, 7));
}

// The base fixture supplies the drawing context and the pixel queries used below: px, count and
// paintedBox.
class AnnotationDrawing : public ChartPartCanvas {};

TEST_F(AnnotationDrawing, PlacesByPercentOfThePlot) {
    const CRect plot(10, 20, 410, 220); // 400 x 200
    // A position is the plot's edge plus the percentage of its size, plus a half, cut to a whole
    // number. 12.7 % of 400 is 50.8, which gives 60.8 and so 61; 0.1 % of 200 gives 20.2 and so
    // 20. A value of exactly a half goes up: 12.625 % gives 60.5 and so 61.
    struct Case {
        double x, y;
        LONG left, top;
    } cases[] = {{0, 0, 10, 20},      {100, 100, 410, 220},   {12.5, 50, 60, 120},
                 {12.7, 0.1, 61, 20}, {12.625, 0.25, 61, 21}, {-5, 0, -9, 20}}; // -9.5 truncates toward zero
    for (const Case& c : cases) {
        CQCAnnotations set;
        set.add(shape(1, u"r", c.x, c.y, 30, 15));
        set.layout(&dc, plot, plot);
        // On the screen the size is used as given, whatever the size of the plot.
        EXPECT_EQ(set.getAt(0)->getBounds(), CRect(c.left, c.top, c.left + 30, c.top + 15))
            << c.x << "," << c.y;
    }
}

TEST_F(AnnotationDrawing, PrintingScalesShapesByThePlotOverTheReference) {
    CQCAnnotations set;
    set.add(shape(1, u"r", 0, 0, 30, 15));
    // Scaling applies only while the context is marked as printing.
    dc.m_bPrinting = TRUE;
    // Screen plot 200 x 100 printed as 1000 x 300: 30 x 15 becomes 150 x 45.
    set.layout(&dc, CRect(0, 0, 1000, 300), CRect(0, 0, 200, 100));
    EXPECT_EQ(set.getAt(0)->getBounds(), CRect(0, 0, 150, 45));
    // 7 / 200 * 333 = 11.655, truncated.
    set.layout(&dc, CRect(0, 0, 333, 100), CRect(0, 0, 200, 100));
    // The width is still 30 here: 30 / 200 * 333 = 49.95 is cut to 49, whereas a position would
    // round to 50.
    EXPECT_EQ(set.getAt(0)->getBounds().Width(), 49);
    // A narrower shape gives a second fraction to cut, with the same plot and reference.
    set.getAt(0)->setSize(7, 15);
    set.layout(&dc, CRect(0, 0, 333, 100), CRect(0, 0, 200, 100));
    EXPECT_EQ(set.getAt(0)->getBounds().Width(), 11);
    // A reference without area gives no scale: the shape keeps its size.
    set.layout(&dc, CRect(0, 0, 1000, 300), CRect(5, 5, 5, 5));
    EXPECT_EQ(set.getAt(0)->getBounds(), CRect(0, 0, 7, 15));
    dc.m_bPrinting = FALSE;
}

// A saved position or size can be anything: each edge is clamped to the coordinate range (NaN gives
// 0), on the screen and printed, and the shape still draws.
TEST_F(AnnotationDrawing, ExtremePositionsAndSizesAreClamped) {
    constexpr int kLim = vodid::kCoordinateLimit;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Left and top are clamped first, then right and bottom are worked out and clamped as well. In
    // the first row left is already at the limit, so adding 30 leaves right there too and the
    // shape has no width. A negative size puts right or bottom before left or top, and the edges
    // are not swapped.
    struct Case {
        double x, y;
        int w, h;
        bool printing;
        CRect bounds;
    } cases[] = {
        {inf, -inf, 30, 15, false, CRect(kLim, -kLim, kLim, -kLim + 15)},
        {nan, 1e300, 30, 15, false, CRect(0, kLim, 30, kLim)},
        {-1e300, 0, INT32_MAX, INT32_MIN, false, CRect(-kLim, 20, kLim, -kLim)},
        {0, 0, INT32_MAX, INT32_MAX, false, CRect(10, 20, kLim, kLim)},
        {100, 100, INT32_MIN, INT32_MIN, false, CRect(410, 220, -kLim, -kLim)},
        {0, 0, INT32_MAX, INT32_MIN, true, CRect(10, 20, kLim, -kLim)},
        {inf, nan, INT32_MAX, 15, true, CRect(kLim, 0, kLim, 3000)},
    };
    for (const Case& c : cases) {
        CQCAnnotations set;
        set.add(shape(1, u"r", c.x, c.y, c.w, c.h));
        // The ellipse has the same extreme values but is only drawn; its bounds are not compared.
        set.add(shape(2, u"e", c.x, c.y, c.w, c.h));
        dc.m_bPrinting = c.printing;
        // The reference is 2 x 1 and the plot 400 x 200, so printing scales by 200 both ways. In
        // the last row the height 15 becomes 3000, counted from a top of 0.
        set.layout(&dc, CRect(10, 20, 410, 220), CRect(0, 0, 2, 1));
        dc.m_bPrinting = FALSE;
        EXPECT_EQ(set.getAt(0)->getBounds(), c.bounds) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        set.draw(&dc);
    }
}

TEST_F(AnnotationDrawing, TextTakesTheSizeOfItsMeasuredText) {
    CFont font;
    makeFont(font, -14);
    // The cast is valid because type 0 makes a CQCTextAnnotation. The size of 1 x 1 is a
    // placeholder that layout must replace.
    auto* text = static_cast<CQCTextAnnotation*>(shape(0, u"t", 10, 10, 1, 1, RGB(255, 0, 0)));
    text->setText(CString(u"Alarm"));
    text->setFont(font);
    CQCAnnotations set;
    // The set now holds the reference, so the plain pointer may be used for as long as the set
    // keeps the annotation.
    set.add(text);
    CFont* before = dc.GetCurrentFont();
    set.layout(&dc, CRect(0, 0, 200, 100), CRect(0, 0, 200, 100));
    EXPECT_EQ(dc.GetCurrentFont(), before) << "font restored";
    // The expected size is measured with the same font on the same context, so the test does not
    // depend on the metrics of one machine.
    CFont* old = dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent(CString(u"Alarm"));
    dc.SelectObject(old);
    EXPECT_EQ(text->getSize(), extent);
    // 10 % of 200 is 20 across, and 10 % of 100 is 10 down.
    EXPECT_EQ(text->getBounds(), CRect(20, 10, 20 + extent.cx, 10 + extent.cy));

    set.draw(&dc);
    const CRect ink = paintedBox();
    ASSERT_FALSE(ink.IsRectEmpty());
    // Intersecting the box with itself succeeds only if it has an area. The other conditions keep
    // the ink within the text's bounds.
    EXPECT_TRUE(CRect().IntersectRect(&ink, &ink) && ink.left >= 20 && ink.top >= 10 &&
                ink.right <= 20 + extent.cx && ink.bottom <= 10 + extent.cy);
    // A low threshold instead of an exact number leaves room for differences in how glyphs are
    // rendered.
    EXPECT_GT(count(RGB(255, 0, 0), 20, 10, 20 + extent.cx, 10 + extent.cy), 10)
        << "in the annotation's colour";
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0)) << "text colour restored";
}

// No font is set on the annotation, so the expected size comes from the font already selected in
// the context.
TEST_F(AnnotationDrawing, TextWithTheDefaultFontUsesTheContextsFont) {
    CQCAnnotations set;
    CQCAnnotation* text = shape(0, u"t", 0, 0, 0, 0, RGB(0, 0, 0));
    text->setText(CString(u"Default"));
    set.add(text);
    set.layout(&dc, CRect(10, 10, 200, 100), CRect(10, 10, 200, 100));
    EXPECT_EQ(text->getSize(), dc.GetTextExtent(CString(u"Default")));
    EXPECT_GT(text->getSize().cx, 0);
    set.draw(&dc);
    EXPECT_FALSE(paintedBox().IsRectEmpty());

    // Its tree (a font of zero values) reads back to the same tree.
    CQCPropertyNode tree(CString(u"Annotations"));
    // Written, read and written again: equal text shows that the unset font survives the round
    // trip.
    set.writeProperties(&tree);
    CQCAnnotations back;
    back.readProperties(&tree);
    CQCPropertyNode again(CString(u"Annotations"));
    back.writeProperties(&again);
    EXPECT_EQ(again.toText(), tree.toText());
}

TEST_F(AnnotationDrawing, ShapesAreHollowOutlinesWithExclusiveEdges) {
    CQCAnnotations set;
    set.add(shape(1, u"r", 0, 0, 40, 30, RGB(0, 0, 255)));
    set.add(shape(2, u"e", 50, 0, 40, 30, RGB(0, 128, 0)));
    // The plot starts at (20,20) and is 200 wide, so the ellipse at 50 % starts at 20 + 100 = 120.
    set.layout(&dc, CRect(20, 20, 220, 120), CRect(20, 20, 220, 120));
    // With a black brush selected, a shape that filled itself with the context's brush would fail
    // the hollow checks below.
    dc.SelectStockObject(BLACK_BRUSH);
    set.draw(&dc);
    // Rectangle (20,20)-(60,50): outline inside, right and bottom edges exclusive.
    EXPECT_EQ(px(20, 20), RGB(0, 0, 255));
    // The last pixel inside: 20 + 40 - 1 = 59 across and 20 + 30 - 1 = 49 down. The next checks
    // find x = 60 and y = 50 still white.
    EXPECT_EQ(px(59, 49), RGB(0, 0, 255));
    EXPECT_EQ(px(60, 35), RGB(255, 255, 255));
    EXPECT_EQ(px(40, 50), RGB(255, 255, 255));
    EXPECT_EQ(px(40, 35), RGB(255, 255, 255)) << "hollow";
    // Ellipse (120,20)-(160,50): touches its bounds' edges midway, not its corners.
    EXPECT_EQ(count(RGB(0, 128, 0), 120, 20, 160, 50) > 50, true);
    EXPECT_EQ(px(120, 20), RGB(255, 255, 255));
    EXPECT_EQ(px(140, 35), RGB(255, 255, 255)) << "hollow";
    // The painted area equals the bounds exactly, so the curve reaches all four edges although the
    // corner stays white.
    EXPECT_EQ(paintedBox(CRect(110, 10, 170, 60)), CRect(120, 20, 160, 50));
    EXPECT_EQ(dc.GetCurrentBrush()->GetSafeHandle(), GetStockObject(BLACK_BRUSH)) << "brush restored";
}

TEST_F(AnnotationDrawing, HitTestPrefersTheSmallestArea) {
    CQCAnnotations set;
    // An empty set answers -1, the same as a miss.
    EXPECT_EQ(set.hitTest(CPoint(5, 5)), -1);
    set.add(shape(1, u"small", 10, 10, 20, 20)); // (20,20)-(40,40), drawn first
    set.add(shape(1, u"big", 0, 0, 100, 100));   // (0,0)-(100,100), covers it
    // Same place and area as "big", to show how a tie is settled.
    set.add(shape(1, u"twin", 0, 0, 100, 100));
    set.layout(&dc, CRect(0, 0, 200, 200), CRect(0, 0, 200, 200));
    set.draw(&dc);
    // At (25,25) all three shapes contain the point and the smallest wins. (40,40) is already
    // outside "small", as right and bottom edges are exclusive. There "big" and "twin" tie, and
    // the lower index 1 is returned.
    struct Case {
        CPoint at;
        int index;
    } cases[] = {{{25, 25}, 0}, {{39, 39}, 0},   {{40, 40}, 1},  {{5, 5}, 1},
                 {{99, 99}, 1}, {{100, 50}, -1}, {{50, 100}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(set.hitTest(c.at), c.index) << c.at.x << "," << c.at.y;
}

TEST(AnnotationPersistence, TreeReadsBackToEqualAnnotations) {
    CQCAnnotations set;
    // Fractions such as 33.3333 are there to show that the saved text keeps the full precision.
    auto* text = static_cast<CQCTextAnnotation*>(shape(0, u"Label", 12.7, 33.3333, 55, 14, RGB(200, 10, 20)));
    text->setText(CString(u"a = b"));
    CFont font;
    makeFont(font, -17, u"Courier New");
    text->setFont(font);
    set.add(text);
    set.add(shape(1, u"Box", 0.1, 99.9, 30, 40, RGB(1, 2, 3)));
    // A negative width is stored and read back as it is; only layout turns sizes into edges.
    set.add(shape(2, u"Ring", 50, 50, -3, 7, 0x00FFFFFF));
    auto tree = written(set);
    EXPECT_EQ(tree->getValue(u"Count"), CString(u"3"));
    // Only the text annotation writes a font child; for the rectangle there is none, and its text
    // value reads as empty.
    ASSERT_NE(tree->findChild(u"Annotation1")->findChild(u"Font"), nullptr);
    EXPECT_EQ(tree->findChild(u"Annotation2")->findChild(u"Font"), nullptr);
    EXPECT_TRUE(tree->findChild(u"Annotation2")->getValue(u"Text").IsEmpty());

    CQCAnnotations back;
    // Must be gone afterwards, since reading replaces the contents instead of adding to them.
    back.add(shape(1, u"stale", 0, 0, 1, 1));
    back.readProperties(tree.get());
    // Stops the test on a wrong count, because the loop below uses what getAt returns without a
    // null check.
    ASSERT_EQ(back.getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CQCAnnotation* a = set.getAt(i);
        CQCAnnotation* b = back.getAt(i);
        EXPECT_EQ(b->getType(), a->getType());
        EXPECT_EQ(b->getName(), a->getName());
        EXPECT_EQ(b->getText(), a->getText());
        EXPECT_EQ(b->getColor(), a->getColor());
        EXPECT_EQ(b->getSize(), a->getSize());
        // Compared exactly, with no tolerance.
        EXPECT_EQ(b->getXPercent(), a->getXPercent()) << i;
        EXPECT_EQ(b->getYPercent(), a->getYPercent()) << i;
    }
    LOGFONT lf{};
    static_cast<CQCTextAnnotation*>(back.getAt(0))->getFont().GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -17);
    EXPECT_EQ(CString(lf.lfFaceName), CString(u"Courier New"));
    // Comparing the whole tree also covers keys that are not checked one by one above.
    EXPECT_EQ(written(back)->toText(), tree->toText());
}

// Builds an annotation child from key/value texts (null value: key absent).
CQCPropertyNode* child(CQCPropertyNode* parent, const char16_t* name,
                       std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
    auto* node = new CQCPropertyNode(CString(name));
    for (const auto& [key, value] : keys)
        node->addPair(new CQCPropertyValuePair(CString(key), CString(value)));
    // Attached to the parent, so the tree reaches the new child by name when the set is read.
    parent->addChild(node);
    return node;
}

TEST(AnnotationPersistence, ReadingStopsQuietlyAtTheFirstUnusableChild) {
    // The first child is always usable and the third is too, so a count of 1 shows that reading
    // stops at the bad second child; skipping it would give 2.
    struct Case {
        const char* what;
        const char16_t* secondType; // null: the second child is missing
        int expected;
    } cases[] = {{"second child missing", nullptr, 1},
                 {"second child without Type", u"", 1},
                 {"unknown type", u"7", 1},
                 {"negative type", u"-1", 1},
                 {"all usable", u"2", 3}};
    for (const Case& c : cases) {
        CQCPropertyNode node(CString(u"Annotations"));
        // The count promises three children in each case, even when the second is not there.
        node.addPair(new CQCPropertyValuePair(CString(u"Count"), 3));
        child(&node, u"Annotation1", {{u"Type", u"1"}, {u"Name", u"one"}});
        // The lower-case name is deliberate: the last case reaches 3 only if children are found
        // ignoring case.
        if (c.secondType) child(&node, u"annotation2", {{u"Type", c.secondType}});
        child(&node, u"Annotation3", {{u"Type", u"0"}});
        CQCAnnotations set;
        set.readProperties(&node);
        ASSERT_EQ(set.getCount(), c.expected) << c.what;
        EXPECT_EQ(set.getAt(0)->getName(), CString(u"one"));
    }
    CQCPropertyNode noCount(CString(u"Annotations"));
    child(&noCount, u"Annotation1", {{u"Type", u"1"}});
    CQCAnnotations set;
    // Present before the read, so a count of 0 afterwards shows that the set was emptied although
    // no count was found.
    set.add(shape(1, u"x", 0, 0, 1, 1));
    set.readProperties(&noCount);
    EXPECT_EQ(set.getCount(), 0) << "emptied, nothing read without Count";
}

TEST(AnnotationPersistence, ReadingMakesEachAnnotationThroughTheInstalledFactory) {
    CQCAnnotations set;
    set.add(shape(0, u"Label", 1, 2, 3, 4));
    set.add(shape(2, u"Ring", 5, 6, 7, 8));
    auto tree = written(set);
    // Installed only after the tree has been written, so the factory records just the annotations
    // made by reading.
    RecordingGraphFactory::Installed factory;
    CQCAnnotations back;
    back.readProperties(tree.get());
    ASSERT_EQ(back.getCount(), 2);
    ASSERT_EQ(factory->annotations.size(), 2u);
    // The same pointers in the same order: the set keeps the objects the factory made, not copies
    // of them.
    EXPECT_EQ(factory->annotations[0], back.getAt(0));
    EXPECT_EQ(factory->annotations[1], back.getAt(1));
    EXPECT_EQ(back.getAt(1)->getType(), CQCAnnotation::Ellipse);
    EXPECT_EQ(back.getAt(1)->getName(), CString(u"Ring"));
}

TEST(AnnotationPersistence, MissingKeysKeepValuesButMissingTextEmptiesIt) {
    CQCPropertyNode node(CString(u"Annotation1"));
    // Width stands alone on purpose, since a size is taken only when both keys are there. The
    // empty XPercent counts as missing.
    node.addPair(new CQCPropertyValuePair(CString(u"Width"), 90));
    node.addPair(new CQCPropertyValuePair(CString(u"XPercent"), CString(u"")));
    node.addPair(new CQCPropertyValuePair(CString(u"Color"), CString(u"garbage")));

    // Starts with distinct values, so a value that was kept can be told from one reset to 0.
    CQCRefPtr<CQCAnnotation> rect = shape(1, u"keep", 10, 20, 30, 40, RGB(5, 5, 5));
    rect->readProperties(&node);
    EXPECT_EQ(rect->getSize(), CSize(30, 40)) << "Width without Height sets no size";
    EXPECT_EQ(rect->getXPercent(), 10.0);
    EXPECT_EQ(rect->getName(), CString(u"keep"));
    EXPECT_EQ(rect->getColor(), 0u) << "an unreadable colour number reads as 0";

    CQCRefPtr<CQCAnnotation> text = shape(0, u"t", 0, 0, 1, 1);
    text->setText(CString(u"before"));
    // The same node has no "Text" key. Unlike the name, which is kept, the text is replaced with
    // an empty one.
    text->readProperties(&node);
    EXPECT_TRUE(text->getText().IsEmpty());
}

} // namespace
