/*
 * Adds to the time-series graph what a trend chart does at run time: cursor read-out, pen
 * statistics, zooming, realtime ticks and saved settings. A draw records which subgroups the
 * visible pens placed, and buildCursorValues searches just those ranges, so cursor values depend
 * on an earlier draw. The result passes through sendCursorValues to the control, which may be
 * absent. Zooming changes the graph and its pens in step, and clearing the zoomed flag brings back
 * the former range. Settings travel through a property tree in which the tooltip mask and the
 * server have child nodes of their own.
 */
#include "trend/trend_graph.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "engine/core/debug_trace.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/series_set.h"
#include "engine/graph/statistics_sheet.h"
#include "engine/graph/y_axis.h"
#include "platform/ui/messages.h"
#include "trend/cursor_value.h"
#include "trend/series.h"
#include "trend/tooltip_config.h"
#include "trend/trend_subgroup.h"
#include "trend/trend_windows_handler.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// What the last drawing placed of each visible pen: the range of subgroups it drew, held by its first
// and last subgroup so that a rebuilt or trimmed subgroup list is recognised and not read.
struct CQCTRENDGraph::PlacedRuns {
    struct Run {
        CQCSeries* pen = nullptr; // compared only, never dereferenced
        int first = 0;            // 0-based, inclusive
        int last = -1;
        // Holding references keeps both subgroups alive, so a new subgroup cannot appear at the
        // same address and pass for the old one in find.
        CQCRefPtr<CQCSubgroup> firstSubgroup;
        CQCRefPtr<CQCSubgroup> lastSubgroup;
    };
    std::vector<Run> runs;

    // The pen's placed range, or false when the last drawing placed none of its present subgroups.
    bool find(CQCSeries* pen, int& first, int& last) const {
        CQCSubgroups* subgroups = pen->getSubgroups();
        if (!subgroups) return false;
        for (const Run& run : runs) {
            if (run.pen != pen) continue;
            // Both ends are compared by identity. If a run covered 0 to 99 and ten subgroups were
            // trimmed from the front, index 0 now holds another subgroup and the run is rejected.
            if (subgroups->getSubgroup(run.first) != run.firstSubgroup.get() ||
                subgroups->getSubgroup(run.last) != run.lastSubgroup.get())
                return false;
            first = run.first;
            last = run.last;
            return true;
        }
        return false;
    }
};

namespace {

// String-table texts.
constexpr UINT kStringDescription = 32805, kStringValue = 32806, kStringMinimum = 32116,
               kStringMaximum = 32117, kStringMean = 32118, kStringStdDev = 32119, kStringRange = 32120,
               kStringStatus = 34119;

// Logarithm of a fixed axis limit; 0 for 0 and below.
double logOf(double value, int type) {
    // A limit of 1000 becomes 3 under TRENDLOG10 and about 6.91 with the natural logarithm.
    if (value <= 0.0) return 0.0;
    return type == TRENDLOG10 ? std::log10(value) : std::log(value);
}

// A trend subgroup gives its own value. Another kind gives its first data point, or 0 when it has
// none.
double subgroupValue(CQCSubgroup* subgroup) {
    if (auto* trend = dynamic_cast<CQCTRENDSubgroup*>(subgroup)) return trend->getValue();
    CQCDataPoint* point = subgroup->getPoint(0);
    return point ? point->getValue() : 0.0;
}

DATE localOleDate(const CQCDateTime& utc) {
    // Subgroup times are UTC, while the dates in the cursor values are local.
    return utc.toLocal().toOleDate();
}

void addPair(CQCPropertyNode* node, const CString& name, const CString& value) {
    node->addPair(new CQCPropertyValuePair(name, value));
}

CString statistic(double value) {
    return FormatDouble(value, 4, true, 0);
}

} // namespace

// The control may be null, as in a test window; methods that use m_control check it first.
CQCTRENDGraph::CQCTRENDGraph(CTRENDCtrl* control)
    : m_control(control), m_tooltipConfig(std::make_unique<CQCTRENDTooltipConfig>()),
      m_placed(std::make_unique<PlacedRuns>()) {
    m_server.setGraph(this);
    setWindowsHandler(new CQCTRENDWindowsHandler(control));
}

// Defined here because the unique_ptr to PlacedRuns needs the complete type, which exists only in
// this source file.
CQCTRENDGraph::~CQCTRENDGraph() = default;

void CQCTRENDGraph::init() {
    CQCTimeSeriesGraph::init();
    m_server.setGraph(this);
    m_singleAxisCache = getUseSingleAxis();
}

void CQCTRENDGraph::draw(CDC* dc) {
    CQCTimeSeriesGraph::draw(dc);
    // Cleared before the early return, so ranges from an earlier drawing cannot survive a draw
    // without pens.
    m_placed->runs.clear();
    CQCSeriesSet* pens = getSeriesSet();
    if (!pens) return;
    for (int i = 0; i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        CQCSubgroups* subgroups = pen ? pen->getSubgroups() : nullptr;
        if (!subgroups || !pen->getVisible() || subgroups->getCount() == 0) continue;
        // The pen drew its subgroups PlotTo down to PlotFrom (1-based).
        int from = pen->getPlotFrom(), to = pen->getPlotTo();
        // The two ends can come in either order, so they are sorted before the range is clamped.
        if (from > to) std::swap(from, to);
        // Converts 1-based plot numbers to 0-based indexes inside the list: 11 to 20 becomes 10 to
        // 19, and 0 to 700 with 600 subgroups becomes 0 to 599.
        const int first = std::max(from, 1) - 1, last = std::min(to, subgroups->getCount()) - 1;
        if (first > last) continue;
        PlacedRuns::Run run;
        run.pen = pen;
        run.first = first;
        run.last = last;
        run.firstSubgroup = subgroups->getSubgroup(first);
        run.lastSubgroup = subgroups->getSubgroup(last);
        m_placed->runs.push_back(std::move(run));
    }
}

void CQCTRENDGraph::showProperties() {
    if (m_control) m_control->ShowPropertyFrame();
}

void CQCTRENDGraph::showStatistics() {
    // The control serves as parent only once it has a window; otherwise the sheet opens without
    // one.
    CWnd* parent = m_control && m_control->GetSafeHwnd() ? static_cast<CWnd*>(m_control) : nullptr;
    CQCPropertySheet sheet(kQCStatsSheetCaptionId, parent);
    CQCSeriesStatsPropPage page(kQCStatsPageCaptionId);
    page.setGraph(this);
    sheet.AddPage(&page);
    // Sheet and page live on the stack, which works because DoModal returns only after the sheet
    // has closed.
    sheet.DoModal();
}

void CQCTRENDGraph::afterDraw() {
    // A redraw can move the points under a cursor that stands still, so its values are sent again.
    cursorMoved();
}

void CQCTRENDGraph::cursorMoved() {
    sendCursorValues();
}

// Returns null while the cursor is hidden. Otherwise the caller owns one reference and must
// release it or pass it on, as sendCursorValues does.
CCursorValues* CQCTRENDGraph::buildCursorValues() {
    if (!getShowCursor()) return nullptr;
    auto* values = new CCursorValues();
    const CPoint cursor = getCursor().getPosition();
    const bool horizontal = isHorizontal();
    const LONG direction = getChartDirection();
    const bool forward = direction == 0 || direction == 2;
    // Reduces a point to its coordinate on the time axis, so the search below is the same for
    // horizontal and vertical charts.
    const auto along = [horizontal](const CPoint& p) { return horizontal ? p.x : p.y; };
    const LONG p = along(cursor);

    CQCSeriesSet* pens = getSeriesSet();
    for (int i = 0; pens && i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        if (!pen || !pen->getVisible()) continue;
        const CString name = pen->getName(false);
        // The count before the search shows afterwards whether this pen added an entry.
        const int before = values->GetCountValue();
        CQCSubgroups* subgroups = pen->getSubgroups();
        int first = 0, last = -1;
        if (subgroups && m_placed->find(pen, first, last)) {
            for (int j = first; j <= last; ++j) {
                CQCSubgroup* s = subgroups->getSubgroup(j);
                const LONG q = along(s->getPosition());
                // A subgroup exactly under the cursor ends the search for this pen. A missing one
                // is still reported with its time, but with value 0 and the missing status.
                if (q == p) {
                    if (s->isMissing())
                        values->AddValue(0.0, localOleDate(s->getTime()), name, TRENDCURSOR_VALUE_MISSING);
                    else
                        values->AddValue(subgroupValue(s), localOleDate(s->getTime()), name,
                                         TRENDCURSOR_VALUE_GOOD);
                    break;
                }
                // The first placed subgroup has no placed neighbour before it. Looking at index
                // first - 1 would use a position the last drawing did not set.
                if (j == first) continue;
                CQCSubgroup* s0 = subgroups->getSubgroup(j - 1);
                const LONG q0 = along(s0->getPosition());
                // The cursor must lie strictly between the two, in either direction. An exact hit
                // on s0 was already handled when s0 was the current subgroup, and strictness also
                // means q differs from q0.
                if (!((q0 < p && p < q) || (q < p && p < q0))) continue;
                // The distances are signed, so both are negative where positions fall with the
                // index, and forward then swaps the choice. With q0 = 200, q = 100, p = 130 they
                // are -70 and -30; d1 <= d2 holds, and without forward this picks s, which is 30
                // away.
                const LONG d1 = p - q0, d2 = q - p;
                if (pen->getInterpolate()) {
                    CQCSubgroup* nearer = d1 <= d2 ? (forward ? s0 : s) : (forward ? s : s0);
                    const bool trailing = pen->getInterpolationStyle() == TRENDTRAILING_EDGE;
                    // Date and value may come from different subgroups: the date from the nearer
                    // one, the value from the one the edge style selects. Trailing edge takes s
                    // when forward and s0 otherwise; another style takes the opposite.
                    CQCSubgroup* valued = trailing == forward ? s : s0;
                    values->AddValue(subgroupValue(valued), localOleDate(nearer->getTime()), name,
                                     TRENDCURSOR_VALUE_GOOD);
                } else {
                    // The fraction of the way from s0 to s. With q0 = 100, q = 140 and p = 110 it
                    // is 0.25, so values 40 and 48 give 42, and times 8000 ms apart give s0's time
                    // plus 2000 ms.
                    const double f =
                        std::abs(static_cast<double>(d1)) / std::abs(static_cast<double>(q - q0));
                    const auto span = static_cast<double>(s->getTime().millisecondsSince(s0->getTime()));
                    const CQCDateTime date =
                        s0->getTime() + CQCDuration(static_cast<int64_t>(f * span), QCDurationMilliseconds);
                    const double v0 = subgroupValue(s0), v = subgroupValue(s);
                    values->AddValue(v0 + (v - v0) * f, localOleDate(date), name,
                                     TRENDCURSOR_VALUE_APPROXIMATE);
                }
                break;
            }
        }
        // A visible pen without a hit still gets an entry, with value 0, date 0 and the missing
        // status, so the receiver finds its name in the list.
        if (values->GetCountValue() == before) {
            values->AddValue(0.0, 0.0, name, TRENDCURSOR_VALUE_MISSING);
            QCDebugTrace(u"No pts found, added zero.\n");
        }
    }
    return values;
}

bool CQCTRENDGraph::sendCursorValues() {
    CCursorValues* values = buildCursorValues();
    if (!values) return false;
    // With no entries or no control nobody takes the object over, so its reference is released
    // here.
    if (values->GetCountValue() == 0 || !m_control) {
        values->InternalRelease();
        return false;
    }
    // The control takes over the one reference.
    m_control->NotifyCursorDataChanged(values);
    return true;
}

void CQCTRENDGraph::fillStatistics(CString& descriptionHeading, CString& valueHeading,
                                   CQCPropertyNode* target) {
    descriptionHeading = LoadModuleString(kStringDescription);
    valueHeading = LoadModuleString(kStringValue);
    CQCSeriesSet* pens = getSeriesSet();
    // The headings are filled before this check, so a caller without a target or pens still gets
    // them.
    if (!target || !pens) return;
    for (int i = 0; i < pens->getCount(); ++i) {
        auto* pen = dynamic_cast<CSeries*>(pens->getAt(i));
        if (!pen) continue;
        // The figures read below depend on this calculation, so it has to run first.
        if (CQCSubgroups* subgroups = pen->getSubgroups()) subgroups->doCalculations();
        auto* child = new CQCPropertyNode(pen->getName(false));
        addPair(child, LoadModuleString(kStringMinimum), statistic(pen->GetMinimum()));
        addPair(child, LoadModuleString(kStringMaximum), statistic(pen->GetMaximum()));
        addPair(child, LoadModuleString(kStringStdDev), statistic(pen->GetStdDev()));
        addPair(child, LoadModuleString(kStringMean), statistic(pen->GetMean()));
        addPair(child, LoadModuleString(kStringRange), statistic(pen->GetRange()));
        addPair(child, LoadModuleString(kStringStatus), pen->GetStatusText());
        // The order of the pairs is the order of the lines in the statistics sheet, where the
        // status comes last.
        target->addChild(child);
    }
}

void CQCTRENDGraph::onUpdateTick() {
    CQCSeriesSet* pens = getSeriesSet();
    for (int i = 0; pens && i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        if (!pen) continue;
        pen->setUseCurrentTimeForRealtime(false);
        CQCDateTime start = CQCDateTime::now();
        // A pen that is not a CSeries starts at the present moment; a trend pen is shifted back by
        // its own delta.
        if (auto* trendPen = dynamic_cast<CSeries*>(pen)) start -= trendPen->GetDeltaT();
        pen->setStartDate(start);
        pen->render();
    }
}

void CQCTRENDGraph::zoomBy(double factor) {
    // Duration, start and id are read before setZoomed(true) and written back after it, because
    // the zoomed state has a range of its own. That is why restoreZoom regains the old duration by
    // clearing the flag. 600 s with factor 0.5 becomes 300 s.
    const CQCDuration d = CQCDuration::scaled(getDuration(), factor);
    const CQCDateTime start = getStartDate();
    const LONG id = getStartID();
    setZoomed(true);
    getDuration().assign(d);
    setStartDate(start);
    setStartID(id);
    // Factors multiply over repeated zooms: 0.5 twice gives 0.25, matching a duration that went
    // from 600 s to 150 s.
    setZoomFactor(getZoomFactor() * factor);

    // Stays -1, meaning no change for the pens, unless the update rate is a percentage of the
    // duration. It is asked for only after the new duration has been assigned.
    LONG rate = -1;
    if (m_updateRateType == TRENDUSE_PERCENTAGE_OF_DURATION) {
        rate = m_server.effectiveUpdatePeriod(-1);
        QCDebugTrace(u"CQCTRENDGraph::zoomBy() - New update rate = %dms\n", static_cast<int>(rate));
    }
    CQCSeriesSet* pens = getSeriesSet();
    for (int i = 0; pens && i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        if (!pen) continue;
        pen->setUseAllPoints(true);
        const CQCDuration dp = CQCDuration::scaled(pen->getDuration(), factor);
        const CQCDateTime penStart = pen->getStartDate();
        const int penId = pen->getStartID();
        // The same order as for the graph: the pen's values were read above and are restored after
        // the switch.
        pen->setZoomed(true);
        pen->getDuration().assign(dp);
        pen->setStartDate(penStart);
        pen->setStartID(penId);
        pen->setZoomFactor(factor * pen->getZoomFactor());
        if (rate > 0)
            if (auto* trendPen = dynamic_cast<CSeries*>(pen)) trendPen->SetUpdateRate(rate);
    }
}

void CQCTRENDGraph::restoreZoom() {
    if (!isZoomed()) return;
    // Read while still zoomed, since clearing the flag brings back the start from before the zoom.
    const CQCDateTime start = getStartDate();
    const LONG id = getStartID();
    setZoomed(false);
    // If the window moved on during the zoom, the earlier start is out of date, so the current one
    // is carried over.
    if (isWindowAdvanced()) {
        setStartDate(start);
        setStartID(id);
    }
    CQCSeriesSet* pens = getSeriesSet();
    for (int i = 0; pens && i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        if (!pen) continue;
        pen->setZoomed(false);
        // Realtime pens take the graph's start so that they stay aligned with it. Other pens
        // return to their own earlier range.
        if (pen->getRealtime()) {
            pen->setStartDate(start);
            pen->setStartID(id);
        }
    }
}

void CQCTRENDGraph::setDisplayType(int type) {
    // Converting again would take the logarithm of a logarithm.
    if (type == m_displayType) return;
    m_displayType = type;
    if (type != TRENDLOG10 && type != TRENDLN) return;
    CQCSeriesSet* pens = getSeriesSet();
    for (int i = 0; pens && i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        CQCYAxis* axis = pen ? pen->getYAxis() : nullptr;
        // Only axes with fixed intervals are converted; those with automatic intervals are left
        // alone.
        if (!axis || axis->getAutoInterval()) continue;
        // Limits of 1 and 1000 become 0 and 3 under TRENDLOG10. The intervals go through the same
        // conversion, so a major interval of 10 becomes 1.
        axis->setMinValue(logOf(axis->getMinValue(), type));
        axis->setMaxValue(logOf(axis->getMaxValue(), type));
        axis->setMajorInterval(logOf(axis->getMajorInterval(), type));
        axis->setMinorInterval(logOf(axis->getMinorInterval(), type));
    }
}

void CQCTRENDGraph::setDataReduction(bool value) {
    if (value == m_dataReduction) return;
    m_dataReduction = value;
    // Each pen's X deadband follows; the refresh then asks for the range again.
    if (CQCSeriesSet* pens = getSeriesSet())
        for (int i = 0; i < pens->getCount(); ++i)
            if (auto* pen = dynamic_cast<CSeries*>(pens->getAt(i))) pen->calcXDeadband();
    // SendMessage returns only after the command has been handled, and it needs a window. It comes
    // after the loop so that the new query sees the updated deadbands.
    if (m_control && m_control->GetSafeHwnd())
        m_control->SendMessage(WM_COMMAND, MAKEWPARAM(CTRENDServer::kCommandRefresh, 0), 0);
}

void CQCTRENDGraph::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"DisplayType"), m_displayType));
    node->addPair(new CQCPropertyValuePair(CString(u"LeadingEdgeRule"), m_leadingEdgeRule));
    node->addPair(new CQCPropertyValuePair(CString(u"UpdateRateType"), m_updateRateType));
    node->addPair(new CQCPropertyValuePair(CString(u"CurrentGTSFile"), m_currentGTSFile));
    node->addPair(new CQCPropertyValuePair(CString(u"SaveRuntimeConfig"), m_saveRuntimeConfig));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowCopy"), m_allowCopy));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowPauseResume"), m_allowPauseResume));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowPrint"), m_allowPrint));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowRefresh"), m_allowRefresh));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowStats"), m_allowStats));
    node->addPair(new CQCPropertyValuePair(CString(u"AllowZoom"), m_allowZoom));
    node->addPair(new CQCPropertyValuePair(CString(u"SliderUTC"), getSliderUTC()));
    node->addPair(new CQCPropertyValuePair(CString(u"DataReduction"), m_dataReduction));
    auto* tooltips = new CQCPropertyNode(CString(u"TooltipConfiguration"));
    node->addChild(tooltips);
    m_tooltipConfig->writeProperties(tooltips);
    auto* server = new CQCPropertyNode(CString(u"VodidServerInfo"));
    node->addChild(server);
    m_server.writeProperties(server);
    // The base class writes into the same node, so its entries stand beside the ones above.
    CQCTimeSeriesGraph::writeProperties(node);
}

void CQCTRENDGraph::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // A number key keeps what a 16-bit value holds, as the tree's readers always did.
    const auto readShort = [node](const char16_t* key, auto&& apply) {
        const CString text = node->getValue(key);
        // An empty text keeps the current value. Larger numbers wrap to 16 bits: 65537 is read as
        // 1 and 40000 as -25536.
        if (!text.IsEmpty()) apply(static_cast<int>(static_cast<short>(ParseInt(text))));
    };
    const auto readBool = [node](const char16_t* key, auto&& apply) {
        const CString text = node->getValue(key);
        if (!text.IsEmpty()) apply(ParseBool(text));
    };
    // Goes through the setter, so a changed type converts the fixed axis limits of the pens
    // present at this moment.
    readShort(u"DisplayType", [this](int v) { setDisplayType(v); });
    readShort(u"LeadingEdgeRule", [this](int v) { m_leadingEdgeRule = v; });
    readShort(u"UpdateRateType", [this](int v) { m_updateRateType = v; });
    const CString gts = node->getValue(u"CurrentGTSFile");
    if (!gts.IsEmpty()) m_currentGTSFile = gts;
    readBool(u"SaveRuntimeConfig", [this](bool v) { m_saveRuntimeConfig = v; });
    readBool(u"AllowCopy", [this](bool v) { m_allowCopy = v; });
    readBool(u"AllowPauseResume", [this](bool v) { m_allowPauseResume = v; });
    readBool(u"AllowPrint", [this](bool v) { m_allowPrint = v; });
    readBool(u"AllowRefresh", [this](bool v) { m_allowRefresh = v; });
    readBool(u"AllowStats", [this](bool v) { m_allowStats = v; });
    readBool(u"AllowZoom", [this](bool v) { m_allowZoom = v; });
    readBool(u"SliderUTC", [this](bool v) { setSliderUTC(v); });
    // Also a setter with effects: a changed value recalculates the pens' deadbands and sends a
    // refresh if the control has a window.
    readBool(u"DataReduction", [this](bool v) { setDataReduction(v); });
    if (CQCPropertyNode* tooltips = node->findChild(u"TooltipConfiguration"))
        m_tooltipConfig->readProperties(tooltips);
    if (CQCPropertyNode* server = node->findChild(u"VodidServerInfo")) m_server.readProperties(server);
    // Runs even when the node has no server child, so the server information is refreshed on any
    // load with a node.
    m_server.refreshServerInfo();
    CQCTimeSeriesGraph::readProperties(node);
    // The base class has just read its settings, so the cached flag is taken again.
    m_singleAxisCache = getUseSingleAxis();
}
