// The "Pens" property page of the control: the chart's pens in a list, the settings of the selected pen
// (or of several selected pens at once) and the operations that change the set of pens (Add Pen, Copy,
// Delete, Import, Export). The page edits the live pens of the trend graph; a change mask records which
// values the user touched, and applying writes exactly those to every selected pen.
//
// The page also runs without a window being shown: the control's run-time "Add Pen" builds it for the
// control and runs AddPenAndChooseSource; a pen's data-source browse selects the pen and runs
// OnBrowseDataSource.
#pragma once

#include "dialogs/bar_style_combo_box.h"
#include "dialogs/duration_type_combo_box.h"
#include "dialogs/line_style_combo_box.h"
#include "engine/graph/colour_picker.h"
#include "platform/com/ole_object_factory.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/list_box.h"
#include "platform/ui/ole_property_page.h"

#include <set>
#include <vector>

class CTRENDCtrl;
class CQCTRENDGraph;
class CSeriesSet;
class CSeries;
class CQualSets;
class CQCSeries;

inline constexpr UINT IDD_PROPPAGE_SERIES = 105;

// The page's controls.
enum : int {
    IDC_SP_PEN_LIST = 1301,
    IDC_SP_PEN_GROUP,
    IDC_SP_NAME,
    IDC_SP_LINE_COLOR,
    IDC_SP_PLOT_TYPE,
    IDC_SP_LINE_STYLE,
    IDC_SP_BAR_STYLE,
    IDC_SP_POINT_TYPE,
    IDC_SP_POINT_COLOR,
    IDC_SP_DELTA_T,
    IDC_SP_DELTA_T_TYPE,
    IDC_SP_INTERPOLATION_STYLE,
    IDC_SP_GOOD_QUALITY,
    IDC_SP_BAD_LINE_STYLE,
    IDC_SP_BAD_BAR_STYLE,
    IDC_SP_BAD_COLOR,
    IDC_SP_AXIS_GROUP,
    IDC_SP_SHOW_X_AXIS,
    IDC_SP_DURATION_LEN,
    IDC_SP_DURATION_TYPE,
    IDC_SP_SHOW_Y_AXIS,
    IDC_SP_AUTO_Y_SCALE,
    IDC_SP_PLOT_MIN,
    IDC_SP_PLOT_MAX,
    IDC_SP_AXIS_PROPS,
    IDC_SP_OPTIONS_GROUP,
    IDC_SP_SHOW_PEN,
    IDC_SP_INTERPOLATE,
    IDC_SP_USE_QUAL_SETS,
    IDC_SP_QUAL_SET_LIST,
    IDC_SP_QUAL_SET_DLG,
    IDC_SP_USE_COLOR_RANGES,
    IDC_SP_COLOR_RANGES,
    IDC_SP_DATA_SOURCE,
    IDC_SP_BROWSE_SOURCE,
    IDC_SP_FAILOVER,
    IDC_SP_IMPORT,
    IDC_SP_EXPORT,
    IDC_SP_ADD_PEN,
    IDC_SP_COPY,
    IDC_SP_DELETE,
    IDC_SP_APPLY,
    IDC_SP_CANCEL,
    IDC_SP_LABEL_FIRST = 1401, // the labels of the edits, lists and pickers follow in the table's order
};

class CTRENDSeriesPropPage : public COlePropertyPage {
    DECLARE_DYNCREATE(CTRENDSeriesPropPage)

public:
    // The page's class object: registers the class as a property page named by string 203.
    class CTRENDSeriesPropPageFactory : public COleObjectFactory {
    public:
        CTRENDSeriesPropPageFactory(REFCLSID clsid, const CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                    LPCTSTR lpszProgID)
            : COleObjectFactory(clsid, pRuntimeClass, bMultiInstance, lpszProgID) {}
        BOOL UpdateRegistry(BOOL bRegister) override;
    };
    static CTRENDSeriesPropPageFactory factory;
    static const GUID guid;
    HRESULT GetClassID(CLSID* pclsid);

    // The change bits, one per editable value.
    enum ChangeBit : int {
        kBitLineColor = 0,
        kBitPlotType = 1,
        kBitPointColor = 2,
        kBitPointType = 3,
        kBitLineStyle = 4,
        kBitBarStyle = 5,
        kBitPlotMax = 6,
        kBitPlotMin = 7,
        kBitInterpolationStyle = 8,
        kBitDeltaT = 9,
        kBitDeltaTType = 10,
        kBitDurationLen = 11,
        kBitDurationType = 12,
        kBitBadColor = 13,
        kBitBadLineStyle = 14,
        kBitBadBarStyle = 15,
        kBitDataSource = 16,
        kBitShowXAxis = 17,
        kBitShowYAxis = 18,
        kBitVisible = 20,
        kBitUseColorRanges = 21,
        kBitAutoYScale = 22,
        kBitInterpolate = 23,
        kBitName = 25,
        kBitUseQualSets = 28,
        kBitQualSetName = 29,
        kBitGoodQuality = 30,
        kBitFailover = 31,
    };
    static constexpr DWORD bit(int b) { return DWORD(1) << b; }

    // The page modes.
    enum PageMode : int { kModeIdle = 0, kModeAdded = 1, kModePending = 2, kModeApplying = 8 };

    // For the property frame: the control is found when the page opens.
    CTRENDSeriesPropPage();
    // For the run-time uses on a page without a shown window.
    explicit CTRENDSeriesPropPage(CTRENDCtrl* ctrl);
    ~CTRENDSeriesPropPage() override;

    CTRENDCtrl* GetControl() const { return m_pCtrl; }
    CQCTRENDGraph* GetGraph() const { return m_pGraph; }
    CSeriesSet* GetSeriesSet() const { return m_pSeriesSet; }

    // Creates the page's window hidden, without frame or site, as a child of parent (or without parent),
    // so that the run-time steps can use its controls. TRUE when the window exists and the page opened.
    BOOL CreateHidden(CWnd* parent = nullptr);

    // ---- selection -------------------------------------------------------------------------------------
    // Applies pending changes, adds the item at the position to the selection (the first item past the
    // end, nothing in an empty list), then loads the page from the selection.
    void SelectIndex(int index);
    // Applies pending changes, adds the item of that name (case-insensitive; the first item without one)
    // to the selection, then loads the page from the selection.
    void SelectPen(LPCTSTR name);

    // ---- changes -------------------------------------------------------------------------------------
    // Records changed values (none: the page changed as a whole, e.g. after Add Pen).
    void MarkChanged(DWORD bits);
    // Writes the changed values to the selected pens; with exchange, reads the controls first.
    void ApplyChanges(BOOL exchange);
    DWORD GetChangeMask() const { return m_changeMask; }
    int GetPageMode() const { return m_pageMode; }

    // ---- the data source held by the page until it is applied (change bit 16) ----------------------------
    const CString& GetDataSourceId() const { return m_dataSourceId; }
    void SetDataSourceId(const CString& id) { m_dataSourceId = id; }
    const CString& GetLastChosenDataSourceId() const { return m_lastChosenDataSourceId; }
    void SetLastChosenDataSourceId(const CString& id) { m_lastChosenDataSourceId = id; }
    const CString& GetDataSourceName() const { return m_dataSourceName; }
    // Sets the name and shows it in the "Pen Data Source" field.
    void SetDataSourceName(const CString& name);

    // The data-source choice behind the "..." next to "Pen Data Source" (built beside the selector dialog).
    void OnBrowseDataSource();

    // ---- pen list operations ---------------------------------------------------------------------------
    void OnAddPen();
    void OnCopyPens();
    void OnDeletePen();
    void OnImport();
    void OnExport();
    // The run-time "Add Pen": a new pen, then the data-source choice; TRUE when the pen was kept.
    BOOL AddPenAndChooseSource();
    // base followed by the first number from count + 1 that no pen's display name uses; empty without pens.
    CString MakeUniqueName(LPCTSTR base) const;
    // The first palette colour that is neither the back colour nor any pen's colour.
    COLORREF NextPenColour() const;

    // ---- the framework --------------------------------------------------------------------------------
    void OnSetPageSite() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnShowPage(BOOL bShow) override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // Opening and the selection step.
    void FillPenList();
    void FillQualSetList();
    void RefreshSelection();
    void OnSelectionChanged();
    void LoadFromSelection();
    void ClearValues();
    void EnableValueControls(bool anySelected, bool several);
    // What the pen list shows for a pen: its display name, or its id when that is empty.
    static CString PenListText(CQCSeries* pen);
    // The collection's pen of the list item at the position; null past the end or for an unknown text.
    CSeries* PenAt(int position) const;
    void LoadPen(CSeries* pen);
    void SavePen(CSeries* pen);
    void RefreshQualityControls();
    void SetPageMode(int mode);
    void ApplyRights();
    bool IsLocked() const;
    void UpdateAxisControls();
    // The duration-unit lists: a unit that does not fit the chart type is refused.
    void OnDurationUnitSelected(int id);
    void OnAutoYScale();
    void OnUseColorRanges();
    void OnUseQualSets();
    void OnQualSetSelected();
    void OnQualSetDialog();
    void OnAxisProperties();
    void OnColorRanges();

    // Pen list operations.
    void GoOffline();
    void GoOnline();
    // Deletes the selected pens, asking first unless the quiet flag is set.
    void DeleteSelectedPens();
    // The pen-group import or export dialog on the page's pens (built beside that dialog).
    void RunImportExportDialog(BOOL importMode);

    CTRENDCtrl* m_pCtrl = nullptr;
    CQCTRENDGraph* m_pGraph = nullptr;
    CSeriesSet* m_pSeriesSet = nullptr;
    CQualSets* m_pQualSets = nullptr;

    // The selected list positions in ascending order, read from the list when needed.
    std::vector<int> m_selection;
    DWORD m_changeMask = 0;
    int m_pageMode = kModeIdle;
    bool m_quietDelete = false;
    bool m_popupWasVisible = false;
    bool m_stoppedUpdates = false;
    bool m_timerRunning = false;
    // The page fills its controls itself: their notifications are not the user's.
    bool m_loading = false;

    CString m_dataSourceId;
    CString m_lastChosenDataSourceId;

    // The exchanged values.
    CString m_name;
    COLORREF m_lineColor = 0, m_pointColor = 0, m_badColor = 0;
    int m_showPen = 0, m_showXAxis = 0, m_showYAxis = 0, m_interpolate = 0, m_autoYScale = 0,
        m_useColorRanges = 0, m_useQualSets = 0, m_failover = 0;
    int m_plotType = -1, m_pointType = -1, m_interpolationStyle = -1, m_durationType = -1, m_deltaTType = -1;
    short m_lineStyle = 0, m_barStyle = 0, m_badLineStyle = 0, m_badBarStyle = 0;
    DWORD m_deltaT = 0;
    LONG m_durationLen = 0;
    double m_plotMin = 0, m_plotMax = 0;
    DWORD m_goodQualValue = 0;
    CString m_dataSourceName;
    CString m_qualSetName;
    // The units the two duration lists last accepted.
    int m_acceptedDurationType = -1, m_acceptedDeltaTType = -1;

    CListBox m_penList;
    CQCColourPicker m_lineColorPicker, m_pointColorPicker, m_badColorPicker;
    CComboBox m_qualSetList;
    CLineStyleComboBox m_lineStyleList, m_badLineStyleList;
    CBarStyleComboBox m_barStyleList, m_badBarStyleList;
    CDurationTypeComboBox m_durationTypeList, m_deltaTTypeList;
};
