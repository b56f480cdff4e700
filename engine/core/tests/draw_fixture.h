// A memory DC over a small white bitmap for the drawing tests, pixel helpers, and a PNG of every
// drawing saved to the artifacts folder.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

#include <string>

// SetUp selects the bitmap into the DC and paints it white before the test body runs; TearDown
// exports it and then puts the former bitmap back. White doubles as the mark for "unpainted", so a
// white stroke counts as nothing drawn.
class EngineDrawTest : public ::testing::Test {
protected:
    static constexpr int kW = 100, kH = 100;
    static constexpr COLORREF kWhite = RGB(255, 255, 255);
    CDC dc;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;

    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        // A fresh memory DC holds a monochrome bitmap, so the screen DC supplies the colour
        // format.
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, kW, kH));
        oldBitmap = dc.SelectObject(&bitmap);
        clear(kWhite);
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        vodid::gdi::savePng(vodid::gdi::imageOf(dc), VODID_ARTIFACTS_DIR "/engine", name);
        // bitmap is declared after dc and so destroyed first; it has to be out of the DC by then.
        dc.SelectObject(oldBitmap);
    }

    void clear(COLORREF color) {
        const CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, color);
    }
    COLORREF px(int x, int y) { return dc.GetPixel(x, y); }
    bool painted(int x, int y) { return px(x, y) != kWhite; }
    // Right and bottom are exclusive.
    int countPainted(int l, int t, int r, int b) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += painted(x, y) ? 1 : 0;
        return n;
    }
};
