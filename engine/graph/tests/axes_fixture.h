// A white memory DC with a known font for the axis, grid, cursor and legend drawing tests; every
// drawing is saved as a PNG under the artifacts folder.
#pragma once

#include "engine/graph/font.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

#include <string>

// Gives each drawing test a 640 by 480 bitmap to draw on and read back pixel by pixel. SetUp
// selects the bitmap into the memory DC before filling it white, since the pixel helpers take
// anything other than white as drawn. TearDown writes the picture out while the bitmap is still
// selected, then puts the old one back so that bmp is free when it is destroyed.
class AxesDrawTest : public ::testing::Test {
protected:
    static constexpr int kW = 640, kH = 480;
    static constexpr COLORREF kWhite = RGB(255, 255, 255);
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    CDC dc;
    CBitmap bmp;
    CBitmap* oldBmp = nullptr;
    CQCFont font;

    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        // The bitmap is made against a screen DC because a fresh memory DC holds a monochrome
        // bitmap and would yield another monochrome one.
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, kW, kH));
        oldBmp = dc.SelectObject(&bmp);
        ASSERT_NE(oldBmp, nullptr);
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, kWhite);
        dc.SetBkMode(TRANSPARENT);
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = 400;
        const char16_t face[] = u"Arial";
        for (size_t i = 0; i < sizeof(face) / sizeof(face[0]); ++i)
            lf.lfFaceName[i] = face[i];
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterised tests have slashes in their names, which a file path would take as
        // folders.
        for (char& c : name)
            if (c == '/') c = '_';
        vodid::gdi::savePng(vodid::gdi::imageOf(dc), VODID_ARTIFACTS_DIR "/engine_graph", name);
        dc.SelectObject(oldBmp);
    }

    COLORREF px(int x, int y) { return dc.GetPixel(x, y); }
    bool painted(int x, int y) { return px(x, y) != kWhite; }
    // Number of non-white pixels in [l, r) x [t, b).
    int countPainted(int l, int t, int r, int b) {
        // Bounds are tested before the pixel is read: GDI's GetPixel answers CLR_INVALID outside
        // the bitmap, which would count as not white.
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += (x >= 0 && y >= 0 && x < kW && y < kH && painted(x, y)) ? 1 : 0;
        return n;
    }
    int countColor(int l, int t, int r, int b, COLORREF c) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += (x >= 0 && y >= 0 && x < kW && y < kH && px(x, y) == c) ? 1 : 0;
        return n;
    }
};

inline std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}
