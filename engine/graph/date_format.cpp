/*
 * Holds one shared format object, found by id, and saves or restores the choice as that id. Each
 * method that changes m_impl tests the lookup first, so it stays non-null and the forwarding
 * getters can use it unchecked.
 */
#include "engine/graph/date_format.h"

#include "engine/core/exceptions.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

CQCDateFormat::CQCDateFormat() : m_impl(CQCDateFormatImpl::lookup(kDefaultId)) {}

CQCDateFormat::CQCDateFormat(int id) : m_impl(CQCDateFormatImpl::lookup(id)) {
    if (!m_impl) m_impl = CQCDateFormatImpl::lookup(kDefaultId);
}

void CQCDateFormat::setId(int id) {
    const CQCDateFormatImpl* impl = CQCDateFormatImpl::lookup(id);
    if (!impl) throw QCExceptions::CQCInvalidPropertyValueException();
    m_impl = impl;
}

// Text without leading digits selects format 0, while "14" finds no format and changes nothing.
void CQCDateFormat::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"Type");
    if (text.IsEmpty()) return;
    // Read as _wtol reads it: leading digits, 0 when there are none.
    if (const CQCDateFormatImpl* impl = CQCDateFormatImpl::lookup(ParseLong(text))) m_impl = impl;
}

void CQCDateFormat::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Type"), getId()));
}
