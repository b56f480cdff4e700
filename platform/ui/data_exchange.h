// Dialog data exchange: DDX_ routines move values between controls and members (UpdateData), DDV_
// routines validate them; a failure shows a message, puts the focus on the control and throws
// CUserException, which UpdateData turns into FALSE.
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/ui_types.h"

class CWnd;

class CUserException {
public:
    CUserException() = default;
};
[[noreturn]] void AfxThrowUserException();

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    HWND m_idLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;

    // The control with that id (a failure throws when it is missing).
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Focuses the last prepared control and throws CUserException.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// Combo boxes and list boxes: the selected position (-1: none), or the text. DDX_CBString selects the
// first item that begins with the text (an edit field takes the text as it is; an empty text selects
// nothing); the Exact forms need the whole text.
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
// Subclasses the control with id by wnd on the first exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& wnd);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
