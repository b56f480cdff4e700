/*
 * Paints a button as a colour swatch with an optional arrow and turns a click into a colour
 * choice. The click creates a popup with this button as its parent window; the popup sends its
 * messages back here, and the handlers store the colour and report to the button's own parent.
 * Sizing computes the arrow's rectangle, which both the painting and the arrow switch read, so it
 * has to run before the first paint.
 */
#include "engine/graph/colour_picker.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/resources.h"

#include <algorithm>

namespace {
// The popup's custom box names itself from this string.
constexpr UINT kCustomTextId = 32783;
const vodid::ui::StringResource kStrings{{kCustomTextId, u"Custom"}};
} // namespace

IMPLEMENT_DYNCREATE(CQCColourPicker, CButton)

BEGIN_MESSAGE_MAP(CQCColourPicker, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
ON_WM_CREATE()
ON_MESSAGE(QCM_COLOURCHANGED, OnSelChange)
ON_MESSAGE(QCM_COLOURENDOK, OnSelEndOK)
ON_MESSAGE(QCM_COLOURENDCANCEL, OnSelEndCancel)
END_MESSAGE_MAP()

CQCColourPicker::CQCColourPicker() : m_colour(GetSysColor(COLOR_BTNFACE)) {}

CQCColourPicker::~CQCColourPicker() = default;

void CQCColourPicker::setColour(COLORREF colour) {
    m_colour = colour;
    // Before the window exists only the value is kept, and the first DrawItem shows it.
    if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// SendMessage returns after the parent has handled the message, so the parent acts on the messages
// in the order of the calls.
void CQCColourPicker::sendToParent(UINT message, COLORREF colour) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, static_cast<WPARAM>(colour), static_cast<LPARAM>(GetDlgCtrlID()));
}

int CQCColourPicker::OnCreate(LPCREATESTRUCT cs) {
    if (CButton::OnCreate(cs) == -1) return -1;
    setupSize();
    return 0;
}

// A control subclassed from a dialog has already had its WM_CREATE, so the size is set up here as
// well as in OnCreate.
void CQCColourPicker::PreSubclassWindow() {
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
    setupSize();
}

// The arrow is a square with an odd side, so that its triangle has a middle pixel. With scroll bar
// metrics of 16 and edges of 2 the side is max(16, 10) = 16, raised to 17; the button becomes 17 +
// 4 = 21 high and at least 4 + 34 = 38 wide, or 19 without the arrow.
void CQCColourPicker::setupSize() {
    const CSize edge(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    const int a = std::max(GetSystemMetrics(SM_CXHSCROLL), 5 * edge.cx);
    const int b = std::max(GetSystemMetrics(SM_CYVSCROLL), 5 * edge.cy);
    CSize arrow(std::max(a, b), std::max(a, b));
    if (arrow.cx % 2 == 0) arrow += CSize(1, 1);

    CRect rc;
    GetWindowRect(&rc);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
    const int width = m_arrowShown ? std::max(rc.Width(), 2 * edge.cx + 2 * arrow.cx)
                                   : std::max(rc.Width(), arrow.cx + edge.cx);
    const int height = arrow.cy + 2 * edge.cy;
    MoveWindow(rc.left, rc.top, width, height, TRUE);

    GetClientRect(&rc);
    m_arrowRect =
        CRect(rc.right - arrow.cx - edge.cx, rc.top + edge.cy, rc.right - edge.cx, rc.bottom - edge.cy);
}

// The width changes by the arrow's width, so the swatch keeps its size unless setupSize applies
// its minimum. The flag has to change before setupSize, which picks that minimum by it.
void CQCColourPicker::setArrowVisible(bool show) {
    CRect rc;
    GetWindowRect(&rc);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
    if (m_arrowShown && !show)
        rc.right -= m_arrowRect.Width();
    else if (!m_arrowShown && show)
        rc.right += m_arrowRect.Width();
    SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height(), SWP_NOMOVE | SWP_NOZORDER);
    m_arrowShown = show ? TRUE : FALSE;
    setupSize();
}

void CQCColourPicker::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc) return;
    CRect rect(dis->rcItem);
    const CSize edge(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));

    if (m_arrowShown) {
        CRect arrow = m_arrowRect;
        dc->FillSolidRect(&arrow, GetSysColor(COLOR_BTNFACE));
        dc->DrawEdge(&arrow, EDGE_RAISED, BF_RECT);
        const int y0 = m_arrowRect.top + m_arrowRect.Height() / 2;
        const int y1 = m_arrowRect.bottom - 1 - 2 * edge.cx;
        const int d = (m_arrowRect.Height() - 4 * edge.cy - (y1 - y0 + 1)) / 2;
        // For an arrow rectangle from (19, 2) to (36, 19) and edges of 2, y0 is 10, y1 is 14 and d
        // is (17 - 8 - 5) / 2 = 2. The triangle then runs from (23, 8) to (31, 8) with its tip at
        // (27, 12).
        const POINT points[] = {{m_arrowRect.left + 2 * edge.cy, y0 - d},
                                {m_arrowRect.right - 2 * edge.cy - 1, y0 - d},
                                {m_arrowRect.left + m_arrowRect.Width() / 2, y1 - d},
                                {m_arrowRect.left + 2 * edge.cy, y0 - d}};
        CBrush black(RGB(0, 0, 0));
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CBrush* oldBrush = dc->SelectObject(&black);
        CPen* oldPen = dc->SelectObject(&pen);
        dc->Polygon(points, 4);
        // The old objects go back first, because a brush or pen must not be deleted while it is
        // selected.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }

    dc->DrawEdge(&rect, EDGE_SUNKEN, BF_RECT);
    rect.DeflateRect(edge.cx, edge.cy);
    if (m_arrowShown) rect.right -= m_arrowRect.Width();
    dc->FillSolidRect(&rect, m_colour == kQCColourNone ? GetSysColor(COLOR_BTNFACE) : m_colour);
    if (dis->itemState & ODS_FOCUS) {
        rect.DeflateRect(1, 1);
        dc->DrawFocusRect(&rect);
    }
}

BOOL CQCColourPicker::OnClicked() {
    CString custom;
    if (!AfxLoadString(kCustomTextId, custom)) custom = u"Custom...";
    CRect rc;
    GetWindowRect(&rc);
    // The last argument is false because a click is reported on the button's release, so the next
    // release already belongs to the popup.
    new CQCColourPopup(CPoint(rc.left, rc.bottom), m_colour, this, custom.GetString(), nullptr, false);
    sendToParent(QCM_COLOURDROPDOWN, m_colour);
    // TRUE ends the handling of the reflected click, so the parent does not get it as well.
    return TRUE;
}

LRESULT CQCColourPicker::OnSelChange(WPARAM colour, LPARAM) {
    if (m_trackSelection) setColour(static_cast<COLORREF>(colour));
    return TRUE;
}

// The parent hears of the closing first. The changed message comes last, after the new colour is
// stored, and only if it differs from the stored one.
LRESULT CQCColourPicker::OnSelEndOK(WPARAM colour, LPARAM) {
    const auto chosen = static_cast<COLORREF>(colour);
    sendToParent(QCM_COLOURCLOSEUP, chosen);
    sendToParent(QCM_COLOURENDOK, chosen);
    if (chosen != m_colour) {
        setColour(chosen);
        sendToParent(QCM_COLOURCHANGED, chosen);
    }
    return TRUE;
}

// The popup sends its start colour on a cancel, so storing it also undoes any colour shown by
// tracking.
LRESULT CQCColourPicker::OnSelEndCancel(WPARAM colour, LPARAM) {
    const auto initial = static_cast<COLORREF>(colour);
    setColour(initial);
    sendToParent(QCM_COLOURCLOSEUP, initial);
    sendToParent(QCM_COLOURENDCANCEL, initial);
    return TRUE;
}

void DDX_ColourPicker(CDataExchange* dx, int id, COLORREF& colour) {
    HWND h = dx->PrepareCtrl(id);
    // Only a window already attached to a picker object is found; for another control the colour
    // stays as it was.
    auto* picker = dynamic_cast<CQCColourPicker*>(CWnd::FromHandlePermanent(h));
    if (!picker) return;
    if (dx->m_bSaveAndValidate)
        colour = picker->getColour();
    else
        picker->setColour(colour);
}
