/*
 * Creates palette records from a LOGPALETTE and reads their entries back.
 */
#include "platform/gdi/palette.h"

#include "platform/gdi/gdi_internal.h"

using namespace vodid::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    // Any version but 0x300 is refused with null, which makes CPalette::CreatePalette return
    // FALSE.
    if (!lp || lp->palVersion != 0x300) return nullptr;
    auto* p = new PaletteData;
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return p;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lp) {
    return Attach(::CreatePalette(lp));
}

int CPalette::GetEntryCount() const {
    auto* p = static_cast<HPALETTE>(m_hObject);
    return p ? static_cast<int>(p->entries.size()) : 0;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
    auto* p = static_cast<HPALETTE>(m_hObject);
    if (!p || !out) return 0;
    UINT n = 0;
    // Stops at the end of the palette: start 250 and count 10 on 256 entries copies 6 and returns
    // 6.
    for (; n < count && start + n < p->entries.size(); ++n)
        out[n] = p->entries[start + n];
    return n;
}
