/*
 * Draws the annotation as an outline and copies it on request.
 */
#include "engine/graph/rectangle_annotation.h"

#include "platform/gdi/dc.h"

#include <new>

CQCAnnotation* CQCRectangleAnnotation::clone() const {
    // Yields null when memory runs out instead of throwing.
    return new (std::nothrow) CQCRectangleAnnotation(*this);
}

void CQCRectangleAnnotation::draw(CDC* dc) {
    if (!dc) return;
    // The hollow brush keeps Rectangle from painting over the plot inside.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    lineInfo().selectInto(dc);
    dc->Rectangle(&getBounds());
    lineInfo().restore(dc);
    if (oldBrush) dc->SelectObject(oldBrush);
}
