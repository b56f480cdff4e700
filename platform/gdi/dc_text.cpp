// Text output and measurement. Fonts are realised per device context in device pixels; escapement
// turns the drawn text, while every measurement is of the unrotated text, as GDI does.
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/stock_objects.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>

using namespace vodid::gdi;

namespace vodid::gdi {

// Picks the selected font, or the stock system font when none is selected, and realises it at the
// DC's vertical scale. The result stays in qfont, so the returned reference points into the DC and
// the next realisation overwrites it.
const QFont& DcData::deviceFont() {
    FontData* f = st.font.get();
    if (!f) f = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    double sy = textMode() ? 1.0 : std::abs(scaleY());
    // The pointer alone would not identify the font: a deleted font's address can be reused by a
    // new one, so the serial must match too.
    if (fontFor == f && fontSerial == f->serial && fontScale == sy) return qfont;
    // Has to come before cellPerEm is read below, because baseFont is what measures that ratio.
    QFont q = baseFont(f);
    const LOGFONT& lf = f->lf;
    double em;
    // A negative height is the em size and is only scaled; a positive one is the whole cell and is
    // divided by the cell-to-em ratio. With a scale of 1 and a ratio of 1.15, -20 and 23 both give
    // 20 pixels.
    if (lf.lfHeight < 0)
        em = -double(lf.lfHeight) * sy;
    else if (lf.lfHeight > 0)
        em = double(lf.lfHeight) * sy / f->cellPerEm;
    else
        em = 16.0 * sy / f->cellPerEm; // the default: a 16-pixel cell
    // Qt rejects pixel sizes of zero or less, so a tiny scaled height becomes 1.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(em))));
    if (lf.lfWidth > 0) {
        QFontMetricsF fm(q);
        double avg = fm.averageCharWidth();
        double target = lf.lfWidth * (textMode() ? 1.0 : std::abs(scaleX()));
        // Stretch is a percentage of the natural average width: a target of 6 against an average
        // of 8 gives 75. The limits are the range Qt accepts.
        if (avg > 0) q.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * target / avg)), 1, 4000));
    }
    qfont = q;
    fontFor = f;
    fontSerial = f->serial;
    fontScale = sy;
    return qfont;
}

} // namespace vodid::gdi

namespace {

// Measures against the DC's own paint device when it has one, so that the numbers agree with what
// is drawn there; otherwise Qt's default metrics serve.
QFontMetrics metricsOf(DcData* d) {
    QPaintDevice* dev = d->paintDevice();
    return dev ? QFontMetrics(d->deviceFont(), dev) : QFontMetrics(d->deviceFont());
}

// Converts a length, not a position, so the origins play no part, and the absolute scale keeps
// widths positive when an axis is mirrored. At a scale of 2, 15 device pixels become 8 logical
// units.
int logW(const DcData* d, int devW) {
    return d->textMode() ? devW : vodid::toCoordinate(std::round(devW / std::abs(d->scaleX())));
}
int logH(const DcData* d, int devH) {
    return d->textMode() ? devH : vodid::toCoordinate(std::round(devH / std::abs(d->scaleY())));
}

// Null text becomes an empty string, which measures as zero width; each negative count is passed
// on as -1.
QString textArg(LPCTSTR text, int count) {
    if (!text) return QString();
    return toQString(text, count < 0 ? -1 : count);
}

// One line of text at a device reference point, aligned as align says (TA_*), turned by the font's
// escapement around that point.
int drawLine(DcData* d, QPoint ref, const QString& s, UINT align, const QRect* opaque, const QRect* clip) {
    // Returns the unrotated width in device pixels, which TextOut and ExtTextOut use to move the
    // current position. Without a surface the result is 0.
    QPainter* p = d->preparePlain();
    if (!p) return 0;
    const QFont& f = d->deviceFont();
    QFontMetrics fm = metricsOf(d);
    int w = fm.horizontalAdvance(s), asc = fm.ascent(), h = fm.ascent() + fm.descent();
    int dx = 0, dy = 0;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the masked
    // value is compared as a whole instead of testing single bits.
    if ((align & TA_CENTER) == TA_CENTER)
        dx = -w / 2;
    else if ((align & TA_CENTER) == TA_RIGHT)
        dx = -w;
    // dy is the top of the text cell relative to the reference point. With ascent 12 and descent 3
    // it is 0 for top, -12 for baseline and -15 for bottom.
    if ((align & TA_BASELINE) == TA_BASELINE)
        dy = -asc;
    else if ((align & TA_BASELINE) == TA_BOTTOM)
        dy = -h;
    const FontData* fd = d->st.font.get();
    double angle = fd ? fd->lf.lfEscapement / 10.0 : 0.0;
    p->save();
    // The clip and the opaque rectangle are in device units, so both are applied before the
    // painter is moved and turned. Intersecting keeps the DC's own clip region in force.
    if (clip) p->setClipRect(*clip, d->st.hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
    if (opaque) p->fillRect(*opaque, toQColor(d->surfaceColor(d->st.bkColor)));
    p->translate(ref);
    // Escapement counts tenths of a degree anticlockwise while QPainter turns clockwise, hence the
    // sign: 900 becomes rotate(-90) and the text runs upwards.
    if (angle != 0.0) p->rotate(-angle);
    if (d->st.bkMode == OPAQUE) p->fillRect(QRect(dx, dy, w, h), toQColor(d->surfaceColor(d->st.bkColor)));
    // The text cell has just been filled if the DC asks for it, so Qt must not paint a background
    // of its own behind the glyphs.
    p->setBackgroundMode(Qt::TransparentMode);
    p->setFont(f);
    p->setPen(toQColor(d->surfaceColor(d->st.textColor)));
    p->drawText(QPoint(dx, dy + asc), s);
    p->restore();
    return w;
}

// Removes single ampersands and turns a doubled one into a literal: "&File" gives "File", "A&&B"
// gives "A&B". A lone ampersand at the end is dropped.
QString stripPrefix(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

QString expandTabs(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\t')) {
            // Pads to the next multiple of 8 characters: after "ab" a tab adds 6 blanks, and at
            // column 8 it adds a full 8.
            int n = 8 - static_cast<int>(out.size() % 8);
            out += QString(n, QLatin1Char(' '));
        } else {
            out += c;
        }
    }
    return out;
}

// Greedy line breaking at blanks; a word wider than the line stays whole on its own line.
QStringList wrapLine(const QString& line, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(line) <= width) return {line};
    QStringList out;
    QString current;
    const QStringList words = line.split(QLatin1Char(' '));
    for (const QString& word : words) {
        QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        // The blank at a break is dropped. With 10-pixel characters and a width of 70, "one two
        // three" gives "one two" and "three". The test for an empty current line stops an overlong
        // first word from producing a blank line before it.
        if (!current.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            out << current;
            current = word;
        } else {
            current = candidate;
        }
    }
    out << current;
    return out;
}

QString elide(const QString& line, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(line) <= width) return line;
    const QString dots = QStringLiteral("...");
    QString s = line;
    // Drops characters from the end until the rest fits together with the dots. If nothing fits,
    // the dots alone are returned, even when they are wider than the line.
    while (!s.isEmpty() && fm.horizontalAdvance(s + dots) > width)
        s.chop(1);
    return s + dots;
}

} // namespace

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) {
    if (!m_hDC || !text) return FALSE;
    UINT align = m_hDC->st.textAlign;
    // With TA_UPDATECP the text starts at the current position and x and y are ignored; afterwards
    // the position advances by the text's logical width.
    bool useCp = (align & TA_UPDATECP) != 0;
    POINT at = useCp ? m_hDC->st.cp : POINT{x, y};
    int w = drawLine(m_hDC, m_hDC->toDev(at), textArg(text, count), align, nullptr, nullptr);
    if (useCp) m_hDC->st.cp.x += logW(m_hDC, w);
    return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCTSTR text, UINT count, LPINT) {
    if (!m_hDC) return FALSE;
    QRect devRect;
    if (rc) devRect = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    const QRect* opaque = rc && (options & ETO_OPAQUE) ? &devRect : nullptr;
    const QRect* clip = rc && (options & ETO_CLIPPED) ? &devRect : nullptr;
    // A call without text can still fill the rectangle. It leaves the current position alone.
    if (!text || count == 0) {
        if (opaque)
            if (QPainter* p = m_hDC->preparePlain())
                p->fillRect(devRect, toQColor(m_hDC->surfaceColor(m_hDC->st.bkColor)));
        return TRUE;
    }
    UINT align = m_hDC->st.textAlign;
    bool useCp = (align & TA_UPDATECP) != 0;
    POINT at = useCp ? m_hDC->st.cp : POINT{x, y};
    int w = drawLine(m_hDC, m_hDC->toDev(at), textArg(text, static_cast<int>(count)), align, opaque, clip);
    if (useCp) m_hDC->st.cp.x += logW(m_hDC, w);
    return TRUE;
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rc, UINT fmt) {
    if (!m_hDC || !rc || !text) return 0;
    QString s = textArg(text, count);
    // Prefixes go first, so that removed ampersands do not count towards the tab columns.
    if (!(fmt & DT_NOPREFIX)) s = stripPrefix(s);
    if (fmt & DT_EXPANDTABS) s = expandTabs(s);
    QFontMetrics fm = metricsOf(m_hDC);
    int lineH = fm.ascent() + fm.descent();
    if (fmt & DT_EXTERNALLEADING) lineH += std::max(0, fm.leading());
    // The rectangle comes back normalised, so the layout below runs down from dev.top() whichever
    // way the logical y axis points.
    QRect dev = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);

    QStringList lines;
    if (fmt & DT_SINGLELINE) {
        QString one = s;
        one.remove(QLatin1Char('\r'));
        one.remove(QLatin1Char('\n'));
        lines << one;
    } else {
        QString norm = s;
        // The pair is replaced before lone carriage returns; the other way round, "a\r\nb" would
        // split into three lines instead of two.
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines = norm.split(QLatin1Char('\n'));
    }
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) {
        QStringList wrapped;
        for (const QString& l : lines)
            wrapped << wrapLine(l, fm, dev.width());
        lines = wrapped;
    }
    // Runs after wrapping, so a word that wrapLine left whole because it was too wide is shortened
    // here.
    if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
        for (QString& l : lines)
            l = elide(l, fm, dev.width());

    int totalH = lineH * static_cast<int>(lines.size());
    // Measures only: right and bottom of the caller's rectangle are moved to fit the text, and
    // nothing is drawn.
    if (fmt & DT_CALCRECT) {
        int maxW = 0;
        for (const QString& l : lines)
            maxW = std::max(maxW, fm.horizontalAdvance(l));
        rc->right = rc->left + logW(m_hDC, maxW);
        rc->bottom = rc->top + logH(m_hDC, totalH);
        return logH(m_hDC, totalH);
    }

    int y = dev.top();
    if (fmt & DT_SINGLELINE) {
        // Vertical placement applies to single lines only. A 16-pixel line centred in a height of
        // 40 starts 12 pixels down.
        if (fmt & DT_VCENTER)
            y = dev.top() + (dev.height() - lineH) / 2;
        else if (fmt & DT_BOTTOM)
            y = dev.top() + dev.height() - lineH;
    }
    const QRect* clip = (fmt & DT_NOCLIP) ? nullptr : &dev;
    for (const QString& l : lines) {
        int w = fm.horizontalAdvance(l);
        int x = dev.left();
        if (fmt & DT_CENTER)
            x = dev.left() + (dev.width() - w) / 2;
        else if (fmt & DT_RIGHT)
            x = dev.left() + dev.width() - w;
        // x and y already include the alignment, so the DC's own text alignment is deliberately
        // not passed on.
        drawLine(m_hDC, QPoint(x, y), l, TA_LEFT | TA_TOP, nullptr, clip);
        y += lineH;
    }
    // Counts from the top of the rectangle, so the offset of a centred or bottom line is included:
    // 12 + 16 gives 28 before conversion.
    return logH(m_hDC, y - dev.top());
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
    if (!m_hDC) return CSize();
    // The height is the full cell, ascent plus descent, even when the text is empty.
    QFontMetrics fm = metricsOf(m_hDC);
    int w = fm.horizontalAdvance(textArg(text, count));
    return CSize(logW(m_hDC, w), logH(m_hDC, fm.ascent() + fm.descent()));
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const {
    if (!m_hDC || !tm) return FALSE;
    const QFont& f = m_hDC->deviceFont();
    QFontMetrics fm = metricsOf(m_hDC);
    const FontData* fd = m_hDC->st.font.get();
    // With no font selected the zeroed LOGFONT supplies the style fields, while the sizes come
    // from the system font that deviceFont falls back to.
    LOGFONT lf = fd ? fd->lf : LOGFONT{};
    *tm = TEXTMETRIC{};
    int asc = fm.ascent(), desc = fm.descent();
    tm->tmAscent = logH(m_hDC, asc);
    tm->tmDescent = logH(m_hDC, desc);
    tm->tmHeight = logH(m_hDC, asc + desc);
    // Internal leading is the cell height less the em: a cell of 23 with a 20-pixel font leaves 3.
    tm->tmInternalLeading = std::max(0, logH(m_hDC, asc + desc - f.pixelSize()));
    tm->tmExternalLeading = std::max(0, logH(m_hDC, fm.leading()));
    tm->tmAveCharWidth = logW(m_hDC, fm.averageCharWidth());
    tm->tmMaxCharWidth = logW(m_hDC, fm.maxWidth());
    tm->tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // QFontInfo describes the font Qt actually matched, not the one requested.
    bool fixed = QFontInfo(f).fixedPitch();
    // As in GDI, the "fixed pitch" bit is set for variable-pitch fonts.
    tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                             (lf.lfPitchAndFamily & 0xF0));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

// Reports the name stored in the LOGFONT, not the installed substitute. count includes the
// terminator, so "Arial" with a count of 4 gives "Ari" and returns 3.
int CDC::GetTextFace(int count, LPTSTR face) const {
    if (!m_hDC || count <= 0 || !face) return 0;
    const FontData* fd = m_hDC->st.font.get();
    const WCHAR* src = fd ? fd->lf.lfFaceName : u"";
    int n = 0;
    for (; n < count - 1 && src[n]; ++n)
        face[n] = src[n];
    face[n] = 0;
    return n;
}

BOOL TextOut(HDC dc, int x, int y, LPCTSTR text, int count) {
    return dc ? CDC::FromHandle(dc)->TextOut(x, y, text, count) : FALSE;
}
int DrawText(HDC dc, LPCTSTR text, int count, LPRECT rc, UINT format) {
    return dc ? CDC::FromHandle(dc)->DrawText(text, count, rc, format) : 0;
}
// Succeeds whenever dc and size are given; null text yields zero width with the normal cell
// height.
BOOL GetTextExtentPoint32(HDC dc, LPCTSTR text, int count, LPSIZE size) {
    if (!dc || !size) return FALSE;
    *size = CDC::FromHandle(dc)->GetTextExtent(text, count);
    return TRUE;
}
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC tm) {
    return dc ? CDC::FromHandle(dc)->GetTextMetrics(tm) : FALSE;
}
