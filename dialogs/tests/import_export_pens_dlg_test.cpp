// Pen-group files through the Import/Export Pens dialog as a person works it: a file chosen in the file
// dialog, pens clicked in the list, Export and Import pressed; what lands in the file and in the chart is
// checked. Hostile files are read through the dialog (and, byte by byte of a truncation, by the reader).
#include "control/series_set.h"
#include "control/tests/control_host.h"
#include "dialogs/import_export_pens_dlg.h"
#include "dialogs/pen_group_file.h"
#include "dialogs/rename_pen_dlg.h"
#include "dialogs/series_prop_page.h"
#include "dialogs/trend_prop_page.h"
#include "dialogs/tests/list_input.h"
#include "dialogs/tests/property_page_input.h"
#include "engine/core/ml_strings.h"
#include "engine/core/object_stream.h"
#include "engine/core/property_node.h"
#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/ui/file_dialog.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using Dlg = CImportExportPensDlg;
using Texts = std::vector<std::u16string>;
using dlgtest::click;
using dlgtest::clickListItem;
using dlgtest::listTexts;

// Binary mode keeps the bytes as they are on disk. A file that does not open gives an empty
// string, which is why the hostile file test asserts that its good file has contents before
// cutting it up.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the whole file. The unnamed stream is closed at the end of the statement, so the bytes
// can be read back as soon as the call returns.
void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Multi-language texts on (a current locale) or off for one test.
class ScopedTexts {
public:
    // The old locale is read in the initializer list, before the body replaces it. Nested objects
    // must end in reverse order, as locals do, so that each puts back what it found.
    explicit ScopedTexts(bool on) : m_locale(CQCMLStrings::getCurrentLocale()) {
        CQCMLStrings::setCurrentLocale(on ? 1033 : 0);
    }
    ~ScopedTexts() { CQCMLStrings::setCurrentLocale(m_locale); }

private:
    int m_locale;
};

// A chart in its own control.
struct Chart {
    control_test::ControlHost host;
    // Stops at the first step that fails. It must have succeeded before the other methods are
    // called, since they go through host.ctrl.
    bool open() { return host.create() && host.initNew() == S_OK && host.activate() == S_OK; }
    CSeriesSet& pens() { return *dynamic_cast<CSeriesSet*>(host.ctrl->GetGraph()->getSeriesSet()); }
    CSeries& pen(int i) { return *dynamic_cast<CSeries*>(pens().getAt(i)); }
    // getName(false) gives the name as shown; getName(true) gives the id when the pen is named by
    // one. The tests compare shown names here and ids separately.
    Texts names() {
        Texts out;
        for (int i = 0; i < pens().getCount(); ++i)
            out.emplace_back(pens().getAt(i)->getName(false).GetString());
        return out;
    }
    // Add hands its caller a reference, released here because the set keeps its own. The new pen
    // is then taken as the last one in the set.
    void addPen(const char16_t* name, COLORREF color, const char16_t* source) {
        LPDISPATCH added = pens().Add(name, static_cast<LONG>(color));
        if (added) added->Release();
        CSeries& p = pen(pens().getCount() - 1);
        p.AssignDataSourceName(CString(source));
        p.SetDataSourceId(CString(source) + CString(u"_id"));
        // The password is there to be looked for: the round trip test searches the exported file
        // for it.
        p.GetDSDef().ConnectionString = SysAllocString(u"DSN=Plant;UID=op;PWD=secret");
    }
    // Every pen's persisted tree and the graph's texts, as text: what an import must leave alone.
    std::u16string state() {
        // Both trees become one text, so a single comparison before and after notices a changed
        // value, a pen added or moved, and a text left behind in the graph's table.
        CQCPropertyNode node{CString(u"pens")};
        pens().writeProperties(&node);
        CQCPropertyNode texts{CString(u"texts")};
        host.ctrl->GetGraph()->getMLStrings()->writeProperties(&texts);
        return std::u16string(node.toText().GetString()) + std::u16string(texts.toText().GetString());
    }
};

// A pen's persisted tree with its id written as "<id>" and no samples.
std::u16string treeOf(CQCSeries& pen) {
    CQCPropertyNode node{CString(u"pen")};
    pen.writeProperties(&node);
    node.removeChild(u"DataPoints");
    std::u16string text(node.toText().GetString());
    const std::u16string id(pen.getName(true).GetString());
    // An empty id would match at every position and the loop would never end, hence the guard.
    // Replacing the id lets an imported pen equal its original although the two have different
    // ids.
    for (size_t at = 0; !id.empty() && (at = text.find(id, at)) != std::u16string::npos;)
        text.replace(at, id.size(), u"<id>");
    return text;
}

// The object stream in one form for a while (the control sets the process-wide form as it is configured).
class ScopedStreamForm {
public:
    // The old form is read before the new one is set. As the form is process-wide, the object
    // should live no longer than the reads or writes that need it.
    explicit ScopedStreamForm(bool text) : m_was(IsObjectStreamTextMode()) { SetObjectStreamTextMode(text); }
    ~ScopedStreamForm() { SetObjectStreamTextMode(m_was); }

private:
    bool m_was;
};

// The trees of a pen-group file, read back in the binary form.
std::vector<std::unique_ptr<CQCPropertyNode>> treesOf(const std::string& path) {
    // The caller may have set the text form, as the round trip test does. The guard changes it for
    // this function alone and restores it on return.
    ScopedStreamForm binary(false);
    const std::string bytes = slurp(path);
    IStream* stream = nullptr;
    std::vector<std::unique_ptr<CQCPropertyNode>> out;
    // An empty list stands for a stream that could not be made as well as for a file without a
    // readable tree, so tests that index the result assert its size first.
    if (FAILED(vodid::CreateMemoryStreamOnBytes(bytes.data(), bytes.size(), &stream))) return out;
    for (;;) {
        auto node = std::make_unique<CQCPropertyNode>();
        // The end of the data and a broken tree look the same here: both end the loop. The node
        // that failed is dropped, while the trees read before it are kept.
        if (FAILED(node->read(stream))) break;
        out.push_back(std::move(node));
    }
    stream->Release();
    return out;
}

// Gives each test a registry, a temporary folder, an open chart and a dialog driver. A test sets
// `chosen` and runs the dialog; the handler installed in SetUp answers the file dialog with that
// path.
class PenGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlgtest::ensureApp();
        ASSERT_TRUE(registry.ok());
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(chart.open());
        // `chosen` is read when the file dialog appears, not when the handler is set, so a script
        // can choose another file between two presses of the button. With no path chosen, or for
        // another kind of common dialog, the answer is Cancel.
        driver.onCommonDialog = [this](const vodid::ui::ModalRequest& r) -> INT_PTR {
            auto* files = dynamic_cast<CFileDialog*>(r.dialog);
            if (!files || chosen.empty()) return IDCANCEL;
            files->setChosenPath(CString(vodid::fromUtf8(chosen)));
            return IDOK;
        };
    }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }

    void addFivePens() {
        chart.addPen(u"Pen1", RGB(255, 0, 0), u"Plant.Temp");
        chart.addPen(u"Pen2", RGB(0, 128, 0), u"Plant.Flow");
        chart.addPen(u"Pen3", RGB(0, 0, 255), u"Plant.Level");
        chart.addPen(u"Pen4", RGB(128, 0, 128), u"Plant.Pressure");
        chart.addPen(u"Pen5", RGB(0, 128, 128), u"Plant.Speed");
    }

    // Exports the pens at the list positions to the chosen file name; answers the messages shown.
    Texts exportPens(Chart& from, const std::string& name, std::vector<int> rows) {
        chosen = file(name);
        // Messages pile up in the driver across runs; clearing them makes the answer hold those of
        // this export alone.
        driver.messages.clear();
        CImportExportPensDlg dlg;
        dlg.m_bImport = FALSE;
        dlg.m_pSeriesSet = &from.pens();
        driver.run(dlg, [&](CDialog& d) {
            click(d, Dlg::IDC_SELECT_FILE);
            // The plain click on the first row starts a new selection, and the clicks with Ctrl
            // add the further rows to it.
            for (size_t i = 0; i < rows.size(); ++i)
                clickListItem(d, Dlg::IDC_PEN_LIST, rows[i], i ? Qt::ControlModifier : Qt::NoModifier);
            click(d, Dlg::IDC_ACTION);
            // The action leaves the dialog open, so the script closes it with Cancel; what was
            // exported stays.
            click(d, IDCANCEL);
        });
        return driver.messageTexts();
    }

    // Reads the chosen file in import mode, selects the rows (all when empty) and imports.
    Texts importPens(Chart& into, const std::string& name, bool append, std::vector<int> rows = {},
                     const std::function<void(CDialog&)>& also = {}) {
        chosen = file(name);
        driver.messages.clear();
        // m_bImport is left at its initial value, which is import mode; exportPens has to set it
        // to FALSE.
        CImportExportPensDlg dlg;
        dlg.m_pSeriesSet = &into.pens();
        driver.run(dlg, [&](CDialog& d) {
            click(d, Dlg::IDC_SELECT_FILE);
            // The list shows the file's pens once the file is read, so the rows are counted after
            // the selection of the file and not before.
            const int count = static_cast<int>(listTexts(d, Dlg::IDC_PEN_LIST).size());
            if (rows.empty())
                for (int i = 0; i < count; ++i)
                    rows.push_back(i);
            // With an empty list no row is clicked, even when the caller named some.
            for (size_t i = 0; i < rows.size() && count; ++i)
                clickListItem(d, Dlg::IDC_PEN_LIST, rows[i], i ? Qt::ControlModifier : Qt::NoModifier);
            // The Append box starts out checked, so one click turns it off.
            if (!append) dlgtest::clickBox(d, Dlg::IDC_APPEND);
            // Runs with the file read and the rows selected but nothing imported yet, so a caller
            // can look at the dialog in that state.
            if (also) also(d);
            click(d, Dlg::IDC_ACTION);
            click(d, IDCANCEL);
        });
        return driver.messageTexts();
    }

    // Members are destroyed in reverse order: the chart and the driver go first, while the
    // registry and the folder are still there.
    ScopedRegistry registry{"vodid-pen-group"};
    vodid::test::TempFolder folder{"vodid-pen-group"};
    Chart chart;
    dlgtest::ModalDriver driver;
    std::string chosen;
};

TEST_F(PenGroupTest, ChosenNamesTakeTheGroupExtension) {
    // Another extension is replaced and a missing one added, while .tgr in any case stays as
    // typed. The dot in the folder name v1.2 is not taken for the start of an extension: that path
    // gets .tgr at its end.
    const struct {
        const char16_t* chosen;
        const char16_t* used;
    } cases[] = {{u"/data/pens.txt", u"/data/pens.tgr"},
                 {u"/data/pens", u"/data/pens.tgr"},
                 {u"/data/PENS.TGR", u"/data/PENS.TGR"},
                 {u"/data/v1.2/pens", u"/data/v1.2/pens.tgr"},
                 {u"/data/pens.Tgr", u"/data/pens.Tgr"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(CPenGroupFile::ForceExtension(CString(c.chosen)).GetString()), c.used)
            << vodid::toUtf8(c.chosen);
    // Through the dialog: a name chosen as pens.txt is written as pens.tgr.
    addFivePens();
    EXPECT_EQ(exportPens(chart, "pens.txt", {0}), Texts{u"Export was successful."});
    EXPECT_TRUE(std::filesystem::exists(file("pens.tgr")));
    EXPECT_FALSE(std::filesystem::exists(file("pens.txt")));
}

// The parameter says whether the multi-language texts are on, which decides if exported pens are
// named by ids or by their plain names.
class PenGroupRoundTrip : public PenGroupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PenGroupRoundTrip, ExportedPensImportIntoAFreshChartAsTheyWere) {
    ScopedTexts texts(GetParam());
    // The chart's own form of the object stream is text: pen groups are binary all the same.
    ScopedStreamForm textForm(true);
    addFivePens();
    ASSERT_EQ(chart.names(), (Texts{u"Pen1", u"Pen2", u"Pen3", u"Pen4", u"Pen5"}));
    EXPECT_EQ(exportPens(chart, "group.tgr", {1, 3, 4}), Texts{u"Export was successful."});
    // The export wrote binary, but the process-wide form must be back at text afterwards, or the
    // chart's own streams would change form.
    EXPECT_TRUE(IsObjectStreamTextMode());

    // The file: the texts, then the pens under new ids, without samples or passwords.
    const auto trees = treesOf(file("group.tgr"));
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[0]->getName(), CString(u"MLSTRINGS"));
    EXPECT_EQ(trees[1]->getName(), CString(u"SERIES_SET"));
    EXPECT_EQ(trees[1]->getValue(u"Count"), CString(u"3"));
    const std::string bytes = slurp(file("group.tgr"));
    // The file holds its texts as two-byte characters, so the bytes are viewed as such; a search
    // for the narrow word would find nothing even if the password were there.
    const std::u16string all =
        std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(all.find(u"secret"), std::u16string::npos);
    EXPECT_EQ(all.find(u"DataPoints"), std::u16string::npos);
    for (int i = 1; i <= 3; ++i) {
        CString name;
        name.Format(u"Series%d", i);
        const CString id = trees[1]->findChild(name)->getValue(u"Name");
        // Compared with the texts on alone: with them off a pen has no id, and its exported name
        // is rightly that of the pen in the chart.
        for (int p = 0; GetParam() && p < chart.pens().getCount(); ++p)
            EXPECT_NE(id, chart.pen(p).getName(true));
        // Find gives 0 when the name starts with the prefix. The comparison with the parameter
        // checks both ways: an id with the texts on, no id with them off.
        EXPECT_EQ(id.Find(u"{Series_") == 0, GetParam()) << vodid::toUtf8(id.GetString());
    }

    Chart fresh;
    ASSERT_TRUE(fresh.open());
    ScopedTexts again(GetParam()); // a new control starts with the texts off and the binary form
    ScopedStreamForm textAgain(true);
    EXPECT_EQ(importPens(fresh, "group.tgr", true, {},
                         [&](CDialog& d) {
                             EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_PATH), vodid::fromUtf8(file("group.tgr")));
                             EXPECT_EQ(listTexts(d, Dlg::IDC_PEN_LIST), (Texts{u"Pen2", u"Pen4", u"Pen5"}));
                             if (GetParam()) {
                                 dlgtest::savePicture(d, "import_pens_dlg_file_read");
                                 dlgtest::expectTidyLayout(d);
                             }
                         }),
              Texts{u"Import was successful."});
    EXPECT_TRUE(IsObjectStreamTextMode());
    ASSERT_EQ(fresh.names(), (Texts{u"Pen2", u"Pen4", u"Pen5"}));
    // Maps the position in the new chart to the one in the exporting chart: pen 1 there, Pen4, was
    // pen 3 here.
    const int from[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        // treeOf masks the id and leaves out the samples, so everything else that a pen persists
        // has to match.
        EXPECT_EQ(treeOf(fresh.pen(i)), treeOf(chart.pen(from[i]))) << i;
        if (GetParam()) {
            EXPECT_NE(fresh.pen(i).getName(true), chart.pen(from[i]).getName(true));
        }
    }
    EXPECT_EQ(fresh.pen(0).GetColor(), chart.pen(1).GetColor());
}

INSTANTIATE_TEST_SUITE_P(Texts, PenGroupRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "TextsOn" : "TextsOff"; });

TEST_F(PenGroupTest, TwoExportsOfThePensGiveThemDifferentIds) {
    ScopedTexts texts(true);
    addFivePens();
    chart.pen(0).assignId(); // named by an id with its text in the chart's table
    ASSERT_EQ(chart.pen(0).getName(true).Find(u"{Series_"), 0);
    ASSERT_EQ(chart.names()[0], u"Pen1");
    // The same pen is exported twice with no change in between, so a difference in the ids can
    // come from the export alone. The last check shows that the chart's own id is not written
    // either.
    exportPens(chart, "a.tgr", {0});
    exportPens(chart, "b.tgr", {0});
    const auto a = treesOf(file("a.tgr")), b = treesOf(file("b.tgr"));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    const CString idA = a[1]->getChild(1)->getValue(u"Name"), idB = b[1]->getChild(1)->getValue(u"Name");
    EXPECT_TRUE(idA.Find(u"{Series_") == 0) << vodid::toUtf8(idA.GetString());
    EXPECT_NE(idA, idB);
    EXPECT_NE(idA, chart.pen(0).getName(true));
}

TEST_F(PenGroupTest, AFileOfASeriesSetAloneImportsItsPens) {
    addFivePens();
    exportPens(chart, "full.tgr", {0, 1});
    // The exported file is taken apart to write back its second tree alone, the pens without the
    // texts that normally precede them.
    auto trees = treesOf(file("full.tgr"));
    ASSERT_EQ(trees.size(), 2u);
    IStream* stream = nullptr;
    ASSERT_EQ(vodid::CreateMemoryStream(&stream), S_OK);
    // Set after treesOf and before the write, because write follows the process-wide form and a
    // pen group has to be binary.
    ScopedStreamForm binary(false);
    ASSERT_EQ(trees[1]->write(stream, u""), S_OK);
    std::vector<BYTE> bytes;
    ASSERT_EQ(vodid::GetStreamBytes(stream, bytes), S_OK);
    stream->Release();
    spit(file("alone.tgr"), std::string(bytes.begin(), bytes.end()));

    Chart fresh;
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(importPens(fresh, "alone.tgr", true), Texts{u"Import was successful."});
    EXPECT_EQ(fresh.names(), (Texts{u"Pen1", u"Pen2"}));
}

// The file holds Pen1 and Pen3, both still in the chart. The two rename handlers are queued before
// the import and used in the order they were given, one for each name that is taken.
TEST_F(PenGroupTest, ImportWithoutAppendReplacesThePensAndWithAppendAsksForFreeNames) {
    addFivePens();
    exportPens(chart, "group.tgr", {0, 2});
    // Append: both names are taken; the first new name is refused once, the second is free at once.
    driver.onNextDialog(kRenamePenDlgTemplate, [](CDialog& d) {
        EXPECT_EQ(dlgtest::textOf(d, CRenamePenDlg::IDC_OLD_NAME), u"Pen1");
        // OK stays disabled as long as no new name is typed.
        EXPECT_FALSE(dlgtest::isEnabled(d, IDOK));
        // Names are compared without regard to case: pen4 is refused because of Pen4. The dialog
        // then stays open, so the script can type another name.
        dlgtest::typeInto(d, CRenamePenDlg::IDC_NEW_NAME, u"pen4");
        click(d, IDOK);
        dlgtest::savePicture(d, "rename_pen_dlg");
        dlgtest::expectTidyLayout(d);
        dlgtest::typeInto(d, CRenamePenDlg::IDC_NEW_NAME, u"Pen1b");
        click(d, IDOK);
    });
    driver.onNextDialog(kRenamePenDlgTemplate, [](CDialog& d) {
        dlgtest::typeInto(d, CRenamePenDlg::IDC_NEW_NAME, u"Pen3b");
        click(d, IDOK);
    });
    // The refusal of pen4 is the first message. The second rename adds none, as Pen3b is free.
    EXPECT_EQ(importPens(chart, "group.tgr", true),
              (Texts{u"Name is not unique!", u"Import was successful."}));
    EXPECT_EQ(chart.names(), (Texts{u"Pen1", u"Pen2", u"Pen3", u"Pen4", u"Pen5", u"Pen1b", u"Pen3b"}));

    // Row 1 of the file is Pen3. Although the chart has a pen of that name, no rename is asked
    // for, since the chart's pens are replaced and not added to.
    EXPECT_EQ(importPens(chart, "group.tgr", false, {1}), Texts{u"Import was successful."});
    EXPECT_EQ(chart.names(), Texts{u"Pen3"});
}

TEST_F(PenGroupTest, ClosingRenamePenCancelsTheWholeImport) {
    addFivePens();
    exportPens(chart, "group.tgr", {0, 1, 2, 3, 4});
    Chart other;
    ASSERT_TRUE(other.open());
    // The clash comes at the third pen of the file, after two whose names are free. An import that
    // added pens as it went would leave Pen1 and Pen2 behind.
    other.addPen(u"Pen3", RGB(1, 2, 3), u"Other.Source");
    const std::u16string before = other.state();
    // The third of five pens clashes; its rename is closed with Escape.
    driver.onNextDialog(kRenamePenDlgTemplate, [](CDialog& d) {
        dlgtest::typeInto(d, CRenamePenDlg::IDC_NEW_NAME, u"Half");
        dlgtest::key(Qt::Key_Escape);
    });
    // No message appears, neither success nor error, and the unchanged state shows that the pens
    // before the clash were not kept.
    EXPECT_EQ(importPens(other, "group.tgr", true), Texts{});
    EXPECT_EQ(other.state(), before);
}

TEST_F(PenGroupTest, ActionsWithoutAFileOrSelectionExplainThemselves) {
    addFivePens();
    const std::u16string before = chart.state();
    // Both modes have to give the same message when no file is chosen; what differs is the Append
    // box, which shows in import mode alone.
    for (BOOL import : {TRUE, FALSE}) {
        driver.messages.clear();
        CImportExportPensDlg dlg;
        dlg.m_bImport = import;
        dlg.m_pSeriesSet = &chart.pens();
        driver.run(dlg, [&](CDialog& d) {
            EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_PATH), u"Filename:  ");
            EXPECT_EQ(dlgtest::widget(d, Dlg::IDC_APPEND)->isVisible(), import == TRUE);
            dlgtest::savePicture(d, import ? "import_pens_dlg" : "export_pens_dlg");
            dlgtest::expectTidyLayout(d);
            click(d, Dlg::IDC_ACTION);
            click(d, IDCANCEL);
        });
        EXPECT_EQ(driver.messageTexts(), Texts{u"Please select a filename first!"});
    }
    // A file chosen, nothing selected.
    chosen = file("none.tgr");
    driver.messages.clear();
    CImportExportPensDlg dlg;
    dlg.m_bImport = FALSE;
    dlg.m_pSeriesSet = &chart.pens();
    driver.run(dlg, [&](CDialog& d) {
        click(d, Dlg::IDC_SELECT_FILE);
        click(d, Dlg::IDC_ACTION);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(driver.messageTexts(), Texts{u"Nothing to do."});
    // Choosing a name for the export does not create the file, and neither does an action with
    // nothing selected.
    EXPECT_FALSE(std::filesystem::exists(file("none.tgr")));
    EXPECT_EQ(chart.state(), before);
}

TEST_F(PenGroupTest, ExportIntoAnUnwritableFolderKeepsTheOldFile) {
    addFivePens();
    const std::string locked = file("locked");
    std::filesystem::create_directory(locked);
    spit(locked + "/pens.tgr", "old contents");
    // Without write permission on the folder no new file can be created in it, although the old
    // one can still be read.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // Root writes into any folder: there the export's new file is blocked by a folder of its name.
    const bool root = geteuid() == 0;
    // The export writes to pens.tgr.part first. A folder of that name keeps the file from being
    // opened, even for a user whom permissions do not stop.
    if (root) std::filesystem::create_directory(locked + "/pens.tgr.part");
    EXPECT_EQ(exportPens(chart, "locked/pens.tgr", {0}), Texts{u"File Error"});
    // Permission is given back before the test ends, so that the folder's contents can be deleted
    // again.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(slurp(locked + "/pens.tgr"), "old contents");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(locked))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    // As root the .part entry is the folder made above. Otherwise the old file must be alone, with
    // no half-written one beside it.
    EXPECT_EQ(left, root ? (std::vector<std::string>{"pens.tgr", "pens.tgr.part"})
                         : std::vector<std::string>{"pens.tgr"});
}

// ---- hostile files

// The bytes of a node record head in the binary object stream.
std::string head(const std::u16string& name, uint16_t pairs, uint16_t children) {
    // The counts are written as given, whether or not so many pairs and children follow. The
    // hostile cases use this to promise more than the file holds.
    std::vector<BYTE> out;
    QCObjectStream::appendName(out, name.c_str(), name.size());
    QCObjectStream::appendU16(out, pairs);
    QCObjectStream::appendU16(out, children);
    return std::string(out.begin(), out.end());
}

std::string withTextForm(const std::string& path) {
    const auto trees = treesOf(path);
    IStream* stream = nullptr;
    if (FAILED(vodid::CreateMemoryStream(&stream))) return {};
    {
        // The inner block ends the text form before the stream's bytes are taken, and on every way
        // out of it.
        ScopedStreamForm text(true);
        for (const auto& tree : trees)
            tree->write(stream, u"");
    }
    std::vector<BYTE> bytes;
    vodid::GetStreamBytes(stream, bytes);
    stream->Release();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(PenGroupTest, HostileFilesAreRefusedAndLeaveTheChartAndTheImportSetAlone) {
    addFivePens();
    exportPens(chart, "good.tgr", {0, 1, 2, 3, 4});
    const std::string good = slurp(file("good.tgr"));
    ASSERT_FALSE(good.empty());

    // A chain of 301 nested nodes, the set and 300 below it. Each announces one child except the
    // last (i = 299), so the records are complete and the file is not one that merely ends too
    // early.
    std::string deep = head(u"SERIES_SET", 0, 1);
    for (int i = 0; i < 300; ++i)
        deep += head(u"N", 0, i == 299 ? 0 : 1);
    std::string garbage(4096, '\0');
    // The bytes look random but come from a fixed formula, so a failure repeats on the next run.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The third of five pens' record claims more pairs than the file holds.
    std::string thirdBroken = good;
    const std::u16string third = u"Series3";
    const size_t at =
        thirdBroken.find(std::string(reinterpret_cast<const char*>(third.data()), third.size() * 2));
    ASSERT_NE(at, std::string::npos);
    // The 7 characters of the name take 14 bytes and 2 more follow them, so the patch lands on at
    // + 16 and at + 17, the pair count. The new count runs to tens of thousands, while the pens
    // before this one remain readable.
    thirdBroken[at + third.size() * 2 + 2] = '\xff';
    thirdBroken[at + third.size() * 2 + 3] = '\x7f';
    // Count says five, four pens follow.
    std::string countBeyond;
    {
        auto trees = treesOf(file("good.tgr"));
        // Removing the child leaves the Count value at 5, so the set now promises a pen that is
        // not there.
        trees[1]->removeChild(u"Series5");
        ScopedStreamForm binary(false);
        IStream* stream = nullptr;
        ASSERT_EQ(vodid::CreateMemoryStream(&stream), S_OK);
        trees[0]->write(stream, u"");
        trees[1]->write(stream, u"");
        std::vector<BYTE> bytes;
        vodid::GetStreamBytes(stream, bytes);
        stream->Release();
        countBeyond.assign(bytes.begin(), bytes.end());
    }
    // Each file breaks one expectation of the reader: the order of the trees, the depth, the
    // counts or the form. The last one lacks a single byte.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"garbage", garbage},
                 {"wrong first node", head(u"CHART", 0, 0) + good},
                 {"deep nesting", deep},
                 {"children beyond the data", head(u"MLSTRINGS", 0, 5)},
                 {"pens counted beyond the set", countBeyond},
                 {"third of five broken", thirdBroken},
                 {"text form", withTextForm(file("good.tgr"))},
                 {"truncated", good.substr(0, good.size() - 1)}};

    // A good file read first: a refused one keeps it as the import set.
    spit(file("first.tgr"), good);
    for (const auto& c : cases) {
        spit(file("bad.tgr"), c.bytes);
        // The Append box must make no difference: the script presses no action, so reading the
        // file is all that could touch the chart.
        for (bool append : {true, false}) {
            const std::u16string before = chart.state();
            driver.messages.clear();
            CImportExportPensDlg dlg;
            dlg.m_pSeriesSet = &chart.pens();
            driver.run(dlg, [&](CDialog& d) {
                // The handler reads `chosen` at each press, so the first press loads the good file
                // and the second offers the bad one.
                chosen = file("first.tgr");
                click(d, Dlg::IDC_SELECT_FILE);
                chosen = file("bad.tgr");
                click(d, Dlg::IDC_SELECT_FILE);
                // The five pens are those of the first file; a reader that filled the set before
                // finding the error would change the list.
                EXPECT_EQ(listTexts(d, Dlg::IDC_PEN_LIST).size(), 5u) << c.name;
                if (!append) dlgtest::clickBox(d, Dlg::IDC_APPEND);
                click(d, IDCANCEL);
            });
            // One message for two files read: the good one is read without any, and the bad one is
            // reported once.
            EXPECT_EQ(driver.messageTexts(), Texts{u"Error importing file."}) << c.name;
            EXPECT_EQ(chart.state(), before) << c.name;
        }
    }

    // Larger than a pen group may be: refused unread.
    spit(file("huge.tgr"), good);
    // Enlarging keeps the good contents at the front and fills the rest with zeros, so the file
    // starts as a valid group.
    std::filesystem::resize_file(file("huge.tgr"), 65ull * 1024 * 1024);
    CQCMLStrings texts;
    CQCRefPtr<CSeriesSet> pens(new CSeriesSet());
    EXPECT_TRUE(FAILED(CPenGroupFile::Read(CString(vodid::fromUtf8(file("huge.tgr"))), texts, *pens)));
    EXPECT_EQ(pens->getCount(), 0);

    // Cut anywhere, the file never reads (nor crashes the reader).
    for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 13) {
        spit(file("cut.tgr"), good.substr(0, n));
        EXPECT_TRUE(FAILED(CPenGroupFile::Read(CString(vodid::fromUtf8(file("cut.tgr"))), texts, *pens)))
            << n;
        // The same set serves all the cuts. A pen left in it would make the later checks fail as
        // well, so the loop stops at the first.
        ASSERT_EQ(pens->getCount(), 0) << n;
    }
}

} // namespace

namespace {

// The Pens page's Export and Import buttons in the control's property frame open the dialog on the chart's
// pens; an import shows in the page's pen list.
TEST_F(PenGroupTest, ThePensPageHandsExportAndImportToTheDialog) {
    // Registration writes the class entries by which COM finds a component, so it comes before the
    // property frame is run.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    addFivePens();
    Texts listed;
    dlgtest::runPropertyFrame(driver, chart.host, [&](vodid::ui::PropertyFrame& frame, CTRENDPropPage&) {
        // The page is looked up by its title, so the test does not depend on the order of the
        // tabs; -1 means not found.
        int pens = -1;
        for (int i = 0; i < frame.GetPageCount(); ++i)
            if (frame.GetPageTitle(i) == CString(u"Pens")) pens = i;
        // A failed assertion here leaves the script and not the test; `listed` then stays empty
        // and the checks at the end fail.
        ASSERT_GE(pens, 0);
        const CRect tab = frame.GetTabRect(pens);
        // The tab is clicked at its centre through the frame's widget, as the frame gives a
        // rectangle for it and not a widget of its own.
        QTest::mouseClick(dlgtest::widget(frame.GetSafeHwnd()), Qt::LeftButton, {},
                          QPoint(tab.CenterPoint().x, tab.CenterPoint().y));
        dlgtest::pump(50);
        CWnd* page = CWnd::FromHandlePermanent(frame.GetPageWindow(pens));
        ASSERT_NE(page, nullptr);

        chosen = file("page.tgr");
        // Queued before the button is clicked: the click opens a modal dialog and returns once
        // that is closed, so a handler given later would come too late.
        driver.onNextDialog(kImportExportPensDlgTemplate, [&](CDialog& d) {
            EXPECT_EQ(listTexts(d, Dlg::IDC_PEN_LIST), (Texts{u"Pen1", u"Pen2", u"Pen3", u"Pen4", u"Pen5"}));
            click(d, Dlg::IDC_SELECT_FILE);
            clickListItem(d, Dlg::IDC_PEN_LIST, 3);
            click(d, Dlg::IDC_ACTION);
            click(d, IDCANCEL);
        });
        click(*page, IDC_SP_EXPORT);
        // `chosen` still names page.tgr, so the import reads the file just exported, which holds
        // Pen4 as its one row.
        driver.onNextDialog(kImportExportPensDlgTemplate, [&](CDialog& d) {
            click(d, Dlg::IDC_SELECT_FILE);
            clickListItem(d, Dlg::IDC_PEN_LIST, 0);
            // Turns Append off, so that Pen4 replaces the five pens and no rename is asked for.
            dlgtest::clickBox(d, Dlg::IDC_APPEND);
            click(d, Dlg::IDC_ACTION);
            click(d, IDCANCEL);
        });
        click(*page, IDC_SP_IMPORT);
        // Read while the frame is still open, after the import dialog has closed: the page must
        // have refreshed its list by itself.
        listed = listTexts(*page, IDC_SP_PEN_LIST);
    });
    // The messages are not cleared between the two dialogs, so both appear, in the order of the
    // presses.
    EXPECT_EQ(driver.messageTexts(), (Texts{u"Export was successful.", u"Import was successful."}));
    EXPECT_EQ(chart.names(), Texts{u"Pen4"});
    EXPECT_EQ(listed, Texts{u"Pen4"});
}

} // namespace
