// The run-time "Add Pen" on the data road: the control in this process against the road's Dastrell on
// SQLite. The operator adds a pen, browses the plant's data source in the host's item browser and picks
// a tag; the pen gets a new definition of that tag and its samples arrive from Dastrell. Cancelled, the
// chart keeps its pens and stays unmodified.
#include "control/control_dialogs.h"
#include "control/tests/control_host.h"
#include "dialogs/data_src_dlg.h"
#include "dialogs/tests/dialog_driver.h"
#include "host/data_source_editor/quillane_store.h"
#include "host/item_browser/item_browser_ids.h"
#include "platform/com/com_bstr.h"
#include "tests/integration/data_road_world.h"
#include "trend/cluster_manager_client.h"
#include "trend/iquillane.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <QListWidget>

namespace {

using namespace std::chrono_literals;

class AddPenRoad : public road::DataRoadWorld {
protected:
    void SetUp() override {
        DataRoadWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startPlant();
        if (HasFatalFailure()) return;
        ASSERT_EQ(vodid::com::register_server_library(ITEM_BROWSER_MODULE, true), S_OK);
        vodid::registry::dropCachedHives();
        // The plant's database as the data source "Plant" of the configuration.
        CComPtr<IQuillane> editor;
        ASSERT_EQ(vodid::trend::CreateQuillane(&editor.p), S_OK);
        const std::u16string config = vodid::fromUtf8(root_ + "/config/");
        ASSERT_EQ(editor->OpenDatabase(CComBSTR(config.c_str())), S_OK);
        CComQIPtr<IQuillaneStore> store(editor.p);
        ASSERT_TRUE(store);
        ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Plant"), CComBSTR(db_->connection().c_str())), S_OK);

        vodid::ui::installApartmentLoopHooks();
        holder_ = std::make_unique<CClusterManagerClient>();
        ASSERT_EQ(holder_->constructClusterMgr(u"Single"), S_OK);
        CString active;
        ASSERT_EQ(holder_->ActiveServerName(active), S_OK);
        host_.site.userMode = TRUE;
        ASSERT_TRUE(host_.create());
        ASSERT_TRUE(SUCCEEDED(host_.initNew()));
        ASSERT_TRUE(SUCCEEDED(host_.activate()));
        graph_ = host_.ctrl->GetGraph();
        CTRENDServer& link = graph_->getVodidServer();
        link.setClusterName(u"Single");
        ASSERT_TRUE(link.createVodidServer());
        link.startUpdates(); // a live chart, as the operator meets it
        ASSERT_TRUE(link.isRealtime());
    }
    void TearDown() override {
        host_.destroy();
        holder_.reset();
        vodid::com::run_apartment_tasks();
        DataRoadWorld::TearDown();
    }

    // The control's run-time Add Pen (on a page the operator never sees); whether a pen was kept.
    bool addPen() {
        bool added = false;
        EXPECT_EQ(ControlDialogs().addPenAndChooseSource(host_.ctrl, &added), S_OK);
        return added;
    }
    int penCount() const { return graph_->getSeriesSet()->getCount(); }

    control_test::ControlHost host_;
    CQCTRENDGraph* graph_ = nullptr;
    std::unique_ptr<CClusterManagerClient> holder_;
    dlgtest::ModalDriver driver_;
};

TEST_P(AddPenRoad, ABrowsedTagBecomesAnAttachedPenFedByDastrell) {
    const std::u16string tag = vodid::fromUtf8(plant_->tags().at(0).name); // "FIC101.PV"
    driver_.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        EXPECT_EQ(dlgtest::textOf(d, IDC_DS_ITEM_NAME), u"");
        dlgtest::click(d, IDC_DS_BROWSE);
        EXPECT_EQ(dlgtest::textOf(d, IDC_DS_ITEM_NAME), tag);
        dlgtest::click(d, IDOK);
    });
    driver_.onNextDialog(IDD_ITEM_BROWSER, [&](CDialog& d) {
        auto* list = qobject_cast<QListWidget*>(dlgtest::widget(d, IDC_IB_ITEMS));
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems(QString::fromStdU16String(tag), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        dlgtest::click(d, IDOK);
    });
    ASSERT_TRUE(addPen());
    ASSERT_EQ(penCount(), 1);
    auto* pen = dynamic_cast<CSeries*>(graph_->getSeriesSet()->getAt(0));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetDataSourceName(), CString(u"FIC101(PV)"));
    EXPECT_FALSE(pen->GetDataSourceId().IsEmpty());
    EXPECT_TRUE(driver_.messages.empty());
    // Attached, and fed: the plant's samples arrive.
    EXPECT_TRUE(dlgtest::pumpUntil([&] { return pen->GetTrendItem() != nullptr; }, 30000));
    EXPECT_TRUE(dlgtest::pumpUntil([&] { return pen->getData() && pen->getData()->getCount() > 0; }, 60000))
        << vodid::toUtf8(std::u16string(pen->GetStatus().GetString()));
}

TEST_P(AddPenRoad, ACancelledChoiceAddsNothingAndLeavesTheControlUnmodified) {
    host_.ctrl->SetModifiedFlag(FALSE);
    bool shown = false;
    driver_.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        shown = true;
        dlgtest::click(d, IDCANCEL);
    });
    EXPECT_FALSE(addPen());
    EXPECT_TRUE(shown);
    EXPECT_EQ(penCount(), 0);
    EXPECT_FALSE(host_.ctrl->IsModified());
    EXPECT_TRUE(driver_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Dbms, AddPenRoad, testing::Values(integ::Dbms::SQLite), integ::dbmsParamName);

} // namespace
