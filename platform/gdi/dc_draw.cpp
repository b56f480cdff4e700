// Lines, shapes, fills and pixels.
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"

#include <QBitmap>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <mutex>

using namespace vodid::gdi;

namespace vodid::gdi {

// Draws lines, shapes, fills and single pixels on a device context through a QPainter. Shapes that
// use the selected pen and brush go through prepare, which also applies the raster operation;
// plain fills go through preparePlain, which disregards it. Logical coordinates are converted to
// device pixels before drawing, and one-pixel lines on raster surfaces are then walked by ThinLine
// instead of Qt. The line helpers share thread-local point buffers whose contents last until the
// next line is drawn. The Win32-style functions at the end check the handle and forward to the CDC
// methods.
const QImage& hatchPattern(int style) {
    static std::array<QImage, 6> patterns;
    static std::once_flag once;
    std::call_once(once, [] {
        // The loop index doubles as the HS_ constant in the switch and as the array slot, so the
        // six styles must stay numbered 0 to 5.
        for (int s = 0; s < 6; ++s) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(0xFFFFFFFFu);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool on = false;
                    switch (s) {
                    case HS_HORIZONTAL:
                        on = y == 0;
                        break;
                    case HS_VERTICAL:
                        on = x == 0;
                        break;
                    case HS_FDIAGONAL:
                        on = x == y;
                        break; // "\\\" down from left to right
                    case HS_BDIAGONAL:
                        // The sum stays at 7 along the rising diagonal: row 0 sets column 7 and
                        // row 7 sets column 0, so neighbouring tiles join without a break.
                        on = x + y == 7;
                        break; // "///" up from left to right
                    case HS_CROSS:
                        on = x == 0 || y == 0;
                        break;
                    case HS_DIAGCROSS:
                        on = x == y || x + y == 7;
                        break;
                    }
                    if (on) img.setPixel(x, y, 0xFF000000u);
                }
            patterns[static_cast<size_t>(s)] = img;
        }
    });
    // A style outside 0 to 5 takes the nearest valid pattern rather than indexing past the array.
    return patterns[static_cast<size_t>(std::clamp(style, 0, 5))];
}

namespace {
// Bitmap form of hatchPattern, converted once and kept for the life of the process. Callers get a
// reference into the static array, so brushes can be made without converting the image again.
const QBitmap& hatchBitmap(int style) {
    static std::array<QBitmap, 6> bitmaps;
    static std::once_flag once;
    std::call_once(once, [] {
        // QBitmap is a QPixmap, which needs a running QGuiApplication, so this must come before
        // the first conversion.
        ensureGuiApp();
        // QBitmap: black pixels of the image are the set bits, drawn in the brush colour.
        for (int s = 0; s < 6; ++s)
            bitmaps[static_cast<size_t>(s)] = QBitmap::fromImage(hatchPattern(s));
    });
    return bitmaps[static_cast<size_t>(std::clamp(style, 0, 5))];
}

// Translates a raster operation with the pen or brush as source and the surface as destination;
// R2_MASKPENNOT, pen AND NOT surface, becomes SourceAndNotDestination. R2_COPYPEN, R2_BLACK and
// R2_WHITE take the default and are painted over the surface, the last two because makePen and
// makeBrush have already replaced the colour. R2_NOP is stopped earlier, in prepare.
QPainter::CompositionMode compositionFor(int rop2) {
    switch (rop2) {
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}
} // namespace

// Pen width in device pixels, at least 1. The result also picks the drawing method: callers treat
// 1 as thin and anything larger as wide. A missing pen counts as width 0 and so gives 1.
int DcData::devicePenWidth() const {
    const PenData* p = st.pen.get();
    int w = p ? p->width : 0;
    if (w <= 0) return 1; // width 0 is one device pixel whatever the mapping
    if (textMode()) return w;
    // The horizontal scale alone decides the width. A pen of width 3 at scale 0.1 gives 0.3, which
    // rounds to 0 and is raised to 1 so that the line does not vanish.
    return std::max(1, toCoordinate(std::round(w * std::abs(scaleX()))));
}

// Builds the Qt pen for the selected pen. The skip flag is set, and a NoPen returned, when there
// is nothing to stroke: no pen is selected or its style is PS_NULL.
QPen DcData::makePen(bool* skip) const {
    *skip = false;
    const PenData* p = st.pen.get();
    if (!p || p->style == PS_NULL) {
        *skip = true;
        return QPen(Qt::NoPen);
    }
    COLORREF c = surfaceColor(p->color);
    // Black and white ignore both pen and surface, so replacing the colour and painting normally
    // gives the result even on surfaces without raster operations.
    if (st.rop2 == R2_BLACK) c = 0;
    if (st.rop2 == R2_WHITE) c = RGB(255, 255, 255);
    QPen pen(toQColor(c));
    int w = devicePenWidth();
    if (w == 1) {
        pen.setWidth(1);
        // A cosmetic pen stays one pixel wide under any painter transform, and its dash lengths
        // count pixels. The flat cap keeps dashes from growing into the gaps.
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidth(w);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    // Runs alternate between drawn and blank, in units of the pen width, so a wide pen stretches
    // its pattern. Other styles, PS_INSIDEFRAME included, stay solid. The thin-line arrays further
    // down repeat these numbers and must be changed together with them.
    switch (p->style) {
    case PS_DASH:
        pen.setDashPattern({18, 6});
        break;
    case PS_DOT:
        pen.setDashPattern({3, 3});
        break;
    case PS_DASHDOT:
        pen.setDashPattern({9, 6, 3, 6});
        break;
    case PS_DASHDOTDOT:
        pen.setDashPattern({9, 3, 3, 3, 3, 3});
        break;
    case PS_ALTERNATE:
        pen.setDashPattern({1, 1});
        break;
    default:
        break;
    }
    return pen;
}

// Builds the Qt brush for b, which may be null. Missing, BS_NULL and unknown styles give NoBrush,
// which callers can test to leave out the fill.
QBrush DcData::makeBrush(const BrushData* b) const {
    if (!b || b->style == BS_NULL) return QBrush(Qt::NoBrush);
    COLORREF c = surfaceColor(b->color);
    if (st.rop2 == R2_BLACK) c = 0;
    if (st.rop2 == R2_WHITE) c = RGB(255, 255, 255);
    switch (b->style) {
    case BS_SOLID:
        return QBrush(toQColor(c));
    case BS_HATCHED:
        // The set bits take the colour; what happens to the clear bits is left to the background
        // mode that prepare and preparePlain set on the painter.
        return QBrush(toQColor(c), hatchBitmap(b->hatch));
    case BS_PATTERN: {
        if (!b->patternMono) return QBrush(b->pattern);
        // Monochrome patterns draw their black bits in the text colour, white bits in the background.
        QImage img = b->pattern.copy();
        // The colours are looked up at each call and written into a deep copy, so the stored
        // pattern keeps its black and white bits and a later change of text or background colour
        // takes effect.
        QRgb fg = toQRgb(surfaceColor(st.textColor)), bg = toQRgb(surfaceColor(st.bkColor));
        for (int y = 0; y < img.height(); ++y) {
            // Pixels are read as 32-bit values, so the pattern image must be in a 32-bit format.
            // Alpha is masked off before the comparison; exact white becomes background and any
            // other value becomes text colour.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = (line[x] & 0xFFFFFF) == 0xFFFFFF ? bg : fg;
        }
        return QBrush(img);
    }
    default:
        return QBrush(Qt::NoBrush);
    }
}

// Readies the painter for an operation that obeys the selected pen, brush and raster operation.
// Null means there is nothing to paint on or, for R2_NOP, nothing to change; the drawing methods
// still report success then. Pen and brush are set even when unwanted, so nothing from an earlier
// call carries over.
QPainter* DcData::prepare(bool withPen, bool withBrush) {
    if (st.rop2 == R2_NOP) return nullptr;
    QPainter* p = beginPaint();
    if (!p) return nullptr;
    bool skip = true;
    p->setPen(withPen ? makePen(&skip) : QPen(Qt::NoPen));
    p->setBrush(withBrush ? makeBrush(st.brush.get()) : QBrush(Qt::NoBrush));
    // Patterns are anchored to this origin and not to the shape, so adjoining areas filled
    // separately line up.
    p->setBrushOrigin(QPoint(st.brushOrg.x, st.brushOrg.y));
    // The background colour shows in the gaps of styled pens and hatches when the mode is OPAQUE;
    // otherwise the surface shows through.
    if (st.bkMode == OPAQUE) {
        p->setBackgroundMode(Qt::OpaqueMode);
        p->setBackground(QBrush(toQColor(surfaceColor(st.bkColor))));
    } else {
        p->setBackgroundMode(Qt::TransparentMode);
    }
    // Surfaces without raster operations keep normal painting, where R2_BLACK, R2_WHITE and R2_NOP
    // still work because they need no reading of the surface.
    if (rasterOps) p->setCompositionMode(compositionFor(st.rop2));
    return p;
}

// Readies the painter for fills that bring their own colour or brush and disregard the selected
// raster operation. The painter's pen and brush are left as they were, so a caller that strokes
// must set its own pen.
QPainter* DcData::preparePlain() {
    QPainter* p = beginPaint();
    if (!p) return nullptr;
    // An earlier prepare may have left a raster operation on the painter; without this reset a
    // plain fill would be combined with the surface.
    if (rasterOps) p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setBackgroundMode(st.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(QBrush(toQColor(surfaceColor(st.bkColor))));
    p->setBrushOrigin(QPoint(st.brushOrg.x, st.brushOrg.y));
    return p;
}

} // namespace vodid::gdi

namespace {

// Thin (one pixel) lines on raster surfaces are rasterised here rather than by Qt, so that GDI's rule
// holds in every direction: the start point is painted, the end point is not, and a polyline paints
// each inner vertex once. Styled pens advance their pattern one step per pixel, across segments.
struct ThinLine {
    DcData* d = nullptr;
    // Null for a solid pen; otherwise run lengths that alternate between drawn and blank, starting
    // with drawn.
    const int* pattern = nullptr;
    int patternLen = 0;
    int patternPos = 0; // index into the pattern's unrolled length
    int patternTotal = 0;
    // Where pixels are gathered when bits is null: drawn pixels in on, gap pixels in off, to be
    // painted afterwards by the QPainter.
    std::vector<QPoint>* on = nullptr;
    std::vector<QPoint>* off = nullptr;
    // Fast path: solid copy into a memory DC, clipped to one rectangle.
    QRgb* bits = nullptr;
    // Row length in pixels rather than bytes, because bits is indexed as 32-bit values.
    qsizetype stride = 0;
    QRect bounds;
    QRect limit; // the pixels that can be painted: the surface within the clip
    QRgb color = 0;
    bool opaqueGaps = false;
    QRgb gapColor = 0;

    // Subtracts run lengths until the position falls inside one; runs with an even index are
    // drawn. With {18, 6} and position 20, 18 is taken off, leaving 2 in run 1, a gap. The
    // position must be below patternTotal or the loop would run off the array; plot and skip keep
    // it so.
    bool patternOn() const {
        int p = patternPos, i = 0;
        while (p >= pattern[i])
            p -= pattern[i], ++i;
        return (i % 2) == 0;
    }

    // Handles one pixel of the line and moves the pattern on by one step, either writing straight
    // to memory or adding to the point lists.
    void plot(int x, int y) {
        if (bits) {
            bool lineOn = true;
            // The pattern advances before the bounds test, so a pixel that is clipped away still
            // uses up its step and the visible dashes do not shift with the clip.
            if (pattern) {
                lineOn = patternOn();
                if (++patternPos == patternTotal) patternPos = 0;
            }
            // This test is still needed after segment has trimmed the line, since trimming covers
            // the major direction and the other coordinate may lie outside.
            if (bounds.contains(x, y) && (lineOn || opaqueGaps))
                bits[y * stride + x] = lineOn ? color : gapColor;
            return;
        }
        if (!pattern) {
            on->emplace_back(x, y);
            return;
        }
        (patternOn() ? on : off)->emplace_back(x, y);
        if (++patternPos == patternTotal) patternPos = 0;
    }

    // Advances a styled pen's pattern over pixels that are not walked.
    void skip(int64_t steps) {
        // The sum is taken in 64 bits and reduced afterwards, so a very long skipped stretch
        // cannot overflow the position.
        if (pattern && steps > 0) patternPos = static_cast<int>((patternPos + steps) % patternTotal);
    }

    // Only the steps whose pixel lies inside limit along the major direction are walked, so that a
    // line to a far coordinate costs no more than one across the surface.
    void segment(QPoint a, QPoint b) {
        const int dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
        const int sx = b.x() >= a.x() ? 1 : -1, sy = b.y() >= a.y() ? 1 : -1;
        // The longer axis moves one pixel per step, which leaves no holes; the other coordinate is
        // computed from it.
        const bool alongX = dx >= dy;
        const int64_t steps = alongX ? dx : dy;
        const int64_t from = alongX ? a.x() : a.y();
        const int64_t low = alongX ? limit.left() : limit.top();
        const int64_t high = alongX ? limit.right() : limit.bottom();
        // First and last become step numbers counted from the start point. Going right from x =
        // -100 to 300 with limits 0 to 99 gives first = 100 and last = 199, so 100 of the 400
        // steps are walked. Going left, the two limits change places.
        int64_t first = (alongX ? sx : sy) > 0 ? low - from : from - high;
        int64_t last = (alongX ? sx : sy) > 0 ? high - from : from - low;
        first = std::max<int64_t>(first, 0);
        // Stopping at steps - 1 leaves the end point unpainted. A segment of zero length gets last
        // = -1 and is left by the next test, before the divisions below could divide by zero.
        last = std::min<int64_t>(last, steps - 1);
        if (first > last) return skip(steps);
        skip(first);
        for (int64_t i = first; i <= last; ++i) {
            if (alongX) {
                // The minor offset is i * dy / dx rounded to nearest, with halves away from the
                // start. For dx = 4 and dy = 2 it runs 0, 1, 1, 2. Computing it directly, without
                // a running error term, lets the walk begin at any step and still hit the same
                // pixels.
                const int64_t step = (2 * i * dy + dx) / (2 * int64_t(dx));
                plot(static_cast<int>(a.x() + sx * i), static_cast<int>(a.y() + sy * step));
            } else {
                const int64_t step = (2 * i * dx + dy) / (2 * int64_t(dy));
                plot(static_cast<int>(a.x() + sx * step), static_cast<int>(a.y() + sy * i));
            }
        }
        // Accounts for the steps beyond the limit. Together with the first skip and the walked
        // pixels the pattern moves by exactly steps: 100 + 100 + 200 = 400 in the example above.
        skip(steps - 1 - last);
    }
};

// Same run lengths as the dash patterns in makePen, for lines that do not go through Qt's dashing.
const int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3},
          kAlternate[] = {1, 1};

// Scratch buffers kept between calls to save allocations, one set per thread. They must stay
// separate: drawThin reads its points from t_dev while it fills t_on and t_off.
thread_local std::vector<QPoint> t_on, t_off, t_dev;
thread_local std::vector<QLineF> t_lines;

// Draws the device points as connected segments (closed: back to the first point as well).
void drawThin(QPainter* p, DcData* d, const QPoint* pts, int count, bool closed) {
    // The pen is not null here, because drawPolylineDev has already returned when the painter has
    // no pen.
    const PenData* pen = d->st.pen.get();
    ThinLine line;
    line.d = d;
    line.on = &t_on;
    line.off = &t_off;
    t_on.clear();
    t_off.clear();
    switch (pen->style) {
    case PS_DASH:
        line.pattern = kDash;
        line.patternLen = 2;
        break;
    case PS_DOT:
        line.pattern = kDot;
        line.patternLen = 2;
        break;
    case PS_DASHDOT:
        line.pattern = kDashDot;
        line.patternLen = 4;
        break;
    case PS_DASHDOTDOT:
        line.pattern = kDashDotDot;
        line.patternLen = 6;
        break;
    case PS_ALTERNATE:
        line.pattern = kAlternate;
        line.patternLen = 2;
        break;
    default:
        break;
    }
    // A solid pen has no runs and ends with a total of 0, which is not used as long as pattern is
    // null. PS_DASHDOT gives 9 + 6 + 3 + 6 = 24.
    for (int i = 0; i < line.patternLen; ++i)
        line.patternTotal += line.pattern[i];
    QImage* img = d->image();
    // With at most one rectangle the clip equals its bounding box, so a single bounds test per
    // pixel is exact.
    bool simpleClip = !d->st.hasClip || d->st.clip.rectCount() <= 1;
    // Direct writing can do nothing but overwrite, so other raster operations and clips of several
    // rectangles gather points for the painter instead.
    if (img && d->st.rop2 == R2_COPYPEN && simpleClip) {
        // Pixels are written straight into the image; the raster painter, if active, writes into
        // the same buffer immediately, so the two never see stale pixels.
        line.bits = reinterpret_cast<QRgb*>(const_cast<uchar*>(img->constBits()));
        // A 32-bit pixel takes four bytes, so this turns the byte length of a row into pixels.
        line.stride = img->bytesPerLine() / 4;
        line.bounds = d->st.hasClip ? d->st.clip.boundingRect() & img->rect() : img->rect();
        line.color = toQRgb(d->surfaceColor(pen->color)) | 0xFF000000u;
        line.opaqueGaps = d->st.bkMode == OPAQUE;
        line.gapColor = toQRgb(d->surfaceColor(d->st.bkColor)) | 0xFF000000u;
        line.limit = line.bounds;
    } else {
        // This is the bounding box of the clip and may cover more than the clip itself; it serves
        // to shorten the walk.
        line.limit = d->st.hasClip ? d->st.clip.boundingRect() & d->deviceBounds() : d->deviceBounds();
    }
    // The same ThinLine serves the whole polyline, so the dash pattern runs on through the
    // vertices.
    for (int i = 0; i + 1 < count; ++i)
        line.segment(pts[i], pts[i + 1]);
    // The closing segment paints the last vertex, which the segments before it leave out. With two
    // points it would retrace the same line, and under XOR that would erase pixels just drawn.
    if (closed && count > 2) line.segment(pts[count - 1], pts[0]);
    if (line.bits) return;
    QPen dotPen = p->pen();
    // The dashes have already been resolved into separate points, so the pen must be solid here or
    // Qt would apply the pattern again. The square cap lets a point without length cover its
    // pixel.
    dotPen.setStyle(Qt::SolidLine);
    dotPen.setCapStyle(Qt::SquareCap);
    p->setPen(dotPen);
    if (!t_on.empty()) p->drawPoints(t_on.data(), static_cast<int>(t_on.size()));
    if (!t_off.empty() && d->st.bkMode == OPAQUE) {
        dotPen.setColor(toQColor(d->surfaceColor(d->st.bkColor)));
        p->setPen(dotPen);
        p->drawPoints(t_off.data(), static_cast<int>(t_off.size()));
    }
}

void toDevice(DcData* d, const POINT* pts, int count, std::vector<QPoint>& out) {
    out.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = d->toDev(pts[i]);
}

// A polyline in the selected pen: thin pens through the rasteriser above on raster surfaces, on the
// pixel grid through Qt elsewhere; wide pens around pixel centres.
void drawPolylineDev(QPainter* p, DcData* d, const POINT* pts, int count, bool wide, bool closed = false) {
    // Covers both a missing pen and PS_NULL, since makePen returns NoPen for either.
    if (p->pen().style() == Qt::NoPen) return;
    toDevice(d, pts, count, t_dev);
    if (!wide && d->rasterOps) {
        drawThin(p, d, t_dev.data(), count, closed);
        return;
    }
    if (!wide) {
        if (closed)
            p->drawPolygon(t_dev.data(), count);
        else
            p->drawPolyline(t_dev.data(), count);
        return;
    }
    // Wide pens have round ends, so separate segments join as round joins do, and Qt strokes many
    // short segments much faster than one long path.
    t_lines.clear();
    // An integer coordinate is the corner of a pixel, so half a pixel is added to reach its
    // centre. A pen of width 3 along y = 10 then spans 9 to 12, which is rows 9, 10 and 11.
    const QPointF half(0.5, 0.5);
    for (int i = 0; i + 1 < count; ++i)
        t_lines.emplace_back(QPointF(t_dev[static_cast<size_t>(i)]) + half,
                             QPointF(t_dev[static_cast<size_t>(i + 1)]) + half);
    if (closed && count > 2)
        t_lines.emplace_back(QPointF(t_dev.back()) + half, QPointF(t_dev.front()) + half);
    p->drawLines(t_lines.data(), static_cast<int>(t_lines.size()));
}

// Angle in degrees, counter-clockwise from the positive x axis, between -180 and 180. Device y
// grows downwards, hence the negated difference: a point straight above the centre gives 90.
double angleOf(QPointF centre, QPoint p) {
    return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / M_PI;
}

// Where QPainter draws an arc or a pie of the device rectangle rc (GDI leaves out the right and bottom
// edge), and its start angle and counter-clockwise span in 1/16 degree, from the radial through start to
// the one through end.
struct ArcSpan {
    QRect box;
    int start16, span16;
};
ArcSpan arcSpan(const QRect& rc, QPoint start, QPoint end) {
    QPointF c = QRectF(rc).center();
    double a1 = angleOf(c, start), a2 = angleOf(c, end);
    double span = a2 - a1;
    // Keeps the sweep counter-clockwise: from 90 to 0 degrees is -90, which becomes 270, or 4320
    // sixteenths. Equal angles become 360, so coinciding radials draw the whole ellipse.
    if (span <= 0) span += 360;
    return {QRect(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1), static_cast<int>(a1 * 16),
            static_cast<int>(span * 16)};
}
} // namespace

// ---- lines --------------------------------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y) {
    if (!m_hDC) return CPoint();
    CPoint old(m_hDC->st.cp);
    // The position is stored in logical units and converted when LineTo draws, so a mapping change
    // in between affects the start of the line.
    m_hDC->st.cp = POINT{x, y};
    return old;
}

CPoint CDC::GetCurrentPosition() const {
    return m_hDC ? CPoint(m_hDC->st.cp) : CPoint();
}

BOOL CDC::LineTo(int x, int y) {
    if (!m_hDC) return FALSE;
    POINT pts[2] = {m_hDC->st.cp, POINT{x, y}};
    // The position moves before painting is attempted, so it advances even when prepare returns
    // null.
    m_hDC->st.cp = pts[1];
    if (QPainter* p = m_hDC->prepare(true, false))
        drawPolylineDev(p, m_hDC, pts, 2, m_hDC->devicePenWidth() > 1);
    return TRUE;
}

// Draws through the given points without using or moving the current position. Fewer than two
// points is a failure.
BOOL CDC::Polyline(const POINT* pts, int count) {
    if (!m_hDC || !pts || count < 2) return FALSE;
    if (QPainter* p = m_hDC->prepare(true, false))
        drawPolylineDev(p, m_hDC, pts, count, m_hDC->devicePenWidth() > 1);
    return TRUE;
}

BOOL CDC::PolyPolyline(const POINT* pts, const DWORD* counts, int polyCount) {
    if (!m_hDC || !pts || !counts || polyCount <= 0) return FALSE;
    QPainter* p = m_hDC->prepare(true, false);
    bool wide = m_hDC->devicePenWidth() > 1;
    for (int i = 0; i < polyCount; ++i) {
        if (p && counts[i] >= 2) drawPolylineDev(p, m_hDC, pts, static_cast<int>(counts[i]), wide);
        // The pointer moves on even when a polyline is left out for having fewer than two points,
        // or the ones after it would read the wrong points.
        pts += counts[i];
    }
    return TRUE;
}

BOOL CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    if (!m_hDC) return FALSE;
    QRect rc = m_hDC->toDevRect(l, t, r, b);
    // The drawing box is one pixel smaller than the rectangle, so a side below 2 would leave it
    // empty. Nothing is drawn, yet the call succeeds.
    if (rc.width() < 2 || rc.height() < 2) return TRUE;
    if (QPainter* p = m_hDC->prepare(true, false)) {
        ArcSpan a = arcSpan(rc, m_hDC->toDev(x1, y1), m_hDC->toDev(x2, y2));
        p->drawArc(a.box, a.start16, a.span16);
    }
    return TRUE;
}

BOOL CDC::Arc(LPCRECT rc, POINT s, POINT e) {
    return Arc(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y);
}

// ---- shapes -------------------------------------------------------------------------------------

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    if (!m_hDC) return FALSE;
    QRect rc = m_hDC->toDevRect(l, t, r, b);
    if (rc.width() < 1 || rc.height() < 1) return TRUE;
    QPainter* p = m_hDC->prepare(true, true);
    if (!p) return TRUE;
    const PenData* pen = m_hDC->st.pen.get();
    int w = m_hDC->devicePenWidth();
    if (!pen || pen->style == PS_NULL) {
        // Without a pen GDI fills one pixel less to the right and bottom.
        if (rc.width() > 1 && rc.height() > 1)
            p->drawRect(QRect(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1));
    } else if (w == 1) {
        // A one-pixel outline in Qt covers one pixel more than the rectangle's size. For a width
        // of 10 the rectangle passed is 9 wide and the outline fills columns 0 to 9.
        p->drawRect(QRect(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1));
    } else {
        QPen qp = p->pen();
        // Wide pens come from makePen with round joins, which would round off the corners.
        qp.setJoinStyle(Qt::MiterJoin);
        p->setPen(qp);
        // An inside-frame pen is moved in by half its width so that the stroke ends at the
        // rectangle's edge: 20 wide with a pen of 4 gives a path from 2 to 18 and a stroke from 0
        // to 20. Other wide pens are centred on the border pixels and reach outside.
        if (pen->style == PS_INSIDEFRAME)
            p->drawRect(QRectF(rc.left() + w / 2.0, rc.top() + w / 2.0, rc.width() - w, rc.height() - w));
        else
            p->drawRect(QRectF(rc.left() + 0.5, rc.top() + 0.5, rc.width() - 1, rc.height() - 1));
    }
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int width, int height) {
    if (!m_hDC) return FALSE;
    QRect rc = m_hDC->toDevRect(l, t, r, b);
    if (rc.width() < 1 || rc.height() < 1) return TRUE;
    if (QPainter* p = m_hDC->prepare(true, true)) {
        // The arguments are full diameters of the corner ellipse in logical units, while Qt takes
        // radii in device pixels. A width of 10 at scale 2 gives a radius of 10.
        double ex = std::abs(width * (m_hDC->textMode() ? 1.0 : m_hDC->scaleX())) / 2.0;
        double ey = std::abs(height * (m_hDC->textMode() ? 1.0 : m_hDC->scaleY())) / 2.0;
        p->drawRoundedRect(QRect(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1), ex, ey);
    }
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    if (!m_hDC) return FALSE;
    QRect rc = m_hDC->toDevRect(l, t, r, b);
    if (rc.width() < 1 || rc.height() < 1) return TRUE;
    QPainter* p = m_hDC->prepare(true, true);
    if (!p) return TRUE;
    const PenData* pen = m_hDC->st.pen.get();
    bool noPen = !pen || pen->style == PS_NULL;
    // The pen is saved because the fill below replaces it with NoPen and the outline needs it
    // back.
    QPen qp = p->pen();
    int w = m_hDC->devicePenWidth();
    if (p->brush().style() != Qt::NoBrush) {
        // Fill: pixels whose centres lie inside the bounding ellipse.
        QPainterPath path;
        path.addEllipse(noPen ? QRectF(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1) : QRectF(rc));
        p->setPen(Qt::NoPen);
        p->drawPath(path);
    }
    if (!noPen) {
        p->setPen(qp);
        // The inside has been filled already; with the brush still set a second fill would, under
        // XOR, undo the first.
        p->setBrush(Qt::NoBrush);
        if (w == 1)
            p->drawEllipse(QRect(rc.left(), rc.top(), rc.width() - 1, rc.height() - 1));
        else if (pen->style == PS_INSIDEFRAME)
            p->drawEllipse(QRectF(rc.left() + w / 2.0, rc.top() + w / 2.0, rc.width() - w, rc.height() - w));
        else
            p->drawEllipse(QRectF(rc.left() + 0.5, rc.top() + 0.5, rc.width() - 1, rc.height() - 1));
    }
    return TRUE;
}

BOOL CDC::Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    if (!m_hDC) return FALSE;
    QRect rc = m_hDC->toDevRect(l, t, r, b);
    if (rc.width() < 2 || rc.height() < 2) return TRUE;
    if (QPainter* p = m_hDC->prepare(true, true)) {
        // Uses the same angles as Arc; drawPie adds the two radial lines and fills the sector with
        // the brush.
        ArcSpan a = arcSpan(rc, m_hDC->toDev(x1, y1), m_hDC->toDev(x2, y2));
        p->drawPie(a.box, a.start16, a.span16);
    }
    return TRUE;
}

BOOL CDC::Pie(LPCRECT rc, POINT s, POINT e) {
    return Pie(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y);
}

BOOL CDC::Polygon(const POINT* pts, int count) {
    if (!m_hDC || !pts || count < 2) return FALSE;
    INT counts[1] = {count};
    return PolyPolygon(pts, counts, 1);
}

BOOL CDC::PolyPolygon(const POINT* pts, const INT* counts, int polyCount) {
    if (!m_hDC || !pts || !counts || polyCount <= 0) return FALSE;
    QPainter* p = m_hDC->prepare(true, true);
    if (!p) return TRUE;
    // The polygons share one path, so the rule applies across them: with the odd-even rule a
    // polygon inside another cuts a hole, while with WINDING that depends on their directions.
    Qt::FillRule rule = m_hDC->st.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    bool wide = m_hDC->devicePenWidth() > 1;
    QPen qp = p->pen();
    if (p->brush().style() != Qt::NoBrush) {
        // Fill: pixels whose centres lie inside, so right and bottom edges stay out.
        QPainterPath fill;
        fill.setFillRule(rule);
        // A separate pointer walks the points for the fill, leaving pts at the start for the
        // outline pass below.
        const POINT* q = pts;
        for (int k = 0; k < polyCount; ++k) {
            QPolygonF poly;
            for (int i = 0; i < counts[k]; ++i)
                poly << QPointF(m_hDC->toDev(q[i]));
            q += counts[k];
            if (poly.size() >= 2) fill.addPolygon(poly), fill.closeSubpath();
        }
        p->setPen(Qt::NoPen);
        p->drawPath(fill);
    }
    // Outlines come after the fill, so border pixels end up drawn with the pen, on top of the
    // brush.
    if (qp.style() != Qt::NoPen) {
        p->setPen(qp);
        p->setBrush(Qt::NoBrush);
        for (int k = 0; k < polyCount; ++k) {
            if (counts[k] >= 2) drawPolylineDev(p, m_hDC, pts, counts[k], wide, true);
            pts += counts[k];
        }
    }
    return TRUE;
}

// ---- fills --------------------------------------------------------------------------------------

void CDC::FillRect(LPCRECT rc, CBrush* brush) {
    if (!m_hDC || !rc || !brush || !brush->m_hObject) return;
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty()) return;
    QBrush b = m_hDC->makeBrush(static_cast<HBRUSH>(brush->m_hObject));
    if (b.style() == Qt::NoBrush) return;
    // Going through preparePlain makes the brush replace the surface whatever raster operation is
    // selected.
    if (QPainter* p = m_hDC->preparePlain()) p->fillRect(r, b);
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
    if (!m_hDC || !rc) return;
    // The background colour stays changed after the call, and it changes even if the rectangle
    // turns out to be empty.
    SetBkColor(color);
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty()) return;
    if (QPainter* p = m_hDC->preparePlain()) p->fillRect(r, toQColor(m_hDC->surfaceColor(color)));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    RECT r{x, y, x + cx, y + cy};
    // Negative sizes extend to the left or upwards: x = 10 with cx = -1 covers column 9.
    // Draw3dRect relies on this for its right and bottom edges.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    FillSolidRect(&r, color);
}

void CDC::FrameRect(LPCRECT rc, CBrush* brush) {
    if (!m_hDC || !rc || !brush || !brush->m_hObject) return;
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty()) return;
    QBrush b = m_hDC->makeBrush(static_cast<HBRUSH>(brush->m_hObject));
    if (QPainter* p = m_hDC->preparePlain()) {
        // The four strips are one device pixel thick whatever the mapping. QRect's right and
        // bottom are the last pixels inside, so the strips stay within the rectangle.
        p->fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
        p->fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
        p->fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
    }
}

void CDC::InvertRect(LPCRECT rc) {
    if (!m_hDC || !rc) return;
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty() || !m_hDC->rasterOps) return;
    if (QPainter* p = m_hDC->preparePlain()) {
        // The result depends on the surface alone, so the fill colour does not matter, and
        // inverting the same area again restores it.
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(r, Qt::black);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void CDC::DrawFocusRect(LPCRECT rc) {
    if (!m_hDC || !rc || !m_hDC->rasterOps) return;
    QRect r = m_hDC->toDevRect(rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty()) return;
    QPainter* p = m_hDC->preparePlain();
    if (!p) return;
    // A dotted frame drawn with XOR, every other pixel of the perimeter starting at the top-left
    // corner: drawing it twice removes it.
    std::vector<QPoint> dots;
    int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width() - 1, y1 = r.top() + r.height() - 1;
    auto dot = [&](int x, int y) {
        // The parity is counted from the top-left corner, so the dots keep alternating round the
        // corners and two calls with the same rectangle choose the same pixels.
        if (((x - x0) + (y - y0)) % 2 == 0) dots.emplace_back(x, y);
    };
    for (int x = x0; x <= x1; ++x) {
        dot(x, y0);
        // In a frame one pixel high both edges are the same row; plotting a pixel twice with XOR
        // would cancel it. The test on x1 below does the same for a frame one pixel wide.
        if (y1 != y0) dot(x, y1);
    }
    // The corner rows are left out because the horizontal edges have already plotted them.
    for (int y = y0 + 1; y < y1; ++y) {
        dot(x0, y);
        if (x1 != x0) dot(x1, y);
    }
    // XOR with white flips the colour bits, so the dots stand out on most backgrounds.
    QPen pen(Qt::white);
    pen.setWidth(1);
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->drawPoints(dots.data(), static_cast<int>(dots.size()));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight) {
    if (!rc) return;
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    // The light strips stop one short of the far corners, which belong to the second colour. With
    // x = 0 and cx = 10 the top covers columns 0 to 8 and column 9 is left to the right edge.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    // A width of -1 covers the column just left of x + cx, the last one inside; the bottom edge
    // uses a height of -1 in the same way.
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

BOOL CDC::DrawEdge(LPRECT rc, UINT edge, UINT flags) {
    if (!m_hDC || !rc) return FALSE;
    // The painter may be null; fill checks for that, so the rectangle is still worked out for
    // BF_ADJUST.
    QPainter* p = m_hDC->preparePlain();
    CRect r(*rc);
    auto fill = [&](int l, int t, int w, int h, int color) {
        if (p && w > 0 && h > 0)
            p->fillRect(m_hDC->toDevRect(l, t, l + w, t + h), toQColor(GetSysColor(color)));
    };
    // Draws one band along the chosen sides and then shrinks r on those sides, so the next ring
    // lies inside it. Shrinking waits until the bands are drawn so that they meet at the corners,
    // where the bottom and right colour is painted last. With four sides, two rings turn (0, 0,
    // 20, 10) into (2, 2, 18, 8).
    auto ring = [&](int tl, int br) {
        if (flags & BF_TOP) fill(r.left, r.top, r.Width(), 1, tl);
        if (flags & BF_LEFT) fill(r.left, r.top, 1, r.Height(), tl);
        if (flags & BF_BOTTOM) fill(r.left, r.bottom - 1, r.Width(), 1, br);
        if (flags & BF_RIGHT) fill(r.right - 1, r.top, 1, r.Height(), br);
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_BOTTOM) --r.bottom;
        if (flags & BF_RIGHT) --r.right;
    };
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    if (flags & BF_MONO) {
        if (outer) ring(COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        if (inner) ring(COLOR_WINDOW, COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        if (outer) ring(COLOR_BTNSHADOW, COLOR_BTNSHADOW);
        if (inner) ring(COLOR_BTNFACE, COLOR_BTNFACE);
    } else {
        // If both the raised and the sunken bit are set, raised wins.
        if (outer & BDR_RAISEDOUTER)
            ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        else if (outer & BDR_SUNKENOUTER)
            ring(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        if (inner & BDR_RAISEDINNER)
            ring(COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
        else if (inner & BDR_SUNKENINNER)
            ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    // By now r is what the rings have left, so the middle does not paint over the borders.
    if (flags & BF_MIDDLE)
        fill(r.left, r.top, r.Width(), r.Height(), (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
    if (flags & BF_ADJUST) *rc = r;
    return TRUE;
}

BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush) {
    if (!m_hDC || !rgn || !rgn->m_hObject || !brush || !brush->m_hObject) return FALSE;
    QRegion dev = m_hDC->toDevRegion(static_cast<HRGN>(rgn->m_hObject)->region);
    QBrush b = m_hDC->makeBrush(static_cast<HBRUSH>(brush->m_hObject));
    // A QRegion yields rectangles that do not overlap, so no pixel is filled twice.
    if (QPainter* p = m_hDC->preparePlain())
        for (const QRect& r : dev)
            p->fillRect(r, b);
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int width, int height) {
    if (!m_hDC || !rgn || !rgn->m_hObject || !brush || !brush->m_hObject) return FALSE;
    QRegion dev = m_hDC->toDevRegion(static_cast<HRGN>(rgn->m_hObject)->region);
    QSize s(width, height);
    // The mapping can round a thin border to 0, and then no band is drawn in that direction.
    if (!m_hDC->textMode())
        s = QSize(static_cast<int>(std::lround(width * std::abs(m_hDC->scaleX()))),
                  static_cast<int>(std::lround(height * std::abs(m_hDC->scaleY()))));
    // Shrinks the region by intersecting it with shifted copies of itself: a pixel stays inside if
    // its neighbours up to the border width on both sides belong to the region. For 10 columns and
    // a width of 2, columns 2 to 7 stay and the frame is 0, 1, 8 and 9. Using each shift, not just
    // the farthest, also frames holes narrower than the border.
    QRegion inner = dev;
    for (int i = 1; i <= s.width(); ++i)
        inner &= dev.translated(i, 0) & dev.translated(-i, 0);
    for (int i = 1; i <= s.height(); ++i)
        inner &= dev.translated(0, i) & dev.translated(0, -i);
    QRegion frame = dev.subtracted(inner);
    QBrush b = m_hDC->makeBrush(static_cast<HBRUSH>(brush->m_hObject));
    if (QPainter* p = m_hDC->preparePlain())
        for (const QRect& r : frame)
            p->fillRect(r, b);
    return TRUE;
}

BOOL CDC::InvertRgn(CRgn* rgn) {
    // Inversion needs to read the surface, so a device without raster operations reports failure.
    if (!m_hDC || !rgn || !rgn->m_hObject || !m_hDC->rasterOps) return FALSE;
    QRegion dev = m_hDC->toDevRegion(static_cast<HRGN>(rgn->m_hObject)->region);
    if (QPainter* p = m_hDC->preparePlain()) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        for (const QRect& r : dev)
            p->fillRect(r, Qt::black);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    return TRUE;
}

BOOL CDC::PaintRgn(CRgn* rgn) {
    if (!m_hDC || !rgn || !rgn->m_hObject) return FALSE;
    CBrush* current = GetCurrentBrush();
    // FillRgn checks the region's handle again and also fails if there is no current brush.
    return FillRgn(rgn, current);
}

// ---- pixels -------------------------------------------------------------------------------------

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!m_hDC) return CLR_INVALID;
    QPoint d = m_hDC->toDev(x, y);
    // Pixels outside the image or the clip are reported as CLR_INVALID rather than silently
    // dropped.
    if (m_hDC->isMemory() && !m_hDC->image()->rect().contains(d)) return CLR_INVALID;
    if (m_hDC->st.hasClip && !m_hDC->st.clip.contains(d)) return CLR_INVALID;
    COLORREF c = m_hDC->surfaceColor(color);
    QPainter* p = m_hDC->preparePlain();
    if (!p) return CLR_INVALID;
    p->fillRect(QRect(d, QSize(1, 1)), toQColor(c));
    // Returns the colour after surfaceColor, which may differ from the one asked for.
    return c;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!m_hDC) return CLR_INVALID;
    // Memory DCs, and DCs over an image that another layer owns, can be read back.
    const QImage* img = m_hDC->image();
    // The cast gives null when the paint device is not a QImage, such as a window or printer, and
    // the pixel then cannot be read.
    if (!img && m_hDC->kind != DcKind::Info) img = dynamic_cast<const QImage*>(m_hDC->paintDevice());
    if (!img) return CLR_INVALID;
    QPoint d = m_hDC->toDev(x, y);
    if (!img->rect().contains(d)) return CLR_INVALID;
    if (m_hDC->st.hasClip && !m_hDC->st.clip.contains(d)) return CLR_INVALID;
    return fromQRgb(img->pixel(d));
}

// ---- Win32 functions ----------------------------------------------------------------------------

namespace {
// FillRect and FrameRect accept a system colour index + 1 in place of a brush.
HBRUSH brushArg(HBRUSH b) {
    auto v = reinterpret_cast<uintptr_t>(b);
    // Values 1 to 31 stand for colour indices 0 to 30, so COLOR_WINDOW + 1, which is 6, gives the
    // brush for index 5. Zero stays null and is refused by the callers.
    if (v > 0 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
    return b;
}
} // namespace

int FillRect(HDC dc, LPCRECT rc, HBRUSH brush) {
    brush = brushArg(brush);
    if (!dc || !brush) return 0;
    CDC::FromHandle(dc)->FillRect(rc, CBrush::FromHandle(brush));
    // The result says that both handles were given, not that pixels changed; the method returns
    // nothing and ignores a null rectangle.
    return 1;
}
int FrameRect(HDC dc, LPCRECT rc, HBRUSH brush) {
    brush = brushArg(brush);
    if (!dc || !brush) return 0;
    CDC::FromHandle(dc)->FrameRect(rc, CBrush::FromHandle(brush));
    return 1;
}
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    if (!dc) return FALSE;
    CPoint old = CDC::FromHandle(dc)->MoveTo(x, y);
    // The old position is optional for the caller, though the move takes place either way.
    if (previous) *previous = old;
    return TRUE;
}
BOOL LineTo(HDC dc, int x, int y) {
    // A null handle is answered here, before FromHandle's result is dereferenced; the wrappers
    // below follow the same scheme.
    return dc ? CDC::FromHandle(dc)->LineTo(x, y) : FALSE;
}
BOOL Polyline(HDC dc, const POINT* pts, int count) {
    return dc ? CDC::FromHandle(dc)->Polyline(pts, count) : FALSE;
}
BOOL Polygon(HDC dc, const POINT* pts, int count) {
    return dc ? CDC::FromHandle(dc)->Polygon(pts, count) : FALSE;
}
BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
    return dc ? CDC::FromHandle(dc)->Rectangle(l, t, r, b) : FALSE;
}
BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
    return dc ? CDC::FromHandle(dc)->Ellipse(l, t, r, b) : FALSE;
}
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
    // CLR_INVALID is the failure value here, since 0 would be a valid colour, black.
    return dc ? CDC::FromHandle(dc)->SetPixel(x, y, c) : CLR_INVALID;
}
COLORREF GetPixel(HDC dc, int x, int y) {
    return dc ? CDC::FromHandle(dc)->GetPixel(x, y) : CLR_INVALID;
}
