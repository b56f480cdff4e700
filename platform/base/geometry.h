// CPoint, CSize, CRect (MFC style) over POINT, SIZE, RECT, and the Win32 rectangle functions.
// Rectangles are right/bottom exclusive: PtInRect(rect, {right, y}) is false and an empty rectangle
// (width or height <= 0) contains no point.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>

namespace vodid {

// The largest magnitude a computed coordinate is given: the sum or difference of two such
// coordinates (a width, a right edge) still fits in 32 bits.
inline constexpr int kCoordinateLimit = (1 << 30) - 1;

// A computed position as a coordinate: truncated toward zero and clamped to +-kCoordinateLimit;
// NaN gives 0. Every double that becomes a coordinate (a persisted percentage, an infinite sample
// scaled to pixels) goes through here, so that no value reaches an out-of-range conversion.
int toCoordinate(double value) noexcept;
// A 64-bit result of coordinate arithmetic saturated to the 32-bit range.
constexpr int saturateToInt(int64_t value) noexcept {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

} // namespace vodid

// ---- free Win32 functions ------------------------------------------------------------------
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dst, LPCRECT src);
BOOL IsRectEmpty(LPCRECT rect);
BOOL EqualRect(LPCRECT a, LPCRECT b);
BOOL PtInRect(LPCRECT rect, POINT pt);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// Both return FALSE and set dst empty when the result is empty.
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);
// dst = a minus b when b covers a whole side of a; otherwise dst = a.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b);

class CSize;
class CRect;

class CPoint : public POINT {
public:
    constexpr CPoint() noexcept : POINT{0, 0} {}
    constexpr CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
    constexpr CPoint(POINT p) noexcept : POINT(p) {}
    constexpr explicit CPoint(SIZE s) noexcept : POINT{s.cx, s.cy} {}
    // Low word x, high word y (as in a mouse message's lParam).
    constexpr explicit CPoint(LPARAM packed) noexcept
        : POINT{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(packed))),
                static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(packed)))} {}

    void Offset(int dx, int dy) noexcept { x += dx, y += dy; }
    void Offset(POINT p) noexcept { Offset(p.x, p.y); }
    void Offset(SIZE s) noexcept { Offset(s.cx, s.cy); }
    void SetPoint(int x0, int y0) noexcept { x = x0, y = y0; }

    friend constexpr bool operator==(const POINT& a, const POINT& b) noexcept {
        return a.x == b.x && a.y == b.y;
    }
    CPoint& operator+=(SIZE s) noexcept { return Offset(s), *this; }
    CPoint& operator-=(SIZE s) noexcept { return Offset(-s.cx, -s.cy), *this; }
    CPoint& operator+=(POINT p) noexcept { return Offset(p), *this; }
    CPoint& operator-=(POINT p) noexcept { return Offset(-p.x, -p.y), *this; }
    constexpr CPoint operator-() const noexcept { return CPoint(-x, -y); }
    inline CPoint operator+(SIZE s) const noexcept;
    inline CPoint operator-(SIZE s) const noexcept;
    inline CPoint operator+(POINT p) const noexcept;
    inline CSize operator-(POINT p) const noexcept;
    inline CRect operator+(const RECT& r) const noexcept;
    inline CRect operator-(const RECT& r) const noexcept;
};

class CSize : public SIZE {
public:
    constexpr CSize() noexcept : SIZE{0, 0} {}
    constexpr CSize(int cx0, int cy0) noexcept : SIZE{cx0, cy0} {}
    constexpr CSize(SIZE s) noexcept : SIZE(s) {}
    constexpr explicit CSize(POINT p) noexcept : SIZE{p.x, p.y} {}

    void SetSize(int cx0, int cy0) noexcept { cx = cx0, cy = cy0; }
    friend constexpr bool operator==(const SIZE& a, const SIZE& b) noexcept {
        return a.cx == b.cx && a.cy == b.cy;
    }
    CSize& operator+=(SIZE s) noexcept { return cx += s.cx, cy += s.cy, *this; }
    CSize& operator-=(SIZE s) noexcept { return cx -= s.cx, cy -= s.cy, *this; }
    constexpr CSize operator+(SIZE s) const noexcept { return CSize(cx + s.cx, cy + s.cy); }
    constexpr CSize operator-(SIZE s) const noexcept { return CSize(cx - s.cx, cy - s.cy); }
    constexpr CSize operator-() const noexcept { return CSize(-cx, -cy); }
    constexpr CPoint operator+(POINT p) const noexcept { return CPoint(cx + p.x, cy + p.y); }
    constexpr CPoint operator-(POINT p) const noexcept { return CPoint(cx - p.x, cy - p.y); }
};

class CRect : public RECT {
public:
    constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) noexcept : RECT(r) {}
    CRect(LPCRECT r) noexcept : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    constexpr CRect(POINT topLeft, SIZE size) noexcept
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Saturated: a rectangle read from outside may span more than the 32-bit range.
    constexpr int Width() const noexcept { return vodid::saturateToInt(int64_t(right) - left); }
    constexpr int Height() const noexcept { return vodid::saturateToInt(int64_t(bottom) - top); }
    constexpr CSize Size() const noexcept { return CSize(Width(), Height()); }
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    constexpr CPoint CenterPoint() const noexcept {
        return CPoint(static_cast<int>((int64_t(left) + right) / 2),
                      static_cast<int>((int64_t(top) + bottom) / 2));
    }

    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Empty: no area (width or height <= 0). Null: all four coordinates are 0.
    constexpr bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(POINT p) const noexcept {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    void SetRect(int l, int t, int r, int b) noexcept { left = l, top = t, right = r, bottom = b; }
    void SetRect(POINT topLeft, POINT bottomRight) noexcept {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
    void CopyRect(LPCRECT src) noexcept {
        if (src) *static_cast<RECT*>(this) = *src;
    }
    bool EqualRect(LPCRECT other) const noexcept { return other && *this == *other; }

    void InflateRect(int dx, int dy) noexcept { left -= dx, top -= dy, right += dx, bottom += dy; }
    void InflateRect(SIZE s) noexcept { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l, top -= t, right += r, bottom += b; }
    void InflateRect(LPCRECT r) noexcept { InflateRect(r->left, r->top, r->right, r->bottom); }
    void DeflateRect(int dx, int dy) noexcept { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) noexcept { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) noexcept { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(LPCRECT r) noexcept { DeflateRect(r->left, r->top, r->right, r->bottom); }
    void OffsetRect(int dx, int dy) noexcept { left += dx, right += dx, top += dy, bottom += dy; }
    void OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
    void MoveToX(int x) noexcept { right += x - left, left = x; }
    void MoveToY(int y) noexcept { bottom += y - top, top = y; }
    void MoveToXY(int x, int y) noexcept { MoveToX(x), MoveToY(y); }
    void MoveToXY(POINT p) noexcept { MoveToXY(p.x, p.y); }
    // Swaps left/right and top/bottom where they are the wrong way round.
    void NormalizeRect() noexcept;
    // Both return false and leave this rectangle empty when the result is empty.
    bool IntersectRect(LPCRECT a, LPCRECT b) noexcept { return ::IntersectRect(this, a, b) != FALSE; }
    bool UnionRect(LPCRECT a, LPCRECT b) noexcept { return ::UnionRect(this, a, b) != FALSE; }
    bool SubtractRect(LPCRECT a, LPCRECT b) noexcept { return ::SubtractRect(this, a, b) != FALSE; }

    friend constexpr bool operator==(const RECT& a, const RECT& b) noexcept {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    CRect& operator=(const RECT& r) noexcept { return *static_cast<RECT*>(this) = r, *this; }
    CRect& operator+=(POINT p) noexcept { return OffsetRect(p), *this; }
    CRect& operator+=(SIZE s) noexcept { return OffsetRect(s), *this; }
    CRect& operator-=(POINT p) noexcept { return OffsetRect(-p.x, -p.y), *this; }
    CRect& operator-=(SIZE s) noexcept { return OffsetRect(-s.cx, -s.cy), *this; }
    CRect& operator+=(LPCRECT r) noexcept { return InflateRect(r), *this; }
    CRect& operator-=(LPCRECT r) noexcept { return DeflateRect(r), *this; }
    CRect& operator&=(const RECT& r) noexcept { return IntersectRect(this, &r), *this; }
    CRect& operator|=(const RECT& r) noexcept { return UnionRect(this, &r), *this; }
    CRect operator+(POINT p) const noexcept { return CRect(*this) += p; }
    CRect operator-(POINT p) const noexcept { return CRect(*this) -= p; }
    CRect operator+(SIZE s) const noexcept { return CRect(*this) += s; }
    CRect operator-(SIZE s) const noexcept { return CRect(*this) -= s; }
    CRect operator&(const RECT& r) const noexcept {
        CRect out;
        out.IntersectRect(this, &r);
        return out;
    }
    CRect operator|(const RECT& r) const noexcept {
        CRect out;
        out.UnionRect(this, &r);
        return out;
    }
};

inline CPoint CPoint::operator+(SIZE s) const noexcept {
    return CPoint(x + s.cx, y + s.cy);
}
inline CPoint CPoint::operator-(SIZE s) const noexcept {
    return CPoint(x - s.cx, y - s.cy);
}
inline CPoint CPoint::operator+(POINT p) const noexcept {
    return CPoint(x + p.x, y + p.y);
}
inline CSize CPoint::operator-(POINT p) const noexcept {
    return CSize(x - p.x, y - p.y);
}
inline CRect CPoint::operator+(const RECT& r) const noexcept {
    return CRect(r) + *this;
}
inline CRect CPoint::operator-(const RECT& r) const noexcept {
    return CRect(r) - *this;
}
