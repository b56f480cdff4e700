// A white memory DC to draw on, pixel helpers, and the PNG of every drawing test.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// GoogleTest finds PrintTo by the type of its argument. With these overloads a failed comparison
// shows coordinates instead of raw bytes.
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}
inline void PrintTo(const CSize& s, std::ostream* os) {
    *os << "(" << s.cx << "," << s.cy << ")";
}

// SetUp selects a white bitmap into dc, the tests draw on it and read it back through the pixel
// helpers, and TearDown saves the result. GoogleTest builds a new fixture object per test, so no
// drawing carries over.
class DrawTest : public ::testing::Test {
protected:
    static constexpr int kW = 96, kH = 64;
    CDC dc;
    CBitmap bmp;
    CBitmap* oldBmp = nullptr;

    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        // The bitmap is made compatible with a screen DC because a new memory DC holds a
        // monochrome bitmap in GDI, and one made from it would be monochrome too.
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, kW, kH));
        oldBmp = dc.SelectObject(&bmp);
        ASSERT_NE(oldBmp, nullptr);
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        // The picture is taken while bmp is still selected, since dc shows its old bitmap
        // afterwards.
        vodid::gdi::savePng(vodid::gdi::imageOf(dc), VODID_ARTIFACTS_DIR "/gdi", name);
        dc.SelectObject(oldBmp);
    }

    COLORREF px(int x, int y) { return dc.GetPixel(x, y); }
    // Anything drawn in pure white counts as unpainted.
    bool painted(int x, int y) { return px(x, y) != RGB(255, 255, 255); }
    // Number of pixels in the rectangle that are not white.
    int countPainted(int l, int t, int r, int b) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += painted(x, y) ? 1 : 0;
        return n;
    }
    // Bounding box of the non-white pixels (empty when none).
    CRect paintedBox() {
        // The box starts inside out, so the first painted pixel sets all four sides: a single
        // pixel at (10, 10) gives (10, 10, 11, 11).
        CRect box(kW, kH, 0, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (painted(x, y)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        // Without painted pixels the box is still inside out, and a plain zero rectangle is
        // returned instead.
        return box.IsRectEmpty() ? CRect() : box;
    }
};
