// Block transfers: raster operations, colour/monochrome conversion, masks, stretching.
#include "platform/gdi/tests/gdi_fixture.h"

namespace {

// A memory DC with its own colour bitmap filled with one colour.
struct Surface {
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    Surface(CDC* like, int w, int h, COLORREF fill, bool mono = false) {
        dc.CreateCompatibleDC(like);
        if (mono)
            bmp.CreateBitmap(w, h, 1, 1, nullptr);
        else
            bmp.CreateCompatibleBitmap(like, w, h);
        old = dc.SelectObject(&bmp);
        CRect r(0, 0, w, h);
        dc.FillSolidRect(&r, fill);
    }
    ~Surface() { dc.SelectObject(old); }
};

TEST_F(DrawTest, BitBltRasterOperations) {
    const COLORREF S = RGB(0xF0, 0x0F, 0x55), D = RGB(0x3C, 0xC3, 0xAA), P = RGB(0x12, 0x34, 0x56);
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, S},
        {SRCPAINT, S | D},
        {SRCAND, S & D},
        {SRCINVERT, S ^ D},
        {SRCERASE, S & (~D & 0xFFFFFF)},
        {NOTSRCCOPY, ~S & 0xFFFFFF},
        {PATCOPY, P},
        {PATINVERT, P ^ D},
        {MERGECOPY, P & S},
        {DSTINVERT, ~D & 0xFFFFFF},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
    };
    Surface src(&dc, 8, 8, S);
    CBrush pattern(P);
    CBrush* oldBrush = dc.SelectObject(&pattern);
    int x = 0;
    for (const auto& c : cases) {
        dc.FillSolidRect(x, 0, 8, 8, D);
        ASSERT_TRUE(dc.BitBlt(x, 0, 8, 8, &src.dc, 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(px(x + 3, 3), c.expected) << std::hex << "rop " << c.rop;
        EXPECT_EQ(px(x + 8, 3), x + 8 < kW ? RGB(255, 255, 255) : CLR_INVALID);
        x += 8;
    }
    dc.SelectObject(oldBrush);
    // A blit honours the clip region.
    dc.IntersectClipRect(0, 20, 4, 40);
    dc.BitBlt(0, 20, 8, 8, &src.dc, 0, 0, SRCCOPY);
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(px(3, 21), S);
    EXPECT_EQ(px(4, 21), RGB(255, 255, 255));
}

TEST_F(DrawTest, ColourAndMonochromeConversion) {
    // Colour to monochrome: the source's background colour becomes white, everything else black.
    Surface colour(&dc, 8, 8, RGB(255, 255, 255));
    colour.dc.FillSolidRect(2, 2, 4, 4, RGB(200, 0, 0));
    colour.dc.SetBkColor(RGB(255, 255, 255));
    CBitmap mask;
    mask.CreateBitmap(8, 8, 1, 1, nullptr);
    CDC maskDC;
    maskDC.CreateCompatibleDC(&dc);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    maskDC.BitBlt(0, 0, 8, 8, &colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(maskDC.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(maskDC.GetPixel(3, 3), RGB(0, 0, 0));
    // Monochrome to colour: black bits take the text colour, white bits the background colour.
    dc.SetTextColor(RGB(0, 0, 255));
    dc.SetBkColor(RGB(0, 255, 0));
    dc.BitBlt(10, 10, 8, 8, &maskDC, 0, 0, SRCCOPY);
    EXPECT_EQ(px(10, 10), RGB(0, 255, 0));
    EXPECT_EQ(px(13, 13), RGB(0, 0, 255));
    // Drawing into a monochrome bitmap maps colours to the nearer of black and white.
    maskDC.FillSolidRect(0, 0, 8, 8, RGB(250, 240, 230));
    EXPECT_EQ(maskDC.GetPixel(1, 1), RGB(255, 255, 255));
    maskDC.FillSolidRect(0, 0, 8, 8, RGB(90, 20, 200));
    EXPECT_EQ(maskDC.GetPixel(1, 1), RGB(0, 0, 0));
    maskDC.SelectObject(oldMask);
}

// The transparent sprite drawing of a marble: mask 1 keeps the target, mask 0 copies the sprite.
TEST_F(DrawTest, MaskBltCopiesWhereTheMaskIsZero) {
    dc.FillSolidRect(0, 0, kW, kH, RGB(255, 255, 0));
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    Surface sprite(&dc, 7, 7, background);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 200));
    CBrush brush(RGB(0, 0, 200));
    CPen* op = sprite.dc.SelectObject(&pen);
    CBrush* ob = sprite.dc.SelectObject(&brush);
    sprite.dc.Ellipse(0, 0, 7, 7);
    sprite.dc.SetPixel(2, 2, RGB(254, 254, 255));
    sprite.dc.SelectObject(op);
    sprite.dc.SelectObject(ob);
    CDC maskDC;
    maskDC.CreateCompatibleDC(&dc);
    CBitmap mask;
    mask.CreateBitmap(7, 7, 1, 1, nullptr);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    sprite.dc.SetBkColor(background);
    maskDC.BitBlt(0, 0, 7, 7, &sprite.dc, 0, 0, SRCCOPY);
    maskDC.SelectObject(oldMask);

    ASSERT_TRUE(dc.MaskBlt(20 - 3, 20 - 3, 7, 7, &sprite.dc, 0, 0, mask, 0, 0, 0xCCAA0020));
    EXPECT_EQ(px(20, 20), RGB(0, 0, 200));
    EXPECT_EQ(px(19, 19), RGB(254, 254, 255)); // the highlight
    EXPECT_EQ(px(17, 17), RGB(255, 255, 0));   // corner of the sprite: target kept
    EXPECT_EQ(px(16, 20), RGB(255, 255, 0));
    EXPECT_EQ(MAKEROP4(0x00AA0029, SRCCOPY), 0xCCAA0029u); // keep where 1, copy where 0
    // A colour bitmap is no mask.
    CBitmap notMono;
    notMono.CreateCompatibleBitmap(&dc, 7, 7);
    EXPECT_FALSE(dc.MaskBlt(0, 0, 7, 7, &sprite.dc, 0, 0, notMono, 0, 0, 0xCCAA0020));
}

TEST_F(DrawTest, StretchBltScalesAndMapsThroughTheViewport) {
    Surface src(&dc, 4, 4, RGB(255, 0, 0));
    src.dc.FillSolidRect(2, 0, 2, 4, RGB(0, 0, 255));
    ASSERT_TRUE(dc.StretchBlt(0, 0, 16, 8, &src.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(px(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(px(8, 0), RGB(0, 0, 255));
    EXPECT_EQ(px(15, 7), RGB(0, 0, 255));
    EXPECT_FALSE(painted(16, 0));
    EXPECT_FALSE(painted(0, 8));
    // Mirrored destination extent mirrors the picture.
    dc.StretchBlt(40 + 16, 0, -16, 8, &src.dc, 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(px(40, 0), RGB(0, 0, 255));
    EXPECT_EQ(px(55, 0), RGB(255, 0, 0));
    // Under a 2x viewport a logical 4x4 block covers 8x8 pixels.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(2, 2);
    dc.BitBlt(10, 10, 4, 4, &src.dc, 0, 0, SRCCOPY);
    dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(px(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(px(27, 27), RGB(0, 0, 255));
    EXPECT_FALSE(painted(28, 27));
}

} // namespace
