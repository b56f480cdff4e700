// CTooltipCnfgDlg ("Tooltip Configuration"): chooses which of the twelve data-tip fields the chart
// shows, by moving them between "Not Displayed:" and "Displayed:"; OK writes the trend graph's
// tooltip-line mask.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

class CQCTRENDTooltipConfig;

// The dialog template and its controls.
inline constexpr UINT kTooltipCnfgDlgTemplate = 225;
inline constexpr int IDC_TOOLTIP_NOT_DISPLAYED_LABEL = 1000, IDC_TOOLTIP_NOT_DISPLAYED = 1001,
                     IDC_TOOLTIP_DISPLAYED_LABEL = 1002, IDC_TOOLTIP_DISPLAYED = 1003, IDC_TOOLTIP_ADD = 1004,
                     IDC_TOOLTIP_ADD_ALL = 1005, IDC_TOOLTIP_REMOVE = 1006, IDC_TOOLTIP_REMOVE_ALL = 1007;

class CTooltipCnfgDlg : public CDialog {
public:
    explicit CTooltipCnfgDlg(CWnd* parent = nullptr);

    // The configuration edited (not owned); set before DoModal.
    void SetTooltipConfig(CQCTRENDTooltipConfig* config) { m_pConfig = config; }

    BOOL OnInitDialog() override;
    // The mask becomes the fields of "Displayed:"; bits that stand for no field are kept.
    void OnOK() override;

private:
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    // Appends the item of from at index to the end of to, with its field bit; answers its new position.
    static int MoveItem(CListBox& from, int index, CListBox& to);

    CQCTRENDTooltipConfig* m_pConfig = nullptr;
    CListBox m_notDisplayed; // several selection
    CListBox m_displayed;    // single selection

    DECLARE_MESSAGE_MAP()
};
