/*
 * Keeps the subgroups of a series in step with the grouping rules and the data set. A change of
 * type or size goes through recalc, which has the subclass rebuild the collection before any
 * statistics are computed; recalcIfModified takes the same path on demand, without statistics.
 * placeMarker stores rectangles in the subgroups and getToolTip tests the point against them, so a
 * rebuild that creates new subgroups loses the rectangles until the markers are placed again.
 * recalc calls a pure virtual method, so the base constructor and destructor must not call it.
 */
#include "engine/core/subgroups.h"

#include "engine/core/debug_trace.h"
#include "engine/core/exceptions.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"

#include <algorithm>
#include <cstdint>

CQCSubgroups::CQCSubgroups(int subgroupSize) : CQCModifiable(true), m_subgroupSize(subgroupSize) {}

CQCSubgroups::~CQCSubgroups() {
    removeAll();
    m_data = nullptr;
}

void CQCSubgroups::setSubgroupSize(int size) {
    if (size <= 0 || (m_subgroupType == 0 && size > 1))
        throw QCExceptions::CQCInvalidPropertyValueException();
    // An unchanged size costs no rebuild and leaves the series' all-points switch alone.
    if (size == m_subgroupSize) return;
    m_subgroupSize = size;
    recalc(true);
    if (m_series) m_series->setUseAllPoints(true);
}

void CQCSubgroups::setSubgroupType(int type) {
    m_subgroupType = type;
    // Sets the field directly: going through setSubgroupSize would rebuild twice and switch the
    // series to all points.
    if (type == 0) m_subgroupSize = 1;
    recalc(true);
}

void CQCSubgroups::removeAll() {
    if (m_subgroups.empty()) return;
    try {
        m_subgroups.clear();
    } catch (...) {
        QCDebugTrace(u"Caught exception in CQCSubgroups::removeAll()\n");
    }
}

void CQCSubgroups::removeSubgroups(int first, int count) {
    const int begin = std::clamp(first, 0, getCount());
    // The sum is taken in 64 bits so that a huge count cannot overflow. With 10 subgroups, first 8
    // and count 5, the end is clamped from 13 to 10 and indexes 8 and 9 go. A negative first
    // counts from 0: first -2 with count 3 removes indexes 0 to 2.
    const int end =
        static_cast<int>(std::clamp<int64_t>(int64_t(begin) + std::max(count, 0), begin, getCount()));
    if (begin < end) m_subgroups.erase(m_subgroups.begin() + begin, m_subgroups.begin() + end);
}

void CQCSubgroups::recalc(bool doCalculations) {
    setModified();
    buildSubgroups();
    // The parameter hides the method of the same name, hence the explicit this.
    if (doCalculations) this->doCalculations();
    afterRecalc();
}

void CQCSubgroups::recalcIfModified() {
    if (isModified()) recalc(false);
}

void CQCSubgroups::setSubgroupRect(int index, const RECT& rect) {
    if (CQCSubgroup* subgroup = getSubgroup(index)) subgroup->setRect(rect);
}

void CQCSubgroups::placeMarker(int index, POINT point) {
    CQCSubgroup* subgroup = getSubgroup(index);
    if (!subgroup) return;
    // The halves are integer divisions. Around x = 50, a width of 10 spans 45 to 55, and a width
    // of 5 spans 48 to 53, so an odd box sits off centre by half a unit.
    const int left = point.x - m_boundingWidth / 2;
    const int top = point.y - m_boundingHeight / 2;
    subgroup->setRect(CRect(left, top, left + m_boundingWidth, top + m_boundingHeight));
    subgroup->setPosition(point);
}

CString CQCSubgroups::getToolTip(POINT point) {
    if (!m_series) return CString();
    // PlotFrom is 1-based; a PlotFrom of 0 starts at the first subgroup.
    const int first = std::max(0, m_series->getPlotFrom() - 1);
    // PlotTo is 1-based and inclusive, which makes it the exclusive end of a 0-based loop:
    // PlotFrom 3 and PlotTo 5 visit indexes 2, 3 and 4.
    const int end = std::min(m_series->getPlotTo(), getCount());
    for (int i = first; i < end; ++i) {
        if (m_subgroups[static_cast<size_t>(i)]->getRect().PtInRect(point)) return CString(u"Base ToolTip");
    }
    return CString();
}

int CQCSubgroups::findNextNotMissing(int start) const {
    // A negative start searches from 0; a start past the end gives -1.
    for (int i = std::max(0, start); i < getCount(); ++i)
        if (!m_subgroups[static_cast<size_t>(i)]->isMissing()) return i;
    return -1;
}

int CQCSubgroups::findNextGood(int start) const {
    for (int i = std::max(0, start); i < getCount(); ++i)
        if (m_subgroups[static_cast<size_t>(i)]->isGood()) return i;
    return -1;
}

void CQCSubgroups::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // The type must be read before the size, because setSubgroupSize checks against the current
    // type. On a new collection (type 0), a stored type 1 with size 5 would otherwise have its
    // size refused.
    CString text = node->getValue(u"SubgroupType");
    if (!text.IsEmpty()) setSubgroupType(static_cast<int16_t>(ParseInt(text)));
    text = node->getValue(u"SubgroupSize");
    if (!text.IsEmpty()) {
        try {
            // Narrowing comes before the check, so a stored 40000 turns into -25536 and is
            // refused.
            setSubgroupSize(static_cast<int16_t>(ParseInt(text)));
        } catch (const QCExceptions::CQCInvalidPropertyValueException&) {
            // A size the type does not allow: the current size stays and the data is still read.
            QCDebugTrace(u"CQCSubgroups::readProperties() - ignoring invalid SubgroupSize %s\n", text);
        }
    }
    text = node->getValue(u"BoundingHeight");
    if (!text.IsEmpty()) m_boundingHeight = ParseLong(text);
    text = node->getValue(u"BoundingWidth");
    if (!text.IsEmpty()) m_boundingWidth = ParseLong(text);
    if (CQCPropertyNode* points = node->findChild(u"DataPoints"); points && m_data)
        m_data->readProperties(points);
}

void CQCSubgroups::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"SubgroupType"), m_subgroupType));
    node->addPair(new CQCPropertyValuePair(CString(u"SubgroupSize"), m_subgroupSize));
    node->addPair(new CQCPropertyValuePair(CString(u"BoundingHeight"), m_boundingHeight));
    node->addPair(new CQCPropertyValuePair(CString(u"BoundingWidth"), m_boundingWidth));
    auto* points = new CQCPropertyNode(CString(u"DataPoints"));
    node->addChild(points);
    if (m_data) m_data->writeProperties(points);
}
