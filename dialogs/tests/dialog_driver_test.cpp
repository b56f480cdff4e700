// The driver the dialog tests share: a script types into a shown modal dialog and presses its
// buttons; a message box asked from the dialog is recorded; the layout check finds an overlap and a
// text that does not fit.
#include "dialogs/tests/dialog_driver.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"

#include <QPushButton>
#include <gtest/gtest-spi.h>

namespace {

using namespace vodid::ui;

constexpr UINT kTidyId = 31901;
const DialogTemplate kTidy{
    WS_POPUP | WS_CAPTION | DS_MODALFRAME,
    0,
    0,
    0,
    160,
    60,
    u"Count",
    8,
    u"MS Sans Serif",
    {ltext(u"Count:", IDC_STATIC, 7, 9, 30, 8), editText(101, 40, 7, 40, 14),
     pushButton(u"Check", 102, 90, 7, 50, 14), autoCheckBox(u"On", 103, 7, 25, 100, 10),
     control(u"P", 104, u"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP | WS_VISIBLE, 120, 24, 14, 12),
     defPushButton(u"OK", IDOK, 50, 42, 50, 14), pushButton(u"Cancel", IDCANCEL, 104, 42, 50, 14)}};
DialogResource tidyResource(kTidyId, kTidy);

constexpr UINT kCrampedId = 31902;
const DialogTemplate kCramped{WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                              0,
                              0,
                              0,
                              160,
                              60,
                              u"Cramped",
                              8,
                              u"MS Sans Serif",
                              {ltext(u"A label much too long for its place", IDC_STATIC, 7, 9, 30, 8),
                               editText(101, 30, 7, 40, 14), defPushButton(u"OK", IDOK, 50, 42, 50, 14)}};
DialogResource crampedResource(kCrampedId, kCramped);

class CountDlg : public CDialog {
public:
    explicit CountDlg(UINT id = kTidyId) : CDialog(id) {}
    int m_count = 3;
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 101, m_count); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == 102 && HIWORD(wParam) == BN_CLICKED) {
            MessageBox(u"Checked", u"Count", MB_ICONINFORMATION);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

TEST(DialogDriver, AScriptTypesAndPressesButtonsInTheDialogsOwnLoop) {
    dlgtest::ensureApp();
    CountDlg dlg;
    dlgtest::ModalDriver driver;
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        dlgtest::expectTidyLayout(d);
        dlgtest::typeInto(d, 101, u"42");
        dlgtest::click(d, 102);
        // A check box takes a click anywhere in its window, far right of its short text too.
        dlgtest::click(d, 103);
        EXPECT_EQ(d.IsDlgButtonChecked(103), BST_CHECKED);
        // A push-like check box is a button that stays down while checked.
        EXPECT_TRUE(qobject_cast<QPushButton*>(dlgtest::widget(d, 104)));
        dlgtest::click(d, 104);
        EXPECT_EQ(d.IsDlgButtonChecked(104), BST_CHECKED);
        dlgtest::click(d, 104);
        EXPECT_EQ(d.IsDlgButtonChecked(104), BST_UNCHECKED);
        dlgtest::savePicture(d, "dialog_driver_count");
        dlgtest::click(d, IDOK);
    });
    EXPECT_EQ(r, IDOK) << dlg.m_count;
    EXPECT_EQ(dlg.m_count, 42);
    ASSERT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0].text, u"Checked");
}

TEST(DialogDriver, TheLayoutCheckFindsOverlapsAndTextsThatDoNotFit) {
    dlgtest::ensureApp();
    CountDlg dlg(kCrampedId);
    dlgtest::ModalDriver driver;
    int failures = 0;
    driver.run(dlg, [&](CDialog& d) {
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            dlgtest::expectTidyLayout(d);
        }
        failures = results.size();
        dlgtest::key(Qt::Key_Escape, {}, dlgtest::widget(d.GetSafeHwnd()));
    });
    EXPECT_EQ(failures, 2); // the label overlaps the edit, and its text needs more than 30 units
}

} // namespace
