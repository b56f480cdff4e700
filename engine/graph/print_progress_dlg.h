// The modeless progress dialog of a print job (template 30722): document, printer, port and page
// texts and a Cancel button that aborts the job. The dialog deletes itself when its window is gone.
#pragma once

#include "platform/ui/dialog.h"

constexpr UINT IDD_QC_PRINT_PROGRESS = 30722;
constexpr int IDC_QC_PRINT_DOCNAME = 201, IDC_QC_PRINT_PRINTER = 202, IDC_QC_PRINT_PORT = 203,
              IDC_QC_PRINT_PAGE = 204;

class CQCPrintProgressDlg : public CDialog {
public:
    CQCPrintProgressDlg();
    ~CQCPrintProgressDlg() override;

    CString m_strDocName;
    CString m_strPageText;
    CString m_strPrinterName;
    CString m_strPortName;

    // Creates the window from template 30722 (shown at once, centred); deletes the object when the
    // window cannot be made.
    BOOL create(CWnd* parent = nullptr);
    // The progress dialog on screen, null when none is.
    static CQCPrintProgressDlg* current();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Aborts the job and destroys the window (modeless: no EndDialog).
    void OnCancel() override;
    void PostNcDestroy() override;
};
