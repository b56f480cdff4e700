// CRgn: rectangle, ellipse and polygon regions and their combinations. Coordinates follow GDI: a
// rectangle region (l, t, r, b) holds the pixels l..r-1 and t..b-1.
#pragma once

#include "platform/base/geometry.h"
#include "platform/gdi/gdi_object.h"

// Adds no data to CGdiObject: the handle sits in m_hObject, and the HRGN conversion passes it to
// the free functions below. CombineRgn, CopyRgn and SetRectRgn change an existing region and do
// not make one, so a Create method has to run first.
class CRgn : public CGdiObject {
public:
    CRgn() = default;

    static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }

    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(LPCRECT rect);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreateEllipticRgnIndirect(LPCRECT rect);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    // The points of all polygons lie back to back in one array; counts holds polyCount lengths, so
    // {3, 4} means seven points.
    BOOL CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polyCount, int fillMode);
    // Returns the region type (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* src);
    BOOL EqualRgn(const CRgn* other) const;
    int OffsetRgn(int dx, int dy);
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    int GetRgnBox(LPRECT rect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    // True as soon as the rectangle and the region overlap; full containment is not required.
    BOOL RectInRegion(LPCRECT rect) const;
    void SetRectRgn(int l, int t, int r, int b);
    // Reads rect without a null check, so it must be valid.
    void SetRectRgn(LPCRECT rect) { SetRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
};

HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(LPCRECT rect);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(LPCRECT rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// RGN_COPY ignores b; the other modes need both sources.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rect);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
