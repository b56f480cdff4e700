/*
 * Composes a duration from a table of fields, kFields, which drives labels, arrow ranges, data
 * exchange and the final sum alike. The arrows write their position into the read-only field
 * beside them, UpdateData carries the fields into the int members, and GetDuration adds those up
 * in the smallest unit used. The table's order matters, since GetSmallestUnit takes the first
 * non-zero field.
 */
#include "dialogs/duration_calculation_dlg.h"

#include "control/module_helpers.h"
#include "platform/ui/dialog_template.h"

namespace {

using namespace vodid::ui;
using Dlg = CDurationCalculationDlg;

// One field: its label's text id, its arrows' range, the unit of its count.
struct Field {
    int label;
    int edit;
    int spin;
    UINT textId;
    // Highest position, itself included: seconds run from 0 to 60, not to 59.
    short upper;
    int unit;
    // Pointer to the dialog's member for this field, so that one loop can serve them all.
    int Dlg::*value;
};

// Smallest unit first: the order GetSmallestUnit looks in.
constexpr Field kFields[] = {
    {Dlg::IDC_SECONDS_LABEL, Dlg::IDC_SECONDS, Dlg::IDC_SECONDS_SPIN, 33206, 60, QCDurationSeconds,
     &Dlg::m_seconds},
    {Dlg::IDC_MINUTES_LABEL, Dlg::IDC_MINUTES, Dlg::IDC_MINUTES_SPIN, 33205, 60, QCDurationMinutes,
     &Dlg::m_minutes},
    {Dlg::IDC_HOURS_LABEL, Dlg::IDC_HOURS, Dlg::IDC_HOURS_SPIN, 33204, 24, QCDurationHours, &Dlg::m_hours},
    {Dlg::IDC_DAYS_LABEL, Dlg::IDC_DAYS, Dlg::IDC_DAYS_SPIN, 33202, 31, QCDurationDays, &Dlg::m_days},
    {Dlg::IDC_MONTHS_LABEL, Dlg::IDC_MONTHS, Dlg::IDC_MONTHS_SPIN, 33201, 12, QCDurationMonths,
     &Dlg::m_months},
    {Dlg::IDC_YEARS_LABEL, Dlg::IDC_YEARS, Dlg::IDC_YEARS_SPIN, 33203, 50, QCDurationYears, &Dlg::m_years},
};

// UDS_AUTOBUDDY ties the arrows to the window created just before them, and UDS_SETBUDDYINT writes
// their position into it. UDS_WRAP goes from the upper end back to 0.
constexpr DWORD kSpinStyle =
    WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_WRAP;

// A row of a column: the label, the read-only field and its arrows (placed by UDS_ALIGNRIGHT at the
// field's right end, the field giving up the room).
void addRow(std::vector<DialogItem>& items, int label, int edit, int spin, short x, short y) {
    items.push_back(ltext(u"", label, x, static_cast<short>(y + 3), 38, 8));
    items.push_back(
        editText(edit, static_cast<short>(x + 40), y, 42, 14, ES_READONLY | ES_RIGHT | WS_TABSTOP));
    // Must directly follow its edit field in the list, or the arrows would drive another control.
    items.push_back(control(u"", spin, UPDOWN_CLASS, kSpinStyle, 0, 0, 10, 14));
}

DialogTemplate makeTemplate() {
    DialogTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                     0,
                     0,
                     0,
                     194,
                     82,
                     u"Duration Calculation",
                     8,
                     u"MS Sans Serif",
                     {}};
    // Two columns, at x 7 and 103, with rows 18 units apart. The order of the calls is also the
    // tab order.
    addRow(t.items, Dlg::IDC_YEARS_LABEL, Dlg::IDC_YEARS, Dlg::IDC_YEARS_SPIN, 7, 7);
    addRow(t.items, Dlg::IDC_MONTHS_LABEL, Dlg::IDC_MONTHS, Dlg::IDC_MONTHS_SPIN, 7, 25);
    addRow(t.items, Dlg::IDC_DAYS_LABEL, Dlg::IDC_DAYS, Dlg::IDC_DAYS_SPIN, 7, 43);
    addRow(t.items, Dlg::IDC_HOURS_LABEL, Dlg::IDC_HOURS, Dlg::IDC_HOURS_SPIN, 103, 7);
    addRow(t.items, Dlg::IDC_MINUTES_LABEL, Dlg::IDC_MINUTES, Dlg::IDC_MINUTES_SPIN, 103, 25);
    addRow(t.items, Dlg::IDC_SECONDS_LABEL, Dlg::IDC_SECONDS, Dlg::IDC_SECONDS_SPIN, 103, 43);
    t.items.push_back(defPushButton(u"OK", IDOK, 83, 62, 50, 14, WS_TABSTOP));
    t.items.push_back(pushButton(u"Cancel", IDCANCEL, 137, 62, 50, 14, WS_TABSTOP));
    return t;
}

// Has to precede kResource, which is constructed from it.
const DialogTemplate kTemplate = makeTemplate();
const DialogResource kResource(Dlg::IDD, kTemplate);

} // namespace

CDurationCalculationDlg::CDurationCalculationDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CDurationCalculationDlg::OnInitDialog() {
    SetWindowText(LoadModuleString(33207).GetString());
    SetDlgItemText(IDOK, LoadModuleString(34003).GetString());
    SetDlgItemText(IDCANCEL, LoadModuleString(34004).GetString());
    for (const Field& f : kFields)
        SetDlgItemText(f.label, LoadModuleString(f.textId).GetString());
    CDialog::OnInitDialog();
    for (const Field& f : kFields) {
        CSpinButtonCtrl spin;
        // A missing arrow control is skipped, and the others are still set up.
        if (!spin.Attach(::GetDlgItem(m_hWnd, f.spin))) continue;
        // The range comes before the position, which the control would otherwise limit to its
        // default range.
        spin.SetRange(0, f.upper);
        spin.SetPos(this->*f.value);
        // Gives the handle back, so that the control outlives this temporary wrapper.
        spin.Detach();
    }
    return TRUE;
}

void CDurationCalculationDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (const Field& f : kFields)
        DDX_Text(dx, f.edit, this->*f.value);
}

// Looks at the members, so it reflects the fields as of the last UpdateData.
int CDurationCalculationDlg::GetSmallestUnit() const {
    for (const Field& f : kFields)
        if (this->*f.value != 0) return f.unit;
    return -1;
}

// Converts each field to the smallest unit in use and adds the counts: 1 hour and 30 minutes give
// 60 + 30 = 90 minutes. With all fields at 0 the result is a default-constructed duration.
CQCDuration CDurationCalculationDlg::GetDuration() const {
    const int unit = GetSmallestUnit();
    if (unit == -1) return CQCDuration();
    int64_t count = 0;
    for (const Field& f : kFields)
        count += CQCDuration(this->*f.value, f.unit).countIn(unit);
    return CQCDuration(count, unit);
}
