#include "trend/trend_subgroup.h"

#include "engine/core/data.h"
#include "engine/core/tick_count.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/series.h"
#include "engine/graph/time_series_graph_services.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_graph.h"
#include "trend/series.h"
#include "trend/tooltip_config.h"
#include "trend/trend_subgroup_links.h"

#include <atomic>
#include <cmath>
#include <map>
#include <vector>

using pen_links::LoadModuleString;

namespace {

constexpr LONG kExcluded = CQCTimeSeriesPoint::NotInCalculations;
constexpr LONG kMissing = CQCTimeSeriesPoint::Missing;
constexpr LONG kQualityColored = CQCTimeSeriesPoint::QualityColored;

} // namespace

double CQCTRENDSubgroup::getLnValue() const {
    return m_value > 0 ? std::log(m_value) : 0.0;
}

double CQCTRENDSubgroup::getLog10Value() const {
    return m_value > 0 ? std::log10(m_value) : 0.0;
}

CSeries* CQCTRENDSubgroups::getPen() const {
    return dynamic_cast<CSeries*>(getSeries());
}

int CQCTRENDSubgroups::groupSize(bool useClientCompression, int64_t durationCount, LONG plotWidth) {
    if (!useClientCompression || plotWidth == 0) return 1;
    const int64_t g = durationCount / static_cast<int64_t>(plotWidth) + 1;
    if (g < 1) return 1;
    return g > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(g);
}

double CQCTRENDSubgroups::transform(double value, int displayType) {
    switch (displayType) {
    case 0:
        return value;
    case 1:
        return value > 0 ? std::log10(value) : 0.0;
    case 2:
        return value > 0 ? std::log(value) : 0.0;
    default:
        return 0.0;
    }
}

// ---- building ----

void CQCTRENDSubgroups::buildSubgroups() {
    if (!isModified()) return;
    CQCTickCount tick;
    tick.start();
    CQCData* data = getData();
    const bool byCount = getSubgroupType() != 2;
    const int g = byCount ? countGroupSize() : 0;
    if (!byCount || !data || !updateByCount(data, g)) {
        removeAll();
        m_countGroupSize = 0;
        if (data && data->getCount() > 0) {
            if (byCount)
                appendByCount(data, g, 0);
            else
                buildByCode(data);
        }
        if (byCount) m_countGroupSize = g;
    }
    // Unique across all subgroup collections, so that a collection put in another's place never
    // matches what was computed from the other.
    static std::atomic<uint64_t> builds{0};
    m_generation = ++builds;
    clearModified();
    tick.report(u"CQCTRENDSubgroups::buildSubgroups");
}

void CQCTRENDSubgroups::buildByCode(CQCData* data) {
    struct Group {
        std::vector<CQCDataPoint*> points;
        double sum = 0;
        bool missing = false, excluded = false;
    };
    std::map<LONG, Group> groups;
    for (int i = 0; i < data->getCount(); ++i) {
        CQCDataPoint* point = data->getPoint(i);
        const auto* ts = dynamic_cast<const CQCTimeSeriesPoint*>(point);
        Group& group = groups[ts ? ts->getCode() : 0];
        group.points.push_back(point);
        group.sum += point->getValue();
        const LONG attributes = ts ? ts->getAttributes() : 0;
        group.missing = group.missing || (attributes & kMissing);
        group.excluded = group.excluded || (attributes & kExcluded);
    }
    for (auto& [code, group] : groups) {
        auto* subgroup = new CQCTRENDSubgroup(1);
        subgroup->setValue(group.sum / static_cast<double>(group.points.size()));
        subgroup->setTime(group.points.front()->getDate());
        subgroup->setId(code);
        subgroup->setFirstPointId(group.points.front()->getIdentifier());
        for (CQCDataPoint* point : group.points)
            subgroup->addPoint(point);
        subgroup->setMissing(group.missing);
        subgroup->setNoCalculation(group.excluded);
        addSubgroup(subgroup);
    }
}

int CQCTRENDSubgroups::countGroupSize() const {
    CSeries* pen = getPen();
    if (!pen) return 1;
    const LONG width = pen->getGraph() ? pen->getGraph()->getSeriesPlotRect().Width() : 0;
    return groupSize(pen->GetUseClientCompression(), pen->getDuration().getCount(), width);
}

void CQCTRENDSubgroups::appendByCount(CQCData* data, int g, int first) {
    const int count = data->getCount();
    for (; int64_t(first) + g <= count; first += g) {
        auto* subgroup = new CQCTRENDSubgroup(1);
        CQCDataPoint* head = data->getPoint(first);
        double sum = 0;
        bool missing = false, excluded = false, quality = false;
        for (int i = first; i < first + g; ++i) {
            CQCDataPoint* point = data->getPoint(i);
            sum += point->getValue();
            subgroup->addPoint(point);
            const auto* ts = dynamic_cast<const CQCTimeSeriesPoint*>(point);
            const LONG attributes = ts ? ts->getAttributes() : 0;
            missing = missing || (attributes & kMissing);
            excluded = excluded || (attributes & kExcluded);
            if ((attributes & kQualityColored) && !quality) {
                quality = true;
                subgroup->setQualityLineStyle(ts->getQualityText());
                subgroup->setQualityColor(static_cast<COLORREF>(ts->getQualityColor()));
                subgroup->setQualityCode(ts->getCode());
            }
        }
        subgroup->setValue(sum / g);
        subgroup->setTime(head->getDate());
        addSubgroup(subgroup);
        subgroup->setId(getCount());
        subgroup->setFirstPointId(head->getIdentifier());
        subgroup->setMissing(missing);
        subgroup->setNoCalculation(excluded);
        subgroup->setQualityMarked(quality);
    }
}

// A rebuild groups the points in runs of g from the first on. When the data set's first kept * g
// points are, in order, the very points of `kept` consecutive subgroups held (each holds references to
// its points, so none of them can have been freed and its address reused), a rebuild would make those
// same subgroups again, numbered from 1, and group the rest as appendByCount does. The points of a data
// set change only by appends and removals, which publish; a point is filled only before it is added,
// except by a data set reading its stored points, which fills each one right after adding it, when a
// real-time window advance may already have grouped it: so the newest subgroup, when kept, is always
// made again from its points.
bool CQCTRENDSubgroups::updateByCount(CQCData* data, int g) {
    if (m_countGroupSize == 0 || g != m_countGroupSize || getCount() == 0 || data->getCount() == 0)
        return false;
    // Whole subgroups lost at the front: the first subgroup held whose first point begins the data set.
    const int held = getCount();
    CQCDataPoint* const head = data->getPoint(0);
    int lost = 0;
    while (lost < held && getSubgroup(lost)->getPoint(0) != head)
        ++lost;
    // The subgroups from there that still hold the data set's points in order, renumbered and reset to
    // unplaced as a rebuild makes them; the first that does not ends them.
    int kept = 0;
    for (; lost + kept < held; ++kept) {
        CQCSubgroup* subgroup = getSubgroup(lost + kept);
        const int first = kept * g;
        if (subgroup->getPointCount() != g) break;
        int q = 0;
        while (q < g && subgroup->getPoint(q) == data->getPoint(first + q))
            ++q;
        if (q < g) break;
        subgroup->setId(kept + 1);
        subgroup->setRect(CRect(0, 0, 0, 0));
        subgroup->setPosition(CPoint(0, 0));
    }
    if (kept == 0) return false;
    const bool newestKept = lost + kept == held;
    removeSubgroups(lost + kept, held - lost - kept);
    removeSubgroups(0, lost);
    if (newestKept) removeSubgroups(--kept, 1);
    appendByCount(data, g, kept * g);
    return true;
}

// ---- plotted value range ----

void CQCTRENDSubgroups::recalcIfModified() {
    CQCSubgroups::recalcIfModified();
    const int c = getCount();
    if (c == 0) {
        setMaxValue(0);
        setMinValue(0);
        return;
    }
    CQCSeries* series = getSeries();
    if (!series) return;
    int from = series->getPlotFrom();
    int to = series->getPlotTo();
    if (c < to) {
        to = c;
        series->setPlotRange(series->getPlotFrom(), c);
    } else if (series->getUseAllPoints()) {
        to = c;
        from = 1;
        series->setPlotRange(1, c);
    }
    if (from < 1) {
        series->setPlotRange(1, series->getPlotTo());
        from = 1;
    }
    const int displayType = pen_links::trendGraphSettings(series).displayType;
    const RangeKey key{m_generation, from, to, displayType};
    if (m_rangeValid && key == m_rangeKey) return; // nothing it depends on changed
    m_rangeKey = key;
    m_rangeValid = true;
    const int i = findNextNotMissing(from - 1);
    if (i < 0) return; // nothing to scale by: the range stays as it was
    double lo = transform(getTrendSubgroup(i)->getValue(), displayType);
    double hi = lo;
    for (int j = i + 1; j < to; ++j) {
        const CQCTRENDSubgroup* s = getTrendSubgroup(j);
        if (s->isMissing()) continue;
        const double y = transform(s->getValue(), displayType);
        if (y > hi)
            hi = y;
        else if (y < lo)
            lo = y;
    }
    setMaxValue(hi);
    setMinValue(lo);
}

// ---- statistics ----

void CQCTRENDSubgroups::doCalculations() {
    CQCTickCount tick;
    tick.start();
    const int first = getCount() > 0 ? findNextGood(0) : -1;
    if (first < 0) return;
    double minimum = getTrendSubgroup(first)->getValue();
    double maximum = minimum;
    double sum = 0;
    int good = 0;
    for (int i = first; i < getCount(); ++i) {
        const CQCTRENDSubgroup* s = getTrendSubgroup(i);
        if (!s->isGood()) continue;
        const double v = s->getValue();
        sum += v;
        ++good;
        if (v < minimum)
            minimum = v;
        else if (v > maximum)
            maximum = v;
    }
    const double mean = sum / good;
    double stdDev = 0;
    if (good > 1) {
        double squares = 0;
        for (int i = first; i < getCount(); ++i) {
            const CQCTRENDSubgroup* s = getTrendSubgroup(i);
            if (s->isGood()) squares += (s->getValue() - mean) * (s->getValue() - mean);
        }
        stdDev = std::sqrt(squares / (good - 1));
    }
    if (CSeries* pen = getPen()) pen->SetStatistics(maximum, minimum, mean, maximum - minimum, stdDev);
    tick.report(u"CQCTRENDSubgroups::doCalculations");
}

// ---- data tip ----

CString CQCTRENDSubgroups::getToolTip(POINT point) {
    if (getCount() == 0) return CString();
    CSeries* pen = getPen();
    if (!pen) return CString(u"!!error!!");
    CQCTRENDSubgroup* found = nullptr;
    for (int i = pen->getPlotFrom(); i <= pen->getPlotTo(); ++i) {
        CQCTRENDSubgroup* s = getTrendSubgroup(i - 1);
        if (s && !s->isMissing() && s->getRect().PtInRect(point)) {
            found = s;
            break;
        }
    }
    if (!found) return CString();
    doCalculations();
    CQCTooltipPoint tip;
    tip.penName = pen->getName(false);
    tip.value = found->getValue();
    tip.id = found->getId();
    tip.time = found->getTime();
    CQCTimeSeriesGraph* graph = pen->GetTimeSeriesGraph();
    tip.xAxis = dynamic_cast<CQCTimeSeriesXAxis*>(graph && graph->getUseSingleAxis() ? graph->getXAxis()
                                                                                     : pen->getXAxis());
    const CQCTRENDTooltipConfig::StringLoader load = [](UINT id) { return LoadModuleString(id); };
    tip.quality = CQCTRENDTooltipConfig::QualityText(found->isNoCalculation(), found->isQualityMarked(),
                                                     pen->GetQualSet(),
                                                     static_cast<DWORD>(found->getQualityCode()), load);
    tip.maximum = pen->GetMaximum();
    tip.minimum = pen->GetMinimum();
    tip.range = pen->GetRange();
    tip.stdDev = pen->GetStdDev();
    tip.mean = pen->GetMean();
    CQCTRENDTooltipConfig config;
    config.setMask(pen_links::trendGraphSettings(pen).tooltipMask);
    return config.buildText(tip, load);
}
