// One hook for every modal question the layer asks a person: message boxes, dialogs run with DoModal,
// and the file, colour and print dialogs. Tests install a hook and answer without blocking; a host can
// log or script answers. Without a hook the real dialog runs (with a display), or, for message boxes
// on a process without a display, the text goes to standard error and the default button answers.
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/ui_types.h"

#include <functional>

class CDialog;

namespace vodid::ui {

enum class ModalKind { MessageBox, Dialog, FileDialog, ColorDialog, PrintDialog };

struct ModalRequest {
    ModalKind kind = ModalKind::MessageBox;
    CString caption;
    CString text;              // message boxes: the message
    UINT flags = 0;            // message boxes: MB_* ; common dialogs: their flags
    CDialog* dialog = nullptr; // dialogs: the dialog object (CFileDialog, CColorDialog, CPrintDialog, ...)
    HWND owner = nullptr;
    UINT templateId = 0; // dialogs from a template
};

// Answer of a hook that lets the request go on as if there were no hook. For a dialog run with DoModal
// the dialog then runs its own modal loop (a timer or a posted message can end it).
inline constexpr INT_PTR kModalRun = INT32_MIN;

// Dialogs run with DoModal ask the hook after their window exists and OnInitDialog has run, so a hook
// may set control texts; answering IDOK runs OnOK (data exchange, then EndDialog), IDCANCEL runs
// OnCancel, any other answer ends the dialog with that value. Common dialogs and message boxes ask
// before showing anything; the hook fills the dialog's results (CFileDialog::setChosenPath,
// CColorDialog::m_cc.rgbResult, CPrintDialog::choosePdfFile / choosePrinter) and answers IDOK or
// IDCANCEL.
using ModalHook = std::function<INT_PTR(const ModalRequest&)>;

// Installs hook for the whole process (empty: none); answers the previous one.
ModalHook setModalHook(ModalHook hook);
bool hasModalHook();
// Asks the hook; kModalRun when there is none or it lets the request go on.
INT_PTR askModalHook(const ModalRequest& request);

// Installs a hook for the life of the object, then puts the previous one back.
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook) : m_prev(setModalHook(std::move(hook))) {}
    ~ScopedModalHook() { setModalHook(std::move(m_prev)); }
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    ModalHook m_prev;
};

// Whether a person can answer (a display platform; not offscreen or minimal).
bool canShowDialogs();

} // namespace vodid::ui
