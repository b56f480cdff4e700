/*
 * Exercises windows through CWnd and through plain handles: message order, text and geometry,
 * painting, registered classes, owned popups and the redraw switch. LoggingWnd appends its
 * messages to g_log, which a test clears before a step and then compares as a whole. PaintWnd
 * counts its paints and fills a fixed rectangle, so tests can check both how often it painted and
 * which pixels resulted. Paints left to the event loop are awaited with pumpUntil, while the
 * results of UpdateWindow are mostly checked straight away.
 */
#include "platform/gdi/brush.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_class.h"
#include "ui_fixture.h"

#include <QTest>

using namespace uitest;

namespace {
// Parent and child write to the same list, which is what makes their relative order visible.
std::vector<std::string> g_log;

class LoggingWnd : public CWnd {
public:
    std::string name;
    bool failCreate = false;
    bool* deleted = nullptr;
    explicit LoggingWnd(std::string n) : name(std::move(n)) {}
    int OnCreate(LPCREATESTRUCT cs) override {
        g_log.push_back(name + ":create");
        // Answering -1 from OnCreate abandons the creation: CreateEx then fails and the object is
        // left without a handle.
        if (failCreate) return -1;
        return CWnd::OnCreate(cs);
    }
    void OnDestroy() override {
        g_log.push_back(name + ":destroy");
        CWnd::OnDestroy();
    }
    void OnNcDestroy() override {
        // Logged before the base call, in which CWnd lets go of its handle.
        g_log.push_back(name + ":ncdestroy");
        CWnd::OnNcDestroy();
    }
    void OnSize(UINT, int cx, int cy) override {
        g_log.push_back(name + ":size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
};

class PaintWnd : public CWnd {
public:
    int paints = 0;
    bool againOnce = false;
    COLORREF color = RGB(0, 128, 255);
    void OnPaint() override {
        ++paints;
        // Constructing the paint DC marks the window as up to date. An Invalidate before this line
        // would be swallowed by it; one after it asks for another paint.
        CPaintDC dc(this);
        if (againOnce) {
            // Cleared before the request, or each paint would ask for the next without end.
            againOnce = false;
            Invalidate(FALSE); // asked for while painting: comes as a paint of its own
        }
        CBrush b;
        b.CreateSolidBrush(color);
        // Right and bottom are exclusive, so columns 10 to 59 and rows 10 to 39 are filled. The
        // tests sample (20, 20) inside and (80, 60) outside.
        RECT r{10, 10, 60, 40};
        dc.FillRect(&r, &b);
    }
};
} // namespace

TEST(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
    ensureApp();
    g_log.clear();
    LoggingWnd parent("parent"), child("child");
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(child.Create(nullptr, u"c", WS_CHILD, RECT{5, 5, 55, 35}, &parent, 12));
    EXPECT_EQ(child.GetDlgCtrlID(), 12);
    EXPECT_EQ(parent.GetDlgItem(12), &child);
    EXPECT_EQ(child.GetParent(), &parent);
    // The child's rectangle from (5, 5) to (55, 35) gives the size 50x30. The parent's messages
    // are complete before the child is created.
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent:create", "parent:size 200x100", "child:create",
                                               "child:size 50x30"}));
    g_log.clear();
    child.MoveWindow(0, 0, 80, 20);
    EXPECT_EQ(g_log, std::vector<std::string>{"child:size 80x20"});
    g_log.clear();
    // Kept in a local, because the wrapper's own handle is null after the destruction.
    HWND ch = child.GetSafeHwnd();
    parent.DestroyWindow();
    // WM_DESTROY goes from parent to child, the final message from child to parent, so a parent's
    // OnDestroy can still reach its children.
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent:destroy", "child:destroy", "child:ncdestroy",
                                               "parent:ncdestroy"}));
    EXPECT_EQ(parent.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(::IsWindow(ch));
    EXPECT_EQ(CWnd::FromHandle(ch), nullptr);

    LoggingWnd refused("refused");
    refused.failCreate = true;
    EXPECT_FALSE(refused.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(refused.GetSafeHwnd(), nullptr);
}

TEST(WindowTest, TextGeometryAndTemporaryWrappers) {
    ensureApp();
    RecordingWnd top;
    ASSERT_TRUE(top.createTop(300, 200));
    top.SetWindowText(u"Trend – Pump 7");
    CString t;
    top.GetWindowText(t);
    EXPECT_EQ(t, CString(u"Trend – Pump 7"));
    HWND edit = CreateWindowEx(0, u"EDIT", u"abc", WS_CHILD | WS_VISIBLE, 20, 30, 100, 20, top.GetSafeHwnd(),
                               reinterpret_cast<HMENU>(100), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The edit box was made from a plain call without a CWnd, so FromHandle supplies a temporary
    // wrapper. FromHandlePermanent knows only attached objects and answers null.
    CWnd* temp = CWnd::FromHandle(edit);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
    temp->SetWindowText(u"xyz");
    CString e;
    top.GetDlgItemText(100, e);
    EXPECT_EQ(e, CString(u"xyz"));
    RECT rc;
    temp->GetClientRect(&rc);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(rc.bottom, 20);
    POINT p{0, 0};
    temp->ClientToScreen(&p);
    POINT q{0, 0};
    top.ClientToScreen(&q);
    // Subtracting the two screen origins leaves the child's place in its parent, wherever the
    // parent stands on the screen.
    EXPECT_EQ(p.x - q.x, 20);
    EXPECT_EQ(p.y - q.y, 30);
    EXPECT_TRUE(::IsWindowVisible(edit));
    temp->ShowWindow(SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(edit));
    // The answer tells whether the window was disabled before the call; it was enabled, hence
    // FALSE.
    EXPECT_FALSE(temp->EnableWindow(FALSE));
    EXPECT_FALSE(temp->IsWindowEnabled());
}

// A window that brings a child up to date while it paints (as the chart does with its toolbar): the
// child paints at once into its surface, without a repaint inside the toolkit's paint.
TEST(WindowTest, UpdateWindowWhilePaintingPaintsTheChildAtOnce) {
    ensureApp();
    struct Parent : PaintWnd {
        PaintWnd* child = nullptr;
        // -1 means not measured yet. The check in OnPaint uses it to run the nested update only
        // once.
        int childPaintsSeen = -1;
        void OnPaint() override {
            PaintWnd::OnPaint();
            if (!child || childPaintsSeen >= 0) return;
            const int before = child->paints;
            child->color = RGB(0, 160, 0);
            child->Invalidate();
            child->UpdateWindow();
            childPaintsSeen = child->paints - before;
        }
    } parent;
    PaintWnd child;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr));
    ASSERT_TRUE(child.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 100, 40, 80, 60, parent.GetSafeHwnd(),
                               nullptr));
    QWidget* widget = vodid::ui::widgetOf(parent.GetSafeHwnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    ASSERT_TRUE(pumpUntil([&] { return child.paints > 0 && parent.paints > 0; }));
    // The child is handed over only after both windows have painted, so the first paints can't set
    // off the nested update.
    parent.child = &child;
    parent.Invalidate();
    ASSERT_TRUE(pumpUntil([&] { return parent.childPaintsSeen >= 0; }));
    EXPECT_EQ(parent.childPaintsSeen, 1);
    // The green of 160 is A0 in hexadecimal, and the point lies in the child's own coordinates.
    EXPECT_EQ(vodid::ui::windowImage(child.GetSafeHwnd()).pixel(20, 20) & 0xFFFFFF, 0x00A000u);
    pumpFor(20);
    // The same point seen from the parent: the child sits at (100, 40), so (20, 20) becomes (120,
    // 60).
    EXPECT_EQ(widget->grab().toImage().pixel(120, 60) & 0xFFFFFF, 0x00A000u) << "shown in the window";
}

TEST(WindowTest, PaintingGoesToTheWindowSurface) {
    ensureApp();
    PaintWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr));
    QWidget* widget = vodid::ui::widgetOf(w.GetSafeHwnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    ASSERT_TRUE(pumpUntil([&] { return w.paints > 0; }));
    QImage img = vodid::ui::windowImage(w.GetSafeHwnd());
    EXPECT_EQ(img.pixel(20, 20) & 0xFFFFFF, 0x0080FFu);
    EXPECT_EQ(img.pixel(80, 60) & 0xFFFFFF, 0xFFFFFFu); // erased with the window colour

    // Invalidate + UpdateWindow repaint at once.
    int before = w.paints;
    w.color = RGB(255, 0, 0);
    w.Invalidate();
    w.UpdateWindow();
    EXPECT_EQ(w.paints, before + 1);
    EXPECT_EQ(vodid::ui::windowImage(w.GetSafeHwnd()).pixel(20, 20) & 0xFFFFFF, 0xFF0000u);
    w.againOnce = true;
    w.Invalidate();
    w.UpdateWindow();
    // Three paints since the count was taken: the red one, the one forced by UpdateWindow, and the
    // one requested inside it, which may need the event loop.
    ASSERT_TRUE(pumpUntil([&] { return w.paints == before + 3; }));

    // A client DC draws at any time; what it drew stays on the surface.
    {
        // The inner block releases the DC before the surface is read.
        CClientDC dc(&w);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
        dc.FillSolidRect(70, 50, 10, 10, RGB(0, 200, 0));
    }
    EXPECT_EQ(vodid::ui::windowImage(w.GetSafeHwnd()).pixel(75, 55) & 0xFFFFFF, 0x00C800u);
    QImage shown = widget->grab().toImage();
    pumpFor(20);
    // Taken again after events have run, to show that the drawn square survives without OnPaint
    // drawing it.
    shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixel(75, 55) & 0xFFFFFF, 0x00C800u);
}

namespace {
int g_classProcCalls = 0;
LRESULT countingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_APP + 9) {
        ++g_classProcCalls;
        // A value that differs from the default procedure's 0, so the answer shows which procedure
        // ran.
        return 77;
    }
    return ::DefWindowProc(h, msg, w, l);
}
} // namespace

TEST(WindowTest, RegisteredClassesGiveTheirProcedureBackgroundAndCursor) {
    ensureApp();
    WNDCLASS wc{};
    wc.lpfnWndProc = countingProc;
    wc.lpszClassName = u"VodidTestClass";
    wc.hCursor = LoadCursor(nullptr, IDC_SIZEWE);
    // A class background may be a system colour index plus one; the one is added so that index 0
    // does not look like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    ASSERT_NE(RegisterClass(&wc), 0);
    // The class was registered with capitals, and the lower-case name must find it.
    HWND h = CreateWindowEx(0, u"vodidtestclass", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(::SendMessage(h, WM_APP + 9, 0, 0), 77);
    EXPECT_EQ(g_classProcCalls, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vodid::ui::widgetOf(h)));
    // Any colour but opaque white ends the wait; the exact colour is compared afterwards.
    ASSERT_TRUE(pumpUntil([&] { return vodid::ui::windowImage(h).pixel(5, 5) != 0xFFFFFFFFu; }));
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    QRgb want = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    EXPECT_EQ(vodid::ui::windowImage(h).pixel(5, 5), want);
    ::SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    ::DestroyWindow(h);

    CBrush green;
    green.CreateSolidBrush(RGB(0, 160, 0));
    LPCTSTR name = AfxRegisterWndClass(CS_DBLCLKS, nullptr, green);
    // This compares pointers, so the second call has to return the very same string, not just
    // equal text.
    EXPECT_EQ(AfxRegisterWndClass(CS_DBLCLKS, nullptr, green), name); // same properties, same class
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, name, u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vodid::ui::widgetOf(w.GetSafeHwnd())));
    ASSERT_TRUE(pumpUntil(
        [&] { return (vodid::ui::windowImage(w.GetSafeHwnd()).pixel(5, 5) & 0xFFFFFF) == 0x00A000u; }));
    w.DestroyWindow();
}

TEST(WindowTest, OwnedPopupsGoWithTheirOwner) {
    ensureApp();
    RecordingWnd owner;
    ASSERT_TRUE(owner.createTop(200, 100));
    RecordingWnd tip;
    ASSERT_TRUE(tip.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, u"", WS_POPUP | WS_BORDER, 10, 10, 80,
                             20, owner.GetSafeHwnd(), nullptr));
    EXPECT_EQ(tip.GetOwner(), &owner);
    EXPECT_EQ(tip.GetParent(), &owner);
    EXPECT_FALSE(tip.IsWindowVisible());
    // SW_SHOWNA shows the popup without activating it.
    tip.ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_TRUE(vodid::ui::widgetOf(tip.GetSafeHwnd())->isWindow());
    // Screen coordinates: a popup's client origin is where it was placed.
    POINT p{0, 0};
    tip.ClientToScreen(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
    // From here on only WM_DESTROY is recorded; the owner's destruction has to send it exactly
    // once.
    tip.watch = {WM_DESTROY};
    owner.DestroyWindow();
    EXPECT_EQ(tip.of(WM_DESTROY).size(), 1u);
    EXPECT_EQ(tip.GetSafeHwnd(), nullptr);
}

TEST(WindowTest, SetRedrawOffHoldsPaintsUntilItIsOnAgain) {
    ensureApp();
    PaintWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vodid::ui::widgetOf(w.GetSafeHwnd())));
    ASSERT_TRUE(pumpUntil([&] { return w.paints > 0; }));
    w.SendMessage(WM_SETREDRAW, FALSE, 0);
    // Counted after redraw is switched off, and the 50 ms of events below give an unwanted paint
    // time to appear.
    const int before = w.paints;
    w.Invalidate();
    pumpFor(50);
    EXPECT_EQ(w.paints, before) << "no paint while redraw is off";
    w.SendMessage(WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(pumpUntil([&] { return w.paints > before; })) << "on again: the window repaints";
}
