// The one graph of every Vodid control: the time-series graph with the trend settings (update-rate
// type, value scale, leading-edge rule, run-time permissions, data reduction), the embedded server
// link, the tooltip configuration and the trend windows handler. It advances the pens' windows on the
// update tick, zooms by a factor and restores, builds the cursor values the control passes to the
// host and fills the pen statistics table.
#pragma once

#include "engine/graph/time_series_graph.h"
#include "platform/base/cstring.h"
#include "trend/trend_server.h"

#include <memory>

class CCursorValues;
class CQCTRENDTooltipConfig;
class CTRENDCtrl;

// Update-rate types.
constexpr int TRENDNORMAL_VALUE = 0;
constexpr int TRENDUSE_PERCENTAGE_OF_DURATION = 1;
// Value scales of all pens.
constexpr int TRENDNORMAL = 0;
constexpr int TRENDLOG10 = 1;
constexpr int TRENDLN = 2;
// Leading-edge rules.
constexpr int TRENDLEAVE_GAP = 0;
constexpr int TRENDEXTRAPOLATE_SLOPE = 1;
constexpr int TRENDHORIZONTAL_LINE = 2;

// Every pen of the graph is a CSeries: the trend class factory makes no other series.
class CQCTRENDGraph : public CQCTimeSeriesGraph {
public:
    // The defaults, the tooltip configuration, the server link, and a trend windows handler for the
    // control (which may be null: a graph without a control has an engine handler's behaviour).
    explicit CQCTRENDGraph(CTRENDCtrl* control = nullptr);
    ~CQCTRENDGraph() override;

    void preDraw(CDC* /*dc*/) override {}
    // The time-series drawing; afterwards the graph notes which subgroups of each pen it placed, so
    // that the cursor values never use a point left from an older drawing.
    void draw(CDC* dc) override;
    // The time-series init, then the server link gets this graph and the single-axis copy is taken.
    void init() override;
    // The control's property frame.
    void showProperties() override;
    // The modal statistics sheet with the pen statistics page.
    void showStatistics() override;
    // Builds and sends the cursor values (sendCursorValues).
    void cursorMoved() override;
    void fillStatistics(CString& descriptionHeading, CString& valueHeading, CQCPropertyNode* target) override;
    // After every drawing: the cursor values.
    void afterDraw() override;
    // Leaves the zoom; real-time pens keep the zoomed window's leading edge.
    virtual void restoreZoom();

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // With the cursor shown: one cursor value per visible pen (the pen's value where the cursor
    // meets what the last drawing placed of it, else 0 and missing), with one reference for the
    // caller; null while the cursor is hidden.
    CCursorValues* buildCursorValues();
    // The cursor values handed to the control's CursorDataChanged; false when the cursor is hidden or
    // nothing was sent.
    bool sendCursorValues();
    // The control's update tick: every pen's leading edge moves to now minus its DeltaT and real-time
    // pens trim their windows.
    void onUpdateTick();
    // Zooms the graph's and every pen's window by the factor (0.5 in, 2.0 out).
    void zoomBy(double factor);

    CTRENDCtrl* getControl() const { return m_control; }
    void setControl(CTRENDCtrl* control) { m_control = control; }

    int getUpdateRateType() const { return m_updateRateType; }
    void setUpdateRateType(int type) { m_updateRateType = type; }
    int getDisplayType() const { return m_displayType; }
    // A logarithmic type converts the fixed limits of every pen's value axis once per change.
    void setDisplayType(int type);
    int getLeadingEdgeRule() const { return m_leadingEdgeRule; }
    void setLeadingEdgeRule(int rule) { m_leadingEdgeRule = rule; }
    const CString& getCurrentGTSFile() const { return m_currentGTSFile; }
    void setCurrentGTSFile(const CString& file) { m_currentGTSFile = file; }
    bool getSingleAxisCache() const { return m_singleAxisCache; }
    void setSingleAxisCache(bool value) { m_singleAxisCache = value; }
    bool getSaveRuntimeConfig() const { return m_saveRuntimeConfig; }
    void setSaveRuntimeConfig(bool value) { m_saveRuntimeConfig = value; }
    bool getAllowCopy() const { return m_allowCopy; }
    void setAllowCopy(bool value) { m_allowCopy = value; }
    bool getAllowPauseResume() const { return m_allowPauseResume; }
    void setAllowPauseResume(bool value) { m_allowPauseResume = value; }
    bool getAllowPrint() const { return m_allowPrint; }
    void setAllowPrint(bool value) { m_allowPrint = value; }
    bool getAllowRefresh() const { return m_allowRefresh; }
    void setAllowRefresh(bool value) { m_allowRefresh = value; }
    bool getAllowStats() const { return m_allowStats; }
    void setAllowStats(bool value) { m_allowStats = value; }
    bool getAllowZoom() const { return m_allowZoom; }
    void setAllowZoom(bool value) { m_allowZoom = value; }
    bool getDataReduction() const { return m_dataReduction; }
    // A change recomputes the pens' deadbands and asks the control's window to re-query (32007).
    void setDataReduction(bool value);

    CQCTRENDTooltipConfig& getTooltipConfig() { return *m_tooltipConfig; }
    CTRENDServer& getVodidServer() { return m_server; }

private:
    struct PlacedRuns;

    int m_updateRateType = TRENDUSE_PERCENTAGE_OF_DURATION;
    int m_displayType = TRENDNORMAL;
    CTRENDCtrl* m_control = nullptr;
    std::unique_ptr<CQCTRENDTooltipConfig> m_tooltipConfig;
    CTRENDServer m_server;
    int m_leadingEdgeRule = TRENDHORIZONTAL_LINE;
    CString m_currentGTSFile;
    bool m_singleAxisCache = true;
    bool m_saveRuntimeConfig = true;
    bool m_allowCopy = true;
    bool m_allowPauseResume = true;
    bool m_allowPrint = true;
    bool m_allowRefresh = true;
    bool m_allowStats = true;
    bool m_allowZoom = true;
    bool m_dataReduction = true;
    std::unique_ptr<PlacedRuns> m_placed;
};
