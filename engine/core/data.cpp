/*
 * Holds the points of a series and publishes a message for its changes under the cookie it shares
 * with those points. Adding and clearing go through non-virtual helpers, which the copy
 * constructor and destructor call directly. Removal first moves points into local storage, so that
 * they are released when the list is already consistent.
 */
#include "engine/core/data.h"

#include "engine/core/part_factories.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ps_message.h"

#include <cstdint>
#include <utility>

CQCData::CQCData() : CQCModifiable(true) {}

CQCData::CQCData(const CQCData& other)
    : CQCModifiable(other), CQCPersistable(), CQCRef(), CQCCookieHolder(), m_sourcePointCount(0) {
    const int count = other.getCount();
    m_points.reserve(static_cast<size_t>(count));
    // clone() is virtual, so a derived point can supply its own type. The last pass alone asks for
    // a publication, made while the cookie is still 0; an empty source publishes nothing.
    for (int i = 0; i < count; ++i)
        addPointImpl(other.m_points[static_cast<size_t>(i)]->clone(), i == count - 1);
}

CQCData::~CQCData() {
    removeAllImpl();
}

void CQCData::publishChange(int kind) {
    // The message lives on the stack, which suffices because delivery is synchronous; a subscriber
    // must not keep its address.
    CQCDataChangedMessage message(kind);
    publish(&message);
}

void CQCData::addPoint(CQCDataPoint* point, bool notify) {
    addPointImpl(point, notify);
}

void CQCData::addPointImpl(CQCDataPoint* point, bool notify) {
    if (!point) return;
    // Stamped before the append, so a notified subscriber finds the point already carrying the
    // set's cookie.
    static_cast<CQCCookieHolder*>(point)->setCookie(getCookie());
    m_points.emplace_back(point);
    if (notify) publishChange(CQCDataChangedMessage::PointAdded);
}

void CQCData::reserve(int count) {
    // A negative count would turn into a huge size_t, so it is ignored along with 0.
    if (count > 0) m_points.reserve(static_cast<size_t>(count));
}

bool CQCData::removeAt(int index) {
    if (index < 0 || index >= getCount()) return false;
    // The point is released after the vector is consistent again.
    CQCRefPtr<CQCDataPoint> removed = std::move(m_points[static_cast<size_t>(index)]);
    m_points.erase(m_points.begin() + index);
    // Drops this reference before subscribers are told of the removal.
    removed = nullptr;
    publishChange(CQCDataChangedMessage::PointRemoved);
    return true;
}

void CQCData::removeAll() {
    removeAllImpl();
}

void CQCData::removeAllImpl() {
    publishChange(CQCDataChangedMessage::AllRemoved);
    // Takes whatever the list holds after the delivery, including points a subscriber added
    // meanwhile.
    std::vector<CQCRefPtr<CQCDataPoint>> removed;
    removed.swap(m_points);
    m_sourcePointCount = 0;
}

bool CQCData::removeRange(int start, int count, bool notify) {
    // The sum is formed in 64 bits, because start + count could overflow an int and slip past the
    // bounds test.
    const int64_t end = int64_t(start) + count;
    const int n = getCount();
    // A negative count would make a reversed run; it is refused like any other run out of bounds.
    if (start < 0 || count < 0 || end < 1 || end >= n) return false;
    std::vector<CQCRefPtr<CQCDataPoint>> removed;
    removed.reserve(static_cast<size_t>(count));
    for (int i = start; i < end; ++i)
        removed.push_back(std::move(m_points[static_cast<size_t>(i)]));
    m_points.erase(m_points.begin() + start, m_points.begin() + static_cast<ptrdiff_t>(end));
    // n is the count before the erasure and at least 2 here, so the division is valid. Example:
    // 1000 source points for 200 held give a ratio of 5, and removing 50 leaves 1000 - 250 = 750.
    // Fractions are cut from the amount subtracted.
    const double ratio = static_cast<double>(m_sourcePointCount) / n;
    const int64_t scaled = int64_t(m_sourcePointCount) - static_cast<int64_t>(count * ratio);
    m_sourcePointCount = scaled < 0 ? 0 : static_cast<int>(scaled);
    // The points are released here, when both the list and the source count are up to date and
    // nothing is published yet.
    removed.clear();
    if (notify) publishChange(CQCDataChangedMessage::RangeRemoved);
    return true;
}

void CQCData::setCookie(uint16_t cookie) {
    CQCCookieHolder::setCookie(cookie);
    for (auto& point : m_points)
        static_cast<CQCCookieHolder*>(point.get())->setCookie(cookie);
}

void CQCData::readProperties(CQCPropertyNode* node) {
    // Runs before the node is looked at, so the old points go even if the node supplies none.
    removeAll();
    QCReadNumberedChildren(node, u"Point", [this](CQCPropertyNode* child) {
        // Without an installed factory no point can be made; reading stops as for a factory that
        // answers null.
        CQCDataPointFactory* factory = QCGetDataPointFactory();
        CQCDataPoint* point = factory ? factory->createDataPoint() : nullptr;
        if (!point) return false;
        // Held across addPoint, which publishes: a subscriber may remove the point meanwhile.
        CQCRefPtr<CQCDataPoint> hold(point);
        addPoint(point, true);
        point->readProperties(child);
        return true;
    });
}

void CQCData::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    QCWriteNumberedChildren(node, u"Point", getCount(), [this](int i, CQCPropertyNode* child) {
        m_points[static_cast<size_t>(i)]->writeProperties(child);
    });
}
