// The pen as the client of a trend item: attaching and detaching, the two event sinks as the server
// calls them, deliveries turned into points, history ranges, the start of real-time delivery and
// database failures, against an in-process trend item that records what the pen asks.
#include "fake_trend_item.h"
#include "trend_fixture.h"

#include "engine/core/data.h"
#include "engine/core/time_series_point.h"
#include "platform/base/text_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace trend_test;

namespace {

std::string utf8(const CString& s) {
    return vodid::toUtf8(std::u16string(static_cast<LPCTSTR>(s)));
}

// A pen on a trend graph (no control) whose definition matches its name and id, and a connected link.
class PenClient : public ::testing::Test {
protected:
    void SetUp() override {
        pen = addPen(*chart.graph, u"Pen 1", {});
        ASSERT_NE(pen, nullptr);
        pen->AssignDataSourceName(u"plant\\samples\\TAG1");
        pen->SetDataSourceId(u"{id-1}");
        SQuodra def{};
        def.AliasName = SysAllocString(u"plant\\samples\\TAG1");
        def.UniqueId = SysAllocString(u"{id-1}");
        pen->AdoptDSDef(def, false);
        pen->SetDefinitionChanged(false);
        pen->SetUseQualSets(false);
        pen->SetGoodQualValue(192);
        TrendServerTestAccess::connect(link(), kServerGuid);
    }
    void TearDown() override {
        // The item's sinks hold the pen: let go of them before the chart goes.
        item.oldPoint.dropSinks();
        item.newPoint.dropSinks();
    }

    CTRENDServer& link() { return chart.graph->getVodidServer(); }
    CQCData& data() { return *pen->getData(); }
    CQCTimeSeriesPoint* point(int i) { return dynamic_cast<CQCTimeSeriesPoint*>(data().getPoint(i)); }

    // Gives the pen the item and attaches it (advise, reduction).
    void attach() {
        pen->SetTrendItem(&item);
        pen->setModified();
        ASSERT_TRUE(pen->AttachToDataSource());
    }
    // The pen's sink for an event interface, as the item finds it.
    CComPtr<IDispatch> sink(const IID& iid) {
        CComPtr<IDispatch> d;
        IUnknown* unknown = pen->GetIDispatch(FALSE);
        EXPECT_EQ(unknown->QueryInterface(iid, reinterpret_cast<void**>(&d.p)), S_OK);
        return d;
    }
    HRESULT invoke(const IID& iid, DISPID id, std::vector<VARIANT> args) {
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
        CComVariant result;
        return sink(iid)->Invoke(id, IID_NULL, 0x0400, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }

    FakeTrendItem item; // outlives the chart: the pen's last references go to it
    TrendChart chart;
    CSeries* pen = nullptr;
};

VARIANT arrayArg(SAFEARRAY* a, VARTYPE element) {
    VARIANT v;
    VariantInit(&v);
    FakeTrendItem::setArray(v, a, element);
    return v;
}
VARIANT bstrArg(BSTR b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return v;
}
VARIANT dateArg(DATE d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DATE;
    v.date = d;
    return v;
}
VARIANT i4Arg(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

} // namespace

// ---- attaching and detaching ----

TEST_F(PenClient, AttachAdvisesTheNewEventsAndDetachUndoesItWithOrWithoutKeeping) {
    attach();
    EXPECT_EQ(pen->GetEventVersion(), 2);
    EXPECT_NE(pen->GetAdviseCookie(), 0u);
    EXPECT_EQ(item.newPoint.sinkCount(), 1u);
    EXPECT_EQ(item.oldPoint.sinkCount(), 0u);
    EXPECT_NE(pen->GetDataReduction(), nullptr);
    EXPECT_EQ(utf8(pen->GetStatus()), "Connected to VodidServer - waiting for data...");
    EXPECT_FALSE(pen->isModified());

    // Attached already: a new attach only clears the modified flag.
    pen->setModified();
    pen->SetStatus(u"unchanged");
    EXPECT_TRUE(pen->AttachToDataSource());
    EXPECT_EQ(item.newPoint.sinkCount(), 1u);
    EXPECT_EQ(utf8(pen->GetStatus()), "unchanged");
    EXPECT_FALSE(pen->isModified());

    // Keeping: updates stop, item and advise stay.
    EXPECT_TRUE(pen->DetachFromDataSourceEx(true));
    EXPECT_EQ(item.rates, std::vector<LONG>{-1});
    EXPECT_EQ(item.count("Stop"), 1);
    EXPECT_EQ(pen->GetTrendItem(), &item);
    EXPECT_EQ(item.newPoint.sinkCount(), 1u);
    EXPECT_EQ(utf8(pen->GetStatus()), "Connected / idle");

    EXPECT_TRUE(pen->DetachFromDataSource());
    EXPECT_EQ(item.count("Stop"), 2);
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
    EXPECT_EQ(pen->GetTrendItem(), nullptr);
    EXPECT_EQ(pen->GetAdviseCookie(), 0u);
    EXPECT_EQ(utf8(pen->GetStatus()), "Disconnected");
    EXPECT_EQ(item.refs.load(), 0u); // every reference the pen took is back
    // Nothing left to detach.
    EXPECT_TRUE(pen->DetachFromDataSource());
}

TEST_F(PenClient, AnItemWithoutTheNewEventsIsAdvisedForTheOldOnesAndWithoutReductionHasNone) {
    item.hasNewEvents = false;
    item.hasReduction = false;
    attach();
    EXPECT_EQ(pen->GetEventVersion(), 1);
    EXPECT_EQ(item.oldPoint.sinkCount(), 1u);
    EXPECT_EQ(pen->GetDataReduction(), nullptr);
    EXPECT_TRUE(pen->DetachFromDataSource());
    EXPECT_EQ(item.oldPoint.sinkCount(), 0u);
}

TEST_F(PenClient, AnAdviseErrorOtherThanAMissingPointFailsTheAttach) {
    item.adviseResult = E_FAIL;
    pen->SetTrendItem(&item);
    pen->setModified();
    EXPECT_FALSE(pen->AttachToDataSource());
    EXPECT_EQ(item.count("Advise"), 1); // no second try with the old events
    EXPECT_EQ(pen->GetAdviseCookie(), 0u);
    EXPECT_TRUE(pen->isModified());
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to subscribe to VodidServer");
    // The next attach tries again.
    item.adviseResult = S_OK;
    EXPECT_TRUE(pen->AttachToDataSource());
    EXPECT_EQ(pen->GetEventVersion(), 2);
}

TEST_F(PenClient, WithoutAnItemTheLinkDecides) {
    // Not design mode: the link makes no item and says why; the pen stays modified.
    pen->setModified();
    EXPECT_FALSE(pen->AttachToDataSource());
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to connect to VodidServer: 0x0");
    EXPECT_TRUE(pen->isModified());
    EXPECT_EQ(pen->GetLastResult(), 0);

    // Design mode: attached without an item, so nothing is advised.
    link().setDesignMode(true);
    EXPECT_TRUE(pen->AttachToDataSource());
    EXPECT_FALSE(pen->isModified());
    EXPECT_EQ(pen->GetTrendItem(), nullptr);
    EXPECT_EQ(pen->GetAdviseCookie(), 0u);
    EXPECT_EQ(utf8(pen->GetStatus()), "Connecting...");
}

// A refused attach leaves the pen without an item: the refusal's code becomes the pen's last result, so
// that drawing the points it still holds reports the error rather than "OK".
TEST_F(PenClient, ARefusedAttachKeepsItsErrorThroughTheNextDrawing) {
    constexpr HRESULT kRefusal = static_cast<HRESULT>(0x8004F206);
    TrendServerTestAccess::setLastResult(link(), kRefusal);
    pen->setModified();
    EXPECT_FALSE(pen->AttachToDataSource());
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to connect to VodidServer: 0x8004F206");
    EXPECT_EQ(pen->GetLastResult(), kRefusal); // drawing shows "%d points - Error:" with its text
}

TEST_F(PenClient, AChangedDefinitionDetachesTheOldItemFirst) {
    attach();
    pen->AssignDataSourceName(u"plant\\samples\\TAG2"); // the definition's alias is still TAG1
    EXPECT_TRUE(pen->isModified());
    EXPECT_FALSE(pen->AttachToDataSource()); // the link (design off) makes no new item
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
    EXPECT_EQ(pen->GetTrendItem(), nullptr);
    EXPECT_TRUE(pen->GetDefinitionChanged());
}

TEST_F(PenClient, DetachFromAFailedServerHandsTheItemToACleanUpThread) {
    attach();
    TrendServerTestAccess::connect(link(), kServerGuid, CTRENDServer::FailFailed);
    // Keeping: only the status.
    EXPECT_TRUE(pen->DetachFromDataSourceEx(true));
    EXPECT_EQ(utf8(pen->GetStatus()), "VodidServer Failed - Disconnecting");
    EXPECT_EQ(pen->GetTrendItem(), &item);
    EXPECT_EQ(item.count("Stop"), 0);

    EXPECT_TRUE(pen->DetachFromDataSource());
    EXPECT_EQ(pen->GetTrendItem(), nullptr);
    EXPECT_EQ(pen->GetAdviseCookie(), 0u);
    ASSERT_TRUE(item.waitReleased());
    EXPECT_EQ(item.count("Unadvise"), 1);
    EXPECT_EQ(item.count("Stop"), 0); // a failed server is not asked to stop
    EXPECT_NE(item.unadviseThread, std::this_thread::get_id());
    EXPECT_NE(item.releaseThread, std::this_thread::get_id());
    EXPECT_EQ(item.newPoint.sinkCount(), 0u);
}

// ---- the sinks ----

TEST_F(PenClient, NewDataFromTheActiveServerBecomesPoints) {
    attach();
    const CQCDateTime newest(2024, 3, 5, 10, 30, 0, 0);
    SampleSet s(ramp(3, newest, 41));
    // Newest first on the wire; the pen holds them oldest first.
    item.fireNewDataEx(s, kServerGuid, CQCDateTime::now().toOleDate());
    EXPECT_EQ(item.lastFireResult, S_OK);
    ASSERT_EQ(data().getCount(), 3);
    EXPECT_EQ(point(0)->getValue(), 1.0);
    EXPECT_EQ(point(0)->getIdentifier(), 41);
    EXPECT_EQ(point(2)->getValue(), 3.0);
    EXPECT_EQ(point(2)->getIdentifier(), 43);
    EXPECT_EQ(point(2)->getDate(), newest);
    EXPECT_EQ(pen->getStartID(), 43); // the newest sample's key
    EXPECT_EQ(utf8(pen->GetStatus()), "OK, 3 points");
    EXPECT_NE(pen->GetLastDataTime(), CQCDateTime());

    // Appended after the held ones; a null connection identifier is the active server's too.
    SampleSet more(ramp(1, newest + CQCDuration(1, QCDurationSeconds), 44));
    item.fireNewDataEx(more, nullptr, CQCDateTime::now().toOleDate());
    EXPECT_EQ(data().getCount(), 4);
    EXPECT_EQ(utf8(pen->GetStatus()), "OK, 4 points");
}

TEST_F(PenClient, BadNewDataEventsAddNothingAndAnswerSOk) {
    const CQCDateTime newest(2024, 3, 5, 10, 30, 0, 0);
    SampleSet good(ramp(2, newest));
    SampleSet shortTimes(ramp(2, newest));
    SampleSet::replace(shortTimes.times, SafeArrayCreateVector(VT_R8, 0, 1));
    SampleSet shortQualities(ramp(2, newest));
    SAFEARRAY* i2 = SafeArrayCreateVector(VT_I2, 0, 2);
    SampleSet::replace(shortQualities.qualities, i2);
    CComBSTR active(kServerGuid), other(kOtherServerGuid);
    const DATE now = CQCDateTime::now().toOleDate();
    auto args = [&](const SampleSet& s, BSTR guid) {
        return std::vector<VARIANT>{dateArg(now),
                                    bstrArg(guid),
                                    arrayArg(s.sequences, VT_I4),
                                    arrayArg(s.qualities, VT_I4),
                                    arrayArg(s.times, VT_R8),
                                    arrayArg(s.values, VT_VARIANT)};
    };
    struct Case {
        const char* name;
        std::vector<VARIANT> args;
        bool touchesLastData;
    };
    std::vector<Case> cases;
    {
        auto five = args(good, active);
        five.erase(five.begin());
        cases.push_back({"five arguments", five, false});
        auto swapped = args(good, active);
        std::swap(swapped[0], swapped[1]);
        cases.push_back({"identifier and time swapped", swapped, false});
        auto i2Quality = args(good, active);
        i2Quality[3].vt = VT_I2;
        i2Quality[3].iVal = 192;
        cases.push_back({"VT_I2 quality argument", i2Quality, false});
        cases.push_back({"another server", args(good, other), false});
        cases.push_back({"times shorter than values", args(shortTimes, active), true});
        cases.push_back({"VT_I2 quality array", args(shortQualities, active), true});
    }
    attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CQCDateTime before = pen->GetLastDataTime();
        pen->SetStatusWithCode(u"before", 7);
        EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnNewDataEx, c.args), S_OK);
        EXPECT_EQ(data().getCount(), 0);
        EXPECT_EQ(utf8(pen->GetStatus()), "before");
        if (!c.touchesLastData) {
            EXPECT_EQ(pen->GetLastDataTime(), before);
        }
    }

    // The active server's identifier while the link is disconnected or failing over.
    const CQCDateTime before = pen->GetLastDataTime();
    TrendServerTestAccess::disconnect(link());
    item.fireNewDataEx(good, kServerGuid, now);
    item.fireNewDataEx(good, nullptr, now);
    TrendServerTestAccess::connect(link(), kServerGuid, CTRENDServer::FailOverInProgress);
    item.fireNewDataEx(good, nullptr, now);
    EXPECT_EQ(data().getCount(), 0);
    EXPECT_EQ(pen->GetLastDataTime(), before);
    EXPECT_EQ(item.lastFireResult, S_OK);

    TrendServerTestAccess::connect(link(), kServerGuid);
    item.fireNewDataEx(good, kServerGuid, now);
    EXPECT_EQ(data().getCount(), 2);
}

// A delivery the server sent before the pen let its item go can still arrive (it waited in the pen's
// apartment while the pen detached): it is stale and must neither add points nor hide a failed attach.
TEST_F(PenClient, ADeliveryAfterTheItemIsReleasedChangesNothing) {
    const CQCDateTime newest(2024, 3, 5, 10, 30, 0, 0);
    SampleSet s(ramp(2, newest));
    SAFEARRAY* packed = s.packed();
    CComBSTR active(kServerGuid);
    const DATE now = CQCDateTime::now().toOleDate();
    attach();
    EXPECT_TRUE(pen->DetachFromDataSource());
    pen->SetStatusWithCode(u"Failed to connect to VodidServer", E_FAIL);
    EXPECT_EQ(
        invoke(DIID__IVodidItemEventsEx, DISPID_OnNewDataEx,
               {dateArg(now), bstrArg(active), arrayArg(s.sequences, VT_I4), arrayArg(s.qualities, VT_I4),
                arrayArg(s.times, VT_R8), arrayArg(s.values, VT_VARIANT)}),
        S_OK);
    EXPECT_EQ(
        invoke(DIID__IVodidItemEvents, DISPID_OnNewData, {arrayArg(packed, VT_VARIANT), bstrArg(active)}),
        S_OK);
    EXPECT_EQ(data().getCount(), 0);
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to connect to VodidServer");
    SafeArrayDestroy(packed);
}

TEST_F(PenClient, OldEventsCarryThePackedFormWithOrWithoutAnIdentifier) {
    item.hasNewEvents = false;
    attach();
    const CQCDateTime newest(2024, 3, 5, 10, 30, 0, 0);
    SampleSet s(ramp(2, newest));
    SAFEARRAY* packed = s.packed();
    item.fireNewData(packed, kServerGuid);
    EXPECT_EQ(data().getCount(), 2);
    item.fireNewData(packed, nullptr); // only the array
    EXPECT_EQ(data().getCount(), 4);
    item.fireNewData(packed, kOtherServerGuid);
    EXPECT_EQ(data().getCount(), 4);
    TrendServerTestAccess::disconnect(link());
    item.fireNewData(packed, nullptr);
    EXPECT_EQ(data().getCount(), 4);
    TrendServerTestAccess::connect(link(), kServerGuid);
    SafeArrayDestroy(packed);

    // A poll without rows: the parts carry null arrays. The points stay; the status says so.
    SampleSet empty;
    packed = empty.packed();
    pen->SetStatusWithCode(u"before", E_FAIL);
    item.fireNewData(packed, kServerGuid);
    SafeArrayDestroy(packed);
    EXPECT_EQ(data().getCount(), 4);
    EXPECT_EQ(utf8(pen->GetStatus()), "Current range returned no data points");
    EXPECT_EQ(pen->GetLastResult(), 0);

    // Parts that are not arrays deliver nothing.
    packed = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    for (LONG k = 0; k < 4; ++k) {
        VARIANT v = i4Arg(k);
        SafeArrayPutElement(packed, &k, &v);
    }
    pen->SetStatusWithCode(u"before", E_FAIL);
    item.fireNewData(packed, kServerGuid);
    SafeArrayDestroy(packed);
    EXPECT_EQ(data().getCount(), 4);
    EXPECT_EQ(utf8(pen->GetStatus()), "before");

    // An empty new-style delivery (null arrays) changes nothing at all.
    pen->FillFromSampleArrays(nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(data().getCount(), 4);
}

TEST_F(PenClient, FailureEventsOfTheActiveServerSetTheStatus) {
    attach();
    CComBSTR active(kServerGuid), other(kOtherServerGuid);
    // New interface: identifier first, code second.
    EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnDBFailEx, {bstrArg(other), i4Arg(E_FAIL)}), S_OK);
    EXPECT_EQ(pen->GetLastResult(), 0);
    EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnDBFailEx, {i4Arg(E_FAIL)}), S_OK); // one argument
    EXPECT_EQ(pen->GetLastResult(), 0);
    EXPECT_EQ(pen->GetLastDataTime(), CQCDateTime());
    EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnDBFailEx, {bstrArg(active), i4Arg(HR(0x80040E31))}),
              S_OK);
    EXPECT_EQ(pen->GetLastResult(), HR(0x80040E31));
    EXPECT_EQ(utf8(pen->GetStatus()), "DB Query Failure, code=0x80040E31");
    EXPECT_NE(pen->GetLastDataTime(), CQCDateTime());
    EXPECT_NE(utf8(pen->GetStatusText()).find("DB Query Failure, code=0x80040E31 ("), std::string::npos);

    // Swapped arguments, or a code of another type: nothing.
    EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnDBFailEx, {i4Arg(E_FAIL), bstrArg(active)}), S_OK);
    VARIANT i2 = i4Arg(0);
    i2.vt = VT_I2;
    i2.iVal = -1;
    EXPECT_EQ(invoke(DIID__IVodidItemEventsEx, DISPID_OnDBFailEx, {bstrArg(active), i2}), S_OK);
    EXPECT_EQ(pen->GetLastResult(), HR(0x80040E31));

    // Old interface: code first, identifier second.
    EXPECT_EQ(invoke(DIID__IVodidItemEvents, DISPID_OnDBFail, {i4Arg(E_OUTOFMEMORY), bstrArg(other)}), S_OK);
    EXPECT_EQ(pen->GetLastResult(), HR(0x80040E31));
    EXPECT_EQ(invoke(DIID__IVodidItemEvents, DISPID_OnDBFail, {i4Arg(E_OUTOFMEMORY), bstrArg(active)}), S_OK);
    EXPECT_EQ(pen->GetLastResult(), E_OUTOFMEMORY);

    // A success code is only kept.
    pen->OnDBFailure(S_FALSE);
    EXPECT_EQ(pen->GetLastResult(), S_FALSE);
    EXPECT_EQ(utf8(pen->GetStatusText()), utf8(pen->GetStatus()));
}

TEST_F(PenClient, AFailoverPenWithoutAClusterManagerLeavesTheServerConnected) {
    attach();
    pen->SetFailover(true);
    pen->OnDBFailure(E_FAIL);
    EXPECT_EQ(link().getFailType(), CTRENDServer::FailNone);
    EXPECT_TRUE(link().isConnected());
    EXPECT_EQ(pen->GetTrendItem(), &item);
    EXPECT_EQ(utf8(pen->GetStatus()), "DB Query Failure, code=0x80004005");
}

// ---- filling ----

TEST_F(PenClient, AReducedRangeEndsWithItsTrailer) {
    attach();
    chart.graph->setDataReduction(true);
    std::vector<Sample> samples = ramp(100, CQCDateTime(2024, 3, 5, 10, 30, 0, 0));
    samples.push_back(trailer(5000));
    item.range = SampleSet(samples);
    CComVariant from(0.0), to(1.0);
    EXPECT_EQ(pen->FetchAndFillTimeRange(from, to), S_OK);
    EXPECT_EQ(item.count("GetRangeWithDeadband"), 1);
    EXPECT_EQ(data().getCount(), 100);
    EXPECT_EQ(data().getSourcePointCount(), 5000);
    EXPECT_EQ(utf8(pen->GetStatus()), "OK, 101 points (reduced from 5000)");

    // A history range replaces what the pen held.
    item.range = SampleSet(ramp(3, CQCDateTime(2024, 3, 5, 11, 0, 0, 0)));
    EXPECT_EQ(pen->FetchAndFillTimeRange(from, to), S_OK);
    EXPECT_EQ(data().getCount(), 3);
    EXPECT_EQ(utf8(pen->GetStatus()), "OK, 3 points");
}

TEST_F(PenClient, ValuesQualitiesAndNullsBecomeValuesAndAttributes) {
    const uint64_t t = fileTimeOf(CQCDateTime(2024, 3, 5, 10, 30, 0, 0));
    struct Case {
        const char* name;
        CComVariant value;
        LONG quality;
        double expectValue;
        LONG expectAttributes;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"good quality", CComVariant(2.5), 192, 2.5, 0},
        {"other quality", CComVariant(2.5), 0, 2.5, 1},
        {"integer", CComVariant(LONG(7)), 192, 7, 0},
        {"NaN", CComVariant(std::nan("")), 192, 0, 1},
        {"+inf", CComVariant(inf), 192, 0, 1},
        {"-inf", CComVariant(-inf), 192, 0, 1},
        {"below -1e308", CComVariant(-1.5e308), 192, 0, 1},
        {"-1e308 itself", CComVariant(-1e308), 192, -1e308, 0},
    };
    std::vector<Sample> samples;
    for (const Case& c : cases)
        samples.push_back({c.value, t, c.quality, 1});
    // Newest first on the wire: reverse so that point i is case i.
    std::reverse(samples.begin(), samples.end());
    // Nulls: an SQL NULL, text that is no number, an empty value that is not the trailer (not last).
    samples.insert(samples.begin(), {CComVariant(u"not a number"), t, 192, 2});
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    samples.insert(samples.begin(), {CComVariant(null), t, 192, 3});
    samples.insert(samples.begin(), {CComVariant(), 0, kTrailerQuality, 4});
    SampleSet s(samples);
    pen->FillFromSampleArrays(s.values, s.times, s.qualities, s.sequences, false);

    ASSERT_EQ(data().getCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(point(int(i))->getValue(), cases[i].expectValue);
        EXPECT_EQ(point(int(i))->getAttributes(), cases[i].expectAttributes);
    }
    EXPECT_EQ(utf8(pen->GetStatus()), "OK, 11 points (3 NULLs)");
}

// ---- history and real-time requests ----

TEST_F(PenClient, TheXDeadbandIsTheTimeOfTwoPlotPixels) {
    attach();
    chart.graph->setPlotRect(CRect(0, 0, 400, 300));
    pen->getDuration() = CQCDuration(1, QCDurationHours);
    chart.graph->setDataReduction(false);
    EXPECT_FALSE(pen->calcXDeadband());
    EXPECT_EQ(pen->GetXDeadband(), 0u);
    // The graph recomputes every pen's when DataReduction changes.
    chart.graph->setDataReduction(true);
    EXPECT_EQ(pen->GetXDeadband(), 180000000u);
    EXPECT_TRUE(pen->calcXDeadband());

    // The reduced range request carries it.
    CComVariant from(0.0), to(1.0);
    pen->FetchAndFillTimeRange(from, to);
    ASSERT_EQ(item.ranges.size(), 1u);
    EXPECT_EQ(item.ranges[0].deadband.vt, VT_UI8);
    EXPECT_EQ(item.ranges[0].deadband.ullVal, 180000000u);

    // No plot yet: 800 pixels.
    chart.graph->setPlotRect(CRect(0, 0, 0, 0));
    EXPECT_TRUE(pen->calcXDeadband());
    EXPECT_EQ(pen->GetXDeadband(), 90000000u);

    // An event chart's buckets would be key spans: none.
    chart.graph->setTimeBased(false);
    EXPECT_FALSE(pen->calcXDeadband());
    EXPECT_EQ(pen->GetXDeadband(), 0u);
}

TEST_F(PenClient, RangeRequestsAskForNeighboursByTheLeadingEdgeRule) {
    item.hasReduction = false;
    attach();
    CComVariant from(0.0), to(1.0);
    for (int rule : {0, 1, 2}) {
        chart.graph->setLeadingEdgeRule(rule);
        pen->FetchAndFillTimeRange(from, to);
        const auto& call = item.ranges.back();
        EXPECT_EQ(call.method, "GetRangeEx");
        EXPECT_EQ(call.useTime, 1);
        EXPECT_EQ(call.getPrev, rule != 0 ? 1 : 0);
        EXPECT_EQ(call.getNext, rule != 0 ? 1 : 0);
    }
    pen->FetchAndFillEventRange(10, 20);
    const auto& call = item.ranges.back();
    EXPECT_EQ(call.method, "GetRangeEx");
    EXPECT_EQ(call.min.vt, VT_I4);
    EXPECT_EQ(call.min.lVal, 10);
    EXPECT_EQ(call.max.lVal, 20);
    EXPECT_EQ(call.useTime, 0);
    EXPECT_EQ(call.getPrev, 0);
    EXPECT_EQ(call.getNext, 0);

    // A failing range leaves the points and says why.
    item.range = SampleSet(ramp(2, CQCDateTime(2024, 3, 5, 10, 30, 0, 0)));
    pen->FetchAndFillEventRange(1, 2);
    item.rangeResult = E_FAIL;
    EXPECT_EQ(pen->FetchAndFillEventRange(1, 2), E_FAIL);
    EXPECT_EQ(data().getCount(), 2);
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to get data for range");
    EXPECT_EQ(pen->GetLastResult(), E_FAIL);
}

TEST_F(PenClient, AnOldServerGetsPackedRangesAndNoDeadband) {
    item.hasNewEvents = false;
    item.hasReduction = false;
    attach();
    chart.graph->setDataReduction(true);
    item.range = SampleSet(ramp(2, CQCDateTime(2024, 3, 5, 10, 30, 0, 0)));
    CComVariant from(0.0), to(1.0);
    EXPECT_EQ(pen->FetchAndFillTimeRange(from, to), S_OK);
    EXPECT_EQ(item.count("GetRange"), 1);
    EXPECT_EQ(data().getCount(), 2);
    EXPECT_EQ(pen->StartRealtime(1000, true), S_OK);
    EXPECT_EQ(item.count("SetXDeadband"), 0);
}

TEST_F(PenClient, RealtimeOnAnEventChartStartsAtTheDurationBeforeTheNewestKey) {
    attach();
    chart.graph->setTimeBased(false);
    chart.graph->setDataReduction(true);
    pen->getDuration() = CQCDuration(100, QCDurationSamples);
    item.maximum = CComVariant(LONG(5000));
    EXPECT_EQ(pen->StartRealtime(500, true), S_OK);
    ASSERT_EQ(item.setMins.size(), 1u);
    EXPECT_EQ(item.setMins[0].value.vt, VT_I4);
    EXPECT_EQ(item.setMins[0].value.lVal, 4901);
    EXPECT_EQ(item.setMins[0].isTime, 0);
    EXPECT_EQ(item.setMins[0].getPrev, 0);
    EXPECT_EQ(pen->getStartID(), 5000);
    EXPECT_EQ(item.deadbands, std::vector<uint64_t>{0}); // no time buckets on an event chart
    EXPECT_EQ(item.rates.back(), 500);
    EXPECT_EQ(item.count("Start"), 1);
    EXPECT_TRUE(pen->getRealtime());
    EXPECT_EQ(utf8(pen->GetStatus()), "Connected - no data-points received for the current range.");

    // The server's key range in another integer type is read as 32-bit positions.
    item.minimum = CComVariant(short(3));
    item.maximum = CComVariant(double(777));
    LONG first = 0, last = 0;
    EXPECT_EQ(pen->GetEventRange(first, last), S_OK);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 777);
    EXPECT_EQ(utf8(pen->GetStatus()), "Got event range - waiting for data...");
    item.maximum = CComVariant(u"not a key");
    first = last = 9;
    EXPECT_LT(pen->GetEventRange(first, last), 0);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(last, 9);
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to get event range");
    EXPECT_LT(pen->GetLastResult(), 0);

    // The same failure when starting: no SetMin, no Start.
    EXPECT_LT(pen->StartRealtime(500, true), 0);
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to get event-range from VodidServer");
    EXPECT_EQ(item.setMins.size(), 1u);
    EXPECT_EQ(item.count("Start"), 1);
}

TEST_F(PenClient, RealtimeOnATimeChartStartsAtNowLessDeltaTAndTheDuration) {
    attach();
    chart.graph->setLeadingEdgeRule(1);
    chart.graph->setDataReduction(true);
    chart.graph->setPlotRect(CRect(0, 0, 400, 300));
    pen->getDuration() = CQCDuration(1, QCDurationHours);
    pen->GetDeltaT() = CQCDuration(360, QCDurationSeconds);
    graph_test::addPoints(*pen, {1, 2, 3}, CQCDateTime(2024, 3, 5, 10, 30, 0, 0));
    const CQCDuration back(66 * 60, QCDurationSeconds);
    const uint64_t earliest = fileTimeOf(CQCDateTime::now() - back);
    EXPECT_EQ(pen->StartRealtime(1000, true), S_OK);
    const uint64_t latest = fileTimeOf(CQCDateTime::now() - back);
    EXPECT_EQ(data().getCount(), 0); // emptied first
    EXPECT_EQ(item.deadbands, std::vector<uint64_t>{180000000});
    ASSERT_EQ(item.setMins.size(), 1u);
    ASSERT_EQ(item.setMins[0].value.vt, VT_R8);
    uint64_t sent = 0;
    std::memcpy(&sent, &item.setMins[0].value.dblVal, sizeof sent);
    EXPECT_GE(sent, earliest);
    EXPECT_LE(sent, latest);
    EXPECT_EQ(item.setMins[0].isTime, 1);
    EXPECT_EQ(item.setMins[0].getPrev, 1);

    // Without start the item is only positioned.
    EXPECT_EQ(pen->StartRealtime(1000, false), S_OK);
    EXPECT_EQ(item.count("Start"), 1);

    item.startResult = E_FAIL;
    pen->setRealtime(true);
    EXPECT_EQ(pen->StartRealtime(1000, true), E_FAIL);
    EXPECT_FALSE(pen->getRealtime());
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to tell VodidServer to start realtime mode.");

    item.setMinResult = E_INVALIDARG;
    EXPECT_EQ(pen->StartRealtime(1000, true), E_INVALIDARG);
    EXPECT_EQ(utf8(pen->GetStatus()), "Failed to set start-of-range in VodidServer");
    EXPECT_EQ(item.count("Start"), 2);

    // Rates go to the item.
    pen->SetUpdateRate(250);
    EXPECT_EQ(item.rates.back(), 250);
}

TEST_F(PenClient, RequestsWithoutAnItemAnswerEPointer) {
    CComVariant from(0.0), to(1.0);
    LONG first = 0, last = 0;
    EXPECT_EQ(pen->FetchAndFillTimeRange(from, to), E_POINTER);
    EXPECT_EQ(pen->FetchAndFillEventRange(1, 2), E_POINTER);
    EXPECT_EQ(pen->StartRealtime(1000, true), E_POINTER);
    EXPECT_EQ(pen->GetEventRange(first, last), E_POINTER);
}

// Starting again while the item delivers stops it before the points are emptied and the item positioned
// anew, so that no delivery of the earlier start lands after the emptying.
TEST_F(PenClient, StartingAgainStopsTheDeliveringItemBeforeEmptying) {
    attach();
    EXPECT_EQ(pen->StartRealtime(1000, true), S_OK);
    EXPECT_TRUE(pen->getRealtime());
    EXPECT_EQ(item.count("Stop"), 0);
    EXPECT_EQ(pen->StartRealtime(1000, true), S_OK);
    const std::vector<std::string> calls = item.calls();
    const auto stop = std::find(calls.begin(), calls.end(), "Stop");
    ASSERT_NE(stop, calls.end());
    EXPECT_NE(std::find(stop, calls.end(), "SetMin"), calls.end()) << "positioned before it was stopped";
    EXPECT_EQ(item.count("Start"), 2);
    EXPECT_TRUE(pen->getRealtime());
}
