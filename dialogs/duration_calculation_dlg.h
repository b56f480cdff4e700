// The dialog that composes a duration from years, months, days, hours, minutes and seconds, each set
// by the arrows beside its read-only field, and gives it as one CQCDuration in the smallest unit the
// user filled in. The panning and zooming dialog takes the result as its move step.
#pragma once

#include "engine/core/duration.h"
#include "platform/ui/dialog.h"
#include "platform/ui/spin_button_ctrl.h"

class CDurationCalculationDlg : public CDialog {
public:
    enum { IDD = 129 };
    // The fields and their arrows.
    enum : int {
        IDC_YEARS = 1001,
        IDC_YEARS_SPIN,
        IDC_MONTHS,
        IDC_MONTHS_SPIN,
        IDC_DAYS,
        IDC_DAYS_SPIN,
        IDC_HOURS,
        IDC_HOURS_SPIN,
        IDC_MINUTES,
        IDC_MINUTES_SPIN,
        IDC_SECONDS,
        IDC_SECONDS_SPIN,
        IDC_YEARS_LABEL,
        IDC_MONTHS_LABEL,
        IDC_DAYS_LABEL,
        IDC_HOURS_LABEL,
        IDC_MINUTES_LABEL,
        IDC_SECONDS_LABEL,
    };

    explicit CDurationCalculationDlg(CWnd* parent = nullptr);

    // After OK: the fields as one duration in the smallest unit filled in; 360 seconds when all are 0.
    CQCDuration GetDuration() const;
    // The unit code of the smallest non-zero field (seconds 1, minutes 2, hours 5, days 6, months 8,
    // years 11), -1 when all are 0.
    int GetSmallestUnit() const;

    int m_months = 0;
    int m_days = 0;
    int m_years = 0;
    int m_hours = 0;
    int m_minutes = 0;
    int m_seconds = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
