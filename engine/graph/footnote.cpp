/*
 * Keeps one footnote's text, name and side, prints the text and persists the three values. It
 * neither measures nor selects anything itself: bounds, font and colour must be in place before
 * draw.
 */
#include "engine/graph/footnote.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"

CQCFootnote::CQCFootnote(const CString& name, const CString& text, LONG position)
    : m_position(position), m_text(text), m_name(name) {}

CQCFootnote::CQCFootnote(const CQCFootnote& other)
    : CQCDrawable(other), CQCPersistable(other), CQCRef(other), m_position(other.m_position),
      m_text(other.m_text), m_name(other.m_name) {}

// Bounds and the base classes are left alone, so an assigned footnote keeps its old place until
// the next layout.
CQCFootnote& CQCFootnote::operator=(const CQCFootnote& other) {
    m_position = other.m_position;
    m_text = other.m_text;
    m_name = other.m_name;
    return *this;
}

void CQCFootnote::draw(CDC* dc) {
    if (!dc) return;
    const CRect& b = getBounds();
    dc->TextOut(b.left, b.top, m_text);
}

// An empty value counts as absent, so reading cannot clear a name or text that is already set.
void CQCFootnote::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Name");
    if (!text.IsEmpty()) m_name = text;
    text = node->getValue(u"Text");
    if (!text.IsEmpty()) m_text = text;
    text = node->getValue(u"Position");
    if (!text.IsEmpty()) m_position = ParseLong(text);
}

void CQCFootnote::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Name"), m_name));
    node->addPair(new CQCPropertyValuePair(CString(u"Text"), m_text));
    node->addPair(new CQCPropertyValuePair(CString(u"Position"), static_cast<int>(m_position)));
}
