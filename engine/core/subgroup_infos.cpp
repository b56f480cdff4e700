/*
 * Looks up, removes and persists cause annotations held in a vector of counted references. Lookup
 * and removal scan from the front, so with duplicate ids the one added first wins.
 */
#include "engine/core/subgroup_infos.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"

CQCSubgroupInfo* CQCSubgroupInfos::find(int id) const {
    for (const auto& info : m_infos)
        if (info->getSubgroupID() == id) return info.get();
    return nullptr;
}

bool CQCSubgroupInfos::remove(int id) {
    for (auto it = m_infos.begin(); it != m_infos.end(); ++it) {
        if ((*it)->getSubgroupID() == id) {
            // Drops the collection's reference, which deletes the info unless someone else holds
            // one.
            m_infos.erase(it);
            return true;
        }
    }
    return false;
}

void CQCSubgroupInfos::readProperties(CQCPropertyNode* node) {
    // Runs before the node is used, so even a null node empties the collection.
    removeAll();
    QCReadNumberedChildren(node, u"Info", [this](CQCPropertyNode* child) {
        CQCRefPtr<CQCSubgroupInfo> info(new CQCSubgroupInfo(0));
        info->readProperties(child);
        // The collection takes its own reference; the local one goes when the callback returns.
        add(info);
        return true;
    });
}

void CQCSubgroupInfos::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    QCWriteNumberedChildren(node, u"Info", getCount(), [this](int i, CQCPropertyNode* child) {
        m_infos[static_cast<size_t>(i)]->writeProperties(child);
    });
}
