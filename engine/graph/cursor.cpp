/*
 * Places a straight line across a rectangle at a fraction of its width or height, draws it and
 * persists its settings. draw() asks getPosition() afresh each time, so a new fraction or new
 * bounds take effect at the next drawing. Reading skips a missing child node and empty values, so
 * a partial node leaves the other settings as they were.
 */
#include "engine/graph/cursor.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

#include <cmath>
#include <limits>

namespace {

// Narrows to float; values beyond its range become its largest value of that sign.
float toFloat(double value) {
    // Converting a double beyond float's range is undefined in C++, so both limits are tested
    // before the cast. A NaN fails both comparisons and stays a NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

} // namespace

CQCCursor::CQCCursor() : m_lineInfo(2, CQCLineInfo::Solid, RGB(255, 0, 0)) {}

CPoint CQCCursor::getPosition() const {
    const CRect& r = getBounds();
    const double p = m_percentage;
    if (m_vertical) {
        // With left 100, right 500 and a fraction of 0.25 the offset is 100: x is 200, or 400 when
        // mirrored. The fraction is not clamped, so a value above 1 puts the line outside the
        // bounds.
        const double offset = r.Width() * p;
        return CPoint(vodid::toCoordinate(m_mirrored ? r.right - offset : r.left + offset), r.bottom);
    }
    const double offset = r.Height() * p;
    return CPoint(r.right, vodid::toCoordinate(m_mirrored ? r.bottom - offset : r.top + offset));
}

void CQCCursor::draw(CDC* dc) {
    const CRect& r = getBounds();
    m_lineInfo.selectInto(dc);
    const CPoint at = getPosition();
    if (m_vertical) {
        dc->MoveTo(at.x, r.bottom);
        dc->LineTo(at.x, r.top);
    } else {
        dc->MoveTo(r.right, at.y);
        dc->LineTo(r.left, at.y);
    }
    // Kept apart from getPosition(), which already gives a new place once the fraction or the
    // bounds change.
    m_lastPoint = at;
    m_lineInfo.restore(dc);
}

void CQCCursor::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    auto* line = new CQCPropertyNode(CString(u"LineInfo"));
    node->addChild(line);
    m_lineInfo.writeProperties(line);
    node->addPair(new CQCPropertyValuePair(CString(u"Percentage"), m_percentage));
    node->addPair(new CQCPropertyValuePair(CString(u"Point1"), m_point1));
    node->addPair(new CQCPropertyValuePair(CString(u"Name"), m_name));
}

void CQCCursor::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    if (CQCPropertyNode* line = node->findChild(u"LineInfo")) m_lineInfo.readProperties(line);
    CString text = node->getValue(u"Percentage");
    if (!text.IsEmpty()) m_percentage = toFloat(ParseDouble(text));
    text = node->getValue(u"Point1");
    if (!text.IsEmpty()) m_point1 = ParseLong(text);
    text = node->getValue(u"Name");
    if (!text.IsEmpty()) m_name = text;
}
