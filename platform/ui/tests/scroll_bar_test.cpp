// The vertical scroll-bar control in a tool window without owner, beside a borderless child dialog made
// at run time: the scroll codes a person's clicks and drags send, and a position that changes only when
// the program sets it.
#include "platform/ui/dialog.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/window_class.h"
#include "scroll_bar_input.h"
#include "ui_fixture.h"

#include <QWidget>

using namespace uitest;
using namespace vodid::ui;

namespace {

// The template gives the bar this id, and SetUp uses it to fetch the handle.
constexpr int IDC_BAR = 502;

// The template lacks WS_VISIBLE, so the window stays hidden until SetUp shows it.
const DialogTemplate kToolTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    WS_EX_TOOLWINDOW,
    0,
    0,
    160,
    120,
    u"Tool",
    8,
    u"MS Sans Serif",
    {control(u"", IDC_BAR, u"SCROLLBAR", SBS_VERT | WS_VISIBLE, 140, 0, 10, 110)}};
// This one is hidden at first too, and has neither caption nor popup style, so it must be given a
// parent.
const DialogTemplate kChildTemplate{
    WS_CHILD, 0, 0, 0, 120, 16, u"", 8, u"MS Sans Serif", {editText(1001, 2, 1, 100, 14, WS_BORDER)}};

// The record keeps the handle, not the CScrollBar pointer, so it can be compared by window
// whichever wrapper object was passed.
struct Scroll {
    UINT code;
    int pos;
    HWND bar;
};

class ToolDlg : public CDialog {
public:
    std::vector<Scroll> scrolls;

protected:
    // The handler only records. It sets no position, so whatever the bar shows after a click or
    // drag is the control's own doing.
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
        scrolls.push_back({code, static_cast<int>(pos), bar ? bar->GetSafeHwnd() : nullptr});
    }
};

class ScrollBarTest : public ::testing::Test {
protected:
    // The order matters: row needs tool as its parent, and the bar can be attached only once the
    // template has made the control. Position 3 lies inside the range 0 to 11, so steps up and
    // down both have room.
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(tool.CreateIndirect(&kToolTemplate, nullptr));
        ASSERT_TRUE(row.CreateIndirect(&kChildTemplate, &tool));
        row.ShowWindow(SW_SHOW);
        tool.ShowWindow(SW_SHOW);
        ASSERT_TRUE(pumpUntil([&] { return widgetOf(tool)->isVisible(); }));
        bar.Attach(::GetDlgItem(tool, IDC_BAR));
        bar.SetScrollRange(0, 11, FALSE);
        bar.SetScrollPos(3);
    }
    // Detach comes first, so the wrapper gives up the handle while the control still exists; then
    // the child goes before its parent.
    void TearDown() override {
        bar.Detach();
        row.DestroyWindow();
        tool.DestroyWindow();
    }
    // The cast gives null if the control is not backed by a QScrollBar.
    QScrollBar* qbar() { return qobject_cast<QScrollBar*>(widgetOf(bar)); }
    std::vector<UINT> codes() const {
        std::vector<UINT> out;
        for (const Scroll& s : tool.scrolls)
            out.push_back(s.code);
        return out;
    }

    ToolDlg tool;
    CDialog row;
    CScrollBar bar;
};

TEST_F(ScrollBarTest, AToolWindowWithoutOwnerHoldsABorderlessChildDialog) {
    EXPECT_EQ(::GetParent(tool), nullptr);
    // The mask removes the hint bits, leaving the window type alone to compare.
    EXPECT_EQ(widgetOf(tool)->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(::GetParent(row), tool.GetSafeHwnd());
    QWidget* child = widgetOf(row);
    EXPECT_FALSE(child->isWindow());
    EXPECT_EQ(child->parentWidget(), widgetOf(tool));
    EXPECT_TRUE(child->isVisible());
    EXPECT_NE(::GetDlgItem(row, 1001), nullptr);
}

TEST_F(ScrollBarTest, RangeAndPositionAreTheProgramsAndClampToTheRange) {
    EXPECT_EQ(bar.GetScrollPos(), 3);
    int lo = -1, hi = -1;
    bar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 11);
    EXPECT_EQ(bar.SetScrollPos(20), 3); // answers the previous position
    EXPECT_EQ(bar.GetScrollPos(), 11);
    // Narrowing the range to 0 to 4 pulls the position from 11 down to 4, and the Qt widget has to
    // agree.
    bar.SetScrollRange(0, 4);
    EXPECT_EQ(bar.GetScrollPos(), 4);
    EXPECT_EQ(qbar()->value(), 4);
}

TEST_F(ScrollBarTest, ClicksSendLineAndPageCodesAndTheThumbStaysUntilTheProgramMovesIt) {
    struct Case {
        QStyle::SubControl part;
        UINT code;
    };
    for (const Case& c :
         {Case{QStyle::SC_ScrollBarAddLine, SB_LINEDOWN}, Case{QStyle::SC_ScrollBarSubLine, SB_LINEUP},
          Case{QStyle::SC_ScrollBarAddPage, SB_PAGEDOWN}, Case{QStyle::SC_ScrollBarSubPage, SB_PAGEUP}}) {
        tool.scrolls.clear();
        ASSERT_TRUE(clickScrollPart(qbar(), c.part));
        EXPECT_EQ(codes(), (std::vector<UINT>{c.code, SB_ENDSCROLL})) << c.code;
        ASSERT_FALSE(tool.scrolls.empty());
        EXPECT_EQ(tool.scrolls[0].bar, bar.GetSafeHwnd());
        // Since the handler sets nothing, the bar is still at 3 and the next case starts from the
        // same place.
        EXPECT_EQ(bar.GetScrollPos(), 3);
        EXPECT_EQ(qbar()->value(), 3);
    }
}

TEST_F(ScrollBarTest, ADragTracksThenReportsTheDroppedPositionAndSpringsBackUnlessSet) {
    dragThumbTo(qbar(), 8);
    ASSERT_GE(tool.scrolls.size(), 3u);
    EXPECT_EQ(tool.scrolls.front().code, static_cast<UINT>(SB_THUMBTRACK));
    // SB_ENDSCROLL is last, so the drop is the record before it: with three records, index 1.
    const Scroll& dropped = tool.scrolls[tool.scrolls.size() - 2];
    EXPECT_EQ(dropped.code, static_cast<UINT>(SB_THUMBPOSITION));
    EXPECT_EQ(dropped.pos, 8);
    EXPECT_EQ(tool.scrolls.back().code, static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(bar.GetScrollPos(), 3);
    // In Qt the slider position can differ from the value during a drag, so the thumb itself is
    // checked here.
    EXPECT_EQ(qbar()->sliderPosition(), 3);
}

} // namespace
