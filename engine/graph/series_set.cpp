/*
 * Keeps the ordered series of one graph, held by reference, and draws, searches, saves and loads
 * them as a group. A series gets the graph, the shared font and the graph's string table on entry,
 * and leaveGraph runs on each one taken out, so one still held elsewhere loses its tie to the
 * graph. Drawing goes through the series in set order, so later ones paint over earlier ones.
 * Loading replaces the whole content and uses the same entry path as any other addition.
 */
#include "engine/graph/series_set.h"

#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/subgroups.h"
#include "engine/core/tick_count.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/time_series_graph_services.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"

// leaveGraph removes name strings from the graph's table, so that table must still exist when the
// set is destroyed.
CQCSeriesSet::~CQCSeriesSet() {
    removeAll();
}

// Compares the shown name, not the raw id, without regard to case; with duplicate names the first
// in set order wins.
CQCSeries* CQCSeriesSet::find(const CString& name) const {
    for (const auto& series : m_series)
        if (series->getName(false).CompareNoCase(name) == 0) return series.get();
    return nullptr;
}

void CQCSeriesSet::add(CQCSeries* series) {
    if (!series) return;
    series->setGraph(m_graph);
    CQCMLStrings* table = m_graph ? m_graph->getMLStrings() : nullptr;
    if (CQCXAxis* axis = series->getXAxis()) {
        axis->setFont(m_font);
        // Without a graph the axis keeps whatever table it already had.
        if (m_graph) axis->setMLStrings(table);
    }
    if (CQCYAxis* axis = series->getYAxis()) {
        axis->setFont(m_font);
        if (m_graph) axis->setMLStrings(table);
    }
    // A new series has count 0; the reference taken here is what keeps it alive.
    m_series.emplace_back(series);
}

bool CQCSeriesSet::remove(const CString& name) {
    for (int i = 0; i < getCount(); ++i)
        if (m_series[static_cast<size_t>(i)]->getName(false).CompareNoCase(name) == 0) return removeAt(i);
    return false;
}

bool CQCSeriesSet::removeAt(int index) {
    if (index < 0 || index >= getCount()) return false;
    // Released after the erasure, so a destructor that looks at the set sees it without the series.
    CQCRefPtr<CQCSeries> doomed = std::move(m_series[static_cast<size_t>(index)]);
    m_series.erase(m_series.begin() + index);
    doomed->leaveGraph();
    return true;
}

// The swap empties the set before the first leaveGraph call, and the local vector holds the series
// until all have left.
void CQCSeriesSet::removeAll() {
    std::vector<CQCRefPtr<CQCSeries>> doomed;
    doomed.swap(m_series);
    for (const auto& series : doomed)
        series->leaveGraph();
}

int CQCSeriesSet::getFirstVisibleIndex() const {
    for (int i = 0; i < getCount(); ++i)
        if (m_series[static_cast<size_t>(i)]->getVisible()) return i;
    return -1;
}

// The copy in m_font also serves series added later.
void CQCSeriesSet::setFont(const CFont& font) {
    m_font.copyFrom(font);
    for (const auto& series : m_series) {
        if (CQCXAxis* axis = series->getXAxis()) axis->setFont(m_font);
        if (CQCYAxis* axis = series->getYAxis()) axis->setFont(m_font);
    }
}

void CQCSeriesSet::renderSet(CDC* dc) {
    CQCTickCount timer;
    timer.start();
    // A copy of the references: drawing may not shrink the set under the loop.
    const std::vector<CQCRefPtr<CQCSeries>> series = m_series;
    for (const auto& s : series) {
        if (!s->getVisible()) continue;
        s->preDraw(dc);
        s->draw(dc);
        s->postDraw(dc);
    }
    timer.report(u"CQCSeriesSet::renderSet");
}

void CQCSeriesSet::renderAxes(CDC* dc) {
    CQCTickCount timer;
    timer.start();
    const std::vector<CQCRefPtr<CQCSeries>> series = m_series;
    for (const auto& s : series)
        if (s->getVisible()) s->drawAxes(dc);
    timer.report(u"CQCSeriesSet::renderAxi");
}

CString CQCSeriesSet::getDataTipText(POINT point) const {
    CString text;
    bool first = true;
    for (const auto& series : m_series) {
        if (!series->getVisible() || !series->getSubgroups()) continue;
        const CString tip = series->getSubgroups()->getToolTip(point);
        if (tip.IsEmpty()) continue;
        // Separates only non-empty tips: "A", "" and "B" give "A", line break, tab, "B".
        if (!first) text += CString(u"\n\t");
        text += tip;
        first = false;
    }
    return text;
}

void CQCSeriesSet::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Count"), getCount()));
    auto* font = new CQCPropertyNode(CString(u"Font"));
    m_font.writeProperties(font);
    node->addChild(font);
    for (int i = 0; i < getCount(); ++i) {
        CString name;
        // Child names count from 1, so index 0 is stored as Series1; readProperties relies on
        // this.
        name.Format(u"Series%d", i + 1);
        auto* child = new CQCPropertyNode(name);
        node->addChild(child);
        m_series[static_cast<size_t>(i)]->writeProperties(child);
    }
}

// Existing series go even when the node is null or has no Count. Loading stops at the first gap:
// with Count 3 and no Series2, only Series1 is loaded.
void CQCSeriesSet::readProperties(CQCPropertyNode* node) {
    removeAll();
    if (!node) return;
    const CString countText = node->getValue(u"Count");
    if (countText.IsEmpty()) return;
    const LONG count = ParseLong(countText);
    if (CQCPropertyNode* font = node->findChild(u"Font")) m_font.readProperties(font);
    CQCTimeSeriesClassFactory* factory = QCGetTimeSeriesClassFactory();
    if (!factory) return;
    for (LONG i = 1; i <= count; ++i) {
        CString name;
        name.Format(u"Series%d", static_cast<int>(i));
        CQCPropertyNode* child = node->findChild(name);
        if (!child) break;
        CQCSeries* series = factory->createSeries();
        if (!series) break;
        // Added before its properties are read, so the graph is already set and the set's
        // reference keeps the raw pointer valid.
        add(series);
        series->readProperties(child);
    }
}
