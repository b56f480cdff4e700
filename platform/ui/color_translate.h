// OLE_COLOR to COLORREF. An OLE_COLOR is either a COLORREF (high byte 0), a system-colour index
// (0x80000000 | index, answered by GetSysColor), a palette index (0x01000000 | index into hpal) or a
// palette-relative colour (0x02BBGGRR, the colour itself here).
#pragma once

#include "platform/com/ole_interfaces.h"
#include "platform/gdi/gdi_object.h"

// S_OK with *pcolorref set (pcolorref may be null to only check the colour); E_INVALIDARG for a
// system-colour index past the table, a palette index without a palette or past its size, or another
// high byte.
HRESULT OleTranslateColor(OLE_COLOR clr, HPALETTE hpal, COLORREF* pcolorref);
