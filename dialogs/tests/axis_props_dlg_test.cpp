// The axis properties dialog on the axes of a hosted control's pens, driven by typing, choosing and
// clicking: the first pair shown and written to every pair, the limits applied on OK, the position lists
// of each chart direction, the required tick counts with their warning background, values the lists do
// not have, Cancel writing nothing, and the control told of the change.
#include "control/tests/control_host.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "dialogs/axis_props_dlg.h"
#include "dialogs/tests/combo_input.h"
#include "dialogs/tests/dialog_driver.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "platform/ui/message_box.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <QImage>

namespace {

using Dlg = CAxisPropsDlg;

// One full set of axis settings, used both to put an axis into a known state and as the
// expectation after the dialog closes. The sets are initialised by position, so moving a member
// here changes the meaning of firstX, secondX and the Y sets. dateFormat and gmt are still filled
// in for a Y axis, but setAxis and expectAxis skip them there.
struct AxisValues {
    std::u16string label;
    short lineStyle;
    short position;
    LONG colour;
    short major, minor;
    short dateFormat; // X only
    BOOL showMajor, showMinor, showLabel;
    BOOL gmt; // X only
    short decimals;
    BOOL trailingZeroes;
};

template <class Axis> void setAxis(Axis* a, const AxisValues& v) {
    a->SetLabel(v.label.c_str());
    a->SetLineStyle(v.lineStyle);
    a->SetPosition(v.position);
    a->SetLineColor(v.colour);
    a->SetMajorTickCount(v.major);
    a->SetMinorTickCount(v.minor);
    a->SetShowMajorInterval(v.showMajor);
    a->SetShowMinorInterval(v.showMinor);
    a->SetShowLabel(v.showLabel);
    a->SetDecimalPlaces(v.decimals);
    a->SetTrailingZeroes(v.trailingZeroes);
    // The branch is not instantiated for CYAxis, so that class need not have these two setters.
    // The test is for exactly CXAxis; a class derived from it would be skipped too.
    if constexpr (std::is_same_v<Axis, CXAxis>) {
        a->SetDateFormat(v.dateFormat);
        a->SetShowDatesInGMT(v.gmt);
    }
}

// The BSTR from GetLabel belongs to the caller, so the text is copied before it is freed. A null
// BSTR is the empty string and compares equal to an empty label.
template <class Axis> std::u16string labelOf(Axis* a) {
    BSTR b = a->GetLabel();
    std::u16string s(b ? b : u"");
    ::SysFreeString(b);
    return s;
}

// Compares every setting that setAxis writes. The checks are EXPECTs, so one run reports all
// fields that differ, and `which` says on which axis.
template <class Axis> void expectAxis(Axis* a, const AxisValues& v, const char* which) {
    EXPECT_EQ(labelOf(a), v.label) << which;
    EXPECT_EQ(a->GetLineStyle(), v.lineStyle) << which;
    EXPECT_EQ(a->GetPosition(), v.position) << which;
    EXPECT_EQ(a->GetLineColor(), v.colour) << which;
    EXPECT_EQ(a->GetMajorTickCount(), v.major) << which;
    EXPECT_EQ(a->GetMinorTickCount(), v.minor) << which;
    // A BOOL is true for every nonzero value, so both sides are reduced to bool first; 1 and -1
    // then count as equal.
    EXPECT_EQ(!!a->GetShowMajorInterval(), !!v.showMajor) << which;
    EXPECT_EQ(!!a->GetShowMinorInterval(), !!v.showMinor) << which;
    EXPECT_EQ(!!a->GetShowLabel(), !!v.showLabel) << which;
    EXPECT_EQ(a->GetDecimalPlaces(), v.decimals) << which;
    EXPECT_EQ(!!a->GetTrailingZeroes(), !!v.trailingZeroes) << which;
    if constexpr (std::is_same_v<Axis, CXAxis>) {
        EXPECT_EQ(a->GetDateFormat(), v.dateFormat) << which;
        EXPECT_EQ(!!a->GetShowDatesInGMT(), !!v.gmt) << which;
    }
}

std::vector<std::u16string> itemsOf(CDialog& d, int id) {
    std::vector<std::u16string> out;
    QComboBox* c = dlgtest::comboOf(d, id);
    // c is tested on each pass, so a missing combo box gives an empty list instead of a crash.
    for (int i = 0; c && i < c->count(); ++i)
        out.push_back(c->itemText(i).toStdU16String());
    return out;
}

std::u16string shown(CDialog& d, int id) {
    QComboBox* c = dlgtest::comboOf(d, id);
    // No selection and a missing combo box both come back as an empty string; tests that expect no
    // item rely on the first.
    return c && c->currentIndex() >= 0 ? c->currentText().toStdU16String() : std::u16string();
}

// Hosts a live control with two pens. The dialog shows the axes of the first, and the second is
// there to reveal whether OK reaches the other pairs as well.
class AxisPropsDlgTest : public ::testing::Test, public control_test::ControlHost {
protected:
    void SetUp() override {
        ASSERT_TRUE(create());
        ASSERT_EQ(initNew(), S_OK);
        for (const char16_t* name : {u"Flow", u"Level"}) {
            // The factory's result is cast to the concrete pen class; a failed cast ends the
            // setup, and the test body does not run.
            auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
            ASSERT_NE(pen, nullptr);
            ctrl->GetGraph()->getSeriesSet()->add(pen);
            pen->setName(name, true);
            // Both vectors grow together, so the same index in xAxes and yAxes is the pair of one
            // pen.
            xAxes.push_back(dynamic_cast<CXAxis*>(pen->getXAxis()));
            yAxes.push_back(dynamic_cast<CYAxis*>(pen->getYAxis()));
            ASSERT_NE(xAxes.back(), nullptr);
            ASSERT_NE(yAxes.back(), nullptr);
        }
        // Clears the flag once the pens are in place, so that a later IsModified tells only of
        // what the test did.
        ctrl->SetModifiedFlag(FALSE);
    }
    void TearDown() override { destroy(); }

    // Runs the dialog on both pens' axes.
    INT_PTR run(Dlg& dlg, const std::function<void(CDialog&)>& script, int direction = 0) {
        // Axes, direction and control are all set before the dialog runs, since its lists and
        // fields are already filled when the script starts. The result is the id that closed the
        // dialog.
        dlg.SetAxes(xAxes, yAxes);
        dlg.SetChartDirection(direction);
        dlg.SetControl(ctrl);
        return driver.run(dlg, script);
    }

    std::vector<CXAxis*> xAxes;
    std::vector<CYAxis*> yAxes;
    dlgtest::ModalDriver driver;

    const AxisValues firstX{u"Time", 1, TRENDAXI_BOTTOM, 0x102030, 5, 3, 8, TRUE, FALSE, TRUE, TRUE, 3, TRUE};
    const AxisValues firstY{u"Flow m3/h", 3,    TRENDAXI_RIGHT, 0x405060, 6, 4,    0,
                            FALSE,        TRUE, TRUE,           FALSE,    2, FALSE};
    // Each second set differs from the first in every setting its axis kind uses, so a field OK
    // fails to copy to the second pair shows as a mismatch.
    const AxisValues secondX{u"Other", 4,    TRENDAXI_TOP, 0x0000FF, 9, 9,    2,
                             FALSE,    TRUE, FALSE,        FALSE,    7, FALSE};
    const AxisValues secondY{u"Level m", 0,     TRENDAXI_LEFT, 0x00FF00, 9, 9,   0,
                             TRUE,       FALSE, FALSE,         FALSE,    5, TRUE};
};

} // namespace

TEST_F(AxisPropsDlgTest, TheFirstPairIsShownAndOkWritesWhatIsShownToEveryPair) {
    setAxis(xAxes[0], firstX);
    setAxis(yAxes[0], firstY);
    setAxis(xAxes[1], secondX);
    setAxis(yAxes[1], secondY);
    Dlg dlg;
    const INT_PTR r = run(dlg, [&](CDialog& d) {
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_X_LABEL), u"Time");
        EXPECT_EQ(shown(d, Dlg::IDC_X_LINESTYLE), u"Dash");
        EXPECT_EQ(shown(d, Dlg::IDC_X_POSITION), u"Bottom");
        EXPECT_EQ(shown(d, Dlg::IDC_X_DATEFORMAT), u"MM/DD/YYYY HH:MI:SS");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_X_MAJOR), u"5");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_Y_LABEL), u"Flow m3/h");
        EXPECT_EQ(shown(d, Dlg::IDC_Y_LINESTYLE), u"Dash-Dot");
        EXPECT_EQ(shown(d, Dlg::IDC_Y_POSITION), u"Right");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_Y_DECIMALS), u"2");
        EXPECT_EQ(dlgtest::textOf(d, Dlg::IDC_X_GROUP), u"X Axis:");
        dlgtest::expectTidyLayout(d);
        dlgtest::savePicture(d, "axis_props_dlg");

        // The user's changes: limits apply on OK (a major count of 1 is 2, 12 places are 9).
        dlgtest::typeInto(d, Dlg::IDC_X_LABEL, u"Sample time");
        dlgtest::chooseByKeys(d, Dlg::IDC_X_LINESTYLE, u"Dot");
        dlgtest::chooseByClick(d, Dlg::IDC_X_DATEFORMAT, u"DD/MM/YYYY HH:MI:SS");
        dlgtest::chooseByKeys(d, Dlg::IDC_X_POSITION, u"Top");
        dlgtest::typeInto(d, Dlg::IDC_X_MAJOR, u"1");
        // The box starts checked, as firstX.gmt is TRUE, so one click clears it; the expected
        // value below is FALSE.
        dlgtest::click(d, Dlg::IDC_X_GMT);
        dlgtest::typeInto(d, Dlg::IDC_Y_MAJOR, u"1a2"); // digits only: 12
        dlgtest::typeInto(d, Dlg::IDC_Y_DECIMALS, u"12");
        dlgtest::chooseByClick(d, Dlg::IDC_Y_LINESTYLE, u"None");
        dlgtest::click(d, Dlg::IDC_Y_TRAILING_ZEROES);
        EXPECT_EQ(d.IsDlgButtonChecked(Dlg::IDC_Y_TRAILING_ZEROES), BST_CHECKED);
        dlgtest::click(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    // Out-of-range numbers are corrected without a message.
    EXPECT_TRUE(driver.messages.empty());
    // X: what was shown and changed; the decimal places and trailing zeroes of the first X axis.
    AxisValues x = firstX;
    // Fields the script left alone keep their firstX values, and the second axis must take those
    // too: its minor count goes from 9 to 3 and its decimal places from 7 to 3.
    x.label = u"Sample time";
    x.lineStyle = 2;
    x.dateFormat = 11;
    x.position = TRENDAXI_TOP;
    x.major = 2;
    x.gmt = FALSE;
    AxisValues y = firstY;
    y.major = 12;
    y.decimals = 9;
    // The "None" item stands for -1, not for 0.
    y.lineStyle = -1;
    y.trailingZeroes = TRUE;
    expectAxis(xAxes[0], x, "first X");
    expectAxis(xAxes[1], x, "second X");
    expectAxis(yAxes[0], y, "first Y");
    expectAxis(yAxes[1], y, "second Y");
    // The setters used in setAxis do not raise this flag, as the Cancel test shows, so it was OK
    // that did.
    EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(AxisPropsDlgTest, PositionListsFollowTheChartDirection) {
    struct Case {
        int direction;
        std::vector<std::u16string> x, y;
        short firstXValue, firstYValue; // of the first items, taken by an axis whose position has none
    };
    // Directions 0 and 1 share one pair of lists; 2 and 3 have the same lists with X and Y
    // exchanged.
    const Case cases[] = {
        {0, {u"Top", u"Bottom"}, {u"Left", u"Right"}, TRENDAXI_TOP, TRENDAXI_LEFT},
        {1, {u"Top", u"Bottom"}, {u"Left", u"Right"}, TRENDAXI_TOP, TRENDAXI_LEFT},
        {2, {u"Left", u"Right"}, {u"Top", u"Bottom"}, TRENDAXI_LEFT, TRENDAXI_TOP},
        {3, {u"Left", u"Right"}, {u"Top", u"Bottom"}, TRENDAXI_LEFT, TRENDAXI_TOP},
    };
    for (const Case& c : cases) {
        // Each axis sits where the other direction puts it: its lists have no such item.
        xAxes[0]->SetPosition(c.direction < 2 ? TRENDAXI_RIGHT : TRENDAXI_BOTTOM);
        // For direction 0 the X axis is at the right while its list offers Top and Bottom. Nothing
        // matches, so the first item, Top, is shown, and OK writes TRENDAXI_TOP.
        yAxes[0]->SetPosition(c.direction < 2 ? TRENDAXI_BOTTOM : TRENDAXI_RIGHT);
        Dlg dlg;
        const INT_PTR r = run(
            dlg,
            [&](CDialog& d) {
                EXPECT_EQ(itemsOf(d, Dlg::IDC_X_POSITION), c.x) << c.direction;
                EXPECT_EQ(itemsOf(d, Dlg::IDC_Y_POSITION), c.y) << c.direction;
                EXPECT_EQ(shown(d, Dlg::IDC_X_POSITION), c.x[0]) << c.direction;
                dlgtest::click(d, IDOK);
            },
            c.direction);
        ASSERT_EQ(r, IDOK);
        // Read from the second pen, whose axes the loop never sets itself, so the value must have
        // come through the dialog.
        EXPECT_EQ(xAxes[1]->GetPosition(), c.firstXValue) << c.direction;
        EXPECT_EQ(yAxes[1]->GetPosition(), c.firstYValue) << c.direction;
    }
}

TEST_F(AxisPropsDlgTest, AnEmptyTickCountKeepsTheDialogOpenOnTheWarningBackground) {
    setAxis(xAxes[0], firstX);
    setAxis(yAxes[0], firstY);
    Dlg dlg;
    const INT_PTR r = run(dlg, [&](CDialog& d) {
        // One field is emptied on each axis to show that the check goes through all counts before
        // it reports, and does not stop at the first.
        dlgtest::typeInto(d, Dlg::IDC_X_MINOR, u"");
        dlgtest::typeInto(d, Dlg::IDC_Y_MAJOR, u"");
        dlgtest::click(d, IDOK);
        // An ASSERT inside the script leaves only the script, not the test.
        ASSERT_TRUE(::IsWindowVisible(d.GetSafeHwnd())); // still open
        // Two missing entries give one message.
        ASSERT_EQ(driver.messages.size(), 1u);
        EXPECT_EQ(driver.messages[0].text, u"Required entry missing.");
        EXPECT_EQ(driver.messages[0].caption, u"VODID Control");
        // The mask keeps only the icon bits, so the button flags do not affect the comparison.
        EXPECT_EQ(driver.messages[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(dlg.GetMissingFields(), Dlg::kMissingXMinor | Dlg::kMissingYMajor);

        // In the saved picture: the two empty fields are pink, the filled ones are not.
        const std::string path = dlgtest::savePicture(d, "axis_props_dlg_required");
        const QImage picture(QString::fromStdString(path));
        ASSERT_FALSE(picture.isNull());
        // Takes the colour 5 pixels inside the right edge at half height. geometry() is relative
        // to the parent widget, so it fits the picture only while the fields are direct children
        // of the dialog and the picture is not scaled.
        auto pixelOf = [&](int id) {
            const QRect g = dlgtest::widget(d, id)->geometry();
            return picture.pixelColor(g.right() - 5, g.center().y());
        };
        const QColor pink(255, 150, 150);
        EXPECT_EQ(pixelOf(Dlg::IDC_X_MINOR), pink);
        EXPECT_EQ(pixelOf(Dlg::IDC_Y_MAJOR), pink);
        EXPECT_NE(pixelOf(Dlg::IDC_X_MAJOR), pink);
        EXPECT_NE(pixelOf(Dlg::IDC_Y_MINOR), pink);

        dlgtest::typeInto(d, Dlg::IDC_X_MINOR, u"4");
        dlgtest::typeInto(d, Dlg::IDC_Y_MAJOR, u"7");
        dlgtest::click(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    // Still the one message from the first attempt: the second OK passed without another.
    EXPECT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(dlg.GetMissingFields(), 0);
    EXPECT_EQ(xAxes[1]->GetMinorTickCount(), 4);
    EXPECT_EQ(yAxes[1]->GetMajorTickCount(), 7);
}

TEST_F(AxisPropsDlgTest, ValuesTheListsDoNotHave) {
    // A line style of no item shows none and is written as -1 (no line); the date format without an
    // item (13) shows none and is kept.
    setAxis(xAxes[0], firstX);
    setAxis(yAxes[0], firstY);
    xAxes[0]->SetLineStyle(7);
    xAxes[0]->SetDateFormat(13);
    // Makes sure the axis accepts 13 at all; otherwise the checks for a kept format would prove
    // nothing.
    ASSERT_EQ(xAxes[0]->GetDateFormat(), 13);
    Dlg dlg;
    const INT_PTR r = run(dlg, [&](CDialog& d) {
        EXPECT_EQ(shown(d, Dlg::IDC_X_LINESTYLE), u"");
        EXPECT_EQ(shown(d, Dlg::IDC_X_DATEFORMAT), u"");
        EXPECT_EQ(shown(d, Dlg::IDC_Y_LINESTYLE), u"Dash-Dot");
        dlgtest::click(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    // The kept format 13 is also copied to the second axis, which never had it set.
    for (CXAxis* x : xAxes) {
        EXPECT_EQ(x->GetLineStyle(), -1);
        EXPECT_EQ(x->GetDateFormat(), 13);
    }
    // The Y axis has a style the list knows, 3 for "Dash-Dot", and that one is written unchanged.
    EXPECT_EQ(yAxes[1]->GetLineStyle(), 3);
}

TEST_F(AxisPropsDlgTest, CancelWritesNothing) {
    setAxis(xAxes[0], firstX);
    setAxis(yAxes[0], firstY);
    setAxis(xAxes[1], secondX);
    Dlg dlg;
    const INT_PTR r = run(dlg, [&](CDialog& d) {
        dlgtest::typeInto(d, Dlg::IDC_X_LABEL, u"Changed");
        // An empty required count would stop OK; Cancel closes without that check, hence no
        // message below.
        dlgtest::typeInto(d, Dlg::IDC_Y_MINOR, u"");
        dlgtest::click(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    expectAxis(xAxes[0], firstX, "first X");
    expectAxis(xAxes[1], secondX, "second X");
    expectAxis(yAxes[0], firstY, "first Y");
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_TRUE(driver.messages.empty());
}

TEST_F(AxisPropsDlgTest, InRunModeOkAsksTheHostToSave) {
    site.userMode = TRUE;
    // Drops the events fired while the control was set up, so the count below is the dialog's
    // alone.
    sink.events.clear();
    Dlg dlg;
    const INT_PTR r = run(dlg, [&](CDialog& d) {
        dlgtest::typeInto(d, Dlg::IDC_Y_LABEL, u"Pressure");
        dlgtest::click(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(std::u16string(sink.events[0].args[0].bstrVal), u"OCXCHANGED");
    // The axes are written in run mode as well, not only the host told.
    EXPECT_EQ(labelOf(yAxes[1]), u"Pressure");
}
