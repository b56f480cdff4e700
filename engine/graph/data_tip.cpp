/*
 * Shows a small text window once the pointer has rested on a spot, and takes it away when the
 * pointer leaves or a key or button is pressed. setTip() stores text and anchor and starts a
 * timer; OnTimer() calls showTip() if the pointer is still there; showTip() measures, places and
 * shows the window and captures the mouse, and hide() undoes this. Font, brush and keyboard hook
 * are process-wide and counted by the number of tips. g_shown names the tip on screen and must be
 * cleared before that tip goes away, because the hook calls through it.
 */
#include "engine/graph/data_tip.h"

#include "engine/core/debug_trace.h"
#include "engine/graph/windows_handler.h"
#include "platform/base/sync.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/desktop.h"
#include "platform/ui/hooks.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_class.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr char16_t kClassName[] = u"QCDataTip";

// Shared by every tip of the process, on the user-interface thread only.
bool g_classRegistered = false;
int16_t g_instances = 0;
CFont* g_font = nullptr;
CBrush* g_brush = nullptr;
HHOOK g_hook = nullptr;
CQCDataTip* g_shown = nullptr;

// The key is only observed: CallNextHookEx passes it on, so it still reaches its target. A
// negative code must be handed on without being acted upon.
LRESULT keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && g_shown) g_shown->hide();
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// The font, the brush and the hook exist while at least one tip does. The window class keeps the
// system colour as its background, so nothing it refers to is ever freed.
void acquireShared() {
    if (!g_font) {
        g_font = new CFont;
        LOGFONT lf{};
        ::GetObject(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf);
        g_font->CreateFontIndirect(&lf);
    }
    if (!g_brush) g_brush = new CBrush(GetSysColor(COLOR_INFOBK));
    // The flag is not reset by releaseShared(), since the class stays registered and a second
    // registration under the same name would fail.
    if (!g_classRegistered) {
        WNDCLASS wc{};
        wc.style = CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // Windows expects a system colour index plus one when a colour stands in place of a brush
        // handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_INFOBK + 1));
        wc.lpszClassName = kClassName;
        if (!RegisterClass(&wc)) throw std::runtime_error("the data tip's window class cannot be registered");
        g_classRegistered = true;
    }
    // A hook limited to a thread of the same process needs no module handle. It watches the thread
    // that creates the first tip.
    if (!g_hook) g_hook = SetWindowsHookEx(WH_KEYBOARD, keyboardHook, nullptr, GetCurrentThreadId());
}

void releaseShared() {
    if (g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
    delete g_font;
    g_font = nullptr;
    delete g_brush;
    g_brush = nullptr;
}

bool startsWithTab(const CString& line) {
    return line.GetLength() > 0 && line[0] == u'\t';
}

} // namespace

CQCDataTip::CQCDataTip() : m_offset(10, 5), m_lines(CString(), CString(u"\n")) {
    acquireShared();
    ++g_instances;
    QCTrace(u"CQCDataTip() created, count=%d, this=0x%X\n", g_instances, this);
}

// The window goes before the shared font, which OnPaint() uses. The count is lowered first, so the
// last tip sees zero and frees the shared objects.
CQCDataTip::~CQCDataTip() {
    --g_instances;
    QCTrace(u"~CQCDataTip(), count dec to %d, this=0x%X\n", g_instances, this);
    if (g_shown == this) g_shown = nullptr;
    destroy();
    if (g_instances == 0) releaseShared();
}

CQCDataTip* CQCDataTip::shownTip() {
    return g_shown;
}

int CQCDataTip::instanceCount() {
    return g_instances;
}

bool CQCDataTip::create(CQCWindowsHandler* owner) {
    m_owner = owner;
    m_parent = owner ? owner->getControl() : nullptr;
    makeWindow();
    QCTrace(u"CQCDataTip::create(%X), ready=%d, this=0x%X\n", owner, m_ready, this);
    return m_ready;
}

// May be called repeatedly: an existing window is kept, and without a control window m_ready just
// becomes false. That lets create(), setTip() and showTip() all call it. The window starts hidden,
// and its size of 10 by 10 is replaced in showTip().
void CQCDataTip::makeWindow() {
    if (GetSafeHwnd() || !m_parent || !m_parent->GetSafeHwnd()) {
        m_ready = GetSafeHwnd() != nullptr;
        return;
    }
    m_ready = CreateEx(WS_EX_TOOLWINDOW, kClassName, nullptr, WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS, 0, 0,
                       10, 10, m_parent->GetSafeHwnd(), nullptr) != FALSE;
}

void CQCDataTip::destroy() {
    QCTrace(u"CQCDataTip::destroy(), this=0x%X\n", this);
    if (GetSafeHwnd()) DestroyWindow();
    m_ready = false;
}

// The timer belongs to the window, so it is stopped while the handle still exists. Text and anchor
// are kept.
BOOL CQCDataTip::DestroyWindow() {
    QCTrace(u"CQCDataTip::DestroyWindow(), this=0x%X\n", this);
    if (g_shown == this) g_shown = nullptr;
    if (GetSafeHwnd()) KillTimer(m_timerId ? m_timerId : kTimerId);
    m_timerId = 0;
    m_ready = false;
    return CWnd::DestroyWindow();
}

bool CQCDataTip::isShown() const {
    return g_shown == this && GetSafeHwnd() && IsWindowVisible();
}

// Only a waiting timer is dropped; a tip already on screen stays until hide() is called.
void CQCDataTip::enable(bool enabled) {
    m_enabled = enabled;
    if (!enabled && GetSafeHwnd() && m_timerId) {
        KillTimer(m_timerId);
        m_timerId = 0;
    }
}

void CQCDataTip::setTip(const CPoint& point, const CString& text) {
    if (!m_enabled || !m_parent || !m_parent->GetSafeHwnd()) return;
    CRect client;
    m_parent->GetClientRect(&client);
    if (!client.PtInRect(point)) return;
    CPoint screen = point;
    m_parent->ClientToScreen(&screen);
    // Repeated moves reported at the same spot must not restart the delay, or the tip would never
    // appear.
    if (screen == m_anchor) return;
    // A tip made before the control's window gets its own window now.
    makeWindow();
    if (!GetSafeHwnd()) return;
    m_text = text;
    m_anchor = screen;
    m_lines.setText(text);
    m_lines.retokenize();
    // m_timerId is 0 when no timer runs. Stopping the old one makes the full delay count from the
    // latest point.
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = SetTimer(kTimerId, kDelayMs);
}

// A window timer repeats, so it is stopped first to fire once per setTip(). The pointer must be
// exactly at the anchor; one pixel of movement during the delay means no tip.
void CQCDataTip::OnTimer(UINT_PTR) {
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = 0;
    POINT p;
    if (GetCursorPos(&p) && CPoint(p) == m_anchor && m_enabled) showTip();
}

// The leading tab is cut off before measuring, as OnPaint() cuts it off before drawing. The height
// comes from the widest line; the last test in the loop supplies one while no line has had any
// width.
void CQCDataTip::measure(CDC* dc, int& lineHeight, int& widest, int& separators) {
    lineHeight = 0;
    widest = 0;
    separators = 0;
    for (int i = 0; i < m_lines.getCount(); ++i) {
        CString line = m_lines.getToken(static_cast<short>(i));
        if (startsWithTab(line)) {
            line = line.Mid(1);
            ++separators;
        }
        CSize size = dc->GetTextExtent(line);
        if (size.cx > widest) {
            widest = size.cx;
            lineHeight = size.cy;
        }
        if (lineHeight == 0) lineHeight = size.cy;
    }
}

void CQCDataTip::showTip() {
    makeWindow();
    if (!m_ready || !GetSafeHwnd() || !m_parent || !m_parent->GetSafeHwnd()) return;
    // Keeps at most one tip on screen, and lets the other release the mouse before this one
    // captures it.
    if (g_shown && g_shown != this) g_shown->hide();
    const int lines = m_lines.getCount();
    if (lines == 0) return;
    int lineHeight = 0, widest = 0, separators = 0;
    {
        // The inner block gives the device context back as soon as measuring is done, with the
        // former font selected again.
        CClientDC dc(this);
        CFont* old = g_font ? dc.SelectObject(g_font) : nullptr;
        measure(&dc, lineHeight, widest, separators);
        if (old) dc.SelectObject(old);
    }
    // With the capture, mouse moves beside the tip window also reach OnMouseMove(), which can then
    // notice that the pointer has left the anchor.
    SetCapture();
    // The text block ends at the pointer.
    CRect rect(m_anchor.x - widest, m_anchor.y - (lines + separators) * lineHeight, m_anchor.x, m_anchor.y);
    // With the anchor at x 50, a widest line of 100 and the offset 10, the window runs from -44 to
    // 64. If the control begins at screen x 0, the left edge is outside, and the shift by the
    // width of 108 gives 64 to 172.
    rect.InflateRect(4, 2);
    rect.OffsetRect(m_offset.x, m_offset.y);

    // Inside the control where it can be: flipped to the other side of the pointer at its edges.
    CRect client;
    m_parent->GetClientRect(&client);
    CPoint topLeft = rect.TopLeft(), bottomRight = rect.BottomRight();
    m_parent->ScreenToClient(&topLeft);
    m_parent->ScreenToClient(&bottomRight);
    const int w = rect.Width(), h = rect.Height();
    if (topLeft.x < client.left)
        rect.OffsetRect(w, 0);
    else if (bottomRight.x > client.right)
        rect.OffsetRect(-w, 0);
    if (topLeft.y < client.top)
        rect.OffsetRect(0, h);
    else if (bottomRight.y > client.bottom)
        rect.OffsetRect(0, -h);

    // And on the screen's work area, pushed back inside at the bottom and the top.
    CRect work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    if (rect.left < work.left)
        rect.OffsetRect(w, 0);
    else if (rect.right > work.right)
        rect.OffsetRect(-w, 0);
    if (rect.top < work.top)
        rect.OffsetRect(0, h);
    else if (rect.bottom > work.bottom)
        rect.OffsetRect(0, -h);
    // The top is corrected last, so a tip taller than the work area keeps its first lines visible.
    // With the work area ending at 1040, a tip from 1000 to 1060 moves up by 20.
    if (rect.bottom > work.bottom) rect.OffsetRect(0, work.bottom - rect.bottom);
    if (rect.top < work.top) rect.OffsetRect(0, work.top - rect.top);

    // The window comes to the top without being activated, so the keyboard focus stays where it
    // was.
    SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate(TRUE);
    // PtInRect leaves out the right and bottom edges: for an anchor at x 100 the tip stays while
    // the pointer is at 98 to 101.
    m_sensitive.SetRect(m_anchor.x - 2, m_anchor.y - 2, m_anchor.x + 2, m_anchor.y + 2);
    g_shown = this;
}

// Also stops a waiting timer, but does nothing while there is no window. The capture is released
// only if this window holds it, so another window's capture is left alone.
void CQCDataTip::hide() {
    if (!m_ready || !GetSafeHwnd()) return;
    ShowWindow(SW_HIDE);
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = 0;
    if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
    if (g_shown == this) g_shown = nullptr;
}

void CQCDataTip::OnPaint() {
    CPaintDC dc(this);
    CFont* old = g_font ? dc.SelectObject(g_font) : nullptr;
    dc.SetBkColor(GetSysColor(COLOR_INFOBK));
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const int height = tm.tmHeight;
    CRect client;
    GetClientRect(&client);
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_INFOTEXT));
    CPen* oldPen = dc.SelectObject(&pen);
    int extra = 0;
    for (int i = 0; i < m_lines.getCount(); ++i) {
        CString line = m_lines.getToken(static_cast<short>(i));
        if (startsWithTab(line)) {
            // A separator takes a row of its own. With a height of 13 and the lines "A" and tab
            // "B", A is drawn at 0, the rule at 19 and B at 26: three rows, the number showTip()
            // reserves as lines plus separators.
            const int y = (i + extra) * height + height / 2;
            dc.MoveTo(client.left, y);
            dc.LineTo(client.right, y);
            ++extra;
            line = line.Mid(1);
        }
        dc.TextOut(2, (i + extra) * height, line);
    }
    // The pen is a local object destroyed before the device context, so it must be deselected
    // first.
    if (oldPen) dc.SelectObject(oldPen);
    if (old) dc.SelectObject(old);
}

void CQCDataTip::OnMouseMove(UINT, CPoint point) {
    Default();
    // The point arrives relative to the tip window, while m_sensitive is in screen coordinates.
    ClientToScreen(&point);
    if (!m_sensitive.PtInRect(point)) hide();
}

// A click on the tip is the operator's click on the chart under it: the handler gets it at the
// anchor, in screen coordinates.
void CQCDataTip::OnRButtonUp(UINT flags, CPoint) {
    // Hiding first releases the capture before the handler runs, so the handler can capture the
    // mouse itself. The other button methods keep the same order.
    hide();
    if (m_owner) m_owner->onRButtonUp(flags, m_anchor, false);
    Default();
}

void CQCDataTip::OnLButtonDown(UINT flags, CPoint) {
    hide();
    if (m_owner) m_owner->onLButtonDown(flags, m_anchor, false);
    Default();
}

void CQCDataTip::OnLButtonUp(UINT flags, CPoint) {
    hide();
    if (m_owner) m_owner->onLButtonUp(flags, m_anchor, false);
    Default();
}

void CQCDataTip::OnLButtonDblClk(UINT flags, CPoint) {
    hide();
    if (m_owner) m_owner->onLButtonDblClk(flags, m_anchor, false);
    Default();
}

// Hides the tip before the message is dispatched, then leaves the message to the base class.
BOOL CQCDataTip::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_CANCELMODE:
        hide();
        break;
    default:
        break;
    }
    return CWnd::PreTranslateMessage(msg);
}
