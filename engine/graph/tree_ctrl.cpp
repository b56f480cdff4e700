/*
 * Gives single tree items their own text colour and font. The setters record them in a map keyed
 * by item handle, and OnPaint reads that map: the control first paints itself into a bitmap, then
 * the labels of recorded items are drawn over it, and the result is copied to the screen in one
 * step. The setters for colour and font do not repaint, so a change shows at the next paint.
 */
#include "engine/graph/tree_ctrl.h"

#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"

IMPLEMENT_DYNAMIC(CQCTreeCtrl, CTreeCtrl)

CQCTreeCtrl::CQCTreeCtrl() {
    m_colorFont.reserve(10);
}

CQCTreeCtrl::~CQCTreeCtrl() {
    m_colorFont.clear();
}

// Clears the given bits first, so several can be switched at once.
void CQCTreeCtrl::setStyle(DWORD style, bool set) {
    DWORD current = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
    current &= ~style;
    if (set) current |= style;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(current));
    // Windows caches frame data, so a style change that affects the frame needs SWP_FRAMECHANGED.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void CQCTreeCtrl::setItemColor(HTREEITEM item, COLORREF color) {
    m_colorFont[item].color = color;
}

void CQCTreeCtrl::setItemFont(HTREEITEM item, const LOGFONT& logfont) {
    m_colorFont[item].logfont = logfont;
}

// 0xFFFFFFFF means no colour of its own; OnPaint then uses the tree's text colour.
COLORREF CQCTreeCtrl::getItemColor(HTREEITEM item) const {
    auto it = m_colorFont.find(item);
    return it == m_colorFont.end() ? 0xFFFFFFFF : it->second.color;
}

// An empty face name counts as no font, even if other fields are set. On false, logfont is left
// untouched.
bool CQCTreeCtrl::getItemFont(HTREEITEM item, LOGFONT& logfont) const {
    auto it = m_colorFont.find(item);
    if (it == m_colorFont.end() || it->second.logfont.lfFaceName[0] == 0) return false;
    logfont = it->second.logfont;
    return true;
}

void CQCTreeCtrl::setItemBold(HTREEITEM item, bool bold) {
    SetItemState(item, bold ? TVIS_BOLD : 0, TVIS_BOLD);
}

bool CQCTreeCtrl::isItemBold(HTREEITEM item) const {
    return (GetItemState(item, TVIS_BOLD) & TVIS_BOLD) != 0;
}

void CQCTreeCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect clip;
    dc.GetClipBox(&clip);
    CRect client;
    GetClientRect(&client);

    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    // Made from the paint context, since a new memory context would yield a monochrome bitmap. It
    // spans the whole client area, so coordinates need no shift.
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    CRgn clipRegion;
    clipRegion.CreateRectRgnIndirect(&clip);
    memory.SelectClipRgn(&clipRegion);

    // The control paints itself into the memory context.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(memory.GetSafeHdc()), 0);

    // A disabled tree keeps the look the control gave it.
    if (IsWindowEnabled()) {
        HTREEITEM item = GetFirstVisibleItem();
        // GetVisibleCount counts only fully visible items; one more covers an item cut off at the
        // bottom.
        UINT left = GetVisibleCount() + 1;
        for (; item && left > 0; item = GetNextVisibleItem(item), --left) {
            // Selected and drop-target items keep the control's highlight.
            if (GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED) & (TVIS_SELECTED | TVIS_DROPHILITED))
                continue;
            auto it = m_colorFont.find(item);
            if (it == m_colorFont.end()) continue;
            const Color_Font& own = it->second;
            LOGFONT logfont{};
            if (own.logfont.lfFaceName[0] != 0) {
                logfont = own.logfont;
            } else {
                CFont* current = GetFont();
                HGDIOBJ handle = current ? current->GetSafeHandle() : ::GetStockObject(DEFAULT_GUI_FONT);
                ::GetObject(handle, sizeof(logfont), &logfont);
            }
            if (isItemBold(item)) logfont.lfWeight = FW_BOLD;
            CFont font;
            font.CreateFontIndirect(&logfont);
            CFont* oldFont = memory.SelectObject(&font);
            // An item without a colour of its own keeps the tree's text colour, not the colour of the
            // item drawn before it.
            COLORREF treeText = GetTextColor();
            memory.SetTextColor(own.color != 0xFFFFFFFF   ? own.color
                                : treeText != CLR_INVALID ? treeText
                                                          : ::GetSysColor(COLOR_WINDOWTEXT));
            CRect rect;
            GetItemRect(item, &rect, TRUE);
            memory.SetBkColor(::GetSysColor(COLOR_WINDOW));
            memory.TextOut(rect.left + 2, rect.top + 1, GetItemText(item));
            // The font must be deselected before it is destroyed at the end of this pass.
            memory.SelectObject(oldFont);
        }
    }

    dc.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
    memory.SelectObject(oldBitmap);
}
