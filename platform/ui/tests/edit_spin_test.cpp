// Edits and up-down controls in a dialog, driven by real keys and clicks: the parent's colours
// painting an edit, digits-only and multi-line edits, and the up-down's range, wrapping, arrow keys,
// buddy text and notifications; and the drop-down list's selection and item data rules.
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace uitest;
using namespace vodid::ui;

namespace {

constexpr int IDC_DIGITS = 401, IDC_SHOWN = 402, IDC_LINES = 403, IDC_NOTES = 404, IDC_COUNT = 405,
              IDC_COUNT_SPIN = 406, IDC_BIG = 407, IDC_BIG_SPIN = 408, IDC_PICK = 409;

// The order of the controls matters: UDS_AUTOBUDDY takes the control just before the up-down, so
// IDC_COUNT must directly precede IDC_COUNT_SPIN. That up-down has position 0,0 because
// UDS_ALIGNRIGHT places it against its buddy. IDC_BIG_SPIN lacks both styles, so it keeps its own
// position and has no buddy until a test sets one.
const DialogTemplate kEditsTemplate{
    WS_POPUP | WS_CAPTION,
    0,
    0,
    0,
    220,
    150,
    u"Edits",
    8,
    u"MS Sans Serif",
    {editText(IDC_DIGITS, 7, 7, 60, 14, ES_NUMBER), editText(IDC_SHOWN, 80, 7, 60, 14, ES_READONLY),
     editText(IDC_LINES, 7, 27, 100, 30, ES_MULTILINE | ES_WANTRETURN),
     editText(IDC_NOTES, 112, 27, 100, 30, ES_MULTILINE), editText(IDC_COUNT, 7, 65, 50, 14),
     control(u"", IDC_COUNT_SPIN, UPDOWN_CLASS,
             WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_WRAP, 0, 0,
             10, 14),
     editText(IDC_BIG, 80, 65, 50, 14),
     control(u"", IDC_BIG_SPIN, UPDOWN_CLASS, WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS, 132, 65, 10, 14),
     comboBox(IDC_PICK, 7, 90, 80, 60, CBS_DROPDOWNLIST), defPushButton(u"OK", IDOK, 110, 128, 50, 14),
     pushButton(u"Cancel", IDCANCEL, 164, 128, 50, 14)}};

struct Heard {
    UINT msg;
    int code;
    int pos;
};

// Stands in for an application's dialog: it records what the controls send to their parent, and
// two flags, warn and refuseSteps, change its answers while a test is running.
class EditsDlg : public CDialog {
public:
    // Owned by the dialog and deleted with it. The colour handler hands out only the handle, so
    // the brush has to live as long as the edits may be painted.
    HBRUSH pink = ::CreateSolidBrush(RGB(255, 150, 150));
    bool warn = false;
    bool refuseSteps = false;
    std::vector<std::pair<UINT, int>> colourAsks; // message, control id
    std::vector<NMUPDOWN> deltas;
    std::vector<Heard> scrolls;
    int okPressed = 0;

    ~EditsDlg() override { ::DeleteObject(pink); }

    // The first parameter carries the device context about to be used, the second the control's
    // window. Answering 0 gives no brush and leaves the edit its normal colours.
    LRESULT OnCtlColorEdit(WPARAM dc, LPARAM ctl) {
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(ctl));
        colourAsks.push_back({WM_CTLCOLOREDIT, id});
        if (warn && id == IDC_DIGITS) {
            ::SetTextColor(reinterpret_cast<HDC>(dc), RGB(0, 0, 160));
            // The brush fills the background, while the text colour was set on the device context.
            // Both are needed for the full warning look.
            return reinterpret_cast<LRESULT>(pink);
        }
        return 0;
    }
    LRESULT OnCtlColorStatic(WPARAM, LPARAM ctl) {
        colourAsks.push_back({WM_CTLCOLORSTATIC, ::GetDlgCtrlID(reinterpret_cast<HWND>(ctl))});
        return 0;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Every notification starts with an NMHDR, so hdr.code can be read through this cast
        // before the kind is known. The position and delta are valid only once the code is
        // UDN_DELTAPOS.
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (nm->hdr.code == UDN_DELTAPOS) {
            deltas.push_back(*nm);
            *result = refuseSteps ? 1 : 0;
            // TRUE only says that the message was handled. The verdict is in *result, where a
            // nonzero value refuses the step.
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, result);
    }
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
        // The position travels in a 16-bit word, so it goes through short to get its sign back:
        // 65533 becomes -3.
        scrolls.push_back({WM_VSCROLL, static_cast<int>(code), static_cast<int>(static_cast<short>(pos))});
        (void)bar;
    }
    // Does not call the base class, so the dialog stays open and a test can count how often the
    // default button was triggered.
    void OnOK() override { ++okPressed; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditsDlg, CDialog)
ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColorEdit)
ON_MESSAGE(WM_CTLCOLORSTATIC, OnCtlColorStatic)
END_MESSAGE_MAP()

class EditSpinTest : public ::testing::Test {
protected:
    // Waits until the dialog is really visible, since the tests grab pixels, set the focus and
    // click. The up-down wrappers can be attached only after the template has created the
    // controls.
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dlg.CreateIndirect(&kEditsTemplate));
        dlg.ShowWindow(SW_SHOW);
        ASSERT_TRUE(pumpUntil([&] { return widgetOf(dlg)->isVisible(); }));
        spin.Attach(::GetDlgItem(dlg, IDC_COUNT_SPIN));
        big.Attach(::GetDlgItem(dlg, IDC_BIG_SPIN));
    }
    // The wrappers merely borrow windows that belong to the dialog, so they let go of the handles
    // before the dialog destroys them.
    void TearDown() override {
        spin.Detach();
        big.Detach();
        dlg.DestroyWindow();
    }
    QWidget* w(int id) { return widgetOf(::GetDlgItem(dlg, id)); }
    CString text(int id) {
        CString s;
        dlg.GetDlgItemText(id, s);
        return s;
    }
    // A click on the upper (up) or lower (down) arrow of an up-down control.
    void clickArrow(int id, bool up) {
        QWidget* s = w(id);
        // Aims at the horizontal middle, close to the top or bottom edge, to land clearly in one
        // half. In a control 24 pixels high the lower click is at y 21.
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, up ? 2 : s->height() - 3));
    }
    // Grabbing renders the widget anew, so the parent is asked for its colours on each call. The
    // sample lies six pixels from the right edge at mid-height, away from the border and from
    // short text at the left: 90 by 20 gives the point 84,10.
    QRgb pixelIn(int id) {
        QImage image = w(id)->grab().toImage();
        return image.pixel(image.width() - 6, image.height() / 2);
    }

    EditsDlg dlg;
    CSpinButtonCtrl spin, big;
};

} // namespace

TEST_F(EditSpinTest, DigitsOnlyEditRefusesTypedLettersButNotTheProgramsText) {
    QWidget* digits = w(IDC_DIGITS);
    digits->setFocus();
    // The letter, the minus sign, the space and the point are all dropped, leaving 1234.
    QTest::keyClicks(digits, "1a2-3 .4");
    EXPECT_EQ(text(IDC_DIGITS), CString(u"1234"));
    QTest::keyClick(digits, Qt::Key_Backspace); // editing keys still work
    EXPECT_EQ(text(IDC_DIGITS), CString(u"123"));
    // ES_NUMBER filters typing only, so text set by the program goes in unchanged, even with a
    // sign and a letter.
    dlg.SetDlgItemText(IDC_DIGITS, u"-7x");
    EXPECT_EQ(text(IDC_DIGITS), CString(u"-7x"));
}

TEST_F(EditSpinTest, ParentsBrushPaintsTheEditUntilItAnswersNone) {
    // Asked before each paint: an ordinary edit with WM_CTLCOLOREDIT, a read-only one as a static.
    dlg.colourAsks.clear();
    w(IDC_DIGITS)->grab();
    w(IDC_SHOWN)->grab();
    // Searches the list instead of comparing it whole, because one paint may ask more than once.
    EXPECT_NE(std::find(dlg.colourAsks.begin(), dlg.colourAsks.end(),
                        std::pair<UINT, int>{WM_CTLCOLOREDIT, IDC_DIGITS}),
              dlg.colourAsks.end());
    EXPECT_NE(std::find(dlg.colourAsks.begin(), dlg.colourAsks.end(),
                        std::pair<UINT, int>{WM_CTLCOLORSTATIC, IDC_SHOWN}),
              dlg.colourAsks.end());

    // Taken before the warning is switched on, to serve as the reference for the last check.
    const QRgb plain = pixelIn(IDC_DIGITS);
    EXPECT_NE(plain, qRgb(255, 150, 150));
    // The read-only edit has the button face when its parent gives no brush.
    EXPECT_EQ(QColor(pixelIn(IDC_SHOWN)),
              QColor(::GetSysColor(COLOR_BTNFACE) & 0xFF, (::GetSysColor(COLOR_BTNFACE) >> 8) & 0xFF,
                     (::GetSysColor(COLOR_BTNFACE) >> 16) & 0xFF));
    // Changing the flag is enough, because the handler reads it again at the next grab.
    dlg.warn = true;
    EXPECT_EQ(pixelIn(IDC_DIGITS), qRgb(255, 150, 150));
    // Shows that the colour set on the device context reaches the Qt widget's palette and doesn't
    // stay on the context.
    EXPECT_EQ(qobject_cast<QLineEdit*>(w(IDC_DIGITS))->palette().color(QPalette::Text), QColor(0, 0, 160));
    dlg.warn = false;
    EXPECT_EQ(pixelIn(IDC_DIGITS), plain);
}

TEST_F(EditSpinTest, ReturnBreaksTheLineOnlyWithWantReturn) {
    QWidget* lines = w(IDC_LINES);
    lines->setFocus();
    QTest::keyClicks(lines, "a");
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, "b");
    EXPECT_EQ(text(IDC_LINES), CString(u"a\r\nb"));
    EXPECT_EQ(dlg.okPressed, 0);

    // Without ES_WANTRETURN a plain Return goes to the dialog, where it counts as OK and adds no
    // line. Ctrl+Return still breaks the line.
    QWidget* notes = w(IDC_NOTES);
    notes->setFocus();
    QTest::keyClicks(notes, "c");
    QTest::keyClick(notes, Qt::Key_Return); // the default button's
    EXPECT_EQ(text(IDC_NOTES), CString(u"c"));
    EXPECT_EQ(dlg.okPressed, 1);
    QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(notes, "d");
    EXPECT_EQ(text(IDC_NOTES), CString(u"c\r\nd"));

    dlg.SetDlgItemText(IDC_LINES, u"x\r\ny");
    // Each CR LF pair must become one line break in the Qt widget, and come back as CR LF when
    // read.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(lines)->blockCount(), 2);
    EXPECT_EQ(text(IDC_LINES), CString(u"x\r\ny"));
}

TEST_F(EditSpinTest, UpDownTakesThePreviousControlAsBuddyAndSitsBesideIt) {
    EXPECT_EQ(spin.GetBuddy()->GetSafeHwnd(), ::GetDlgItem(dlg, IDC_COUNT));
    EXPECT_EQ(big.GetBuddy(), nullptr);
    QRect edit = w(IDC_COUNT)->geometry(), arrows = w(IDC_COUNT_SPIN)->geometry();
    EXPECT_FALSE(edit.intersects(arrows));
    // QRect::right() is the last column inside the rectangle, so a touching neighbour starts one
    // further on: left 10 and width 50 give right 59, and the arrows start at 60.
    EXPECT_EQ(arrows.left(), edit.right() + 1);
    EXPECT_EQ(arrows.top(), edit.top());
    EXPECT_EQ(arrows.height(), edit.height());
    // The default range runs downward until one is set.
    int lower = 0, upper = 0;
    spin.GetRange(lower, upper);
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 0);
}

TEST_F(EditSpinTest, ArrowsAndKeysStepWrapAndNotify) {
    // The range comes first, replacing the default of 100 down to 0 under which the up arrow would
    // count the other way. SetPos then returns the previous position, 0, not the new one.
    spin.SetRange(0, 12);
    EXPECT_EQ(spin.SetPos(12), 0);
    EXPECT_EQ(text(IDC_COUNT), CString(u"12"));
    clickArrow(IDC_COUNT_SPIN, true); // past the upper end: the lower
    EXPECT_EQ(text(IDC_COUNT), CString(u"0"));
    // The notification goes out before the step is made, so it carries the old position 12 and the
    // change of 1, not the wrapped result.
    ASSERT_EQ(dlg.deltas.size(), 1u);
    EXPECT_EQ(dlg.deltas[0].iPos, 12);
    EXPECT_EQ(dlg.deltas[0].iDelta, 1);
    EXPECT_EQ(dlg.deltas[0].hdr.idFrom, static_cast<UINT_PTR>(IDC_COUNT_SPIN));
    // One click makes two scroll messages: the new position when the step is done, and the end of
    // scrolling when the button is released.
    ASSERT_EQ(dlg.scrolls.size(), 2u);
    EXPECT_EQ(dlg.scrolls[0].code, static_cast<int>(SB_THUMBPOSITION));
    EXPECT_EQ(dlg.scrolls[0].pos, 0);
    EXPECT_EQ(dlg.scrolls[1].code, static_cast<int>(SB_ENDSCROLL));
    EXPECT_EQ(widgetOf(dlg)->focusWidget(), w(IDC_COUNT)); // a click leaves the focus in the buddy

    // The key is pressed in the buddy, and UDS_ARROWKEYS passes it on to the up-down. From 0 the
    // step to -1 leaves the range, so UDS_WRAP continues at 12.
    QTest::keyClick(w(IDC_COUNT), Qt::Key_Down); // below the lower end: the upper
    EXPECT_EQ(text(IDC_COUNT), CString(u"12"));
    QTest::keyClick(w(IDC_COUNT), Qt::Key_Down);
    // GetPos packs two results: the position in the low word and an error flag in the high word.
    EXPECT_EQ(LOWORD(spin.GetPos()), 11);
    EXPECT_EQ(HIWORD(spin.GetPos()), 0);

    // Typed into the buddy: the next step goes on from there; a text that is no number is an error.
    dlg.SetDlgItemText(IDC_COUNT, u"7");
    // The up-down still held 11 from the last key. Reading the buddy first makes the step 7 to 6,
    // not 11 to 10.
    clickArrow(IDC_COUNT_SPIN, false);
    EXPECT_EQ(text(IDC_COUNT), CString(u"6"));
    dlg.SetDlgItemText(IDC_COUNT, u"seven");
    // The text can't be read as a number, so the error flag is set and the low word keeps the last
    // good position, 6.
    EXPECT_NE(HIWORD(spin.GetPos()), 0);
    EXPECT_EQ(LOWORD(spin.GetPos()), 6);

    // A refused step changes nothing and sends no scroll.
    dlg.SetDlgItemText(IDC_COUNT, u"6");
    dlg.refuseSteps = true;
    // Emptied so that the count below covers this one click.
    dlg.scrolls.clear();
    clickArrow(IDC_COUNT_SPIN, true);
    EXPECT_EQ(text(IDC_COUNT), CString(u"6"));
    EXPECT_EQ(dlg.scrolls.size(), 1u); // only the release's SB_ENDSCROLL
}

TEST_F(EditSpinTest, WithoutWrapTheEndsHoldAndPositionsAreClampedAndGrouped) {
    big.SetBuddy(CWnd::FromHandle(::GetDlgItem(dlg, IDC_BIG)));
    big.SetRange32(0, 5000);
    // 9000 is cut to the upper limit 5000, and the return value is again the previous position.
    // The buddy shows a thousands separator because the style doesn't turn it off.
    EXPECT_EQ(big.SetPos32(9000), 0);
    EXPECT_EQ(text(IDC_BIG), CString(u"5,000"));
    // Without UDS_WRAP the step to 5001 is held at 5000, where the other up-down would start again
    // at its lower end.
    clickArrow(IDC_BIG_SPIN, true);
    EXPECT_EQ(text(IDC_BIG), CString(u"5,000"));
    big.SetPos32(-3);
    EXPECT_EQ(text(IDC_BIG), CString(u"0"));
    clickArrow(IDC_BIG_SPIN, false);
    // Starts as TRUE so that the check below proves the call cleared it.
    BOOL error = TRUE;
    EXPECT_EQ(big.GetPos32(&error), 0);
    EXPECT_FALSE(error);
    // The grouped text has to be read back as 1234 before the step can give 1235, so the separator
    // must survive the round trip.
    dlg.SetDlgItemText(IDC_BIG, u"1,234");
    QTest::keyClick(w(IDC_BIG), Qt::Key_Up);
    EXPECT_EQ(text(IDC_BIG), CString(u"1,235"));
}

TEST_F(EditSpinTest, DropDownListSelectsNothingUntilToldAndKeepsMinusOneAsData) {
    CComboBox pick;
    ASSERT_TRUE(pick.Attach(::GetDlgItem(dlg, IDC_PICK)));
    for (const char16_t* t : {u"None", u"Solid", u"Dash"})
        pick.AddString(t);
    EXPECT_EQ(pick.GetCurSel(), CB_ERR);
    // Stored data of -1 looks the same as CB_ERR, so a caller can't tell it from a failed lookup
    // by the value alone. The lookups below show both cases.
    EXPECT_EQ(pick.SetItemData(0, static_cast<DWORD_PTR>(-1)), CB_OKAY);
    EXPECT_EQ(static_cast<int>(pick.GetItemData(0)), -1);
    EXPECT_EQ(static_cast<int>(pick.GetItemData(1)), 0); // an item's data starts at 0
    EXPECT_EQ(static_cast<int>(pick.GetItemData(9)), CB_ERR);
    CString s;
    EXPECT_EQ(pick.GetLBText(9, s), CB_ERR);
    // The search is by prefix and ignores case. It tries Dash, wraps round, and finds None at
    // index 0.
    EXPECT_EQ(pick.FindString(1, u"n"), 0); // from after item 1, round to the top
    // Starting from -1 searches from the top. The exact form also ignores case but needs the whole
    // text, so Das doesn't match Dash.
    EXPECT_EQ(pick.FindStringExact(-1, u"dash"), 2);
    EXPECT_EQ(pick.FindStringExact(-1, u"Das"), CB_ERR);

    // The user's key selects; deleting the selected item leaves nothing selected.
    w(IDC_PICK)->setFocus();
    QTest::keyClick(w(IDC_PICK), Qt::Key_Down);
    EXPECT_EQ(pick.GetCurSel(), 0);
    pick.SetCurSel(1);
    // DeleteString returns how many items remain. Solid was selected at index 1 and moves to 0
    // when None goes. The next call deletes Solid itself, which leaves one item and no selection.
    EXPECT_EQ(pick.DeleteString(0), 2);
    EXPECT_EQ(pick.GetCurSel(), 0); // the selection follows its item
    EXPECT_EQ(pick.DeleteString(0), 1);
    EXPECT_EQ(pick.GetCurSel(), CB_ERR);
    // The control belongs to the dialog, so the local wrapper gives up the handle before it goes
    // out of scope.
    pick.Detach();
}
