#include "engine/graph/time_series_y_axis.h"

#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

#include <algorithm>

namespace {

// No tick loop runs more often than this: ticks so dense could not be told apart on any device,
// and an interval tiny against the range would otherwise keep the loop going for ever.
constexpr int kMaxTickPasses = 10000;

// The next tick value, or false when the loop must end because the step no longer advances it.
bool advance(double& value, double step, int& passes) {
    if (!(step > 0.0) || ++passes > kMaxTickPasses) return false;
    const double next = value + step;
    if (next == value) return false;
    value = next;
    return true;
}

// Keeps drawing coordinates far from the ends of the 32-bit range, so that offsets cannot overflow;
// every clamped point lies far outside any device.
int coord(LONG pixel) {
    return std::clamp<LONG>(pixel, -(1 << 29), 1 << 29);
}

} // namespace

CQCTimeSeriesYAxis::CQCTimeSeriesYAxis() {
    setPosition(PositionLeft);
}

void CQCTimeSeriesYAxis::draw(CDC* dc) {
    if (isHorizontal())
        drawHorizontal(dc);
    else
        drawVertical(dc);
}

CString CQCTimeSeriesYAxis::tickLabel(double value) const {
    return FormatDouble(value, getDecimalPlaces(), getTrailingZeroes(), 7);
}

double CQCTimeSeriesYAxis::pixelToValue(LONG pixel) {
    const CRect& r = getBounds();
    const int64_t distance =
        isHorizontal() ? int64_t(pixel) - int64_t(r.left) : int64_t(r.bottom) - int64_t(pixel);
    return getMinValue() + static_cast<double>(distance) / getScale();
}

LONG CQCTimeSeriesYAxis::valueToPixel(double value) {
    const CRect& r = getBounds();
    const double offset = (value - getOrigin()) * getScale();
    return vodid::toCoordinate(isHorizontal() ? r.left + offset : r.bottom - offset);
}

void CQCTimeSeriesYAxis::drawIntervals(double& major, double& minor) const {
    major = getMajorInterval();
    minor = getMinorInterval();
    if (getAutoInterval()) {
        major = (getMaxValue() - getMinValue()) / 5;
        minor = (getMaxValue() - getMinValue()) / 10;
    }
}

CSize CQCTimeSeriesYAxis::getExtent(CDC* dc) {
    CFont* previous = dc->GetCurrentFont();
    dc->SelectObject(&getFont());
    const CSize s1 = dc->GetTextExtent(tickLabel(getMinValue()));
    const CSize s2 = dc->GetTextExtent(tickLabel(getMaxValue()));
    CSize result(0, 0);
    if (!isHorizontal()) {
        LONG w = vodid::toCoordinate(1.25 * (s1.cx > s2.cx ? s1.cx : s2.cx));
        if (getWidestLabel() > w) w = getWidestLabel();
        w += 4;
        if (getShowLabel()) {
            // The title is written 4 in from the band's outer edge: that inset is room it takes too,
            // or a title beside narrow labels would run into them.
            dc->SelectObject(&getRotatedFont());
            w += 4 + dc->GetTextExtent(getLabel(false)).cy;
        }
        result.cx = w;
    } else {
        LONG h = getUseHorizontalText() ? vodid::toCoordinate(1.25 * (s1.cx > s2.cx ? s1.cy : s2.cy))
                                        : vodid::toCoordinate(1.25 * (s1.cx > s2.cx ? s1.cx : s2.cx));
        if (getTallestLabel() > h) h = getTallestLabel();
        if (getShowLabel()) {
            // The labels sit 4 off the line and the title 4 off the band's outer edge: both gaps
            // are counted, so that the title stays clear of the labels.
            dc->SelectObject(&getRotatedFont());
            h += 8 + dc->GetTextExtent(getLabel(false)).cy;
        }
        result.cy = h;
    }
    if (previous) dc->SelectObject(previous);
    return result;
}

void CQCTimeSeriesYAxis::drawVertical(CDC* dc) {
    if (getMaxValue() == getMinValue()) return;
    CQCAxisTextState state(dc, getLineInfo().getColor().getColor());
    dc->SelectObject(&getRotatedFont());

    const CRect r = getBounds();
    const bool left = getPosition() == PositionLeft;
    const int x = left ? r.right : r.left;
    auto tick = [&](int y) {
        dc->MoveTo(left ? x - 3 : x + 3, y);
        dc->LineTo(x, y);
    };
    // Writes a label beside its tick and answers its size.
    auto label = [&](int y, const CString& text) {
        const CSize s = dc->GetTextExtent(text);
        dc->TextOut(left ? x - 4 - s.cx : x + 4, y - s.cy / 2, text);
        return s;
    };

    if (getShowLabel()) {
        const CString title = getLabel(false);
        const CSize s = dc->GetTextExtent(title);
        const int ty = r.top + r.Height() / 2 + s.cx / 2;
        dc->TextOut(left ? r.left + 4 : r.right - 4 - s.cy, ty, title);
    }

    dc->SelectObject(&getFont());
    getLineInfo().selectInto(dc);
    dc->MoveTo(x, r.top);
    dc->LineTo(x, r.bottom);

    double major, minor;
    drawIntervals(major, minor);
    const double minValue = getMinValue(), maxValue = getMaxValue();

    const int yMin = coord(valueToPixel(minValue));
    tick(yMin);
    CSize s = label(yMin, tickLabel(minValue));
    LONG widest = s.cx, tallest = s.cy;
    LONG lastCy = s.cy;

    if (getShowMinorInterval()) {
        double v = minValue;
        int passes = 0;
        int y = yMin;
        while (y > r.top) {
            if (!advance(v, minor, passes) || v > maxValue) break;
            y = coord(valueToPixel(v));
            if (y < r.top || y > r.bottom) break;
            tick(y);
        }
    }
    if (getShowMajorInterval()) {
        double v = minValue;
        int passes = 0;
        int y = coord(valueToPixel(v));
        while (y - lastCy / 2 > r.top) {
            if (!advance(v, major, passes) || v > maxValue || v < minValue) break;
            y = coord(valueToPixel(v));
            if (y - lastCy / 2 < r.top) break;
            tick(y);
            s = label(y, tickLabel(v));
            widest = std::max(widest, s.cx);
            tallest = std::max(tallest, s.cy);
            lastCy = s.cy;
        }
        const int yMax = coord(valueToPixel(maxValue));
        tick(yMax);
        label(yMax, tickLabel(maxValue));
    }
    setWidestLabel(widest);
    setTallestLabel(tallest);
    getLineInfo().restore(dc);
}

void CQCTimeSeriesYAxis::drawHorizontal(CDC* dc) {
    if (getMaxValue() == getMinValue()) return;
    CQCAxisTextState state(dc, getLineInfo().getColor().getColor());
    dc->SelectObject(&getFont());

    const CRect r = getBounds();
    const bool bottom = getPosition() == PositionBottom;
    const bool horizontalText = getUseHorizontalText();
    const int y = bottom ? r.top : r.bottom;
    auto tick = [&](int x) {
        dc->MoveTo(x, y);
        dc->LineTo(x, bottom ? y + 3 : y - 3);
    };
    // Writes a label centred under (or over) its tick and answers its size.
    auto label = [&](int x, const CString& text) {
        const CSize s = dc->GetTextExtent(text);
        const int tx = x - (horizontalText ? s.cx : s.cy) / 2;
        int ty;
        if (bottom)
            ty = horizontalText ? y + 4 : y + s.cx + 4;
        else
            ty = horizontalText ? y - 4 - s.cy : y - 4;
        dc->TextOut(tx, ty, text);
        return s;
    };

    if (getShowLabel()) {
        const CString title = getLabel(false);
        const CSize s = dc->GetTextExtent(title);
        dc->TextOut(r.left + r.Width() / 2 - s.cx / 2, bottom ? r.bottom - s.cy - 4 : r.top + 4, title);
    }

    if (!horizontalText) dc->SelectObject(&getRotatedFont());
    getLineInfo().selectInto(dc);
    dc->MoveTo(r.left, y);
    dc->LineTo(r.right, y);

    double major, minor;
    drawIntervals(major, minor);
    const double minValue = getMinValue(), maxValue = getMaxValue();

    const int pMin = coord(valueToPixel(minValue));
    tick(pMin);
    LONG lastCy = label(pMin, tickLabel(minValue)).cy;

    if (getShowMinorInterval()) {
        double v = minValue;
        int passes = 0;
        int p = pMin;
        while (p + lastCy / 2 < r.right) {
            if (!advance(v, minor, passes) || v > maxValue) break;
            p = coord(valueToPixel(v));
            if (p + lastCy / 2 > r.right) break;
            tick(p);
        }
    }
    if (getShowMajorInterval()) {
        double v = minValue;
        int passes = 0;
        int p = coord(valueToPixel(v));
        while (p + lastCy / 2 < r.right) {
            if (!advance(v, major, passes) || v > maxValue) break;
            p = coord(valueToPixel(v));
            if (p + lastCy / 2 > r.right) break;
            tick(p);
            lastCy = label(p, tickLabel(v)).cy;
        }
        const int pMax = coord(valueToPixel(maxValue));
        tick(pMax);
        label(pMax, tickLabel(maxValue));
    }
    getLineInfo().restore(dc);
}
