/*
 * Shows a modeless dialog while a print job runs and tracks the one on screen through a file-wide
 * pointer. Cancel flags the job as aborted, then destroys the window, which in turn deletes the
 * object.
 */
#include "engine/graph/print_progress_dlg.h"

#include "engine/graph/graph_manager.h"

using namespace vodid::ui;

namespace {

const DialogTemplate kPrintProgress{
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
    0,
    0,
    0,
    133,
    95,
    u"",
    8,
    u"MS Sans Serif",
    {ctext(u"Printing", IDC_STATIC, 0, 9, 133, 8), ctext(u"", IDC_QC_PRINT_DOCNAME, 0, 19, 133, 8),
     ctext(u"on the", IDC_STATIC, 0, 29, 133, 8), ctext(u"", IDC_QC_PRINT_PRINTER, 0, 39, 133, 8),
     ctext(u"", IDC_QC_PRINT_PORT, 0, 49, 133, 8), ctext(u"", IDC_QC_PRINT_PAGE, 0, 59, 133, 8),
     pushButton(u"Cancel", IDCANCEL, 46, 74, 40, 14)}};
const DialogResource printProgressResource(IDD_QC_PRINT_PROGRESS, kPrintProgress);

CQCPrintProgressDlg* g_current = nullptr;

} // namespace

CQCPrintProgressDlg::CQCPrintProgressDlg() = default;

CQCPrintProgressDlg::~CQCPrintProgressDlg() {
    if (g_current == this) g_current = nullptr;
}

// The object must come from new. After FALSE it no longer exists, so the caller must drop its
// pointer.
BOOL CQCPrintProgressDlg::create(CWnd* parent) {
    if (!Create(IDD_QC_PRINT_PROGRESS, parent)) {
        delete this;
        return FALSE;
    }
    g_current = this;
    return TRUE;
}

CQCPrintProgressDlg* CQCPrintProgressDlg::current() {
    return g_current;
}

void CQCPrintProgressDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_QC_PRINT_DOCNAME, m_strDocName);
    DDX_Text(dx, IDC_QC_PRINT_PAGE, m_strPageText);
    DDX_Text(dx, IDC_QC_PRINT_PRINTER, m_strPrinterName);
    DDX_Text(dx, IDC_QC_PRINT_PORT, m_strPortName);
}

BOOL CQCPrintProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CQCPrintProgressDlg::OnCancel() {
    // Comes first because DestroyWindow ends in the deletion of this object.
    abortPrinting();
    DestroyWindow();
}

void CQCPrintProgressDlg::PostNcDestroy() {
    // Cleared before the deletion so that current() cannot return a dead dialog; a newer dialog's
    // entry is left alone.
    if (g_current == this) g_current = nullptr;
    delete this;
}
