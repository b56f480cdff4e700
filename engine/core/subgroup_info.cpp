/*
 * Stores one cause annotation as three pairs of a property node and restores it from them. The
 * date travels as a number, through toFileTime on writing and fromFileTime on reading.
 */
#include "engine/core/subgroup_info.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

void CQCSubgroupInfo::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // getValue restores the escaped "=".
    CString text = node->getValue(u"Cause");
    // An empty cause looks the same as an absent one, so reading into an object already in use
    // keeps its old cause.
    if (!text.IsEmpty()) m_cause = text;
    text = node->getValue(u"Date");
    if (!text.IsEmpty()) m_date = CQCDateTime::fromFileTime(ParseDouble(text));
    text = node->getValue(u"SubgroupID");
    if (!text.IsEmpty()) m_subgroupId = ParseLong(text);
}

void CQCSubgroupInfo::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Cause"), m_cause));
    node->addPair(new CQCPropertyValuePair(CString(u"Date"), m_date.toFileTime()));
    node->addPair(new CQCPropertyValuePair(CString(u"SubgroupID"), m_subgroupId));
}
