// Asks for a new name of a pen whose name the chart already uses; a name the chart's pens show already is
// refused. OK is offered only while a name is typed.
#pragma once

#include "platform/ui/dialog.h"

class CQCSeriesSet;

inline constexpr UINT kRenamePenDlgTemplate = 341;

class CRenamePenDlg : public CDialog {
public:
    enum : int {
        IDC_OLD_NAME = 1201,
        IDC_NEW_NAME = 1202,
        IDC_NEW_NAME_LABEL = 1203,
        IDC_RENAME_GROUP = 1204
    };

    explicit CRenamePenDlg(CWnd* parent = nullptr);

    CString m_oldName;
    CString m_newName;
    // The pens the new name is checked against (not owned).
    CQCSeriesSet* m_pSeriesSet = nullptr;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

protected:
    void OnNameChange();
    DECLARE_MESSAGE_MAP()
};
