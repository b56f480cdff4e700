// The chart toolbar in a stand-in for the control's window: the buttons' commands, enabling, the jog
// bar (speeds, the tip, the jump at release, sample ids held to the valid range), layout and the
// refresh throttle. Input is real mouse input to the toolbar's controls.
#include "engine/graph/graph_manager.h"
#include "graph_fixture.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window_class.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace graph_test;

namespace {

const CQCDateTime kStart(2024, 1, 10, 12, 0, 0, 0);

// A toolbar whose clock the test sets and that counts the WM_PAINTs of its window.
class ClockedToolbar : public CQCToolbar {
public:
    DWORD now = 5000;
    int paints = 0;
    // Stands in for the clock of the refresh throttle, so a test can skip seconds or cross the
    // 32-bit wrap without waiting.
    DWORD tickCount() const override { return now; }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_PAINT) ++paints;
        return CQCToolbar::WindowProc(msg, w, l);
    }
};

// The control's stand-in: records the commands it receives, paints the graph through a graph
// manager and creates the toolbar window on WM_CREATE.
class ChartWindow : public CommandWindow {
public:
    CQCGraphManager manager;
    // Read during WM_CREATE, so it must be set before CreateEx is called.
    CQCTimeSeriesGraph* graph = nullptr;
    bool toolbarCreated = false;

    int OnCreate(LPCREATESTRUCT cs) override {
        toolbarCreated = graph->createToolbar();
        return CWnd::OnCreate(cs);
    }
    void OnPaint() override {
        // CPaintDC also validates the window; without it the same WM_PAINT would keep coming back.
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        manager.setBounds(rc);
        manager.draw(&dc);
    }
};

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        vodid::gdi::ensureGuiApp();
        graph = new TestTimeSeriesGraph();
        graph->init();
        graph->setToolbar(toolbar = new ClockedToolbar());
        graph->setShowToolbar(true);
        graph->setWindowsHandler(new CQCWindowsHandler(&window));
        graph->setStartDate(kStart);
        graph->setDuration(CQCDuration(600, QCDurationSeconds));
        window.graph = graph.get();
        window.manager.addGraph(graph.get());
        // A popup without a border, so the client area has the full 640 by 300 pixels that
        // placeToolbar counts on.
        ASSERT_TRUE(window.CreateEx(0, nullptr, u"chart", WS_POPUP | WS_VISIBLE, 20, 300, 640, 300, nullptr,
                                    nullptr));
        ASSERT_TRUE(window.toolbarCreated);
        top = vodid::ui::widgetOf(window.GetSafeHwnd());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
        placeToolbar(640);
    }
    // Closes the window while the graph is still alive; left to the destructors, the graph
    // reference would go first, being declared later.
    void TearDown() override { window.DestroyWindow(); }

    void placeToolbar(int width) {
        const CSize e = toolbar->getExtent(nullptr);
        toolbar->getBounds() = CRect(0, 300 - e.cy, width, 300);
        toolbar->layout(nullptr);
        toolbar->show();
    }
    QWidget* item(UINT id) {
        return vodid::ui::widgetOf(::GetDlgItem(toolbar->GetSafeHwnd(), static_cast<int>(id)));
    }
    CRect itemRect(UINT id) {
        CRect r;
        ::GetWindowRect(::GetDlgItem(toolbar->GetSafeHwnd(), static_cast<int>(id)), &r);
        // GetWindowRect answers in screen coordinates; made relative to the toolbar, positions can
        // be compared across a resize.
        toolbar->ScreenToClient(&r);
        return r;
    }
    // Empties the record while reading it, so the next call gives only what was sent in between.
    std::vector<UINT> commands() {
        std::vector<UINT> ids;
        for (auto& c : window.commands) {
            EXPECT_EQ(c.second, 0);
            ids.push_back(c.first);
        }
        window.commands.clear();
        return ids;
    }
    // Sends what a scroll bar sends its parent, code in the low word and position in the high
    // word. Going past the bar gives exact positions, which a drag in pixels would not.
    void scroll(UINT code, int pos) {
        toolbar->SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos),
                             reinterpret_cast<LPARAM>(::GetDlgItem(toolbar->GetSafeHwnd(), IDC_QC_JOG)));
    }
    int jogPos() {
        return static_cast<int>(
            ::SendMessage(::GetDlgItem(toolbar->GetSafeHwnd(), IDC_QC_JOG), SBM_GETPOS, 0, 0));
    }

    SeriesFixtureScope scope;
    ChartWindow window;
    CQCRefPtr<TestTimeSeriesGraph> graph;
    ClockedToolbar* toolbar = nullptr;
    QWidget* top = nullptr;
};

TEST_F(ToolbarTest, EachButtonSendsItsCommandAndMirroredDirectionsSwapThePans) {
    const UINT ids[] = {1100, 1101, 1103, 1104, 1105, 1106, 1107, 1108, 1109};
    for (LONG direction : {0, 1, 2, 3}) {
        graph->setChartDirection(direction);
        const bool normal = direction == 0 || direction == 2;
        for (UINT id : ids) {
            QWidget* w = item(id);
            ASSERT_NE(w, nullptr) << id;
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        }
        // Only the first two commands trade places: in directions 1 and 3, button 1100 sends 32017
        // and 1101 sends 32016.
        const std::vector<UINT> expected = {normal ? 32016u : 32017u,
                                            normal ? 32017u : 32016u,
                                            32004,
                                            32008,
                                            32009,
                                            32010,
                                            32014,
                                            32015,
                                            32021};
        EXPECT_EQ(commands(), expected) << "direction " << direction;
    }
}

TEST_F(ToolbarTest, DisabledButtonsAreSilentAndRealTimeOffDisablesPanning) {
    toolbar->enableButtons(true, false, false, true);
    EXPECT_FALSE(toolbar->isEnabled(0)); // pan forced off with real-time on/off
    for (UINT id : {1100u, 1101u, 1102u, 1103u, 1106u, 1107u, 1108u})
        EXPECT_FALSE(item(id)->isEnabled()) << id;
    EXPECT_TRUE(item(1109)->isEnabled());
    // Five clicks give one command, that of 1109. The others must be dropped, not held back, or
    // they would turn up below once the buttons are enabled again.
    for (UINT id : {1100u, 1101u, 1104u, 1107u, 1109u})
        QTest::mouseClick(item(id), Qt::LeftButton, Qt::NoModifier, item(id)->rect().center());
    EXPECT_EQ(commands(), std::vector<UINT>{32021});
    toolbar->enableButtons(true, true, true, true);
    QTest::mouseClick(item(1100), Qt::LeftButton, Qt::NoModifier, item(1100)->rect().center());
    EXPECT_EQ(commands(), std::vector<UINT>{32016});
}

TEST_F(ToolbarTest, JogSpeedGrowsExponentiallyFromTheMiddle) {
    EXPECT_EQ(CQCToolbar::jogSpeed(0, 500), 0.0);
    // The arguments are the distance from the middle and the distance from there to the end. Five
    // times the distance gives about 1600 times the speed, so small moves stay fine while the ends
    // cover years.
    EXPECT_NEAR(CQCToolbar::jogSpeed(100, 500), 1.2624, 1e-4);
    EXPECT_NEAR(CQCToolbar::jogSpeed(500, 500), 2025.52, 1e-2);
    // A time chart jogs by days: the date the thumb reaches, mirrored charts the other way.
    const DATE start = kStart.toOleDate();
    struct Case {
        LONG direction;
        int pos;
        double days;
    } cases[] = {{0, 500, 0.0},     {0, 600, 1.2624}, {0, 400, -1.2624}, {0, 1000, 2025.52},
                 {1, 600, -1.2624}, {3, 0, 2025.52},  {2, 0, -2025.52}};
    for (const Case& c : cases) {
        graph->setChartDirection(c.direction);
        // Position 600 is 100 past the middle: 1.2624 days newer in direction 0, older in
        // direction 1. The thumb is not released between cases, so they form one jog and its start
        // date stays put.
        scroll(SB_THUMBTRACK, c.pos);
        EXPECT_NEAR(toolbar->getJogDate() - start, c.days, 1e-2) << c.direction << " " << c.pos;
        EXPECT_EQ(toolbar->getJogStartDate(), start);
    }
    EXPECT_EQ(commands(), std::vector<UINT>{32014}); // once per jog
}

TEST_F(ToolbarTest, DraggingTheThumbJogsShowsTheTipAndReleaseMovesTheGraph) {
    QWidget* bar = item(IDC_QC_JOG);
    ASSERT_NE(bar, nullptr);
    const QPoint middle = bar->rect().center();
    // The thumb rests in the middle of the bar, so a press there takes hold of it instead of
    // paging.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(bar, middle + QPoint(6, 0));
    QTest::mouseMove(bar, middle + QPoint(12, 0));
    ASSERT_TRUE(toolbar->isJogging());
    EXPECT_TRUE(toolbar->getTipWindow().IsWindowVisible());
    // Read while the jog is running; the graph must land on this date after the release.
    const DATE target = toolbar->getJogDate();
    EXPECT_GT(target, kStart.toOleDate()); // dragged towards the newer end
    // The tip stands above the toolbar.
    CRect tip, bounds;
    toolbar->getTipWindow().GetWindowRect(&tip);
    toolbar->GetWindowRect(&bounds);
    EXPECT_LE(tip.bottom, bounds.top + 2);
    vodid::gdi::savePng(top->grab().toImage(), VODID_ARTIFACTS_DIR "/engine_graph", "toolbar_jog_chart");
    vodid::gdi::savePng(vodid::ui::windowImage(toolbar->getTipWindow().GetSafeHwnd()),
                        VODID_ARTIFACTS_DIR "/engine_graph", "toolbar_jog_tip");
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, middle + QPoint(12, 0));

    // 32014, also the command of button 1107, comes when the jog begins, and 32013 when the
    // release moves the graph.
    EXPECT_EQ(commands(), (std::vector<UINT>{32014, 32013}));
    EXPECT_FALSE(toolbar->isJogging());
    EXPECT_FALSE(toolbar->getTipWindow().IsWindowVisible());
    // The target takes the same date conversion as the graph's start, so any rounding in it falls
    // on both sides.
    EXPECT_DOUBLE_EQ(graph->getStartDate().toOleDate(), CQCDateTime::fromOleDate(target).toOleDate());
    EXPECT_EQ(jogPos(), 500); // the thumb springs back
}

TEST_F(ToolbarTest, ScrollArrowsPanOneStepAndLeaveTheThumbInTheMiddle) {
    QWidget* bar = item(IDC_QC_JOG);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, bar->height() / 2));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 3, bar->height() / 2));
    graph->setChartDirection(1);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, bar->height() / 2));
    // The left arrow gives 32019 and the right one 32018; in direction 1 the left arrow gives
    // 32018. No 32014 appears, so the arrows do not begin a jog.
    EXPECT_EQ(commands(), (std::vector<UINT>{32019, 32018, 32018}));
    EXPECT_EQ(jogPos(), 500);
    EXPECT_FALSE(toolbar->isJogging());
}

TEST_F(ToolbarTest, SampleChartsJogBySamplesAndTheIdStaysInRange) {
    graph->setTimeBased(false);
    graph->setDuration(CQCDuration(50, QCDurationSamples));
    // At 600 the speed 1.2624 times 50 samples is 63.12, taking id 100 to 163. Full deflection is
    // about 101276 samples: down from 10 it is held at 0, up from 2147483000 at 2147483647, a sum
    // that does not fit a signed 32-bit number. Start id -5 reads as 4294967291 and is held at the
    // upper end too.
    struct Case {
        LONG startId;
        int pos;
        LONG expected;
    } cases[] = {{100, 500, 100},
                 {100, 600, 100 + static_cast<LONG>(1.2624 * 50)},
                 {100, 400, 100 - static_cast<LONG>(1.2624 * 50) - 1},
                 {10, 0, 0},
                 {2147483000, 1000, 2147483647},
                 {-5, 500, 2147483647}}; // the start id is taken as unsigned
    for (const Case& c : cases) {
        graph->setStartID(c.startId);
        scroll(SB_THUMBTRACK, c.pos);
        EXPECT_NEAR(toolbar->getJogId(), c.expected, 1) << c.startId << " " << c.pos;
        EXPECT_GE(toolbar->getJogId(), 0);
        // Ends the jog, so the next case begins from its own start id and does not continue this
        // one.
        scroll(SB_THUMBPOSITION, c.pos);
        EXPECT_EQ(graph->getStartID(), toolbar->getJogId());
    }
    // The tip shows the id on its second line and is wide enough for it.
    graph->setStartID(2147483000);
    scroll(SB_THUMBTRACK, 1000);
    CWnd& tip = toolbar->getTipWindow();
    CRect client;
    tip.GetClientRect(&client);
    CDC* dc = tip.GetDC();
    CFont font;
    LOGFONT lf{};
    ::GetObject(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf);
    font.CreateFontIndirect(&lf);
    CFont* old = dc->SelectObject(&font);
    CRect needed(0, 0, 0, 0);
    // DT_CALCRECT only works out the rectangle for the two lines and draws nothing.
    dc->DrawText(CString(u"ID:\n2147483647"), &needed, DT_CENTER | DT_CALCRECT);
    // The font must be out of the DC before the DC is given back and the font object is destroyed.
    dc->SelectObject(old);
    tip.ReleaseDC(dc);
    EXPECT_GE(client.Width(), needed.Width());
    EXPECT_GE(client.Height(), needed.Height());
    vodid::gdi::savePng(vodid::ui::windowImage(tip.GetSafeHwnd()), VODID_ARTIFACTS_DIR "/engine_graph",
                        "toolbar_jog_tip_id");
    // Ends the jog, so it is not left open when the window is torn down.
    scroll(SB_THUMBPOSITION, 1000);
}

TEST_F(ToolbarTest, WideningTheChartStretchesOnlyTheJogBar) {
    const CRect bar = itemRect(IDC_QC_JOG), first = itemRect(1100), next = itemRect(1101),
                last = itemRect(1109);
    EXPECT_EQ(next.left, bar.right + 1);
    placeToolbar(840);
    // All 200 added pixels go to the bar: 1100 to its left stays put, while 1101 and 1109 to its
    // right shift by 200 and keep their size.
    EXPECT_EQ(itemRect(IDC_QC_JOG).Width(), bar.Width() + 200);
    EXPECT_EQ(itemRect(1100), first);
    EXPECT_EQ(itemRect(1101), CRect(next.left + 200, next.top, next.right + 200, next.bottom));
    EXPECT_EQ(itemRect(1109), CRect(last.left + 200, last.top, last.right + 200, last.bottom));
    EXPECT_EQ(toolbar->getExtent(nullptr).cx, 840);
}

TEST_F(ToolbarTest, RefreshRepaintsAtMostOnceASecondAndAtOnceAfterTheTickWraps) {
    HWND h = toolbar->GetSafeHwnd();
    // Tells whether a repaint is pending and then clears it, because GetUpdateRect leaves the area
    // marked and the next check would see the old request.
    auto invalidated = [&] {
        RECT r;
        const bool any = ::GetUpdateRect(h, &r, FALSE);
        ::ValidateRect(h, nullptr);
        return any;
    };
    ::ValidateRect(h, nullptr);
    // The chart's own drawing may have refreshed already: start well after it.
    toolbar->now = 100000;
    toolbar->refresh();
    EXPECT_TRUE(invalidated());
    toolbar->now = 100900;
    toolbar->refresh();
    EXPECT_FALSE(invalidated());
    // This is 1001 ms after the repaint at 100000 but only 101 ms after the suppressed call, so a
    // suppressed refresh must not restart the second.
    toolbar->now = 101001;
    toolbar->refresh();
    EXPECT_TRUE(invalidated());
    toolbar->now = 0xFFFFFF00u;
    toolbar->refresh();
    EXPECT_TRUE(invalidated());
    // In unsigned arithmetic only 276 ms have passed since 0xFFFFFF00, which alone would suppress
    // the repaint; a tick below the last one makes it due at once.
    toolbar->now = 20; // wrapped: less than the last refresh
    toolbar->refresh();
    EXPECT_TRUE(invalidated());
}

TEST_F(ToolbarTest, DrawPaintsThroughTheWindowsOwnPaintMessage) {
    Canvas canvas;
    toolbar->Invalidate(FALSE);
    const int before = toolbar->paints;
    // The pending paint is carried out within the call, not left to the message loop: on return
    // the count has risen by one and no update area remains.
    toolbar->draw(&canvas.dc);
    EXPECT_EQ(toolbar->paints, before + 1);
    RECT r;
    EXPECT_FALSE(::GetUpdateRect(toolbar->GetSafeHwnd(), &r, FALSE));
    toolbar->draw(nullptr); // no context: nothing
    EXPECT_EQ(toolbar->paints, before + 1);
}

TEST(ToolbarWithoutWindowTest, EveryOperationIsSafeAndCreateNeedsAControl) {
    vodid::gdi::ensureGuiApp();
    CQCRefPtr<CQCToolbar> toolbar = new CQCToolbar();
    // Creation is refused without a handler and also with a handler that has no window. The calls
    // after it must then cope with a null window handle, and the extent stays 0 by 0.
    EXPECT_FALSE(toolbar->create(nullptr));
    CQCWindowsHandler noWindow(nullptr);
    EXPECT_FALSE(toolbar->create(&noWindow));
    toolbar->show();
    toolbar->refresh();
    toolbar->layout(nullptr);
    toolbar->enableButtons(false, false, false, false);
    EXPECT_EQ(toolbar->getExtent(nullptr), CSize(0, 0));
    EXPECT_EQ(toolbar->GetSafeHwnd(), nullptr);
}

} // namespace
