/*
 * Gets a colour from the modal hook or, when the hook answers kModalRun, from Qt's own dialog.
 * Either way the choice ends up in m_cc.rgbResult, which also supplies the starting colour.
 */
#include "platform/ui/color_dialog.h"

#include "platform/gdi/gui_app.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_record.h"

#include <QColorDialog>

using namespace vodid::ui;

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : CCommonDialog(parent), m_cc(m_ccActual) {
    // m_cc refers to m_ccActual, which is zeroed before this body runs, so fields not set here
    // stay zero.
    m_cc.lStructSize = sizeof(CHOOSECOLOR);
    m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = GetSavedCustomColors();
}

COLORREF* CColorDialog::GetSavedCustomColors() {
    // One table serves every dialog in the process, so custom colours written through lpCustColors
    // last until the next one.
    static COLORREF colors[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colors;
}

INT_PTR CColorDialog::DoModal() {
    ModalRequest req;
    req.kind = ModalKind::ColorDialog;
    req.caption = CString(u"Color");
    req.flags = m_cc.Flags;
    req.dialog = this;
    req.owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : m_cc.hwndOwner;
    COLORREF before = m_cc.rgbResult;
    INT_PTR answer = askModalHook(req);
    if (answer == kModalRun) {
        vodid::gdi::ensureGuiApp();
        if (!hasDisplay() || !onUiThread()) return IDCANCEL;
        QColor initial(GetRValue(before), GetGValue(before), GetBValue(before));
        QColor c = QColorDialog::getColor(initial, isLive(req.owner) ? req.owner->widget.data() : nullptr,
                                          toQString(req.caption));
        if (!c.isValid()) return IDCANCEL;
        m_cc.rgbResult = RGB(c.red(), c.green(), c.blue());
        return IDOK;
    }
    if (answer != IDOK) {
        // The hook can reach the dialog through req.dialog and may have changed the colour before
        // cancelling.
        m_cc.rgbResult = before;
        return IDCANCEL;
    }
    // Drops the high byte, leaving plain RGB: 0x02112233 becomes 0x00112233.
    m_cc.rgbResult &= 0x00FFFFFF;
    return IDOK;
}
