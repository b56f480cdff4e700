// The quality-set dialog over a real "VodidQuality.dat": cells edited by typing and by choosing a style
// or a colour, the sets' and entries' menus, renaming in the tree with the names refused, and what OK
// and Cancel leave in the store and in the file.
#include "dialogs/qual_set_dlg.h"
#include "dialogs/tests/view_input.h"
#include "engine/graph/colour_popup.h"
#include "platform/base/tests/file_bytes.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/message_box.h"

#include <QApplication>

namespace {

using Dlg = CQualSetDlg;
using Texts = std::vector<std::u16string>;

// These tests run the quality-set dialog modally and work it by clicks, keys and menu choices from
// a script that the driver calls while the dialog is open. The dialog edits the fixture's store
// directly, so changes stay in memory even after Cancel, and the file is checked separately, by
// its bytes or by loading a second store from the same path. Renaming or deleting a set reaches
// the file at once, while cell and entry edits need OK. The colour popup is a top-level window of
// its own and is looked up among the application's windows.
CQCColourPopup* openPopup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A popup that was closed but not yet destroyed can still be listed, so hidden windows do
        // not count as open.
        if (!w->isVisible()) continue;
        // The permanent map yields just windows that already have a C++ object, so other top-level
        // windows, the dialog included, fall through the lookup or the cast.
        if (auto* p = dynamic_cast<CQCColourPopup*>(CWnd::FromHandlePermanent(vodid::ui::windowOf(w))))
            return p;
    }
    return nullptr;
}

// Every set of a store as "name: entry=definition; ...", in store order.
Texts describe(const CQualSets& store) {
    // The order of sets and entries is part of the result, so two stores that differ in order
    // alone do not compare equal.
    Texts out;
    for (int i = 0; i < store.GetCount(); ++i) {
        const CQualSet* set = store.GetAt(i);
        std::u16string line = set->GetName().str() + u":";
        for (int e = 0; e < set->GetEntryCount(); ++e)
            line += u" " + set->GetEntry(e)->GetName().str() + u"=" +
                    set->GetEntry(e)->GetDefinition().str() + u";";
        out.push_back(line);
    }
    return out;
}

// The members are destroyed in reverse order: the dialog goes before the store it points to, and
// the store before the folder that holds its file. Keep the declarations in this order.
class QualSetDlgTest : public ::testing::Test {
protected:
    // Each test has its own folder, in which the store starts with the three sets Default, OPC and
    // KS7. The dialog begins with Default chosen and the use of quality sets on; a test may choose
    // another set before it runs the dialog.
    void SetUp() override {
        dlgtest::ensureApp();
        ASSERT_TRUE(folder.ok());
        store = std::make_unique<CQualSets>(database());
        ASSERT_EQ(store->GetCount(), 3);
        dlg.setQualSets(store.get());
        dlg.setQualSetName(u"Default");
        dlg.setUseQualSets(1);
    }
    // The store is given the path of a database, but what it reads and writes is VodidQuality.dat
    // in the same folder, the file that fileBytes() looks at.
    CString database() const { return CString(vodid::fromUtf8(folder.path() + "/TSConfig.mdb")); }
    std::string fileBytes() const { return file_bytes::slurp(folder.path() + "/VodidQuality.dat"); }

    static CTreeCtrl& treeOf(CDialog& d) { return *dlgtest::control<CTreeCtrl>(d, Dlg::IDC_SET_TREE); }
    static CListCtrl& entriesOf(CDialog& d) { return *dlgtest::control<CListCtrl>(d, Dlg::IDC_ENTRY_LIST); }
    static Texts row(CDialog& d, int r) {
        Texts out;
        for (int c = 0; c < Dlg::kColumns; ++c)
            out.emplace_back(entriesOf(d).GetItemText(r, c).GetString());
        return out;
    }
    static Texts column(CDialog& d, int c) {
        Texts out;
        for (int r = 0; r < entriesOf(d).GetItemCount(); ++r)
            out.emplace_back(entriesOf(d).GetItemText(r, c).GetString());
        return out;
    }
    static Texts setListItems(CDialog& d) {
        auto* combo = dlgtest::control<CComboBox>(d, Dlg::IDC_SET_LIST);
        Texts out;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString t;
            combo->GetLBText(i, t);
            out.emplace_back(t.GetString());
        }
        return out;
    }
    static std::u16string setListChoice(CDialog& d) {
        auto* combo = dlgtest::control<CComboBox>(d, Dlg::IDC_SET_LIST);
        CString t;
        // Without a selection the index is negative and the text stays empty, so the result is the
        // same as for the list's blank first item.
        if (combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), t);
        return t.GetString();
    }
    // Types into a cell's edit box and ends with Return.
    static void typeCell(CDialog& d, int r, int c, const std::u16string& text) {
        // A click on a text cell opens one edit box shared by the cells and places it there.
        dlgtest::clickListCell(entriesOf(d), r, c);
        QWidget* box = dlgtest::widget(d, Dlg::IDC_CELL_EDIT);
        // A failed ASSERT leaves just this helper; the calling script goes on.
        ASSERT_TRUE(box->isVisible());
        // The old text is selected and deleted first, so that the typed text replaces it. With an
        // empty text no key follows, and Return then commits an empty cell.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdU16String(text));
        QTest::keyClick(box, Qt::Key_Return);
        dlgtest::pump(10);
        // The box closes whether the text was taken or refused, so callers must read the cell to
        // learn the outcome.
        EXPECT_FALSE(box->isVisible());
    }
    // A right click on the item or row, choosing the menu item of that text (empty: Escape).
    static std::shared_ptr<dlgtest::MenuSeen> treeMenu(CDialog& d, HTREEITEM item,
                                                       const std::u16string& choice) {
        // The choice is arranged before the click because the menu runs inside the right click and
        // must be answered there. What the menu offered can be read from the result afterwards.
        auto seen = dlgtest::chooseInNextMenu(choice);
        dlgtest::clickTreeItem(treeOf(d), item, Qt::RightButton);
        return seen;
    }
    static std::shared_ptr<dlgtest::MenuSeen> entryMenu(CDialog& d, int r, const std::u16string& choice) {
        auto seen = dlgtest::chooseInNextMenu(choice);
        // A negative row stands for a click on the empty space under the rows, where the menu
        // belongs to no entry.
        if (r < 0)
            dlgtest::clickBelowItems(entriesOf(d), Qt::RightButton);
        else
            dlgtest::clickListCell(entriesOf(d), r, Dlg::kValue, Qt::RightButton);
        return seen;
    }
    // Renames the selected set by clicks and typing in the tree's edit box.
    static void rename(CDialog& d, HTREEITEM item, const std::u16string& name) {
        CTreeCtrl& tree = treeOf(d);
        // It takes two clicks to edit a label: one selects the item, a further one on the selected
        // item opens the edit box. If the item is selected already, the first is left out.
        if (tree.GetSelectedItem() != item) dlgtest::clickTreeItem(tree, item);
        dlgtest::clickTreeItem(tree, item);
        ASSERT_NE(tree.GetEditControl(), nullptr);
        QWidget* box = dlgtest::widget(tree.GetEditControl()->GetSafeHwnd());
        // As in a cell, the old name is cleared first, so an empty name can be tried as well.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdU16String(name));
        QTest::keyClick(box, Qt::Key_Return);
        dlgtest::pump(10);
    }

    vodid::test::TempFolder folder{"qualset-dlg-test"};
    std::unique_ptr<CQualSets> store;
    Dlg dlg;
    dlgtest::ModalDriver driver;
};

// Refused cell texts put the former text back without a message, as the empty message list after
// the run shows.
TEST_F(QualSetDlgTest, ShowsTheStoreAndTakesTypedCellsOnlyWhenTheyRead) {
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        CString title;
        d.GetWindowText(title);
        EXPECT_EQ(title, CString(u"Vodid Point-Quality Definitions"));
        // The list starts with a blank item, the choice of no set, followed by the sets in store
        // order.
        EXPECT_EQ(setListItems(d), (Texts{u"", u"Default", u"OPC", u"KS7"}));
        EXPECT_EQ(setListChoice(d), u"Default");
        CTreeCtrl& tree = treeOf(d);
        EXPECT_EQ(dlgtest::treeTexts(tree), Texts{u"Quality Sets"});
        EXPECT_EQ(dlgtest::treeTexts(tree, tree.GetRootItem()), (Texts{u"Default", u"OPC", u"KS7"}));
        EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), CString(u"Default"));
        EXPECT_EQ(row(d, 0), (Texts{u"OPCGood", u"0x000000C3", u"0x000000C0", u"0", u"None", u"Good"}));
        EXPECT_EQ(column(d, Dlg::kAlias), (Texts{u"OPCGood", u"KSGood", u"Other"}));
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_USE_QUALSETS), u"Use Quality Sets");
        dlgtest::savePicture(d, "qual_set_dialog");
        dlgtest::expectTidyLayout(d);

        struct Case {
            const char* name;
            int row, column;
            std::u16string typed, shown;
        };
        // The cases run in order on the same rows, so a refused text must show what an earlier
        // case left: "zz" and the nine digits both fall back to 0x000000C0 from the first case.
        // Hexadecimal is read with or without 0x, and zeros in front do not count towards the
        // eight digits, so 0x000000000FF is taken as FF. An empty number reads as 0, whereas an
        // empty alias is refused.
        const Case cases[] = {
            {"mask C0", 0, Dlg::kMask, u"C0", u"0x000000C0"},
            {"value 0x0", 0, Dlg::kValue, u"0x0", u"0x00000000"},
            {"mask zz", 0, Dlg::kMask, u"zz", u"0x000000C0"},
            {"mask of nine digits", 0, Dlg::kMask, u"123456789", u"0x000000C0"},
            {"mask with zeros in front", 1, Dlg::kMask, u"0x000000000FF", u"0x000000FF"},
            {"empty value", 1, Dlg::kValue, u"", u"0x00000000"},
            {"text", 2, Dlg::kText, u"Broken", u"Broken"},
            {"alias of another entry", 2, Dlg::kAlias, u"KSGood", u"Other"},
            {"alias of another entry, other case", 2, Dlg::kAlias, u"ksgood", u"Other"},
            {"alias with =", 2, Dlg::kAlias, u"A=B", u"Other"},
            {"alias with [", 2, Dlg::kAlias, u"A[B]", u"Other"},
            {"empty alias", 2, Dlg::kAlias, u"", u"Other"},
            {"alias", 2, Dlg::kAlias, u"Fallback", u"Fallback"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            typeCell(d, c.row, c.column, c.typed);
            EXPECT_EQ(row(d, c.row)[static_cast<size_t>(c.column)], c.shown);
        }
        // Alias changes show up in the tree as well; the refused ones have left no trace there.
        EXPECT_EQ(dlgtest::treeTexts(tree, dlgtest::findTreeItem(tree, u"Default")),
                  (Texts{u"OPCGood", u"KSGood", u"Fallback"}));
        // Losing the focus commits a changed cell too.
        dlgtest::clickListCell(entriesOf(d), 1, Dlg::kText);
        // End puts the caret behind the existing "Good", so the typed text is appended and not put
        // in its place.
        QTest::keyClick(dlgtest::widget(d, Dlg::IDC_CELL_EDIT), Qt::Key_End);
        QTest::keyClicks(dlgtest::widget(d, Dlg::IDC_CELL_EDIT), "Fine");
        dlgtest::clickTreeItem(tree, tree.GetRootItem()); // selecting the root changes nothing
        EXPECT_FALSE(dlgtest::widget(d, Dlg::IDC_CELL_EDIT)->isVisible());
        EXPECT_EQ(setListChoice(d), u"Default");
        // No Return was sent: the click on the tree took the focus away, and that alone stored the
        // text.
        EXPECT_EQ(row(d, 1)[Dlg::kText], u"GoodFine");
        dlgtest::click(d, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(driver.messageTexts(), Texts{});
    const CQualSet* set = store->FindSet(u"Default");
    // The store is read after the dialog has closed, which shows that the accepted texts became
    // numbers and that "zz" never did.
    EXPECT_EQ(set->GetEntry(0)->GetMask(), 0xC0u);
    EXPECT_EQ(set->GetEntry(0)->GetValue(), 0u);
    EXPECT_EQ(set->GetEntry(1)->GetMask(), 0xFFu);
    EXPECT_EQ(set->GetEntry(2)->GetName(), CString(u"Fallback"));
    EXPECT_EQ(set->GetEntry(2)->GetText(), CString(u"Broken"));
    EXPECT_EQ(dlg.getQualSetName(), CString(u"Default"));
    EXPECT_EQ(dlg.getUseQualSets(), 1);
    // OK wrote the file: it reads back to the same sets.
    CQualSets reloaded(database());
    EXPECT_EQ(describe(reloaded), describe(*store));
}

TEST_F(QualSetDlgTest, StyleAndColourCellsAreChosenFromTheirListsAndColoursFillTheirCells) {
    driver.run(dlg, [&](CDialog& d) {
        CListCtrl& entries = entriesOf(d);
        // The style list opens on the cell; choosing Dash commits 1 and closes it.
        dlgtest::clickListCell(entries, 1, Dlg::kStyle);
        auto* styles = dlgtest::control<CListCtrl>(d, Dlg::IDC_STYLE_LIST);
        ASSERT_TRUE(dlgtest::widget(d, Dlg::IDC_STYLE_LIST)->isVisible());
        CRect cell, list;
        entries.GetSubItemRect(1, Dlg::kStyle, LVIR_LABEL, cell);
        // The cell's rectangle is in the list's client coordinates and the style list's in screen
        // coordinates, so one is converted before they are compared.
        entries.ClientToScreen(&cell);
        styles->GetWindowRect(&list);
        EXPECT_EQ(list.TopLeft(), cell.TopLeft());
        // The style list is half as wide again as its cell, in whole pixels: a cell of 61 would
        // give 91.
        EXPECT_EQ(list.Width(), cell.Width() * 3 / 2);
        EXPECT_EQ(styles->GetItemCount(), 6);
        EXPECT_EQ(styles->GetItemText(0, 0), CString(u"None"));
        EXPECT_EQ(styles->GetItemText(5, 0), CString(u"Dash-Dot-Dot"));
        dlgtest::savePicture(d, "qual_set_dialog_styles");
        CRect dash;
        // Dash is item 2 of the list but is stored as 1, so the position in the list is not the
        // style number.
        styles->GetItemRect(2, &dash, LVIR_BOUNDS);
        QTest::mouseClick(dlgtest::widget(styles->GetSafeHwnd()), Qt::LeftButton, {},
                          QPoint(dash.CenterPoint().x, dash.CenterPoint().y));
        dlgtest::pump(10);
        EXPECT_FALSE(dlgtest::widget(d, Dlg::IDC_STYLE_LIST)->isVisible());
        EXPECT_EQ(row(d, 1)[Dlg::kStyle], u"1");
        // Opened again and left: nothing changes.
        dlgtest::clickListCell(entries, 1, Dlg::kStyle);
        // A click on another cell closes the style list without a choice, so the style stays 1,
        // and it opens the edit box of the alias cell.
        dlgtest::clickListCell(entries, 0, Dlg::kAlias);
        EXPECT_FALSE(dlgtest::widget(d, Dlg::IDC_STYLE_LIST)->isVisible());
        EXPECT_EQ(row(d, 1)[Dlg::kStyle], u"1");
        dlgtest::key(Qt::Key_Escape); // the alias cell's edit box, unchanged
        d.SetFocus();

        // Colours: Blue for row 0, then None for it again; Escape leaves row 1 as it is.
        dlgtest::clickListCell(entries, 0, Dlg::kColor);
        // The popup is looked up anew after each click on a colour cell, because the former one
        // has closed.
        CQCColourPopup* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        RECT blue;
        ASSERT_TRUE(popup->getCellRect(1, 5, blue));
        QWidget* pw = dlgtest::widget(popup->GetSafeHwnd());
        const QPoint at((blue.left + blue.right) / 2, (blue.top + blue.bottom) / 2);
        // The popup takes the colour under the mouse when the button is released; no press needs
        // to come before it.
        QTest::mouseMove(pw, at);
        QTest::mouseRelease(pw, Qt::LeftButton, {}, at);
        dlgtest::pump(10);
        EXPECT_EQ(openPopup(), nullptr);
        // Colours are shown as the decimal COLORREF, which keeps blue in its highest byte: 255 *
        // 65536 = 16711680.
        EXPECT_EQ(row(d, 0)[Dlg::kColor], u"16711680");
        // The picture is taken now, while the cell is blue, because its pixels are compared
        // further down, after the cell has been set back to None.
        const QImage withBlue = dlgtest::widget(entries.GetSafeHwnd())->grab().toImage();
        dlgtest::savePicture(d, "qual_set_dialog_colour");

        dlgtest::clickListCell(entries, 1, Dlg::kColor);
        popup = openPopup();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(dlgtest::widget(popup->GetSafeHwnd()), Qt::Key_Escape);
        dlgtest::pump(10);
        // Escape leaves the entry without a colour and must not store one.
        EXPECT_EQ(row(d, 1)[Dlg::kColor], u"None");

        dlgtest::clickListCell(entries, 0, Dlg::kColor);
        popup = openPopup();
        ASSERT_NE(popup, nullptr);
        const QPoint none =
            QPoint(popup->getNoneRect().CenterPoint().x, popup->getNoneRect().CenterPoint().y);
        pw = dlgtest::widget(popup->GetSafeHwnd());
        QTest::mouseMove(pw, none);
        QTest::mouseRelease(pw, Qt::LeftButton, {}, none);
        dlgtest::pump(10);
        EXPECT_EQ(row(d, 0)[Dlg::kColor], u"None");
        const QImage withNone = dlgtest::widget(entries.GetSafeHwnd())->grab().toImage();

        // The cell is a block of its colour; "None" is drawn in the window's colours.
        entries.GetSubItemRect(0, Dlg::kColor, LVIR_LABEL, cell);
        // A point three pixels inside the corner lies within the cell's fill, away from its edge.
        const QPoint inside(cell.left + 3, cell.top + 3);
        // The mask drops the alpha byte. An image pixel has red above green above blue, the
        // reverse of a COLORREF, so the colours are built with qRgb and not compared as raw
        // numbers.
        EXPECT_EQ(withBlue.pixel(inside) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
        const COLORREF window = ::GetSysColor(COLOR_WINDOW);
        EXPECT_EQ(withNone.pixel(inside) & 0xFFFFFF,
                  qRgb(GetRValue(window), GetGValue(window), GetBValue(window)) & 0xFFFFFF);
        int text = 0;
        // Counts the dark pixels inside the cell's border. A cell filled with the window colour
        // but without its text would pass the pixel check above and fail here.
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left + 1; x < cell.right - 1; ++x)
                if (qGray(withNone.pixel(x, y)) < 100) ++text;
        EXPECT_GT(text, 10); // "None" in the window-text colour
        dlgtest::click(d, IDCANCEL);
    });
    // The run ended with Cancel, yet the store has the new style: edits are made in the store
    // itself and Cancel does not take them back. None is stored as -1.
    const CQualSet* set = store->FindSet(u"Default");
    EXPECT_EQ(set->GetEntry(1)->GetLineStyle(), 1);
    EXPECT_EQ(set->GetEntry(0)->GetColor(), -1);
    EXPECT_TRUE(dlg.isModified());
    // Cancel wrote nothing: the file still holds the old style.
    CQualSets reloaded(database());
    // A store loaded from the file still has style 0, so the change lives in memory alone.
    EXPECT_EQ(reloaded.FindSet(u"Default")->GetEntry(1)->GetLineStyle(), 0);
}

TEST_F(QualSetDlgTest, SetsAreMadeCopiedPastedRenamedAndDeletedFromTheTree) {
    const std::string before = fileBytes();
    // Answers are used up in the order in which the boxes appear, so these four must match the
    // order of the steps in the script.
    driver.queueMessageAnswer(IDOK);  // OPC is taken
    driver.queueMessageAnswer(IDOK);  // opc is taken too
    driver.queueMessageAnswer(IDOK);  // so is its own name
    driver.queueMessageAnswer(IDYES); // delete Plant
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        CTreeCtrl& tree = treeOf(d);
        HTREEITEM root = tree.GetRootItem();
        auto menu = treeMenu(d, root, u"New Set");
        // Paste Set is missing from the root's menu until a set has been copied.
        EXPECT_EQ(menu->items, Texts{u"New Set"}); // nothing copied yet
        EXPECT_EQ(dlgtest::treeTexts(tree, root), (Texts{u"Default", u"OPC", u"KS7", u"NewSet1"}));
        // A new set is selected in the tree and in the list at once, and it starts without
        // entries.
        EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), CString(u"NewSet1"));
        EXPECT_EQ(setListChoice(d), u"NewSet1");
        EXPECT_EQ(entriesOf(d).GetItemCount(), 0);

        menu = treeMenu(d, dlgtest::findTreeItem(tree, u"Default"), u"Copy Set");
        EXPECT_EQ(menu->items, (Texts{u"New Set", u"-", u"Copy Set", u"-", u"Delete Set"}));
        // A right click on an entry's item in the tree opens no menu at all, so the empty choice
        // is never needed.
        EXPECT_EQ(treeMenu(d, dlgtest::findTreeItem(tree, u"OPCGood"), u"")->opened, false); // entries: none
        // One copy can be pasted repeatedly. Each paste takes the first free number behind the
        // name, Default1 and then Default2, and becomes the chosen set.
        for (const char16_t* pasted : {u"Default1", u"Default2"}) {
            menu = treeMenu(d, tree.GetRootItem(), u"Paste Set");
            EXPECT_EQ(menu->items, (Texts{u"New Set", u"Paste Set"}));
            EXPECT_EQ(setListChoice(d), pasted);
            EXPECT_EQ(column(d, Dlg::kAlias), (Texts{u"OPCGood", u"KSGood", u"Other"}));
        }

        // Names taken (also by the set itself, and ignoring case) are refused with a message; names
        // the file cannot hold silently.
        HTREEITEM fresh = dlgtest::findTreeItem(tree, u"NewSet1");
        // Seven names are tried but just three answers are used: OPC, opc and NewSet1 raise a
        // message, while the brackets, the empty name and the leading blank are refused silently.
        // A message for one of those would use up the answer meant for the deletion.
        for (const char16_t* name : {u"OPC", u"opc", u"NewSet1", u"A]B", u"[KS7", u"", u" Lead"})
            rename(d, fresh, name);
        EXPECT_EQ(driver.messageTexts(),
                  (Texts{u"Please choose a unique name", u"Please choose a unique name",
                         u"Please choose a unique name"}));
        EXPECT_EQ(driver.messages[0].caption, u"Quality Set Already Exists");
        EXPECT_EQ(tree.GetItemText(fresh), CString(u"NewSet1"));
        rename(d, fresh, u"Plant");
        // The item handle found before the renames is still used here and for the deletion, so a
        // rename has to change the item's text and not rebuild the tree.
        EXPECT_EQ(tree.GetItemText(fresh), CString(u"Plant"));
        EXPECT_EQ(setListChoice(d), u"Plant");
        // In the file at once.
        EXPECT_NE(fileBytes().find("[Plant]\r\n(Empty)"), std::string::npos);
        EXPECT_EQ(fileBytes().find("NewSet1"), std::string::npos);
        // Neither the root nor an entry is renamed.
        dlgtest::clickTreeItem(tree, tree.GetRootItem());
        // The second click would open the edit box on a set; on the root it must not.
        dlgtest::clickTreeItem(tree, tree.GetRootItem());
        EXPECT_EQ(tree.GetEditControl(), nullptr);

        treeMenu(d, fresh, u"Delete Set");
        ASSERT_EQ(driver.messages.size(), 4u);
        EXPECT_EQ(driver.messages[3].text, u"Do you really want to delete Plant?");
        EXPECT_EQ(driver.messages[3].caption, u"Delete Quality-Set");
        // The low byte holds the buttons and the icon. A default-button flag lies above it and is
        // not compared.
        EXPECT_EQ(driver.messages[3].flags & 0xFF, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(dlgtest::treeTexts(tree, tree.GetRootItem()),
                  (Texts{u"Default", u"OPC", u"KS7", u"Default1", u"Default2"}));
        // After the deletion no neighbouring set is chosen in its place: the list shows no name
        // and the entries are empty.
        EXPECT_EQ(setListChoice(d), u"");
        EXPECT_EQ(entriesOf(d).GetItemCount(), 0);
        // The dialog is still open here, so the deletion did not wait for OK.
        EXPECT_EQ(fileBytes().find("[Plant]"), std::string::npos);
        dlgtest::click(d, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.getQualSetName(), CString());
    CQualSets reloaded(database());
    EXPECT_EQ(describe(reloaded), describe(*store));
    // Three sets at the start, one new, two pasted and one deleted make five.
    EXPECT_EQ(reloaded.GetCount(), 5);
    EXPECT_NE(before, fileBytes());
}

// Every expectation about the file rests on the bytes read before the dialog ran: entry commands
// change the store but, unlike renaming or deleting a set, do not write it.
TEST_F(QualSetDlgTest, EntryCommandsActOnTheRowClickedAndCancelKeepsThemInMemoryOnly) {
    dlg.setQualSetName(u"OPC");
    const std::string before = fileBytes();
    driver.run(dlg, [&](CDialog& d) {
        auto menu = entryMenu(d, -1, u"New Entry");
        EXPECT_EQ(menu->items, Texts{u"New Entry"});
        // The first new entry is called NewEntry without a number; the second finds that name
        // taken and becomes NewEntry1.
        entryMenu(d, -1, u"New Entry");
        EXPECT_EQ(column(d, Dlg::kAlias),
                  (Texts{u"OPCGood", u"OPCWarn", u"Other", u"NewEntry", u"NewEntry1"}));
        // A new entry's colour is 0, which is a real colour, black, and so is shown as a number
        // and not as "None".
        EXPECT_EQ(row(d, 3), (Texts{u"NewEntry", u"0x00000000", u"0x00000000", u"0", u"0", u"Undefined"}));
        CTreeCtrl& tree = treeOf(d);
        EXPECT_EQ(dlgtest::treeTexts(tree, dlgtest::findTreeItem(tree, u"OPC")),
                  (Texts{u"OPCGood", u"OPCWarn", u"Other", u"NewEntry", u"NewEntry1"}));

        // The menu's items depend on the row; the command takes the row clicked, not the one selected.
        struct Case {
            int row;
            Texts items;
            std::u16string choice;
            Texts after;
        };
        // Each case starts from the order the one before it left. The first row has no Move Up and
        // the last no Move Down. Moving row 0 down swaps OPCGood and OPCWarn, moving row 2 up
        // lifts Other over OPCGood, and row 4 is then NewEntry1, which is deleted.
        const Case cases[] = {
            {0,
             {u"New Entry", u"-", u"Delete Entry", u"-", u"Move Down"},
             u"Move Down",
             {u"OPCWarn", u"OPCGood", u"Other", u"NewEntry", u"NewEntry1"}},
            {2,
             {u"New Entry", u"-", u"Delete Entry", u"-", u"Move Up", u"Move Down"},
             u"Move Up",
             {u"OPCWarn", u"Other", u"OPCGood", u"NewEntry", u"NewEntry1"}},
            {4,
             {u"New Entry", u"-", u"Delete Entry", u"-", u"Move Up"},
             u"Delete Entry",
             {u"OPCWarn", u"Other", u"OPCGood", u"NewEntry"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.row);
            // Row 1 is selected before each right click and is not the row clicked in any case, so
            // a command acting on the selection would give a different order.
            dlgtest::clickListCell(entriesOf(d), 1, Dlg::kAlias); // selects row 1, opens its edit box
            dlgtest::key(Qt::Key_Escape);
            menu = entryMenu(d, c.row, c.choice);
            EXPECT_EQ(menu->items, c.items);
            EXPECT_EQ(column(d, Dlg::kAlias), c.after);
        }
        // The tree's entries follow the moves and the deletion in the same order as the list.
        EXPECT_EQ(dlgtest::treeTexts(tree, dlgtest::findTreeItem(tree, u"OPC")),
                  (Texts{u"OPCWarn", u"Other", u"OPCGood", u"NewEntry"}));
        dlgtest::click(d, IDCANCEL);
    });
    // The pens see the edits; the file does not.
    EXPECT_EQ(store->FindSet(u"OPC")->GetEntryCount(), 4);
    // Cancel left the moved order in the store, while the file's bytes are as they were before.
    EXPECT_EQ(store->FindSet(u"OPC")->GetEntry(0)->GetName(), CString(u"OPCWarn"));
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(QualSetDlgTest, PasteWithoutAFreeNameDoesNothing) {
    // Pasting tries the numbers 1 to 999 behind the copied name. With all of them taken before the
    // dialog opens, no name is left.
    for (int n = 1; n <= 999; ++n) {
        CString name;
        name.Format(u"Default%d", n);
        ASSERT_TRUE(store->AddSet(new CQualSet(name)));
    }
    driver.run(dlg, [&](CDialog& d) {
        CTreeCtrl& tree = treeOf(d);
        treeMenu(d, dlgtest::findTreeItem(tree, u"Default"), u"Copy Set");
        auto menu = treeMenu(d, tree.GetRootItem(), u"Paste Set");
        // The menu still offers Paste Set, since it depends on a copy being held and not on a free
        // name.
        EXPECT_EQ(menu->items, (Texts{u"New Set", u"Paste Set"}));
        dlgtest::click(d, IDCANCEL);
    });
    // 999 added sets and the three original ones: the paste added none. Neither the copy nor the
    // vain paste marks the dialog as modified.
    EXPECT_EQ(store->GetCount(), 1002);
    EXPECT_FALSE(dlg.isModified());
}

} // namespace

namespace {

// Without a store the tree and the entry list stay empty, but the dialog still opens, closes with
// OK and keeps the set name it was given.
TEST(QualSetDlgWithoutStore, ShowsNothingAndHandsBackWhatItWasGiven) {
    // There is no fixture here, so the application is set up by hand before the dialog is made.
    dlgtest::ensureApp();
    CQualSetDlg dlg;
    dlg.setQualSetName(u"Default");
    dlg.setUseQualSets(0);
    dlgtest::ModalDriver driver;
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        auto* tree = dlgtest::control<CTreeCtrl>(d, CQualSetDlg::IDC_SET_TREE);
        EXPECT_EQ(tree->GetCount(), 0u);
        EXPECT_EQ(dlgtest::control<CListCtrl>(d, CQualSetDlg::IDC_ENTRY_LIST)->GetItemCount(), 0);
        // The columns do not depend on the store and are set up all the same.
        EXPECT_EQ(dlgtest::control<CListCtrl>(d, CQualSetDlg::IDC_ENTRY_LIST)->GetColumnCount(), 6);
        dlgtest::click(d, CQualSetDlg::IDC_USE_QUALSETS);
        dlgtest::click(d, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.getQualSetName(), CString(u"Default"));
    // The click turned the given 0 into 1 and OK took it over, yet the dialog does not count as
    // modified: that flag does not cover this box.
    EXPECT_EQ(dlg.getUseQualSets(), 1);
    EXPECT_FALSE(dlg.isModified());
}

} // namespace
