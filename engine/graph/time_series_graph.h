// The graph of series of time-stamped samples against a time axis (or an axis of sample numbers) and
// a value axis: series set, axes, reading cursor, chart direction, the normal and the zoomed time
// window, layout of the bands and the plot, drawing of grid, axes, cursor and series, data extents,
// scales, rubber-band zoom, jog moves and persistence.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/duration.h"
#include "engine/graph/cursor.h"
#include "engine/graph/graph.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_graph_services.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/base/ole_date_time.h"

// Command ids the graph sends to the control's window (WM_COMMAND, extra word 0) after it moved its
// time window: the selection did not reach the leading edge, or a jog moved the window (32013); the
// selection reached the leading edge (32020).
constexpr UINT kQCCommandWindowMoved = 32013;
constexpr UINT kQCCommandZoomToLeadingEdge = 32020;

// Chart direction: 0 flows left (newest on the right), 1 right (newest on the left), 2 up (newest at
// the bottom), 3 down (newest at the top); 0 and 1 run the time horizontally. The start date (or start
// id) is the newest end of the window, which reaches back from it by the duration.
class CQCTimeSeriesGraph : public CQCGraph, public CQCTimeSeriesGraphServices {
public:
    CQCTimeSeriesGraph();
    explicit CQCTimeSeriesGraph(const RECT& bounds);
    // Detaches the series from the graph before the set is released.
    ~CQCTimeSeriesGraph() override;

    void postDraw(CDC* dc) override;
    // CQCGraph::draw, then grid, axes, cursor and, clipped to the plot grown by 1, the series.
    void draw(CDC* dc) override;
    // CQCGraph::init, then the X axis, the Y axis and the series set through the time-series factory.
    void init() override;
    void zoomToRect(const RECT& selection) override;
    CString getDataTipText(POINT point) override;
    void calcDataExtents() override;
    void calcScaleFactors() override;
    void doGraphLayout(CDC* dc, const RECT& area) override;
    void setTextFont(const CFont& font) override;
    // A time-series legend also receives the series set.
    void setLegend(CQCLegend* legend) override;
    virtual void cursorMoved() {}
    // Fills the node with statistics and names the two columns of the statistics page.
    virtual void fillStatistics(CString& firstColumnTitle, CString& secondColumnTitle,
                                CQCPropertyNode* target) = 0;
    virtual void drawAxes(CDC* dc);
    // Runs after every screen drawing, while isWindowAdvanced still tells whether a series' real-time
    // window moved during it.
    virtual void afterDraw() {}

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // What the series and the series set reach of their graph.
    CQCMLStrings* getMLStrings() override { return CQCGraph::getMLStrings(); }
    CQCSeriesSet* getSeriesSet() override { return m_destroying ? nullptr : m_seriesSet.get(); }
    CQCWindowsHandler* getWindowsHandler() override {
        return m_destroying ? nullptr : CQCGraph::getWindowsHandler();
    }
    CRect getSeriesPlotRect() override { return getPlotRect(); }
    bool usesSingleAxis() const override { return getUseSingleAxis(); }
    bool showsDstChanges() const override { return getShowDSTChanges(); }
    COLORREF getDstMarkerColor() const override { return getDSTMarkerColor(); }
    void raiseMaxPointCount(LONG count) override {
        if (count > getMaxPointCount()) setMaxPointCount(count);
    }
    void setWindowAdvanced() override { setPendingFlag(true); }

    // Parts.
    void setSeriesSet(CQCSeriesSet* set);
    CQCXAxis* getXAxis() const { return m_xAxis.get(); }
    void setXAxis(CQCXAxis* axis) { m_xAxis = axis; }
    CQCYAxis* getYAxis() const { return m_yAxis.get(); }
    void setYAxis(CQCYAxis* axis) { m_yAxis = axis; }
    CQCCursor& getCursor() { return m_cursor; }
    // 0 when the axis is missing; the setters then do nothing.
    COLORREF getXAxisColor() const;
    void setXAxisColor(COLORREF color);
    COLORREF getYAxisColor() const;
    void setYAxisColor(COLORREF color);

    // Settings.
    LONG getChartDirection() const override { return m_chartDirection; }
    void setChartDirection(LONG direction) { m_chartDirection = direction; }
    bool isHorizontal() const override { return m_chartDirection == 0 || m_chartDirection == 1; }
    bool getShowCursor() const { return m_showCursor; }
    void setShowCursor(bool value) { m_showCursor = value; }
    bool getTimeBased() const override { return m_timeBased; }
    void setTimeBased(bool value) { m_timeBased = value; }
    bool getSliderUTC() const { return m_sliderUTC; }
    void setSliderUTC(bool value) { m_sliderUTC = value; }
    CQCDuration& getDefaultDuration() { return m_defaultDuration; }

    // The window in force: the zoomed one while zoomed, else the normal one.
    CQCDuration& getDuration() { return m_zoomed ? m_zoomedDuration : m_duration; }
    void setDuration(const CQCDuration& duration) { getDuration().assign(duration); }
    CQCDateTime& getStartDate() { return m_zoomed ? m_zoomedStartDate : m_startDate; }
    void setStartDate(const CQCDateTime& date) { getStartDate() = date; }
    LONG getStartID() const { return m_zoomed ? m_zoomedStartId : m_startId; }
    void setStartID(LONG id) { (m_zoomed ? m_zoomedStartId : m_startId) = id; }
    bool isZoomed() const { return m_zoomed; }
    // Leaving the zoom sets the factor back to 1; the zoomed window stays stored.
    void setZoomed(bool zoomed) {
        m_zoomed = zoomed;
        if (!zoomed) m_zoomFactor = 1.0;
    }
    double getZoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(double factor) { m_zoomFactor = factor; }
    // Units along the time axis: the count for samples and milliseconds, else whole seconds.
    LONG getDurationPointCount();

    // The jog's end: the graph's and every series' leading edge moves there, then the control's
    // window receives command 32013.
    void moveWindowToDate(DATE date);
    void moveWindowToId(LONG id);
    // Passes the four flags to the toolbar when there is one.
    void enableToolbarButtons(bool pan, bool zoom, bool realtimeOnOff, bool runtimeConfig);

private:
    void fixAxisPositions();
    // Gives the graph's own axes the range they are drawn with: the X axis its mode and window, the
    // Y axis the plot's value range.
    void setSingleAxisRanges();
    void layoutSingleAxis(CDC* dc, CRect& inner, const CRect& frame, const CRect& area);
    void layoutPerSeries(CDC* dc, CRect& inner, const CRect& frame);
    // WM_COMMAND with the id and extra word 0 to the handler's control, synchronously.
    void sendCommand(UINT command);

    LONG m_chartDirection = 0;
    CQCCursor m_cursor;
    bool m_showCursor = false;
    bool m_timeBased = true;
    CQCDuration m_defaultDuration;
    CQCDuration m_duration;
    CQCDateTime m_startDate;
    LONG m_startId = 0;
    bool m_zoomed = false;
    CQCDuration m_zoomedDuration;
    CQCDateTime m_zoomedStartDate;
    LONG m_zoomedStartId = 0;
    double m_zoomFactor = 1.0;
    bool m_sliderUTC = false;
    bool m_destroying = false;
    CQCRefPtr<CQCSeriesSet> m_seriesSet;
    CQCRefPtr<CQCXAxis> m_xAxis;
    CQCRefPtr<CQCYAxis> m_yAxis;
};
