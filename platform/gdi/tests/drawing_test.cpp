// Shapes, lines, pens, brushes and raster operations, checked pixel by pixel.
#include "platform/gdi/tests/gdi_fixture.h"

#include <vector>

namespace {

// Rectangle(10, 10, 20, 20) covers pixels 10 to 19 in both directions. paintedBox also reports
// exclusive right and bottom edges, so its result equals the arguments passed in. The later shapes
// sit further right because nothing is wiped in between.
TEST_F(DrawTest, RectangleLeavesRightAndBottomEdgeUnpainted) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(10, 10, 20, 20);
    EXPECT_EQ(px(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(px(19, 19), RGB(0, 0, 0));
    EXPECT_EQ(px(15, 15), RGB(255, 0, 0));
    EXPECT_FALSE(painted(20, 15));
    EXPECT_FALSE(painted(15, 20));
    EXPECT_EQ(paintedBox(), CRect(10, 10, 20, 20));

    // Without a pen the filled area is one pixel smaller to the right and bottom.
    dc.SelectStockObject(NULL_PEN);
    // The red brush is still selected. Without an outline the fill covers x 30 to 38 and y 10 to
    // 18, so (38, 18) is its last pixel and column 39 stays white.
    dc.Rectangle(30, 10, 40, 20);
    EXPECT_EQ(px(30, 10), RGB(255, 0, 0));
    EXPECT_EQ(px(38, 18), RGB(255, 0, 0));
    EXPECT_FALSE(painted(39, 15));
    EXPECT_FALSE(painted(35, 19));

    // A hollow brush leaves the inside alone.
    dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(50, 10, 60, 20);
    EXPECT_EQ(px(50, 15), RGB(0, 0, 0));
    EXPECT_FALSE(painted(55, 15));
    // pen and brush are locals that end with this test, while dc is used again in TearDown, so the
    // previous objects go back in first.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

TEST_F(DrawTest, EllipseStaysInsideItsBoundingRectangle) {
    CBrush brush(RGB(0, 0, 255));
    CBrush* old = dc.SelectObject(&brush);
    dc.Ellipse(10, 10, 30, 24);
    // The box is 20 wide and 14 high, and the outline must touch all four sides for it to match
    // exactly. The fill is then sampled at the centre, (20, 17).
    EXPECT_EQ(paintedBox(), CRect(10, 10, 30, 24));
    EXPECT_EQ(px(20, 17), RGB(0, 0, 255));
    EXPECT_EQ(px(10, 17), RGB(0, 0, 0)); // outline at the left end of the middle row
    EXPECT_FALSE(painted(10, 10));       // corners stay empty
    dc.SelectObject(old);
}

struct MarkerCase {
    const char* name;
    int kind; // 0 box, 1 cross
};

// Point markers of size 3 at (10, 10): a box covers 7..12, a cross 6..14 (right/bottom and end points out).
TEST_F(DrawTest, MarkerGeometryFollowsEndPointRule) {
    // A hollow brush leaves just the outline, drawn with the pen the DC starts with. Rectangle(7,
    // 7, 13, 13) then paints 7 to 12, which paintedBox reports as 13 exclusive.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(10 - 3, 10 - 3, 10 + 3, 10 + 3);
    EXPECT_EQ(paintedBox(), CRect(7, 7, 13, 13));
    CRect all(0, 0, kW, kH);
    // paintedBox scans the whole bitmap, so the box marker has to be wiped before the cross is
    // measured.
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // The line starts size + 1 before the centre and is drawn to size + 2 beyond it. As the end
    // point is left out, both arms reach 4 pixels: 36 to 44 around 40.
    dc.MoveTo(40 - 3 - 1, 10);
    dc.LineTo(40 + 3 + 2, 10);
    dc.MoveTo(40, 10 - 3 - 1);
    dc.LineTo(40, 10 + 3 + 2);
    EXPECT_EQ(paintedBox(), CRect(36, 6, 45, 15));
    EXPECT_TRUE(painted(44, 10));
    EXPECT_FALSE(painted(45, 10));
}

TEST_F(DrawTest, LinesDoNotPaintTheirEndPoint) {
    struct Case {
        POINT a, b;
    } cases[] = {{{5, 5}, {25, 5}}, {{5, 10}, {5, 30}}, {{30, 10}, {50, 30}}, {{80, 40}, {60, 20}}};
    // The cases cover a horizontal, a vertical and a diagonal line, plus a diagonal drawn up and
    // to the left, so the rule is tied to the direction of drawing and not to the larger
    // coordinate.
    for (const auto& c : cases) {
        dc.MoveTo(c.a);
        dc.LineTo(c.b);
        EXPECT_TRUE(painted(c.a.x, c.a.y)) << c.a.x << "," << c.a.y;
        EXPECT_FALSE(painted(c.b.x, c.b.y)) << c.b.x << "," << c.b.y;
        // The current position moves to the end point although that pixel is not painted, so a
        // following LineTo would start there and paint the corner.
        EXPECT_EQ(dc.GetCurrentPosition(), CPoint(c.b));
    }
    // A polyline paints every vertex but the last.
    POINT pts[] = {{5, 50}, {20, 50}, {20, 60}};
    dc.Polyline(pts, 3);
    EXPECT_TRUE(painted(20, 50));
    EXPECT_TRUE(painted(20, 59));
    EXPECT_FALSE(painted(20, 60));
    // A thin line is one pixel wide and not antialiased.
    EXPECT_EQ(countPainted(6, 4, 24, 7), 18);
    // The count above takes columns 6 to 23 and rows 4 to 6, so 18 means that one row is painted.
    // This check adds that the pixels are full black and not a shade.
    EXPECT_EQ(px(10, 5), RGB(0, 0, 0));
}

// Run lengths of painted / unpainted pixels along row y from x0.
template <class F> std::vector<int> runs(F isOn, int y, int x0, int x1) {
    // The first entry counts pixels in the state of (x0, y). If that pixel is painted, even
    // indexes are painted runs and odd ones are gaps: on, on, off gives {2, 1}.
    std::vector<int> out;
    bool on = isOn(x0, y);
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        bool v = isOn(x, y);
        if (v == on)
            ++n;
        else
            out.push_back(n), n = 1, on = v;
    }
    // A run is stored when the state changes, so the last one has to be added here. It is cut off
    // at x1 and may be shorter than the pattern's own run.
    out.push_back(n);
    return out;
}

TEST_F(DrawTest, StyledPensDrawTheirPatternAndWidePensDrawSolid) {
    // The lists go beyond one period, so the repeat is checked too: dash-dot is 9, 6, 3, 6 and
    // then starts again with 9.
    struct Case {
        int style;
        std::vector<int> pattern; // on, off, on, ...
    } cases[] = {{PS_DASH, {18, 6, 18, 6}},
                 {PS_DOT, {3, 3, 3, 3}},
                 {PS_DASHDOT, {9, 6, 3, 6, 9}},
                 {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3, 9}}};
    int y = 4;
    for (const auto& c : cases) {
        CPen pen(c.style, 1, RGB(0, 0, 0));
        CPen* old = dc.SelectObject(&pen);
        // Transparent mode leaves the gaps as they were, so they read as unpainted in runs.
        dc.SetBkMode(TRANSPARENT);
        dc.MoveTo(0, y);
        dc.LineTo(90, y);
        dc.SelectObject(old);
        auto r = runs([this](int x, int yy) { return painted(x, yy); }, y, 0, 90);
        // This must be an ASSERT because the loop below indexes r up to the pattern's size. Runs
        // beyond the pattern, including the one cut off at x = 90, are not compared.
        ASSERT_GE(r.size(), c.pattern.size()) << c.style;
        for (size_t i = 0; i < c.pattern.size(); ++i)
            EXPECT_EQ(r[i], c.pattern[i]) << "style " << c.style << " run " << i;
        y += 4;
    }
    // Opaque background fills the gaps with the background colour.
    CPen dash(PS_DASH, 1, RGB(0, 0, 0));
    // The loop put the previous pen back after each style, so old is the pen the DC had at the
    // start. It is kept through the next two selections and restored on the last line.
    CPen* old = dc.SelectObject(&dash);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.MoveTo(0, 30);
    dc.LineTo(90, 30);
    // The first dash covers x 0 to 17 and the gap 18 to 23, so x = 2 is pen colour and x = 20 is
    // background.
    EXPECT_EQ(px(2, 30), RGB(0, 0, 0));
    EXPECT_EQ(px(20, 30), RGB(0, 255, 0));
    // A dashed pen wider than 1 is solid.
    CPen wide(PS_DASH, 3, RGB(0, 0, 255));
    // Opaque mode with a green background is still set, so a gap would show up green. The loop
    // below stays one pixel inside the ends, where the shape of a wide line's cap would matter.
    dc.SelectObject(&wide);
    dc.MoveTo(5, 45);
    dc.LineTo(85, 45);
    for (int x = 6; x < 84; ++x)
        ASSERT_EQ(px(x, 45), RGB(0, 0, 255)) << x;
    EXPECT_EQ(px(40, 44), RGB(0, 0, 255));
    EXPECT_EQ(px(40, 46), RGB(0, 0, 255));
    EXPECT_FALSE(painted(40, 48));
    // The style read back is PS_SOLID although the pen was made with PS_DASH, while the width of 3
    // is kept.
    LOGPEN lp{};
    wide.GetLogPen(&lp);
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    // The null pen draws nothing.
    dc.SelectStockObject(NULL_PEN);
    dc.MoveTo(5, 55);
    dc.LineTo(85, 55);
    EXPECT_EQ(countPainted(0, 54, kW, 57), 0);
    dc.SelectObject(old);
}

TEST_F(DrawTest, HatchBrushesRepeatEveryEightPixels) {
    struct Case {
        int style;
        // The lambdas capture nothing, so they convert to plain function pointers. They tell for a
        // pixel of the DC whether it lies on a hatch line.
        bool (*line)(int x, int y);
    } cases[] = {
        {HS_HORIZONTAL, [](int, int y) { return y % 8 == 0; }},
        {HS_VERTICAL, [](int x, int) { return x % 8 == 0; }},
        {HS_FDIAGONAL, [](int x, int y) { return x % 8 == y % 8; }},
        {HS_BDIAGONAL, [](int x, int y) { return (x % 8) + (y % 8) == 7; }},
        {HS_CROSS, [](int x, int y) { return x % 8 == 0 || y % 8 == 0; }},
        {HS_DIAGCROSS, [](int x, int y) { return x % 8 == y % 8 || (x % 8) + (y % 8) == 7; }},
    };
    int x0 = 0;
    dc.SetBkMode(TRANSPARENT);
    for (const auto& c : cases) {
        CBrush brush(c.style, RGB(255, 0, 0));
        // Six strips of 16 pixels fill the 96-pixel width. The expected lines are computed from DC
        // coordinates, not from the strip's own corner, because hatches are aligned to the brush
        // origin at (0, 0). The 32 rows show four repeats.
        CRect r(x0, 0, x0 + 16, 32);
        dc.FillRect(&r, &brush);
        for (int y = 0; y < 32; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                ASSERT_EQ(px(x, y), c.line(x, y) ? RGB(255, 0, 0) : RGB(255, 255, 255))
                    << "style " << c.style << " at " << x << "," << y;
        x0 += 16;
    }
    // A pattern brush tiles its bitmap from the brush origin.
    CBitmap tile;
    // 32-bit pixels as 0x00RRGGBB (bytes B, G, R, X): red, green, blue, white.
    const uint32_t bits[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // Two pixels per row, top row first: red and green above blue and white.
    tile.CreateBitmap(2, 2, 1, 32, bits);
    CBrush pattern(&tile);
    CRect pr(40, 40, 46, 46);
    dc.FillRect(&pr, &pattern);
    // Pixel (x, y) takes tile pixel (x % 2, y % 2): (40, 40) gives (0, 0) red, (43, 40) gives (1,
    // 0) green and (44, 41) gives (0, 1) blue.
    EXPECT_EQ(px(40, 40), RGB(255, 0, 0));
    EXPECT_EQ(px(43, 40), RGB(0, 255, 0));
    EXPECT_EQ(px(44, 41), RGB(0, 0, 255));
    EXPECT_EQ(CreateHatchBrush(6, 0), nullptr); // no such hatch style
    // Opaque mode paints the gaps in the background colour.
    CBrush cross(HS_CROSS, RGB(0, 0, 0));
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 255, 0));
    CBrush* old = dc.SelectObject(&cross);
    dc.SelectStockObject(NULL_PEN);
    // With the null pen the fill covers x 0 to 15 and y 40 to 55. Row 40 is a multiple of 8 and so
    // a hatch line, while (3, 43) lies 3 pixels off the lines both ways.
    dc.Rectangle(0, 40, 17, 57);
    EXPECT_EQ(px(0, 40), RGB(0, 0, 0));
    EXPECT_EQ(px(3, 43), RGB(0, 255, 0));
    dc.SelectObject(old);
}

TEST_F(DrawTest, PolygonAndRegionFill) {
    CBrush brush(RGB(0, 128, 0));
    CBrush* old = dc.SelectObject(&brush);
    dc.SelectStockObject(NULL_PEN);
    // The apex is at (10, 5) and the base at y = 25. Without an outline the base row stays empty,
    // and (1, 6) is inside the bounding box but outside the slope.
    POINT tri[] = {{10, 5}, {20, 25}, {0, 25}};
    dc.Polygon(tri, 3);
    EXPECT_EQ(px(10, 20), RGB(0, 128, 0));
    EXPECT_FALSE(painted(10, 25));
    EXPECT_FALSE(painted(1, 6));

    // The outline of a polygon paints every vertex, the closing edge included.
    CPen* oldPen = dc.SelectObject(static_cast<CPen*>(CGdiObject::FromHandle(GetStockObject(BLACK_PEN))));
    dc.SelectStockObject(NULL_BRUSH);
    POINT outline[] = {{70, 30}, {90, 50}, {70, 50}};
    dc.Polygon(outline, 3);
    for (const POINT& v : outline)
        EXPECT_EQ(px(v.x, v.y), RGB(0, 0, 0)) << v.x << "," << v.y;
    // The hypotenuse passes (80, 40), so (80, 45) is inside the triangle and shows that the hollow
    // brush left it alone.
    EXPECT_FALSE(painted(80, 45));
    dc.SelectObject(oldPen);
    dc.SelectObject(&brush);

    CRgn a, b, both;
    a.CreateRectRgn(30, 5, 50, 25);
    b.CreateEllipticRgn(40, 15, 60, 35);
    // CombineRgn replaces the contents of a region that must already exist, so the target starts
    // as an empty rectangle.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    // (31, 6) lies in the rectangle alone and (50, 25) is the centre of the ellipse. (50, 5) is in
    // neither: x = 50 is the rectangle's excluded right edge, and the ellipse starts at y = 15.
    EXPECT_TRUE(both.PtInRegion(31, 6));
    EXPECT_TRUE(both.PtInRegion(50, 25));
    EXPECT_FALSE(both.PtInRegion(50, 5));
    CBrush blue(RGB(0, 0, 255));
    dc.FillRgn(&both, &blue);
    EXPECT_EQ(px(49, 24), RGB(0, 0, 255));
    EXPECT_FALSE(painted(50, 6));
    CRgn diff;
    diff.CreateRectRgn(0, 0, 0, 0);
    diff.CombineRgn(&a, &b, RGN_DIFF);
    // (45, 22) lies in both shapes, so taking b away from a removes it.
    EXPECT_FALSE(diff.PtInRegion(45, 22));
    CRect box;
    EXPECT_EQ(both.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(30, 5, 60, 35));

    // Frame of a rectangle region, 2 pixels wide.
    CRgn frame;
    frame.CreateRectRgn(64, 5, 84, 25);
    CBrush black(RGB(0, 0, 0));
    // The frame grows inward: the region covers 64 to 83, so columns 64, 65, 82 and 83 are border
    // and (66, 7) is the first pixel left empty.
    dc.FrameRgn(&frame, &black, 2, 2);
    EXPECT_EQ(px(64, 5), RGB(0, 0, 0));
    EXPECT_EQ(px(65, 6), RGB(0, 0, 0));
    EXPECT_FALSE(painted(66, 7));
    EXPECT_EQ(px(83, 24), RGB(0, 0, 0));
    EXPECT_FALSE(painted(84, 24));
    dc.SelectObject(old);
}

TEST_F(DrawTest, XorDrawnTwiceRestoresTheImage) {
    // The backdrop mixes hatch lines with gaps, so the restore is tested over more than one
    // colour.
    CBrush back(HS_DIAGCROSS, RGB(10, 100, 200));
    CRect all(0, 0, kW, kH);
    dc.FillRect(&all, &back);
    QImage before = vodid::gdi::imageOf(dc);
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 255, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    // All three modes undo themselves when applied twice: d ^ p ^ p is d, ~~d is d, and ~(~(d ^ p)
    // ^ p) is d again.
    struct Case {
        int rop;
    } cases[] = {{R2_XORPEN}, {R2_NOT}, {R2_NOTXORPEN}};
    for (const auto& c : cases) {
        // SetROP2 returns the previous mode, so this also checks that a pass starts from
        // R2_COPYPEN, which the end of the loop sets again.
        EXPECT_EQ(dc.SetROP2(c.rop), R2_COPYPEN);
        dc.Rectangle(10, 10, 40, 30);
        dc.MoveTo(0, 50);
        dc.LineTo(90, 55);
        // The first drawing must change the image, or the equality after the second one would
        // prove nothing.
        EXPECT_NE(vodid::gdi::imageOf(dc), before) << c.rop;
        dc.Rectangle(10, 10, 40, 30);
        dc.MoveTo(0, 50);
        dc.LineTo(90, 55);
        EXPECT_EQ(vodid::gdi::imageOf(dc), before) << c.rop;
        dc.SetROP2(R2_COPYPEN);
    }
    // XOR of white with red gives cyan; NOT inverts.
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    dc.SetROP2(R2_XORPEN);
    dc.MoveTo(0, 5);
    dc.LineTo(10, 5);
    EXPECT_EQ(px(3, 5), RGB(0, 255, 255));
    dc.SetROP2(R2_NOT);
    dc.MoveTo(0, 6);
    dc.LineTo(10, 6);
    EXPECT_EQ(px(3, 6), RGB(0, 0, 0));
    dc.SetROP2(R2_COPYPEN);
    dc.InvertRect(CRect(20, 0, 30, 10));
    EXPECT_EQ(px(25, 5), RGB(0, 0, 0));
    // The focus rectangle is dotted by inverting every other pixel, so (40, 0) changes and (41, 0)
    // does not. Drawing the same rectangle again takes it away.
    dc.DrawFocusRect(CRect(40, 0, 50, 10));
    EXPECT_NE(px(40, 0), RGB(255, 255, 255));
    EXPECT_EQ(px(41, 0), RGB(255, 255, 255));
    dc.DrawFocusRect(CRect(40, 0, 50, 10));
    EXPECT_EQ(countPainted(40, 0, 50, 10), 0);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

TEST_F(DrawTest, SolidFillsEdgesAndPixels) {
    // This overload takes a width and a height, so the fill covers 5 to 14.
    dc.FillSolidRect(5, 5, 10, 10, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3)); // the fill sets the background colour
    EXPECT_EQ(px(14, 14), RGB(1, 2, 3));
    EXPECT_FALSE(painted(15, 14));
    // The first colour is for the top and left sides, the second for the bottom and right. The
    // shared corner (29, 5) gets the second one.
    dc.Draw3dRect(20, 5, 10, 10, RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(px(20, 5), RGB(255, 0, 0));
    EXPECT_EQ(px(29, 14), RGB(0, 0, 255));
    EXPECT_EQ(px(29, 5), RGB(0, 0, 255));
    EXPECT_FALSE(painted(25, 10));
    CRect edge(40, 5, 60, 25);
    // A sunken edge is two pixels wide, and BF_ADJUST shrinks the rectangle to what is left
    // inside: 40 becomes 42 and 60 becomes 58.
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(edge, CRect(42, 7, 58, 23));
    EXPECT_EQ(px(40, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(px(59, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(dc.SetPixel(70, 10, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(px(70, 10), RGB(9, 8, 7));
    // Column kW is the first one outside the bitmap, where there is no colour to read.
    EXPECT_EQ(dc.GetPixel(kW, 0), CLR_INVALID);
    CBrush frame(RGB(0, 0, 0));
    dc.FrameRect(CRect(70, 20, 80, 30), &frame);
    EXPECT_EQ(px(79, 29), RGB(0, 0, 0));
    EXPECT_FALSE(painted(75, 25));
}

} // namespace

// Arcs and pies run counter-clockwise from the radial through the start point to the one through the end
// point: east to north is the upper right quarter, north to east the other three.
TEST_F(DrawTest, ArcAndPieRunCounterClockwiseFromStartToEnd) {
    CBrush brush(RGB(0, 0, 255));
    CBrush* old = dc.SelectObject(&brush);
    // After the bounding box come the start point (30, 20), east of the centre (20, 20), and the
    // end point (20, 10), north of it. (24, 15) lies in that quarter; the other two samples do
    // not.
    dc.Pie(10, 10, 30, 30, 30, 20, 20, 10);
    EXPECT_EQ(px(24, 15), RGB(0, 0, 255));
    EXPECT_FALSE(painted(15, 25));
    EXPECT_FALSE(painted(15, 15));
    CRect all(0, 0, kW, kH);
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // The same two points swapped select the remaining three quarters, so the samples turn round.
    dc.Pie(10, 10, 30, 30, 20, 10, 30, 20);
    EXPECT_FALSE(painted(24, 15));
    EXPECT_EQ(px(15, 25), RGB(0, 0, 255));
    EXPECT_EQ(px(15, 15), RGB(0, 0, 255));
    dc.SelectObject(old);

    dc.FillSolidRect(&all, RGB(255, 255, 255));
    dc.Arc(10, 10, 30, 30, 30, 20, 20, 10);
    CRect box = paintedBox();
    EXPECT_FALSE(box.IsRectEmpty());
    // The quarter arc spans about x 20 to 29 and y 10 to 20. The left and bottom limits leave a
    // pixel of slack for how the ends are rounded.
    EXPECT_GE(box.left, 19);
    EXPECT_LE(box.bottom, 22);
    EXPECT_LE(box.right, 30); // the right edge of the bounding rectangle stays out
}
