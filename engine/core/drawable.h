// Base of everything laid out and drawn on a graph: a bounds rectangle and the drawing protocol.
#pragma once

#include "platform/base/geometry.h"

class CDC;

// Whoever draws a part calls preDraw, then draw, then postDraw with the same device context.
class CQCDrawable {
public:
    CQCDrawable() = default;
    explicit CQCDrawable(const RECT& bounds) : m_bounds(bounds) {}
    virtual ~CQCDrawable() = default;

    virtual void preDraw(CDC* /*dc*/) {}
    virtual void postDraw(CDC* /*dc*/) {}
    // Draws the object within its bounds.
    virtual void draw(CDC* dc) = 0;
    // The size the object needs on the device context.
    virtual CSize getExtent(CDC* /*dc*/) { return CSize(0, 0); }

    // The layout code reads and writes the bounds in place.
    CRect& getBounds() { return m_bounds; }
    const CRect& getBounds() const { return m_bounds; }

private:
    CRect m_bounds{0, 0, 0, 0};
};
