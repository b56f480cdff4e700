// The tree view: items in a tree of sibling lists, the rows of the expanded items, painting with GDI,
// mouse and keyboard, and the TVM_ messages behind CTreeCtrl.
#include "platform/ui/tree_ctrl.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vodid::ui {

// A node of the tree; its address is the HTREEITEM callers hold. Siblings form a doubly linked
// list, with its ends in the parent's first and last, and top-level items hang from
// TreeState::root.
struct TreeItem {
    TreeItem* parent = nullptr;
    TreeItem* first = nullptr; // first child
    TreeItem* last = nullptr;  // last child
    TreeItem* next = nullptr;
    TreeItem* prev = nullptr;
    CString text;
    int image = 0;
    int selectedImage = 0;
    UINT state = 0;
    LPARAM param = 0;
    // Used when the item has no child in the list; once first is set, a button is shown whatever
    // this says.
    int children = 0; // cChildren given by the caller (1: show a button before children exist)
};

namespace {

constexpr UINT WM_PRINTCLIENT = 0x0318;
// The state bits a caller may set; insert and TVM_SETITEM drop the others and handle TVIS_SELECTED
// apart.
constexpr UINT kStateMask =
    TVIS_SELECTED | TVIS_CUT | TVIS_DROPHILITED | TVIS_BOLD | TVIS_EXPANDED | TVIS_EXPANDEDONCE;

// One line of the display: an item and its depth, 0 for top-level items. Rows are computed afresh
// by rowsOf and not kept, so they need no update when the tree changes.
struct Row {
    TreeItem* item;
    int level;
};

// All data of one tree window, held in its classData. The items are owned here and freed by clear;
// the image lists and the edit window are plain handles that the destructor leaves alone.
struct TreeState {
    // A hidden parent of the top-level items. It is not in items, so valid() refuses its address
    // and callers cannot reach it as a handle.
    TreeItem root;
    // The address of each live item, which lets valid() check a handle without dereferencing it.
    std::unordered_set<TreeItem*> items;
    // The selected item. It and the TVIS_SELECTED bit change together, mostly in selectCaret, so
    // that one item at most is selected.
    TreeItem* caret = nullptr;
    TreeItem* drop = nullptr;
    int top = 0; // index of the first row shown
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateList = nullptr;
    int indent = 19;
    int itemHeight = -1; // -1: from the font and the images
    COLORREF bk = CLR_NONE;
    COLORREF text = CLR_NONE;
    HWND edit = nullptr;             // the open label edit box
    TreeItem* editItem = nullptr;    // the item it edits
    TreeItem* pendingEdit = nullptr; // pressed on its label while selected: edit on release
    bool rightPressed = false;

    ~TreeState() { clear(&root); }
    // Frees everything below parent, children before their own parent, but not parent itself.
    // Pointers such as caret are not touched; the caller has to reset them.
    void clear(TreeItem* parent) {
        for (TreeItem* c = parent->first; c;) {
            // Read before the delete, since c's link goes with it.
            TreeItem* n = c->next;
            clear(c);
            items.erase(c);
            delete c;
            c = n;
        }
        parent->first = parent->last = nullptr;
    }
    // Returns null for null, for a deleted item and for special values such as TVI_ROOT, so those
    // must be handled before this call.
    TreeItem* valid(HTREEITEM h) const { return h && items.count(h) ? h : nullptr; }
};

// Null for a dead window and before WM_NCCREATE has stored the state. Code that has sent a
// notification calls this again to learn whether its TreeState still exists.
TreeState* stateOf(HWND h) {
    return isLive(h) ? static_cast<TreeState*>(h->classData.get()) : nullptr;
}

HFONT fontOf(HWND h) {
    return h->font ? h->font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

bool expanded(const TreeItem* i) {
    return (i->state & TVIS_EXPANDED) != 0;
}

// Every item whose ancestors are all expanded, in display order.
std::vector<Row> rowsOf(const TreeState& s) {
    // An explicit stack replaces recursion. Siblings are pushed from last to first so that the
    // first is popped first: with A expanded over A1 and A2, and B after A, the rows come out as
    // A, A1, A2, B.
    std::vector<Row> rows;
    std::vector<Row> stack;
    for (TreeItem* c = s.root.last; c; c = c->prev)
        stack.push_back({c, 0});
    while (!stack.empty()) {
        Row r = stack.back();
        stack.pop_back();
        rows.push_back(r);
        if (expanded(r.item))
            for (TreeItem* c = r.item->last; c; c = c->prev)
                stack.push_back({c, r.level + 1});
    }
    return rows;
}

// Returns -1 for an item that has no row, which is the case when one of its ancestors is
// collapsed.
int rowIndex(const std::vector<Row>& rows, const TreeItem* item) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == item) return static_cast<int>(i);
    return -1;
}

// Measures with the window's font (a DC over the screen's properties).
class Measure {
public:
    explicit Measure(HWND h) {
        m_dc.Attach(vodid::gdi::createScreenInfoDC());
        // The previous object is kept and selected back in the destructor, so the window's font is
        // not left selected in the DC.
        m_old = ::SelectObject(m_dc.GetSafeHdc(), fontOf(h));
    }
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

SIZE imageSize(const TreeState& s) {
    int cx = 0, cy = 0;
    // Without a usable image list the size is 0 by 0, and the row height then rests on the font.
    if (!ImageList_GetIconSize(s.normal, &cx, &cy)) cx = cy = 0;
    return SIZE{cx, cy};
}

// A height set by the caller wins. Otherwise a font 13 high with images 16 high gives max(16, 17)
// = 17. The result is also the divisor in visibleCount and hitTest.
int itemHeight(HWND h, const TreeState& s) {
    if (s.itemHeight > 0) return s.itemHeight;
    Measure m(h);
    return std::max(m.height() + 3, static_cast<int>(imageSize(s).cy) + 1);
}

// A bordered tree draws a frame of 1 pixel inside its client area and its rows within it.
int inset(HWND h) {
    return (h->style & WS_BORDER) || (h->exStyle & WS_EX_CLIENTEDGE) ? 1 : 0;
}

// Counts whole rows: a bordered client area 102 high with rows of 17 gives 100 / 17 = 5, and the
// cut-off sixth is left out. It can be 0, so callers that scroll raise it to 1.
int visibleCount(HWND h, const TreeState& s) {
    RECT rc;
    ::GetClientRect(h, &rc);
    return std::max(0, static_cast<int>(rc.bottom - 2 * inset(h)) / itemHeight(h, s));
}

// Where the parts of a row lie.
struct RowGeometry {
    RECT row;     // the whole row
    int levelX;   // left of the image (or of the label without images)
    POINT button; // centre of the button column (x < 0: none)
    int imageX;   // -1: no image
    RECT label;   // text with a margin of 2 on each side
};

// The one place where a row is laid out; painting, hit testing, item rectangles and the edit box
// use it, so they agree. A row above s.top gets a negative y. The Measure must hold the window's
// font, as the label's width comes from it.
RowGeometry geometry(HWND h, const TreeState& s, const Row& r, int index, int rowHeight, const Measure& m) {
    RowGeometry g{};
    RECT rc;
    ::GetClientRect(h, &rc);
    int border = inset(h);
    int y = border + (index - s.top) * rowHeight;
    g.row = RECT{border, y, rc.right - border, y + rowHeight};
    // Lines or buttons at the root need a column of their own, which shifts each level right by
    // one indent.
    bool rootColumn = (h->style & TVS_LINESATROOT) && (h->style & (TVS_HASLINES | TVS_HASBUTTONS));
    int level = r.level + (rootColumn ? 1 : 0);
    g.levelX = border + level * s.indent;
    // With that root column, no border and an indent of 19, a top-level item has levelX 19 and its
    // button centre at 19 - 9 = 10. Without the column it has no button place, marked by -1.
    g.button = level > 0 ? POINT{g.levelX - s.indent / 2, y + rowHeight / 2} : POINT{-1, -1};
    SIZE img = imageSize(s);
    int x = g.levelX;
    if (s.normal) {
        // One pixel before the image and two after it: from levelX 19, an image 16 wide starts at
        // 20 and the label at 38.
        g.imageX = x + 1;
        x += img.cx + 3;
    } else {
        g.imageX = -1;
        x += 1;
    }
    g.label = RECT{x, y, x + m.width(r.item->text) + 4, y + rowHeight};
    return g;
}

// Sends WM_NOTIFY and waits for the parent's answer. The handler may delete items or destroy the
// tree, so callers change their state first and check again before using h or s afterwards.
void notify(HWND h, UINT code, UINT action, TreeItem* oldItem, TreeItem* newItem) {
    if (!isLive(h) || !isLive(h->parent)) return;
    NMTREEVIEW nm{};
    nm.hdr = NMHDR{h, h->id, code};
    nm.action = action;
    auto fill = [](TVITEM& t, TreeItem* i) {
        // A missing item leaves its half of the structure zero, so the parent sees a null hItem.
        if (!i) return;
        t.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        t.hItem = i;
        t.state = i->state;
        t.lParam = i->param;
    };
    fill(nm.itemOld, oldItem);
    fill(nm.itemNew, newItem);
    ::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(&nm));
}

void invalidateAll(HWND h) {
    ::InvalidateRect(h, nullptr, FALSE);
}

// Has to run after anything that can reduce the rows or change their height. With 20 rows and 5
// shown, top may be 0 to 15; with fewer rows than fit, it is 0.
void clampTop(HWND h, TreeState& s) {
    int rows = static_cast<int>(rowsOf(s).size());
    // At least 1, so that even a window lower than one row can scroll to the last row and no
    // further.
    int shown = std::max(1, visibleCount(h, s));
    s.top = std::clamp(s.top, 0, std::max(0, rows - shown));
}

// Opens the item's ancestors and scrolls as little as needed. The ancestors open without
// TVN_ITEMEXPANDED. The item must belong to the tree, as its parent chain is followed up to the
// root.
bool ensureVisible(HWND h, TreeState& s, TreeItem* item) {
    bool changed = false;
    for (TreeItem* p = item->parent; p && p != &s.root; p = p->parent)
        if (!expanded(p)) {
            p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
            changed = true;
        }
    // Built after the ancestors are open; before that the item might have no row.
    std::vector<Row> rows = rowsOf(s);
    int i = rowIndex(rows, item);
    int shown = std::max(1, visibleCount(h, s));
    int before = s.top;
    if (i < s.top) s.top = i;
    // Puts the item on the last whole row: for row 7 with 5 shown, top becomes 3 and rows 3 to 7
    // are visible.
    if (i >= s.top + shown) s.top = i - shown + 1;
    clampTop(h, s);
    if (changed || s.top != before) invalidateAll(h);
    return true;
}

// Reads just the low two bits of code, which hold collapse, expand or toggle. Returns false when
// they are 0, and true without a notification when the item is already as wanted.
bool expand(HWND h, TreeState& s, TreeItem* item, UINT code, UINT action) {
    bool was = expanded(item);
    bool want = (code & 3) == TVE_TOGGLE ? !was : (code & 3) == TVE_EXPAND;
    if ((code & 3) == 0) return false;
    if (want == was) return true;
    if (want)
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        item->state &= ~TVIS_EXPANDED;
    // A collapsed branch that held the selection gives it to the collapsed item.
    if (!want && s.caret) {
        bool inside = false;
        // Starts at the caret's parent, so collapsing the selected item itself moves no selection.
        for (TreeItem* p = s.caret->parent; p; p = p->parent)
            if (p == item) inside = true;
        if (inside) {
            TreeItem* old = s.caret;
            old->state &= ~TVIS_SELECTED;
            s.caret = item;
            item->state |= TVIS_SELECTED;
            notify(h, TVN_SELCHANGED, action, old, item);
            // The parent may have destroyed the tree while handling the change, and s with it.
            if (!isLive(h)) return true;
        }
    }
    clampTop(h, s);
    invalidateAll(h);
    // Sent last, so the state in itemNew already shows whether the item is open.
    notify(h, TVN_ITEMEXPANDED, action, nullptr, item);
    return true;
}

// Moves the selection, or clears it when item is null. Choosing the current caret again scrolls it
// into view but sends no TVN_SELCHANGED.
bool selectCaret(HWND h, TreeState& s, TreeItem* item, UINT action) {
    if (item == s.caret) {
        if (item) ensureVisible(h, s, item);
        return true;
    }
    TreeItem* old = s.caret;
    if (old) old->state &= ~TVIS_SELECTED;
    s.caret = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        ensureVisible(h, s, item);
    }
    invalidateAll(h);
    // Comes after the caret and both state bits have changed, so a handler that asks for the
    // selection gets the new one.
    notify(h, TVN_SELCHANGED, action, old, item);
    return true;
}

TreeItem* insert(TreeState& s, const TVINSERTSTRUCT& ins) {
    // A null parent means the root as TVI_ROOT does; a handle that is no longer valid makes the
    // insert fail before anything is allocated.
    TreeItem* parent = ins.hParent == TVI_ROOT || !ins.hParent ? &s.root : s.valid(ins.hParent);
    if (!parent) return nullptr;
    auto* item = new TreeItem;
    const TVITEM& t = ins.item;
    // The text is copied, so the caller's buffer may go after the call.
    if ((t.mask & TVIF_TEXT) && t.pszText) item->text = CString(t.pszText);
    if (t.mask & TVIF_IMAGE) item->image = t.iImage;
    if (t.mask & TVIF_SELECTEDIMAGE) item->selectedImage = t.iSelectedImage;
    if (t.mask & TVIF_PARAM) item->param = t.lParam;
    if (t.mask & TVIF_CHILDREN) item->children = t.cChildren;
    // TVIS_SELECTED is taken out because setting the bit alone would give a selected item that is
    // not the caret.
    if (t.mask & TVIF_STATE) item->state = t.state & t.stateMask & kStateMask & ~TVIS_SELECTED;
    item->parent = parent;

    TreeItem* after = nullptr; // null: in front
    if (ins.hInsertAfter == TVI_FIRST) {
        after = nullptr;
    } else if (ins.hInsertAfter == TVI_SORT) {
        after = nullptr;
        // Stops at the first sibling that sorts later, which relies on the siblings being in order
        // already. Between "a" and "c", "B" goes after "a"; an equal text goes behind the ones
        // present.
        for (TreeItem* c = parent->first; c && c->text.CompareNoCase(item->text) <= 0; c = c->next)
            after = c;
    } else if (TreeItem* a = s.valid(ins.hInsertAfter); a && a->parent == parent) {
        after = a;
    } else {
        after = parent->last; // TVI_LAST, or a handle that is no sibling
    }
    // Links both directions and, at either end of the list, the parent's first or last. When after
    // is null the new item goes before the old first child.
    item->prev = after;
    item->next = after ? after->next : parent->first;
    if (item->next)
        item->next->prev = item;
    else
        parent->last = item;
    if (after)
        after->next = item;
    else
        parent->first = item;
    // From here on valid() accepts the item as a handle.
    s.items.insert(item);
    return item;
}

// Deletes an item with its whole branch; the root stands for all items and stays itself. The
// caller has to pass a valid item or the root.
void removeItem(HWND h, TreeState& s, TreeItem* item) {
    if (item == &s.root) {
        s.clear(&s.root);
        s.caret = s.drop = s.editItem = s.pendingEdit = nullptr;
        s.top = 0;
        invalidateAll(h);
        return;
    }
    // True when x is the item or lies below it. It follows parent pointers, so it must run before
    // the branch is freed.
    auto within = [&](TreeItem* x) {
        for (; x; x = x->parent)
            if (x == item) return true;
        return false;
    };
    if (within(s.caret)) s.caret = nullptr;
    if (within(s.drop)) s.drop = nullptr;
    // The edit box may stay open; endLabelEdit then finds no item and closes it without telling
    // the parent.
    if (within(s.editItem)) s.editItem = nullptr;
    if (within(s.pendingEdit)) s.pendingEdit = nullptr;
    TreeItem* parent = item->parent;
    if (item->prev)
        item->prev->next = item->next;
    else
        parent->first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        parent->last = item->prev;
    // Frees the descendants only, so the item itself is taken out of the set and deleted after it.
    s.clear(item);
    s.items.erase(item);
    delete item;
    clampTop(h, s);
    invalidateAll(h);
}

// Answers the TVGN_ queries. The first switch holds those that ignore item; the second needs one,
// except that TVGN_CHILD without an item gives the first top-level item.
HTREEITEM nextItem(HWND h, TreeState& s, TreeItem* item, UINT code) {
    switch (code) {
    case TVGN_ROOT:
        return s.root.first;
    case TVGN_CARET:
        return s.caret;
    case TVGN_DROPHILITE:
        return s.drop;
    case TVGN_FIRSTVISIBLE: {
        std::vector<Row> rows = rowsOf(s);
        return s.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(s.top)].item : nullptr;
    }
    case TVGN_LASTVISIBLE: {
        std::vector<Row> rows = rowsOf(s);
        // The last row of all expanded items, even if it lies below the window.
        return rows.empty() ? nullptr : rows.back().item;
    }
    default:
        break;
    }
    if (!item) return code == TVGN_CHILD ? s.root.first : nullptr;
    switch (code) {
    case TVGN_NEXT:
        return item->next;
    case TVGN_PREVIOUS:
        return item->prev;
    case TVGN_PARENT:
        return item->parent == &s.root ? nullptr : item->parent;
    case TVGN_CHILD:
        return item->first;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // Visible here means that all ancestors are open, not that the row is on screen. An item
        // inside a collapsed branch has no neighbours of this kind and gives null.
        std::vector<Row> rows = rowsOf(s);
        int i = rowIndex(rows, item);
        if (i < 0) return nullptr;
        i += code == TVGN_NEXTVISIBLE ? 1 : -1;
        return i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(i)].item : nullptr;
    }
    default:
        (void)h;
        return nullptr;
    }
}

// Returns the item on the row at info->pt and puts the part that was hit in info->flags. A point
// beside the label still gives the item, so callers have to look at the flags too.
HTREEITEM hitTest(HWND h, TreeState& s, TVHITTESTINFO* info) {
    if (!info) return nullptr;
    info->hItem = nullptr;
    RECT rc;
    ::GetClientRect(h, &rc);
    POINT p = info->pt;
    UINT flags = 0;
    // Outside the client area the flags can combine, such as above and to the left, and no item is
    // returned.
    if (p.x < 0) flags |= TVHT_TOLEFT;
    if (p.x >= rc.right) flags |= TVHT_TORIGHT;
    if (p.y < 0) flags |= TVHT_ABOVE;
    if (p.y >= rc.bottom) flags |= TVHT_BELOW;
    if (flags) {
        info->flags = flags;
        return nullptr;
    }
    std::vector<Row> rows = rowsOf(s);
    int height = itemHeight(h, s);
    // With a border of 1, rows of 17 and top 2, y = 40 gives 39 / 17 = 2 and so row 4. A point on
    // the frame itself counts as the first row.
    int index = s.top + std::max(0, p.y - inset(h)) / height;
    if (index >= static_cast<int>(rows.size())) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    Measure m(h);
    const Row& r = rows[static_cast<size_t>(index)];
    RowGeometry g = geometry(h, s, r, index, height, m);
    SIZE img = imageSize(s);
    // The label is tested first and the indent is what remains. The button answers over its whole
    // column, about half an indent on each side of the centre, and just with TVS_HASBUTTONS.
    if (p.x >= g.label.left && p.x < g.label.right)
        flags = TVHT_ONITEMLABEL;
    else if (g.imageX >= 0 && p.x >= g.imageX && p.x < g.imageX + img.cx)
        flags = TVHT_ONITEMICON;
    else if (p.x >= g.label.right)
        flags = TVHT_ONITEMRIGHT;
    else if (g.button.x >= 0 && p.x >= g.button.x - s.indent / 2 && p.x < g.button.x + s.indent / 2 &&
             (h->style & TVS_HASBUTTONS))
        flags = TVHT_ONITEMBUTTON;
    else
        flags = TVHT_ONITEMINDENT;
    info->flags = flags;
    info->hItem = r.item;
    return r.item;
}

// ---- painting ---------------------------------------------------------------------------------------

void dottedLine(CDC& dc, int x0, int y0, int x1, int y1, COLORREF c) {
    // Takes vertical or horizontal lines and leaves out the far end. Dots depend on the parity of
    // x + y in the client area, so pieces drawn by neighbouring rows join in one even pattern.
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y)
            if ((x0 + y) % 2 == 0) dc.SetPixel(x0, y, c);
    } else {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x)
            if ((x + y0) % 2 == 0) dc.SetPixel(x, y0, c);
    }
}

// A count given by the caller shows a button before any child is inserted, which lets the parent
// add children late.
bool hasButton(const TreeItem* i) {
    return i->first != nullptr || i->children == 1;
}

// Paints the whole client area from the background up: per row the lines, the button, the image
// and the label, with the frame last. It takes any DC, so WM_PAINT and WM_PRINTCLIENT share it.
void paintTree(HWND h, TreeState& s, HDC target) {
    CDC& dc = *CDC::FromHandle(target);
    RECT rc;
    ::GetClientRect(h, &rc);
    bool enabled = ::IsWindowEnabled(h) != FALSE;
    COLORREF back = s.bk != CLR_NONE ? s.bk : ::GetSysColor(COLOR_WINDOW);
    dc.FillSolidRect(&rc, back);

    // RestoreDC at the end puts back the font, colours and modes selected in between, as the DC
    // belongs to the caller.
    int saved = dc.SaveDC();
    HFONT font = fontOf(h);
    ::SelectObject(target, font);
    dc.SetBkMode(TRANSPARENT);
    Measure m(h);
    int height = itemHeight(h, s);
    std::vector<Row> rows = rowsOf(s);
    bool focused = ::GetFocus() == h;
    COLORREF lineColor = ::GetSysColor(COLOR_GRAYTEXT);
    SIZE img = imageSize(s);
    CFont bold;
    {
        // The window's font with just the weight changed, for items with TVIS_BOLD.
        LOGFONT lf{};
        ::GetObject(font, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        bold.CreateFontIndirect(&lf);
    }

    for (int i = s.top; i < static_cast<int>(rows.size()); ++i) {
        const Row& r = rows[static_cast<size_t>(i)];
        RowGeometry g = geometry(h, s, r, i, height, m);
        // Rows run downwards, so the first one starting below the client area ends the work; a
        // partly visible row is still painted.
        if (g.row.top >= rc.bottom) break;
        TreeItem* item = r.item;
        int cy = g.row.top + height / 2;

        if ((h->style & TVS_HASLINES) && g.button.x >= 0) {
            // Own column: from the row above (or the middle for the very first root item) down to the
            // middle, on through the row when a sibling follows; then across to the image.
            bool firstRoot = item->parent == &s.root && !item->prev;
            // The end is cy + 1 because dottedLine leaves its last pixel out; without it the
            // corner would be missing.
            dottedLine(dc, g.button.x, firstRoot ? cy : g.row.top, g.button.x,
                       item->next ? g.row.bottom : cy + 1, lineColor);
            dottedLine(dc, g.button.x, cy, g.levelX, cy, lineColor);
            // Ancestors' columns where their branch goes on below.
            int x = g.button.x;
            // Each step up moves one column left. Without a root column, a level 1 item has its
            // own column at 10 and its parent's at 10 - 19 = -9, which is skipped.
            for (TreeItem* a = item->parent; a && a != &s.root; a = a->parent) {
                x -= s.indent;
                if (a->next && x >= 0) dottedLine(dc, x, g.row.top, x, g.row.bottom, lineColor);
            }
        }
        if ((h->style & TVS_HASBUTTONS) && g.button.x >= 0 && hasButton(item)) {
            // A box of 9 by 9 pixels around the centre, filled so that it covers the lines drawn
            // before. A collapsed item gets a plus, an expanded one a minus.
            RECT box{g.button.x - 4, cy - 4, g.button.x + 5, cy + 5};
            dc.FillSolidRect(&box, ::GetSysColor(COLOR_WINDOW));
            CBrush frame(::GetSysColor(COLOR_GRAYTEXT));
            dc.FrameRect(&box, &frame);
            COLORREF sign = ::GetSysColor(COLOR_WINDOWTEXT);
            for (int x = g.button.x - 2; x <= g.button.x + 2; ++x)
                dc.SetPixel(x, cy, sign);
            if (!expanded(item))
                for (int y = cy - 2; y <= cy + 2; ++y)
                    dc.SetPixel(g.button.x, y, sign);
        }
        bool selected = (item->state & TVIS_SELECTED) && item == s.caret;
        if (g.imageX >= 0)
            ImageList_Draw(s.normal, selected ? item->selectedImage : item->image, target, g.imageX,
                           g.row.top + (height - img.cy) / 2, ILD_TRANSPARENT);

        // Either the drop target set through TVM_SELECTITEM or an item with its own
        // TVIS_DROPHILITED bit; both look like a focused selection.
        bool highlighted = item == s.drop || (item->state & TVIS_DROPHILITED);
        COLORREF textColor = s.text != CLR_NONE ? s.text : ::GetSysColor(COLOR_WINDOWTEXT);
        if (!enabled) textColor = ::GetSysColor(COLOR_GRAYTEXT);
        // The selection is highlighted while the tree has the focus. Without the focus it turns
        // grey with TVS_SHOWSELALWAYS and is otherwise not marked.
        if (highlighted || (selected && focused)) {
            dc.FillSolidRect(&g.label, ::GetSysColor(COLOR_HIGHLIGHT));
            textColor = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else if (selected && (h->style & TVS_SHOWSELALWAYS)) {
            dc.FillSolidRect(&g.label, ::GetSysColor(COLOR_BTNFACE));
        }
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(textColor);
        // Null for a normal item, so the font is put back just where bold was selected.
        CFont* old = (item->state & TVIS_BOLD) ? dc.SelectObject(&bold) : nullptr;
        dc.TextOut(g.label.left + 2, g.row.top + (height - m.height()) / 2, item->text);
        if (old) dc.SelectObject(old);
        if (selected && focused) dc.DrawFocusRect(&g.label);
    }
    // Drawn last, so that labels and fills reaching the edge cannot cover the frame.
    if (inset(h)) {
        CBrush frame(::GetSysColor(COLOR_WINDOWFRAME));
        dc.FrameRect(&rc, &frame);
    }
    dc.RestoreDC(saved);
}

// ---- label editing ----------------------------------------------------------------------------------

bool endLabelEdit(HWND h, bool cancel);

// The edit box over a label: Return ends the edit with its text, Escape without, and so does losing the
// focus (with the text). It deletes itself when its window goes.
class LabelEdit : public CEdit {
public:
    // Must be created with new, since PostNcDestroy deletes it. It holds the tree's handle and not
    // its state, so endLabelEdit can check whether the tree still lives.
    explicit LabelEdit(HWND tree) : m_tree(tree) {}
    BOOL PreTranslateMessage(MSG* msg) override {
        // Taken before the message is dispatched, and TRUE stops it there, so the edit box does
        // not get the key as well.
        if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            endLabelEdit(m_tree, msg->wParam == VK_ESCAPE);
            return TRUE;
        }
        return CEdit::PreTranslateMessage(msg);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Asks a dialog to leave all keys to the box; otherwise Return and Escape could press the
        // dialog's buttons.
        if (msg == WM_GETDLGCODE) return CEdit::WindowProc(msg, wParam, lParam) | DLGC_WANTALLKEYS;
        if (msg == WM_KILLFOCUS) {
            // A local copy, because members may not be read once the object can be gone.
            HWND tree = m_tree;
            LRESULT r = CEdit::WindowProc(msg, wParam, lParam);
            endLabelEdit(tree, false); // may delete this
            return r;
        }
        return CEdit::WindowProc(msg, wParam, lParam);
    }

protected:
    void PostNcDestroy() override { delete this; }

private:
    HWND m_tree;
};

// Fills the structure shared by the begin and end notifications. pszText points into text, which
// therefore has to outlive the result; callers append the terminator first, so cchTextMax counts
// it.
NMTVDISPINFO dispInfo(HWND h, UINT code, TreeItem* item, std::u16string& text) {
    NMTVDISPINFO nm{};
    nm.hdr = NMHDR{h, h->id, code};
    nm.item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;
    nm.item.hItem = item;
    nm.item.state = item->state;
    nm.item.lParam = item->param;
    nm.item.pszText = text.data();
    nm.item.cchTextMax = static_cast<int>(text.size());
    return nm;
}

// Ends an open edit: the parent hears TVN_ENDLABELEDIT (pszText null when cancelled) and the label takes
// the text when it answers TRUE. The box is detached first, so that losing the focus to a message box
// the parent shows does not end it twice.
bool endLabelEdit(HWND h, bool cancel) {
    TreeState* s = stateOf(h);
    if (!s || !s->edit) return false;
    HWND edit = s->edit;
    // Null when the item was deleted during the edit; the box is then closed with no notification.
    TreeItem* item = s->valid(s->editItem);
    s->edit = nullptr;
    s->editItem = nullptr;
    CString text;
    // Read while the box still exists, before the parent is asked.
    if (isLive(edit)) CWnd::FromHandle(edit)->GetWindowText(text);
    // Noted before the notification, as the parent may move the focus in its handler.
    const bool hadFocus = ::GetFocus() == edit;
    if (item && isLive(h->parent)) {
        // A separate, writable copy for the parent. The label later takes text as it was typed, so
        // changes the parent makes in this buffer do not reach it.
        std::u16string buffer(text.GetString(), static_cast<size_t>(text.GetLength()));
        buffer.push_back(u'\0');
        NMTVDISPINFO nm = dispInfo(h, TVN_ENDLABELEDIT, item, buffer);
        if (cancel) {
            nm.item.pszText = nullptr;
            nm.item.cchTextMax = 0;
        }
        LRESULT taken = ::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(&nm));
        // The handler may have destroyed the tree or deleted the item. stateOf is compared first,
        // so s is not touched when it is gone.
        if (taken && !cancel && stateOf(h) == s && s->valid(item)) {
            item->text = text;
            invalidateAll(h);
        }
    }
    if (isLive(edit)) {
        // The tree takes the focus back before the box goes. The box's WM_KILLFOCUS calls
        // endLabelEdit again, which finds s->edit null and returns false.
        if (hadFocus && isLive(h)) ::SetFocus(h);
        ::DestroyWindow(edit);
    }
    return true;
}

// Opens the edit box over an item's label and returns its window, or null when the item is not
// valid, the parent refuses or creation fails. An edit already open is ended first and its text
// offered to the parent.
HWND beginLabelEdit(HWND h, TreeState& s, TreeItem* item) {
    if (s.edit) endLabelEdit(h, false);
    // Ending the earlier edit ran the parent's handler, so the tree and the item are checked
    // again; this also turns away a null item.
    if (!isLive(h) || stateOf(h) != &s || !s.valid(item)) return nullptr;
    if (isLive(h->parent)) {
        std::u16string buffer(item->text.GetString(), static_cast<size_t>(item->text.GetLength()));
        buffer.push_back(u'\0');
        NMTVDISPINFO nm = dispInfo(h, TVN_BEGINLABELEDIT, item, buffer);
        // A non-zero answer from the parent forbids the edit.
        if (::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(&nm))) return nullptr;
        if (!isLive(h) || stateOf(h) != &s || !s.valid(item)) return nullptr;
    }
    // May scroll or open branches, so the row index and the label's place are worked out after it.
    ensureVisible(h, s, item);
    std::vector<Row> rows = rowsOf(s);
    int i = rowIndex(rows, item);
    if (i < 0) return nullptr;
    RECT label;
    {
        Measure m(h);
        label = geometry(h, s, rows[static_cast<size_t>(i)], i, itemHeight(h, s), m).label;
    }
    // A label from 38 to 80 widens to max(104, 98) = 104; a very short one gets at least 60
    // pixels. The client area's right edge is the limit.
    RECT rc;
    ::GetClientRect(h, &rc);
    // Room to type beyond the text, within the tree.
    label.right = std::min<LONG>(std::max<LONG>(label.right + 24, label.left + 60), rc.right - inset(h));
    auto* edit = new LabelEdit(h);
    if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, label, CWnd::FromHandle(h), 1)) {
        delete edit;
        return nullptr;
    }
    HWND e = edit->GetSafeHwnd();
    ::SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(h)), TRUE);
    edit->SetWindowText(item->text);
    // Recorded before SetFocus, so that a loss of focus during that call finds the edit and ends
    // it properly.
    s.edit = e;
    s.editItem = item;
    edit->SetFocus();
    // Taking the focus can run other handlers that end the edit at once; the box is then gone and
    // s.edit, returned below, is null.
    if (isLive(e)) edit->SetSel(0, -1);
    return s.edit;
}

// ---- the class procedure ----------------------------------------------------------------------------

void handleKey(HWND h, TreeState& s, UINT vk) {
    std::vector<Row> rows = rowsOf(s);
    if (rows.empty()) return;
    // Without a caret i is -1, so Down gives row 0, and Up is held at row 0 by the max.
    int i = s.caret ? rowIndex(rows, s.caret) : -1;
    int last = static_cast<int>(rows.size()) - 1;
    // One row less than fits, so a row of the old page stays in view: 5 visible rows move the
    // caret by 4.
    int page = std::max(1, visibleCount(h, s) - 1);
    TreeItem* target = nullptr;
    switch (vk) {
    case VK_UP:
        target = rows[static_cast<size_t>(std::max(0, i - 1))].item;
        break;
    case VK_DOWN:
        target = rows[static_cast<size_t>(std::min(last, i + 1))].item;
        break;
    case VK_PRIOR:
        target = rows[static_cast<size_t>(std::max(0, i - page))].item;
        break;
    case VK_NEXT:
        target = rows[static_cast<size_t>(std::min(last, std::max(0, i) + page))].item;
        break;
    case VK_HOME:
        target = rows.front().item;
        break;
    case VK_END:
        target = rows.back().item;
        break;
    case VK_LEFT:
        if (!s.caret) return;
        // Left first closes an open branch and, pressed again, moves to the parent. At a closed
        // top-level item target stays null and nothing happens.
        if (expanded(s.caret) && s.caret->first)
            expand(h, s, s.caret, TVE_COLLAPSE, TVC_BYKEYBOARD);
        else if (s.caret->parent != &s.root)
            target = s.caret->parent;
        break;
    case VK_RIGHT:
        if (!s.caret) return;
        // Right opens a closed branch first and goes to the first child on the next press.
        if (!expanded(s.caret) && s.caret->first)
            expand(h, s, s.caret, TVE_EXPAND, TVC_BYKEYBOARD);
        else if (s.caret->first)
            target = s.caret->first;
        break;
    case VK_ADD:
        if (s.caret) expand(h, s, s.caret, TVE_EXPAND, TVC_BYKEYBOARD);
        return;
    case VK_SUBTRACT:
        if (s.caret) expand(h, s, s.caret, TVE_COLLAPSE, TVC_BYKEYBOARD);
        return;
    default:
        return;
    }
    if (target && isLive(h)) selectCaret(h, s, target, TVC_BYKEYBOARD);
}

// The window procedure of the tree class and the one entry to its state. Messages other than
// WM_NCCREATE go to the default handler until the state exists. Handles from callers pass through
// valid() before use, and work that follows a notification checks the window again.
LRESULT treeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    TreeState* sp = stateOf(h);
    if (!sp) {
        if (msg == WM_NCCREATE && isLive(h)) {
            // The shared pointer remembers how to destroy a TreeState, so its items are freed when
            // the window record lets go of it.
            h->classData = std::make_shared<TreeState>();
            return TRUE;
        }
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
    TreeState& s = *sp;
    switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A DC in wParam is painted into directly, without BeginPaint; otherwise this is an
        // ordinary paint cycle.
        if (wParam) {
            paintTree(h, s, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(h, &ps)) {
                paintTree(h, s, dc);
                EndPaint(h, &ps);
            }
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // painting fills the background
    case WM_SETFONT: {
        LRESULT r = ::DefWindowProc(h, msg, wParam, lParam);
        // Row height may come from the font, so the number of rows that fit can change.
        clampTop(h, s);
        if (lParam) invalidateAll(h);
        return r;
    }
    case WM_SIZE:
        clampTop(h, s);
        invalidateAll(h);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        invalidateAll(h);
        return 0;
    case WM_GETDLGCODE:
        // Keeps the arrow keys with the tree instead of letting a dialog use them to move the
        // focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The caret before this click. A label edit needs an item that was already selected, so a
        // first click selects and a second one can edit.
        TreeItem* caretBefore = s.caret;
        // Also cleared by a double click, so the release that follows it opens no edit box.
        s.pendingEdit = nullptr;
        ::SetFocus(h);
        // Moving the focus runs other handlers, including the end of an open label edit, and these
        // may destroy the tree.
        if (!isLive(h) || stateOf(h) != &s) return 0;
        TVHITTESTINFO hit{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, nullptr};
        TreeItem* item = hitTest(h, s, &hit);
        if (!item) return 0;
        if (msg == WM_LBUTTONDOWN && (h->style & TVS_EDITLABELS) && (hit.flags & TVHT_ONITEMLABEL) &&
            item == caretBefore)
            s.pendingEdit = item;
        if (hit.flags & TVHT_ONITEMBUTTON) {
            expand(h, s, item, TVE_TOGGLE, TVC_BYMOUSE);
        } else if (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) {
            selectCaret(h, s, item, TVC_BYMOUSE);
            // Selecting notified the parent, so the tree and the item are checked again before a
            // double click opens or closes the branch.
            if (msg == WM_LBUTTONDBLCLK && isLive(h) && stateOf(h) == &s && s.valid(item) && item->first)
                expand(h, s, item, TVE_TOGGLE, TVC_BYMOUSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        // The item may have been deleted between press and release; valid() then gives null and no
        // edit starts.
        TreeItem* item = s.valid(s.pendingEdit);
        s.pendingEdit = nullptr;
        // The item must still be the caret, as the selection may have moved since the press.
        if (item && item == s.caret) beginLabelEdit(h, s, item);
        return 0;
    }
    case WM_RBUTTONDOWN:
        ::SetFocus(h);
        if (isLive(h) && stateOf(h) == &s) s.rightPressed = true;
        return 0;
    case WM_RBUTTONUP:
        // NM_RCLICK is sent for a release whose press was also in the tree. The flag is cleared
        // before the parent runs, and the selection does not change.
        if (s.rightPressed) {
            s.rightPressed = false;
            NMHDR nm{h, h->id, NM_RCLICK};
            if (isLive(h->parent)) ::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(&nm));
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // A delta of 120 is one notch and scrolls up 3 rows; a negative delta scrolls down.
        // clampTop stops at both ends.
        int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        int before = s.top;
        s.top -= notches * 3;
        clampTop(h, s);
        if (s.top != before) invalidateAll(h);
        return TRUE;
    }
    case WM_KEYDOWN:
        handleKey(h, s, static_cast<UINT>(wParam));
        return 0;
    case WM_DESTROY:
        // Cancelled while the items still exist, so that the parent can be told which label was
        // being edited.
        endLabelEdit(h, true);
        s.clear(&s.root);
        // The items are freed, and messages may still arrive before the state itself goes, so no
        // pointer to them may stay behind.
        s.caret = s.drop = nullptr;
        return ::DefWindowProc(h, msg, wParam, lParam);

    case TVM_INSERTITEM: {
        auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
        TreeItem* item = ins ? insert(s, *ins) : nullptr;
        // A new item cannot lower the number of rows, so top stays in range and a repaint is
        // enough.
        if (item) invalidateAll(h);
        return reinterpret_cast<LRESULT>(item);
    }
    case TVM_DELETEITEM: {
        auto* item = reinterpret_cast<HTREEITEM>(lParam);
        // Both null and TVI_ROOT empty the tree.
        if (item == TVI_ROOT || !item) {
            removeItem(h, s, &s.root);
            return TRUE;
        }
        if (!s.valid(item)) return FALSE;
        removeItem(h, s, item);
        return TRUE;
    }
    case TVM_EXPAND: {
        TreeItem* item = s.valid(reinterpret_cast<HTREEITEM>(lParam));
        return item && expand(h, s, item, static_cast<UINT>(wParam), TVC_UNKNOWN) ? TRUE : FALSE;
    }
    case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return FALSE;
        HTREEITEM asked;
        // The caller passes the item's handle in the first bytes of the rectangle that receives
        // the answer. memcpy reads it without treating a RECT as a pointer.
        std::memcpy(&asked, rect, sizeof(asked));
        TreeItem* item = s.valid(asked);
        if (!item) return FALSE;
        std::vector<Row> rows = rowsOf(s);
        int i = rowIndex(rows, item);
        // An item in a collapsed branch has no rectangle. One that is scrolled away has, but
        // outside the client area.
        if (i < 0) return FALSE;
        Measure m(h);
        RowGeometry g = geometry(h, s, rows[static_cast<size_t>(i)], i, itemHeight(h, s), m);
        *rect = wParam ? g.label : g.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(s.items.size());
    case TVM_GETVISIBLECOUNT:
        return visibleCount(h, s);
    case TVM_GETINDENT:
        return s.indent;
    case TVM_SETINDENT:
        // At least 5, so that the button column keeps some width in geometry and hitTest.
        s.indent = std::max(static_cast<int>(wParam), 5);
        invalidateAll(h);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s.stateList : s.normal);
    case TVM_SETIMAGELIST: {
        // A reference to the chosen slot, so one path serves both lists. The previous list is
        // returned and not destroyed.
        HIMAGELIST& slot = wParam == TVSIL_STATE ? s.stateList : s.normal;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // The images help to decide the row height, so the scroll range may have changed.
        clampTop(h, s);
        invalidateAll(h);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        auto* item = reinterpret_cast<HTREEITEM>(lParam);
        if (item == TVI_ROOT) item = nullptr; // the root's child is the first top-level item
        if (item && !s.valid(item)) return 0;
        return reinterpret_cast<LRESULT>(nextItem(h, s, item, static_cast<UINT>(wParam)));
    }
    case TVM_SELECTITEM: {
        auto* raw = reinterpret_cast<HTREEITEM>(lParam);
        TreeItem* item = s.valid(raw);
        // A null handle goes on and clears the selection or drop target; a non-null one that is
        // not valid is refused.
        if (raw && !item) return FALSE;
        switch (wParam) {
        case TVGN_CARET:
            return selectCaret(h, s, item, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
            // Kept apart from the TVIS_DROPHILITED bit, so moving the target needs no clean-up on
            // the old item.
            s.drop = item;
            invalidateAll(h);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            if (!item) return FALSE;
            ensureVisible(h, s, item);
            // ensureVisible has opened the ancestors, so a row exists. clampTop may still move it
            // down the window: row 18 of 20 with 5 shown gives top 15.
            s.top = rowIndex(rowsOf(s), item);
            clampTop(h, s);
            invalidateAll(h);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }
    case TVM_EDITLABEL:
        return reinterpret_cast<LRESULT>(beginLabelEdit(h, s, s.valid(reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(s.edit);
    case TVM_ENDEDITLABELNOW:
        return endLabelEdit(h, wParam != 0) ? TRUE : FALSE;
    case TVM_HITTEST:
        return reinterpret_cast<LRESULT>(hitTest(h, s, reinterpret_cast<TVHITTESTINFO*>(lParam)));
    case TVM_ENSUREVISIBLE: {
        TreeItem* item = s.valid(reinterpret_cast<HTREEITEM>(lParam));
        return item && ensureVisible(h, s, item) ? TRUE : FALSE;
    }
    case TVM_SETITEMHEIGHT: {
        int old = itemHeight(h, s);
        // Taken as a signed 16-bit value, so 0xFFFF is -1 and brings back the height from font and
        // images.
        int asked = static_cast<SHORT>(wParam);
        s.itemHeight = asked <= 0 ? -1 : asked;
        clampTop(h, s);
        invalidateAll(h);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return itemHeight(h, s);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
        COLORREF& slot = msg == TVM_SETBKCOLOR ? s.bk : s.text;
        COLORREF old = slot;
        slot = static_cast<COLORREF>(lParam);
        invalidateAll(h);
        // CLR_NONE means the system colour is in use and is reported as -1; widened unchanged to
        // 64 bits it would be 4294967295.
        return static_cast<LRESULT>(old == CLR_NONE ? static_cast<LRESULT>(-1) : old);
    }
    case TVM_GETBKCOLOR:
        return s.bk == CLR_NONE ? static_cast<LRESULT>(-1) : s.bk;
    case TVM_GETTEXTCOLOR:
        return s.text == CLR_NONE ? static_cast<LRESULT>(-1) : s.text;
    case TVM_GETITEMSTATE: {
        TreeItem* item = s.valid(reinterpret_cast<HTREEITEM>(wParam));
        return item ? static_cast<LRESULT>(item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEM: {
        auto* t = reinterpret_cast<TVITEM*>(lParam);
        TreeItem* item = t ? s.valid(t->hItem) : nullptr;
        if (!item) return FALSE;
        if ((t->mask & TVIF_TEXT) && t->pszText && t->cchTextMax > 0) {
            // Leaves room for the terminator: a buffer of 256 receives at most 255 characters, and
            // a longer text is cut without an error.
            int n = std::min(item->text.GetLength(), t->cchTextMax - 1);
            std::copy(item->text.GetString(), item->text.GetString() + n, t->pszText);
            t->pszText[n] = 0;
        }
        if (t->mask & TVIF_IMAGE) t->iImage = item->image;
        if (t->mask & TVIF_SELECTEDIMAGE) t->iSelectedImage = item->selectedImage;
        if (t->mask & TVIF_PARAM) t->lParam = item->param;
        if (t->mask & TVIF_STATE) t->state = item->state & t->stateMask;
        // Real children count before the value the caller gave.
        if (t->mask & TVIF_CHILDREN) t->cChildren = item->first ? 1 : item->children;
        return TRUE;
    }
    case TVM_SETITEM: {
        auto* t = reinterpret_cast<const TVITEM*>(lParam);
        TreeItem* item = t ? s.valid(t->hItem) : nullptr;
        if (!item) return FALSE;
        if ((t->mask & TVIF_TEXT) && t->pszText) item->text = CString(t->pszText);
        if (t->mask & TVIF_IMAGE) item->image = t->iImage;
        if (t->mask & TVIF_SELECTEDIMAGE) item->selectedImage = t->iSelectedImage;
        if (t->mask & TVIF_PARAM) item->param = t->lParam;
        if (t->mask & TVIF_CHILDREN) item->children = t->cChildren;
        if (t->mask & TVIF_STATE) {
            // Bits outside this mask keep their value: an expanded item, 0x20, set to bold with
            // 0x10 becomes 0x30.
            UINT mask = t->stateMask & kStateMask & ~TVIS_SELECTED;
            UINT before = item->state;
            item->state = (item->state & ~mask) | (t->state & mask);
            // Opening or closing this way sends no notification, but it does change the number of
            // rows.
            if ((before ^ item->state) & TVIS_EXPANDED) clampTop(h, s);
            // The selection goes through the caret so that there is only one.
            if (t->stateMask & TVIS_SELECTED) {
                // Clearing the bit on an item that is not the caret leaves the selection alone.
                if (t->state & TVIS_SELECTED)
                    selectCaret(h, s, item, TVC_UNKNOWN);
                else if (s.caret == item)
                    selectCaret(h, s, nullptr, TVC_UNKNOWN);
            }
        }
        invalidateAll(h);
        return TRUE;
    }
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass treeViewClass() {
    return WindowClass{WC_TREEVIEW, nullptr, treeProc, COLOR_WINDOW + 1, true};
}

} // namespace vodid::ui

// ---- CTreeCtrl --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
}

// Builds a TVINSERTSTRUCT and sends it. The const_cast relies on insert reading the text and
// copying it, not writing to it.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<LPTSTR>(text);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    // No image bits, so both image indexes stay 0 and a tree with an image list draws its first
    // image.
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPTSTR>(text);
    return InsertItem(&ins);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteAllItems() {
    return DeleteItem(TVI_ROOT);
}

// TRUE also when the item was already in the wanted state; FALSE for an invalid item or a code
// without an action.
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}

UINT CTreeCtrl::GetCount() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETCOUNT, 0, 0));
}

UINT CTreeCtrl::GetVisibleCount() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETVISIBLECOUNT, 0, 0));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessage(m_hWnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}

// The flags are filled in even when no item is hit, and then tell on which side of the client area
// the point lies.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
    TVHITTESTINFO info{pt, 0, nullptr};
    HTREEITEM item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

BOOL CTreeCtrl::GetItem(TVITEM* item) const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::SetItem(TVITEM* item) {
    return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    // The length is not asked for: grow the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::u16string buf(static_cast<size_t>(size), u'\0');
        TVITEM t{};
        t.mask = TVIF_TEXT;
        t.hItem = item;
        t.pszText = buf.data();
        t.cchTextMax = size;
        // An invalid item gives an empty string, the same as an item without text.
        if (!GetItem(&t)) return CString();
        CString text(buf.data());
        // A text that fills the buffer may have been cut, so it is read again: 255 characters in a
        // buffer of 256 lead to one of 1024. The size limit ends the loop before the int could
        // overflow.
        if (text.GetLength() < size - 1 || size > (1 << 24)) return text;
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
    TVITEM t{};
    t.mask = TVIF_TEXT;
    t.hItem = item;
    // A null text empties the label; passed on as null, TVM_SETITEM would leave the text as it
    // was.
    t.pszText = const_cast<LPTSTR>(text ? text : u"");
    return SetItem(&t);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEM t{};
    t.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    t.hItem = item;
    // On failure both output arguments keep their old values.
    if (!GetItem(&t)) return FALSE;
    image = t.iImage;
    selectedImage = t.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    TVITEM t{};
    t.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    t.hItem = item;
    t.iImage = image;
    t.iSelectedImage = selectedImage;
    return SetItem(&t);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT stateMask) const {
    return static_cast<UINT>(
        ::SendMessage(m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), stateMask));
}

// Changes just the bits in stateMask. TVIS_SELECTED among them moves the caret and so can send
// TVN_SELCHANGED, while the other bits change silently.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask) {
    TVITEM t{};
    t.mask = TVIF_STATE;
    t.hItem = item;
    t.state = state;
    t.stateMask = stateMask;
    return SetItem(&t);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEM t{};
    t.mask = TVIF_PARAM;
    t.hItem = item;
    // 0 also stands for an invalid item, so it cannot be told from stored data of 0.
    return GetItem(&t) ? static_cast<DWORD_PTR>(t.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEM t{};
    t.mask = TVIF_PARAM;
    t.hItem = item;
    t.lParam = static_cast<LPARAM>(data);
    return SetItem(&t);
}

// Null when no edit started. The box deletes itself when the edit ends, so the caller must not
// delete the pointer or keep it beyond that.
CEdit* CTreeCtrl::EditLabel(HTREEITEM item) {
    auto e = reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item)));
    return e ? dynamic_cast<CEdit*>(CWnd::FromHandlePermanent(e)) : nullptr;
}

CEdit* CTreeCtrl::GetEditControl() const {
    auto e = reinterpret_cast<HWND>(::SendMessage(m_hWnd, TVM_GETEDITCONTROL, 0, 0));
    return e ? dynamic_cast<CEdit*>(CWnd::FromHandlePermanent(e)) : nullptr;
}

BOOL CTreeCtrl::EndEditLabelNow(BOOL cancel) {
    return static_cast<BOOL>(SendMessage(TVM_ENDEDITLABELNOW, cancel, 0));
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
    if (!rect) return FALSE;
    // Hands the item over in the rectangle's own memory, where TVM_GETITEMRECT reads it, so the
    // rectangle's earlier content is lost even when the call fails.
    std::memcpy(rect, &item, sizeof(item));
    return static_cast<BOOL>(
        ::SendMessage(m_hWnd, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
}

CImageList* CTreeCtrl::GetImageList(int kind) const {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(::SendMessage(m_hWnd, TVM_GETIMAGELIST, static_cast<WPARAM>(kind), 0)));
}

// Returns the list used before; a null list removes the current one. The tree stores the handle
// alone, so the list has to stay alive while it is set.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                    reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))));
}

UINT CTreeCtrl::GetIndent() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETINDENT, 0, 0));
}

void CTreeCtrl::SetIndent(UINT indent) {
    SendMessage(TVM_SETINDENT, indent, 0);
}

SHORT CTreeCtrl::GetItemHeight() const {
    return static_cast<SHORT>(::SendMessage(m_hWnd, TVM_GETITEMHEIGHT, 0, 0));
}

SHORT CTreeCtrl::SetItemHeight(SHORT height) {
    // Passing through WORD gives -1 as 0xFFFF and not as a sign-extended value; treeProc turns it
    // back into -1, the automatic height.
    return static_cast<SHORT>(
        SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<WORD>(height)), 0));
}

// The -1 for an unset colour becomes CLR_NONE again in the cast to 32 bits.
COLORREF CTreeCtrl::GetBkColor() const {
    return static_cast<COLORREF>(::SendMessage(m_hWnd, TVM_GETBKCOLOR, 0, 0));
}

COLORREF CTreeCtrl::SetBkColor(COLORREF color) {
    return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
}

COLORREF CTreeCtrl::GetTextColor() const {
    return static_cast<COLORREF>(::SendMessage(m_hWnd, TVM_GETTEXTCOLOR, 0, 0));
}

// CLR_NONE brings back the system colour; the result is the colour set before, or CLR_NONE when
// there was none.
COLORREF CTreeCtrl::SetTextColor(COLORREF color) {
    return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)));
}
