#include "platform/ui/color_translate.h"

#include "platform/gdi/palette.h"
#include "platform/gdi/stock_objects.h"

HRESULT OleTranslateColor(OLE_COLOR clr, HPALETTE hpal, COLORREF* pcolorref) {
    COLORREF out = 0;
    switch (clr >> 24) {
    case 0x00: // a plain COLORREF
    case 0x02: // palette-relative: surfaces are true-colour, the nearest entry is the colour itself
        out = clr & 0x00FFFFFF;
        break;
    case 0x80: { // system colour
        const DWORD index = clr & 0x00FFFFFF;
        if (index > static_cast<DWORD>(COLOR_MENUBAR)) return E_INVALIDARG;
        out = GetSysColor(static_cast<int>(index));
        break;
    }
    case 0x01: { // palette index: the entry's colour (surfaces draw in true colour)
        if (!hpal) return E_INVALIDARG;
        const UINT index = clr & 0xFFFF;
        if ((clr & 0x00FF0000) != 0) return E_INVALIDARG;
        CPalette* palette = CPalette::FromHandle(hpal);
        if (!palette || static_cast<int>(index) >= palette->GetEntryCount()) return E_INVALIDARG;
        PALETTEENTRY entry{};
        if (palette->GetPaletteEntries(index, 1, &entry) != 1) return E_INVALIDARG;
        out = RGB(entry.peRed, entry.peGreen, entry.peBlue);
        break;
    }
    default:
        return E_INVALIDARG;
    }
    if (pcolorref) *pcolorref = out;
    return S_OK;
}
