/*
 * Copies the realtime settings between the fields and the name/value pairs of a property node.
 * Writing emits all six pairs, while reading changes just the fields whose text is present, so a
 * node with fewer keys leaves the other settings at their current values. Both directions ignore a
 * null node.
 */
#include "engine/core/realtime_handler.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

void CQCRealtimeHandler::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    CString text = node->getValue(u"KeepAllPoints");
    if (!text.IsEmpty()) m_keepAllPoints = ParseBool(text);
    struct IntKey {
        const char16_t* name;
        int* field;
    };
    // Ties each key to the address of its field. A further int setting needs a row here and an
    // addPair under the same name in writeProperties, or it will not survive a round trip.
    const IntKey keys[] = {{u"KeepPointCount", &m_keepPointCount},
                           {u"RecalcCount", &m_recalcCount},
                           {u"RecalcFrequency", &m_recalcFrequency},
                           {u"ReplotCount", &m_replotCount},
                           {u"ReplotFrequency", &m_replotFrequency}};
    for (const IntKey& key : keys) {
        text = node->getValue(key.name);
        if (!text.IsEmpty()) *key.field = ParseLong(text);
    }
}

void CQCRealtimeHandler::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"KeepAllPoints"), m_keepAllPoints));
    node->addPair(new CQCPropertyValuePair(CString(u"KeepPointCount"), m_keepPointCount));
    node->addPair(new CQCPropertyValuePair(CString(u"RecalcCount"), m_recalcCount));
    node->addPair(new CQCPropertyValuePair(CString(u"RecalcFrequency"), m_recalcFrequency));
    node->addPair(new CQCPropertyValuePair(CString(u"ReplotCount"), m_replotCount));
    node->addPair(new CQCPropertyValuePair(CString(u"ReplotFrequency"), m_replotFrequency));
}
