// CBitmap: a colour (32 bits per pixel) or monochrome bitmap, held as a QImage.
#pragma once

#include "platform/gdi/gdi_object.h"

#include <QImage>

class CDC;

class CBitmap : public CGdiObject {
public:
    CBitmap() = default;

    static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }

    // bitsPerPixel 1 makes a monochrome bitmap (bits: rows padded to 16 bits, 1 = white);
    // 32 takes BGRX rows. Other depths are made as colour bitmaps; bits may be null.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    BOOL CreateBitmapIndirect(const BITMAP* bm);
    // Same format as the surface of dc: a memory DC that holds a monochrome bitmap (as it does
    // when it is new) gives a monochrome bitmap.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateDiscardableBitmap(CDC* dc, int width, int height) {
        return CreateCompatibleBitmap(dc, width, height);
    }
    int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }

    // A colour bitmap holding a copy of image.
    BOOL createFromImage(const QImage& image);
    // A copy of the pixels (Format_RGB32).
    QImage image() const;
};

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
