/*
 * Shows a pen's present name, takes a new one and closes with OK once that name is neither empty
 * nor contained in the given series set. The caller fills m_oldName and, if the name is to be
 * checked, m_pSeriesSet before the dialog runs, and reads m_newName afterwards. The texts in the
 * template are placeholders that OnInitDialog replaces with module strings.
 */
#include "dialogs/rename_pen_dlg.h"

#include "control/module_helpers.h"
#include "engine/graph/series_set.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"

namespace {

using namespace vodid::ui;
using Dlg = CRenamePenDlg;

constexpr UINT kGroupText = 33400, kNewNameText = 33401, kCaption = 33402, kNotUnique = 32827,
               kOkText = 34003;

const DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               0,
                               0,
                               0,
                               200,
                               81,
                               u"Rename Pen",
                               8,
                               u"MS Sans Serif",
                               {groupBox(u"Please Rename Pen:", Dlg::IDC_RENAME_GROUP, 7, 7, 186, 48),
                                ltext(u"", Dlg::IDC_OLD_NAME, 14, 19, 172, 8, SS_NOPREFIX),
                                ltext(u"New Name:", Dlg::IDC_NEW_NAME_LABEL, 14, 36, 44, 8),
                                editText(Dlg::IDC_NEW_NAME, 60, 34, 126, 12, ES_AUTOHSCROLL | WS_TABSTOP),
                                defPushButton(u"OK", IDOK, 143, 61, 50, 14, WS_TABSTOP)}};
const DialogResource kResource(kRenamePenDlgTemplate, kTemplate);

} // namespace

BEGIN_MESSAGE_MAP(CRenamePenDlg, CDialog)
ON_EN_CHANGE(IDC_NEW_NAME, OnNameChange)
END_MESSAGE_MAP()

CRenamePenDlg::CRenamePenDlg(CWnd* parent) : CDialog(kRenamePenDlgTemplate, parent) {}

void CRenamePenDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_NEW_NAME, m_newName);
}

BOOL CRenamePenDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoadModuleString(kCaption));
    SetDlgItemText(IDC_RENAME_GROUP, LoadModuleString(kGroupText));
    SetDlgItemText(IDC_NEW_NAME_LABEL, LoadModuleString(kNewNameText));
    SetDlgItemText(IDOK, LoadModuleString(kOkText));
    SetDlgItemText(IDC_OLD_NAME, m_oldName);
    m_newName.Empty();
    SetDlgItemText(IDC_NEW_NAME, m_newName);
    // Run by hand so that OK starts disabled for the empty box, whatever notification the line
    // above raises.
    OnNameChange();
    return TRUE;
}

void CRenamePenDlg::OnNameChange() {
    CString name;
    GetDlgItemText(IDC_NEW_NAME, name);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!name.IsEmpty());
}

void CRenamePenDlg::OnOK() {
    // Copies the box into m_newName; the checks below and the caller read the member, not the box.
    if (!UpdateData(TRUE)) return;
    if (m_newName.IsEmpty()) return;
    // Without a series set the name is accepted unchecked. After a clash the dialog stays open
    // with the typed name still in the box.
    if (m_pSeriesSet && m_pSeriesSet->contains(m_newName)) {
        ResMessageBox(this, kNotUnique, MB_OK | MB_ICONSTOP);
        return;
    }
    EndDialog(IDOK);
}
