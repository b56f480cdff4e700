// Exports chosen pens of the chart to a pen-group file, or imports chosen pens of such a file into the
// chart, appended to its pens or replacing them. Reading a file changes nothing in the chart; an import
// is all or nothing.
#pragma once

#include "engine/core/ref.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

#include <memory>

class CSeriesSet;
class CQCSeriesSet;

inline constexpr UINT kImportExportPensDlgTemplate = 340;

class CImportExportPensDlg : public CDialog {
public:
    enum : int {
        IDC_PENS_GROUP = 1190,
        IDC_PATH = 1191,
        IDC_PEN_LIST = 1192,
        IDC_APPEND = 1193,
        IDC_SELECT_FILE = 1194,
        IDC_ACTION = 1195,
    };

    explicit CImportExportPensDlg(CWnd* parent = nullptr);
    ~CImportExportPensDlg() override;

    // Set by the caller before DoModal.
    BOOL m_bImport = TRUE;     // import mode; FALSE: export
    BOOL m_bDesignMode = TRUE; // the control is at design time (at run time pens are detached and attached)
    CSeriesSet* m_pSeriesSet = nullptr; // the chart's pens (not owned)

    // The chosen file; the initial value means that none was chosen yet.
    CString m_path{u"C:\\"};
    BOOL m_bAppend = TRUE;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDestroy() override;

protected:
    void OnSelectFile();
    void OnAction();
    DECLARE_MESSAGE_MAP()

private:
    struct ImportSet;
    bool noFileChosen() const;
    void readFile();
    void doImport();
    void doExport();
    // The list shows the display names of the set's pens in order; a nameless pen is named after its id.
    void fillList(CQCSeriesSet& set);
    // The list's selected texts in list order; empty when the list is empty (*anyItems false).
    std::vector<CString> selectedNames(bool* anyItems);

    CListBox m_list;
    std::unique_ptr<ImportSet> m_import;
};
