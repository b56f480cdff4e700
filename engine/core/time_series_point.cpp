/*
 * Copies a sample and moves its code and attributes to and from a property node. Reading and
 * writing let the base class go first, and clone relies on the copy constructor.
 */
#include "engine/core/time_series_point.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

// One point is held per sample: the bases, the base point's fields and these four fit 72 bytes
// (an 80-byte heap chunk).
static_assert(sizeof(CQCTimeSeriesPoint) <= 72);

// The quality colour and text are left out of the list, so a copy starts with their defaults, 0
// and -1.
CQCTimeSeriesPoint::CQCTimeSeriesPoint(const CQCTimeSeriesPoint& other)
    : CQCDataPoint(other), m_code(other.m_code), m_attributes(other.m_attributes) {}

void CQCTimeSeriesPoint::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCDataPoint::readProperties(node);
    CString text = node->getValue(u"Code");
    // Empty text keeps the current value, while text without digits stores 0.
    if (!text.IsEmpty()) m_code = ParseLong(text);
    text = node->getValue(u"Attributes");
    if (!text.IsEmpty()) m_attributes = ParseLong(text);
}

void CQCTimeSeriesPoint::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    CQCDataPoint::writeProperties(node);
    node->addPair(new CQCPropertyValuePair(CString(u"Code"), static_cast<int>(m_code)));
    node->addPair(new CQCPropertyValuePair(CString(u"Attributes"), static_cast<int>(m_attributes)));
}

CQCDataPoint* CQCTimeSeriesPoint::clone() {
    return new CQCTimeSeriesPoint(*this);
}
