/*
 * Drives dialogs end to end: a modeless progress dialog, modal dialogs built from a small
 * name-and-count template, and message boxes. Most tests install a ScopedModalHook, which is
 * handed a ModalRequest and either answers with a button id, so no person is needed, or returns
 * kModalRun to let the real modal loop run. The answer then travels back as DoModal's or
 * MessageBox's result, with data exchange in between when the answer is IDOK. Hooks and dialogs
 * are locals of each test, so nothing they hold is carried into the next one.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_class.h"
#include "progress_dialog_fixture.h"
#include "ui_fixture.h"

#include <QTest>

#include <QGuiApplication>
#include <QScreen>

using namespace uitest;
using namespace vodid::ui;

namespace {
constexpr UINT kNameId = 31002;
// Positions and sizes are in dialog units, which scale with the font named here. OK is the default
// push button, which is why Enter ends this dialog with IDOK.
const DialogTemplate kName{WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                           0,
                           0,
                           0,
                           160,
                           60,
                           u"Name",
                           8,
                           u"MS Sans Serif",
                           {ltext(u"Name:", IDC_STATIC, 7, 9, 30, 8), editText(100, 40, 7, 110, 14),
                            editText(101, 40, 25, 40, 14), defPushButton(u"OK", IDOK, 50, 42, 50, 14),
                            pushButton(u"Cancel", IDCANCEL, 104, 42, 50, 14)}};
// Ties the template to its id, so that CDialog(kNameId) can find it when DoModal builds the
// window. At namespace scope it outlives each test's dialogs.
DialogResource nameResource(kNameId, kName);

class NameDlg : public CDialog {
public:
    NameDlg() : CDialog(kNameId) {}
    CString m_name = u"initial";
    int m_count = 3;
    // Starts false, so a true value proves both that OnInitDialog ran and that the controls
    // existed by then.
    bool initSawControls = false;
    BOOL OnInitDialog() override {
        // The base call comes first because it runs DoDataExchange to load the members into the
        // controls. Without it the edits would open empty.
        CDialog::OnInitDialog();
        initSawControls = GetDlgItem(100) != nullptr;
        return TRUE;
    }
    // One routine serves both directions: members to controls at start, controls to members on OK.
    // The range check directly follows the transfer of the value it checks, so a refusal can be
    // tied to edit 101.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 100, m_name);
        DDX_Text(dx, 101, m_count);
        DDV_MinMaxInt(dx, m_count, 0, 99);
    }
};
} // namespace

TEST(DialogTest, ModelessProgressDialogShowsItsTextsAndDeletesItselfOnCancel) {
    ensureApp();
    // A static flag outlives any one dialog, so it is reset here before the test reads it.
    ProgressDlg::cancelled = false;
    // Created with new because the dialog deletes itself when cancelled. A local object, or a
    // delete in this test, would free it twice.
    auto* dlg = new ProgressDlg;
    dlg->m_strDocName = u"Untitled";
    dlg->m_strPageText = u"Pages: 1 of 1";
    dlg->m_strPrinterName = u"PDF";
    dlg->m_strPortName = u"/tmp/x.pdf";
    ASSERT_TRUE(dlg->Create(kProgressDialogId, nullptr));
    // Kept in a local because it is still needed after the dialog object is gone.
    HWND h = dlg->GetSafeHwnd();
    EXPECT_TRUE(::IsWindowVisible(h));
    CString text;
    dlg->GetDlgItemText(201, text);
    EXPECT_EQ(text, CString(u"Untitled"));
    dlg->GetDlgItemText(204, text);
    EXPECT_EQ(text, CString(u"Pages: 1 of 1"));
    dlg->GetDlgItemText(203, text);
    EXPECT_EQ(text, CString(u"/tmp/x.pdf"));

    // Size from dialog units through the dialog font, centred on the screen.
    SIZE base = dialogBaseUnits(8, u"MS Sans Serif");
    EXPECT_GE(base.cx, 4);
    EXPECT_LE(base.cx, 9);
    EXPECT_GE(base.cy, 10);
    EXPECT_LE(base.cy, 18);
    RECT client;
    dlg->GetClientRect(&client);
    // Horizontal dialog units are quarters of the base width, vertical ones eighths of the base
    // height. With a base of 6 by 13, 133 gives 199.5, rounded to 200, and 95 gives 154.375,
    // rounded to 154.
    EXPECT_EQ(client.right, MulDiv(133, base.cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(95, base.cy, 8));
    RECT cancel{46, 74, 86, 88};
    // Converts the rectangle in place from dialog units to pixels, so it can be compared with the
    // button's real position in client coordinates.
    dlg->MapDialogRect(&cancel);
    RECT button;
    dlg->GetDlgItem(IDCANCEL)->GetWindowRect(&button);
    dlg->ScreenToClient(&button);
    EXPECT_EQ(button.left, cancel.left);
    EXPECT_EQ(button.top, cancel.top);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    RECT wr;
    dlg->GetWindowRect(&wr);
    // The two pixels of slack absorb the halves lost when integer centres are computed.
    EXPECT_NEAR((wr.left + wr.right) / 2, screen.center().x(), 2);

    // For a person to look at.
    QWidget* shown = vodid::ui::widgetOf(h);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    vodid::gdi::savePng(shown->grab().toImage(), VODID_ARTIFACTS_DIR, "ui_progress_dialog");

    // Cancel pressed: the dialog aborts, destroys its window and deletes itself.
    ::SendMessage(::GetDlgItem(h, IDCANCEL), BM_CLICK, 0, 0);
    // From here on dlg dangles, so the checks use only the statics and the saved handle.
    EXPECT_TRUE(ProgressDlg::cancelled);
    EXPECT_EQ(ProgressDlg::alive, 0);
    EXPECT_FALSE(::IsWindow(h));
}

TEST(DialogTest, ModalDialogAnsweredByTheHookExchangesData) {
    ensureApp();
    NameDlg dlg;
    int asked = 0;
    // Runs inside DoModal, once the window and its controls exist. It plays the user by filling in
    // the edits, and the returned IDOK then counts as pressing OK, which copies the edits into the
    // members.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        ++asked;
        EXPECT_EQ(r.kind, ModalKind::Dialog);
        EXPECT_EQ(r.dialog, &dlg);
        EXPECT_EQ(r.templateId, kNameId);
        EXPECT_EQ(r.caption, CString(u"Name"));
        CString shown;
        r.dialog->GetDlgItemText(100, shown);
        EXPECT_EQ(shown, CString(u"initial")); // OnInitDialog loaded the members
        r.dialog->SetDlgItemText(100, u"Pump 7");
        r.dialog->SetDlgItemText(101, u"12");
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dlg.initSawControls);
    EXPECT_EQ(dlg.m_name, CString(u"Pump 7"));
    EXPECT_EQ(dlg.m_count, 12);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(DialogTest, FailedValidationKeepsTheMembersAndCancels) {
    ensureApp();
    NameDlg dlg;
    std::vector<CString> boxes;
    // Called twice, the second time for the message box that the failed check raises while the
    // first request is still being dealt with. The kind has to be tested first to tell the two
    // apart.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        if (r.kind == ModalKind::MessageBox) {
            boxes.push_back(r.text);
            return IDOK;
        }
        r.dialog->SetDlgItemText(100, u"changed");
        r.dialog->SetDlgItemText(101, u"500"); // outside 0..99
        return IDOK;
    });
    // The hook answered IDOK, but 500 is above 99, so the dialog can't end with OK and reports a
    // cancel.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dlg.m_count, 500); // DDX ran before DDV refused it, as the framework does
}

TEST(DialogTest, ModalLoopEndsByEndDialogFromATimer) {
    ensureApp();
    class TimedDlg : public NameDlg {
    public:
        BOOL OnInitDialog() override {
            NameDlg::OnInitDialog();
            SetTimer(5, 20);
            return TRUE;
        }
        void OnTimer(UINT_PTR id) override {
            // The value given to EndDialog becomes DoModal's result. 4242 can't be mistaken for a
            // button id such as IDOK or IDCANCEL.
            if (id == 5) EndDialog(4242);
        }
    } dlg;
    ScopedModalHook hook([](const ModalRequest&) { return kModalRun; });
    EXPECT_EQ(dlg.DoModal(), 4242);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(DialogTest, EscapeAndEnterEndAModalDialog) {
    ensureApp();
    class KeyDlg : public NameDlg {
    public:
        UINT key = VK_ESCAPE;
        BOOL OnInitDialog() override {
            NameDlg::OnInitDialog();
            // Posted, not sent, so the key waits in the queue until the modal loop runs. Sent, it
            // would be handled while the dialog is still initialising.
            PostMessage(WM_KEYDOWN, key, 1);
            return TRUE;
        }
    } dlg;
    ScopedModalHook hook([](const ModalRequest&) { return kModalRun; });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The same object runs again with a new window. Its count is still 3, within 0 to 99, so
    // validation lets OK through.
    dlg.key = VK_RETURN;
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(DialogTest, MessageBoxesGoThroughTheHookOrAnswerTheDefaultButton) {
    ensureApp();
    {
        ModalRequest seen;
        // Confined to this block, so the hook is gone before the default-button checks below. IDNO
        // is not the default of MB_YESNO, so getting it back shows the hook answered.
        ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
            seen = r;
            return IDNO;
        });
        EXPECT_EQ(::MessageBox(nullptr, u"Delete the pen?", u"Trend", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(seen.kind, ModalKind::MessageBox);
        EXPECT_EQ(seen.text, CString(u"Delete the pen?"));
        EXPECT_EQ(seen.caption, CString(u"Trend"));
        EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION);
    }
    // No hook and no display: the default button answers.
    ASSERT_FALSE(canShowDialogs());
    EXPECT_EQ(AfxMessageBox(u"Saved.", MB_OK), IDOK);
    EXPECT_EQ(::MessageBox(nullptr, u"Go on?", u"Trend", MB_YESNO), IDYES);
    // MB_DEFBUTTON3 picks the third of Yes, No and Cancel, hence IDCANCEL.
    EXPECT_EQ(::MessageBox(nullptr, u"Go on?", u"Trend", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(::MessageBox(nullptr, u"Retry?", u"Trend", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

TEST(DialogTest, AModalDialogDisablesItsOwnerButNotItself) {
    ensureApp();
    RecordingWnd owner;
    ASSERT_TRUE(owner.createTop(300, 200));
    class OwnedDlg : public NameDlg {
    public:
        // NameDlg's constructor takes no parent, so the member that DoModal reads is set directly.
        explicit OwnedDlg(CWnd* parent) { m_pParentWnd = parent; }
    } dlg(&owner);
    // Each flag starts at the opposite of what is expected, so a hook that never ran would fail
    // the checks.
    bool ownerEnabled = true, dialogEnabled = false, editEnabled = false;
    HWND seenOwner = nullptr;
    // The states have to be sampled in here, because the owner is enabled again by the time
    // DoModal returns.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        seenOwner = r.owner;
        ownerEnabled = ::IsWindowEnabled(owner.GetSafeHwnd());
        dialogEnabled = ::IsWindowEnabled(r.dialog->GetSafeHwnd());
        editEnabled = r.dialog->GetDlgItem(100)->IsWindowEnabled();
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(seenOwner, owner.GetSafeHwnd());
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(dialogEnabled);
    EXPECT_TRUE(editEnabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    // A parent object without a window is no owner.
    CWnd none;
    // The hook is still installed and overwrites seenOwner, which until now holds the first
    // owner's handle.
    OwnedDlg orphan(&none);
    EXPECT_EQ(orphan.DoModal(), IDCANCEL);
    EXPECT_EQ(seenOwner, nullptr);
}
