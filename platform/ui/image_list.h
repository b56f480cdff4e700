// Icons and image lists. An icon is an image with transparent pixels (HICON); an image list holds
// images of one size cut from a bitmap strip, with one colour of the strip made transparent.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <QImage>

#include <vector>

class CBitmap;
class CDC;

namespace vodid::ui {
// A new icon holding a copy of image (alpha kept); the caller destroys it.
HICON createIcon(const QImage& image);
// The icon's pixels (ARGB32, premultiplied); a null image for a null or destroyed icon.
QImage iconImage(HICON icon);
} // namespace vodid::ui

BOOL DestroyIcon(HICON icon);
// Draws the icon with its top-left at (x, y), transparent pixels leaving the target as it is.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1;

class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Cuts the bitmap of the id into images cx pixels wide (as high as the bitmap); pixels of the
    // mask colour become transparent (CLR_NONE: none). grow is accepted for the caller's sake: the
    // list grows as needed. FALSE when the bitmap is missing or the list already exists.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Adds the images of a bitmap strip; answers the index of the first, -1 on failure.
    int Add(CBitmap* bitmap, COLORREF mask);
    BOOL DeleteImageList();
    BOOL SetImageCount(UINT count);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    BOOL GetImageSize(SIZE* size) const;
    // A new icon of image index (the caller destroys it); null for an index outside the list.
    HICON ExtractIcon(int index) const;
    BOOL Draw(CDC* dc, int index, POINT at, UINT style) const;
    bool exists() const { return m_created; }

private:
    bool m_created = false;
    int m_cx = 0, m_cy = 0;
    std::vector<QImage> m_images;
};
