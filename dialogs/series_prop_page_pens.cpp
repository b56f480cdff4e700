// The Pens page's operations on the set of pens: Add Pen, Copy, Delete, Import, Export and the run-time
// add-pen-and-choose-source step. Each runs with the server link's real-time updates stopped.
#include "control/control_dialogs.h"
#include "control/module_helpers.h"
#include "control/series_set.h"
#include "control/trend_ctrl.h"
#include "dialogs/series_prop_page.h"
#include "engine/core/ml_strings.h"
#include "engine/core/point_type.h"
#include "engine/core/property_node.h"
#include "engine/graph/axis.h"
#include "engine/graph/x_axis.h"
#include "engine/graph/y_axis.h"
#include "platform/ui/message_box.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <iterator>

namespace {

constexpr UINT IDS_PEN = 33230, IDS_CONFIRM_DELETE = 32826;
constexpr int kSamples = 12, kSeconds = 1;

// Order matters: NextPenColour hands out the first free entry, so red comes first and the greys
// and dark shades last.
constexpr COLORREF kPalette[] = {RGB(255, 0, 0),    RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(255, 255, 0),
                                 RGB(255, 0, 255),  RGB(0, 255, 255), RGB(255, 255, 255), RGB(192, 64, 64),
                                 RGB(64, 192, 64),  RGB(64, 64, 192), RGB(192, 192, 64),  RGB(192, 64, 192),
                                 RGB(64, 192, 192), RGB(127, 0, 0),   RGB(0, 127, 0),     RGB(0, 0, 127),
                                 RGB(127, 127, 0),  RGB(127, 0, 127), RGB(0, 127, 127),   RGB(127, 127, 127)};

// A copied pen shows the texts of its source under an id of its own: with a shared id a rename of
// one pen would rename both.
void giveOwnId(CQCSeries* copy) {
    // The string table is reached through the copy's graph. A copy without a graph keeps its name
    // as it is, which is why OnCopyPens adds the copy to the set before calling this.
    CQCTimeSeriesGraphServices* graph = copy->getGraph();
    CQCMLStrings* table = graph ? graph->getMLStrings() : nullptr;
    // Read before the name is cleared below, because copyId still needs the source's id to find
    // the texts to duplicate.
    const CString former = copy->getName(true);
    if (!CQCMLStrings::isOn() || !table || !table->isId(former)) return;
    copy->setName(CString(), true);
    copy->assignId();
    table->copyId(former, copy->getName(true));
    copy->setName(copy->getName(true), true);
    copy->updateAxisLabelIds();
}

} // namespace

// ---- offline and online --------------------------------------------------------------------------------

void CTRENDSeriesPropPage::GoOffline() {
    // GoOnline restarts only what this call stopped, so a link that was already stopped stays
    // stopped. The pairs must not nest: a second GoOffline would clear the flag while the link is
    // down, and GoOnline would then leave it down.
    m_stoppedUpdates = false;
    if (!m_pGraph) return;
    CTRENDServer& link = m_pGraph->getVodidServer();
    if (!link.isDesignMode() && link.isRealtime()) {
        link.stopUpdates();
        m_stoppedUpdates = true;
    }
}

void CTRENDSeriesPropPage::GoOnline() {
    if (!m_pGraph || !m_stoppedUpdates) return;
    m_stoppedUpdates = false;
    CTRENDServer& link = m_pGraph->getVodidServer();
    if (!link.isDesignMode() && !link.isRealtime()) link.startUpdates();
}

// ---- naming and colours --------------------------------------------------------------------------------

CString CTRENDSeriesPropPage::MakeUniqueName(LPCTSTR base) const {
    if (!m_pSeriesSet) return CString();
    const CString stem(base ? base : u"");
    // Starts at count + 1 and goes up until the name is free. With three pens, "Pen" gives "Pen4",
    // or "Pen5" if "Pen4" is taken. Digits already in the base stay, so copying "Pen2" among three
    // pens tries "Pen24" first.
    for (int n = m_pSeriesSet->getCount() + 1;; ++n) {
        CString candidate;
        candidate.Format(u"%s%d", stem.GetString(), n);
        if (!m_pSeriesSet->find(candidate)) return candidate;
    }
}

COLORREF CTRENDSeriesPropPage::NextPenColour() const {
    if (!m_pSeriesSet) return RGB(64, 0, 0);
    // The first pen is always red; the back colour is not compared here.
    if (m_pSeriesSet->getCount() == 0) return kPalette[0];
    // Without a graph the value is all ones, which no RGB() result equals, so no palette entry is
    // skipped.
    const COLORREF back = m_pGraph ? m_pGraph->getBackColor() : COLORREF(-1);
    for (const COLORREF c : kPalette) {
        if (c == back) continue;
        bool used = false;
        for (int i = 0; i < m_pSeriesSet->getCount() && !used; ++i)
            if (CQCSeries* pen = m_pSeriesSet->getAt(i)) used = pen->getColor() == c;
        if (!used) return c;
    }
    // Reached when each palette colour is either the back colour or taken; from then on pens can
    // share this grey.
    return RGB(127, 127, 127);
}

// ---- Add Pen -------------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::OnAddPen() {
    if (!m_pGraph || !m_pSeriesSet) return;
    GoOffline();
    if (m_penList.GetSafeHwnd()) m_penList.EnableWindow(FALSE);
    // Name and colour are chosen before the new pen joins the set, so its own name and colour do
    // not count as used.
    const CString name = MakeUniqueName(LoadModuleString(IDS_PEN));
    const COLORREF colour = NextPenColour();
    CQCRefPtr<CSeries> pen(new CSeries());
    pen->initialize();
    pen->setName(name, false);
    pen->setColor(colour);
    // This is a reference, so setUnit changes the graph's own default. A time-based graph must not
    // default to samples and any other graph must use samples; the corrected unit also becomes the
    // new pen's delta-T type below.
    CQCDuration& fallback = m_pGraph->getDefaultDuration();
    if (m_pGraph->getTimeBased()) {
        if (fallback.getUnit() == kSamples) fallback.setUnit(kSeconds);
    } else if (fallback.getUnit() != kSamples) {
        fallback.setUnit(kSamples);
    }
    m_pSeriesSet->add(pen.get());

    // Counted after the add, so 1 means the new pen is alone. Only then does it show its X axis,
    // drawn in light grey instead of the pen's colour.
    const bool only = m_pSeriesSet->getCount() == 1;
    if (CQCXAxis* x = pen->getXAxis()) x->getLineInfo().setColor(colour);
    if (CQCYAxis* y = pen->getYAxis()) y->getLineInfo().setColor(colour);
    pen->setPointColor(colour);
    pen->setPointType(CQCPointType(0));
    pen->setShowYAxis(false);
    pen->setShowXAxis(only);
    if (only)
        if (CQCXAxis* x = pen->getXAxis()) x->getLineInfo().setColor(RGB(192, 192, 192));
    pen->SetRTKeepAllPoints(TRUE);
    pen->SetRTKeepPointCount(0);
    pen->setInterpolate(false);
    pen->setInterpolationStyle(0);
    pen->setFillPts(false);
    pen->setRealtime(false);
    pen->setVisible(true);
    pen->SetLineStyle(0);
    pen->SetBrushStyle(0);
    pen->SetNoCalcBrushStyle(5);
    pen->StorePlotType(0);
    pen->setPlotMax(100.0);
    pen->setPlotMin(0.0);
    pen->setAutoYScale(true);
    pen->setUseColorRanges(false);
    // A further pen takes over the first pen's duration. The second test skips this when the new
    // pen is itself the first.
    if (CQCSeries* first = m_pSeriesSet->getAt(0); first && first != pen.get()) {
        pen->getDuration().setCount(first->getDuration().getCount());
        pen->getDuration().setUnit(first->getDuration().getUnit());
    }
    pen->setUseExactScaling(true);
    pen->SetNoCalcLineStyle(1);
    pen->SetNoCalcLineColor(static_cast<LONG>(colour));
    pen->AssignDataSourceName(CString());
    pen->SetDataSourceId(CString());
    pen->setUseCurrentTimeForRealtime(true);
    pen->SetDeltaTLen(0);
    pen->SetDeltaTType(static_cast<short>(fallback.getUnit()));
    pen->SetCompression(0);

    FillPenList();
    if (m_penList.GetSafeHwnd()) m_penList.EnableWindow(TRUE);
    // The list must be refilled before this, because the pen is selected by the text of its row.
    SelectPen(PenListText(pen.get()));
    MarkChanged(0);
    SetPageMode(kModeAdded);
    GoOnline();
}

// ---- Copy ----------------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::OnCopyPens() {
    if (!m_pSeriesSet) return;
    GoOffline();
    // Edits still in the controls go to the selected pens first, so the copies include them.
    ApplyChanges(TRUE);
    RefreshSelection();
    for (const int at : m_selection) {
        CSeries* source = PenAt(at);
        // A row without a matching pen ends the whole run; copies made so far stay.
        if (!source) break;
        CQCRefPtr<CSeries> copy(new CSeries());
        copy->initialize();
        {
            // The copy is made by writing the source's properties to a node and reading them back
            // into the new pen, so it carries what those two methods handle.
            CQCPropertyNode node(u"CopyPen");
            source->writeProperties(&node);
            copy->readProperties(&node);
        }
        const CString name = MakeUniqueName(source->getName(false));
        m_pSeriesSet->add(copy.get());
        giveOwnId(copy.get());
        // Must follow giveOwnId: before that the copy may still share the source's text id, and
        // the new name would show on both pens.
        copy->setName(name, false);
        if (m_penList.GetSafeHwnd()) m_penList.AddString(PenListText(copy.get()));
    }
    MarkChanged(0);
    SetPageMode(kModeIdle);
    GoOnline();
}

// ---- Delete --------------------------------------------------------------------------------------------

void CTRENDSeriesPropPage::OnDeletePen() {
    // The question is asked while updates are stopped; answering No returns here too, so GoOnline
    // still runs.
    GoOffline();
    DeleteSelectedPens();
    GoOnline();
}

void CTRENDSeriesPropPage::DeleteSelectedPens() {
    if (!m_pSeriesSet || !m_penList.GetSafeHwnd()) return;
    RefreshSelection();
    if (m_selection.empty()) return;
    if (!m_quietDelete && ResMessageBox(this, IDS_CONFIRM_DELETE, MB_YESNO) != IDYES) return;
    const bool design = m_pGraph && m_pGraph->getVodidServer().isDesignMode();
    const int first = m_selection.front();
    // Runs from the last row to the first so that the remaining positions stay valid. With rows 1
    // and 3 selected, deleting row 1 first would move the other pen to row 2.
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
        const int at = *it;
        if (CSeries* pen = PenAt(at)) {
            // At run time the pen leaves its data source while it is still in the set; removeAt
            // may release it, so the pointer is not used afterwards.
            if (!design) pen->DetachFromDataSource();
            // That row's pen, not the first pen that shows the same name.
            for (int i = 0; i < m_pSeriesSet->getCount(); ++i)
                if (m_pSeriesSet->getAt(i) == pen) {
                    m_pSeriesSet->removeAt(i);
                    break;
                }
        }
        m_penList.DeleteString(static_cast<UINT>(at));
    }
    // Pending state is dropped before SelectIndex, which applies pending changes first and would
    // otherwise work with values meant for the deleted pens.
    m_selection.clear();
    m_changeMask = 0;
    m_pageMode = kModeIdle;
    const int count = m_penList.GetCount();
    // Selects the row that moved into the first gap, or the last row. Deleting row 4 of five gives
    // min(4, 3) = 3; an emptied list gives -1 and nothing is selected.
    SelectIndex(std::min(first, count - 1));
    SetPageMode(kModeIdle);
    MarkChanged(0);
    if (m_pGraph) m_pGraph->invalidate();
}

// ---- Import and Export ---------------------------------------------------------------------------------

void CTRENDSeriesPropPage::OnExport() {
    GoOffline();
    RunImportExportDialog(FALSE);
    GoOnline();
}

void CTRENDSeriesPropPage::OnImport() {
    GoOffline();
    RunImportExportDialog(TRUE);
    FillPenList();
    // Cleared before SelectIndex so that edits made before the import are not applied to the pens
    // now in the list.
    m_changeMask = 0;
    m_pageMode = kModeIdle;
    SelectIndex(0);
    MarkChanged(0);
    SetPageMode(kModeIdle);
    GoOnline();
}

// ---- the run-time Add Pen ------------------------------------------------------------------------------

BOOL CTRENDSeriesPropPage::AddPenAndChooseSource() {
    // OnAddPen returns nothing, so an unchanged count is how a failed add is noticed.
    const int before = m_pSeriesSet ? m_pSeriesSet->getCount() : 0;
    OnAddPen();
    if (!m_pSeriesSet || m_pSeriesSet->getCount() == before) return FALSE;
    OnBrowseDataSource();
    // The browse reports no result either. The new pen starts with an empty source name, so a name
    // here means a source was chosen, and ApplyChanges writes it to the pen.
    if (!m_dataSourceName.IsEmpty()) {
        ApplyChanges(TRUE);
        return TRUE;
    }
    // No source chosen: the pen just added is still selected and is removed without the question.
    // The flag is reset so that later deletions ask again.
    m_quietDelete = true;
    OnDeletePen();
    m_quietDelete = false;
    return FALSE;
}

namespace {

// The control's "Add Pen" at run time: the page is built for the control, hidden, and runs the step.
HRESULT addPenOnHiddenPage(CTRENDCtrl* ctrl, bool* added) {
    // Set first so that the early error returns also report false.
    if (added) *added = false;
    if (!ctrl) return E_POINTER;
    CTRENDSeriesPropPage page(ctrl);
    if (!page.CreateHidden()) return E_FAIL;
    const BOOL kept = page.AddPenAndChooseSource();
    if (added) *added = kept != FALSE;
    page.DestroyWindow();
    return S_OK;
}

} // namespace

// S_OK means only that the step ran. If the user chose no source, the result is still S_OK and
// added is false.
HRESULT AddPenAndChooseSourceOnPage(CTRENDCtrl* ctrl, bool* added) {
    return addPenOnHiddenPage(ctrl, added);
}
