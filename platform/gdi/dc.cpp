// Device-context lifecycle, object selection, attributes, mapping, clipping, saved states, device
// capabilities and printing.
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"

#include <QFile>
#include <QPageLayout>
#include <QPaintEngine>

#include <algorithm>

using namespace vodid::gdi;

namespace vodid::gdi {

namespace {
// Gives a new DC a stock object of each kind, so that the first SelectObject has a previous object
// to return. No bitmap is set here; newMemoryDC adds one, as only memory DCs can have a bitmap
// selected.
void initDefaults(DcData* d) {
    d->st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    d->st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    d->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    d->st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

// A null device, or one without a paint engine, counts as not raster.
bool engineIsRaster(QPaintDevice* dev) {
    QPaintEngine* e = dev ? dev->paintEngine() : nullptr;
    return e && e->type() == QPaintEngine::Raster;
}
} // namespace

// Painting ends first, because a QPainter must not stay active on a surface that goes away. Then
// selectedIn is cleared on the bitmaps of the current and the saved states; a bitmap that outlives
// the DC would otherwise keep a dangling pointer, and selectInto would refuse it for other DCs.
DcData::~DcData() {
    endPaint();
    if (st.bitmap && st.bitmap->selectedIn == this) st.bitmap->selectedIn = nullptr;
    for (auto& s : saved)
        if (s.bitmap && s.bitmap->selectedIn == this) s.bitmap->selectedIn = nullptr;
}

// The DC given as a model is not used: each memory DC starts with the same defaults and its own
// small monochrome bitmap.
DcData* newMemoryDC(const DcData*) {
    auto* d = new DcData(DcKind::Memory);
    initDefaults(d);
    // The 1x1 monochrome bitmap of a new memory DC lives as long as the DC, so that it can be
    // selected back after another bitmap has replaced it.
    HBITMAP def = CreateBitmap(1, 1, 1, 1, nullptr);
    d->defaultBitmap = def;
    // The order matters: defaultBitmap has to hold def before the creator's reference is dropped,
    // because def is still used below.
    release(def);
    def->deleted = true;
    d->st.bitmap = def;
    def->selectedIn = d;
    // Set without asking an engine, since the surface is a QImage, which Qt paints with its raster
    // engine.
    d->rasterOps = true;
    return d;
}

// Returns the surface on which beginPaint opens a painter. Null means there is nothing to paint
// on, as for an Info DC, and makes beginPaint fail.
QPaintDevice* DcData::paintDevice() {
    switch (kind) {
    case DcKind::Memory:
        return image();
    case DcKind::Device:
        return device;
    case DcKind::Painter:
        return extPainter ? extPainter->device() : nullptr;
    case DcKind::Printer:
        return printer.get();
    case DcKind::Metafile:
        return metafile ? &metafile->picture : nullptr;
    case DcKind::Info:
        return nullptr;
    }
    return nullptr;
}

// The whole surface in device units, which the clipping methods take as the starting region when
// no clip is set. Metafile and Info DCs have no pixels of their own, so the screen size stands in.
QRect DcData::deviceBounds() const {
    switch (kind) {
    case DcKind::Memory:
        return image() ? image()->rect() : QRect();
    case DcKind::Device:
        return device ? QRect(0, 0, device->width(), device->height()) : QRect();
    case DcKind::Painter:
        if (extPainter && extPainter->device())
            return QRect(0, 0, extPainter->device()->width(), extPainter->device()->height());
        return QRect();
    case DcKind::Printer:
        return QRect(0, 0, printer->width(), printer->height());
    case DcKind::Metafile:
    case DcKind::Info: {
        SIZE s = screenSize();
        return QRect(0, 0, s.cx, s.cy);
    }
    }
    return QRect();
}

// Returns an active painter with the clip of st applied, or null. A Painter DC uses the painter it
// was given, which its owner must already have begun. For the other kinds ownPainter is opened on
// first use and stays open over further calls until endPaint.
QPainter* DcData::beginPaint() {
    QPainter* p = nullptr;
    if (kind == DcKind::Painter) {
        p = extPainter;
        if (!p || !p->isActive()) return nullptr;
    } else {
        if (!painting) {
            QPaintDevice* dev = paintDevice();
            if (!dev) return nullptr;
            if (kind == DcKind::Printer || kind == DcKind::Metafile) ensureGuiApp();
            if (!ownPainter) ownPainter = std::make_unique<QPainter>();
            if (!ownPainter->begin(dev)) return nullptr;
            painting = true;
            // A newly begun painter has Qt's default settings, so the hint and the clip must be
            // set again below.
            clipApplied = false;
            // Beginning a painter on a QPrinter starts the print job, so drawing without StartDoc
            // also opens a document that has to be ended.
            if (kind == DcKind::Printer) docStarted = true;
        }
        p = ownPainter.get();
    }
    // Runs for a new painter or after a clip change. Methods that change st.clip call
    // invalidateClip so that an open painter picks up the new region here.
    if (!clipApplied) {
        p->setRenderHint(QPainter::Antialiasing, false);
        if (st.hasClip)
            p->setClipRegion(st.clip);
        else
            p->setClipping(false);
        clipApplied = true;
    }
    return p;
}

// With no painting under way this only resets the flags. The external painter of a Painter DC is
// not ended, because painting is set only for ownPainter.
void DcData::endPaint() {
    if (painting && ownPainter) ownPainter->end();
    painting = false;
    clipApplied = false;
}

// The corners are sorted after mapping because an upward y axis swaps them. In MM_LOENGLISH at 96
// dpi with both origins at zero, y from 0 to 100 maps to 0 and -96, which gives top -96 and height
// 96.
QRect DcData::toDevRect(int l, int t, int r, int b) const {
    QPoint a = toDev(l, t), c = toDev(r, b);
    int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
    int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// In text mode a unit is a pixel, so a shift is enough: a viewport origin of 10 and a window
// origin of 4 move the region by 6. In other modes each rectangle is scaled on its own.
QRegion DcData::toDevRegion(const QRegion& logical) const {
    if (textMode())
        return logical.translated(st.viewportOrg.x - st.windowOrg.x, st.viewportOrg.y - st.windowOrg.y);
    QRegion out;
    // left + width is passed because QRect::right() is the last column inside, one short of the
    // exclusive edge that toDevRect expects.
    for (const QRect& r : logical)
        out += toDevRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return out;
}

bool dcIsMonochrome(HDC dc) {
    return dc && dc->mono();
}

// Returns a deep copy, so later drawing on the DC does not change it, or a null image if the DC
// has no image surface.
QImage dcImage(HDC dc) {
    if (!dc || !dc->image()) return QImage();
    return dc->image()->copy();
}

} // namespace vodid::gdi

// ---- lifecycle ----------------------------------------------------------------------------------

CDC::~CDC() {
    // Only the CDC recorded as wrapper deletes the DC. A CDC attached to a DC that already had a
    // wrapper just lets go of it, as does the temporary one.
    if (m_hDC) {
        if (m_hDC->wrapper == this)
            DeleteDC();
        else
            m_hDC = m_hAttribDC = nullptr; // a FromHandle wrapper
    }
}

// Prefers the owning CDC and otherwise returns one cached in the DC, so repeated calls yield the
// same pointer. The cached CDC is destroyed together with the DC and must not be deleted by the
// caller.
CDC* CDC::FromHandle(HDC h) {
    if (!h) return nullptr;
    if (h->wrapper) return h->wrapper;
    if (!h->tempWrapper) {
        h->tempWrapper = std::make_unique<CDC>();
        h->tempWrapper->m_hDC = h->tempWrapper->m_hAttribDC = h;
        h->tempWrapper->m_bPrinting = h->kind == DcKind::Printer;
    }
    return h->tempWrapper.get();
}

// Refuses a null handle, and refuses to replace a DC already held, which would otherwise be lost.
// The first CDC attached becomes the owner.
BOOL CDC::Attach(HDC h) {
    if (!h || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = h;
    if (!h->wrapper) h->wrapper = this;
    return TRUE;
}

// Gives the DC up without deleting it; from here on the caller is responsible for the handle.
HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h && h->wrapper == this) h->wrapper = nullptr;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach runs first, so this object no longer points to the DC when the free function destroys
    // it.
    return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

HDC CreateCompatibleDC(HDC dc) {
    return newMemoryDC(dc);
}

BOOL DeleteDC(HDC dc) {
    if (!dc) return FALSE;
    // A document still open is finished rather than aborted: ending the painter completes the
    // print job.
    if (dc->kind == DcKind::Printer && dc->docStarted) {
        dc->endPaint();
        dc->docStarted = false;
    }
    // The wrappers are cleared before the delete, since a CDC left with the old pointer would use
    // it again in its destructor.
    if (dc->wrapper) {
        dc->wrapper->m_hDC = dc->wrapper->m_hAttribDC = nullptr;
        dc->wrapper = nullptr;
    }
    // The temporary wrapper is a member of the DC and is destroyed during the delete below. With
    // m_hDC null its destructor does not look into the DC that is being torn down.
    if (dc->tempWrapper) dc->tempWrapper->m_hDC = dc->tempWrapper->m_hAttribDC = nullptr;
    delete dc;
    return TRUE;
}

namespace vodid::gdi {

// The DC does not take over the device. The device has to outlive any painting on it, because the
// painter stays open until endPaint or the destructor of the DC.
HDC createDeviceDC(QPaintDevice* device, int technology) {
    if (!device) return nullptr;
    auto* d = new DcData(DcKind::Device);
    initDefaults(d);
    d->device = device;
    d->technology = technology;
    d->rasterOps = engineIsRaster(device);
    return d;
}

HDC createPainterDC(QPainter* painter, int technology) {
    if (!painter) return nullptr;
    auto* d = new DcData(DcKind::Painter);
    initDefaults(d);
    d->extPainter = painter;
    d->technology = technology;
    // The painter should be active by now: paintEngine() is null before begin, which would leave
    // rasterOps false.
    d->rasterOps = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    return d;
}

// Serves queries only: it has no paint device, so beginPaint returns null for it.
HDC createScreenInfoDC() {
    auto* d = new DcData(DcKind::Info);
    initDefaults(d);
    return d;
}

} // namespace vodid::gdi

// ---- objects ------------------------------------------------------------------------------------

namespace {
// Stores obj in the slot for its type and returns the previous object, which the caller can select
// back later. Null means that nothing was selected.
HGDIOBJ selectInto(HDC dc, HGDIOBJ obj) {
    if (!dc || !obj) return nullptr;
    DcState& st = dc->st;
    // The old object goes to keepOrphanForAWhile before its slot is overwritten, because the slot
    // may hold the last reference while the raw pointer is still returned to the caller.
    if (obj->objType == OBJ_PEN)
        keepOrphanForAWhile(st.pen.get());
    else if (obj->objType == OBJ_BRUSH)
        keepOrphanForAWhile(st.brush.get());
    else if (obj->objType == OBJ_FONT)
        keepOrphanForAWhile(st.font.get());
    else if (obj->objType == OBJ_PAL)
        keepOrphanForAWhile(st.palette.get());
    switch (obj->objType) {
    case OBJ_PEN: {
        HGDIOBJ old = st.pen.get();
        st.pen = static_cast<HPEN>(obj);
        return old;
    }
    case OBJ_BRUSH: {
        HGDIOBJ old = st.brush.get();
        st.brush = static_cast<HBRUSH>(obj);
        return old;
    }
    case OBJ_FONT: {
        HGDIOBJ old = st.font.get();
        st.font = static_cast<HFONT>(obj);
        return old;
    }
    case OBJ_BITMAP: {
        auto* bm = static_cast<HBITMAP>(obj);
        // A bitmap fits only into a memory DC, and into one DC at a time, which selectedIn
        // records. Selecting the current bitmap again succeeds and changes nothing.
        if (!dc->isMemory()) return nullptr;
        if (bm->selectedIn && bm->selectedIn != dc) return nullptr;
        HBITMAP old = st.bitmap.get();
        if (old == bm) return old;
        // An open painter draws on the image of the old bitmap, so it must end before the swap.
        // The next beginPaint opens one on the new image.
        dc->endPaint();
        keepOrphanForAWhile(old);
        if (old && old->selectedIn == dc) old->selectedIn = nullptr;
        st.bitmap = bm;
        bm->selectedIn = dc;
        return old;
    }
    case OBJ_PAL: {
        HGDIOBJ old = st.palette.get();
        st.palette = static_cast<HPALETTE>(obj);
        return old;
    }
    default:
        return nullptr;
    }
}
} // namespace

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
    // A region has no slot; it becomes the clip. The result is then a region kind such as
    // SIMPLEREGION cast to a handle, so it must not be used as an object.
    if (obj && obj->objType == OBJ_REGION) {
        CDC* c = CDC::FromHandle(dc);
        return c ? reinterpret_cast<HGDIOBJ>(
                       static_cast<intptr_t>(c->SelectClipRgn(CRgn::FromHandle(static_cast<HRGN>(obj)))))
                 : nullptr;
    }
    return selectInto(dc, obj);
}

// Regions have no case here, because the DC keeps its clip as a copied QRegion and not as a
// selected object.
HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->st.pen.get();
    case OBJ_BRUSH:
        return dc->st.brush.get();
    case OBJ_FONT:
        return dc->st.font.get();
    case OBJ_BITMAP:
        return dc->st.bitmap.get();
    case OBJ_PAL:
        return dc->st.palette.get();
    default:
        return nullptr;
    }
}

// Like the overloads for brush, font and bitmap below, this returns the wrapper of the previous
// object so that the caller can select it back. A null argument selects nothing and returns null.
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(static_cast<HPEN>(selectInto(m_hDC, pen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(selectInto(m_hDC, brush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(selectInto(m_hDC, font->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(selectInto(m_hDC, bitmap->m_hObject))) : nullptr;
}
int CDC::SelectObject(CRgn* rgn) {
    return SelectClipRgn(rgn);
}
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
    if (!obj || !obj->m_hObject) return nullptr;
    // The type is read from the handle, since the static type does not tell it. A region gives
    // null even when it was selected, because there is no previous object to hand back.
    if (obj->m_hObject->objType == OBJ_REGION) {
        SelectClipRgn(static_cast<CRgn*>(obj));
        return nullptr;
    }
    return CGdiObject::FromHandle(selectInto(m_hDC, obj->m_hObject));
}
CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ h = GetStockObject(index);
    return h ? CGdiObject::FromHandle(selectInto(m_hDC, h)) : nullptr;
}
CPalette* CDC::SelectPalette(CPalette* palette, BOOL) {
    return palette ? CPalette::FromHandle(static_cast<HPALETTE>(selectInto(m_hDC, palette->m_hObject)))
                   : nullptr;
}
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    return static_cast<HPALETTE>(selectInto(dc, palette));
}
// No colours are mapped into a system palette, in line with GetDeviceCaps returning 0 for
// SIZEPALETTE.
UINT RealizePalette(HDC) {
    return 0;
}

CPen* CDC::GetCurrentPen() const {
    return m_hDC ? CPen::FromHandle(m_hDC->st.pen.get()) : nullptr;
}
CBrush* CDC::GetCurrentBrush() const {
    return m_hDC ? CBrush::FromHandle(m_hDC->st.brush.get()) : nullptr;
}
CFont* CDC::GetCurrentFont() const {
    return m_hDC ? CFont::FromHandle(m_hDC->st.font.get()) : nullptr;
}
CBitmap* CDC::GetCurrentBitmap() const {
    return m_hDC ? CBitmap::FromHandle(m_hDC->st.bitmap.get()) : nullptr;
}

// ---- attributes ---------------------------------------------------------------------------------

#define VODID_DC_ATTR(Setter, Getter, Type, field, fallback)                                                 \
    Type CDC::Setter(Type v) {                                                                               \
        if (!m_hDC) return fallback;                                                                         \
        Type old = m_hDC->st.field;                                                                          \
        m_hDC->st.field = v;                                                                                 \
        return old;                                                                                          \
    }                                                                                                        \
    Type CDC::Getter() const {                                                                               \
        return m_hDC ? m_hDC->st.field : fallback;                                                           \
    }

// Each line defines a setter that returns the previous value and the matching getter. Both return
// the last argument when no DC is attached. The new value is stored as given, without a range
// check.
VODID_DC_ATTR(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
VODID_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
VODID_DC_ATTR(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)
VODID_DC_ATTR(SetStretchBltMode, GetStretchBltMode, int, stretchMode, 0)
#undef VODID_DC_ATTR

int CDC::SetBkMode(int mode) {
    // The swap leaves the previous mode in the parameter, which is then returned. None of the
    // valid modes is 0, so 0 marks failure; the other mode setters below work the same way.
    if (!m_hDC || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    std::swap(mode, m_hDC->st.bkMode);
    return mode;
}
int CDC::GetBkMode() const {
    return m_hDC ? m_hDC->st.bkMode : 0;
}
int CDC::SetROP2(int mode) {
    if (!m_hDC || mode < R2_BLACK || mode > R2_WHITE) return 0;
    std::swap(mode, m_hDC->st.rop2);
    return mode;
}
int CDC::GetROP2() const {
    return m_hDC ? m_hDC->st.rop2 : 0;
}
int CDC::SetPolyFillMode(int mode) {
    if (!m_hDC || (mode != ALTERNATE && mode != WINDING)) return 0;
    std::swap(mode, m_hDC->st.polyFillMode);
    return mode;
}
int CDC::GetPolyFillMode() const {
    return m_hDC ? m_hDC->st.polyFillMode : 0;
}
int CDC::SetGraphicsMode(int mode) {
    if (!m_hDC || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    std::swap(mode, m_hDC->st.graphicsMode);
    return mode;
}
int CDC::GetGraphicsMode() const {
    return m_hDC ? m_hDC->st.graphicsMode : 0;
}
CPoint CDC::SetBrushOrg(int x, int y) {
    if (!m_hDC) return CPoint();
    CPoint old(m_hDC->st.brushOrg);
    m_hDC->st.brushOrg = POINT{x, y};
    return old;
}
CPoint CDC::GetBrushOrg() const {
    return m_hDC ? CPoint(m_hDC->st.brushOrg) : CPoint();
}

// The free functions go through the CDC of the handle, so both interfaces work on the same state.
// The test comes first because FromHandle returns null for a null handle.
COLORREF SetTextColor(HDC dc, COLORREF c) {
    return dc ? CDC::FromHandle(dc)->SetTextColor(c) : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
    return dc ? CDC::FromHandle(dc)->SetBkColor(c) : CLR_INVALID;
}
int SetBkMode(HDC dc, int mode) {
    return dc ? CDC::FromHandle(dc)->SetBkMode(mode) : 0;
}
int SetROP2(HDC dc, int mode) {
    return dc ? CDC::FromHandle(dc)->SetROP2(mode) : 0;
}

// ---- mapping ------------------------------------------------------------------------------------

namespace {
// Fixed mapping modes: logical units per inch, y growing upward.
int unitsPerInch(int mode) {
    // An inch is 25.4 mm, so units of 0.1 mm give 254 and units of 0.01 mm give 2540. Zero tells
    // SetMapMode that the mode has no fixed scale.
    switch (mode) {
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

// Isotropic mode keeps one unit equally long along x and y by shrinking the larger viewport scale.
void fixIsotropic(DcState& st) {
    if (st.mapMode != MM_ISOTROPIC || st.windowExt.cx == 0 || st.windowExt.cy == 0) return;
    // Example: a window of 100 x 100 and a viewport of 400 x 200 give scales of 4 and 2, so the
    // viewport width shrinks to 100 * 2 = 200.
    double sx = std::abs(double(st.viewportExt.cx) / st.windowExt.cx);
    double sy = std::abs(double(st.viewportExt.cy) / st.windowExt.cy);
    if (sx > sy) {
        int v = static_cast<int>(std::lround(std::abs(double(st.windowExt.cx)) * sy));
        // Only the length is adjusted; the sign holds the direction of the axis and is kept.
        st.viewportExt.cx = st.viewportExt.cx < 0 ? -v : v;
    } else if (sy > sx) {
        int v = static_cast<int>(std::lround(std::abs(double(st.windowExt.cy)) * sx));
        st.viewportExt.cy = st.viewportExt.cy < 0 ? -v : v;
    }
    // Rounding can produce 0, which would flatten the axis and make the conversion back to logical
    // units divide by zero.
    if (st.viewportExt.cx == 0) st.viewportExt.cx = 1;
    if (st.viewportExt.cy == 0) st.viewportExt.cy = 1;
}
} // namespace

// Returns the previous mode, or 0 on failure. The origins are left alone; only the extents depend
// on the mode.
int CDC::SetMapMode(int mode) {
    if (!m_hDC || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    DcState& st = m_hDC->st;
    int old = st.mapMode;
    st.mapMode = mode;
    if (mode == MM_TEXT) {
        st.windowExt = st.viewportExt = SIZE{1, 1};
    } else if (int upi = unitsPerInch(mode)) {
        st.windowExt = SIZE{upi, upi};
        // At 96 dpi MM_LOENGLISH gets a window of 100 x 100 and a viewport of 96 x -96: 100 units
        // are one inch, and the negative extent makes y grow upward.
        st.viewportExt = SIZE{GetDeviceCaps(LOGPIXELSX), -GetDeviceCaps(LOGPIXELSY)};
    } else if (mode == MM_ISOTROPIC) {
        // Isotropic mode starts from the extents of the previous mode and evens them out, while
        // anisotropic mode takes them over unchanged.
        fixIsotropic(st);
    }
    return old;
}
int CDC::GetMapMode() const {
    return m_hDC ? m_hDC->st.mapMode : 0;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    if (!m_hDC) return CPoint();
    CPoint old(m_hDC->st.viewportOrg);
    m_hDC->st.viewportOrg = POINT{x, y};
    return old;
}
CPoint CDC::GetViewportOrg() const {
    return m_hDC ? CPoint(m_hDC->st.viewportOrg) : CPoint();
}
// The sum is formed in 64 bits and clamped, so an offset near the int limits cannot wrap around.
// OffsetWindowOrg does the same.
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    CPoint old = GetViewportOrg();
    SetViewportOrg(vodid::saturateToInt(int64_t(old.x) + dx), vodid::saturateToInt(int64_t(old.y) + dy));
    return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    if (!m_hDC) return CPoint();
    CPoint old(m_hDC->st.windowOrg);
    m_hDC->st.windowOrg = POINT{x, y};
    return old;
}
CPoint CDC::GetWindowOrg() const {
    return m_hDC ? CPoint(m_hDC->st.windowOrg) : CPoint();
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    CPoint old = GetWindowOrg();
    SetWindowOrg(vodid::saturateToInt(int64_t(old.x) + dx), vodid::saturateToInt(int64_t(old.y) + dy));
    return old;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    if (!m_hDC) return CSize();
    DcState& st = m_hDC->st;
    CSize old(st.viewportExt);
    // In the other modes the extents are set by the mode itself, so the call changes nothing but
    // still reports the current extent.
    if (st.mapMode != MM_ISOTROPIC && st.mapMode != MM_ANISOTROPIC) return old;
    // An extent of 0 is refused because the extents serve as divisors.
    if (cx == 0 || cy == 0) return CSize();
    st.viewportExt = SIZE{cx, cy};
    fixIsotropic(st);
    return old;
}
CSize CDC::GetViewportExt() const {
    return m_hDC ? CSize(m_hDC->st.viewportExt) : CSize();
}
// In isotropic mode this may change the viewport extent too, so the window extent should be set
// first. From 1 x 1 extents, window 200 x 100 and then viewport 400 x 200 keeps 400 x 200; the
// reverse order first cuts the viewport to 200 x 200 and then to 200 x 100.
CSize CDC::SetWindowExt(int cx, int cy) {
    if (!m_hDC) return CSize();
    DcState& st = m_hDC->st;
    CSize old(st.windowExt);
    if (st.mapMode != MM_ISOTROPIC && st.mapMode != MM_ANISOTROPIC) return old;
    if (cx == 0 || cy == 0) return CSize();
    st.windowExt = SIZE{cx, cy};
    fixIsotropic(st);
    return old;
}
CSize CDC::GetWindowExt() const {
    return m_hDC ? CSize(m_hDC->st.windowExt) : CSize();
}
CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    CSize old = GetViewportExt();
    // Multiplying before dividing keeps the fraction: 100 scaled by 3/2 is 300 / 2 = 150, while 3
    // / 2 taken first would be 1. A zero denominator leaves the extent as it is.
    if (xDenom && yDenom)
        SetViewportExt(vodid::saturateToInt(int64_t(old.cx) * xNum / xDenom),
                       vodid::saturateToInt(int64_t(old.cy) * yNum / yDenom));
    return old;
}
CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    CSize old = GetWindowExt();
    if (xDenom && yDenom)
        SetWindowExt(vodid::saturateToInt(int64_t(old.cx) * xNum / xDenom),
                     vodid::saturateToInt(int64_t(old.cy) * yNum / yDenom));
    return old;
}

void CDC::LPtoDP(LPPOINT pts, int count) const {
    if (!m_hDC || !pts) return;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{m_hDC->toDevX(pts[i].x), m_hDC->toDevY(pts[i].y)};
}
// A RECT is treated as two points, left-top and right-bottom. They are mapped separately and not
// sorted, so an upward y axis reverses the order of top and bottom.
void CDC::LPtoDP(LPRECT r) const {
    LPtoDP(reinterpret_cast<LPPOINT>(r), 2);
}
// A size has no position, so the origins play no part and only the scale is applied. Its absolute
// value keeps the sign of the size whichever way the axis runs.
void CDC::LPtoDP(LPSIZE s) const {
    if (!m_hDC || !s || m_hDC->textMode()) return;
    s->cx = vodid::toCoordinate(std::round(s->cx * std::abs(m_hDC->scaleX())));
    s->cy = vodid::toCoordinate(std::round(s->cy * std::abs(m_hDC->scaleY())));
}
void CDC::DPtoLP(LPPOINT pts, int count) const {
    if (!m_hDC || !pts) return;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{m_hDC->toLogX(pts[i].x), m_hDC->toLogY(pts[i].y)};
}
void CDC::DPtoLP(LPRECT r) const {
    DPtoLP(reinterpret_cast<LPPOINT>(r), 2);
}
void CDC::DPtoLP(LPSIZE s) const {
    if (!m_hDC || !s || m_hDC->textMode()) return;
    s->cx = vodid::toCoordinate(std::round(s->cx / std::abs(m_hDC->scaleX())));
    s->cy = vodid::toCoordinate(std::round(s->cy / std::abs(m_hDC->scaleY())));
}

int SetMapMode(HDC dc, int mode) {
    return dc ? CDC::FromHandle(dc)->SetMapMode(mode) : 0;
}
BOOL LPtoDP(HDC dc, LPPOINT pts, int count) {
    if (!dc) return FALSE;
    CDC::FromHandle(dc)->LPtoDP(pts, count);
    return TRUE;
}
BOOL DPtoLP(HDC dc, LPPOINT pts, int count) {
    if (!dc) return FALSE;
    CDC::FromHandle(dc)->DPtoLP(pts, count);
    return TRUE;
}

// ---- clipping -----------------------------------------------------------------------------------

namespace {
int regionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Without a clip the whole surface is visible, which counts as one rectangle.
int clipKind(const DcData* d) {
    return d->st.hasClip ? regionKind(d->st.clip) : SIMPLEREGION;
}
} // namespace

int CDC::SelectClipRgn(CRgn* rgn) {
    return SelectClipRgn(rgn, RGN_COPY);
}

int CDC::SelectClipRgn(CRgn* rgn, int mode) {
    if (!m_hDC) return ERROR;
    DcState& st = m_hDC->st;
    HRGN h = rgn ? static_cast<HRGN>(*rgn) : nullptr;
    // A null region removes the clip, but only with RGN_COPY; the combining modes need a region to
    // work with.
    if (!h) {
        if (mode != RGN_COPY) return ERROR;
        st.hasClip = false;
        st.clip = QRegion();
    } else {
        // With no clip set, combining starts from the whole surface. The region is taken in device
        // units as it stands, unlike the rectangle in IntersectClipRect, which is mapped.
        QRegion current = st.hasClip ? st.clip : QRegion(m_hDC->deviceBounds());
        switch (mode) {
        case RGN_COPY:
            st.clip = h->region;
            break;
        case RGN_AND:
            st.clip = current.intersected(h->region);
            break;
        case RGN_OR:
            st.clip = current.united(h->region);
            break;
        case RGN_XOR:
            st.clip = current.xored(h->region);
            break;
        case RGN_DIFF:
            st.clip = current.subtracted(h->region);
            break;
        default:
            return ERROR;
        }
        // Set even when the result is empty: an empty clip hides everything, whereas hasClip false
        // shows the whole surface.
        st.hasClip = true;
    }
    m_hDC->invalidateClip();
    return clipKind(m_hDC);
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    if (!m_hDC) return ERROR;
    DcState& st = m_hDC->st;
    QRegion current = st.hasClip ? st.clip : QRegion(m_hDC->deviceBounds());
    // The rectangle is mapped with the mapping in force now, and the clip is kept in device units,
    // so later mapping changes do not move it.
    st.clip = current.intersected(m_hDC->toDevRect(l, t, r, b));
    st.hasClip = true;
    m_hDC->invalidateClip();
    return clipKind(m_hDC);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    if (!m_hDC) return ERROR;
    DcState& st = m_hDC->st;
    QRegion current = st.hasClip ? st.clip : QRegion(m_hDC->deviceBounds());
    // Cutting a hole out of the middle of a rectangle leaves several rectangles, which clipKind
    // reports as COMPLEXREGION.
    st.clip = current.subtracted(m_hDC->toDevRect(l, t, r, b));
    st.hasClip = true;
    m_hDC->invalidateClip();
    return clipKind(m_hDC);
}

int CDC::OffsetClipRgn(int dx, int dy) {
    if (!m_hDC) return ERROR;
    DcState& st = m_hDC->st;
    if (st.hasClip) {
        // The offset is a distance, so the mapped origin is subtracted to leave the scale alone.
        // In text mode with a viewport origin of (10, 10), an offset of (5, 0) maps to (15, 10),
        // and the difference is (5, 0) again.
        QPoint d = m_hDC->toDev(dx, dy) - m_hDC->toDev(0, 0);
        st.clip.translate(d);
        m_hDC->invalidateClip();
    }
    return clipKind(m_hDC);
}

int CDC::GetClipBox(LPRECT rect) const {
    if (!m_hDC || !rect) return ERROR;
    QRect b = m_hDC->st.hasClip ? m_hDC->st.clip.boundingRect() : m_hDC->deviceBounds();
    if (m_hDC->st.hasClip && m_hDC->st.clip.isEmpty()) b = QRect();
    // left + width gives the exclusive right edge that a RECT uses. The box is converted back to
    // logical units, where a reversed axis can swap the edges, so they are put in order below.
    RECT r{m_hDC->toLogX(b.left()), m_hDC->toLogY(b.top()), m_hDC->toLogX(b.left() + b.width()),
           m_hDC->toLogY(b.top() + b.height())};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    *rect = r;
    return clipKind(m_hDC);
}

BOOL CDC::PtVisible(int x, int y) const {
    if (!m_hDC) return FALSE;
    QPoint p = m_hDC->toDev(x, y);
    return m_hDC->st.hasClip ? m_hDC->st.clip.contains(p) : m_hDC->deviceBounds().contains(p);
}

BOOL CDC::RectVisible(LPCRECT rc) const {
    if (!m_hDC || !rc) return FALSE;
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    return m_hDC->st.hasClip ? m_hDC->st.clip.intersects(r) : m_hDC->deviceBounds().intersects(r);
}

int SelectClipRgn(HDC dc, HRGN rgn) {
    return dc ? CDC::FromHandle(dc)->SelectClipRgn(rgn ? CRgn::FromHandle(rgn) : nullptr) : ERROR;
}

// ---- saved states -------------------------------------------------------------------------------

int CDC::SaveDC() {
    if (!m_hDC) return 0;
    // Copies the whole state, including clip, mapping and selected objects. The result is the
    // depth of the stack, so the first saved state is number 1.
    m_hDC->saved.push_back(m_hDC->st);
    return static_cast<int>(m_hDC->saved.size());
}

BOOL CDC::RestoreDC(int savedDC) {
    if (!m_hDC) return FALSE;
    auto& saved = m_hDC->saved;
    int n = static_cast<int>(saved.size());
    // A positive number is one that SaveDC returned; a negative one counts back from the latest.
    // With three saved states, 2 and -2 both give index 1, while 0 gives -1 and is refused.
    int index = savedDC < 0 ? n + savedDC : savedDC - 1; // 0-based entry to restore
    if (index < 0 || index >= n) return FALSE;
    // Copied out before the resize, which drops this entry together with the states saved after
    // it.
    DcState restored = saved[static_cast<size_t>(index)];
    saved.resize(static_cast<size_t>(index));
    // When the bitmap changes, an open painter still draws on the outgoing image and has to end
    // before the state is replaced. The selectedIn mark moves to the returning bitmap, so the
    // outgoing one can be selected into another DC.
    if (restored.bitmap.get() != m_hDC->st.bitmap.get()) {
        m_hDC->endPaint();
        if (m_hDC->st.bitmap && m_hDC->st.bitmap->selectedIn == m_hDC) m_hDC->st.bitmap->selectedIn = nullptr;
        if (restored.bitmap) restored.bitmap->selectedIn = m_hDC;
    }
    m_hDC->st = restored;
    m_hDC->invalidateClip();
    return TRUE;
}

int SaveDC(HDC dc) {
    return dc ? CDC::FromHandle(dc)->SaveDC() : 0;
}
BOOL RestoreDC(HDC dc, int savedDC) {
    return dc ? CDC::FromHandle(dc)->RestoreDC(savedDC) : FALSE;
}

// ---- device capabilities ------------------------------------------------------------------------

int CDC::GetDeviceCaps(int index) const {
    if (!m_hDC) return 0;
    const DcData* d = m_hDC;
    if (d->kind == DcKind::Printer) {
        QPrinter* pr = d->printer.get();
        int dpi = pr->resolution();
        QPageLayout layout = pr->pageLayout();
        // full is the whole sheet and paint the part inside the margins, both in pixels at the
        // printer's resolution. The physical offsets are therefore the left and top margins.
        QRect full = layout.fullRectPixels(dpi);
        QRect paint = layout.paintRectPixels(dpi);
        switch (index) {
        case TECHNOLOGY:
            return DT_RASPRINTER;
        case HORZRES:
            return paint.width();
        case VERTRES:
            return paint.height();
        case HORZSIZE:
            // Pixels are converted to millimetres at 25.4 per inch: 4800 pixels at 600 dpi are
            // 203.2 mm, returned as 203.
            return static_cast<int>(std::lround(paint.width() * 25.4 / dpi));
        case VERTSIZE:
            return static_cast<int>(std::lround(paint.height() * 25.4 / dpi));
        case LOGPIXELSX:
        case LOGPIXELSY:
            return dpi;
        case PHYSICALWIDTH:
            return full.width();
        case PHYSICALHEIGHT:
            return full.height();
        case PHYSICALOFFSETX:
            return paint.left();
        case PHYSICALOFFSETY:
            return paint.top();
        case BITSPIXEL:
            return 24;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHDIB;
        case ASPECTX:
        case ASPECTY:
            return dpi;
        case ASPECTXY:
            // The diagonal of a square pixel is the side times the square root of 2: 600 dpi gives
            // 849.
            return static_cast<int>(std::lround(dpi * 1.41421356));
        default:
            return 0;
        }
    }
    SIZE screen = screenSize();
    // Only device and painter DCs have a size of their own to report; the remaining kinds describe
    // the screen.
    QRect bounds = d->kind == DcKind::Device || d->kind == DcKind::Painter ? d->deviceBounds() : QRect();
    switch (index) {
    case TECHNOLOGY:
        return d->kind == DcKind::Metafile && d->metafile && !d->metafile->enhanced ? DT_METAFILE
                                                                                    : d->technology;
    case HORZRES:
        // The size of the surface counts only when the DC stands for a printer. Otherwise the full
        // screen is reported, even if the device is smaller.
        return d->technology == DT_RASPRINTER && bounds.width() > 0 ? bounds.width() : screen.cx;
    case VERTRES:
        return d->technology == DT_RASPRINTER && bounds.height() > 0 ? bounds.height() : screen.cy;
    case DESKTOPHORZRES:
        return screen.cx;
    case DESKTOPVERTRES:
        return screen.cy;
    case HORZSIZE:
        // Built from the values this method reports itself, so size and resolution agree: 1920
        // pixels at 96 dpi are 508 mm.
        return static_cast<int>(std::lround(GetDeviceCaps(HORZRES) * 25.4 / GetDeviceCaps(LOGPIXELSX)));
    case VERTSIZE:
        return static_cast<int>(std::lround(GetDeviceCaps(VERTRES) * 25.4 / GetDeviceCaps(LOGPIXELSY)));
    case LOGPIXELSX:
        if (d->technology == DT_RASPRINTER && d->device) return d->device->logicalDpiX();
        return 96;
    case LOGPIXELSY:
        if (d->technology == DT_RASPRINTER && d->device) return d->device->logicalDpiY();
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case SIZEPALETTE:
        return 0;
    case COLORRES:
        return 24;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal again: 36 times the square root of 2 is 50.9.
        return 51;
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    case VREFRESH:
        return 60;
    default:
        return 0;
    }
}

int GetDeviceCaps(HDC dc, int index) {
    return dc ? CDC::FromHandle(dc)->GetDeviceCaps(index) : 0;
}

// ---- printing -----------------------------------------------------------------------------------

int CDC::StartDoc(LPDOCINFO info) {
    if (!m_hDC || m_hDC->kind != DcKind::Printer || m_hDC->docStarted) return SP_ERROR;
    QPrinter* pr = m_hDC->printer.get();
    // Name and output file are set before beginPaint, because opening the painter starts the job
    // with the settings in force at that moment.
    if (info && info->lpszDocName) pr->setDocName(toQString(info->lpszDocName));
    if (info && info->lpszOutput && *info->lpszOutput) pr->setOutputFileName(toQString(info->lpszOutput));
    m_hDC->pagesStarted = 0;
    if (!m_hDC->beginPaint()) return SP_ERROR;
    m_hDC->docStarted = true;
    return 1;
}

int CDC::StartDoc(LPCTSTR docName) {
    DOCINFO di{static_cast<int>(sizeof(DOCINFO)), docName, nullptr, nullptr, 0};
    return StartDoc(&di);
}

int CDC::StartPage() {
    if (!m_hDC || m_hDC->kind != DcKind::Printer) return SP_ERROR;
    // Opens a document if the caller has not done so. The cast picks the overload that takes a
    // name, as a bare nullptr would fit both.
    if (!m_hDC->docStarted && StartDoc(static_cast<LPCTSTR>(nullptr)) <= 0) return SP_ERROR;
    // Opening the painter already provides the first page, so newPage is needed from the second
    // page on. Calling it for the first would put a blank sheet in front.
    if (m_hDC->pagesStarted > 0 && !m_hDC->printer->newPage()) return SP_ERROR;
    ++m_hDC->pagesStarted;
    return 1;
}

int CDC::EndPage() {
    if (!m_hDC || m_hDC->kind != DcKind::Printer || !m_hDC->docStarted) return SP_ERROR;
    // The abort procedure is asked once for each page, and a result of 0 cancels the whole
    // document.
    if (m_hDC->abortProc && !m_hDC->abortProc(m_hDC, 0)) {
        AbortDoc();
        return SP_ERROR;
    }
    // The page is not sent off here; the next StartPage or EndDoc completes it.
    return 1;
}

int CDC::EndDoc() {
    if (!m_hDC || m_hDC->kind != DcKind::Printer || !m_hDC->docStarted) return SP_ERROR;
    m_hDC->endPaint();
    m_hDC->docStarted = false;
    return 1;
}

int CDC::AbortDoc() {
    if (!m_hDC || m_hDC->kind != DcKind::Printer || !m_hDC->docStarted) return SP_ERROR;
    QPrinter* pr = m_hDC->printer.get();
    // The abort comes before endPaint, because ending the painter would complete the job and leave
    // nothing to cancel.
    pr->abort();
    m_hDC->endPaint();
    m_hDC->docStarted = false;
    // A partly written print file is not a document.
    if (!pr->outputFileName().isEmpty()) QFile::remove(pr->outputFileName());
    return 1;
}

int CDC::SetAbortProc(ABORTPROC proc) {
    if (!m_hDC || m_hDC->kind != DcKind::Printer) return SP_ERROR;
    // Stays in force until it is replaced; null turns the check in EndPage off.
    m_hDC->abortProc = proc;
    return 1;
}

int StartDoc(HDC dc, const DOCINFO* info) {
    if (!dc) return SP_ERROR;
    // The method takes a pointer to a non-const DOCINFO, so a copy is passed. A null info becomes
    // a zeroed one, which leaves the document name and the output file of the printer unchanged.
    DOCINFO copy = info ? *info : DOCINFO{};
    return CDC::FromHandle(dc)->StartDoc(&copy);
}
int EndDoc(HDC dc) {
    return dc ? CDC::FromHandle(dc)->EndDoc() : SP_ERROR;
}
int StartPage(HDC dc) {
    return dc ? CDC::FromHandle(dc)->StartPage() : SP_ERROR;
}
int EndPage(HDC dc) {
    return dc ? CDC::FromHandle(dc)->EndPage() : SP_ERROR;
}
int AbortDoc(HDC dc) {
    return dc ? CDC::FromHandle(dc)->AbortDoc() : SP_ERROR;
}
int SetAbortProc(HDC dc, ABORTPROC proc) {
    return dc ? CDC::FromHandle(dc)->SetAbortProc(proc) : SP_ERROR;
}
