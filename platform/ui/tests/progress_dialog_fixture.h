// Test support: a modeless print-progress dialog of the shape the chart prints with: centred static texts
// (document 201, printer 202, port 203, page 204) and a Cancel button. Cancel destroys the window and the
// dialog deletes itself; cancelled and alive let a test see both.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace uitest {

inline constexpr UINT kProgressDialogId = 31001;
inline const vodid::ui::DialogTemplate kProgressDialog{
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
    0,
    0,
    0,
    133,
    95,
    u"",
    8,
    u"MS Sans Serif",
    {vodid::ui::ctext(u"Printing", IDC_STATIC, 0, 9, 133, 8), vodid::ui::ctext(u"", 201, 0, 19, 133, 8),
     vodid::ui::ctext(u"on the", IDC_STATIC, 0, 29, 133, 8), vodid::ui::ctext(u"", 202, 0, 39, 133, 8),
     vodid::ui::ctext(u"", 203, 0, 49, 133, 8), vodid::ui::ctext(u"", 204, 0, 59, 133, 8),
     vodid::ui::pushButton(u"Cancel", IDCANCEL, 46, 74, 40, 14)}};
inline vodid::ui::DialogResource progressDialogResource(kProgressDialogId, kProgressDialog);

class ProgressDlg : public CDialog {
public:
    static inline bool cancelled = false; // Cancel was pressed
    static inline int alive = 0;          // dialogs made and not yet deleted

    CString m_strDocName, m_strPageText, m_strPrinterName, m_strPortName;
    ProgressDlg() { ++alive; }
    ~ProgressDlg() override { --alive; }
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Text(dx, 201, m_strDocName);
        DDX_Text(dx, 204, m_strPageText);
        DDX_Text(dx, 202, m_strPrinterName);
        DDX_Text(dx, 203, m_strPortName);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CenterWindow();
        return TRUE;
    }
    void OnCancel() override {
        cancelled = true;
        DestroyWindow();
    }
    void PostNcDestroy() override { delete this; }
};

} // namespace uitest
