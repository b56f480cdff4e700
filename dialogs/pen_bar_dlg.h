// CPenBarDlg: one row of the pens quick-settings popup, a borderless child dialog bound to one pen. Its
// controls show the pen's most used settings; every change is handed to the popup, which applies the
// whole window at once. The Variable field is handed over only when it is left or Return is pressed.
#pragma once

#include "engine/graph/colour_picker.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/spin_button_ctrl.h"

class CSeries;
class CPensPopup;

inline constexpr UINT kPenBarDlgTemplate = 103;
inline constexpr int IDC_PB_VISIBLE = 230, IDC_PB_Y_AXIS = 486, IDC_PB_COLOR = 483, IDC_PB_NAME = 331,
                     IDC_PB_MIN = 288, IDC_PB_MAX = 285, IDC_PB_AUTO = 487, IDC_PB_VARIABLE = 491,
                     IDC_PB_BROWSE = 332, IDC_PB_LINE_WIDTH = 474, IDC_PB_LINE_WIDTH_SPIN = 475,
                     IDC_PB_MARKER = 217, IDC_PB_DELETE = 226;
inline constexpr UINT kPenBarYAxisIcon = 469, kPenBarBrowseIcon = 470, kPenBarDeleteIcon = 471,
                      kPenBarDeleteMarkedIcon = 472;

class CPenBarDlg : public CDialog {
public:
    CPenBarDlg();
    ~CPenBarDlg() override;

    // Creates the row as a hidden child of the popup.
    BOOL Create(CPensPopup* popup);
    void SetPen(CSeries* pen) { m_pSeries = pen; }
    CSeries* GetPen() const { return m_pSeries; }
    void SetPopup(CPensPopup* popup) { m_pPopup = popup; }
    // Shows the pen's values in the controls.
    void Fill();

    // The values the row holds, as the popup applies them.
    bool IsVisibleChecked() const { return m_visible.GetCheck() == BST_CHECKED; }
    bool IsYAxisChecked() const { return m_yAxis.GetCheck() == BST_CHECKED; }
    bool IsAutoChecked() const { return m_auto.GetCheck() == BST_CHECKED; }
    bool IsDeleteMarked() const { return m_delete.GetCheck() == BST_CHECKED; }
    void ClearDeleteMark();
    COLORREF GetLineColour() const { return m_colour.getColour(); }
    CString GetNameText() const;
    CString GetMinText() const;
    CString GetMaxText() const;
    CString GetLineWidthText() const;
    // The Variable text as last handed over (left or Return), not what is being typed.
    const CString& GetCommittedVariable() const { return m_committedVariable; }
    int GetMarker() const { return m_marker.GetCurSel(); }
    // The last data source chosen with the browse button: its name and definition id.
    const CString& GetBrowsedName() const { return m_browsedName; }
    const CString& GetBrowsedId() const { return m_browsedId; }

    // Y axis and Auto follow the graph's single axis; Min and Max also the row's Auto.
    void EnableAxisControls(bool singleAxis);
    // Name, Variable and browse follow the pen-definition right, the delete mark the add-pen right.
    void EnableRights(bool addPen, bool penDefinition);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // A child row neither ends nor hides on Return or Escape.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnChanged();
    void OnDeleteClicked();
    void OnVariableLeft();
    void OnBrowse();
    LRESULT OnColourChanged(WPARAM, LPARAM);
    // The Variable text becomes the handed-over one; a change is applied.
    void CommitVariable();

    CSeries* m_pSeries = nullptr;
    CPensPopup* m_pPopup = nullptr;
    bool m_filling = false;
    CString m_committedVariable;
    CString m_browsedName, m_browsedId;
    CButton m_visible, m_yAxis, m_auto, m_browse, m_delete;
    CQCColourPicker m_colour;
    CEdit m_name, m_min, m_max, m_variable, m_lineWidth;
    CSpinButtonCtrl m_spin;
    CComboBox m_marker;
    HICON m_icons[4] = {}; // shared resource icons

    DECLARE_MESSAGE_MAP()
};
