// A font by height and face for tests and benchmarks that draw text.
#pragma once

#include "platform/gdi/font.h"

namespace test_font {

// A font of the given character height (negative LOGFONT height) and face.
inline void makeFont(CFont& font, LONG height, const char16_t* face = u"Arial") {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    for (int i = 0; face[i] && i < 31; ++i)
        lf.lfFaceName[i] = face[i];
    font.CreateFontIndirect(&lf);
}

} // namespace test_font
