// The statistics sheet opened as the trend graph opens it, driven by real input in its own modal
// loop: the tree of groups and "name ---> value" lines, the refresh every second in place, and the
// tree control's own item colours.
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/statistics_sheet.h"
#include "engine/graph/time_series_graph.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/tests/ui_fixture.h"
#include "platform/ui/window_class.h"
#include "series_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <variant>

using vodid::ui::ModalRequest;
using vodid::ui::ScopedModalHook;

namespace {

using Value = std::variant<CString, double, int>;
// The type held in the variant selects the value pair's constructor, so text, fractions and whole
// numbers reach the page as different kinds of value.
struct Stat {
    CString name;
    Value value;
};
// Becomes one child node of the statistics tree and so one top-level item. A group may be without
// statistics.
struct Group {
    CString name;
    std::vector<Stat> stats;
};

// A graph whose statistics come from a table the test changes.
class StatsGraph : public CQCTimeSeriesGraph {
public:
    // Appends fresh nodes to target on each call and clears nothing, so the result mirrors the
    // table only if target comes in empty.
    void fillStatistics(CString& first, CString& second, CQCPropertyNode* target) override {
        ++fills;
        first = u"Pen";
        second = u"Value";
        for (const Group& g : groups) {
            auto* child = new CQCPropertyNode(g.name);
            for (const Stat& s : g.stats)
                std::visit([&](const auto& v) { child->addPair(new CQCPropertyValuePair(s.name, v)); },
                           s.value);
            target->addChild(child);
        }
    }
    // Replaced while the sheet is open; the page sees the new table at its next refresh.
    std::vector<Group> groups;
    // Counts how often the page asked for numbers, which shows whether its timer is running.
    int fills = 0;
};

using uitest::pumpUntil;

// Lists direct children only, in the order shown. An item without children gives an empty list.
std::vector<CString> children(CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<CString> out;
    for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i))
        out.push_back(tree.GetItemText(i));
    return out;
}

// The point is in the widget's own coordinates, the same ones GetItemRect() gives for the tree.
void click(QWidget* w, CPoint p) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(p.x, p.y));
}

// Pixels of text in a reddish colour (antialiased edges included).
int redPixels(const QImage& img, const CRect& r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(img.height(), static_cast<int>(r.bottom));
         ++y)
        for (int x = std::max(0, static_cast<int>(r.left));
             x < std::min(img.width(), static_cast<int>(r.right)); ++x) {
            QRgb p = img.pixel(x, y);
            // Red text on white blends towards (255, 255, 255), so an edge pixel counts once the
            // glyph covers a little over 60 percent of it. White and black both fail the test.
            if (qRed(p) > 170 && qGreen(p) < 100 && qBlue(p) < 100) ++n;
        }
    return n;
}

class StatisticsSheetTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made.
    void SetUp() override { vodid::gdi::ensureGuiApp(); }
    // Declared before the graph, so it is set up first and torn down last.
    SeriesFixtureScope scope;
    StatsGraph graph;
};

} // namespace

// DoModal() calls the hook, the hook queues interact and lets the real loop run, and interact ends
// that loop by clicking OK. All checks on the open window therefore sit inside the lambda.
TEST_F(StatisticsSheetTest, TheSheetShowsTheGraphsStatisticsAndRefreshesThemInPlace) {
    graph.groups = {{u"Pump 1", {{u"Minimum", 12.5}, {u"Formula", CString(u"a=b")}}},
                    {u"Pump 2", {{u"Count", 40}}}};
    CQCPropertySheet sheet(kQCStatsSheetCaptionId);
    CQCSeriesStatsPropPage page(kQCStatsPageCaptionId);
    page.setGraph(&graph);
    sheet.AddPage(&page);
    CQCTreeCtrl& tree = page.getTree();
    // Stays -1 until interact gets to the point where it closes the sheet, which the check after
    // DoModal() relies on.
    int fillsAtClose = -1;

    std::function<void()> interact = [&] {
        HWND h = tree.GetSafeHwnd();
        ASSERT_TRUE(h);
        EXPECT_EQ(h, ::GetDlgItem(page.GetSafeHwnd(), kQCStatsTreeId));
        EXPECT_EQ(vodid::ui::windowClassName(h), CString(u"SysTreeView32"));
        DWORD style = tree.GetStyle();
        // Compares the masked bits with the full set, so one missing style is enough to fail. The
        // next check does the same for styles that must be absent.
        EXPECT_EQ(
            style & (TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_NOTOOLTIPS),
            TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_NOTOOLTIPS);
        EXPECT_EQ(style & (TVS_EDITLABELS | TVS_SINGLEEXPAND), 0u);
        ASSERT_TRUE(tree.GetImageList(TVSIL_NORMAL));
        EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL)->GetImageCount(), 2);

        // One group item per child node, one "name ---> value" line per pair, "||eq||" shown as "=".
        HTREEITEM pump1 = tree.GetRootItem();
        ASSERT_TRUE(pump1);
        HTREEITEM pump2 = tree.GetNextSiblingItem(pump1);
        ASSERT_TRUE(pump2);
        EXPECT_EQ(tree.GetNextSiblingItem(pump2), nullptr);
        EXPECT_EQ(tree.GetItemText(pump1), CString(u"Pump 1"));
        EXPECT_EQ(tree.GetItemText(pump2), CString(u"Pump 2"));
        EXPECT_EQ(children(tree, pump1), (std::vector<CString>{u"Minimum ---> 12.5", u"Formula ---> a=b"}));
        EXPECT_EQ(children(tree, pump2), (std::vector<CString>{u"Count ---> 40"}));
        int image = -1, selected = -1;
        tree.GetItemImage(pump1, image, selected);
        EXPECT_EQ(image, 0);
        tree.GetItemImage(tree.GetChildItem(pump1), image, selected);
        EXPECT_EQ(image, 1);

        // Real clicks: open Pump 1 on its button, select "Formula".
        QWidget* w = vodid::ui::widgetOf(h);
        // Item rectangles and clicks mean something only once the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
        CRect label;
        tree.GetItemRect(pump1, &label, TRUE);
        // The expand button lies left of the item's image, so the click goes 16 pixels and half an
        // indent left of the text. With a label at 40 and an indent of 20 it lands at x = 14.
        click(w, CPoint(label.left - 16 - static_cast<int>(tree.GetIndent()) / 2, label.CenterPoint().y));
        ASSERT_EQ(tree.GetItemState(pump1, TVIS_EXPANDED), TVIS_EXPANDED);
        HTREEITEM formula = tree.GetNextSiblingItem(tree.GetChildItem(pump1));
        tree.GetItemRect(formula, &label, TRUE);
        click(w, label.CenterPoint());
        EXPECT_EQ(tree.GetSelectedItem(), formula);

        // The graph's numbers change, a statistic and a group come and Pump 2 loses its statistic.
        graph.groups = {{u"Pump 1", {{u"Minimum", 11.0}, {u"Formula", CString(u"x=y")}, {u"Maximum", 99.0}}},
                        {u"Pump 2", {}},
                        {u"Pump 3", {{u"Count", 1}}}};
        // Taken after the table has changed, so a higher count later proves that the page asked
        // again by itself.
        int fills = graph.fills;
        // The limit leaves room for two ticks of the one-second timer, so a tick that comes late
        // does not fail the test.
        EXPECT_TRUE(
            pumpUntil([&] { return tree.GetItemText(formula) == CString(u"Formula ---> x=y"); }, 2500));
        EXPECT_GT(graph.fills, fills);
        EXPECT_EQ(children(tree, pump1), (std::vector<CString>{u"Minimum ---> 11", u"Formula ---> x=y"}));
        EXPECT_EQ(children(tree, pump2), (std::vector<CString>{u"Count ---> 40"})); // kept
        // Two groups plus three lines. Taking in "Maximum" and "Pump 3" with its own line would
        // give eight.
        EXPECT_EQ(tree.GetCount(), 5u);                                             // the shape stays
        // The handle is still valid and selected because the refresh rewrites item texts and does
        // not rebuild the tree.
        EXPECT_EQ(tree.GetSelectedItem(), formula);

        QWidget* shown = vodid::ui::widgetOf(sheet.GetSafeHwnd());
        vodid::gdi::savePng(shown->grab().toImage(), VODID_ARTIFACTS_DIR, "engine_statistics_sheet");
        fillsAtClose = graph.fills;
        QWidget* ok = vodid::ui::widgetOf(sheet.GetDlgItem(IDOK)->GetSafeHwnd());
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    };
    // The hook runs when the windows exist but before the modal loop starts. Its return value
    // decides whether that loop runs at all.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        EXPECT_EQ(r.caption, CString(u"Stats"));
        EXPECT_EQ(page.GetCaption(), CString(u"Pen Stats"));
        // The one fill so far comes from opening the page, before any timer tick.
        EXPECT_EQ(graph.fills, 1);
        // A zero timer fires only once events are processed, so interact runs inside the loop and
        // can wait for the page's timer.
        QTimer::singleShot(0, [&] { interact(); });
        return vodid::ui::kModalRun;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // One fill on opening and at least one from the timer.
    ASSERT_GE(fillsAtClose, 2);
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    // The timer went with the page.
    QTest::qWait(1300);
    EXPECT_EQ(graph.fills, fillsAtClose);
}

TEST_F(StatisticsSheetTest, AGraphWithoutGroupsShowsAnEmptyTreeThatStaysEmpty) {
    CQCPropertySheet sheet(u"Stats");
    CQCSeriesStatsPropPage page;
    page.setGraph(&graph);
    sheet.AddPage(&page);
    EXPECT_EQ(page.GetCaption(), CString(u"Pen Stats")); // the template's caption
    // Returning a dialog result instead of kModalRun ends DoModal() with that result without
    // running the loop. The tree already exists here and can be refreshed by hand.
    ScopedModalHook hook([&](const ModalRequest&) -> INT_PTR {
        EXPECT_EQ(page.getTree().GetCount(), 0u);
        page.refresh();
        EXPECT_EQ(page.getTree().GetCount(), 0u);
        // One fill on opening and one from the refresh() above.
        EXPECT_EQ(graph.fills, 2);
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(StatisticsSheetTest, OwnColoursShowOnlyOnUnselectedItemsOfAnEnabledTree) {
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"colours", WS_POPUP | WS_VISIBLE, 40, 40, 220, 120, nullptr, nullptr));
    CQCTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT, CRect(0, 0, 220, 120), &parent, 1));
    HTREEITEM red = tree.InsertItem(u"Own colour");
    HTREEITEM selected = tree.InsertItem(u"Own colour, selected");
    HTREEITEM plain = tree.InsertItem(u"No entry");

    // All bits set means that the item has no colour of its own. RGB() leaves the top byte 0, so
    // no real colour can be mistaken for it.
    EXPECT_EQ(tree.getItemColor(red), 0xFFFFFFFFu);
    LOGFONT lf{};
    EXPECT_FALSE(tree.getItemFont(red, lf));
    tree.setItemColor(red, RGB(255, 0, 0));
    tree.setItemColor(selected, RGB(255, 0, 0));
    EXPECT_EQ(tree.getItemColor(red), RGB(255, 0, 0));
    EXPECT_FALSE(tree.getItemFont(red, lf)); // a colour alone gives no font
    LOGFONT big{};
    big.lfHeight = -14;
    std::u16string face = u"Arial";
    // Copies no terminator; the zeroed structure already supplies it.
    std::copy(face.begin(), face.end(), big.lfFaceName);
    tree.setItemFont(plain, big);
    ASSERT_TRUE(tree.getItemFont(plain, lf));
    EXPECT_EQ(CString(lf.lfFaceName), CString(u"Arial"));
    EXPECT_EQ(tree.getItemColor(plain), 0xFFFFFFFFu); // a font alone gives no colour
    tree.setItemBold(red, true);
    EXPECT_TRUE(tree.isItemBold(red));
    tree.setItemBold(red, false);
    EXPECT_FALSE(tree.isItemBold(red));
    tree.setStyle(TVS_HASLINES, false);
    EXPECT_FALSE(tree.GetStyle() & TVS_HASLINES);
    EXPECT_TRUE(tree.GetStyle() & TVS_LINESATROOT);
    // One of the two bits is set and the other is not, so this covers adding a style as well as
    // naming one that is already there.
    tree.setStyle(TVS_HASLINES | TVS_HASBUTTONS, true);
    EXPECT_EQ(tree.GetStyle() & (TVS_HASLINES | TVS_HASBUTTONS), TVS_HASLINES | TVS_HASBUTTONS);

    tree.SetFocus();
    // This item has the same red as the first one, so a row without red can only come from the
    // selection.
    tree.SelectItem(selected);
    QWidget* w = vodid::ui::widgetOf(tree.GetSafeHwnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    // FALSE asks for the whole row and not just the text, so red anywhere in the row is counted.
    auto row = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, FALSE);
        return r;
    };
    QImage img = w->grab().toImage();
    vodid::gdi::savePng(img, VODID_ARTIFACTS_DIR, "engine_tree_item_colours");
    EXPECT_GT(redPixels(img, row(red)), 20);
    EXPECT_EQ(redPixels(img, row(selected)), 0); // the tree's selection colours
    EXPECT_EQ(redPixels(img, row(plain)), 0);

    tree.EnableWindow(FALSE);
    // The first image is a snapshot, so the disabled tree has to be grabbed again.
    img = w->grab().toImage();
    EXPECT_EQ(redPixels(img, row(red)), 0);
}
