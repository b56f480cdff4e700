// Image lists: a row of equally sized images, each with a transparency mask, drawn into any DC.
// A list made with a mask colour (ILC_MASK) treats pixels of that colour as transparent.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <QImage>

namespace vodid::ui {
struct ImageListData;
// A new icon (an image with transparent pixels) holding a copy of image, alpha kept; the caller
// destroys it.
HICON createIcon(const QImage& image);
// The icon's pixels (ARGB32, premultiplied); a null image for a null or destroyed icon.
QImage iconImage(HICON icon);
} // namespace vodid::ui

BOOL DestroyIcon(HICON icon);
// Draws the icon with its top-left at (x, y), transparent pixels leaving the target as it is.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

using HIMAGELIST = vodid::ui::ImageListData*;

constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLORDDB = 0x00FE, ILC_COLOR4 = 0x0004,
               ILC_COLOR8 = 0x0008, ILC_COLOR16 = 0x0010, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_MASK = 0x0010, ILD_IMAGE = 0x0020;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Appends the images of a bitmap as wide as a whole number of images; answers the index of the first,
// -1 on failure. With a mask colour, pixels of that colour become transparent.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Puts the icon (scaled to the list's size) at index, or appends it for index -1; answers its index, -1
// on failure. The icon's transparent pixels are the image's mask.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

class CImageList {
public:
    CImageList() = default;
    ~CImageList(); // destroys the list it holds
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    // The object attached to h, or a wrapper that lives as long as the list.
    static CImageList* FromHandle(HIMAGELIST h);

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cuts the bitmap of the id into images cx pixels wide (as high as the bitmap); pixels of the mask
    // colour become transparent (CLR_NONE: none). FALSE when the bitmap is missing or a list is held.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Attach(HIMAGELIST h);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    int Add(CBitmap* image, CBitmap* mask);
    int Add(CBitmap* image, COLORREF mask);
    int Add(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    BOOL Draw(CDC* dc, int index, POINT pt, UINT style) const;
    // Grows (with empty images) or cuts the list to count images.
    BOOL SetImageCount(UINT count);
    BOOL GetImageSize(SIZE* size) const;
    // A new icon of image index, its masked pixels transparent (the caller destroys it); null for an
    // index outside the list.
    HICON ExtractIcon(int index) const;
};
