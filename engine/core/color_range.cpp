/*
 * Copies, loads and saves a value band with its line style. The bounds are stored as pairs on the
 * given node, while the line style reads and writes itself on a child node, so its keys stay apart
 * from the band's.
 */
#include "engine/core/color_range.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

CQCColorRange::CQCColorRange(double minimum, double maximum, const CQCColor& color)
    : m_min(minimum), m_max(maximum) {
    m_lineInfo.setColor(color.getColor());
}

// The CQCRef base is default-constructed, so the copy takes nothing from the source's base state.
CQCColorRange::CQCColorRange(const CQCColorRange& other)
    : CQCPersistable(), CQCRef(), m_min(other.m_min), m_max(other.m_max), m_lineInfo(other.m_lineInfo) {}

CQCColorRange& CQCColorRange::operator=(const CQCColorRange& other) {
    if (this == &other) return *this;
    m_min = other.m_min;
    m_max = other.m_max;
    m_lineInfo = other.m_lineInfo;
    return *this;
}

void CQCColorRange::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Min");
    if (!text.IsEmpty()) m_min = ParseDouble(text);
    text = node->getValue(u"Max");
    if (!text.IsEmpty()) m_max = ParseDouble(text);
    // A missing child leaves the line style as it was, just as an empty text leaves its bound.
    if (CQCPropertyNode* child = node->findChild(u"LineInfo")) m_lineInfo.readProperties(child);
}

void CQCColorRange::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Min"), m_min));
    node->addPair(new CQCPropertyValuePair(CString(u"Max"), m_max));
    auto* child = new CQCPropertyNode(CString(u"LineInfo"));
    node->addChild(child);
    m_lineInfo.writeProperties(child);
}
