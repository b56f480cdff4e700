/*
 * Holds three strings, copies them between entries, and stores them under one key each in a
 * property node. Reading and writing use the same three keys, so a change to one needs the same
 * change in the other.
 */
#include "engine/graph/statistics_box_entry.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

CQCStatBoxEntry::CQCStatBoxEntry(const CString& name, const CString& text, const CString& data)
    : m_data(data), m_text(text), m_name(name) {}

CQCStatBoxEntry::CQCStatBoxEntry(const CQCStatBoxEntry& other)
    : CQCPersistable(other), CQCRef(other), m_data(other.m_data), m_text(other.m_text), m_name(other.m_name) {
}

CQCStatBoxEntry& CQCStatBoxEntry::operator=(const CQCStatBoxEntry& other) {
    // Only the strings are assigned; the base classes, the reference count among them, are left
    // alone.
    m_data = other.m_data;
    m_text = other.m_text;
    m_name = other.m_name;
    return *this;
}

void CQCStatBoxEntry::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    struct Key {
        const char16_t* name;
        CString* field;
    };
    // Pairs each key with its member. An empty value counts as absent, so reading cannot clear a
    // string.
    const Key keys[] = {{u"Name", &m_name}, {u"Data", &m_data}, {u"Text", &m_text}};
    for (const Key& key : keys) {
        CString text = node->getValue(key.name);
        if (!text.IsEmpty()) *key.field = text;
    }
}

void CQCStatBoxEntry::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Name"), m_name));
    node->addPair(new CQCPropertyValuePair(CString(u"Data"), m_data));
    node->addPair(new CQCPropertyValuePair(CString(u"Text"), m_text));
}
