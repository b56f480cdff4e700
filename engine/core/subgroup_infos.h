// The cause annotations of a series' subgroups, persisted as "Count" and "Info1", "Info2", ...
#pragma once

#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/core/subgroup_info.h"

#include <vector>

class CQCSubgroupInfos : public CQCPersistable {
public:
    CQCSubgroupInfos() = default;
    CQCSubgroupInfos(const CQCSubgroupInfos&) = delete;
    CQCSubgroupInfos& operator=(const CQCSubgroupInfos&) = delete;
    ~CQCSubgroupInfos() override { removeAll(); }

    // Appends a reference (a null info is ignored).
    void add(CQCSubgroupInfo* info) {
        if (info) m_infos.emplace_back(info);
    }
    // The first info with that SubgroupID, null when none.
    CQCSubgroupInfo* find(int id) const;
    bool contains(int id) const { return find(id) != nullptr; }
    // Erases the first info with that SubgroupID.
    bool remove(int id);
    void removeAll() { m_infos.clear(); }
    int getCount() const { return static_cast<int>(m_infos.size()); }
    // No reference is added; null outside [0, count).
    CQCSubgroupInfo* getAt(int index) const {
        return index >= 0 && index < getCount() ? m_infos[static_cast<size_t>(index)].get() : nullptr;
    }

    // Empties the collection, then reads up to "Count" infos, stopping at the first missing child.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    std::vector<CQCRefPtr<CQCSubgroupInfo>> m_infos;
};
