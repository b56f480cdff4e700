/*
 * Checks how line and brush settings turn into GDI pens and brushes, and how they pass through
 * property nodes. The drawing tests share one cycle: selectInto puts the object into the fixture's
 * DC, the log structures or pixels show what was chosen, and restore gives the DC its former
 * object back. The model tests need no DC; they write settings to a node, read them into a second
 * object and compare.
 */
#include "draw_fixture.h"

#include "engine/core/brush_info.h"
#include "engine/core/line_info.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/stock_objects.h"

namespace {

using LineInfoTest = EngineDrawTest;
using BrushInfoTest = EngineDrawTest;

// A null pen records a failure without ending the test, and the caller goes on with a zeroed
// LOGPEN.
LOGPEN logPenOf(CPen* pen) {
    LOGPEN lp{};
    EXPECT_NE(pen, nullptr);
    if (pen) pen->GetLogPen(&lp);
    return lp;
}

TEST_F(LineInfoTest, FirstSelectionMakesASolidBlackPenOnce) {
    CQCLineInfo line;
    // A new object starts out modified, and the first selectInto clears the flag once the pen
    // exists.
    EXPECT_TRUE(line.isModified());
    line.selectInto(&dc);
    CPen* pen = line.getPen();
    const LOGPEN lp = logPenOf(pen);
    EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));
    EXPECT_EQ(lp.lopnWidth.x, 1);
    EXPECT_EQ(lp.lopnColor, RGB(0, 0, 0));
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_FALSE(line.isModified());
    line.restore(&dc);
    line.selectInto(&dc);
    // Nothing changed between the two selections, so the same pen object is expected again instead
    // of a rebuilt one.
    EXPECT_EQ(line.getPen(), pen);
    line.restore(&dc);

    // A setter makes the cached pen stale: the next selectInto has to deliver a pen of width 3.
    line.setWidth(3);
    line.selectInto(&dc);
    EXPECT_EQ(logPenOf(line.getPen()).lopnWidth.x, 3);
    line.restore(&dc);
}

TEST_F(LineInfoTest, DrawsInItsColourAndWidthAndRestoresThePen) {
    CPen* before = dc.GetCurrentPen();
    CQCLineInfo line(3, CQCLineInfo::Solid, RGB(255, 0, 0));
    line.selectInto(&dc);
    // The line runs along y = 50, so width 3 covers rows 49 to 51. Rows 48 and 52 are left
    // unchecked.
    dc.MoveTo(10, 50);
    dc.LineTo(90, 50);
    line.restore(&dc);
    EXPECT_EQ(dc.GetCurrentPen(), before);
    EXPECT_EQ(px(50, 50), RGB(255, 0, 0));
    EXPECT_EQ(px(50, 49), RGB(255, 0, 0)); // three pixels wide
    EXPECT_EQ(px(50, 51), RGB(255, 0, 0));
    EXPECT_FALSE(painted(50, 47));
    EXPECT_FALSE(painted(50, 53));
}

TEST_F(LineInfoTest, StyleOutOfRangeBecomesSolidForGood) {
    CQCLineInfo line(1, 7, RGB(0, 0, 255));
    line.selectInto(&dc);
    EXPECT_EQ(logPenOf(line.getPen()).lopnStyle, UINT(PS_SOLID));
    line.restore(&dc);
    // The fallback is stored in the object as well as used for the pen, so writeProperties saves 0
    // and the 7 is lost.
    EXPECT_EQ(line.getStyle(), 0);
    CQCPropertyNode node;
    line.writeProperties(&node);
    EXPECT_EQ(node.getValue(u"Style"), CString(u"0"));
}

TEST_F(LineInfoTest, StyleMinusOneSelectsTheNullPenAndDrawsNothing) {
    CPen* before = dc.GetCurrentPen();
    CQCLineInfo line(1, CQCLineInfo::NoLine, RGB(0, 0, 0));
    line.selectInto(&dc);
    // getPen is null here although the line is selected, so a null pen must not be taken to mean
    // "not selected". The stock pen is recognised by its handle.
    EXPECT_EQ(line.getPen(), nullptr);
    EXPECT_TRUE(line.isSelected());
    EXPECT_EQ(dc.GetCurrentPen()->GetSafeHandle(), GetStockObject(NULL_PEN));
    dc.MoveTo(10, 10);
    dc.LineTo(90, 10);
    EXPECT_EQ(countPainted(0, 0, kW, kH), 0);
    line.restore(&dc);
    EXPECT_EQ(dc.GetCurrentPen(), before);
}

TEST_F(LineInfoTest, RestoreAfterTwoSelectionsPutsBackTheFirstPen) {
    CPen* before = dc.GetCurrentPen();
    CQCLineInfo line;
    line.restore(&dc); // nothing selected: nothing happens
    EXPECT_EQ(dc.GetCurrentPen(), before);
    line.selectInto(&dc);
    line.setColor(RGB(0, 255, 0));
    // This second selection happens while the line's own first pen is in the DC. The pen
    // remembered for restore must stay the one from before the first selection, or restore would
    // leave a pen of the line behind.
    line.selectInto(&dc);
    line.restore(&dc);
    EXPECT_EQ(dc.GetCurrentPen(), before);
    EXPECT_FALSE(line.isSelected());
}

TEST(LineInfoModelTest, AssignmentCopyAndComparison) {
    CQCLineInfo a(2, CQCLineInfo::Dash, RGB(1, 2, 3));
    a.clearModified();
    a = a; // self-assignment keeps the modified flag
    EXPECT_FALSE(a.isModified());
    CQCLineInfo b;
    b.clearModified();
    EXPECT_NE(a, b);
    b = a;
    // Taking over different values marks the target as modified, unlike the self-assignment above.
    EXPECT_TRUE(b.isModified());
    EXPECT_EQ(a, b);
    CQCLineInfo c(a);
    EXPECT_EQ(c, a);
    // The reference count belongs to the object and not to its value, so a copy starts at 0.
    EXPECT_EQ(c.getRefCount(), 0);
    c.setWidth(5);
    EXPECT_NE(c, a);
}

TEST(LineInfoModelTest, PersistenceKeysTypesAndEmptyValues) {
    CQCLineInfo line(4, CQCLineInfo::DashDot, RGB(10, 20, 30));
    CQCPropertyNode node(CString(u"LineInfo"));
    line.writeProperties(&node);
    // Order, names and variant types are all part of the stored form: a 32-bit colour first, then
    // style and width as 16-bit integers.
    ASSERT_EQ(node.getPairCount(), 3);
    EXPECT_EQ(node.getPair(0)->getName(), CString(u"Color"));
    EXPECT_EQ(node.getPair(0)->getVariant().vt, VT_I4);
    EXPECT_EQ(node.getPair(1)->getName(), CString(u"Style"));
    EXPECT_EQ(node.getPair(1)->getVariant().vt, VT_I2);
    EXPECT_EQ(node.getPair(2)->getName(), CString(u"Width"));
    EXPECT_EQ(node.getPair(2)->getVariant().vt, VT_I2);
    CQCLineInfo back;
    back.readProperties(&node);
    EXPECT_EQ(back, line);

    CQCPropertyNode partial;
    // Names match whatever their case. The empty colour and the absent width leave the values read
    // earlier, RGB(10, 20, 30) and 4, while the style changes from that of DashDot to 2.
    partial.addPair(new CQCPropertyValuePair(CString(u"color"), CString(u"")));
    partial.addPair(new CQCPropertyValuePair(CString(u"STYLE"), CString(u"2")));
    back.clearModified();
    back.readProperties(&partial);
    EXPECT_EQ(back.getColor().getColor(), RGB(10, 20, 30));
    EXPECT_EQ(back.getStyle(), 2);
    EXPECT_EQ(back.getWidth(), 4);
    EXPECT_TRUE(back.isModified());
}

TEST_F(BrushInfoTest, SolidRedByDefaultAndHatchPatterns) {
    CQCBrushInfo brush;
    brush.selectInto(&dc);
    LOGBRUSH lb{};
    dc.GetCurrentBrush()->GetLogBrush(&lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
    dc.Rectangle(10, 10, 30, 30);
    EXPECT_EQ(px(20, 20), RGB(255, 0, 0));
    brush.restore(&dc);

    // Style numbers are not GDI hatch numbers: 5 gives HS_CROSS, which GDI defines as 4.
    brush.setStyle(5);
    brush.setColor(RGB(0, 0, 255));
    brush.selectInto(&dc);
    dc.GetCurrentBrush()->GetLogBrush(&lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
    EXPECT_EQ(lb.lbColor, RGB(0, 0, 255));
    // The rectangle's outline is drawn with the current pen, so the count below starts two pixels
    // in from each edge: 42 to 78 by 12 to 48, which is 36 x 36 = 1296 pixels.
    dc.Rectangle(40, 10, 80, 50);
    brush.restore(&dc);
    // A cross hatch paints some pixels of the inside and leaves others.
    const int inside = countPainted(42, 12, 78, 48);
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 36 * 36);
}

TEST_F(BrushInfoTest, StylesWithoutPatternDrawSolidAndRestoreReturnsTheBrush) {
    CBrush* before = dc.GetCurrentBrush();
    // Two values too high for a pattern and one negative; each is expected to fall back to a solid
    // brush and not to fail.
    for (int style : {7, 100, -3}) {
        CQCBrushInfo brush(style, RGB(0, 128, 0));
        brush.selectInto(&dc);
        LOGBRUSH lb{};
        dc.GetCurrentBrush()->GetLogBrush(&lb);
        EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID)) << style;
        brush.restore(&dc);
        EXPECT_EQ(dc.GetCurrentBrush(), before);
    }
}

TEST(BrushInfoModelTest, PersistenceAndEmptyColour) {
    CQCBrushInfo brush(3, RGB(9, 8, 7));
    CQCPropertyNode node;
    brush.writeProperties(&node);
    ASSERT_EQ(node.getPairCount(), 2);
    EXPECT_EQ(node.getPair(0)->getVariant().vt, VT_I4);
    EXPECT_EQ(node.getPair(1)->getVariant().vt, VT_I2);
    CQCBrushInfo back;
    back.readProperties(&node);
    // The colour differs from the default red, so a read that did nothing would show up here.
    EXPECT_EQ(back.getColor(), RGB(9, 8, 7));
    EXPECT_EQ(back.getStyle(), 3);

    CQCPropertyNode partial;
    partial.addPair(new CQCPropertyValuePair(CString(u"Color"), CString(u"")));
    partial.addPair(new CQCPropertyValuePair(CString(u"Style"), CString(u"2")));
    back.clearModified();
    back.readProperties(&partial);
    // An empty colour text keeps the current colour; it does not reset it to black or to the
    // default red.
    EXPECT_EQ(back.getColor(), RGB(9, 8, 7));
    EXPECT_EQ(back.getStyle(), 2);
    EXPECT_TRUE(back.isModified());
}

} // namespace
