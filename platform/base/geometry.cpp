/*
 * Implements the rectangle functions that CRect also forwards to, and the conversion of computed
 * positions to integers. Emptiness is decided by IsRectEmpty, on which the set operations build.
 * They compute their result before writing it, so the destination may be one of the inputs, as
 * CRect's &= and |= require.
 */
#include "platform/base/geometry.h"

#include <algorithm>
#include <cmath>

namespace vodid {

int toCoordinate(double value) noexcept {
    // NaN would pass through clamp unchanged, and converting it to int is undefined.
    if (std::isnan(value)) return 0;
    constexpr double limit = kCoordinateLimit;
    return static_cast<int>(std::clamp(value, -limit, limit));
}

} // namespace vodid

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dst, LPCRECT src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL IsRectEmpty(LPCRECT rect) {
    // A null pointer counts as empty; a reversed rectangle does too.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(LPCRECT rect, POINT pt) {
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx, rect->right += dx, rect->top += dy, rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx, rect->right += dx, rect->top -= dy, rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst) return FALSE;
    if (!a || !b || IsRectEmpty(a) || IsRectEmpty(b)) return SetRectEmpty(dst), FALSE;
    // Rectangles that only touch give nothing: {0,0,10,10} and {10,0,20,10} have left and right
    // both 10.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) return SetRectEmpty(dst), FALSE;
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst) return FALSE;
    // An empty input is left out, so its position cannot stretch the result.
    bool ea = !a || IsRectEmpty(a), eb = !b || IsRectEmpty(b);
    if (ea && eb) return SetRectEmpty(dst), FALSE;
    if (ea) return *dst = *b, TRUE;
    if (eb) return *dst = *a, TRUE;
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

// Cuts only where the rest is still one rectangle: {0,0,10,10} minus {0,0,10,4} gives {0,4,10,10},
// while a strip across the middle or a corner leaves a unchanged.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a) return FALSE;
    RECT r = *a;
    RECT cut;
    if (b && IntersectRect(&cut, a, b)) {
        bool fullWidth = cut.left == r.left && cut.right == r.right;
        bool fullHeight = cut.top == r.top && cut.bottom == r.bottom;
        if (fullWidth && fullHeight) {
            r = RECT{0, 0, 0, 0};
        } else if (fullWidth) {
            if (cut.top == r.top)
                r.top = cut.bottom;
            else if (cut.bottom == r.bottom)
                r.bottom = cut.top;
        } else if (fullHeight) {
            if (cut.left == r.left)
                r.left = cut.right;
            else if (cut.right == r.right)
                r.right = cut.left;
        }
    }
    *dst = r;
    // FALSE also when a was empty from the start.
    return IsRectEmpty(&r) ? FALSE : TRUE;
}

void CRect::NormalizeRect() noexcept {
    // Needed before tests such as PtInRect, which find no point in a reversed rectangle.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}
