// The colour ranges dialog: one pen's colour bands in a tree, added, edited and deleted in place. Every
// Save and Delete changes the pen's collection at once; closing changes nothing further.
#pragma once

#include "control/color_ranges.h"
#include "engine/graph/colour_picker.h"
#include "engine/graph/tree_ctrl.h"
#include "platform/ui/dialog.h"

inline constexpr UINT kColorRangesDlgTemplate = 221;

class CColorRangesDlg : public CDialog {
public:
    // Control ids of the template.
    enum : int {
        IDC_RANGE_TREE = 1400,
        IDC_RANGE_INFO = 1401,
        IDC_RANGE_COLOR_LABEL = 1402,
        IDC_RANGE_MAX_LABEL = 1403,
        IDC_RANGE_MIN_LABEL = 1404,
        IDC_RANGE_COLOR = 1405,
        IDC_RANGE_MAX = 1406,
        IDC_RANGE_MIN = 1407,
        IDC_RANGE_ADD = 1408,
        IDC_RANGE_EDIT = 1409,
        IDC_RANGE_DELETE = 1410,
        IDC_RANGE_SAVE = 1411,
        IDC_RANGE_CANCEL = 1412,
        IDC_RANGE_CLOSE = 1413,
    };
    enum Mode { kBrowsing = 0, kAdding = 1, kDeleting = 2, kEditing = 3 };

    explicit CColorRangesDlg(CWnd* parent = nullptr);
    ~CColorRangesDlg() override;

    // The pen's collection (not owned).
    void setColorRanges(CColorRanges* ranges) { m_ranges = ranges; }
    int getMode() const { return m_mode; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Return: Save while adding or editing, Close while browsing.
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;

protected:
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void setMode(int mode);
    void fillTree();
    // The range a tree item stands for (a bound's item counts as its range's), or null.
    CQCColorRange* rangeOf(HTREEITEM item) const;
    // The top-level item of an item.
    HTREEITEM topItemOf(HTREEITEM item) const;
    // The range's position in the collection now (the pen re-sorts it before drawing), -1 for none.
    int positionOf(const CQCColorRange* range) const;
    void showRange(const CQCColorRange* range);
    void selectTopItem(int index);
    void invalid(UINT textId);

    CColorRanges* m_ranges = nullptr;
    CQCTreeCtrl m_tree;
    CImageList m_images;
    CQCColourPicker m_picker;
    double m_max = 0;
    double m_min = 0;
    COLORREF m_colour = 0;
    int m_mode = kBrowsing;
    // The range being edited (held while editing: a script may remove it from the pen meanwhile).
    CQCRefPtr<CQCColorRange> m_editing;
};
