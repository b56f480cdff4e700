#include "engine/core/subgroup.h"

#include <memory>

// One subgroup is held per plotted sample: with a derived subgroup's value beside it, it stays within
// a 96-byte heap chunk.
static_assert(sizeof(CQCSubgroup) <= 80);

CQCSubgroup::~CQCSubgroup() {
    if (m_hasPointList)
        delete m_pointList;
    else if (m_point)
        static_cast<CQCRef*>(m_point)->release();
}

void CQCSubgroup::addPoint(CQCDataPoint* point) {
    if (!point) return;
    if (m_hasPointList) {
        m_pointList->emplace_back(point);
        return;
    }
    if (!m_point) {
        static_cast<CQCRef*>(point)->addRef();
        m_point = point;
        return;
    }
    // The second point: both go to a list, which takes over the inline point's reference.
    auto list = std::make_unique<std::vector<CQCRefPtr<CQCDataPoint>>>();
    list->reserve(2);
    list->emplace_back(m_point);
    list->emplace_back(point);
    static_cast<CQCRef*>(m_point)->release();
    m_pointList = list.release();
    m_hasPointList = true;
}
