/*
 * Checks a cursor line that is placed by a fraction of its bounds: its defaults, the point it
 * computes, its storage in a property tree and the pixels it paints. A vertical line takes the
 * fraction of the width and a horizontal one that of the height. Mirrored lines measure from the
 * right or from the bottom. Bounds, fraction and orientation are set before getPosition() or
 * draw() is called, and after drawing getLastPoint() holds that same position.
 */
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/cursor.h"
#include "engine/graph/tests/axes_fixture.h"

#include <gtest/gtest.h>

TEST(Cursor, Defaults) {
    CQCCursor cursor;
    EXPECT_EQ(cursor.getPercentage(), 0.01f);
    EXPECT_EQ(cursor.getPoint1(), 1);
    EXPECT_TRUE(cursor.isVertical());
    EXPECT_FALSE(cursor.isMirrored());
    EXPECT_EQ(cursor.getLastPoint(), CPoint(0, 0));
    EXPECT_TRUE(cursor.getName().IsEmpty());
    // 255 is pure red, because a COLORREF keeps red in its lowest byte.
    EXPECT_EQ(cursor.getLineInfo().getColor().getColor(), COLORREF(255));
    EXPECT_EQ(cursor.getLineInfo().getWidth(), 2);
    EXPECT_EQ(cursor.getLineInfo().getStyle(), 0);
}

TEST(Cursor, Position) {
    // The position is where the line meets the bottom edge when vertical, or the right edge when
    // horizontal. The finished coordinate is truncated, not the offset: 100 + 4.9999999 gives 104,
    // and mirrored 600 - 4.9999999 gives 595. Likewise -0.01 gives 95, where cutting the offset to
    // -4 first would give 96. Mirrored and horizontal, 0.25 of 400 is 100, so y = 450 - 100 = 350.
    // A fraction outside 0 to 1 is not clamped to the plot, but a huge one stops at the coordinate
    // limit.
    struct Case {
        CRect bounds;
        float percentage;
        bool vertical, mirrored;
        CPoint at;
    } cases[] = {
        // 0.01 as a float is slightly below one hundredth: 500 times it is just under 5.
        {CRect(100, 50, 600, 450), 0.01f, true, false, CPoint(104, 450)},
        {CRect(100, 50, 600, 450), 0.01f, true, true, CPoint(595, 450)},
        {CRect(100, 50, 600, 450), 0.5f, false, false, CPoint(600, 250)},
        {CRect(100, 50, 600, 450), 0.25f, false, true, CPoint(600, 350)},
        {CRect(100, 50, 600, 450), 0.0f, true, false, CPoint(100, 450)},
        {CRect(100, 50, 600, 450), 1.0f, true, false, CPoint(600, 450)},
        {CRect(100, 50, 600, 450), 1.5f, true, false, CPoint(850, 450)},  // outside the plot
        {CRect(100, 50, 600, 450), -0.01f, true, false, CPoint(95, 450)}, // truncated toward zero
        {CRect(100, 50, 100, 450), 0.7f, true, false, CPoint(100, 450)},  // zero width: on the edge
        {CRect(100, 50, 600, 450), 1e30f, true, false, CPoint(vodid::kCoordinateLimit, 450)},
    };
    for (const Case& c : cases) {
        CQCCursor cursor;
        cursor.getBounds() = c.bounds;
        cursor.setPercentage(c.percentage);
        cursor.setVertical(c.vertical);
        cursor.setMirrored(c.mirrored);
        EXPECT_EQ(cursor.getPosition(), c.at) << c.percentage << " " << c.vertical << c.mirrored;
    }
}

TEST(Cursor, PersistenceRoundTrip) {
    CQCCursor a;
    a.setPercentage(0.3333f);
    a.setPoint1(-12);
    a.setName(CString(u"Reading = 1"));
    a.getLineInfo().setColor(RGB(0, 128, 255));
    a.getLineInfo().setWidth(5);
    a.setVertical(false);
    a.setMirrored(true);
    // Both flags are set away from their defaults, so that the read below can show they were not
    // stored.
    CQCPropertyNode node(CString(u"Cursor"));
    a.writeProperties(&node);
    ASSERT_EQ(node.getChildCount(), 1);
    EXPECT_EQ(u8(node.getChild(0)->getName()), "LineInfo");
    ASSERT_EQ(node.getPairCount(), 3);
    EXPECT_EQ(u8(node.getPair(0)->getName()), "Percentage");
    EXPECT_EQ(u8(node.getPair(1)->getName()), "Point1");
    EXPECT_EQ(u8(node.getPair(2)->getName()), "Name");

    CQCCursor b;
    b.readProperties(&node);
    EXPECT_EQ(b.getPercentage(), 0.3333f);
    EXPECT_EQ(b.getPoint1(), -12);
    EXPECT_EQ(u8(b.getName()), "Reading = 1");
    EXPECT_TRUE(b.getLineInfo() == a.getLineInfo());
    EXPECT_TRUE(b.isVertical()); // orientation and mirroring are not persisted
    EXPECT_FALSE(b.isMirrored());

    // Missing or empty values leave the settings; huge ones saturate instead of overflowing.
    CQCPropertyNode partial;
    // Percentage is absent here and Point1 is empty, so both keep their values. Name is found
    // although it is written in capitals: pair names are matched without regard to case.
    partial.addPair(new CQCPropertyValuePair(CString(u"Point1"), CString(u"")));
    partial.addPair(new CQCPropertyValuePair(CString(u"NAME"), CString(u"Second")));
    b.readProperties(&partial);
    EXPECT_EQ(b.getPercentage(), 0.3333f);
    EXPECT_EQ(b.getPoint1(), -12);
    EXPECT_EQ(u8(b.getName()), "Second");
    CQCPropertyNode huge;
    huge.addPair(new CQCPropertyValuePair(CString(u"Percentage"), CString(u"1e300")));
    b.readProperties(&huge);
    EXPECT_GT(b.getPercentage(), 1e38f);
}

class CursorDraw : public AxesDrawTest {};

TEST_F(CursorDraw, VerticalAndHorizontalLines) {
    CQCRefPtr<CQCCursor> cursor = new CQCCursor();
    // The line falls at x = 100 + 0.5 * 200 = 200.
    cursor->getBounds() = CRect(100, 50, 300, 250);
    cursor->setPercentage(0.5f);
    cursor->draw(&dc);
    // A two-pixel red line from the bottom up, its end point (the top) not painted.
    EXPECT_EQ(px(200, 249), kRed);
    EXPECT_EQ(px(200, 52), kRed);
    EXPECT_EQ(px(200, 150), kRed);
    // Ten pixels on either side of the line are left unchecked, which gives the wide pen room.
    EXPECT_EQ(countPainted(0, 0, 190, kH), 0);
    EXPECT_EQ(countPainted(210, 0, kW, kH), 0);
    EXPECT_EQ(cursor->getLastPoint(), CPoint(200, 250));
    EXPECT_EQ(cursor->getLastPoint(), cursor->getPosition());

    CRect all(0, 0, kW, kH);
    // Wipes the first line away, so that the counts below see the second one alone.
    dc.FillSolidRect(&all, kWhite);
    cursor->setVertical(false);
    cursor->setMirrored(true);
    // Mirrored, the line lies at y = 250 - 0.25 * 200 = 200 and ends at the right edge, x = 300.
    cursor->setPercentage(0.25f);
    cursor->draw(&dc);
    EXPECT_EQ(px(150, 200), kRed);
    EXPECT_EQ(px(298, 200), kRed);
    EXPECT_EQ(countPainted(0, 0, kW, 190), 0);
    EXPECT_EQ(cursor->getLastPoint(), CPoint(300, 200));
    // The pen of the device context is back.
    EXPECT_FALSE(cursor->getLineInfo().isSelected());
}
