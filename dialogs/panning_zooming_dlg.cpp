/*
 * Pans and zooms the time or sample window of chosen pens, from a dialog or from a command that
 * runs the same dialog unseen. LoadFromPen takes values from a pen into the members and controls;
 * ApplyToPen writes them to the pens and fetches their rows again. ApplyPanZoom is the hub that
 * turns an action into loading, applying or a plain requery. Edits raise bits in m_changeFlags,
 * which decide whether Apply is enabled and whether a start value is due for the pens.
 * m_refreshing is up while loaded values are put into the controls, so that these changes do not
 * count as edits.
 */
#include "dialogs/panning_zooming_dlg.h"

#include "control/control_dialogs.h"
#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "dialogs/duration_calculation_dlg.h"
#include "engine/core/debug_trace.h"
#include "engine/graph/series_set.h"
#include "engine/graph/time_series_graph.h"
#include "platform/com/com_variant.h"
#include "platform/ui/message_box.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <algorithm>
#include <climits>

namespace {

using namespace vodid::ui;

constexpr UINT kStringTimeBasedChart = 32803, kStringEventBasedChart = 32804, kStringDurationLength = 33350,
               kStringDurationType = 33351, kStringMoveLength = 33352, kStringMoveType = 33353,
               kStringStartTime = 33354, kStringStartDate = 33355, kStringStartId = 33356,
               kStringTitle = 33357, kStringNotNumeric = 33358, kStringApply = 34005, kStringClose = 34010,
               kStringEventRangeFailed = 34138;

// The move length edit has no ES_NUMBER, which would refuse the minus sign of a backward step;
// OnApply checks its characters instead. OnInitDialog replaces the English texts, except the "..."
// of the calculate button.
const DialogTemplate kPanningZooming{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    290,
    160,
    u"Panning/Zooming",
    8,
    u"MS Sans Serif",
    {listBox(IDC_PZ_PENS, 7, 7, 108, 146, LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP),
     ltext(u"Duration Length", IDC_PZ_DURATION_LENGTH_LABEL, 122, 9, 80, 8),
     editText(IDC_PZ_DURATION_LENGTH, 206, 7, 44, 14, ES_NUMBER | WS_TABSTOP),
     ltext(u"Duration Type", IDC_PZ_DURATION_TYPE_LABEL, 122, 27, 80, 8),
     comboBox(IDC_PZ_DURATION_TYPE, 206, 25, 77, 150, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     ltext(u"Move Duration Length", IDC_PZ_MOVE_LENGTH_LABEL, 122, 45, 80, 8),
     editText(IDC_PZ_MOVE_LENGTH, 206, 43, 44, 14, WS_TABSTOP),
     pushButton(u"...", IDC_PZ_CALCULATE, 254, 43, 29, 14),
     ltext(u"Move Duration Type", IDC_PZ_MOVE_TYPE_LABEL, 122, 63, 80, 8),
     comboBox(IDC_PZ_MOVE_TYPE, 206, 61, 77, 150, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     ltext(u"Start Time", IDC_PZ_START_TIME_LABEL, 122, 81, 80, 8),
     control(u"", IDC_PZ_START_TIME, DATETIMEPICK_CLASS, WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT, 206, 79,
             77, 14),
     ltext(u"Start Date", IDC_PZ_START_DATE_LABEL, 122, 99, 80, 8),
     control(u"", IDC_PZ_START_DATE, DATETIMEPICK_CLASS, WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, 206,
             97, 77, 14),
     ltext(u"Start ID", IDC_PZ_START_ID_LABEL, 122, 117, 80, 8),
     editText(IDC_PZ_START_ID, 206, 115, 77, 14, ES_NUMBER | WS_TABSTOP),
     defPushButton(u"Apply", IDC_PZ_APPLY, 179, 139, 50, 14), pushButton(u"Close", IDOK, 233, 139, 50, 14)}};
const DialogResource kPanningZoomingResource(kPanningZoomingDlgTemplate, kPanningZooming);

// The move step's text: an optional sign followed by digits; anything else, also a value outside 32
// bits, counts as 0.
int ParseMoveLength(const CString& text) {
    const std::u16string s(text.GetString());
    // "-15" starts at index 1 and gives -15. A lone sign leaves no digits and gives 0, as does an
    // empty text.
    size_t at = !s.empty() && (s[0] == u'-' || s[0] == u'+') ? 1 : 0;
    if (at >= s.size()) return 0;
    int64_t value = 0;
    for (; at < s.size(); ++at) {
        if (s[at] < u'0' || s[at] > u'9') return 0;
        value = value * 10 + (s[at] - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // The bound is the same for both signs: "-2147483648" gives 0 as well.
        if (value > INT_MAX) return 0;
    }
    return s[0] == u'-' ? static_cast<int>(-value) : static_cast<int>(value);
}

// A time as the server takes a range end: VT_R8 carrying the FILETIME bit pattern.
CComVariant FileTimeVariant(const CQCDateTime& t) {
    CComVariant v;
    v.vt = VT_R8;
    v.dblVal = t.toFileTime();
    return v;
}

} // namespace

BEGIN_MESSAGE_MAP(CPanningZoomingDlg, CDialog)
ON_LBN_SELCHANGE(IDC_PZ_PENS, OnPenSelectionChanged)
ON_EN_CHANGE(IDC_PZ_DURATION_LENGTH, OnDurationLengthChanged)
ON_EN_CHANGE(IDC_PZ_MOVE_LENGTH, OnMoveLengthChanged)
ON_EN_CHANGE(IDC_PZ_START_ID, OnStartIdChanged)
ON_CBN_SELCHANGE(IDC_PZ_DURATION_TYPE, OnDurationTypeChosen)
ON_CBN_SELCHANGE(IDC_PZ_MOVE_TYPE, OnMoveTypeChosen)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_PZ_START_TIME, OnStartTimeChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_PZ_START_DATE, OnStartDateChanged)
ON_BN_CLICKED(IDC_PZ_APPLY, OnApply)
ON_BN_CLICKED(IDC_PZ_CALCULATE, OnCalculate)
END_MESSAGE_MAP()

CPanningZoomingDlg::CPanningZoomingDlg(CQCTimeSeriesGraph* graph, CQCSeriesSet* pens, CWnd* parent)
    : CDialog(kPanningZoomingDlgTemplate, parent), m_pGraph(graph), m_pSeriesSet(pens),
      m_start(CQCDateTime::now()) {
    m_startDateValue = m_startTimeValue = COleDateTime(m_start.toOleDate());
}

// Without a graph the dialog behaves as for a time-based chart.
bool CPanningZoomingDlg::TimeBased() const {
    return !m_pGraph || m_pGraph->getTimeBased();
}

// Null for a graph of another class; ApplyPanZoom then has no control to mark as modified or to
// redraw.
CTRENDCtrl* CPanningZoomingDlg::Control() const {
    auto* trend = dynamic_cast<CQCTRENDGraph*>(m_pGraph);
    return trend ? trend->getControl() : nullptr;
}

bool CPanningZoomingDlg::UpdatesRunning() const {
    auto* trend = dynamic_cast<CQCTRENDGraph*>(m_pGraph);
    return trend && trend->getVodidServer().isRealtime();
}

// A position in the list is used directly as a position in the series set, so the list must keep
// the set's order and length. The result is null when the set is missing or the entry is not a
// CSeries, and callers have to test for that.
CSeries* CPanningZoomingDlg::PenAt(int position) const {
    return m_pSeriesSet ? dynamic_cast<CSeries*>(m_pSeriesSet->getAt(position)) : nullptr;
}

// The move length is left out: m_moveLength and its edit are kept in step by hand, so reading the
// controls does not pick up a typed step. Both type lists are exchanged by index, which makes a
// list index the same number as the duration unit.
void CPanningZoomingDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_PZ_DURATION_LENGTH, m_durationLength);
    DDX_CBIndex(dx, IDC_PZ_DURATION_TYPE, m_durationType);
    DDX_CBIndex(dx, IDC_PZ_MOVE_TYPE, m_moveType);
    DDX_DateTimeCtrl(dx, IDC_PZ_START_TIME, m_startTimeValue);
    DDX_DateTimeCtrl(dx, IDC_PZ_START_DATE, m_startDateValue);
    DDX_Text(dx, IDC_PZ_START_ID, m_startID);
}

BOOL CPanningZoomingDlg::OnInitDialog() {
    m_penList.SubclassDlgItem(IDC_PZ_PENS, this);
    m_durationTypeList.SubclassDlgItem(IDC_PZ_DURATION_TYPE, this);
    m_moveTypeList.SubclassDlgItem(IDC_PZ_MOVE_TYPE, this);

    SetWindowText(LoadModuleString(kStringTitle));
    static constexpr std::pair<int, UINT> kTexts[] = {{IDC_PZ_DURATION_LENGTH_LABEL, kStringDurationLength},
                                                      {IDC_PZ_DURATION_TYPE_LABEL, kStringDurationType},
                                                      {IDC_PZ_MOVE_LENGTH_LABEL, kStringMoveLength},
                                                      {IDC_PZ_MOVE_TYPE_LABEL, kStringMoveType},
                                                      {IDC_PZ_START_TIME_LABEL, kStringStartTime},
                                                      {IDC_PZ_START_DATE_LABEL, kStringStartDate},
                                                      {IDC_PZ_START_ID_LABEL, kStringStartId},
                                                      {IDC_PZ_APPLY, kStringApply},
                                                      {IDOK, kStringClose}};
    for (const auto& [id, text] : kTexts)
        SetDlgItemText(id, LoadModuleString(text));

    // The lists must have their entries before CDialog::OnInitDialog runs the first data exchange,
    // which selects entries by index.
    m_durationTypeList.Fill();
    m_moveTypeList.Fill();
    if (m_pSeriesSet)
        for (int i = 0; i < m_pSeriesSet->getCount(); ++i)
            m_penList.AddString(m_pSeriesSet->getAt(i)->getName(false));

    const bool timeBased = TimeBased();
    for (int id : {IDC_PZ_CALCULATE, IDC_PZ_START_TIME, IDC_PZ_START_DATE})
        GetDlgItem(id)->EnableWindow(timeBased);
    GetDlgItem(IDC_PZ_START_ID)->EnableWindow(!timeBased);
    // An event-based chart counts in samples, so both types are preset to the only unit TypeChosen
    // accepts there.
    if (!timeBased) m_durationType = m_moveType = QCDurationSamples;
    SYSTEMTIME range[2] = {};
    // Both ends of the date picker's range lie within what a 32-bit time_t can hold.
    COleDateTime(1970, 1, 1, 0, 0, 0).GetAsSystemTime(range[0]);
    COleDateTime(2038, 1, 17, 0, 0, 0).GetAsSystemTime(range[1]);
    ::SendMessage(::GetDlgItem(m_hWnd, IDC_PZ_START_DATE), DTM_SETRANGE, GDTR_MIN | GDTR_MAX,
                  reinterpret_cast<LPARAM>(range));
    // Setting texts sends EN_CHANGE just as typing does; without the flag the dialog would open
    // with edits pending.
    m_refreshing = true;
    SetDlgItemText(IDC_PZ_MOVE_LENGTH, u"0");
    CDialog::OnInitDialog();
    m_refreshing = false;

    // Opening loads the first pen for all of them; the whole list counts as the remembered selection
    // until the operator chooses, so that values edited before the first choice reach the pens shown.
    if (SelectAllPens()) {
        m_rememberedSelection = ChosenPens(true);
        ApplyPanZoom(LoadFirstPen, true);
    }
    UpdateApply();
    return TRUE;
}

// SelItemRange is meant for more than one item, so a single pen is selected with SetSel. False
// means that there is no pen or that the list refused.
bool CPanningZoomingDlg::SelectAllPens() {
    const int count = m_penList.GetCount();
    if (count <= 0) return false;
    if (count == 1) return m_penList.SetSel(0, TRUE) != LB_ERR;
    return m_penList.SelItemRange(TRUE, 0, count - 1) != LB_ERR;
}

// Gives ascending list positions, so front() is the topmost chosen pen. The remembered selection
// is needed when the list already shows a new choice but the edits still belong to the pens chosen
// before. A negative count from the list is treated as no selection.
std::vector<int> CPanningZoomingDlg::ChosenPens(bool useListSelection) const {
    if (!useListSelection) return m_rememberedSelection;
    const int count = m_penList.GetSelCount();
    std::vector<int> chosen(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) m_penList.GetSelItems(count, chosen.data());
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void CPanningZoomingDlg::RefreshControls() {
    m_refreshing = true;
    UpdateData(FALSE);
    m_refreshing = false;
}

void CPanningZoomingDlg::SetChangeFlag(DWORD flag) {
    m_changeFlags |= flag;
    UpdateApply();
}

void CPanningZoomingDlg::ResetChangeFlags() {
    m_changeFlags = 0;
    UpdateApply();
}

// A nonzero step counts as a pending edit by itself. After ResetChangeFlags with a step of 5,
// MoveLengthEdited is therefore set again at once and Apply stays enabled.
void CPanningZoomingDlg::UpdateApply() {
    if (m_moveLength != 0) m_changeFlags |= MoveLengthEdited;
    if (CWnd* apply = GetDlgItem(IDC_PZ_APPLY)) apply->EnableWindow(m_changeFlags != 0);
}

// m_start is kept in GMT while the pickers show local time. Both pickers get the full date and
// time, each displaying its own part.
void CPanningZoomingDlg::ShowStart(const CQCDateTime& t) {
    m_startDateValue = m_startTimeValue = COleDateTime(t.toLocal().toOleDate());
}

void CPanningZoomingDlg::OnDurationLengthChanged() {
    if (!m_refreshing) SetChangeFlag(DurationLengthEdited);
}

void CPanningZoomingDlg::OnMoveLengthChanged() {
    if (!m_refreshing) SetChangeFlag(MoveLengthEdited);
}

void CPanningZoomingDlg::OnStartIdChanged() {
    if (!m_refreshing) SetChangeFlag(StartIdEdited);
}

void CPanningZoomingDlg::OnStartTimeChanged(NMHDR*, LRESULT* result) {
    if (!m_refreshing) SetChangeFlag(StartTimeChanged);
    *result = 0;
}

void CPanningZoomingDlg::OnStartDateChanged(NMHDR*, LRESULT* result) {
    if (!m_refreshing) SetChangeFlag(StartDateChanged);
    *result = 0;
}

// Sample counts fit only event-based charts, and the time units only time-based ones. A choice
// that does not fit is reported, then both the member and the list go back to previous, and no
// change flag is raised.
void CPanningZoomingDlg::TypeChosen(CDurationTypeComboBox& list, int& value, int previous, DWORD flag) {
    const bool timeBased = TimeBased();
    const int chosen = list.GetCurSel();
    if ((timeBased && chosen == QCDurationSamples) || (!timeBased && chosen != QCDurationSamples)) {
        ResMessageBox(this, timeBased ? kStringTimeBasedChart : kStringEventBasedChart, MB_OK | MB_ICONSTOP);
        value = previous;
        list.SetCurSel(previous);
        return;
    }
    SetChangeFlag(flag);
}

void CPanningZoomingDlg::OnDurationTypeChosen() {
    // ReadControls overwrites both type members, so the earlier values are saved first: one for
    // TypeChosen to fall back on, the other to be put back.
    const int previousDuration = m_durationType, previousMove = m_moveType;
    ReadControls();
    m_moveType = previousMove; // only this list was chosen in
    TypeChosen(m_durationTypeList, m_durationType, previousDuration, DurationTypeChosen);
}

void CPanningZoomingDlg::OnMoveTypeChosen() {
    const int previousDuration = m_durationType, previousMove = m_moveType;
    ReadControls();
    m_durationType = previousDuration;
    TypeChosen(m_moveTypeList, m_moveType, previousMove, MoveTypeChosen);
}

void CPanningZoomingDlg::OnPenSelectionChanged() {
    if (m_pGraph && m_pGraph->getUseSingleAxis()) {
        // One axis: the pens move together.
        SelectAllPens();
        ApplyPanZoom(LoadFirstPen, true);
        return;
    }
    // The list already shows the new choice, so pending edits go to the remembered pens. This has
    // to come before the load, which replaces the edited values and clears the flags, and the new
    // selection is remembered last.
    if (m_changeFlags != 0) ApplyPanZoom(ApplyValues, false);
    ApplyPanZoom(LoadFirstPen, true);
    m_rememberedSelection = ChosenPens(true);
}

void CPanningZoomingDlg::OnApply() {
    CString text;
    GetDlgItemText(IDC_PZ_MOVE_LENGTH, text);
    // Minus signs and digits pass here, in whatever order; a plus sign is refused. A text such as
    // "1-2" gets through and then parses to a step of 0.
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (!(c == u'-' || (c >= u'0' && c <= u'9'))) {
            ResMessageBox(this, kStringNotNumeric, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    m_moveLength = ParseMoveLength(text);
    if (!ApplyPanZoom(ApplyValues, true)) return;
    // Apply stays enabled while there is a step: each further press moves the window once more.
    ResetChangeFlags();
}

// This only fills in the step; the window moves when Apply is pressed. OnApply parses the step
// from the edit again, so the text must be a form it accepts, such as "-90".
void CPanningZoomingDlg::OnCalculate() {
    CDurationCalculationDlg calc(this);
    if (calc.DoModal() != IDOK) return;
    const CQCDuration step = calc.GetDuration();
    m_moveType = step.getUnit();
    m_moveLength = static_cast<int>(step.getCount());
    CString text;
    text.Format(u"%d", m_moveLength);
    // The edit's change marks the step as edited.
    SetDlgItemText(IDC_PZ_MOVE_LENGTH, text);
    RefreshControls();
}

// Closing applies nothing: edits still pending are dropped.
void CPanningZoomingDlg::OnOK() {
    EndDialog(IDOK);
}

// Actions that move the window work out the new start and then go on as ApplyValues. False is
// returned only when the controls cannot be read, and no pen has been changed by then.
bool CPanningZoomingDlg::ApplyPanZoom(int action, bool useListSelection) {
    std::vector<int> pens = ChosenPens(useListSelection);
    const bool timeBased = TimeBased();
    bool refreshInsteadOfRead = false;

    if (action == StepForward || action == StepBack) {
        if (!pens.empty()) LoadFromPen(PenAt(pens.front()));
        // A step is one whole window. With 100 samples ending at 500, stepping back sets the step
        // to -100 and the window then ends at 400. LoadFromPen zeroes the step and clears the
        // flags, so both are set after it.
        m_moveLength = action == StepForward ? m_durationLength : -m_durationLength;
        m_moveType = m_durationType;
        // Lets ApplyToPen write the moved start date. In an event-based chart the nonzero step
        // does the same for the start ID, because UpdateApply adds MoveLengthEdited.
        SetChangeFlag(StartTimeChanged);
        action = ApplyValues;
    } else if (action == MoveToNewest) {
        if (!pens.empty()) LoadFromPen(PenAt(pens.front()));
        m_moveLength = 0;
        m_moveType = m_durationType;
        if (timeBased) {
            m_start = CQCDateTime::now();
            m_startDateValue = m_startTimeValue = COleDateTime(m_start.toOleDate());
            SetChangeFlag(StartTimeChanged);
        } else {
            // Every pen tells its newest sample number; the window ends at the largest.
            SelectAllPens();
            pens = ChosenPens(true);
            // If the pens' last samples are 120 and 450, the start ID becomes 450. A pen whose
            // query fails gets a status text and is left out of the maximum, which stays 0 when no
            // pen answers.
            LONG newest = 0;
            for (int position : pens) {
                CSeries* pen = PenAt(position);
                if (!pen) continue;
                LONG first = 0, last = 0;
                const HRESULT hr = pen->GetEventRange(first, last);
                if (FAILED(hr)) {
                    pen->SetStatusWithCode(LoadModuleString(kStringEventRangeFailed), hr);
                    QCDebugTrace(u"GetEventRange failed with hr = %ld\n", static_cast<int>(hr));
                    continue;
                }
                newest = std::max(newest, last);
            }
            m_startID = newest;
            SetChangeFlag(StartIdEdited);
        }
        // The controls still show the earlier start. Reading them now would overwrite m_startID,
        // so they are filled from the members instead.
        refreshInsteadOfRead = true;
        action = ApplyValues;
    } else {
        if (!ReadControls()) return false;
        // The day comes from one picker and the time of day from the other. With 3 May 00:00 in
        // the date picker and 9 June 14:30 in the time picker, the start is 3 May 14:30 local
        // time, converted to GMT.
        const CQCDateTime date = CQCDateTime::fromOleDate(m_startDateValue);
        const CQCDateTime time = CQCDateTime::fromOleDate(m_startTimeValue);
        m_start = CQCDateTime(date.getDate(), time.getTimeOfDay()).toGmt();
    }

    if (action == ApplyValues) {
        if (refreshInsteadOfRead)
            RefreshControls();
        else if (!ReadControls())
            return false;
        // The step is added once per call. With start ID 500 and step -100 the first Apply gives
        // 400, which RefreshControls writes into the edit, so the next press reads 400 and gives
        // 300.
        if (timeBased) {
            m_start += CQCDuration(m_moveLength, m_moveType);
            ShowStart(m_start);
        } else {
            m_startID += m_moveLength;
        }
    }

    for (int position : pens) {
        CSeries* pen = PenAt(position);
        if (!pen) continue;
        if (action == ApplyValues) {
            ApplyToPen(pen, true);
        } else if (action == LoadFirstPen) {
            // The controls hold one set of values, so the topmost usable pen stands for all the
            // chosen ones.
            LoadFromPen(pen);
            break;
        } else if ((action == Requery || action == RequeryStep) && !UpdatesRunning() && !pen->getRealtime()) {
            // While real-time updates run, the items deliver the pens' windows themselves: a range
            // fetched beside their deliveries would hold rows twice or leave a gap. A pen already
            // started counts too (a refresh can arrive while the link is still starting the others).
            RequeryPen(pen);
        }
    }

    RefreshControls();
    if (CTRENDCtrl* control = Control()) {
        control->SetModifiedFlag(TRUE);
        control->InvalidateControl();
    }
    return true;
}

void CPanningZoomingDlg::PanZoomAllPens(int command) {
    if (!m_pSeriesSet || m_penList.GetCount() <= 0) return;
    SelectAllPens();
    int action = Requery;
    // Commands 1 to 4 become actions 3 to 6, so the numbering of the actions must stay in step
    // with the commands. Any other command, such as the 0 of RefreshAllPens, is a plain requery.
    if (command >= 1 && command <= 4) action = command + 2;
    ApplyPanZoom(action, true);
}

void CPanningZoomingDlg::LoadFromPen(CSeries* pen) {
    if (!pen) return;
    const CQCDuration& duration = pen->getDuration();
    m_durationLength = static_cast<int>(duration.getCount());
    m_durationType = duration.getUnit();
    if (TimeBased()) {
        m_start = pen->getStartDate();
        ShowStart(m_start);
    } else {
        m_startID = pen->getStartID();
    }
    // The step must be 0 before ResetChangeFlags is called, since UpdateApply would turn a
    // leftover step into a pending edit.
    m_moveLength = 0;
    m_moveType = duration.getUnit();
    // RefreshControls does not touch the move length edit, so its text is set here.
    // RefreshControls lowers m_refreshing when it ends, so the two guarded parts follow each other
    // and are not nested.
    m_refreshing = true;
    SetDlgItemText(IDC_PZ_MOVE_LENGTH, u"0");
    m_refreshing = false;
    RefreshControls();
    ResetChangeFlags();
}

void CPanningZoomingDlg::ApplyToPen(CSeries* pen, bool fetch) {
    if (!pen) return;
    const CQCDuration duration(m_durationLength, m_durationType);
    const bool singleAxis = m_pGraph && m_pGraph->getUseSingleAxis();
    // Assigned before the fetch, because the fetched range is computed from the pen's own
    // duration. On a single axis the graph is given the same duration, and below the same start.
    pen->getDuration().assign(duration);
    if (singleAxis) m_pGraph->setDuration(duration);
    if (!TimeBased()) {
        if (m_changeFlags & (StartIdEdited | MoveTypeChosen | MoveLengthEdited)) pen->setStartID(m_startID);
        if (fetch) {
            // The start ID is the last sample of the window: with start ID 500 and a duration of
            // 100, the range 400 to 500 is fetched.
            const HRESULT hr =
                pen->FetchAndFillEventRange(m_startID - pen->getDuration().getCount32(), m_startID);
            if (FAILED(hr))
                QCDebugTrace(u"FetchAndFillEventRange failed with hr = %ld\n", static_cast<int>(hr));
            // With a fetch the pen ends up at m_startID whatever the flags say, also when the
            // fetch failed.
            pen->setStartID(m_startID);
            if (singleAxis) m_pGraph->setStartID(m_startID);
        }
        return;
    }
    // Unless the start or the step was edited, a pen keeps its own start date. A new duration
    // applied to several pens thus resizes each window at its own end.
    if (m_changeFlags & (StartTimeChanged | StartDateChanged | MoveTypeChosen | MoveLengthEdited)) {
        pen->setStartDate(m_start);
        if (singleAxis) m_pGraph->setStartDate(m_start);
    }
    // Comes last, because RequeryPen takes the range from the start date and duration just stored
    // in the pen.
    if (fetch) RequeryPen(pen);
}

void CPanningZoomingDlg::RequeryPen(CSeries* pen) {
    if (!pen) return;
    if (!TimeBased()) {
        const LONG last = pen->getStartID();
        const HRESULT hr = pen->FetchAndFillEventRange(last - pen->getDuration().getCount32(), last);
        if (FAILED(hr)) QCDebugTrace(u"FetchAndFillEventRange failed with hr = %ld\n", static_cast<int>(hr));
        return;
    }
    // The start date is the end of the window: a start of 16:00 with a duration of eight hours
    // fetches 08:00 to 16:00. A failed fetch is only traced, so the caller's loop goes on with the
    // next pen.
    const CQCDateTime end = pen->getStartDate();
    const CQCDateTime begin = end - pen->getDuration();
    CComVariant from = FileTimeVariant(begin), to = FileTimeVariant(end);
    const HRESULT hr = pen->FetchAndFillTimeRange(from, to);
    if (FAILED(hr)) QCDebugTrace(u"FetchAndFillTimeRange failed with hr = %ld\n", static_cast<int>(hr));
}

void PanZoomAllPensHidden(CQCTimeSeriesGraph* graph, CWnd* parent, int command) {
    if (!graph) return;
    CPanningZoomingDlg dlg(graph, graph->getSeriesSet(), parent);
    // The values pass through the controls, so a window is needed even for a command. It stays
    // unseen, as the template lacks WS_VISIBLE and nothing here shows it. A parent that has no
    // window yet is replaced by null.
    if (!dlg.Create(kPanningZoomingDlgTemplate, parent && parent->GetSafeHwnd() ? parent : nullptr)) return;
    dlg.PanZoomAllPens(command);
    dlg.DestroyWindow();
}

HRESULT RefreshAllPens(CTRENDCtrl* control) {
    if (!control) return E_POINTER;
    PanZoomAllPensHidden(control->GetGraph(), control, 0);
    // S_OK says only that there was a control; fetches that fail are traced and not reported here.
    return S_OK;
}
