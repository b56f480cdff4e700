// Statistics box: entries, extent from the measured columns, framed drawing, persistence.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/tests/chart_part_canvas.h"
#include "engine/graph/tests/recording_graph_factory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using chart_part_test::makeFont;

// Returns a raw new object that nobody owns yet. The caller hands it straight to add(), or first
// puts it in a CQCRefPtr when it still needs the entry after the box has let it go.
CQCStatBoxEntry* entry(const char16_t* name, const char16_t* text, const char16_t* data) {
    return new CQCStatBoxEntry(CString(name), CString(text), CString(data));
}

TEST(StatBox, DefaultsAndCopy) {
    CQCStatBox box;
    EXPECT_TRUE(box.isModified());
    EXPECT_TRUE(box.getShowHeading());
    EXPECT_EQ(box.getPosition(), 0);
    EXPECT_EQ(box.getTextColor(), 0u);
    box.setPosition(1);
    box.setShowHeading(false);
    box.setHeading(CString(u"Pen 1"));
    // Each colour gets its own red value, 1 to 4, so a copy constructor that mixed up two members
    // would fail the comparisons below.
    box.setTextColor(RGB(1, 0, 0));
    box.setBackColor(RGB(2, 0, 0));
    box.setHeadingColor(RGB(3, 0, 0));
    box.setBorderColor(RGB(4, 0, 0));
    box.add(entry(u"Mean", u"Mean", u"1.5"));
    CQCStatBox copy(box);
    EXPECT_EQ(copy.getPosition(), 1);
    EXPECT_FALSE(copy.getShowHeading());
    EXPECT_EQ(copy.getHeading(), CString(u"Pen 1"));
    EXPECT_EQ(copy.getTextColor(), RGB(1, 0, 0));
    EXPECT_EQ(copy.getBackColor(), RGB(2, 0, 0));
    EXPECT_EQ(copy.getHeadingColor(), RGB(3, 0, 0));
    // The border colour and one entry were both set on the source above, so the zeros here are the
    // copy's own starting values.
    EXPECT_EQ(copy.getBorderColor(), 0u) << "not copied";
    EXPECT_EQ(copy.getEntryCount(), 0) << "not copied";
}

TEST(StatBox, EntriesByIndexAndNameIgnoringCase) {
    CQCStatBox box;
    // This reference keeps the entry alive after the box drops it, so its count can still be read
    // further down.
    CQCRefPtr<CQCStatBoxEntry> mean = entry(u"Mean", u"Mean", u"1");
    box.add(mean);
    box.add(entry(u"Max", u"Maximum", u"2"));
    EXPECT_EQ(box.getAt(0), mean.get());
    EXPECT_EQ(box.getAt(2), nullptr) << "an index past the entries answers null";
    EXPECT_EQ(box.getAt(-1), nullptr);
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end and must
    // leave the list untouched.
    EXPECT_FALSE(box.removeAt(2)) << "the count as index";
    EXPECT_FALSE(box.removeAt(-1));
    EXPECT_EQ(box.getEntryCount(), 2);
    // The entry's name is "Max" and its text is "Maximum", so a hit for "MAX" shows that the
    // lookup uses the name and not the shown text.
    EXPECT_TRUE(box.contains(CString(u"MAX")));
    EXPECT_FALSE(box.remove(CString(u"Min")));
    EXPECT_TRUE(box.remove(CString(u"mEAN")));
    // Only the local reference is left. A count of 2 would mean the box still held the entry it
    // had removed.
    EXPECT_EQ(mean->getRefCount(), 1);
    // Once "Mean" is gone, "Max" has moved down to index 0.
    EXPECT_TRUE(box.removeAt(0));
    EXPECT_EQ(box.getEntryCount(), 0);
}

// Measures both fonts on the same device context the box later draws on, so expected sizes come
// from real metrics and not from fixed pixel numbers.
class StatBoxDrawing : public ChartPartCanvas {
protected:
    CFont lineFont, headingFont;
    LONG lineHeight = 0, headingHeight = 0;
    CQCStatBox box;
    void SetUp() override {
        ChartPartCanvas::SetUp();
        // The two fonts differ in size, so a box that measured the heading with the line font, or
        // the lines with the heading font, would give a wrong extent.
        makeFont(lineFont, -11);
        makeFont(headingFont, -14);
        box.setFont(lineFont);
        box.setHeadingFont(headingFont);
        TEXTMETRIC tm{};
        CFont* old = dc.SelectObject(&lineFont);
        dc.GetTextMetrics(&tm);
        lineHeight = tm.tmHeight;
        dc.SelectObject(&headingFont);
        dc.GetTextMetrics(&tm);
        headingHeight = tm.tmHeight;
        // Puts the earlier font back, since a font must not stay selected in a device context when
        // it is deleted.
        dc.SelectObject(old);
    }
    // Selects the font only for the measurement and restores the old one, so a test can call this
    // between getExtent() and draw() without changing what the box finds.
    LONG width(CFont& font, const char16_t* text) {
        CFont* old = dc.SelectObject(&font);
        const LONG w = dc.GetTextExtent(CString(text)).cx;
        dc.SelectObject(old);
        return w;
    }
};

// Without entries there is no extra line of height: the box is exactly one heading high. Hiding
// the heading then leaves nothing, although its text is still set.
TEST_F(StatBoxDrawing, EmptyBoxIsTheHeadingOrNothing) {
    box.setHeading(CString(u"Statistics"));
    EXPECT_EQ(box.getExtent(&dc), CSize(width(headingFont, u"Statistics") + 30, headingHeight));
    box.setShowHeading(false);
    EXPECT_EQ(box.getExtent(&dc), CSize(0, 0));
}

// The widest label is in row b and the widest value in row c. The columns are measured separately,
// so the width is the sum of the two and more than any single row needs.
TEST_F(StatBoxDrawing, ExtentFromTheWidestLabelAndValue) {
    struct Case {
        const char* what;
        bool showHeading;
        const char16_t* heading;
    } cases[] = {{"short heading", true, u"H"},
                 {"heading wider than both columns", true, u"A heading far wider than the columns"},
                 {"hidden heading still counts", false, u"A heading far wider than the columns"}};
    for (const Case& c : cases) {
        // The same box serves all cases. Without this the second case would already hold six
        // entries and be too high.
        box.removeAll();
        box.setShowHeading(c.showHeading);
        box.setHeading(CString(c.heading));
        box.add(entry(u"a", u"Mean", u"12.5"));
        box.add(entry(u"b", u"Std. deviation", u"3"));
        box.add(entry(u"c", u"Max", u"1234.75"));
        const LONG labels = width(lineFont, u"Std. deviation");
        const LONG values = width(lineFont, u"1234.75");
        // The heading's width takes part even when it is hidden; only its height drops out in the
        // next line.
        const LONG expectedWidth = std::max(labels + values, width(headingFont, c.heading)) + 30;
        // Three entries take four line heights. With lines of 13 and a heading of 16 pixels that
        // is 16 + 52 = 68, or 52 with the heading hidden.
        const LONG expectedHeight = (c.showHeading ? headingHeight : 0) + 4 * lineHeight;
        EXPECT_EQ(box.getExtent(&dc), CSize(expectedWidth, expectedHeight)) << c.what;
        // The getter takes no device context, so it can only report what getExtent() has measured;
        // the order of these two calls matters.
        EXPECT_EQ(box.getLabelColumnWidth(), labels);
    }
}

TEST_F(StatBoxDrawing, FramedPanelWithCentredHeadingAndAlignedColumns) {
    box.setHeading(CString(u"Pen"));
    box.add(entry(u"a", u"Mean", u"12.5"));
    box.add(entry(u"b", u"Maximum", u"7"));
    box.setBackColor(RGB(255, 255, 200));
    box.setBorderColor(RGB(200, 0, 0));
    box.setHeadingColor(RGB(0, 0, 200));
    box.setTextColor(RGB(0, 120, 0));
    const CSize extent = box.getExtent(&dc);
    // The box sits away from the origin, so drawing that ignored the left or top of the bounds
    // would miss the pixels checked below.
    const CRect b(20, 10, 20 + extent.cx, 10 + extent.cy);
    box.getBounds() = b;
    // Remembered so that the test can tell whether draw() gives the device context back with the
    // font it came with.
    CFont* font = dc.GetCurrentFont();
    box.draw(&dc);
    EXPECT_EQ(dc.GetCurrentFont(), font);
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255)) << "restored";

    EXPECT_EQ(px(b.left, b.top), RGB(200, 0, 0));
    EXPECT_EQ(px(b.right - 1, b.bottom - 1), RGB(200, 0, 0));
    EXPECT_EQ(px(b.right, b.bottom - 1), RGB(255, 255, 255)) << "right edge exclusive";
    EXPECT_EQ(px(b.left + 1, b.bottom - 2), RGB(255, 255, 200)) << "filled";

    // Only the left and right of this rectangle are used: they keep the border's side columns from
    // being taken for text. The rows come from the arguments of inkOf.
    const CRect inside(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
    // Horizontal extent of the text drawn on the fill between top and bottom (text is antialiased).
    auto inkOf = [&](LONG top, LONG bottom) {
        // Starts inside out, left at kW and right at 0, so the first text pixel sets both sides.
        // The right side is exclusive, hence x + 1.
        CRect box(kW, kH, 0, 0);
        for (LONG y = top; y < bottom; ++y)
            for (LONG x = inside.left; x < inside.right; ++x)
                if (px(x, y) != RGB(255, 255, 200)) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x + 1);
                }
        return box;
    };
    const CRect heading = inkOf(b.top, b.top + headingHeight);
    const LONG centre = b.left + b.Width() / 2;
    EXPECT_LE(std::abs((heading.left + heading.right) / 2 - centre), 2) << "heading centred";
    const LONG y0 = b.top + headingHeight;
    const CRect first = inkOf(y0, y0 + lineHeight);
    const CRect second = inkOf(y0 + lineHeight, y0 + 2 * lineHeight);
    // Labels end at the label column + 3, values at the right edge - 3 (glyphs may stop a pixel short).
    const LONG labelEnd = b.left + box.getLabelColumnWidth() + 3;
    // Labels are right aligned: each starts at the common end minus its own width, so the shorter
    // "Mean" begins further right than "Maximum".
    EXPECT_NEAR(second.left, labelEnd - width(lineFont, u"Maximum"), 2);
    EXPECT_NEAR(first.left, labelEnd - width(lineFont, u"Mean"), 2);
    EXPECT_NEAR(first.right, b.right - 3, 2);
    EXPECT_NEAR(second.right, b.right - 3, 2);
    // Antialiased edges blend with the fill, so only fully covered pixels have the exact colour.
    // That is why the limits are so low.
    EXPECT_GT(count(RGB(0, 0, 200), b.left, b.top, b.right, y0), 5) << "heading colour";
    EXPECT_GT(count(RGB(0, 120, 0), b.left, y0, b.right, b.bottom), 0) << "text colour";
}

TEST_F(StatBoxDrawing, LinesThatDoNotFitWhollyAreLeftOut) {
    for (int i = 0; i < 8; ++i)
        box.add(entry(u"e", u"Label", u"99"));
    box.setTextColor(RGB(0, 0, 0));
    box.setBackColor(RGB(255, 255, 255));
    // Border and fill are white like the canvas, so paintedBox() finds nothing but text.
    box.setBorderColor(RGB(255, 255, 255));
    // Called for the label column width it leaves in the box. The size itself is dropped because
    // the bounds are set by hand.
    box.getExtent(&dc);
    // Room for the heading and five whole lines: the sixth line's bottom would reach the box's bottom.
    const LONG top = 4;
    // The one extra pixel keeps the fifth line's bottom strictly above the box's bottom, so the
    // result does not hang on how a line that just touches it is treated.
    const CRect b(10, top, 200, top + headingHeight + 5 * lineHeight + 1);
    box.getBounds() = b;
    box.draw(&dc);
    for (int line = 0; line < 5; ++line) {
        // No heading text was set, yet the lines start one heading height down, because the
        // heading is shown by default.
        const LONG y = top + headingHeight + line * lineHeight;
        EXPECT_FALSE(paintedBox(CRect(0, y, kW, y + lineHeight)).IsRectEmpty()) << line;
    }
    EXPECT_EQ(paintedBox(CRect(0, top + headingHeight + 5 * lineHeight, kW, kH)), CRect());

    box.setShowHeading(false);
    CRect all(0, 0, kW, kH);
    // Clears the first drawing, whose lower lines would otherwise show up in the last check.
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    box.getBounds() = CRect(10, top, 200, top + 2 * lineHeight + 1);
    box.draw(&dc);
    EXPECT_FALSE(paintedBox(CRect(0, top, kW, top + lineHeight)).IsRectEmpty()) << "lines start at the top";
    EXPECT_EQ(paintedBox(CRect(0, top + 2 * lineHeight, kW, kH)), CRect());
}

TEST(StatBoxPersistence, TreeReadsBackToAnEqualBox) {
    // Must be in place before readProperties(), which gets its new entries from the installed
    // factory; the count is checked at the end.
    RecordingGraphFactory::Installed factory;
    CQCStatBox box;
    CFont font;
    makeFont(font, -9, u"Courier New");
    box.setHeadingFont(font);
    box.setShowHeading(false);
    // The equals sign is part of the value and has to survive writing and reading.
    box.setHeading(CString(u"Pen = 1"));
    box.setHeadingColor(RGB(1, 2, 3));
    box.setTextColor(RGB(4, 5, 6));
    box.setBackColor(RGB(7, 8, 9));
    box.add(entry(u"Mean", u"Mean", u"1.5"));
    box.add(entry(u"Max", u"Maximum", u""));
    CQCPropertyNode tree(CString(u"StatBox"));
    box.writeProperties(&tree);
    EXPECT_EQ(tree.findPair(u"BackColor"), nullptr) << "set by the graph, not stored";
    ASSERT_NE(tree.findChild(u"HeadingFont"), nullptr);

    CQCStatBox back;
    // Reading replaces the entries and does not append to them: with this one kept, the count
    // below would be 3.
    back.add(entry(u"stale", u"", u""));
    back.readProperties(&tree);
    EXPECT_FALSE(back.getShowHeading());
    EXPECT_EQ(back.getHeading(), CString(u"Pen = 1"));
    EXPECT_EQ(back.getHeadingColor(), RGB(1, 2, 3));
    EXPECT_EQ(back.getTextColor(), RGB(4, 5, 6));
    ASSERT_EQ(back.getEntryCount(), 2);
    EXPECT_EQ(back.getAt(0)->getName(), CString(u"Mean"));
    EXPECT_EQ(back.getAt(0)->getData(), CString(u"1.5"));
    EXPECT_EQ(back.getAt(1)->getText(), CString(u"Maximum"));
    LOGFONT lf{};
    back.getHeadingFont().GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -9);
    // Writing the box that was read and comparing whole texts also covers stored values that are
    // not compared one by one, such as the heading font's face.
    CQCPropertyNode again(CString(u"StatBox"));
    back.writeProperties(&again);
    EXPECT_EQ(again.toText(), tree.toText());
    EXPECT_EQ(factory->entries, 2) << "made by the graph class factory";
}

TEST(StatBoxPersistence, CountBeyondTheChildrenAndBadValues) {
    RecordingGraphFactory::Installed factory;
    CQCPropertyNode tree(CString(u"StatBox"));
    tree.addPair(new CQCPropertyValuePair(CString(u"Count"), 5));
    tree.addPair(new CQCPropertyValuePair(CString(u"ShowHeading"), CString(u"")));
    tree.addPair(new CQCPropertyValuePair(CString(u"TextColor"), CString(u"not a colour")));
    // Child names match whatever their case. There is no Entry2 between this node and Entry3, and
    // Entry3 is not taken in, so one entry results although Count says 5.
    auto* one = new CQCPropertyNode(CString(u"ENTRY1"));
    one->addPair(new CQCPropertyValuePair(CString(u"Data"), CString(u"42")));
    tree.addChild(one);
    tree.addChild(new CQCPropertyNode(CString(u"Entry3")));
    CQCStatBox box;
    // Preset to something other than 0, so the check can tell an overwritten colour from one left
    // alone.
    box.setTextColor(RGB(9, 9, 9));
    box.readProperties(&tree);
    ASSERT_EQ(box.getEntryCount(), 1);
    EXPECT_EQ(box.getAt(0)->getData(), CString(u"42"));
    EXPECT_TRUE(box.getShowHeading()) << "an empty value is not applied";
    EXPECT_EQ(box.getTextColor(), 0u) << "an unreadable colour number reads as 0";

    // Lives on the stack and is never handed to a box, which would keep a reference to it.
    CQCStatBoxEntry kept(CString(u"n"), CString(u"label"), CString(u"old"));
    kept.readProperties(one);
    EXPECT_EQ(kept.getData(), CString(u"42"));
    EXPECT_EQ(kept.getText(), CString(u"label")) << "missing keys keep their value";
}

} // namespace
