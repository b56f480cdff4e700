/*
 * Draws a point marker and carries it to and from a property node. The kind is a pointer to a
 * shared object found by id; drawing and getType reach it through kind(), which falls back to
 * marbles when the pointer is null.
 */
#include "engine/core/point_type.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

CQCPointType::CQCPointType() : m_kind(&CQCMarblePointType::instance()) {}

// An unknown id leaves the pointer null, which hasValidType reports.
CQCPointType::CQCPointType(int id) : m_kind(CQCPointTypeImpl::findImpl(id)) {}

// The CQCRef base starts afresh, so the copy takes over no references to the other object.
CQCPointType::CQCPointType(const CQCPointType& other)
    : CQCPersistable(), CQCRef(), m_kind(other.m_kind), m_lineInfo(other.m_lineInfo),
      m_brushInfo(other.m_brushInfo) {}

CQCPointType& CQCPointType::operator=(const CQCPointType& other) {
    if (this == &other) return *this;
    // The CQCRef base is left alone: assignment changes the marker, not who holds it.
    m_kind = other.m_kind;
    m_lineInfo = other.m_lineInfo;
    m_brushInfo = other.m_brushInfo;
    return *this;
}

void CQCPointType::copyType(const CQCPointType& other) {
    if (other.m_kind) m_kind = other.m_kind;
}

void CQCPointType::setColor(const CQCColor& color) {
    m_lineInfo.setColor(color.getColor());
    m_brushInfo.setColor(color.getColor());
}

void CQCPointType::draw(CDC* dc, POINT center, int16_t size, bool filled) {
    kind().draw(dc, center, m_lineInfo, m_brushInfo, size, filled);
}

void CQCPointType::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    const CString text = node->getValue(u"Type");
    // Empty text counts as a missing key.
    if (!text.IsEmpty()) {
        // An id that names no kind keeps the current one.
        if (const CQCPointTypeImpl* found = CQCPointTypeImpl::findImpl(ParseLong(text))) m_kind = found;
    }
    if (CQCPropertyNode* child = node->findChild(u"ColorInfo")) m_lineInfo.readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"BrushInfo")) m_brushInfo.readProperties(child);
}

void CQCPointType::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    // getType goes through kind(), so a null kind is stored with the marble id.
    node->addPair(new CQCPropertyValuePair(CString(u"Type"), getType()));
    auto* lineNode = new CQCPropertyNode(CString(u"ColorInfo"));
    node->addChild(lineNode);
    m_lineInfo.writeProperties(lineNode);
    auto* brushNode = new CQCPropertyNode(CString(u"BrushInfo"));
    node->addChild(brushNode);
    m_brushInfo.writeProperties(brushNode);
}
