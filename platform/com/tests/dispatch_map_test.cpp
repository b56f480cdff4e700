// Dispatch maps of command targets: DISPIDs by position, BOOL arguments as 0 / 1, read-only properties,
// the default member, thrown automation errors, and FromIDispatch.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/cmd_target.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"

namespace {

// The value is arbitrary but must differ from the other IIDs used here, since the interface map
// finds an entry by comparing the whole GUID.
constexpr IID IID_ITestItems = {0x6B1A0001, 0x3333, 0x4444, {0x85, 0x55, 0, 0, 0, 0, 0, 0x01}};

// Automation object under test. Its setters and Item store what they received in public fields, so
// a test can compare the raw argument that a handler saw with the VARIANT that was sent.
class CTestItems : public CCmdTarget {
public:
    CTestItems() { EnableAutomation(); }

    LONG GetCount() { return 3; }
    // Allocates a new string on each call and passes ownership on; it ends up in the caller's
    // result VARIANT, which the tests clear.
    BSTR GetLabel() { return SysAllocString(label.c_str()); }
    void SetLabel(LPCTSTR v) { label = v; }
    BOOL GetFlag() { return flag; }
    void SetFlag(BOOL v) { flag = v; }
    // The index counts from 1 and may have any type that converts to VT_I4. A failed conversion
    // and a number outside 1..3 end in the same exception, so lastIndex changes only for a valid
    // index.
    LPDISPATCH Item(const VARIANT* index) {
        VARIANT n;
        VariantInit(&n);
        // The conversion must stay the first operand: n.lVal is meaningful only after it has
        // succeeded, and || stops before reading it otherwise.
        if (FAILED(VariantChangeType(&n, index, 0, VT_I4)) || n.lVal < 1 || n.lVal > 3)
            AfxThrowOleDispatchException(20003, u"Item Not Found In Collection");
        lastIndex = n.lVal;
        // TRUE adds a reference for the caller, so clearing the result VARIANT does not take away
        // the fixture's own reference.
        return GetIDispatch(TRUE);
    }
    double Add(double a, short b) { return a + b; }

    std::u16string label = u"start";
    BOOL flag = FALSE;
    LONG lastIndex = 0;

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
};

// The order of the entries is part of the contract: Count is 1, Label 2, Flag 3 and Item 4, and
// the tests use these numbers directly. Inserting an entry earlier shifts those after it. Add
// carries its own 10000, and DISP_DEFVALUE makes Item reachable as DISPID 0 too.
BEGIN_DISPATCH_MAP(CTestItems, CCmdTarget)
DISP_PROPERTY_EX(CTestItems, "Count", GetCount, SetNotSupported, VT_I4)
DISP_PROPERTY_EX(CTestItems, "Label", GetLabel, SetLabel, VT_BSTR)
DISP_PROPERTY_EX(CTestItems, "Flag", GetFlag, SetFlag, VT_BOOL)
DISP_FUNCTION(CTestItems, "Item", Item, VT_DISPATCH, VTS_VARIANT)
DISP_FUNCTION_ID(CTestItems, "Add", 10000, Add, VT_R8, VTS_R8 VTS_I2)
DISP_DEFVALUE(CTestItems, "Item")
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CTestItems, CCmdTarget)
INTERFACE_PART(CTestItems, IID_ITestItems, Dispatch)
END_INTERFACE_MAP()

class DispatchMapTest : public ::testing::Test {
protected:
    // FALSE adds no reference, so disp is borrowed from obj and must be neither released nor used
    // after TearDown.
    void SetUp() override { disp = obj->GetIDispatch(FALSE); }
    // Gives back the reference that came with construction. A test has to return its own
    // references before this point, or the object outlives the fixture.
    void TearDown() override { obj->InternalRelease(); }

    // The result code is dropped on purpose of the start value: id begins as DISPID_UNKNOWN, so a
    // name that is not found is reported as that.
    DISPID id_of(const char16_t* name) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        DISPID id = DISPID_UNKNOWN;
        disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
        return id;
    }
    // Takes over the contents of v and clears them after the call, so a caller must not clear the
    // same VARIANT again. A property put names its single argument DISPID_PROPERTYPUT, which is
    // how Invoke tells the new value from an index.
    HRESULT put(DISPID id, VARIANT v, EXCEPINFO* ei = nullptr) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS dp{&v, &named, 1, 1};
        HRESULT hr = disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, ei, nullptr);
        VariantClear(&v);
        return hr;
    }
    // Callers list arguments from left to right, while DISPPARAMS holds them last first: {a, 2} is
    // passed as rg[0] = 2, rg[1] = a. Both flags are set so that one helper reads properties and
    // calls methods. The arguments stay the caller's, and r is initialised without being cleared,
    // so an earlier result must be released before r is reused.
    HRESULT get(DISPID id, VARIANT* r, std::vector<VARIANT> args = {}, EXCEPINFO* ei = nullptr) {
        std::vector<VARIANT> rg(args.rbegin(), args.rend());
        DISPPARAMS dp{rg.data(), nullptr, static_cast<UINT>(rg.size()), 0};
        VariantInit(r);
        return disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, r, ei, nullptr);
    }

    CTestItems* obj = new CTestItems();
    IDispatch* disp = nullptr;
};

VARIANT v_i4(LONG x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = x;
    return v;
}

TEST_F(DispatchMapTest, DispidsArePositionsUnlessGiven) {
    EXPECT_EQ(id_of(u"count"), 1);
    EXPECT_EQ(id_of(u"LABEL"), 2);
    EXPECT_EQ(id_of(u"Item"), 4); // by name the position; DISPID 0 reaches the same handler
    EXPECT_EQ(id_of(u"Add"), 10000);
    EXPECT_EQ(id_of(u"Missing"), DISPID_UNKNOWN);

    VARIANT r;
    // DISPID 0 arrives at Item through the default member; index 2 is within 1..3 and is kept in
    // lastIndex.
    ASSERT_EQ(get(0, &r, {v_i4(2)}), S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(obj->lastIndex, 2);
    EXPECT_EQ(CCmdTarget::FromIDispatch(r.pdispVal), obj);
    VariantClear(&r);
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"1.5");
    // The text becomes the double 1.5 and the LONG becomes the short 2, giving 3.5. Swapped
    // arguments would still add up but would round 1.5 on its way to I2.
    ASSERT_EQ(get(10000, &r, {a, v_i4(2)}), S_OK); // converted to the map's R8 and I2
    EXPECT_DOUBLE_EQ(r.dblVal, 3.5);
    // get leaves its arguments alone, so the string is freed here.
    VariantClear(&a);
}

TEST_F(DispatchMapTest, PropertiesConvertAndBoolArrivesAsOne) {
    VARIANT b;
    VariantInit(&b);
    b.vt = VT_BOOL;
    b.boolVal = VARIANT_TRUE;
    // VARIANT_TRUE is -1, while a handler's BOOL is expected to be 1. Plain widening would store
    // -1 in flag; reading back must turn the 1 into VARIANT_TRUE again.
    ASSERT_EQ(put(3, b), S_OK);
    EXPECT_EQ(obj->flag, 1);
    VARIANT r;
    ASSERT_EQ(get(3, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);

    ASSERT_EQ(put(2, v_i4(42)), S_OK); // converted to the map's BSTR
    EXPECT_EQ(obj->label, u"42");
    ASSERT_EQ(get(2, &r), S_OK);
    EXPECT_EQ(std::u16string(r.bstrVal), u"42");
    VariantClear(&r);
}

TEST_F(DispatchMapTest, ErrorsBecomeExceptions) {
    EXCEPINFO ei{};
    // Count names SetNotSupported as its setter, so the put reaches a handler that throws, and
    // Invoke reports the error through ei instead of letting the exception out.
    EXPECT_EQ(put(1, v_i4(5), &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, CTL_E_SETNOTSUPPORTED);
    vodid::com::clear_excepinfo(&ei);

    VARIANT r;
    // 9 converts to VT_I4 but exceeds 3, so Item throws. An EXCEPINFO carries its error in either
    // wCode or scode, hence 20003 in one and 0 in the other.
    EXPECT_EQ(get(4, &r, {v_i4(9)}, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.wCode, 20003);
    EXPECT_EQ(ei.scode, 0);
    ASSERT_NE(ei.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(ei.bstrDescription), u"Item Not Found In Collection");
    vodid::com::clear_excepinfo(&ei);
    // 77 is neither a position in the map nor the given 10000, so no handler runs and the call
    // fails without an exception record.
    EXPECT_EQ(get(77, &r), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchMapTest, InterfaceMapAndOneCount) {
    IUnknown* unk = nullptr;
    ASSERT_EQ(disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    IDispatch* own = nullptr;
    ASSERT_EQ(disp->QueryInterface(IID_ITestItems, reinterpret_cast<void**>(&own)), S_OK);
    // The interface map's Dispatch part and the IUnknown query must yield the same pointer.
    EXPECT_EQ(static_cast<IUnknown*>(own), unk);
    // Three references: the one from construction, unk and own. The refused query below must add
    // none, or the count would not return to 1.
    EXPECT_EQ(obj->m_dwRef, 3);
    IUnknown* other = nullptr;
    EXPECT_EQ(disp->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    own->Release();
    unk->Release();
    EXPECT_EQ(obj->m_dwRef, 1);
    EXPECT_TRUE(obj->IsKindOf<CTestItems>());
    EXPECT_EQ(CCmdTarget::FromIDispatch(nullptr), nullptr);
}

} // namespace

namespace {

constexpr IID DIID_TestSinkEvents = {0x6B1A0002, 0x3333, 0x4444, {0x85, 0x55, 0, 0, 0, 0, 0, 0x01}};

// A command target that receives events through a nested interface part, as the pens do.
class CListener : public CCmdTarget {
public:
    // Sum of the DISPIDs received, so a single event 5 leaves 5 and a repeated delivery would show
    // as 10.
    LONG events = 0;

    // Only Invoke does any work. The source fires by DISPID, so the type information and name
    // lookups can refuse.
    BEGIN_INTERFACE_PART(Events, IDispatch)
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Sets pThis to the CListener that contains this nested part; inside Invoke, this is the
        // part and has no events field.
        METHOD_PROLOGUE(CListener, Events)
        pThis->events += id;
        return S_OK;
    }
    END_INTERFACE_PART(Events)

    DECLARE_INTERFACE_MAP()
};
// Makes a query for the event interface return the Events part, which is how a connection made
// with the listener's plain IUnknown finds its sink.
BEGIN_INTERFACE_MAP(CListener, CCmdTarget)
INTERFACE_PART(CListener, DIID_TestSinkEvents, Events)
END_INTERFACE_MAP()

class CEventSource : public CComObjectRootEx<CComMultiThreadModel>,
                     public IConnectionPointContainerImpl<CEventSource>,
                     public IConnectionPointImpl<CEventSource, &DIID_TestSinkEvents> {
public:
    // Only the container is exposed here; clients reach the connection point through it and the
    // connection point map below.
    BEGIN_COM_MAP(CEventSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CEventSource)
    CONNECTION_POINT_ENTRY(DIID_TestSinkEvents)
    END_CONNECTION_POINT_MAP()
};

TEST(InterfacePartTest, NestedSinkReceivesEventsAndCountsOnItsObject) {
    auto* listener = new CListener();
    CComObject<CEventSource>* src = nullptr;
    ASSERT_EQ(CComObject<CEventSource>::CreateInstance(&src), S_OK);
    // A new CComObject starts with a count of 0, so hold takes the first reference and decides how
    // long src stays valid.
    CComPtr<IUnknown> hold(src->GetUnknown());
    IUnknown* unk = nullptr;
    ASSERT_EQ(listener->ExternalQueryInterface(&IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(hold, unk, DIID_TestSinkEvents, &cookie), S_OK);
    EXPECT_EQ(listener->m_dwRef, 3); // the creator, unk, and the connection point
    EXPECT_EQ(src->FireDispatch(5, nullptr), S_OK);
    EXPECT_EQ(listener->events, 5);
    // Ends the connection's reference; with unk released as well, only the creator's remains.
    ASSERT_EQ(AtlUnadvise(hold, DIID_TestSinkEvents, cookie), S_OK);
    unk->Release();
    EXPECT_EQ(listener->m_dwRef, 1);
    listener->InternalRelease(); // deletes it
}

} // namespace
