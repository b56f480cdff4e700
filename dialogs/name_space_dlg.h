// The cluster selection dialog: lists the clusters the control's cluster manager knows, shows the machine
// name and class text of the chosen cluster's server, and, for a control without a host that initialised
// it, points the control at another "Servers.dat". The caller sets the four strings and the control, runs
// it and, after OK, reads back the class id, the machine name and the cluster name.
#pragma once

#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"

class CTRENDCtrl;

inline constexpr UINT IDD_NAMESPACE_DLG = 237;
inline constexpr int IDC_NS_CLUSTER_LABEL = 1001;
inline constexpr int IDC_NS_CLUSTER = 1002;
inline constexpr int IDC_NS_MACHINE_LABEL = 1003;
inline constexpr int IDC_NS_MACHINE = 1004;
inline constexpr int IDC_NS_CLASS_LABEL = 1005;
inline constexpr int IDC_NS_CLASS = 1006;
inline constexpr int IDC_NS_CHANGE_FILE = 1007;

class CNameSpaceDlg : public CDialog {
public:
    explicit CNameSpaceDlg(CWnd* parent = nullptr);

    CString m_strServerCLSID;   // not shown
    CString m_strServerThird;   // shown in the "Server Class ID" edit
    CString m_strServerMachine; // shown in the "Server Machine Name" edit
    CString m_strClusterName;
    CTRENDCtrl* m_pCtrl = nullptr;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillList();
    void OnSelChangeCluster();
    void OnChangeFile();
    void RefreshEdits();

    CComboBox m_clusters;
};

namespace vodid::dialogs {
// Whether a chosen path names the server file ("Servers.dat", letter case aside).
bool isServerFileName(const CString& path);
// The file-open dialog for "Servers.dat" (no owner window when parent is null); false when cancelled.
bool chooseServerFile(CWnd* parent, CString& path);
// Message 32106 with the HRESULT of a cluster manager that could not be built.
void showClusterManagerFailure(CWnd* parent, HRESULT hr);
} // namespace vodid::dialogs
