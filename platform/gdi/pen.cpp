/*
 * Creates pen records, normalising style and width so that later readers see the effective pen.
 */
#include "platform/gdi/pen.h"

#include "platform/gdi/gdi_internal.h"

using namespace vodid::gdi;

HPEN CreatePen(int style, int width, COLORREF color) {
    int s = style & PS_STYLE_MASK;
    if (s > PS_ALTERNATE) return nullptr;
    auto* p = new PenData;
    if (width < 0) width = 0;
    // PS_DASH with width 3 becomes solid, with width 1 it stays dashed; PS_NULL and PS_INSIDEFRAME
    // survive at any width.
    if (width > 1 && s != PS_NULL && s != PS_INSIDEFRAME) s = PS_SOLID;
    p->style = s;
    p->width = width;
    p->color = color;
    return p;
}

HPEN CreatePenIndirect(const LOGPEN* logPen) {
    if (!logPen) return nullptr;
    return CreatePen(static_cast<int>(logPen->lopnStyle), logPen->lopnWidth.x, logPen->lopnColor);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    // On failure Attach gets null and the current pen stays.
    return Attach(::CreatePen(style, width, color));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* logPen) {
    return Attach(::CreatePenIndirect(logPen));
}
