/*
 * Moves pens between the chart and a pen-group file; m_bImport chooses the direction. An import
 * first reads the file into an ImportSet, a separate pen set with its own graph and texts, and
 * lists its pens; OnAction then copies the selected ones into the chart. An export lists the
 * chart's pens and writes copies of the selected ones. Both directions copy pens through a
 * property node and rename them with giveFreshId, collecting texts in a temporary table, so
 * neither source set is handed over.
 */
#include "dialogs/import_export_pens_dlg.h"

#include "control/module_helpers.h"
#include "control/series_set.h"
#include "dialogs/pen_group_file.h"
#include "dialogs/rename_pen_dlg.h"
#include "engine/core/debug_trace.h"
#include "engine/core/ml_strings.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/graph/time_series_graph_services.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "trend/series.h"

#include <vector>

namespace {

using namespace vodid::ui;
using Dlg = CImportExportPensDlg;

constexpr UINT kFilenameText = 33250, kImportGroup = 33251, kExportGroup = 33252, kSelectFileText = 33253,
               kImportText = 33254, kExportText = 33255, kAppendText = 33256, kImportCaption = 33257,
               kExportCaption = 33258, kFilter = 33259, kChooseFile = 33260, kImported = 33261,
               kExported = 33262, kNothingToDo = 33263, kInvalidName = 33264, kImportError = 33265,
               kCloseText = 34010;

// The texts here are replaced in OnInitDialog, where group, button and caption depend on the
// direction.
const DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    260,
    187,
    u"Import/Export Pens",
    8,
    u"MS Sans Serif",
    {groupBox(u"Select Pens to Import:", Dlg::IDC_PENS_GROUP, 7, 7, 246, 151),
     ltext(u"Filename:  ", Dlg::IDC_PATH, 14, 19, 232, 16, SS_NOPREFIX),
     listBox(Dlg::IDC_PEN_LIST, 14, 38, 232, 100, LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP),
     autoCheckBox(u"Append to Current Pen Set", Dlg::IDC_APPEND, 14, 143, 150, 10, WS_TABSTOP),
     pushButton(u"Select File", Dlg::IDC_SELECT_FILE, 7, 166, 60, 14, WS_TABSTOP),
     defPushButton(u"Import", Dlg::IDC_ACTION, 143, 166, 50, 14, WS_TABSTOP),
     pushButton(u"Close", IDCANCEL, 203, 166, 50, 14, WS_TABSTOP)}};
const DialogResource kResource(kImportExportPensDlgTemplate, kTemplate);

// The graph of the pens read from a file: the chart's graph with the file's texts in place of the chart's,
// so that the file's pens show their names without the chart's table being touched.
class FileGraph : public CQCTimeSeriesGraphServices {
public:
    // Both pointers are borrowed. The chart may be null, in which case the overrides below answer
    // with fixed defaults.
    FileGraph(CQCTimeSeriesGraphServices* chart, CQCSeriesSet* pens) : m_chart(chart), m_pens(pens) {}
    CQCMLStrings& texts() { return m_texts; }

    CQCMLStrings* getMLStrings() override { return &m_texts; }
    CQCSeriesSet* getSeriesSet() override { return m_pens; }
    CQCWindowsHandler* getWindowsHandler() override {
        return m_chart ? m_chart->getWindowsHandler() : nullptr;
    }
    CRect getSeriesPlotRect() override { return m_chart ? m_chart->getSeriesPlotRect() : CRect(0, 0, 0, 0); }
    LONG getChartDirection() const override { return m_chart ? m_chart->getChartDirection() : 0; }
    bool isHorizontal() const override { return m_chart ? m_chart->isHorizontal() : true; }
    bool getTimeBased() const override { return m_chart ? m_chart->getTimeBased() : true; }
    bool usesSingleAxis() const override { return m_chart ? m_chart->usesSingleAxis() : true; }

private:
    CQCTimeSeriesGraphServices* m_chart;
    CQCSeriesSet* m_pens;
    CQCMLStrings m_texts{CString(u"{}")};
};

// A new pen with the definition of source (samples are not part of it).
CQCRefPtr<CSeries> copyOf(CQCSeries& source, const char16_t* nodeName) {
    // The definition travels through a property node, so the copy gets what writeProperties stores
    // and readProperties takes back. The source is not changed.
    CQCRefPtr<CSeries> pen(new CSeries());
    pen->initialize();
    CQCPropertyNode node{CString(nodeName)};
    source.writeProperties(&node);
    pen->readProperties(&node);
    return pen;
}

// With multi-language texts on, gives the pen a fresh id and files every text of its former id under it in
// target (a pen named by a plain name takes that name as its text). Off, the pen keeps its name, or takes
// its shown name in place of an id.
void giveFreshId(CSeries& pen, const CString& shownName, CQCMLStrings* texts, CQCMLStrings& target) {
    // getName(true) gives the stored name, which may be a text id; getName(false) gives the name
    // to show.
    const CString oldId = pen.getName(true);
    if (!CQCMLStrings::isOn()) {
        // An id would mean nothing without its text table, so the shown name replaces it; a plain
        // name can stay.
        if (target.isId(oldId)) pen.setName(shownName, true);
        return;
    }
    pen.setName(CString(), true);
    pen.assignId();
    const CString newId = pen.getName(true);
    pen.setName(newId, true);
    const bool copied = texts && texts->copyId(oldId, newId, &target);
    // Reached without a source table or when the old id has no texts in it. A pen stored plainly
    // as "Pump1" gets "Pump1" as the text of its new id, for the current locale and role.
    if (!copied)
        target.set(newId, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(),
                   target.isId(oldId) ? shownName : oldId);
}

} // namespace

// Keeps the pens of a read file together with the graph they refer to.
struct CImportExportPensDlg::ImportSet {
    ImportSet(CQCTimeSeriesGraphServices* chart) : pens(new CSeriesSet()), graph(chart, pens.get()) {
        pens->setGraph(&graph);
    }
    ~ImportSet() {
        // The pens let go of the graph before it goes.
        pens->removeAll();
    }
    // Declared before graph because graph's construction uses pens. Members are destroyed in
    // reverse, so the graph goes first, which is why the destructor empties the set beforehand.
    CQCRefPtr<CSeriesSet> pens;
    FileGraph graph;
};

BEGIN_MESSAGE_MAP(CImportExportPensDlg, CDialog)
ON_BN_CLICKED(IDC_SELECT_FILE, OnSelectFile)
ON_BN_CLICKED(IDC_ACTION, OnAction)
END_MESSAGE_MAP()

CImportExportPensDlg::CImportExportPensDlg(CWnd* parent) : CDialog(kImportExportPensDlgTemplate, parent) {}

// Defined here, where ImportSet is complete, so that the owned m_import can be destroyed.
CImportExportPensDlg::~CImportExportPensDlg() = default;

void CImportExportPensDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PEN_LIST, m_list);
    DDX_Check(dx, IDC_APPEND, m_bAppend);
}

BOOL CImportExportPensDlg::OnInitDialog() {
    // The base call comes first: it runs the data exchange that binds m_list, which fillList
    // needs.
    CDialog::OnInitDialog();
    SetWindowText(LoadModuleString(m_bImport ? kImportCaption : kExportCaption));
    SetDlgItemText(IDC_PENS_GROUP, LoadModuleString(m_bImport ? kImportGroup : kExportGroup));
    SetDlgItemText(IDC_PATH, noFileChosen() ? LoadModuleString(kFilenameText) : m_path);
    SetDlgItemText(IDC_APPEND, LoadModuleString(kAppendText));
    SetDlgItemText(IDC_SELECT_FILE, LoadModuleString(kSelectFileText));
    SetDlgItemText(IDC_ACTION, LoadModuleString(m_bImport ? kImportText : kExportText));
    SetDlgItemText(IDCANCEL, LoadModuleString(kCloseText));
    if (CWnd* append = GetDlgItem(IDC_APPEND)) append->ShowWindow(m_bImport ? SW_SHOW : SW_HIDE);
    // An export can list its pens at once; an import list stays empty until a file has been read.
    if (!m_bImport && m_pSeriesSet) fillList(*m_pSeriesSet);
    return TRUE;
}

void CImportExportPensDlg::OnDestroy() {
    // Drops the read pens with the window, not with the dialog object, since their graph points to
    // the chart's.
    m_import.reset();
    CDialog::OnDestroy();
}

// The bare root path stands for "no file chosen"; the file methods test for it before using
// m_path.
bool CImportExportPensDlg::noFileChosen() const {
    return m_path == CString(u"C:\\");
}

// Lists the pens by shown name. The listed text matters beyond display, because doImport and
// doExport look the pens up by it.
void CImportExportPensDlg::fillList(CQCSeriesSet& set) {
    m_list.ResetContent();
    for (int i = 0; i < set.getCount(); ++i) {
        CQCSeries* pen = set.getAt(i);
        CString name = pen->getName(false);
        if (name.IsEmpty()) {
            // A pen without a shown name is listed by its stored one without braces, "{abc}" as
            // "abc". The stripped name is also stored in the pen, so that list and set agree.
            name = pen->getName(true);
            name.TrimLeft(u'{');
            name.TrimRight(u'}');
            pen->setName(name, true);
        }
        m_list.AddString(name);
    }
}

// Reports through anyItems whether the list holds anything, so that callers can tell an empty
// list, which they ignore, from a missing selection, which they report.
std::vector<CString> CImportExportPensDlg::selectedNames(bool* anyItems) {
    std::vector<CString> names;
    *anyItems = m_list.GetCount() > 0;
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (m_list.GetSel(i) > 0) {
            CString text;
            m_list.GetText(i, text);
            names.push_back(text);
        }
    return names;
}

// An import reads the file right away; an export just remembers the path until the action button
// is pressed.
void CImportExportPensDlg::OnSelectFile() {
    CFileDialog dialog(m_bImport, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LoadModuleString(kFilter), this);
    if (dialog.DoModal() != IDOK) return;
    m_path = CPenGroupFile::ForceExtension(dialog.GetPathName());
    SetDlgItemText(IDC_PATH, m_path);
    if (m_bImport) readFile();
}

void CImportExportPensDlg::readFile() {
    if (noFileChosen()) {
        ResMessageBox(this, kInvalidName, MB_OK | MB_ICONSTOP);
        return;
    }
    if (!m_pSeriesSet) return;
    // Read into a new set, so a failed read leaves the earlier list and m_import as they were.
    auto read = std::make_unique<ImportSet>(m_pSeriesSet->getGraph());
    if (FAILED(CPenGroupFile::Read(m_path, read->graph.texts(), *read->pens))) {
        ResMessageBox(this, kImportError, MB_OK | MB_ICONSTOP);
        return;
    }
    fillList(*read->pens);
    // Replaces and destroys the set of an earlier file.
    m_import = std::move(read);
}

void CImportExportPensDlg::OnAction() {
    if (m_bImport)
        doImport();
    else
        doExport();
}

// Copies the selected pens into the chart in two phases: prepare all, then change the chart. The
// read set stays as it is, so pens can be imported from it again, with fresh copies each time.
void CImportExportPensDlg::doImport() {
    if (!m_import) {
        // With a path chosen but no set, reading has failed and the user has already been told.
        if (noFileChosen()) ResMessageBox(this, kChooseFile, MB_OK | MB_ICONSTOP);
        return;
    }
    // UpdateData brings in the state of the append box, on which the steps below depend.
    if (!m_pSeriesSet || !UpdateData(TRUE)) return;
    bool anyItems = false;
    const std::vector<CString> names = selectedNames(&anyItems);
    if (!anyItems) return;
    if (names.empty()) {
        ResMessageBox(this, kNothingToDo, MB_OK | MB_ICONSTOP);
        return;
    }
    CQCTimeSeriesGraphServices* chartGraph = m_pSeriesSet->getGraph();
    CQCMLStrings* chartTexts = chartGraph ? chartGraph->getMLStrings() : nullptr;

    // Every pen is made and named first; the chart changes only once all of them are there.
    std::vector<CQCRefPtr<CSeries>> pens;
    // Collects the new pens' texts apart from the chart's table, so that a cancelled rename or a
    // missing pen leaves no trace there.
    CQCMLStrings texts{CString(u"{}")};
    for (const CString& name : names) {
        CQCSeries* source = m_import->pens->find(name);
        if (!source) {
            QCDebugTrace(u"CImportExportPensDlg - Error - failed to find series %s in import set\n", name);
            ResMessageBox(this, kImportError, MB_OK | MB_ICONSTOP);
            return;
        }
        CString newName;
        // A clash matters only when appending; otherwise the chart's pens are removed before the
        // new ones come in.
        if (m_bAppend && m_pSeriesSet->contains(name)) {
            CRenamePenDlg rename(this);
            rename.m_oldName = name;
            rename.m_pSeriesSet = m_pSeriesSet;
            if (rename.DoModal() != IDOK) return; // the import is cancelled
            newName = rename.m_newName;
        }
        CQCRefPtr<CSeries> pen = copyOf(*source, u"clone");
        giveFreshId(*pen, name, &m_import->graph.texts(), texts);
        // The chosen name replaces the text of the current locale and role; texts copied for other
        // languages keep the old name.
        if (!newName.IsEmpty()) {
            if (CQCMLStrings::isOn())
                texts.set(pen->getName(true), CQCMLStrings::getCurrentLocale(),
                          CQCMLStrings::getCurrentRole(), newName);
            else
                pen->setName(newName, true);
        }
        pens.push_back(pen);
    }

    // From here the chart changes. Outside design mode the pens are detached before the set is
    // altered and attached again once it is complete.
    if (!m_bDesignMode) m_pSeriesSet->DetachAll();
    if (!m_bAppend) m_pSeriesSet->removeAll();
    // Merged before the pens are added, so that their ids already have texts when they join the
    // chart.
    if (chartTexts) chartTexts->merge(texts);
    for (const CQCRefPtr<CSeries>& pen : pens)
        m_pSeriesSet->add(pen.get());
    // Covers the whole set, not just the new pens, as DetachAll has also detached those that were
    // there before.
    if (!m_bDesignMode)
        for (int i = 0; i < m_pSeriesSet->getCount(); ++i)
            if (auto* pen = dynamic_cast<CSeries*>(m_pSeriesSet->getAt(i))) pen->AttachToDataSource();
    ResMessageBox(this, kImported, MB_OK | MB_ICONEXCLAMATION);
}

// Builds a temporary set with the chart set's font and copies of the selected pens, and writes it
// with its own text table.
void CImportExportPensDlg::doExport() {
    // The graph is needed for its texts, which giveFreshId copies for the exported pens.
    if (!m_pSeriesSet || !m_pSeriesSet->getGraph()) {
        ShowMessageBox(this, CString(u"Export failed - (Failed to get graph pointer)"), MB_OK | MB_ICONSTOP);
        return;
    }
    if (noFileChosen()) {
        ResMessageBox(this, kChooseFile, MB_OK | MB_ICONSTOP);
        return;
    }
    bool anyItems = false;
    const std::vector<CString> names = selectedNames(&anyItems);
    if (!anyItems) return;
    if (names.empty()) {
        ResMessageBox(this, kNothingToDo, MB_OK | MB_ICONSTOP);
        return;
    }
    // The collection's own settings, without its pens.
    CQCRefPtr<CSeriesSet> set(new CSeriesSet());
    {
        CQCPropertyNode settings{CString(u"NEW_SET")};
        // The count is 0 because the settings carry no pens; the selected ones are added one by
        // one below.
        settings.addPair(new CQCPropertyValuePair(CString(u"Count"), 0));
        auto* font = new CQCPropertyNode(CString(u"Font"));
        m_pSeriesSet->getFont().writeProperties(font);
        settings.addChild(font);
        set->readProperties(&settings);
    }
    CQCMLStrings texts{CString(u"{}")};
    CQCMLStrings* chartTexts = m_pSeriesSet->getGraph()->getMLStrings();
    for (const CString& name : names) {
        CQCSeries* source = m_pSeriesSet->find(name);
        // A name that is no longer in the set is skipped, whereas an import stops on one.
        if (!source) continue;
        CQCRefPtr<CSeries> pen = copyOf(*source, u"SERIES");
        giveFreshId(*pen, name, chartTexts, texts);
        set->add(pen.get());
    }
    const HRESULT hr = CPenGroupFile::Write(m_path, texts, *set);
    // Done before the result is checked, so the temporary set is emptied on failure too.
    set->removeAll();
    if (FAILED(hr)) {
        ShowMessageBox(this, CString(u"File Error"), MB_OK | MB_ICONSTOP);
        return;
    }
    ResMessageBox(this, kExported, MB_OK | MB_ICONEXCLAMATION);
}
