// The cluster selection against the real cluster-manager stand-in in its own process: the run-mode
// prompt on a page without a window, the Graph page's "Vodid Server ..." button and the selection
// dialog with its list, its server fields and "Change File", worked by real input.
#include "control/module_helpers.h"
#include "dialogs/name_space_dlg.h"
#include "dialogs/tests/property_page_input.h"
#include "host/cluster_manager/tests/cluster_world.h"
#include "host/host_rights.h"
#include "platform/com/apartment.h"
#include "platform/registry/hive_store.h"
#include "platform/rpc/rpc.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messages.h"
#include "trend/cluster_manager_client.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <fstream>

namespace {

using cluster_test::kDastrellClsid;
using cluster_test::kTestServerClsid;
using dlgtest::choose;
using dlgtest::click;
using dlgtest::selectedText;
using dlgtest::textOf;
using vodid::ui::ModalKind;
using vodid::ui::ModalRequest;

// A control in design mode on the test thread's apartment, in a world of its own with the manager
// stand-in; the host never hands its object over unless a test says so.
class ClusterSelection : public cluster_test::ClusterWorld {
protected:
    ClusterSelection() { apartment_ = COINIT_APARTMENTTHREADED; }
    void SetUp() override {
        ClusterWorld::SetUp();
        if (HasFatalFailure()) return;
        vodid::registry::dropCachedHives();
        // The frame creates the Graph page by class id, as a host's frame does.
        ASSERT_EQ(DllRegisterServer(), S_OK);
        vodid::gdi::ensureGuiApp();
        vodid::ui::installApartmentLoopHooks();
        ASSERT_TRUE(host.create());
        ASSERT_TRUE(SUCCEEDED(host.initNew()));
        ASSERT_TRUE(SUCCEEDED(host.activate()));
        ctrl = host.ctrl;
        link = &ctrl->GetGraph()->getVodidServer();
        // The file dialog answers with the path a test names (none: cancelled).
        driver.onCommonDialog = [this](const ModalRequest& r) -> INT_PTR {
            ++fileDialogs;
            if (r.kind != ModalKind::FileDialog || chosenFile.empty()) return IDCANCEL;
            static_cast<CFileDialog*>(r.dialog)->setChosenPath(vodid::fromUtf8(chosenFile).c_str());
            return IDOK;
        };
    }
    void TearDown() override {
        host.destroy();
        ClusterWorld::TearDown();
        EXPECT_TRUE(dlgtest::pumpUntil([] { return vodid::rpc::connection_count() == 0; }, 30000));
        vodid::com::run_apartment_tasks();
    }

    // "Plant" alone, or "Plant" and "Plant A" (a Dastrell and the test server), in the order given.
    void configureClusters(std::vector<std::string> names) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i)
            text += "[Cluster " + names[i] + "]\n" +
                    (i == 0 ? dastrellLine("Server1", "PLANTDB") : testServerLine("Server1", "OTHERDB"));
        configure(text);
    }
    // A server file in the configuration folder under that name.
    std::string serverFile(const std::string& name) {
        const std::string path = root_ + "/config/" + name;
        std::ofstream(path) << "; servers\n";
        return path;
    }
    // The host hands its object over, without a rights object: every right is granted.
    void handOver() {
        CComPtr<vodid::host::CHostObject> hostObject;
        hostObject.Attach(new vodid::host::CHostObject(nullptr));
        ASSERT_EQ(host.handOver(hostObject), S_OK);
    }
    // Opens the property frame and presses the Graph page's "Vodid Server ..." button; dialog, when
    // set, works the selection dialog.
    void pressVodidServer(std::function<void(CDialog&)> dialog = {}) {
        if (dialog)
            driver.onNextDialog(IDD_NAMESPACE_DLG, [&, dialog](CDialog& d) {
                ++selectionDialogs;
                dialog(d);
            });
        dlgtest::runPropertyFrame(driver, host, [&](vodid::ui::PropertyFrame& frame, CTRENDPropPage& page) {
            click(page, IDC_TP_VODID_SERVER);
            click(frame, IDCANCEL);
        });
    }
    std::u16string string(UINT id) { return std::u16string(LoadModuleString(id).GetString()); }
    std::u16string constructionFailed(HRESULT hr) {
        CString text;
        text.Format(LoadModuleString(32106).GetString(), hr);
        return std::u16string(text.GetString());
    }

    control_test::ControlHost host;
    CTRENDCtrl* ctrl = nullptr;
    CTRENDServer* link = nullptr;
    dlgtest::ModalDriver driver;
    std::string chosenFile;
    int fileDialogs = 0;
    int selectionDialogs = 0;
};

std::u16string u16(const std::string& s) {
    return vodid::fromUtf8(s);
}

TEST_F(ClusterSelection, TheRunModePromptTakesTheOnlyClusterWithoutADialog) {
    registerManager();
    configureClusters({"Plant"});
    handOver();
    driver.onNextDialog(IDD_NAMESPACE_DLG, [&](CDialog&) { ++selectionDialogs; });
    ASSERT_TRUE(link->getClusterName().IsEmpty());
    host.setUserMode(TRUE);
    EXPECT_EQ(selectionDialogs, 0);
    EXPECT_TRUE(driver.messages.empty());
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_EQ(link->getClusterName(), CString(u"Plant"));
    EXPECT_EQ(link->getServerCLSID(), CString(u16(kDastrellClsid).c_str()));
    EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(ClusterSelection, TheRunModePromptAsksWithoutAnOwnerWhenThereAreSeveralClusters) {
    registerManager();
    configureClusters({"Plant", "Plant A"});
    handOver();
    HWND owner = reinterpret_cast<HWND>(1);
    driver.onNextDialog(IDD_NAMESPACE_DLG, [&](CDialog& d) {
        ++selectionDialogs;
        owner = ::GetParent(d.GetSafeHwnd());
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), u"");
        EXPECT_FALSE(dlgtest::widget(d, IDC_NS_CHANGE_FILE)->isVisible());
        choose(d, IDC_NS_CLUSTER, u"Plant A");
        click(d, IDOK);
    });
    host.setUserMode(TRUE);
    EXPECT_EQ(selectionDialogs, 1);
    EXPECT_EQ(owner, nullptr); // the page of the prompt has no window
    EXPECT_EQ(link->getClusterName(), CString(u"Plant A"));
    EXPECT_TRUE(ctrl->IsModified());
}

// Without a host that initialised the control, the page's button first asks for the server file.
struct ServerFileCase {
    const char* name;
    bool accepted;
};
class ServerFile : public ClusterSelection, public ::testing::WithParamInterface<ServerFileCase> {};

TEST_P(ServerFile, IsTakenByItsNameInAnyLetterCaseAndTheOnlyClusterIsSetEvenOnCancel) {
    registerManager();
    configureClusters({"Plant"});
    chosenFile = serverFile(GetParam().name);
    pressVodidServer([&](CDialog& d) {
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), u"Plant");
        EXPECT_EQ(textOf(d, IDC_NS_CLASS), u"dastrell");
        EXPECT_TRUE(dlgtest::widget(d, IDC_NS_CHANGE_FILE)->isVisible());
        EXPECT_FALSE(dlgtest::isEnabled(d, IDC_NS_MACHINE));
        dlgtest::savePicture(d, "cluster_selection");
        dlgtest::expectTidyLayout(d);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(fileDialogs, 1);
    ASSERT_GE(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0].text, string(32108));
    EXPECT_EQ(driver.messages[0].flags & MB_ICONMASK, MB_ICONEXCLAMATION);
    if (GetParam().accepted) {
        EXPECT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(selectionDialogs, 1);
        EXPECT_EQ(ctrl->GetServerFileName(), CString(u16(chosenFile).c_str()));
        EXPECT_EQ(link->getClusterName(), CString(u"Plant"));
    } else {
        EXPECT_EQ(driver.messageTexts(), (std::vector<std::u16string>{string(32108), string(32107)}));
        EXPECT_EQ(driver.messages[1].flags & MB_ICONMASK, MB_ICONSTOP);
        EXPECT_EQ(selectionDialogs, 0);
        EXPECT_TRUE(ctrl->GetServerFileName().IsEmpty());
        EXPECT_EQ(ctrl->GetClusterManager(), nullptr);
        EXPECT_TRUE(link->getClusterName().IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ServerFile,
                         ::testing::Values(ServerFileCase{"servers.DAT", true},
                                           ServerFileCase{"Servers.dat.bak", false}));

TEST_F(ClusterSelection, AManagerThatCannotBeBuiltIsReportedWithItsResult) {
    // The manager's class is not registered in this world.
    configureClusters({"Plant"});
    CClusterManagerClient probe;
    const HRESULT hr = probe.constructClusterMgr(u"");
    ASSERT_TRUE(FAILED(hr));
    ctrl->SetServerFileName(u16(serverFile("Servers.dat")).c_str());
    pressVodidServer([&](CDialog&) {});
    EXPECT_EQ(driver.messageTexts(), std::vector<std::u16string>{constructionFailed(hr)});
    EXPECT_EQ(driver.messages[0].flags & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(selectionDialogs, 0);
}

TEST_F(ClusterSelection, TheDialogShowsTheChosenClustersServerAndOkWritesItIntoTheLink) {
    registerManager();
    configureClusters({"Plant", "Plant A"});
    ctrl->SetServerFileName(u16(serverFile("Servers.dat")).c_str());
    link->setClusterName(u"Plant");
    pressVodidServer([&](CDialog& d) {
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), u"Plant");
        EXPECT_EQ(textOf(d, IDC_NS_CLASS), u"dastrell");

        // Another server file: a wrong name changes nothing; the right one empties the fields and
        // fills the list again with the cluster the dialog came with.
        chosenFile = serverFile("Servers.dat.bak");
        click(d, IDC_NS_CHANGE_FILE);
        ASSERT_EQ(driver.messageTexts(), std::vector<std::u16string>{string(32107)});
        EXPECT_EQ(textOf(d, IDC_NS_CLASS), u"dastrell");
        chosenFile = serverFile("SERVERS.dat");
        click(d, IDC_NS_CHANGE_FILE);
        EXPECT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(textOf(d, IDC_NS_CLASS), u"");
        EXPECT_EQ(textOf(d, IDC_NS_MACHINE), u"");
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), u"Plant");
        // A choice asks the manager for the server of the cluster chosen.
        choose(d, IDC_NS_CLUSTER, u"Plant A");
        choose(d, IDC_NS_CLUSTER, u"Plant");
        EXPECT_EQ(textOf(d, IDC_NS_CLASS), u"dastrell");
        click(d, IDOK);
    });
    EXPECT_EQ(selectionDialogs, 1);
    EXPECT_EQ(ctrl->GetServerFileName(), CString(u16(chosenFile).c_str()));
    EXPECT_EQ(link->getClusterName(), CString(u"Plant"));
    EXPECT_EQ(link->getServerCLSID(), CString(u16(kDastrellClsid).c_str()));
    EXPECT_EQ(link->getServerDescription(), CString(u"dastrell"));
    EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(ClusterSelection, AHostThatInitialisedTheControlKeepsItsServerFile) {
    registerManager();
    configureClusters({"Plant", "Plant A"});
    handOver();
    pressVodidServer([&](CDialog& d) {
        EXPECT_FALSE(dlgtest::widget(d, IDC_NS_CHANGE_FILE)->isVisible());
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), u""); // no cluster named yet
        click(d, IDOK);
    });
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_TRUE(link->getClusterName().IsEmpty());
}

// The cluster the dialog opens with: the entry equal to the name (letter case aside), else the first
// that begins with it searched from the second entry on, else none (OK keeps the name).
struct ListCase {
    std::vector<std::string> clusters;
    const char16_t* current;
    const char16_t* selected;
};
class InitialSelection : public ClusterSelection, public ::testing::WithParamInterface<ListCase> {};

TEST_P(InitialSelection, PrefersTheNameItselfOverThePrefixSearch) {
    const ListCase& c = GetParam();
    registerManager();
    configureClusters(c.clusters);
    ctrl->SetServerFileName(u16(serverFile("Servers.dat")).c_str());
    link->setClusterName(c.current);
    pressVodidServer([&](CDialog& d) {
        EXPECT_EQ(selectedText(d, IDC_NS_CLUSTER), c.selected);
        click(d, IDOK);
    });
    EXPECT_EQ(selectionDialogs, 1);
    EXPECT_EQ(std::u16string(link->getClusterName().GetString()), *c.selected ? c.selected : c.current);
}

INSTANTIATE_TEST_SUITE_P(Lists, InitialSelection,
                         ::testing::Values(ListCase{{"Plant", "Plant A"}, u"Plant", u"Plant"},
                                           ListCase{{"Plant A", "Plant"}, u"Plant", u"Plant"},
                                           ListCase{{"Plant", "Plant A"}, u"plant a", u"Plant A"},
                                           ListCase{{"Plant", "Plant A"}, u"Pla", u"Plant A"},
                                           ListCase{{"Plant", "Plant A"}, u"Nowhere", u""}));

} // namespace
