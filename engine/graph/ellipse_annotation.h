// An annotation drawn as a hollow ellipse in its bounds.
#pragma once

#include "engine/graph/annotation.h"

class CQCEllipseAnnotation : public CQCAnnotation {
public:
    CQCEllipseAnnotation() = default;
    CQCEllipseAnnotation(const CString& name, COLORREF color, const CSize& size)
        : CQCAnnotation(name, color, size) {}
    CQCEllipseAnnotation(const CQCEllipseAnnotation& other) = default;

    CQCAnnotation* clone() const override;
    bool hasText() const override { return false; }
    int getType() const override { return Ellipse; }

    // The outline in the annotation's colour, right and bottom edges exclusive; the inside is left alone.
    void draw(CDC* dc) override;
};
