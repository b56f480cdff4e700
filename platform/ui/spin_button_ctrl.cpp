// The up-down class over a small widget of its own: two arrow buttons drawn by the style.
#include "platform/ui/spin_button_ctrl.h"

#include "platform/ui/window_record.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace vodid::ui {

namespace {

// The property on a buddy's widget that holds the handle of its up-down control. setBuddy writes
// it and BuddyKeyFilter reads it.
constexpr const char* kUpDownProperty = "vodidUpDown";

struct UpDownState {
    int lower = 100; // the platform's default range runs downward
    int upper = 0;
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
};

// The buddy can be destroyed on its own, so the stored handle is checked at each use instead of
// being trusted.
HWND liveBuddy(const UpDownState& s) {
    return isLive(s.buddy) ? s.buddy : nullptr;
}

int clampToRange(const UpDownState& s, int v) {
    // The range may run either way, while std::clamp needs ordered bounds: with lower 100 and
    // upper 0, the value 150 becomes 100.
    return std::clamp(v, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

CString formatPos(DWORD style, int base, int v) {
    CString out;
    if (base == 16) {
        // Padded to at least four digits: 255 gives 0x00FF.
        out.Format(u"0x%04X", static_cast<unsigned>(v));
        return out;
    }
    CString digits;
    // The sign is left off until the separators are in, so that it does not count as a digit. For
    // -1234567 the commas go in at 4 and then at 1, from the right so that earlier insertions do
    // not shift later ones: 1,234,567, then the minus in front.
    digits.Format(u"%d", v < 0 ? -v : v);
    if (!(style & UDS_NOTHOUSANDS))
        for (int at = digits.GetLength() - 3; at > 0; at -= 3)
            digits.Insert(at, u',');
    out = v < 0 ? CString(u"-") + digits : digits;
    return out;
}

// The buddy's text as a position: FALSE when it is no number (thousands separators allowed in base 10).
bool parsePos(const CString& text, int base, int* v) {
    CString t = text;
    t.Trim();
    long long r = 0;
    int i = 0;
    bool negative = false;
    if (base == 16) {
        // The prefix is optional and is skipped only when something follows it; a bare 0x fails
        // below at the x.
        if (t.GetLength() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) i = 2;
    } else if (i < t.GetLength() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    // Set once a digit was read. A comma counts as a separator only after that: 1,234 reads as
    // 1234, while ,5 is refused.
    bool any = false;
    for (; i < t.GetLength(); ++i) {
        char16_t c = t[i];
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else if (base == 10 && c == u',' && any)
            continue;
        if (d < 0) return false;
        any = true;
        r = r * base + d;
        // Checked after each digit, so r cannot overflow however long the text is, and the result
        // fits an int with either sign.
        if (r > 0x7fffffffLL) return false;
    }
    // An empty text or a lone sign is no number. *v is written only on success.
    if (!any) return false;
    *v = static_cast<int>(negative ? -r : r);
    return true;
}

CString windowText(HWND h) {
    int n = ::GetWindowTextLength(h);
    // One place more than the text length, for the terminator; the string is then built from the
    // count really copied.
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    int got = ::GetWindowText(h, buf.data(), n + 1);
    return CString(buf.data(), got);
}

// Declared ahead because setBuddy needs the filter, while the filter's class needs the complete
// UpDownWidget.
QObject* buddyKeyFilter();

// The control's widget and the owner of its state. Mouse presses, the repeat timer and the arrow
// keys all end in step, which asks the parent, moves the position, updates the buddy's text and
// then notifies the parent. upDownProc works on the same state for the messages.
class UpDownWidget final : public QWidget {
public:
    UpDownWidget(HWND h, QWidget* parent) : QWidget(parent), m_h(h) {
        // The focus stays out of the arrows; a press gives it to the buddy instead.
        setFocusPolicy(Qt::NoFocus);
        m_repeat.setSingleShot(false);
        QObject::connect(&m_repeat, &QTimer::timeout, this, [this] {
            // The first tick comes 400 ms after the press, as mousePressEvent starts the timer;
            // from then on the steps follow every 100 ms.
            m_repeat.setInterval(100);
            if (m_pressed) step(m_pressed);
        });
    }

    UpDownState state;

    HWND live() const { return isLive(m_h) && m_h->widget == this ? m_h : nullptr; }

    // The position read back from the buddy's text (UDS_SETBUDDYINT): FALSE when it is no number in the
    // range, the position staying as it was.
    bool syncFromBuddy() {
        HWND h = live();
        HWND b = liveBuddy(state);
        // True here means no error: without a buddy, or without UDS_SETBUDDYINT, there is no text
        // to read and the stored position stands.
        if (!h || !b || !(h->style & UDS_SETBUDDYINT)) return true;
        int v = 0;
        if (!parsePos(windowText(b), state.base, &v)) return false;
        // A number outside the range is refused, not clamped: with range 0 to 100 the text 150
        // answers false and the position stays.
        if (v != clampToRange(state, v)) return false;
        state.pos = v;
        return true;
    }

    void showInBuddy() {
        HWND h = live();
        HWND b = liveBuddy(state);
        if (h && b && (h->style & UDS_SETBUDDYINT))
            ::SetWindowText(b, formatPos(h->style, state.base, state.pos).GetString());
    }

    void setBuddy(HWND b) {
        // The old buddy is let go first, so that its arrow keys no longer step this control.
        if (HWND old = liveBuddy(state))
            if (old->widget) {
                old->widget->removeEventFilter(buddyKeyFilter());
                old->widget->setProperty(kUpDownProperty, QVariant());
            }
        // A null or dead handle leaves the control without a buddy.
        state.buddy = isLive(b) ? b : nullptr;
        HWND h = live();
        if (!h || !state.buddy || !state.buddy->widget) return;
        QWidget* bw = state.buddy->widget;
        // The handle is kept as a number, not as a pointer to this widget, so that the filter can
        // check whether the control still exists.
        bw->setProperty(kUpDownProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h)));
        bw->installEventFilter(buddyKeyFilter());
        if (h->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            // Beside the buddy, as high as it; the buddy gives up the room.
            QRect r = bw->geometry();
            // The buddy keeps at least one pixel of its width. With UDS_ALIGNRIGHT, a buddy at x
            // 10 and 100 wide, and a control 17 wide, the buddy shrinks to 83 and the control goes
            // to x 93.
            int w = std::min(width(), std::max(0, r.width() - 1));
            if (h->style & UDS_ALIGNRIGHT) {
                bw->setGeometry(r.x(), r.y(), r.width() - w, r.height());
                setGeometry(r.x() + r.width() - w, r.y(), w, r.height());
            } else {
                bw->setGeometry(r.x() + w, r.y(), r.width() - w, r.height());
                setGeometry(r.x(), r.y(), w, r.height());
            }
        }
        showInBuddy();
    }

    // One step toward the upper end (dir 1) or the lower end (dir -1) of the range.
    void step(int dir) {
        HWND h = live();
        if (!h || !isEnabled()) return;
        // Takes over what the user typed, so that the step starts from there; a text that is no
        // valid position leaves the last good one as the start.
        syncFromBuddy();
        // At least 1, so an increment of 0 still moves the position.
        int inc = state.accel.empty() ? 1 : static_cast<int>(std::max<UINT>(1, state.accel.front().nInc));
        // The sign follows the direction of the range. With the default lower 100 and upper 0, the
        // up arrow has dir 1 and gets a delta of -1, so position 50 goes to 49, toward the upper
        // end.
        NMUPDOWN nm{{h, static_cast<UINT_PTR>(h->id), UDN_DELTAPOS},
                    state.pos,
                    state.upper >= state.lower ? dir * inc : -dir * inc};
        QPointer<UpDownWidget> self(this);
        // The parent is asked before anything changes. A nonzero answer cancels the step, and
        // since nm is passed by address, the parent can also change iDelta, which is read again
        // below.
        HWND parent = isLive(h->parent) ? h->parent : nullptr;
        if (parent &&
            ::SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(h->id), reinterpret_cast<LPARAM>(&nm)))
            return;
        // The parent's handler may have destroyed the control; nothing of it is touched in that
        // case.
        if (!self || !live()) return;
        const int lo = std::min(state.lower, state.upper), hi = std::max(state.lower, state.upper);
        int next = state.pos + nm.iDelta;
        // With range 0 to 10, a step of 1 from 10 gives 11: UDS_WRAP turns it into 0, otherwise it
        // stays at 10. A larger overshoot also lands on the end itself, not beyond it.
        if (next > hi) next = (h->style & UDS_WRAP) ? lo : hi;
        if (next < lo) next = (h->style & UDS_WRAP) ? hi : lo;
        state.pos = next;
        showInBuddy();
        update();
        // Sent last, so that the handler finds the new position in the control and in the buddy's
        // text.
        notifyScroll(SB_THUMBPOSITION);
    }

    void notifyScroll(UINT code) {
        HWND h = live();
        // The position is cut to 16 bits in the message; UDM_GETPOS32 gives it in full.
        if (!h || !isLive(h->parent)) return;
        ::SendMessage(h->parent, (h->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                      MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(state.pos)),
                      reinterpret_cast<LPARAM>(h));
    }

protected:
    // Up (or right with UDS_HORZ) is the first half's arrow for a vertical control, the second's for a
    // horizontal one.
    int dirAt(const QPoint& p) const {
        HWND h = live();
        // The halves must be split as in paintEvent, so that a click acts on the arrow drawn under
        // it.
        if (h && (h->style & UDS_HORZ)) return p.x() < width() / 2 ? -1 : 1;
        return p.y() < height() / 2 ? 1 : -1;
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (HWND b = liveBuddy(state)) ::SetFocus(b);
        // Set before the step, which may take a while in the parent's handler; the arrow is
        // already marked as held.
        m_pressed = dirAt(e->position().toPoint());
        update();
        step(m_pressed);
        // Tested again because a release handled during the step has cleared it; the timer would
        // then have no release left to stop it.
        if (m_pressed) m_repeat.start(400);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release without a held arrow stops nothing and sends no SB_ENDSCROLL.
        if (e->button() != Qt::LeftButton || !m_pressed) return;
        m_pressed = 0;
        m_repeat.stop();
        update();
        notifyScroll(SB_ENDSCROLL);
    }
    void keyPressEvent(QKeyEvent* e) override {
        HWND h = live();
        if (h && (h->style & UDS_ARROWKEYS) && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            step(e->key() == Qt::Key_Up ? 1 : -1);
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        HWND h = live();
        const bool horz = h && (h->style & UDS_HORZ);
        QRect first = horz ? QRect(0, 0, width() / 2, height()) : QRect(0, 0, width(), height() / 2);
        // The second half takes the odd pixel: a width of 21 is split into 10 and 11.
        QRect second = horz ? QRect(width() / 2, 0, width() - width() / 2, height())
                            : QRect(0, height() / 2, width(), height() - height() / 2);
        auto button = [&](const QRect& r, bool down, QStyle::PrimitiveElement arrow) {
            QStyleOptionButton o;
            o.initFrom(this);
            o.rect = r;
            o.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
            QStyleOption a;
            a.initFrom(this);
            a.rect = r.adjusted(2, 1, -2, -1);
            style()->drawPrimitive(arrow, &a, &p, this);
        };
        // The first half is the up arrow (dir 1) when vertical, but the left arrow (dir -1) when
        // horizontal, hence the swapped tests.
        button(first, horz ? m_pressed == -1 : m_pressed == 1,
               horz ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowUp);
        button(second, horz ? m_pressed == 1 : m_pressed == -1,
               horz ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown);
    }

private:
    HWND m_h;
    int m_pressed = 0; // the arrow held: 1 up, -1 down, 0 none
    QTimer m_repeat;
};

UpDownWidget* upDownOf(HWND h) {
    // Null for a dead handle or a window of another class, so a result also shows that h may be
    // read.
    return isLive(h) ? dynamic_cast<UpDownWidget*>(h->widget.data()) : nullptr;
}

// The Up and Down keys in a buddy step its up-down control (UDS_ARROWKEYS); their release ends the step.
class BuddyKeyFilter final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // False passes the event on to the buddy; true, at the end, keeps it from moving the caret
        // or the like there.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Up && k->key() != Qt::Key_Down) return false;
        auto h = reinterpret_cast<HWND>(o->property(kUpDownProperty).value<quintptr>());
        UpDownWidget* w = upDownOf(h);
        // The control is checked before h->style is read. It must still name this very widget as
        // its buddy, as the property alone could be out of date.
        if (!w || !(h->style & UDS_ARROWKEYS) || liveBuddy(w->state) == nullptr ||
            liveBuddy(w->state)->widget != o)
            return false;
        // While a key is held, Qt sends repeated presses, which each step, and repeated releases,
        // which are skipped: SB_ENDSCROLL goes out once, at the real release.
        if (e->type() == QEvent::KeyPress)
            w->step(k->key() == Qt::Key_Up ? 1 : -1);
        else if (!k->isAutoRepeat())
            w->notifyScroll(SB_ENDSCROLL);
        return true;
    }
};

QObject* buddyKeyFilter() {
    // One filter serves the buddies of all controls, as it finds the control through the property.
    // It has to be the same object each time for removeEventFilter to work.
    static auto* f = new BuddyKeyFilter;
    return f;
}

QWidget* createUpDown(HWND h, const CREATESTRUCT&, QWidget* parent) {
    return new UpDownWidget(h, parent);
}

LRESULT upDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    UpDownWidget* w = upDownOf(h);
    if (!w) return ::DefWindowProc(h, msg, wParam, lParam);
    UpDownState& s = w->state;
    switch (msg) {
    case WM_CREATE: {
        // The control made just before this one is the buddy.
        if ((h->style & UDS_AUTOBUDDY) && isLive(h->parent)) {
            auto& kids = h->parent->children;
            auto it = std::find(kids.begin(), kids.end(), h);
            // Needs the control to be in its parent's list already. The first child has nothing
            // before it and gets no buddy.
            if (it != kids.begin() && it != kids.end()) w->setBuddy(*(it - 1));
        }
        return 0;
    }
    case UDM_SETRANGE:
        // The 16-bit form packs the upper end in the low word and the lower end in the high word;
        // the cast to short restores negative ends. Setting a range does not move the position,
        // which comes inside it at the next step or UDM_SETPOS.
        s.upper = static_cast<short>(LOWORD(lParam));
        s.lower = static_cast<short>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
    case UDM_SETRANGE32:
        // Here the lower end comes first, in wParam, and the upper in lParam.
        s.lower = static_cast<int>(static_cast<intptr_t>(wParam));
        s.upper = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = s.lower;
        if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = s.upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int previous = s.pos;
        // The 16-bit form reads the low word as signed: 65535 sets -1, before the range is
        // applied.
        int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
        s.pos = clampToRange(s, v);
        w->showInBuddy();
        w->update();
        return msg == UDM_SETPOS ? static_cast<WORD>(previous) : previous;
    }
    case UDM_GETPOS: {
        // The high word is the error flag: 1 when the buddy's text is no valid position, with the
        // last good position in the low word.
        bool ok = w->syncFromBuddy();
        return MAKELONG(static_cast<WORD>(s.pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = w->syncFromBuddy();
        if (auto* error = reinterpret_cast<BOOL*>(lParam)) *error = ok ? FALSE : TRUE;
        return s.pos;
    }
    case UDM_SETBUDDY: {
        // Read before setBuddy replaces it.
        HWND previous = liveBuddy(s);
        w->setBuddy(reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(liveBuddy(s));
    case UDM_SETBASE: {
        // Other bases are refused with 0, so formatPos and parsePos meet only 10 and 16.
        if (wParam != 10 && wParam != 16) return 0;
        int previous = s.base;
        s.base = static_cast<int>(wParam);
        // The text is written anew from the stored position, not read in the new base: 255 becomes
        // 0x00FF.
        w->showInBuddy();
        return previous;
    }
    case UDM_GETBASE:
        return s.base;
    case UDM_SETACCEL: {
        auto* a = reinterpret_cast<const UDACCEL*>(lParam);
        // An empty table is refused, which keeps the previous one in use.
        if (!a || wParam == 0) return FALSE;
        s.accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* a = reinterpret_cast<UDACCEL*>(lParam);
        // Copies no more than the caller has room for but answers the full count, so a call with a
        // null pointer asks for the size.
        size_t n = std::min<size_t>(wParam, s.accel.size());
        if (a) std::copy(s.accel.begin(), s.accel.begin() + static_cast<std::ptrdiff_t>(n), a);
        return static_cast<LRESULT>(s.accel.size());
    }
    case WM_GETDLGCODE:
        // Tells a dialog to leave the arrow keys to this control instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass upDownClass() {
    return WindowClass{UPDOWN_CLASS, createUpDown, upDownProc, 0, false};
}

} // namespace vodid::ui

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(UPDOWN_CLASS, nullptr, style, rect, parent, id);
}
int CSpinButtonCtrl::GetPos() const {
    // The error flag is still in the result: position 5 with an unreadable buddy text gives 65541.
    // GetPos32 reports the error apart.
    return static_cast<int>(::SendMessage(m_hWnd, UDM_GETPOS));
}
int CSpinButtonCtrl::SetPos(int pos) {
    // Only the low 16 bits get through, so positions beyond a short need SetPos32.
    return static_cast<int>(::SendMessage(m_hWnd, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(pos), 0)));
}
int CSpinButtonCtrl::GetPos32(LPBOOL error) const {
    return static_cast<int>(::SendMessage(m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
}
int CSpinButtonCtrl::SetPos32(int pos) {
    return static_cast<int>(::SendMessage(m_hWnd, UDM_SETPOS32, 0, pos));
}
DWORD CSpinButtonCtrl::GetRange() const {
    // The upper end is in the low word and the lower end in the high word, each to be read as a
    // short.
    return static_cast<DWORD>(::SendMessage(m_hWnd, UDM_GETRANGE));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    ::SendMessage(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}
void CSpinButtonCtrl::SetRange(short lower, short upper) {
    ::SendMessage(m_hWnd, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    ::SendMessage(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(static_cast<intptr_t>(lower)), upper);
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessage(m_hWnd, UDM_GETBUDDY)));
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    // A null buddy detaches the present one; the answer is the buddy before the call.
    return CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessage(
        m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->GetSafeHwnd() : nullptr))));
}
UINT CSpinButtonCtrl::GetBase() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, UDM_GETBASE));
}
int CSpinButtonCtrl::SetBase(int base) {
    // Answers the previous base, or 0 when the base was refused.
    return static_cast<int>(::SendMessage(m_hWnd, UDM_SETBASE, static_cast<WPARAM>(base)));
}
BOOL CSpinButtonCtrl::SetAccel(int count, UDACCEL* accel) {
    return static_cast<BOOL>(
        ::SendMessage(m_hWnd, UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
}
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const {
    // The result is the size of the whole table and can be larger than count.
    return static_cast<UINT>(
        ::SendMessage(m_hWnd, UDM_GETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
}
