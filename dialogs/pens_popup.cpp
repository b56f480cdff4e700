/*
 * Shows the pens of a chart as rows and writes what the operator changes back to the graph and its
 * series. CreatePenBars reads the series set from m_firstIndex on and makes the rows, then LayOut
 * fits the window around them. Changes in a row, a check box or the colour picker end in
 * OnRowChanged and so in ApplyChanges, which compares each control with the model and writes only
 * the differences. Row r stands for the pen at m_firstIndex + r, and ApplyChanges checks that
 * pairing before it writes. Rebuilding or closing from inside ApplyChanges is posted to
 * OnDeferred, because it destroys rows whose handlers may still be running.
 */
#include "dialogs/pens_popup.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "engine/core/debug_trace.h"
#include "engine/graph/series_set.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"
#include "trend/trend_windows_handler.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace vodid::ui;

// Ids for LoadModuleString. The English label texts in the template below only hold the place
// until LayOut sets the loaded ones.
constexpr UINT kStringGraph = 200, kStringSingleAxis = 33566, kStringCaption = 34118, kStringAddPen = 34150,
               kStringDeletePen = 34151;
// Posted to the popup: what a row's change asked for once the row has returned from its handler.
constexpr UINT kDeferredMessage = WM_APP + 466;
// The wParam of kDeferredMessage: build the rows again, or close the popup.
constexpr WPARAM kDeferRebuild = 1, kDeferClose = 2;

// 399 x 59 units; the rows, the bottom line and the scroll bar are placed at run time.
const DialogTemplate kPensPopup{
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    WS_EX_TOOLWINDOW,
    0,
    0,
    399,
    59,
    u"",
    8,
    u"MS Sans Serif",
    {defPushButton(u"OK", IDOK, 4, 22, 40, 14),
     control(u"Cancel", IDCANCEL, u"BUTTON", BS_PUSHBUTTON, 300, 22, 40, 14),
     control(u"Apply", 3, u"BUTTON", BS_PUSHBUTTON | WS_DISABLED, 344, 22, 40, 14),
     pushButton(u"Add Pen", IDC_PP_ADD_PEN, 48, 22, 44, 14),
     rtext(u"Graph:", IDC_PP_GRAPH_LABEL, 96, 25, 30, 8),
     control(u"", IDC_PP_BACK_COLOR, u"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 128, 22, 16, 14),
     control(u"", IDC_PP_GRID, u"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON | WS_TABSTOP | WS_VISIBLE,
             146, 22, 16, 14),
     autoCheckBox(u"Use Single Axis", IDC_PP_SINGLE_AXIS, 166, 24, 80, 10, WS_TABSTOP),
     control(u"", IDC_PP_SCROLL, u"SCROLLBAR", SBS_VERT, 386, 0, 10, 20)}};
const DialogResource kPensPopupResource(kPensPopupTemplate, kPensPopup);

// A 12 x 12 grid of three by three cells.
QImage makeGridIcon() {
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 0));
    // The last line lies on pixel 11, the edge of the image, so the gaps are 3, 3 and 2 pixels
    // wide.
    for (int at : {0, 4, 8, 11}) {
        p.drawLine(at, 0, at, 11);
        p.drawLine(0, at, 11, at);
    }
    return image;
}
const IconResource kGridIcon(kPensPopupGridIcon, makeGridIcon);

// The text's leading decimal integer (after blanks, with a sign); 0 without digits.
int leadingInteger(const CString& text) {
    const std::u16string& s = text.GetString();
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    // Either sign is stepped over, and only a minus is remembered.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    long long value = 0;
    // Capping at 2^31 in every step keeps a long run of digits from overflowing. The cap is one
    // above INT32_MAX, so that "-2147483648" still comes out exactly, while "2147483648" is
    // clamped to 2147483647. Reading stops at the first other character: "12.7" gives 12.
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (s[i] - u'0'), 1LL << 31);
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A null window counts as height 0, so LayOut can pass the result of GetDlgItem unchecked.
int clientHeight(CWnd* wnd) {
    if (!wnd) return 0;
    CRect r;
    wnd->GetClientRect(&r);
    return r.Height();
}

} // namespace

BEGIN_MESSAGE_MAP(CPensPopup, CDialog)
ON_BN_CLICKED(3, OnApply)
ON_BN_CLICKED(IDC_PP_ADD_PEN, OnAddPen)
ON_BN_CLICKED(IDC_PP_SINGLE_AXIS, OnGraphChanged)
ON_BN_CLICKED(IDC_PP_GRID, OnGraphChanged)
ON_MESSAGE(QCM_COLOURCHANGED, OnColourChanged)
ON_MESSAGE(kDeferredMessage, OnDeferred)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

std::unique_ptr<IPensPopup> CreatePensPopup(CTRENDCtrl* control) {
    // The constructor creates the window and cannot return a failure, so a missing handle is the
    // sign of it.
    auto popup = std::make_unique<CPensPopup>(control);
    if (!popup->GetSafeHwnd()) return nullptr;
    return popup;
}

CPensPopup::CPensPopup(CTRENDCtrl* control) : CDialog(kPensPopupTemplate), m_pCtrl(control) {
    // The icon must be loaded before Create, which runs OnInitDialog, where the grid button takes
    // it.
    m_gridIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kPensPopupGridIcon));
    CDialog::Create(kPensPopupTemplate, nullptr);
}

CPensPopup::~CPensPopup() {
    // The rows are child windows of this one, so they go before it does.
    RemovePenBars();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CPensPopup::OnInitDialog() {
    CDialog::OnInitDialog();
    // Binds the members to the template's controls; LayOut and ApplyChanges read and set the
    // graph's settings through them.
    m_singleAxis.SubclassDlgItem(IDC_PP_SINGLE_AXIS, this);
    m_grid.SubclassDlgItem(IDC_PP_GRID, this);
    m_grid.SetIcon(m_gridIcon);
    m_backColour.SubclassDlgItem(IDC_PP_BACK_COLOR, this);
    m_backColour.setArrowVisible(false);
    m_scroll.SubclassDlgItem(IDC_PP_SCROLL, this);
    return TRUE;
}

BOOL CPensPopup::PreTranslateMessage(MSG* msg) {
    // Escape closes, Return in the popup itself presses OK (a row takes its own Return first).
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) &&
        ::IsDialogMessage(m_hWnd, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- showing and hiding ---------------------------------------------------------------------------

BOOL CPensPopup::IsVisible() const {
    return m_hWnd && ::IsWindowVisible(m_hWnd) ? TRUE : FALSE;
}

// The rows are made anew from the pens at each showing, and before the window appears, so that it
// comes up in its final size.
void CPensPopup::ShowPopup() {
    if (!m_pCtrl || IsVisible()) return;
    CreatePenBars();
    ShowWindow(SW_SHOW);
}

// Hides the window but keeps the rows, unlike ClosePopup; the next ShowPopup replaces them anyway.
void CPensPopup::HidePopup() {
    if (!m_pCtrl || !IsVisible()) return;
    ShowWindow(SW_HIDE);
}

void CPensPopup::TogglePopup() {
    if (IsVisible())
        HidePopup();
    else
        ShowPopup();
}

void CPensPopup::ClosePopup() {
    RemovePenBars();
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
}

// The values live in the rows, so they must be applied before ClosePopup destroys them. The base
// class is not called, since it would end the dialog, and this window is kept for the next
// showing.
void CPensPopup::OnOK() {
    ApplyChanges();
    ClosePopup();
}

void CPensPopup::OnCancel() {
    ClosePopup();
}

// Brings the rows in line with the pens after a change made elsewhere. A hidden popup only drops
// its rows, because ShowPopup builds them again.
void CPensPopup::RefreshPenBars() {
    if (!GetSafeHwnd()) return;
    const bool visible = IsVisible();
    SetRedraw(FALSE);
    RemovePenBars();
    if (visible) {
        CreatePenBars();
        ShowWindow(SW_SHOW);
    }
    SetRedraw(TRUE);
    Invalidate();
}

// The rights are kept in members as well as passed on, because rows made later by scrolling or
// refreshing get them from there in CreatePenBars.
void CPensPopup::EnableControls(BOOL addPen, BOOL penDefinition) {
    m_addPen = addPen != FALSE;
    m_penDefinition = penDefinition != FALSE;
    if (CWnd* add = GetDlgItem(IDC_PP_ADD_PEN)) add->EnableWindow(m_addPen);
    for (auto& row : m_rows)
        row->EnableRights(m_addPen, m_penDefinition);
}

// ---- the rows --------------------------------------------------------------------------------------

int CPensPopup::PenCount() const {
    CQCTRENDGraph* graph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr;
    CQCSeriesSet* pens = graph ? graph->getSeriesSet() : nullptr;
    return pens ? pens->getCount() : 0;
}

// Each window is destroyed before the object that stands for it is freed.
void CPensPopup::RemovePenBars() {
    for (auto& row : m_rows)
        if (row->GetSafeHwnd()) row->DestroyWindow();
    m_rows.clear();
}

void CPensPopup::CreatePenBars() {
    if (!GetSafeHwnd()) return;
    SetWindowText(LoadModuleString(kStringCaption));
    CQCTRENDGraph* graph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr;
    CQCSeriesSet* pens = graph ? graph->getSeriesSet() : nullptr;
    if (!pens) return;
    RemovePenBars();
    const int count = pens->getCount();
    // The first index may have become too large since the last build. With 14 pens it can be at
    // most 4, which shows pens 4 to 13; with 7 pens it is 0 and the loop ends at 7.
    m_firstIndex = std::clamp(m_firstIndex, 0, std::max(0, count - kMaxRows));
    const int last = std::min(count, m_firstIndex + kMaxRows);
    for (int i = m_firstIndex; i < last; ++i) {
        auto row = std::make_unique<CPenBarDlg>();
        if (!row->Create(this)) {
            QCDebugTrace(u"CPensPopup::CreatePenBars() - Failed to create CPenBarDlg - check IDD_PENSETTINGS "
                         u"resources.\n");
            // The rows made so far stay. Their number then differs from what ApplyChanges expects,
            // and the next change closes the popup.
            break;
        }
        // The row gets its pen first and its popup last, so that the values set by Fill are in
        // place before the row is handed the popup it reports to.
        row->SetPen(dynamic_cast<CSeries*>(pens->getAt(i)));
        row->Fill();
        row->EnableRights(m_addPen, m_penDefinition);
        row->ShowWindow(SW_SHOW);
        row->SetPopup(this);
        m_rows.push_back(std::move(row));
    }
    EnableAxisControls();
    // New rows show exactly what the pens hold, so there is nothing to apply yet.
    if (CWnd* apply = GetDlgItem(3)) apply->EnableWindow(FALSE);
    LayOut();
}

void CPensPopup::LayOut() {
    CWnd* ok = GetDlgItem(IDOK);
    if (!ok) return;
    const int count = PenCount();
    // The part of the window height that does not depend on the rows. With an OK button 23 pixels
    // high it is 54, and three rows of 24 pixels make the window 126 high.
    const int baseHeight = clientHeight(ok) + 31;
    m_scroll.SetScrollRange(0, std::max(0, count - 1), FALSE);
    const bool scrolls = count > kMaxRows;
    m_scroll.ShowWindow(scrolls ? SW_SHOW : SW_HIDE);
    const int rows = static_cast<int>(m_rows.size());
    // A row counts as high as its Y axis control. The first row speaks for the others, as they
    // come from the same dialog; without rows the height is 0.
    const int rowHeight = rows ? clientHeight(m_rows.front()->GetDlgItem(IDC_PB_Y_AXIS)) : 0;

    CRect window;
    GetWindowRect(&window);
    const int height = baseHeight + rows * rowHeight;
    SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (scrolls) {
        CRect bar;
        m_scroll.GetWindowRect(&bar);
        ScreenToClient(&bar);
        m_scroll.SetWindowPos(nullptr, bar.left, 1, bar.Width(), height - 45, SWP_NOZORDER | SWP_NOACTIVATE);
        m_scroll.SetScrollPos(m_firstIndex);
    }

    // The rows are stacked without gaps from y = 1. Three rows of 24 pixels stand at 1, 25 and 49
    // and leave y at 73, so the bottom line starts at 77.
    int y = 1;
    for (auto& row : m_rows) {
        row->SetWindowPos(nullptr, 1, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        y += rowHeight;
    }
    // OK and Add Pen four pixels below the last row, the graph's settings two pixels lower.
    const auto placeAt = [this](int id, int top) {
        // Only the top is changed; the left edge stays where the template put it, which is why the
        // current place is read back first.
        CWnd* item = GetDlgItem(id);
        if (!item) return;
        CRect r;
        item->GetWindowRect(&r);
        ScreenToClient(&r);
        item->SetWindowPos(nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const int bottom = y + 4;
    placeAt(IDOK, bottom);
    placeAt(IDC_PP_ADD_PEN, bottom);
    for (int id : {IDC_PP_GRAPH_LABEL, IDC_PP_GRID, IDC_PP_BACK_COLOR, IDC_PP_SINGLE_AXIS})
        placeAt(id, bottom + 2);
    SetDlgItemText(IDC_PP_ADD_PEN, LoadModuleString(kStringAddPen));
    SetDlgItemText(IDC_PP_GRAPH_LABEL, LoadModuleString(kStringGraph) + CString(u":"));
    SetDlgItemText(IDC_PP_SINGLE_AXIS, LoadModuleString(kStringSingleAxis));

    // Shows the graph's state. SetCheck sends no BN_CLICKED, so the check boxes set here do not
    // come back as a change by the operator.
    if (CQCTRENDGraph* graph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr) {
        m_singleAxis.SetCheck(graph->getUseSingleAxis() ? BST_CHECKED : BST_UNCHECKED);
        m_grid.SetCheck(graph->getShowGrid() ? BST_CHECKED : BST_UNCHECKED);
        m_backColour.setColour(graph->getBackColor());
    }
}

// The single axis setting belongs to the graph but decides which controls of every row can be
// used. Without a graph the rows are treated as having axes of their own.
void CPensPopup::EnableAxisControls() {
    CQCTRENDGraph* graph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr;
    const bool single = graph && graph->getUseSingleAxis();
    for (auto& row : m_rows)
        row->EnableAxisControls(single);
}

// ---- changes ---------------------------------------------------------------------------------------

void CPensPopup::OnRowChanged() {
    // ApplyChanges disables Apply again at its end, so the button stays enabled only when it
    // returned early.
    if (CWnd* apply = GetDlgItem(3)) apply->EnableWindow(TRUE);
    ApplyChanges();
}

void CPensPopup::OnGraphChanged() {
    OnRowChanged();
}

LRESULT CPensPopup::OnColourChanged(WPARAM, LPARAM) {
    OnRowChanged();
    return 0;
}

void CPensPopup::OnApply() {
    ApplyChanges();
}

void CPensPopup::OnAddPen() {
    // The control carries out the command; the popup makes neither a pen nor a row here.
    if (m_pCtrl && m_pCtrl->GetSafeHwnd())
        m_pCtrl->SendMessage(WM_COMMAND, MAKEWPARAM(kTRENDCommandAddPen, 0), 0);
}

void CPensPopup::ApplyChanges() {
    CQCTRENDGraph* graph = m_pCtrl ? m_pCtrl->GetGraph() : nullptr;
    if (!graph || m_applying) return;
    // A message box asked while deleting runs its own loop, where another notification may arrive.
    m_applying = true;
    bool changed = false;
    bool reattach = false;

    // Each setting is written only if it differs, so that changed, and with it the runtime signal
    // at the end, stands for a real difference.
    const COLORREF back = m_backColour.getColour();
    if (back != graph->getBackColor()) {
        graph->setBackColor(back);
        changed = true;
    }
    const bool single = m_singleAxis.GetCheck() == BST_CHECKED;
    if (single != graph->getUseSingleAxis()) {
        graph->setUseSingleAxis(single);
        EnableAxisControls();
        changed = true;
    }
    const bool grid = m_grid.GetCheck() == BST_CHECKED;
    if (grid != graph->getShowGrid()) {
        graph->setShowGrid(grid);
        changed = true;
    }

    int deleted = 0;
    if (CQCSeriesSet* pens = graph->getSeriesSet()) {
        // The set may have changed while the popup was open. With 8 pens there must be 8 rows,
        // with 14 there must be 10; otherwise the rows no longer match the pens and nothing more
        // is written.
        if (GetRowCount() != std::min(pens->getCount(), kMaxRows)) {
            QCDebugTrace(u"CPensPopup: Pen-count mismatch.\n");
            PostMessage(kDeferredMessage, kDeferClose, 0);
            m_applying = false;
            return;
        }
        for (int i = m_firstIndex, r = 0; r < GetRowCount(); ++i, ++r) {
            CPenBarDlg& row = *m_rows[size_t(r)];
            // Every removal moves the later pens down by one. If the row of pen 0 is deleted, the
            // row of pen 1 finds its pen at 1 - 1 = 0.
            const int at = i - deleted;
            auto* pen = dynamic_cast<CSeries*>(pens->getAt(at));
            if (!pen) break;
            // Compares the objects themselves, since a set of the right size may still hold other
            // pens or another order.
            if (pen != row.GetPen()) {
                QCDebugTrace(u"CPensPopup: Pen-set mismatch.\n");
                PostMessage(kDeferredMessage, kDeferClose, 0);
                break;
            }
            if (row.IsDeleteMarked()) {
                const CString question = LoadModuleString(kStringDeletePen);
                const CString caption = pen->getName(false);
                if (::MessageBox(m_hWnd, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                    // The pen stops its updates and leaves its data source, and the row lets go of
                    // it, before it is taken out of the set. The row itself stays, without a pen,
                    // until the posted rebuild.
                    pen->SetRealTime(FALSE);
                    pen->DetachFromDataSourceEx(false);
                    // The row's own pen, by its place: another pen may bear the same display name.
                    row.SetPen(nullptr);
                    pens->removeAt(at);
                    ++deleted;
                    reattach = changed = true;
                } else {
                    row.ClearDeleteMark();
                }
                // The other fields of a row marked for deletion are not written in this pass, even
                // if the answer was No.
                continue;
            }

            if (row.IsVisibleChecked() != (pen->GetVisible() != FALSE)) {
                pen->SetVisible(row.IsVisibleChecked());
                changed = true;
            }
            if (row.IsYAxisChecked() != (pen->GetShowYAxis() != FALSE)) {
                pen->SetShowYAxis(row.IsYAxisChecked());
                changed = true;
            }
            if (static_cast<LONG>(row.GetLineColour()) != pen->GetLineColor()) {
                pen->SetLineColor(static_cast<LONG>(row.GetLineColour()));
                changed = true;
            }
            // A name only while it is not empty and no other pen bears it.
            const CString name = row.GetNameText();
            if (name != pen->getName(false) && !name.IsEmpty()) {
                bool taken = false;
                // The comparison ignores case but skips the pen itself, so "Flow" may become
                // "FLOW" while another pen named "flow" blocks it. A refused name leaves the pen
                // as it was.
                for (int k = 0; k < pens->getCount() && !taken; ++k) {
                    CQCSeries* other = pens->getAt(k);
                    taken = other != pen && other->getName(false).CompareNoCase(name) == 0;
                }
                if (!taken) {
                    pen->setName(name, false);
                    changed = true;
                }
            }
            // The field is read as a whole number and compared with the truncated limit. A pen
            // with a minimum of 2.7 and the text "2" gives 2 on both sides, so the fraction is not
            // lost by an unrelated change.
            const int plotMin = leadingInteger(row.GetMinText());
            if (plotMin != static_cast<int>(std::trunc(pen->GetPlotMin()))) {
                pen->SetPlotMin(plotMin);
                changed = true;
            }
            const int plotMax = leadingInteger(row.GetMaxText());
            if (plotMax != static_cast<int>(std::trunc(pen->GetPlotMax()))) {
                pen->SetPlotMax(plotMax);
                changed = true;
            }
            if (row.IsAutoChecked() != (pen->GetAutoYScale() != FALSE)) {
                pen->SetAutoYScale(row.IsAutoChecked());
                EnableAxisControls();
                changed = true;
            }
            const CString& source = row.GetCommittedVariable();
            if (source != pen->GetDataSourceName()) {
                // A browsed choice brings its id: the name alone may not find an alias-less definition.
                if (!row.GetBrowsedId().IsEmpty() && source == row.GetBrowsedName()) {
                    pen->SetDataSourceId(row.GetBrowsedId());
                    pen->AssignDataSourceName(source);
                    pen->SetDefinitionChanged(true);
                } else {
                    pen->SetDataSourceName(source);
                }
                reattach = changed = true;
            }
            const auto width = static_cast<short>(leadingInteger(row.GetLineWidthText()));
            if (width != pen->GetLineWidth()) {
                pen->SetLineWidth(width);
                changed = true;
            }
            // A negative marker stands for no choice, and the pen keeps its point type.
            const int marker = row.GetMarker();
            if (marker >= 0 && marker != pen->GetPointType()) {
                pen->SetPointType(static_cast<short>(marker));
                changed = true;
            }
        }
    }

    CTRENDServer* server = m_pCtrl->GetServer();
    // Updates are started again only if a pen was removed or got another source, and only on a
    // server that runs in real time outside design mode.
    if (reattach && server && !server->isDesignMode() && server->isRealtime()) server->startUpdates();

    m_pCtrl->SetModifiedFlag();
    m_pCtrl->SetRedraw(TRUE);
    m_pCtrl->InvalidateControl();
    m_pCtrl->UpdateWindow();
    if (CWnd* owner = m_pCtrl->GetParent()) owner->Invalidate();
    // The call may come from a row's own handler, so its window must not be destroyed here.
    if (deleted > 0) PostMessage(kDeferredMessage, kDeferRebuild, 0);
    // The redraw above runs on every pass, but the runtime signal needs a real change in run mode.
    if (changed && m_pCtrl->IsRunMode()) m_pCtrl->SignalRuntimeChanges();
    if (CWnd* apply = GetDlgItem(3)) apply->EnableWindow(FALSE);
    m_applying = false;
}

LRESULT CPensPopup::OnDeferred(WPARAM what, LPARAM) {
    if (what == kDeferClose)
        OnCancel();
    else if (what == kDeferRebuild && IsVisible())
        ScrollTo(m_firstIndex);
    return 0;
}

// ---- scrolling -------------------------------------------------------------------------------------

void CPensPopup::OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar) {
    // Messages of other scroll bars are ignored; one without a scroll bar is taken.
    if (scrollBar && scrollBar->GetSafeHwnd() != m_scroll.GetSafeHwnd()) return;
    const int n = PenCount();
    int first = m_firstIndex;
    switch (code) {
    case SB_LINEUP:
        if (first > 0) --first;
        break;
    case SB_LINEDOWN:
        if (first + kMaxRows < n) ++first;
        break;
    case SB_PAGEUP:
        if (first > 0) first = std::max(0, first - kMaxRows);
        break;
    case SB_PAGEDOWN:
        // A full page only if a full page remains, else the last ten pens. With 25 pens the first
        // index goes from 0 to 10 and then to 15.
        if (first + 2 * kMaxRows < n)
            first += kMaxRows;
        else if (first + kMaxRows < n)
            first = n - kMaxRows;
        break;
    case SB_THUMBPOSITION: {
        const int p = static_cast<int>(pos);
        // The range runs to the last pen, but the first index must leave ten to show: with 14
        // pens, position 12 becomes 4.
        if (p <= n) first = p + kMaxRows > n ? n - kMaxRows : p;
        break;
    }
    case SB_TOP:
        first = 0;
        break;
    default:
        // Other codes, among them the tracking of a dragged thumb, do nothing, so the rows are
        // rebuilt only when the thumb is released.
        return;
    }
    // A rebuild destroys and creates every row window, so it is avoided when nothing moves.
    if (first == m_firstIndex) return;
    ScrollTo(first);
}

void CPensPopup::ScrollTo(int first) {
    // Callers may pass an index out of range: it ends between 0 and the pen count less ten, or at
    // 0 for fewer pens.
    m_firstIndex = std::clamp(first, 0, std::max(0, PenCount() - kMaxRows));
    SetRedraw(FALSE);
    CreatePenBars();
    SetRedraw(TRUE);
    Invalidate();
}
