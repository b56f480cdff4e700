/*
 * Builds dialogs from templates and runs them, modeless or modal. CreateIndirect makes the hidden
 * window and its controls, sends WM_INITDIALOG and only then shows it; DoModal adds a disabled
 * owner and a nested event loop around that. The loop and EndDialog meet in the window record:
 * EndDialog stores the result, marks the dialog ended and stops the loop, after which DoModal
 * hides and destroys the window. Handlers can destroy the window at many points, so liveness is
 * tested again after calls that run them.
 */
#include "platform/ui/dialog.h"

#include "platform/gdi/font.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_record.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

using namespace vodid::ui;

namespace vodid::ui {

namespace {
// What the dialog manager keeps for a dialog window.
struct DialogState {
    // Pixels for 4 horizontal and 8 vertical dialog units. At 6 by 13, 50 units across are 75
    // pixels and 14 units down are 23 (22.75 rounded). CreateIndirect replaces these defaults with
    // the template font's units.
    SIZE base{6, 13};
    HFONT font = nullptr;
    // The state owns the font that the dialog and its controls were given by WM_SETFONT, so the
    // font lives as long as the state does.
    ~DialogState() {
        if (font) ::DeleteObject(font);
    }
};

DialogState* stateOf(HWND h) {
    return isLive(h) ? static_cast<DialogState*>(h->classData.get()) : nullptr;
}

HWND findDefaultButton(HWND h) {
    HWND b = ::GetDlgItem(h, h->defId);
    return b && ::IsWindowEnabled(b) ? b : nullptr;
}

// The command goes out even when no control has the id (lParam is then null), so Escape and
// WM_CLOSE also work in a dialog without a Cancel button.
void sendCommand(HWND h, WORD id) {
    ::SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(h, id)));
}
} // namespace

LRESULT dialogClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        sendCommand(h, IDCANCEL);
        return 0;
    case DM_GETDEFID:
        return MAKELONG(h->defId, DC_HASDEFID);
    case DM_SETDEFID:
        h->defId = static_cast<WORD>(wParam);
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            sendCommand(h, IDCANCEL);
            return 0;
        }
        if (wParam == VK_RETURN) {
            HWND b = findDefaultButton(h);
            // With a default id other than IDOK, Enter does nothing unless that button exists and
            // is enabled.
            if (b || h->defId == IDOK) sendCommand(h, h->defId);
            return 0;
        }
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace vodid::ui

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {
    m_lpszTemplateName = MAKEINTRESOURCE(templateId);
}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {
    if (templateName && IS_INTRESOURCE(templateName))
        m_nIDTemplate = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
}

CDialog::~CDialog() = default;

// A template set directly wins over the id. Only integer ids are looked up: a dialog that has just
// a text name finds nothing here, and DoModal returns -1.
const DialogTemplate* CDialog::findTemplate() const {
    if (m_lpDialogTemplate) return m_lpDialogTemplate;
    if (m_nIDTemplate) return findDialogTemplate(m_nIDTemplate);
    return nullptr;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_lpszTemplateName = MAKEINTRESOURCE(templateId);
    const DialogTemplate* t = findDialogTemplate(templateId);
    return t ? CreateIndirect(t, parent) : FALSE;
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
    if (templateName && IS_INTRESOURCE(templateName))
        return Create(static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName)), parent);
    return FALSE;
}

BOOL CDialog::CreateIndirect(const DialogTemplate* t, CWnd* parent) {
    if (!t || m_hWnd) return FALSE;
    vodid::gdi::ensureGuiApp();
    // A null parent keeps the one given to the constructor.
    if (parent) m_pParentWnd = parent;
    HWND parentH = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;

    // This local reference keeps the font and base units valid to the end of the function, even if
    // a handler destroys the window halfway.
    auto state = std::make_shared<DialogState>();
    state->base = dialogBaseUnits(t->pointSize, t->faceName);
    {
        LOGFONT lf{};
        // Points to pixels at 96 dpi: 8 points give 10.67, rounded to 11. The negative sign asks
        // for character height rather than cell height.
        lf.lfHeight = -MulDiv(t->pointSize ? t->pointSize : 8, 96, 72);
        lf.lfWeight = FW_NORMAL;
        const char16_t* face = t->faceName ? t->faceName : u"MS Sans Serif";
        for (int i = 0; face[i] && i + 1 < LF_FACESIZE; ++i)
            lf.lfFaceName[i] = face[i];
        state->font = ::CreateFontIndirect(&lf);
    }
    // Converts edges, not sizes, so items that touch in the template still touch in pixels. With a
    // base width of 6, x = 1 and cx = 1 give edges 2 and 3: one pixel wide, where converting the
    // width alone would give 2.
    auto toPx = [&](short x, short y, short cx, short cy) {
        return RECT{MulDiv(x, state->base.cx, 4), MulDiv(y, state->base.cy, 8),
                    MulDiv(x + cx, state->base.cx, 4), MulDiv(y + cy, state->base.cy, 8)};
    };
    RECT r = toPx(t->x, t->y, t->cx, t->cy);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Kept hidden until WM_INITDIALOG has filled the controls; the template's own flag decides
    // about showing it further down.
    DWORD style = t->style & ~WS_VISIBLE;
    int x = r.left, y = r.top;
    if (!(style & WS_CHILD)) {
        // Positions are relative to the owner's client area (the screen without an owner).
        POINT o{0, 0};
        if (parentH) ::ClientToScreen(parentH, &o);
        x += o.x;
        y += o.y;
    }
    HWND hDlg = createWindow(t->exStyle, u"#32770", t->caption ? t->caption : u"", style, x, y, w, h, parentH,
                             0, nullptr, nullptr, this);
    if (!hDlg) return FALSE;
    hDlg->classData = state;
    ::SendMessage(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

    for (const DialogItem& it : t->items) {
        RECT ir = toPx(it.x, it.y, it.cx, it.cy);
        HWND c = createWindow(it.exStyle, it.className, it.text ? it.text : u"", it.style | WS_CHILD, ir.left,
                              ir.top, ir.right - ir.left, ir.bottom - ir.top, hDlg, static_cast<UINT>(it.id),
                              nullptr, nullptr, nullptr);
        if (!isLive(hDlg)) return FALSE;
        // A control that cannot be created is skipped, and the rest of the dialog is still built.
        if (!c) continue;
        ::SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        if (CString(it.className).CompareNoCase(u"BUTTON") == 0 &&
            (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            hDlg->defId = static_cast<WORD>(it.id);
    }
    if (t->style & DS_CENTER) CenterWindow();

    HWND first = nullptr;
    for (HWND c : hDlg->children)
        if ((c->style & WS_TABSTOP) && !(c->style & WS_DISABLED)) {
            first = c;
            break;
        }
    // A nonzero answer asks for the focus on the first enabled tab stop; zero means the handler
    // has placed the focus itself.
    LRESULT focusDefault = ::SendMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!isLive(hDlg)) return FALSE;
    if (t->style & WS_VISIBLE) ::ShowWindow(hDlg, SW_SHOWNORMAL);
    if (focusDefault && first && isLive(first)) ::SetFocus(first);
    return isLive(hDlg) ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    const DialogTemplate* t = findTemplate();
    if (!t || m_hWnd) return -1;
    vodid::gdi::ensureGuiApp();
    CWnd* top = m_pParentWnd && m_pParentWnd->GetSafeHwnd() ? m_pParentWnd->GetTopLevelParent() : nullptr;
    HWND owner = top ? top->GetSafeHwnd() : nullptr;
    // Remembered so that an owner which was already disabled, for instance by another modal
    // dialog, is not enabled at the end.
    bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner) ::EnableWindow(owner, FALSE);

    INT_PTR result = -1;
    if (CreateIndirect(t, m_pParentWnd)) {
        HWND h = m_hWnd;
        h->modalResult = -1;
        m_nModalResult = -1;
        ModalRequest req;
        req.kind = ModalKind::Dialog;
        GetWindowText(req.caption);
        req.dialog = this;
        req.owner = owner;
        req.templateId = m_nIDTemplate;
        h->modal = true;
        INT_PTR answer = askModalHook(req);
        // The hook may answer in the user's place. IDOK and IDCANCEL go through the virtual
        // handlers, so a derived class still validates and reacts.
        if (answer != kModalRun && isLive(h) && !h->modalEnded) {
            if (answer == IDOK)
                OnOK();
            else if (answer == IDCANCEL)
                OnCancel();
            else
                EndDialog(static_cast<int>(answer));
            // An answer that did not end the dialog (OnOK's validation failed) cancels it: nobody is
            // there to correct the input.
            if (isLive(h) && !h->modalEnded) {
                h->modalEnded = true;
                h->modalResult = IDCANCEL;
                m_nModalResult = IDCANCEL;
            }
        }
        if (isLive(h) && !h->modalEnded) {
            ::ShowWindow(h, SW_SHOWNORMAL);
            QEventLoop loop;
            h->modalLoop = &loop;
            // Showing the window can run handlers that end the dialog before modalLoop is set;
            // exec would then wait for an exit that has already been missed.
            if (!h->modalEnded) loop.exec(QEventLoop::DialogExec);
            if (isLive(h)) h->modalLoop = nullptr;
        }
        if (isLive(h)) {
            result = h->modalResult;
            ::ShowWindow(h, SW_HIDE);
        } else {
            // The window record is gone, so the copy in the object counts: -1 unless
            // CDialog::EndDialog stored a result first.
            result = m_nModalResult;
        }
    }
    // The owner is enabled before the dialog is destroyed, so that activation can return to it and
    // not to another application's window.
    if (disabledOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (m_hWnd) DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    if (isLive(m_hWnd) && m_hWnd->modal) m_nModalResult = result;
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// A failed check ends the exchange at that point with FALSE. Members already written keep their
// new values, and exceptions of other types pass through.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::MapDialogRect(LPRECT rect) const {
    ::MapDialogRect(m_hWnd, rect);
}

void CDialog::SetDefID(UINT id) {
    ::SendMessage(m_hWnd, DM_SETDEFID, id, 0);
}

// The id is in the low word; the high word holds DC_HASDEFID.
DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
    if (ctrl) ::SetFocus(ctrl->GetSafeHwnd());
}

// Moves in sibling order without wrapping: on the last control the focus stays. With no focus it
// starts at the first child, whereas PrevDlgCtrl then does nothing.
void CDialog::NextDlgCtrl() const {
    HWND f = ::GetFocus();
    HWND n = f ? ::GetWindow(f, GW_HWNDNEXT) : ::GetWindow(m_hWnd, GW_CHILD);
    if (n) ::SetFocus(n);
}

void CDialog::PrevDlgCtrl() const {
    HWND f = ::GetFocus();
    HWND p = f ? ::GetWindow(f, GW_HWNDPREV) : nullptr;
    if (p) ::SetFocus(p);
}

// WM_INITDIALOG goes straight to the virtual OnInitDialog without a message map entry, and its
// return value becomes the focus answer CreateIndirect reads.
BOOL CDialog::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_INITDIALOG) {
        BOOL r = OnInitDialog();
        if (result) *result = r;
        return TRUE;
    }
    return CWnd::OnWndMsg(msg, wParam, lParam, result);
}

// TRUE means the key is used up and must not be dispatched again. Only Enter and Escape are taken;
// they go directly to dialogClassProc, past the dialog's message map.
BOOL IsDialogMessage(HWND hDlg, LPMSG msg) {
    if (!isLive(hDlg) || !msg || msg->message != WM_KEYDOWN) return FALSE;
    if (msg->hwnd != hDlg && !::IsChild(hDlg, msg->hwnd)) return FALSE;
    if (msg->wParam != VK_ESCAPE && msg->wParam != VK_RETURN) return FALSE;
    dialogClassProc(hDlg, WM_KEYDOWN, msg->wParam, msg->lParam);
    return TRUE;
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
    if (!isLive(hDlg)) return FALSE;
    hDlg->modalResult = result;
    // Set before the loop is stopped, since DoModal tests it to decide whether to run the loop at
    // all.
    hDlg->modalEnded = true;
    if (hDlg->modal) {
        if (hDlg->modalLoop) hDlg->modalLoop->exit(0);
    } else {
        ::ShowWindow(hDlg, SW_HIDE); // a modeless dialog is only hidden; DestroyWindow ends it
    }
    return TRUE;
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
    DialogState* s = stateOf(hDlg);
    if (!s || !rect) return FALSE;
    rect->left = MulDiv(rect->left, s->base.cx, 4);
    rect->right = MulDiv(rect->right, s->base.cx, 4);
    rect->top = MulDiv(rect->top, s->base.cy, 8);
    rect->bottom = MulDiv(rect->bottom, s->base.cy, 8);
    return TRUE;
}
