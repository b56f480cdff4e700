// The axes as a script meets them: the graph's and each pen's XAxis and YAxis through a hosted control,
// their dates in a pinned time zone, fonts, formats, read-only members, the axis line, a chart drawn after
// script changes, and an axis that a script keeps after the control is gone.
#include "control/tests/control_fixture.h"

#include "control/automation_collection.h"
#include "control/vodid_ids.h"
#include "control/x_axis.h"
#include "control/y_axis.h"
#include "engine/core/data.h"
#include "engine/core/tests/zone_guard.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/series_set.h"
#include "platform/com/tests/script_driver.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"
#include "platform/ui/desktop.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <vector>

using namespace control_test;
using script_test::Arg;
using script_test::ScriptObject;

namespace {

// A pen added the way the engine adds one (the pen set is not scriptable on its own here).
CSeries* addPen(CTRENDCtrl* c, const char16_t* name) {
    // The factory returns an engine series, and the cast finds out whether it is the automation
    // class that scripts can reach. If not, the result is null, which the callers assert against.
    auto* pen = dynamic_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
    if (!pen) return nullptr;
    c->GetGraph()->getSeriesSet()->add(pen);
    pen->setName(name, true);
    return pen;
}

// A font object as a script gets one (the framework's font object).
ScriptObject newFont(const char16_t* face, double points, SHORT weight = FW_NORMAL) {
    // A CY counts ten-thousandths, so the size is scaled by 10000 and rounded: 14 points become
    // 140000. The face is cast to non-const just to fit the structure's field.
    FONTDESC desc{sizeof(FONTDESC),
                  const_cast<LPOLESTR>(face),
                  CY{.int64 = std::llround(points * 10000)},
                  weight,
                  0,
                  FALSE,
                  FALSE,
                  FALSE};
    IFontDisp* font = nullptr;
    OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font));
    ScriptObject object(font);
    // Drops the reference that the creating call returned; object keeps its own. If the creation
    // failed, font is still null and there is nothing to release.
    if (font) font->Release();
    return object;
}

// Undoes the scaling in newFont: a Size of 140000 reads as 14 points. The -1 for a value that is
// not a CY matches no size the tests expect, so a wrong type fails the comparison.
double fontPoints(const ScriptObject& font) {
    const script_test::Result size = font.get(u"Size");
    return size.value.vt == VT_CY ? static_cast<double>(size.value.cyVal.int64) / 10000.0 : -1;
}

DATE oleDate(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return CQCDateTime(year, month, day, hour, minute, second, ms).toOleDate();
}

// An error raised by the object makes Invoke itself answer DISP_E_EXCEPTION. The actual reason is
// in scode, so both are checked.
void expectSetNotSupported(const script_test::Result& r) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, CTL_E_SETNOTSUPPORTED);
}

// Holds the graph's two axes twice: as script objects, for puts and gets by name, and through
// engineX and engineY, for what the engine stored. The tests change a value on one side and check
// it on the other.
class AxesTest : public ControlFixture {
protected:
    void SetUp() override {
        // The base comes first, since it provides the dispatch pointer that ctl wraps, and the
        // axes are fetched once initNew has succeeded. A failed ASSERT here keeps the test body
        // from running with empty axes.
        ControlFixture::SetUp();
        ASSERT_EQ(initNew(), S_OK);
        ctl = ScriptObject(dispatch);
        xAxis = ctl.get(u"XAxis").object();
        yAxis = ctl.get(u"YAxis").object();
        ASSERT_TRUE(xAxis);
        ASSERT_TRUE(yAxis);
    }
    void TearDown() override {
        // The fixture's script references go before the base tears the control down. The lifetime
        // test has already reset them by itself, so a second reset has to be harmless.
        xAxis.reset();
        yAxis.reset();
        ctl.reset();
        ControlFixture::TearDown();
    }
    // The cast is unchecked and holds as long as the graph's horizontal axis is a time series
    // axis.
    CQCTimeSeriesXAxis& engineX() { return *static_cast<CQCTimeSeriesXAxis*>(ctrl->GetGraph()->getXAxis()); }
    CQCYAxis& engineY() { return *ctrl->GetGraph()->getYAxis(); }

    ScriptObject ctl, xAxis, yAxis;
};

} // namespace

// ---- what a script reaches -------------------------------------------------------------------------

TEST_F(AxesTest, TheGraphsAndEachPensAxesAreTheirWrappers) {
    // FromIDispatch leads from the dispatch pointer back to the C++ object behind it. Equality
    // shows that the script talks to the engine's own axis and not to a separate object around it.
    // The dynamic_cast goes sideways from the engine type to CCmdTarget.
    EXPECT_EQ(CCmdTarget::FromIDispatch(xAxis.dispatch()), dynamic_cast<CCmdTarget*>(&engineX()));
    // Asking twice has to give the same COM object, or a script comparing the two would see
    // different axes.
    EXPECT_EQ(ctl.get(u"XAxis").object().identity(), xAxis.identity());
    EXPECT_NE(dynamic_cast<CYAxis*>(&engineY()), nullptr);

    CSeries* pen = addPen(ctrl, u"Flow");
    ASSERT_NE(pen, nullptr);
    ScriptObject penObject(pen->GetIDispatch(FALSE));
    ScriptObject penX = penObject.get(u"XAxis").object();
    ScriptObject penY = penObject.get(u"YAxis").object();
    ASSERT_TRUE(penX);
    ASSERT_TRUE(penY);
    // The pen has a time axis of its own, not a second reference to the graph's.
    EXPECT_NE(penX.identity(), xAxis.identity());
    EXPECT_EQ(CCmdTarget::FromIDispatch(penY.dispatch()), dynamic_cast<CCmdTarget*>(pen->getYAxis()));

    // Each answers its own dispinterface only.
    IUnknown* other = nullptr;
    EXPECT_EQ(penX.dispatch()->QueryInterface(IID_ITRENDXAxis, reinterpret_cast<void**>(&other)), S_OK);
    if (other) other->Release();
    EXPECT_EQ(penX.dispatch()->QueryInterface(IID_ITRENDYAxis, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
}

// The DISPIDs are the positions in the tables of the two axes.
TEST_F(AxesTest, NamesBindToTheirPositions) {
    const std::vector<const char16_t*> xNames = {u"ShowLabel",
                                                 u"MajorInterval",
                                                 u"MinorInterval",
                                                 u"Label",
                                                 u"Font",
                                                 u"ShowMajorInterval",
                                                 u"ShowMinorInterval",
                                                 u"DisplayType",
                                                 u"Position",
                                                 u"Start",
                                                 u"End",
                                                 u"DateStart",
                                                 u"DateEnd",
                                                 u"MinorDurationLength",
                                                 u"MajorDurationLength",
                                                 u"MajorDurationType",
                                                 u"MinorDurationType",
                                                 u"DateFormat",
                                                 u"LineColor",
                                                 u"LineStyle",
                                                 u"LineWidth",
                                                 u"MinorTickCount",
                                                 u"MajorTickCount",
                                                 u"ShowDatesInGMT"};
    const std::vector<const char16_t*> yNames = {
        u"ShowLabel",         u"MinorInterval",     u"Label",     u"Font",           u"MajorInterval",
        u"ShowMinorInterval", u"ShowMajorInterval", u"MinValue",  u"MaxValue",       u"Position",
        u"LineColor",         u"LineStyle",         u"LineWidth", u"MajorTickCount", u"MinorTickCount"};
    // Index i in a list has to bind to DISPID i + 1, so the time axis runs from 1 to 24 and the
    // value axis from 1 to 15. The two orders differ: MinorInterval is 3 on the time axis and 2 on
    // the value axis.
    for (auto [object, names] : {std::pair{&xAxis, &xNames}, std::pair{&yAxis, &yNames}})
        for (size_t i = 0; i < names->size(); ++i) {
            // GetIDsOfNames takes pointers to writable text, so the literal is copied first.
            std::u16string name((*names)[i]);
            LPOLESTR p = name.data();
            // Starts at a value that no position can have, so a call that leaves id unset fails
            // the comparison below.
            DISPID id = DISPID_UNKNOWN;
            EXPECT_EQ(object->dispatch()->GetIDsOfNames(IID_NULL, &p, 1, 0, &id), S_OK);
            EXPECT_EQ(id, static_cast<DISPID>(i + 1)) << vodid::toUtf8(name);
        }
    std::u16string absent(u"DecimalPlaces");
    LPOLESTR p = absent.data();
    DISPID id = 0;
    EXPECT_EQ(xAxis.dispatch()->GetIDsOfNames(IID_NULL, &p, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// ---- dates --------------------------------------------------------------------------------------------

TEST_F(AxesTest, DatesAreLocalUnlessShownInGmtAndLoseTheirMilliseconds) {
    if (!zone_test::haveZone("Europe/Berlin")) GTEST_SKIP() << "no zone database";
    // Pins the local zone for the rest of the test. The expected times below rest on Berlin's
    // offsets and would change with the machine's own zone.
    zone_test::ZoneGuard zone("Europe/Berlin");
    for (const char16_t* name : {u"DateStart", u"DateEnd"}) {
        SCOPED_TRACE(vodid::toUtf8(name));
        ASSERT_EQ(xAxis.put(u"ShowDatesInGMT", Arg(CComVariant(false))).hr, S_OK);
        // Summer time: local is UTC + 2 h; the engine keeps UTC.
        xAxis.put(name, Arg::date(oleDate(2026, 7, 1, 12, 34, 56, 400))).expectOk();
        EXPECT_DOUBLE_EQ(xAxis.get(name).value.date, oleDate(2026, 7, 1, 12, 34, 56));
        const CQCDateTime& stored =
            std::u16string(name) == u"DateStart" ? engineX().getStartDate() : engineX().getEndDate();
        // 12:34:56.400 local time in July is stored as 10:34:56.000 UTC: two hours are taken off
        // and the milliseconds are dropped.
        EXPECT_EQ(stored, CQCDateTime(2026, 7, 1, 10, 34, 56, 0));
        // Changes how the date is read, not what is stored: the same instant now reads 10:34:56
        // instead of 12:34:56.
        xAxis.put(u"ShowDatesInGMT", Arg(CComVariant(true))).expectOk();
        EXPECT_DOUBLE_EQ(xAxis.get(name).value.date, oleDate(2026, 7, 1, 10, 34, 56));
        // Taken as UTC now.
        xAxis.put(name, Arg::date(oleDate(2026, 1, 15, 8, 0, 0))).expectOk();
        EXPECT_EQ(std::u16string(name) == u"DateStart" ? engineX().getStartDate() : engineX().getEndDate(),
                  CQCDateTime(2026, 1, 15, 8, 0, 0, 0));
        // Back to local dates, which also gives the second name the same start as the first. The
        // 08:00 just stored as UTC reads as 09:00.
        xAxis.put(u"ShowDatesInGMT", Arg(CComVariant(false))).expectOk();
        EXPECT_DOUBLE_EQ(xAxis.get(name).value.date, oleDate(2026, 1, 15, 9, 0, 0)); // winter: UTC + 1 h
    }
}

TEST_F(AxesTest, ANewTimeAxisStartsAndEndsNow) {
    // The clock is read on both sides of the creation, so the axis dates must fall between the two
    // readings. Local time is used because a new axis gives its dates in local time.
    const DATE before = CQCDateTime::nowLocal().toOleDate();
    CQCRefPtr<CQCXAxis> axis(QCGetTimeSeriesClassFactory()->createXAxis());
    const DATE after = CQCDateTime::nowLocal().toOleDate();
    auto* x = dynamic_cast<CXAxis*>(axis.get());
    ASSERT_NE(x, nullptr);
    // A DATE counts days, so one second is 1/86400. The margin allows for a date cut to whole
    // seconds: an axis made at 12:00:05.300 may read 12:00:05.000, which is earlier than the first
    // clock reading.
    const double second = 1.0 / 86400;
    for (DATE d : {x->GetDateStart(), x->GetDateEnd()}) {
        EXPECT_GE(d, before - second);
        EXPECT_LE(d, after + second);
    }
}

// ---- formats, durations, read-only members ----------------------------------------------------------------

TEST_F(AxesTest, DateFormatTakesTheEnginesIdsAndRefusesOthers) {
    for (short id : {0, 11, 12, 13}) {
        xAxis.put(u"DateFormat", Arg(CComVariant(id))).expectOk();
        EXPECT_EQ(xAxis.get(u"DateFormat").value.iVal, id);
        EXPECT_EQ(engineX().getDateFormat().getId(), id);
    }
    for (short id : {14, -1, 300}) {
        script_test::Result r = xAxis.put(u"DateFormat", Arg(CComVariant(id)));
        r.expectError(VODID_E_INVALID_VALUE);
        EXPECT_EQ(r.description, CString(u"Invalid Value For This Property"));
        // 13 is the last id the loop above put. A refused put has to leave it in force, not just
        // report the error.
        EXPECT_EQ(engineX().getDateFormat().getId(), 13) << id;
    }
}

TEST_F(AxesTest, DurationLengthsAreSignExtendedAndTypedValuesReadBack) {
    // A negative length has to survive both ways: -5 is put as a 32-bit value, held by the engine
    // as -5 and read back as -5.
    xAxis.put(u"MajorDurationLength", Arg(-5)).expectOk();
    EXPECT_EQ(xAxis.get(u"MajorDurationLength").value.lVal, -5);
    EXPECT_EQ(engineX().getMajorIntervalDuration().getCount(), -5);
    // Too large for 16 bits, where 70000 would be cut to 4464, so this shows that the length
    // travels as a 32-bit value.
    xAxis.put(u"MinorDurationLength", Arg(70000)).expectOk();
    EXPECT_EQ(engineX().getMinorIntervalDuration().getCount(), 70000);
    // The low 32 bits of a count larger than a script can put.
    engineX().getMinorIntervalDuration().setCount((int64_t{1} << 32) + 7);
    EXPECT_EQ(xAxis.get(u"MinorDurationLength").value.lVal, 7);

    xAxis.put(u"MajorDurationType", Arg(CComVariant(SHORT(6)))).expectOk();
    EXPECT_EQ(engineX().getMajorIntervalDuration().getUnit(), 6);
    const script_test::Result type = xAxis.get(u"MajorDurationType");
    EXPECT_EQ(type.value.vt, VT_I2);
    EXPECT_EQ(type.value.iVal, 6);

    xAxis.put(u"Position", Arg(CComVariant(SHORT(-2)))).expectOk();
    EXPECT_EQ(engineX().getPosition(), -2);
    xAxis.put(u"DisplayType", Arg(CComVariant(SHORT(1)))).expectOk();
    EXPECT_EQ(engineX().getDisplayType(), 1);
    yAxis.put(u"Position", Arg(CComVariant(SHORT(TRENDAXI_RIGHT)))).expectOk();
    EXPECT_EQ(engineY().getPosition(), TRENDAXI_RIGHT);
}

TEST_F(AxesTest, TheValueAxisRangeAndIntervalsAreReadOnly) {
    // The values are set on the engine side, since a script has no way to put them. They differ
    // from each other, so a getter that read the wrong member would show.
    engineY().setMinValue(-3);
    engineY().setMaxValue(9);
    engineY().setMajorInterval(3);
    engineY().setMinorInterval(1.5);
    const struct {
        const char16_t* name;
        double value;
    } cases[] = {{u"MinValue", -3}, {u"MaxValue", 9}, {u"MajorInterval", 3}, {u"MinorInterval", 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(vodid::toUtf8(c.name));
        // 42 is none of the four stored values, so a put that raised the error but still wrote
        // would be caught by the read that follows.
        expectSetNotSupported(yAxis.put(c.name, Arg(42.0)));
        EXPECT_DOUBLE_EQ(yAxis.get(c.name).asDouble(), c.value);
    }
    // The time axis' intervals and numeric range are the script's to set.
    xAxis.put(u"MajorInterval", Arg(4.5)).expectOk();
    EXPECT_DOUBLE_EQ(engineX().getMajorInterval(), 4.5);
    xAxis.put(u"End", Arg(-20.0)).expectOk();
    EXPECT_DOUBLE_EQ(engineX().getEnd(), -20.0);
}

// ---- fonts ------------------------------------------------------------------------------------------------

TEST_F(AxesTest, FontIsNullUntilPutAndTheAxisDrawsWithACopy) {
    for (ScriptObject* axis : {&xAxis, &yAxis}) {
        // Before a first put the property reads without error as an object value holding a null
        // pointer, the form in which a script sees "no object".
        script_test::Result none = axis->get(u"Font");
        none.expectOk();
        EXPECT_EQ(none.value.vt, VT_DISPATCH);
        EXPECT_EQ(none.value.pdispVal, nullptr);

        ScriptObject put = newFont(u"Times New Roman", 14);
        axis->put(u"Font", Arg(put)).expectOk();
        ScriptObject held = axis->get(u"Font").object();
        ASSERT_TRUE(held);
        EXPECT_EQ(held.get(u"Name").asText(), CString(u"Times New Roman"));
        EXPECT_DOUBLE_EQ(fontPoints(held), 14);
        // A clone: changing the script's font later changes neither the axis nor its font object.
        EXPECT_NE(held.identity(), put.identity());
        // 300000 is 30 points. The script's own font object grows while the axis still reports 14.
        put.put(u"Size", Arg(CComVariant(CY{.int64 = 300000}))).expectOk();
        EXPECT_DOUBLE_EQ(fontPoints(axis->get(u"Font").object()), 14);
    }
    LOGFONT lf{};
    // Looks past the font object at the GDI font the axis draws with, which has to follow the put
    // as well.
    engineY().getFont().GetLogFont(&lf);
    EXPECT_EQ(CString(lf.lfFaceName), CString(u"Times New Roman"));
    engineY().getRotatedFont().GetLogFont(&lf);
    // Escapement is in tenths of a degree, so 900 is text turned by 90 degrees.
    EXPECT_EQ(lf.lfEscapement, 900);
}

TEST_F(AxesTest, AFontPutOfNullOrOfAnotherObjectGivesArialTenBold) {
    CSeries* pen = addPen(ctrl, u"Flow");
    ASSERT_NE(pen, nullptr);
    ScriptObject penObject(pen->GetIDispatch(FALSE));
    // Two values that are no font: a null object, and a pen, which is a valid object of the wrong
    // kind.
    for (const Arg& value : {Arg(static_cast<IDispatch*>(nullptr)), Arg(penObject)}) {
        // A real font goes in first in each round. Without it the second round would find the
        // Arial left by the first and pass even if its put did nothing.
        xAxis.put(u"Font", newFont(u"Courier New", 20)).expectOk();
        xAxis.put(u"Font", value).expectOk();
        ScriptObject font = xAxis.get(u"Font").object();
        ASSERT_TRUE(font);
        EXPECT_EQ(font.get(u"Name").asText(), CString(u"Arial"));
        EXPECT_DOUBLE_EQ(fontPoints(font), 10);
        EXPECT_EQ(font.get(u"Weight").asLong(), 700);
        EXPECT_EQ(font.get(u"Italic").value.boolVal, VARIANT_FALSE);
        // The default has to reach the drawing font too, not just the object that scripts read.
        LOGFONT lf{};
        engineX().getFont().GetLogFont(&lf);
        EXPECT_EQ(CString(lf.lfFaceName), CString(u"Arial"));
        EXPECT_EQ(lf.lfWeight, 700);
    }
}

// ---- the axis line, the label, the dialog's accessors ---------------------------------------------------

TEST_F(AxesTest, LinePutsChangeTheLineAndMarkItModified) {
    struct Case {
        const char16_t* name;
        CComVariant value;
    };
    const Case cases[] = {{u"LineColor", CComVariant(LONG(0x80000005))}, // a system colour, translated
                          {u"LineStyle", CComVariant(SHORT(-1))},
                          {u"LineWidth", CComVariant(SHORT(3))}};
    // Pairs each script axis with its engine line, so the three puts run through the automation
    // side while the flag is read from the engine.
    for (auto [object, line] :
         {std::pair{&xAxis, &engineX().getLineInfo()}, std::pair{&yAxis, &engineY().getLineInfo()}})
        for (const Case& c : cases) {
            SCOPED_TRACE(vodid::toUtf8(c.name));
            // Cleared before each put, so every property has to set the flag by itself and cannot
            // rely on the one before.
            line->clearModified();
            object->put(c.name, Arg(c.value)).expectOk();
            EXPECT_TRUE(line->isModified());
        }
    for (CQCLineInfo* line : {&engineX().getLineInfo(), &engineY().getLineInfo()}) {
        // The high byte 0x80 marks a system colour and the low byte is its index, so 0x80000005
        // has to arrive as the colour GetSysColor gives for 5.
        EXPECT_EQ(line->getColor().getColor(), GetSysColor(5));
        EXPECT_EQ(line->getStyle(), -1);
        EXPECT_EQ(line->getWidth(), 3);
    }
    EXPECT_EQ(yAxis.get(u"LineStyle").value.iVal, -1);
    // An OLE_COLOR that does not translate is black.
    xAxis.put(u"LineColor", Arg(CComVariant(LONG(0x05000000)))).expectOk();
    EXPECT_EQ(xAxis.get(u"LineColor").asLong(), 0);
}

TEST_F(AxesTest, PutsLeaveTheControlUnmodified) {
    // Cleared first, so that the check below speaks about these puts and not about the setup
    // before them.
    ctrl->SetModifiedFlag(FALSE);
    xAxis.put(u"Label", Arg(u"Zeit")).expectOk();
    xAxis.put(u"MajorTickCount", Arg(CComVariant(SHORT(7)))).expectOk();
    yAxis.put(u"ShowLabel", Arg(CComVariant(false))).expectOk();
    yAxis.put(u"Font", newFont(u"Arial", 9)).expectOk();
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_EQ(xAxis.get(u"Label").asText(), CString(u"Zeit"));
    EXPECT_EQ(engineX().getMajorTickMarks(), 7);
    EXPECT_FALSE(engineY().getShowLabel());
}

TEST_F(AxesTest, TheDialogsAccessorsReachTheLabelFormat) {
    // Neither member is in the value axis's name list above, so they are called in C++ and not
    // through a script object.
    auto* y = dynamic_cast<CYAxis*>(&engineY());
    ASSERT_NE(y, nullptr);
    y->SetDecimalPlaces(1);
    y->SetTrailingZeroes(TRUE);
    EXPECT_EQ(y->GetDecimalPlaces(), 1);
    EXPECT_TRUE(y->GetTrailingZeroes());
    // One decimal place with trailing zeroes kept turns 2 into "2.0".
    EXPECT_EQ(y->tickLabel(2.0), CString(u"2.0"));
    y->SetTrailingZeroes(FALSE);
    EXPECT_FALSE(y->GetTrailingZeroes());
}

// ---- drawing ----------------------------------------------------------------------------------------------

TEST_F(AxesTest, AChartWithScriptedAxesAndColourBandsDraws) {
    // The control needs a window before it can paint, which the image below depends on.
    ASSERT_EQ(activate(), S_OK);
    CSeries* pen = addPen(ctrl, u"Flow");
    ASSERT_NE(pen, nullptr);
    pen->setColor(RGB(255, 255, 0));
    // A wave over the chart's window, ending at its start date.
    const CQCDateTime end = ctrl->GetGraph()->getStartDate();
    // The window's length in milliseconds, used to spread the points evenly.
    const int64_t spanMs = ctrl->GetGraph()->getDuration().countIn(QCDurationMilliseconds);
    const int n = 120;
    for (int i = 0; i < n; ++i) {
        CQCDataPoint* point = QCGetGraphClassFactory()->createDataPoint();
        // Swings between 5 and 95, so the curve passes through both colour bands set below, 0 to
        // 20 and 80 to 100, and through the stretch between them.
        point->setValue(50 + 45 * std::sin(i / 9.0));
        // The first point lies the whole span before the end and the last exactly on it.
        // Multiplying before dividing keeps the integer steps even: with a span of 60000 ms, point
        // 60 lies 60000 * 59 / 119 = 29747 ms before the end.
        point->setDate(end - CQCDuration(spanMs * (n - 1 - i) / (n - 1), QCDurationMilliseconds));
        pen->getData()->addPoint(point, i == n - 1);
    }

    xAxis.put(u"Label", Arg(u"Time (scripted)")).expectOk();
    xAxis.put(u"Font", newFont(u"Times New Roman", 12, FW_BOLD)).expectOk();
    // The lines, bands and pen get five different pure colours, so the pixel count at the end can
    // tell them apart.
    xAxis.put(u"LineColor", Arg(CComVariant(LONG(RGB(255, 0, 0))))).expectOk();
    xAxis.put(u"LineWidth", Arg(CComVariant(SHORT(3)))).expectOk();
    xAxis.put(u"MajorDurationLength", Arg(-5)).expectOk();
    yAxis.put(u"Label", Arg(u"Flow m3/h")).expectOk();
    yAxis.put(u"LineColor", Arg(CComVariant(LONG(RGB(0, 255, 0))))).expectOk();
    yAxis.put(u"LineWidth", Arg(CComVariant(SHORT(2)))).expectOk();

    ScriptObject penObject(pen->GetIDispatch(FALSE));
    penObject.put(u"UseColorRanges", Arg(CComVariant(true))).expectOk();
    ScriptObject ranges = penObject.get(u"ColorRanges").object();
    ASSERT_TRUE(ranges);
    ranges.call(u"Add", {80.0, 100.0, Arg(CComVariant(LONG(RGB(255, 0, 255))))}).expectOk();
    ranges.call(u"Add", {0.0, 20.0, Arg(CComVariant(LONG(RGB(0, 255, 255))))}).expectOk();
    // Still the value that was put, since nothing has been drawn since. It marks the state before
    // the layout, so the positive length read after drawing must come from the layout itself.
    EXPECT_EQ(xAxis.get(u"MajorDurationLength").value.lVal, -5);

    // Invalidating marks the window, UpdateWindow paints it at once, and processEvents delivers
    // what Qt still has queued. The image is taken after that, so it shows the scripted state.
    ctrl->InvalidateControl();
    ctrl->UpdateWindow();
    QCoreApplication::processEvents();
    const QImage image = vodid::ui::windowImageWithChildren(host.GetSafeHwnd());
    ASSERT_FALSE(image.isNull());
    const std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/control";
    QDir().mkpath(QString::fromStdString(dir));
    // Saved before the pixels are counted, so there is a picture to look at when a count fails.
    vodid::gdi::savePng(image, dir, "scripted_axes_and_colour_bands");
    // The layout computed the intervals anew from the range and the tick counts.
    EXPECT_GT(xAxis.get(u"MajorDurationLength").value.lVal, 0);

    // Counts exact colour matches; a pixel blended with its neighbour is left out. The limits
    // below are therefore low minimums that show a part was drawn, not measures of its size.
    int red = 0, green = 0, magenta = 0, cyan = 0, yellow = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c == QColor(255, 0, 0);
            green += c == QColor(0, 255, 0);
            magenta += c == QColor(255, 0, 255);
            cyan += c == QColor(0, 255, 255);
            yellow += c == QColor(255, 255, 0);
        }
    EXPECT_GT(red, 200) << "the time axis line";
    EXPECT_GT(green, 100) << "the value axis line";
    EXPECT_GT(magenta, 20) << "the band above 80";
    EXPECT_GT(cyan, 20) << "the band below 20";
    // Yellow is the pen's own colour. It has to remain where the value lies between 20 and 80,
    // outside both bands.
    EXPECT_GT(yellow, 20) << "the pen between the bands";
}

// ---- lifetime ---------------------------------------------------------------------------------------------

// The axes a script keeps outlive the control and its pens: they answer from their own state and are
// freed once when the script lets go.
TEST_F(AxesTest, AxesAScriptKeepsOutliveTheControl) {
    CSeries* pen = addPen(ctrl, u"Flow");
    ASSERT_NE(pen, nullptr);
    ScriptObject penObject(pen->GetIDispatch(FALSE));
    ScriptObject penY = penObject.get(u"YAxis").object();
    // Lets go of the pen but keeps its value axis, so penY has to outlive the pen as well as the
    // control.
    penObject.reset();
    xAxis.put(u"Font", newFont(u"Arial", 11)).expectOk();
    xAxis.put(u"LineWidth", Arg(CComVariant(SHORT(4)))).expectOk();
    // Taken while the control is still alive, to show below that destroying it releases locks even
    // though three axes are kept.
    const LONG locks = QCModuleLockCount();
    ctl.reset();
    destroy();
    EXPECT_LT(QCModuleLockCount(), locks) << "the control and the parts nobody keeps are gone";

    for (ScriptObject* axis : {&xAxis, &yAxis, &penY}) {
        EXPECT_TRUE(axis->get(u"Label").ok());
        axis->put(u"Label", Arg(u"after")).expectOk();
        EXPECT_EQ(axis->get(u"Label").asText(), CString(u"after"));
        EXPECT_TRUE(axis->get(u"Position").ok());
    }
    // Width and font were put before the control went away, so they show that the axis carries its
    // earlier state with it.
    EXPECT_EQ(xAxis.get(u"LineWidth").value.iVal, 4);
    EXPECT_DOUBLE_EQ(fontPoints(xAxis.get(u"Font").object()), 11);
    // A put of a date has to succeed with no control or graph left behind the axis.
    xAxis.put(u"DateStart", Arg::date(oleDate(2025, 3, 3, 3, 3, 3))).expectOk();

    // Counted anew, since destroying the control changed the number. Each of the three kept axes
    // accounts for one lock: a smaller drop would mean that one was not freed, a larger one that
    // something was released twice.
    const LONG held = QCModuleLockCount();
    xAxis.reset();
    yAxis.reset();
    penY.reset();
    EXPECT_EQ(QCModuleLockCount(), held - 3);
}
