// CColorDialog: the colour dialog through the modal hook.
#pragma once

#include "platform/ui/common_dialog.h"

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_SHOWHELP = 0x8,
                CC_SOLIDCOLOR = 0x80, CC_ANYCOLOR = 0x100;

struct CHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;     // in: initial colour (CC_RGBINIT); out: the choice
    COLORREF* lpCustColors; // 16 colours
    DWORD Flags;
    LPARAM lCustData;
};

class CColorDialog : public CCommonDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

    CHOOSECOLOR& m_cc;

    // IDOK with the colour in m_cc.rgbResult, or IDCANCEL (the colour unchanged).
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF color) { m_cc.rgbResult = color; }
    static COLORREF* GetSavedCustomColors();

private:
    CHOOSECOLOR m_ccActual{};
};
