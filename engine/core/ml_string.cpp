/*
 * Moves one text entry to and from a property node under four names. Reading lays the node's
 * non-empty values over the present ones, so whatever the node lacks keeps its earlier value.
 */
#include "engine/core/ml_string.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

void CQCMLString::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"ID");
    // The key is stored as read; delimiters are not stripped here.
    if (!text.IsEmpty()) m_key = text;
    text = node->getValue(u"Locale");
    if (!text.IsEmpty()) m_locale = ParseLong(text);
    text = node->getValue(u"Role");
    if (!text.IsEmpty()) m_role = ParseLong(text);
    text = node->getValue(u"Text");
    if (!text.IsEmpty()) m_text = text;
}

void CQCMLString::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"ID"), m_key));
    node->addPair(new CQCPropertyValuePair(CString(u"Locale"), m_locale));
    node->addPair(new CQCPropertyValuePair(CString(u"Role"), m_role));
    node->addPair(new CQCPropertyValuePair(CString(u"Text"), m_text));
}
