/*
 * Shows one pen's most used settings as a row of controls and reports the operator's edits to the
 * popup. Create builds the window, OnInitDialog attaches the control members, and Fill copies the
 * pen's values into them. Edits then go through OnChanged to the popup's OnRowChanged, which is
 * not told which control changed. While m_filling is set, the row's own writes to its controls are
 * not taken for edits. The Variable text takes its own path through CommitVariable, which compares
 * it with the last text handed over.
 */
#include "dialogs/pen_bar_dlg.h"

#include "control/module_helpers.h"
#include "dialogs/pens_popup.h"
#include "platform/ui/cursor.h"
#include "platform/ui/resources.h"
#include "trend/series.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using namespace vodid::ui;

// "None", "Marble", "Box", "Triangle", "Diamond", "Cross": the list index is the marker's type code.
constexpr UINT kMarkerStrings[] = {33684, 33685, 33686, 33687, 33688, 33689};

// 378 x 16 units, left to right: visibility, name, min, max, auto, variable, line, delete mark.
const DialogTemplate kPenBar{
    WS_CHILD,
    0,
    0,
    0,
    378,
    16,
    u"",
    8,
    u"MS Sans Serif",
    {control(u"", IDC_PB_VISIBLE, u"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 3, 3, 10, 10),
     control(u"", IDC_PB_Y_AXIS, u"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON | WS_TABSTOP | WS_VISIBLE,
             14, 0, 14, 16),
     control(u"", IDC_PB_COLOR, u"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 30, 1, 14, 14),
     editText(IDC_PB_NAME, 46, 1, 60, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     editText(IDC_PB_MIN, 108, 1, 30, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     editText(IDC_PB_MAX, 140, 1, 30, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     control(u"", IDC_PB_AUTO, u"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP | WS_VISIBLE, 174, 3, 10,
             10),
     editText(IDC_PB_VARIABLE, 188, 1, 80, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
     control(u"", IDC_PB_BROWSE, u"BUTTON", BS_PUSHBUTTON | BS_ICON | WS_TABSTOP | WS_VISIBLE, 270, 1, 14,
             14),
     editText(IDC_PB_LINE_WIDTH, 286, 1, 16, 14, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP),
     control(u"", IDC_PB_LINE_WIDTH_SPIN, UPDOWN_CLASS,
             UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | WS_VISIBLE, 302, 1, 9, 14),
     comboBox(IDC_PB_MARKER, 313, 1, 48, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
     control(u"", IDC_PB_DELETE, u"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON | WS_TABSTOP | WS_VISIBLE,
             363, 1, 14, 14)}};
const DialogResource kPenBarResource(kPenBarDlgTemplate, kPenBar);

// A new QImage has uninitialised pixels, so it must be filled before anything is drawn over it.
QImage blank() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A small vertical axis with three ticks.
QImage makeYAxisIcon() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QColor(0, 0, 0));
    p.drawLine(7, 1, 7, 14);
    for (int y : {2, 7, 12})
        p.drawLine(4, y, 7, y);
    return image;
}

// Three dots: pick from a list (the button shows only its icon).
QImage makeBrowseIcon() {
    QImage image = blank();
    QPainter p(&image);
    for (int x : {3, 7, 11})
        p.fillRect(x, 10, 2, 2, QColor(0, 0, 0));
    return image;
}

// A cross, grey when not marked, red when the pen is marked for deletion.
QImage makeDeleteIcon(bool marked) {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(marked ? QColor(220, 0, 0) : QColor(128, 128, 128), 2));
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
    return image;
}

const IconResource kYAxisIcon(kPenBarYAxisIcon, makeYAxisIcon);
const IconResource kBrowseIcon(kPenBarBrowseIcon, makeBrowseIcon);
// The two delete icons share one drawing function; the lambdas fix its argument.
const IconResource kDeleteIcon(kPenBarDeleteIcon, [] { return makeDeleteIcon(false); });
const IconResource kDeleteMarkedIcon(kPenBarDeleteMarkedIcon, [] { return makeDeleteIcon(true); });

// Cuts the fraction off towards zero rather than rounding: 2.9 gives "2" and -2.9 gives "-2".
CString whole(double value) {
    CString s;
    s.Format(u"%d", static_cast<int>(std::trunc(value)));
    return s;
}

CString textOf(const CWnd& wnd) {
    CString s;
    wnd.GetWindowText(s);
    return s;
}

} // namespace

// The spin button needs no entry: its arrows write into the line width edit, whose EN_CHANGE
// reports the new width. Variable has EN_KILLFOCUS only, so single keystrokes there report
// nothing.
BEGIN_MESSAGE_MAP(CPenBarDlg, CDialog)
ON_BN_CLICKED(IDC_PB_VISIBLE, OnChanged)
ON_BN_CLICKED(IDC_PB_Y_AXIS, OnChanged)
ON_BN_CLICKED(IDC_PB_AUTO, OnChanged)
ON_BN_CLICKED(IDC_PB_DELETE, OnDeleteClicked)
ON_BN_CLICKED(IDC_PB_BROWSE, OnBrowse)
ON_EN_CHANGE(IDC_PB_NAME, OnChanged)
ON_EN_CHANGE(IDC_PB_MIN, OnChanged)
ON_EN_CHANGE(IDC_PB_MAX, OnChanged)
ON_EN_CHANGE(IDC_PB_LINE_WIDTH, OnChanged)
ON_EN_KILLFOCUS(IDC_PB_VARIABLE, OnVariableLeft)
ON_CBN_SELCHANGE(IDC_PB_MARKER, OnChanged)
ON_MESSAGE(QCM_COLOURCHANGED, OnColourChanged)
END_MESSAGE_MAP()

CPenBarDlg::CPenBarDlg() : CDialog(kPenBarDlgTemplate) {}

// The window goes first, while the control members attached to its children still exist; members
// are destroyed only after this body.
CPenBarDlg::~CPenBarDlg() {
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CPenBarDlg::Create(CPensPopup* popup) {
    // The popup hears of changes only once the row is filled (SetPopup).
    m_filling = true;
    // OnInitDialog runs inside this call, and setting up the controls there can already raise
    // change notifications. The popup is only the parent window here; m_pPopup stays null until
    // SetPopup.
    const BOOL created = CDialog::Create(kPenBarDlgTemplate, popup);
    m_filling = false;
    return created;
}

BOOL CPenBarDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The template has created the controls by now; each member must be attached before Fill or a
    // getter can use it.
    m_visible.SubclassDlgItem(IDC_PB_VISIBLE, this);
    m_yAxis.SubclassDlgItem(IDC_PB_Y_AXIS, this);
    m_colour.SubclassDlgItem(IDC_PB_COLOR, this);
    m_colour.setArrowVisible(false);
    m_name.SubclassDlgItem(IDC_PB_NAME, this);
    m_min.SubclassDlgItem(IDC_PB_MIN, this);
    m_max.SubclassDlgItem(IDC_PB_MAX, this);
    m_auto.SubclassDlgItem(IDC_PB_AUTO, this);
    m_variable.SubclassDlgItem(IDC_PB_VARIABLE, this);
    m_browse.SubclassDlgItem(IDC_PB_BROWSE, this);
    m_lineWidth.SubclassDlgItem(IDC_PB_LINE_WIDTH, this);
    m_spin.SubclassDlgItem(IDC_PB_LINE_WIDTH_SPIN, this);
    m_marker.SubclassDlgItem(IDC_PB_MARKER, this);
    m_delete.SubclassDlgItem(IDC_PB_DELETE, this);

    // The order here fixes the indexes in m_icons: 0 axis, 1 browse, 2 delete, 3 delete marked.
    // Fill, ClearDeleteMark and OnDeleteClicked rely on 2 and 3.
    const UINT ids[4] = {kPenBarYAxisIcon, kPenBarBrowseIcon, kPenBarDeleteIcon, kPenBarDeleteMarkedIcon};
    for (int i = 0; i < 4; ++i)
        m_icons[i] = ::LoadIcon(nullptr, MAKEINTRESOURCE(ids[i]));
    m_yAxis.SetIcon(m_icons[0]);
    m_browse.SetIcon(m_icons[1]);
    m_delete.SetIcon(m_icons[2]);

    // The template does not ask for an automatic buddy, so the edit is linked by hand. The range
    // limits the arrows to 1 to 16; it does not stop other numbers being typed into the edit.
    m_spin.SetBuddy(&m_lineWidth);
    m_spin.SetRange(1, 16);
    // The strings must keep this order in the list, because Fill passes GetPointType straight to
    // SetCurSel and GetMarker returns the bare index.
    for (UINT id : kMarkerStrings)
        m_marker.AddString(LoadModuleString(id));
    return TRUE;
}

// Does nothing without a pen or a window, so SetPen and Create must come first.
void CPenBarDlg::Fill() {
    if (!m_pSeries || !GetSafeHwnd()) return;
    // Setting the text of an edit raises EN_CHANGE just as typing does; without the flag, the
    // popup would apply a half-filled row.
    m_filling = true;
    CSeries& pen = *m_pSeries;
    m_visible.SetCheck(pen.GetVisible() ? BST_CHECKED : BST_UNCHECKED);
    m_yAxis.SetCheck(pen.GetShowYAxis() ? BST_CHECKED : BST_UNCHECKED);
    m_colour.setColour(static_cast<COLORREF>(pen.GetLineColor()));
    m_name.SetWindowText(pen.getName(false));
    m_min.SetWindowText(whole(pen.GetPlotMin()));
    m_max.SetWindowText(whole(pen.GetPlotMax()));
    m_auto.SetCheck(pen.GetAutoYScale() ? BST_CHECKED : BST_UNCHECKED);
    // The shown text and the committed one start out equal, so leaving the field untouched is no
    // change.
    m_committedVariable = pen.GetDataSourceName();
    m_variable.SetWindowText(m_committedVariable);
    const int end = m_committedVariable.GetLength();
    m_variable.SetSel(end, end);
    CString width;
    width.Format(u"%d", static_cast<int>(pen.GetLineWidth()));
    m_lineWidth.SetWindowText(width);
    m_spin.SetPos(pen.GetLineWidth());
    m_marker.SetCurSel(pen.GetPointType());
    // The delete mark belongs to the row, not the pen, so every refill clears it.
    m_delete.SetCheck(BST_UNCHECKED);
    m_delete.SetIcon(m_icons[2]);
    m_filling = false;
}

CString CPenBarDlg::GetNameText() const {
    return textOf(m_name);
}
CString CPenBarDlg::GetMinText() const {
    return textOf(m_min);
}
CString CPenBarDlg::GetMaxText() const {
    return textOf(m_max);
}
CString CPenBarDlg::GetLineWidthText() const {
    return textOf(m_lineWidth);
}

// The check state and the icon are not linked, so both have to be reset together.
void CPenBarDlg::ClearDeleteMark() {
    m_delete.SetCheck(BST_UNCHECKED);
    m_delete.SetIcon(m_icons[2]);
}

// With separate axes and Auto checked, Y axis and Auto are enabled but Min and Max are not. Auto's
// state is read at the time of the call and the row never calls this itself, so it must be called
// again after Auto changes.
void CPenBarDlg::EnableAxisControls(bool singleAxis) {
    m_yAxis.EnableWindow(!singleAxis);
    m_auto.EnableWindow(!singleAxis);
    const bool range = !singleAxis && !IsAutoChecked();
    m_min.EnableWindow(range);
    m_max.EnableWindow(range);
}

void CPenBarDlg::EnableRights(bool addPen, bool penDefinition) {
    m_delete.EnableWindow(addPen);
    m_name.EnableWindow(penDefinition);
    m_variable.EnableWindow(penDefinition);
    m_browse.EnableWindow(penDefinition);
}

void CPenBarDlg::OnChanged() {
    if (m_filling || !m_pPopup) return;
    m_pPopup->OnRowChanged();
}

void CPenBarDlg::OnDeleteClicked() {
    if (m_filling) return;
    // The automatic check box has already toggled when the click arrives, so this reads the new
    // state.
    if (!IsDeleteMarked()) {
        m_delete.SetIcon(m_icons[2]); // clearing the mark changes nothing else
        return;
    }
    m_delete.SetIcon(m_icons[3]);
    if (m_pPopup) m_pPopup->OnRowChanged();
}

// Goes through OnChanged so that the filling and popup checks apply to colours too.
LRESULT CPenBarDlg::OnColourChanged(WPARAM, LPARAM) {
    OnChanged();
    return 0;
}

void CPenBarDlg::CommitVariable() {
    const CString text = textOf(m_variable);
    if (text == m_committedVariable) return;
    // Stored before the popup is told, since the popup reads GetCommittedVariable. It also means
    // that Return followed by leaving the field reports a change once, not twice.
    m_committedVariable = text;
    OnChanged();
}

void CPenBarDlg::OnVariableLeft() {
    if (!m_filling) CommitVariable();
}

BOOL CPenBarDlg::PreTranslateMessage(MSG* msg) {
    // Return in the Variable field commits the text and is consumed here, before the dialog's
    // default handling sees it. Return in other controls goes on to the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd == m_variable.GetSafeHwnd()) {
        CommitVariable();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CPenBarDlg::OnBrowse() {
    if (!m_pSeries) return;
    CString name;
    CString id;
    {
        // The inner block ends the wait cursor as soon as the browse returns.
        CWaitCursor wait;
        name = m_pSeries->BrowseDataSource(&id);
    }
    // Name and id are kept before the commit below, so they are already in place when the popup is
    // told of the change.
    m_browsedName = name;
    m_browsedId = id;
    m_variable.SetWindowText(name);
    const int end = name.GetLength();
    m_variable.SetSel(end, end);
    // Setting the text from code neither moves the focus nor reports a change for this field, so
    // the commit is made explicitly.
    CommitVariable();
}
