/*
 * Draws evenly spaced lines over the bounds and stores the grid's settings. The two counts belong
 * to the time axis and the value axis rather than to screen directions, so draw swaps their roles
 * with the orientation, which the graph must set before each drawing.
 */
#include "engine/graph/grid.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

CQCGrid::CQCGrid() : m_lineInfo(1, CQCLineInfo::Dot, RGB(0, 0, 0)) {}

void CQCGrid::draw(CDC* dc) {
    const CRect& r = getBounds();
    m_lineInfo.selectInto(dc);
    // Each position is computed from the index, so rounding never adds up: 5 columns over a width
    // of 103 step by 20.6 and fall at 0, 20, 41, 61 and 82 from the left edge.
    auto rowLines = [&](int count, double step) {
        for (int i = 0; i < count; ++i) {
            const int y = static_cast<int>(r.top + i * step);
            dc->MoveTo(r.left, y);
            dc->LineTo(r.right, y);
        }
    };
    auto columnLines = [&](int count, double step) {
        for (int j = 0; j < count; ++j) {
            const int x = static_cast<int>(r.left + j * step);
            dc->MoveTo(x, r.top);
            dc->LineTo(x, r.bottom);
        }
    };
    // A count of 0 or less draws no line of its kind.
    auto share = [](LONG length, int count) { return count > 0 ? static_cast<double>(length) / count : 0.0; };
    if (m_timeHorizontal) {
        const double cw = share(r.Width(), m_columnCount);
        const double rh = share(r.Height(), m_rowCount);
        if (m_showHorizontalLines) rowLines(m_rowCount, rh);
        if (m_showVerticalLines) columnLines(m_columnCount, cw);
    } else {
        // The time axis runs vertically: the lines crossing it are horizontal.
        const double cw = share(r.Width(), m_rowCount);
        const double rh = share(r.Height(), m_columnCount);
        // The column count now divides the height, while its own show flag still governs it.
        if (m_showVerticalLines) rowLines(m_columnCount, rh);
        if (m_showHorizontalLines) columnLines(m_rowCount, cw);
    }
    m_lineInfo.restore(dc);
}

void CQCGrid::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"ColumnCount"), static_cast<short>(m_columnCount)));
    node->addPair(new CQCPropertyValuePair(CString(u"RowCount"), static_cast<short>(m_rowCount)));
    node->addPair(new CQCPropertyValuePair(CString(u"ShowHorizontalLines"), m_showHorizontalLines));
    node->addPair(new CQCPropertyValuePair(CString(u"ShowVerticalLines"), m_showVerticalLines));
    auto* line = new CQCPropertyNode(CString(u"LineInfo"));
    node->addChild(line);
    m_lineInfo.writeProperties(line);
}

void CQCGrid::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // Keeps the low 16 bits as a signed number: 65537 becomes 1, and 40000 becomes -25536, which
    // draws no lines.
    auto low16 = [](LONG value) { return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu); };
    CString text = node->getValue(u"ColumnCount");
    if (!text.IsEmpty()) m_columnCount = low16(ParseLong(text));
    text = node->getValue(u"RowCount");
    if (!text.IsEmpty()) m_rowCount = low16(ParseLong(text));
    text = node->getValue(u"ShowHorizontalLines");
    if (!text.IsEmpty()) m_showHorizontalLines = ParseBool(text);
    text = node->getValue(u"ShowVerticalLines");
    if (!text.IsEmpty()) m_showVerticalLines = ParseBool(text);
    // A node without this child leaves the line settings as they are.
    if (CQCPropertyNode* line = node->findChild(u"LineInfo")) m_lineInfo.readProperties(line);
}
