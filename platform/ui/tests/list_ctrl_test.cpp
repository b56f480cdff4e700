// The list view: report rows with sub-items and their geometry under real clicks, custom drawing of
// single cells, the small-icon view with icons, keys and focus notifications.
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace uitest;

namespace {

// A parent that records the list's notifications and answers custom drawing: every item, then the
// sub-items of row 1, whose column 1 is drawn yellow on blue.
class ListParent : public RecordingWnd {
public:
    struct Note {
        UINT code;
        int item, subItem;
        UINT oldState, newState;
    };
    std::vector<Note> notes;
    std::vector<std::pair<DWORD, int>> drawStages; // stage, sub-item (items of row 1 only)
    bool colourCells = false;

    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            if (!colourCells) return FALSE;
            const DWORD stage = cd->nmcd.dwDrawStage;
            if (stage == CDDS_PREPAINT) {
                drawStages.push_back({stage, -1});
                *result = CDRF_NOTIFYITEMDRAW;
            } else if (cd->nmcd.dwItemSpec == 1) {
                drawStages.push_back({stage, cd->iSubItem});
                if (stage == CDDS_ITEMPREPAINT) *result = CDRF_NOTIFYSUBITEMDRAW;
                if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
                    cd->clrText = RGB(255, 255, 0);
                    cd->clrTextBk = RGB(0, 0, 255);
                }
            }
            return TRUE;
        }
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            notes.push_back({hdr->code, nm->iItem, nm->iSubItem, nm->uOldState, nm->uNewState});
        } else if (hdr->code == NM_CLICK || hdr->code == NM_RCLICK) {
            auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            notes.push_back({hdr->code, nm->iItem, nm->iSubItem, 0, 0});
        } else {
            notes.push_back({hdr->code, -1, -1, 0, 0});
        }
        return TRUE;
    }
    std::vector<Note> of(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code) out.push_back(n);
        return out;
    }
};

QImage paintInto(CWnd& wnd, int w, int h) {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.Attach(vodid::gdi::createScreenInfoDC());
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&screen, w, h);
    CBitmap* old = mem.SelectObject(&bmp);
    wnd.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    mem.SelectObject(old);
    return bmp.image();
}

int countColour(const QImage& img, const CRect& r, COLORREF c) {
    int n = 0;
    const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == want) ++n;
    return n;
}

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(parent.createTop(320, 200));
    }
    void makeReport() {
        ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, CRect(10, 10, 310, 190),
                                &parent, 77));
        list.SetExtendedStyle(LVS_EX_GRIDLINES);
        EXPECT_EQ(list.InsertColumn(0, u"Alias", LVCFMT_LEFT, 80), 0);
        EXPECT_EQ(list.InsertColumn(1, u"Mask", LVCFMT_LEFT, 100), 1);
        EXPECT_EQ(list.InsertColumn(2, u"Text", LVCFMT_LEFT, 90), 2);
        for (int i = 0; i < 3; ++i) {
            CString n;
            n.Format(u"Row%d", i);
            EXPECT_EQ(list.InsertItem(i, n), i);
            list.SetItemText(i, 1, u"0x000000C0");
            list.SetItemText(i, 2, u"Good");
            list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
        }
        pumpFor(20);
    }
    QWidget* widget() { return vodid::ui::widgetOf(list.GetSafeHwnd()); }
    QPoint centreOf(int item, int sub) {
        CRect r;
        EXPECT_TRUE(list.GetSubItemRect(item, sub, LVIR_LABEL, r));
        return QPoint(r.CenterPoint().x, r.CenterPoint().y);
    }

    ListParent parent;
    CListCtrl list;
};

} // namespace

TEST_F(ListCtrlTest, ReportCellsAreFoundWhereTheyLieAndAClickSelectsAndNamesTheCell) {
    makeReport();
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 1), CString(u"0x000000C0"));
    EXPECT_EQ(list.GetItemText(1, 5), CString());
    EXPECT_EQ(list.GetItemData(2), 102u);

    // Each cell's rectangle lies in its column, cells of a row share their top, and the hit test of
    // a cell's middle answers that cell.
    CRect row;
    ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
    EXPECT_EQ(row.Width(), 270);
    int left = row.left;
    for (int sub = 0; sub < 3; ++sub) {
        SCOPED_TRACE(sub);
        CRect cell;
        ASSERT_TRUE(list.GetSubItemRect(1, sub, LVIR_LABEL, cell));
        EXPECT_EQ(cell.left, left);
        EXPECT_EQ(cell.Width(), list.GetColumnWidth(sub));
        EXPECT_EQ(cell.top, row.top);
        left = cell.right;
        LVHITTESTINFO hit{cell.CenterPoint(), 0, -1, -1};
        EXPECT_EQ(list.SubItemHitTest(&hit), 1);
        EXPECT_EQ(hit.iSubItem, sub);
    }
    CRect below;
    list.GetItemRect(2, &below, LVIR_BOUNDS);
    EXPECT_EQ(below.top, row.bottom);
    EXPECT_EQ(list.HitTest(CPoint(row.left + 5, below.bottom + 40)), -1);

    // Real clicks: one on row 2's Text cell, then a right click on row 0's Mask cell.
    QWidget* w = widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    QTest::mouseClick(w, Qt::LeftButton, {}, centreOf(2, 2));
    EXPECT_EQ(::GetFocus(), list.GetSafeHwnd());
    ASSERT_EQ(parent.of(NM_CLICK).size(), 1u);
    EXPECT_EQ(parent.of(NM_CLICK)[0].item, 2);
    EXPECT_EQ(parent.of(NM_CLICK)[0].subItem, 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    ASSERT_FALSE(parent.of(LVN_ITEMCHANGED).empty());
    EXPECT_EQ(parent.of(LVN_ITEMCHANGED).back().item, 2);
    EXPECT_EQ(parent.of(LVN_ITEMCHANGED).back().newState & LVIS_SELECTED, LVIS_SELECTED);

    QTest::mouseClick(w, Qt::RightButton, {}, centreOf(0, 1));
    ASSERT_EQ(parent.of(NM_RCLICK).size(), 1u);
    EXPECT_EQ(parent.of(NM_RCLICK)[0].item, 0);
    EXPECT_EQ(parent.of(NM_RCLICK)[0].subItem, 1);
    EXPECT_EQ(list.GetSelectedCount(), 1u); // single selection: row 2 gave it up
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);

    // Below the rows a click clears the selection and names no item.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(40, below.bottom + 30));
    EXPECT_EQ(parent.of(NM_CLICK).back().item, -1);
    EXPECT_EQ(list.GetSelectedCount(), 0u);

    // Deleting rows moves the later ones up.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemText(0, 0), CString(u"Row1"));
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, CustomDrawColoursOneCellAndGridLinesSeparateTheRest) {
    makeReport();
    parent.colourCells = true;
    list.SetItemText(1, 1, u""); // the cell's pixels are all background
    QImage img = paintInto(list, 300, 180);
    vodid::gdi::savePng(img, VODID_ARTIFACTS_DIR, "ui_list_view_report");

    // Prepaint, row 1's item stage, then one stage per sub-item in column order.
    std::vector<std::pair<DWORD, int>> want{{CDDS_PREPAINT, -1}, {CDDS_ITEMPREPAINT, 0}};
    for (int sub = 0; sub < 3; ++sub)
        want.push_back({CDDS_ITEMPREPAINT | CDDS_SUBITEM, sub});
    EXPECT_EQ(parent.drawStages, want);

    CRect cell;
    list.GetSubItemRect(1, 1, LVIR_LABEL, cell);
    CRect inner = cell;
    inner.DeflateRect(1, 1);
    EXPECT_EQ(countColour(img, inner, RGB(0, 0, 255)), inner.Width() * inner.Height());
    CRect other;
    list.GetSubItemRect(0, 1, LVIR_LABEL, other);
    other.DeflateRect(1, 1);
    EXPECT_EQ(countColour(img, other, RGB(0, 0, 255)), 0);
    // The grid: a line under each row and at the right of each column, down to the bottom.
    const COLORREF grid = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(countColour(img, CRect(cell.left, cell.bottom - 1, cell.right - 1, cell.bottom), grid),
              cell.Width() - 1);
    EXPECT_GT(countColour(img, CRect(cell.right - 1, cell.bottom + 40, cell.right, cell.bottom + 60), grid),
              19);
    // The header shows the column titles on the button face.
    EXPECT_GT(countColour(img, CRect(2, 2, 270, 10), grid), 500);
}

TEST_F(ListCtrlTest, SmallIconsLieSideBySideWithTheirIconsAndKeysMoveTheSelection) {
    // Two icons of 32 x 8: a red bar with a transparent right half, a green bar.
    auto bar = [](QColor c, bool halfClear) {
        QImage i(32, 8, QImage::Format_ARGB32);
        i.fill(c);
        if (halfClear)
            for (int y = 0; y < 8; ++y)
                for (int x = 16; x < 32; ++x)
                    i.setPixel(x, y, 0);
        return i;
    };
    vodid::ui::registerIcon(9461, [bar] { return bar(QColor(255, 0, 0), true); });
    vodid::ui::registerIcon(9462, [bar] { return bar(QColor(0, 255, 0), false); });
    HICON red = ::LoadIcon(nullptr, MAKEINTRESOURCE(9461));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(9461)), red); // shared
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(9469)), nullptr);
    CImageList images;
    ASSERT_TRUE(images.Create(32, 8, ILC_COLOR32 | ILC_MASK, 2, 2));
    EXPECT_EQ(images.Add(red), 0);
    EXPECT_EQ(images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(9462))), 1);

    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LVS_SMALLICON | LVS_SINGLESEL, CRect(10, 10, 310, 120),
                            &parent, 78));
    list.SetImageList(&images, LVSIL_SMALL);
    EXPECT_EQ(list.InsertItem(0, u"Solid", 0), 0);
    EXPECT_EQ(list.InsertItem(1, u"Dash", 1), 1);
    CRect first, second;
    list.GetItemRect(0, &first, LVIR_BOUNDS);
    list.GetItemRect(1, &second, LVIR_BOUNDS);
    EXPECT_EQ(second.top, first.top);
    EXPECT_EQ(second.left, first.right);

    QImage img = paintInto(list, 300, 110);
    CRect icon;
    list.GetItemRect(0, &icon, LVIR_ICON);
    const int top = icon.top + (icon.Height() - 8) / 2;
    EXPECT_EQ(countColour(img, CRect(icon.left, top, icon.left + 16, top + 8), RGB(255, 0, 0)), 128);
    EXPECT_EQ(
        countColour(img, CRect(icon.left + 16, top, icon.left + 32, top + 8), ::GetSysColor(COLOR_WINDOW)),
        128); // the transparent half shows the window
    list.GetItemRect(1, &icon, LVIR_ICON);
    EXPECT_EQ(countColour(img, CRect(icon.left, top, icon.left + 32, top + 8), RGB(0, 255, 0)), 256);

    // A click on the second cell selects it; Left goes back to the first; leaving tells the parent.
    QWidget* w = widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(second.CenterPoint().x, second.CenterPoint().y));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(parent.of(NM_SETFOCUS).size(), 1u);
    parent.notes.clear();
    QTest::keyClick(w, Qt::Key_Left);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    std::vector<std::pair<int, UINT>> changes;
    for (const auto& n : parent.of(LVN_ITEMCHANGED))
        changes.push_back({n.item, n.newState & LVIS_SELECTED});
    EXPECT_EQ(changes, (std::vector<std::pair<int, UINT>>{{1, 0u}, {0, LVIS_SELECTED}}));
    parent.SetFocus();
    EXPECT_EQ(parent.of(NM_KILLFOCUS).size(), 1u);
}
