// The chart's pan and zoom commands as the toolbar sends them to the control's window: the manual
// command shows the panning and zooming dialog over the unzoomed chart, the pan steps and the refresh
// run it hidden on every pen.
#include "control/tests/control_host.h"
#include "dialogs/panning_zooming_dlg.h"
#include "dialogs/tests/list_input.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "trend/series.h"
#include "trend/tests/fake_trend_item.h"
#include "trend/trend_graph.h"
#include "trend/trend_windows_handler.h"

namespace {

using trend_test::FakeTrendItem;

const CQCDateTime kEnd(2024, 3, 5, 10, 30, 0, 0);

// A control with two pens, "Flow" over an hour and "Level" over ten minutes ending an hour earlier, each
// with a recording trend item.
class ControlWithPens {
public:
    ControlWithPens() {
        EXPECT_TRUE(host.create());
        EXPECT_TRUE(SUCCEEDED(host.initNew()));
        EXPECT_TRUE(SUCCEEDED(host.activate()));
        graph = host.ctrl->GetGraph();
        graph->setUseSingleAxis(false);
        flow = addPen(u"Flow", CQCDuration(1, QCDurationHours), kEnd, flowItem);
        level = addPen(u"Level", CQCDuration(10, QCDurationMinutes), kEnd - CQCDuration(1, QCDurationHours),
                       levelItem);
    }
    ~ControlWithPens() {
        for (CSeries* pen : {flow, level})
            if (pen) pen->SetTrendItem(nullptr);
        host.destroy();
    }
    ControlWithPens(const ControlWithPens&) = delete;
    ControlWithPens& operator=(const ControlWithPens&) = delete;

    CSeries* addPen(const char16_t* name, const CQCDuration& duration, const CQCDateTime& end,
                    FakeTrendItem& item) {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        EXPECT_NE(pen, nullptr);
        if (!pen) return nullptr;
        graph->getSeriesSet()->add(pen);
        pen->setName(name, true);
        pen->getDuration().assign(duration);
        pen->setStartDate(end);
        pen->SetTrendItem(&item);
        return pen;
    }
    void send(UINT command) {
        ::SendMessage(host.ctrl->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
    // The ends of the item's last range.
    static std::pair<CQCDateTime, CQCDateTime> lastWindow(FakeTrendItem& item) {
        if (item.ranges.empty()) return {};
        const FakeTrendItem::RangeCall& c = item.ranges.back();
        return {CQCDateTime::fromFileTime(c.min.dblVal), CQCDateTime::fromFileTime(c.max.dblVal)};
    }

    FakeTrendItem flowItem, levelItem; // outlive the pens
    control_test::ControlHost host;
    CQCTRENDGraph* graph = nullptr;
    CSeries* flow = nullptr;
    CSeries* level = nullptr;
};

} // namespace

TEST(PanZoomCommands, ManualPanZoomShowsTheDialogOverTheUnzoomedChart) {
    dlgtest::ensureApp();
    ControlWithPens chart;
    chart.graph->zoomBy(0.5);
    ASSERT_TRUE(chart.graph->isZoomed());
    dlgtest::ModalDriver driver;
    bool shown = false;
    driver.onNextDialog(kPanningZoomingDlgTemplate, [&](CDialog& d) {
        shown = true;
        EXPECT_FALSE(chart.graph->isZoomed());
        EXPECT_EQ(dlgtest::listTexts(d, IDC_PZ_PENS), (std::vector<std::u16string>{u"Flow", u"Level"}));
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_DURATION_LENGTH), u"1");
        dlgtest::click(d, IDOK);
    });
    chart.send(kTRENDCommandManualPanZoom);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(chart.flowItem.ranges.empty());
}

TEST(PanZoomCommands, PanStepsAndRefreshRunTheDialogHiddenOnEveryPen) {
    dlgtest::ensureApp();
    ControlWithPens chart;
    chart.host.ctrl->SetModifiedFlag(FALSE);
    const CQCDuration hour(1, QCDurationHours), tenMinutes(10, QCDurationMinutes);
    // Refresh: each pen its own window.
    chart.send(kTRENDCommandRefresh);
    EXPECT_EQ(ControlWithPens::lastWindow(chart.flowItem), std::make_pair(kEnd - hour, kEnd));
    EXPECT_EQ(ControlWithPens::lastWindow(chart.levelItem),
              std::make_pair(kEnd - hour - tenMinutes, kEnd - hour));
    // The third step moves every pen one first-pen duration forward, the fourth back.
    chart.send(kTRENDCommandPanStep3);
    EXPECT_EQ(ControlWithPens::lastWindow(chart.levelItem), std::make_pair(kEnd, kEnd + hour));
    EXPECT_EQ(chart.level->getDuration(), hour);
    chart.send(kTRENDCommandPanStep4);
    EXPECT_EQ(ControlWithPens::lastWindow(chart.flowItem), std::make_pair(kEnd - hour, kEnd));
    EXPECT_EQ(chart.flowItem.ranges.size(), 3u);
    EXPECT_TRUE(chart.host.ctrl->IsModified());
}
