/*
 * Lets the user edit the look of a set of time axes and value axes in one modal dialog.
 * OnInitDialog fills the lists, loadValues copies the first axis of each kind into the members,
 * and DoDataExchange moves the members to the controls and back. OnOK refuses empty tick fields,
 * then saveValues writes the members to every axis in both sets and the control is told. The line
 * styles go round the exchange: their lists keep the chosen value themselves, updated by the
 * selection handlers.
 */
#include "dialogs/axis_props_dlg.h"

#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"

#include <algorithm>

namespace {

using namespace vodid::ui;
using Dlg = CAxisPropsDlg;

// Used both for the brush and for the text background, which must match or the text would stand in
// a box of another colour.
constexpr COLORREF kWarningColour = RGB(255, 150, 150);

// A labelled row of one axis' group: the label and its control.
void addRow(std::vector<DialogItem>& items, int labelId, DialogItem control, short x, short y) {
    // The label is 8 units high and the control 14, so 3 units down centres it. A row at 14, 17
    // puts the label at 14, 20 and the control at 82, 17. Its text is empty until OnInitDialog
    // sets it.
    items.push_back(ltext(u"", labelId, x, static_cast<short>(y + 3), 64, 8));
    control.x = static_cast<short>(x + 68);
    control.y = y;
    items.push_back(control);
}

// For a drop-down list the height in the template is that of the box with its list open, hence the
// separate argument. The position is left at 0 for addRow to set.
DialogItem listAt(int id, short cx, short dropped) {
    return comboBox(id, 0, 0, cx, dropped, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
}

// Created as a plain button; OnInitDialog subclasses it to make it the colour picker.
DialogItem pickerAt(int id) {
    return control(u"", id, u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 50, 14);
}

// All measures are dialog units. The groups run from 7 to 193 and from 200 to 386 in a width of
// 393, which leaves 7 at both sides and between them.
DialogTemplate makeTemplate() {
    DialogTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                     0,
                     0,
                     0,
                     393,
                     226,
                     u"Axis Properties",
                     8,
                     u"MS Sans Serif",
                     {}};
    auto& items = t.items;
    // Rows are 18 apart and their controls 14 high, so 4 units stay free between them. The last
    // row ends at 139, before the first check box at 145, and the last check box ends at 194,
    // inside the group's lower edge at 200.
    const short rows[] = {17, 35, 53, 71, 89, 107, 125};
    const short checks[] = {145, 158, 171, 184};

    // The dialog manager tabs through the controls in the order they are added, so moving an item
    // here changes the tab order too.
    items.push_back(groupBox(u"", Dlg::IDC_X_GROUP, 7, 4, 186, 196));
    const short xl = 14;
    addRow(items, Dlg::IDC_X_LABEL_TEXT,
           editText(Dlg::IDC_X_LABEL, 0, 0, 104, 14, WS_TABSTOP | ES_AUTOHSCROLL), xl, rows[0]);
    addRow(items, Dlg::IDC_X_LINESTYLE_TEXT, listAt(Dlg::IDC_X_LINESTYLE, 104, 90), xl, rows[1]);
    addRow(items, Dlg::IDC_X_POSITION_TEXT, listAt(Dlg::IDC_X_POSITION, 104, 50), xl, rows[2]);
    addRow(items, Dlg::IDC_X_COLOR_TEXT, pickerAt(Dlg::IDC_X_COLOR), xl, rows[3]);
    // ES_NUMBER lets only digits be typed, but it sets no range and allows an empty field; OnOK
    // and saveValues deal with those.
    addRow(items, Dlg::IDC_X_MAJOR_TEXT, editText(Dlg::IDC_X_MAJOR, 0, 0, 40, 14, WS_TABSTOP | ES_NUMBER), xl,
           rows[4]);
    addRow(items, Dlg::IDC_X_MINOR_TEXT, editText(Dlg::IDC_X_MINOR, 0, 0, 40, 14, WS_TABSTOP | ES_NUMBER), xl,
           rows[5]);
    addRow(items, Dlg::IDC_X_DATEFORMAT_TEXT, listAt(Dlg::IDC_X_DATEFORMAT, 104, 120), xl, rows[6]);
    items.push_back(autoCheckBox(u"", Dlg::IDC_X_SHOW_MAJOR, xl, checks[0], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_X_SHOW_MINOR, xl, checks[1], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_X_SHOW_LABEL, xl, checks[2], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_X_GMT, xl, checks[3], 90, 10, WS_TABSTOP));

    items.push_back(groupBox(u"", Dlg::IDC_Y_GROUP, 200, 4, 186, 196));
    const short yl = 207;
    addRow(items, Dlg::IDC_Y_LABEL_TEXT,
           editText(Dlg::IDC_Y_LABEL, 0, 0, 104, 14, WS_TABSTOP | ES_AUTOHSCROLL), yl, rows[0]);
    addRow(items, Dlg::IDC_Y_LINESTYLE_TEXT, listAt(Dlg::IDC_Y_LINESTYLE, 104, 90), yl, rows[1]);
    addRow(items, Dlg::IDC_Y_POSITION_TEXT, listAt(Dlg::IDC_Y_POSITION, 104, 50), yl, rows[2]);
    addRow(items, Dlg::IDC_Y_COLOR_TEXT, pickerAt(Dlg::IDC_Y_COLOR), yl, rows[3]);
    addRow(items, Dlg::IDC_Y_MAJOR_TEXT, editText(Dlg::IDC_Y_MAJOR, 0, 0, 40, 14, WS_TABSTOP | ES_NUMBER), yl,
           rows[4]);
    addRow(items, Dlg::IDC_Y_MINOR_TEXT, editText(Dlg::IDC_Y_MINOR, 0, 0, 40, 14, WS_TABSTOP | ES_NUMBER), yl,
           rows[5]);
    addRow(items, Dlg::IDC_Y_DECIMALS_TEXT,
           editText(Dlg::IDC_Y_DECIMALS, 0, 0, 40, 14, WS_TABSTOP | ES_NUMBER), yl, rows[6]);
    items.push_back(autoCheckBox(u"", Dlg::IDC_Y_TRAILING_ZEROES, yl, checks[0], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_Y_SHOW_MAJOR, yl, checks[1], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_Y_SHOW_MINOR, yl, checks[2], 90, 10, WS_TABSTOP));
    items.push_back(autoCheckBox(u"", Dlg::IDC_Y_SHOW_LABEL, yl, checks[3], 90, 10, WS_TABSTOP));

    // The default button, which Enter presses. Both captions are replaced from kTexts when the
    // dialog opens.
    items.push_back(defPushButton(u"OK", IDOK, 282, 206, 50, 14, WS_TABSTOP));
    items.push_back(pushButton(u"Cancel", IDCANCEL, 336, 206, 50, 14, WS_TABSTOP));
    return t;
}

// Must stay above kResource: objects in one source file are initialised in the order they are
// defined, and kResource is built from this one.
const DialogTemplate kTemplate = makeTemplate();
const DialogResource kResource(Dlg::IDD, kTemplate);

// Every label and button, with the string it shows.
constexpr std::pair<int, UINT> kTexts[] = {
    {Dlg::IDC_X_GROUP, 33111},
    {Dlg::IDC_Y_GROUP, 33112},
    {Dlg::IDC_X_LABEL_TEXT, 33100},
    {Dlg::IDC_Y_LABEL_TEXT, 33100},
    {Dlg::IDC_X_MAJOR_TEXT, 33101},
    {Dlg::IDC_Y_MAJOR_TEXT, 33101},
    {Dlg::IDC_X_MINOR_TEXT, 33102},
    {Dlg::IDC_Y_MINOR_TEXT, 33102},
    {Dlg::IDC_X_LINESTYLE_TEXT, 33103},
    {Dlg::IDC_Y_LINESTYLE_TEXT, 33103},
    {Dlg::IDC_X_POSITION_TEXT, 33104},
    {Dlg::IDC_Y_POSITION_TEXT, 33104},
    {Dlg::IDC_X_DATEFORMAT_TEXT, 33105},
    {Dlg::IDC_X_COLOR_TEXT, 33106},
    {Dlg::IDC_Y_COLOR_TEXT, 33106},
    {Dlg::IDC_X_SHOW_MAJOR, 33107},
    {Dlg::IDC_Y_SHOW_MAJOR, 33107},
    {Dlg::IDC_X_SHOW_MINOR, 33108},
    {Dlg::IDC_Y_SHOW_MINOR, 33108},
    {Dlg::IDC_X_SHOW_LABEL, 33109},
    {Dlg::IDC_Y_SHOW_LABEL, 33109},
    {Dlg::IDC_X_GMT, 33110},
    {Dlg::IDC_Y_DECIMALS_TEXT, 33114},
    {Dlg::IDC_Y_TRAILING_ZEROES, 33115},
    {IDOK, 34003},
    {IDCANCEL, 34004},
};

// The date formats in id order: an item's position is its format id.
constexpr UINT kDateFormatTexts[] = {32864, 32865, 32866, 32867, 32868, 32869, 32870,
                                     32872, 32873, 32874, 32875, 32876, 32877};

// The four required fields and their bits.
constexpr std::pair<int, int> kRequired[] = {{Dlg::IDC_X_MAJOR, Dlg::kMissingXMajor},
                                             {Dlg::IDC_X_MINOR, Dlg::kMissingXMinor},
                                             {Dlg::IDC_Y_MAJOR, Dlg::kMissingYMajor},
                                             {Dlg::IDC_Y_MINOR, Dlg::kMissingYMinor}};

// The text of a BSTR the caller owns, which is freed.
CString takeText(BSTR text) {
    // The text is copied before the free below ends the life of the pointer. A null BSTR counts as
    // an empty string.
    CString s(text ? text : u"");
    ::SysFreeString(text);
    return s;
}

// The lowest major tick count the dialog shows or saves. The template argument is spelled out
// because the literal 2 is an int and std::max wants both operands of one type.
short atLeastTwo(short ticks) {
    return std::max<short>(ticks, 2);
}

// Holds the value axis' decimal places to one digit: 12 becomes 9 and -1 becomes 0.
int decimalsInRange(int places) {
    return std::clamp(places, 0, 9);
}

// Selects the item whose value is the position, else the first.
void selectPosition(CComboBox& list, int position) {
    // An axis may hold a position its list doesn't offer, such as left in a list of top and
    // bottom. Item 0, top, is then shown, and OK saves it.
    int at = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (static_cast<int>(static_cast<intptr_t>(list.GetItemData(i))) == position) {
            at = i;
            break;
        }
    list.SetCurSel(at);
}

void exchangePosition(CDataExchange* dx, CComboBox& list, int& position) {
    if (!dx->m_bSaveAndValidate) {
        selectPosition(list, position);
        return;
    }
    // GetCurSel gives -1 when nothing is selected; the position then keeps its value.
    const int sel = list.GetCurSel();
    if (sel >= 0) position = static_cast<int>(static_cast<intptr_t>(list.GetItemData(sel)));
}

} // namespace

// The two line style lists need handlers because DoDataExchange leaves them out.
BEGIN_MESSAGE_MAP(CAxisPropsDlg, CDialog)
ON_CBN_SELCHANGE(CAxisPropsDlg::IDC_X_LINESTYLE, OnSelChangeXLineStyle)
ON_CBN_SELCHANGE(CAxisPropsDlg::IDC_Y_LINESTYLE, OnSelChangeYLineStyle)
ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColorEdit)
END_MESSAGE_MAP()

CAxisPropsDlg::CAxisPropsDlg(CWnd* parent)
    : CDialog(IDD, parent), m_warningBrush(::CreateSolidBrush(kWarningColour)) {}

// The dialog owns the brush: Windows doesn't free one returned from WM_CTLCOLOREDIT, so it has to
// live as long as the fields can be painted and be deleted here.
CAxisPropsDlg::~CAxisPropsDlg() {
    if (m_warningBrush) ::DeleteObject(m_warningBrush);
}

BOOL CAxisPropsDlg::OnInitDialog() {
    SetWindowText(LoadModuleString(33113).GetString());
    for (const auto& [id, text] : kTexts)
        SetDlgItemText(id, LoadModuleString(text).GetString());

    // The list and picker members have no window until they are subclassed, so this comes before
    // any of them is filled.
    m_xLineStyle.SubclassDlgItem(IDC_X_LINESTYLE, this);
    m_yLineStyle.SubclassDlgItem(IDC_Y_LINESTYLE, this);
    m_xPositionList.SubclassDlgItem(IDC_X_POSITION, this);
    m_yPositionList.SubclassDlgItem(IDC_Y_POSITION, this);
    m_dateFormatList.SubclassDlgItem(IDC_X_DATEFORMAT, this);
    m_xColorPicker.SubclassDlgItem(IDC_X_COLOR, this);
    m_yColorPicker.SubclassDlgItem(IDC_Y_COLOR, this);

    fillPositionList(m_xPositionList, true);
    fillPositionList(m_yPositionList, false);
    m_dateFormatList.ResetContent();
    for (UINT id : kDateFormatTexts)
        m_dateFormatList.AddString(LoadModuleString(id).GetString());
    // Filled before loadValues, which selects the axis' style in these lists.
    m_xLineStyle.Fill();
    m_yLineStyle.Fill();

    // Comes before the base call, because CDialog::OnInitDialog runs UpdateData(FALSE), which
    // shows whatever the members hold by then. The lists must be full by then as well, or there
    // would be no item to select.
    loadValues();
    CDialog::OnInitDialog();
    CenterWindow();
    // TRUE leaves it to Windows to give the focus to the first control that takes it.
    return TRUE;
}

void CAxisPropsDlg::fillPositionList(CComboBox& list, bool xAxis) {
    // A horizontal chart (left, right) lays its time axis out above or below, its value axis beside; an
    // upright chart (up, down) the other way round.
    const bool horizontal = m_chartDirection == 0 || m_chartDirection == 1;
    // With direction 0 the time axis is offered top and bottom and the value axis left and right;
    // with any direction other than 0 and 1 the two change places.
    const bool sides = xAxis ? !horizontal : horizontal;
    const std::pair<UINT, int> items[2] = {
        sides ? std::pair<UINT, int>{32860, TRENDAXI_LEFT} : std::pair<UINT, int>{32862, TRENDAXI_TOP},
        sides ? std::pair<UINT, int>{32861, TRENDAXI_RIGHT} : std::pair<UINT, int>{32863, TRENDAXI_BOTTOM}};
    list.ResetContent();
    for (const auto& [text, value] : items) {
        // The position is kept as item data because it isn't the item's index: bottom is item 1
        // but has the value 3.
        const int at = list.AddString(LoadModuleString(text).GetString());
        list.SetItemData(at, static_cast<DWORD_PTR>(value));
    }
}

void CAxisPropsDlg::loadValues() {
    // The first axis of each kind speaks for its whole set. If either is absent, neither kind is
    // loaded and the members stay as they were.
    if (m_xAxes.empty() || m_yAxes.empty()) return;
    CXAxis* x = m_xAxes.front();
    CYAxis* y = m_yAxes.front();
    if (!x || !y) return;

    m_xDateFormat = x->GetDateFormat();
    m_xLabel = takeText(x->GetLabel());
    m_xPosition = x->GetPosition();
    // Check boxes take 0 or 1, while a BOOL may be any non-zero value, such as -1, so it is
    // normalised.
    m_xShowMajorInterval = x->GetShowMajorInterval() ? 1 : 0;
    m_xShowMinorInterval = x->GetShowMinorInterval() ? 1 : 0;
    m_xShowLabel = x->GetShowLabel() ? 1 : 0;
    m_xLineStyle.SelectValue(x->GetLineStyle());
    m_xMinorTicks = x->GetMinorTickCount();
    // An axis with fewer than two major ticks is shown with 2, and OK then saves 2.
    m_xMajorTicks = atLeastTwo(x->GetMajorTickCount());
    m_xColor = static_cast<COLORREF>(x->GetLineColor());
    m_xShowDatesInGMT = x->GetShowDatesInGMT() ? 1 : 0;
    // The dialog has no controls for these two values of the time axis. They are carried along
    // unchanged, and saveValues gives the first axis' values to all the time axes.
    m_xDecimalPlaces = x->GetDecimalPlaces();
    m_xTrailingZeroes = x->GetTrailingZeroes();

    m_yMajorTicks = atLeastTwo(y->GetMajorTickCount());
    m_yMinorTicks = y->GetMinorTickCount();
    m_yPosition = y->GetPosition();
    m_yShowLabel = y->GetShowLabel() ? 1 : 0;
    m_yShowMajorInterval = y->GetShowMajorInterval() ? 1 : 0;
    m_yShowMinorInterval = y->GetShowMinorInterval() ? 1 : 0;
    m_yLineStyle.SelectValue(y->GetLineStyle());
    m_yColor = static_cast<COLORREF>(y->GetLineColor());
    m_yLabel = takeText(y->GetLabel());
    m_yDecimalPlaces = decimalsInRange(y->GetDecimalPlaces());
    m_yTrailingZeroes = y->GetTrailingZeroes() ? 1 : 0;
}

void CAxisPropsDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_X_LABEL, m_xLabel);
    exchangePosition(dx, m_xPositionList, m_xPosition);
    DDX_ColourPicker(dx, IDC_X_COLOR, m_xColor);
    DDX_Text(dx, IDC_X_MAJOR, m_xMajorTicks);
    DDX_Text(dx, IDC_X_MINOR, m_xMinorTicks);
    // A format the list has no item for (13) shows no item and stays as it is.
    if (dx->m_bSaveAndValidate) {
        const int sel = m_dateFormatList.GetCurSel();
        if (sel >= 0) m_xDateFormat = sel;
    } else {
        // The list has 13 items, 0 to 12, so 13 is past its end and SetCurSel clears the
        // selection. On the way back GetCurSel gives -1 and the member still holds 13.
        m_dateFormatList.SetCurSel(m_xDateFormat);
    }
    DDX_Check(dx, IDC_X_SHOW_MAJOR, m_xShowMajorInterval);
    DDX_Check(dx, IDC_X_SHOW_MINOR, m_xShowMinorInterval);
    DDX_Check(dx, IDC_X_SHOW_LABEL, m_xShowLabel);
    DDX_Check(dx, IDC_X_GMT, m_xShowDatesInGMT);

    DDX_Text(dx, IDC_Y_LABEL, m_yLabel);
    exchangePosition(dx, m_yPositionList, m_yPosition);
    DDX_ColourPicker(dx, IDC_Y_COLOR, m_yColor);
    DDX_Text(dx, IDC_Y_MAJOR, m_yMajorTicks);
    DDX_Text(dx, IDC_Y_MINOR, m_yMinorTicks);
    DDX_Text(dx, IDC_Y_DECIMALS, m_yDecimalPlaces);
    DDX_Check(dx, IDC_Y_TRAILING_ZEROES, m_yTrailingZeroes);
    DDX_Check(dx, IDC_Y_SHOW_MAJOR, m_yShowMajorInterval);
    DDX_Check(dx, IDC_Y_SHOW_MINOR, m_yShowMinorInterval);
    DDX_Check(dx, IDC_Y_SHOW_LABEL, m_yShowLabel);
}

void CAxisPropsDlg::OnOK() {
    // Starts afresh at each attempt, so a field filled in since the last one loses its mark.
    // OnCtlColorEdit reads the bits whenever a field is painted.
    m_missing = 0;
    for (const auto& [id, bit] : kRequired) {
        CWnd* edit = GetDlgItem(id);
        if (edit && edit->GetWindowTextLength() == 0) m_missing |= bit;
    }
    if (m_missing) {
        ResMessageBox(this, 32855, MB_ICONEXCLAMATION);
        // Shown at once on the warning background.
        Invalidate();
        UpdateWindow();
        // All four fields are repainted, not just the empty ones, so that a field no longer
        // missing drops its warning colour.
        for (const auto& [id, bit] : kRequired)
            if (CWnd* edit = GetDlgItem(id)) edit->Invalidate();
        return;
    }
    // Fails when a field's text can't be converted. The dialog then stays open and no axis has
    // been changed.
    if (!UpdateData(TRUE)) return;
    saveValues();
    // The control hears of the change once the axes have it.
    if (m_pCtrl) {
        m_pCtrl->SetModifiedFlag();
        m_pCtrl->SignalRuntimeChanges();
    }
    // The base OnOK isn't called, as it would run the data exchange a second time.
    EndDialog(IDOK);
}

void CAxisPropsDlg::saveValues() {
    // The limits are applied again because the user may have typed other values: 1 major tick is
    // saved as 2, and 12 decimal places as 9.
    m_xMajorTicks = atLeastTwo(m_xMajorTicks);
    m_yMajorTicks = atLeastTwo(m_yMajorTicks);
    m_yDecimalPlaces = decimalsInRange(m_yDecimalPlaces);
    // Every axis in the set gets all the values, including those the user didn't touch, so axes
    // that differed before are alike afterwards.
    for (CXAxis* x : m_xAxes) {
        if (!x) continue;
        // SetDateFormat raises an error for an id outside 0 to 13, which would leave the remaining
        // axes unwritten. A loaded format and the list's indexes both lie within that range.
        x->SetDateFormat(static_cast<short>(m_xDateFormat));
        x->SetLabel(m_xLabel.GetString());
        x->SetPosition(static_cast<short>(m_xPosition));
        x->SetShowMajorInterval(m_xShowMajorInterval);
        x->SetShowMinorInterval(m_xShowMinorInterval);
        x->SetShowLabel(m_xShowLabel);
        x->SetLineStyle(static_cast<short>(m_xLineStyle.m_value));
        x->SetMajorTickCount(m_xMajorTicks);
        x->SetMinorTickCount(m_xMinorTicks);
        x->SetLineColor(static_cast<LONG>(m_xColor));
        // Changes how scripts read and put this axis' dates; the dialog itself writes no dates.
        x->SetShowDatesInGMT(m_xShowDatesInGMT);
        x->SetDecimalPlaces(m_xDecimalPlaces);
        x->SetTrailingZeroes(m_xTrailingZeroes);
    }
    // As with the time axes, one set of values goes to every axis and null entries are passed
    // over.
    for (CYAxis* y : m_yAxes) {
        if (!y) continue;
        y->SetMajorTickCount(m_yMajorTicks);
        y->SetMinorTickCount(m_yMinorTicks);
        y->SetPosition(static_cast<short>(m_yPosition));
        y->SetShowLabel(m_yShowLabel);
        y->SetShowMajorInterval(m_yShowMajorInterval);
        y->SetShowMinorInterval(m_yShowMinorInterval);
        y->SetLineStyle(static_cast<short>(m_yLineStyle.m_value));
        y->SetLineColor(static_cast<LONG>(m_yColor));
        y->SetLabel(m_yLabel.GetString());
        y->SetDecimalPlaces(static_cast<short>(m_yDecimalPlaces));
        y->SetTrailingZeroes(m_yTrailingZeroes);
    }
}

// Keeps m_value in step with the list, since saveValues reads m_value and not the selection. The
// style is the item's data, not its index; with nothing selected the old style stays.
void CAxisPropsDlg::OnSelChangeXLineStyle() {
    const int sel = m_xLineStyle.GetCurSel();
    if (sel >= 0)
        m_xLineStyle.m_value = static_cast<int>(static_cast<intptr_t>(m_xLineStyle.GetItemData(sel)));
}

void CAxisPropsDlg::OnSelChangeYLineStyle() {
    const int sel = m_yLineStyle.GetCurSel();
    if (sel >= 0)
        m_yLineStyle.m_value = static_cast<int>(static_cast<intptr_t>(m_yLineStyle.GetItemData(sel)));
}

// Windows asks for the colours each time an edit control is painted. A required field whose bit is
// set gets the warning colour behind its text and, through the returned brush, over the rest of
// its area.
LRESULT CAxisPropsDlg::OnCtlColorEdit(WPARAM dc, LPARAM ctl) {
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(ctl));
    for (const auto& [requiredId, bit] : kRequired)
        if (id == requiredId && (m_missing & bit)) {
            ::SetBkColor(reinterpret_cast<HDC>(dc), kWarningColour);
            return reinterpret_cast<LRESULT>(m_warningBrush);
        }
    // Zero names no brush, so the other fields keep their ordinary colours.
    return 0;
}
