/*
 * Builds a GDI brush lazily from a stored colour and style. Setters, assignment and property
 * reading only change the settings and mark them modified; the next getBrush or selectInto
 * rebuilds the brush through makeBrush. Each selectInto is meant to be paired with restore, which
 * puts the replaced brush back into the device context.
 */
#include "engine/core/brush_info.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"

namespace {
constexpr int kLastHatchStyle = 6; // style 6 is the last hatch pattern (diagonal cross)
}

CQCBrushInfo::CQCBrushInfo() : CQCModifiable(true) {}

CQCBrushInfo::CQCBrushInfo(int style, COLORREF color) : CQCModifiable(true), m_color(color), m_style(style) {}

CQCBrushInfo::CQCBrushInfo(const CQCBrushInfo& other)
    : CQCModifiable(true), CQCPersistable(), m_color(other.m_color), m_style(other.m_style) {}

CQCBrushInfo& CQCBrushInfo::operator=(const CQCBrushInfo& other) {
    if (this == &other) return *this;
    // Assignment takes the settings only: the old brush is dropped and the other's handle is not
    // shared, since each object deletes its own.
    delete m_brush;
    m_brush = nullptr;
    m_color = other.m_color;
    m_style = other.m_style;
    setModified();
    return *this;
}

CQCBrushInfo::~CQCBrushInfo() {
    delete m_brush;
}

void CQCBrushInfo::setColor(COLORREF color) {
    m_color.setColor(color);
    setModified();
}

void CQCBrushInfo::setStyle(int style) {
    m_style = style;
    setModified();
}

void CQCBrushInfo::makeBrush() {
    if (!isModified()) return;
    delete m_brush;
    m_brush = new CBrush();
    // A style that names no hatch pattern draws solid.
    const bool hatched = m_style >= 1 && m_style <= kLastHatchStyle;
    // Hatch patterns count from 0 while styles count from 1: style 1 gives pattern 0 and style 6
    // gives pattern 5, whereas 0 or 7 draws solid.
    const BOOL made = hatched ? m_brush->CreateHatchBrush(m_style - 1, m_color.getColor())
                              : m_brush->CreateSolidBrush(m_color.getColor());
    if (!made) {
        delete m_brush;
        m_brush = nullptr;
    }
    // Cleared even when creation failed, so the brush stays null and is not tried again until a
    // setting changes.
    clearModified();
}

CBrush* CQCBrushInfo::getBrush() {
    makeBrush();
    return m_brush;
}

void CQCBrushInfo::selectInto(CDC* dc) {
    if (!dc) return;
    makeBrush();
    if (!m_brush) return;
    m_selected = true;
    CBrush* replaced = dc->SelectObject(m_brush);
    // Keeps the first replaced brush: a second selectInto before restore would get this object's
    // own brush back and lose the original.
    if (!m_previousBrush) m_previousBrush = replaced;
}

void CQCBrushInfo::restore(CDC* dc) {
    if (!m_selected || !m_previousBrush) return;
    m_selected = false;
    if (dc) dc->SelectObject(m_previousBrush);
    m_previousBrush = nullptr;
}

void CQCBrushInfo::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Color");
    if (!text.IsEmpty()) setColor(ParseColor(text));
    text = node->getValue(u"Style");
    if (!text.IsEmpty()) setStyle(ParseInt(text));
}

void CQCBrushInfo::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Color"), static_cast<DWORD>(m_color.getColor())));
    node->addPair(new CQCPropertyValuePair(CString(u"Style"), static_cast<short>(m_style)));
}
