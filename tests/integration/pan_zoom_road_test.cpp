// The panning and zooming dialog on the data road: the control in this process (its thread the
// apartment's) against the road's Dastrell on SQLite behind the cluster manager, the plant's table
// holding an hour of history. An operator opens "Panning/Zooming" through the manual pan/zoom command,
// types a new window and presses Apply: the pens hold exactly the plant's rows of that window. Then
// RefreshData fetches each pen's own window again.
#include "control/tests/control_host.h"
#include "dialogs/panning_zooming_dlg.h"
#include "dialogs/tests/combo_input.h"
#include "dialogs/tests/dialog_driver.h"
#include "engine/core/time_series_point.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "platform/ui/messages.h"
#include "tests/integration/data_road_world.h"
#include "trend/cluster_manager_client.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_windows_handler.h"

namespace {

using namespace std::chrono_literals;

class PanZoomRoad : public road::DataRoadWorld {
protected:
    void SetUp() override {
        DataRoadWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startPlant();
        if (HasFatalFailure()) return;
        vodid::ui::installApartmentLoopHooks();
        // Another client of the cluster that waits for the manager's first choice, so that the control
        // joins a cluster whose choice is made and is told of no change.
        holder_ = std::make_unique<CClusterManagerClient>();
        ASSERT_EQ(holder_->constructClusterMgr(u"Single"), S_OK);
        CString active;
        ASSERT_EQ(holder_->ActiveServerName(active), S_OK);
        ASSERT_FALSE(active.IsEmpty());

        host_.site.userMode = TRUE;
        ASSERT_TRUE(host_.create());
        ASSERT_TRUE(SUCCEEDED(host_.initNew()));
        ASSERT_TRUE(SUCCEEDED(host_.activate()));
        graph_ = host_.ctrl->GetGraph();
        graph_->setUseSingleAxis(false);
        graph_->setLeadingEdgeRule(0); // the range alone, no neighbouring rows
        graph_->setDataReduction(false);
        CTRENDServer& link = graph_->getVodidServer();
        link.setClusterName(u"Single");
        ASSERT_TRUE(link.createVodidServer());
    }
    void TearDown() override {
        host_.destroy();
        holder_.reset();
        vodid::com::run_apartment_tasks();
        DataRoadWorld::TearDown();
    }

    // A pen of the chart on tag i's definition, showing `seconds` up to `end`.
    CSeries* addPen(size_t tag, const char16_t* name, const CQCDateTime& end, int seconds) {
        auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
        EXPECT_NE(pen, nullptr);
        if (!pen) return nullptr;
        graph_->getSeriesSet()->add(pen);
        pen->setName(name, true);
        pen->SetDataSourceId(plant_->id(tag).c_str());
        pen->getDuration().assign(CQCDuration(seconds, QCDurationSeconds));
        pen->setStartDate(end);
        return pen;
    }

    // The plant's rows of tag i from begin to end, both included, as (time, value).
    std::vector<std::pair<DATE, double>> rowsBetween(size_t tag, const CQCDateTime& begin,
                                                     const CQCDateTime& end) {
        const DATE from = begin.toOleDate() - road::kSameTime, to = end.toOleDate() + road::kSameTime;
        std::vector<std::pair<DATE, double>> out;
        for (const integ::PlantRow& r : plant_->rows(plant_->tags().at(tag).name))
            if (r.time >= from && r.time <= to) out.emplace_back(r.time, r.value);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The pen's points as (time, value), in time order.
    static std::vector<std::pair<DATE, double>> pointsOf(CSeries* pen) {
        std::vector<std::pair<DATE, double>> out;
        CQCData* data = pen->getData();
        for (int i = 0; data && i < data->getCount(); ++i)
            if (auto* p = dynamic_cast<CQCTimeSeriesPoint*>(data->getPoint(i)))
                out.emplace_back(p->getDate().toOleDate(), p->getValue());
        std::sort(out.begin(), out.end());
        return out;
    }
    static void expectSameRows(const std::vector<std::pair<DATE, double>>& got,
                               const std::vector<std::pair<DATE, double>>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, road::kSameTime) << "point " << i;
            EXPECT_DOUBLE_EQ(got[i].second, want[i].second) << "point " << i;
        }
    }

    control_test::ControlHost host_;
    CQCTRENDGraph* graph_ = nullptr;
    std::unique_ptr<CClusterManagerClient> holder_;
};

TEST_P(PanZoomRoad, ApplyFetchesExactlyTheRowsOfTheNewWindowAndRefreshDataEachPensOwn) {
    // Half an hour back, on a whole second as the history's rows are; each pen shows ten minutes.
    const CQCDateTime now = CQCDateTime::now();
    const CQCDateTime start = CQCDateTime::fromTimeT(now.toTimeT() - 1800);
    CSeries* flow = addPen(0, u"Flow", start, 600);
    CSeries* level = addPen(1, u"Level", start, 600);
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(graph_->getVodidServer().attachAllPens(true), 2);
    ASSERT_NE(flow->GetTrendItem(), nullptr);
    ASSERT_NE(level->GetTrendItem(), nullptr);

    // The operator: two minutes, moved five minutes back, applied to both pens.
    dlgtest::ModalDriver driver;
    bool ran = false;
    driver.onNextDialog(kPanningZoomingDlgTemplate, [&](CDialog& d) {
        ran = true;
        dlgtest::typeInto(d, IDC_PZ_DURATION_LENGTH, u"120");
        dlgtest::chooseByKeys(d, IDC_PZ_DURATION_TYPE, u"Seconds");
        dlgtest::typeInto(d, IDC_PZ_MOVE_LENGTH, u"-300");
        dlgtest::chooseByKeys(d, IDC_PZ_MOVE_TYPE, u"Seconds");
        dlgtest::click(d, IDC_PZ_APPLY);
        dlgtest::savePicture(d, "pan_zoom_road_applied");
        dlgtest::click(d, IDOK);
    });
    ::SendMessage(host_.ctrl->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kTRENDCommandManualPanZoom, 0), 0);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(driver.messages.empty());

    const CQCDateTime end = start - CQCDuration(300, QCDurationSeconds);
    const CQCDateTime begin = end - CQCDuration(120, QCDurationSeconds);
    const auto flowRows = rowsBetween(0, begin, end);
    ASSERT_EQ(flowRows.size(), 121u); // a row a second, both ends included
    expectSameRows(pointsOf(flow), flowRows);
    expectSameRows(pointsOf(level), rowsBetween(1, begin, end));
    EXPECT_EQ(std::string(vodid::toUtf8(std::u16string(flow->GetStatus().GetString()))).find("Failed"),
              std::string::npos);

    // Level shows another minute of its own; RefreshData keeps each pen's window.
    const CQCDateTime levelEnd = start - CQCDuration(600, QCDurationSeconds);
    level->getDuration().assign(CQCDuration(60, QCDurationSeconds));
    level->setStartDate(levelEnd);
    EXPECT_EQ(host_.call(host_.idOf(u"RefreshData")), S_OK);
    expectSameRows(pointsOf(flow), flowRows);
    const auto levelRows = rowsBetween(1, levelEnd - CQCDuration(60, QCDurationSeconds), levelEnd);
    EXPECT_EQ(levelRows.size(), 61u);
    expectSameRows(pointsOf(level), levelRows);
    EXPECT_EQ(level->getDuration(), CQCDuration(60, QCDurationSeconds));
}

INSTANTIATE_TEST_SUITE_P(Dbms, PanZoomRoad, testing::Values(integ::Dbms::SQLite), integ::dbmsParamName);

} // namespace
