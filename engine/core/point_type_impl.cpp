/*
 * Draws point markers on a GDI device context, with one stateless object per kind that findImpl
 * looks up by number. Box and circle hand a drawing callback to drawClosedShape, triangle and
 * diamond hand their corners to drawPolygon, and the two crosses stroke lines directly. The marble
 * instead copies a small sprite through a mask; both live in one shared MarbleSprite, which is
 * rendered again when the wanted colour differs from the last one.
 */
#include "engine/core/point_type_impl.h"

#include "engine/core/brush_info.h"
#include "engine/core/line_info.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/region.h"
#include "platform/gdi/stock_objects.h"

#define QC_DEFINE_INSTANCE(Class)                                                                            \
    const Class& Class::instance() {                                                                         \
        static const Class kind;                                                                             \
        return kind;                                                                                         \
    }

QC_DEFINE_INSTANCE(CQCNonePointType)
QC_DEFINE_INSTANCE(CQCMarblePointType)
QC_DEFINE_INSTANCE(CQCBoxPointType)
QC_DEFINE_INSTANCE(CQCTrianglePointType)
QC_DEFINE_INSTANCE(CQCDiamondPointType)
QC_DEFINE_INSTANCE(CQCCrossPointType)
QC_DEFINE_INSTANCE(CQCCirclePointType)
QC_DEFINE_INSTANCE(CQCDiagonalCrossPointType)

#undef QC_DEFINE_INSTANCE

const CQCPointTypeImpl* CQCPointTypeImpl::findImpl(int id) {
    // These numbers must agree with the Id each class is declared with in the header, since getId
    // answers that one; a new kind needs both.
    switch (id) {
    case 0:
        return &CQCNonePointType::instance();
    case 1:
        return &CQCMarblePointType::instance();
    case 2:
        return &CQCBoxPointType::instance();
    case 3:
        return &CQCTrianglePointType::instance();
    case 4:
        return &CQCDiamondPointType::instance();
    case 5:
        return &CQCCrossPointType::instance();
    case 6:
        return &CQCCirclePointType::instance();
    case 7:
        return &CQCDiagonalCrossPointType::instance();
    default:
        return nullptr;
    }
}

namespace {

// Outline in the line info, inside in the brush info or, unfilled, the stock null brush.
template <class Shape>
void drawClosedShape(CDC* dc, CQCLineInfo& line, CQCBrushInfo& brush, bool filled, Shape shape) {
    line.selectInto(dc);
    CGdiObject* replacedBrush = nullptr;
    if (filled)
        brush.selectInto(dc);
    else
        replacedBrush = dc->SelectStockObject(NULL_BRUSH);
    shape();
    if (filled)
        brush.restore(dc);
    else if (replacedBrush)
        dc->SelectObject(replacedBrush);
    line.restore(dc);
}

// The polygon is drawn with the brush the DC holds (unfilled: the null brush); when filled, a region of
// the same points is then painted with the marker's brush.
void drawPolygon(CDC* dc, CQCLineInfo& line, CQCBrushInfo& brush, bool filled, const POINT* points,
                 int count) {
    line.selectInto(dc);
    CGdiObject* replacedBrush = filled ? nullptr : dc->SelectStockObject(NULL_BRUSH);
    dc->Polygon(points, count);
    // FillRgn takes its brush as an argument, so the marker's brush is not selected here. The fill
    // follows the outline and covers outline pixels inside the region; without a region or a brush
    // the outline alone remains.
    if (filled) {
        CRgn region;
        if (region.CreatePolygonRgn(points, count, WINDING))
            if (CBrush* b = brush.getBrush()) dc->FillRgn(&region, b);
    } else if (replacedBrush) {
        dc->SelectObject(replacedBrush);
    }
    line.restore(dc);
}

} // namespace

void CQCNonePointType::draw(CDC*, POINT, CQCLineInfo&, CQCBrushInfo&, int16_t, bool) const {}

void CQCBoxPointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo& brush, int16_t s,
                           bool filled) const {
    if (!dc) return;
    // GDI leaves out the right and bottom edges: with centre (10, 10), s = 3 and a one-pixel pen
    // the box spans pixels 7 to 12 both ways.
    drawClosedShape(dc, line, brush, filled, [&] { dc->Rectangle(c.x - s, c.y - s, c.x + s, c.y + s); });
}

void CQCCirclePointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo& brush, int16_t s,
                              bool filled) const {
    if (!dc) return;
    drawClosedShape(dc, line, brush, filled, [&] { dc->Ellipse(c.x - s, c.y - s, c.x + s, c.y + s); });
}

void CQCTrianglePointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo& brush, int16_t s,
                                bool filled) const {
    if (!dc) return;
    const POINT points[] = {{c.x, c.y - s}, {c.x - s, c.y + s}, {c.x + s, c.y + s}};
    drawPolygon(dc, line, brush, filled, points, 3);
}

void CQCDiamondPointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo& brush, int16_t s,
                               bool filled) const {
    if (!dc) return;
    const POINT points[] = {{c.x, c.y - s}, {c.x + s, c.y}, {c.x, c.y + s}, {c.x - s, c.y}};
    drawPolygon(dc, line, brush, filled, points, 4);
}

void CQCCrossPointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo&, int16_t s, bool) const {
    if (!dc) return;
    line.selectInto(dc);
    // LineTo does not draw its end pixel, so the far end is given one further out than the near
    // end: at x = 10 and s = 3 the stroke goes from 6 to 15 and paints 6 to 14, four pixels on
    // each side of the centre.
    dc->MoveTo(c.x - s - 1, c.y);
    dc->LineTo(c.x + s + 2, c.y);
    dc->MoveTo(c.x, c.y - s - 1);
    dc->LineTo(c.x, c.y + s + 2);
    line.restore(dc);
}

void CQCDiagonalCrossPointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo&, int16_t,
                                     bool) const {
    if (!dc) return;
    // The width is changed on a copy, so the caller's line keeps its own; the copy then does both
    // the select and the restore.
    CQCLineInfo wide(line);
    wide.setWidth(2);
    wide.selectInto(dc);
    dc->MoveTo(c.x - 4, c.y + 5);
    dc->LineTo(c.x + 5, c.y - 4);
    dc->MoveTo(c.x - 4, c.y - 4);
    dc->LineTo(c.x + 5, c.y + 5);
    dc->MoveTo(c.x, c.y);
    wide.restore(dc);
}

namespace {

// The marble sprite shared by every marble drawing; made once and kept until the process ends.
struct MarbleSprite {
    static constexpr int kSize = 7;
    static constexpr COLORREF kNoColor = 0xFF000000; // equal to no colour
    CDC* spriteDC = nullptr;
    CBitmap* spriteBitmap = nullptr;
    CDC* maskDC = nullptr;
    CBitmap* maskBitmap = nullptr;
    COLORREF spriteColor = kNoColor;
    int renders = 0;

    void render(CDC* target, COLORREF color, COLORREF background) {
        // Made compatible with the target, not with spriteDC: a fresh memory DC holds a monochrome
        // bitmap and would give a sprite without colour.
        auto* bitmap = new CBitmap();
        bitmap->CreateCompatibleBitmap(target, kSize, kSize);
        spriteDC->SelectObject(bitmap);
        delete spriteBitmap; // the previous sprite, now deselected
        spriteBitmap = bitmap;

        spriteDC->SetBkColor(background);
        const CRect all(0, 0, kSize, kSize);
        spriteDC->FillSolidRect(&all, background);
        CPen pen(PS_SOLID, 1, color);
        CBrush brush(color);
        spriteDC->SelectObject(&pen);
        spriteDC->SelectObject(&brush);
        spriteDC->Ellipse(0, 0, kSize, kSize);
        // Just short of white, so on a white window these pixels differ from the background and
        // still count as disc in the mask.
        const COLORREF highlight = RGB(254, 254, 255);
        spriteDC->SetPixel(2, 2, highlight);
        spriteDC->SetPixel(2, 1, highlight);
        spriteDC->SetPixel(3, 1, highlight);
        // The local pen and brush are destroyed when this function returns, so stock objects take
        // their place in the DC first.
        spriteDC->SelectStockObject(NULL_PEN);
        spriteDC->SelectStockObject(NULL_BRUSH);
        spriteColor = color;
        ++renders;

        if (!maskDC) {
            maskDC = new CDC();
            maskDC->CreateCompatibleDC(target);
            maskBitmap = new CBitmap();
            maskBitmap->CreateBitmap(kSize, kSize, 1, 1, nullptr);
        }
        // 1 where the sprite has the background colour, 0 on the disc.
        maskDC->SelectObject(maskBitmap);
        // A blit from colour to monochrome writes 1 for source pixels equal to the source DC's
        // background colour and 0 for the others, so this colour decides the mask.
        spriteDC->SetBkColor(background);
        maskDC->BitBlt(0, 0, kSize, kSize, spriteDC, 0, 0, SRCCOPY);
    }
};

MarbleSprite& marbleSprite() {
    static MarbleSprite* sprite = new MarbleSprite; // never freed: drawing may happen during exit
    return *sprite;
}

} // namespace

int QCMarbleSprite::renderCount() {
    return marbleSprite().renders;
}

void CQCMarblePointType::draw(CDC* dc, POINT c, CQCLineInfo& line, CQCBrushInfo&, int16_t, bool) const {
    if (!dc) return;
    MarbleSprite& m = marbleSprite();
    COLORREF color = line.getColor().getColor();
    // On a white window a white disc would become mask 1 and vanish, so near-white is darkened.
    // All three channels must exceed 247: (255, 255, 255) becomes (247, 247, 247), while (255,
    // 255, 240) stays.
    if (GetRValue(color) > 247 && GetGValue(color) > 247 && GetBValue(color) > 247)
        color = RGB(247, 247, 247);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    if (!m.spriteDC) {
        m.spriteDC = new CDC();
        m.spriteDC->CreateCompatibleDC(dc);
        m.spriteColor = MarbleSprite::kNoColor;
    }
    // One colour is cached, so drawing red, red, blue, red renders three times. The first draw
    // must come through here, as render also creates the mask used below; kNoColor ensures that
    // for colours whose top byte is zero.
    if (color != m.spriteColor) m.render(dc, color, background);
    // Mask 1 keeps the target, mask 0 copies the sprite.
    dc->MaskBlt(c.x - 3, c.y - 3, MarbleSprite::kSize, MarbleSprite::kSize, m.spriteDC, 0, 0, *m.maskBitmap,
                0, 0, 0xCCAA0020);
}
