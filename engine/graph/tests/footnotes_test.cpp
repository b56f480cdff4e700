// Footnotes: the band's extent, two columns of rows, drawing in one font and colour, persistence.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/tests/chart_part_canvas.h"
#include "engine/graph/tests/recording_graph_factory.h"

#include <gtest/gtest.h>

namespace {

using chart_part_test::makeFont;

// The caller receives a bare new object and must hand it to a collection or a reference pointer,
// as nothing here releases it.
CQCFootnote* note(const char16_t* name, const char16_t* text, LONG position) {
    return new CQCFootnote(CString(name), CString(text), position);
}

TEST(Footnotes, CollectionByIndexAndNameIgnoringCase) {
    CQCFootnotes notes;
    CQCRefPtr<CQCFootnote> first = note(u"Source", u"Data: plant 4", 0);
    notes.add(first);
    notes.add(note(u"Printed", u"today", 1));
    // One reference belongs to the local pointer and one to the collection. Removing the footnote
    // gives back only the collection's, so the count drops to 1 below and the object stays usable.
    EXPECT_EQ(first->getRefCount(), 2);
    // An index out of range is not an error: getAt returns null and removeAt returns false.
    EXPECT_EQ(notes.getAt(-1), nullptr);
    EXPECT_EQ(notes.getAt(2), nullptr);
    EXPECT_FALSE(notes.removeAt(2));
    EXPECT_EQ(notes.find(CString(u"SOURCE")), first.get());
    EXPECT_TRUE(notes.contains(CString(u"printed")));
    EXPECT_FALSE(notes.remove(CString(u"absent")));
    EXPECT_TRUE(notes.remove(CString(u"sOuRcE")));
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(notes.getCount(), 1);
    EXPECT_TRUE(notes.removeAt(0));
    EXPECT_EQ(notes.getCount(), 0);
}

TEST(Footnote, AssignmentCopiesTextNameAndPosition) {
    CQCFootnote a(CString(u"n"), CString(u"t"), 3), b;
    b = a;
    EXPECT_EQ(b.getName(), CString(u"n"));
    EXPECT_EQ(b.getText(), CString(u"t"));
    EXPECT_EQ(b.getPosition(), 3);
    EXPECT_EQ(CQCFootnote().getPosition(), 0);
}

// Measures text with the same font the footnotes use, so the tests can compute expected rectangles
// from real metrics and not from fixed pixel numbers.
class FootnoteDrawing : public ChartPartCanvas {
protected:
    CFont font;
    TEXTMETRIC tm{};
    void SetUp() override {
        ChartPartCanvas::SetUp();
        makeFont(font, -12);
        // The previous font is put back after measuring, so that the DC is unchanged when a test
        // starts. widthOf does the same.
        CFont* old = dc.SelectObject(&font);
        dc.GetTextMetrics(&tm);
        dc.SelectObject(old);
    }
    LONG widthOf(const char16_t* text) {
        CFont* old = dc.SelectObject(&font);
        const LONG w = dc.GetTextExtent(CString(text)).cx;
        dc.SelectObject(old);
        return w;
    }
};

// An empty collection takes no height at all, not even the 5 pixels that are added to the rows
// otherwise.
TEST_F(FootnoteDrawing, NoFootnotesReserveNoBand) {
    CQCFootnotes notes;
    notes.setFont(font);
    EXPECT_EQ(notes.getExtent(&dc), CSize(0, 0));
}

// The two columns count their rows separately. Six footnotes alternate between left and right, so
// they need three rows, not six.
TEST_F(FootnoteDrawing, LeftAndRightColumnsStartAtTheTopOfTheBand) {
    CQCFootnotes notes;
    notes.setFont(font);
    notes.setColor(RGB(0, 0, 200));
    notes.add(note(u"l1", u"Left one", 0));
    notes.add(note(u"r1", u"Right", 1));
    notes.add(note(u"l2", u"Left two", 0));
    notes.add(note(u"r2", u"Far", 5)); // any position but 0 is the right edge
    notes.add(note(u"l3", u"Left three", 0));
    notes.add(note(u"r3", u"Neg", -1));
    CFont* before = dc.GetCurrentFont();
    const CSize extent = notes.getExtent(&dc);
    EXPECT_EQ(extent, CSize(0, 3 * tm.tmAscent + 5)) << "the ascent, not the full height, per row";
    // The order matters: the extent gives the band's height, the caller then places the band, and
    // layout positions each footnote inside it before anything is drawn.
    notes.getBounds() = CRect(0, kH - extent.cy, kW, kH);
    notes.layout(&dc);
    EXPECT_EQ(dc.GetCurrentFont(), before);
    const LONG top = kH - extent.cy, a = tm.tmAscent;
    // Each row is one ascent high, and its number is how many earlier footnotes share the same
    // side. "Far" at index 3 is the second on the right, so it starts one ascent below the top.
    // Both columns keep 2 pixels from the band's edge.
    struct Case {
        int index;
        CRect bounds;
    } cases[] = {
        {0, {2, top, 2 + widthOf(u"Left one"), top + a}},
        {1, {kW - 2 - widthOf(u"Right"), top, kW - 2, top + a}},
        {2, {2, top + a, 2 + widthOf(u"Left two"), top + 2 * a}},
        {3, {kW - 2 - widthOf(u"Far"), top + a, kW - 2, top + 2 * a}},
        {4, {2, top + 2 * a, 2 + widthOf(u"Left three"), top + 3 * a}},
        {5, {kW - 2 - widthOf(u"Neg"), top + 2 * a, kW - 2, top + 3 * a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notes.getAt(c.index)->getBounds(), c.bounds) << c.index;

    notes.draw(&dc);
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0)) << "text colour restored";
    // An empty rectangle means that no painted pixel was found in the area.
    EXPECT_EQ(paintedBox(CRect(0, 0, kW, top)), CRect()) << "nothing above the band";
    const CRect left = paintedBox(CRect(0, top, kW / 2, kH));
    const CRect right = paintedBox(CRect(kW / 2, top, kW, kH));
    // The ink may begin slightly inside the text rectangle, because glyphs have side bearings, so
    // up to 2 pixels of slack are allowed at either edge.
    EXPECT_GE(left.left, 2);
    EXPECT_LE(left.left, 4);
    EXPECT_LE(right.right, kW - 2);
    EXPECT_GE(right.right, kW - 4);
    EXPECT_GT(count(RGB(0, 0, 200), 0, top, kW, kH), 40) << "in the collection's colour";
}

// The longer column sets the height. Three on the left and one on the right need three rows, where
// half of the total would give only two.
TEST_F(FootnoteDrawing, ThreeLeftAndOneRight) {
    CQCFootnotes notes;
    notes.setFont(font);
    for (const char16_t* t : {u"a", u"b", u"c"})
        notes.add(note(t, t, 0));
    notes.add(note(u"r", u"right", 1));
    EXPECT_EQ(notes.getExtent(&dc).cy, 3 * tm.tmAscent + 5);
    // The band doesn't start at the origin here, which shows that positions are relative to it:
    // the right edge is 200 - 2 = 198.
    notes.getBounds() = CRect(10, 50, 200, 50 + notes.getExtent(&dc).cy);
    notes.layout(&dc);
    EXPECT_EQ(notes.getAt(3)->getBounds().top, notes.getAt(0)->getBounds().top)
        << "beside the first left one";
    EXPECT_EQ(notes.getAt(3)->getBounds().right, 198);
}

TEST(FootnotePersistence, TreeReadsBackToEqualFootnotes) {
    // Reading creates its footnotes through the graph class factory, so one must be installed
    // before readProperties. Its counter is checked at the end.
    RecordingGraphFactory::Installed factory;
    CQCFootnotes notes;
    CFont font;
    makeFont(font, -13, u"Times New Roman");
    notes.setFont(font);
    notes.setColor(RGB(10, 20, 30));
    notes.add(note(u"Source", u"x = 1", 0));
    notes.add(note(u"Page", u"Page 2", 7));
    CQCPropertyNode tree(CString(u"Footnotes"));
    notes.writeProperties(&tree);
    // Pairs come before children in the text form: "Color" and "Count", then "Font" and the footnotes.
    const CString text = tree.toText();
    EXPECT_LT(text.Find(u"Count"), text.Find(u"[Font]"));
    EXPECT_LT(text.Find(u"[Font]"), text.Find(u"[Footnote1]"));
    EXPECT_LT(text.Find(u"[Footnote1]"), text.Find(u"[Footnote2]"));

    CQCFootnotes back;
    // This footnote must vanish: reading replaces the contents and doesn't append to them,
    // otherwise the count would be 3.
    back.add(note(u"stale", u"", 0));
    back.readProperties(&tree);
    ASSERT_EQ(back.getCount(), 2);
    EXPECT_EQ(back.getColor(), RGB(10, 20, 30));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.getAt(i)->getName(), notes.getAt(i)->getName());
        EXPECT_EQ(back.getAt(i)->getText(), notes.getAt(i)->getText());
        EXPECT_EQ(back.getAt(i)->getPosition(), notes.getAt(i)->getPosition());
    }
    LOGFONT lf{};
    back.getFont().GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -13);
    CQCPropertyNode again(CString(u"Footnotes"));
    back.writeProperties(&again);
    // Comparing the text of a second write also covers what the checks above leave out, such as
    // the font's face name.
    EXPECT_EQ(again.toText(), text);
    EXPECT_EQ(factory->footnotes, 2) << "made by the graph class factory";
}

TEST(FootnotePersistence, WithoutAnInstalledFactoryNothingIsRead) {
    CQCGraphClassFactory* previous = QCGetGraphClassFactory();
    // The extra reference keeps the earlier factory alive while it is out of the slot. It is given
    // back only after the factory has been installed again.
    if (previous) previous->addRef();
    QCSetGraphClassFactory(nullptr);
    CQCPropertyNode tree(CString(u"Footnotes"));
    // The tree is complete, with a count of 1 and a matching child, so the absent factory is the
    // only reason for the empty result.
    tree.addPair(new CQCPropertyValuePair(CString(u"Count"), 1));
    tree.addChild(new CQCPropertyNode(CString(u"Footnote1")));
    CQCFootnotes notes;
    notes.readProperties(&tree);
    EXPECT_EQ(notes.getCount(), 0);
    QCSetGraphClassFactory(previous);
    if (previous) previous->release();
}

// Count says 4 but there is no Footnote3, so reading ends after two and Footnote4 is never used.
// The lower-case "footnote1" still matches.
TEST(FootnotePersistence, ReadingStopsAtTheFirstMissingChildAndKeepsMissingKeys) {
    RecordingGraphFactory::Installed factory;
    CQCPropertyNode tree(CString(u"Footnotes"));
    tree.addPair(new CQCPropertyValuePair(CString(u"Count"), 4));
    auto* one = new CQCPropertyNode(CString(u"footnote1"));
    one->addPair(new CQCPropertyValuePair(CString(u"Name"), CString(u"one")));
    one->addPair(new CQCPropertyValuePair(CString(u"Position"), CString(u"")));
    tree.addChild(one);
    auto* two = new CQCPropertyNode(CString(u"Footnote2"));
    two->addPair(new CQCPropertyValuePair(CString(u"Text"), CString(u"second")));
    two->addPair(new CQCPropertyValuePair(CString(u"Position"), 1));
    tree.addChild(two);
    tree.addChild(new CQCPropertyNode(CString(u"Footnote4")));
    CQCFootnotes notes;
    notes.setColor(RGB(1, 1, 1));
    notes.readProperties(&tree);
    ASSERT_EQ(notes.getCount(), 2);
    EXPECT_EQ(notes.getColor(), RGB(1, 1, 1)) << "no Color: kept";
    EXPECT_TRUE(notes.getAt(0)->getText().IsEmpty()) << "a new footnote without Text";
    EXPECT_EQ(notes.getAt(0)->getPosition(), 0);
    EXPECT_EQ(notes.getAt(1)->getPosition(), 1);

    // Reading into an existing footnote changes only what the node supplies. This node has a Name
    // but no Text, so the name becomes "one" while the old text stays; the new footnote read from
    // the same node above had no text to keep.
    CQCFootnote kept(CString(u"k"), CString(u"old text"), 1);
    kept.readProperties(one);
    EXPECT_EQ(kept.getText(), CString(u"old text"));
    EXPECT_EQ(kept.getName(), CString(u"one"));
    EXPECT_EQ(kept.getPosition(), 1);
}

} // namespace
