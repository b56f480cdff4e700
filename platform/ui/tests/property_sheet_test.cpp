// Property sheets: pages as child dialogs under tabs, switching by a real click on a tab, OK, Cancel
// and Apply reaching the pages, Escape on a page ending the sheet.
#include "platform/ui/modal_hook.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace uitest;
using namespace vodid::ui;

namespace {
// These ids tie the registered resources to the code: pages find their templates by the first two,
// and the third names a string used both as a page caption and as a sheet caption.
constexpr UINT kFirstId = 31101, kSecondId = 31102, kCaptionId = 31103;
const DialogTemplate kFirst{
    WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 160, 60, u"First", 8, u"MS Sans Serif",
    {editText(100, 7, 7, 100, 14)}};
// Differs from the first template in size, 200 by 90 against 160 by 60, so the sheet has to hold
// pages of unequal size.
const DialogTemplate kSecond{WS_POPUP | WS_CAPTION,
                             0,
                             0,
                             0,
                             200,
                             90,
                             u"Second",
                             8,
                             u"MS Sans Serif",
                             {autoCheckBox(u"Check", 101, 7, 7, 100, 10)}};
DialogResource firstResource(kFirstId, kFirst);
DialogResource secondResource(kSecondId, kSecond);
const StringResource captionResource{{kCaptionId, u"Settings of the pen"}};

// Records each notification in a log shared by the pages, so a test can check the order of calls
// across pages as well as within one.
class Page : public CPropertyPage {
public:
    Page(UINT id, std::vector<std::string>* log, const char* name, UINT caption = 0)
        : CPropertyPage(id, caption), log(log), name(name) {}
    BOOL OnSetActive() override { return note("active"), TRUE; }
    // The call is logged even when leaving is refused; a FALSE result keeps the sheet on this
    // page.
    BOOL OnKillActive() override { return note("leave"), allowLeave; }
    void OnOK() override { note("ok"); }
    void OnCancel() override { note("cancel"); }
    void note(const char* what) { log->push_back(std::string(name) + " " + what); }
    // Not owned: the log must outlive the page, so the tests declare it first.
    std::vector<std::string>* log;
    const char* name;
    BOOL allowLeave = TRUE;
};
} // namespace

TEST(PropertySheetTest, TabsSwitchPagesAndOkReachesThePagesThatExist) {
    ensureApp();
    std::vector<std::string> log;
    Page first(kFirstId, &log, "first", kCaptionId), second(kSecondId, &log, "second");
    CPropertySheet sheet(u"Pen");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    EXPECT_EQ(first.GetCaption(), CString(u"Settings of the pen")); // the caption string
    EXPECT_EQ(second.GetCaption(), CString(u"Second"));             // the template's caption
    // Declared before the hook, which captures it by reference, and filled in below; it must be
    // set before DoModal starts the loop that calls it.
    std::function<void()> interact;
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        EXPECT_EQ(r.dialog, &sheet);
        EXPECT_EQ(r.caption, CString(u"Pen"));
        EXPECT_EQ(log, (std::vector<std::string>{"first active"}));
        EXPECT_TRUE(first.GetSafeHwnd());
        EXPECT_FALSE(second.GetSafeHwnd()); // made when first shown
        EXPECT_EQ(first.GetParent(), &sheet);
        // The template asks for WS_CAPTION, but the page loses it when it becomes a child of the
        // sheet.
        EXPECT_FALSE(first.GetStyle() & WS_CAPTION);
        // The page lies inside the sheet, above the buttons; Apply starts disabled.
        CRect page, ok;
        first.GetWindowRect(&page);
        sheet.GetDlgItem(IDOK)->GetWindowRect(&ok);
        EXPECT_LT(page.bottom, ok.top);
        EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
        first.SetModified();
        EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
        // The rest happens in the sheet's own modal loop, by real clicks.
        QTimer::singleShot(0, [&] { interact(); });
        // Lets the sheet run its real modal loop, where the queued timer fires; another value,
        // such as IDCANCEL in the next test, becomes the result of DoModal.
        return kModalRun;
    });
    interact = [&] {
        QWidget* w = widgetOf(sheet.GetSafeHwnd());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        vodid::gdi::savePng(w->grab().toImage(), VODID_ARTIFACTS_DIR, "ui_property_sheet");
        // A page that refuses to be left keeps its tab.
        first.allowLeave = FALSE;
        // The point is reused for both clicks, so only allowLeave differs between the refused and
        // the accepted switch.
        CPoint tab = sheet.GetTabRect(1).CenterPoint();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(tab.x, tab.y));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        first.allowLeave = TRUE;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(tab.x, tab.y));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_EQ(sheet.GetActivePage(), &second);
        EXPECT_FALSE(first.IsWindowVisible());
        EXPECT_TRUE(second.IsWindowVisible());
        // Drops the entries from activation and the tab clicks, leaving only what OK causes.
        log.clear();
        QWidget* ok = widgetOf(sheet.GetDlgItem(IDOK)->GetSafeHwnd());
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    };
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Only the active page is asked to leave, then both pages get OK in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"second leave", "first ok", "second ok"}));
    // The windows are gone after DoModal, though the page objects still live on the stack.
    EXPECT_FALSE(first.GetSafeHwnd());
    EXPECT_FALSE(second.GetSafeHwnd());
}

TEST(PropertySheetTest, ApplyCancelAndEscape) {
    ensureApp();
    std::vector<std::string> log;
    Page first(kFirstId, &log, "first");
    CPropertySheet sheet(kCaptionId, nullptr);
    sheet.AddPage(&first);
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        EXPECT_EQ(r.caption, CString(u"Settings of the pen"));
        first.SetModified();
        ::SendMessage(::GetDlgItem(sheet.GetSafeHwnd(), ID_APPLY_NOW), BM_CLICK, 0, 0);
        // Applying clears the modified state set just above, so the button is disabled again.
        EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Apply gives leave and ok while the sheet stays open; the cancel that follows asks no page to
    // leave.
    EXPECT_EQ(log, (std::vector<std::string>{"first active", "first leave", "first ok", "first cancel"}));

    // Escape in a page's edit control ends the sheet as Cancel.
    log.clear();
    // The earlier hook is still in scope, but this newer one takes the next DoModal.
    ScopedModalHook run([&](const ModalRequest&) -> INT_PTR {
        CWnd* edit = first.GetDlgItem(100);
        EXPECT_TRUE(edit);
        // Posted rather than sent, so the key waits in the queue until the modal loop runs and can
        // handle it.
        if (edit) ::PostMessage(first.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
        return kModalRun;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(log, (std::vector<std::string>{"first active", "first cancel"}));
    CPropertySheet empty(u"none");
    // A sheet without pages fails with -1 instead of returning a button id.
    EXPECT_EQ(empty.DoModal(), -1);
}
