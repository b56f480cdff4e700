// The COMBOBOX class over QComboBox.
#include "platform/ui/combo_box.h"

#include "platform/ui/window_record.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace vodid::ui {

namespace {

// Answers null for a window that is gone or whose widget is not a QComboBox; comboProc then leaves
// the message to DefWindowProc.
QComboBox* comboOf(HWND h) {
    return isLive(h) ? qobject_cast<QComboBox*>(h->widget.data()) : nullptr;
}

// One line high, whatever the template gave (its height is the dropped list's).
void fitHeight(QComboBox* c) {
    // The size hint follows the font, so this has to run again whenever the font changes, as
    // WM_SETFONT does.
    c->setFixedHeight(c->sizeHint().height());
}

// The kind is a two-bit number, not two flags: CBS_DROPDOWNLIST (3) contains the bits of
// CBS_SIMPLE (1) and CBS_DROPDOWN (2), so the style is masked and compared as a whole. Any value
// but 3 gets an edit field.
QWidget* createCombo(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    auto* c = new QComboBox(parent);
    if ((static_cast<DWORD>(cs.style) & 0x3) != CBS_DROPDOWNLIST) {
        c->setEditable(true);
        // By default the toolkit adds typed text to the list on Return and completes it while the
        // user types. Both are turned off, so the items change by message and the field holds
        // exactly what was typed.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);
        // textEdited fires for the user's typing but not for setEditText, which keeps WM_SETTEXT
        // and CB_SETCURSEL silent. With c as the context object the connection ends with the
        // widget.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [h] { notifyParent(h, CBN_EDITCHANGE); });
    }
    // activated comes from a choice by the user, even of the item already current, and not from
    // setCurrentIndex.
    QObject::connect(c, &QComboBox::activated, c, [h](int) { notifyParent(h, CBN_SELCHANGE); });
    fitHeight(c);
    return c;
}

// The position at which text goes in a sorted list.
int sortedPosition(QComboBox* c, const QString& text) {
    // Finds the first item greater than the text, so an equal one goes after those present: "A"
    // put into "a", "C" lands at 1. The list must already be in order; CB_INSERTSTRING can break
    // that, because it places items without comparing.
    int n = c->count();
    for (int i = 0; i < n; ++i)
        if (QString::compare(c->itemText(i), text, Qt::CaseInsensitive) > 0) return i;
    return n;
}

// Searches the whole list once, wrapping at the end, and looks at the item startAfter itself last.
// With 5 items and startAfter 3 the order is 4, 0, 1, 2, 3.
int findItem(QComboBox* c, int startAfter, LPCTSTR text, bool exact) {
    if (!text) return CB_ERR;
    QString t = toQString(text);
    int n = c->count();
    // An index outside the list starts at the top. For the last item start equals n, which the
    // modulo below turns into 0; an empty list never reaches the modulo.
    int start = startAfter < 0 || startAfter >= n ? 0 : startAfter + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        QString item = c->itemText(i);
        if (exact ? QString::compare(item, t, Qt::CaseInsensitive) == 0
                  : item.startsWith(t, Qt::CaseInsensitive))
            return i;
    }
    return CB_ERR;
}

// Answers the length without the terminator but writes length + 1 characters, so the buffer must
// have room for both. A null buffer gets the length alone.
LRESULT copyText(const QString& s, LPARAM buffer) {
    CString text = fromQString(s);
    if (auto* out = reinterpret_cast<LPTSTR>(buffer))
        std::copy(text.GetString(), text.GetString() + text.GetLength() + 1, out);
    return text.GetLength();
}

LRESULT comboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    QComboBox* c = comboOf(h);
    if (!c) return ::DefWindowProc(h, msg, wParam, lParam);
    // Callers widen an int to WPARAM, so -1 arrives as a huge unsigned number; narrowing it here
    // gives -1 again. The index means something only for messages that carry one in wParam.
    auto index = static_cast<int>(static_cast<intptr_t>(wParam));
    bool valid = index >= 0 && index < c->count();
    switch (msg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        QString text = toQString(reinterpret_cast<LPCTSTR>(lParam));
        // CB_INSERTSTRING ignores CBS_SORT and appends for an index outside the list: with 3
        // items, -1, 3 and 7 all give position 3.
        int at = msg == CB_INSERTSTRING  ? (index < 0 || index > c->count() ? c->count() : index)
                 : (h->style & CBS_SORT) ? sortedPosition(c, text)
                                         : c->count();
        // The toolkit selects the first item put into an empty list; the control selects nothing until
        // told.
        int current = c->currentIndex();
        c->insertItem(at, text);
        if (current < 0 && c->currentIndex() >= 0) c->setCurrentIndex(-1);
        return at;
    }
    case CB_DELETESTRING: {
        if (!valid) return CB_ERR;
        // Deleting the selected item leaves nothing selected (the toolkit would select a neighbour).
        bool selected = index == c->currentIndex();
        // Whether the item was selected is read before this call, since removal changes the
        // current index.
        c->removeItem(index);
        if (selected) {
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->setEditText(QString());
        }
        return c->count();
    }
    case CB_RESETCONTENT:
        c->clear();
        return CB_OKAY;
    case CB_GETCOUNT:
        return c->count();
    case CB_GETCURSEL:
        return c->currentIndex();
    case CB_SETCURSEL:
        // Clearing works but answers CB_ERR, the same as a bad index, so the result doesn't tell
        // the two apart.
        if (index == -1) {
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->setEditText(QString());
            return CB_ERR;
        }
        if (!valid) return CB_ERR;
        c->setCurrentIndex(index);
        return index;
    case CB_GETLBTEXT:
        return valid ? copyText(c->itemText(index), lParam) : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid ? fromQString(c->itemText(index)).GetLength() : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return findItem(c, index, reinterpret_cast<LPCTSTR>(lParam), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int found = findItem(c, index, reinterpret_cast<LPCTSTR>(lParam), false);
        // When nothing matches, the previous selection stays.
        if (found != CB_ERR) c->setCurrentIndex(found);
        return found;
    }
    case CB_GETITEMDATA:
        // An item that was never given a value answers 0. A stored value with all bits set reads
        // the same as CB_ERR.
        return valid ? static_cast<LRESULT>(c->itemData(index, Qt::UserRole).toULongLong()) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid) return CB_ERR;
        c->setItemData(index, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)), Qt::UserRole);
        return CB_OKAY;
    case CB_SHOWDROPDOWN:
        if (wParam)
            c->showPopup();
        else
            c->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->view() && c->view()->isVisible() ? TRUE : FALSE;
    case CB_LIMITTEXT:
        // A limit of 0 means the toolkit's default of 32767 characters. Without an edit field
        // there is nothing to limit, and the answer is still TRUE.
        if (c->lineEdit()) c->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return TRUE;
    case WM_SETTEXT: {
        ::DefWindowProc(h, msg, wParam, lParam);
        // A drop-down list keeps its selection here; the next WM_GETTEXT overwrites the stored
        // text with the selected item's.
        if (c->isEditable()) c->setEditText(toQString(h->text));
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        // Typing and selecting change the widget but not h->text, so the record is refreshed
        // before DefWindowProc answers from it.
        h->text = fromQString(c->currentText());
        return ::DefWindowProc(h, msg, wParam, lParam);
    case WM_SETFONT: {
        LRESULT r = ::DefWindowProc(h, msg, wParam, lParam);
        // Must follow DefWindowProc: the size hint has to be taken with the new font.
        fitHeight(c);
        return r;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->isEditable() ? DLGC_HASSETSEL : 0);
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass comboBoxClass() {
    return WindowClass{u"COMBOBOX", createCombo, comboProc, 0, false};
}

} // namespace vodid::ui

// The methods below keep no state: they pack their arguments into CB_ messages to m_hWnd, and
// comboProc does the work.
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"COMBOBOX", nullptr, style, rect, parent, id);
}

int CComboBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL));
}
int CComboBox::SetCurSel(int select) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(select)));
}
int CComboBox::AddString(LPCTSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::InsertString(int index, LPCTSTR text) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_DELETESTRING, index));
}
void CComboBox::ResetContent() {
    ::SendMessage(m_hWnd, CB_RESETCONTENT);
}
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
int CComboBox::GetLBText(int index, CString& text) const {
    // The length sizes the buffer that CB_GETLBTEXT fills, and a negative one reveals a bad index
    // before anything is copied.
    int n = GetLBTextLen(index);
    if (n < 0) {
        text.Empty();
        return CB_ERR;
    }
    std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
    ::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.data(), n);
    return n;
}
int CComboBox::FindString(int startAfter, LPCTSTR text) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(startAfter),
                                          reinterpret_cast<LPARAM>(text)));
}
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter),
                                          reinterpret_cast<LPARAM>(text)));
}
int CComboBox::SelectString(int startAfter, LPCTSTR text) {
    return static_cast<int>(::SendMessage(m_hWnd, CB_SELECTSTRING, static_cast<WPARAM>(startAfter),
                                          reinterpret_cast<LPARAM>(text)));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    // For a bad index CB_ERR comes back as a DWORD_PTR with all bits set, not as a negative
    // number.
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
void CComboBox::ShowDropDown(BOOL show) {
    ::SendMessage(m_hWnd, CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
}
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE));
}
BOOL CComboBox::LimitText(int max) {
    return static_cast<BOOL>(::SendMessage(m_hWnd, CB_LIMITTEXT, static_cast<WPARAM>(max)));
}
