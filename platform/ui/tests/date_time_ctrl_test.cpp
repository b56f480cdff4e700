// The date-time picker and the several-selection list box in a dialog: values by message notify
// nobody, a person's keys edit one field and the parent hears DTN_DATETIMECHANGE, the range holds the
// value, the data exchange moves an OLE date; list items selected by range and by clicks with Ctrl and
// Shift.
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QLineEdit>
#include <QTest>

using namespace uitest;
using namespace vodid::ui;

namespace {

constexpr int IDC_TIME = 401, IDC_DATE = 402, IDC_MULTIPLE = 403, IDC_EXTENDED = 404;

const DialogTemplate kPickersTemplate{
    WS_POPUP | WS_CAPTION,
    0,
    0,
    0,
    220,
    120,
    u"Pickers",
    8,
    u"MS Sans Serif",
    {control(u"", IDC_TIME, DATETIMEPICK_CLASS, WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT, 7, 7, 90, 14),
     control(u"", IDC_DATE, DATETIMEPICK_CLASS, WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, 110, 7, 90,
             14),
     listBox(IDC_MULTIPLE, 7, 30, 90, 80, LBS_MULTIPLESEL),
     listBox(IDC_EXTENDED, 110, 30, 90, 80, LBS_EXTENDEDSEL)}};

class PickersDlg : public CDialog {
public:
    std::vector<std::pair<UINT_PTR, SYSTEMTIME>> changes;
    std::vector<int> listChanges;
    COleDateTime time{2026, 3, 29, 1, 30, 0};
    BOOL OnInitDialog() override {
        for (int id : {IDC_MULTIPLE, IDC_EXTENDED})
            for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"})
                ::SendMessage(::GetDlgItem(m_hWnd, id), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_DateTimeCtrl(dx, IDC_TIME, time); }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm->code == DTN_DATETIMECHANGE)
            changes.push_back({nm->idFrom, reinterpret_cast<NMDATETIMECHANGE*>(lParam)->st});
        return CDialog::OnNotify(wParam, lParam, result);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == LBN_SELCHANGE) listChanges.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
};

std::vector<int> selected(CListBox& l) {
    std::vector<int> out(static_cast<size_t>(std::max(l.GetSelCount(), 0)));
    if (!out.empty()) l.GetSelItems(static_cast<int>(out.size()), out.data());
    return out;
}

void clickItem(CListBox& l, int index, Qt::KeyboardModifiers mods = {}) {
    auto* w = qobject_cast<QListWidget*>(widgetOf(l.GetSafeHwnd()));
    QTest::mouseClick(w->viewport(), Qt::LeftButton, mods, w->visualItemRect(w->item(index)).center());
    pumpFor(10);
}

} // namespace

TEST(DateTimePicker, MessagesSetQuietlyKeysEditAFieldAndTheRangeHolds) {
    ensureApp();
    PickersDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&kPickersTemplate));
    dlg.ShowWindow(SW_SHOW);
    pumpFor(20);
    CDateTimeCtrl timePicker, datePicker;
    ASSERT_TRUE(timePicker.Attach(::GetDlgItem(dlg, IDC_TIME)));
    ASSERT_TRUE(datePicker.Attach(::GetDlgItem(dlg, IDC_DATE)));

    // The load exchange put the member into the picker; nobody heard it.
    COleDateTime got;
    ASSERT_TRUE(timePicker.GetTime(got));
    EXPECT_EQ(got, COleDateTime(2026, 3, 29, 1, 30, 0));
    EXPECT_TRUE(dlg.changes.empty());
    auto* timeEdit = qobject_cast<QDateTimeEdit*>(widgetOf(timePicker.GetSafeHwnd()));
    ASSERT_NE(timeEdit, nullptr);
    EXPECT_EQ(timeEdit->text(), QString("1:30:00 AM")); // en-US time, the date kept but not shown

    // A person: into the hour field, Up twice. The date part stays; the parent hears each step.
    timeEdit->setFocus();
    QTest::keyClick(timeEdit, Qt::Key_Home);
    QTest::keyClick(timeEdit, Qt::Key_Up);
    QTest::keyClick(timeEdit, Qt::Key_Up);
    pumpFor(10);
    ASSERT_EQ(dlg.changes.size(), 2u);
    EXPECT_EQ(dlg.changes.back().first, static_cast<UINT_PTR>(IDC_TIME));
    EXPECT_EQ(dlg.changes.back().second.wHour, 3);
    EXPECT_EQ(dlg.changes.back().second.wDay, 29);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.time, COleDateTime(2026, 3, 29, 3, 30, 0));

    // The date picker: a range, a value outside it refused, Up at the last day stays there.
    const COleDateTime lo(1970, 1, 1, 0, 0, 0), hi(2038, 1, 17, 0, 0, 0);
    ASSERT_TRUE(datePicker.SetRange(&lo, &hi));
    COleDateTime rangeLo, rangeHi;
    EXPECT_EQ(datePicker.GetRange(&rangeLo, &rangeHi), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(rangeHi, hi);
    EXPECT_FALSE(datePicker.SetTime(COleDateTime(2040, 1, 1, 0, 0, 0)));
    EXPECT_TRUE(datePicker.SetTime(COleDateTime(2038, 1, 16, 0, 0, 0)));
    auto* dateEdit = qobject_cast<QDateTimeEdit*>(widgetOf(datePicker.GetSafeHwnd()));
    EXPECT_EQ(dateEdit->text(), QString("1/16/2038"));
    const size_t heard = dlg.changes.size();
    dateEdit->setFocus();
    QTest::keyClick(dateEdit, Qt::Key_Home);
    // Month field first in en-US: the day is the second field.
    QTest::keyClick(dateEdit, Qt::Key_Right);
    QTest::keyClick(dateEdit, Qt::Key_Up);
    QTest::keyClick(dateEdit, Qt::Key_Up);
    pumpFor(10);
    ASSERT_TRUE(datePicker.GetTime(got));
    EXPECT_EQ(got, hi);
    EXPECT_EQ(dlg.changes.size(), heard + 1);
    EXPECT_EQ(dlg.changes.back().first, static_cast<UINT_PTR>(IDC_DATE));
    // Typed digits replace the field.
    EXPECT_TRUE(datePicker.SetTime(COleDateTime(2037, 1, 16, 0, 0, 0)));
    QTest::keyClick(dateEdit, Qt::Key_Home);
    QTest::keyClicks(dateEdit, "3");
    pumpFor(10);
    ASSERT_TRUE(datePicker.GetTime(got));
    EXPECT_EQ(got.GetMonth(), 3);
    EXPECT_EQ(got.GetYear(), 2037);
    // The year field, reached by End, takes four digits.
    QTest::keyClick(dateEdit, Qt::Key_End);
    QTest::keyClicks(dateEdit, "1999");
    pumpFor(10);
    ASSERT_TRUE(datePicker.GetTime(got));
    EXPECT_EQ(got, COleDateTime(1999, 3, 16, 0, 0, 0));
    timePicker.Detach();
    datePicker.Detach();
    dlg.DestroyWindow();
}

TEST(ListBoxSelection, RangesByMessageAndClicksWithCtrlAndShift) {
    ensureApp();
    PickersDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&kPickersTemplate));
    dlg.ShowWindow(SW_SHOW);
    pumpFor(20);
    CListBox multiple, extended;
    ASSERT_TRUE(multiple.Attach(::GetDlgItem(dlg, IDC_MULTIPLE)));
    ASSERT_TRUE(extended.Attach(::GetDlgItem(dlg, IDC_EXTENDED)));

    // By message: a range (its ends in either order, the end clamped), a deselected range inside it.
    EXPECT_EQ(extended.SelItemRange(TRUE, 3, 1), LB_OKAY);
    EXPECT_EQ(selected(extended), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(extended.SelItemRange(FALSE, 2, 2), LB_OKAY);
    EXPECT_EQ(selected(extended), (std::vector<int>{1, 3}));
    EXPECT_EQ(extended.SelItemRange(TRUE, 0, 99), LB_OKAY);
    EXPECT_EQ(extended.GetSelCount(), 5);
    EXPECT_EQ(extended.SelItemRange(TRUE, 7, 9), LB_ERR);
    EXPECT_EQ(extended.SetSel(-1, FALSE), LB_OKAY);
    EXPECT_EQ(extended.GetSelCount(), 0);
    EXPECT_TRUE(dlg.listChanges.empty());
    extended.SetItemData(4, 2048);
    EXPECT_EQ(extended.GetItemData(4), 2048u);

    // Extended: a click selects one, Shift extends to a range, Ctrl adds one.
    clickItem(extended, 1);
    clickItem(extended, 3, Qt::ShiftModifier);
    EXPECT_EQ(selected(extended), (std::vector<int>{1, 2, 3}));
    clickItem(extended, 0, Qt::ControlModifier);
    EXPECT_EQ(selected(extended), (std::vector<int>{0, 1, 2, 3}));
    clickItem(extended, 4);
    EXPECT_EQ(selected(extended), (std::vector<int>{4}));
    // Multiple: each click toggles its item.
    clickItem(multiple, 0);
    clickItem(multiple, 2);
    clickItem(multiple, 0);
    EXPECT_EQ(selected(multiple), (std::vector<int>{2}));
    EXPECT_FALSE(dlg.listChanges.empty());
    for (int id : dlg.listChanges)
        EXPECT_TRUE(id == IDC_MULTIPLE || id == IDC_EXTENDED);
    multiple.Detach();
    extended.Detach();
    dlg.DestroyWindow();
}
