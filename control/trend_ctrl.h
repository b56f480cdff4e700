// The Vodid control: the ActiveX control a display host embeds. It holds one trend graph drawn through a
// graph manager, the rights manager, the chart's two fonts, the pens quick-settings popup and the host
// interfaces; it persists the chart, serves the _DTREND properties, methods and events, moves the chart on
// its update timer and follows the host between design and run mode.
#pragma once

#include "control/control_dialogs.h"
#include "control/vodid_sec_mgr.h"
#include "engine/graph/graph_manager.h"
#include "host/qmtbase/host_interfaces.h"
#include "platform/ui/cmd_ui.h"
#include "platform/ui/font_holder.h"
#include "platform/ui/ole_control.h"

#include <memory>
#include <vector>

class CCursorValues;
class CQCTRENDGraph;
class CQCTRENDGraphClassFactory;
class CQualSets;
class CQualSetsStore;
class CTRENDServer;
class CClusterManagerClient;

// Timers on the control's window.
inline constexpr UINT_PTR kTRENDUpdateTimer = 2000;       // update tick
inline constexpr UINT_PTR kTRENDRightsTimer = 2001;       // toolbar and pens-popup refresh by the rights
inline constexpr UINT_PTR kTRENDServerChangeTimer = 2002; // an active-server change held for later

class CTRENDCtrl : public COleControl {
    DECLARE_DYNCREATE(CTRENDCtrl)

public:
    CTRENDCtrl();
    ~CTRENDCtrl() override;

    // ---- what the trend graph, the pens, the windows handler, the pages and the dialogs call ----------

    // The host's answer for a right ("TC_PANZOOM", "TC_RUNCONF", ...); granted without a rights object.
    // argument: passed to the host (callers pass 0); report: accepted, the control shows no message.
    BOOL HasRight(const CString& right, LONG argument = 0, BOOL report = FALSE);
    // After a run-time change: in run mode, with "TC_DESIGNCONF" granted and the graph's
    // SaveRuntimeConfig on, fires AskZQ("OCXCHANGED", 0) so that the host saves the control.
    void SignalRuntimeChanges();
    // The quality-set store, or null (none built, or being built).
    CQualSets* GetQualSets();
    // Builds the quality-set store once (needs the cluster manager).
    void LoadQualitySets();
    // Whether the host handed its object over through IZQControl.
    BOOL IsHostInitialized() const { return m_bHostInitialized; }
    CString GetServerFileName() const { return m_strServerFileName; }
    // Does not mark the control modified.
    void SetServerFileName(const CString& fileName) { m_strServerFileName = fileName; }
    // The configuration database "TSConfig.mdb" in the configuration folder; with time and newer, whether
    // the file was written after *lastWriteTime (which then takes the file's time).
    void FindConfigDatabase(BSTR* path, BOOL* exists, FILETIME* lastWriteTime = nullptr,
                            BOOL* newer = nullptr);
    // Makes sure the cluster manager exists for the server link's cluster (and builds the quality-set
    // store); whether a manager is held afterwards. result: the HRESULT of the build (S_OK when one was
    // held already).
    BOOL constructClusterMgr(HRESULT* result = nullptr);
    // Unadvises the event sink and lets the cluster manager go.
    void ReleaseClusterManager();
    // The cluster manager the control holds, or null when it holds none.
    CClusterManagerClient* GetClusterManager() const;
    // Machine name and class id of the cluster's active server (empty when not found or without a
    // cluster manager) and its third string (kept when not found).
    void GetServerInfo(const CString& cluster, CString& machine, CString& classId, CString& third);
    // The clusters the cluster manager knows; empty without one.
    void GetClusterNames(std::vector<CString>& names);
    // The active server changed (the cluster manager's event); failed: the old one is gone. In run mode
    // the link reconnects and restarts updates that were on; at design time the link is left alone.
    void OnActiveServerChange(bool failed);

    // A pen accepted a data delivery (the tardy check of every control in the process counts it).
    static void NoteDataArrived();
    // Whether any pen holds a trend item.
    BOOL IsAnyPenConnected() const;
    // Milliseconds without data after which the update tick warns: 15000 below a 10 s period, else twice it.
    LONG GetTardyLimit();

    // Fires CursorDataChanged with the values' IDispatch, then releases one reference of them.
    void NotifyCursorDataChanged(CCursorValues* values);
    // The two events of _DTRENDEvents.
    void FireCursorDataChanged(LPDISPATCH values);
    void FireAskZQ(LPCTSTR ask, LONG dispid);

    // Status footnotes: "Connected", "Online/Offline", "TimeZone", "Data Reduction".
    void SetOnlineStatus(BOOL on);
    void SetConnectedStatus(BOOL connected);
    void UpdateStatusFootnotes(BOOL recreate);
    // The data-reduction footnote's text for the current ratio of the pens.
    CString GetDataReductionText() const;
    static CString DataReductionText(float ratio);
    // Source points over held points of every pen (1 without points).
    float GetDataReductionRatio() const;

    // Pens quick-settings popup.
    void ShowPensPopup();
    void TogglePensPopup();
    void ClosePensPopup();
    BOOL IsPensPopupVisible() const;
    IPensPopup* GetPensPopup() const { return m_pPensPopup.get(); }
    // Run-time "Add Pen"; E_NOTIMPL while the Pens page is not part of the module, E_ACCESSDENIED when
    // the rights or AllowRuntimeConfig refuse.
    HRESULT ShowRuntimePenDialog();
    // The control's property frame with its pages.
    void ShowPropertyFrame();
    // Enables the chart's menu and toolbar commands by the rights and the graph's permissions.
    void OnUpdatePopup(CCmdUI* cmdUI);

    CQCTRENDGraph* GetGraph() const { return m_pGraph; }
    CQCGraphManager& GetGraphManager() { return m_graphManager; }
    CTRENDServer* GetServer() const;
    CVodidSecMgr& GetSecurityManager() { return m_secMgr; }
    BOOL IsPropertiesLoaded() const { return m_bPropertiesLoaded; }
    // The ambient user mode (TRUE: run mode).
    BOOL IsRunMode();

    // ---- properties (DISPIDs in the dispatch map's order) -------------------------------------------
    LPDISPATCH GetFootnotes();
    LPDISPATCH GetSeriesSet();
    BSTR GetUnits();
    void SetUnits(LPCTSTR value);
    BOOL GetShowCaption();
    void SetShowCaption(BOOL value);
    BOOL GetShowUnits();
    void SetShowUnits(BOOL value);
    BOOL GetDrawBorder();
    void SetDrawBorder(BOOL value);
    BOOL GetShowStatBox();
    void SetShowStatBox(BOOL value);
    BOOL GetShowFootnotes();
    void SetShowFootnotes(BOOL value);
    BOOL GetShowGraphName();
    void SetShowGraphName(BOOL value);
    LPDISPATCH GetCaptionFont();
    void SetCaptionFont(LPDISPATCH font);
    LPDISPATCH GetTextFont();
    void SetTextFont(LPDISPATCH font);
    LPDISPATCH GetAnnotations();
    LONG GetColorBack();
    void SetColorBack(LONG color);
    LONG GetColorText();
    void SetColorText(LONG color);
    LONG GetColorCaption();
    void SetColorCaption(LONG color);
    BOOL GetShowGrid();
    void SetShowGrid(BOOL value);
    LONG GetColorBorder();
    void SetColorBorder(LONG color);
    LPDISPATCH GetStatBox();
    BSTR GetStatBoxHeading();
    void SetStatBoxHeading(LPCTSTR value);
    BOOL GetRedraw();
    void SetRedraw(BOOL value);
    LPDISPATCH GetXAxis();
    LPDISPATCH GetYAxis();
    short GetLegendPosition();
    void SetLegendPosition(short value);
    double GetPlotMin();
    void SetPlotMin(double value);
    double GetPlotMax();
    void SetPlotMax(double value);
    BOOL GetAutoXScale();
    void SetAutoXScale(BOOL value);
    LONG GetMaxPointCount();
    void SetMaxPointCount(LONG value);
    short GetChartDirection();
    void SetChartDirection(short value);
    BOOL GetShowXAxis();
    void SetShowXAxis(BOOL value);
    BOOL GetShowYAxis();
    void SetShowYAxis(BOOL value);
    short GetDisplayType();
    void SetDisplayType(short value);
    short GetGridRowCount();
    void SetGridRowCount(short value);
    short GetGridColumnCount();
    void SetGridColumnCount(short value);
    LONG GetColorGrid();
    void SetColorGrid(LONG color);
    BOOL GetGridShowVerticalLines();
    void SetGridShowVerticalLines(BOOL value);
    BOOL GetGridShowHorizontalLines();
    void SetGridShowHorizontalLines(BOOL value);
    BOOL GetUseSingleAxis();
    void SetUseSingleAxis(BOOL value);
    BOOL GetShowLegend();
    void SetShowLegend(BOOL value);
    BOOL GetAutoYScale();
    void SetAutoYScale(BOOL value);
    BOOL GetShowCursor();
    void SetShowCursor(BOOL value);
    LONG GetColorCursor();
    void SetColorCursor(LONG color);
    LONG GetDefaultDurationLen();
    void SetDefaultDurationLen(LONG value);
    short GetDefaultDurationType();
    void SetDefaultDurationType(short value);
    BSTR GetClusterName();
    void SetClusterName(LPCTSTR value);
    BSTR GetServerCLSID();
    void SetServerCLSID(LPCTSTR value);
    BSTR GetServerMachineName();
    void SetServerMachineName(LPCTSTR value);
    LONG GetUpdateRate();
    void SetUpdateRate(LONG value);
    short GetLeadingEdgeRule();
    void SetLeadingEdgeRule(short value);
    BOOL GetUseAsNormalCtl();
    void SetUseAsNormalCtl(BOOL value);
    BOOL GetAllowRuntimeConfig();
    void SetAllowRuntimeConfig(BOOL value);
    BOOL GetTimeBased();
    void SetTimeBased(BOOL value);
    short GetUpdateRateType();
    void SetUpdateRateType(short value);
    BSTR GetCurrentGTSFile();
    void SetCurrentGTSFile(LPCTSTR value);
    LONG GetDurationLen();
    void SetDurationLen(LONG value);
    short GetDurationType();
    void SetDurationType(short value);
    LONG GetDSTMarkerColor();
    void SetDSTMarkerColor(LONG color);
    BOOL GetShowDSTChanges();
    void SetShowDSTChanges(BOOL value);
    BOOL GetShowToolbar();
    void SetShowToolbar(BOOL value);
    BOOL GetDataReduction();
    void SetDataReduction(BOOL value);
    double GetCursorPercentage();
    void SetCursorPercentage(double value);
    BSTR GetCaption();
    void SetCaption(LPCTSTR value);

    // ---- methods -------------------------------------------------------------------------------------
    void Save(LPCTSTR fileName, BOOL displayCommonDialog);
    void PrintGraph(BOOL displayPrintDialog);
    void Load(LPCTSTR fileName, BOOL displayCommonDialog);
    void ShowProperties();
    void TurnOffRealtime();
    void TurnOnRealtime();
    BOOL DisconnectFromServer();
    BOOL ConnectToServer();
    void RefreshData();
    void Refresh();
    void AboutBox();

    // The fonts go to the chart: the text font to the graph, statistics box, footnotes, annotations and
    // pens; the caption font to the caption and the statistics-box heading. Then a repaint.
    void ApplyFonts();

    // ---- framework overrides -------------------------------------------------------------------------
    void OnDraw(CDC* pdc, const CRect& rcBounds, const CRect& rcInvalid) override;
    void OnDrawMetafile(CDC* pdc, const CRect& rcBounds) override;
    void DoPropExchange(CPropExchange* pPX) override;
    void Serialize(CArchive& ar) override;
    void OnResetState() override;
    void OnFontChanged() override;
    void OnAmbientPropertyChange(DISPID dispid) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    BOOL OnProperties(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect) override;
    HRESULT OnDoVerb(LONG iVerb, LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect) override;
    BOOL OnEditVerb(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    BOOL OnPropertiesVerb(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);
    BOOL OnQuickSettingsVerb(LPMSG lpMsg, HWND hWndParent, LPCRECT lpRect);

    // The chart's font defaults (Courier New, 8 and 10 pt).
    static const FONTDESC& TextFontDesc();
    static const FONTDESC& CaptionFontDesc();
    // The time the switch to design mode waits before it lets the server go.
    static constexpr int kDesignSwitchWaitMs = 500;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

public:
    // The host interfaces: the host hands over its object, and names the language.
    HRESULT OnHostObject(LONG reserved, IUnknown* hostObject);
    HRESULT OnLanguageChange(LCID language, LONG mlLocale, LONG mlRole, BSTR hostText);

    BEGIN_INTERFACE_PART(ZQControl, IZQControl)
    STDMETHOD(SetHostObject)(LONG reserved, IUnknown* host) override;
    END_INTERFACE_PART(ZQControl)

    BEGIN_INTERFACE_PART(ZQLanguage, IZQControlLanguageChange)
    STDMETHOD(ChangeLanguage)(LCID language, LONG mlLocale, LONG mlRole, BSTR hostText) override;
    END_INTERFACE_PART(ZQLanguage)

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
    DECLARE_EVENT_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLECREATE_EX(CTRENDCtrl)
    DECLARE_OLETYPELIB(CTRENDCtrl)
    DECLARE_PROPPAGEIDS(CTRENDCtrl)
    DECLARE_OLECTLTYPE(CTRENDCtrl)

private:
    // The exchange of both persistence forms (text: property bag and reset; else binary).
    HRESULT ExchangeProperties(CPropExchange* pPX, bool textMode);
    void FillDesignTimeData();
    void PostInitialize();
    void RefreshRights();
    void RefreshDataReductionFootnote();
    void OnUpdateTick();
    void ClearAllPenData();
    void FreeChartBlob();
    // Modified, repainted and reported to the host, as most property puts do.
    void Changed(bool repaint = true, bool signal = true);

    CQCTRENDGraph* m_pGraph = nullptr;
    CQCGraphManager m_graphManager;
    CQCTRENDGraphClassFactory* m_pFactory = nullptr; // one reference held
    HGLOBAL m_hChartBlob = nullptr;                  // the last exchanged "GRAPH_CONTENTS" (count + bytes)
    BOOL m_bHostInitialized = FALSE;
    std::unique_ptr<CQualSetsStore> m_qualSets;
    CVodidSecMgr m_secMgr;
    BOOL m_bHostObjectReceived = FALSE;
    BOOL m_bPropertiesLoaded = FALSE;
    BOOL m_bPostInitDone = FALSE;
    BOOL m_bUseAsNormalCtl = FALSE;
    BOOL m_bAllowRuntimeConfig = TRUE;
    CFontHolder m_fontText;
    CFontHolder m_fontCaption;
    std::unique_ptr<IPensPopup> m_pPensPopup;
    CString m_strServerFileName;
    std::unique_ptr<CClusterManagerClient> m_clusterMgr;
    // An active-server change that came in while the server link was inside a call of its own (an
    // outgoing call serves incoming ones): handled once the link is done.
    bool m_serverChangePending = false;
    bool m_serverChangeFailed = false;
};
