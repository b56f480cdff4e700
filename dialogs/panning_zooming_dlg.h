// CPanningZoomingDlg ("Panning/Zooming"): sets the time window (on an event chart the sample-number
// window) that pens show and makes them fetch its history. Shown, the operator edits a duration, a
// start date and time or start sample number and a move step, and applies them to the pens chosen in
// the list; hidden, one all-pens step serves the toolbar's pan and refresh commands and RefreshData.
#pragma once

#include "dialogs/duration_type_combo_box.h"
#include "engine/core/date_time.h"
#include "platform/base/ole_date_time.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

#include <vector>

class CQCTimeSeriesGraph;
class CQCSeriesSet;
class CSeries;
class CTRENDCtrl;

// The dialog template and its controls.
inline constexpr UINT kPanningZoomingDlgTemplate = 235;
inline constexpr int IDC_PZ_PENS = 1100, IDC_PZ_DURATION_LENGTH_LABEL = 1101, IDC_PZ_DURATION_LENGTH = 1102,
                     IDC_PZ_DURATION_TYPE_LABEL = 1103, IDC_PZ_DURATION_TYPE = 1104,
                     IDC_PZ_MOVE_LENGTH_LABEL = 1105, IDC_PZ_MOVE_LENGTH = 1106, IDC_PZ_CALCULATE = 1107,
                     IDC_PZ_MOVE_TYPE_LABEL = 1108, IDC_PZ_MOVE_TYPE = 1109, IDC_PZ_START_TIME_LABEL = 1110,
                     IDC_PZ_START_TIME = 1111, IDC_PZ_START_DATE_LABEL = 1112, IDC_PZ_START_DATE = 1113,
                     IDC_PZ_START_ID_LABEL = 1114, IDC_PZ_START_ID = 1115, IDC_PZ_APPLY = 1116;

class CPanningZoomingDlg : public CDialog {
public:
    // What ApplyPanZoom does.
    enum Action {
        ApplyValues = 0,  // the dialog's values
        LoadFirstPen = 1, // the first pen's values into the dialog
        Requery = 2,      // every pen fetches its own window again
        RequeryStep = 3,  // the same, for the toolbar's first pan step
        MoveToNewest = 4, // to the newest data
        StepForward = 5,  // one duration forward
        StepBack = 6,     // one duration back
    };
    // The change flags.
    enum : DWORD {
        DurationLengthEdited = 1,
        DurationTypeChosen = 2,
        MoveLengthEdited = 4,
        MoveTypeChosen = 8,
        StartTimeChanged = 16,
        StartDateChanged = 32,
        StartIdEdited = 64,
    };

    // Neither the graph nor the pens are owned.
    CPanningZoomingDlg(CQCTimeSeriesGraph* graph, CQCSeriesSet* pens, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Close: values already applied stay applied.
    void OnOK() override;

    // False when the controls did not read (the framework told the operator why).
    bool ApplyPanZoom(int action, bool useListSelection);
    // The toolbar's and RefreshData's step: commands 1 to 4 are actions 3 to 6, any other action 2.
    void PanZoomAllPens(int command);
    void LoadFromPen(CSeries* pen);
    void ApplyToPen(CSeries* pen, bool fetch);
    // The pen fetches the window it shows now, its own duration and start taken as they are.
    void RequeryPen(CSeries* pen);

    DWORD GetChangeFlags() const { return m_changeFlags; }

private:
    void OnPenSelectionChanged();
    void OnDurationLengthChanged();
    void OnMoveLengthChanged();
    void OnStartIdChanged();
    void OnDurationTypeChosen();
    void OnMoveTypeChosen();
    void OnStartTimeChanged(NMHDR* nm, LRESULT* result);
    void OnStartDateChanged(NMHDR* nm, LRESULT* result);
    void OnApply();
    void OnCalculate();

    bool TimeBased() const;
    CTRENDCtrl* Control() const;
    // Whether the chart's real-time updates run (the server link's state).
    bool UpdatesRunning() const;
    CSeries* PenAt(int position) const;
    // The list's selection, or the remembered one, ascending.
    std::vector<int> ChosenPens(bool useListSelection) const;
    bool SelectAllPens();
    // The controls from the values; what they report meanwhile is no edit.
    void RefreshControls();
    BOOL ReadControls() { return UpdateData(TRUE); }
    void SetChangeFlag(DWORD flag);
    void ResetChangeFlags();
    // After every change or reset: a move length other than 0 counts as edited; Apply while any flag.
    void UpdateApply();
    void TypeChosen(CDurationTypeComboBox& list, int& value, int previous, DWORD flag);
    // Sets both pickers to the local time of t (UTC).
    void ShowStart(const CQCDateTime& t);

    CQCTimeSeriesGraph* m_pGraph;
    CQCSeriesSet* m_pSeriesSet;

    CListBox m_penList;
    CDurationTypeComboBox m_durationTypeList;
    CDurationTypeComboBox m_moveTypeList;

    int m_durationLength = 0;
    int m_durationType = -1;
    int m_moveLength = 0;
    int m_moveType = -1;
    COleDateTime m_startDateValue;
    COleDateTime m_startTimeValue;
    int m_startID = 0;
    CQCDateTime m_start; // UTC

    DWORD m_changeFlags = 0;
    std::vector<int> m_rememberedSelection;
    bool m_refreshing = false;

    DECLARE_MESSAGE_MAP()
};

// The all-pens step run unseen: a dialog for the graph and its pens is created hidden (parent may be
// null), runs PanZoomAllPens with the command and is destroyed.
void PanZoomAllPensHidden(CQCTimeSeriesGraph* graph, CWnd* parent, int command);
