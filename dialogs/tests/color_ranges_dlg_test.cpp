// The colour ranges dialog driven by clicks and typing: the tree of bands, adding with its checks and
// their messages, editing in place, deleting down to an empty tree, and the band selected still being
// the one acted on after the pen re-sorted its bands behind the dialog.
#include "dialogs/color_ranges_dlg.h"
#include "dialogs/tests/view_input.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QWidget>

namespace {

using Dlg = CColorRangesDlg;

// The colour popup is a top-level window of its own, so it is looked for among all of the
// application's windows and not below the dialog. The cast passes over windows of other classes
// and those without a permanent CWnd. Returns null when no popup is visible.
CQCColourPopup* openPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* p = dynamic_cast<CQCColourPopup*>(CWnd::FromHandlePermanent(vodid::ui::windowOf(w))))
                return p;
    return nullptr;
}

// Works on a bare collection of bands, with no pen or control behind it.
class ColorRangesDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlgtest::ensureApp();
        ranges = new CColorRanges();
    }
    void add(double min, double max, COLORREF colour) {
        // Add hands back a reference that the caller must release. Letting it go at once leaves
        // the band to the collection; a null result means nothing was added.
        if (LPDISPATCH d = ranges->Add(min, max, static_cast<LONG>(colour))) d->Release();
    }
    // Pairs of min and max in the collection's present order, which sort() may change. shownBounds
    // gives max first, so the two are not interchangeable.
    std::vector<std::pair<double, double>> bands() const {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < ranges->getCount(); ++i)
            out.push_back({ranges->getAt(i)->getMin(), ranges->getAt(i)->getMax()});
        return out;
    }
    static bool shown(CDialog& d, int id) { return dlgtest::widget(d, id)->isVisible(); }
    static CQCTreeCtrl& treeOf(CDialog& d) { return *dlgtest::control<CQCTreeCtrl>(d, Dlg::IDC_RANGE_TREE); }
    // Max and min as the edits show them.
    static std::pair<std::u16string, std::u16string> shownBounds(CDialog& d) {
        return {dlgtest::textOf(d, Dlg::IDC_RANGE_MAX), dlgtest::textOf(d, Dlg::IDC_RANGE_MIN)};
    }

    CQCRefPtr<CColorRanges> ranges;
};

TEST_F(ColorRangesDlgTest, ListsTheBandsAndAddsOneWhoseReferenceIsGivenBack) {
    add(1.5, 10, RGB(255, 0, 0));
    add(50, 60, RGB(0, 0, 255));
    Dlg dlg;
    dlg.setColorRanges(ranges);
    dlgtest::ModalDriver driver;
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        CQCTreeCtrl& tree = treeOf(d);
        // The same bound has three forms: 1.5 is "1.500000" in the band's row, "1.500" in the row
        // below it and "1.5" in the edit.
        EXPECT_EQ(dlgtest::treeTexts(tree),
                  (std::vector<std::u16string>{u"1.500000 - 10.000000", u"50.000000 - 60.000000"}));
        EXPECT_EQ(dlgtest::treeTexts(tree, tree.GetRootItem()),
                  (std::vector<std::u16string>{u"Min ---> 1.500", u"Max ---> 10.000"}));
        EXPECT_EQ(tree.getItemColor(dlgtest::nthTopItem(tree, 1)), RGB(0, 0, 255));
        // GetRootItem is the first top-level item, so the dialog opens with its first band
        // selected.
        EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"10", u"1.5"}));
        EXPECT_TRUE(shown(d, Dlg::IDC_RANGE_ADD));
        EXPECT_FALSE(shown(d, Dlg::IDC_RANGE_SAVE));
        EXPECT_FALSE(dlgtest::widget(d, Dlg::IDC_RANGE_MAX)->isEnabled());
        // Selecting a bound shows its band.
        tree.Expand(dlgtest::nthTopItem(tree, 1), TVE_EXPAND);
        // The band has to be expanded first, or its child would have no visible row to click.
        dlgtest::clickTreeItem(tree, tree.GetChildItem(dlgtest::nthTopItem(tree, 1)));
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"60", u"50"}));
        dlgtest::savePicture(d, "color_ranges_dialog");
        dlgtest::expectTidyLayout(d);

        dlgtest::click(d, Dlg::IDC_RANGE_ADD);
        EXPECT_EQ(dlg.getMode(), Dlg::kAdding);
        EXPECT_TRUE(shown(d, Dlg::IDC_RANGE_SAVE));
        EXPECT_FALSE(shown(d, Dlg::IDC_RANGE_ADD));
        // With the tree disabled the selection cannot move while a band is being entered.
        EXPECT_FALSE(tree.IsWindowEnabled());
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"0", u"0"}));
        // The selected band is the blue one, so red is the start colour of a new band and not
        // carried over from the selection.
        EXPECT_EQ(dlgtest::control<CQCColourPicker>(d, Dlg::IDC_RANGE_COLOR)->getColour(), RGB(255, 0, 0));
        EXPECT_EQ(::GetFocus(), d.GetDlgItem(Dlg::IDC_RANGE_MAX)->GetSafeHwnd());
        dlgtest::expectTidyLayout(d);
        // The new band, 10 to 20, begins where the first one ends; sharing just that value is
        // allowed.
        dlgtest::typeInto(d, Dlg::IDC_RANGE_MAX, u"20");
        dlgtest::typeInto(d, Dlg::IDC_RANGE_MIN, u"10");
        // Green from the picker's palette.
        dlgtest::click(d, Dlg::IDC_RANGE_COLOR);
        CQCColourPopup* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        RECT green;
        // Row 0, column 3 is the cell whose colour is tableColour(3), compared after the dialog
        // closes.
        ASSERT_TRUE(popup->getCellRect(0, 3, green));
        const QPoint at((green.left + green.right) / 2, (green.top + green.bottom) / 2);
        QWidget* pw = dlgtest::widget(popup->GetSafeHwnd());
        QTest::mouseMove(pw, at);
        // A move and a release over the cell are enough to choose it; no press is sent.
        QTest::mouseRelease(pw, Qt::LeftButton, {}, at);
        dlgtest::pump(10);
        dlgtest::savePicture(d, "color_ranges_dialog_adding");
        dlgtest::click(d, Dlg::IDC_RANGE_SAVE);
        EXPECT_EQ(dlg.getMode(), Dlg::kBrowsing);
        // Added last, but listed between the other two by its values.
        EXPECT_EQ(dlgtest::treeTexts(tree),
                  (std::vector<std::u16string>{u"1.500000 - 10.000000", u"10.000000 - 20.000000",
                                               u"50.000000 - 60.000000"}));
        dlgtest::click(d, Dlg::IDC_RANGE_CLOSE);
    });
    // The Close button ends the dialog with IDOK.
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(driver.messages.empty());
    EXPECT_EQ(bands(), (std::vector<std::pair<double, double>>{{1.5, 10}, {10, 20}, {50, 60}}));
    EXPECT_EQ(ranges->getAt(1)->getLineInfo().getColor().getColor(), CQCColourPopup::tableColour(3));
    // The collection holds the only reference to the added band.
    EXPECT_EQ(dynamic_cast<CColorRange*>(ranges->getAt(1))->GetAutomationRefCount(), 1);
}

TEST_F(ColorRangesDlgTest, SaveRefusesWhatDoesNotFitAndKeepsTheModeButTakesTouchingAndSameBounds) {
    add(0, 10, RGB(255, 0, 0));
    struct Case {
        const char* name;
        std::u16string max, min;
        std::u16string message; // empty: saved
    };
    const std::u16string overlap =
        u"The values you have entered overlap with another range. Please reenter non-overlapping values.";
    // The order matters: "touching" is the one case that adds a band, so it comes last, and the
    // refused ones before it can expect a count of 1. Against 0 to 10, the band 5 to 15 shares 5
    // to 10 and is refused, while 10 to 20 meets it only at 10. The band 10 to 10 passes the
    // bounds and overlap checks and fails only as a duplicate key.
    const Case cases[] = {
        {"overlapping", u"15", u"5", overlap},
        {"max below min", u"3", u"7", u"The min value must be less then the max value."},
        {"not a number", u"abc", u"7", u"Please enter a number."},
        {"equal to a band", u"10", u"10", u"Non-Unique Key"}, // same Max and line as 0 to 10
        {"touching", u"20", u"10", u""},
    };
    Dlg dlg;
    dlg.setColorRanges(ranges);
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case counts its own messages.
            driver.messages.clear();
            dlgtest::click(d, Dlg::IDC_RANGE_ADD);
            dlgtest::typeInto(d, Dlg::IDC_RANGE_MAX, c.max);
            dlgtest::typeInto(d, Dlg::IDC_RANGE_MIN, c.min);
            dlgtest::click(d, Dlg::IDC_RANGE_SAVE);
            if (c.message.empty()) {
                EXPECT_TRUE(driver.messages.empty());
                EXPECT_EQ(dlg.getMode(), Dlg::kBrowsing);
                // A saved band has already returned the dialog to browsing, so there is no Cancel
                // to press.
                continue;
            }
            ASSERT_EQ(driver.messages.size(), 1u);
            EXPECT_EQ(driver.messages[0].text, c.message);
            if (c.message == overlap) {
                EXPECT_EQ(driver.messages[0].caption, u"Data Invalid");
                EXPECT_EQ(driver.messages[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
            }
            EXPECT_EQ(dlg.getMode(), Dlg::kAdding);
            EXPECT_EQ(ranges->getCount(), 1);
            // A refused save stays in adding mode; Cancel brings back browsing, where the next
            // case can press Add.
            dlgtest::click(d, Dlg::IDC_RANGE_CANCEL);
            EXPECT_EQ(dlg.getMode(), Dlg::kBrowsing);
        }
        // Editing a band to the bounds it has passes: it is not compared with itself.
        driver.messages.clear();
        dlgtest::click(d, Dlg::IDC_RANGE_EDIT);
        EXPECT_EQ(dlg.getMode(), Dlg::kEditing);
        dlgtest::click(d, Dlg::IDC_RANGE_SAVE);
        EXPECT_TRUE(driver.messages.empty());
        EXPECT_EQ(dlg.getMode(), Dlg::kBrowsing);
    });
    // Only the touching band was added; the refused entries left nothing behind.
    EXPECT_EQ(bands(), (std::vector<std::pair<double, double>>{{0, 10}, {10, 20}}));
}

TEST_F(ColorRangesDlgTest, EditAndDeleteActOnTheSelectedBandAfterTheyWereResortedAndDeleteDownToNone) {
    add(0, 10, RGB(255, 0, 0));
    add(20, 30, RGB(0, 255, 0));
    add(40, 50, RGB(0, 0, 255));
    Dlg dlg;
    dlg.setColorRanges(ranges);
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        CQCTreeCtrl& tree = treeOf(d);
        // The last band moves below the others; the pen sorts its bands when it next draws.
        dlgtest::clickTreeItem(tree, dlgtest::nthTopItem(tree, 2));
        dlgtest::click(d, Dlg::IDC_RANGE_EDIT);
        dlgtest::typeInto(d, Dlg::IDC_RANGE_MAX, u"-10");
        dlgtest::typeInto(d, Dlg::IDC_RANGE_MIN, u"-20");
        dlgtest::click(d, Dlg::IDC_RANGE_SAVE);
        // The edited band keeps its row, the third, although its values are now the lowest.
        EXPECT_EQ(dlgtest::treeTexts(tree)[2], u"-20.000000 - -10.000000");
        // Sorting reorders the collection but not the tree, so row and index part ways: row 1 is
        // now band 2, and row 2 is band 0.
        ranges->sort(); // a repaint behind the dialog
        EXPECT_EQ(bands(), (std::vector<std::pair<double, double>>{{-20, -10}, {0, 10}, {20, 30}}));

        // The tree still lists 0-10, 20-30, -20..-10: its second item edits 20 to 30.
        dlgtest::clickTreeItem(tree, dlgtest::nthTopItem(tree, 1));
        dlgtest::click(d, Dlg::IDC_RANGE_EDIT);
        // A lookup by row number would find 0 to 10 here, so the dialog has to remember the band
        // itself.
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"30", u"20"}));
        dlgtest::click(d, Dlg::IDC_RANGE_CANCEL);
        // Its third item deletes -20 to -10, now the first of the pen's bands.
        dlgtest::clickTreeItem(tree, dlgtest::nthTopItem(tree, 2));
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"-10", u"-20"}));
        // By row number this would remove 20 to 30 instead.
        dlgtest::click(d, Dlg::IDC_RANGE_DELETE);
        EXPECT_EQ(bands(), (std::vector<std::pair<double, double>>{{0, 10}, {20, 30}}));
        // It was the last item: the new last one is selected and shown.
        EXPECT_EQ(tree.GetSelectedItem(), dlgtest::nthTopItem(tree, 1));
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"30", u"20"}));
        // Nothing is clicked in the tree between the deletions; each acts on the band that the one
        // before left selected.
        dlgtest::click(d, Dlg::IDC_RANGE_DELETE);
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"10", u"0"}));
        dlgtest::click(d, Dlg::IDC_RANGE_DELETE);
        // GetCount includes child items, so 0 also means that no Min or Max row was left behind.
        EXPECT_EQ(tree.GetCount(), 0u);
        EXPECT_EQ(shownBounds(d), (std::pair<std::u16string, std::u16string>{u"0", u"0"}));
        // With no band Edit and Delete do nothing.
        dlgtest::click(d, Dlg::IDC_RANGE_EDIT);
        dlgtest::click(d, Dlg::IDC_RANGE_DELETE);
        EXPECT_EQ(dlg.getMode(), Dlg::kBrowsing);
        dlgtest::savePicture(d, "color_ranges_dialog_empty");
    });
    EXPECT_EQ(ranges->getCount(), 0);
    // Deleting asks for no confirmation, and Edit and Delete on the empty tree raise no message
    // either.
    EXPECT_TRUE(driver.messages.empty());
}

} // namespace
