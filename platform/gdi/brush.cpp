/*
 * Builds brushes from a colour, a hatch index, a bitmap or a LOGBRUSH that selects one of these.
 * The free functions allocate a BrushData and return null for input they refuse; the CBrush
 * methods pass their result to Attach.
 */
#include "platform/gdi/brush.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/stock_objects.h"

using namespace vodid::gdi;

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new BrushData;
    b->style = BS_SOLID;
    b->color = color;
    return b;
}

HBRUSH CreateHatchBrush(int index, COLORREF color) {
    if (index < HS_HORIZONTAL || index > HS_DIAGCROSS) return nullptr;
    auto* b = new BrushData;
    b->style = BS_HATCHED;
    b->color = color;
    b->hatch = index;
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    if (!bitmap || bitmap->image.isNull()) return nullptr;
    auto* b = new BrushData;
    b->style = BS_PATTERN;
    // The pixels are copied, so the brush keeps its pattern when the bitmap is later drawn on or
    // deleted.
    b->pattern = bitmap->image.copy();
    // The image is 32-bit in both cases, so the monochrome flag has to be carried over separately.
    b->patternMono = bitmap->mono;
    return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_NULL: {
        auto* b = new BrushData;
        b->style = BS_NULL;
        return b;
    }
    case BS_PATTERN:
        // lbHatch holds a bitmap handle for this style and a hatch index for BS_HATCHED.
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
        return nullptr;
    }
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    return Attach(::CreateSolidBrush(color));
}
BOOL CBrush::CreateHatchBrush(int index, COLORREF color) {
    return Attach(::CreateHatchBrush(index, color));
}
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lb) {
    return Attach(::CreateBrushIndirect(lb));
}
BOOL CBrush::CreateSysColorBrush(int index) {
    return Attach(::GetSysColorBrush(index));
}
