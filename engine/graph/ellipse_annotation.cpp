/*
 * Draws the annotation's outline with a null brush selected, so Ellipse fills nothing; clone
 * returns null when memory runs out.
 */
#include "engine/graph/ellipse_annotation.h"

#include "platform/gdi/dc.h"

#include <new>

CQCAnnotation* CQCEllipseAnnotation::clone() const {
    return new (std::nothrow) CQCEllipseAnnotation(*this);
}

void CQCEllipseAnnotation::draw(CDC* dc) {
    if (!dc) return;
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    lineInfo().selectInto(dc);
    dc->Ellipse(&getBounds());
    lineInfo().restore(dc);
    if (oldBrush) dc->SelectObject(oldBrush);
}
