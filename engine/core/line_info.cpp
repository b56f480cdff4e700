/*
 * Holds pen settings and builds the GDI pen from them only when it is selected. Setters just raise
 * the modified flag; selectInto lets makePen rebuild a stale pen, selects it and remembers the pen
 * it displaced, which restore puts back. The object owns its pen and deletes it on rebuild,
 * assignment and destruction, so restore has to come before any of these.
 */
#include "engine/core/line_info.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/stock_objects.h"

// Starting out modified makes the first selection build the pen.
CQCLineInfo::CQCLineInfo() : CQCModifiable(true) {}

CQCLineInfo::CQCLineInfo(int16_t width, int style, COLORREF color)
    : CQCModifiable(true), m_color(color), m_width(width), m_style(style) {}

CQCLineInfo::CQCLineInfo(const CQCLineInfo& other)
    : CQCModifiable(true), CQCPersistable(), CQCRef(), m_color(other.m_color), m_width(other.m_width),
      m_style(other.m_style) {}

CQCLineInfo& CQCLineInfo::operator=(const CQCLineInfo& other) {
    if (this == &other) return *this;
    deletePen();
    m_style = other.m_style;
    m_width = other.m_width;
    m_color = other.m_color;
    setModified();
    return *this;
}

CQCLineInfo::~CQCLineInfo() {
    deletePen();
}

void CQCLineInfo::deletePen() {
    delete m_pen;
    m_pen = nullptr;
}

void CQCLineInfo::setColor(COLORREF color) {
    m_color.setColor(color);
    setModified();
}

void CQCLineInfo::setStyle(int style) {
    m_style = style;
    setModified();
}

void CQCLineInfo::setWidth(int16_t width) {
    m_width = width;
    setModified();
}

void CQCLineInfo::makePen() {
    if (!isModified()) return;
    deletePen();
    if (m_style < NoLine || m_style > DashDotDot) m_style = Solid;
    if (m_style != NoLine) {
        m_pen = new CPen();
        // A failed creation leaves m_pen null, and selectInto then selects nothing. The flag is
        // cleared all the same, so the next attempt follows the next change.
        if (!m_pen->CreatePen(m_style, m_width, m_color.getColor())) deletePen();
    }
    clearModified();
}

void CQCLineInfo::selectInto(CDC* dc) {
    if (!dc) return;
    makePen();
    CPen* replaced = nullptr;
    if (m_pen) {
        replaced = dc->SelectObject(m_pen);
    } else if (m_style == NoLine) {
        // The stock pen is not kept in m_pen, because deletePen would delete it.
        replaced = static_cast<CPen*>(dc->SelectStockObject(NULL_PEN));
    } else {
        return;
    }
    m_selected = true;
    // A second selectInto before restore may displace this object's own pen; keeping the first one
    // remembered lets restore bring back the original.
    if (!m_previousPen) m_previousPen = replaced;
}

void CQCLineInfo::restore(CDC* dc) {
    if (!m_selected) return;
    m_selected = false;
    if (dc && m_previousPen) dc->SelectObject(m_previousPen);
    m_previousPen = nullptr;
}

void CQCLineInfo::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Color");
    // Reading goes through the setters so that the modified flag is raised.
    if (!text.IsEmpty()) setColor(ParseColor(text));
    text = node->getValue(u"Style");
    if (!text.IsEmpty()) setStyle(ParseInt(text));
    text = node->getValue(u"Width");
    if (!text.IsEmpty()) setWidth(static_cast<int16_t>(ParseInt(text)));
}

void CQCLineInfo::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Color"), static_cast<DWORD>(m_color.getColor())));
    node->addPair(new CQCPropertyValuePair(CString(u"Style"), static_cast<short>(m_style)));
    node->addPair(new CQCPropertyValuePair(CString(u"Width"), static_cast<short>(m_width)));
}
