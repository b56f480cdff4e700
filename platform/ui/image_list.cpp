#include "platform/ui/image_list.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/ui/resources.h"

#include <QPainter>

#include <mutex>
#include <unordered_set>

namespace vodid::ui {

struct IconData {
    QImage image;
};

namespace {
std::mutex g_iconMutex;
std::unordered_set<IconData*>& liveIcons() {
    static auto* s = new std::unordered_set<IconData*>;
    return *s;
}
bool isLiveIcon(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    return icon && liveIcons().count(icon) != 0;
}
QImage maskedCopy(const QImage& source, COLORREF mask) {
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    if (mask != CLR_NONE) {
        const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) row[x] = 0;
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

HICON createIcon(const QImage& image) {
    if (image.isNull()) return nullptr;
    auto* icon = new IconData{image.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
    std::lock_guard lock(g_iconMutex);
    liveIcons().insert(icon);
    return icon;
}

QImage iconImage(HICON icon) {
    return isLiveIcon(icon) ? icon->image : QImage();
}

} // namespace vodid::ui

using namespace vodid::ui;

BOOL DestroyIcon(HICON icon) {
    {
        std::lock_guard lock(g_iconMutex);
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

CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask) {
    if (m_created || cx <= 0) return FALSE;
    CBitmap bitmap;
    if (!bitmap.Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(bitmapId)))) return FALSE;
    m_cx = cx;
    m_cy = bitmap.image().height();
    m_created = true;
    if (Add(&bitmap, mask) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (m_created || cx <= 0 || cy <= 0) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_created = true;
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    if (!m_created || !bitmap || !bitmap->GetSafeHandle()) return -1;
    QImage strip = maskedCopy(bitmap->image(), mask);
    if (strip.width() < m_cx) return -1;
    const int first = GetImageCount();
    for (int x = 0; x + m_cx <= strip.width(); x += m_cx) {
        QImage cell(m_cx, m_cy, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::transparent);
        QPainter p(&cell);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, strip, x, 0, m_cx, std::min(m_cy, strip.height()));
        p.end();
        m_images.push_back(cell);
    }
    return first;
}

BOOL CImageList::DeleteImageList() {
    if (!m_created) return FALSE;
    m_images.clear();
    m_created = false;
    return TRUE;
}

BOOL CImageList::SetImageCount(UINT count) {
    if (!m_created) return FALSE;
    QImage blank(m_cx, m_cy, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    m_images.resize(count, blank);
    return TRUE;
}

BOOL CImageList::GetImageSize(SIZE* size) const {
    if (!m_created || !size) return FALSE;
    *size = SIZE{m_cx, m_cy};
    return TRUE;
}

HICON CImageList::ExtractIcon(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return createIcon(m_images[static_cast<size_t>(index)]);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT) const {
    if (!dc || index < 0 || index >= GetImageCount()) return FALSE;
    HICON icon = ExtractIcon(index);
    BOOL ok = DrawIcon(dc->GetSafeHdc(), at.x, at.y, icon);
    DestroyIcon(icon);
    return ok;
}
