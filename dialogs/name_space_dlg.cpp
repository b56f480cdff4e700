/*
 * Runs the dialog in which the user picks a cluster, and offers the helpers that choose and check
 * a server file. The control supplies the cluster names and, for a picked name, its server's
 * strings, which go into the members and from there into two disabled edits. Picking another
 * server file rebuilds the control's cluster manager and refills the list. The members carry the
 * result, and OnOK completes them from the controls.
 */
#include "dialogs/name_space_dlg.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "trend/cluster_manager_client.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <vector>

namespace {

using namespace vodid::ui;

constexpr UINT IDS_CLUSTER_NAME = 33300, IDS_SERVER_MACHINE = 33301, IDS_SERVER_CLASS = 33302,
               IDS_CHANGE_FILE = 33303, IDS_NAMESPACE_TITLE = 33304, IDS_OK = 34003, IDS_CANCEL = 34004;
constexpr UINT IDS_SERVER_FILE_FILTER = 32801, IDS_ILLEGAL_FILE_NAME = 32107, IDS_CONSTRUCTION_FAILED = 32106;

const DialogTemplate kNameSpaceDlg{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    236,
    90,
    u"Vodid Cluster Selection",
    8,
    u"MS Sans Serif",
    {ltext(u"Cluster Name", IDC_NS_CLUSTER_LABEL, 7, 9, 88, 8),
     comboBox(IDC_NS_CLUSTER, 100, 7, 129, 90, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     ltext(u"Server Machine Name", IDC_NS_MACHINE_LABEL, 7, 29, 88, 8),
     editText(IDC_NS_MACHINE, 100, 27, 129, 14, ES_AUTOHSCROLL),
     ltext(u"Server Class ID", IDC_NS_CLASS_LABEL, 7, 49, 88, 8),
     editText(IDC_NS_CLASS, 100, 47, 129, 14, ES_AUTOHSCROLL),
     pushButton(u"Change File", IDC_NS_CHANGE_FILE, 7, 69, 60, 14),
     defPushButton(u"OK", IDOK, 125, 69, 50, 14), pushButton(u"Cancel", IDCANCEL, 179, 69, 50, 14)}};
const DialogResource kNameSpaceResource(IDD_NAMESPACE_DLG, kNameSpaceDlg);

// Raised while the dialog fills its list: the selections made meanwhile are not the user's.
bool g_fillingClusterList = false;

// The string resource is itself the format, so its text must hold one placeholder that fits an
// HRESULT and no others.
void showConstructionFailed(CWnd* parent, HRESULT hr) {
    CString text;
    text.Format(LoadModuleString(IDS_CONSTRUCTION_FAILED).GetString(), hr);
    ShowMessageBox(parent, text, MB_ICONSTOP);
}

} // namespace

namespace vodid::dialogs {

bool isServerFileName(const CString& path) {
    const int slash = path.ReverseFind(u'/');
    return path.Mid(slash + 1).CompareNoCase(u"Servers.dat") == 0;
}

// path is written only after OK, so a cancelled choice leaves the caller's value as it was. The
// chosen name is not checked here; OnChangeFile does that with isServerFileName.
bool chooseServerFile(CWnd* parent, CString& path) {
    const CString filter = LoadModuleString(IDS_SERVER_FILE_FILTER);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(),
                    parent);
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    return true;
}

void showClusterManagerFailure(CWnd* parent, HRESULT hr) {
    showConstructionFailed(parent, hr);
}

} // namespace vodid::dialogs

CNameSpaceDlg::CNameSpaceDlg(CWnd* parent) : CDialog(IDD_NAMESPACE_DLG, parent) {}

BOOL CNameSpaceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoadModuleString(IDS_NAMESPACE_TITLE));
    const std::pair<int, UINT> labels[] = {{IDC_NS_CLUSTER_LABEL, IDS_CLUSTER_NAME},
                                           {IDC_NS_MACHINE_LABEL, IDS_SERVER_MACHINE},
                                           {IDC_NS_CLASS_LABEL, IDS_SERVER_CLASS},
                                           {IDC_NS_CHANGE_FILE, IDS_CHANGE_FILE},
                                           {IDOK, IDS_OK},
                                           {IDCANCEL, IDS_CANCEL}};
    for (const auto& [id, text] : labels)
        SetDlgItemText(id, LoadModuleString(text));
    m_clusters.SubclassDlgItem(IDC_NS_CLUSTER, this);

    g_fillingClusterList = true;
    m_clusters.EnableWindow(TRUE);
    // The edits only show the server of the chosen cluster.
    GetDlgItem(IDC_NS_MACHINE)->EnableWindow(FALSE);
    GetDlgItem(IDC_NS_CLASS)->EnableWindow(FALSE);
    const bool hostReady = m_pCtrl && m_pCtrl->IsHostInitialized();
    GetDlgItem(IDC_NS_CHANGE_FILE)->ShowWindow(hostReady ? SW_HIDE : SW_SHOW);
    FillList();
    g_fillingClusterList = false;
    // Shows the strings the caller set. The preselected cluster is not looked up, so the edits
    // change only when the user picks an entry or another file.
    RefreshEdits();
    return TRUE;
}

// The selection is derived from m_strClusterName, which must be set beforehand. For the name
// "North" and the entries "Northwest" and "North", the exact search picks "North"; without that
// entry the prefix search settles on "Northwest".
void CNameSpaceDlg::FillList() {
    m_clusters.ResetContent();
    std::vector<CString> names;
    if (m_pCtrl) m_pCtrl->GetClusterNames(names);
    for (const CString& name : names)
        m_clusters.AddString(name.GetString());
    if (m_strClusterName.IsEmpty()) {
        m_clusters.SetCurSel(-1);
        return;
    }
    // An entry that is the name itself wins; else the first that begins with it, searched from the
    // second entry on and wrapping to the first.
    int found = m_clusters.FindStringExact(-1, m_strClusterName.GetString());
    if (found == CB_ERR) found = m_clusters.FindString(0, m_strClusterName.GetString());
    // Nothing found: nothing is selected (OK then keeps the name).
    m_clusters.SetCurSel(found);
}

void CNameSpaceDlg::RefreshEdits() {
    SetDlgItemText(IDC_NS_MACHINE, m_strServerMachine);
    SetDlgItemText(IDC_NS_CLASS, m_strServerThird);
}

// m_strServerCLSID has no edit, so this call is what makes it follow the user's choice. Without a
// control or a selection the strings stay as they were.
void CNameSpaceDlg::OnSelChangeCluster() {
    if (g_fillingClusterList || !m_pCtrl) return;
    const int sel = m_clusters.GetCurSel();
    if (sel == CB_ERR) return;
    CString name;
    m_clusters.GetLBText(sel, name);
    m_pCtrl->GetServerInfo(name, m_strServerMachine, m_strServerCLSID, m_strServerThird);
    RefreshEdits();
}

// A cancelled choice or a wrong file name ends this before anything in the control changes. After
// that the order counts: the control must know the new file before its manager is built again.
void CNameSpaceDlg::OnChangeFile() {
    if (!m_pCtrl) return;
    CString path;
    if (!vodid::dialogs::chooseServerFile(this, path)) return;
    if (!vodid::dialogs::isServerFileName(path)) {
        ResMessageBox(this, IDS_ILLEGAL_FILE_NAME, MB_ICONSTOP);
        return;
    }
    m_pCtrl->SetServerFileName(path);
    // The old manager is held over the rebuild: a manager process that saw its last client go would be
    // ending just when the new one is asked for.
    CComPtr<IClusterManager> previous;
    if (CClusterManagerClient* manager = m_pCtrl->GetClusterManager()) previous = manager->manager();
    m_pCtrl->ReleaseClusterManager();
    HRESULT hr = S_OK;
    m_pCtrl->constructClusterMgr(&hr);
    // Released before the result is checked, so that the old manager is let go after a failure
    // too. The list and the strings then still show the earlier data.
    previous.Release();
    if (FAILED(hr)) {
        showConstructionFailed(this, hr);
        return;
    }
    // These belong to a server of the earlier file. m_strClusterName is kept, because FillList
    // looks for it among the new names.
    m_strServerCLSID.Empty();
    m_strServerThird.Empty();
    m_strServerMachine.Empty();
    RefreshEdits();
    g_fillingClusterList = true;
    FillList();
    g_fillingClusterList = false;
}

// Without a selection m_strClusterName stays as it was. m_strServerCLSID has no control to be read
// from and keeps its last value.
void CNameSpaceDlg::OnOK() {
    const int sel = m_clusters.GetCurSel();
    if (sel != CB_ERR) m_clusters.GetLBText(sel, m_strClusterName);
    GetDlgItemText(IDC_NS_MACHINE, m_strServerMachine);
    GetDlgItemText(IDC_NS_CLASS, m_strServerThird);
    EndDialog(IDOK);
}

// The class has no message map, so its two notifications are routed by hand. Everything else, OK
// and Cancel included, has to reach the base class.
BOOL CNameSpaceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == IDC_NS_CLUSTER && code == CBN_SELCHANGE) {
        OnSelChangeCluster();
        return TRUE;
    }
    if (id == IDC_NS_CHANGE_FILE && code == BN_CLICKED) {
        OnChangeFile();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
