// The dialog that edits a time axis and a value axis at once: label, line style and colour, position,
// tick counts, interval and label flags, the X axis' date format and time zone, the Y axis' decimal
// places and trailing zeroes. It shows the first X and first Y axis it is given and, on OK, writes what
// it shows to every axis it is given (one pair per pen, or the graph's own pair). An empty tick count
// keeps it open with a message, that field drawn on a warning background.
#pragma once

#include "dialogs/line_style_combo_box.h"
#include "engine/graph/colour_picker.h"
#include "platform/ui/dialog.h"

#include <vector>

class CTRENDCtrl;
class CXAxis;
class CYAxis;

class CAxisPropsDlg : public CDialog {
public:
    enum { IDD = 218 };
    enum : int {
        IDC_X_GROUP = 1100,
        IDC_X_LABEL_TEXT,
        IDC_X_LABEL,
        IDC_X_LINESTYLE_TEXT,
        IDC_X_LINESTYLE,
        IDC_X_POSITION_TEXT,
        IDC_X_POSITION,
        IDC_X_COLOR_TEXT,
        IDC_X_COLOR,
        IDC_X_MAJOR_TEXT,
        IDC_X_MAJOR,
        IDC_X_MINOR_TEXT,
        IDC_X_MINOR,
        IDC_X_DATEFORMAT_TEXT,
        IDC_X_DATEFORMAT,
        IDC_X_SHOW_MAJOR,
        IDC_X_SHOW_MINOR,
        IDC_X_SHOW_LABEL,
        IDC_X_GMT,
        IDC_Y_GROUP,
        IDC_Y_LABEL_TEXT,
        IDC_Y_LABEL,
        IDC_Y_LINESTYLE_TEXT,
        IDC_Y_LINESTYLE,
        IDC_Y_POSITION_TEXT,
        IDC_Y_POSITION,
        IDC_Y_COLOR_TEXT,
        IDC_Y_COLOR,
        IDC_Y_MAJOR_TEXT,
        IDC_Y_MAJOR,
        IDC_Y_MINOR_TEXT,
        IDC_Y_MINOR,
        IDC_Y_DECIMALS_TEXT,
        IDC_Y_DECIMALS,
        IDC_Y_TRAILING_ZEROES,
        IDC_Y_SHOW_MAJOR,
        IDC_Y_SHOW_MINOR,
        IDC_Y_SHOW_LABEL,
    };
    // The empty required fields, as bits.
    enum : int { kMissingXMajor = 1, kMissingXMinor = 2, kMissingYMajor = 4, kMissingYMinor = 8 };

    explicit CAxisPropsDlg(CWnd* parent = nullptr);
    ~CAxisPropsDlg() override;

    // Set before DoModal: one X and one Y axis per pen (not owned), the chart direction (0 left, 1 right,
    // 2 up, 3 down) and the control told about the change on OK.
    void SetAxes(const std::vector<CXAxis*>& xAxes, const std::vector<CYAxis*>& yAxes) {
        m_xAxes = xAxes;
        m_yAxes = yAxes;
    }
    void SetChartDirection(int direction) { m_chartDirection = direction; }
    void SetControl(CTRENDCtrl* ctrl) { m_pCtrl = ctrl; }

    // The empty required fields of the last OK (kMissing... bits).
    int GetMissingFields() const { return m_missing; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

protected:
    void OnSelChangeXLineStyle();
    void OnSelChangeYLineStyle();
    LRESULT OnCtlColorEdit(WPARAM dc, LPARAM ctl);
    DECLARE_MESSAGE_MAP()

private:
    void fillPositionList(CComboBox& list, bool xAxis);
    void loadValues();
    void saveValues();

    std::vector<CXAxis*> m_xAxes;
    std::vector<CYAxis*> m_yAxes;
    int m_chartDirection = 0;
    CTRENDCtrl* m_pCtrl = nullptr;

    CLineStyleComboBox m_xLineStyle;
    CLineStyleComboBox m_yLineStyle;
    CComboBox m_xPositionList;
    CComboBox m_yPositionList;
    CComboBox m_dateFormatList;
    CQCColourPicker m_xColorPicker;
    CQCColourPicker m_yColorPicker;

    CString m_xLabel;
    int m_xPosition = 0;
    COLORREF m_xColor = 0;
    short m_xMajorTicks = 2;
    short m_xMinorTicks = 0;
    int m_xDateFormat = 0;
    int m_xShowMajorInterval = 0;
    int m_xShowMinorInterval = 0;
    int m_xShowLabel = 0;
    int m_xShowDatesInGMT = 0;
    short m_xDecimalPlaces = 0; // no controls: the first X axis' own, passed on to the others
    BOOL m_xTrailingZeroes = FALSE;

    CString m_yLabel;
    int m_yPosition = 0;
    COLORREF m_yColor = 0;
    short m_yMajorTicks = 2;
    short m_yMinorTicks = 0;
    int m_yDecimalPlaces = 0;
    int m_yTrailingZeroes = 0;
    int m_yShowMajorInterval = 0;
    int m_yShowMinorInterval = 0;
    int m_yShowLabel = 0;

    int m_missing = 0;
    HBRUSH m_warningBrush = nullptr;
};
