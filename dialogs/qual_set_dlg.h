// The quality-set dialog: the control's quality sets in a tree, the chosen set's entries in a list whose
// cells are edited in place, and the set a pen uses. It works on the control's store itself: every
// change is at once seen by all pens; OK writes the file when anything changed, Cancel writes nothing
// (deleting and renaming a set have already changed the file).
#pragma once

#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"
#include "trend/qual_sets.h"

#include <memory>

inline constexpr UINT kQualSetDlgTemplate = 450;

class CQualSetDlg : public CDialog {
public:
    enum : int {
        IDC_USE_QUALSETS = 252,
        IDC_SET_LIST = 263,
        IDC_STYLE_LIST = 467,
        IDC_ENTRY_LIST = 1042,
        IDC_SET_TREE = 1135,
        IDC_CELL_EDIT = 1160,
    };
    enum : UINT {
        ID_NEW_SET = 1136,
        ID_COPY_SET = 1137,
        ID_PASTE_SET = 1138,
        ID_DELETE_SET = 1139,
        ID_NEW_ENTRY = 1150,
        ID_MOVE_UP = 1151,
        ID_MOVE_DOWN = 1152,
        ID_DELETE_ENTRY = 1153,
    };
    enum Column { kAlias = 0, kMask, kValue, kStyle, kColor, kText, kColumns };

    explicit CQualSetDlg(CWnd* parent = nullptr);
    ~CQualSetDlg() override;

    // The control's store (not owned).
    void setQualSets(CQualSets* store) { m_store = store; }
    void setQualSetName(const CString& name) { m_chosen = name; }
    const CString& getQualSetName() const { return m_chosen; }
    void setUseQualSets(int use) { m_useQualSets = use; }
    int getUseQualSets() const { return m_useQualSets; }
    bool isModified() const { return m_modified; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;

protected:
    void OnNewSet();
    void OnCopySet();
    void OnPasteSet();
    void OnDeleteSet();
    void OnNewEntry();
    void OnMoveUp();
    void OnMoveDown();
    void OnDeleteEntry();
    void OnCellEditChange();
    void OnCellEditKillFocus();
    LRESULT OnColourChosen(WPARAM colour, LPARAM);
    LRESULT OnColourCancelled(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void fillTree();
    void fillSetList();
    void fillEntryList(const CQualSet* set);
    void fillStyleList();
    CQualSet* chosenSet() const;
    // The set of a set item or of an entry item's parent; null for the root and outside the items.
    CQualSet* setOf(HTREEITEM item) const;
    HTREEITEM setItemOf(const CString& name) const;
    void onTreeSelection(HTREEITEM item);
    void onTreeRightClick();
    bool onEndLabelEdit(const NMTVDISPINFO& info);
    void onEntryRightClick(int row);
    void onEntryClick(int row, int column);
    LRESULT onEntryCustomDraw(NMLVCUSTOMDRAW& cd);
    void onStyleChosen(int item);
    // The entry the menu's row names in the chosen set, or null.
    CQualEntry* menuEntry(CQualSet** set) const;
    void entryChanged(CQualSet* set);
    void commitEdit(CString text);
    void hideCellEdit();
    void commitCell(int row, int column, const CString& text);
    // The cell's rectangle in the dialog's client coordinates.
    CRect cellInDialog(int row, int column) const;

    CQualSets* m_store = nullptr;
    CString m_chosen;
    int m_useQualSets = 0;
    bool m_modified = false;

    CTreeCtrl m_tree;
    CListCtrl m_entries;
    CListCtrl m_styles;
    CEdit m_cellEdit;
    CComboBox m_setList;
    CImageList m_treeImages;
    CImageList m_styleImages;
    std::unique_ptr<CQualSet> m_copied;

    int m_editRow = -1, m_editColumn = -1; // the cell in the edit box
    bool m_editChanged = false;
    bool m_fillingEdit = false;
    int m_styleRow = -1;
    int m_colourRow = -1;
    int m_menuRow = -1; // the entry row the entry menu was opened on
};
