// CDialog: a dialog window made from a template (dialog_template.h), modal (DoModal, answered through
// the modal hook when one is installed) or modeless (Create, DestroyWindow; a modeless dialog that
// owns itself deletes this in PostNcDestroy).
#pragma once

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/wnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: creates the dialog from the template (shown when the template has WS_VISIBLE).
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(const vodid::ui::DialogTemplate* tmpl, CWnd* parent = nullptr);
    // Runs the dialog until EndDialog; answers its result, -1 when it could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Runs DoDataExchange; FALSE when validation failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    void MapDialogRect(LPRECT rect) const;
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void GotoDlgCtrl(CWnd* ctrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    UINT m_nIDHelp = 0;
    INT_PTR m_nModalResult = -1;
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    const vodid::ui::DialogTemplate* m_lpDialogTemplate = nullptr;

protected:
    // The template by id (or by a numeric name); null when none is registered.
    const vodid::ui::DialogTemplate* findTemplate() const;
    DECLARE_MESSAGE_MAP()
};

// Answers whether msg was a dialog navigation key taken for hDlg (Escape, Enter).
BOOL IsDialogMessage(HWND hDlg, LPMSG msg);
BOOL EndDialog(HWND hDlg, INT_PTR result);
BOOL MapDialogRect(HWND hDlg, LPRECT rect);
