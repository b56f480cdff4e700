/*
 * Keeps a list of colour bands and draws one line segment of a series so that the stretches inside
 * a band take that band's line style. Adding a range sorts the list; drawSegment then walks it in
 * its current order, works out where the segment enters and leaves each band, and strokes the
 * result as one connected path. Lookup and removal compare ranges by content rather than by
 * address. Reading replaces the whole list with ranges made by the installed factory.
 */
#include "engine/core/color_ranges.h"

#include "engine/core/part_factories.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; values beyond the coordinate range (an infinite sample) are clamped.
int truncateCoordinate(double v) {
    return vodid::toCoordinate(v);
}

// An infinite sample value puts its band boundary at infinity: the piece then ends at the segment's end.
double alongSegment(double coordinate, LONG end1, LONG end2) {
    if (std::isfinite(coordinate)) return coordinate;
    // NaN fails both comparisons inside std::clamp and would pass straight through, so it is
    // replaced by the first end beforehand.
    if (std::isnan(coordinate)) return end1;
    // std::clamp needs its lower bound first, and screen coordinates may run either way along the
    // segment, hence the min and max.
    return std::clamp(coordinate, double(std::min(end1, end2)), double(std::max(end1, end2)));
}

// Holds its own copy of the line style, so selecting and restoring it while drawing works on the
// copy and not on the range's object.
struct Piece {
    POINT start;
    POINT end;
    CQCLineInfo lineInfo;
};

} // namespace

CQCColorRanges::~CQCColorRanges() {
    removeAll();
}

void CQCColorRanges::add(CQCColorRange* range) {
    if (!range) return;
    m_ranges.emplace_back(range);
    sort();
}

bool CQCColorRanges::removeAt(int index) {
    if (index < 0 || index >= getCount()) return false;
    // The reference is moved out first and dropped on return, when the vector has already closed
    // the gap.
    CQCRefPtr<CQCColorRange> removed = std::move(m_ranges[static_cast<size_t>(index)]);
    m_ranges.erase(m_ranges.begin() + index);
    return true;
}

bool CQCColorRanges::remove(const CQCColorRange* range) {
    if (!range) return false;
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it) {
        // Compares the objects, not the pointers, so a separate range that compares equal matches
        // too.
        if (**it == *range) {
            CQCRefPtr<CQCColorRange> removed = std::move(*it);
            m_ranges.erase(it);
            return true;
        }
    }
    return false;
}

bool CQCColorRanges::contains(const CQCColorRange* range) const {
    if (!range) return false;
    return std::any_of(m_ranges.begin(), m_ranges.end(), [&](const auto& r) { return *r == *range; });
}

void CQCColorRanges::removeAll() {
    // After the swap the member list is already empty while the old ranges are being released.
    std::vector<CQCRefPtr<CQCColorRange>> removed;
    removed.swap(m_ranges);
}

void CQCColorRanges::sort() {
    if (m_ranges.empty()) return;
    // The stable sort keeps ranges that compare equal in the order they were added.
    std::stable_sort(m_ranges.begin(), m_ranges.end(), [](const auto& a, const auto& b) { return *a < *b; });
}

void CQCColorRanges::drawSegment(CDC* dc, double value1, double value2, POINT point1, POINT point2,
                                 CQCLineInfo& seriesLine, double scale, double base, const RECT& plotRect,
                                 bool valuesVertical, bool plain) {
    if (!dc) return;
    if (plain) {
        dc->MoveTo(point1);
        dc->LineTo(point2);
        return;
    }

    // A segment flat along the value direction takes one style: that of the first band holding value2.
    if (valuesVertical ? point1.y == point2.y : point1.x == point2.x) {
        CQCLineInfo* style = &seriesLine;
        for (auto& range : m_ranges) {
            if (range->contains(value2)) {
                style = &range->getLineInfo();
                break;
            }
        }
        style->selectInto(dc);
        dc->MoveTo(point1);
        dc->LineTo(point2);
        style->restore(dc);
        return;
    }

    // Orders the ends by value: with value1 = 30 and value2 = 10, lo = 10 belongs to a = point2
    // and hi = 30 to b = point1. The path is then drawn from the low value to the high one.
    double lo = value1, hi = value2;
    POINT a = point1, b = point2;
    if (value2 < value1) {
        std::swap(lo, hi);
        std::swap(a, b);
    }

    // The point of the line a-b at value v.
    auto pointAt = [&](double v) {
        POINT p;
        if (valuesVertical) {
            // Example: bottom 400, scale 2, base 10 and v = 60 give y = 400 - 50 * 2 = 300. On a
            // line from (0, 380) to (50, 280) the next step then gives x = (300 * 50 - 50 * 380) /
            // -100 = 40. The divisor is not zero, because flat segments have returned earlier.
            p.y = truncateCoordinate(alongSegment(plotRect.bottom - (v - base) * scale, a.y, b.y));
            p.x = truncateCoordinate((double(p.y) * (b.x - a.x) - double(b.x) * a.y + double(a.x) * b.y) /
                                     double(b.y - a.y));
        } else {
            p.x = truncateCoordinate(alongSegment(plotRect.left + (v - base) * scale, a.x, b.x));
            p.y = truncateCoordinate((double(p.x) * (b.y - a.y) + double(b.x) * a.y - double(a.x) * b.y) /
                                     double(b.x - a.x));
        }
        return p;
    };

    std::vector<Piece> pieces;
    for (auto& range : m_ranges) {
        // Both limits are inclusive, so a band touched only at its edge still yields a piece of no
        // length. Written as a negated test, it also skips a band when a comparison involves NaN.
        if (!(lo <= range->getMax() && hi >= range->getMin())) continue;
        // Cuts the band to the segment: values 10 to 30 against a band of 20 to 40 give s = 20 and
        // e = 30.
        const double s = lo < range->getMin() ? range->getMin() : lo;
        const double e = hi <= range->getMax() ? hi : range->getMax();
        pieces.push_back(Piece{pointAt(s), pointAt(e), range->getLineInfo()});
    }

    // The series style stays selected around the whole loop, and each piece selects and restores
    // its own inside it. With no pieces the path is a single line from a to b.
    seriesLine.selectInto(dc);
    dc->MoveTo(a);
    for (Piece& piece : pieces) {
        dc->LineTo(piece.start);
        piece.lineInfo.selectInto(dc);
        dc->LineTo(piece.end);
        piece.lineInfo.restore(dc);
    }
    dc->LineTo(b);
    seriesLine.restore(dc);
}

void CQCColorRanges::readProperties(CQCPropertyNode* node) {
    removeAll();
    QCReadNumberedChildren(node, u"ColorRange", [this](CQCPropertyNode* child) {
        // Without an installed factory no range can be made: reading stops here.
        CQCColorRangeFactory* factory = QCGetColorRangeFactory();
        CQCColorRange* range = factory ? factory->createColorRange() : nullptr;
        if (!range) return false;
        // Keeps the range alive until its properties are read, independently of the list's own
        // reference.
        CQCRefPtr<CQCColorRange> hold(range);
        add(range);
        range->readProperties(child);
        return true;
    });
}

void CQCColorRanges::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    QCWriteNumberedChildren(node, u"ColorRange", getCount(), [this](int i, CQCPropertyNode* child) {
        m_ranges[static_cast<size_t>(i)]->writeProperties(child);
    });
}
