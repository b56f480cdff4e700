// An annotation drawn as a hollow rectangle on its bounds.
#pragma once

#include "engine/graph/annotation.h"

class CQCRectangleAnnotation : public CQCAnnotation {
public:
    CQCRectangleAnnotation() = default;
    CQCRectangleAnnotation(const CString& name, COLORREF color, const CSize& size)
        : CQCAnnotation(name, color, size) {}
    CQCRectangleAnnotation(const CQCRectangleAnnotation& other) = default;

    CQCAnnotation* clone() const override;
    bool hasText() const override { return false; }
    int getType() const override { return Rectangle; }

    // The outline in the annotation's colour, right and bottom edges exclusive; the inside is left alone.
    void draw(CDC* dc) override;
};
