// The LISTBOX class over QListWidget.
#include "platform/ui/list_box.h"

#include "platform/ui/window_record.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace vodid::ui {

namespace {

// A list box tells its parent only when it has LBS_NOTIFY.
void notifyIfAsked(HWND h, WORD code) {
    if (isLive(h) && (h->style & LBS_NOTIFY)) notifyParent(h, code);
}

// Null for a dead window and for one whose widget is not a QListWidget.
QListWidget* listOf(HWND h) {
    return isLive(h) ? qobject_cast<QListWidget*>(h->widget.data()) : nullptr;
}

bool severalSelected(HWND h) {
    return (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Where several selection styles are set, LBS_NOSEL wins over LBS_EXTENDEDSEL, and that over
// LBS_MULTIPLESEL. Both connections use the list as their context, so they end with it.
QWidget* createList(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    auto* l = new QListWidget(parent);
    DWORD style = static_cast<DWORD>(cs.style);
    l->setSelectionMode((style & LBS_NOSEL)         ? QAbstractItemView::NoSelection
                        : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                        : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
    if (!(style & WS_BORDER) && !(cs.dwExStyle & WS_EX_CLIENTEDGE)) l->setFrameShape(QFrame::NoFrame);
    // Lets Qt measure one item for all, which keeps long lists quick but requires rows of equal
    // height.
    l->setUniformItemSizes(true);
    // Messages change the selection with the widget's signals blocked: what arrives here is the user's.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h] { notifyIfAsked(h, LBN_SELCHANGE); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                     [h](QListWidgetItem*) { notifyIfAsked(h, LBN_DBLCLK); });
    return l;
}

// The place before the first item that sorts after text, so equal items keep the order of their
// arrival. With apple, Pear and plum, "pear" goes to 2. This relies on the list being sorted
// already.
int sortedPosition(QListWidget* l, const QString& text) {
    int n = l->count();
    for (int i = 0; i < n; ++i)
        if (QString::compare(l->item(i)->text(), text, Qt::CaseInsensitive) > 0) return i;
    return n;
}

// Searches from the item after startAfter and wraps round, so startAfter itself comes last: with 4
// items and startAfter 2 the order is 3, 0, 1, 2. An index outside the list, such as -1, starts at
// 0. Case is ignored, and without exact a matching beginning is enough.
int findItem(QListWidget* l, int startAfter, LPCTSTR text, bool exact) {
    if (!text) return LB_ERR;
    QString t = toQString(text);
    int n = l->count();
    int start = startAfter < 0 || startAfter >= n ? 0 : startAfter + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        QString item = l->item(i)->text();
        if (exact ? QString::compare(item, t, Qt::CaseInsensitive) == 0
                  : item.startsWith(t, Qt::CaseInsensitive))
            return i;
    }
    return LB_ERR;
}

std::vector<int> selectedRows(QListWidget* l) {
    std::vector<int> rows;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

// Handles the list box messages; while the widget is missing everything goes to DefWindowProc.
LRESULT listProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    QListWidget* l = listOf(h);
    if (!l) return ::DefWindowProc(h, msg, wParam, lParam);
    // Silences the list until the function returns, so its selection signal does not reach
    // notifyIfAsked. The item model and the selection model are separate objects and still signal,
    // which keeps the view up to date.
    QSignalBlocker quiet(l);
    // For most messages wParam is an item index, and the signed cast turns a WPARAM of -1 back
    // into -1. A few use it otherwise: LB_SETSEL as a flag, LB_GETSELITEMS as the size of the
    // buffer.
    auto index = static_cast<int>(static_cast<intptr_t>(wParam));
    bool valid = index >= 0 && index < l->count();
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        QString text = toQString(reinterpret_cast<LPCTSTR>(lParam));
        // LB_INSERTSTRING ignores LBS_SORT and appends for -1 or any index past the end; only
        // LB_ADDSTRING looks for the sorted place.
        int at = msg == LB_INSERTSTRING  ? (index < 0 || index > l->count() ? l->count() : index)
                 : (h->style & LBS_SORT) ? sortedPosition(l, text)
                                         : l->count();
        l->insertItem(at, text);
        return at;
    }
    case LB_DELETESTRING:
        if (!valid) return LB_ERR;
        // takeItem hands the item over to the caller, so it must be deleted here. The answer is
        // the number of items left.
        delete l->takeItem(index);
        return l->count();
    case LB_RESETCONTENT:
        l->clear();
        return LB_OKAY;
    case LB_GETCOUNT:
        return l->count();
    case LB_GETCURSEL: {
        // currentRow is -1 when there is no current item, which is the same as LB_ERR.
        if (severalSelected(h)) return l->currentRow();
        // Asks the selection rather than the current row, since Qt can keep a current item that is
        // not selected.
        std::vector<int> rows = selectedRows(l);
        return rows.empty() ? LB_ERR : rows.front();
    }
    case LB_SETCURSEL:
        if (severalSelected(h)) return LB_ERR;
        // Comes before the index check on purpose: -1 clears the selection and still answers
        // LB_ERR.
        l->clearSelection();
        if (!valid) return LB_ERR;
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        return index;
    case LB_SETSEL: {
        if (!severalSelected(h)) return LB_ERR;
        auto at = static_cast<int>(lParam);
        if (at == -1) {
            for (int i = 0; i < l->count(); ++i)
                l->item(i)->setSelected(wParam != 0);
            return LB_OKAY;
        }
        if (at < 0 || at >= l->count()) return LB_ERR;
        l->item(at)->setSelected(wParam != 0);
        // NoUpdate moves the current item without touching the selection. LB_GETCURSEL then
        // answers this item.
        if (wParam) l->setCurrentRow(at, QItemSelectionModel::NoUpdate);
        return LB_OKAY;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        // LB_SELITEMRANGE packs both ends into lParam and the choice into wParam; the EX form takes the
        // ends as they are and selects when first <= last.
        if (!severalSelected(h)) return LB_ERR;
        int first = 0, last = 0;
        bool select = true;
        if (msg == LB_SELITEMRANGE) {
            first = LOWORD(lParam);
            last = HIWORD(lParam);
            select = wParam != 0;
        } else {
            first = static_cast<int>(static_cast<intptr_t>(wParam));
            last = static_cast<int>(lParam);
            // Reversed ends mean deselect: 5 and 2 clear items 2 to 5. The choice must be made
            // before the swap below, which puts the ends in order.
            select = first <= last;
        }
        if (first > last) std::swap(first, last);
        // An end past the list is cut back: 7 to 20 in a list of 10 becomes 7 to 9. In an empty
        // list last becomes -1 and the next line answers LB_ERR.
        last = std::min(last, l->count() - 1);
        if (first < 0 || first > last) return LB_ERR;
        for (int i = first; i <= last; ++i)
            l->item(i)->setSelected(select);
        return LB_OKAY;
    }
    case LB_GETSEL:
        return valid ? (l->item(index)->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
        return severalSelected(h) ? static_cast<LRESULT>(selectedRows(l).size()) : LB_ERR;
    case LB_GETSELITEMS: {
        if (!severalSelected(h)) return LB_ERR;
        std::vector<int> rows = selectedRows(l);
        auto* out = reinterpret_cast<int*>(lParam);
        // wParam is the room in the caller's array, so no more than that many rows are written. A
        // null array gets only the count.
        int n = std::min<int>(index, static_cast<int>(rows.size()));
        if (out)
            for (int i = 0; i < n; ++i)
                out[i] = rows[static_cast<size_t>(i)];
        return n;
    }
    case LB_GETTEXT: {
        if (!valid) return LB_ERR;
        // Copies the text with its terminating zero, so the buffer needs one unit more than
        // LB_GETTEXTLEN answers. A null buffer gets only the length.
        CString text = fromQString(l->item(index)->text());
        if (auto* out = reinterpret_cast<LPTSTR>(lParam))
            std::copy(text.GetString(), text.GetString() + text.GetLength() + 1, out);
        return text.GetLength();
    }
    case LB_GETTEXTLEN:
        return valid ? fromQString(l->item(index)->text()).GetLength() : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return findItem(l, index, reinterpret_cast<LPCTSTR>(lParam), msg == LB_FINDSTRINGEXACT);
    // Matches by beginning. With several selection it only reports the item found and selects
    // nothing.
    case LB_SELECTSTRING: {
        int found = findItem(l, index, reinterpret_cast<LPCTSTR>(lParam), false);
        if (found != LB_ERR && !severalSelected(h))
            l->setCurrentRow(found, QItemSelectionModel::ClearAndSelect);
        return found;
    }
    case LB_GETITEMDATA:
        // An item whose value was never set gives 0. A stored value of -1 looks the same as
        // LB_ERR.
        return valid ? static_cast<LRESULT>(l->item(index)->data(Qt::UserRole).toULongLong()) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid) return LB_ERR;
        l->item(index)->setData(Qt::UserRole,
                                QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
        return LB_OKAY;
    case LB_GETTOPINDEX: {
        // The row under the viewport's top left corner; 0 when no item is there, as in an empty
        // list.
        QModelIndex top = l->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : 0;
    }
    case LB_SETTOPINDEX:
        if (!valid) return LB_ERR;
        l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
        return LB_OKAY;
    case LB_GETITEMRECT: {
        if (!valid || !lParam) return LB_ERR;
        QRect r = l->visualItemRect(l->item(index));
        // visualItemRect counts from the viewport, which lies inside the frame; adding the
        // viewport's position gives coordinates of the control.
        r.translate(l->viewport()->pos());
        *reinterpret_cast<LPRECT>(lParam) = toRECT(r);
        return LB_OKAY;
    }
    case WM_GETDLGCODE:
        // Tells a dialog to leave arrow keys and characters to the list instead of using them to
        // move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass listBoxClass() {
    return WindowClass{u"LISTBOX", createList, listProc, 0, true};
}

} // namespace vodid::ui

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"LISTBOX", nullptr, style, rect, parent, id);
}

namespace {
// Narrows the answer to int, which keeps counts, positions and LB_ERR. An item's value may be
// wider, so GetItemData calls SendMessage itself.
int send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return static_cast<int>(::SendMessage(h, msg, w, l));
}
} // namespace

int CListBox::GetCount() const {
    return send(m_hWnd, LB_GETCOUNT);
}
int CListBox::GetCurSel() const {
    return send(m_hWnd, LB_GETCURSEL);
}
int CListBox::SetCurSel(int select) {
    return send(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(select));
}
int CListBox::SetSel(int index, BOOL select) {
    // This message takes the choice in wParam and the index in lParam, the reverse of the argument
    // order here.
    return send(m_hWnd, LB_SETSEL, static_cast<WPARAM>(select), index);
}
int CListBox::GetSel(int index) const {
    return send(m_hWnd, LB_GETSEL, static_cast<WPARAM>(index));
}
int CListBox::GetSelCount() const {
    return send(m_hWnd, LB_GETSELCOUNT);
}
int CListBox::GetSelItems(int maxItems, int* items) const {
    return send(m_hWnd, LB_GETSELITEMS, static_cast<WPARAM>(maxItems), reinterpret_cast<LPARAM>(items));
}
int CListBox::SelItemRange(BOOL select, int first, int last) {
    // Each end is cut to 16 bits. A last of -1 becomes 65535, which the list then cuts back to its
    // final item, so 0 to -1 covers a whole list of up to 65536 items.
    return send(m_hWnd, LB_SELITEMRANGE, static_cast<WPARAM>(select),
                MAKELPARAM(static_cast<WORD>(first), static_cast<WORD>(last)));
}
int CListBox::AddString(LPCTSTR text) {
    return send(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
int CListBox::InsertString(int index, LPCTSTR text) {
    return send(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
}
int CListBox::DeleteString(UINT index) {
    return send(m_hWnd, LB_DELETESTRING, index);
}
void CListBox::ResetContent() {
    send(m_hWnd, LB_RESETCONTENT);
}
int CListBox::GetTextLen(int index) const {
    return send(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index));
}
// Asks for the length first to size the buffer. A bad index empties text and gives LB_ERR.
int CListBox::GetText(int index, CString& text) const {
    int n = GetTextLen(index);
    if (n < 0) {
        text.Empty();
        return LB_ERR;
    }
    // One unit more than the length, for the terminating zero that LB_GETTEXT writes; the CString
    // below is built from n units and leaves it out.
    std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
    send(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.data(), n);
    return n;
}
int CListBox::FindString(int startAfter, LPCTSTR text) const {
    return send(m_hWnd, LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
}
int CListBox::FindStringExact(int startAfter, LPCTSTR text) const {
    return send(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
}
int CListBox::SelectString(int startAfter, LPCTSTR text) {
    return send(m_hWnd, LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
}
DWORD_PTR CListBox::GetItemData(int index) const {
    // Keeps the full width of the value. A bad index gives LB_ERR converted to DWORD_PTR, that is,
    // all bits set.
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return send(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}
int CListBox::GetTopIndex() const {
    return send(m_hWnd, LB_GETTOPINDEX);
}
int CListBox::SetTopIndex(int index) {
    return send(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(index));
}
int CListBox::GetItemRect(int index, LPRECT rect) const {
    // The rectangle is in the control's own coordinates; a null rect or a bad index gives LB_ERR.
    return send(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}
