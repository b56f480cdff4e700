// The tree view: items and their order, navigation over the expanded rows, geometry and hit testing,
// mouse and keyboard through real input, painting into a given DC and a subclass's own painting.
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/tree_ctrl.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <optional>

using namespace uitest;

namespace {

// Pixels of text drawn in black (antialiased edges included).
int darkPixels(const QImage& img, QRect area) {
    // The bounds are inclusive because QRect's bottom() and right() name the last row and column
    // inside the area. The area must lie within the image, since pixel() needs a valid position.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 80) ++n;
    return n;
}

// The walk follows rows whose parents are expanded, so items in a collapsed branch are left out.
// An empty tree gives an empty list, because the root item is then null.
std::vector<CString> rowTexts(const CTreeCtrl& tree) {
    std::vector<CString> out;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i))
        out.push_back(tree.GetItemText(i));
    return out;
}

// A parent that records the tree's notifications.
class TreeParent : public RecordingWnd {
public:
    // The fields are copied out because the notification structure belongs to the sender and need
    // not outlive the call. The handles serve for comparison only.
    struct Note {
        UINT code, action;
        HTREEITEM oldItem, newItem;
    };
    std::vector<Note> notes;
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
        auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        notes.push_back({nm->hdr.code, nm->action, nm->itemOld.hItem, nm->itemNew.hItem});
        return TRUE;
    }
};

class TreeCtrlTest : public ::testing::Test {
protected:
    // The tree is 200 by 160 pixels with a border of one pixel; the geometry checks and the
    // painted bitmap rely on these numbers.
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(parent.createTop(240, 200));
        ASSERT_TRUE(tree.Create(WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                CRect(10, 10, 210, 170), &parent, 340));
        pumpFor(20);
    }
    // Pump A (B1, B2), C (D).
    void fill() {
        // Nothing is expanded here, so a test starts with two rows, Pump A and C.
        a = tree.InsertItem(u"Pump A");
        b1 = tree.InsertItem(u"B1", a);
        b2 = tree.InsertItem(u"B2", a);
        c = tree.InsertItem(u"C");
        d = tree.InsertItem(u"D", c);
    }
    // The point is in the tree's client coordinates, as the simulated clicks need it. An item in a
    // collapsed branch has no rectangle, and the expectation then fails; passing false for label
    // takes the whole row.
    CPoint middleOf(HTREEITEM item, bool label = true) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, label));
        return r.CenterPoint();
    }
    QWidget* widget() { return vodid::ui::widgetOf(tree.GetSafeHwnd()); }

    TreeParent parent;
    CTreeCtrl tree;
    HTREEITEM a = nullptr, b1 = nullptr, b2 = nullptr, c = nullptr, d = nullptr;
};

} // namespace

TEST_F(TreeCtrlTest, ItemsKeepTheirOrderAttributesAndRelations) {
    fill();
    EXPECT_EQ(vodid::ui::windowClassName(tree.GetSafeHwnd()), CString(u"SysTreeView32"));
    EXPECT_EQ(tree.GetCount(), 5u);
    // Three ways to place an item: before all others at its level, by sorting, and after a given
    // sibling. The lower-case b0 comes before B1 only when case is ignored, because by character
    // code b (98) would follow B (66).
    HTREEITEM first = tree.InsertItem(u"first", TVI_ROOT, TVI_FIRST);
    HTREEITEM sorted = tree.InsertItem(u"b0", a, TVI_SORT);
    HTREEITEM afterB1 = tree.InsertItem(u"B1a", a, b1);
    EXPECT_EQ(tree.GetRootItem(), first);
    // TVI_ROOT stands for the invisible parent of the top level, so its first child is the root
    // item.
    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), a);
    std::vector<HTREEITEM> kids;
    for (HTREEITEM i = tree.GetChildItem(a); i; i = tree.GetNextSiblingItem(i))
        kids.push_back(i);
    EXPECT_EQ(kids, (std::vector<HTREEITEM>{sorted, b1, afterB1, b2}));
    EXPECT_EQ(tree.GetPrevSiblingItem(b1), sorted);
    EXPECT_EQ(tree.GetParentItem(b2), a);
    // A top-level item answers null for its parent, not TVI_ROOT.
    EXPECT_EQ(tree.GetParentItem(a), nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(c));
    EXPECT_FALSE(tree.ItemHasChildren(d));

    EXPECT_TRUE(tree.SetItemText(b1, u"renamed"));
    EXPECT_EQ(tree.GetItemText(b1), CString(u"renamed"));
    // The text has to come back whole, so a fixed buffer shorter than 700 characters would fail
    // here.
    CString longText(u'x', 700);
    tree.SetItemText(b2, longText);
    EXPECT_EQ(tree.GetItemText(b2), longText);
    tree.SetItemImage(b1, 1, 2);
    // Both start at -1, a value that was not set, so the checks show that the call wrote them.
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(b1, image, selected));
    EXPECT_EQ(image, 1);
    EXPECT_EQ(selected, 2);
    tree.SetItemData(d, 4711);
    EXPECT_EQ(tree.GetItemData(d), 4711u);
    // The last argument is the mask of bits to change, the middle one their new values. A value of
    // 0 with the bold mask therefore clears bold and leaves other bits alone.
    tree.SetItemState(d, TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(tree.GetItemState(d, TVIS_BOLD), TVIS_BOLD);
    tree.SetItemState(d, 0, TVIS_BOLD);
    EXPECT_EQ(tree.GetItemState(d, TVIS_BOLD), 0u);

    // Deleting a branch takes its children and the selection inside it.
    tree.SelectItem(b1);
    EXPECT_EQ(tree.GetSelectedItem(), b1);
    EXPECT_TRUE(tree.DeleteItem(a));
    // There were eight items: the five from fill and three added here. Pump A goes with its four
    // children, which leaves first, C and D.
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_FALSE(tree.SetItemText(b1, u"gone")); // a handle of a deleted item is refused
    EXPECT_EQ(tree.GetItemText(b1), CString());
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, VisibleItemsFollowExpansionAndScrolling) {
    fill();
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"C"}));
    CRect r;
    EXPECT_FALSE(tree.GetItemRect(b1, &r, TRUE)); // inside a collapsed branch
    tree.Expand(a, TVE_EXPAND);
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"B1", u"B2", u"C"}));
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);
    tree.Expand(a, TVE_TOGGLE);
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"C"}));
    // Selecting an item inside a collapsed branch opens it.
    tree.SelectItem(d);
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"C", u"D"}));

    // Rows stack by the item height inside the border; children are indented.
    int h = tree.GetItemHeight();
    EXPECT_GE(h, 10);
    CRect rowA, rowC, labelA, labelD;
    ASSERT_TRUE(tree.GetItemRect(a, &rowA, FALSE));
    ASSERT_TRUE(tree.GetItemRect(c, &rowC, FALSE));
    ASSERT_TRUE(tree.GetItemRect(a, &labelA, TRUE));
    ASSERT_TRUE(tree.GetItemRect(d, &labelD, TRUE));
    // The first row starts below the border pixel. Pump A is collapsed at this point, so C is the
    // second row, one item height further down.
    EXPECT_EQ(rowA.top, 1);
    EXPECT_EQ(rowC.top, 1 + h);
    // D is one level deeper than Pump A, which makes the difference exactly one indent.
    EXPECT_EQ(labelD.left - labelA.left, static_cast<int>(tree.GetIndent()));
    // The two border lines are taken off the height of 160, and the division drops a row that fits
    // only in part: with a height of 16, 158 / 16 gives 9.
    EXPECT_EQ(tree.GetVisibleCount(), static_cast<UINT>((160 - 2) / h));

    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(labelA.CenterPoint(), &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // The button is centred about half an indent to the left of the label, as no image stands
    // between them. An indent of 19 would give 9 + 1, so 10 pixels left of the label.
    EXPECT_EQ(tree.HitTest(CPoint(labelA.left - tree.GetIndent() / 2 - 1, labelA.CenterPoint().y), &flags),
              a);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    // Beyond the end of the text the row still belongs to the item; only the flag differs.
    EXPECT_EQ(tree.HitTest(CPoint(labelA.right + 5, labelA.CenterPoint().y), &flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
    // This point lies below the three rows, so there is no item to answer.
    EXPECT_EQ(tree.HitTest(CPoint(50, 150), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
    EXPECT_EQ(tree.HitTest(CPoint(-3, 20), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_TOLEFT);

    // More rows than fit: EnsureVisible scrolls so that the first visible item moves.
    for (int i = 0; i < 20; ++i) {
        CString t;
        t.Format(u"E%d", i);
        tree.InsertItem(t, c);
    }
    // Selecting D opened C, so the new children are rows at once: Pump A, C, D and E0 to E19, 23
    // in all. The last visible item is the last expanded row, even when it is below the window's
    // edge.
    HTREEITEM last = tree.GetLastVisibleItem();
    EXPECT_EQ(tree.GetItemText(last), CString(u"E19"));
    EXPECT_EQ(tree.GetFirstVisibleItem(), a);
    tree.EnsureVisible(last);
    HTREEITEM top = tree.GetFirstVisibleItem();
    EXPECT_NE(top, a);
    // With the last row scrolled into view, the rows from the top item to the end must be as many
    // as fit whole.
    UINT shown = 0;
    for (HTREEITEM i = top; i; i = tree.GetNextVisibleItem(i))
        ++shown;
    EXPECT_EQ(shown, tree.GetVisibleCount());
}

TEST_F(TreeCtrlTest, MouseAndKeysSelectAndExpand) {
    fill();
    QWidget* w = widget();
    // The window has to be on screen before simulated input is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    // A click on the button opens the branch; on the label it selects.
    CPoint button = middleOf(a);
    CRect label;
    tree.GetItemRect(a, &label, TRUE);
    // Only x changes: it moves from the label to the button, while y stays in the middle of the
    // row.
    button.x = label.left - static_cast<int>(tree.GetIndent()) / 2 - 1;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(button.x, button.y));
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"B1", u"B2", u"C"}));
    ASSERT_FALSE(parent.notes.empty());
    EXPECT_EQ(parent.notes.back().code, TVN_ITEMEXPANDED);
    EXPECT_EQ(parent.notes.back().action, TVC_BYMOUSE);
    EXPECT_EQ(parent.notes.back().newItem, a);
    // The button only opens the branch and must not select its item.
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);

    // The notes of the expansion are dropped, so the size check below counts this click alone.
    parent.notes.clear();
    CPoint onB2 = middleOf(b2);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(onB2.x, onB2.y));
    EXPECT_EQ(tree.GetSelectedItem(), b2);
    EXPECT_EQ(tree.GetItemState(b2, TVIS_SELECTED), TVIS_SELECTED);
    EXPECT_EQ(::GetFocus(), tree.GetSafeHwnd());
    // B2 has no children, so the click changes the selection and causes no expansion note beside
    // it.
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(parent.notes[0].code, TVN_SELCHANGED);
    EXPECT_EQ(parent.notes[0].action, TVC_BYMOUSE);
    // Nothing was selected before this click, hence the null old item.
    EXPECT_EQ(parent.notes[0].oldItem, nullptr);
    EXPECT_EQ(parent.notes[0].newItem, b2);

    // Keys: down to C, right opens it, right again to D, left to C, left closes C, Home, End.
    struct Step {
        const char* name;
        Qt::Key key;
        HTREEITEM selected;
        // The texts of the rows expected after the key, top to bottom.
        std::vector<CString> rows;
    };
    // The steps form a chain, each starting from the state the one before left, with B2 selected
    // and Pump A open at the start. They can't be reordered or removed singly. Up on the first row
    // stays there instead of wrapping round.
    const std::vector<Step> steps = {
        {"Down", Qt::Key_Down, c, {u"Pump A", u"B1", u"B2", u"C"}},
        {"Right", Qt::Key_Right, c, {u"Pump A", u"B1", u"B2", u"C", u"D"}},
        {"Right", Qt::Key_Right, d, {u"Pump A", u"B1", u"B2", u"C", u"D"}},
        {"Left", Qt::Key_Left, c, {u"Pump A", u"B1", u"B2", u"C", u"D"}},
        {"Left", Qt::Key_Left, c, {u"Pump A", u"B1", u"B2", u"C"}},
        {"Home", Qt::Key_Home, a, {u"Pump A", u"B1", u"B2", u"C"}},
        {"Up", Qt::Key_Up, a, {u"Pump A", u"B1", u"B2", u"C"}},
        {"End", Qt::Key_End, c, {u"Pump A", u"B1", u"B2", u"C"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(w, s.key);
        EXPECT_EQ(tree.GetSelectedItem(), s.selected);
        EXPECT_EQ(rowTexts(tree), s.rows);
    }
    // End moved the selection from Pump A to C, so the last note comes from a key.
    EXPECT_EQ(parent.notes.back().action, TVC_BYKEYBOARD);

    // A double click on a label toggles its branch.
    CPoint onA = middleOf(a);
    // The branch is open before this, so the toggle closes it. The double click also moves the
    // selection from C to Pump A.
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(onA.x, onA.y));
    EXPECT_EQ(rowTexts(tree), (std::vector<CString>{u"Pump A", u"C"}));
    EXPECT_EQ(tree.GetSelectedItem(), a);
}

TEST_F(TreeCtrlTest, PaintsIntoAGivenDCWithImagesSelectionAndLines) {
    fill();
    // Two 16 x 16 images: a red square on the mask colour, a blue one.
    constexpr COLORREF kMaskColor = RGB(192, 255, 192);
    // One strip holds both images side by side: 32 x 16 pixels of 4 bytes, 2048 in all.
    std::vector<uint8_t> bits(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            // The remainder by 16 repeats the same square in both halves. Columns and rows 4 to 11
            // are inside, so each square has 8 x 8 = 64 pixels, the count expected after painting.
            bool inside = (x % 16) >= 4 && (x % 16) < 12 && y >= 4 && y < 12;
            COLORREF col = !inside ? kMaskColor : x < 16 ? RGB(255, 0, 0) : RGB(0, 0, 255);
            // The rows follow each other without padding: the pixel at x 20, y 4 starts at byte (4
            // * 32 + 20) * 4 = 592.
            uint8_t* p = &bits[static_cast<size_t>(y * 32 + x) * 4];
            // A 32-bit bitmap stores blue first, then green and red; the fourth byte is unused.
            p[0] = GetBValue(col), p[1] = GetGValue(col), p[2] = GetRValue(col), p[3] = 0;
        }
    CBitmap strip;
    strip.CreateBitmap(32, 16, 1, 32, bits.data());
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 10));
    // Add cuts the strip into images of the list's width and answers the index of the first, so
    // one call yields images 0 and 1.
    EXPECT_EQ(images.Add(&strip, kMaskColor), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    // The call answers the list set before, and there was none. The tree refers to the caller's
    // list, which the test deletes itself further down.
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
    // B1 gets the same image for both states because it will be selected when painted. Pump A is
    // given none and shows image 0.
    tree.SetItemImage(b1, 1, 1);
    tree.Expand(a, TVE_EXPAND);
    // The focus matters to the picture: the selected label is expected in the highlight colour of
    // a focused tree.
    tree.SetFocus();
    tree.SelectItem(b1);
    ASSERT_EQ(::GetFocus(), tree.GetSafeHwnd());

    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    // The bitmap is made to match the screen, not the memory DC: a new memory DC holds a
    // monochrome bitmap, and one made to match it would have no colours.
    bmp.CreateCompatibleBitmap(&screen, 200, 160);
    CBitmap* old = mem.SelectObject(&bmp);
    // A DC passed in wParam makes the tree paint there instead of on its window. SendMessage
    // returns after the painting, so no events need to be pumped.
    tree.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    // The bitmap is selected out before its pixels are read, and must not be destroyed while a DC
    // still holds it.
    mem.SelectObject(old);
    QImage img = bmp.image();
    vodid::gdi::savePng(img, VODID_ARTIFACTS_DIR, "ui_tree_view");

    // Counts exact matches. A COLORREF has red in its lowest byte and a QRgb has blue there, so
    // the colour is rebuilt from its parts; the masks leave alpha out of the comparison.
    auto count = [&](QRect area, COLORREF c) {
        int n = 0;
        QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
        return n;
    };
    // Right and bottom of a CRect lie one past the last pixel, so the QRect is built from width
    // and height rather than from the corners.
    auto rowArea = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, FALSE);
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    auto labelArea = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, TRUE);
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    EXPECT_EQ(count(img.rect(), kMaskColor), 0);                         // the mask colour is transparent
    EXPECT_EQ(count(rowArea(a), RGB(255, 0, 0)), 64);                    // image 0, an 8 x 8 square
    EXPECT_EQ(count(rowArea(b1), RGB(0, 0, 255)), 64);                   // image 1
    EXPECT_GT(count(labelArea(b1), ::GetSysColor(COLOR_HIGHLIGHT)), 20); // the selection, focused
    EXPECT_EQ(count(labelArea(b2), ::GetSysColor(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(darkPixels(img, labelArea(b2)), 5);                                 // text
    EXPECT_GT(count(QRect(0, 0, 200, 1), ::GetSysColor(COLOR_WINDOWFRAME)), 190); // the border
    EXPECT_GT(count(rowArea(b2), ::GetSysColor(COLOR_GRAYTEXT)), 5);              // dotted lines and buttons
    EXPECT_TRUE(images.DeleteImageList());
    EXPECT_EQ(tree.SetImageList(nullptr, TVSIL_NORMAL), nullptr); // the old list is gone
}

TEST_F(TreeCtrlTest, ASubclassPaintsWhatTheWindowShows) {
    class Overpainting : public CTreeCtrl {
    public:
        void OnPaint() override {
            CPaintDC dc(this);
            // The tree draws itself into this paint's DC first. The mark must follow, since the
            // tree's own painting could otherwise cover it.
            DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
            CRect mark(150, 100, 170, 120);
            dc.FillSolidRect(&mark, RGB(255, 0, 255));
            ++paints;
        }
        int paints = 0;
    } own;
    ASSERT_TRUE(own.Create(WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 150), &parent, 341));
    own.InsertItem(u"shown");
    QWidget* w = vodid::ui::widgetOf(own.GetSafeHwnd());
    // Grabbing the widget makes it paint, which has to reach the override above.
    QImage shot = w->grab().toImage();
    EXPECT_GT(own.paints, 0);
    // The sampled point is the middle of the mark, which spans 150 to 170 across and 100 to 120
    // down.
    EXPECT_EQ(shot.pixel(160, 110) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
    // The tree's own text is there too (black pixels in the first row).
    EXPECT_GT(darkPixels(shot, QRect(0, 0, 100, own.GetItemHeight())), 5);
}

namespace {

// A parent that refuses to edit the labels it is told to, takes new texts unless told otherwise and
// counts right clicks.
class EditingParent : public RecordingWnd {
public:
    // While this is null no item matches it, so editing is allowed everywhere.
    HTREEITEM refuse = nullptr;
    bool take = true;
    std::vector<HTREEITEM> begun;
    std::vector<std::pair<HTREEITEM, std::optional<CString>>> ended; // text null: cancelled
    int rightClicks = 0;
    // The two answers have opposite senses: a true result refuses the edit when it begins, but
    // accepts the new text when it ends. The text is copied into a CString, as the pointer need
    // not stay valid after the call.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* nm = reinterpret_cast<const NMTVDISPINFO*>(lParam);
        if (nm->hdr.code == TVN_BEGINLABELEDIT) {
            begun.push_back(nm->item.hItem);
            *result = nm->item.hItem == refuse;
        } else if (nm->hdr.code == TVN_ENDLABELEDIT) {
            ended.push_back({nm->item.hItem, nm->item.pszText
                                                 ? std::optional<CString>(CString(nm->item.pszText))
                                                 : std::nullopt});
            *result = take;
        } else if (nm->hdr.code == NM_RCLICK) {
            ++rightClicks;
        }
        return TRUE;
    }
};

} // namespace

TEST(TreeLabelEdit, AClickOnTheSelectedLabelEditsItAndTheParentDecides) {
    ensureApp();
    EditingParent parent;
    ASSERT_TRUE(parent.createTop(240, 200));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS,
                            CRect(10, 10, 210, 170), &parent, 342));
    HTREEITEM root = tree.InsertItem(u"Quality Sets");
    HTREEITEM set = tree.InsertItem(u"Default", root);
    tree.Expand(root, TVE_EXPAND);
    // Set before any click, so that the root is refused from the start while Default stays
    // editable.
    parent.refuse = root;
    QWidget* w = vodid::ui::widgetOf(tree.GetSafeHwnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    // The rectangle is read anew at each call and turned into the client point a click needs.
    auto labelOf = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, TRUE);
        return QPoint(r.CenterPoint().x, r.CenterPoint().y);
    };

    // The first click selects; the second, on the selected label, opens the edit box over it.
    QTest::mouseClick(w, Qt::LeftButton, {}, labelOf(set));
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, labelOf(set));
    CEdit* edit = tree.GetEditControl();
    ASSERT_NE(edit, nullptr);
    // One entry after two clicks shows that the first click did not ask to edit.
    EXPECT_EQ(parent.begun, std::vector<HTREEITEM>{set});
    QWidget* box = vodid::ui::widgetOf(edit->GetSafeHwnd());
    EXPECT_TRUE(box->hasFocus());
    // The typed text replaces the old label as a whole: the result is Plant and not DefaultPlant,
    // so the box opens with its text selected.
    QTest::keyClicks(box, "Plant");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    ASSERT_EQ(parent.ended.size(), 1u);
    EXPECT_EQ(parent.ended[0].second, std::optional<CString>(u"Plant"));
    EXPECT_EQ(tree.GetItemText(set), CString(u"Plant"));
    EXPECT_EQ(::GetFocus(), tree.GetSafeHwnd());

    // Escape ends without a text; a parent that answers FALSE keeps the label; losing the focus ends
    // the edit with the text.
    struct Case {
        const char* name;
        bool take;
        Qt::Key end; // Key_unknown: the focus moves away
        std::optional<CString> told;
    };
    // The label stays Plant in all three cases, for different reasons. Escape reports no text
    // although the parent would take one; the other two report Other, and the parent turns it
    // down.
    const Case cases[] = {{"Escape", true, Qt::Key_Escape, std::nullopt},
                          {"refused", false, Qt::Key_Return, CString(u"Other")},
                          {"focus lost", false, Qt::Key_unknown, CString(u"Other")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.take = c.take;
        parent.ended.clear();
        // EditLabel opens the box without a click, so a case does not depend on where the focus
        // was left.
        ASSERT_NE(tree.EditLabel(set), nullptr);
        QWidget* e = vodid::ui::widgetOf(tree.GetEditControl()->GetSafeHwnd());
        QTest::keyClicks(e, "Other");
        if (c.end == Qt::Key_unknown)
            parent.SetFocus();
        else
            QTest::keyClick(e, c.end);
        ASSERT_EQ(parent.ended.size(), 1u);
        EXPECT_EQ(parent.ended[0].second, c.told);
        EXPECT_EQ(tree.GetItemText(set), CString(u"Plant"));
        EXPECT_EQ(tree.GetEditControl(), nullptr);
    }

    // The parent refuses the root: no box opens.
    tree.SelectItem(root);
    // With the root selected and the tree focused, a single click already counts as one on the
    // selected label.
    tree.SetFocus();
    QTest::mouseClick(w, Qt::LeftButton, {}, labelOf(root));
    // The tree did ask, so it was the parent's answer that kept the box closed.
    EXPECT_EQ(parent.begun.back(), root);
    EXPECT_EQ(tree.GetEditControl(), nullptr);

    // A right click tells the parent and leaves the selection alone.
    QTest::mouseClick(w, Qt::RightButton, {}, labelOf(set));
    EXPECT_EQ(parent.rightClicks, 1);
    // Default was clicked, but the root is still the selected item.
    EXPECT_EQ(tree.GetSelectedItem(), root);

    // A tree destroyed while a label is edited ends the edit without a text.
    parent.ended.clear();
    ASSERT_NE(tree.EditLabel(set), nullptr);
    // The handle is copied first, because the edit control can't be asked for it once the tree is
    // gone.
    HWND editBox = tree.GetEditControl()->GetSafeHwnd();
    tree.DestroyWindow();
    EXPECT_FALSE(::IsWindow(editBox));
    ASSERT_EQ(parent.ended.size(), 1u);
    EXPECT_EQ(parent.ended[0].second, std::nullopt);
}
