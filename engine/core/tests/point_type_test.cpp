/*
 * Checks point markers from their table of kinds to the pixels they leave on a device context. The
 * model tests work on plain objects: id lookup, fallback for unknown ids and a round trip through
 * a property node. The drawing tests paint through the fixture's dc and read the result back with
 * px, painted and countPainted. Markers within one test sit at separate centres, or the surface is
 * cleared between them, so that one drawing cannot hide another. The marble kind goes through a
 * rendered sprite that markers share, which is why its render count is tested too.
 */
#include "draw_fixture.h"

#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/gdi/stock_objects.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);

using PointTypeTest = EngineDrawTest;

TEST(PointTypeModelTest, KindsByIdAndName) {
    // The position in this array is the id, so the order matters: a name inserted in the middle
    // would shift the ids after it.
    const char16_t* names[] = {u"None",    u"Marble", u"Box",    u"Triangle",
                               u"Diamond", u"Cross",  u"Circle", u"Diagonal Cross"};
    for (int id = 0; id < 8; ++id) {
        const CQCPointTypeImpl* kind = CQCPointTypeImpl::findImpl(id);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->getId(), id);
        EXPECT_EQ(kind->getName(), CString(names[id]));
        CQCPointType type(id);
        EXPECT_EQ(type.getType(), id);
        EXPECT_EQ(type.getName(), CString(names[id]));
    }
    EXPECT_EQ(CQCPointTypeImpl::findImpl(-1), nullptr);
    EXPECT_EQ(CQCPointTypeImpl::findImpl(8), nullptr);
    // Addresses are compared, not contents: the lookup hands out the one shared instance of a kind
    // and never a copy of it.
    EXPECT_EQ(&CQCBoxPointType::instance(), CQCPointTypeImpl::findImpl(2));
    // A default marker is a Marble with a black line and a red fill. The drawing tests below rely
    // on these two colours when they look for kBlack outlines and kRed insides.
    CQCPointType def;
    EXPECT_EQ(def.getType(), 1);
    EXPECT_EQ(def.getLineInfo().getColor().getColor(), kBlack);
    EXPECT_EQ(def.getBrushInfo().getColor(), kRed);
}

TEST(PointTypeModelTest, UnknownIdsNeverReplaceAKind) {
    CQCPointType bad(42);
    EXPECT_FALSE(bad.hasValidType());
    EXPECT_EQ(bad.getType(), 1); // draws and writes as the default kind
    CQCPointType box(2);
    // Copying from a marker without a valid kind leaves the target alone. The source reports 1, so
    // a copy based on getType() would wrongly turn the box into a marble.
    box.copyType(bad);
    EXPECT_EQ(box.getType(), 2);
    box.copyType(CQCPointType(6));
    EXPECT_EQ(box.getType(), 6);

    // Stored ids outside 0..7 are ignored on reading, on both sides of the range and at the
    // largest int, and the marker keeps the kind it had.
    for (const char16_t* text : {u"9", u"-1", u"2147483647"}) {
        CQCPropertyNode node;
        node.addPair(new CQCPropertyValuePair(CString(u"Type"), CString(text)));
        CQCPointType t(3);
        t.readProperties(&node);
        EXPECT_EQ(t.getType(), 3);
    }
}

TEST(PointTypeModelTest, WriteAndReadBack) {
    CQCPointType t(4);
    // One call colours both the line and the brush, so a single-colour marker needs no second
    // call.
    t.setColor(CQCColor(RGB(1, 2, 3)));
    EXPECT_EQ(t.getLineInfo().getColor().getColor(), RGB(1, 2, 3));
    EXPECT_EQ(t.getBrushInfo().getColor(), RGB(1, 2, 3));
    t.getLineInfo().setWidth(2);
    t.getBrushInfo().setStyle(3);
    CQCPropertyNode node(CString(u"PointType"));
    t.writeProperties(&node);
    EXPECT_EQ(node.getValue(u"Type"), CString(u"4"));
    ASSERT_NE(node.findChild(u"ColorInfo"), nullptr);
    ASSERT_NE(node.findChild(u"BrushInfo"), nullptr);

    CQCPointType back;
    back.readProperties(&node);
    EXPECT_EQ(back.getType(), 4);
    EXPECT_EQ(back.getLineInfo(), t.getLineInfo());
    EXPECT_EQ(back.getBrushInfo().getColor(), RGB(1, 2, 3));
    EXPECT_EQ(back.getBrushInfo().getStyle(), 3);

    // The default kind is written out as well; a reader can count on finding the Type key.
    CQCPropertyNode def;
    CQCPointType().writeProperties(&def);
    EXPECT_EQ(def.getValue(u"Type"), CString(u"1"));
}

TEST_F(PointTypeTest, NoneDrawsNothing) {
    CQCPointType none(0);
    none.draw(&dc, {50, 50}, 5, true);
    EXPECT_EQ(countPainted(0, 0, kW, kH), 0);
}

// The box runs from centre minus size to centre plus size with the far edge excluded: 10 - 3 = 7
// up to, but not including, 10 + 3 = 13. It is therefore six pixels wide and reaches three pixels
// left of the centre but two to the right.
TEST_F(PointTypeTest, BoxOutlineCoversTwiceTheSize) {
    CQCPointType box(2);
    box.draw(&dc, {10, 10}, 3, false);
    // Outline on 7..12 in x and y; nothing at 6 or 13; the inside stays empty.
    for (int i = 7; i <= 12; ++i) {
        EXPECT_EQ(px(i, 7), kBlack) << i;
        EXPECT_EQ(px(i, 12), kBlack) << i;
        EXPECT_EQ(px(7, i), kBlack) << i;
        EXPECT_EQ(px(12, i), kBlack) << i;
    }
    EXPECT_FALSE(painted(6, 10));
    EXPECT_FALSE(painted(13, 10));
    EXPECT_FALSE(painted(10, 13));
    EXPECT_FALSE(painted(10, 10));

    box.draw(&dc, {40, 10}, 3, true);
    EXPECT_EQ(px(40, 10), kRed);
    EXPECT_EQ(px(37, 10), kBlack);
    EXPECT_FALSE(painted(43, 10));
    // Drawing must put the previous brush back. A marker's own brush left selected in the context
    // would colour later drawing and could not be deleted properly.
    EXPECT_EQ(dc.GetCurrentBrush()->GetSafeHandle(), GetStockObject(WHITE_BRUSH));
}

TEST_F(PointTypeTest, CrossArmsReachOnePixelBeyondTheSize) {
    CQCPointType cross(5);
    cross.draw(&dc, {10, 10}, 3, true);
    // With size 3 the arms run from 10 - 4 = 6 to 10 + 4 = 14, nine pixels and symmetric, unlike
    // the box.
    for (int i = 6; i <= 14; ++i) {
        EXPECT_EQ(px(i, 10), kBlack) << i;
        EXPECT_EQ(px(10, i), kBlack) << i;
    }
    EXPECT_FALSE(painted(5, 10));
    EXPECT_FALSE(painted(15, 10));
    EXPECT_FALSE(painted(10, 5));
    EXPECT_FALSE(painted(10, 15));
    EXPECT_FALSE(painted(11, 11));
}

TEST_F(PointTypeTest, CircleTriangleAndDiamondFillOnlyWhenAsked) {
    struct Case {
        int id;
        POINT at;
    };
    for (const Case& c : {Case{6, {15, 15}}, Case{3, {45, 15}}, Case{4, {75, 15}}}) {
        CQCPointType t(c.id);
        t.draw(&dc, c.at, 8, false);
        EXPECT_FALSE(painted(c.at.x, c.at.y + 2)) << c.id;
        // The window is three columns by three rows around the top of the shape, and its right and
        // bottom limits are excluded. Exactly three painted pixels mean a thin outline there for
        // each of the three shapes.
        EXPECT_EQ(countPainted(c.at.x - 1, c.at.y - 9, c.at.x + 2, c.at.y - 6), 3) << c.id; // top of the outline
        POINT filledAt{c.at.x, c.at.y + 40};
        t.draw(&dc, filledAt, 8, true);
        EXPECT_EQ(px(filledAt.x, filledAt.y + 2), kRed) << c.id;
        EXPECT_FALSE(painted(filledAt.x + 10, filledAt.y)) << c.id;
    }
}

TEST_F(PointTypeTest, DiagonalCrossIsTwoPixelsWideAndEndsAtTheCentre) {
    CQCPointType t(7);
    t.draw(&dc, {50, 50}, 1, false);
    EXPECT_EQ(px(50, 50), kBlack);
    // The size passed is 1, yet the arms reach three pixels from the centre: this kind has a fixed
    // extent.
    EXPECT_EQ(px(47, 47), kBlack);
    EXPECT_EQ(px(53, 47), kBlack);
    EXPECT_FALSE(painted(50, 43));
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(50, 50));
    // Two pixels wide: a horizontal scan through an arm crosses more than one pixel.
    EXPECT_GE(countPainted(40, 47, 60, 48), 3);
    EXPECT_EQ(t.getLineInfo().getWidth(), 1); // the copy was widened, not the marker's own pen
}

TEST_F(PointTypeTest, SizeAndFillChangeNothingForMarbleAndCrosses) {
    for (int id : {1, 5, 7}) {
        CQCPointType t(id);
        clear(kWhite);
        t.draw(&dc, {30, 30}, 3, false);
        std::vector<COLORREF> first;
        for (int y = 20; y < 42; ++y)
            for (int x = 20; x < 42; ++x)
                first.push_back(px(x, y));
        // Without this second clear the first drawing would still be there, and pixels left out by
        // the second one would go unnoticed.
        clear(kWhite);
        t.draw(&dc, {30, 30}, id == 5 ? 3 : 9, true); // the cross's arms follow the size, its fill does not
        // The index follows the row-by-row order in which the first pass stored its pixels, so
        // both pairs of loops must keep the same bounds and nesting.
        size_t i = 0;
        for (int y = 20; y < 42; ++y)
            for (int x = 20; x < 42; ++x)
                ASSERT_EQ(px(x, y), first[i++]) << id << " at " << x << "," << y;
    }
}

TEST_F(PointTypeTest, MarbleIsASpriteInTheLineColourOverAnUntouchedBackground) {
    clear(kGreen);
    CQCPointType marble;
    marble.getLineInfo().setColor(RGB(0, 0, 200));
    marble.draw(&dc, {20, 20}, 3, false);
    EXPECT_EQ(px(20, 20), RGB(0, 0, 200));
    // Sprite pixel (2, 1) lands on (19, 18), which puts the sprite's origin at (17, 17), three
    // pixels left of and above the centre.
    EXPECT_EQ(px(19, 18), RGB(254, 254, 255)); // highlight at sprite (2, 1)
    EXPECT_EQ(px(17, 17), kGreen);             // sprite corner: masked out
    EXPECT_EQ(px(16, 20), kGreen);
    EXPECT_EQ(px(24, 20), kGreen);

    // Near-white colours are drawn in 247 grey.
    marble.getLineInfo().setColor(RGB(255, 255, 255));
    marble.draw(&dc, {50, 20}, 3, false);
    EXPECT_EQ(px(50, 20), RGB(247, 247, 247));
    // The three components differ but each is above 247, which is enough to get the same grey as
    // pure white.
    marble.getLineInfo().setColor(RGB(248, 250, 255));
    marble.draw(&dc, {70, 20}, 3, false);
    EXPECT_EQ(px(70, 20), RGB(247, 247, 247));

    // The window colour itself vanishes but for the highlight.
    marble.getLineInfo().setColor(GetSysColor(COLOR_WINDOW));
    marble.draw(&dc, {50, 50}, 3, false);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // (A window colour above 247 in every component is drawn in 247 grey, so it stays visible.)
    if (!(GetRValue(window) > 247 && GetGValue(window) > 247 && GetBValue(window) > 247)) {
        EXPECT_EQ(px(50, 50), kGreen);
        EXPECT_EQ(px(49, 48), RGB(254, 254, 255));
    }
}

TEST_F(PointTypeTest, MarbleSpriteIsRenderedOnlyWhenTheColourChanges) {
    CQCPointType a, b;
    a.getLineInfo().setColor(RGB(10, 20, 30));
    b.getLineInfo().setColor(RGB(30, 20, 10));
    a.draw(&dc, {10, 10}, 3, false);
    // The counter keeps running across tests, so only differences from this value mean anything.
    // The draw before it has already put a's colour into the sprite.
    const int start = QCMarbleSprite::renderCount();
    a.draw(&dc, {20, 10}, 3, false);
    EXPECT_EQ(QCMarbleSprite::renderCount(), start);
    // The sprite holds one colour at a time: b's colour replaces a's, and a's has to be rendered
    // again, which makes two renderings.
    b.draw(&dc, {30, 10}, 3, false);
    a.draw(&dc, {40, 10}, 3, false);
    EXPECT_EQ(QCMarbleSprite::renderCount(), start + 2);
    EXPECT_EQ(px(30, 10), RGB(30, 20, 10));
    EXPECT_EQ(px(40, 10), RGB(10, 20, 30));
}

} // namespace
