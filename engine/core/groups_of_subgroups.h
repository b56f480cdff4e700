// Containers of subgroup references that every series carries.
#pragma once

#include "engine/core/ref.h"
#include "engine/core/subgroup.h"

#include <vector>

// Created through the time-series class factory at a series' initialisation; the engine itself
// neither fills nor reads it.
class CQCGroupsOfSubgroups {
public:
    CQCGroupsOfSubgroups() = default;
    CQCGroupsOfSubgroups(const CQCGroupsOfSubgroups&) = delete;
    CQCGroupsOfSubgroups& operator=(const CQCGroupsOfSubgroups&) = delete;
    virtual ~CQCGroupsOfSubgroups() { removeAll(); }

    void add(CQCSubgroup* subgroup) { m_subgroups.emplace_back(subgroup); }
    // No reference is added; null outside [0, count).
    CQCSubgroup* getAt(int index) const {
        return index >= 0 && index < getCount() ? m_subgroups[static_cast<size_t>(index)].get() : nullptr;
    }
    int getCount() const { return static_cast<int>(m_subgroups.size()); }
    void removeAll() { m_subgroups.clear(); }

private:
    std::vector<CQCRefPtr<CQCSubgroup>> m_subgroups;
};

// The pair of subgroup lists held by value in every series.
class CQCSeriesSubgroupLists {
public:
    CQCSeriesSubgroupLists() = default;
    CQCSeriesSubgroupLists(const CQCSeriesSubgroupLists&) = delete;
    CQCSeriesSubgroupLists& operator=(const CQCSeriesSubgroupLists&) = delete;
    ~CQCSeriesSubgroupLists() {
        m_first.clear();
        m_second.clear();
    }

    std::vector<CQCRefPtr<CQCSubgroup>>& getFirst() { return m_first; }
    std::vector<CQCRefPtr<CQCSubgroup>>& getSecond() { return m_second; }

private:
    std::vector<CQCRefPtr<CQCSubgroup>> m_first;
    std::vector<CQCRefPtr<CQCSubgroup>> m_second;
};
