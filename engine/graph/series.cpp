/*
 * Holds one data series of a graph: its data, subgroups, axes, name and drawing settings. The data
 * set hangs on the subgroups object, and a cookie shared by series and data set ties the data's
 * change events to this series. A change marks the subgroups as modified; in real time, each
 * completed subgroup also makes render trim old points and advance the graph's window. For
 * drawing, recalc brings subgroups and value limits up to date, computeScale turns them into pixel
 * scales, and drawAxes and the segment methods use those.
 */
#include "engine/graph/series.h"

#include "engine/core/color_ranges.h"
#include "engine/core/data.h"
#include "engine/core/data_changed_event.h"
#include "engine/core/debug_trace.h"
#include "engine/core/duration_unit.h"
#include "engine/core/event_manager.h"
#include "engine/core/exceptions.h"
#include "engine/core/ml_strings.h"
#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/ps_message.h"
#include "engine/core/publish_subscribe_manager.h"
#include "engine/core/subgroups.h"
#include "engine/core/value_format.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/time_series_graph_services.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/base/guid.h"
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// The data-changed event of one series. Two series never share it, even under names that are
// equal ignoring case: each receives the changes of its own data set and of no other.
class CQCSeriesDataChangedEvent : public CQCDataChangedEvent {
public:
    CQCSeriesDataChangedEvent(const CString& dataName, const CQCSeries* series)
        : CQCDataChangedEvent(dataName), m_series(series) {}

    // A null event or one of another class fails the cast and compares as different.
    bool isEqual(const CQCPsEvent* other) const override {
        const auto* mine = dynamic_cast<const CQCSeriesDataChangedEvent*>(other);
        return mine && mine->m_series == m_series && getDataName().CompareNoCase(mine->getDataName()) == 0;
    }

private:
    // Compared as an identity only and never followed.
    const CQCSeries* m_series;
};

constexpr int kDefaultWindowSeconds = 360;

void addBool(CQCPropertyNode* node, const char16_t* key, bool value) {
    node->addPair(new CQCPropertyValuePair(CString(key), value));
}

// A flag is applied only when its text is not empty.
void readBool(CQCPropertyNode* node, const char16_t* key, bool& field) {
    const CString text = node->getValue(key);
    if (!text.IsEmpty()) field = ParseBool(text);
}

void readDouble(CQCPropertyNode* node, const char16_t* key, double& field) {
    const CString text = node->getValue(key);
    if (!text.IsEmpty()) field = ParseDouble(text);
}

// The child is attached before it is filled, and returned so that the caller can write into it.
CQCPropertyNode* addChild(CQCPropertyNode* node, const char16_t* name) {
    auto* child = new CQCPropertyNode(CString(name));
    node->addChild(child);
    return child;
}

} // namespace

// Subgroups, data, axes and colour ranges do not exist until initialize; the methods that use them
// check for null.
CQCSeries::CQCSeries()
    : m_ptType(new CQCPointType()), m_noCalcPtType(new CQCPointType()),
      m_duration(kDefaultWindowSeconds, QCDurationSeconds), m_startDate(CQCDateTime::now()),
      m_zoomedDuration(kDefaultWindowSeconds, QCDurationSeconds) {}

CQCSeries::~CQCSeries() {
    QCTrace(u"CQCSeries::~CQCSeries()\n");
    // First, so that no event reaches a series that is already being taken apart.
    CQCPublishSubscribeManager::unsubscribeAll(this);
    // A data set held elsewhere (a script's) outlives the series: it must not publish under an event id
    // that a later series may be given.
    if (CQCData* data = getData(); data && data->getCookie() == getCookie()) data->setCookie(0);
    // The event is this series' own (see CQCSeriesDataChangedEvent): nobody else publishes under it.
    if (getCookie() != 0) CQCEventManager::unregisterEvent(getCookie());
    // The text table belongs to the graph and is touched only while the graph still has its series
    // set and its windows handler; otherwise the entry is left alone.
    if (m_graph) {
        if (m_graph->getSeriesSet() && m_graph->getWindowsHandler()) {
            QCTrace(u"~CQCSeries() - deleting this series (%s) from graph's MLStrings\n", m_name);
            if (CQCMLStrings* table = m_graph->getMLStrings()) table->Delete(m_name, -2, -2);
        } else {
            QCTrace(
                u"~CQCSeries() - Graph has been deleted - skipping delete of this series (%s) from graph's "
                u"MLStrings\n",
                m_name);
        }
    } else {
        QCTrace(u"~CQCSeries() - Graph ptr is NULL - skipping delete of this series (%s) from graph's "
                u"MLStrings\n",
                m_name);
    }
    m_graph = nullptr;
    // An axis someone still holds outlives the series, and may outlive the graph whose text table it reads.
    if (m_xAxis) m_xAxis->setMLStrings(nullptr);
    if (m_yAxis) m_yAxis->setMLStrings(nullptr);
    // Must stay behind the cookie handling above, because getData reaches the data set through the
    // subgroups.
    delete m_subgroups;
    m_subgroups = nullptr;
    delete m_groupsOfSubgroups;
    m_groupsOfSubgroups = nullptr;
}

// Turns the series into a free-standing one. A second call finds no graph and does nothing.
void CQCSeries::leaveGraph() {
    if (!m_graph) return;
    // Looked up while the table entry still exists. Once it is deleted, an id in m_name could no
    // longer be turned into the text the user saw.
    const CString shown = getName(false);
    if (m_graph->getSeriesSet() && m_graph->getWindowsHandler())
        if (CQCMLStrings* table = m_graph->getMLStrings()) table->Delete(m_name, -2, -2);
    // From here on the name is plain text, which getName returns unchanged without a graph.
    m_name = shown;
    if (m_xAxis) m_xAxis->setMLStrings(nullptr);
    if (m_yAxis) m_yAxis->setMLStrings(nullptr);
    m_graph = nullptr;
}

// Builds the parts through the class factory. The subgroups come first because setData stores the
// data set in them; without a subgroups object the new data would just be released again. Without
// a factory only the id and the closing hook are done.
void CQCSeries::initialize() {
    CQCTimeSeriesClassFactory* factory = QCGetTimeSeriesClassFactory();
    assignId();
    if (factory) {
        setSubgroups(factory->createSubgroups());
        if (m_subgroups) m_subgroups->setSeries(this);
        setData(factory->createData());
        setXAxis(factory->createXAxis());
        setYAxis(factory->createYAxis());
        setColorRanges(factory->createColorRanges());
        setGroupsOfSubgroups(factory->createGroupsOfSubgroups());
    }
    afterInitialize();
}

void CQCSeries::setSubgroups(CQCSubgroups* subgroups) {
    // The series owns its subgroups object: one replaced is deleted rather than leaked.
    if (subgroups == m_subgroups) return;
    delete m_subgroups;
    m_subgroups = subgroups;
}

// Moves the event cookie along with the data: the old set loses it, the new one gets it, so only
// the current set publishes to this series.
void CQCSeries::setData(CQCData* data) {
    // Held while it changes hands, so that a data set without a subgroups object is not leaked.
    CQCRefPtr<CQCData> hold(data);
    // A data set given up (and perhaps still held elsewhere) no longer publishes to this series.
    CQCData* previous = getData();
    // A cookie that differs from this series' own was given by someone else and is kept.
    if (previous && previous != data && previous->getCookie() == getCookie()) previous->setCookie(0);
    if (data) data->setCookie(getCookie());
    if (m_subgroups) m_subgroups->setData(data);
}

CQCData* CQCSeries::getData() const {
    return m_subgroups ? m_subgroups->getData() : nullptr;
}

void CQCSeries::setXAxis(CQCXAxis* axis) {
    if (axis != m_xAxis.get()) m_xAxis = axis;
}

void CQCSeries::setYAxis(CQCYAxis* axis) {
    if (axis != m_yAxis.get()) m_yAxis = axis;
}

void CQCSeries::setColorRanges(CQCColorRanges* ranges) {
    m_colorRanges = ranges;
}

// The series owns this object, so a replaced one is deleted, and setting the same one again
// changes nothing.
void CQCSeries::setGroupsOfSubgroups(CQCGroupsOfSubgroups* groups) {
    if (groups == m_groupsOfSubgroups) return;
    delete m_groupsOfSubgroups;
    m_groupsOfSubgroups = groups;
}

void CQCSeries::setPointType(const CQCPointType& type) {
    if (m_ptType) m_ptType->copyType(type);
}

// Without a point type the answer is 0, which is black.
COLORREF CQCSeries::getPointColor() const {
    return m_ptType ? m_ptType->getLineInfo().getColor().getColor() : 0;
}

void CQCSeries::setPointColor(COLORREF color) {
    if (m_ptType) m_ptType->setColor(CQCColor(color));
}

// Zero is accepted. A negative value throws before anything is stored, so the old end stays.
void CQCSeries::setPlotTo(int plotTo) {
    if (plotTo < 0) throw QCExceptions::CQCInvalidPropertyValueException();
    m_plotTo = plotTo;
}

void CQCSeries::setPlotFrom(int plotFrom) {
    if (plotFrom < 0) throw QCExceptions::CQCInvalidPropertyValueException();
    m_plotFrom = plotFrom;
}

// Without subgroups the result is 0.0, which callers cannot tell from a real maximum of 0.
double CQCSeries::getMaxValue() const {
    return m_subgroups ? m_subgroups->getMaxValue() : 0.0;
}

double CQCSeries::getMinValue() const {
    return m_subgroups ? m_subgroups->getMinValue() : 0.0;
}

// ---- naming ----

CString CQCSeries::getName(bool raw) {
    // A raw request, or a series without a graph, gets m_name itself, which may be an id.
    // Otherwise m_name is the key for the text in the current language and role.
    CQCMLStrings* table = (!raw && m_graph) ? m_graph->getMLStrings() : nullptr;
    if (!table) return m_name;
    m_displayName = table->get(m_name, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole());
    return m_displayName;
}

// Gives the series a language-neutral id when multi-language strings are on. The id takes the
// first eight hex digits of a new GUID, for example {Series_1A2B3C4D}.
void CQCSeries::assignId() {
    if (!CQCMLStrings::isOn()) return;
    GUID guid{};
    CoCreateGuid(&guid);
    // A GUID in text form needs 39 characters with its terminator.
    OLECHAR text[64] = {};
    StringFromGUID2(guid, text, 64);
    // Position 0 is the opening brace, so the digits start at 1.
    const CString id = CString(u"{Series_") + CString(text).Mid(1, 8) + CString(u"}");
    if (m_name.IsEmpty()) {
        m_name = id;
        return;
    }
    CQCMLStrings* table = m_graph ? m_graph->getMLStrings() : nullptr;
    // A plain name moves into the table as the text for the current language and role, and the id
    // takes its place as the key. A name that is already an id stays, as does a name without a
    // table.
    if (table && !table->isId(m_name)) {
        const CString former = m_name;
        m_name = id;
        table->set(id, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(), former);
    }
}

// Moves the series to an event for the new data name. The old subscription has to go while the old
// cookie is still known, since that cookie is the event id. An empty name registers nothing new.
void CQCSeries::resubscribe(const CString& dataName) {
    CQCPublishSubscribeManager::unsubscribe(getCookie(), this);
    CQCEventManager::unregisterEvent(getCookie());
    if (dataName.IsEmpty()) return;
    int id = 0;
    CQCEventManager::registerEvent(new CQCSeriesDataChangedEvent(dataName, this), id);
    CQCPublishSubscribeManager::subscribe(static_cast<uint16_t>(id), this);
    setCookie(static_cast<uint16_t>(id));
    // The data set publishes under its cookie, so it must follow the series to the new id, or its
    // changes would no longer arrive here.
    if (CQCData* data = getData()) data->setCookie(static_cast<uint16_t>(id));
}

// The text also names the data event, so renaming always subscribes anew, even if only the
// translation changes.
void CQCSeries::setName(const CString& text, bool raw) {
    resubscribe(text);
    CQCMLStrings* table = m_graph ? m_graph->getMLStrings() : nullptr;
    // With a table in use, an id becomes the new key, while any other text is stored as the
    // translation under the present key and m_name stays. A raw name, or one set without a table,
    // replaces m_name directly.
    if (!raw && table && CQCMLStrings::isOn()) {
        if (table->isId(text))
            m_name = text;
        else
            table->set(m_name, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(), text);
    } else {
        m_name = text;
    }
}

// Hands the graph's text table to both axes and, with multi-language strings on, derives their
// label ids from the series id.
void CQCSeries::updateAxisLabelIds() {
    if (!m_graph) return;
    CQCMLStrings* table = m_graph->getMLStrings();
    if (m_xAxis) m_xAxis->setMLStrings(table);
    if (m_yAxis) m_yAxis->setMLStrings(table);
    if (!CQCMLStrings::isOn()) return;
    // The tail starts at the underscore: {Series_1A2B3C4D} leaves _1A2B3C4D}, so the X axis label
    // becomes {XAxis__1A2B3C4D}. A name of seven characters or fewer leaves an empty tail.
    const CString tail = m_name.GetLength() > 7 ? m_name.Mid(7) : CString();
    if (m_xAxis) m_xAxis->setLabel(CString(u"{XAxis_") + tail);
    if (m_yAxis) m_yAxis->setLabel(CString(u"{YAxis_") + tail);
}

// ---- drawing hooks ----

void CQCSeries::preDraw(CDC* /*dc*/) {
    if (m_colorRanges) m_colorRanges->sort();
}

// Adds up the room the visible axes need beside the plot. A horizontal axis costs height and a
// vertical one width: 30 high and 45 wide give (45, 30).
CSize CQCSeries::getExtent(CDC* dc) {
    CSize size(0, 0);
    if (m_showXAxis && m_xAxis) {
        const CSize extent = m_xAxis->getExtent(dc);
        if (m_xAxis->isHorizontal())
            size.cy += extent.cy;
        else
            size.cx += extent.cx;
    }
    if (m_showYAxis && m_yAxis) {
        // The range is set before the axis is measured, so that the extent is asked for the
        // current data and not for the last drawing's range.
        if (m_yAxis->getAutoInterval()) {
            m_yAxis->setMaxValue(getMaxValue());
            m_yAxis->setMinValue(getMinValue());
        }
        const CSize extent = m_yAxis->getExtent(dc);
        if (m_yAxis->isHorizontal())
            size.cy += extent.cy;
        else
            size.cx += extent.cx;
    }
    return size;
}

void CQCSeries::drawAxes(CDC* dc) {
    // With a single axis for the whole graph, the series draws none of its own.
    if (!m_graph || m_graph->usesSingleAxis()) return;
    // A horizontal graph runs time from side to side, so its values run vertically.
    const bool valuesVertical = m_graph->isHorizontal();
    if (m_showXAxis && m_xAxis) {
        auto* timeAxis = dynamic_cast<CQCTimeSeriesXAxis*>(m_xAxis.get());
        CQCDuration& duration = getDuration();
        if (m_graph->getTimeBased()) {
            if (timeAxis) timeAxis->setDisplayType(CQCTimeSeriesXAxis::DisplayTime);
            // The window runs backwards: the start date is one end, and the other lies one
            // duration earlier.
            CQCDateTime end = getStartDate();
            end -= duration;
            m_xAxis->setStartDate(getStartDate());
            m_xAxis->setEndDate(end);
        } else {
            if (timeAxis) timeAxis->setDisplayType(CQCTimeSeriesXAxis::DisplayIndex);
            int id = getStartID();
            // A start id of 0 counts as not set. It is replaced by the window length and stored:
            // with a length of 360 the axis runs from 360 to 0.
            if (id == 0) {
                id = static_cast<int>(duration.getCount());
                setStartID(id);
            }
            m_xAxis->setStart(static_cast<double>(id));
            m_xAxis->setEnd(static_cast<double>(id) - static_cast<double>(duration.getCount()));
        }
        // The time axis takes the scale of the direction it runs in, and the value axis below
        // takes the other one; computeScale must have set both.
        m_xAxis->setScale(valuesVertical ? m_horizontalScale : m_verticalScale);
        m_xAxis->calcIntervals();
        m_xAxis->draw(dc);
    }
    if (m_showYAxis && m_yAxis) {
        m_yAxis->setOrigin(m_yAxis->getMinValue());
        m_yAxis->setScale(valuesVertical ? m_verticalScale : m_horizontalScale);
        m_yAxis->calcIntervals();
        m_yAxis->draw(dc);
    }
}

// Rebuilds outdated subgroups first, because the maximum and minimum below are read from them.
void CQCSeries::recalc() {
    if (m_subgroups) m_subgroups->recalcIfModified();
    // An axis with automatic intervals gets its range in getExtent instead.
    if (m_yAxis && !m_yAxis->getAutoInterval()) {
        // Automatic scaling overwrites the stored limits, so the values from the data are also
        // what writeProperties saves later.
        if (m_autoYScale) {
            m_plotMax = getMaxValue();
            m_plotMin = getMinValue();
        }
        m_yAxis->setMaxValue(m_plotMax);
        m_yAxis->setMinValue(m_plotMin);
    }
    // Without exact scaling, series of different length share the graph's width, so each reports
    // its count to the graph: all its subgroups, or the number it is set to keep.
    if (m_realtime && !m_useExactScaling && m_graph) {
        const int count = m_realTimeInfo.getKeepAllPoints() ? (m_subgroups ? m_subgroups->getCount() : 0)
                                                            : m_realTimeInfo.getKeepPointCount();
        m_graph->raiseMaxPointCount(count);
    }
}

// The number of places along the time axis. Without exact scaling it is the subgroup count.
// Otherwise it is the window length: samples and milliseconds by their own count, other units in
// seconds, so one day gives 86400.
int CQCSeries::getPointsInWindow() {
    if (!m_useExactScaling) return m_subgroups ? m_subgroups->getCount() : 0;
    const CQCDuration& duration = getDuration();
    const int unit = duration.getUnit();
    const int64_t count = unit == QCDurationSamples || unit == QCDurationMilliseconds
                              ? duration.getCount()
                              : duration.countIn(QCDurationSeconds);
    // Only the low 32 bits survive. A count too large for an int can come out negative, which
    // computeScale treats like an empty window.
    return static_cast<int>(static_cast<uint32_t>(count & 0xFFFFFFFF));
}

// Finds the pixels per place in time and per unit of value. With time horizontal, a plot 720 wide
// with 360 places gives 2.0, and 300 high for values 0 to 150 also gives 2.0.
void CQCSeries::computeScale() {
    if (!m_graph) return;
    const CRect plot = m_graph->getSeriesPlotRect();
    double lo = m_plotMin, hi = m_plotMax;
    // Limits entered the wrong way round still give a positive scale. Only local copies are
    // swapped.
    if (hi < lo) std::swap(lo, hi);
    const int n = getPointsInWindow();
    const double width = static_cast<double>(plot.right - plot.left);
    const double height = static_cast<double>(plot.bottom - plot.top);
    if (m_graph->isHorizontal()) {
        m_horizontalScale = n > 0 ? width / n : 0.0;
        // Equal limits give a scale of 0 instead of a division by zero.
        m_verticalScale = hi - lo > 0.0 ? height / (hi - lo) : 0.0;
    } else {
        m_verticalScale = n > 0 ? height / n : 0.0;
        m_horizontalScale = hi - lo > 0.0 ? width / (hi - lo) : 0.0;
    }
}

// ---- real-time window ----

void CQCSeries::rebuildSubgroups() {
    if (m_subgroups) m_subgroups->recalc(false);
}

// Drops the oldest subgroups from the data set and reports whether points were really removed,
// which tells render whether to rebuild.
bool CQCSeries::trimLeadingSubgroups(int subgroups) {
    CQCData* data = getData();
    const int size = m_subgroups ? m_subgroups->getSubgroupSize() : 0;
    if (!data || size <= 0 || subgroups <= 0) return false;
    // Whole subgroups only, and never the last one: with every subgroup out of the window the data
    // set would otherwise refuse the removal each time and grow without bound.
    const int removable = (data->getCount() - 1) / size;
    const int n = std::min(subgroups, removable);
    return n > 0 && data->removeRange(0, size * n, true);
}

// Subgroups are counted only once they are up to date (rebuilt when marked modified): a series fed
// without being drawn has never built them and would never trim, and ones built before a change of
// the data would count other points.
//
// The rebuild after a trim is skipped only when this call has just rebuilt them and the trim took no
// point: then nothing the subgroups are made of (the data set, the window, the plot) changed between
// the two, and the second rebuild would give the first one's subgroups again.
void CQCSeries::render() {
    if (!m_realtime || !m_graph) return;
    if (m_subgroups) {
        if (m_useExactScaling && m_graph->getTimeBased()) {
            const int lead = getExtraLeadingPoints();
            const CQCDuration& duration = getDuration();
            const int unitKind = duration.isDateUnit() ? QCDurationDays : QCDurationSeconds;
            // The first moment still inside the window, one unit after its far end: start 12:00:10
            // and a length of 10 seconds give 12:00:01. A lead of 2 moves it to 11:59:59.
            CQCDateTime cut = getStartDate() - duration;
            cut += CQCDuration(1, unitKind);
            if (lead > 0) cut -= CQCDuration(lead, unitKind);
            const bool rebuilt = m_subgroups->isModified();
            if (rebuilt) rebuildSubgroups();
            int n = 0;
            // Stops at the first subgroup that is not older, so it relies on the subgroups being
            // in time order.
            while (n < m_subgroups->getCount() && m_subgroups->getSubgroup(n)->getTime() < cut)
                ++n;
            // Holds back as many of the older subgroups as there are leading points. A result of
            // zero or less trims nothing.
            const bool trimmed = trimLeadingSubgroups(n - lead);
            if (!rebuilt || trimmed || m_subgroups->isModified()) rebuildSubgroups();
        } else if (m_useExactScaling) {
            const int lead = getExtraLeadingPoints();
            // The same window in ids: start 100 and length 10 give a first id of 91, and with a
            // lead of 2 every leading subgroup below 89 goes.
            const int64_t first = static_cast<int64_t>(getStartID()) - getDuration().getCount() + 1;
            const int cut = static_cast<int>(first - lead);
            rebuildSubgroups();
            int n = 0;
            while (n < m_subgroups->getCount() && m_subgroups->getSubgroup(n)->getId() < cut)
                ++n;
            trimLeadingSubgroups(n);
        } else if (m_realTimeInfo.getKeepAllPoints()) {
            rebuildSubgroups();
            // Plot ranges count from 1, so this shows every subgroup.
            setPlotRange(1, m_subgroups->getCount());
        } else if (const int keep = m_realTimeInfo.getKeepPointCount(); keep > 0) {
            const bool rebuilt = m_subgroups->isModified();
            if (rebuilt) rebuildSubgroups();
            // Counts one subgroup more than was built: with 50 to keep and 50 present, the total
            // is 51 and one is trimmed.
            const int total = m_subgroups->getCount() + 1;
            if (total > keep) {
                const bool trimmed = trimLeadingSubgroups(total - keep);
                if (!rebuilt || trimmed || m_subgroups->isModified()) rebuildSubgroups();
                setPlotRange(1, m_subgroups->getCount());
            }
        }
    }
    // Told to the graph even if nothing was trimmed or the series has no subgroups.
    m_graph->setWindowAdvanced();
}

// ---- drawing ----

void CQCSeries::drawStepSegment(CDC* dc, POINT point1, POINT point2, double value1, double value2,
                                double scale, const RECT& plot, double base, bool valuesVertical,
                                bool plain) {
    // The time position of a point is x when the values run vertically, else y.
    auto at = [valuesVertical](LONG time, LONG value) {
        return valuesVertical ? POINT{time, value} : POINT{value, time};
    };
    const LONG time1 = valuesVertical ? point1.x : point1.y;
    const LONG time2 = valuesVertical ? point2.x : point2.y;
    const LONG place1 = valuesVertical ? point1.y : point1.x;
    const LONG place2 = valuesVertical ? point2.y : point2.x;
    // Style 0 jumps to the new value at the first point's time. Any other style holds the old
    // value until the second point's time.
    const bool changeFirst = m_interpolationStyle == 0;
    // With values vertical, points (10, 50) and (20, 30) meet at (10, 30) in style 0 and at (20,
    // 50) otherwise.
    const POINT corner = changeFirst ? at(time1, place2) : at(time2, place1);
    // The corner lies at the height of one of the two points and carries that point's value, so
    // the colour ranges treat the flat leg as constant.
    const double cornerValue = changeFirst ? value2 : value1;
    if (plain) {
        dc->MoveTo(point1);
        dc->LineTo(corner.x, corner.y);
        dc->LineTo(point2.x, point2.y);
        return;
    }
    drawSegment(dc, value1, cornerValue, point1, corner, scale, base, plot, valuesVertical, false);
    drawSegment(dc, cornerValue, value2, corner, point2, scale, base, plot, valuesVertical, false);
}

// Marks each daylight-saving change inside the window with a line across the plot. Days are tested
// first, and only a day with a change is searched in half-hour steps.
void CQCSeries::drawDstMarkers(CDC* dc) {
    if (!m_graph || !m_graph->showsDstChanges()) return;
    m_dstLine.setColor(m_graph->getDstMarkerColor());
    m_dstLine.selectInto(dc);
    const CRect r = m_graph->getSeriesPlotRect();
    const LONG dir = m_graph->getChartDirection();
    const bool vertical = dir == 2 || dir == 3;
    CQCDateTime a = getStartDate();
    CQCDateTime b = a - getDuration();
    // The window runs backwards from its start date, so the ends are put in rising order before
    // the loop.
    if (a > b) std::swap(a, b);
    const double oa = a.toOleDate();
    const double ob = b.toOleDate();
    // Equal ends (also ends that differ only in milliseconds, which OLE dates drop) mark nothing.
    if (ob - oa > 0.0) {
        // OLE dates count days, so the scale is pixels per day: two days over 960 pixels give 480.
        const double scale = static_cast<double>(vertical ? r.bottom - r.top : r.right - r.left) / (ob - oa);
        constexpr double step = 1.0 / 48.0;
        // Starts at the midnight before the window, so a change found may lie outside the plot.
        for (double d = std::trunc(oa); d <= std::trunc(ob); d += 1.0) {
            if (!CQCDateTime::isDstChangeBetween(COleDateTime(d), COleDateTime(d + 1.0))) continue;
            for (double h = d; h <= d + 1.0; h += step) {
                if (!CQCDateTime::isDstChangeBetween(COleDateTime(h), COleDateTime(h + step))) continue;
                // Rounds to the nearest pixel: a half-hour starting at 01:30 is 0.0625 of a day,
                // which at 480 pixels per day lies 30 from a window start at midnight.
                const LONG p = static_cast<LONG>((h - oa) * scale + 0.5);
                if (!vertical) {
                    // Direction 0 measures from the left and direction 3 from the bottom; the
                    // other two measure from the right and from the top.
                    const LONG x = dir == 0 ? r.left + p : r.right - p;
                    // Drops changes on the first or last day that fall outside the window.
                    if (r.left <= x && x <= r.right) {
                        dc->MoveTo(x, r.bottom - 2);
                        dc->LineTo(x, r.top + 2);
                    }
                } else {
                    const LONG y = dir == 3 ? r.bottom - p : r.top + p;
                    if (r.top <= y && y <= r.bottom) {
                        dc->MoveTo(r.left + 2, y);
                        dc->LineTo(r.right - 2, y);
                    }
                }
                // One marker per day is enough; the search goes on with the next day.
                break;
            }
        }
    }
    m_dstLine.restore(dc);
}

// Takes a subgroup number that counts from 1. A stored entry wins; otherwise one is made up from
// the date of the subgroup's first point, with an empty cause. False leaves info untouched.
bool CQCSeries::getSubgroupInfo(CQCSubgroupInfo& info, int index) {
    if (CQCSubgroupInfo* stored = m_subgroupInfo.find(index)) {
        info = *stored;
        return true;
    }
    // Numbers count from 1 and positions from 0, so number 1 reads position 0.
    CQCSubgroup* subgroup = m_subgroups ? m_subgroups->getSubgroup(index - 1) : nullptr;
    CQCDataPoint* first = subgroup ? subgroup->getPoint(0) : nullptr;
    if (!first) return false;
    info.setCause(CString());
    info.setDate(first->getDate());
    info.setSubgroupID(index);
    return true;
}

void CQCSeries::drawSegment(CDC* dc, double value1, double value2, POINT point1, POINT point2, double scale,
                            double base, const RECT& plot, bool valuesVertical, bool forcePlain) {
    // The colour ranges object draws plain lines too, so without it no segment appears at all.
    if (!m_colorRanges) return;
    m_colorRanges->drawSegment(dc, value1, value2, point1, point2, m_lineInfo, scale, base, plot,
                               valuesVertical, forcePlain || !m_useColorRanges);
}

// The caller vouches for count; only a null array is caught here. Markers without a type, or of
// type None, are skipped.
void CQCSeries::drawPointMarkers(CDC* dc, CQCPointMarker* markers, int count) {
    if (!markers) return;
    for (int i = 0; i < count; ++i) {
        CQCPointType* type = markers[i].type.get();
        if (!type || type->getType() == CQCPointType::None) continue;
        type->draw(dc, markers[i].point, m_pointSize, m_fillPts);
    }
}

// Reacts to changes of the data set. The work is mostly put off: the subgroups are only marked,
// and rebuilt at the next recalc or render.
void CQCSeries::onEvent(CQCPsEvent* /*event*/, CQCPsMessage* message) {
    // The exact class is compared, so a message of a derived class is ignored and the cast below
    // is valid.
    if (!message || typeid(*message) != typeid(CQCDataChangedMessage)) return;
    const int kind = static_cast<CQCDataChangedMessage*>(message)->getKind();
    // Relies on the order of the kinds: whatever lies from PointAdded to RangeRemoved is a change
    // of the data.
    if (kind < CQCDataChangedMessage::PointAdded || kind > CQCDataChangedMessage::RangeRemoved) return;
    if (m_subgroups) m_subgroups->setModified();
    if (kind != CQCDataChangedMessage::PointAdded || !m_realtime || !m_subgroups) return;
    const int size = m_subgroups->getSubgroupSize();
    CQCData* data = getData();
    // The window moves only when a subgroup is complete: with a size of 5, at 5, 10 and 15 points,
    // not at each point between.
    if (size > 0 && data && data->getCount() % size == 0) render();
}

// ---- persistence ----

void CQCSeries::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    // The raw name is saved, so an id stays an id and is not frozen into one language's text.
    node->addPair(new CQCPropertyValuePair(CString(u"Name"), getName(true)));
    node->addPair(new CQCPropertyValuePair(CString(u"PlotTo"), m_plotTo));
    node->addPair(new CQCPropertyValuePair(CString(u"PlotFrom"), m_plotFrom));
    addBool(node, u"UseAllPoints", m_useAllPoints);
    addBool(node, u"Visible", m_visible);
    addBool(node, u"ShowXAxis", m_showXAxis);
    addBool(node, u"ShowYAxis", m_showYAxis);
    addBool(node, u"Realtime", m_realtime);
    addBool(node, u"SplitLimits", m_splitLimits);
    addBool(node, u"EnableTests", m_enableTests);
    addBool(node, u"AutoYScale", m_autoYScale);
    node->addPair(new CQCPropertyValuePair(CString(u"InterpolationStyle"), m_interpolationStyle));
    node->addPair(new CQCPropertyValuePair(CString(u"PointSize"), static_cast<short>(m_pointSize)));
    addBool(node, u"FillPts", m_fillPts);
    addBool(node, u"Interpolate", m_interpolate);
    node->addPair(new CQCPropertyValuePair(CString(u"DurationLen"), getDuration().getCount32()));
    node->addPair(new CQCPropertyValuePair(CString(u"DurationType"), getDuration().getUnit32()));
    node->addPair(new CQCPropertyValuePair(CString(u"PlotMax"), m_plotMax));
    node->addPair(new CQCPropertyValuePair(CString(u"PlotMin"), m_plotMin));
    addBool(node, u"UseCurrentTimeForRealtime", m_useCurrentTimeForRealtime);
    addBool(node, u"UseColorRanges", m_useColorRanges);

    m_lineInfo.writeProperties(addChild(node, u"LineInfo"));
    if (m_colorRanges) m_colorRanges->writeProperties(addChild(node, u"ColorRanges"));
    // This child is written even without a point type, and then stays empty; the axes and colour
    // ranges get a child only if they exist.
    CQCPropertyNode* child = addChild(node, u"PtType");
    if (m_ptType) m_ptType->writeProperties(child);
    child = addChild(node, u"NoCalcPtType");
    if (m_noCalcPtType) m_noCalcPtType->writeProperties(child);
    m_noCalcPtInfo.writeProperties(addChild(node, u"NoCalcPtInfo"));
    child = addChild(node, u"Subgroups");
    if (m_subgroups) m_subgroups->writeProperties(child);
    if (m_xAxis) m_xAxis->writeProperties(addChild(node, u"XAxis"));
    if (m_yAxis) m_yAxis->writeProperties(addChild(node, u"YAxis"));
    m_subgroupInfo.writeProperties(addChild(node, u"SubgroupInfo"));
    m_realTimeInfo.writeProperties(addChild(node, u"RealTimeInfo"));
}

// Applies what the node holds to the present series. Empty texts leave a field as it was, and
// children are read into objects that already exist, so initialize has to run first for subgroups,
// axes and colour ranges to be restored.
void CQCSeries::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    // A negative stored window end is refused as the setters refuse it, but the rest of the node
    // is still read so that one bad value does not lose the series' data.
    CString text = node->getValue(u"PlotTo");
    if (!text.IsEmpty()) {
        const LONG value = ParseLong(text);
        if (value >= 0)
            m_plotTo = value;
        else
            QCDebugTrace(u"CQCSeries::readProperties() - ignoring negative PlotTo %s\n", text);
    }
    text = node->getValue(u"PlotFrom");
    if (!text.IsEmpty()) {
        const LONG value = ParseLong(text);
        if (value >= 0)
            m_plotFrom = value;
        else
            QCDebugTrace(u"CQCSeries::readProperties() - ignoring negative PlotFrom %s\n", text);
    }
    readBool(node, u"UseAllPoints", m_useAllPoints);
    readBool(node, u"Visible", m_visible);
    readBool(node, u"ShowXAxis", m_showXAxis);
    readBool(node, u"ShowYAxis", m_showYAxis);
    readBool(node, u"Realtime", m_realtime);
    readBool(node, u"SplitLimits", m_splitLimits);
    // Named before the data is read, so that the subscription and the data set's cookie are set up.
    text = node->getValue(u"Name");
    // Not raw: with a text table in use, a saved id becomes the key, and a plain name is stored as
    // the text under the present key.
    if (!text.IsEmpty()) setName(text, false);
    readBool(node, u"EnableTests", m_enableTests);
    readBool(node, u"AutoYScale", m_autoYScale);
    readBool(node, u"FillPts", m_fillPts);
    readBool(node, u"Interpolate", m_interpolate);
    text = node->getValue(u"InterpolationStyle");
    if (!text.IsEmpty()) m_interpolationStyle = ParseInt(text);
    text = node->getValue(u"PointSize");
    if (!text.IsEmpty()) m_pointSize = static_cast<int16_t>(ParseInt(text));
    text = node->getValue(u"DurationLen");
    if (!text.IsEmpty()) getDuration().setCount(ParseLong(text));
    text = node->getValue(u"DurationType");
    if (!text.IsEmpty()) {
        // An unknown unit would leave a window nobody can compute: the current unit stays.
        const LONG unit = ParseLong(text);
        // A range check that relies on the unit constants being consecutive from milliseconds to
        // samples.
        if (unit >= QCDurationMilliseconds && unit <= QCDurationSamples)
            getDuration().setUnit(unit);
        else
            QCDebugTrace(u"CQCSeries::readProperties() - ignoring unknown DurationType %s\n", text);
    }
    readDouble(node, u"PlotMax", m_plotMax);
    readDouble(node, u"PlotMin", m_plotMin);
    readBool(node, u"UseCurrentTimeForRealtime", m_useCurrentTimeForRealtime);
    readBool(node, u"UseColorRanges", m_useColorRanges);

    if (CQCPropertyNode* child = node->findChild(u"Subgroups"); child && m_subgroups)
        m_subgroups->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"ColorRanges"); child && m_colorRanges)
        m_colorRanges->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"LineInfo")) m_lineInfo.readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"PtType"); child && m_ptType)
        m_ptType->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"NoCalcPtInfo"); child && m_noCalcPtType)
        m_noCalcPtInfo.readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"NoCalcPtType"); child && m_noCalcPtType)
        m_noCalcPtType->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"XAxis"); child && m_xAxis) m_xAxis->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"YAxis"); child && m_yAxis) m_yAxis->readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"SubgroupInfo")) m_subgroupInfo.readProperties(child);
    if (CQCPropertyNode* child = node->findChild(u"RealtimeInfo")) m_realTimeInfo.readProperties(child);
}
