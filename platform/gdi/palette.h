// CPalette: a logical palette. Surfaces here are true-colour, so selecting and realising a palette
// changes no colour; the palette is kept so that callers can read it back.
#pragma once

#include "platform/gdi/gdi_object.h"

class CPalette : public CGdiObject {
public:
    CPalette() = default;

    static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }

    BOOL CreatePalette(const LOGPALETTE* logPalette);
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
};

HPALETTE CreatePalette(const LOGPALETTE* logPalette);
