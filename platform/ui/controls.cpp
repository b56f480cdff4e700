// The built-in control classes: STATIC (QLabel), BUTTON (push button, check box, radio button, group
// box), EDIT (QLineEdit, or QPlainTextEdit for ES_MULTILINE), and the dialog class "#32770".
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/button.h"
#include "platform/ui/window_record.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <mutex>

namespace vodid::ui {

// Sends WM_COMMAND with the control's id in the low word, the code in the high word and the
// control's handle in lParam: id 1001 (0x3E9) with code 1 gives wParam 0x103E9. The call is
// synchronous, so the parent's handler has run, and may have destroyed the control, by the time it
// returns.
void notifyParent(HWND h, WORD code) {
    // Toolkit signals hold a plain handle and can fire while windows are being torn down; a
    // notification from or to a dead window is dropped.
    if (!isLive(h) || !isLive(h->parent)) return;
    ::SendMessage(h->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(h->id), code),
                  reinterpret_cast<LPARAM>(h));
}

namespace {

// ---- STATIC ---------------------------------------------------------------------------------------

// What a static control shows of its text: "&" marks the mnemonic letter and is not shown ("&&" shows
// one), unless the control has SS_NOPREFIX.
QString staticDisplayText(const QString& text, DWORD style) {
    if (style & SS_NOPREFIX) return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and then copies whatever follows it, which is how "&&" yields one "&":
        // "&Save && exit" becomes "Save & exit". A lone "&" at the end has nothing to mark and is
        // dropped.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

QWidget* createStatic(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    auto* label = new QLabel(parent);
    DWORD type = static_cast<DWORD>(cs.style) & SS_TYPEMASK;
    Qt::Alignment a = Qt::AlignTop;
    if (type == SS_CENTER)
        a |= Qt::AlignHCenter;
    else if (type == SS_RIGHT)
        a |= Qt::AlignRight;
    else
        a |= Qt::AlignLeft;
    // Only the vertical part of the alignment is replaced; the horizontal choice made above stays.
    if (cs.style & SS_CENTERIMAGE) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
    label->setAlignment(a);
    // Just the three plain text types wrap; other types, such as a frame, stay on one line.
    label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
    // Without this the toolkit guesses the format, and text that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(staticDisplayText(toQString(cs.lpszName), static_cast<DWORD>(cs.style)));
    if (type == SS_BLACKFRAME || type == SS_ETCHEDFRAME || (cs.style & SS_SUNKEN))
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    (void)h;
    return label;
}

LRESULT staticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // DefWindowProc comes first because the label is filled from h->text, the stored copy, rather
    // than from lParam. The window is then checked again before its record is read.
    LRESULT r = ::DefWindowProc(h, msg, wParam, lParam);
    if (msg == WM_SETTEXT && isLive(h))
        if (auto* label = qobject_cast<QLabel*>(h->widget.data()))
            label->setText(staticDisplayText(toQString(h->text), h->style));
    return r;
}

// ---- BUTTON ---------------------------------------------------------------------------------------

// A check box or radio button answers a click anywhere in its window, as the platform's do; the toolkit's
// own take clicks only on the indicator and the text.
template <class Button> class WholeAreaButton final : public Button {
public:
    using Button::Button;

protected:
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// Picks the widget from the type bits. The types that click share the connection at the end; a
// group box returns early because QGroupBox is not a QAbstractButton, so it sends no BN_CLICKED.
QWidget* createButton(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    DWORD type = static_cast<DWORD>(cs.style) & BS_TYPEMASK;
    QString text = toQString(cs.lpszName);
    QAbstractButton* button = nullptr;
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        if (cs.style & BS_PUSHLIKE) {
            // A push-like check box is a button that stays down while checked; it can show an icon.
            auto* p = static_cast<QPushButton*>(newPushButton(h, text, parent));
            // In a toolkit dialog a push button is auto-default and takes over the default role
            // when focused. Turning that off leaves the role to BS_DEFPUSHBUTTON and BM_SETSTYLE.
            p->setAutoDefault(false);
            p->setCheckable(true);
            button = p;
            break;
        }
        auto* c = new WholeAreaButton<QCheckBox>(text, parent);
        c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        button = c;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        button = new WholeAreaButton<QRadioButton>(text, parent);
        break;
    case BS_GROUPBOX:
        return new QGroupBox(text, parent);
    default: {
        auto* p = static_cast<QPushButton*>(newPushButton(h, text, parent));
        p->setAutoDefault(false);
        p->setDefault(type == BS_DEFPUSHBUTTON);
        button = p;
        break;
    }
    }
    // clicked is emitted for the user's clicks and for click(), but not for setChecked or
    // setCheckState. BM_CLICK therefore notifies the parent and BM_SETCHECK does not.
    QObject::connect(button, &QAbstractButton::clicked, button, [h] { notifyParent(h, BN_CLICKED); });
    return button;
}

LRESULT buttonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for a dead window and for a group box, so the cases below test it before use. A cast
    // from null gives null, which means check is set only when button is.
    auto* button = isLive(h) ? qobject_cast<QAbstractButton*>(h->widget.data()) : nullptr;
    auto* check = qobject_cast<QCheckBox*>(button);
    switch (msg) {
    case WM_SETTEXT: {
        LRESULT r = ::DefWindowProc(h, msg, wParam, lParam);
        if (button)
            button->setText(toQString(h->text));
        else if (auto* g = qobject_cast<QGroupBox*>(h->widget.data()))
            g->setTitle(toQString(h->text));
        return r;
    }
    case BM_GETCHECK:
        // Only a QCheckBox has a third state. Radio buttons and push-like boxes fall through to
        // the two-state answer, and a plain push button, not being checkable, reads as unchecked.
        if (check)
            return check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                   : check->isChecked()                        ? BST_CHECKED
                                                               : BST_UNCHECKED;
        return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (check)
            check->setCheckState(wParam == BST_INDETERMINATE ? Qt::PartiallyChecked
                                 : wParam == BST_CHECKED     ? Qt::Checked
                                                             : Qt::Unchecked);
        else if (button && button->isCheckable())
            button->setChecked(wParam == BST_CHECKED);
        return 0;
    case BM_GETIMAGE:
    case BM_SETIMAGE:
        return pushButtonImage(h, msg, wParam, lParam);
    case BM_CLICK:
        // Goes through the toolkit's own click, so a checkable button changes state and the parent
        // is notified just as for the mouse.
        if (button && button->isEnabled()) button->click();
        return 0;
    case BM_SETSTYLE:
        if (auto* p = qobject_cast<QPushButton*>(button))
            p->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        // The low 16 bits hold the button's own styles and are replaced; the window styles above
        // them stay. 0x50010000 with wParam 1 becomes 0x50010001. The widget isn't rebuilt: a
        // check box stays one whatever type is written here.
        h->style = (h->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
        return 0;
    case WM_GETDLGCODE: {
        // Reads the type from the record, so a BM_SETSTYLE that moves the default button shows up
        // in this answer.
        DWORD type = h->style & BS_TYPEMASK;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    }
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

// ---- EDIT -----------------------------------------------------------------------------------------

QColor colourOf(COLORREF c) {
    // A COLORREF keeps red in its lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The colours the parent gives an edit, asked before each paint: WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC
// for a read-only or disabled edit, with a DC whose text colour the parent may set and the edit's
// window. The brush answered paints the background; no brush leaves the edit's own colours (the
// button face for a read-only or disabled edit).
void applyParentColours(HWND h, QWidget* edit) {
    if (!isLive(h) || !isLive(h->parent)) return;
    const bool grey = (h->style & ES_READONLY) || (h->style & WS_DISABLED) || !edit->isEnabled();
    // The DC is never drawn to. It exists to carry the text colour to the parent and back.
    HDC dc = ::CreateCompatibleDC(nullptr);
    const COLORREF defaultText = ::GetSysColor(COLOR_WINDOWTEXT);
    ::SetTextColor(dc, defaultText);
    // This runs the parent's code, which may do anything, including destroying the edit.
    auto brush =
        reinterpret_cast<HBRUSH>(::SendMessage(h->parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                               reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    // SetTextColor answers the colour it replaces, so this call reads what the parent left in the
    // DC; if the parent set nothing, that is defaultText.
    const COLORREF text = ::SetTextColor(dc, defaultText);
    ::DeleteDC(dc);
    // Checked again because the parent's handler has run since the first test. The DC is already
    // deleted, so leaving here leaks nothing.
    if (!isLive(h)) return;
    LOGBRUSH lb{};
    if (!brush && grey) brush = ::GetSysColorBrush(COLOR_BTNFACE);
    // GetObject answers the number of bytes it filled in. Any size but a LOGBRUSH's counts as no
    // brush, and lb is then not used.
    const bool hasBrush = brush && ::GetObject(brush, sizeof(lb), &lb) == sizeof(lb);
    if (!hasBrush && text == defaultText) {
        // An empty palette brings the inherited colours back. It is set only when an earlier paint
        // left one, since setting it each time would ask for another repaint.
        if (edit->testAttribute(Qt::WA_SetPalette)) edit->setPalette(QPalette());
        return;
    }
    QPalette p = edit->palette();
    if (hasBrush) p.setColor(QPalette::Base, colourOf(lb.lbColor));
    if (text != defaultText) p.setColor(QPalette::Text, colourOf(text));
    // A disabled edit shows its text in the system's grey text colour, readable on the button face.
    if (!edit->isEnabled() || (h->style & WS_DISABLED))
        p.setColor(QPalette::Disabled, QPalette::Text, colourOf(::GetSysColor(COLOR_GRAYTEXT)));
    // setPalette schedules a repaint, and this function runs before each paint. Without the
    // comparison the edit would repaint itself endlessly.
    if (p != edit->palette()) edit->setPalette(p);
}

// What an edit adds to the toolkit's handling of its widget: the parent's colours, ES_NUMBER refusing
// every typed character but a digit, and a multi-line edit without ES_WANTRETURN leaving Return to its
// dialog (the default button); Ctrl+Return still breaks the line.
class EditFilter final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        // A multi-line edit paints in its viewport, a child widget, so an event on a widget that
        // is neither a scroll area nor a line edit belongs to the parent. That parent is the
        // widget windowOf is asked about.
        QWidget* edit =
            qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QLineEdit*>(w) ? w : w->parentWidget();
        HWND h = windowOf(edit);
        if (!h || !isLive(h)) return false;
        // The colours go in before the widget handles its paint event; returning false lets that
        // painting proceed.
        if (e->type() == QEvent::Paint) {
            applyParentColours(h, edit);
            return false;
        }
        // Keys count only when they reach the edit itself, so one that passes through the viewport
        // isn't handled twice.
        if (e->type() != QEvent::KeyPress || w != edit) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Shortcuts such as Ctrl+C carry a modifier and must get past the digit test.
        const bool commandKey = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if ((h->style & ES_NUMBER) && !commandKey && !k->text().isEmpty()) {
            // "7" passes and "a" is swallowed. Backspace and other control characters are not
            // printable, so they still reach the edit.
            for (QChar c : k->text())
                if (c.isPrint() && !(c >= u'0' && c <= u'9')) return true;
        }
        // Return is consumed on each path here, so the edit never breaks the line by itself. Plain
        // Return goes to the parent as VK_RETURN if that is a dialog and is otherwise dropped.
        if ((h->style & ES_MULTILINE) && !(h->style & ES_WANTRETURN) &&
            (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (k->modifiers() & Qt::ControlModifier) {
                if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
                    if (!plain->isReadOnly()) plain->insertPlainText(QStringLiteral("\n"));
            } else if (isLive(h->parent) && windowClassName(h->parent).CompareNoCase(u"#32770") == 0) {
                ::SendMessage(h->parent, WM_KEYDOWN, VK_RETURN, 0);
            }
            return true;
        }
        return false;
    }
};

QObject* editFilter() {
    // One filter serves all edits: it has no state and finds the window from the widget of each
    // event. It is never deleted, so it outlives the widgets that use it.
    static auto* f = new EditFilter;
    return f;
}

QWidget* createEdit(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    QString text = toQString(cs.lpszName);
    if (cs.style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        // The toolkit separates lines with "\n" alone; editText turns them back into "\r\n" on the
        // way out.
        e->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        e->setReadOnly(cs.style & ES_READONLY);
        e->installEventFilter(editFilter());
        // Paint events of a scroll area go to its viewport, so the colours need the filter there
        // too.
        e->viewport()->installEventFilter(editFilter());
        // Connected after the initial text is set, so creating the control sends no EN_CHANGE.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [h] { notifyParent(h, EN_CHANGE); });
        return e;
    }
    auto* e = new QLineEdit(text, parent);
    e->setReadOnly(cs.style & ES_READONLY);
    if (cs.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    DWORD align = static_cast<DWORD>(cs.style) & 3;
    e->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter
                    : align == ES_RIGHT ? Qt::AlignRight
                                        : Qt::AlignLeft);
    e->setFrame((cs.style & WS_BORDER) || (cs.dwExStyle & WS_EX_CLIENTEDGE));
    e->installEventFilter(editFilter());
    // textChanged, unlike the combo box's textEdited, also fires when the program changes the
    // text, so a WM_SETTEXT that alters it sends EN_CHANGE.
    QObject::connect(e, &QLineEdit::textChanged, e, [h] { notifyParent(h, EN_CHANGE); });
    return e;
}

// A multi-line edit's lines end with "\r\n" in its text, as the platform's do.
QString editText(HWND h) {
    // Reads the widget, because typing doesn't update h->text. For a multi-line edit "a\nb", 3
    // characters, comes out as "a\r\nb", 4.
    if (auto* l = qobject_cast<QLineEdit*>(h->widget.data())) return l->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(h->widget.data()))
        return p->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    return toQString(h->text);
}

LRESULT editProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(h)) return 0;
    auto* line = qobject_cast<QLineEdit*>(h->widget.data());
    auto* plain = qobject_cast<QPlainTextEdit*>(h->widget.data());
    switch (msg) {
    case WM_SETTEXT: {
        ::DefWindowProc(h, msg, wParam, lParam);
        QString t = toQString(h->text);
        if (line)
            line->setText(t);
        else if (plain)
            plain->setPlainText(t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return TRUE;
    }
    case WM_GETTEXT: {
        h->text = fromQString(editText(h));
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_GETTEXTLENGTH:
        // Counts each line end as two characters, as WM_GETTEXT delivers it, so a buffer sized
        // from this answer fits.
        return editText(h).size();
    case EM_SETREADONLY:
        // The style bit has to change with the widget: applyParentColours reads ES_READONLY from
        // it to choose between the two colour messages. The update below brings the paint that
        // asks the parent again.
        if (wParam)
            h->style |= ES_READONLY;
        else
            h->style &= ~static_cast<DWORD>(ES_READONLY);
        if (line) line->setReadOnly(wParam != 0);
        if (plain) plain->setReadOnly(wParam != 0);
        if (h->widget) h->widget->update();
        return TRUE;
    case EM_LIMITTEXT:
        // A limit of 0 means 32767 characters. The clamp keeps a larger value from turning
        // negative as an int: 0xFFFFFFFF becomes 0x7FFFFFFF.
        if (line)
            line->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
        return 0;
    case EM_SETSEL:
        if (line) {
            int from = static_cast<int>(static_cast<intptr_t>(wParam));
            int to = static_cast<int>(lParam);
            // A negative start removes the selection. A negative or too large end means the end of
            // the text, so 0 and -1 select everything.
            if (from < 0) {
                line->deselect();
            } else {
                if (to < 0 || to > line->text().size()) to = static_cast<int>(line->text().size());
                // The toolkit takes a length, not an end: 2 to 5 is setSelection(2, 3).
                line->setSelection(from, to - from);
            }
        }
        return 0;
    case EM_GETSEL: {
        if (!line) return 0;
        // Without a selection both halves of the answer are the cursor position.
        int from = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        int to = line->hasSelectedText() ? from + static_cast<int>(line->selectedText().size()) : from;
        return MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to));
    }
    case 0x00C2: // EM_REPLACESEL
        // insert replaces the selected text, or adds at the cursor when nothing is selected.
        if (line) line->insert(toQString(reinterpret_cast<LPCTSTR>(lParam)));
        return 0;
    case EM_GETMODIFY:
        return line && line->isModified() ? TRUE : FALSE;
    case EM_SETMODIFY:
        if (line) line->setModified(wParam != 0);
        return 0;
    case WM_GETDLGCODE:
        // A multi-line edit claims all keys, Return included; EditFilter is what hands Return back
        // to the dialog.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               ((h->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

// These are declared here by hand, so each definition must sit in vodid::ui outside any unnamed
// namespace, or the link fails.
WindowClass treeViewClass();       // tree_ctrl.cpp
WindowClass comboBoxClass();       // combo_box.cpp
WindowClass listBoxClass();        // list_box.cpp
WindowClass listViewClass();       // list_ctrl.cpp
WindowClass upDownClass();         // spin_button_ctrl.cpp
WindowClass dateTimePickerClass(); // date_time_ctrl.cpp

void ensureBuiltinClasses() {
    static std::once_flag once;
    // The first call registers the classes and later ones do nothing; a second thread arriving
    // meanwhile waits until registration is complete.
    std::call_once(once, [] {
        addWindowClass(WindowClass{u"STATIC", createStatic, staticProc, 0, false});
        addWindowClass(WindowClass{u"BUTTON", createButton, buttonProc, 0, false});
        addWindowClass(WindowClass{u"EDIT", createEdit, editProc, 0, false});
        addWindowClass(scrollBarClass());
        // The dialog class has no create function. Its background is a system colour index plus
        // one, the platform's convention, which leaves 0 to mean none.
        addWindowClass(WindowClass{u"#32770", nullptr, dialogClassProc, COLOR_BTNFACE + 1, true});
        addWindowClass(treeViewClass());
        addWindowClass(comboBoxClass());
        addWindowClass(listBoxClass());
        addWindowClass(listViewClass());
        addWindowClass(upDownClass());
        addWindowClass(dateTimePickerClass());
    });
}

} // namespace vodid::ui
