// Object selection, saved states, mapping modes, clipping, device capabilities, stock objects.
#include "platform/gdi/tests/gdi_fixture.h"

namespace {

TEST_F(DrawTest, SelectObjectReturnsThePreviousObject) {
    CPen red(PS_SOLID, 1, RGB(255, 0, 0)), blue(PS_SOLID, 2, RGB(0, 0, 255));
    CPen* first = dc.SelectObject(&red);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_hObject, GetStockObject(BLACK_PEN)); // a new DC holds the stock black pen
    EXPECT_EQ(dc.SelectObject(&blue), &red);
    EXPECT_EQ(dc.GetCurrentPen(), &blue);
    EXPECT_EQ(dc.SelectObject(first), &blue);

    CBrush brush(RGB(1, 2, 3));
    CBrush* firstBrush = dc.SelectObject(&brush);
    EXPECT_EQ(firstBrush->m_hObject, GetStockObject(WHITE_BRUSH));
    CGdiObject* prev = dc.SelectStockObject(NULL_BRUSH);
    EXPECT_EQ(prev, &brush);
    EXPECT_EQ(dc.SelectObject(firstBrush)->m_hObject, GetStockObject(NULL_BRUSH));

    CFont font;
    font.CreatePointFont(100, u"Arial");
    CFont* oldFont = dc.SelectObject(&font);
    EXPECT_EQ(oldFont->m_hObject, GetStockObject(SYSTEM_FONT));
    LOGFONT lf{};
    EXPECT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(lf.lfHeight, -13); // 10 points at 96 dpi
    EXPECT_EQ(dc.SelectObject(oldFont), &font);

    // Win32 form: the previous handle comes back.
    HPEN h = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ before = SelectObject(dc.m_hDC, h);
    EXPECT_EQ(before, GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc.m_hDC, before), h);
    EXPECT_TRUE(DeleteObject(h));
}

TEST_F(DrawTest, DeletingASelectedObjectKeepsTheDcUsable) {
    auto* pen = new CPen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(pen);
    delete pen; // the DC keeps the pen's record until it is replaced
    dc.MoveTo(0, 0);
    dc.LineTo(10, 0);
    EXPECT_EQ(px(5, 0), RGB(255, 0, 0));
    CPen* current = dc.SelectObject(old);
    ASSERT_NE(current, nullptr); // a wrapper for the orphaned record
    EXPECT_EQ(current->GetObjectType(), OBJ_PEN);
    // Stock objects cannot be deleted.
    CGdiObject stock;
    stock.CreateStockObject(BLACK_BRUSH);
    EXPECT_TRUE(stock.DeleteObject());
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObject(GetStockObject(BLACK_BRUSH), sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
    EXPECT_EQ(lb.lbColor, RGB(0, 0, 0));
}

TEST_F(DrawTest, SaveAndRestoreDc) {
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    int first = dc.SaveDC();
    EXPECT_EQ(first, 1);
    CPen* old = dc.SelectObject(&red);
    dc.SetTextColor(RGB(1, 1, 1));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.IntersectClipRect(0, 0, 10, 10);
    int second = dc.SaveDC();
    EXPECT_EQ(second, 2);
    dc.SetTextColor(RGB(2, 2, 2));
    dc.SelectStockObject(NULL_PEN);
    ASSERT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 1, 1));
    EXPECT_EQ(dc.GetCurrentPen(), &red);
    ASSERT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetCurrentPen()->m_hObject, old->m_hObject);
    CRect clip;
    EXPECT_EQ(dc.GetClipBox(&clip), SIMPLEREGION);
    EXPECT_EQ(clip, CRect(0, 0, kW, kH));
    EXPECT_FALSE(dc.RestoreDC(1)); // nothing saved any more
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST_F(DrawTest, AnisotropicAndIsotropicMapping) {
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(50, 200);
    dc.SetViewportOrg(10, 4);
    dc.SetWindowOrg(0, 0);
    POINT p{40, 20};
    dc.LPtoDP(&p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 44);
    dc.DPtoLP(&p);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 20);
    CBrush black(RGB(0, 0, 0));
    CRect logical(0, 0, 20, 10);
    dc.FillRect(&logical, &black);
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0); // origins stay in MM_TEXT
    EXPECT_EQ(paintedBox(), CRect(10, 4, 20, 24));

    // Isotropic keeps units square: the larger viewport scale shrinks to the smaller one.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(50, 200);
    EXPECT_EQ(dc.GetViewportExt(), CSize(50, 50));
    // Printing maps a screen-sized page onto the printer's resolution.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1024, 768);
    dc.SetViewportExt(2480, 1860);
    dc.SetViewportOrg(0, 0);
    CSize s(100, 0);
    dc.LPtoDP(&s);
    EXPECT_EQ(s.cx, 242);
    // Fixed modes grow y upward.
    dc.SetMapMode(MM_LOMETRIC);
    POINT mm{254, 254};
    dc.LPtoDP(&mm);
    EXPECT_EQ(mm.x, 96);
    EXPECT_EQ(mm.y, -96);
    dc.SetMapMode(MM_TEXT);
}

// Coordinates at the 32-bit limits (a persisted size, an infinite value scaled) are clamped on the
// way to the device, never wrapped: what lies on the surface is painted, and a line across the
// whole range costs no more than one across the surface.
TEST_F(DrawTest, CoordinatesAtThe32BitLimitsAreClamped) {
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    CPen solid(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&solid);
    dc.MoveTo(10, 5);
    dc.LineTo(kMax, 5);
    dc.MoveTo(kMin, 6);
    dc.LineTo(50, 6);
    EXPECT_EQ(countPainted(0, 5, kW, 6), kW - 10);
    EXPECT_EQ(countPainted(0, 6, kW, 7), 50);
    // A styled pen keeps its pattern over the part that lies off the surface: 18 on, 6 off.
    CPen dashed(PS_DASH, 1, RGB(0, 0, 0));
    dc.SelectObject(&dashed);
    dc.MoveTo(-1000, 8);
    dc.LineTo(kW, 8);
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(painted(x, 8), (x + 1000) % 24 < 18) << x;
    dc.SelectObject(oldPen);

    // Shapes spanning the whole range cover the surface, also scaled by a mapping mode.
    CBrush black(RGB(0, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&black);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(3, 3);
    POINT far[2] = {{kMin, kMax}, {kMax / 2, kMin / 2}};
    dc.LPtoDP(far, 2);
    EXPECT_EQ(far[0].x, -vodid::kCoordinateLimit);
    EXPECT_EQ(far[0].y, vodid::kCoordinateLimit);
    EXPECT_EQ(far[1].x, vodid::kCoordinateLimit);
    EXPECT_EQ(far[1].y, -vodid::kCoordinateLimit);
    CSize huge(kMax, kMin);
    dc.LPtoDP(&huge);
    EXPECT_EQ(huge, CSize(vodid::kCoordinateLimit, -vodid::kCoordinateLimit));
    dc.Rectangle(kMin, kMin, kMax, 20);
    dc.Ellipse(kMin, kMin, kMax, kMax);
    CRect all(kMin, kMin, kMax, kMax);
    dc.FillRect(&all, &black);
    dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(countPainted(0, 0, kW, kH), kW * kH);
    // Origins far out shift nothing past the limits.
    dc.SetWindowOrg(kMin, kMin);
    dc.OffsetWindowOrg(kMin, kMin);
    EXPECT_EQ(dc.GetWindowOrg(), CPoint(kMin, kMin));
    POINT p{kMax, kMax};
    dc.LPtoDP(&p, 1);
    EXPECT_EQ(p.x, vodid::kCoordinateLimit);
    dc.SetWindowOrg(0, 0);
    dc.SelectObject(oldBrush);
}

TEST_F(DrawTest, ClippingLimitsDrawing) {
    CBrush black(RGB(0, 0, 0));
    CRect all(0, 0, kW, kH);
    EXPECT_EQ(dc.IntersectClipRect(10, 10, 30, 30), SIMPLEREGION);
    dc.ExcludeClipRect(15, 15, 20, 20);
    dc.FillRect(&all, &black);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(10, 10, 30, 30));
    EXPECT_FALSE(dc.PtVisible(17, 17));
    EXPECT_TRUE(dc.RectVisible(CRect(0, 0, 11, 11)));
    EXPECT_EQ(dc.GetPixel(5, 5), CLR_INVALID); // outside the clip region
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(countPainted(0, 0, kW, kH), 20 * 20 - 5 * 5);
    EXPECT_FALSE(painted(17, 17));
    EXPECT_TRUE(painted(29, 29));
    EXPECT_FALSE(painted(30, 29));

    CRgn ellipse;
    ellipse.CreateEllipticRgn(40, 10, 80, 50);
    dc.SelectClipRgn(&ellipse);
    dc.FillSolidRect(&all, RGB(255, 0, 0));
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(px(60, 30), RGB(255, 0, 0));
    EXPECT_EQ(px(41, 11), RGB(255, 255, 255));
    EXPECT_EQ(px(12, 12), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, kW, kH));
    // Clipping in logical units under a mapping.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(2, 2);
    dc.IntersectClipRect(0, 0, 5, 5);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 5, 5));
    dc.SetMapMode(MM_TEXT);
    dc.SelectClipRgn(nullptr);
}

TEST_F(DrawTest, DeviceCapsAndCompatibleBitmaps) {
    vodid::gdi::setScreenSize(SIZE{1024, 768});
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 1024);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 768);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_FALSE(dc.IsPrinting());
    // A bitmap compatible with a new memory DC is monochrome, as in GDI; one compatible with a DC
    // holding a colour bitmap is in colour.
    CDC fresh;
    fresh.CreateCompatibleDC(&dc);
    CBitmap mono, colour;
    mono.CreateCompatibleBitmap(&fresh, 4, 4);
    colour.CreateCompatibleBitmap(&dc, 4, 4);
    BITMAP bm{};
    mono.GetBitmap(&bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    colour.GetBitmap(&bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidth, 4);
    // A bitmap can be selected into one DC at a time.
    EXPECT_EQ(fresh.SelectObject(&bmp), nullptr);
}

TEST(StockObjects, SystemColoursAndStockObjects) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_TRUE(DeleteObject(b));
    LOGBRUSH lb{};
    GetObject(b, sizeof(lb), &lb);
    EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
    struct Case {
        int index;
        DWORD type;
    } cases[] = {{WHITE_BRUSH, OBJ_BRUSH},  {NULL_BRUSH, OBJ_BRUSH},   {BLACK_PEN, OBJ_PEN},
                 {NULL_PEN, OBJ_PEN},       {SYSTEM_FONT, OBJ_FONT},   {DEFAULT_GUI_FONT, OBJ_FONT},
                 {ANSI_VAR_FONT, OBJ_FONT}, {DEFAULT_PALETTE, OBJ_PAL}};
    for (const auto& c : cases)
        EXPECT_EQ(GetObjectType(GetStockObject(c.index)), c.type) << c.index;
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
}

} // namespace
