/*
 * Keeps equally sized images side by side in one pixel strip, with a parallel bit per pixel
 * telling whether that pixel belongs to its image. The adding calls convert their source (bitmap
 * and mask, bitmap and key colour, icon, blank cells) into pixels plus an opacity test and pass
 * both to append. Drawing and icon extraction cut one cell out again and consult the bits only for
 * lists created with ILC_MASK. Lists and icons are handles registered in live sets, which the
 * functions check before touching the data. CImageList wraps a list handle as its owner or as a
 * temporary wrapper stored in the list itself.
 */
#include "platform/ui/image_list.h"

#include "platform/gdi/bitmap.h"
#include "platform/ui/resources.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace vodid::ui {

// Image i covers strip columns i * cx up to (i + 1) * cx - 1. The strip width stays count * cx,
// and opaque is indexed y * strip.width() + x, so all three must change together.
struct ImageListData {
    int cx = 0, cy = 0;
    UINT flags = 0;
    QImage strip;             // colour pixels, images side by side
    std::vector<bool> opaque; // per pixel of the strip: part of the image (not masked out)
    int count = 0;
    CImageList* owner = nullptr;      // the attached object
    // Lives as long as the list, so a pointer from FromHandle dies with it.
    std::unique_ptr<CImageList> temp; // the FromHandle wrapper of a list nobody attached
};

namespace {
std::mutex g_mutex;
// Allocated once and never deleted, so lists destroyed during static destruction still find the
// set.
std::unordered_set<HIMAGELIST>& lists() {
    static auto* s = new std::unordered_set<HIMAGELIST>;
    return *s;
}
// Takes g_mutex, which is not recursive, so it must not be called with that lock held.
bool isList(HIMAGELIST h) {
    if (!h) return false;
    std::lock_guard lock(g_mutex);
    return lists().count(h) != 0;
}

// Appends the images of src; opaque(x, y) tells which pixels belong to them.
template <class Opaque> int append(HIMAGELIST h, const QImage& src, Opaque opaque) {
    // These checks come before the first call to opaque, so the callers' tests may rely on a valid
    // source. A source taller than the list is accepted and its lower rows are ignored.
    if (!isList(h) || src.isNull() || src.height() < h->cy || src.width() < h->cx) return -1;
    // Only whole cells count: a 40 pixel wide source with cx 16 adds two images and drops the last
    // 8 columns.
    int added = src.width() / h->cx;
    int first = h->count;
    QImage next(h->cx * (h->count + added), h->cy, QImage::Format_RGB32);
    next.fill(Qt::black);
    // The wider strip changes the row length and with it every bit's index, so the old bits are
    // copied one by one instead of the vector being extended.
    std::vector<bool> mask(static_cast<size_t>(next.width()) * h->cy, false);
    for (int y = 0; y < h->cy; ++y) {
        for (int x = 0; x < h->cx * h->count; ++x) {
            next.setPixel(x, y, h->strip.pixel(x, y));
            mask[static_cast<size_t>(y) * next.width() + x] =
                h->opaque[static_cast<size_t>(y) * h->strip.width() + x];
        }
        for (int x = 0; x < h->cx * added; ++x) {
            int to = h->cx * h->count + x;
            next.setPixel(to, y, src.pixel(x, y));
            mask[static_cast<size_t>(y) * next.width() + to] = opaque(x, y);
        }
    }
    h->strip = std::move(next);
    h->opaque = std::move(mask);
    h->count += added;
    // Index of the first image added; the others follow it.
    return first;
}

// A null handle gives a null image, which append answers with -1.
QImage imageOf(HBITMAP b) {
    CBitmap* bmp = b ? CBitmap::FromHandle(b) : nullptr;
    return bmp ? bmp->image() : QImage();
}

std::mutex g_iconMutex;
std::unordered_set<IconData*>& liveIcons() {
    static auto* s = new std::unordered_set<IconData*>;
    return *s;
}
} // namespace

struct IconData {
    QImage image;
};

namespace {
bool isLiveIcon(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    return icon && liveIcons().count(icon) != 0;
}
} // namespace

// The icon belongs to the caller until DestroyIcon; a null image makes no icon.
HICON createIcon(const QImage& image) {
    if (image.isNull()) return nullptr;
    auto* icon = new IconData{image.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
    std::lock_guard lock(g_iconMutex);
    liveIcons().insert(icon);
    return icon;
}

// Returns the image by value, so the caller's copy does not depend on the icon staying alive.
QImage iconImage(HICON icon) {
    return isLiveIcon(icon) ? icon->image : QImage();
}

} // namespace vodid::ui

using namespace vodid::ui;

BOOL DestroyIcon(HICON icon) {
    {
        std::lock_guard lock(g_iconMutex);
        // Erasing under the lock lets just one call succeed for a handle, so the icon is deleted
        // once.
        if (!icon || !liveIcons().erase(icon)) return FALSE;
    }
    delete icon;
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    QImage image = iconImage(icon);
    CDC* target = dc ? CDC::FromHandle(dc) : nullptr;
    if (image.isNull() || !target) return FALSE;
    // Through a memory bitmap: the transparent pixels take what the target shows there.
    const int w = image.width(), h = image.height();
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(target) || !bitmap.CreateCompatibleBitmap(target, w, h)) return FALSE;
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.BitBlt(0, 0, w, h, target, x, y, SRCCOPY);
    // The bitmap is deselected before its pixels are read, and below before it is destroyed, since
    // bitmap objects go out of scope before mem.
    mem.SelectObject(old);
    QImage under = bitmap.image();
    {
        QPainter p(&under);
        p.drawImage(0, 0, image);
    }
    CBitmap result;
    result.createFromImage(under);
    old = mem.SelectObject(&result);
    target->BitBlt(x, y, w, h, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    return TRUE;
}

// The initial and grow counts are ignored, because append rebuilds the strip to the exact size
// each time.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto* h = new ImageListData;
    h->cx = cx;
    h->cy = cy;
    h->flags = flags;
    std::lock_guard lock(g_mutex);
    lists().insert(h);
    return h;
}

BOOL ImageList_Destroy(HIMAGELIST h) {
    {
        std::lock_guard lock(g_mutex);
        if (!h || !lists().erase(h)) return FALSE;
    }
    // Both objects lose their handle before the delete. Deleting the list also destroys temp,
    // whose destructor calls DeleteImageList; with a null handle that call returns at once instead
    // of destroying the list again.
    if (h->owner) h->owner->m_hImageList = nullptr;
    if (h->temp) h->temp->m_hImageList = nullptr;
    delete h;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
    return isList(h) ? h->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
    if (!isList(h)) return FALSE;
    if (cx) *cx = h->cx;
    if (cy) *cy = h->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
    QImage src = imageOf(image);
    QImage m = imageOf(mask);
    bool masked = isList(h) && (h->flags & ILC_MASK) && !m.isNull();
    // A mask bit of 1 (white) is transparent.
    return append(h, src, [&](int x, int y) {
        return !masked || x >= m.width() || y >= m.height() || (m.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
    QImage src = imageOf(image);
    QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    // CLR_NONE means no key colour, so every pixel counts as part of the image. The comparison
    // drops the alpha byte and looks at red, green and blue only.
    bool masked = isList(h) && mask != CLR_NONE;
    return append(h, src,
                  [&](int x, int y) { return !masked || (src.pixel(x, y) & 0xFFFFFF) != (key & 0xFFFFFF); });
}

int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
    QImage image = iconImage(icon);
    if (!isList(h) || image.isNull() || index < -1 || index >= h->count) return -1;
    // Unlike a bitmap, which is cut into cells, an icon always becomes exactly one image and is
    // stretched to the cell without keeping its proportions.
    if (image.width() != h->cx || image.height() != h->cy)
        image = image.scaled(h->cx, h->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Colour pixels over black; the alpha channel decides what is part of the image.
    QImage colour(h->cx, h->cy, QImage::Format_RGB32);
    colour.fill(Qt::black);
    {
        QPainter p(&colour);
        p.drawImage(0, 0, image);
    }
    // The mask has one bit per pixel, so alpha is cut at the middle: 127 is masked out, 128 is
    // kept. A kept pixel that is partly transparent stays darkened by the black beneath it.
    auto opaque = [&](int x, int y) { return qAlpha(image.pixel(x, y)) >= 128; };
    // Index -1 appends; any other valid index overwrites that cell in place and leaves the count
    // alone.
    if (index == -1) return append(h, colour, opaque);
    for (int y = 0; y < h->cy; ++y)
        for (int x = 0; x < h->cx; ++x) {
            const int to = index * h->cx + x;
            h->strip.setPixel(to, y, colour.pixel(x, y));
            h->opaque[static_cast<size_t>(y) * h->strip.width() + to] = opaque(x, y);
        }
    return index;
}

BOOL ImageList_Remove(HIMAGELIST h, int index) {
    if (!isList(h) || index < -1 || index >= h->count) return FALSE;
    // Index -1 empties the list, but its cell size and flags stay, so images can be added again.
    if (index == -1) {
        h->strip = QImage();
        h->opaque.clear();
        h->count = 0;
        return TRUE;
    }
    QImage next(h->cx * (h->count - 1), h->cy, QImage::Format_RGB32);
    std::vector<bool> mask(static_cast<size_t>(next.width()) * h->cy, false);
    for (int y = 0; y < h->cy; ++y)
        for (int x = 0, to = 0; x < h->strip.width(); ++x) {
            // Skips the columns of the removed cell and closes the gap. With cx 16 and index 1,
            // columns 16 to 31 are dropped and column 32 lands in column 16, so later images move
            // down by one index.
            if (x / h->cx == index) continue;
            next.setPixel(to, y, h->strip.pixel(x, y));
            mask[static_cast<size_t>(y) * next.width() + to] =
                h->opaque[static_cast<size_t>(y) * h->strip.width() + x];
            ++to;
        }
    h->strip = std::move(next);
    h->opaque = std::move(mask);
    --h->count;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style) {
    if (!isList(h) || !dc || index < 0 || index >= h->count) return FALSE;
    QImage part = h->strip.copy(index * h->cx, 0, h->cx, h->cy);
    CBitmap image;
    image.createFromImage(part);
    CDC src;
    src.CreateCompatibleDC(CDC::FromHandle(dc));
    CBitmap* old = src.SelectObject(&image);
    BOOL ok;
    // Without ILC_MASK, or without one of these styles, the whole cell is copied, masked-out
    // pixels included.
    bool transparent = (h->flags & ILC_MASK) && (style & (ILD_TRANSPARENT | ILD_MASK)) != 0;
    if (!transparent) {
        ok = CDC::FromHandle(dc)->BitBlt(x, y, h->cx, h->cy, &src, 0, 0, SRCCOPY);
    } else {
        // Monochrome mask, rows padded to 16 bits: 1 where the image shows.
        int stride = ((h->cx + 15) / 16) * 2;
        // The leftmost pixel is the highest bit of its byte: pixel 9 sets 0x40 in byte 1. A width
        // of 17 takes 4 bytes a row.
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * h->cy, 0);
        for (int my = 0; my < h->cy; ++my)
            for (int mx = 0; mx < h->cx; ++mx)
                if (h->opaque[static_cast<size_t>(my) * h->strip.width() + index * h->cx + mx])
                    bits[static_cast<size_t>(my) * stride + mx / 8] |= static_cast<uint8_t>(0x80 >> (mx % 8));
        CBitmap mask;
        mask.CreateBitmap(h->cx, h->cy, 1, 1, bits.data());
        constexpr DWORD kKeep = 0x00AA0029; // destination unchanged
        // The first operation applies where the mask bit is 1, kKeep where it is 0. With ILD_MASK
        // the image's shape is painted black instead of in its colours.
        ok = CDC::FromHandle(dc)->MaskBlt(x, y, h->cx, h->cy, &src, 0, 0, mask, 0, 0,
                                          MAKEROP4(style & ILD_MASK ? BLACKNESS : SRCCOPY, kKeep));
    }
    src.SelectObject(old);
    return ok;
}

// ---- CImageList -----------------------------------------------------------------------------------

CImageList::~CImageList() {
    DeleteImageList();
}

// The attached object takes precedence; otherwise one wrapper is made on first use and returned
// again on later calls.
CImageList* CImageList::FromHandle(HIMAGELIST h) {
    if (!isList(h)) return nullptr;
    if (h->owner) return h->owner;
    if (!h->temp) {
        h->temp = std::make_unique<CImageList>();
        h->temp->m_hImageList = h;
    }
    return h->temp.get();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

// Refuses a second list for this object and a second owner for the list, which keeps m_hImageList
// and owner pointing at each other.
BOOL CImageList::Attach(HIMAGELIST h) {
    if (!isList(h) || m_hImageList || h->owner) return FALSE;
    h->owner = this;
    m_hImageList = h;
    return TRUE;
}

// The list stays alive and passes to the caller, who must destroy it or attach it elsewhere.
HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    if (isList(h) && h->owner == this) h->owner = nullptr;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList() {
    HIMAGELIST h = m_hImageList;
    if (!h) return FALSE;
    if (isList(h) && h->temp.get() == this) {
        // A wrapper does not own the list.
        return FALSE;
    }
    m_hImageList = nullptr;
    return ImageList_Destroy(h);
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
    return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                         mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, mask);
}

// The bitmap's height becomes the image height and its width sets the count: a 64 by 16 bitmap
// with cx 16 gives four images.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
    if (m_hImageList || cx <= 0) return FALSE;
    CBitmap bitmap;
    if (!bitmap.Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(bitmapId)))) return FALSE;
    const int cy = bitmap.image().height();
    if (!Create(cx, cy, mask == CLR_NONE ? ILC_COLOR32 : ILC_COLOR32 | ILC_MASK, 0, grow)) return FALSE;
    // Add fails when, for example, the bitmap is narrower than cx; the list just created is then
    // destroyed, so the object is empty again.
    if (Add(&bitmap, mask) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) const {
    return ImageList_Draw(m_hImageList, index, dc ? dc->GetSafeHdc() : nullptr, pt.x, pt.y, style);
}

BOOL CImageList::SetImageCount(UINT count) {
    HIMAGELIST h = m_hImageList;
    if (!isList(h)) return FALSE;
    // Removing from the end keeps the indexes of the remaining images.
    while (static_cast<UINT>(h->count) > count)
        ImageList_Remove(h, h->count - 1);
    if (static_cast<UINT>(h->count) < count) {
        // Empty images: black and masked out.
        QImage blank(h->cx * static_cast<int>(count - static_cast<UINT>(h->count)), h->cy,
                     QImage::Format_RGB32);
        blank.fill(Qt::black);
        append(h, blank, [](int, int) { return false; });
    }
    return TRUE;
}

BOOL CImageList::GetImageSize(SIZE* size) const {
    int cx = 0, cy = 0;
    if (!size || !ImageList_GetIconSize(m_hImageList, &cx, &cy)) return FALSE;
    *size = SIZE{cx, cy};
    return TRUE;
}

// The new icon holds its own copy of the pixels and belongs to the caller, who frees it with
// DestroyIcon.
HICON CImageList::ExtractIcon(int index) const {
    HIMAGELIST h = m_hImageList;
    if (!isList(h) || index < 0 || index >= h->count) return nullptr;
    QImage cell(h->cx, h->cy, QImage::Format_ARGB32);
    for (int y = 0; y < h->cy; ++y)
        for (int x = 0; x < h->cx; ++x) {
            const int sx = index * h->cx + x;
            const bool shown =
                !(h->flags & ILC_MASK) || h->opaque[static_cast<size_t>(y) * h->strip.width() + sx];
            // Shown pixels get full alpha; masked-out ones become 0, fully transparent, so
            // DrawIcon leaves the target visible there.
            cell.setPixel(x, y, shown ? (h->strip.pixel(sx, y) | 0xFF000000u) : 0u);
        }
    return createIcon(cell);
}
