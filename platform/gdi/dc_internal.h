// The device-context record behind an HDC. Only the layer's own sources include this header.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"

#include <QFont>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QRegion>

#include <cmath>
#include <memory>
#include <vector>

namespace vodid::gdi {

enum class DcKind { Memory, Device, Painter, Printer, Metafile, Info };

struct DcState {
    GdiRef<PenData> pen;
    GdiRef<BrushData> brush;
    GdiRef<FontData> font;
    GdiRef<BitmapData> bitmap; // memory DCs
    GdiRef<PaletteData> palette;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int graphicsMode = GM_COMPATIBLE;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    POINT cp{0, 0};
    POINT brushOrg{0, 0};
    bool hasClip = false;
    QRegion clip; // device units
};

struct MetaFileData {
    QPicture picture;
    bool enhanced = false;
    RECT frame{0, 0, 0, 0};
};

struct DcData {
    explicit DcData(DcKind k) : kind(k) {}
    ~DcData();
    DcData(const DcData&) = delete;
    DcData& operator=(const DcData&) = delete;

    DcKind kind;
    int technology = DT_RASDISPLAY;
    DcState st;
    std::vector<DcState> saved;
    GdiRef<BitmapData> defaultBitmap;

    QPaintDevice* device = nullptr; // Device kind (not owned)
    QPainter* extPainter = nullptr; // Painter kind (not owned)
    std::unique_ptr<QPainter> ownPainter;
    bool painting = false;
    bool clipApplied = false;
    bool rasterOps = false; // the surface supports raster operations

    std::unique_ptr<QPrinter> printer;
    bool docStarted = false;
    int pagesStarted = 0;
    ABORTPROC abortProc = nullptr;
    std::unique_ptr<MetaFileData> metafile; // Metafile kind: the recording

    // Realised font cache.
    const FontData* fontFor = nullptr;
    uint64_t fontSerial = 0;
    double fontScale = 0;
    QFont qfont;

    CDC* wrapper = nullptr;
    std::unique_ptr<CDC> tempWrapper;

    // ---- surface ----
    bool isMemory() const { return kind == DcKind::Memory; }
    QImage* image() { return isMemory() && st.bitmap ? &st.bitmap->image : nullptr; }
    const QImage* image() const { return isMemory() && st.bitmap ? &st.bitmap->image : nullptr; }
    bool mono() const { return isMemory() && st.bitmap && st.bitmap->mono; }
    QPaintDevice* paintDevice();
    QRect deviceBounds() const;
    QPainter* beginPaint(); // null when the DC has nothing to draw on
    void endPaint();
    void invalidateClip() { clipApplied = false; }

    // ---- mapping ----
    bool textMode() const { return st.mapMode == MM_TEXT; }
    double scaleX() const { return double(st.viewportExt.cx) / double(st.windowExt.cx); }
    double scaleY() const { return double(st.viewportExt.cy) / double(st.windowExt.cy); }
    // Logical to device and back, in doubles and clamped by toCoordinate: coordinates near the 32-bit
    // limits (a persisted size, an infinite value scaled) neither overflow nor wrap, and the width of
    // any device rectangle still fits in an int.
    int toDevX(int x) const {
        if (textMode()) return toCoordinate(double(x) - st.windowOrg.x + st.viewportOrg.x);
        return toCoordinate(std::round((double(x) - st.windowOrg.x) * scaleX()) + st.viewportOrg.x);
    }
    int toDevY(int y) const {
        if (textMode()) return toCoordinate(double(y) - st.windowOrg.y + st.viewportOrg.y);
        return toCoordinate(std::round((double(y) - st.windowOrg.y) * scaleY()) + st.viewportOrg.y);
    }
    QPoint toDev(int x, int y) const { return QPoint(toDevX(x), toDevY(y)); }
    QPoint toDev(POINT p) const { return toDev(p.x, p.y); }
    int toLogX(int x) const {
        if (textMode()) return toCoordinate(double(x) - st.viewportOrg.x + st.windowOrg.x);
        return toCoordinate(std::round((double(x) - st.viewportOrg.x) / scaleX()) + st.windowOrg.x);
    }
    int toLogY(int y) const {
        if (textMode()) return toCoordinate(double(y) - st.viewportOrg.y + st.windowOrg.y);
        return toCoordinate(std::round((double(y) - st.viewportOrg.y) / scaleY()) + st.windowOrg.y);
    }
    // A logical rectangle in device units, normalised (left <= right, top <= bottom).
    QRect toDevRect(int l, int t, int r, int b) const;
    QRegion toDevRegion(const QRegion& logical) const;

    // ---- drawing helpers ----
    COLORREF surfaceColor(COLORREF c) const { return mono() ? monoColor(c & 0xFFFFFF) : (c & 0xFFFFFF); }
    int devicePenWidth() const;
    QPen makePen(bool* skip) const;
    QBrush makeBrush(const BrushData* brush) const;
    // Sets pen, brush, background and raster operation for a shape; null when nothing is drawn.
    QPainter* prepare(bool withPen, bool withBrush);
    // Raster operation off, for fills and text that ignore it.
    QPainter* preparePlain();

    // ---- text ----
    const QFont& deviceFont();
};

DcData* newMemoryDC(const DcData* compatible);

// Raster-operation transfer into a memory DC's surface (device units). src is the source already
// cut to the destination size (or null), srcMono/srcBk convert colour and monochrome as GDI does;
// mask (monochrome, or null) picks the foreground (bit 1) or background (bit 0) operation.
void rasterBlit(DcData* dst, const QRect& dstRect, const QImage* src, bool srcMono, COLORREF srcBk,
                const QImage* mask, QPoint maskOrigin, DWORD rop);

} // namespace vodid::gdi
