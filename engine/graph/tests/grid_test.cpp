/*
 * Checks the grid's defaults, its saving and reading through property nodes, and the lines it
 * draws. The drawing tests share a fixture that paints into a device context and then looks for
 * rows and columns that are black along their whole length, so line positions are compared as
 * plain lists of pixels. Which count and which show flag govern which lines depends on whether
 * time runs horizontally, and both directions are covered.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/grid.h"
#include "engine/graph/tests/axes_fixture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Grid, DefaultsAndPersistence) {
    CQCGrid a;
    EXPECT_TRUE(a.getShowVerticalLines());
    EXPECT_TRUE(a.getShowHorizontalLines());
    EXPECT_EQ(a.getRowCount(), 5);
    EXPECT_EQ(a.getColumnCount(), 5);
    EXPECT_EQ(a.getColor(), COLORREF(0));
    EXPECT_EQ(a.getLineInfo().getStyle(), 2);
    EXPECT_EQ(a.getLineInfo().getWidth(), 1);
    EXPECT_FALSE(a.isTimeHorizontal());

    a.setRowCount(8);
    // A negative count is kept as it is and also survives the round trip below.
    a.setColumnCount(-3);
    a.setShowHorizontalLines(false);
    a.setColor(RGB(9, 8, 7));
    a.setTimeHorizontal(true);
    CQCPropertyNode node(CString(u"Grid"));
    a.writeProperties(&node);
    const char* keys[] = {"ColumnCount", "RowCount", "ShowHorizontalLines", "ShowVerticalLines"};
    ASSERT_EQ(node.getPairCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(u8(node.getPair(i)->getName()), keys[i]);
    // The colour is not among the four pairs, yet b gets it back, so it travels in this child
    // node.
    ASSERT_EQ(node.getChildCount(), 1);
    CQCGrid b;
    b.readProperties(&node);
    EXPECT_EQ(b.getRowCount(), 8);
    EXPECT_EQ(b.getColumnCount(), -3);
    EXPECT_FALSE(b.getShowHorizontalLines());
    EXPECT_TRUE(b.getShowVerticalLines());
    EXPECT_EQ(b.getColor(), RGB(9, 8, 7));
    EXPECT_FALSE(b.isTimeHorizontal()); // not persisted

    CQCPropertyNode odd;
    // 65546 - 65536 = 10. The name is matched without regard to case.
    odd.addPair(new CQCPropertyValuePair(CString(u"rowcount"), CString(u"65546"))); // low 16 bits: 10
    // An empty value leaves the old count alone, so -3 stays.
    odd.addPair(new CQCPropertyValuePair(CString(u"ColumnCount"), CString(u"")));
    b.readProperties(&odd);
    EXPECT_EQ(b.getRowCount(), 10);
    EXPECT_EQ(b.getColumnCount(), -3);
}

class GridDraw : public AxesDrawTest {
protected:
    CQCGrid grid;
    static constexpr COLORREF kBlack = RGB(0, 0, 0);

    void SetUp() override {
        AxesDrawTest::SetUp();
        grid.getBounds() = CRect(0, 0, 500, 400);
        // The default style leaves gaps, and a line with gaps would never count as a full row or
        // column.
        grid.getLineInfo().setStyle(CQCLineInfo::Solid);
    }
    void clear() {
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, kWhite);
    }
    // Rows black from column 0 to right (exclusive).
    std::vector<int> fullRows(int right) {
        // Each row is tested as a strip one pixel high and counts only if all its pixels are
        // black.
        std::vector<int> rows;
        for (int y = 0; y < kH; ++y)
            if (countColor(0, y, right, y + 1, kBlack) == right) rows.push_back(y);
        return rows;
    }
    // Columns black from row 0 to bottom (exclusive).
    std::vector<int> fullColumns(int bottom) {
        std::vector<int> cols;
        for (int x = 0; x < kW; ++x)
            if (countColor(x, 0, x + 1, bottom, kBlack) == bottom) cols.push_back(x);
        return cols;
    }
};

TEST_F(GridDraw, TimeHorizontal) {
    grid.setTimeHorizontal(true);
    grid.draw(&dc);
    // No line on the bottom or right edge.
    EXPECT_EQ(fullRows(500), (std::vector<int>{0, 80, 160, 240, 320}));
    // Five columns over 500 pixels give a step of 100, as five rows over 400 give 80.
    EXPECT_EQ(fullColumns(400), (std::vector<int>{0, 100, 200, 300, 400}));
    EXPECT_EQ(countPainted(501, 0, kW, kH), 0);
    EXPECT_EQ(countPainted(0, 401, kW, kH), 0);
    clear();
    grid.getBounds() = CRect(10, 10, 300, 250);
    grid.setRowCount(3);
    grid.setColumnCount(0); // no vertical lines, and nothing else changes
    grid.draw(&dc);
    // 290 is the width from 10 to 300. Three rows over the height of 240 give a step of 80, so the
    // lines lie at 10, 90 and 170, with none at 250.
    EXPECT_EQ(countColor(10, 10, 300, 11, kBlack), 290);
    EXPECT_EQ(countColor(10, 90, 300, 91, kBlack), 290);
    EXPECT_EQ(countColor(10, 170, 300, 171, kBlack), 290);
    EXPECT_EQ(countPainted(0, 250, kW, kH), 0);
    EXPECT_EQ(countPainted(10, 11, 300, 90), 0);
}

TEST_F(GridDraw, TimeVerticalTurnsTheRoles) {
    grid.setTimeHorizontal(false);
    grid.setRowCount(4);    // the lines along the (vertical) time axis: 4 columns of 125
    grid.setColumnCount(5); // the lines crossing it: 5 rows of 80
    // The show flags change roles like the counts: with time vertical this one hides the lines
    // that run down the screen.
    grid.setShowHorizontalLines(false);
    grid.draw(&dc);
    EXPECT_EQ(fullRows(500), (std::vector<int>{0, 80, 160, 240, 320}));
    EXPECT_TRUE(fullColumns(400).empty());
    clear();
    grid.setShowHorizontalLines(true);
    grid.setShowVerticalLines(false);
    grid.draw(&dc);
    EXPECT_TRUE(fullRows(500).empty());
    EXPECT_EQ(fullColumns(400), (std::vector<int>{0, 125, 250, 375}));
}

TEST_F(GridDraw, DottedDefaultPen) {
    // Uses a fresh grid, because the fixture has made its own one solid.
    CQCGrid dotted;
    dotted.getBounds() = CRect(0, 0, 200, 100);
    dotted.setTimeHorizontal(true);
    dotted.draw(&dc);
    // A dotted line paints only part of its 200 pixels. The wide limits rule out a solid or
    // missing line without fixing the exact pattern.
    const int black = countColor(0, 0, 200, 1, kBlack);
    EXPECT_GT(black, 40);
    EXPECT_LT(black, 160);
    EXPECT_FALSE(dotted.getLineInfo().isSelected());
}
