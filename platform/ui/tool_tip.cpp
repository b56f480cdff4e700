/*
 * Shows a small text window for the registered rectangle under the pointer. RelayEvent turns mouse
 * messages into an index into m_tools and starts a one-shot timer; OnTimer then calls showTip,
 * which sizes and places the window, and OnPaint draws the same tool's text. m_current links these
 * steps, with -1 for no tool, and Pop resets it together with the timer and the visible window.
 * Since it is an index, anything that removes tools has to call Pop first.
 */
#include "platform/ui/tool_tip.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"

#include <algorithm>

namespace {
constexpr UINT_PTR kShowTimer = 1;
constexpr int kPad = 3;          // between the border and the text
constexpr int kBelowCursor = 21; // the tip opens below the pointer's shape
} // namespace

CToolTipCtrl::~CToolTipCtrl() {
    DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"tooltips_class32", nullptr,
                  WS_POPUP | WS_BORDER | style, 0, 0, 10, 10, parent ? parent->GetSafeHwnd() : nullptr,
                  nullptr))
        return FALSE;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return TRUE;
}

CToolTipCtrl::Tool* CToolTipCtrl::find(HWND wnd, UINT_PTR id) {
    for (auto& t : m_tools)
        if (t.wnd == wnd && t.id == id) return &t;
    return nullptr;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
    if (!m_hWnd || !wnd || !wnd->GetSafeHwnd()) return FALSE;
    // The tool keeps the window handle and copies of the text and rectangle, so the caller's
    // buffers may go afterwards.
    Tool tool{wnd->GetSafeHwnd(), id, rect ? *rect : RECT{0, 0, 0, 0}, rect == nullptr,
              text ? CString(text) : CString()};
    if (Tool* existing = find(tool.wnd, id)) {
        *existing = tool;
        return TRUE;
    }
    m_tools.push_back(tool);
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    if (!wnd) return;
    // Comes before the erase, which shifts later tools and would leave m_current naming another
    // tool or none.
    Pop();
    HWND h = wnd->GetSafeHwnd();
    std::erase_if(m_tools, [&](const Tool& t) { return t.wnd == h && t.id == id; });
}

BOOL CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
    text.Empty();
    if (!wnd) return FALSE;
    for (const auto& t : m_tools)
        if (t.wnd == wnd->GetSafeHwnd() && t.id == id) {
            text = t.text;
            return TRUE;
        }
    return FALSE;
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
    if (Tool* t = wnd ? find(wnd->GetSafeHwnd(), id) : nullptr) t->text = text ? CString(text) : CString();
    // Showing again resizes the window, as the new text may be longer or shorter.
    if (m_shown) showTip();
}

// The first match in order of registration wins where rectangles overlap. Right and bottom edges
// are outside, so adjoining rectangles share no pixel.
const CToolTipCtrl::Tool* CToolTipCtrl::hit(HWND wnd, POINT pt) const {
    for (const auto& t : m_tools) {
        if (t.wnd != wnd) continue;
        RECT r = t.rect;
        // Asked at each hit, so a whole-client tool follows the window's size.
        if (t.wholeClient) ::GetClientRect(wnd, &r);
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return &t;
    }
    return nullptr;
}

void CToolTipCtrl::RelayEvent(LPMSG msg) {
    if (!msg || !m_hWnd || !m_active) return;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        Pop();
        return;
    case WM_MOUSEMOVE:
        break;
    default:
        return;
    }
    POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    const Tool* t = hit(msg->hwnd, pt);
    const int index = t ? static_cast<int>(t - m_tools.data()) : -1;
    // Moves within one tool leave the timer running, so the delay counts from entering the tool.
    // After a button press m_current is -1, and the next move over the tool starts a new delay.
    if (index == m_current) return;
    Pop();
    // Set after Pop, which resets m_current to -1.
    m_current = index;
    if (index < 0) return;
    m_screenPoint = pt;
    ::ClientToScreen(msg->hwnd, &m_screenPoint);
    SetTimer(kShowTimer, m_initialDelay ? m_initialDelay : GetDoubleClickTime());
}

void CToolTipCtrl::Activate(BOOL activate) {
    m_active = activate != FALSE;
    if (!m_active) {
        Pop();
        m_current = -1;
    }
}

void CToolTipCtrl::SetDelayTime(DWORD kind, int delay) {
    // A negative delay becomes 0, which RelayEvent reads as the double-click time. Other kinds
    // change nothing.
    if (kind == TTDT_INITIAL || kind == TTDT_AUTOMATIC)
        m_initialDelay = static_cast<UINT>(std::max(0, delay));
}

void CToolTipCtrl::Pop() {
    if (!m_hWnd) return;
    KillTimer(kShowTimer);
    if (m_shown) ShowWindow(SW_HIDE);
    m_shown = false;
    m_current = -1;
}

INT_PTR CToolTipCtrl::currentTool() const {
    return m_current >= 0 ? static_cast<INT_PTR>(m_tools[static_cast<size_t>(m_current)].id) : -1;
}

void CToolTipCtrl::OnTimer(UINT_PTR id) {
    if (id != kShowTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Window timers repeat, so it is stopped at its first tick.
    KillTimer(kShowTimer);
    if (m_current >= 0) showTip();
}

void CToolTipCtrl::showTip() {
    if (m_current < 0 || m_tools[static_cast<size_t>(m_current)].text.IsEmpty()) return;
    const CString& text = m_tools[static_cast<size_t>(m_current)].text;
    CSize size;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(GetFont());
        size = dc.GetTextExtent(text);
        dc.SelectObject(old);
    }
    // Padding of 3 and a frame of 1 on each side: a text 100 wide gives a window 108 wide. OnPaint
    // deflates by the same 4 pixels.
    const int w = size.cx + 2 * kPad + 2, h = size.cy + 2 * kPad + 2;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_screenPoint.x, m_screenPoint.y + kBelowCursor, w, h,
                   SWP_NOACTIVATE);
    m_shown = true;
    // Shown without activation, so the focus stays where the user is working.
    ShowWindow(SW_SHOWNA);
    Invalidate();
    UpdateWindow();
}

void CToolTipCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_INFOBK));
    CBrush* frame = CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    dc.FrameRect(&rc, frame);
    if (m_current < 0) return;
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    CRect text = rc;
    text.DeflateRect(kPad + 1, kPad + 1);
    dc.DrawText(m_tools[static_cast<size_t>(m_current)].text, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}
