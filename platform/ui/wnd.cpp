/*
 * Implements CWnd on top of the window records: many methods forward to the global function of the
 * same name with m_hWnd, others read or change the record directly. A message enters at
 * WindowProc, and OnWndMsg routes commands and notifications, searches the message maps and then
 * calls the On... handlers. What stays unhandled, and what the base handlers pass on through
 * Default, reaches the class's procedure. A permanent object and its record point at each other
 * through m_hWnd and wnd, and both links have to be set and cleared together. A temporary object
 * from FromHandle has only its own m_hWnd.
 */
#include "platform/ui/wnd.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/ui/button.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window_record.h"

#include <QGuiApplication>
#include <QScreen>

#include <string>

using namespace vodid::ui;

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const vodid::ui::MessageMap* CWnd::GetThisMessageMap() {
    // The entry with a null handler ends the table for findMapEntry, and the null base ends the
    // chain of maps. CWnd's own handling is the switch in OnWndMsg.
    static const MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

LRESULT vodidDispatchToWnd(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return wnd->WindowProc(msg, wParam, lParam);
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // Only the permanent object takes its window with it; a temporary one fails the last test and
    // leaves the window alone. The derived part is already gone here, so messages sent by the
    // destruction reach CWnd's own handlers. A derived class that needs its OnDestroy must destroy
    // the window earlier.
    if (m_hWnd && isLive(m_hWnd) && m_hWnd->wnd == this) ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

// Null also for a live window that has no permanent object, where FromHandle would make a
// temporary one.
CWnd* CWnd::FromHandlePermanent(HWND h) {
    return isLive(h) ? h->wnd : nullptr;
}

CWnd* CWnd::FromHandle(HWND h) {
    if (!isLive(h)) return nullptr;
    if (h->wnd) return h->wnd;
    // One temporary object is made per window and reused. The record owns it, so the pointer must
    // not be kept beyond the window's life. It is not entered in h->wnd, so messages still go to
    // the class's procedure.
    if (!h->tempWnd) {
        h->tempWnd = std::make_unique<CWnd>();
        h->tempWnd->m_hWnd = h;
    }
    return h->tempWnd.get();
}

BOOL CWnd::Attach(HWND h) {
    // Keeps the pairing one to one: neither the object nor the window may already have a partner.
    if (!isLive(h) || m_hWnd || h->wnd) return FALSE;
    h->wnd = this;
    m_hWnd = h;
    return TRUE;
}

// The window lives on without this object, and its messages then go to the class's procedure. The
// handle is answered even if the window is already gone.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (isLive(h) && h->wnd == this) h->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
    if (!Attach(h)) return FALSE;
    // Called after attaching, so an override can already use m_hWnd.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

// ---- creation ---------------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
    // WS_CHILD is added here, so this overload makes child windows whatever style is given.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    // The rectangle becomes a position and a size: left 10 and right 110 give a width of 100. The
    // id travels in the menu argument, where the next overload takes it out again.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd) return FALSE;
    // The structure lists height before width and y before x, so the order of these values
    // matters.
    CREATESTRUCT cs{param,      nullptr,   idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, className, exStyle};
    // The hook may change any field, so the call below reads everything back from cs and not from
    // the arguments. FALSE cancels before a window exists.
    if (!PreCreateWindow(cs)) return FALSE;
    // The menu field has two uses: for a WS_CHILD window it is the control id, for others it is a
    // menu handle and is also passed as such.
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(cs.hMenu));
    HWND h = createWindow(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                          cs.cx, cs.cy, cs.hwndParent, id, (cs.style & WS_CHILD) ? nullptr : cs.hMenu,
                          cs.lpCreateParams, this);
    if (!h) {
        // An attempt that failed after attaching must not leave a handle here, or the next
        // CreateEx would refuse at its first test.
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

// ---- state ------------------------------------------------------------------------------------------

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetOwner() const {
    // A child answers its parent here, a top-level window its owner.
    return isLive(m_hWnd) ? FromHandle(m_hWnd->isChild() ? m_hWnd->parent : m_hWnd->owner) : nullptr;
}
CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* pWndTop) {
    // A parent without a window counts as none, and the active window is used instead. The answer
    // and *pWndTop are null if there is no active window either.
    CWnd* owner = parent && parent->m_hWnd ? parent->GetTopLevelParent() : CWnd::GetActiveWindow();
    if (pWndTop) *pWndTop = owner ? owner->m_hWnd : nullptr;
    return owner;
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    // Climbs until a window that is not a child, or a child without a parent. The object itself is
    // answered when its window is already top-level.
    while (isLive(h) && h->isChild() && h->parent)
        h = h->parent;
    return FromHandle(h);
}
CWnd* CWnd::SetParent(CWnd* newParent) {
    return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetWindow(UINT cmd) const {
    return FromHandle(::GetWindow(m_hWnd, cmd));
}
CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
int CWnd::SetDlgCtrlID(int id) {
    return static_cast<int>(SetWindowLongPtr(m_hWnd, GWL_ID, id));
}
DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    if (!isLive(m_hWnd)) return FALSE;
    // Bits are removed before others are added, so a bit in both arguments ends up set. Style 6
    // with remove 2 and add 1 gives 4, then 5.
    DWORD s = GetStyle(), n = (s & ~remove) | add;
    // FALSE means nothing changed, which is also the answer for a dead window.
    if (n == s) return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(n));
    // Changing the style bits alone does not show or hide the widget. SW_SHOWNA shows the window
    // without activating it.
    if ((n & WS_VISIBLE) != (s & WS_VISIBLE)) ::ShowWindow(m_hWnd, (n & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    if (!isLive(m_hWnd)) return FALSE;
    DWORD s = GetExStyle(), n = (s & ~remove) | add;
    if (n == s) return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(n));
    return TRUE;
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}
BOOL CWnd::ShowWindow(int cmd) {
    return ::ShowWindow(m_hWnd, cmd);
}
BOOL CWnd::IsChild(const CWnd* wnd) const {
    return wnd ? ::IsChild(m_hWnd, wnd->m_hWnd) : FALSE;
}

// ---- geometry ---------------------------------------------------------------------------------------

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
    if (insertAfter == reinterpret_cast<const CWnd*>(1)) after = HWND_BOTTOM;
    if (insertAfter == reinterpret_cast<const CWnd*>(-1)) after = HWND_TOPMOST;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}
void CWnd::GetWindowRect(LPRECT rect) const {
    ::GetWindowRect(m_hWnd, rect);
}
void CWnd::ClientToScreen(LPPOINT point) const {
    ::ClientToScreen(m_hWnd, point);
}
// A RECT is four LONGs in a row, so it can be treated as two points: left/top, then right/bottom.
// ScreenToClient and MapWindowPoints below use the same layout.
void CWnd::ClientToScreen(LPRECT rect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rect) + 1);
}
void CWnd::ScreenToClient(LPPOINT point) const {
    ::ScreenToClient(m_hWnd, point);
}
void CWnd::ScreenToClient(LPRECT rect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rect) + 1);
}
// A null target stands for the screen, as in Win32.
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    centerWindow(m_hWnd, alternateOwner ? alternateOwner->m_hWnd : nullptr);
}

void CWnd::BringWindowToTop() {
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
CWnd* CWnd::SetActiveWindow() {
    return FromHandle(::SetActiveWindow(m_hWnd));
}
CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}

// ---- painting -----------------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
    ::InvalidateRect(m_hWnd, rect, erase);
}
void CWnd::InvalidateRgn(CRgn* rgn, BOOL erase) {
    ::InvalidateRgn(m_hWnd, rgn ? static_cast<HRGN>(rgn->GetSafeHandle()) : nullptr, erase);
}
void CWnd::ValidateRect(LPCRECT rect) {
    ::ValidateRect(m_hWnd, rect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* rgn, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, rgn ? static_cast<HRGN>(rgn->GetSafeHandle()) : nullptr, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) {
    return ::GetUpdateRect(m_hWnd, rect, erase);
}
// Pair this with ReleaseDC: the surface is not fitted to a new client size while a DC is drawing
// on it.
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* dc) {
    return dc ? ::ReleaseDC(m_hWnd, dc->GetSafeHdc()) : 0;
}
void CWnd::SetRedraw(BOOL redraw) {
    if (!isLive(m_hWnd)) return;
    // Both switches are needed: the record's flag keeps paintSurface from sending WM_PAINT, and
    // the widget's setting keeps Qt from painting. Invalid areas go on collecting meanwhile.
    m_hWnd->redraw = redraw != FALSE;
    if (m_hWnd->widget) m_hWnd->widget->setUpdatesEnabled(redraw != FALSE);
}

BOOL CWnd::LockWindowUpdate() {
    if (!isLive(m_hWnd)) return FALSE;
    // Locks are not counted, so one UnlockWindowUpdate ends any number of them.
    SetRedraw(FALSE);
    return TRUE;
}
void CWnd::UnlockWindowUpdate() {
    if (!isLive(m_hWnd)) return;
    SetRedraw(TRUE);
    // Turning redraw on does not mark anything invalid, so the whole window is asked to paint
    // here, without asking for an erase.
    Invalidate(FALSE);
}

// ---- text and font --------------------------------------------------------------------------------------

void CWnd::SetWindowText(LPCTSTR text) {
    ::SetWindowText(m_hWnd, text);
}
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const {
    return ::GetWindowText(m_hWnd, buffer, maxCount);
}
void CWnd::GetWindowText(CString& text) const {
    int n = GetWindowTextLength();
    // One more character than the text has, for the terminator: a text of 2 needs 3. The string is
    // then built from the count really copied.
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    int got = ::GetWindowText(m_hWnd, buf.data(), n + 1);
    text = CString(buf.data(), got);
}
int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}
// Sent as a message and not written to the record, so that a control or a derived handler can
// react to the new font.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? static_cast<HFONT>(*font) : nullptr),
                  redraw);
}
CFont* CWnd::GetFont() const {
    auto f = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    // Null means that the window reported no font.
    return f ? CFont::FromHandle(f) : nullptr;
}
void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    ::SetDlgItemText(m_hWnd, id, text);
}
int CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd* item = GetDlgItem(id);
    if (!item) {
        // A missing control gives an empty text, so the caller does not go on with what the string
        // held before.
        text.Empty();
        return 0;
    }
    item->GetWindowText(text);
    return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    CString s;
    // The same bits print differently: 0xFFFFFFFF becomes -1 when signed and 4294967295 when not.
    if (isSigned)
        s.Format(u"%d", static_cast<int>(value));
    else
        s.Format(u"%u", value);
    SetDlgItemText(id, s.GetString());
}
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString s;
    // Set first, so that each early return below reports failure. This is how a caller tells a
    // typed 0 from text that is no number.
    if (translated) *translated = FALSE;
    if (!GetDlgItem(id)) return 0;
    GetDlgItemText(id, s);
    s.Trim();
    std::string narrow;
    for (int i = 0; i < s.GetLength(); ++i) {
        char16_t c = s[i];
        // Refused before narrowing, as the cast to char would turn another character into a wrong
        // one.
        if (c > 127) return 0;
        narrow += static_cast<char>(c);
    }
    if (narrow.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(narrow.c_str(), &end, 10);
    // The whole text must be a number: "12a" stops at the a and fails, while " 42 " was trimmed
    // and passes. errno catches values too large even for 64 bits.
    if (*end != 0 || errno != 0) return 0;
    // Parsing in 64 bits lets both ranges be tested exactly. "4294967295" passes only as unsigned
    // and "-1" only as signed; the latter is answered as 0xFFFFFFFF, which the caller casts back
    // to int.
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}
void CWnd::CheckDlgButton(int id, UINT check) {
    ::SendMessage(::GetDlgItem(m_hWnd, id), BM_SETCHECK, check, 0);
}
UINT CWnd::IsDlgButtonChecked(int id) const {
    return static_cast<UINT>(::SendMessage(::GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0));
}

// ---- input, messages, timers ------------------------------------------------------------------------------

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}
LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}
void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep) {
    if (!isLive(m_hWnd)) return;
    // Works on a copy, because a handler may create or destroy children while the loop runs.
    std::vector<HWND> kids = m_hWnd->children;
    for (HWND c : kids) {
        if (!isLive(c)) continue;
        ::SendMessage(c, msg, wParam, lParam);
        // Each child gets the message before its own descendants do. It is tested again because
        // its handler may have destroyed it. FromHandle also serves children without a permanent
        // object.
        if (deep && isLive(c)) FromHandle(c)->SendMessageToDescendants(msg, wParam, lParam, TRUE);
    }
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    return ::MessageBox(m_hWnd, text, caption, type);
}
BOOL CWnd::OpenClipboard() {
    return ::OpenClipboard(m_hWnd);
}

// ---- the window procedure
// ------------------------------------------------------------------------------------

const MSG* CWnd::GetCurrentMessage() {
    // The pointer goes into the stack's vector, so it must not be kept: a nested message can move
    // the elements, and the entry goes when its message ends.
    auto& s = messageStack();
    return s.empty() ? nullptr : &s.back();
}

LRESULT CWnd::Default() {
    // Repeats the innermost message with its original parameters, so changes a handler made to its
    // own arguments have no effect here. Outside any message the answer is 0.
    const MSG* m = GetCurrentMessage();
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the class's procedure and past WindowProc, so a handler can call it without
    // coming back to itself.
    return callClassProc(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Being handled and the message's result are separate answers: a handler may answer 0 and
    // still keep the class's procedure out.
    if (!OnWndMsg(msg, wParam, lParam, &result)) result = DefWindowProc(msg, wParam, lParam);
    return result;
}

// FALSE lets the message go on to be dispatched; an override that answers TRUE consumes it.
BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

bool CWnd::findMapEntry(UINT msg, UINT code, UINT id, LRESULT* result, WPARAM wParam, LPARAM lParam) {
    // Starts at the most derived map and goes on to the bases, so a derived entry hides a base
    // entry for the same message. The first match ends the search, whatever its handler answers.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MsgMapEntry* e = map->entries; e->handler; ++e) {
            if (e->message != msg) continue;
            // Only these messages compare code and id; for others the message number alone
            // decides, and code and id are ignored.
            if (msg == WM_COMMAND || msg == WM_NOTIFY || msg == WM_REFLECT_BASE + WM_COMMAND) {
                // An entry with code 0 also takes code 1, the one Win32 gives to accelerators, so
                // one entry serves a menu item and its shortcut. An entry for ids 100 to 110 with
                // code 0 matches id 105 with either code.
                bool codeOk = e->code == code || (msg == WM_COMMAND && e->code == 0 && code == 1);
                if (!codeOk || id < e->idFirst || id > e->idLast) continue;
            }
            LRESULT r = e->handler(this, wParam, lParam);
            if (result) *result = r;
            return true;
        }
    }
    return false;
}

BOOL CWnd::OnCmdMsg(UINT id, int code, LPARAM lParam) {
    // The code is cut to the 16 bits that fit in wParam, so -1 is compared as 0xFFFF. The
    // handler's own result is dropped: finding an entry is what counts as handled.
    return findMapEntry(WM_COMMAND, static_cast<UINT>(code) & 0xFFFF, id, nullptr,
                        MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), lParam)
               ? TRUE
               : FALSE;
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COMMAND) return FALSE;
    LRESULT handled = 0;
    // Reflected commands are searched with id 0, so their map entries must have a range that
    // includes 0.
    if (!findMapEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, &handled, wParam, lParam))
        return FALSE;
    if (result) *result = handled;
    // A reflected handler that answers 0 has run, but the parent still gets to handle the command.
    return handled != 0;
}

namespace {
// The permanent object of the control a notification comes from (reflection needs a derived CWnd).
CWnd* notifyingChild(HWND parent, LPARAM control) {
    auto h = reinterpret_cast<HWND>(control);
    // Accepts only a live direct child. Menu and accelerator commands carry no control handle and
    // give null, and so does a child without a permanent object.
    return h && h != parent && isLive(h) && h->parent == parent ? h->wnd : nullptr;
}
} // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The control itself is asked first, then this window's maps. For wParam 0x030003E9 the maps
    // are searched for id 1001 with code 0x300.
    if (CWnd* child = notifyingChild(m_hWnd, lParam))
        if (child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), lParam);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // NMHDR: hwndFrom, idFrom, code.
    struct Header {
        HWND hwndFrom;
        UINT_PTR idFrom;
        UINT code;
    };
    auto* h = reinterpret_cast<const Header*>(lParam);
    if (!h) return FALSE;
    // Unlike a command's, this code keeps all 32 bits: a notification code of -2 is compared as
    // 0xFFFFFFFE.
    return findMapEntry(WM_NOTIFY, h->code, static_cast<UINT>(h->idFrom), result, wParam, lParam) ? TRUE
                                                                                                  : FALSE;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT dummy = 0;
    // Lets the code below write through result without testing it each time.
    if (!result) result = &dummy;
    *result = 0;
    if (msg == WM_COMMAND) {
        // An unhandled command answers FALSE, so WindowProc hands it to the class's procedure.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 1;
        return TRUE;
    }
    if (msg == WM_NOTIFY) return OnNotify(wParam, lParam, result);
    if (msg == WM_DRAWITEM && lParam) {
        auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // An owner-drawn control gets the chance to draw itself first. If it declines, the message
        // goes on to this window's maps.
        if (CWnd* child = notifyingChild(m_hWnd, reinterpret_cast<LPARAM>(dis->hwndItem)))
            if (child->OnChildNotify(msg, wParam, lParam, result)) return TRUE;
    }
    // The maps come before the switch, so an entry for a message replaces the On... handler for
    // it.
    if (findMapEntry(msg, 0, 0, result, wParam, lParam)) return TRUE;

    // Unpacked for every message but meaningful only where lParam holds a point; the other cases
    // ignore it.
    CPoint pt(lParam);
    switch (msg) {
    case WM_CREATE:
        *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_NCDESTROY:
        OnNcDestroy();
        return TRUE;
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_ERASEBKGND:
        *result = OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        return TRUE;
    case WM_SIZE:
        // Width and height are taken as unsigned words, since a size is not negative.
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
               HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_MOVE:
        // Positions are signed: a window 10 pixels left of the origin has the low word 0xFFF6,
        // which LOWORD would make 65526 and this macro makes -10.
        OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_RBUTTONUP:
        OnRButtonUp(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_MBUTTONDOWN:
        OnMButtonDown(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_MBUTTONUP:
        OnMButtonUp(static_cast<UINT>(wParam), pt);
        return TRUE;
    case WM_MOUSEWHEEL:
        *result = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), pt);
        return TRUE;
    case WM_KEYDOWN:
        // For key messages the low word of lParam is the repeat count and the high word holds the
        // flags.
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                  HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_KEYUP:
        OnKeyUp(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
               HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                     HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_SYSKEYUP:
        OnSysKeyUp(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                   HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_SETFOCUS:
        // The other window may be null; a plain window's widget, for one, sends WM_SETFOCUS
        // without naming the previous window.
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // Only a permanent object can be a CScrollBar, as temporary ones are plain CWnds. bar is
        // null when lParam names no such control, so handlers must test it.
        auto* bar = dynamic_cast<CScrollBar*>(FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
        // The position is widened with its sign: the word 0xFFFB becomes -5 and reaches the UINT
        // parameter as 0xFFFFFFFB, which a cast to int turns back into -5.
        if (msg == WM_HSCROLL)
            OnHScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), bar);
        else
            OnVScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), bar);
        return TRUE;
    }
    case WM_CONTEXTMENU:
        // The point is (-1,-1) when the menu was asked for by keyboard, so a handler has to choose
        // a position itself.
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), pt);
        return TRUE;
    case WM_SETCURSOR:
        *result = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)),
                              LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
        return TRUE;
    case WM_CAPTURECHANGED:
        // Here lParam, not wParam, names the other window: the one that takes the capture, or
        // null.
        OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
        return TRUE;
    case WM_GETDLGCODE:
        *result = OnGetDlgCode();
        return TRUE;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return TRUE;
    default:
        // Messages without a case go to the class's procedure through WindowProc.
        return FALSE;
    }
}

// ---- default handlers ------------------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) {
    // Like the handlers below, this passes the current message to the class's procedure. An
    // override that does not call its base version therefore switches the class's own handling
    // off.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    // The class's procedure runs while the object is still attached; only then are both links cut.
    // PostNcDestroy comes last because an override may delete the object, so nothing may touch a
    // member after it.
    Default();
    HWND h = m_hWnd;
    if (isLive(h) && h->wnd == this) h->wnd = nullptr;
    m_hWnd = nullptr;
    PostNcDestroy();
}
void CWnd::OnPaint() {
    // An override that neither begins a paint nor calls this does not cause endless paints, as
    // paintSurface then drops the area it asked for.
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    // The default handling of this message makes the context menu for the mouse, so an override
    // that leaves it out gets no WM_CONTEXTMENU from a right click.
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    // Reaching the default procedure also marks the key as left to default handling, which
    // sendKeyMessages can report to its caller.
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    // The answer is a set of DLGC_ bits that tells a dialog which keys the control wants for
    // itself.
    return static_cast<UINT>(Default());
}
void CWnd::OnEnable(BOOL) {
    Default();
}
