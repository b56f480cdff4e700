// One plotted pen of a time-series graph: its settings, owned parts, identity, subscription to its
// data set's changes, and persistence. Scaling, the real-time window and drawing live in the
// virtual operations that the control's pen overrides.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/duration.h"
#include "engine/core/date_time.h"
#include "engine/core/groups_of_subgroups.h"
#include "engine/core/line_info.h"
#include "engine/core/persistable.h"
#include "engine/core/realtime_handler.h"
#include "engine/core/ref.h"
#include "engine/core/subgroup_infos.h"
#include "engine/core/subgroups.h"
#include "engine/core/subscriber.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

#include <cstdint>

class CDC;
class CQCColorRanges;
class CQCData;
class CQCPointType;
class CQCTimeSeriesGraphServices;
class CQCXAxis;
class CQCYAxis;

// A marker to draw: the point type (may be null) and its pixel centre.
struct CQCPointMarker {
    CQCRefPtr<CQCPointType> type;
    POINT point{0, 0};
};

// Reference counted, count 0 after construction. Made through the time-series class factory's
// createSeries, which answers it initialised.
// It is also the owner that its subgroup collection reads the plot window from.
class CQCSeries : public CQCDrawable,
                  public CQCPersistable,
                  public CQCRef,
                  public CQCSubscriber,
                  public CQCSubgroupsOwner {
public:
    CQCSeries();
    CQCSeries(const CQCSeries&) = delete;
    CQCSeries& operator=(const CQCSeries&) = delete;
    // Unsubscribes, removes its name's strings from a live graph's table, deletes the subgroups
    // (releasing the data set) and the groups of subgroups.
    ~CQCSeries() override;

    // Sorts the colour ranges.
    void preDraw(CDC* dc) override;
    void postDraw(CDC* /*dc*/) override {}
    // The pen draws its plot here.
    void draw(CDC* /*dc*/) override {}
    // The room of the shown axes: a horizontal axis adds its height, a vertical one its width.
    CSize getExtent(CDC* dc) override;
    // How many subgroups before the window the real-time trimming keeps.
    virtual short getExtraLeadingPoints() { return 0; }
    // Horizontal and vertical pixels-per-unit scales over the graph's plot rectangle: along the time
    // direction per point of the window (getPointsInWindow), across it per value of PlotMin..PlotMax;
    // 0 where there is nothing to divide by. Nothing without a graph.
    virtual void computeScale();
    // Units along the time axis of the current window: the number of subgroups without exact
    // scaling, else the duration's count for samples and milliseconds, else its length in seconds.
    int getPointsInWindow();
    // Creates the id, subgroups, data set, axes, colour ranges and groups of subgroups through the
    // time-series class factory, then afterInitialize. An override calls the base first.
    virtual void initialize();
    // Brings the subgroups up to date, sets the Y axis' range (and with AutoYScale PlotMin/PlotMax)
    // from the data unless the axis chooses its own intervals, and raises the graph's maximum point
    // count to what a real-time series without exact scaling keeps.
    virtual void recalc();
    virtual void afterInitialize() {}
    // The stored annotation of subgroup index (1-based), else a fresh one dated by the subgroup's
    // first point; false when there is neither.
    virtual bool getSubgroupInfo(CQCSubgroupInfo& info, int index);
    // Advances and trims the real-time window of a real-time series with a graph, then raises the
    // graph's window-advanced flag; draws nothing. Removing the old points re-enters onEvent (kind 4)
    // before it returns. The oldest subgroups go by time (time-based graph) or by identifier
    // (event-based) with exact scaling, else down to KeepPointCount - 1 subgroups. At least one
    // subgroup always stays, so that the trimming also works when every subgroup is out of date.
    virtual void render();
    // One line segment through the colour ranges.
    virtual void drawSegment(CDC* dc, double value1, double value2, POINT point1, POINT point2, double scale,
                             double base, const RECT& plot, bool valuesVertical, bool forcePlain);
    // Draws each marker whose point type is set and draws something, in order.
    virtual void drawPointMarkers(CDC* dc, CQCPointMarker* markers, int count);
    // Joins the points by two straight pieces through a corner: InterpolationStyle 0 changes the value
    // at point1's time, any other style holds value1 until point2's time. plain draws with the DC's
    // current pen, otherwise each piece goes through drawSegment.
    void drawStepSegment(CDC* dc, POINT point1, POINT point2, double value1, double value2, double scale,
                         const RECT& plot, double base, bool valuesVertical, bool plain);
    // A line across the plot at every change of daylight-saving time in the window, in the graph's
    // marker colour, when the graph shows such changes.
    void drawDstMarkers(CDC* dc);

    // Sets up and draws the shown axes of this series (nothing with a single value axis): the time
    // axis over the current window, the value axis from its MinValue, each with its scale.
    void drawAxes(CDC* dc);

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // Only changes of this series' own data set count: every kind marks the subgroups modified,
    // and an appended point that completes a subgroup of a real-time series runs render.
    void onEvent(CQCPsEvent* event, CQCPsMessage* message) override;

    // Parts.
    void setGraph(CQCTimeSeriesGraphServices* graph) { m_graph = graph; }
    CQCTimeSeriesGraphServices* getGraph() const { return m_graph; }
    // The series leaves its graph's set: its name's strings go from the graph's table (as at its
    // destruction), it keeps the name it shows as a plain name and its axes no longer use the table, so
    // that a series still held elsewhere never reaches the graph again.
    void leaveGraph();
    // The series owns its subgroups object; one replaced is deleted.
    void setSubgroups(CQCSubgroups* subgroups);
    CQCSubgroups* getSubgroups() const { return m_subgroups; }
    // The data set takes the series' cookie and goes to the subgroups object, which holds it.
    void setData(CQCData* data);
    CQCData* getData() const;
    void setXAxis(CQCXAxis* axis);
    CQCXAxis* getXAxis() const { return m_xAxis.get(); }
    void setYAxis(CQCYAxis* axis);
    CQCYAxis* getYAxis() const { return m_yAxis.get(); }
    void setColorRanges(CQCColorRanges* ranges);
    CQCColorRanges* getColorRanges() const { return m_colorRanges.get(); }
    // Deletes the object held when the new one differs.
    void setGroupsOfSubgroups(CQCGroupsOfSubgroups* groups);
    CQCGroupsOfSubgroups* getGroupsOfSubgroups() const { return m_groupsOfSubgroups; }
    CQCSeriesSubgroupLists& getSubgroupLists() { return m_subgroupLists; }
    CQCPointType* getPointType() const { return m_ptType.get(); }
    CQCPointType* getNoCalcPointType() const { return m_noCalcPtType.get(); }
    // Copies the other's kind into PtType.
    void setPointType(const CQCPointType& type);
    COLORREF getPointColor() const;
    void setPointColor(COLORREF color);
    CQCSubgroupInfos& getSubgroupInfos() { return m_subgroupInfo; }

    // Naming: Name is a plain name or, with multi-language strings on, an id "{Series_XXXXXXXX}"
    // whose translations live in the graph's table.
    CString getName(bool raw);
    void setName(const CString& text, bool raw);
    void assignId();
    void updateAxisLabelIds();

    // Settings.
    CQCSeries* getOwningSeries() override { return this; }
    int getPlotTo() const override { return m_plotTo; }
    // Throws CQCInvalidPropertyValueException (20002) for a negative value, before storing.
    void setPlotTo(int plotTo);
    int getPlotFrom() const override { return m_plotFrom; }
    void setPlotFrom(int plotFrom);
    // Unchecked (the real-time window advance).
    void setPlotRange(int from, int to) {
        m_plotFrom = from;
        m_plotTo = to;
    }
    bool getUseAllPoints() const { return m_useAllPoints; }
    void setUseAllPoints(bool value) override { m_useAllPoints = value; }
    bool getVisible() const { return m_visible; }
    void setVisible(bool value) { m_visible = value; }
    bool getShowXAxis() const { return m_showXAxis; }
    void setShowXAxis(bool value) { m_showXAxis = value; }
    bool getShowYAxis() const { return m_showYAxis; }
    void setShowYAxis(bool value) { m_showYAxis = value; }
    bool getRealtime() const { return m_realtime; }
    void setRealtime(bool value) { m_realtime = value; }
    bool getEnableTests() const { return m_enableTests; }
    void setEnableTests(bool value) { m_enableTests = value; }
    bool getSplitLimits() const { return m_splitLimits; }
    void setSplitLimits(bool value) { m_splitLimits = value; }
    bool getInterpolate() const { return m_interpolate; }
    void setInterpolate(bool value) { m_interpolate = value; }
    bool getUseColorRanges() const { return m_useColorRanges; }
    void setUseColorRanges(bool value) { m_useColorRanges = value; }
    int& getInterpolationStyle() { return m_interpolationStyle; }
    void setInterpolationStyle(int style) { m_interpolationStyle = style; }
    int16_t getPointSize() const { return m_pointSize; }
    void setPointSize(int16_t size) { m_pointSize = size; }
    bool getFillPts() const { return m_fillPts; }
    void setFillPts(bool value) { m_fillPts = value; }
    bool getAutoYScale() const { return m_autoYScale; }
    void setAutoYScale(bool value) { m_autoYScale = value; }
    bool getUseExactScaling() const { return m_useExactScaling; }
    void setUseExactScaling(bool value) { m_useExactScaling = value; }
    bool getUseCurrentTimeForRealtime() const { return m_useCurrentTimeForRealtime; }
    void setUseCurrentTimeForRealtime(bool value) { m_useCurrentTimeForRealtime = value; }
    double getPlotMin() const { return m_plotMin; }
    void setPlotMin(double value) { m_plotMin = value; }
    double getPlotMax() const { return m_plotMax; }
    void setPlotMax(double value) { m_plotMax = value; }
    COLORREF getColor() const { return m_lineInfo.getColor().getColor(); }
    void setColor(COLORREF color) { m_lineInfo.setColor(color); }
    CQCLineInfo& getLineInfo() { return m_lineInfo; }
    CQCLineInfo& getNoCalcPtInfo() { return m_noCalcPtInfo; }
    CQCLineInfo& getDstLineInfo() { return m_dstLine; }
    CQCRealtimeHandler& getRealTimeInfo() { return m_realTimeInfo; }
    // The subgroups' largest and smallest plotted values (0 without subgroups).
    double getMaxValue() const;
    double getMinValue() const;
    double getExtentX() const { return m_horizontalScale; }
    double getExtentY() const { return m_verticalScale; }
    void setHorizontalScale(double scale) { m_horizontalScale = scale; }
    void setVerticalScale(double scale) { m_verticalScale = scale; }

    // Window and zoom: every accessor works on the zoomed window while zoomed, else the normal one.
    CQCDateTime& getStartDate() { return m_zoomed ? m_zoomedStartDate : m_startDate; }
    void setStartDate(const CQCDateTime& date) { getStartDate() = date; }
    CQCDuration& getDuration() { return m_zoomed ? m_zoomedDuration : m_duration; }
    int getStartID() const { return m_zoomed ? m_zoomedStartId : m_startId; }
    void setStartID(int id) { (m_zoomed ? m_zoomedStartId : m_startId) = id; }
    bool isZoomed() const { return m_zoomed; }
    // Leaving the zoom resets the zoom factor to 1.
    void setZoomed(bool zoomed) {
        m_zoomed = zoomed;
        if (!zoomed) m_zoomFactor = 1.0;
    }
    double getZoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(double factor) { m_zoomFactor = factor; }

private:
    void resubscribe(const CString& dataName);
    // The subgroups made again from the data set, without calculations.
    void rebuildSubgroups();
    // Removes the points of the first `subgroups` subgroups, leaving at least the last whole
    // subgroup (and one point); kind 4 reaches onEvent before it returns. True when points went.
    bool trimLeadingSubgroups(int subgroups);

    CString m_name;
    int m_plotTo = 0;
    int m_plotFrom = 0;
    CQCLineInfo m_lineInfo;
    CQCLineInfo m_noCalcPtInfo;
    CQCLineInfo m_dstLine;
    bool m_useAllPoints = true;
    bool m_visible = true;
    bool m_showXAxis = true;
    bool m_showYAxis = true;
    bool m_realtime = false;
    bool m_enableTests = false;
    bool m_splitLimits = false;
    bool m_interpolate = false;
    bool m_useColorRanges = true;
    int m_interpolationStyle = 0;
    CQCTimeSeriesGraphServices* m_graph = nullptr;
    CQCSubgroups* m_subgroups = nullptr;
    CQCSeriesSubgroupLists m_subgroupLists;
    CQCRealtimeHandler m_realTimeInfo;
    CQCSubgroupInfos m_subgroupInfo;
    int16_t m_pointSize = 4;
    bool m_fillPts = false;
    bool m_autoYScale = true;
    bool m_useExactScaling = true;
    bool m_useCurrentTimeForRealtime = false;
    double m_horizontalScale = 0.0;
    double m_verticalScale = 0.0;
    double m_plotMin = 0.0;
    double m_plotMax = 0.0;
    CQCGroupsOfSubgroups* m_groupsOfSubgroups = nullptr;
    CQCRefPtr<CQCColorRanges> m_colorRanges;
    CQCRefPtr<CQCXAxis> m_xAxis;
    CQCRefPtr<CQCYAxis> m_yAxis;
    CQCRefPtr<CQCPointType> m_ptType;
    CQCRefPtr<CQCPointType> m_noCalcPtType;
    CQCDuration m_duration;
    CQCDateTime m_startDate;
    int m_startId = 0;
    bool m_zoomed = false;
    CQCDuration m_zoomedDuration;
    CQCDateTime m_zoomedStartDate;
    int m_zoomedStartId = 0;
    double m_zoomFactor = 1.0;
    CString m_displayName;
};
