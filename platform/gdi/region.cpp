/*
 * Implements GDI regions on top of QRegion, held in RegionData records whose pointers serve as
 * HRGN handles. Ellipses and polygons are turned into one-pixel-high runs by testing pixel
 * centres, while rectangles map straight to a QRegion. The CRgn methods mostly forward to the free
 * functions, and its Create methods attach the new handle to the wrapper.
 */
#include "platform/gdi/region.h"

#include "platform/gdi/gdi_internal.h"

#include <QPainterPath>
#include <QPolygon>

using namespace vodid::gdi;

namespace {
// The empty test comes first because an empty region has no rectangles and would otherwise be
// reported as COMPLEXREGION.
int regionType(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Accepts the corners in either order: (10, 0, 4, 5) becomes x 4, y 0, width 6, height 5.
QRect normRect(int l, int t, int r, int b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

// Pixels whose centres lie inside the polygon, which is how GDI fills (right and bottom edges out).
QRegion polygonRegion(const POINT* pts, const INT* counts, int polys, int fillMode) {
    QPainterPath path;
    path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    QRect bounds;
    for (int k = 0; k < polys; ++k) {
        QPolygonF poly;
        for (int i = 0; i < counts[k]; ++i)
            poly << QPointF(pts[i].x, pts[i].y);
        // Advances before the size check, so a skipped polygon still uses up its points and the
        // next one starts at the right place.
        pts += counts[k];
        if (poly.size() < 2) continue;
        poly << poly.first();
        path.addPolygon(poly);
    }
    bounds = path.boundingRect().toAlignedRect();
    QRegion out;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        int runStart = -1;
        // Goes one column past the right edge, where "in" is forced to false, so that a run
        // touching the last column is still written out. With columns 2 to 4 inside and 4 the
        // last, x = 5 emits QRect(2, y, 3, 1).
        for (int x = bounds.left(); x <= bounds.right() + 1; ++x) {
            bool in = x <= bounds.right() && path.contains(QPointF(x + 0.5, y + 0.5));
            if (in && runStart < 0) runStart = x;
            if (!in && runStart >= 0) {
                out += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return out;
}

// An empty region still gets a record, so callers can tell it from the null handle that means
// failure.
HRGN makeRegion(QRegion r) {
    auto* d = new RegionData;
    d->region = std::move(r);
    return d;
}
} // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
    return makeRegion(QRegion(normRect(l, t, r, b)));
}
HRGN CreateRectRgnIndirect(LPCRECT rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    QRect rc = normRect(l, t, r, b);
    if (rc.isEmpty()) return makeRegion(QRegion());
    QPainterPath path;
    path.addEllipse(QRectF(rc));
    QRegion out;
    // An ellipse is convex, so one run per row is enough. For (0, 0, 4, 4) the centres of columns
    // 1 and 2 are inside in row 0, which gives QRect(1, 0, 2, 1).
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
        int first = -1, last = -1;
        for (int x = rc.left(); x <= rc.right(); ++x)
            if (path.contains(QPointF(x + 0.5, y + 0.5))) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0) out += QRect(first, y, last - first + 1, 1);
    }
    return makeRegion(out);
}
HRGN CreateEllipticRgnIndirect(LPCRECT rc) {
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    if (!points || count < 2) return nullptr;
    // A single polygon is passed as a list of one, to share the fill code with
    // CreatePolyPolygonRgn.
    INT counts[1] = {count};
    return makeRegion(polygonRegion(points, counts, 1, fillMode));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    if (!dest || !a) return ERROR;
    // The result is built in a local, so dest may also be a or b, and an ERROR return leaves dest
    // unchanged.
    QRegion r;
    switch (mode) {
    case RGN_COPY:
        r = a->region;
        break;
    case RGN_AND:
        if (!b) return ERROR;
        r = a->region.intersected(b->region);
        break;
    case RGN_OR:
        if (!b) return ERROR;
        r = a->region.united(b->region);
        break;
    case RGN_XOR:
        if (!b) return ERROR;
        r = a->region.xored(b->region);
        break;
    case RGN_DIFF:
        if (!b) return ERROR;
        r = a->region.subtracted(b->region);
        break;
    default:
        return ERROR;
    }
    dest->region = r;
    return regionType(r);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    if (!rgn) return ERROR;
    rgn->region.translate(dx, dy);
    return regionType(rgn->region);
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
    if (!rgn || !rect) return ERROR;
    // QRect::right() is the last pixel inside, while a RECT's right edge is exclusive, so the
    // edges come from left + width and top + height. Pixels 10 to 29 give left 10 and right 30.
    QRect b = rgn->region.boundingRect();
    if (rgn->region.isEmpty())
        *rect = RECT{0, 0, 0, 0};
    else
        *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return regionType(rgn->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    return rgn && rgn->region.contains(QPoint(x, y));
}
// Two null handles do not compare equal; the result is FALSE.
BOOL EqualRgn(HRGN a, HRGN b) {
    return a && b && a->region == b->region;
}
// Replaces the contents and keeps the record, so the handle stays the same for whoever holds it.
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
    if (!rgn) return FALSE;
    rgn->region = QRegion(normRect(l, t, r, b));
    return TRUE;
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    return Attach(::CreateRectRgn(l, t, r, b));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT rc) {
    return Attach(::CreateRectRgnIndirect(rc));
}
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    return Attach(::CreateEllipticRgn(l, t, r, b));
}
BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT rc) {
    return Attach(::CreateEllipticRgnIndirect(rc));
}
BOOL CRgn::CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
    return Attach(::CreatePolygonRgn(pts, count, fillMode));
}
// Has no free-function counterpart here, so it checks the arguments and calls the polygon fill
// itself.
BOOL CRgn::CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polyCount, int fillMode) {
    if (!pts || !counts || polyCount <= 0) return FALSE;
    return Attach(makeRegion(polygonRegion(pts, counts, polyCount, fillMode)));
}
// A null wrapper becomes a null handle, which the free function answers with ERROR where that
// operand is needed.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr,
                        mode);
}
int CRgn::CopyRgn(const CRgn* src) {
    return CombineRgn(src, nullptr, RGN_COPY);
}
BOOL CRgn::EqualRgn(const CRgn* other) const {
    return other && ::EqualRgn(*this, *other);
}
int CRgn::OffsetRgn(int dx, int dy) {
    return ::OffsetRgn(*this, dx, dy);
}
int CRgn::GetRgnBox(LPRECT rect) const {
    return ::GetRgnBox(*this, rect);
}
BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(*this, x, y);
}
BOOL CRgn::RectInRegion(LPCRECT rc) const {
    HRGN h = *this;
    return h && rc && h->region.intersects(toQRect(*rc));
}
// Without an attached region this does nothing, and the caller is not told, as the result is
// dropped.
void CRgn::SetRectRgn(int l, int t, int r, int b) {
    ::SetRectRgn(*this, l, t, r, b);
}
