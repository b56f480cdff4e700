// The pen: one object that is the engine series, its automation face ITRENDPen and the client of one
// trend item of the data-source server (its data-source side is in series_data_source.cpp).
#pragma once

#include "control/automation_object.h"
#include "engine/core/brush_info.h"
#include "engine/core/date_time.h"
#include "engine/core/duration.h"
#include "engine/core/modifiable.h"
#include "engine/graph/series.h"
#include "platform/base/cstring.h"
#include "platform/com/variant.h"
#include "server/contract/dastrell_contract.h"

#include <cstdint>
#include <functional>
#include <memory>

class CQualSet;
class CTRENDCtrl;
class CQCTRENDGraph;
class CVodidSampleArrays;
class CQCTimeSeriesGraph;

// Plot types (PlotType).
inline constexpr int TRENDLINEPLOT = 0;
inline constexpr int TRENDBARPLOT = 1;
// Step styles (InterpolationStyle).
inline constexpr int TRENDLEADING_EDGE = 0;
inline constexpr int TRENDTRAILING_EDGE = 1;
// Chart directions.
inline constexpr LONG TRENDCHART_LEFT = 0;
inline constexpr LONG TRENDCHART_RIGHT = 1;
inline constexpr LONG TRENDCHART_UP = 2;
inline constexpr LONG TRENDCHART_DOWN = 3;

// Frees the eleven strings of a definition and zeroes the whole record.
void FreeDefinitionStrings(SQuodra& def);

// Reference counted through its automation face, count 0 after construction (the engine's first
// reference or the first interface handed out makes it 1). Made by the trend class factory's
// createSeries, which calls initialize.
class CSeries : public CAutomationWrapper<CQCSeries>, public CQCModifiable {
    DECLARE_DYNCREATE(CSeries)

public:
    CSeries();
    ~CSeries() override;
    // The last reference, engine's or script's, went: the pen is deleted.
    void OnFinalRelease() override;

    // ---- engine series operations the pen replaces
    void postDraw(CDC* /*dc*/) override {}
    // The bar plot when PlotType is 1, else the line plot.
    void draw(CDC* dc) override;
    short getExtraLeadingPoints() override { return 1; }
    // The engine's initialize, then the status "Idle" with result 0.
    void initialize() override;
    void afterInitialize() override {}

    // ---- status: a text and the HRESULT that goes with it
    const CString& GetStatus() const { return m_status; }
    HRESULT GetLastResult() const { return m_lastResult; }
    // Keeps the last result.
    void SetStatus(const CString& status) { m_status = status; }
    void SetStatusWithCode(const CString& status, HRESULT hr) {
        m_status = status;
        m_lastResult = hr;
    }
    // "OK" unless the last result is negative; then the system's message for it, else
    // "DB Query Failure, code=0x%X".
    CString GetErrorText() const;
    // The status, followed by " (" error text ")" while the last result is negative.
    CString GetStatusText() const;

    // ---- statistics (written by the subgroups' doCalculations)
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    double GetRange() const { return m_range; }
    double GetStdDev() const { return m_stdDev; }
    double GetMean() const { return m_mean; }
    void SetStatistics(double maximum, double minimum, double mean, double range, double stdDev) {
        m_maximum = maximum;
        m_minimum = minimum;
        m_mean = mean;
        m_range = range;
        m_stdDev = stdDev;
    }

    // ---- pen settings
    int GetPlotType() const { return m_plotType; }
    // Without side effects (loading).
    void StorePlotType(int plotType) { m_plotType = plotType; }
    CQCBrushInfo& GetBrushInfo() { return m_brushInfo; }
    CQCBrushInfo& GetNoCalcBrushInfo() { return m_noCalcBrushInfo; }
    bool GetUseClientCompression() const { return m_useClientCompression; }
    void SetUseClientCompression(bool value) { m_useClientCompression = value; }
    CQCDuration& GetDeltaT() { return m_deltaT; }
    bool GetUseQualSets() const { return m_useQualSets; }
    void SetUseQualSets(bool value) { m_useQualSets = value; }
    const CString& GetQualSetName() const { return m_qualSetName; }
    void SetQualSetName(const CString& name) { m_qualSetName = name; }
    LONG GetGoodQualValue() const { return m_goodQualValue; }
    void SetGoodQualValue(LONG value) { m_goodQualValue = value; }
    bool GetFailover() const { return m_failover; }
    void SetFailover(bool value) { m_failover = value; }
    bool GetDefinitionChanged() const { return m_definitionChanged; }
    void SetDefinitionChanged(bool value) { m_definitionChanged = value; }
    uint64_t GetLastLoaded() const { return m_lastLoaded; }
    void SetLastLoaded(uint64_t fileTime) { m_lastLoaded = fileTime; }
    CString GetDataSourceId() const { return m_dataSourceId; }
    // Stores the id and marks the pen modified when it differs (exact comparison).
    void SetDataSourceId(const CString& id);
    CString GetDataSourceName() const { return m_dataSourceName; }
    BSTR AllocDataSourceName() const;
    // Stores a new name and marks the pen modified when it differs; no look-up.
    void AssignDataSourceName(const CString& name);
    // The put of DataSourceName: a blank name detaches the pen and empties it; with the trend graph's
    // SaveRuntimeConfig off, a name in the same logging source changes table and tag in the
    // definition itself; any other name is looked up in the data-source editor. Afterwards the
    // control is told of the run-time change. Does nothing without a trend graph and its control.
    void SetDataSourceName(const CString& name);
    // The data-source choice of the Pens page, run on a page that is never shown: from the pen's
    // DataSourceName, answers the chosen name and puts its definition id into *id. The Pens page installs
    // it; without it, or without a trend graph whose control is a CTRENDCtrl, the browse answers
    // DataSourceName and the pen's id.
    using BrowseProcedure = std::function<CString(CTRENDCtrl& control, CSeries& pen, CString* id)>;
    static BrowseProcedure& BrowseDataSourceProcedure();
    CString BrowseDataSource(CString* id = nullptr);

    // ---- the data-source definition sent to the server; its strings are the pen's own
    SQuodra& GetDSDef() { return m_dsDef; }
    const SQuodra& GetDSDef() const { return m_dsDef; }
    // Frees the eleven strings and zeroes the whole record.
    void FreeDSDef();
    // The definition was read from a saved copy whose connection-string passwords are hidden ("***"):
    // it cannot connect as it is and must be loaded again from the configuration database.
    bool IsDSDefRedacted() const { return m_dsDefRedacted; }
    // Hands the record over, strings and all, and leaves it zeroed (not redacted).
    SQuodra TakeDSDef();
    // Frees the current record and takes def's strings as the pen's own; redacted as IsDSDefRedacted.
    void AdoptDSDef(const SQuodra& def, bool redacted);

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // The pen's quality set: null unless UseQualSets is on, the name is not empty and the pen's trend
    // graph has a control with a quality-set store.
    CQualSet* GetQualSet();
    // Passes the rate to the pen's trend item, when it holds one.
    void SetUpdateRate(int milliseconds);

    // ---- the pen's side of the data-source connection
    // Stops the item's updates; keep: the item and its advise stay (the next start needs no attach),
    // else the pen lets go of them (to a clean-up thread when the server failed).
    BOOL DetachFromDataSourceEx(bool keep);
    // Positions the trend item at the start of the displayed window and, with start, lets it deliver
    // every newer sample at the period; the last HRESULT. E_POINTER without a trend item.
    HRESULT StartRealtime(LONG period, bool start);
    // A database failure the item reported: the status, and with Failover a switch of servers.
    void OnDBFailure(HRESULT hr);
    IVodidItem* GetTrendItem() const { return m_pLogItem; }
    // Gives the pen an item made elsewhere (its advise is then made by the next attach).
    void SetTrendItem(IVodidItem* item) { m_pLogItem = item; }
    DWORD GetAdviseCookie() const { return m_adviseCookie; }
    // 1: the item fires the old events, 2: the new ones; 0 before the first advise.
    int GetEventVersion() const { return m_eventVersion; }
    IVodidDataReduction* GetDataReduction() const { return m_pDataReduction; }
    uint64_t GetXDeadband() const { return m_xDeadband; }
    // When this pen last accepted a delivery or a failure event (the control's tardy check keeps the
    // module-wide time); the default date-time before the first.
    const CQCDateTime& GetLastDataTime() const { return m_lastDataTime; }

    // Whether events carrying this connection identifier (null: none) come from the active server:
    // never while the link is disconnected or failing.
    bool IsActiveServer(const OLECHAR* guid);
    // Whether the pen holds its item; events reaching a pen without one are stale.
    bool HoldsItem() const;
    // A delivery in the packed form / as four arrays; append: real-time samples after the held ones,
    // else a history range replacing them.
    void FillFromPacked(SAFEARRAY* packed, bool append);
    void FillFromSampleArrays(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities, SAFEARRAY* sequences,
                              bool append);
    void FillFromArrays(CVodidSampleArrays* arrays, bool append);

    // ---- history and real-time requests
    // Whether the item reduces this pen's ranges; stores the X deadband (the time of two plot pixels
    // in FILETIME ticks; 0 without reduction and on event charts).
    bool calcXDeadband();
    // The item's minimum and maximum key as 32-bit integers.
    HRESULT GetEventRange(LONG& first, LONG& last);
    // A history range replacing the pen's points: times as VT_R8 FILETIME patterns / event keys.
    HRESULT FetchAndFillTimeRange(VARIANT start, VARIANT end);
    HRESULT FetchAndFillEventRange(LONG first, LONG last);
    // The data source's definition changed: the pen must be attached again.
    void SignalChange();

    // Runs of plain segments are drawn through at most four points per device column (on by default);
    // off, through every point (the reference the reduction is measured against).
    void SetRunReduction(bool reduce) { m_reduceRuns = reduce; }

    // The graph as a time-series graph (null when the pen has none or it is another kind).
    CQCTimeSeriesGraph* GetTimeSeriesGraph() const;

    // ---- ITRENDPen handlers (the dispatch map's types)
    LONG GetColor();
    void SetColor(LONG value);
    BSTR GetName();
    void SetName(LPCTSTR value);
    LPDISPATCH GetData();
    short GetPointType();
    void SetPointType(short value);
    LONG GetPlotTo();
    void SetPlotTo(LONG value);
    LONG GetPlotFrom();
    void SetPlotFrom(LONG value);
    BOOL GetUseAllPoints();
    void SetUseAllPoints(BOOL value);
    LONG GetPointColor();
    void SetPointColor(LONG value);
    BOOL GetVisible();
    void SetVisible(BOOL value);
    LONG GetSubgroupSize();
    void SetSubgroupSize(LONG value);
    BOOL GetRealTime();
    void SetRealTime(BOOL value);
    BOOL GetRTKeepAllPoints();
    void SetRTKeepAllPoints(BOOL value);
    LONG GetRTKeepPointCount();
    void SetRTKeepPointCount(LONG value);
    short GetPlotTypeProp();
    void SetPlotTypeProp(short value);
    BOOL GetInterpolate();
    void SetInterpolate(BOOL value);
    short GetInterpolationStyle();
    void SetInterpolationStyle(short value);
    short GetBrushStyle();
    void SetBrushStyle(short value);
    short GetNoCalcBrushStyle();
    void SetNoCalcBrushStyle(short value);
    LONG GetNoCalcBrushColor();
    void SetNoCalcBrushColor(LONG value);
    BOOL GetShowYAxis();
    void SetShowYAxis(BOOL value);
    BOOL GetShowXAxis();
    void SetShowXAxis(BOOL value);
    LPDISPATCH GetXAxis();
    LPDISPATCH GetYAxis();
    LPDISPATCH GetColorRanges();
    BOOL GetFillPts();
    void SetFillPts(BOOL value);
    short GetNoCalcPointType();
    void SetNoCalcPointType(short value);
    LONG GetNoCalcPointColor();
    void SetNoCalcPointColor(LONG value);
    LONG GetLineColor();
    void SetLineColor(LONG value);
    short GetLineWidth();
    void SetLineWidth(short value);
    short GetLineStyle();
    void SetLineStyle(short value);
    LONG GetNoCalcLineColor();
    void SetNoCalcLineColor(LONG value);
    short GetNoCalcLineWidth();
    void SetNoCalcLineWidth(short value);
    short GetNoCalcLineStyle();
    void SetNoCalcLineStyle(short value);
    BOOL GetUseColorRanges();
    void SetUseColorRanges(BOOL value);
    BOOL GetAutoYScale();
    void SetAutoYScale(BOOL value);
    double GetPlotMin();
    void SetPlotMin(double value);
    double GetPlotMax();
    void SetPlotMax(double value);
    LONG GetStartIDProp();
    void SetStartIDProp(LONG value);
    DATE GetStartDateProp();
    void SetStartDateProp(DATE value);
    BOOL GetUseExactScaling();
    void SetUseExactScaling(BOOL value);
    BOOL GetUseCurrentTimeForRealtime();
    void SetUseCurrentTimeForRealtime(BOOL value);
    LONG GetDurationLen();
    void SetDurationLen(LONG value);
    short GetDurationType();
    void SetDurationType(short value);
    BSTR GetDataSourceNameProp();
    void SetDataSourceNameProp(LPCTSTR value);
    LONG GetDeltaTLen();
    void SetDeltaTLen(LONG value);
    short GetDeltaTType();
    void SetDeltaTType(short value);
    short GetCompression();
    void SetCompression(short value);
    BSTR GetAdditionalFilter();
    void SetAdditionalFilter(LPCTSTR value);
    void DoCalculations();
    BOOL AttachToDataSource();
    BOOL DetachFromDataSource();

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()

    // The sinks of the trend item's events: the old interface (arguments in declaration order) and
    // the new one (the usual reversed order). Every Invoke answers S_OK.
    BEGIN_INTERFACE_PART(VodidItemEvents, _IVodidItemEvents)
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    // The delivery handler: the packed array of one delivery.
    virtual HRESULT OnNewData(SAFEARRAY* packed);
    END_INTERFACE_PART(VodidItemEvents)

    BEGIN_INTERFACE_PART(VodidItemEventsEx, _IVodidItemEventsEx)
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    // The delivery handler: the four arrays of one delivery.
    virtual HRESULT OnNewDataEx(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                                SAFEARRAY* sequences);
    END_INTERFACE_PART(VodidItemEventsEx)

    // Registers "VODID.VODIDSeries"; an object a client creates is initialised as createSeries does.
    class CSeriesFactory : public CAutomationObjectFactory {
    public:
        CSeriesFactory();

    protected:
        void OnCreated(CCmdTarget* object) override;
    };
    static CSeriesFactory factory;

private:
    void DrawLinePlot(CDC* dc);
    void DrawBarPlot(CDC* dc);
    // The status after a drawing of n subgroups (the last result is kept).
    void SetDrawStatus(bool anyVisible, int n);
    // Asks the data-source editor component for the id of a name (opening, and when it is missing
    // offering to create, the control's configuration database). False when the component could not
    // be asked; otherwise result is the look-up's and id its answer.
    bool LookUpDataSourceId(CTRENDCtrl& control, const CString& name, CString& id, HRESULT& result);

    // The last line plot's walk, replayed while nothing it read has changed.
    struct LineCache;
    struct LineCacheDeleter {
        void operator()(LineCache* cache) const;
    };
    std::unique_ptr<LineCache, LineCacheDeleter> m_lineCache;

    CString m_status;
    HRESULT m_lastResult = 0;
    double m_minimum = 0, m_maximum = 0, m_range = 0, m_stdDev = 0, m_mean = 0;
    int m_plotType = TRENDLINEPLOT;
    CQCBrushInfo m_brushInfo;
    CQCBrushInfo m_noCalcBrushInfo;
    CString m_dataSourceName;
    CString m_dataSourceId;
    bool m_useClientCompression = false;
    bool m_definitionChanged = true;
    CQCDuration m_deltaT{360, 1};
    SQuodra m_dsDef{};
    uint64_t m_lastLoaded = 0;
    bool m_dsDefRedacted = false;
    bool m_useQualSets = true;
    CString m_qualSetName{u"Default"};
    LONG m_goodQualValue = 0;
    bool m_failover = false;
    bool m_reduceRuns = true;
    CComPtr<IVodidItem> m_pLogItem;
    CComPtr<IVodidDataReduction> m_pDataReduction;
    DWORD m_adviseCookie = 0;
    int m_eventVersion = 0;
    uint64_t m_xDeadband = 0;
    CQCDateTime m_lastDataTime;

    // The pen's trend graph and the graph's control (null without them).
    CQCTRENDGraph* GetTrendGraph() const;
    // An accepted delivery or failure event: the pen's and the control's last-data time.
    void NoteDataArrived();
    // The event interface the pen's advise is made for.
    const IID& AdvisedEventIID() const;
};
