/*
 * Draws a piece of text in its own font at the top left of the annotation's bounds, and stores
 * both in a property tree. Name, colour and position are left to the base class, whose reading and
 * writing run first.
 */
#include "engine/graph/text_annotation.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "platform/gdi/dc.h"

#include <new>

CQCTextAnnotation::CQCTextAnnotation(const CString& name, const CString& text, COLORREF color,
                                     const CSize& size)
    : CQCAnnotation(name, color, size), m_text(text) {}

CQCTextAnnotation::CQCTextAnnotation(const CQCTextAnnotation& other)
    : CQCAnnotation(other), m_text(other.m_text) {}

CQCAnnotation* CQCTextAnnotation::clone() const {
    // Returns null when there is no memory for the object, so the caller has to check.
    return new (std::nothrow) CQCTextAnnotation(*this);
}

void CQCTextAnnotation::setFont(const CFont& font) {
    m_font.copyFrom(font);
}

void CQCTextAnnotation::draw(CDC* dc) {
    if (!dc) return;
    const COLORREF oldColor = dc->SetTextColor(getColor());
    CFont* oldFont = dc->SelectObject(&m_font);
    const CRect& b = getBounds();
    dc->TextOut(b.left, b.top, m_text);
    // The caller's font and colour are put back, so later drawing is unaffected.
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetTextColor(oldColor);
}

void CQCTextAnnotation::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAnnotation::readProperties(node);
    setText(node->getValue(u"Text"));
    // Without a Font node the present font stays.
    if (CQCPropertyNode* font = node->findChild(u"Font")) m_font.readProperties(font);
}

void CQCTextAnnotation::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCAnnotation::writeProperties(node);
    node->addPair(new CQCPropertyValuePair(CString(u"Text"), m_text));
    auto* font = new CQCPropertyNode(CString(u"Font"));
    node->addChild(font);
    m_font.writeProperties(font);
}
