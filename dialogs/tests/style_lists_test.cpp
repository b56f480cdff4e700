// The shared style and duration lists: their items (texts from the string table, values as item data,
// positions as unit codes), selecting by value, filling again, and a person choosing in them.
#include "dialogs/bar_style_combo_box.h"
#include "dialogs/duration_type_combo_box.h"
#include "dialogs/line_style_combo_box.h"
#include "dialogs/tests/combo_input.h"
#include "dialogs/tests/dialog_driver.h"

#include <utility>
#include <vector>

namespace {

using namespace vodid::ui;

// This id ties the template to the dialog: listsResource is built with it and ListsDlg hands the
// same id to CDialog.
constexpr UINT kListsId = 31911;
constexpr int IDC_LINE = 101, IDC_BAR = 102, IDC_UNIT = 103;
const DialogTemplate kLists{WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                            0,
                            0,
                            0,
                            190,
                            70,
                            u"Style lists",
                            8,
                            u"MS Sans Serif",
                            {ltext(u"Line:", IDC_STATIC, 7, 9, 30, 8),
                             comboBox(IDC_LINE, 40, 7, 80, 90, CBS_DROPDOWNLIST | WS_TABSTOP),
                             ltext(u"Bar:", IDC_STATIC, 7, 27, 30, 8),
                             comboBox(IDC_BAR, 40, 25, 80, 90, CBS_DROPDOWNLIST | WS_TABSTOP),
                             ltext(u"Unit:", IDC_STATIC, 7, 45, 30, 8),
                             comboBox(IDC_UNIT, 40, 43, 80, 120, CBS_DROPDOWNLIST | WS_TABSTOP),
                             defPushButton(u"OK", IDOK, 133, 7, 50, 14),
                             pushButton(u"Cancel", IDCANCEL, 133, 25, 50, 14)}};
// It has to stand below kLists, because namespace-scope objects of one source file are initialized
// in the order of their definition.
DialogResource listsResource(kListsId, kLists);

// A bare dialog holding one list of each kind. The lists are public members so that the test
// lambdas can call them directly while the dialog is open.
class ListsDlg : public CDialog {
public:
    ListsDlg() : CDialog(kListsId) {}
    CLineStyleComboBox line;
    CBarStyleComboBox bar;
    CDurationTypeComboBox unit;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_LINE, line);
        DDX_Control(dx, IDC_BAR, bar);
        DDX_Control(dx, IDC_UNIT, unit);
    }
    // The base call comes first: as in MFC, it runs DoDataExchange, which attaches the three
    // members to their combo boxes. Filling before that would work on lists without a window.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        line.Fill();
        bar.Fill();
        unit.Fill();
        return TRUE;
    }
};

using Items = std::vector<std::pair<std::u16string, int>>;

// Pairs each text with its position or with its item data. The unit list is read by position,
// since there the position is itself the code. Item data is unsigned, so the -1 stored for "None"
// comes back as a huge number, and the casts through intptr_t to int turn it into -1 again.
Items itemsOf(CComboBox& list, bool positions) {
    Items out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetLBText(i, text);
        out.push_back({std::u16string(text.GetString()),
                       positions ? i : static_cast<int>(static_cast<intptr_t>(list.GetItemData(i)))});
    }
    return out;
}

// Without a selection GetCurSel gives CB_ERR, which is negative, so the text is never fetched and
// the result is the empty string.
std::u16string selected(CComboBox& list) {
    CString text;
    if (list.GetCurSel() >= 0) list.GetLBText(list.GetCurSel(), text);
    return std::u16string(text.GetString());
}

} // namespace

TEST(StyleLists, ItemsInOrderWithTheirValuesAndFillingAgainKeepsEachOnce) {
    dlgtest::ensureApp();
    ListsDlg dlg;
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        // Values run one behind the positions here: "None" sits at 0 with -1, "Solid" at 1 with 0.
        // An index must not be taken for a line style.
        const Items lineItems{{u"None", -1}, {u"Solid", 0},    {u"Dash", 1},
                              {u"Dot", 2},   {u"Dash-Dot", 3}, {u"Dash-Dot-Dot", 4}};
        const Items barItems{{u"Solid", 0},
                             {u"Horizontal", 1},
                             {u"Veritical", 2},
                             {u"Forward Diagonal", 3},
                             {u"Backward Diagonal", 4},
                             {u"Cross", 5},
                             {u"Diagonal Cross", 6}};
        // The numbers are positions, so an item inserted or moved in the middle would shift the
        // code of every unit after it.
        const Items unitItems{
            {u"Milliseconds", 0}, {u"Seconds", 1}, {u"Minutes", 2}, {u"Quarter Hours", 3}, {u"Half Hours", 4},
            {u"Hours", 5},        {u"Days", 6},    {u"Weeks", 7},   {u"Months", 8},        {u"Quarters", 9},
            {u"Half Years", 10},  {u"Years", 11},  {u"Samples", 12}};
        EXPECT_EQ(itemsOf(dlg.line, false), lineItems);
        EXPECT_EQ(itemsOf(dlg.bar, false), barItems);
        EXPECT_EQ(itemsOf(dlg.unit, true), unitItems);
        // Nothing is selected until a value is.
        EXPECT_EQ(dlg.line.GetCurSel(), CB_ERR);
        // m_value alone does not tell whether something is selected: the bar list starts at 0,
        // which is also the value of "Solid", while its selection is still empty.
        EXPECT_EQ(dlg.line.m_value, -1);
        EXPECT_EQ(dlg.bar.m_value, 0);

        // Filling must replace the items, not append to them. Appending would leave 12 line items
        // instead of 6 and 26 units instead of 13.
        dlg.line.Fill();
        dlg.bar.Fill();
        dlg.unit.Fill();
        EXPECT_EQ(itemsOf(dlg.line, false), lineItems);
        EXPECT_EQ(itemsOf(dlg.bar, false), barItems);
        EXPECT_EQ(itemsOf(dlg.unit, true), unitItems);

        // One list is worked with the mouse and another with the keyboard, so both ways of
        // choosing are covered. "Samples" is the last of 13 units, hence index 12.
        dlgtest::chooseByClick(d, IDC_UNIT, u"Samples");
        EXPECT_EQ(dlg.unit.GetCurSel(), 12);
        dlgtest::chooseByKeys(d, IDC_BAR, u"Cross");
        EXPECT_EQ(static_cast<int>(dlg.bar.GetItemData(dlg.bar.GetCurSel())), 5);
        dlgtest::expectTidyLayout(d);
        dlgtest::savePicture(d, "style_lists");
        dlgtest::click(d, IDOK);
    });
}

TEST(StyleLists, SelectValueSelectsTheItemOfThatValueOrLeavesAllAsItWas) {
    dlgtest::ensureApp();
    ListsDlg dlg;
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog&) {
        // After SelectValue(value), shown is the text of the selected item and member is what
        // m_value holds.
        struct Case {
            short value;
            std::u16string shown; // "" : nothing selected
            int member;
        };
        // One list, in this order: each step starts from what the one before left.
        const Case lineCases[] = {
            {5, u"", -1},        // no item has 5: a fresh list stays unselected at -1
            {-1, u"None", -1},   // -1 is the first item
            {3, u"Dash-Dot", 3}, //
            {9, u"Dash-Dot", 3}, // unknown again: selection and value stay
            {0, u"Solid", 0},
        };
        for (const Case& c : lineCases) {
            dlg.line.SelectValue(c.value);
            EXPECT_EQ(selected(dlg.line), c.shown) << "line style " << c.value;
            EXPECT_EQ(dlg.line.m_value, c.member) << "line style " << c.value;
        }
        // The steps build on each other here too. -1 is a line style but no bar style, so the
        // fresh list stays unselected at 0; 6 selects the last item; 7 is unknown and leaves 6 in
        // place; 0 then moves to the first item.
        const Case barCases[] = {
            {-1, u"", 0}, {6, u"Diagonal Cross", 6}, {7, u"Diagonal Cross", 6}, {0, u"Solid", 0}};
        for (const Case& c : barCases) {
            dlg.bar.SelectValue(c.value);
            EXPECT_EQ(selected(dlg.bar), c.shown) << "bar style " << c.value;
            EXPECT_EQ(dlg.bar.m_value, c.member) << "bar style " << c.value;
        }
    });
}
