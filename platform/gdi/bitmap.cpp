/*
 * Creates bitmaps whose pixels are kept in a 32-bit QImage whatever depth was asked for, with a
 * flag that marks the monochrome ones. The free functions build the BitmapData, and the CBitmap
 * methods hand the result to Attach.
 */
#include "platform/gdi/bitmap.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"

#include <cstring>

using namespace vodid::gdi;

namespace {
HBITMAP makeBitmap(int w, int h, bool mono) {
    auto* b = new BitmapData;
    b->image = QImage(w, h, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled with opaque black.
    b->image.fill(0xFF000000u);
    b->mono = mono;
    return b;
}
} // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes > 1 || bitsPerPixel > 32) return nullptr;
    // A zero size is not an error: it yields a 1x1 monochrome bitmap.
    if (width == 0 || height == 0) return makeBitmap(1, 1, true);
    bool mono = bitsPerPixel <= 1;
    HBITMAP b = makeBitmap(width, height, mono);
    if (bits) {
        const auto* src = static_cast<const uint8_t*>(bits);
        if (mono) {
            // Rows are whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes.
            int stride = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
                // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
                for (int x = 0; x < width; ++x)
                    line[x] = (src[y * stride + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
            }
        } else if (bitsPerPixel == 32) {
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
                std::memcpy(line, src + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
                // The fourth byte of each source pixel carries no colour, so it is forced to
                // opaque.
                for (int x = 0; x < width; ++x)
                    line[x] |= 0xFF000000u;
            }
        }
    }
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return makeBitmap(1, 1, true);
    return makeBitmap(width, height, dc && dcIsMonochrome(dc));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return FALSE;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::createFromImage(const QImage& image) {
    if (image.isNull()) return FALSE;
    auto* b = new BitmapData;
    b->image = image.convertToFormat(QImage::Format_RGB32);
    return Attach(b);
}

QImage CBitmap::image() const {
    // copy() makes a deep copy, so later drawing on the bitmap does not reach the caller's image.
    auto* b = static_cast<HBITMAP>(m_hObject);
    return b ? b->image.copy() : QImage();
}
