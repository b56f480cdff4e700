// CCommonDialog: base of the file, colour and print dialogs. They ask the modal hook first (see
// modal_hook.h); without a hook they run the toolkit's dialog when a display is there, and answer
// IDCANCEL when nobody can choose.
#pragma once

#include "platform/ui/dialog.h"

class CCommonDialog : public CDialog {
public:
    explicit CCommonDialog(CWnd* parent) : CDialog(static_cast<UINT>(0), parent) {}
};
