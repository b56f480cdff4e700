// CFont: a logical font (LOGFONT). The Windows face names map to installed faces through fontconfig
// (Arial, Times New Roman and Courier New to the Liberation faces, MS Sans Serif and MS Shell Dlg to
// a sans face). A positive height is the cell height, a negative one the character height, in the
// logical units of the device context that the font is selected into.
#pragma once

#include "platform/gdi/gdi_object.h"

#include <QString>

class CDC;

class CFont : public CGdiObject {
public:
    CFont() = default;

    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }

    BOOL CreateFontIndirect(const LOGFONT* logFont);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName);
    // Size in tenths of a point, converted with the vertical resolution of dc (96 dpi without one).
    BOOL CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* logFont, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* logFont) const { return GetObject(sizeof(LOGFONT), logFont); }
};

HFONT CreateFontIndirect(const LOGFONT* logFont);

namespace vodid::gdi {
// The installed family that stands in for a Windows face name (empty: chosen by pitch and family).
QString mapFaceName(LPCTSTR faceName, BYTE pitchAndFamily = 0);
} // namespace vodid::gdi
