// The narrow faces through which the control reaches the configuration dialogs: the pens quick-settings
// popup, the Pens page's add-pen-and-choose-source step and the panning and zooming dialog's re-query. The
// dialogs install them when they are part of the module (the Pens page's step and the re-query are there
// from the start); until then the control answers E_NOTIMPL where it would open one.
#pragma once

#include "platform/base/win_types.h"

#include <functional>
#include <memory>

class CTRENDCtrl;

// The modeless pens popup as the control drives it.
class IPensPopup {
public:
    virtual ~IPensPopup() = default;
    // Shows the popup with freshly built pen bars.
    virtual void ShowPopup() = 0;
    // Removes the pen bars and hides the popup.
    virtual void ClosePopup() = 0;
    // Hides the popup, keeping its bars.
    virtual void HidePopup() = 0;
    // Rebuilds the pen bars (pens or language changed).
    virtual void RefreshPenBars() = 0;
    // Enables the Add control and the pen bars' definition controls.
    virtual void EnableControls(BOOL addPen, BOOL penDefinition) = 0;
    virtual BOOL IsVisible() const = 0;
};

// The Pens page's add-pen-and-choose-source step on a page built hidden for the control.
HRESULT AddPenAndChooseSourceOnPage(CTRENDCtrl* control, bool* added);

// The panning and zooming dialog's all-pens step with command 0, run hidden on the control's graph.
HRESULT RefreshAllPens(CTRENDCtrl* control);

struct VodidControlDialogs {
    // A new, hidden popup for the control (no parent window).
    std::function<std::unique_ptr<IPensPopup>(CTRENDCtrl*)> createPensPopup;
    // The Pens page's add-pen-and-choose-source step run without showing the page; *added tells whether a
    // pen was added (false when the user cancelled).
    std::function<HRESULT(CTRENDCtrl*, bool* added)> addPenAndChooseSource = AddPenAndChooseSourceOnPage;
    // The panning and zooming dialog's all-pens step with command 0 (every pen fetches its range again).
    std::function<HRESULT(CTRENDCtrl*)> refreshData = RefreshAllPens;
};

// The module's installed dialog faces (empty functions: the dialog is not there).
VodidControlDialogs& ControlDialogs();
