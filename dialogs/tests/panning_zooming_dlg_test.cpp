// The panning and zooming dialog: shown, driven by keys, clicks and list choices; hidden, the all-pens
// steps of the toolbar and RefreshData. The pens' trend items are in-process stand-ins that record the
// ranges they are asked for.
#include "dialogs/duration_calculation_dlg.h"
#include "dialogs/panning_zooming_dlg.h"
#include "dialogs/tests/combo_input.h"
#include "dialogs/tests/list_input.h"
#include "dialogs/tests/spin_input.h"
#include "platform/ui/message_box.h"
#include "trend/tests/fake_trend_item.h"
#include "trend/tests/trend_fixture.h"

#include <QDateTimeEdit>

#include <cstdlib>
#include <ctime>

namespace {

using trend_test::FakeTrendItem;
using trend_test::kLast;

// Doubles as Flow's starting duration in PanChart and as the window length many expectations
// subtract from an end time.
const CQCDuration kHour(1, QCDurationHours);

// Negative minutes go back in time: minutesAfter(kLast, -60) is the begin of an hour-long window
// that ends at kLast.
CQCDateTime minutesAfter(const CQCDateTime& t, int minutes) {
    return t + CQCDuration(minutes, QCDurationMinutes);
}

// A range asked for: both ends travel as VT_R8 FILETIME bit patterns.
struct Window {
    CQCDateTime begin, end;
    // Comparing vectors of windows in EXPECT_EQ needs this. Both ends must match exactly, with no
    // tolerance.
    bool operator==(const Window& o) const { return begin == o.begin && end == o.end; }
};
// GoogleTest finds this through the argument's namespace and prints readable times for a failed
// comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Window& w) {
    return os << vodid::toUtf8(std::u16string(FormatDateTime(w.begin).GetString())) << " - "
              << vodid::toUtf8(std::u16string(FormatDateTime(w.end).GetString()));
}
// Returns the ranges in call order and leaves the record as it is, so comparing the whole vector
// also checks how many fetches there were.
std::vector<Window> windowsAsked(FakeTrendItem& item) {
    std::vector<Window> out;
    for (const FakeTrendItem::RangeCall& c : item.ranges) {
        // The VARIANT's value is a union, so dblVal means something only for VT_R8. These checks
        // don't stop the loop, so a wrong type is reported and the remaining ranges are still
        // read.
        EXPECT_EQ(c.min.vt, VT_R8);
        EXPECT_EQ(c.max.vt, VT_R8);
        out.push_back({CQCDateTime::fromFileTime(c.min.dblVal), CQCDateTime::fromFileTime(c.max.dblVal)});
    }
    return out;
}
// The event chart's counterpart of windowsAsked. It reads lVal without looking at the type; the
// event chart test checks VT_I4 itself.
std::vector<std::pair<LONG, LONG>> idsAsked(FakeTrendItem& item) {
    std::vector<std::pair<LONG, LONG>> out;
    for (const FakeTrendItem::RangeCall& c : item.ranges)
        out.push_back({c.min.lVal, c.max.lVal});
    return out;
}

// A trend graph (no control) with two pens, "Flow" showing one hour and "Level" thirty minutes, both
// ending at kLast, each with its own recording trend item.
class PanChart {
public:
    // The pens start with different durations on purpose, so a test can tell whether a pen kept
    // its own value or took the other's.
    PanChart() {
        // Separate axes let a click in the pen list choose one pen alone; with a single axis every
        // pen stays chosen.
        chart.graph->setUseSingleAxis(false);
        flow = trend_test::addPen(*chart.graph, u"Flow", {});
        level = trend_test::addPen(*chart.graph, u"Level", {});
        flow->getDuration().assign(kHour);
        level->getDuration().assign(CQCDuration(30, QCDurationMinutes));
        flow->SetTrendItem(&flowItem);
        level->SetTrendItem(&levelItem);
    }
    // The body runs before any member is destroyed, so the pens let go of the items while both the
    // items and the chart still exist.
    ~PanChart() {
        flow->SetTrendItem(nullptr);
        level->SetTrendItem(nullptr);
    }
    // A copy's flow and level would still point at the pens of the original's chart, and its
    // destructor would detach the items from those.
    PanChart(const PanChart&) = delete;
    PanChart& operator=(const PanChart&) = delete;

    // Switches to sample counts, 100 for Flow and 50 for Level. The ID given is the newest one in
    // the window: with eventChart(500, 300) the pens cover 400 to 500 and 250 to 300. Call it
    // before the dialog is built, so that the dialog opens on these values.
    void eventChart(LONG flowLast, LONG levelLast) {
        chart.graph->setTimeBased(false);
        flow->getDuration().assign(CQCDuration(100, QCDurationSamples));
        level->getDuration().assign(CQCDuration(50, QCDurationSamples));
        flow->setStartID(flowLast);
        level->setStartID(levelLast);
    }
    void forget() {
        flowItem.ranges.clear();
        levelItem.ranges.clear();
    }

    // Members are destroyed in reverse order of declaration, so these must stay declared above
    // chart.
    FakeTrendItem flowItem, levelItem; // outlive the pens
    trend_test::TrendChart chart;
    CSeries* flow = nullptr;
    CSeries* level = nullptr;
};

// The zone pinned for the scope.
class ZoneScope {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive the change. With TZ unset, m_old stays empty, and the destructor then removes the
    // variable again. tzset makes the C library take up the new zone.
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        // Changing the variable alone isn't enough: the C library's zone data has to be read again
        // here too, or later tests could still see the pinned zone.
        tzset();
    }
    // A copy would restore the zone a second time, at the end of its own lifetime.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::string m_old;
};

bool enabled(CDialog& d, int id) {
    return ::IsWindowEnabled(::GetDlgItem(d.GetSafeHwnd(), id)) != FALSE;
}

} // namespace

TEST(PanningZoomingDlg, OpensOnTheFirstPenAndAFiveMinuteStepAppliedThreeTimesMovesAndFetchesEachTime) {
    dlgtest::ensureApp();
    PanChart pens;
    CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
    dlgtest::ModalDriver driver;
    // The body runs while the dialog is open and closes it with OK; the expectations after run()
    // look at what the dialog left on the pens and their items.
    driver.run(dlg, [&](CDialog& d) {
        CString caption;
        d.GetWindowText(caption);
        EXPECT_EQ(std::u16string(caption.GetString()), u"Panning/Zooming");
        EXPECT_EQ(dlgtest::listTexts(d, IDC_PZ_PENS), (std::vector<std::u16string>{u"Flow", u"Level"}));
        // Both pens start out chosen although their durations differ; the fields below show the
        // values of Flow, the first in the list.
        EXPECT_EQ(dlgtest::listSelection(d, IDC_PZ_PENS), (std::vector<int>{0, 1}));
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_DURATION_LENGTH), u"1");
        EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE)->currentText(), QString("Hours"));
        EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_MOVE_TYPE)->currentText(), QString("Hours"));
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_MOVE_LENGTH), u"0");
        auto* time = qobject_cast<QDateTimeEdit*>(dlgtest::widget(d, IDC_PZ_START_TIME));
        EXPECT_EQ(time->text(), QString("10:30:00 AM")); // kLast in the pinned zone (UTC)
        // Nothing is pending yet: the step is 0 and no field has been edited.
        EXPECT_FALSE(enabled(d, IDC_PZ_APPLY));
        // The start ID belongs to event charts, so it is disabled on this time chart.
        EXPECT_FALSE(enabled(d, IDC_PZ_START_ID));
        EXPECT_TRUE(enabled(d, IDC_PZ_CALCULATE));
        EXPECT_TRUE(pens.flowItem.ranges.empty()); // opening only loads
        dlgtest::savePicture(d, "panning_zooming_dlg");
        dlgtest::expectTidyLayout(d);

        // The move unit opened as Hours, so both length and unit are set to get a five-minute
        // step.
        dlgtest::typeInto(d, IDC_PZ_MOVE_LENGTH, u"5");
        dlgtest::chooseByKeys(d, IDC_PZ_MOVE_TYPE, u"Minutes");
        EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
        // Each press moves on from where the last one ended, so the end goes 10:35, 10:40, 10:45.
        // The step isn't cleared in between.
        for (int press = 0; press < 3; ++press)
            dlgtest::click(d, IDC_PZ_APPLY);
        // Apply stays enabled while there is a step.
        EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
        EXPECT_EQ(time->text(), QString("10:45:00 AM"));
        dlgtest::click(d, IDOK);
    });
    // Both pens take the dialog's one-hour duration and each press's window.
    for (FakeTrendItem* item : {&pens.flowItem, &pens.levelItem}) {
        // Step 1 gives kLast - 55 to kLast + 5 minutes, step 3 gives kLast - 45 to kLast + 15. The
        // comparison runs after OK, so a fourth fetch on closing would fail it.
        std::vector<Window> expected;
        for (int step = 1; step <= 3; ++step)
            expected.push_back({minutesAfter(kLast, 5 * step - 60), minutesAfter(kLast, 5 * step)});
        EXPECT_EQ(windowsAsked(*item), expected);
    }
    EXPECT_EQ(pens.level->getDuration(), kHour);
    // A pen's start date is the late end of its window, here three steps of five minutes past
    // kLast.
    EXPECT_EQ(pens.level->getStartDate(), minutesAfter(kLast, 15));
}

// Each case gets a fresh chart and dialog, so neither a move nor a message carries over to the
// next.
TEST(PanningZoomingDlg, TheMoveStepTakesASignAndDigitsOnly) {
    dlgtest::ensureApp();
    struct Case {
        std::u16string text;
        bool refused;
        int minutes; // the window's move
    };
    // "1e3" is refused although it is a number in exponent notation. "5-" raises no message but
    // moves nothing, so Apply fetches the unchanged window from kLast - 60 minutes to kLast.
    const Case cases[] = {{u"-10", false, -10}, {u"1e3", true, 0}, {u"5-", false, 0}, {u"12", false, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vodid::toUtf8(c.text));
        PanChart pens;
        CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
        dlgtest::ModalDriver driver;
        driver.run(dlg, [&](CDialog& d) {
            dlgtest::chooseByKeys(d, IDC_PZ_MOVE_TYPE, u"Minutes");
            dlgtest::typeInto(d, IDC_PZ_MOVE_LENGTH, c.text);
            dlgtest::click(d, IDC_PZ_APPLY);
            dlgtest::click(d, IDOK);
        });
        if (c.refused) {
            EXPECT_EQ(driver.messageTexts(),
                      std::vector<std::u16string>{u"The value in the 'Move Duration' field is not numeric!"});
            // The mask keeps only the icon bits, so the message's button flags don't affect the
            // comparison.
            EXPECT_EQ(driver.messages.front().flags & 0xF0u, static_cast<UINT>(MB_ICONSTOP));
            // The refused text stops Apply before any fetch, and closing with OK doesn't fetch
            // either.
            EXPECT_TRUE(pens.flowItem.ranges.empty());
            continue;
        }
        EXPECT_TRUE(driver.messages.empty());
        // For "-10" this is kLast - 70 to kLast - 10 minutes: both ends move and the length stays
        // one hour.
        EXPECT_EQ(windowsAsked(pens.flowItem), (std::vector<Window>{{minutesAfter(kLast, c.minutes - 60),
                                                                     minutesAfter(kLast, c.minutes)}}));
    }
}

TEST(PanningZoomingDlg, SamplesOnATimeChartAndTimeOnAnEventChartAreRefused) {
    dlgtest::ensureApp();
    for (bool timeBased : {true, false}) {
        SCOPED_TRACE(timeBased);
        PanChart pens;
        // This must come before the dialog is built, as the dialog is expected to open with
        // Samples and Flow's ID 500.
        if (!timeBased) pens.eventChart(500, 300);
        CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
        dlgtest::ModalDriver driver;
        driver.run(dlg, [&](CDialog& d) {
            // Remembered so that the check after the refused choice can show the list went back to
            // it.
            const QString before = dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE)->currentText();
            EXPECT_EQ(before, timeBased ? QString("Hours") : QString("Samples"));
            EXPECT_EQ(enabled(d, IDC_PZ_START_ID), !timeBased);
            EXPECT_EQ(enabled(d, IDC_PZ_START_DATE), timeBased);
            if (!timeBased) {
                EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_START_ID), u"500");
            }
            // End reaches "Samples", Home "Milliseconds": each a choice the chart type refuses.
            QComboBox* list = dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE);
            list->setFocus();
            dlgtest::key(timeBased ? Qt::Key_End : Qt::Key_Home, {}, list);
            EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE)->currentText(), before);
            // A refused choice that has been put back doesn't count as a pending change.
            EXPECT_FALSE(enabled(d, IDC_PZ_APPLY));
            dlgtest::click(d, IDOK);
        });
        // An assertion that ends the test, because messages[0] is read next. A count of exactly
        // one also shows that putting the old unit back raises no second message.
        ASSERT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(driver.messages[0].text,
                  timeBased
                      ? u"This is a time based chart!  You cannot use SAMPLES here.  You must change the "
                        u"Chart Type To 'Event' first."
                      : u"This is an event based chart!  You can only use SAMPLES here.  You must change "
                        u"the Chart Type To 'Time' first.");
        EXPECT_EQ(driver.messages[0].caption, u"VODID Control");
    }
}

TEST(PanningZoomingDlg, AChartWithoutPensLoadsNothingAndAnEmptyDurationIsNotApplied) {
    dlgtest::ensureApp();
    for (bool timeBased : {true, false}) {
        SCOPED_TRACE(timeBased);
        trend_test::TrendChart empty;
        empty.graph->setTimeBased(timeBased);
        CPanningZoomingDlg dlg(empty.graph, empty.graph->getSeriesSet());
        dlgtest::ModalDriver driver;
        driver.run(dlg, [&](CDialog& d) {
            EXPECT_TRUE(dlgtest::listTexts(d, IDC_PZ_PENS).empty());
            // -1 is Qt's index for no current entry: without a pen a time chart has no unit to
            // show, while an event chart still has entry 12 chosen.
            EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE)->currentIndex(), timeBased ? -1 : 12);
            EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_MOVE_TYPE)->currentIndex(), timeBased ? -1 : 12);
            EXPECT_FALSE(enabled(d, IDC_PZ_APPLY));
            dlgtest::click(d, IDOK);
        });
    }
    // An emptied duration stops Apply with the framework's message; the pens keep their window.
    PanChart pens;
    CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        dlgtest::typeInto(d, IDC_PZ_DURATION_LENGTH, u"");
        // The step gives Apply something to do, so the press gets as far as the empty duration.
        dlgtest::typeInto(d, IDC_PZ_MOVE_LENGTH, u"2");
        dlgtest::click(d, IDC_PZ_APPLY);
        // Checked before OK is clicked, so the one message is known to come from Apply. The values
        // stay pending and Apply stays enabled.
        EXPECT_EQ(driver.messages.size(), 1u);
        EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
        dlgtest::click(d, IDOK);
    });
    // OK has been clicked by now with the step of 2 still in its field, so this also shows that
    // closing doesn't apply it.
    EXPECT_TRUE(pens.flowItem.ranges.empty());
    EXPECT_EQ(pens.flow->getStartDate(), kLast);
}

TEST(PanningZoomingDlg, ChoosingPensAppliesPendingValuesToTheEarlierChoiceThenLoadsTheNew) {
    dlgtest::ensureApp();
    PanChart pens;
    CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        // Clicking Level drops Flow from the choice and loads Level's thirty minutes. No value was
        // edited before the click, so neither pen fetches.
        dlgtest::clickListItem(d, IDC_PZ_PENS, 1);
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_DURATION_LENGTH), u"30");
        EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_DURATION_TYPE)->currentText(), QString("Minutes"));
        EXPECT_TRUE(pens.flowItem.ranges.empty());
        // A new length, then the other pen: Level gets it and fetches; Flow is loaded, untouched.
        dlgtest::typeInto(d, IDC_PZ_DURATION_LENGTH, u"45");
        EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
        dlgtest::clickListItem(d, IDC_PZ_PENS, 0);
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_DURATION_LENGTH), u"1");
        // Filling the fields from the newly chosen pen isn't an edit, so Apply goes back to
        // disabled.
        EXPECT_FALSE(enabled(d, IDC_PZ_APPLY));
        dlgtest::click(d, IDOK);
    });
    EXPECT_EQ(pens.level->getDuration(), CQCDuration(45, QCDurationMinutes));
    // One fetch, made by changing the choice: Apply was never pressed in this dialog.
    EXPECT_EQ(windowsAsked(pens.levelItem), (std::vector<Window>{{minutesAfter(kLast, -45), kLast}}));
    EXPECT_TRUE(pens.flowItem.ranges.empty());
    EXPECT_EQ(pens.flow->getDuration(), kHour);

    // With one axis the list keeps every pen chosen.
    pens.chart.graph->setUseSingleAxis(true);
    // Built after the switch to a single axis, on the same pens; Level now has the 45 minutes
    // applied above.
    CPanningZoomingDlg single(pens.chart.graph, pens.chart.graph->getSeriesSet());
    dlgtest::ModalDriver again;
    again.run(single, [&](CDialog& d) {
        dlgtest::clickListItem(d, IDC_PZ_PENS, 1);
        EXPECT_EQ(dlgtest::listSelection(d, IDC_PZ_PENS), (std::vector<int>{0, 1}));
        // With both pens still chosen the fields keep showing Flow's one hour, not Level's 45
        // minutes.
        EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_DURATION_LENGTH), u"1");
        dlgtest::click(d, IDOK);
    });
}

TEST(PanningZoomingDlg, TheCalculatorGivesTheMoveStep) {
    dlgtest::ensureApp();
    struct Case {
        int hours, minutes;
        std::u16string length;
        QString unit;
    };
    // An hour and a half comes back as 90 Minutes, a whole count of a single unit. The second case
    // accepts the calculator with zero spin clicks and gets 360 Seconds.
    const Case cases[] = {{1, 30, u"90", "Minutes"}, {0, 0, u"360", "Seconds"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours * 60 + c.minutes);
        PanChart pens;
        CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
        dlgtest::ModalDriver driver;
        // Registered before run, because the calculator opens from within the click on Calculate,
        // and the fields are read straight after that click.
        driver.onNextDialog(CDurationCalculationDlg::IDD, [&](CDialog& calc) {
            dlgtest::clickSpin(calc, CDurationCalculationDlg::IDC_HOURS_SPIN, true, c.hours);
            dlgtest::clickSpin(calc, CDurationCalculationDlg::IDC_MINUTES_SPIN, true, c.minutes);
            dlgtest::click(calc, IDOK);
        });
        driver.run(dlg, [&](CDialog& d) {
            dlgtest::click(d, IDC_PZ_CALCULATE);
            EXPECT_EQ(dlgtest::textOf(d, IDC_PZ_MOVE_LENGTH), c.length);
            EXPECT_EQ(dlgtest::comboOf(d, IDC_PZ_MOVE_TYPE)->currentText(), c.unit);
            // A step filled in by the calculator counts as pending, just like a typed one.
            EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
            dlgtest::click(d, IDOK);
        });
    }
}

TEST(PanningZoomingDlg, StartTimeTypedInLocalTimeReachesThePensInUtcAcrossTheSpringChange) {
    dlgtest::ensureApp();
    // Declared ahead of the chart and the dialog, so the zone is already set when they are built
    // and is restored only after they are gone.
    ZoneScope berlin("Europe/Berlin");
    PanChart pens;
    // 00:30 UTC on the last Sunday of March is 01:30 CET; an hour later the clocks jump from 2 to 3.
    const CQCDateTime beforeChange(2024, 3, 31, 0, 30, 0, 0);
    pens.flow->setStartDate(beforeChange);
    CPanningZoomingDlg dlg(pens.chart.graph, pens.chart.graph->getSeriesSet());
    dlgtest::ModalDriver driver;
    driver.run(dlg, [&](CDialog& d) {
        auto* time = qobject_cast<QDateTimeEdit*>(dlgtest::widget(d, IDC_PZ_START_TIME));
        EXPECT_EQ(time->text(), QString("1:30:00 AM"));
        // The hour field, two steps up: 3:30 local, summer time.
        time->setFocus();
        // Home puts the cursor in the first section of the field, the hour, so each Up steps the
        // hour and leaves the minutes alone.
        dlgtest::key(Qt::Key_Home, {}, time);
        dlgtest::key(Qt::Key_Up, {}, time);
        dlgtest::key(Qt::Key_Up, {}, time);
        EXPECT_EQ(time->text(), QString("3:30:00 AM"));
        EXPECT_TRUE(enabled(d, IDC_PZ_APPLY));
        dlgtest::click(d, IDC_PZ_APPLY);
        dlgtest::click(d, IDOK);
    });
    // 3:30 in summer time, two hours ahead of UTC, is 01:30 UTC. The field moved by two hours but
    // real time by only one; converting with the winter offset would give 02:30.
    const CQCDateTime end(2024, 3, 31, 1, 30, 0, 0);
    EXPECT_EQ(windowsAsked(pens.flowItem), (std::vector<Window>{{end - kHour, end}}));
    // Only Flow was given the March date, but both pens were chosen, so Level takes the same new
    // end.
    EXPECT_EQ(pens.level->getStartDate(), end);
}

TEST(PanningZoomingDlg, HiddenStepsOnATimeChart) {
    dlgtest::ensureApp();
    struct Case {
        int command;
        CQCDuration firstPen; // Flow's duration
        CQCDateTime flowEnd, levelEnd;
    };
    // This is Level's window end, an hour before Flow's. The gap lets the cases tell a pen that
    // keeps its own window from one that is moved to the first pen's.
    const CQCDateTime levelStart = minutesAfter(kLast, -60);
    // In the month case the expected window runs from 5 March to 5 April. In the last case five
    // days back from 5 March 2024 is 29 February, as that is a leap year.
    const Case cases[] = {
        // A re-query: each pen its own window (Level keeps its thirty minutes and its start).
        {0, kHour, kLast, levelStart},
        {1, kHour, kLast, levelStart},
        // One duration forward and back, every pen to the first pen's start.
        {3, kHour, minutesAfter(kLast, 60), minutesAfter(kLast, 60)},
        {4, kHour, minutesAfter(kLast, -60), minutesAfter(kLast, -60)},
        // Calendar steps: a month from 5 March is 5 April; two days back crosses into February.
        {3, CQCDuration(1, QCDurationMonths), CQCDateTime(2024, 4, 5, 10, 30, 0, 0),
         CQCDateTime(2024, 4, 5, 10, 30, 0, 0)},
        {4, CQCDuration(5, QCDurationDays), CQCDateTime(2024, 2, 29, 10, 30, 0, 0),
         CQCDateTime(2024, 2, 29, 10, 30, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " unit " << c.firstPen.getUnit());
        PanChart pens;
        pens.flow->getDuration().assign(c.firstPen);
        pens.level->setStartDate(levelStart);
        // No driver is needed, since no dialog is shown; the fetches have been recorded by the
        // time the call returns.
        PanZoomAllPensHidden(pens.chart.graph, nullptr, c.command);
        const bool requery = c.command <= 1;
        // Commands 0 and 1 leave Level its thirty minutes; the pan steps give it Flow's duration
        // along with Flow's end.
        const CQCDuration levelDuration = requery ? CQCDuration(30, QCDurationMinutes) : c.firstPen;
        EXPECT_EQ(windowsAsked(pens.flowItem), (std::vector<Window>{{c.flowEnd - c.firstPen, c.flowEnd}}));
        EXPECT_EQ(windowsAsked(pens.levelItem),
                  (std::vector<Window>{{c.levelEnd - levelDuration, c.levelEnd}}));
        EXPECT_EQ(pens.level->getDuration(), levelDuration);
    }

    // To the newest data: both pens end now.
    PanChart pens;
    // The command reads the clock itself, so the expected end can only be bracketed by times taken
    // just before and after the call.
    const CQCDateTime before = CQCDateTime::now();
    PanZoomAllPensHidden(pens.chart.graph, nullptr, 2);
    const CQCDateTime after = CQCDateTime::now();
    for (FakeTrendItem* item : {&pens.flowItem, &pens.levelItem}) {
        const std::vector<Window> asked = windowsAsked(*item);
        ASSERT_EQ(asked.size(), 1u);
        // Compared in whole seconds, so an end without its milliseconds still passes: if before is
        // 5.7 s and the end 5.0 s, both count as 5. The upper bound needs no such allowance, as
        // dropping milliseconds only makes the end earlier.
        EXPECT_GE(asked[0].end.toMilliseconds() / 1000, before.toMilliseconds() / 1000);
        EXPECT_LE(asked[0].end, after);
        // For Level this also shows that its thirty minutes were replaced by Flow's hour.
        EXPECT_EQ(asked[0].begin, asked[0].end - kHour);
    }

    // A pen its item already delivers to is left alone by a re-query (a refresh that arrives while the
    // link starts the pens one by one); the other is refetched.
    {
        PanChart started;
        // The realtime flag is what marks Flow as already being delivered to.
        started.flow->setRealtime(true);
        PanZoomAllPensHidden(started.chart.graph, nullptr, 0);
        EXPECT_TRUE(windowsAsked(started.flowItem).empty());
        EXPECT_EQ(windowsAsked(started.levelItem).size(), 1u);
        started.flow->setRealtime(false);
    }

    // Without pens nothing happens.
    trend_test::TrendChart empty;
    // There is nothing to compare here; the check is that the call returns with an empty series
    // set.
    PanZoomAllPensHidden(empty.graph, nullptr, 3);
}

TEST(PanningZoomingDlg, HiddenStepsOnAnEventChart) {
    dlgtest::ensureApp();
    {
        // A re-query: each pen from its own start ID back by its own count.
        PanChart pens;
        pens.eventChart(500, 300);
        PanZoomAllPensHidden(pens.chart.graph, nullptr, 0);
        // Flow goes back 100 from 500 and Level 50 from 300.
        EXPECT_EQ(idsAsked(pens.flowItem), (std::vector<std::pair<LONG, LONG>>{{400, 500}}));
        EXPECT_EQ(idsAsked(pens.levelItem), (std::vector<std::pair<LONG, LONG>>{{250, 300}}));
        // IDs travel as integers, unlike the VT_R8 times, and idsAsked doesn't check this itself.
        EXPECT_EQ(pens.levelItem.ranges[0].min.vt, VT_I4);
        EXPECT_EQ(pens.level->getStartID(), 300);
    }
    {
        // To the newest: the largest maximum any pen reports; each fetches from it back by the count.
        PanChart pens;
        pens.eventChart(500, 300);
        // The larger maximum is Level's 250, not the first pen's. Both pens go back by Flow's 100
        // samples, to 150; Level's own 50 would have begun at 200.
        pens.flowItem.maximum = CComVariant(LONG(120));
        pens.levelItem.maximum = CComVariant(LONG(250));
        PanZoomAllPensHidden(pens.chart.graph, nullptr, 2);
        EXPECT_EQ(idsAsked(pens.flowItem), (std::vector<std::pair<LONG, LONG>>{{150, 250}}));
        EXPECT_EQ(idsAsked(pens.levelItem), (std::vector<std::pair<LONG, LONG>>{{150, 250}}));
        // The newest ID replaces the pens' start IDs even where it is lower, as with Flow's 500.
        EXPECT_EQ(pens.flow->getStartID(), 250);
        EXPECT_EQ(pens.level->getStartID(), 250);
    }
    {
        // A pen that cannot tell its range is marked; the others' maximum counts.
        PanChart pens;
        pens.eventChart(500, 300);
        pens.flowItem.maximum = CComVariant(LONG(120));
        // Level's range query fails, so only Flow's 120 is left as the maximum, and Flow asks for
        // 120 - 100 = 20 up to 120.
        pens.levelItem.minMaxResult = E_FAIL;
        PanZoomAllPensHidden(pens.chart.graph, nullptr, 2);
        // The failure is recorded on the pen as a status text and a result code, and doesn't keep
        // Flow from fetching.
        EXPECT_EQ(std::u16string(pens.level->GetStatus().GetString()),
                  u"Failed to get event-range from VodidServer");
        EXPECT_EQ(pens.level->GetLastResult(), E_FAIL);
        EXPECT_EQ(idsAsked(pens.flowItem), (std::vector<std::pair<LONG, LONG>>{{20, 120}}));
    }
}
