/*
 * Drives an "EDIT" window: apart from Create, the methods work by sending EM_* messages, so the
 * text, the selection and the modified flag live in the control and not in this object.
 */
#include "platform/ui/edit.h"

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"EDIT", nullptr, style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL) {
    // The start is widened with its sign, so -1 arrives with all bits set.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(start)), static_cast<LPARAM>(end));
}

void CEdit::GetSel(int& start, int& end) const {
    DWORD sel = GetSel();
    // Start is the low word: 0x00050002 gives 2 and 5.
    start = LOWORD(sel);
    end = HIWORD(sel);
}

DWORD CEdit::GetSel() const {
    return static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0));
}

void CEdit::ReplaceSel(LPCTSTR text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
}

void CEdit::LimitText(int max) {
    SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0));
}

BOOL CEdit::GetModify() const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0));
}

void CEdit::SetModify(BOOL modified) {
    SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified), 0);
}
