// The list view: items with their sub-item texts, the report and small-icon layouts, painting with GDI
// and custom drawing, mouse and keyboard, and the LVM_ messages behind CListCtrl.
#include "platform/ui/list_ctrl.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_record.h"

#include <algorithm>
#include <vector>

namespace vodid::ui {

namespace {

constexpr UINT WM_PRINTCLIENT = 0x0318;

// Invariant: texts has at least one entry once an item is in the list. LVM_INSERTITEM pushes one
// even when no text is given, LVM_SETITEM only grows the vector, and column deletion never removes
// entry 0. partsOf indexes texts[0] on the strength of this.
struct ListItem {
    std::vector<CString> texts; // [0] the item's own text, then its sub-items
    int image = 0;
    // Only LVIS_SELECTED and LVIS_FOCUSED get in here, because the message handlers mask the
    // caller's bits before they call setState.
    UINT state = 0;
    LPARAM param = 0;
};

struct ListColumn {
    CString text;
    int width = 0;
    // LVM_INSERTCOLUMN keeps only the two alignment bits, so drawCellText can compare this with
    // the LVCFMT_ values by plain equality.
    int fmt = LVCFMT_LEFT;
};

// Everything a list window remembers between messages. listProc creates it on WM_NCCREATE and
// stores it in the window's classData; geometry, painting and input all read it, and rectangles
// are worked out afresh from it each time. Code that sends a notification must check afterwards
// that this object is still the window's state.
struct ListState {
    std::vector<ListColumn> columns;
    std::vector<ListItem> items;
    // Row height, icon cells, hit testing and painting use this list alone; normal is just stored
    // and handed back. No code here destroys either list, so they stay the caller's to free.
    HIMAGELIST small = nullptr;
    HIMAGELIST normal = nullptr;
    DWORD exStyle = 0;
    int top = 0;      // first row shown (report) or first line of cells (small icons)
    // 0 stands for the left button, 1 for the right and -1 for no press pending.
    int pressed = -1; // the mouse button whose press went to the control
    POINT pressAt{0, 0};
};

// The cast holds because listProc stores a ListState in classData. The result is null for a dead
// window and before WM_NCCREATE has run. Comparing it with a held reference, as in stateOf(h) ==
// &s, tells whether the parent's code destroyed the window during a notification.
ListState* stateOf(HWND h) {
    return isLive(h) ? static_cast<ListState*>(h->classData.get()) : nullptr;
}

HFONT fontOf(HWND h) {
    return h->font ? h->font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

DWORD view(HWND h) {
    return h->style & LVS_TYPEMASK;
}

bool report(HWND h) {
    return view(h) == LVS_REPORT;
}

// Measures with the window's font (a DC over the screen's properties).
class Measure {
public:
    explicit Measure(HWND h) {
        m_dc.Attach(vodid::gdi::createScreenInfoDC());
        // The window's font stays selected for the life of the object, so every width and height
        // within one operation comes from the same font.
        m_old = ::SelectObject(m_dc.GetSafeHdc(), fontOf(h));
    }
    // The destructor body runs before m_dc is destroyed, so the old font goes back while the DC
    // still exists.
    ~Measure() { ::SelectObject(m_dc.GetSafeHdc(), m_old); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    int width(const CString& text) const { return m_dc.GetTextExtent(text).cx; }
    int height() const {
        TEXTMETRIC tm{};
        m_dc.GetTextMetrics(&tm);
        return tm.tmHeight;
    }

private:
    CDC m_dc;
    HGDIOBJ m_old = nullptr;
};

// A null or unusable list gives 0 by 0, so callers can add image sizes to their sums without
// testing for a list first.
SIZE imageSize(HIMAGELIST list) {
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(list, &cx, &cy)) cx = cy = 0;
    return SIZE{cx, cy};
}

// The frame is drawn inside the client area by paintList, so all geometry starts one pixel in and
// loses one pixel on each side when the window has a border style.
int inset(HWND h) {
    return (h->style & WS_BORDER) || (h->exStyle & WS_EX_CLIENTEDGE) ? 1 : 0;
}

RECT clientOf(HWND h) {
    RECT rc;
    ::GetClientRect(h, &rc);
    return rc;
}

// ---- report geometry ----------------------------------------------------------------------------

int headerHeight(HWND h, const Measure& m) {
    // Zero outside the report layout and when the header is switched off, which lets callers add
    // it without a test. With a 13-pixel font the header takes 13 + 6 = 19 pixels.
    return report(h) && !(h->style & LVS_NOCOLUMNHEADER) ? m.height() + 6 : 0;
}

int rowHeight(const ListState& s, const Measure& m) {
    // The taller of text and image sets the row height: a 13-pixel font alone gives 16, and a
    // 16-pixel image beside it gives 17. It is at least 1 with an ordinary font, so rowsPerPage
    // can divide by it.
    return std::max(m.height() + 3, static_cast<int>(imageSize(s.small).cy) + 1);
}

// Sums the widths of the columns before this one. Passing the number of columns gives the total
// width, which rowRect and the grid lines use; larger values stop at the same total.
int columnLeft(const ListState& s, int column) {
    int x = 0;
    for (int c = 0; c < column && c < static_cast<int>(s.columns.size()); ++c)
        x += s.columns[static_cast<size_t>(c)].width;
    return x;
}

// Counts rows that fit completely and may return 0 in a very low window. Scrolling code raises
// that to 1 itself.
int rowsPerPage(HWND h, const ListState& s, const Measure& m) {
    RECT rc = clientOf(h);
    int room = rc.bottom - 2 * inset(h) - headerHeight(h, m);
    return std::max(0, room / rowHeight(s, m));
}

RECT rowRect(HWND h, const ListState& s, int item, const Measure& m) {
    int border = inset(h);
    // Rows above s.top get a y above the header. With border 1, header 19, row height 17 and s.top
    // 2, item 4 starts at 1 + 19 + 2 * 17 = 54.
    int y = border + headerHeight(h, m) + (item - s.top) * rowHeight(s, m);
    return RECT{border, y, border + columnLeft(s, static_cast<int>(s.columns.size())), y + rowHeight(s, m)};
}

// A column that doesn't exist gives an empty rectangle at the right end of the row, so column 0
// can be asked for even when the list has no columns.
RECT cellRect(HWND h, const ListState& s, int item, int column, const Measure& m) {
    RECT row = rowRect(h, s, item, m);
    int left = row.left + columnLeft(s, column);
    int width =
        column < static_cast<int>(s.columns.size()) ? s.columns[static_cast<size_t>(column)].width : 0;
    return RECT{left, row.top, left + width, row.bottom};
}

// ---- small-icon geometry ------------------------------------------------------------------------

SIZE iconCell(const ListState& s, const Measure& m) {
    // All cells share one size, set by the widest label in the whole list, shown or not. Changing
    // a single text can therefore move every item. With a 16-pixel icon, a 13-pixel font and a
    // widest label of 50, a cell is 16 + 4 + 50 + 6 = 76 wide and 16 + 4 = 20 high.
    SIZE img = imageSize(s.small);
    int text = 0;
    for (const ListItem& i : s.items)
        text = std::max(text, m.width(i.texts.empty() ? CString() : i.texts[0]));
    return SIZE{img.cx + 4 + text + 6, std::max(static_cast<int>(img.cy), m.height()) + 4};
}

int cellsPerLine(HWND h, const ListState& s, const Measure& m) {
    RECT rc = clientOf(h);
    // At least one cell per line, however narrow the window, since callers divide by the result. A
    // client width of 200 without border and cells of 76 give 2.
    return std::max(1, static_cast<int>(rc.right - 2 * inset(h)) /
                           std::max(1, static_cast<int>(iconCell(s, m).cx)));
}

RECT iconItemRect(HWND h, const ListState& s, int item, const Measure& m) {
    SIZE cell = iconCell(s, m);
    int perLine = cellsPerLine(h, s, m);
    int border = inset(h);
    int x = border + (item % perLine) * cell.cx;
    int y = border + (item / perLine - s.top) * cell.cy;
    return RECT{x, y, x + cell.cx, y + cell.cy};
}

// The parts of an item: its bounds, its icon and its label (report: within the first column).
struct ItemParts {
    RECT bounds;
    RECT icon;
    RECT label;
};

// The item index must be valid, because the small-icon branch reads its text without a check.
ItemParts partsOf(HWND h, const ListState& s, int item, const Measure& m) {
    ItemParts p{};
    if (report(h)) {
        p.bounds = rowRect(h, s, item, m);
        RECT first = cellRect(h, s, item, 0, m);
        SIZE img = imageSize(s.small);
        p.icon = RECT{first.left + 2, first.top, first.left + 2 + img.cx, first.bottom};
        // The label starts after the icon only when an image list is set; otherwise it takes the
        // full first cell.
        p.label = RECT{s.small ? p.icon.right + 2 : first.left, first.top, first.right, first.bottom};
        // A first column narrower than the icon would turn the label inside out, so it collapses
        // to an empty rectangle at the column's right edge.
        if (p.label.left > p.label.right) p.label.left = p.label.right;
        return p;
    }
    p.bounds = iconItemRect(h, s, item, m);
    SIZE img = imageSize(s.small);
    p.icon = RECT{p.bounds.left + 2, p.bounds.top, p.bounds.left + 2 + img.cx, p.bounds.bottom};
    const CString& text = s.items[static_cast<size_t>(item)].texts[0];
    // The 4 extra pixels are the 2-pixel margins that drawCellText takes off each side. For a
    // 50-pixel text and a 16-pixel icon the label runs from 20 to 74 within the cell, leaving
    // exactly 50 for the text.
    p.label = RECT{p.icon.right + 2, p.bounds.top,
                   std::min<LONG>(p.icon.right + 2 + m.width(text) + 4, p.bounds.right), p.bounds.bottom};
    return p;
}

// Right and bottom edges are excluded, so neighbouring cells never both claim a point and a
// zero-width column can't be hit.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The item and sub-item under a point; -1 for none.
int hitTest(HWND h, const ListState& s, LVHITTESTINFO* info) {
    info->iItem = -1;
    info->iSubItem = 0;
    RECT rc = clientOf(h);
    POINT p = info->pt;
    UINT flags = 0;
    // Points outside the client area get direction flags, which may combine, such as LVHT_TOLEFT
    // with LVHT_ABOVE, and no item is looked for.
    if (p.x < 0) flags |= LVHT_TOLEFT;
    if (p.x >= rc.right) flags |= LVHT_TORIGHT;
    if (p.y < 0) flags |= LVHT_ABOVE;
    if (p.y >= rc.bottom) flags |= LVHT_BELOW;
    if (flags) {
        info->flags = flags;
        return -1;
    }
    Measure m(h);
    info->flags = LVHT_NOWHERE;
    // In the small-icon layout s.top counts lines, so the loop begins at or before the first shown
    // item. The extra items lie above the first shown line.
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        ItemParts parts = partsOf(h, s, i, m);
        // Positions grow downwards with the index, so the first item below the window ends the
        // search.
        if (parts.bounds.top >= rc.bottom) break;
        if (!inside(parts.bounds, p)) continue;
        info->iItem = i;
        if (report(h)) {
            for (int c = 0; c < static_cast<int>(s.columns.size()); ++c)
                if (inside(cellRect(h, s, i, c, m), p)) info->iSubItem = c;
        }
        // LVHT_ONITEMICON needs an image list and a point on the icon; every other point within
        // the item's bounds counts as the label, including the other columns in a report.
        info->flags = s.small && inside(parts.icon, p) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        return i;
    }
    return -1;
}

// ---- notifications and state --------------------------------------------------------------------

LRESULT sendNotify(HWND h, NMHDR* hdr) {
    if (!isLive(h) || !isLive(h->parent)) return 0;
    return ::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(hdr));
}

void notifySimple(HWND h, UINT code) {
    NMHDR hdr{h, h->id, code};
    sendNotify(h, &hdr);
}

void invalidateAll(HWND h) {
    ::InvalidateRect(h, nullptr, FALSE);
}

bool validItem(const ListState& s, int i) {
    return i >= 0 && i < static_cast<int>(s.items.size());
}

// Changes the item's state bits in mask; the parent hears LVN_ITEMCHANGED when they changed.
void setState(HWND h, ListState& s, int i, UINT state, UINT mask) {
    if (!validItem(s, i)) return;
    ListItem& item = s.items[static_cast<size_t>(i)];
    UINT old = item.state;
    // Bits outside mask keep their old value. With old = focused, mask = selected and state =
    // selected, the result is both bits.
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return;
    // The new state is stored before the parent is told, so a handler that queries the item sees
    // the new value. Nothing touches item after the notification, as the handler may have changed
    // the vector.
    item.state = next;
    invalidateAll(h);
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{h, h->id, LVN_ITEMCHANGED};
    nm.iItem = i;
    nm.uNewState = next;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.param;
    sendNotify(h, &nm.hdr);
}

// Selects (and focuses) only item i (-1: nothing selected).
void selectOnly(HWND h, ListState& s, int i) {
    // The others are cleared first and item i is set last. Every setState may run the parent's
    // handler, so the window, the state object and the item count are all checked again on each
    // pass.
    for (int j = 0; j < static_cast<int>(s.items.size()) && isLive(h) && stateOf(h) == &s; ++j)
        if (j != i) setState(h, s, j, 0, LVIS_SELECTED | (i >= 0 ? LVIS_FOCUSED : 0));
    if (isLive(h) && stateOf(h) == &s && validItem(s, i))
        setState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Must run whenever the item count, font, image list, window size or style changes, or s.top may
// point past the last page.
void clampTop(HWND h, ListState& s) {
    Measure m(h);
    int lines, shown;
    if (report(h)) {
        lines = static_cast<int>(s.items.size());
        shown = std::max(1, rowsPerPage(h, s, m));
    } else {
        int perLine = cellsPerLine(h, s, m);
        // Rounds up so that a partly filled last line counts: 5 items at 2 per line make (5 + 2 -
        // 1) / 2 = 3 lines.
        lines = (static_cast<int>(s.items.size()) + perLine - 1) / perLine;
        RECT rc = clientOf(h);
        shown = std::max(1, static_cast<int>(rc.bottom - 2 * inset(h)) /
                                std::max(1, static_cast<int>(iconCell(s, m).cy)));
    }
    // Keeps the last page full where possible: 10 lines with 4 shown allow s.top from 0 to 6. The
    // inner max matters because std::clamp needs its upper bound not to be below the lower one.
    s.top = std::clamp(s.top, 0, std::max(0, lines - shown));
}

// Scrolls by the smallest amount that brings the item's line into view. It returns false only for
// an invalid index, and true when no scrolling was needed.
bool ensureVisible(HWND h, ListState& s, int i) {
    if (!validItem(s, i)) return false;
    Measure m(h);
    int line = i, shown;
    if (report(h)) {
        shown = std::max(1, rowsPerPage(h, s, m));
    } else {
        line = i / cellsPerLine(h, s, m);
        RECT rc = clientOf(h);
        shown = std::max(1, static_cast<int>(rc.bottom - 2 * inset(h)) /
                                std::max(1, static_cast<int>(iconCell(s, m).cy)));
    }
    int before = s.top;
    if (line < s.top) s.top = line;
    if (line >= s.top + shown) s.top = line - shown + 1;
    clampTop(h, s);
    if (s.top != before) invalidateAll(h);
    return true;
}

// An item may hold fewer texts than there are columns; the missing ones read as empty.
CString textOf(const ListItem& item, int sub) {
    return sub >= 0 && sub < static_cast<int>(item.texts.size()) ? item.texts[static_cast<size_t>(sub)]
                                                                 : CString();
}

// Always terminates the buffer when there is one, cutting the text if needed: "hello" into a size
// of 4 becomes "hel" and the final zero. Without a buffer or with a size of 0 or less it writes
// nothing.
void copyText(const CString& text, LPTSTR buffer, int size) {
    if (!buffer || size <= 0) return;
    int n = std::min(text.GetLength(), size - 1);
    std::copy(text.GetString(), text.GetString() + n, buffer);
    buffer[n] = 0;
}

// ---- painting ------------------------------------------------------------------------------------

struct DrawColours {
    COLORREF text;
    COLORREF back;
};

// Sends one NM_CUSTOMDRAW stage and returns the parent's CDRF_ answer. The colours travel in cd
// itself: the caller sets clrText and clrTextBk beforehand and reads back what the parent left
// there.
LRESULT customDraw(HWND h, NMLVCUSTOMDRAW& cd, DWORD stage, HDC dc, const RECT& rc, int item, int sub,
                   const ListState& s) {
    cd.nmcd.hdr = NMHDR{h, h->id, NM_CUSTOMDRAW};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    // The stage for the whole control passes item -1, which is sent as 0 because the field is
    // unsigned; the drawing stage tells the two apart.
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(std::max(item, 0));
    cd.nmcd.uItemState = 0;
    cd.nmcd.lItemlParam = 0;
    if (validItem(s, item)) {
        const ListItem& i = s.items[static_cast<size_t>(item)];
        if (i.state & LVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
        if (i.state & LVIS_FOCUSED) cd.nmcd.uItemState |= CDIS_FOCUS;
        cd.nmcd.lItemlParam = i.param;
    }
    cd.iSubItem = sub;
    return sendNotify(h, &cd.nmcd.hdr);
}

// The rectangle is taken by value, so the margins don't shrink the caller's copy, which is used
// again for the focus rectangle. Cells no wider than both margins draw nothing.
void drawCellText(CDC& dc, const CString& text, RECT r, int fmt, COLORREF colour, int margin) {
    r.left += margin;
    r.right -= margin;
    if (r.right <= r.left) return;
    UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    dc.SetTextColor(colour);
    dc.DrawText(text, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The header stays at the top whatever s.top is. Column titles and separators use the same
// columnLeft sums as the cells below, so the two line up.
void paintHeader(HWND h, const ListState& s, CDC& dc, const Measure& m) {
    int height = headerHeight(h, m);
    if (!height) return;
    int border = inset(h);
    RECT rc = clientOf(h);
    RECT bar{border, border, rc.right - border, border + height};
    dc.FillSolidRect(&bar, ::GetSysColor(COLOR_BTNFACE));
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        int left = border + columnLeft(s, c);
        RECT cell{left, bar.top, left + s.columns[static_cast<size_t>(c)].width, bar.bottom};
        drawCellText(dc, s.columns[static_cast<size_t>(c)].text, cell, s.columns[static_cast<size_t>(c)].fmt,
                     ::GetSysColor(COLOR_BTNTEXT), 6);
        dc.FillSolidRect(cell.right - 1, cell.top + 2, 1, height - 4, shadow);
    }
    dc.FillSolidRect(bar.left, bar.bottom - 1, bar.right - bar.left, 1, shadow);
}

// Paints the background, the items from s.top down, then grid, header and frame. After each
// custom-draw call it checks that the window and its state still exist before using them again.
void paintList(HWND h, ListState& s, HDC target) {
    CDC& dc = *CDC::FromHandle(target);
    RECT rc = clientOf(h);
    const bool enabled = ::IsWindowEnabled(h) != FALSE;
    const bool focused = ::GetFocus() == h;
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF windowText = enabled ? ::GetSysColor(COLOR_WINDOWTEXT) : ::GetSysColor(COLOR_GRAYTEXT);
    // Covers the whole client area, which is why WM_ERASEBKGND can report the background as
    // already handled.
    dc.FillSolidRect(&rc, window);

    // Font, background mode and text colour are changed below on a DC that may belong to the
    // caller, as with WM_PRINTCLIENT, so they are saved here and put back at the end.
    int saved = dc.SaveDC();
    ::SelectObject(target, fontOf(h));
    dc.SetBkMode(TRANSPARENT);
    Measure m(h);

    NMLVCUSTOMDRAW cd{};
    cd.clrText = windowText;
    cd.clrTextBk = window;
    // The answer to this first stage decides whether the parent is asked about single items at
    // all; without CDRF_NOTIFYITEMDRAW the loop uses the system colours.
    const LRESULT pre = customDraw(h, cd, CDDS_PREPAINT, target, rc, -1, 0, s);
    if (!isLive(h) || stateOf(h) != &s) return;
    const bool perItem = (pre & CDRF_NOTIFYITEMDRAW) != 0;
    const int columns = report(h) ? static_cast<int>(s.columns.size()) : 1;

    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        ItemParts parts = partsOf(h, s, i, m);
        if (parts.bounds.top >= rc.bottom) break;
        const ListItem& item = s.items[static_cast<size_t>(i)];
        DrawColours itemColours{windowText, window};
        LRESULT itemResult = CDRF_DODEFAULT;
        if (perItem) {
            // Colours are reset for each item, since cd is reused and would otherwise carry one
            // item's colours on to the next.
            cd.clrText = itemColours.text;
            cd.clrTextBk = itemColours.back;
            itemResult = customDraw(h, cd, CDDS_ITEMPREPAINT, target, parts.bounds, i, 0, s);
            if (!isLive(h) || stateOf(h) != &s) return;
            itemColours = DrawColours{cd.clrText, cd.clrTextBk};
        }
        if (itemResult & CDRF_SKIPDEFAULT) continue;
        // Sub-item stages are sent only in the report layout and only for items whose own stage
        // asked for them.
        const bool perSub = report(h) && (itemResult & CDRF_NOTIFYSUBITEMDRAW);
        const bool selected = (item.state & LVIS_SELECTED) != 0;
        // When the list lacks the focus, a selection shows only with LVS_SHOWSELALWAYS, and then
        // in the button-face colour instead of the highlight colour.
        const bool showSelection = selected && (focused || (h->style & LVS_SHOWSELALWAYS));

        for (int c = 0; c < columns; ++c) {
            RECT cell = report(h) ? cellRect(h, s, i, c, m) : parts.bounds;
            DrawColours colours = itemColours;
            if (perSub) {
                // Each sub-item starts from the colours chosen for the item, so a change made for
                // one column doesn't spill into the next.
                cd.clrText = itemColours.text;
                cd.clrTextBk = itemColours.back;
                LRESULT r = customDraw(h, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM, target, cell, i, c, s);
                if (!isLive(h) || stateOf(h) != &s) return;
                if (r & CDRF_SKIPDEFAULT) continue;
                colours = DrawColours{cd.clrText, cd.clrTextBk};
            }
            // Column 0 is narrowed to the label below, so the icon keeps the plain window
            // background even when the row is highlighted.
            RECT textRect = cell;
            if (c == 0) {
                if (s.small) {
                    SIZE img = imageSize(s.small);
                    // The image is centred vertically in its row or cell: a 16-pixel image in a
                    // 20-pixel cell starts 2 pixels down.
                    ImageList_Draw(s.small, item.image, target, parts.icon.left,
                                   parts.icon.top + (parts.icon.bottom - parts.icon.top - img.cy) / 2,
                                   ILD_TRANSPARENT);
                }
                textRect = parts.label;
            }
            // CLR_NONE from the parent means no fill, so whatever is already on the DC shows
            // behind the text, which is drawn transparently.
            if (colours.back != CLR_NONE) dc.FillSolidRect(&textRect, colours.back);
            const bool highlight =
                showSelection && (c == 0 || (s.exStyle & LVS_EX_FULLROWSELECT)) && report(h) == true;
            const bool iconHighlight = showSelection && !report(h);
            if (highlight || iconHighlight) {
                // Comes after the custom background and replaces it, so selection colours win over
                // those the parent chose.
                dc.FillSolidRect(&textRect,
                                 focused ? ::GetSysColor(COLOR_HIGHLIGHT) : ::GetSysColor(COLOR_BTNFACE));
                colours.text = focused ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : windowText;
            }
            const int fmt = report(h) && c < static_cast<int>(s.columns.size())
                                ? s.columns[static_cast<size_t>(c)].fmt
                                : LVCFMT_LEFT;
            drawCellText(dc, textOf(item, c), textRect, fmt, colours.text, c == 0 ? 2 : 6);
            // Drawn after the text, and only on an item that is both selected and focused while
            // the list has the keyboard focus.
            if (c == 0 && selected && focused && (item.state & LVIS_FOCUSED)) dc.DrawFocusRect(&textRect);
        }
    }

    if (report(h)) {
        if (s.exStyle & LVS_EX_GRIDLINES) {
            // Lines between the rows and after each column, down to the bottom of the window.
            const COLORREF grid = ::GetSysColor(COLOR_BTNFACE);
            const int border = inset(h);
            const int top = border + headerHeight(h, m);
            const int height = rowHeight(s, m);
            const int right = border + columnLeft(s, static_cast<int>(s.columns.size()));
            // Each line takes the last pixel row of its list row: a first row from 19 with height
            // 17 ends at 35, and the next line is at 52. The lines go on below the last item.
            for (int y = top + height - 1; y < rc.bottom; y += height)
                dc.FillSolidRect(border, y, std::max(0, right - border), 1, grid);
            for (int c = 1; c <= static_cast<int>(s.columns.size()); ++c)
                dc.FillSolidRect(border + columnLeft(s, c) - 1, top, 1,
                                 std::max(0, static_cast<int>(rc.bottom) - top), grid);
        }
        // Drawn after rows and grid so that the header lies on top of them.
        paintHeader(h, s, dc, m);
    }
    // The frame comes last and takes the outermost pixel that inset keeps free.
    if (inset(h)) {
        CBrush frame(::GetSysColor(COLOR_WINDOWFRAME));
        dc.FrameRect(&rc, &frame);
    }
    dc.RestoreDC(saved);
}

// ---- input ---------------------------------------------------------------------------------------

int selectedItem(const ListState& s) {
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
        if (s.items[static_cast<size_t>(i)].state & LVIS_SELECTED) return i;
    return -1;
}

// Moves focus and selection together to one item, whatever the selection was before. Other keys
// are ignored.
void handleKey(HWND h, ListState& s, UINT vk) {
    if (s.items.empty()) return;
    int last = static_cast<int>(s.items.size()) - 1;
    int i = -1;
    for (int j = 0; j <= last; ++j)
        if (s.items[static_cast<size_t>(j)].state & LVIS_FOCUSED) i = j;
    // Without a focused item the first selected one is the starting point. If there is none
    // either, i stays -1 and both the up and the down key lead to item 0.
    if (i < 0) i = selectedItem(s);
    int target;
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
        target = std::max(0, i - 1);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        target = std::min(last, i + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = last;
        break;
    default:
        return;
    }
    selectOnly(h, s, target);
    // The selection change notified the parent, so the window is checked again before scrolling.
    if (isLive(h) && stateOf(h) == &s) ensureVisible(h, s, target);
}

void mouseDown(HWND h, ListState& s, int button, LPARAM lParam) {
    ::SetFocus(h);
    if (!isLive(h) || stateOf(h) != &s) return;
    s.pressed = button;
    // Kept for mouseUp, which reports the click at the place of the press and not of the release.
    s.pressAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LVHITTESTINFO hit{s.pressAt, 0, -1, 0};
    int item = hitTest(h, s, &hit);
    // A click outside the items clears the selection; a right click there keeps it.
    if (item >= 0 || button == 0) selectOnly(h, s, item);
}

// Sends NM_CLICK or NM_RCLICK, but only when the same button was last pressed in this control.
// Selection has already been settled by mouseDown.
void mouseUp(HWND h, ListState& s, int button) {
    if (s.pressed != button) return;
    // Cleared before the parent is told, so no press is pending if its handler runs a menu or
    // dialog with its own message loop.
    s.pressed = -1;
    NMITEMACTIVATE nm{};
    nm.hdr = NMHDR{h, h->id, button == 0 ? NM_CLICK : NM_RCLICK};
    LVHITTESTINFO hit{s.pressAt, 0, -1, 0};
    // Tested again now, since the items may have changed since the press. A click on empty space
    // is reported too, with iItem -1.
    nm.iItem = hitTest(h, s, &hit);
    nm.iSubItem = nm.iItem >= 0 ? hit.iSubItem : 0;
    nm.ptAction = s.pressAt;
    if (validItem(s, nm.iItem)) nm.lParam = s.items[static_cast<size_t>(nm.iItem)].param;
    sendNotify(h, &nm.hdr);
}

// The window procedure for the whole control. Every CListCtrl method ends up here as a message, so
// the rules for indexes and defaults are kept here and not in the wrappers.
LRESULT listProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListState* sp = stateOf(h);
    if (!sp) {
        if (msg == WM_NCCREATE && isLive(h)) {
            // Messages that arrive before WM_NCCREATE find no state and go to the default handler.
            // TRUE lets the creation go on.
            h->classData = std::make_shared<ListState>();
            return TRUE;
        }
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
    ListState& s = *sp;
    switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A DC in wParam means painting into the caller's DC, without BeginPaint and EndPaint.
        if (wParam) {
            paintList(h, s, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(h, &ps)) {
                paintList(h, s, dc);
                EndPaint(h, &ps);
            }
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
    case WM_STYLECHANGED:
        clampTop(h, s);
        invalidateAll(h);
        return 0;
    case WM_SETFONT: {
        // The default handling comes first and the clamp second, since line heights and cell
        // widths depend on the font that fontOf returns.
        LRESULT r = ::DefWindowProc(h, msg, wParam, lParam);
        clampTop(h, s);
        if (lParam) invalidateAll(h);
        return r;
    }
    case WM_SETFOCUS:
        invalidateAll(h);
        notifySimple(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        invalidateAll(h);
        notifySimple(h, NM_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        invalidateAll(h);
        return 0;
    case WM_GETDLGCODE:
        // Lets the list receive arrow keys and characters inside a dialog, which would otherwise
        // use the arrows to move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    // A double click's second press is treated as an ordinary one, so its release sends another
    // click notification.
    case WM_LBUTTONDBLCLK:
        mouseDown(h, s, 0, lParam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        mouseDown(h, s, 1, lParam);
        return 0;
    case WM_LBUTTONUP:
        mouseUp(h, s, 0);
        return 0;
    case WM_RBUTTONUP:
        mouseUp(h, s, 1);
        return 0;
    case WM_MOUSEWHEEL: {
        int before = s.top;
        // One full notch moves 3 lines: a delta of 120 lowers s.top by 3 and -240 raises it by 6.
        // clampTop then brings overshoot back into range.
        s.top -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        clampTop(h, s);
        if (s.top != before) invalidateAll(h);
        return TRUE;
    }
    case WM_KEYDOWN:
        handleKey(h, s, static_cast<UINT>(wParam));
        return 0;
    case WM_DESTROY:
        // Messages still arriving after this find an empty but valid state.
        s.items.clear();
        return ::DefWindowProc(h, msg, wParam, lParam);

    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return s.exStyle;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = s.exStyle;
        // A mask of 0 means all bits. With old 0x21, mask 0x20 and value 0, only bit 0x20 is
        // cleared and 0x01 stays.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        s.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        invalidateAll(h);
        return old;
    }
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL ? s.small : s.normal);
    case LVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == LVSIL_SMALL ? s.small : s.normal;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // A new small list may change row height and cell width, and so the number of lines that
        // fit.
        clampTop(h, s);
        invalidateAll(h);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_INSERTCOLUMN: {
        auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (!c) return -1;
        // Indexes out of range are pulled in and not refused: 99 in a list of 2 columns appends at
        // 2. The return value is the place actually used.
        int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.columns.size()));
        ListColumn col;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = CString(c->pszText);
        if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
        // A column inserted without LVCF_WIDTH starts with width 0 and stays invisible until
        // LVM_SETCOLUMNWIDTH is sent.
        col.width = (c->mask & LVCF_WIDTH) ? std::max(0, c->cx) : 0;
        s.columns.insert(s.columns.begin() + at, col);
        // Sub-item texts follow their column.
        if (at > 0)
            for (ListItem& item : s.items)
                if (static_cast<int>(item.texts.size()) > at)
                    item.texts.insert(item.texts.begin() + at, CString());
        invalidateAll(h);
        return at;
    }
    case LVM_DELETECOLUMN: {
        int at = static_cast<int>(wParam);
        if (at < 0 || at >= static_cast<int>(s.columns.size())) return FALSE;
        s.columns.erase(s.columns.begin() + at);
        // Keeps later texts under their own columns: deleting column 1 turns texts a, b, c into a,
        // c. Deleting column 0 leaves the texts alone, because entry 0 is the item's own label.
        for (ListItem& item : s.items)
            if (at > 0 && static_cast<int>(item.texts.size()) > at) item.texts.erase(item.texts.begin() + at);
        invalidateAll(h);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int at = static_cast<int>(wParam);
        return at >= 0 && at < static_cast<int>(s.columns.size()) ? s.columns[static_cast<size_t>(at)].width
                                                                  : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        int at = static_cast<int>(wParam);
        if (at < 0 || at >= static_cast<int>(s.columns.size())) return FALSE;
        s.columns[static_cast<size_t>(at)].width =
            std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
        invalidateAll(h);
        return TRUE;
    }
    case LVM_GETCOLUMNCOUNT:
        return static_cast<LRESULT>(s.columns.size());
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(s.items.size());
    case LVM_INSERTITEM: {
        auto* t = reinterpret_cast<const LVITEM*>(lParam);
        // An item can be created only through its main text; sub-item texts are added later with
        // LVM_SETITEM.
        if (!t || t->iSubItem != 0) return -1;
        // An index beyond the end appends, so callers can pass a very large number. The returned
        // index is the real position.
        int at = std::clamp(t->iItem, 0, static_cast<int>(s.items.size()));
        ListItem item;
        item.texts.push_back((t->mask & LVIF_TEXT) && t->pszText ? CString(t->pszText) : CString());
        if (t->mask & LVIF_IMAGE) item.image = t->iImage;
        if (t->mask & LVIF_PARAM) item.param = t->lParam;
        s.items.insert(s.items.begin() + at, std::move(item));
        // State is set through setState after the insertion, so the parent's LVN_ITEMCHANGED
        // carries the index at which the item now stands.
        if (t->mask & LVIF_STATE) setState(h, s, at, t->state, t->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
        invalidateAll(h);
        return at;
    }
    case LVM_DELETEITEM: {
        int at = static_cast<int>(wParam);
        if (!validItem(s, at)) return FALSE;
        s.items.erase(s.items.begin() + at);
        // One item fewer may leave s.top past the last full page.
        clampTop(h, s);
        invalidateAll(h);
        return TRUE;
    }
    case LVM_DELETEALLITEMS:
        s.items.clear();
        s.top = 0;
        invalidateAll(h);
        return TRUE;
    case LVM_GETITEM: {
        auto* t = reinterpret_cast<LVITEM*>(lParam);
        if (!t || !validItem(s, t->iItem)) return FALSE;
        const ListItem& item = s.items[static_cast<size_t>(t->iItem)];
        if (t->mask & LVIF_TEXT) copyText(textOf(item, t->iSubItem), t->pszText, t->cchTextMax);
        if (t->mask & LVIF_IMAGE) t->iImage = item.image;
        if (t->mask & LVIF_PARAM) t->lParam = item.param;
        // Only the bits asked for in stateMask are returned; with a stateMask of 0 the state reads
        // as 0.
        if (t->mask & LVIF_STATE) t->state = item.state & t->stateMask;
        return TRUE;
    }
    case LVM_SETITEM: {
        auto* t = reinterpret_cast<const LVITEM*>(lParam);
        if (!t || !validItem(s, t->iItem) || t->iSubItem < 0) return FALSE;
        ListItem& item = s.items[static_cast<size_t>(t->iItem)];
        if (t->mask & LVIF_TEXT) {
            // The vector grows on demand: setting sub-item 3 on an item with one text makes it 4
            // long, with empty texts between. A negative index was refused above.
            if (static_cast<int>(item.texts.size()) <= t->iSubItem)
                item.texts.resize(static_cast<size_t>(t->iSubItem) + 1);
            item.texts[static_cast<size_t>(t->iSubItem)] = t->pszText ? CString(t->pszText) : CString();
        }
        // Image, param and state belong to the item as a whole, so they are ignored when a
        // sub-item is addressed.
        if (t->iSubItem == 0) {
            if (t->mask & LVIF_IMAGE) item.image = t->iImage;
            if (t->mask & LVIF_PARAM) item.param = t->lParam;
            if (t->mask & LVIF_STATE)
                setState(h, s, t->iItem, t->state, t->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
        }
        invalidateAll(h);
        return TRUE;
    }
    case LVM_GETITEMTEXT: {
        auto* t = reinterpret_cast<LVITEM*>(lParam);
        int at = static_cast<int>(wParam);
        if (!t || !validItem(s, at)) return 0;
        CString text = textOf(s.items[static_cast<size_t>(at)], t->iSubItem);
        copyText(text, t->pszText, t->cchTextMax);
        // Returns the number of characters that fit, not the full length. A result of cchTextMax -
        // 1 may thus mean a cut text, and CListCtrl::GetItemText relies on this to try a larger
        // buffer.
        return std::min(text.GetLength(), std::max(0, t->cchTextMax - 1));
    }
    case LVM_SETITEMTEXT: {
        auto* t = reinterpret_cast<const LVITEM*>(lParam);
        if (!t) return FALSE;
        // Works on a copy, so the caller's structure is unchanged, and sets the mask to text alone
        // so that its other fields can't alter the item.
        LVITEM item = *t;
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(wParam);
        return listProc(h, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    case LVM_GETITEMSTATE: {
        int at = static_cast<int>(wParam);
        return validItem(s, at)
                   ? static_cast<LRESULT>(s.items[static_cast<size_t>(at)].state & static_cast<UINT>(lParam))
                   : 0;
    }
    case LVM_SETITEMSTATE: {
        auto* t = reinterpret_cast<const LVITEM*>(lParam);
        if (!t) return FALSE;
        int at = static_cast<int>(static_cast<intptr_t>(wParam));
        UINT mask = t->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
        // Index -1 applies the change to every item, with one notification for each item that
        // really changes.
        if (at == -1) {
            for (int i = 0; i < static_cast<int>(s.items.size()) && isLive(h) && stateOf(h) == &s; ++i)
                setState(h, s, i, t->state, mask);
            return TRUE;
        }
        if (!validItem(s, at)) return FALSE;
        // One selection at most in a single-selection list.
        if ((h->style & LVS_SINGLESEL) && (mask & t->state & LVIS_SELECTED))
            for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
                if (i != at) setState(h, s, i, 0, LVIS_SELECTED);
        if (isLive(h) && stateOf(h) == &s) setState(h, s, at, t->state, mask);
        return TRUE;
    }
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(s.items.begin(), s.items.end(),
                             [](const ListItem& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
        int start = static_cast<int>(static_cast<intptr_t>(wParam));
        UINT flags = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
        // The search starts after start, so -1 begins at item 0 and passing the last result finds
        // the next match.
        for (int i = start + 1; i < static_cast<int>(s.items.size()); ++i) {
            UINT st = s.items[static_cast<size_t>(i)].state;
            // All requested bits must be set. With no flag given, the next item matches whatever
            // its state.
            if ((st & flags) == flags) return i;
        }
        return -1;
    }
    case LVM_GETTOPINDEX: {
        if (report(h)) return s.top;
        Measure m(h);
        return s.top * cellsPerLine(h, s, m);
    }
    case LVM_GETCOUNTPERPAGE: {
        Measure m(h);
        // Outside the report layout the answer is the number of items, whatever the window's size.
        return report(h) ? rowsPerPage(h, s, m) : static_cast<LRESULT>(s.items.size());
    }
    case LVM_ENSUREVISIBLE:
        return ensureVisible(h, s, static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int at = static_cast<int>(wParam);
        // On entry r->left holds the LVIR_ code for the part wanted; it is read before the
        // rectangle is overwritten. Codes other than icon and label give the full bounds.
        if (!r || !validItem(s, at)) return FALSE;
        Measure m(h);
        ItemParts parts = partsOf(h, s, at, m);
        *r = r->left == LVIR_ICON ? parts.icon : r->left == LVIR_LABEL ? parts.label : parts.bounds;
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int at = static_cast<int>(wParam);
        if (!r || !validItem(s, at) || !report(h)) return FALSE;
        // The caller passes the sub-item in top and the part code in left. Both are copied out
        // first, because the result goes into the same rectangle.
        int sub = r->top;
        int code = r->left;
        // Sub-item 0 is accepted even without columns; its cell then has no width.
        if (sub < 0 || sub >= std::max<int>(1, static_cast<int>(s.columns.size()))) return FALSE;
        Measure m(h);
        // Sub-item 0 is special: its bounds are the entire row, and its label is the whole first
        // cell with the icon's space included, unlike LVM_GETITEMRECT. Other sub-items give their
        // cell for any code.
        if (sub == 0) {
            ItemParts parts = partsOf(h, s, at, m);
            *r = code == LVIR_ICON    ? parts.icon
                 : code == LVIR_LABEL ? cellRect(h, s, at, 0, m)
                                      : parts.bounds;
        } else {
            *r = cellRect(h, s, at, sub, m);
        }
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        int item = hitTest(h, s, info);
        // hitTest fills in the column for both messages; the plain hit test reports 0 instead.
        if (msg == LVM_HITTEST) info->iSubItem = 0;
        return item;
    }
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

// Ties the WC_LISTVIEW class name to listProc, so windows created under that name, by CListCtrl or
// otherwise, get this control. COLOR_WINDOW + 1 is the usual way to give a system colour as a
// class brush.
WindowClass listViewClass() {
    return WindowClass{WC_LISTVIEW, nullptr, listProc, COLOR_WINDOW + 1, true};
}

} // namespace vodid::ui

// ---- CListCtrl ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    // The cast is needed because LVCOLUMN has one text field for reading and writing; listProc
    // only copies from it here. A null heading becomes an empty one.
    c.pszText = const_cast<LPTSTR>(heading ? heading : u"");
    c.fmt = format;
    // A negative width leaves LVCF_WIDTH out, and the column then gets width 0.
    if (width >= 0) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem >= 0) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return InsertColumn(column, &c);
}

BOOL CListCtrl::DeleteColumn(int column) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column), 0));
}

int CListCtrl::GetColumnWidth(int column) const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    // The width travels in the low 16 bits of lParam, which limits it to 32767.
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
}

int CListCtrl::GetColumnCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNCOUNT, 0, 0));
}

int CListCtrl::InsertItem(const LVITEM* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::InsertItem(int index, LPCTSTR text) {
    // Zeroing the structure also sets iSubItem to 0, without which LVM_INSERTITEM refuses the
    // call.
    LVITEM t{};
    t.mask = LVIF_TEXT;
    t.iItem = index;
    t.pszText = const_cast<LPTSTR>(text ? text : u"");
    return InsertItem(&t);
}

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
    LVITEM t{};
    t.mask = LVIF_TEXT | LVIF_IMAGE;
    t.iItem = index;
    t.pszText = const_cast<LPTSTR>(text ? text : u"");
    t.iImage = image;
    return InsertItem(&t);
}

BOOL CListCtrl::DeleteItem(int index) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index), 0));
}

BOOL CListCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0));
}

int CListCtrl::GetItemCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

BOOL CListCtrl::GetItem(LVITEM* item) const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::SetItem(const LVITEM* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    // Starts with 256 characters and multiplies by 4 while the text fills the buffer. A result of
    // 255 could be an exact fit or a cut, so it is read again with 1024.
    for (int size = 256;; size *= 4) {
        std::u16string buf(static_cast<size_t>(size), u'\0');
        LVITEM t{};
        t.iSubItem = subItem;
        t.pszText = buf.data();
        t.cchTextMax = size;
        int n = static_cast<int>(
            ::SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&t)));
        // The size limit ends the loop for enormous texts, which are then returned cut. An invalid
        // item gives length 0 and so an empty string on the first pass.
        if (n < size - 1 || size > (1 << 24)) return CString(buf.data(), n);
    }
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    LVITEM t{};
    t.iSubItem = subItem;
    t.pszText = const_cast<LPTSTR>(text ? text : u"");
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&t)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    LVITEM t{};
    t.mask = LVIF_PARAM;
    t.iItem = item;
    // An invalid index gives 0, the same as an item whose data is 0.
    return GetItem(&t) ? static_cast<DWORD_PTR>(t.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    LVITEM t{};
    // iSubItem stays 0, which LVM_SETITEM requires before it stores the param.
    t.mask = LVIF_PARAM;
    t.iItem = item;
    t.lParam = static_cast<LPARAM>(data);
    return SetItem(&t);
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEM t{};
    t.mask = LVIF_STATE;
    t.state = state;
    t.stateMask = mask;
    // Going through intptr_t keeps the sign, so -1 reaches listProc as the index that means all
    // items.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<intptr_t>(item)),
                                         reinterpret_cast<LPARAM>(&t)));
}

int CListCtrl::GetNextItem(int start, int flags) const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM,
                                          static_cast<WPARAM>(static_cast<intptr_t>(start)),
                                          static_cast<LPARAM>(flags)));
}

UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0));
}

BOOL CListCtrl::EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
}

int CListCtrl::GetTopIndex() const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0));
}

int CListCtrl::GetCountPerPage() const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOUNTPERPAGE, 0, 0));
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
    if (!rect) return FALSE;
    // The part code goes in through the rectangle itself, which is then overwritten with the
    // answer; on failure left still holds the code.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(
        ::SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, CRect& rect) const {
    // Uses a local rectangle for the code and sub-item, so the caller's rect is unchanged when the
    // call fails.
    RECT r{code, subItem, 0, 0};
    if (!::SendMessage(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)))
        return FALSE;
    rect = r;
    return TRUE;
}

// Wraps the structure form below for callers that need just the item, and the flags if they pass a
// pointer.
int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
    LVHITTESTINFO info{pt, 0, -1, 0};
    int item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

int CListCtrl::HitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::SubItemHitTest(LPLVHITTESTINFO info) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

CImageList* CListCtrl::GetImageList(int kind) const {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(::SendMessage(m_hWnd, LVM_GETIMAGELIST, static_cast<WPARAM>(kind), 0)));
}

// A null list takes the current one away. The returned list is the one that was set before, and
// listProc doesn't destroy it.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                    reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
}

DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(::SendMessage(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    // wParam 0 means no mask, so style replaces all extended bits. To change one bit, combine it
    // with GetExtendedStyle first.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
