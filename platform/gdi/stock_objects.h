// Stock objects and system colours (the classic Windows scheme).
#pragma once

#include "platform/gdi/gdi_types.h"

// GetStockObject is declared in gdi_object.h.
COLORREF GetSysColor(int index);
// A permanent solid brush of the system colour; deleting it does nothing.
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colors);

namespace vodid::gdi {
// The screen that memory, window and metafile DCs report (HORZRES/VERTRES); the primary screen of the
// Qt application unless set here.
SIZE screenSize();
void setScreenSize(SIZE size);
} // namespace vodid::gdi
