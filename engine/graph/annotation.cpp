/*
 * Creates annotations from their type code and moves their common settings to and from a property
 * node. Reading and writing go through the virtual getters and setters, so a derived kind that
 * overrides them takes part. The type code written here is what the collection later reads to
 * choose the class, before it calls readProperties on the new object.
 */
#include "engine/graph/annotation.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/ellipse_annotation.h"
#include "engine/graph/rectangle_annotation.h"
#include "engine/graph/text_annotation.h"

#include <new>

CQCAnnotation::CQCAnnotation(const CString& name, COLORREF color, const CSize& size)
    : m_name(name), m_size(size) {
    m_lineInfo.setColor(color);
}

// The percentages stay 0, so layout puts a copy at the plot's top left corner until they are set.
CQCAnnotation::CQCAnnotation(const CQCAnnotation& other)
    : CQCDrawable(), CQCPersistable(other), CQCRef(other), m_name(other.m_name), m_size(other.m_size) {
    m_lineInfo.setColor(other.getColor());
}

// A failed allocation also gives null, so callers have one case to test; the collection stops
// reading there.
CQCAnnotation* CQCAnnotation::create(int type) {
    switch (type) {
    case Text:
        return new (std::nothrow) CQCTextAnnotation();
    case Rectangle:
        return new (std::nothrow) CQCRectangleAnnotation();
    case Ellipse:
        return new (std::nothrow) CQCEllipseAnnotation();
    default:
        return nullptr;
    }
}

// A key with empty text leaves the current value alone, so an empty name that was stored does not
// clear one already set.
void CQCAnnotation::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // The percentages are read at full precision so that a stored position reads back unchanged.
    CString text = node->getValue(u"XPercent");
    if (!text.IsEmpty()) setXPercent(ParseDouble(text));
    text = node->getValue(u"YPercent");
    if (!text.IsEmpty()) setYPercent(ParseDouble(text));
    text = node->getValue(u"Width");
    if (!text.IsEmpty()) {
        const CString height = node->getValue(u"Height");
        if (!height.IsEmpty()) setSize(ParseLong(text), ParseLong(height));
    }
    text = node->getValue(u"Color");
    if (!text.IsEmpty()) setColor(ParseColor(text));
    text = node->getValue(u"Name");
    if (!text.IsEmpty()) setName(text);
}

void CQCAnnotation::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    const CSize size = getSize();
    node->addPair(new CQCPropertyValuePair(CString(u"Type"), getType()));
    node->addPair(new CQCPropertyValuePair(CString(u"XPercent"), getXPercent()));
    node->addPair(new CQCPropertyValuePair(CString(u"YPercent"), getYPercent()));
    node->addPair(new CQCPropertyValuePair(CString(u"Width"), static_cast<int>(size.cx)));
    node->addPair(new CQCPropertyValuePair(CString(u"Height"), static_cast<int>(size.cy)));
    node->addPair(new CQCPropertyValuePair(CString(u"Color"), static_cast<DWORD>(getColor())));
    node->addPair(new CQCPropertyValuePair(CString(u"Name"), getName()));
}
