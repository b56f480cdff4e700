/*
 * Shows a grid of colours with optional text boxes for no colour and a custom colour, and reports
 * the choice to the parent window by messages. The constructor creates the window, lays it out,
 * adds the tooltips and takes the mouse capture, in that order. Mouse moves and arrow keys then go
 * through changeSelection, which redraws the two cells concerned and announces the new colour. A
 * button release, Return or Escape goes through endSelection, which sends the final message and
 * destroys the window. The current row and column link these steps; text boxes use special
 * negative rows.
 */
#include "engine/graph/colour_popup.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/desktop.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/monitor.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_class.h"

#include <algorithm>

namespace {

struct ColourEntry {
    COLORREF colour;
    const char16_t* name;
};

// The order is the order on the screen, row by row with eight to a row, so index 8, dark red,
// starts the second row. The names become the tooltips.
const ColourEntry kColours[CQCColourPopup::kColourCount] = {
    {RGB(0, 0, 0), u"Black"},
    {RGB(165, 42, 42), u"Brown"},
    {RGB(0, 64, 64), u"Dark Olive Green"},
    {RGB(0, 85, 0), u"Dark Green"},
    {RGB(0, 0, 94), u"Dark Teal"},
    {RGB(0, 0, 139), u"Dark blue"},
    {RGB(75, 0, 130), u"Indigo"},
    {RGB(40, 40, 40), u"Dark grey"},
    {RGB(139, 0, 0), u"Dark red"},
    {RGB(255, 104, 32), u"Orange"},
    {RGB(139, 139, 0), u"Dark yellow"},
    {RGB(0, 147, 0), u"Green"},
    {RGB(56, 142, 142), u"Teal"},
    {RGB(0, 0, 255), u"Blue"},
    {RGB(123, 123, 192), u"Blue-grey"},
    {RGB(102, 102, 102), u"Grey - 40"},
    {RGB(255, 0, 0), u"Red"},
    {RGB(255, 173, 91), u"Light orange"},
    {RGB(50, 205, 50), u"Lime"},
    {RGB(60, 179, 113), u"Sea green"},
    {RGB(127, 255, 212), u"Aqua"},
    {RGB(125, 158, 192), u"Light blue"},
    {RGB(128, 0, 128), u"Violet"},
    {RGB(127, 127, 127), u"Grey - 50"},
    {RGB(255, 192, 203), u"Pink"},
    {RGB(255, 215, 0), u"Gold"},
    {RGB(255, 255, 0), u"Yellow"},
    {RGB(0, 255, 0), u"Bright green"},
    {RGB(64, 224, 208), u"Turquoise"},
    {RGB(192, 255, 255), u"Skyblue"},
    {RGB(72, 0, 72), u"Plum"},
    {RGB(192, 192, 192), u"Light grey"},
    {RGB(255, 228, 225), u"Rose"},
    {RGB(210, 180, 140), u"Tan"},
    {RGB(255, 255, 224), u"Light yellow"},
    {RGB(152, 251, 152), u"Pale green "},
    {RGB(175, 238, 238), u"Pale turquoise"},
    {RGB(104, 131, 139), u"Pale blue"},
    {RGB(230, 230, 250), u"Lavender"},
    {RGB(255, 255, 255), u"White"},
};

bool isMouseMessage(UINT msg) {
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

} // namespace

CQCColourPopup::CQCColourPopup() {
    m_margin = GetSystemMetrics(SM_CXEDGE);
    // drawCell takes the margin plus one pixel off each side, and at least 5 pixels of colour must
    // remain. With a margin of 2 the smallest box is 11: 11 - 2 * 3 = 5.
    if (m_boxSize - 2 * m_margin - 2 < 5) m_boxSize = 2 * m_margin + 7;
}

// The delegated constructor has to run first, since the layout needs its margin and box size. The
// chosen colour starts as the initial one, so Return before any selection gives that colour back.
// The parent is set before create, which uses it as owner and for placing the window.
CQCColourPopup::CQCColourPopup(CPoint point, COLORREF colour, CWnd* parent, LPCTSTR customText,
                               LPCTSTR noneText, bool ignoreNextRelease)
    : CQCColourPopup() {
    m_initialColour = m_chosenColour = colour;
    m_parent = parent;
    m_ignoreNextRelease = ignoreNextRelease ? TRUE : FALSE;
    create(point, customText, noneText);
}

CQCColourPopup::~CQCColourPopup() = default;

// An index outside the table gives 0, which is also the value of black; only tableName's empty
// string tells the two apart.
COLORREF CQCColourPopup::tableColour(int index) {
    return index >= 0 && index < kColourCount ? kColours[index].colour : 0;
}

CString CQCColourPopup::tableName(int index) {
    return index >= 0 && index < kColourCount ? CString(kColours[index].name) : CString();
}

// Cells count row by row: row 2, column 3 is index 2 * 8 + 3 = 19, sea green.
COLORREF CQCColourPopup::getColour(int row, int column) const {
    return tableColour(row * m_columns + column);
}

CString CQCColourPopup::getColourName(int row, int column) const {
    return tableName(row * m_columns + column);
}

void CQCColourPopup::create(CPoint point, LPCTSTR customText, LPCTSTR noneText) {
    LPCTSTR cls = AfxRegisterWndClass(CS_CLASSDC | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                      static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), nullptr);
    // The size of 100 by 100 is provisional; layout sets the real one. If creation fails, no
    // layout, tooltip or capture follows.
    if (!CreateEx(0, cls, u"", WS_VISIBLE | WS_POPUP, point.x, point.y, 100, 100,
                  m_parent ? m_parent->GetSafeHwnd() : nullptr, nullptr))
        return;
    // A null text leaves its box out, while an empty string still shows one. The flags must be set
    // before layout, which measures the texts and reserves their rows.
    if (customText) {
        m_showCustom = TRUE;
        m_customText = customText;
    }
    if (noneText) {
        m_showNone = TRUE;
        m_noneText = noneText;
    }
    layout();
    createToolTips();
    // With the capture, moves and releases outside the window arrive here too, which lets a
    // release elsewhere cancel the popup.
    SetCapture();
}

void CQCColourPopup::layout() {
    CSize textSize(0, 0);
    if (m_showCustom || m_showNone) {
        NONCLIENTMETRICS metrics{};
        metrics.cbSize = sizeof(metrics);
        ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        // The font object must hold no handle when a new font is created in it.
        m_font.DeleteObject();
        m_font.CreateFontIndirect(&metrics.lfMessageFont);
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        CSize custom = dc.GetTextExtent(m_customText) + CSize(2 * m_margin, 2 * m_margin);
        CSize none = dc.GetTextExtent(m_noneText) + CSize(2 * m_margin, 2 * m_margin);
        dc.SelectObject(old);
        // Both boxes share the larger width and height, so they line up whichever text is longer.
        textSize = CSize(std::max(custom.cx, none.cx), std::max(custom.cy, none.cy));
    }
    m_columns = 8;
    // A partly filled last row counts as a whole one: 40 colours give 5 rows, 41 would give 6.
    m_rows = m_colourCount / m_columns + (m_colourCount % m_columns ? 1 : 0);

    CRect rc;
    GetWindowRect(&rc);
    m_windowRect = CRect(rc.left, rc.top, rc.left + m_columns * m_boxSize + 2 * m_margin,
                         rc.top + m_rows * m_boxSize + 2 * m_margin);
    // Each text row makes the window taller and, for a long text, wider. The box is in client
    // coordinates, and its offset is the height of what stands above it. The cells keep their
    // size, so a widened window has a strip to the right of the grid that belongs to no cell.
    auto addTextRow = [&](CRect& box, int above) {
        m_windowRect.bottom += m_margin + textSize.cy;
        if (textSize.cx > m_windowRect.Width()) m_windowRect.right = m_windowRect.left + textSize.cx;
        box = CRect(m_margin, m_margin + above, m_margin + m_windowRect.Width() - 2 * m_margin,
                    m_margin + textSize.cy + above);
    };
    m_noneRect.SetRectEmpty();
    m_customRect.SetRectEmpty();
    if (m_showNone) addTextRow(m_noneRect, 0);
    // noneHeight() is read after the none box has been placed, because the custom box goes below
    // it.
    if (m_showCustom) addTextRow(m_customRect, noneHeight());
    if (m_showNone && m_showCustom) {
        // The none box was measured before the window grew for the custom box.
        m_noneRect.right = m_customRect.right;
    }

    // Keep the window on the screen its button is on.
    MONITORINFO mi{sizeof(MONITORINFO), {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    HWND anchor = m_parent ? m_parent->GetSafeHwnd() : m_hWnd;
    if (!GetMonitorInfo(MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST), &mi))
        mi.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const CRect screen(mi.rcMonitor);
    if (m_windowRect.right > screen.right) m_windowRect.OffsetRect(screen.right - m_windowRect.right, 0);
    // The left edge is corrected last, so a window wider than the screen starts at the screen's
    // left edge.
    if (m_windowRect.left < screen.left) m_windowRect.OffsetRect(screen.left - m_windowRect.left, 0);
    if (m_windowRect.bottom > screen.bottom) {
        CRect parentRect(0, 0, 0, 0);
        if (m_parent) m_parent->GetWindowRect(&parentRect);
        // This puts the popup above its button, assuming that it was opened at the button's bottom
        // edge. With a button 21 high and a popup 94 high opened at y = 1000 on a screen ending at
        // 1080, the top moves up by 115 to 885 and the bottom lands on 979, the button's top.
        m_windowRect.OffsetRect(0, -(parentRect.Height() + m_windowRect.Height()));
    }
    MoveWindow(&m_windowRect, TRUE);
}

// Gives the cell in client coordinates, below the text boxes shown; on false the rectangle is left
// untouched. With boxes of 18, a margin of 2 and only a custom box of height 20, row 1, column 2
// starts at left 38 and top 18 + 2 + 22 = 42. OnMouseMove does the reverse sum, so the two must
// change together.
bool CQCColourPopup::getCellRect(int row, int column, RECT& rect) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return false;
    int top = row * m_boxSize + m_margin;
    if (m_showCustom) top += m_margin + customHeight();
    if (m_showNone) top += m_margin + noneHeight();
    const int left = column * m_boxSize + m_margin;
    rect = RECT{left, top, left + m_boxSize, top + m_boxSize};
    return true;
}

// The tools keep the rectangles and names of this moment, so the layout has to be finished first.
void CQCColourPopup::createToolTips() {
    if (!m_toolTip.Create(this)) return;
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column) {
            RECT r;
            if (!getCellRect(row, column, r)) continue;
            // Each cell is its own tool: tools of one window are told apart by their ids.
            m_toolTip.AddTool(this, getColourName(row, column), &r,
                              static_cast<UINT_PTR>(row * m_columns + column + 1));
        }
}

BOOL CQCColourPopup::PreTranslateMessage(MSG* msg) {
    // The tooltip may have failed to be created, so it is used only if it has a window.
    if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CQCColourPopup::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Mouse messages reach the window procedure directly: the tooltip sees them here.
    if (isMouseMessage(msg) && m_toolTip.GetSafeHwnd()) {
        MSG m{m_hWnd, msg, wParam, lParam, 0, {0, 0}};
        m_toolTip.RelayEvent(&m);
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CQCColourPopup::drawTextBox(CDC* dc, const CRect& rect, const CString& text, bool current) {
    CRect r = rect;
    // Filling the whole box also erases the raised edge it had while it was current.
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    if (current) dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
    CFont* old = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF textColour = dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextColor(textColour);
    dc->SetBkMode(mode);
    // Font, text colour and background mode are put back because OnPaint draws further cells with
    // the same device context.
    if (old) dc->SelectObject(old);
}

void CQCColourPopup::drawCell(CDC* dc, int row, int column) {
    // For a text box the column is ignored, so the box stays highlighted whatever column is
    // remembered.
    const bool current = row == m_currentRow && (row < 0 || column == m_currentColumn);
    if (row == kCustomRow) {
        if (m_showCustom) drawTextBox(dc, m_customRect, m_customText, current);
        return;
    }
    if (row == kNoneRow) {
        if (m_showNone) drawTextBox(dc, m_noneRect, m_noneText, current);
        return;
    }
    RECT cell;
    if (!getCellRect(row, column, cell)) return;
    CRect r(cell);
    // The background covers the cell up to its border, which removes an old highlight without
    // repainting the window.
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    if (current) dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
    r.DeflateRect(m_margin + 1, m_margin + 1);
    CBrush brush(getColour(row, column));
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Rectangle(&r);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CQCColourPopup::OnPaint() {
    CPaintDC dc(this);
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            drawCell(&dc, row, column);
    if (m_showCustom) drawCell(&dc, kCustomRow, kCustomRow);
    if (m_showNone) drawCell(&dc, kNoneRow, kNoneRow);
    CRect rc;
    GetClientRect(&rc);
    dc.DrawEdge(&rc, EDGE_RAISED, BF_RECT);
}

void CQCColourPopup::OnMouseMove(UINT flags, CPoint point) {
    int row, column;
    if (m_showCustom && m_customRect.PtInRect(point)) {
        row = column = kCustomRow;
    } else if (m_showNone && m_noneRect.PtInRect(point)) {
        row = column = kNoneRow;
    } else {
        // The margin around the grid and the gaps beside the text boxes belong to no cell.
        const int x = point.x - m_margin;
        int y = point.y - m_margin;
        if (m_showCustom) y -= m_margin + customHeight();
        if (m_showNone) y -= m_margin + noneHeight();
        // This test must come before the division, which rounds toward zero: -1 / 18 would give 0
        // and select the first column. Outside every target the last selection stays.
        if (x < 0 || y < 0) return CWnd::OnMouseMove(flags, point);
        row = y / m_boxSize;
        column = x / m_boxSize;
        // The last condition rejects the empty places of a partly filled last row.
        if (row >= m_rows || column >= m_columns || row * m_columns + column >= m_colourCount)
            return CWnd::OnMouseMove(flags, point);
    }
    // A text box is one target whatever the column.
    const bool same = row == m_currentRow && (row < 0 || column == m_currentColumn);
    if (!same) changeSelection(row, column);
    CWnd::OnMouseMove(flags, point);
}

// Draws directly instead of invalidating, so the highlight moves at once. The old position is
// cleared to -1 before its cell is drawn, since drawCell decides on the highlight by comparing
// with the current position.
void CQCColourPopup::changeSelection(int row, int column) {
    CClientDC dc(this);
    if (m_currentRow != -1 || m_currentColumn != -1) {
        const int oldRow = m_currentRow, oldColumn = m_currentColumn;
        m_currentRow = m_currentColumn = -1;
        drawCell(&dc, oldRow, oldColumn);
    }
    // A text box chosen by mouse passes its negative row as the column too; that becomes 0, so an
    // arrow key leaving the box lands in the first column. A column kept by the keyboard passes
    // unchanged.
    column = std::clamp(column, 0, std::max(0, m_columns - 1));
    m_currentRow = row;
    m_currentColumn = column;
    drawCell(&dc, row, column);

    HWND parent = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    // Over the custom box the parent gets the initial colour, as no custom colour is known until
    // the dialog has been answered.
    if (row == kCustomRow) {
        ::SendMessage(parent, QCM_COLOURCHANGED, static_cast<WPARAM>(m_initialColour), 0);
    } else if (row == kNoneRow) {
        ::SendMessage(parent, QCM_COLOURCHANGED, static_cast<WPARAM>(kQCColourNone), 0);
    } else {
        m_chosenColour = getColour(row, column);
        ::SendMessage(parent, QCM_COLOURCHANGED, static_cast<WPARAM>(m_chosenColour), 0);
    }
}

void CQCColourPopup::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    int row = m_currentRow;
    int column = m_currentColumn;
    // The topmost target: the none box if shown, otherwise the custom box, otherwise the first
    // grid row. Moving down from the last row wraps to it.
    const int special = m_showNone ? kNoneRow : m_showCustom ? kCustomRow : 0;
    switch (ch) {
    case VK_DOWN:
        if (row == kNoneRow)
            row = m_showCustom ? kCustomRow : 0;
        else if (row == kCustomRow)
            row = 0;
        else if (row >= m_rows - 1)
            row = special;
        else
            ++row;
        changeSelection(row, column);
        return;
    case VK_UP:
        if (row <= special)
            row = m_rows - 1;
        else if (row == kCustomRow)
            row = kNoneRow;
        else if (row == 0)
            row = m_showCustom ? kCustomRow : kNoneRow;
        else
            --row;
        changeSelection(row, column);
        return;
    case VK_RIGHT:
        // A negative column means that nothing has been selected yet, since changeSelection stores
        // none. Right then starts at the first cell and Left at the last place of the grid; later
        // both wrap within the row, so column 7 is followed by 0.
        if (column < 0) {
            row = 0;
            column = 0;
        } else {
            column = column + 1 < m_columns ? column + 1 : 0;
        }
        changeSelection(row, column);
        return;
    case VK_LEFT:
        if (column < 0) {
            row = m_rows - 1;
            column = m_columns - 1;
        } else {
            column = column > 0 ? column - 1 : m_columns - 1;
        }
        changeSelection(row, column);
        return;
    case VK_ESCAPE:
        m_chosenColour = m_initialColour;
        endSelection(QCM_COLOURENDCANCEL);
        return;
    // With the custom box current, Return opens the colour dialog, as a mouse release there does.
    case VK_RETURN:
        endSelection(QCM_COLOURENDOK);
        return;
    default:
        CWnd::OnKeyDown(ch, repeat, flags);
    }
}

void CQCColourPopup::OnLButtonUp(UINT flags, CPoint point) {
    CWnd::OnLButtonUp(flags, point);
    // The flag swallows one release, for a popup opened while the button is still held down.
    if (!m_ignoreNextRelease) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // The stored window rectangle is in screen coordinates, hence the conversion. Margins
        // count as inside, so a release there accepts the last selection.
        const bool inside = m_windowRect.PtInRect(screen);
        m_ignoreNextRelease = FALSE;
        endSelection(inside ? QCM_COLOURENDOK : QCM_COLOURENDCANCEL);
        return;
    }
    m_ignoreNextRelease = FALSE;
}

// The capture is released first so that the colour dialog can receive the mouse. Cancelling that
// dialog turns the whole choice into a cancel with the initial colour. For a grid cell nothing is
// set here, because changeSelection has already stored its colour.
void CQCColourPopup::endSelection(UINT message) {
    ReleaseCapture();
    if (message == QCM_COLOURENDCANCEL) {
        m_chosenColour = m_initialColour;
    } else if (m_currentRow == kCustomRow) {
        CColorDialog dlg(m_initialColour, CC_FULLOPEN | CC_ANYCOLOR, this);
        if (dlg.DoModal() == IDOK) {
            m_chosenColour = dlg.GetColor();
        } else {
            m_chosenColour = m_initialColour;
            message = QCM_COLOURENDCANCEL;
        }
    } else if (m_currentRow == kNoneRow) {
        m_chosenColour = kQCColourNone;
    }
    ::SendMessage(m_parent ? m_parent->GetSafeHwnd() : nullptr, message, static_cast<WPARAM>(m_chosenColour),
                  0);
    // The parent has finished handling the final message before the window goes. The callers touch
    // no member after this.
    DestroyWindow();
}
