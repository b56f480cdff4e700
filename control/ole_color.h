// The colour a script puts: an OLE_COLOR (a COLORREF, a system-colour index, a palette entry) turned into
// the COLORREF the chart draws with.
#pragma once

#include "platform/ui/color_translate.h"

// OleTranslateColor without a palette; black when the colour does not translate.
inline COLORREF QCTranslateColor(LONG value) {
    COLORREF color = 0;
    if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(value), nullptr, &color))) return 0;
    return color;
}
