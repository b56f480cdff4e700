// The "Graph" property page of the control: caption, chart type and direction, update rate, grid,
// legend, colours, the graph-level axis and duration, display options and the operators' run-time
// permissions. Named properties travel through the control's IDispatch (only those whose control the
// user changed since the last transfer are written); colours, duration, chart type and the trend
// graph's run-time flags are set directly after a save. The page also owns the cluster selection,
// which the control runs on a page that never gets a window when no cluster is chosen yet in run mode.
#pragma once

#include "dialogs/duration_type_combo_box.h"
#include "engine/graph/colour_picker.h"
#include "platform/com/ole_object_factory.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/ole_property_page.h"

#include <set>

class CTRENDCtrl;
class CQCTRENDGraph;

inline constexpr UINT IDD_PROPPAGE_TREND = 200;

// The page's controls.
enum : int {
    IDC_TP_CAPTION = 1101,
    IDC_TP_CAPTION_COLOR,
    IDC_TP_DISPLAY_TYPE,
    IDC_TP_CHART_TYPE,
    IDC_TP_CHART_DIRECTION,
    IDC_TP_UPDATE_RATE,
    IDC_TP_UPDATE_RATE_TYPE,
    IDC_TP_GRID_ROWS,
    IDC_TP_GRID_COLUMNS,
    IDC_TP_LEGEND_POSITION,
    IDC_TP_LEADING_EDGE,
    IDC_TP_TEXT_COLOR,
    IDC_TP_BACK_COLOR,
    IDC_TP_BORDER_COLOR,
    IDC_TP_GRID_COLOR,
    IDC_TP_CURSOR_COLOR,
    IDC_TP_DST_COLOR,
    IDC_TP_AXIS_GROUP,
    IDC_TP_SINGLE_AXIS,
    IDC_TP_SHOW_X_AXIS,
    IDC_TP_AUTO_X_SCALE,
    IDC_TP_DURATION_LEN,
    IDC_TP_DURATION_TYPE,
    IDC_TP_SHOW_Y_AXIS,
    IDC_TP_AUTO_Y_SCALE,
    IDC_TP_PLOT_MIN,
    IDC_TP_PLOT_MAX,
    IDC_TP_AXIS_PROPS,
    IDC_TP_OPTIONS_GROUP,
    IDC_TP_SHOW_CAPTION,
    IDC_TP_SHOW_LEGEND,
    IDC_TP_SHOW_BORDER,
    IDC_TP_SHOW_CURSOR,
    IDC_TP_SHOW_FOOTNOTES,
    IDC_TP_SHOW_DST,
    IDC_TP_SLIDER_UTC,
    IDC_TP_DATA_REDUCTION,
    IDC_TP_SHOW_GRID,
    IDC_TP_GRID_HORIZONTAL,
    IDC_TP_GRID_VERTICAL,
    IDC_TP_TOOLTIP_CONFIG,
    IDC_TP_VODID_SERVER,
    IDC_TP_PERMISSIONS_GROUP,
    IDC_TP_ALLOW_CONFIG,
    IDC_TP_SAVE_RUNTIME,
    IDC_TP_SHOW_TOOLBAR,
    IDC_TP_ALLOW_COPY,
    IDC_TP_ALLOW_PRINT,
    IDC_TP_ALLOW_STATS,
    IDC_TP_ALLOW_ZOOM,
    IDC_TP_ALLOW_REFRESH,
    IDC_TP_ALLOW_PAUSE,
    IDC_TP_LABEL_FIRST = 1201, // the labels of the edits, lists and pickers follow in the table's order
};

class CTRENDPropPage : public COlePropertyPage {
    DECLARE_DYNCREATE(CTRENDPropPage)

public:
    // The page's class object: registers the class as a property page named by string 5.
    class CTRENDPropPageFactory : public COleObjectFactory {
    public:
        CTRENDPropPageFactory(REFCLSID clsid, const CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                              LPCTSTR lpszProgID)
            : COleObjectFactory(clsid, pRuntimeClass, bMultiInstance, lpszProgID) {}
        BOOL UpdateRegistry(BOOL bRegister) override;
    };
    static CTRENDPropPageFactory factory;
    static const GUID guid;
    HRESULT GetClassID(CLSID* pclsid);

    CTRENDPropPage();
    ~CTRENDPropPage() override;

    // The control and its trend graph, for the use without a window (the run-mode cluster prompt).
    void SetControl(CTRENDCtrl* ctrl);
    CTRENDCtrl* GetControl() const { return m_pCtrl; }

    // Lets the user choose the trend cluster (and, without a host that initialised the control, the
    // server file) and writes the choice into the server link. autoSelectSingle: a single cluster is
    // taken without asking.
    void SelectVodidCluster(BOOL autoSelectSingle);

    void OnSetPageSite() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnShowPage(BOOL bShow) override;
    void OnDestroy() override;

private:
    void FillLists();
    void ApplyRights();
    void EnableAxisControls();
    void ApplyDirectSettings();
    // The page holds changes; signal: the change also reaches the host once the values are applied.
    void Modified(bool signal = true);
    void OnChartTypeSelected();
    void OnDurationTypeSelected();
    void OnAxisProperties();
    void OnTooltipConfig();
    void OnSaveRuntimeConfig();
    bool IsLockedOut(int id) const { return m_rightsDisabled.count(id) != 0; }

    CTRENDCtrl* m_pCtrl = nullptr;
    CQCTRENDGraph* m_pGraph = nullptr;

    CString m_caption;
    int m_displayType = 0;
    int m_chartType = 0; // 0 "Time", 1 "Event"
    int m_chartDirection = 0;
    int m_updateRate = 0;
    int m_updateRateType = 0;
    int m_gridRows = 0;
    CString m_gridColumns;
    int m_legendPosition = 0;
    int m_leadingEdge = 0;
    int m_useSingleAxis = 0, m_showXAxis = 0, m_autoXScale = 0, m_showYAxis = 0, m_autoYScale = 0;
    int m_durationLen = 0;
    int m_durationType = 0;
    double m_plotMin = 0, m_plotMax = 0;
    int m_showCaption = 0, m_showLegend = 0, m_showBorder = 0, m_showCursor = 0, m_showFootnotes = 0,
        m_showDST = 0, m_showGrid = 0, m_gridHorizontal = 0, m_gridVertical = 0;
    int m_allowConfig = 0, m_showToolbar = 0;
    // The trend graph's nine run-time flags.
    int m_saveRuntimeConfig = 0, m_allowCopy = 0, m_allowPauseResume = 0, m_allowPrint = 0,
        m_allowRefresh = 0, m_allowStats = 0, m_allowZoom = 0, m_sliderUTC = 0, m_dataReduction = 0;
    COLORREF m_colorText = 0, m_colorCaption = 0, m_colorBorder = 0, m_colorBack = 0, m_colorGrid = 0,
             m_colorCursor = 0, m_colorDST = 0;

    // The duration unit last accepted by the Duration Type list (loaded, chosen or applied).
    int m_acceptedDurationType = 0;
    bool m_popupWasVisible = false;
    // A change was made that the host hears of once the values reached the control.
    bool m_signalPending = false;
    std::set<int> m_rightsDisabled;
    CQCColourPicker m_pickers[7];
    CComboBox m_chartTypeList;
    CDurationTypeComboBox m_durationTypeList;
};
