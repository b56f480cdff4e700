/*
 * Runs a self-deleting edit box over an annotation. Return and Escape only move the focus to the
 * parent; the loss of focus is the single place where the text is stored, the handler told and the
 * window destroyed. Typing posts a message that widens the box afterwards.
 */
#include "engine/graph/in_place_edit.h"

#include "engine/graph/text_annotation.h"
#include "engine/graph/windows_handler.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/ui/paint_dc.h"

#include <algorithm>

namespace {
// Posted to itself after a typed character: the edit measures its text once the character is in.
constexpr UINT kGrowMessage = WM_APP + 0x119;
} // namespace

CQCInPlaceEdit::CQCInPlaceEdit(CQCWindowsHandler* owner, CQCAnnotation* annotation, const RECT& limit,
                               bool resizeWhileTyping)
    : m_resizeWhileTyping(resizeWhileTyping), m_owner(owner), m_annotation(annotation), m_limit(limit) {}

// Clears the handler's pointer only if it still names this edit, so a newer one is not forgotten.
CQCInPlaceEdit::~CQCInPlaceEdit() {
    if (m_owner && m_owner->m_inPlaceEdit == this) m_owner->m_inPlaceEdit = nullptr;
}

int CQCInPlaceEdit::OnCreate(LPCREATESTRUCT cs) {
    if (CEdit::OnCreate(cs) == -1) return -1;
    CWnd* parent = GetParent();
    // The growth code measures with this same parent font, so the measured width fits what is
    // shown.
    if (parent) SetFont(parent->GetFont(), TRUE);
    SetWindowText(m_annotation ? m_annotation->getText().GetString() : u"");
    SetFocus();
    SetSel(0, -1);
    return 0;
}

BOOL CQCInPlaceEdit::PreTranslateMessage(MSG* msg) {
    // These keys belong to the edit: nothing above it (accelerators, dialog keys) may take them.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_DELETE ||
                                       msg->wParam == VK_ESCAPE || (GetKeyState(VK_CONTROL) & 0x8000) != 0)) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

void CQCInPlaceEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_ESCAPE || ch == VK_RETURN) {
        if (ch == VK_ESCAPE) m_cancelled = true;
        // Losing the focus ends the edit.
        if (CWnd* parent = GetParent()) parent->SetFocus();
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
    PostMessage(kGrowMessage);
}

void CQCInPlaceEdit::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    // Destroying the window can take the focus away again; the flag keeps the text from being
    // stored and reported twice.
    if (m_done) return;
    m_done = true;
    CString text;
    GetWindowText(text);
    CQCAnnotation* annotation = m_annotation.get();
    CWnd* parent = GetParent();
    if (!m_cancelled && annotation && parent) {
        CClientDC dc(parent);
        auto* textAnnotation = dynamic_cast<CQCTextAnnotation*>(annotation);
        // The final size is measured in the annotation's own font, not the one the edit displayed.
        CFont* old = textAnnotation && textAnnotation->getFont().GetSafeHandle()
                         ? dc.SelectObject(&textAnnotation->getFont())
                         : nullptr;
        CSize size = dc.GetTextExtent(text);
        if (old) dc.SelectObject(old);
        CRect rect = annotation->getBounds();
        rect.right = rect.left + size.cx;
        rect.bottom = rect.top + size.cy;
        annotation->setText(text);
        // Ten spare units on the right: left 50 and a text 80 wide give a right edge of 140.
        rect.right += 10;
        annotation->getBounds() = rect;
    }
    CQCWindowsHandler* owner = m_owner;
    // Cleared before the callback, so neither the destructor nor a nested call reaches the handler
    // again.
    m_owner = nullptr;
    if (owner) {
        if (owner->m_inPlaceEdit == this) owner->m_inPlaceEdit = nullptr;
        owner->onInPlaceEditDone(annotation);
    }
    // Leads to PostNcDestroy, which deletes this object, so no member may be used after it.
    DestroyWindow();
}

void CQCInPlaceEdit::PostNcDestroy() {
    delete this;
}

LRESULT CQCInPlaceEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kGrowMessage) return CEdit::WindowProc(msg, wParam, lParam);
    CWnd* parent = GetParent();
    if (!parent) return 0;
    CString text;
    GetWindowText(text);
    CSize size;
    {
        CWindowDC dc(this);
        CFont* font = parent->GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        size = dc.GetTextExtent(text);
        if (old) dc.SelectObject(old);
    }
    CRect rect;
    GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    // The box only grows; deleting characters leaves its width alone.
    if (size.cx > rect.Width()) {
        // Wider with the text, up to the graph's right edge and no further.
        rect.right = std::min<LONG>(rect.left + size.cx, m_limit.right);
        MoveWindow(&rect, TRUE);
        if (m_resizeWhileTyping && m_annotation) m_annotation->getBounds() = rect;
    }
    return 0;
}
