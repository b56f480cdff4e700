// A white memory DC for the drawing tests of chart parts, with pixel helpers; every test that uses
// it saves its picture as a PNG under the artifacts folder.
#pragma once

#include "engine/graph/tests/test_font.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

class ChartPartCanvas : public ::testing::Test {
protected:
    static constexpr int kW = 240, kH = 160;
    CDC dc;
    CBitmap bmp;
    CBitmap* oldBmp = nullptr;

    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, kW, kH));
        oldBmp = dc.SelectObject(&bmp);
        ASSERT_NE(oldBmp, nullptr);
        CRect all(0, 0, kW, kH);
        dc.FillSolidRect(&all, RGB(255, 255, 255));
        dc.SetBkMode(TRANSPARENT);
    }

    void TearDown() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        vodid::gdi::savePng(vodid::gdi::imageOf(dc), VODID_ARTIFACTS_DIR "/engine_graph", name);
        dc.SelectObject(oldBmp);
    }

    COLORREF px(int x, int y) { return dc.GetPixel(x, y); }
    // Pixels of exactly that colour in [l, r) x [t, b).
    int count(COLORREF color, int l, int t, int r, int b) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += px(x, y) == color ? 1 : 0;
        return n;
    }
    // Bounding box of the pixels that are not white inside the area (empty when none).
    CRect paintedBox(const CRect& area = CRect(0, 0, kW, kH)) {
        CRect box(area.right, area.bottom, area.left, area.top);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (px(x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.IsRectEmpty() ? CRect() : box;
    }
};

namespace chart_part_test {
using test_font::makeFont;
} // namespace chart_part_test

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const CSize& s, std::ostream* os) {
    *os << "(" << s.cx << "," << s.cy << ")";
}
