// Combo boxes and list boxes in a dialog: items by message, sorted insertion, finding, item values, the
// parent hearing the user's changes and not the program's, their data exchange, and static controls
// hiding the mnemonic marker.
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace uitest;
using namespace vodid::ui;

namespace {

constexpr int IDC_LIST = 301, IDC_PICK = 302, IDC_EDITABLE = 303, IDC_MULTI = 304, IDC_LABEL = 305,
              IDC_PLAIN = 306;

const DialogTemplate kListsTemplate{
    WS_POPUP | WS_CAPTION,
    0,
    0,
    0,
    220,
    140,
    u"Lists",
    8,
    u"MS Sans Serif",
    {listBox(IDC_LIST, 7, 7, 90, 60, LBS_SORT), comboBox(IDC_PICK, 110, 7, 100, 80, CBS_DROPDOWNLIST),
     comboBox(IDC_EDITABLE, 110, 27, 100, 80, CBS_DROPDOWN | CBS_SORT),
     listBox(IDC_MULTI, 7, 72, 90, 60, LBS_EXTENDEDSEL), ltext(u"&Pen && axis:", IDC_LABEL, 110, 50, 100, 8),
     ltext(u"A&B", IDC_PLAIN, 110, 62, 100, 8, SS_NOPREFIX)}};

class ListsDlg : public CDialog {
public:
    std::vector<std::pair<int, WORD>> heard;
    int pick = 1;
    CString editable = u"Typed face";
    int listIndex = -1;
    CString listText;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (lParam) heard.push_back({LOWORD(wParam), HIWORD(wParam)});
        return CDialog::OnCommand(wParam, lParam);
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_CBIndex(dx, IDC_PICK, pick);
        DDX_CBString(dx, IDC_EDITABLE, editable);
        DDX_LBIndex(dx, IDC_LIST, listIndex);
        DDX_LBString(dx, IDC_LIST, listText);
    }
    BOOL OnInitDialog() override {
        for (const char16_t* t : {u"Pressure", u"flow", u"Level"})
            ::SendMessage(::GetDlgItem(m_hWnd, IDC_LIST), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        for (const char16_t* t : {u"Line", u"Bar", u"Step"})
            ::SendMessage(::GetDlgItem(m_hWnd, IDC_PICK), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        for (const char16_t* t : {u"Sans", u"Mono", u"Serif"})
            ::SendMessage(::GetDlgItem(m_hWnd, IDC_EDITABLE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        for (const char16_t* t : {u"a", u"b", u"c", u"d"})
            ::SendMessage(::GetDlgItem(m_hWnd, IDC_MULTI), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        return CDialog::OnInitDialog();
    }
};

} // namespace

TEST(ListControls, ItemsSelectionAndNotificationsOfTheUserOnly) {
    ensureApp();
    ListsDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&kListsTemplate));
    dlg.ShowWindow(SW_SHOW);
    CListBox list;
    CComboBox pick, editable;
    CListBox multi;
    ASSERT_TRUE(list.Attach(::GetDlgItem(dlg, IDC_LIST)));
    ASSERT_TRUE(pick.Attach(::GetDlgItem(dlg, IDC_PICK)));
    ASSERT_TRUE(editable.Attach(::GetDlgItem(dlg, IDC_EDITABLE)));
    ASSERT_TRUE(multi.Attach(::GetDlgItem(dlg, IDC_MULTI)));

    // Sorted ignoring case; unsorted in the order added.
    CString text;
    list.GetText(0, text);
    EXPECT_EQ(text, CString(u"flow"));
    list.GetText(2, text);
    EXPECT_EQ(text, CString(u"Pressure"));
    pick.GetLBText(0, text);
    EXPECT_EQ(text, CString(u"Line"));
    EXPECT_EQ(list.FindStringExact(-1, u"LEVEL"), 1);
    EXPECT_EQ(list.FindString(-1, u"pre"), 2);
    EXPECT_EQ(pick.FindString(0, u"L"), 0); // searching wraps round after the start
    EXPECT_EQ(pick.FindStringExact(-1, u"Area"), CB_ERR);
    EXPECT_EQ(pick.SetItemData(2, 0xBEEF), CB_OKAY);
    EXPECT_EQ(pick.GetItemData(2), 0xBEEFu);
    EXPECT_EQ(pick.SetCurSel(7), CB_ERR);

    // The load exchange sets the program's selection: nobody hears it.
    EXPECT_TRUE(dlg.heard.empty());
    EXPECT_EQ(pick.GetCurSel(), 1);
    CString shown;
    editable.GetWindowText(shown);
    EXPECT_EQ(shown, CString(u"Typed face")); // no item has it: the text as it is
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    // One line high, whatever the template said.
    CRect r;
    pick.GetWindowRect(&r);
    EXPECT_LT(r.Height(), 40);

    // The user: a key in the drop-down list, a click in the list, typing in the edit field.
    auto* pickWidget = qobject_cast<QComboBox*>(widgetOf(pick));
    pickWidget->setFocus();
    QTest::keyClick(pickWidget, Qt::Key_Down);
    auto* listWidget = qobject_cast<QListWidget*>(widgetOf(list));
    QTest::mouseClick(listWidget->viewport(), Qt::LeftButton, {},
                      listWidget->visualItemRect(listWidget->item(1)).center());
    auto* edit = qobject_cast<QComboBox*>(widgetOf(editable))->lineEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "Mo");
    EXPECT_EQ(dlg.heard, (std::vector<std::pair<int, WORD>>{{IDC_PICK, CBN_SELCHANGE},
                                                            {IDC_LIST, LBN_SELCHANGE},
                                                            {IDC_EDITABLE, CBN_EDITCHANGE},
                                                            {IDC_EDITABLE, CBN_EDITCHANGE}}));
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.pick, 2);
    EXPECT_EQ(dlg.editable, CString(u"Mo")); // an edit field keeps what was typed
    EXPECT_EQ(dlg.listIndex, 1);
    EXPECT_EQ(dlg.listText, CString(u"Level"));
    // Loading text into a list selects the item it begins.
    dlg.listText = u"pres";
    dlg.editable = u"mono";
    dlg.heard.clear();
    dlg.UpdateData(FALSE);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(editable.GetCurSel(), 0);
    EXPECT_TRUE(dlg.heard.empty());

    // Several selected: by message, and the user's extended click.
    EXPECT_EQ(multi.GetCurSel(), -1);
    EXPECT_EQ(multi.SetSel(0), LB_OKAY);
    EXPECT_EQ(multi.SetSel(2), LB_OKAY);
    int items[4] = {};
    EXPECT_EQ(multi.GetSelCount(), 2);
    EXPECT_EQ(multi.GetSelItems(4, items), 2);
    EXPECT_EQ(items[1], 2);
    EXPECT_EQ(list.GetSelCount(), LB_ERR); // a single-selection list has no count
    auto* multiWidget = qobject_cast<QListWidget*>(widgetOf(multi));
    QTest::mouseClick(multiWidget->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      multiWidget->visualItemRect(multiWidget->item(3)).center());
    EXPECT_EQ(multi.GetSelCount(), 3);
    EXPECT_EQ(multi.GetSel(3), 1);
    EXPECT_EQ(multi.DeleteString(0), 3);
    EXPECT_EQ(multi.GetSelItems(4, items), 2);
    EXPECT_EQ(items[0], 1);
    multi.ResetContent();
    EXPECT_EQ(multi.GetCount(), 0);

    list.Detach();
    pick.Detach();
    editable.Detach();
    multi.Detach();
    dlg.DestroyWindow();
}

TEST(ListControls, StaticControlsHideTheMnemonicMarker) {
    ensureApp();
    ListsDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&kListsTemplate));
    auto* label = qobject_cast<QLabel*>(widgetOf(::GetDlgItem(dlg, IDC_LABEL)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Pen & axis:");
    CString text;
    dlg.GetDlgItemText(IDC_LABEL, text);
    EXPECT_EQ(text, CString(u"&Pen && axis:")); // the window text keeps it
    dlg.SetDlgItemText(IDC_LABEL, u"&Size:");
    EXPECT_EQ(label->text(), "Size:");
    EXPECT_EQ(qobject_cast<QLabel*>(widgetOf(::GetDlgItem(dlg, IDC_PLAIN)))->text(), "A&B");
    dlg.DestroyWindow();
}
