/*
 * Shows one pen's colour ranges as a tree, each range a top-level item with its two bounds as
 * children, and changes the pen's collection from the edit fields beside it. The mode decides
 * which buttons and fields are usable, and every handler moves between modes through setMode.
 * Selecting an item passes through OnNotify and rangeOf to showRange, which fills the fields. Save
 * and Delete change the collection first, then rebuild the whole tree and select an item again,
 * because the items hold plain pointers into that collection. SetColorRanges has to be called
 * before the dialog opens, or the tree stays empty.
 */
#include "dialogs/color_ranges_dlg.h"

#include "control/module_helpers.h"
#include "dialogs/dialog_images.h"
#include "engine/core/value_format.h"
#include "platform/com/com_variant.h"
#include "platform/com/error_info.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"

#include <algorithm>

namespace {

using namespace vodid::ui;
using Dlg = CColorRangesDlg;

constexpr UINT kMinText = 32793, kMaxText = 32794, kMinAboveMax = 32857, kInvalidCaption = 32858,
               kOverlap = 32859, kGroupText = 33150, kColorText = 33151, kMaxLabelText = 33152,
               kMinLabelText = 33153, kTitle = 33154, kAddText = 34006, kEditText = 34007,
               kDeleteText = 34008, kSaveText = 34009, kCancelText = 34004, kCloseText = 34010;
// Pixels of this colour in the bitmap are drawn transparent.
constexpr COLORREF kMaskColour = RGB(192, 255, 192);

// Save and Cancel take the places of Add and Edit: only one pair is shown at a time.
const DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    252,
    146,
    u"Color Ranges",
    8,
    u"MS Sans Serif",
    {control(u"", Dlg::IDC_RANGE_TREE, WC_TREEVIEW,
             WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                 TVS_DISABLEDRAGDROP | TVS_NOTOOLTIPS | TVS_SHOWSELALWAYS,
             7, 7, 132, 132),
     groupBox(u"Range Info:", Dlg::IDC_RANGE_INFO, 146, 7, 99, 72),
     ltext(u"Color:", Dlg::IDC_RANGE_COLOR_LABEL, 153, 22, 30, 8),
     control(u"", Dlg::IDC_RANGE_COLOR, u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 186, 19, 52, 14),
     ltext(u"Max:", Dlg::IDC_RANGE_MAX_LABEL, 153, 42, 30, 8),
     editText(Dlg::IDC_RANGE_MAX, 186, 40, 52, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     ltext(u"Min:", Dlg::IDC_RANGE_MIN_LABEL, 153, 60, 30, 8),
     editText(Dlg::IDC_RANGE_MIN, 186, 58, 52, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     pushButton(u"Add", Dlg::IDC_RANGE_ADD, 146, 87, 47, 14),
     pushButton(u"Edit", Dlg::IDC_RANGE_EDIT, 198, 87, 47, 14),
     pushButton(u"Delete", Dlg::IDC_RANGE_DELETE, 146, 106, 47, 14),
     pushButton(u"Save", Dlg::IDC_RANGE_SAVE, 146, 87, 47, 14),
     pushButton(u"Cancel", Dlg::IDC_RANGE_CANCEL, 198, 87, 47, 14),
     pushButton(u"Close", Dlg::IDC_RANGE_CLOSE, 198, 125, 47, 14)}};
const DialogResource kResource(kColorRangesDlgTemplate, kTemplate);

// Gives the text of a bound's item: the label from the string table, an arrow, then the formatted
// number.
CString boundText(UINT labelId, double value) {
    return LoadModuleString(labelId) + CString(u" ---> ") + FormatDouble(value, 3, true, 0);
}

} // namespace

BEGIN_MESSAGE_MAP(CColorRangesDlg, CDialog)
ON_BN_CLICKED(IDC_RANGE_ADD, OnAdd)
ON_BN_CLICKED(IDC_RANGE_EDIT, OnEdit)
ON_BN_CLICKED(IDC_RANGE_DELETE, OnDelete)
ON_BN_CLICKED(IDC_RANGE_SAVE, OnSave)
ON_BN_CLICKED(IDC_RANGE_CANCEL, OnCancelEdit)
ON_BN_CLICKED(IDC_RANGE_CLOSE, OnClose)
END_MESSAGE_MAP()

CColorRangesDlg::CColorRangesDlg(CWnd* parent) : CDialog(kColorRangesDlgTemplate, parent) {}

CColorRangesDlg::~CColorRangesDlg() = default;

// Runs in both directions: UpdateData(FALSE) writes the members to the controls, UpdateData(TRUE)
// reads them back and returns FALSE when a bound isn't a number. The tree and the picker are
// attached during the base OnInitDialog, so they can't be used before it.
void CColorRangesDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RANGE_TREE, m_tree);
    DDX_Control(dx, IDC_RANGE_COLOR, m_picker);
    DDX_ColourPicker(dx, IDC_RANGE_COLOR, m_colour);
    DDX_Text(dx, IDC_RANGE_MAX, m_max);
    DDX_Text(dx, IDC_RANGE_MIN, m_min);
}

BOOL CColorRangesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoadModuleString(kTitle));
    // The string table's texts replace the English ones of the template.
    const std::pair<int, UINT> labels[] = {{IDC_RANGE_INFO, kGroupText},
                                           {IDC_RANGE_COLOR_LABEL, kColorText},
                                           {IDC_RANGE_MAX_LABEL, kMaxLabelText},
                                           {IDC_RANGE_MIN_LABEL, kMinLabelText},
                                           {IDC_RANGE_ADD, kAddText},
                                           {IDC_RANGE_EDIT, kEditText},
                                           {IDC_RANGE_DELETE, kDeleteText},
                                           {IDC_RANGE_SAVE, kSaveText},
                                           {IDC_RANGE_CANCEL, kCancelText},
                                           {IDC_RANGE_CLOSE, kCloseText}};
    for (const auto& [id, text] : labels)
        SetDlgItemText(id, LoadModuleString(text));

    m_tree.setStyle(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, true);
    m_tree.setStyle(TVS_EDITLABELS | TVS_SINGLEEXPAND, false);
    if (m_images.Create(kColorRangesBitmap, 16, 10, kMaskColour))
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    fillTree();
    // Needs the filled tree; with no ranges it shows zeroes instead.
    selectTopItem(0);
    setMode(kBrowsing);
    return FALSE; // the focus went to the tree
}

// The tree doesn't own its normal image list, so the list is detached from it before being
// deleted.
void CColorRangesDlg::OnDestroy() {
    if (m_tree.GetSafeHwnd()) {
        m_tree.DeleteAllItems();
        m_tree.SetImageList(nullptr, TVSIL_NORMAL);
    }
    m_images.DeleteImageList();
    CDialog::OnDestroy();
}

// Compares addresses only and never reads through the pointer, so it can be asked about a range
// that has already left the collection.
int CColorRangesDlg::positionOf(const CQCColorRange* range) const {
    if (!m_ranges || !range) return -1;
    for (int i = 0; i < m_ranges->getCount(); ++i)
        if (m_ranges->getAt(i) == range) return i;
    return -1;
}

HTREEITEM CColorRangesDlg::topItemOf(HTREEITEM item) const {
    while (item && m_tree.GetParentItem(item))
        item = m_tree.GetParentItem(item);
    return item;
}

CQCColorRange* CColorRangesDlg::rangeOf(HTREEITEM item) const {
    HTREEITEM top = topItemOf(item);
    if (!top) return nullptr;
    // The item holds the range itself rather than its position: a repaint behind the dialog re-sorts
    // the pen's bands, and a position would then name another band.
    auto* range = reinterpret_cast<CQCColorRange*>(m_tree.GetItemData(top));
    return positionOf(range) >= 0 ? range : nullptr;
}

void CColorRangesDlg::fillTree() {
    m_tree.DeleteAllItems();
    if (!m_ranges) return;
    // The last image marks a range and image 1 its bounds; without images the index is kept at 0
    // instead of -1.
    const int lastImage = std::max(0, m_images.GetImageCount() - 1);
    for (int i = 0; i < m_ranges->getCount(); ++i) {
        CQCColorRange* range = m_ranges->getAt(i);
        CString text;
        // A range from 1.5 to 20 reads "1.500000 - 20.000000".
        text.Format(u"%f - %f", range->getMin(), range->getMax());
        HTREEITEM top = m_tree.InsertItem(text, lastImage, lastImage);
        m_tree.SetItemData(top, reinterpret_cast<DWORD_PTR>(range));
        m_tree.setItemColor(top, range->getLineInfo().getColor().getColor());
        m_tree.InsertItem(boundText(kMinText, range->getMin()), 1, 1, top);
        m_tree.InsertItem(boundText(kMaxText, range->getMax()), 1, 1, top);
    }
}

// Overwrites whatever was typed in the fields; null gives zero bounds and black.
void CColorRangesDlg::showRange(const CQCColorRange* range) {
    m_max = range ? range->getMax() : 0;
    m_min = range ? range->getMin() : 0;
    m_colour = range ? range->getLineInfo().getColor().getColor() : 0;
    UpdateData(FALSE);
}

// An index past the end selects nothing and shows zeroes. A negative index acts as 0, which also
// ends in zeroes when the tree is empty.
void CColorRangesDlg::selectTopItem(int index) {
    HTREEITEM item = m_tree.GetRootItem();
    for (int i = 0; item && i < index; ++i)
        item = m_tree.GetNextSiblingItem(item);
    if (item)
        m_tree.SelectItem(item); // TVN_SELCHANGED shows it
    else
        showRange(nullptr);
    // Selecting the item that is already selected sends no notification, so the fields are filled
    // here as well.
    if (item && m_tree.GetSelectedItem() == item) showRange(rangeOf(item));
}

// While adding or editing, Save and Cancel replace the browse buttons and the fields open up.
// While deleting, the browse buttons stay visible but everything is disabled.
void CColorRangesDlg::setMode(int mode) {
    m_mode = mode;
    const bool browsing = mode == kBrowsing, changing = mode == kAdding || mode == kEditing;
    const int browseButtons[] = {IDC_RANGE_ADD, IDC_RANGE_EDIT, IDC_RANGE_DELETE};
    for (int id : browseButtons) {
        GetDlgItem(id)->ShowWindow(changing ? SW_HIDE : SW_SHOW);
        GetDlgItem(id)->EnableWindow(browsing);
    }
    GetDlgItem(IDC_RANGE_CLOSE)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_RANGE_CLOSE)->EnableWindow(browsing);
    for (int id : {IDC_RANGE_SAVE, IDC_RANGE_CANCEL}) {
        GetDlgItem(id)->ShowWindow(changing ? SW_SHOW : SW_HIDE);
        GetDlgItem(id)->EnableWindow(changing);
    }
    for (int id : {IDC_RANGE_MAX, IDC_RANGE_MIN, IDC_RANGE_COLOR})
        GetDlgItem(id)->EnableWindow(changing);
    // A disabled tree keeps the user from selecting another range, which would overwrite the
    // fields in the middle of an edit.
    m_tree.EnableWindow(browsing);
    // Focus moves only after the target is enabled, since a disabled window can't take it.
    if (browsing)
        m_tree.SetFocus();
    else if (changing)
        GetDlgItem(IDC_RANGE_MAX)->SetFocus();
}

BOOL CColorRangesDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == static_cast<UINT_PTR>(IDC_RANGE_TREE) && hdr->code == TVN_SELCHANGED) {
        auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        showRange(rangeOf(nm->itemNew.hItem));
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// Starts from a red range with both bounds 0; nothing enters the collection until Save.
void CColorRangesDlg::OnAdd() {
    m_editing = nullptr;
    setMode(kAdding);
    m_colour = RGB(255, 0, 0);
    m_max = 0;
    m_min = 0;
    UpdateData(FALSE);
}

void CColorRangesDlg::OnEdit() {
    if (!m_tree.GetCount()) return;
    HTREEITEM top = topItemOf(m_tree.GetSelectedItem());
    CQCColorRange* range = rangeOf(top);
    // With a bound selected, the selection first moves up to its range, so the tree shows what is
    // being edited.
    if (!range || !m_tree.SelectItem(top)) return;
    m_editing = range;
    setMode(kEditing);
    showRange(range);
}

void CColorRangesDlg::OnDelete() {
    if (!m_tree.GetCount() || !m_ranges) return;
    HTREEITEM top = topItemOf(m_tree.GetSelectedItem());
    CQCColorRange* range = rangeOf(top);
    if (!range) return;
    // The place in the tree is counted apart from the position in the collection, as the two can
    // differ after a re-sort.
    int shown = 0;
    for (HTREEITEM i = m_tree.GetRootItem(); i && i != top; i = m_tree.GetNextSiblingItem(i))
        ++shown;
    setMode(kDeleting);
    // Remove counts from 1, positionOf from 0.
    CComVariant index(static_cast<LONG>(positionOf(range) + 1));
    m_ranges->Remove(&index);
    fillTree();
    int count = 0;
    for (HTREEITEM i = m_tree.GetRootItem(); i; i = m_tree.GetNextSiblingItem(i))
        ++count;
    // The next range takes the deleted one's place. Deleting the last of three gives min(2, 1) =
    // 1, the new last one; deleting the only one gives -1, and the fields show zeroes.
    selectTopItem(std::min(shown, count - 1));
    setMode(kBrowsing);
}

void CColorRangesDlg::invalid(UINT textId) {
    MessageBox(LoadModuleString(textId), LoadModuleString(kInvalidCaption), MB_OK | MB_ICONEXCLAMATION);
}

// Every check that fails returns before the mode changes, so the typed values stay for correction.
// Equal bounds are accepted.
void CColorRangesDlg::OnSave() {
    if (!UpdateData(TRUE) || !m_ranges) return;
    if (m_max < m_min) {
        invalid(kMinAboveMax);
        return;
    }
    for (int i = 0; i < m_ranges->getCount(); ++i) {
        CQCColorRange* other = m_ranges->getAt(i);
        // The edited range would otherwise collide with its own old bounds.
        if (m_mode == kEditing && other == m_editing.get()) continue;
        // Ranges may touch: beside 10 to 20, a new 20 to 30 passes because 20 > 20 is false, while
        // 15 to 25 is refused because 20 > 15 and 10 < 25.
        if (other->getMax() > m_min && other->getMin() < m_max) {
            invalid(kOverlap);
            return;
        }
    }
    if (m_mode == kAdding) {
        try {
            // Add hands out a reference to the new band; the collection keeps its own.
            if (LPDISPATCH added = m_ranges->Add(m_min, m_max, static_cast<LONG>(m_colour))) added->Release();
        } catch (const COleDispatchException& e) {
            // A refused Add leaves the dialog in adding mode with its values intact.
            ShowMessageBox(this, CString(e.m_strDescription.c_str()), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    } else if (m_mode == kEditing) {
        // If the range has left the collection meanwhile, the edit is dropped without a message.
        if (positionOf(m_editing.get()) >= 0) {
            m_editing->getLineInfo().setColor(m_colour);
            m_editing->setMax(m_max);
            m_editing->setMin(m_min);
        }
        m_editing = nullptr;
    }
    setMode(kBrowsing);
    fillTree();
    // Selects the first range, not necessarily the one just saved.
    selectTopItem(0);
}

// Nothing has to be undone, as only OnSave writes to a range; selecting the first item replaces
// the typed values.
void CColorRangesDlg::OnCancelEdit() {
    m_editing = nullptr;
    setMode(kBrowsing);
    selectTopItem(0);
}

void CColorRangesDlg::OnClose() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// The base handler isn't called, so Return can't close the dialog in the middle of an edit, and it
// does nothing while deleting.
void CColorRangesDlg::OnOK() {
    if (m_mode == kAdding || m_mode == kEditing)
        OnSave();
    else if (m_mode == kBrowsing)
        OnClose();
}
