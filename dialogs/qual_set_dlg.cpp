/*
 * Edits the named sets of point-quality definitions held by m_store, with the sets in a tree and
 * the entries of the chosen set in a list. The chosen set is kept by name in m_chosen and looked
 * up again for each action. A click on a cell opens a text box, a style list or a colour popup;
 * each remembers its row and hands its result as text to commitCell, which checks it and changes
 * the entry. Edits go straight into the store's sets and set m_modified, and OnOK then saves the
 * store, while a renamed set is saved at once. Tree and list are rebuilt from the store wherever
 * names or order change, as rows are matched to entries by name.
 */
#include "dialogs/qual_set_dlg.h"

#include "control/module_helpers.h"
#include "dialogs/dialog_images.h"
#include "engine/graph/colour_popup.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

#include <algorithm>

namespace {

using namespace vodid::ui;
using Dlg = CQualSetDlg;

// Ids for LoadModuleString. Some stand for a run of consecutive texts: kFirstStyleText for the
// five line styles, kFirstColumnText for the leading column titles.
constexpr UINT kCustomText = 32783, kNoneStyleText = 32795, kFirstStyleText = 32796, kUseText = 33208,
               kTitle = 33209, kFirstColumnText = 33210, kColorColumnText = 33231, kTextColumnText = 33214,
               kNewSetText = 33215, kCopySetText = 33216, kPasteSetText = 33217, kDeleteSetText = 33218,
               kNewSetName = 33219, kDeleteQuestion = 33220, kDeleteCaption = 33221, kUniqueName = 33222,
               kNameTakenCaption = 33223, kNewEntryText = 33224, kDeleteEntryText = 33225,
               kMoveUpText = 33226, kMoveDownText = 33227, kNewEntryName = 33228, kUndefinedText = 33229,
               kNoColourText = 33232, kOkText = 34003, kCancelText = 34004;
constexpr char16_t kRootText[] = u"Quality Sets";

const DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    420,
    159,
    u"Vodid Point-Quality Definitions",
    8,
    u"MS Sans Serif",
    {control(u"", Dlg::IDC_SET_TREE, WC_TREEVIEW,
             WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                 TVS_EDITLABELS | TVS_SHOWSELALWAYS,
             7, 7, 92, 145),
     comboBox(Dlg::IDC_SET_LIST, 106, 7, 110, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     autoCheckBox(u"Use Quality Sets", Dlg::IDC_USE_QUALSETS, 226, 9, 110, 10, WS_TABSTOP),
     control(u"", Dlg::IDC_ENTRY_LIST, WC_LISTVIEW,
             WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 106, 24,
             307, 110),
     // Shown over the entry list while a cell is edited.
     control(u"", Dlg::IDC_CELL_EDIT, u"EDIT", WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, 134,
             24, 40, 12),
     control(u"", Dlg::IDC_STYLE_LIST, WC_LISTVIEW, WS_BORDER | LVS_SMALLICON | LVS_SINGLESEL, 134, 24, 70,
             70),
     defPushButton(u"OK", IDOK, 309, 139, 50, 14), pushButton(u"Cancel", IDCANCEL, 363, 139, 50, 14)}};
const DialogResource kResource(kQualSetDlgTemplate, kTemplate);

// Eight digits with leading zeros, the form commitCell reads back: 16 becomes "0x00000010".
CString hex(DWORD value) {
    CString s;
    s.Format(u"0x%08X", value);
    return s;
}

CString decimal(LONG value) {
    CString s;
    s.Format(u"%d", value);
    return s;
}

// The whole text as a number of the base; false for anything else or a number out of range.
bool readNumber(const CString& text, int base, int64_t& value) {
    if (text.IsEmpty()) return false;
    int64_t v = 0;
    bool negative = false;
    int i = 0;
    // A sign is taken in decimal only, so a hexadecimal field cannot become negative.
    if (base == 10 && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // A sign alone is not a number.
    if (i >= text.GetLength()) return false;
    for (; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        v = v * base + digit;
        // Tested after every digit, so v never grows past what 64 bits hold, however long the
        // text. The limit is that of 32 unsigned bits; callers that need a signed 32-bit value
        // check the range themselves.
        if (v > 0xFFFFFFFFll) return false;
    }
    value = negative ? -v : v;
    return true;
}

// Line breaks come from the cell box, which is a multiline edit, and must not get into a name.
bool hasLineBreak(const CString& text) {
    return text.Find(u'\r') >= 0 || text.Find(u'\n') >= 0;
}

// A name the dialog takes for a set or an entry: one the file can hold as a section name or key,
// without brackets anywhere (a "[" inside a key line starts a section for a reader that scans lines).
bool acceptableName(const CString& name) {
    return CQualSet::IsStorableName(name) && name.Find(u'[') < 0 && name.Find(u']') < 0 &&
           !hasLineBreak(name);
}

} // namespace

BEGIN_MESSAGE_MAP(CQualSetDlg, CDialog)
ON_COMMAND(ID_NEW_SET, OnNewSet)
ON_COMMAND(ID_COPY_SET, OnCopySet)
ON_COMMAND(ID_PASTE_SET, OnPasteSet)
ON_COMMAND(ID_DELETE_SET, OnDeleteSet)
ON_COMMAND(ID_NEW_ENTRY, OnNewEntry)
ON_COMMAND(ID_MOVE_UP, OnMoveUp)
ON_COMMAND(ID_MOVE_DOWN, OnMoveDown)
ON_COMMAND(ID_DELETE_ENTRY, OnDeleteEntry)
ON_EN_CHANGE(IDC_CELL_EDIT, OnCellEditChange)
ON_EN_KILLFOCUS(IDC_CELL_EDIT, OnCellEditKillFocus)
ON_MESSAGE(QCM_COLOURENDOK, OnColourChosen)
ON_MESSAGE(QCM_COLOURENDCANCEL, OnColourCancelled)
END_MESSAGE_MAP()

CQualSetDlg::CQualSetDlg(CWnd* parent) : CDialog(kQualSetDlgTemplate, parent) {}

CQualSetDlg::~CQualSetDlg() = default;

void CQualSetDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SET_TREE, m_tree);
    DDX_Control(dx, IDC_ENTRY_LIST, m_entries);
    DDX_Control(dx, IDC_STYLE_LIST, m_styles);
    DDX_Control(dx, IDC_CELL_EDIT, m_cellEdit);
    DDX_Control(dx, IDC_SET_LIST, m_setList);
    // The check box and m_useQualSets are exchanged both ways: shown when the dialog opens, read
    // back when it closes with OK.
    DDX_Check(dx, IDC_USE_QUALSETS, m_useQualSets);
}

BOOL CQualSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoadModuleString(kTitle));
    SetDlgItemText(IDC_USE_QUALSETS, LoadModuleString(kUseText));
    SetDlgItemText(IDOK, LoadModuleString(kOkText));
    SetDlgItemText(IDCANCEL, LoadModuleString(kCancelText));

    m_entries.SetExtendedStyle(m_entries.GetExtendedStyle() | LVS_EX_GRIDLINES);
    CRect client;
    m_entries.GetClientRect(&client);
    // The columns share the width equally and the last takes the remainder. With six columns in
    // 400 pixels, five get 66 and the last 70, so no strip is left over.
    const int width = client.Width() / kColumns;
    for (int c = 0; c < kColumns; ++c) {
        // The title of the colour column has an id away from the run at kFirstColumnText, so
        // colour and text are picked by column and the others by offset.
        const UINT text = c == kColor  ? kColorColumnText
                          : c == kText ? kTextColumnText
                                       : kFirstColumnText + c;
        m_entries.InsertColumn(c, LoadModuleString(text), LVCFMT_LEFT,
                               c == kColumns - 1 ? client.Width() - width * (kColumns - 1) : width);
    }

    // The order of the icons is fixed by the image numbers used when tree items are inserted: 0
    // for the root, 1 for a set, 2 for an entry.
    if (m_treeImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0)) {
        for (UINT icon : {kQualRootIcon, kQualSetIcon, kQualEntryIcon})
            m_treeImages.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(icon)));
        m_tree.SetImageList(&m_treeImages, TVSIL_NORMAL);
    }
    // Six line samples of 32 x 8 pixels, in the same order as the texts in fillStyleList, which
    // uses one index for both.
    if (m_styleImages.Create(32, 8, ILC_COLOR32 | ILC_MASK, 6, 0)) {
        for (UINT icon : {kLineNoneIcon, kLineSolidIcon, kLineDashIcon, kLineDotIcon, kLineDashDotIcon,
                          kLineDashDotDotIcon})
            m_styleImages.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(icon)));
        m_styles.SetImageList(&m_styleImages, LVSIL_SMALL);
    }
    // Without a store the lists stay empty, and the handlers that would change something return
    // early.
    if (m_store) {
        fillSetList();
        fillTree();
        fillStyleList();
        fillEntryList(chosenSet());
    }
    return TRUE;
}

void CQualSetDlg::OnDestroy() {
    if (m_tree.GetSafeHwnd()) {
        // The controls give up the image lists before these are deleted, so that neither refers to
        // a list that is gone. This runs before the base class handles the destruction, while the
        // child windows still exist.
        m_tree.DeleteAllItems();
        m_tree.SetImageList(nullptr, TVSIL_NORMAL);
    }
    if (m_styles.GetSafeHwnd()) m_styles.SetImageList(nullptr, LVSIL_SMALL);
    m_treeImages.DeleteImageList();
    m_styleImages.DeleteImageList();
    m_copied.reset();
    CDialog::OnDestroy();
}

void CQualSetDlg::OnOK() {
    // The sets in memory already hold the edits; only the file is still behind. An untouched
    // dialog writes nothing.
    if (m_store && m_modified) {
        m_store->Save();
        m_modified = false;
    }
    CDialog::OnOK();
}

// ---- filling --------------------------------------------------------------------------------------

CQualSet* CQualSetDlg::chosenSet() const {
    return m_store ? m_store->FindSet(m_chosen) : nullptr;
}

void CQualSetDlg::fillSetList() {
    m_setList.ResetContent();
    // The blank first row stands for no chosen set, so set i is at row i + 1. The combo box is not
    // sorted, which keeps the rows in the store's order.
    m_setList.AddString(u"");
    int chosen = 0;
    for (int i = 0; m_store && i < m_store->GetCount(); ++i) {
        m_setList.AddString(m_store->GetAt(i)->GetName());
        if (m_store->GetAt(i)->GetName() == m_chosen) chosen = i + 1;
    }
    m_setList.SetCurSel(chosen);
}

// Rebuilds all three levels from the store. Only the root and the chosen set come up expanded,
// since the state of the old items is lost.
void CQualSetDlg::fillTree() {
    m_tree.DeleteAllItems();
    HTREEITEM root = m_tree.InsertItem(kRootText, 0, 0);
    HTREEITEM chosen = nullptr;
    for (int i = 0; m_store && i < m_store->GetCount(); ++i) {
        const CQualSet* set = m_store->GetAt(i);
        HTREEITEM item = m_tree.InsertItem(set->GetName(), 1, 1, root);
        for (int e = 0; e < set->GetEntryCount(); ++e)
            m_tree.InsertItem(set->GetEntry(e)->GetName(), 2, 2, item);
        if (set->GetName() == m_chosen) chosen = item;
    }
    m_tree.Expand(root, TVE_EXPAND);
    if (chosen) {
        m_tree.Expand(chosen, TVE_EXPAND);
        m_tree.EnsureVisible(chosen);
        // Selecting sends TVN_SELCHANGED and so runs onTreeSelection, which chooses the same set
        // again. This is why m_chosen must be right before the tree is filled.
        m_tree.SelectItem(chosen);
    }
}

// Row i is entry i of the set. A null set leaves the list empty.
void CQualSetDlg::fillEntryList(const CQualSet* set) {
    m_entries.DeleteAllItems();
    if (!set) return;
    for (int i = 0; i < set->GetEntryCount(); ++i) {
        const CQualEntry* e = set->GetEntry(i);
        m_entries.InsertItem(i, e->GetName());
        m_entries.SetItemText(i, kMask, hex(e->GetMask()));
        m_entries.SetItemText(i, kValue, hex(e->GetValue()));
        m_entries.SetItemText(i, kStyle, decimal(e->GetLineStyle()));
        // A colour of -1 means none and is shown as a word; commitCell and the drawing code
        // compare the cell with the same loaded text.
        m_entries.SetItemText(i, kColor,
                              e->GetColor() == -1 ? LoadModuleString(kNoColourText) : decimal(e->GetColor()));
        m_entries.SetItemText(i, kText, e->GetText());
    }
}

void CQualSetDlg::fillStyleList() {
    m_styles.DeleteAllItems();
    // The texts for style -1 and for styles 0 to 4, in the order of the images.
    const UINT texts[] = {kNoneStyleText,      kFirstStyleText,     kFirstStyleText + 1,
                          kFirstStyleText + 2, kFirstStyleText + 3, kFirstStyleText + 4};
    for (int i = 0; i < 6; ++i) {
        m_styles.InsertItem(i, LoadModuleString(texts[i]), i);
        // The item data holds the line style, one less than the index: item 0 is -1 for none, item
        // 1 is 0 for a solid line, item 5 is 4. The double cast carries the sign of -1 through the
        // pointer-sized value.
        m_styles.SetItemData(i, static_cast<DWORD_PTR>(static_cast<intptr_t>(i - 1)));
    }
    m_styles.ShowWindow(SW_HIDE);
}

// ---- the tree -------------------------------------------------------------------------------------

CQualSet* CQualSetDlg::setOf(HTREEITEM item) const {
    HTREEITEM root = m_tree.GetRootItem();
    if (!item || !m_store || item == root) return nullptr;
    HTREEITEM parent = m_tree.GetParentItem(item);
    HTREEITEM setItem = parent == root ? item : parent;
    return setItem ? m_store->FindSet(m_tree.GetItemText(setItem)) : nullptr;
}

// Looks only at the direct children of the root, so an entry with the same name as a set is not
// found by mistake.
HTREEITEM CQualSetDlg::setItemOf(const CString& name) const {
    HTREEITEM root = m_tree.GetRootItem();
    for (HTREEITEM i = root ? m_tree.GetChildItem(root) : nullptr; i; i = m_tree.GetNextSiblingItem(i))
        if (m_tree.GetItemText(i) == name) return i;
    return nullptr;
}

void CQualSetDlg::onTreeSelection(HTREEITEM item) {
    CQualSet* set = setOf(item);
    // Selecting the root or nothing keeps the set chosen before. Selecting an entry chooses the
    // set it belongs to.
    if (!set) return;
    m_chosen = set->GetName();
    fillSetList();
    fillEntryList(set);
}

void CQualSetDlg::onTreeRightClick() {
    if (!m_store) return;
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint pt = screen;
    m_tree.ScreenToClient(&pt);
    UINT flags = 0;
    HTREEITEM item = m_tree.HitTest(pt, &flags);
    if (!item || !(flags & TVHT_ONITEM)) return;
    // A right click does not move the selection by itself, but the copy and delete commands work
    // on the selected item, so the clicked one is selected first.
    m_tree.SelectItem(item);
    HTREEITEM root = m_tree.GetRootItem();
    const bool onSet = m_tree.GetParentItem(item) == root && item != root;
    // Entries have no menu in the tree; theirs opens from the list.
    if (item != root && !onSet) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_NEW_SET, LoadModuleString(kNewSetText));
    if (item == root) {
        // Pasting is offered on the root only, and only after a set was copied.
        if (m_copied) menu.AppendMenu(MF_STRING, ID_PASTE_SET, LoadModuleString(kPasteSetText));
    } else {
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_COPY_SET, LoadModuleString(kCopySetText));
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_DELETE_SET, LoadModuleString(kDeleteSetText));
    }
    // With TPM_RETURNCMD the menu returns the command instead of sending it, and 0 if it was
    // dismissed. The command is then sent to the dialog, where the message map finds its handler.
    if (UINT cmd = static_cast<UINT>(
            menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this)))
        SendMessage(WM_COMMAND, cmd, 0);
}

void CQualSetDlg::OnNewSet() {
    if (!m_store) return;
    const CString name = m_store->MakeUniqueName(LoadModuleString(kNewSetName));
    // An empty result means that no free name was found.
    if (name.IsEmpty()) return;
    auto set = std::make_unique<CQualSet>(name);
    // The store owns the set once AddSet has succeeded. Until then the unique_ptr does, so a
    // refused set is freed on return; release must come only after success.
    if (!m_store->AddSet(set.get())) return;
    CQualSet* added = set.release();
    HTREEITEM item = m_tree.InsertItem(name, 1, 1, m_tree.GetRootItem());
    // Set before the item is selected, so that m_chosen and the selection agree when the tree's
    // notification arrives.
    m_chosen = name;
    m_tree.EnsureVisible(item);
    m_tree.SelectItem(item);
    fillSetList();
    fillEntryList(added);
    m_modified = true;
}

void CQualSetDlg::OnCopySet() {
    const CQualSet* set = setOf(m_tree.GetSelectedItem());
    if (!set) return;
    // m_copied owns the copy, which lives until the next copy or until the dialog is destroyed. An
    // entry selected in the tree copies its whole set.
    m_copied.reset(set->Copy());
}

void CQualSetDlg::OnPasteSet() {
    if (!m_store || !m_copied) return;
    const CString name = m_store->MakeUniqueName(m_copied->GetName());
    if (name.IsEmpty()) return; // all the names are taken
    // A second copy goes to the store, so the same set can be pasted again, each time under a new
    // free name.
    std::unique_ptr<CQualSet> copy(m_copied->Copy());
    copy->SetName(name);
    if (!m_store->AddSet(copy.get())) return;
    CQualSet* added = copy.release();
    // Chosen before the tree and the combo box are filled, because both mark the set that m_chosen
    // names.
    m_chosen = name;
    fillEntryList(added);
    fillTree();
    fillSetList();
    m_modified = true;
}

void CQualSetDlg::OnDeleteSet() {
    HTREEITEM item = m_tree.GetSelectedItem();
    const CQualSet* set = setOf(item);
    // setOf also gives a set for a selected entry, so the parent is checked too: an entry must not
    // delete its whole set.
    if (!set || m_tree.GetParentItem(item) != m_tree.GetRootItem()) return;
    // The name is copied because it is still needed for the store after the question, and the set
    // it came from ends there.
    const CString name = set->GetName();
    const CString question = LoadModuleString(kDeleteQuestion) + name + CString(u"?");
    if (MessageBox(question, LoadModuleString(kDeleteCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    m_store->DeleteSet(name);
    m_tree.DeleteItem(item);
    m_chosen.Empty();
    fillSetList();
    m_entries.DeleteAllItems();
}

bool CQualSetDlg::onEndLabelEdit(const NMTVDISPINFO& info) {
    // The text is null when the operator cancelled the label edit.
    if (!m_store || !info.item.pszText) return false;
    CQualSet* set = setOf(info.item.hItem);
    if (!set) return false;
    // Taken before the rename, after which the set no longer bears it.
    const CString oldName = set->GetName();
    const CString newName(info.item.pszText);
    // Names equal but for case are one in the file: the set's own name counts too.
    for (int i = 0; i < m_store->GetCount(); ++i)
        if (m_store->GetAt(i)->GetName().CompareNoCase(newName) == 0) {
            MessageBox(LoadModuleString(kUniqueName), LoadModuleString(kNameTakenCaption),
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    // The name is checked before the store sees it. A false result makes the tree put the old
    // label back.
    if (!acceptableName(newName) || !m_store->RenameSet(oldName, newName)) return false;
    // The old section left the file; the set goes there under its new name at once, so that a Cancel
    // does not lose it.
    m_store->SaveSet(newName);
    // chosenSet searches by name, so without this the renamed set would no longer be found and its
    // entries could not be edited.
    if (m_chosen == oldName || m_tree.GetSelectedItem() == info.item.hItem) m_chosen = newName;
    fillSetList();
    m_modified = true;
    return true;
}

// ---- the entry list -------------------------------------------------------------------------------

CQualEntry* CQualSetDlg::menuEntry(CQualSet** set) const {
    *set = chosenSet();
    if (!*set || m_menuRow < 0 || m_menuRow >= m_entries.GetItemCount()) return nullptr;
    return (*set)->FindEntry(m_entries.GetItemText(m_menuRow, kAlias));
}

// For changes of an entry's name, place or existence, which show in the tree as well as in the
// list. Values shown only in the list are updated cell by cell in commitCell.
void CQualSetDlg::entryChanged(CQualSet* set) {
    fillEntryList(set);
    fillTree();
    m_modified = true;
}

void CQualSetDlg::onEntryRightClick(int row) {
    if (!m_store) return;
    // Kept for the command handlers, which run after the menu has closed and no longer know the
    // row.
    m_menuRow = row;
    const int count = m_entries.GetItemCount();
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_NEW_ENTRY, LoadModuleString(kNewEntryText));
    // A click below the rows gives -1 and offers only the new entry.
    if (row >= 0 && row < count) {
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_DELETE_ENTRY, LoadModuleString(kDeleteEntryText));
        if (row > 0) {
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, ID_MOVE_UP, LoadModuleString(kMoveUpText));
        }
        if (row < count - 1) {
            // A middle row already got its separator with Move Up, so only the first row needs one
            // here.
            if (row == 0) menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, ID_MOVE_DOWN, LoadModuleString(kMoveDownText));
        }
    }
    CPoint screen;
    ::GetCursorPos(&screen);
    if (UINT cmd = static_cast<UINT>(
            menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this)))
        SendMessage(WM_COMMAND, cmd, 0);
}

void CQualSetDlg::OnNewEntry() {
    CQualSet* set = chosenSet();
    if (!set) return;
    // The file keeps one line per name (ignoring case): NewEntry, NewEntry1, NewEntry2, ...
    const CString base = LoadModuleString(kNewEntryName);
    CString name = base;
    // Ends because the set is finite: each taken name uses up an entry. With "NewEntry" and
    // "newentry1" present, the first two tries fail and the third, "NewEntry2", is used.
    for (int n = 1;; ++n) {
        bool taken = false;
        for (int i = 0; i < set->GetEntryCount() && !taken; ++i)
            taken = set->GetEntry(i)->GetName().CompareNoCase(name) == 0;
        if (!taken) break;
        name.Format(u"%s%d", base.GetString(), n);
    }
    auto entry = std::make_unique<CQualEntry>(
        name, CString(u"0x00000000,0x00000000,0,0,") + LoadModuleString(kUndefinedText),
        m_store->GetMLStrings());
    if (!set->AddEntry(entry.get())) return;
    // The set owns the entry now. After a refusal the unique_ptr would have freed it.
    entry.release();
    // Adds one item instead of filling the tree again, which keeps the expanded sets as they are.
    if (HTREEITEM item = setItemOf(set->GetName())) m_tree.InsertItem(name, 2, 2, item);
    fillEntryList(set);
    m_modified = true;
}

void CQualSetDlg::OnDeleteEntry() {
    CQualSet* set = nullptr;
    if (CQualEntry* entry = menuEntry(&set)) {
        // Passes a copy of the name, so that the argument does not depend on the entry being
        // removed.
        set->RemoveEntry(CString(entry->GetName()));
        entryChanged(set);
    }
}

void CQualSetDlg::OnMoveUp() {
    CQualSet* set = nullptr;
    // Moving keeps the entry alive, so its name can be passed directly. The lists are filled again
    // afterwards because their order follows the set.
    if (CQualEntry* entry = menuEntry(&set)) {
        set->MoveEntryUp(entry->GetName());
        entryChanged(set);
    }
}

void CQualSetDlg::OnMoveDown() {
    CQualSet* set = nullptr;
    if (CQualEntry* entry = menuEntry(&set)) {
        set->MoveEntryDown(entry->GetName());
        entryChanged(set);
    }
}

// The list gives the cell in its own coordinates, but the style list is a child of the dialog and
// is placed in the dialog's.
CRect CQualSetDlg::cellInDialog(int row, int column) const {
    CRect cell;
    m_entries.GetSubItemRect(row, column, LVIR_LABEL, cell);
    m_entries.MapWindowPoints(const_cast<CQualSetDlg*>(this), &cell);
    return cell;
}

void CQualSetDlg::onEntryClick(int row, int column) {
    if (!m_store || row < 0 || row >= m_entries.GetItemCount()) return;
    // The style is chosen from a list laid over the cell, one and a half times as wide: a cell of
    // 60 pixels gets a list of 90. LVN_ITEMCHANGED brings the choice to onStyleChosen.
    if (column == kStyle) {
        const CRect cell = cellInDialog(row, column);
        CRect own;
        m_styles.GetWindowRect(&own);
        // Nothing selected, so that choosing the style the row has is a change too.
        m_styles.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        m_styleRow = row;
        ::SetWindowPos(m_styles.GetSafeHwnd(), HWND_TOP, cell.left, cell.top, cell.Width() * 3 / 2,
                       own.Height(), 0);
        m_styles.ShowWindow(SW_SHOW);
        m_styles.SetFocus();
        return;
    }
    if (column == kColor) {
        CRect cell;
        m_entries.GetSubItemRect(row, column, LVIR_LABEL, cell);
        // The colour popup is placed on the screen, so this cell is converted to screen
        // coordinates, unlike the others.
        m_entries.ClientToScreen(&cell);
        const CString text = m_entries.GetItemText(row, kColor);
        int64_t colour = 0;
        // A cell without a readable colour opens the popup at black.
        if (text == LoadModuleString(kNoColourText) || !readNumber(text, 10, colour)) colour = 0;
        m_colourRow = row;
        const CString custom = LoadModuleString(kCustomText), none = LoadModuleString(kNoColourText);
        // The dialog keeps no pointer to the popup. The answer comes as QCM_COLOURENDOK or
        // QCM_COLOURENDCANCEL, and m_colourRow, set above, tells which row it is for.
        new CQCColourPopup(cell.TopLeft(), static_cast<COLORREF>(colour), this, custom, none);
        return;
    }
    // The box covers the cell: from the label's left plus the columns before it, four pixels up.
    CRect label;
    m_entries.GetItemRect(row, &label, LVIR_LABEL);
    // With a label from 2 to 66 and columns of 66 pixels, column 2 gives left = 134 and a box from
    // 130 to 194, as wide as the label.
    int left = label.left;
    for (int c = 0; c < column; ++c)
        left += m_entries.GetColumnWidth(c);
    CRect box(left - 4, label.top - 4, left - 4 + label.Width(), label.bottom + 5);
    m_entries.MapWindowPoints(this, &box);
    // SetWindowText sends EN_CHANGE. The flag makes OnCellEditChange ignore it, or a cell merely
    // clicked would count as edited and be committed when the focus leaves.
    m_fillingEdit = true;
    m_cellEdit.SetWindowText(m_entries.GetItemText(row, column));
    m_fillingEdit = false;
    m_editRow = row;
    m_editColumn = column;
    m_editChanged = false;
    ::SetWindowPos(m_cellEdit.GetSafeHwnd(), HWND_TOP, box.left, box.top, box.Width(), box.Height(), 0);
    m_cellEdit.ShowWindow(SW_SHOW);
    m_cellEdit.SetFocus();
    m_cellEdit.SetSel(0, -1);
}

void CQualSetDlg::OnCellEditChange() {
    // A negative row means that no cell is being edited, so late notifications of the hidden box
    // are dropped.
    if (m_fillingEdit || m_editRow < 0) return;
    m_editChanged = true;
    CString text;
    m_cellEdit.GetWindowText(text);
    // Return (the edit wants it) commits at once, without the line break it made.
    if (hasLineBreak(text)) {
        text.Remove(u'\r');
        text.Remove(u'\n');
        commitEdit(text);
    }
}

void CQualSetDlg::OnCellEditKillFocus() {
    // Already committed by Return or hidden; there is nothing left to do.
    if (m_editRow < 0) return;
    // An untouched cell is closed without a commit, so looking at a value does not mark the store
    // as modified.
    if (!m_editChanged) {
        hideCellEdit();
        return;
    }
    CString text;
    m_cellEdit.GetWindowText(text);
    text.Remove(u'\r');
    text.Remove(u'\n');
    commitEdit(text);
}

void CQualSetDlg::hideCellEdit() {
    // Reset before hiding, because hiding a box with the focus calls OnCellEditKillFocus at once,
    // and that handler relies on the negative row to do nothing.
    m_editRow = m_editColumn = -1;
    m_editChanged = false;
    m_cellEdit.ShowWindow(SW_HIDE);
}

void CQualSetDlg::commitEdit(CString text) {
    // Copied first, since hideCellEdit resets both members.
    const int row = m_editRow, column = m_editColumn;
    hideCellEdit(); // first: hiding moves the focus, and that must not commit again
    // The focus goes to the list only if it would otherwise be nowhere or in the hidden box; a
    // control the operator has just clicked keeps it.
    if (::GetFocus() == nullptr || ::GetFocus() == m_cellEdit.GetSafeHwnd()) m_entries.SetFocus();
    commitCell(row, column, text);
}

void CQualSetDlg::onStyleChosen(int item) {
    if (m_styleRow < 0) return;
    const int row = m_styleRow;
    // Cleared before the list is hidden, as the loss of focus that follows is reported too and
    // must find no pending row.
    m_styleRow = -1;
    const auto style = static_cast<LONG>(static_cast<intptr_t>(m_styles.GetItemData(item)));
    m_styles.ShowWindow(SW_HIDE);
    m_entries.SetFocus();
    // The style goes through its decimal text, so that all the editors share the checks in
    // commitCell.
    commitCell(row, kStyle, decimal(style));
}

LRESULT CQualSetDlg::OnColourChosen(WPARAM colour, LPARAM) {
    // An answer without a waiting row is dropped, for example one that comes after a cancel.
    if (m_colourRow < 0) return 0;
    const int row = m_colourRow;
    m_colourRow = -1;
    const auto c = static_cast<COLORREF>(colour);
    // The popup's value for no colour becomes the word for none, which commitCell turns into -1.
    // Other colours go as decimal numbers: pure red is "255".
    commitCell(row, kColor,
               c == kQCColourNone ? LoadModuleString(kNoColourText) : decimal(static_cast<LONG>(c)));
    return 0;
}

LRESULT CQualSetDlg::OnColourCancelled(WPARAM, LPARAM) {
    m_colourRow = -1;
    return 0;
}

// The one place where a cell's text becomes a value of the entry. Checks come before any write, so
// a refused name, mask, value or style leaves both the entry and the cell as they were.
void CQualSetDlg::commitCell(int row, int column, const CString& text) {
    CQualSet* set = chosenSet();
    if (!set || row < 0 || row >= m_entries.GetItemCount()) return;
    CQualEntry* entry = set->FindEntry(m_entries.GetItemText(row, kAlias));
    if (!entry) return;
    switch (column) {
    case kAlias: {
        // Not taken: a name the file cannot hold, or one that another entry of the set has.
        if (!acceptableName(text)) return;
        // The entry itself is skipped, so a change of case in its own name is allowed.
        for (int i = 0; i < set->GetEntryCount(); ++i)
            if (set->GetEntry(i) != entry && set->GetEntry(i)->GetName().CompareNoCase(text) == 0) return;
        entry->SetName(text);
        // The name is also the key by which rows are matched to entries, so list and tree must be
        // filled again at once.
        entryChanged(set);
        return;
    }
    case kMask:
    case kValue: {
        CString digits = text;
        // Strips all leading zeros and x characters, so "0x00000010" and "10" both leave "10",
        // which is 16. For "0x00000000" nothing is left, and a zero is put back.
        digits.TrimLeft(u"0xX");
        if (digits.IsEmpty()) digits = u"0";
        int64_t v = 0;
        // With the leading zeros gone, more than eight digits cannot fit in 32 bits.
        if (digits.GetLength() > 8 || !readNumber(digits, 16, v)) return;
        const auto value = static_cast<DWORD>(v);
        // The cell shows the value in its full form, not as it was typed.
        m_entries.SetItemText(row, column, hex(value));
        if (column == kMask)
            entry->SetMask(value);
        else
            entry->SetValue(value);
        m_modified = true;
        return;
    }
    case kStyle: {
        int64_t v = 0;
        // An empty cell means style 0. Anything that is not a signed 32-bit number is refused.
        if (!readNumber(text.IsEmpty() ? CString(u"0") : text, 10, v) || v < INT32_MIN || v > INT32_MAX)
            return;
        m_entries.SetItemText(row, column, decimal(static_cast<LONG>(v)));
        entry->SetLineStyle(static_cast<LONG>(v));
        m_modified = true;
        return;
    }
    case kColor: {
        int64_t v = -1;
        const CString none = LoadModuleString(kNoColourText);
        // A text that is no valid colour is not refused but sets the entry to no colour: "-5" and
        // "abc" both give -1 and the word for none.
        if (text.IsEmpty() || text == none || !readNumber(text, 10, v) || v < -1 || v > INT32_MAX) v = -1;
        m_entries.SetItemText(row, column, v == -1 ? none : decimal(static_cast<LONG>(v)));
        entry->SetColor(static_cast<LONG>(v));
        m_modified = true;
        return;
    }
    case kText:
        m_entries.SetItemText(row, column, text);
        entry->SetText(text);
        m_modified = true;
        return;
    default:
        return;
    }
}

// The list asks in stages, and each answer requests the next: items first, then their cells.
// Without these two answers the cell stage below would not be reached.
LRESULT CQualSetDlg::onEntryCustomDraw(NMLVCUSTOMDRAW& cd) {
    switch (cd.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int row = static_cast<int>(cd.nmcd.dwItemSpec);
        if (cd.iSubItem == kColor) {
            const CString text = m_entries.GetItemText(row, kColor);
            int64_t colour = 0;
            // A cell without a colour keeps the window's colours, so that the word for none can be
            // read.
            if (text == LoadModuleString(kNoColourText) || !readNumber(text, 10, colour) || colour < 0) {
                cd.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
                cd.clrTextBk = ::GetSysColor(COLOR_WINDOW);
            } else {
                // A solid block of the entry's colour.
                cd.clrText = cd.clrTextBk = static_cast<COLORREF>(colour) & 0x00FFFFFF;
            }
        } else if (cd.iSubItem == kText) {
            // Colours set for one cell stay in force for the next, so the text column sets the
            // normal ones again after the colour block.
            cd.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
            cd.clrTextBk = ::GetSysColor(COLOR_WINDOW);
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

BOOL CQualSetDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    LRESULT dummy = 0;
    // A caller may pass no result; the cases below can then write to it without a check.
    if (!result) result = &dummy;
    switch (hdr->idFrom) {
    case IDC_SET_TREE:
        switch (hdr->code) {
        case TVN_SELCHANGED:
            onTreeSelection(reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem);
            return TRUE;
        case NM_RCLICK:
            onTreeRightClick();
            *result = TRUE;
            return TRUE;
        case TVN_BEGINLABELEDIT: {
            // Only sets are renamed: the root and the entries are refused.
            HTREEITEM item = reinterpret_cast<NMTVDISPINFO*>(lParam)->item.hItem;
            HTREEITEM root = m_tree.GetRootItem();
            *result = !(m_store && item != root && m_tree.GetParentItem(item) == root);
            return TRUE;
        }
        // Here a true result accepts the new label, while at the begin of the edit a true result
        // refuses it.
        case TVN_ENDLABELEDIT:
            *result = onEndLabelEdit(*reinterpret_cast<NMTVDISPINFO*>(lParam)) ? TRUE : FALSE;
            return TRUE;
        default:
            break;
        }
        break;
    case IDC_ENTRY_LIST:
        switch (hdr->code) {
        case NM_RCLICK:
            onEntryRightClick(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
            return TRUE;
        case NM_CLICK: {
            auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lParam);
            onEntryClick(nm->iItem, nm->iSubItem);
            return TRUE;
        }
        case NM_CUSTOMDRAW:
            *result = onEntryCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return TRUE;
        default:
            break;
        }
        break;
    case IDC_STYLE_LIST:
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            // Only the step from unselected to selected is a choice. The notification also comes
            // when a selection or the focus is taken away.
            if ((nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED)) onStyleChosen(nm->iItem);
            return TRUE;
        }
        // Leaving the style list without a choice closes it and forgets the row. After a choice
        // this does no harm, as onStyleChosen has taken its own copy of the row.
        if (hdr->code == NM_KILLFOCUS) {
            m_styleRow = -1;
            m_styles.ShowWindow(SW_HIDE);
            return TRUE;
        }
        break;
    default:
        break;
    }
    // Notifications not handled above, from these controls or others, go on to the base class.
    return CDialog::OnNotify(wParam, lParam, result);
}
