/*
 * Edits the chart's tooltip fields as two lists and writes the outcome back as a bit mask. Opening
 * puts every field into the left list, then moves those set in the configuration's mask to the
 * right one; the four buttons shift entries either way through MoveItem. Each entry carries its
 * field bit as item data, so the lists themselves hold the whole working state. The configuration
 * is written in OnOK alone, so Cancel leaves the mask as it was.
 */
#include "dialogs/tooltip_cnfg_dlg.h"

#include "control/module_helpers.h"
#include "trend/tooltip_config.h"

#include <vector>

namespace {

using namespace vodid::ui;

constexpr UINT kStringDisplayed = 33500, kStringNotDisplayed = 33501, kStringTitle = 33502, kStringOK = 34003,
               kStringCancel = 34004;
// Every field bit: 1 to 2048.
constexpr LONG kFieldBits = (1 << CQCTRENDTooltipConfig::kFieldCount) - 1;

const DialogTemplate kTooltipCnfg{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    262,
    157,
    u"Tooltip Configuration",
    8,
    u"MS Sans Serif",
    {ltext(u"Not Displayed:", IDC_TOOLTIP_NOT_DISPLAYED_LABEL, 7, 7, 100, 8),
     listBox(IDC_TOOLTIP_NOT_DISPLAYED, 7, 18, 100, 112, LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP),
     pushButton(u">", IDC_TOOLTIP_ADD, 113, 34, 36, 14),
     pushButton(u">>", IDC_TOOLTIP_ADD_ALL, 113, 52, 36, 14),
     pushButton(u"<", IDC_TOOLTIP_REMOVE, 113, 76, 36, 14),
     pushButton(u"<<", IDC_TOOLTIP_REMOVE_ALL, 113, 94, 36, 14),
     ltext(u"Displayed:", IDC_TOOLTIP_DISPLAYED_LABEL, 155, 7, 100, 8),
     listBox(IDC_TOOLTIP_DISPLAYED, 155, 18, 100, 112, LBS_NOINTEGRALHEIGHT | WS_TABSTOP),
     defPushButton(u"OK", IDOK, 151, 136, 50, 14), pushButton(u"Cancel", IDCANCEL, 205, 136, 50, 14)}};
const DialogResource kTooltipCnfgResource(kTooltipCnfgDlgTemplate, kTooltipCnfg);

} // namespace

BEGIN_MESSAGE_MAP(CTooltipCnfgDlg, CDialog)
ON_BN_CLICKED(IDC_TOOLTIP_ADD, OnAdd)
ON_BN_CLICKED(IDC_TOOLTIP_ADD_ALL, OnAddAll)
ON_BN_CLICKED(IDC_TOOLTIP_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_TOOLTIP_REMOVE_ALL, OnRemoveAll)
END_MESSAGE_MAP()

CTooltipCnfgDlg::CTooltipCnfgDlg(CWnd* parent) : CDialog(kTooltipCnfgDlgTemplate, parent) {}

BOOL CTooltipCnfgDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list members work only after they are attached to their windows, so this precedes the
    // filling below.
    m_notDisplayed.SubclassDlgItem(IDC_TOOLTIP_NOT_DISPLAYED, this);
    m_displayed.SubclassDlgItem(IDC_TOOLTIP_DISPLAYED, this);

    SetWindowText(LoadModuleString(kStringTitle));
    SetDlgItemText(IDC_TOOLTIP_DISPLAYED_LABEL, LoadModuleString(kStringDisplayed));
    SetDlgItemText(IDC_TOOLTIP_NOT_DISPLAYED_LABEL, LoadModuleString(kStringNotDisplayed));
    SetDlgItemText(IDOK, LoadModuleString(kStringOK));
    SetDlgItemText(IDCANCEL, LoadModuleString(kStringCancel));

    // All fields start as not displayed, so without a configuration the right list simply stays
    // empty.
    for (int n = 0; n < CQCTRENDTooltipConfig::kFieldCount; ++n) {
        const LONG bit = LONG(1) << n;
        const int at = m_notDisplayed.AddString(LoadModuleString(CQCTRENDTooltipConfig::FieldNameId(bit)));
        m_notDisplayed.SetItemData(at, static_cast<DWORD_PTR>(bit));
    }
    // The shown fields move over in bit order; each leaves its place, so the next field of the list
    // is looked up by its bit.
    const LONG mask = m_pConfig ? m_pConfig->getMask() : 0;
    for (int n = 0; n < CQCTRENDTooltipConfig::kFieldCount; ++n) {
        const LONG bit = LONG(1) << n;
        if (!(mask & bit)) continue;
        for (int i = 0; i < m_notDisplayed.GetCount(); ++i)
            if (static_cast<LONG>(m_notDisplayed.GetItemData(i)) == bit) {
                MoveItem(m_notDisplayed, i, m_displayed);
                break;
            }
    }
    return TRUE;
}

// Text and bit are read before the deletion, after which the index names another entry. The bit is
// stored at the position AddString answers.
int CTooltipCnfgDlg::MoveItem(CListBox& from, int index, CListBox& to) {
    CString text;
    from.GetText(index, text);
    const DWORD_PTR bit = from.GetItemData(index);
    from.DeleteString(static_cast<UINT>(index));
    const int at = to.AddString(text);
    to.SetItemData(at, bit);
    return at;
}

void CTooltipCnfgDlg::OnAdd() {
    const int count = m_notDisplayed.GetSelCount();
    if (m_notDisplayed.GetCount() <= 0 || count <= 0) return;
    std::vector<int> selected(static_cast<size_t>(count));
    m_notDisplayed.GetSelItems(count, selected.data());
    // From the bottom of the selection upwards, so that the positions still to move stay valid.
    int last = -1;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        last = MoveItem(m_notDisplayed, *it, m_displayed);
    // The bottom entry is the one moved last, the topmost of the selection: with entries 1 and 3
    // selected, 3 moves first and 1 ends up selected.
    if (last >= 0) m_displayed.SetCurSel(m_displayed.GetCount() - 1);
}

void CTooltipCnfgDlg::OnAddAll() {
    // Taking entry 0 each time moves the entries in their present order.
    while (m_notDisplayed.GetCount() > 0)
        MoveItem(m_notDisplayed, 0, m_displayed);
}

void CTooltipCnfgDlg::OnRemove() {
    const int selected = m_displayed.GetCurSel();
    if (m_displayed.GetCount() <= 0 || selected < 0) return;
    MoveItem(m_displayed, selected, m_notDisplayed);
    const int count = m_displayed.GetCount();
    // The entry that slid into the gap is selected, or the new last one: removing position 4 of
    // five leaves four entries and selects position 3.
    if (count > 0) m_displayed.SetCurSel(selected < count ? selected : count - 1);
}

void CTooltipCnfgDlg::OnRemoveAll() {
    while (m_displayed.GetCount() > 0)
        MoveItem(m_displayed, 0, m_notDisplayed);
}

void CTooltipCnfgDlg::OnOK() {
    LONG shown = 0;
    for (int i = 0; i < m_displayed.GetCount(); ++i)
        shown |= static_cast<LONG>(m_displayed.GetItemData(i));
    // With twelve fields, an old mask of 0x1003 and only bit 4 displayed give 0x1004: 0x1000
    // survives, bits 1 and 2 go.
    if (m_pConfig) m_pConfig->setMask((m_pConfig->getMask() & ~kFieldBits) | (shown & kFieldBits));
    CDialog::OnOK();
}
