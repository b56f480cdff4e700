// CPensPopup: the pens quick-settings popup, a modeless tool window without owner in which the operator
// changes the most used settings of every pen (one CPenBarDlg row per pen, at most ten shown, the rest
// reached by the scroll bar) and three settings of the graph. Every change is applied at once.
#pragma once

#include "control/control_dialogs.h"
#include "dialogs/pen_bar_dlg.h"
#include "engine/graph/colour_picker.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scroll_bar.h"

#include <memory>
#include <vector>

class CTRENDCtrl;

inline constexpr UINT kPensPopupTemplate = 466;
inline constexpr int IDC_PP_GRAPH_LABEL = 498, IDC_PP_BACK_COLOR = 499, IDC_PP_SINGLE_AXIS = 500,
                     IDC_PP_GRID = 501, IDC_PP_SCROLL = 502, IDC_PP_ADD_PEN = 7;
inline constexpr UINT kPensPopupGridIcon = 473;

class CPensPopup : public CDialog, public IPensPopup {
public:
    // Creates the (hidden) window at once.
    explicit CPensPopup(CTRENDCtrl* control);
    ~CPensPopup() override;

    // IPensPopup
    void ShowPopup() override;
    void HidePopup() override;
    void ClosePopup() override;
    void RefreshPenBars() override;
    void EnableControls(BOOL addPen, BOOL penDefinition) override;
    BOOL IsVisible() const override;
    void TogglePopup();

    void CreatePenBars();
    void RemovePenBars();
    // Writes the window back into the graph and the pens.
    void ApplyChanges();

    // A row's value changed: applied at once.
    void OnRowChanged();

    // The shown rows and the first pen shown, for the control and the tests.
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CPenBarDlg* GetRow(int i) const {
        return i >= 0 && i < GetRowCount() ? m_rows[size_t(i)].get() : nullptr;
    }
    int GetFirstIndex() const { return m_firstIndex; }

    static constexpr int kMaxRows = 10;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar) override;

private:
    void OnApply();
    void OnAddPen();
    void OnGraphChanged();
    LRESULT OnColourChanged(WPARAM, LPARAM);
    // Runs what must wait until the row that caused it has returned from its handler.
    LRESULT OnDeferred(WPARAM what, LPARAM);
    void LayOut();
    void EnableAxisControls();
    // Keeps the first shown index in its range and rebuilds the rows with updates locked.
    void ScrollTo(int first);
    int PenCount() const;

    CTRENDCtrl* m_pCtrl = nullptr;
    std::vector<std::unique_ptr<CPenBarDlg>> m_rows;
    int m_firstIndex = 0;
    bool m_addPen = true;
    bool m_penDefinition = true;
    bool m_applying = false;
    HICON m_gridIcon = nullptr;
    CButton m_singleAxis, m_grid;
    CQCColourPicker m_backColour;
    CScrollBar m_scroll;

    DECLARE_MESSAGE_MAP()
};
