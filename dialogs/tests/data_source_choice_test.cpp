// The data-source choice as a person meets it: the selector dialog over the host's item browser, and
// the Pens page's choice (run as the control's run-time Add Pen does) over the real editor and browser
// stand-ins, with a SQLite plant database behind the data source.
#include "control/control_dialogs.h"
#include "control/module_helpers.h"
#include "control/series_set.h"
#include "control/tests/control_host.h"
#include "control/trend_ctrl.h"
#include "dialogs/data_src_dlg.h"
#include "dialogs/pen_data_source_browse.h"
#include "dialogs/series_prop_page.h"
#include "dialogs/tests/dialog_driver.h"
#include "dialogs/tests/property_page_input.h"
#include "host/data_source_editor/quillane_dialog_ids.h"
#include "host/data_source_editor/quillane_store.h"
#include "host/item_browser/item_browser_ids.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/com/activation.h"
#include "platform/com/com_bstr.h"
#include "platform/db/connection.h"
#include "platform/registry/tests/registry_fixture.h"
#include "trend/iquillane.h"
#include "trend/series.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "trend/trend_graph.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using dlgtest::click;
using dlgtest::textOf;
using dlgtest::typeInto;

std::u16string u16(const std::string& s) {
    return vodid::fromUtf8(s);
}

TEST(SplitPath, SplitsSourceMiddleBaseAndSuffix) {
    struct Case {
        const char16_t *text, *source, *middle, *base, *suffix;
    } cases[] = {
        {u"Plant\\Boiler.Temp", u"Plant", u"", u"Boiler", u"Temp"},
        {u"Plant:Boiler.Temp", u"Plant", u"", u"Boiler", u"Temp"},
        {u"Plant:T1\\Boiler.Temp.PV", u"Plant", u"T1", u"Boiler.Temp", u"PV"},
        {u"Plant\\T1\\A\\B", u"Plant", u"T1", u"A\\B", u""},
        {u"A:B\\C:D", u"A", u"B", u"C:D", u""}, // the first ":" wins over a "\" before it
        {u"X\\Y:Z", u"X\\Y", u"", u"Z", u""},
        {u"Boiler.Temp", u"", u"", u"Boiler", u"Temp"},
        {u"Boiler", u"", u"", u"Boiler", u""},
        {u"Plant:", u"Plant", u"", u"", u""},
        {u"", u"", u"", u"", u""},
        {u"a.b(c)", u"", u"", u"a", u"b(c)"},
    };
    for (const Case& c : cases) {
        const auto p = vodid::dialogs::SplitPath(c.text);
        const std::string at = vodid::toUtf8(c.text);
        EXPECT_EQ(p.source, CString(c.source)) << at;
        EXPECT_EQ(p.middle, CString(c.middle)) << at;
        EXPECT_EQ(p.base, CString(c.base)) << at;
        EXPECT_EQ(p.suffix, CString(c.suffix)) << at;
    }
    EXPECT_EQ(vodid::dialogs::withSuffix(u"Temp", u"PV"), CString(u"Temp(PV)"));
    EXPECT_EQ(vodid::dialogs::withSuffix(u"Temp", u"PV(1)"), CString(u"Temp.PV(1)"));
    EXPECT_EQ(vodid::dialogs::withSuffix(u"Temp", u""), CString(u"Temp"));
}

// A plant database with two tags (one without a suffix), a configuration folder whose editor lists it
// as the data source "Plant" (and "Lab", whose database cannot be read), and a control that finds that
// folder.
class DataSourceChoice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok() && folder_.ok());
        ASSERT_EQ(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true), S_OK);
        ASSERT_EQ(vodid::com::register_server_library(ITEM_BROWSER_MODULE, true), S_OK);
        vodid::registry::dropCachedHives();
        plantConnection = u"Driver=SQLite3;Database=" + u16(folder_.path()) + u"/plant.db;";
        auto db = vodid::db::Connection::Create();
        db->Open(plantConnection);
        db->Execute(
            u"CREATE TABLE plant_1 (ID INTEGER PRIMARY KEY, TS TEXT, TAG TEXT, VAL REAL, QUALITY INTEGER)");
        db->Execute(
            u"INSERT INTO plant_1 (TS, TAG, VAL, QUALITY) VALUES ('2026-01-01 00:00:00.000', 'FIC101.PV', 1, "
            u"192), ('2026-01-01 00:00:00.000', 'TIC102', 2, 192)");
        db->Close();
        configFolder = u16(folder_.path()) + u"/";
        ASSERT_EQ(vodid::trend::CreateQuillane(&editor.p), S_OK);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(editor->OfferDatabase(CComBSTR(configFolder.c_str()), &ok), S_OK);
        ASSERT_EQ(editor->OpenDatabase(CComBSTR(configFolder.c_str())), S_OK);
        store = editor;
        ASSERT_TRUE(store);
        entries = {u"Plant:" + plantConnection, u"Lab:Driver=SQLite3;Database=/nonexistent/lab.db;"};
    }

    void addDataSources() {
        ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Plant"), CComBSTR(plantConnection.c_str())), S_OK);
        ASSERT_EQ(store->SaveDataSource(CComBSTR(u"Lab"),
                                        CComBSTR(u"Driver=SQLite3;Database=/nonexistent/lab.db;")),
                  S_OK);
    }

    // A control on the configuration folder.
    void makeControl() {
        ASSERT_TRUE(host.create());
        ASSERT_EQ(host.initNew(), S_OK);
        ASSERT_EQ(host.activate(), S_OK);
        ctrl = host.ctrl;
        ctrl->SetServerFileName((configFolder + u"Servers.dat").c_str());
    }
    int penCount() const { return ctrl->GetGraph()->getSeriesSet()->getCount(); }
    CSeries* pen(int i) const { return dynamic_cast<CSeries*>(ctrl->GetGraph()->getSeriesSet()->getAt(i)); }

    // The control's run-time Add Pen (on a page the user never sees); whether a pen was kept.
    bool addPen() {
        bool added = false;
        EXPECT_EQ(ControlDialogs().addPenAndChooseSource(ctrl, &added), S_OK);
        return added;
    }

    // Runs the selector on the entries with the preset name and item.
    INT_PTR runSelector(CDataSrcDlg& dlg, const CString& name, const CString& item,
                        std::function<void(CDialog&)> script) {
        dlg.m_arrDataSources.clear();
        for (const std::u16string& e : entries)
            dlg.m_arrDataSources.push_back(e.c_str());
        dlg.m_strDataSourceName = name;
        dlg.m_strItemName = item;
        return driver.run(dlg, std::move(script));
    }

    // In the item browser: the item with that text, then OK.
    void chooseInBrowser(const std::u16string& item) {
        driver.onNextDialog(IDD_ITEM_BROWSER, [item](CDialog& d) {
            auto* list = qobject_cast<QListWidget*>(dlgtest::widget(d, IDC_IB_ITEMS));
            ASSERT_NE(list, nullptr);
            const auto found = list->findItems(QString::fromStdU16String(item), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
            dlgtest::pump(10);
            dlgtest::savePicture(d, "item_browser");
            dlgtest::expectTidyLayout(d);
            click(d, IDOK);
        });
    }

    int windowHeight(CDialog& d) {
        RECT r{};
        d.GetWindowRect(&r);
        return r.bottom - r.top;
    }

    ScopedRegistry registry_;
    vodid::test::TempFolder folder_;
    std::u16string plantConnection, configFolder;
    std::vector<std::u16string> entries;
    CComPtr<IQuillane> editor;
    CComQIPtr<IQuillaneStore> store;
    control_test::ControlHost host;
    CTRENDCtrl* ctrl = nullptr;
    dlgtest::ModalDriver driver;
};

TEST_F(DataSourceChoice, TheSelectorResolvesTypedItemsAndTogglesItsLowerPart) {
    CDataSrcDlg dlg;
    int full = 0, shortened = 0, restored = 0;
    const INT_PTR r = runSelector(dlg, u"Plant", u"", [&](CDialog& d) {
        EXPECT_EQ(dlgtest::selectedText(d, IDC_DS_LIST), u"Plant");
        EXPECT_TRUE(dlgtest::isEnabled(d, IDC_DS_BROWSE)); // the plant database can be browsed
        EXPECT_FALSE(dlgtest::isEnabled(d, IDC_DS_VERIFIED));
        shortened = windowHeight(d);
        dlgtest::clickBox(d, IDC_DS_MORE);
        full = windowHeight(d);
        typeInto(d, IDC_DS_ITEM_NAME, u"FIC101.PV");
        EXPECT_TRUE(dlgtest::isChecked(d, IDC_DS_VERIFIED));
        EXPECT_EQ(textOf(d, IDC_DS_TABLE_NAME), u"plant_1");
        EXPECT_EQ(textOf(d, IDC_DS_PATH_NAME), u"Plant:FIC101.PV");
        dlgtest::savePicture(d, "data_src_dlg_more");
        dlgtest::expectTidyLayout(d);
        typeInto(d, IDC_DS_ITEM_NAME, u"FIC101.SP");
        EXPECT_FALSE(dlgtest::isChecked(d, IDC_DS_VERIFIED));
        EXPECT_EQ(textOf(d, IDC_DS_PATH_NAME), u"Plant:FIC101.SP");
        // A data source the browser cannot read disables Browse.
        dlgtest::choose(d, IDC_DS_LIST, u"Lab");
        EXPECT_FALSE(dlgtest::isEnabled(d, IDC_DS_BROWSE));
        dlgtest::clickBox(d, IDC_DS_MORE);
        restored = windowHeight(d);
        dlgtest::savePicture(d, "data_src_dlg");
        dlgtest::expectTidyLayout(d);
        click(d, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(full - shortened, CDataSrcDlg::kMoreHeight);
    EXPECT_EQ(restored, shortened);
    EXPECT_EQ(dlg.m_strDataSourceName, CString(u"Lab"));
    EXPECT_EQ(dlg.m_lSourceType, CDataSrcDlg::kTypedSourceType);
    EXPECT_FALSE(dlg.m_bCustomize);
    EXPECT_FALSE(dlg.m_bAddDataSource);
    EXPECT_TRUE(driver.messages.empty());
}

TEST_F(DataSourceChoice, BrowsingTakesTheChosenItemWithoutATrailingDot) {
    CDataSrcDlg dlg;
    chooseInBrowser(u"TIC102");
    runSelector(dlg, u"Plant", u"FIC101.PV", [&](CDialog& d) {
        click(d, IDC_DS_BROWSE);
        EXPECT_EQ(textOf(d, IDC_DS_ITEM_NAME), u"TIC102");
        EXPECT_TRUE(dlgtest::isChecked(d, IDC_DS_VERIFIED));
        EXPECT_EQ(textOf(d, IDC_DS_SOURCE_TYPE), u"VELDRA");
        click(d, IDOK);
    });
    EXPECT_EQ(dlg.m_strItemName, CString(u"TIC102"));
    EXPECT_EQ(dlg.m_strTableName, CString(u"plant_1"));
    EXPECT_EQ(dlg.m_strPathName, CString(u"Plant\\plant_1\\TIC102"));
    EXPECT_EQ(dlg.m_lSourceType, 1);
    EXPECT_EQ(dlg.m_strDescriptor[0], CString(u"TS"));
    // The same object shown again clears its requests and keeps its item.
    runSelector(dlg, u"Plant", dlg.m_strItemName, [&](CDialog& d) {
        EXPECT_EQ(textOf(d, IDC_DS_ITEM_NAME), u"TIC102");
        click(d, IDC_DS_ADD);
    });
    EXPECT_TRUE(dlg.m_bAddDataSource);
    EXPECT_FALSE(dlg.m_bCustomize);
}

TEST_F(DataSourceChoice, ABrowserThatIsNotRegisteredIsReportedAndTheDialogStaysUsable) {
    ASSERT_EQ(vodid::com::register_server_library(ITEM_BROWSER_MODULE, false), S_OK);
    vodid::registry::dropCachedHives();
    CDataSrcDlg dlg;
    const INT_PTR r = runSelector(dlg, u"Plant", u"", [&](CDialog& d) {
        EXPECT_FALSE(dlgtest::isEnabled(d, IDC_DS_BROWSE));
        click(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    ASSERT_FALSE(driver.messages.empty());
    EXPECT_EQ(driver.messages[0].text, u"CoCreateInstance failed to create Nuvaskel.");
    EXPECT_TRUE(driver.messages[0].flags & MB_ICONEXCLAMATION);
}

// A browsed item without a definition gets one named base(suffix); the pen gets its id and name.
TEST_F(DataSourceChoice, AddPenWithABrowsedItemDefinesItAndAttachesThePen) {
    addDataSources();
    makeControl();
    chooseInBrowser(u"FIC101.PV");
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) { click(d, IDC_DS_BROWSE), click(d, IDOK); });
    ASSERT_TRUE(addPen());
    ASSERT_EQ(penCount(), 1);
    EXPECT_EQ(pen(0)->GetDataSourceName(), CString(u"FIC101(PV)"));
    BSTR id = nullptr;
    ASSERT_EQ(editor->GetIdForName(CComBSTR(u"FIC101(PV)"), &id), S_OK);
    EXPECT_EQ(pen(0)->GetDataSourceId(), CString(id));
    SysFreeString(id);
    EXPECT_TRUE(driver.messages.empty());
}

// A definition that exists for the item path is chosen, not made again.
TEST_F(DataSourceChoice, AnItemWithADefinitionSelectsIt) {
    addDataSources();
    makeControl();
    BSTR made = nullptr;
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(editor->AddDefinition(CComBSTR(u"Plant\\plant_1\\FIC101(PV)"), CComBSTR(u"Plant"),
                                    CComBSTR(u"plant_1"), CComBSTR(u"FIC101"), CComBSTR(u"PV"), 1,
                                    CComBSTR(u"TS"), CComBSTR(u"VAL"), CComBSTR(u"QUALITY"), CComBSTR(u"TAG"),
                                    CComBSTR(u"ID"), &made, &done),
              S_OK);
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        typeInto(d, IDC_DS_ITEM_NAME, u"FIC101.PV"); // typed: source type 3, found by its path
        click(d, IDOK);
    });
    ASSERT_TRUE(addPen());
    EXPECT_EQ(pen(0)->GetDataSourceId(), CString(made));
    EXPECT_EQ(pen(0)->GetDataSourceName(), CString(u"Plant\\plant_1\\FIC101(PV)"));
    SysFreeString(made);
}

// A typed item without a definition is never defined: the editor's edit dialog opens instead;
// cancelled, no pen is added.
TEST_F(DataSourceChoice, ATypedItemWithoutDefinitionOpensTheEditorAndCancelAddsNothing) {
    addDataSources();
    makeControl();
    bool edited = false;
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        typeInto(d, IDC_DS_ITEM_NAME, u"FIC101.PV");
        click(d, IDOK);
    });
    // Nothing found for "Plant\plant_1\FIC101(PV)": the edit dialog.
    driver.onNextDialog(IDD_EDIT_DEFINITION, [&](CDialog& d) {
        edited = true;
        click(d, IDCANCEL);
    });
    ctrl->SetModifiedFlag(FALSE);
    EXPECT_FALSE(addPen());
    EXPECT_TRUE(edited);
    EXPECT_EQ(penCount(), 0);
    EXPECT_FALSE(ctrl->IsModified());
    BSTR none = nullptr;
    EXPECT_TRUE(FAILED(editor->GetIdForName(CComBSTR(u"FIC101(PV)"), &none)));
}

TEST_F(DataSourceChoice, CustomizeWithAnEmptyAliasGivesThePenTheDefinitionsId) {
    addDataSources();
    makeControl();
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) { click(d, IDC_DS_CUSTOMIZE); });
    driver.onNextDialog(IDD_EDIT_DEFINITION, [&](CDialog& d) {
        typeInto(d, IDC_ED_CONNECTION, plantConnection);
        typeInto(d, IDC_ED_TABLE, u"plant_1");
        typeInto(d, IDC_ED_TIME_FIELD, u"TS");
        typeInto(d, IDC_ED_VALUE_FIELD, u"VAL");
        typeInto(d, IDC_ED_TAG_NAME, u"TIC102");
        dlgtest::savePicture(d, "edit_definition");
        dlgtest::expectTidyLayout(d);
        click(d, IDOK);
    });
    ASSERT_TRUE(addPen());
    const CString id = pen(0)->GetDataSourceId();
    EXPECT_FALSE(id.IsEmpty());
    EXPECT_EQ(pen(0)->GetDataSourceName(), id);
}

TEST_F(DataSourceChoice, ADefinitionWithoutTimeColumnOnATimeChartIsRefused) {
    addDataSources();
    makeControl();
    ASSERT_TRUE(ctrl->GetGraph()->getTimeBased());
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) { click(d, IDC_DS_CUSTOMIZE); });
    driver.onNextDialog(IDD_EDIT_DEFINITION, [&](CDialog& d) {
        typeInto(d, IDC_ED_ALIAS, u"NoTime");
        click(d, IDOK);
    });
    EXPECT_FALSE(addPen());
    EXPECT_EQ(penCount(), 0);
    ASSERT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0].text, std::u16string(LoadModuleString(32871).GetString()));
    EXPECT_TRUE(driver.messages[0].flags & MB_ICONSTOP);
}

// The popup's browse of one pen: the selector opens on the pen's data source, and a definition known by
// its id only reaches the pen with that id.
TEST_F(DataSourceChoice, APensBrowseStartsFromItsSourceAndGivesItTheChosenId) {
    addDataSources();
    makeControl();
    auto* p = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
    ASSERT_NE(p, nullptr);
    ctrl->GetGraph()->getSeriesSet()->add(p);
    p->setName(u"Temp", true);
    p->AssignDataSourceName(u"Plant\\Boiler.Temp");
    p->SetDataSourceId(u"OLD-ID");
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        EXPECT_EQ(dlgtest::selectedText(d, IDC_DS_LIST), u"Plant");
        EXPECT_EQ(textOf(d, IDC_DS_ITEM_NAME), u"Boiler.Temp");
        click(d, IDC_DS_CUSTOMIZE);
    });
    driver.onNextDialog(IDD_EDIT_DEFINITION, [&](CDialog& d) {
        // The pen's own definition is edited; it does not exist, so a new one is made.
        typeInto(d, IDC_ED_TIME_FIELD, u"TS");
        click(d, IDOK);
    });
    ASSERT_TRUE(vodid::dialogs::BrowsePenDataSource(ctrl, p));
    EXPECT_NE(p->GetDataSourceId(), CString(u"OLD-ID"));
    EXPECT_FALSE(p->GetDataSourceId().IsEmpty());
    EXPECT_EQ(p->GetDataSourceName(), p->GetDataSourceId());
    // Cancelled: the pen keeps its source.
    const CString id = p->GetDataSourceId();
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) { click(d, IDCANCEL); });
    EXPECT_FALSE(vodid::dialogs::BrowsePenDataSource(ctrl, p));
    EXPECT_EQ(p->GetDataSourceId(), id);
    // The pen's own browse (the pens popup's) asks the same choice: cancelled, it answers the pen's name
    // and id.
    bool asked = false;
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        asked = true;
        click(d, IDCANCEL);
    });
    CString browsedId;
    EXPECT_EQ(p->BrowseDataSource(&browsedId), p->GetDataSourceName());
    EXPECT_TRUE(asked) << "the pen's browse did not reach the selector";
    EXPECT_EQ(browsedId, id);
    EXPECT_EQ(driver.messages.size(), 0u);
}

// Without data sources the editor's define dialog comes first; the selector follows once there is one.
TEST_F(DataSourceChoice, AnEmptyListOffersTheDefineDialogAtOnce) {
    makeControl();
    std::vector<std::string> order;
    driver.onNextDialog(IDD_DEFINE_DATA_SOURCE, [&](CDialog& d) {
        order.push_back("define");
        typeInto(d, IDC_DDS_NAME, u"Plant");
        typeInto(d, IDC_DDS_INFO, plantConnection);
        dlgtest::savePicture(d, "define_data_source");
        dlgtest::expectTidyLayout(d);
        click(d, IDOK);
    });
    driver.onNextDialog(IDD_DATA_SRC_DLG, [&](CDialog& d) {
        order.push_back("select");
        EXPECT_EQ(dlgtest::selectedText(d, IDC_DS_LIST), u"Plant");
        click(d, IDCANCEL);
    });
    EXPECT_FALSE(addPen());
    EXPECT_EQ(order, (std::vector<std::string>{"define", "select"}));
    EXPECT_EQ(penCount(), 0);
}

} // namespace
