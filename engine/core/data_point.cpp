/*
 * Copies one sample and moves it to and from a property node as named values. Reading changes just
 * the fields whose text is present, so the others keep what they held before.
 */
#include "engine/core/data_point.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

CQCDataPoint::CQCDataPoint(const CQCDataPoint& other)
    : CQCPersistable(), CQCRef(), CQCCookieHolder(), m_date(other.m_date), m_identifier(other.m_identifier),
      m_value(other.m_value) {}

void CQCDataPoint::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Value");
    if (!text.IsEmpty()) m_value = ParseDouble(text);
    text = node->getValue(u"Date");
    // The number is the counterpart of the toFileTime value that writeProperties stores.
    if (!text.IsEmpty()) m_date = CQCDateTime::fromFileTime(ParseDouble(text));
    text = node->getValue(u"Identifier");
    if (!text.IsEmpty()) m_identifier = ParseLong(text);
}

void CQCDataPoint::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Value"), m_value));
    node->addPair(new CQCPropertyValuePair(CString(u"Identifier"), static_cast<int>(m_identifier)));
    node->addPair(new CQCPropertyValuePair(CString(u"Date"), m_date.toFileTime()));
}

// A derived point must override this, or the copy loses its added fields.
CQCDataPoint* CQCDataPoint::clone() {
    return new CQCDataPoint(*this);
}
