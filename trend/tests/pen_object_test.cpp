// The pen as scripts and the engine meet it: one object with one count, its interfaces, the module
// lock, the class factory, and ITRENDPen's properties through IDispatch.
#include "pen_fixture.h"

#include "platform/com/com_variant.h"
#include "platform/gdi/stock_objects.h"
#include "control/trend_app.h"
#include "trend/itrend_pen.h"

using namespace pen_test;

namespace {

// Calls on an IDispatch by name.
class Script {
public:
    // Borrows the pointer: there is no AddRef here and no Release in a destructor, so whoever
    // holds the reference must outlive the Script.
    explicit Script(IDispatch* d) : disp(d) {}
    // A failed lookup is a non-fatal expectation, so the call still goes on and uses whatever
    // DISPID came back. The const_cast is there because GetIDsOfNames takes an array of non-const
    // names.
    DISPID id(const char16_t* name) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        DISPID result = DISPID_UNKNOWN;
        EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &result), S_OK) << "no member";
        return result;
    }
    // Consumes v: the variant is cleared after the call, so a caller must not clear or reuse what
    // it passed. A property put needs its value as a named argument with the DISPID_PROPERTYPUT
    // id, hence the one-element named list.
    HRESULT put(const char16_t* name, VARIANT v, EXCEPINFO* ei = nullptr) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS dp{&v, &named, 1, 1};
        const HRESULT hr =
            disp->Invoke(id(name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, ei, nullptr);
        VariantClear(&v);
        return hr;
    }
    // Overwrites *result without clearing it, so a variant that still owns a string or object must
    // be cleared by the caller first. Passing the method and get flags together lets the same
    // helper call methods such as AttachToDataSource.
    HRESULT get(const char16_t* name, VARIANT* result, EXCEPINFO* ei = nullptr) {
        DISPPARAMS dp{nullptr, nullptr, 0, 0};
        VariantInit(result);
        return disp->Invoke(id(name), IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, result, ei,
                            nullptr);
    }
    // Converts whatever type the member returns to a 32-bit integer. A VT_BOOL True becomes -1,
    // not 1, which is why callers testing for success compare with 0.
    LONG getLong(const char16_t* name) {
        VARIANT v;
        EXPECT_EQ(get(name, &v), S_OK) << "get";
        VARIANT n;
        VariantInit(&n);
        VariantChangeType(&n, &v, 0, VT_I4);
        VariantClear(&v);
        return n.lVal;
    }
    IDispatch* disp;
};

VARIANT i4(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
VARIANT boolean(bool v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BOOL;
    // VARIANT_TRUE is -1, all 16 bits set; storing a plain 1 would give a value that is neither of
    // the two automation booleans.
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

class PenObjectTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so property changes made in one test
    // do not reach the next.
    PenScope scope;
    CSeries* pen() { return scope.pen.get(); }
};

TEST_F(PenObjectTest, ANewPen) {
    // FALSE asks for the interface without an added reference, so there is nothing to release at
    // the end of the test.
    Script s(pen()->GetIDispatch(FALSE));
    EXPECT_EQ(s.getLong(u"PlotType"), 0);
    EXPECT_EQ(s.getLong(u"Compression"), 0);
    EXPECT_EQ(s.getLong(u"DeltaTLen"), 360);
    EXPECT_EQ(s.getLong(u"DeltaTType"), 1);
    EXPECT_EQ(pen()->GetStatus(), CString(u"Idle"));
    EXPECT_EQ(pen()->GetStatusText(), CString(u"Idle"));
    EXPECT_EQ(pen()->GetLastResult(), 0);
    EXPECT_EQ(pen()->GetQualSetName(), CString(u"Default"));
    EXPECT_TRUE(pen()->GetUseQualSets());
    EXPECT_EQ(pen()->getExtraLeadingPoints(), 1);
    EXPECT_TRUE(dynamic_cast<CQCTRENDSubgroups*>(pen()->getSubgroups()));
}

TEST_F(PenObjectTest, PropertyEdgeCases) {
    Script s(pen()->GetIDispatch(FALSE));
    // UseAllPoints: True (-1) turns it on, 0 off.
    ASSERT_EQ(s.put(u"UseAllPoints", boolean(false)), S_OK);
    EXPECT_FALSE(pen()->getUseAllPoints());
    // The value arrives as a VT_I4 and not as a VT_BOOL, so this also covers the conversion of a
    // number to the flag.
    ASSERT_EQ(s.put(u"UseAllPoints", i4(-1)), S_OK);
    EXPECT_TRUE(pen()->getUseAllPoints());
    // Compression 2 (server) reads back as 0; 1 as 1.
    ASSERT_EQ(s.put(u"Compression", i4(2)), S_OK);
    EXPECT_EQ(s.getLong(u"Compression"), 0);
    ASSERT_EQ(s.put(u"Compression", i4(1)), S_OK);
    EXPECT_EQ(s.getLong(u"Compression"), 1);
    EXPECT_TRUE(pen()->GetUseClientCompression());
    // NoCalcLineColor with a system colour: raw as the bar brush colour, translated as the line's.
    const LONG system = static_cast<LONG>(0x80000005); // COLOR_WINDOW
    ASSERT_EQ(s.put(u"NoCalcLineColor", i4(system)), S_OK);
    EXPECT_EQ(s.getLong(u"NoCalcBrushColor"), system);
    // The low byte of 0x80000005 is the system colour index, here 5, and the high bit marks it as
    // an index and not an RGB value.
    EXPECT_EQ(static_cast<COLORREF>(s.getLong(u"NoCalcLineColor")), GetSysColor(5));
    // Shows that a translation took place: a colour from GetSysColor has a zero high byte and so
    // cannot equal 0x80000005.
    EXPECT_NE(s.getLong(u"NoCalcLineColor"), system);
    // Colour puts translate; NoCalcPointColor stores raw.
    ASSERT_EQ(s.put(u"Color", i4(system)), S_OK);
    EXPECT_EQ(pen()->getColor(), GetSysColor(5));
    ASSERT_EQ(s.put(u"NoCalcPointColor", i4(system)), S_OK);
    EXPECT_EQ(s.getLong(u"NoCalcPointColor"), system);
    // Sign extension of 16-bit puts.
    ASSERT_EQ(s.put(u"PlotType", i4(1)), S_OK);
    EXPECT_EQ(pen()->GetPlotType(), TRENDBARPLOT);
    // The style travels as 16 bits: -1 becomes 0xFFFF and has to widen back to -1. Without sign
    // extension it would read 65535.
    ASSERT_EQ(s.put(u"InterpolationStyle", i4(-1)), S_OK);
    EXPECT_EQ(pen()->getInterpolationStyle(), -1);
}

TEST_F(PenObjectTest, PlotToAndSubgroupSizeRaiseTheEngineError) {
    Script s(pen()->GetIDispatch(FALSE));
    // Set directly on the engine object, so that the later check for 7 proves the refused put left
    // the old value alone.
    pen()->setPlotTo(7);
    EXCEPINFO ei{};
    EXPECT_EQ(s.put(u"PlotTo", i4(-1), &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.wCode, 20002);
    // The null check matters because building a std::u16string from a null pointer is undefined,
    // and a missing description should fail the comparison instead.
    EXPECT_EQ(std::u16string(ei.bstrDescription ? ei.bstrDescription : u""),
              u"Invalid Value For This Property");
    // Strings that Invoke puts into an EXCEPINFO belong to the caller. SysFreeString accepts null,
    // so no check is needed when a field was left empty.
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrSource);
    EXPECT_EQ(pen()->getPlotTo(), 7);
    // Each call gets its own zeroed EXCEPINFO, because the previous one now holds pointers to
    // freed strings.
    EXCEPINFO ei2{};
    EXPECT_EQ(s.put(u"PlotFrom", i4(-3), &ei2), DISP_E_EXCEPTION);
    EXPECT_EQ(ei2.wCode, 20002);
    SysFreeString(ei2.bstrDescription);
    SysFreeString(ei2.bstrSource);
    // Size 2 with subgroup type 0 is refused; the size stays.
    EXCEPINFO ei3{};
    EXPECT_EQ(s.put(u"SubgroupSize", i4(2), &ei3), DISP_E_EXCEPTION);
    EXPECT_EQ(ei3.wCode, 20002);
    SysFreeString(ei3.bstrDescription);
    SysFreeString(ei3.bstrSource);
    EXPECT_EQ(s.getLong(u"SubgroupSize"), 1);
}

TEST_F(PenObjectTest, StartDateInLocalTimeUnlessTheAxisShowsGmt) {
    Script s(pen()->GetIDispatch(FALSE));
    pen()->getXAxis()->setShowDatesInGMT(true);
    VARIANT v;
    ASSERT_EQ(s.get(u"StartDate", &v), S_OK);
    EXPECT_EQ(v.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(v.date, kLast.toOleDate());
    pen()->getXAxis()->setShowDatesInGMT(false);
    ASSERT_EQ(s.get(u"StartDate", &v), S_OK);
    EXPECT_DOUBLE_EQ(v.date, kLast.toLocal().toOleDate());
    // A put in local time is stored in UTC.
    VARIANT put;
    VariantInit(&put);
    put.vt = VT_DATE;
    put.date = kLast.toLocal().toOleDate();
    // The start date is wiped first; otherwise the kLast it already held would pass the check even
    // if the put did nothing. The axis is still in local mode from the step above, so the put
    // value is read as local time.
    pen()->setStartDate(CQCDateTime());
    ASSERT_EQ(s.put(u"StartDate", put), S_OK);
    EXPECT_EQ(pen()->getStartDate(), kLast);
}

TEST_F(PenObjectTest, ReadOnlyPartsAndTheDataSourceLink) {
    Script s(pen()->GetIDispatch(FALSE));
    VARIANT v;
    for (const char16_t* name : {u"Data", u"XAxis", u"YAxis", u"ColorRanges"}) {
        EXCEPINFO ei{};
        EXPECT_EQ(s.get(name, &v, &ei), DISP_E_EXCEPTION)
            << "get is refused until these parts are scriptable";
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrSource);
        EXCEPINFO ej{};
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_DISPATCH;
        none.pdispVal = nullptr;
        EXPECT_EQ(s.put(name, none, &ej), DISP_E_EXCEPTION);
        // This refusal is reported through scode, whereas the engine error of PlotTo arrives in
        // wCode; an EXCEPINFO carries its error in one of the two.
        EXPECT_EQ(ej.scode, CTL_E_SETNOTSUPPORTED);
        SysFreeString(ej.bstrDescription);
        SysFreeString(ej.bstrSource);
    }
    // Unmodified, nothing needs attaching; modified, a pen outside a trend graph has no server link.
    pen()->clearModified();
    EXPECT_NE(s.getLong(u"AttachToDataSource"), 0);
    pen()->setModified();
    EXPECT_EQ(s.getLong(u"AttachToDataSource"), 0);
    // The pen is still marked modified here, so detaching succeeds in the very state in which
    // attaching has just failed.
    EXPECT_NE(s.getLong(u"DetachFromDataSource"), 0);
}

TEST_F(PenObjectTest, DispidsArePositionsAndMatchTheTypeInformation) {
    Script s(pen()->GetIDispatch(FALSE));
    const vodid::trend::PenMemberSpec* members = vodid::trend::penMembers();
    // Ids start at 1, so the member at index 0 has DISPID 1; 0 is DISPID_VALUE, the default
    // member. The failure message copies the first three characters of the name, so each name
    // needs at least three.
    for (int i = 0; i < vodid::trend::kPenMemberCount; ++i)
        EXPECT_EQ(s.id(members[i].name), i + 1) << std::string(members[i].name, members[i].name + 3);
    const vodid::com::TypeInfoData& type = vodid::trend::itrendPenType();
    EXPECT_EQ(type.guid, IID_ITRENDPen);
    // Fatal on failure, because the next line dereferences the result.
    ASSERT_NE(type.find_member(51, DISPATCH_METHOD), nullptr);
    EXPECT_EQ(type.find_member(51, DISPATCH_METHOD)->name, u"DetachFromDataSource");
    EXPECT_EQ(type.find_member(3, DISPATCH_PROPERTYPUT), nullptr); // Data is read-only
    EXPECT_EQ(vodid::trend::vodidPenClass().guid, CLSID_VODIDPen);
}

// ---- one object, one count ----

TEST(PenLifetime, OneCountFromZeroAndQueryInterface) {
    graph_test::FactoryScope<PenFactory> factories;
    // The lock count belongs to the whole module, so the tests compare with the value found at the
    // start and not with zero.
    const LONG locks = QCModuleLockCount();
    CSeries* pen = static_cast<CSeries*>(QCGetTimeSeriesClassFactory()->createSeries());
    EXPECT_EQ(pen->GetAutomationRefCount(), 0);
    EXPECT_EQ(QCModuleLockCount(), locks + 1);
    {
        // The new pen starts with a count of 0, so this pointer takes the first reference. Leaving
        // the block drops the last one, which destroys the pen and gives back its module lock.
        CQCRefPtr<CQCSeries> engine(pen);
        EXPECT_EQ(pen->GetAutomationRefCount(), 1);
        IDispatch* script = pen->GetIDispatch(TRUE);
        EXPECT_EQ(pen->GetAutomationRefCount(), 2);
        EXPECT_EQ(pen->getRefCount(), 0); // the engine counter stays unused
        IUnknown* unknown = nullptr;
        ASSERT_EQ(script->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        void* p = nullptr;
        ASSERT_EQ(script->QueryInterface(IID_ITRENDPen, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(script));
        EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(script));
        // Both successful QueryInterface calls added a reference. Releasing them brings the count
        // back to 2, so that the release of script below leaves exactly 1.
        static_cast<IUnknown*>(p)->Release();
        unknown->Release();
        const IID penSet = vodid::makeGuid("{78D1356D-527F-11D2-88F8-000000000000}");
        EXPECT_EQ(script->QueryInterface(penSet, &p), E_NOINTERFACE);
        // p still held the pen's address from the earlier query, so this proves that a refused
        // query clears the out pointer.
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(QCWrapperFromIDispatch<CSeries>(script), pen);
        script->Release();
        EXPECT_EQ(pen->GetAutomationRefCount(), 1);
    }
    EXPECT_EQ(QCModuleLockCount(), locks);
}

// Counts its destructions, so that dying twice or never shows.
class CountedPen : public CSeries {
public:
    // Keeps a reference to the caller's counter, which therefore has to outlive the pen.
    explicit CountedPen(int& deaths) : m_deaths(deaths) {}
    ~CountedPen() override { ++m_deaths; }

private:
    int& m_deaths;
};

TEST(PenLifetime, ReleasedByScriptAndEngineInEitherOrderDiesOnce) {
    graph_test::FactoryScope<PenFactory> factories;
    const LONG locks = QCModuleLockCount();
    for (bool scriptFirst : {true, false}) {
        int deaths = 0;
        auto* pen = new CountedPen(deaths);
        // The pen is built with new and not through the class factory, so its initialisation has
        // to be called by hand.
        pen->initialize();
        CQCRefPtr<CQCSeries> engine(pen);
        IDispatch* script = pen->GetIDispatch(TRUE);
        if (scriptFirst) {
            script->Release();
            EXPECT_EQ(deaths, 0);
            engine = nullptr;
        } else {
            engine = nullptr;
            EXPECT_EQ(deaths, 0);
            script->Release();
        }
        EXPECT_EQ(deaths, 1) << "script first: " << scriptFirst;
        EXPECT_EQ(QCModuleLockCount(), locks);
    }
}

TEST(PenLifetime, DeletedThroughAnyEngineBase) {
    graph_test::FactoryScope<PenFactory> factories;
    const LONG locks = QCModuleLockCount();
    int deaths = 0;
    CQCPersistable* persistable = new CountedPen(deaths);
    // Deletes a pen whose count is still 0 through a base pointer. This needs a virtual destructor
    // in that base; the pen was not initialised either, so destruction must cope with that.
    delete persistable;
    CQCDrawable* drawable = new CountedPen(deaths);
    delete drawable;
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(QCModuleLockCount(), locks);
}

TEST(PenLifetime, CreatedByItsClassFactoryLivesUntilTheClientReleases) {
    graph_test::FactoryScope<PenFactory> factories;
    const LONG locks = QCModuleLockCount();
    EXPECT_EQ(std::u16string(CSeries::factory.GetProgID()), u"VODID.VODIDSeries");
    // The module hands out the pen's class object by its class id.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_VODIDPen, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDispatch* disp = nullptr;
    // The null first argument means no aggregation. The returned interface carries the pen's one
    // reference, so the pointer unwrapped from it is borrowed and dangles once disp is released.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
    CSeries* pen = QCWrapperFromIDispatch<CSeries>(disp);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetAutomationRefCount(), 1);
    EXPECT_NE(pen->getSubgroups(), nullptr); // initialised as the trend factory's pens are
    EXPECT_EQ(pen->GetStatus(), CString(u"Idle"));
    Script s(disp);
    EXPECT_EQ(s.put(u"LineWidth", i4(3)), S_OK);
    EXPECT_EQ(pen->getLineInfo().getWidth(), 3);
    disp->Release();
    factory->Release();
    EXPECT_EQ(QCModuleLockCount(), locks);
}

} // namespace
