// The duration calculation dialog driven by its arrows and arrow keys: the duration in the smallest unit
// filled in, the default when nothing is, the fields wrapping at their ends, Cancel keeping nothing.
#include "dialogs/duration_calculation_dlg.h"
#include "dialogs/tests/dialog_driver.h"
#include "dialogs/tests/spin_input.h"

namespace {

using Dlg = CDurationCalculationDlg;

// A spin control and how many times to click it upward; the case loop passes both to clickSpin.
struct Steps {
    int spin;
    int ups;
};

// One row: the clicks to make, then the count and unit GetDuration must report after OK. An empty
// list of steps leaves the fields at zero.
struct Case {
    const char* name;
    std::vector<Steps> steps;
    int64_t count;
    int unit;
};

} // namespace

TEST(DurationCalculationDlg, FieldsAddUpInTheSmallestUnitFilledIn) {
    dlgtest::ensureApp();
    // The larger fields are converted into the smallest unit filled in: 1 hour and 30 minutes make
    // 1 * 60 + 30 = 90 minutes. The rows with a month or a year beside a smaller unit take the
    // conversion from CQCDuration::countIn, so they hold whatever length the engine gives these
    // units.
    const Case cases[] = {
        {"1 hour 30 minutes", {{Dlg::IDC_HOURS_SPIN, 1}, {Dlg::IDC_MINUTES_SPIN, 30}}, 90, QCDurationMinutes},
        {"2 days", {{Dlg::IDC_DAYS_SPIN, 2}}, 2, QCDurationDays},
        {"1 month 1 day",
         {{Dlg::IDC_MONTHS_SPIN, 1}, {Dlg::IDC_DAYS_SPIN, 1}},
         CQCDuration(1, QCDurationMonths).countIn(QCDurationDays) + 1,
         QCDurationDays},
        {"1 year 2 seconds",
         {{Dlg::IDC_YEARS_SPIN, 1}, {Dlg::IDC_SECONDS_SPIN, 2}},
         CQCDuration(1, QCDurationYears).countIn(QCDurationSeconds) + 2,
         QCDurationSeconds},
        {"3 years", {{Dlg::IDC_YEARS_SPIN, 3}}, 3, QCDurationYears},
        {"nothing", {}, 360, QCDurationSeconds},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because the clicks count up from fields at zero.
        Dlg dlg;
        dlgtest::ModalDriver driver;
        const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
            for (const Steps& s : c.steps)
                dlgtest::clickSpin(d, s.spin, true, s.ups);
            dlgtest::click(d, IDOK);
        });
        EXPECT_EQ(r, IDOK) << c.name;
        const CQCDuration got = dlg.GetDuration();
        EXPECT_EQ(got.getCount(), c.count) << c.name;
        EXPECT_EQ(got.getUnit(), c.unit) << c.name;
    }
    // The engine's month is 30 days or more: the conversion is not the identity.
    EXPECT_GE(CQCDuration(1, QCDurationMonths).countIn(QCDurationDays), 28);
}

TEST(DurationCalculationDlg, FieldsWrapAtTheirEndsAndTakeNoTyping) {
    dlgtest::ensureApp();
    Dlg dlg;
    dlgtest::ModalDriver driver;
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_MONTHS), u"0");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_MONTHS_LABEL), u"Months");
        // Twelve clicks reach the field's top value, 12, and the next one wraps to 0.
        dlgtest::clickSpin(d, Dlg::IDC_MONTHS_SPIN, true, 12);
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_MONTHS), u"12");
        dlgtest::clickSpin(d, Dlg::IDC_MONTHS_SPIN, true);
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_MONTHS), u"0");
        // Down from 0 and the arrow keys in the field wrap too.
        dlgtest::clickSpin(d, Dlg::IDC_HOURS_SPIN, false);
        // The top value belongs to the range: the hours show 24, not 23, before they wrap, and one
        // step up from there gives 0.
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_HOURS), u"24");
        dlgtest::key(Qt::Key_Up, {}, dlgtest::widget(d, Dlg::IDC_HOURS));
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_HOURS), u"0");
        dlgtest::key(Qt::Key_Down, {}, dlgtest::widget(d, Dlg::IDC_SECONDS));
        // The first Down wraps from 0 to the top and the second steps one below it, so 59 means
        // that the seconds end at 60.
        dlgtest::key(Qt::Key_Down, {}, dlgtest::widget(d, Dlg::IDC_SECONDS));
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_SECONDS), u"59");
        // The fields are read-only: only the arrows change them.
        dlgtest::typeInto(d, Dlg::IDC_DAYS, u"5");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_DAYS), u"0");
        dlgtest::clickSpin(d, Dlg::IDC_DAYS_SPIN, true, 3);
        dlgtest::clickSpin(d, Dlg::IDC_YEARS_SPIN, false); // 50 years
        dlgtest::expectTidyLayout(d);
        dlgtest::savePicture(d, "duration_calculation_dlg");
        dlgtest::click(d, IDOK);
    });
    // The members are compared after OK alone, as Cancel leaves them at zero.
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(dlg.m_months, 0);
    EXPECT_EQ(dlg.m_hours, 0);
    EXPECT_EQ(dlg.m_seconds, 59);
    EXPECT_EQ(dlg.m_days, 3);
    EXPECT_EQ(dlg.m_years, 50);
    EXPECT_EQ(dlg.GetSmallestUnit(), QCDurationSeconds);
}

TEST(DurationCalculationDlg, CancelKeepsTheFieldsAtZero) {
    dlgtest::ensureApp();
    Dlg dlg;
    dlgtest::ModalDriver driver;
    const INT_PTR r = driver.run(dlg, [&](CDialog& d) {
        dlgtest::clickSpin(d, Dlg::IDC_MINUTES_SPIN, true, 5);
        dlgtest::click(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    // The five minutes clicked before Cancel must not reach the members. With no field filled in
    // the smallest unit is -1, and GetDuration falls back to 360 seconds.
    EXPECT_EQ(dlg.GetSmallestUnit(), -1);
    EXPECT_EQ(dlg.GetDuration().getCount(), 360);
    EXPECT_EQ(dlg.GetDuration().getUnit(), QCDurationSeconds);
}
