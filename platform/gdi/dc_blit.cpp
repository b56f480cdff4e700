// Block transfers with GDI's ternary raster operations (pattern P, source S, destination D), colour
// and monochrome conversion, masks and stretching.
#include "platform/gdi/dc_internal.h"

#include <algorithm>

using namespace vodid::gdi;

namespace {

// Combines whole 24-bit pixels at once, since an operation code is a truth table applied to each
// bit. The switch answers common codes directly; the rest go through the loop below.
inline uint32_t rop3(uint32_t rop, uint32_t P, uint32_t S, uint32_t D) {
    switch (rop) {
    case 0xCC:
        return S;
    case 0xAA:
        return D;
    case 0xF0:
        return P;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFF;
    case 0x66:
        return S ^ D;
    case 0x88:
        return S & D;
    case 0xEE:
        return S | D;
    case 0x55:
        return ~D & 0xFFFFFF;
    case 0x33:
        return ~S & 0xFFFFFF;
    case 0x5A:
        return P ^ D;
    default:
        break;
    }
    // Bit i of the operation code is the result for P = bit 2, S = bit 1, D = bit 0 of i.
    uint32_t r = 0;
    // ORs together one term for each set bit of the code. For 0xB8, bits 3, 4, 5 and 7 are set,
    // which adds up to (S & D) \| (P & ~S): the destination stays where the source is white and
    // the pattern shows where it is black.
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1u << i))) continue;
        uint32_t p = (i & 4) ? P : ~P, s = (i & 2) ? S : ~S, d = (i & 1) ? D : ~D;
        r |= p & s & d;
    }
    // The complements above also set the top byte, so it is cut off here; callers add their own
    // alpha.
    return r & 0xFFFFFF;
}

// Compares the table entries for S = 1 with those for S = 0; if they match, the source cannot
// affect the result. 0xF0 gives 0x30 on both sides (false), 0xCC gives 0x33 against 0 (true).
bool usesSource(uint32_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}
// The same test for P, whose two halves are the high and low nibbles: 0x5A differs (5 against A),
// 0xCC does not.
bool usesPattern(uint32_t rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}

// The pattern pixel of the DC's brush at a device point (0x00RRGGBB).
struct Pattern {
    // Both pointers are borrowed from the DC, so a Pattern must not outlive it or a change of
    // brush.
    const DcData* dc;
    const BrushData* brush;
    uint32_t solid = 0;
    uint32_t fg = 0, bg = 0;

    // Converts the colours once, ahead of the per-pixel calls to at(). Without a brush they stay
    // 0, and at() returns 0 too.
    explicit Pattern(const DcData* d) : dc(d), brush(d->st.brush.get()) {
        if (!brush) return;
        solid = toQRgb(d->surfaceColor(brush->color)) & 0xFFFFFF;
        fg = toQRgb(d->surfaceColor(d->st.textColor)) & 0xFFFFFF;
        bg = toQRgb(d->surfaceColor(d->st.bkColor)) & 0xFFFFFF;
    }
    uint32_t at(int x, int y) const {
        if (!brush || brush->style == BS_NULL) return 0;
        if (brush->style == BS_SOLID) return solid;
        // Tiling is anchored at the brush origin, not at the rectangle being filled, so adjacent
        // fills line up. The offsets can be negative.
        int px = x - dc->st.brushOrg.x, py = y - dc->st.brushOrg.y;
        if (brush->style == BS_HATCHED) {
            const QImage& h = hatchPattern(brush->hatch);
            // Masking with 7 wraps negative offsets correctly as well: -1 becomes 7. Black pixels
            // of the hatch image are the lines.
            bool line = (h.pixel(px & 7, py & 7) & 0xFFFFFF) == 0;
            return line ? solid : bg;
        }
        const QImage& img = brush->pattern;
        int w = img.width(), hgt = img.height();
        // The remainder of a negative number is negative in C++, hence the second step: with w =
        // 8, px = -3 gives -3 + 8 = 5.
        uint32_t v = img.pixel(((px % w) + w) % w, ((py % hgt) + hgt) % hgt) & 0xFFFFFF;
        if (brush->patternMono) return v == 0xFFFFFF ? bg : fg;
        return v;
    }
};

// Returns a copy of the source pixels, so a transfer within one DC reads them as they were before
// any were overwritten.
QImage sourcePart(const DcData* src, const QRect& srcRect, const QSize& dstSize) {
    QImage part = src->image()->copy(srcRect.normalized());
    bool mirrorX = srcRect.width() < 0, mirrorY = srcRect.height() < 0;
    if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
    // Fast transformation picks existing pixels instead of blending them. Blended greys would
    // break the exact comparisons with white and with the background colour made later.
    if (part.size() != dstSize)
        part = part.scaled(dstSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_RGB32);
    return part;
}

// Destination without raster-operation support (printer, metafile, a foreign painter): the
// operations that do not read the destination, and masked copies, through the painter.
BOOL paintBlit(DcData* dst, const QRect& dstRect, const QImage* src, bool srcMono, const QImage* mask,
               QPoint maskOrigin, DWORD rop) {
    QPainter* p = dst->preparePlain();
    if (!p) return FALSE;
    uint32_t fore = (rop >> 16) & 0xFF, back = mask ? (rop >> 24) & 0xFF : fore;
    // 0xAA means "keep the destination", which a painter can express only by drawing nothing at
    // that pixel.
    auto opaque = [](uint32_t r) { return r != 0xAA; };
    if (!src && !usesSource(fore)) {
        if (fore == 0x00)
            p->fillRect(dstRect, Qt::black);
        else if (fore == 0xFF)
            p->fillRect(dstRect, Qt::white);
        else if (fore == 0xF0)
            p->fillRect(dstRect, dst->makeBrush(dst->st.brush.get()));
        return TRUE;
    }
    if (!src) return FALSE;
    // An alpha channel is needed so that single pixels can be left out of the drawing.
    QImage img = src->convertToFormat(QImage::Format_ARGB32);
    QRgb fg = toQRgb(dst->st.textColor), bg = toQRgb(dst->st.bkColor);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (srcMono) line[x] = (line[x] & 0xFFFFFF) == 0xFFFFFF ? bg : fg;
            bool maskBit = true;
            if (mask) {
                QPoint m(maskOrigin.x() + x, maskOrigin.y() + y);
                // Points outside the mask count as 1 and take the foreground operation.
                maskBit = !mask->rect().contains(m) || (mask->pixel(m) & 0xFFFFFF) == 0xFFFFFF;
            }
            uint32_t r = maskBit ? fore : back;
            if (!opaque(r))
                line[x] = 0;
            else if (r == 0x33)
                line[x] = 0xFF000000u | (~line[x] & 0xFFFFFF);
            else
                line[x] |= 0xFF000000u;
        }
    }
    p->drawImage(dstRect, img);
    return TRUE;
}

} // namespace

namespace vodid::gdi {

// Expects src to be 32 bits per pixel and already scaled to the size of dstRect, because it is
// indexed by the offset from that rectangle's corner.
void rasterBlit(DcData* dst, const QRect& dstRect, const QImage* src, bool srcMono, COLORREF srcBk,
                const QImage* mask, QPoint maskOrigin, DWORD rop) {
    QImage* img = dst->image();
    if (!img) return;
    // Written straight into the image (see the thin-line rasteriser in dc_draw.cpp).
    auto* base = const_cast<uchar*>(img->constBits());
    const qsizetype bpl = img->bytesPerLine();
    uint32_t fore = (rop >> 16) & 0xFF, back = mask ? (rop >> 24) & 0xFF : fore;
    // Looking up the pattern for each pixel is costly, so it is skipped when neither operation
    // depends on P.
    bool needP = usesPattern(fore) || usesPattern(back);
    bool dstMono = dst->mono();
    Pattern pat(dst);
    uint32_t toFg = toQRgb(dst->surfaceColor(dst->st.textColor)) & 0xFFFFFF;
    uint32_t toBg = toQRgb(dst->surfaceColor(dst->st.bkColor)) & 0xFFFFFF;
    uint32_t srcKey = toQRgb(srcBk) & 0xFFFFFF;

    // Limiting the area to the image keeps the direct writes inside its buffer. Source offsets
    // still count from dstRect: if its left is -5, column 0 reads source pixel 5.
    QRegion area = QRegion(dstRect.intersected(img->rect()));
    if (dst->st.hasClip) area &= dst->st.clip;
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(base + y * bpl);
            const QRgb* sline =
                src ? reinterpret_cast<const QRgb*>(src->constScanLine(y - dstRect.top())) : nullptr;
            for (int x = r.left(); x <= r.right(); ++x) {
                uint32_t D = line[x] & 0xFFFFFF;
                uint32_t S = 0;
                if (sline) {
                    S = sline[x - dstRect.left()] & 0xFFFFFF;
                    // Mono to colour maps white to the destination's background colour and the
                    // rest to its text colour. Colour to mono makes pixels equal to the source
                    // DC's background white and the others black. Between surfaces of the same
                    // kind, pixels pass unchanged.
                    if (srcMono && !dstMono)
                        S = S == 0xFFFFFF ? toBg : toFg;
                    else if (!srcMono && dstMono)
                        S = S == srcKey ? 0xFFFFFF : 0;
                }
                uint32_t op = fore;
                if (mask) {
                    // The mask is addressed in device pixels from its origin and is not stretched
                    // with the source.
                    QPoint m(maskOrigin.x() + x - dstRect.left(), maskOrigin.y() + y - dstRect.top());
                    bool bit = !mask->rect().contains(m) || (mask->pixel(m) & 0xFFFFFF) == 0xFFFFFF;
                    op = bit ? fore : back;
                }
                uint32_t P = needP ? pat.at(x, y) : 0;
                line[x] = 0xFF000000u | rop3(op, P, S, D);
            }
        }
    }
}

} // namespace vodid::gdi

namespace {

// Common path of all the transfers: maps both rectangles to device units, prepares the source at
// the destination's size, then picks the raster or the painter route. An empty destination counts
// as success.
BOOL doBlit(DcData* dst, int x, int y, int w, int h, DcData* src, int xs, int ys, int ws, int hs,
            const BitmapData* mask, int xm, int ym, DWORD rop) {
    if (!dst) return FALSE;
    QRect dstRect = dst->toDevRect(x, y, x + w, y + h);
    if (dstRect.isEmpty()) return TRUE;
    // The top byte holds the background operation and counts only with a mask. In 0xAACC0020 the
    // foreground is 0xCC (copy) and the background 0xAA (keep), which makes a masked copy.
    uint32_t fore = (rop >> 16) & 0xFF, back = mask ? (rop >> 24) & 0xFF : fore;
    bool needS = usesSource(fore) || usesSource(back);
    QImage part;
    bool srcMono = false;
    COLORREF srcBk = 0;
    if (needS) {
        // A source is demanded only when an operation reads it, and it must be backed by an image.
        if (!src || !src->image()) return FALSE;
        // The source extent goes through the source DC's own mapping, so even BitBlt may stretch
        // when the two DCs map differently.
        QPoint a = src->toDev(xs, ys), b = src->toDev(xs + ws, ys + hs);
        QRect srcRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
        // A mirrored destination extent mirrors the source.
        bool flipX = (w < 0) != (ws < 0), flipY = (h < 0) != (hs < 0);
        srcRect = srcRect.normalized();
        part = sourcePart(src, srcRect, dstRect.size());
        if (flipX || flipY) part = part.mirrored(flipX, flipY);
        srcMono = src->mono();
        srcBk = src->st.bkColor & 0xFFFFFF;
    }
    const QImage* maskImg = mask ? &mask->image : nullptr;
    // Only a memory DC exposes pixels that can be read back, as operations involving D require.
    if (dst->isMemory()) {
        rasterBlit(dst, dstRect, needS ? &part : nullptr, srcMono, srcBk, maskImg, QPoint(xm, ym), rop);
        return TRUE;
    }
    return paintBlit(dst, dstRect, needS ? &part : nullptr, srcMono, maskImg, QPoint(xm, ym), rop);
}

} // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
    return doBlit(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, width, height, nullptr,
                  0, 0, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
    return doBlit(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, srcWidth, srcHeight,
                  nullptr, 0, 0, rop);
}

// Mask coordinates are pixels of the mask bitmap and are not mapped through either DC.
BOOL CDC::MaskBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, CBitmap& mask, int xMask,
                  int yMask, DWORD rop) {
    auto* m = static_cast<HBITMAP>(mask.m_hObject);
    if (m && !m->mono) return FALSE;  // the mask must be monochrome
    if (!m) rop = (rop & 0x00FFFFFF); // no mask: the foreground operation everywhere
    return doBlit(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, width, height, m, xMask,
                  yMask, rop);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    // There is no source DC here, so operations such as SRCCOPY are refused up front.
    if (usesSource((rop >> 16) & 0xFF)) return FALSE;
    return doBlit(m_hDC, x, y, width, height, nullptr, 0, 0, 0, 0, nullptr, 0, 0, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    return dst ? CDC::FromHandle(dst)->BitBlt(x, y, width, height, CDC::FromHandle(src), xSrc, ySrc, rop)
               : FALSE;
}
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
    return dst ? CDC::FromHandle(dst)->StretchBlt(x, y, width, height, CDC::FromHandle(src), xSrc, ySrc,
                                                  srcWidth, srcHeight, rop)
               : FALSE;
}
BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, HBITMAP mask,
             int xMask, int yMask, DWORD rop) {
    if (!dst) return FALSE;
    // The member function takes the bitmap by reference, so a null handle is handled here, as a
    // plain BitBlt with the background operation stripped.
    if (!mask)
        return CDC::FromHandle(dst)->BitBlt(x, y, width, height, CDC::FromHandle(src), xSrc, ySrc,
                                            rop & 0xFFFFFF);
    return CDC::FromHandle(dst)->MaskBlt(x, y, width, height, CDC::FromHandle(src), xSrc, ySrc,
                                         *CBitmap::FromHandle(mask), xMask, yMask, rop);
}
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    return dc ? CDC::FromHandle(dc)->PatBlt(x, y, width, height, rop) : FALSE;
}
