// The chart benchmarks' drawing target: a memory DC with a screen-compatible bitmap of the chart's size.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"

namespace vodid::bench {

struct BitmapTarget {
    BitmapTarget(int width, int height) {
        gdi::ensureGuiApp();
        dc.CreateCompatibleDC(nullptr);
        CDC screen;
        screen.Attach(gdi::createScreenInfoDC());
        bitmap.CreateCompatibleBitmap(&screen, width, height);
        old = dc.SelectObject(&bitmap);
    }
    ~BitmapTarget() { dc.SelectObject(old); }
    BitmapTarget(const BitmapTarget&) = delete;
    BitmapTarget& operator=(const BitmapTarget&) = delete;

    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

} // namespace vodid::bench
