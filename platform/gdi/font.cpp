/*
 * Turns a LOGFONT into a Qt font in two stages. Creating a font only stores a copy of the LOGFONT;
 * the first call of baseFont maps the face name, builds a QFont without its final size and
 * measures its cell-to-em ratio, and later calls reuse both. The device context then derives the
 * real pixel size from that base font and ratio. The CFont creators all end in the free
 * CreateFontIndirect, the point-size ones after converting to logical units.
 */
#include "platform/gdi/font.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gui_app.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vodid::gdi;

namespace vodid::gdi {

// Compares the trimmed name as a whole, ignoring case. A name outside the table is returned
// unchanged, so pitch and family matter only when the name is empty.
QString mapFaceName(LPCTSTR faceName, BYTE pitchAndFamily) {
    QString face = toQString(faceName).trimmed();
    struct Entry {
        const char* windows;
        const char* installed;
    };
    static const Entry table[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Segoe UI", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Fixedsys", "Liberation Mono"},
        {"Terminal", "Liberation Mono"},
        {"Lucida Console", "Liberation Mono"},
        {"Consolas", "Liberation Mono"},
    };
    for (const auto& e : table)
        if (face.compare(QLatin1String(e.windows), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(e.installed);
    if (!face.isEmpty()) return face;
    // The high four bits hold the family and the low two the pitch. Roman is tested first, so a
    // fixed-pitch roman font still gets the serif face.
    int family = pitchAndFamily & 0xF0;
    if (family == FF_ROMAN) return QStringLiteral("Liberation Serif");
    if (family == FF_MODERN || (pitchAndFamily & 0x3) == FIXED_PITCH)
        return QStringLiteral("Liberation Mono");
    return QStringLiteral("Liberation Sans");
}

const QFont& baseFont(FontData* font) {
    if (font->baseReady) return font->base;
    // Qt needs its GUI application object before fonts can be measured.
    ensureGuiApp();
    const LOGFONT& lf = font->lf;
    QString family = mapFaceName(lf.lfFaceName, lf.lfPitchAndFamily);
    QFont f(family);
    int fam = lf.lfPitchAndFamily & 0xF0;
    // The hint guides Qt's choice of a substitute when the named family is not installed.
    if (fam == FF_ROMAN || family.contains(QLatin1String("Serif")))
        f.setStyleHint(QFont::Serif);
    else if (fam == FF_MODERN || family.contains(QLatin1String("Mono")))
        f.setStyleHint(QFont::Monospace);
    else
        f.setStyleHint(QFont::SansSerif);
    // Zero or less means no preference and becomes normal weight; the clamp is the range Qt
    // accepts.
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    // Without kerning a character's advance does not depend on its neighbours, as in plain GDI
    // text output.
    f.setKerning(false);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    // The 100 pixels are only a measuring size: a cell of 115 gives a ratio of 1.15, with which
    // deviceFont turns a cell height of 23 into 20 pixels.
    f.setPixelSize(100);
    QFontMetricsF fm(f);
    double cell = fm.ascent() + fm.descent();
    font->cellPerEm = cell > 0 ? cell / 100.0 : 1.15;
    font->base = f;
    font->baseReady = true;
    return font->base;
}

} // namespace vodid::gdi

HFONT CreateFontIndirect(const LOGFONT* logFont) {
    if (!logFont) return nullptr;
    auto* f = new FontData;
    f->lf = *logFont;
    // Guarantees a terminator, since mapFaceName and GetTextFace read the name as a string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) {
    // The global qualifier is required, as the plain name would find this member function again.
    return Attach(::CreateFontIndirect(logFont));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // Stops one short of the array's end, so the zero-initialised last element still terminates a
    // long name.
    if (faceName)
        for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i)
            lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc) {
    LOGFONT lf{};
    // Holds tenths of a point for now; CreatePointFontIndirect replaces it with logical units.
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (faceName)
        for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i)
            lf.lfFaceName[i] = faceName[i];
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* logFont, CDC* dc) {
    if (!logFont) return FALSE;
    LOGFONT lf = *logFont;
    int dpi = dc && dc->m_hDC ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    // Tenths of a point to device pixels, then to the logical units of dc.
    POINT pt{0, static_cast<LONG>(std::lround(lf.lfHeight * dpi / 720.0))};
    // Converting the origin as well and subtracting it cancels the window and viewport offsets,
    // leaving only the scale. At 96 dpi, 120 tenths give 16 pixels; if an offset makes the two
    // results 26 and 10, the difference is still 16.
    POINT origin{0, 0};
    if (dc && dc->m_hDC) {
        dc->DPtoLP(&pt);
        dc->DPtoLP(&origin);
    }
    // Always stored as a negative value, which means character height, whatever the sign of the
    // input or the direction of the y axis.
    lf.lfHeight = -std::abs(pt.y - origin.y);
    return CreateFontIndirect(&lf);
}
