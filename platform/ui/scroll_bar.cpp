/*
 * Implements the scroll bar control on a QScrollBar that is kept subordinate to a ScrollState.
 * User input arrives as Qt signals and goes to the parent as WM_HSCROLL or WM_VSCROLL, without
 * changing the position. The parent answers with SBM_ messages, which scrollBarProc writes to the
 * state and shows through apply; CScrollBar and the free functions send those messages. The
 * parent's handler runs inside the notification, so the state may have changed, or the widget may
 * be gone, when it returns.
 */
#include "platform/ui/scroll_bar.h"

#include "platform/ui/window_record.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace vodid::ui {

namespace {

// The control's own record, which the widget only displays. Each message that changes it leaves
// pos between minPos and limitOf.
struct ScrollState {
    int minPos = 0;
    int maxPos = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;  // a drag of the thumb is under way
    bool notified = false;  // something was sent since the button went down
    bool settingQt = false; // the widget is being set from the state
};

// The thumb's largest position.
int limitOf(const ScrollState& s) {
    // Range 0 to 100 with page 10 gives 91, where the page covers 91 to 100; page 0 or 1 gives
    // 100. The outer max keeps the limit from falling below minPos when the page is longer than
    // the range, so std::clamp gets ordered bounds.
    return std::max(s.minPos, s.maxPos - std::max(0, static_cast<int>(s.page) - 1));
}

class ScrollBarWidget final : public QScrollBar {
public:
    ScrollBarWidget(HWND h, Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent), m_h(h) {
        setTracking(false); // the value is the control's position, never the dragged one
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int a) { onAction(a); });
        connect(this, &QAbstractSlider::sliderMoved, this, [this](int p) { onTrack(p); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] { onRelease(); });
    }

    ScrollState state;

    // Shows the state: range, page and position.
    void apply() {
        // Setting the slider while the thumb is held makes Qt emit sliderMoved; with the flag up,
        // onTrack does not report that as a drag by the user.
        state.settingQt = true;
        setRange(state.minPos, limitOf(state));
        setPageStep(std::max(1, static_cast<int>(state.page)));
        setSingleStep(1);
        setValue(state.pos);
        setSliderPosition(state.pos);
        state.settingQt = false;
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Cleared before the base class runs: its press handling can trigger an action at once,
        // which sets the flag again.
        state.notified = false;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The base class goes first: it emits sliderReleased, so SB_THUMBPOSITION is sent before
        // SB_ENDSCROLL.
        QScrollBar::mouseReleaseEvent(e);
        if (state.notified) {
            state.notified = false;
            notify(SB_ENDSCROLL, 0);
        }
    }

private:
    // The handle, or null once the window is gone or no longer belongs to this widget.
    HWND live() const { return isLive(m_h) && m_h->widget == this ? m_h : nullptr; }

    void notify(UINT code, int pos) {
        HWND h = live();
        if (!h || !isLive(h->parent)) return;
        // The position travels in 16 bits, so 70000 arrives as 4464. During a drag a handler gets
        // it in full through SIF_TRACKPOS.
        UINT msg = (h->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        ::SendMessage(h->parent, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                      reinterpret_cast<LPARAM>(h));
    }

    void onAction(int action) {
        if (state.settingQt) return;
        UINT code;
        switch (action) {
        // A vertical bar sends these codes too: on the platform the left and up codes have equal
        // values, as do right and down.
        case SliderSingleStepSub:
            code = SB_LINELEFT;
            break;
        case SliderSingleStepAdd:
            code = SB_LINERIGHT;
            break;
        case SliderPageStepSub:
            code = SB_PAGELEFT;
            break;
        case SliderPageStepAdd:
            code = SB_PAGERIGHT;
            break;
        case SliderToMinimum:
            code = SB_LEFT;
            break;
        case SliderToMaximum:
            code = SB_RIGHT;
            break;
        default:
            return; // SliderMove: sliderMoved reports the drag
        }
        // The toolkit has moved the thumb already: the control keeps its position until told.
        state.settingQt = true;
        // Qt adopts the slider position as the value after this signal returns; putting it back
        // keeps the click itself from changing the value.
        setSliderPosition(state.pos);
        state.settingQt = false;
        state.notified = true;
        // The parent's handler may destroy this bar, so members are touched afterwards only if
        // self is still set.
        QPointer<ScrollBarWidget> self(this);
        notify(code, 0);
        // Shows the position the handler set, or the old one if it set none.
        if (self) apply();
    }

    void onTrack(int p) {
        if (state.settingQt) return;
        state.tracking = true;
        state.trackPos = p;
        state.notified = true;
        QPointer<ScrollBarWidget> self(this);
        notify(SB_THUMBTRACK, p);
        // The thumb follows the drag; the value stays the control's own position.
        if (self) {
            state.settingQt = true;
            // setValue moves the thumb to pos as well, so the dragged position has to be set after
            // it.
            setValue(state.pos);
            setSliderPosition(p);
            state.settingQt = false;
        }
    }

    void onRelease() {
        // A press and release of the thumb without a move sent no SB_THUMBTRACK, and sends no
        // SB_THUMBPOSITION either.
        if (!state.tracking) return;
        state.tracking = false;
        QPointer<ScrollBarWidget> self(this);
        notify(SB_THUMBPOSITION, state.trackPos);
        // Nobody set the position: the thumb springs back.
        if (self) apply();
    }

    HWND m_h;
};

ScrollBarWidget* barOf(HWND h) {
    // Null for a dead handle and for a window whose widget is of another class.
    return isLive(h) ? dynamic_cast<ScrollBarWidget*>(h->widget.data()) : nullptr;
}

QWidget* createScrollBar(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    auto* bar = new ScrollBarWidget(h, (cs.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    bar->apply();
    return bar;
}

LRESULT scrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ScrollBarWidget* bar = barOf(h);
    if (!bar) return ::DefWindowProc(h, msg, wParam, lParam);
    ScrollState& s = bar->state;
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info) return s.pos;
        // Range, page and position are taken in this order because each is limited by the ones
        // before: range 0 to 100, page 10 and position 95 end at 91. Parts not named in fMask keep
        // their values, but the position is clamped in any case.
        if (info->fMask & SIF_RANGE) {
            s.minPos = info->nMin;
            s.maxPos = std::max(info->nMin, info->nMax);
        }
        // A page is at most the number of positions: with range 0 to 9 a page of 50 becomes 10,
        // which leaves 0 as the only position.
        if (info->fMask & SIF_PAGE)
            s.page = std::min<UINT>(info->nPage, static_cast<UINT>(s.maxPos - s.minPos + 1));
        if (info->fMask & SIF_POS) s.pos = info->nPos;
        s.pos = std::clamp(s.pos, s.minPos, limitOf(s));
        bar->apply();
        if (wParam) bar->update();
        return s.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info) return FALSE;
        if (info->fMask & SIF_RANGE) {
            info->nMin = s.minPos;
            info->nMax = s.maxPos;
        }
        if (info->fMask & SIF_PAGE) info->nPage = s.page;
        if (info->fMask & SIF_POS) info->nPos = s.pos;
        // Outside a drag the track position is the position itself.
        if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
        return TRUE;
    }
    case SBM_SETPOS: {
        // This message answers the position before the change; SBM_SETSCROLLINFO and SBM_SETRANGE
        // answer the one after it.
        int previous = s.pos;
        s.pos = std::clamp(static_cast<int>(wParam), s.minPos, limitOf(s));
        bar->apply();
        return previous;
    }
    case SBM_GETPOS:
        return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        s.minPos = static_cast<int>(wParam);
        s.maxPos = std::max(s.minPos, static_cast<int>(lParam));
        s.pos = std::clamp(s.pos, s.minPos, limitOf(s));
        bar->apply();
        return s.pos;
    }
    case SBM_GETRANGE:
        // Either pointer may be null and is then skipped.
        if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = s.minPos;
        if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = s.maxPos;
        return 0;
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass scrollBarClass() {
    return WindowClass{u"SCROLLBAR", createScrollBar, scrollBarProc, 0, false};
}

} // namespace vodid::ui

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"SCROLLBAR", nullptr, style, rect, parent, id);
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO info, BOOL redraw) {
    ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) const {
    if (!info) return FALSE;
    // The mask argument replaces whatever the caller had put in fMask.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

int CScrollBar::GetScrollLimit() const {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, SB_CTL, &info)) return 0;
    // The same sum as limitOf, made from the values the control answers; the two must stay in
    // step.
    return std::max(info.nMin, info.nMax - std::max(0, static_cast<int>(info.nPage) - 1));
}

// The redraw argument has no effect, as SBM_SETPOS updates the widget each time. The result is the
// previous position.
int CScrollBar::SetScrollPos(int pos, BOOL) {
    return static_cast<int>(::SendMessage(m_hWnd, SBM_SETPOS, static_cast<WPARAM>(pos), 0));
}

int CScrollBar::GetScrollPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, SBM_GETPOS, 0, 0));
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    ::SendMessage(m_hWnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
    ::SendMessage(m_hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
}

int SetScrollInfo(HWND h, int bar, LPSCROLLINFO info, BOOL redraw) {
    // Only scroll bar controls are handled; for a window's built-in bars nothing is sent.
    if (bar != SB_CTL) return 0;
    return static_cast<int>(::SendMessage(h, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO info) {
    if (bar != SB_CTL) return FALSE;
    return static_cast<BOOL>(::SendMessage(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}
