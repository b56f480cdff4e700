// CBrush: solid, hatched (the six hatch styles), hollow and pattern brushes.
#pragma once

#include "platform/gdi/gdi_object.h"

// Used only through pointers here, so the bitmap header is not needed.
class CBitmap;

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // The constructors drop the BOOL of the Create call. A caller that has to notice a refusal,
    // such as a hatch index out of range, should construct an empty brush and call the method
    // itself.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatchIndex, COLORREF color) { CreateHatchBrush(hatchIndex, color); }
    explicit CBrush(CBitmap* bitmap) { CreatePatternBrush(bitmap); }

    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }

    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int index, COLORREF color);
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* logBrush);
    BOOL CreateSysColorBrush(int index);
    int GetLogBrush(LOGBRUSH* logBrush) const { return GetObject(sizeof(LOGBRUSH), logBrush); }
};

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int index, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush);
