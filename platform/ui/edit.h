// CEdit: the object of an "EDIT" control window.
#pragma once

#include "platform/ui/wnd.h"

constexpr UINT EM_REPLACESEL = 0x00C2;

class CEdit : public CWnd {
public:
    CEdit() = default;
    // An "EDIT" child of parent (ES_* and WS_* styles).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID param = nullptr) override {
        return CWnd::Create(className, windowName, style, rect, parent, id, param);
    }

    // start -1: nothing selected; end -1: to the end of the text.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const;
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    void LimitText(int max = 0);
    void SetLimitText(UINT max) { LimitText(static_cast<int>(max)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
};
