// IDispatch built from a type-information table: names, argument mapping, conversion, errors, and the
// ITypeInfo / ITypeLib views of the same table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/com/class_info.h"
#include "platform/com/com_bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/type_info.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

using namespace vodid::com;

constexpr IID IID_ICalc = {0x1D2C3B4A, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID LIBID_CalcLib = {0x1D2C3B4A, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// A dual interface, callable through its vtable or through Invoke. The order of the methods
// matters: after the seven slots of IDispatch, Subtract is slot 7 and Area slot 15, and calc_table
// lists its members in the same order. A new method has to go into the same place in both.
class ICalc : public IDispatch {
public:
    virtual HRESULT Subtract(LONG a, LONG b, LONG* result) = 0;
    virtual HRESULT Scale(double value, LONG factor, double* result) = 0;
    virtual HRESULT Swap(LONG* a, LONG* b) = 0;
    virtual HRESULT get_Name(BSTR* value) = 0;
    virtual HRESULT put_Name(BSTR value) = 0;
    virtual HRESULT IsMissing(VARIANT v, VARIANT_BOOL* missing) = 0;
    virtual HRESULT Fail(LONG code) = 0;
    virtual HRESULT Join(BSTR a, BSTR b, BSTR* result) = 0;
    // Naming the struct here also declares it, which is enough for a pointer; the definition
    // follows the interface.
    virtual HRESULT Area(struct CalcSize* size, LONG* result) = 0;
};
struct CalcSize {
    LONG cx;
    LONG cy;
};
} // namespace
VODID_INTERFACE_IID(ICalc, IID_ICalc)

namespace {

// Describes CalcSize field by field for callers that cannot see the C++ type. Size and offsets
// come from sizeof and offsetof, so they follow a change in layout, but a new field must be added
// by hand. The static keeps the data at one address for the parameter that refers to it.
const RecordInfoData& calc_size_record() {
    static const RecordInfoData r{
        {0x1D2C3B4A, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
        u"CalcSize",
        sizeof(CalcSize),
        {{u"cx", VT_I4, offsetof(CalcSize, cx)}, {u"cy", VT_I4, offsetof(CalcSize, cy)}}};
    return r;
}

// Builds the table on first use and keeps it at a fixed address, which calc_lib and the coclass
// table store as a pointer. The getter and the putter of Name share DISPID 4 and are told apart by
// the invoke flags. Parameters marked retval are not passed by the caller but come back as the
// result of Invoke.
const TypeInfoData& calc_table() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_ICalc;
        d.name = u"ICalc";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        d.doc = u"Calculator";
        d.members = {
            method<&ICalc::Subtract>(1, u"Subtract", {u"a", u"b", retval(u"result")}),
            method<&ICalc::Scale>(2, u"Scale", {u"value", opt(u"factor", 2), retval(u"result")}),
            method<&ICalc::Swap>(3, u"Swap", {inout(u"a"), inout(u"b")}),
            propget<&ICalc::get_Name>(4, u"Name"),
            propput<&ICalc::put_Name>(4, u"Name"),
            method<&ICalc::IsMissing>(5, u"IsMissing", {opt(u"v"), retval(u"missing", VT_BOOL)}),
            method<&ICalc::Fail>(6, u"Fail", {u"code"}),
            method<&ICalc::Join>(7, u"Join", {u"a", opt(u"b", u"!"), retval(u"result")}),
            method<&ICalc::Area>(8, u"Area", {record(u"size", calc_size_record()), retval(u"result")}),
        };
        // Must follow the filling of members, since it numbers the entries already in the list.
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// Groups the interface table into a library with version 1.2; the table itself sets no version, so
// type information reports this one.
const TypeLibData& calc_lib() {
    static const TypeLibData l = [] {
        TypeLibData d;
        d.libid = LIBID_CalcLib;
        d.name = u"CALCLib";
        d.doc = u"Calculator Type Library";
        d.major = 1;
        d.minor = 2;
        d.types = {&calc_table()};
        return d;
    }();
    return l;
}

// Writes just the ICalc methods. The IDispatch methods come from IDispatchImpl, which uses the
// type table to turn DISPIDs and VARIANTs into calls on them.
class CCalc : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<ICalc> {
public:
    BEGIN_COM_MAP(CCalc)
    COM_INTERFACE_ENTRY(ICalc)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT Subtract(LONG a, LONG b, LONG* r) override {
        *r = a - b;
        return S_OK;
    }
    HRESULT Scale(double v, LONG f, double* r) override {
        *r = v * f;
        return S_OK;
    }
    HRESULT Swap(LONG* a, LONG* b) override {
        std::swap(*a, *b);
        return S_OK;
    }
    // The returned string is a fresh allocation that the caller has to free.
    HRESULT get_Name(BSTR* v) override {
        *v = SysAllocString(name.c_str());
        return S_OK;
    }
    HRESULT put_Name(BSTR v) override {
        // A null BSTR stands for an empty string in COM, but a u16string cannot be assigned from a
        // null pointer.
        name = v ? v : u"";
        return S_OK;
    }
    // The type and the code are both tested, because a VT_ERROR with another code is a real
    // argument and not an omitted one.
    HRESULT IsMissing(VARIANT v, VARIANT_BOOL* m) override {
        *m = (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Fail(LONG code) override {
        // Records the text and the interface as this thread's error object and returns the code,
        // from which Invoke later fills the caller's EXCEPINFO.
        return AtlReportError(CLSID_NULL, u"calculation failed", IID_ICalc, static_cast<HRESULT>(code));
    }
    HRESULT Area(CalcSize* size, LONG* r) override {
        *r = size->cx * size->cy;
        return S_OK;
    }
    HRESULT Join(BSTR a, BSTR b, BSTR* r) override {
        std::u16string s = std::u16string(a ? a : u"") + (b ? b : u"");
        *r = SysAllocString(s.c_str());
        return S_OK;
    }

    std::u16string name = u"calc";
};

VARIANT var_i4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT var_r8(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
// Allocates a string, so the VARIANT must be cleared once. Arguments handed to call() are cleared
// there; others are cleared by the test that made them.
VARIANT var_str(const char16_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
}

class DispatchInvokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any use of the object, whose dispatch calls depend on the table. It runs
        // again for each test, so registering the same library repeatedly has to work.
        register_type_library(calc_lib());
        ASSERT_EQ(CComObject<CCalc>::CreateInstance(&obj), S_OK);
        obj->AddRef();
        // Goes through ICalc, the interface that the table describes, to reach its IDispatch base.
        disp = static_cast<IDispatch*>(static_cast<ICalc*>(obj));
    }
    void TearDown() override { obj->Release(); }

    // Calls with arguments given in declaration order (reversed into rgvarg here).
    HRESULT call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                 std::vector<DISPID> named = {}, UINT* argErr = nullptr, EXCEPINFO* ei = nullptr) {
        // Reverses everything, then turns the named part back so that rgvarg[i] matches named[i].
        // With args {3, 10} and named {1}, rg is {10, 3} and 10 goes to position 1. With args {5,
        // 2} and named {1, 0}, the second reversal restores {5, 2}.
        std::vector<VARIANT> rg(args.rbegin(), args.rend());
        // Named arguments are passed first: callers list them at the end of `args`.
        std::reverse(rg.begin(), rg.begin() + static_cast<long>(named.size()));
        DISPPARAMS dp{rg.data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(rg.size()),
                      static_cast<UINT>(named.size())};
        HRESULT hr = disp->Invoke(id, IID_NULL, 0, flags, &dp, result, ei, argErr);
        // The vectors copy the VARIANTs but not the strings in them, so this single pass frees
        // what the caller allocated inline. For by-reference arguments the variable pointed to is
        // left alone.
        for (VARIANT& v : rg)
            VariantClear(&v);
        return hr;
    }

    CComObject<CCalc>* obj = nullptr;
    IDispatch* disp = nullptr;
};

TEST_F(DispatchInvokeTest, NamesResolveIgnoringCaseWithParameterPositions) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"sUBTRACT"), const_cast<LPOLESTR>(u"B"),
                        const_cast<LPOLESTR>(u"a")};
    DISPID ids[3];
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    // The first id is the DISPID of the member, the rest are zero-based parameter positions. The
    // two values of 1 thus mean different things: Subtract itself and its second parameter.
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Subtract"), const_cast<LPOLESTR>(u"zz")};
    // One unknown parameter name fails the call as a whole, yet the names that were found keep
    // their ids.
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, unknown, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    LPOLESTR missing[] = {const_cast<LPOLESTR>(u"Nope")};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, missing, 1, 0, ids), DISP_E_UNKNOWNNAME);
}

TEST_F(DispatchInvokeTest, PositionalArgumentsAreReversedAndConverted) {
    VARIANT r;
    VariantInit(&r);
    // rgvarg[0] is the last argument: 10 - 3.
    ASSERT_EQ(call(1, DISPATCH_METHOD, {var_i4(10), var_str(u"3")}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 7);

    // Text that is no number: type mismatch, puArgErr the index into rgvarg (b is rgvarg[0]).
    UINT argErr = 99;
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_i4(10), var_str(u"x")}, &r, {}, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Here the first declared argument is the bad one, and after the reversal it sits at
    // rgvarg[1].
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_str(u"y"), var_i4(1)}, &r, {}, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
}

TEST_F(DispatchInvokeTest, ParameterCountErrors) {
    VARIANT r;
    VariantInit(&r);
    // The table lists three parameters for Subtract, but the result is not the caller's to pass,
    // so exactly two are accepted.
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_i4(1)}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_i4(1), var_i4(2), var_i4(3)}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call(99, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
    // A named argument that names no parameter.
    UINT argErr = 99;
    // The single name belongs to the last argument, which call() puts at rgvarg[0]; hence index 0
    // in the error.
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_i4(1), var_i4(2)}, &r, {7}, &argErr), DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(argErr, 0u);
    // Only b named, a missing and not optional.
    EXPECT_EQ(call(1, DISPATCH_METHOD, {var_i4(2)}, &r, {1}), DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(DispatchInvokeTest, OptionalDefaultsAndNamedArguments) {
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(call(2, DISPATCH_METHOD, {var_r8(3)}, &r), S_OK); // factor defaults to 2
    EXPECT_DOUBLE_EQ(r.dblVal, 6);
    // A missing marker for an optional parameter takes the default too.
    VARIANT missing;
    // VT_ERROR with this code is the standard way to leave out an argument while keeping its place
    // in the list.
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(call(2, DISPATCH_METHOD, {var_r8(4), missing}, &r), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, 8);
    // factor by name (DISPID 1 = its position), value by position.
    ASSERT_EQ(call(2, DISPATCH_METHOD, {var_r8(3), var_i4(10)}, &r, {1}), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, 30);
    // Both by name, in any order.
    ASSERT_EQ(call(2, DISPATCH_METHOD, {var_i4(5), var_r8(2)}, &r, {1, 0}), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, 10);

    // An optional VARIANT without default arrives as the missing marker; a string default converts.
    ASSERT_EQ(call(5, DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(5, DISPATCH_METHOD, {var_i4(0)}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    ASSERT_EQ(call(7, DISPATCH_METHOD, {var_str(u"hi")}, &r), S_OK);
    EXPECT_EQ(std::u16string(r.bstrVal), u"hi!");
    // Needed here because the result is a string; the earlier numeric and boolean results own no
    // memory and r could be reused as it was.
    VariantClear(&r);
}

TEST_F(DispatchInvokeTest, ByReferenceArgumentsAreWrittenBack) {
    LONG a = 1, b = 2;
    VARIANT ra, rb;
    VariantInit(&ra);
    VariantInit(&rb);
    ra.vt = VT_BYREF | VT_I4;
    ra.plVal = &a;
    rb.vt = VT_BYREF | VT_I4;
    rb.plVal = &b;
    // The VARIANTs are copied on the way, but their pointers still lead to a and b, so the swap
    // shows up in these locals.
    ASSERT_EQ(call(3, DISPATCH_METHOD, {ra, rb}, nullptr), S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Script style: by-reference VARIANTs holding other types are converted and written back.
    VARIANT va = var_str(u"5"), vb = var_i4(6);
    VARIANT pa, pb;
    VariantInit(&pa);
    VariantInit(&pb);
    pa.vt = VT_BYREF | VT_VARIANT;
    pa.pvarVal = &va;
    pb.vt = VT_BYREF | VT_VARIANT;
    pb.pvarVal = &vb;
    ASSERT_EQ(call(3, DISPATCH_METHOD, {pa, pb}, nullptr), S_OK);
    // The text 5 was converted to a number, swapped with 6 and stored back as a LONG, so the
    // caller's variable changes its type as well as its value.
    EXPECT_EQ(va.vt, VT_I4);
    EXPECT_EQ(va.lVal, 6);
    EXPECT_EQ(vb.lVal, 5);

    // A plain value where an in-out LONG* is expected does not fit.
    UINT argErr = 99;
    // The by-value argument is the first one declared, so it is reported as rgvarg[1]; rb still
    // refers to b and would fit.
    EXPECT_EQ(call(3, DISPATCH_METHOD, {var_i4(1), rb}, nullptr, {}, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
}

TEST_F(DispatchInvokeTest, RecordsPassByTheirLayout) {
    CalcSize size{6, 7};
    VARIANT rec;
    VariantInit(&rec);
    rec.vt = VT_RECORD;
    rec.pvRecord = &size;
    VARIANT r;
    VariantInit(&r);
    // The record travels as a pointer to size on this stack, and Area multiplies its fields: 6 * 7
    // = 42.
    ASSERT_EQ(call(8, DISPATCH_METHOD, {rec}, &r), S_OK);
    EXPECT_EQ(r.lVal, 42);
    UINT argErr = 99;
    EXPECT_EQ(call(8, DISPATCH_METHOD, {var_i4(1)}, &r, {}, &argErr), DISP_E_TYPEMISMATCH);
    // The table gives a marshaller the record's fields.
    const ParamInfo& p = calc_table().find_member(8, DISPATCH_METHOD)->params[0];
    ASSERT_NE(p.record, nullptr);
    EXPECT_EQ(p.record->size, sizeof(CalcSize));
    EXPECT_EQ(p.record->fields[1].offset, offsetof(CalcSize, cy));
}

TEST(ErrorInfoTest, ErrorObjectsArePerThread) {
    AtlReportError(CLSID_NULL, u"mine", IID_ICalc, E_FAIL);
    // Joined at once, so the new thread has looked and found nothing before this thread collects
    // its own error, which must still be there.
    std::thread([] {
        IErrorInfo* other = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &other), S_FALSE);
        EXPECT_EQ(other, nullptr);
    }).join();
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR d = nullptr;
    info->GetDescription(&d);
    EXPECT_EQ(std::u16string(d), u"mine");
    GUID g{};
    info->GetGUID(&g);
    EXPECT_TRUE(IsEqualGUID(g, IID_ICalc));
    SysFreeString(d);
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE); // handed over once
}

TEST_F(DispatchInvokeTest, PropertyGetAndPut) {
    VARIANT r;
    VariantInit(&r);
    // Script callers often cannot tell a property read from a call without arguments, so they set
    // both flags. DISPID 4 has no plain method and the getter is chosen.
    ASSERT_EQ(call(4, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(std::u16string(r.bstrVal), u"calc");
    VariantClear(&r);
    ASSERT_EQ(call(4, DISPATCH_PROPERTYPUT, {var_str(u"new")}, nullptr, {DISPID_PROPERTYPUT}), S_OK);
    EXPECT_EQ(obj->name, u"new");
    // A put must name its value DISPID_PROPERTYPUT.
    EXPECT_EQ(call(4, DISPATCH_PROPERTYPUT, {var_str(u"x")}, nullptr), DISP_E_PARAMNOTOPTIONAL);
    // A method has no put.
    EXPECT_EQ(call(1, DISPATCH_PROPERTYPUT, {var_i4(1)}, nullptr, {DISPID_PROPERTYPUT}),
              DISP_E_MEMBERNOTFOUND);
    // Neither of the two refused calls got as far as changing the name.
    EXPECT_EQ(obj->name, u"new");
}

TEST_F(DispatchInvokeTest, FailingMemberGivesExceptionWithErrorInfo) {
    EXCEPINFO ei{};
    VARIANT r;
    VariantInit(&r);
    // Fail returns its argument as the HRESULT. Invoke reports the general DISP_E_EXCEPTION and
    // puts the member's own code in scode; wCode stays 0 because only one of the two may be set.
    EXPECT_EQ(call(6, DISPATCH_METHOD, {var_i4(static_cast<LONG>(0x80040201))}, &r, {}, nullptr, &ei),
              DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, static_cast<SCODE>(0x80040201));
    EXPECT_EQ(ei.wCode, 0);
    ASSERT_NE(ei.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(ei.bstrDescription), u"calculation failed");
    // The strings in an EXCEPINFO belong to the caller, so they are freed here once checked.
    clear_excepinfo(&ei);
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE); // consumed by the call
}

TEST_F(DispatchInvokeTest, TypeInfoDescribesTheTable) {
    UINT count = 0;
    ASSERT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    CComPtr<ITypeInfo> ti;
    ASSERT_EQ(disp->GetTypeInfo(0, 0, &ti), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID_ICalc));
    // Eight DISPIDs give nine functions because reading and writing Name are separate entries. The
    // methods inherited from IDispatch are not included.
    EXPECT_EQ(ta->cFuncs, 9);
    EXPECT_EQ(ta->wMajorVerNum, 1);
    EXPECT_EQ(ta->wMinorVerNum, 2);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    // The structure belongs to the type information object and must go back through it, as
    // FUNCDESC does below, rather than being freed directly.
    ti->ReleaseTypeAttr(ta);

    FUNCDESC* fd = nullptr;
    // The argument is an index into the member list, not a DISPID: index 1 is the second entry,
    // whose memid is 2.
    ASSERT_EQ(ti->GetFuncDesc(1, &fd), S_OK); // Scale
    EXPECT_EQ(fd->memid, 2);
    EXPECT_EQ(fd->invkind, INVOKE_FUNC);
    EXPECT_EQ(fd->oVft, 8 * static_cast<SHORT>(sizeof(void*))); // after IDispatch's 7 slots and Subtract
    // Unlike a call through Invoke, the description includes the result parameter, so value,
    // factor and result make three.
    ASSERT_EQ(fd->cParams, 3);
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_R8);
    EXPECT_TRUE(fd->lprgelemdescParam[1].paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT);
    // The pointer to the default value has meaning only when the flag checked just above is set.
    EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue.lVal, 2);
    EXPECT_EQ(fd->lprgelemdescParam[2].tdesc.vt, VT_PTR);
    EXPECT_EQ(fd->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_R8);
    EXPECT_TRUE(fd->lprgelemdescParam[2].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
    ti->ReleaseFuncDesc(fd);

    BSTR names[4];
    UINT got = 0;
    // This method takes a member id, not an index, so 1 means Subtract here.
    ASSERT_EQ(ti->GetNames(1, names, 4, &got), S_OK);
    ASSERT_EQ(got, 3u); // the method and its two caller parameters
    EXPECT_EQ(std::u16string(names[0]), u"Subtract");
    EXPECT_EQ(std::u16string(names[2]), u"b");
    for (UINT i = 0; i < got; ++i)
        SysFreeString(names[i]);

    BSTR name = nullptr, doc = nullptr;
    // MEMBERID_NIL asks about the type itself instead of one of its members; the two null pointers
    // skip the help details.
    ASSERT_EQ(ti->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), u"ICalc");
    EXPECT_EQ(std::u16string(doc), u"Calculator");
    SysFreeString(name);
    SysFreeString(doc);

    // ITypeInfo::Invoke on the interface pointer.
    VARIANT args[2] = {var_i4(1), var_i4(9)};
    // Built without call(), so the arguments are already in reversed order: args[0] is b = 1 and
    // args[1] is a = 9, giving 8.
    DISPPARAMS dp{args, nullptr, 2, 0};
    VARIANT r;
    VariantInit(&r);
    // Takes the object as an ICalc pointer, because the members are called through that
    // interface's vtable.
    ASSERT_EQ(ti->Invoke(static_cast<ICalc*>(obj), 1, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.lVal, 8);

    // Slots for a marshaller: the own members follow IDispatch's seven, inherited ones are found too.
    ASSERT_NE(calc_table().find_member_by_slot(7), nullptr);
    EXPECT_EQ(calc_table().find_member_by_slot(7)->name, u"Subtract");
    // IUnknown fills slots 0 to 2 and the four IDispatch methods slots 3 to 6, so Invoke is the
    // last one before Subtract.
    ASSERT_NE(dispatch_type_info().find_member_by_slot(6), nullptr);
    EXPECT_EQ(dispatch_type_info().find_member_by_slot(6)->name, u"Invoke");
    // Nine members starting at slot 7 end at slot 15, so 16 is the first number past the table.
    EXPECT_EQ(calc_table().find_member_by_slot(16), nullptr);

    // The base of a dual interface is IDispatch.
    HREFTYPE href = 0;
    // Base types are reached in two steps: an index gives a reference handle, and the handle gives
    // the type information.
    ASSERT_EQ(ti->GetRefTypeOfImplType(0, &href), S_OK);
    CComPtr<ITypeInfo> base;
    ASSERT_EQ(ti->GetRefTypeInfo(href, &base), S_OK);
    TYPEATTR* ba = nullptr;
    ASSERT_EQ(base->GetTypeAttr(&ba), S_OK);
    EXPECT_TRUE(IsEqualGUID(ba->guid, IID_IDispatch));
    base->ReleaseTypeAttr(ba);
}

TEST_F(DispatchInvokeTest, DriverCallsByNameInNaturalOrder) {
    CComDispatchDriver drv(disp);
    VARIANT a = var_i4(10), b = var_i4(4), r;
    VariantInit(&r);
    // The driver takes arguments as declared and does the reversing itself, so this is 10 - 4. The
    // name is matched without regard to case.
    ASSERT_EQ(drv.Invoke2(u"subtract", &a, &b, &r), S_OK);
    EXPECT_EQ(r.lVal, 6);
    VARIANT name = var_str(u"driven");
    // The driver names the value DISPID_PROPERTYPUT on its own, which the tests using call() have
    // to spell out.
    ASSERT_EQ(drv.PutPropertyByName(u"Name", &name), S_OK);
    ASSERT_EQ(drv.GetPropertyByName(u"NAME", &r), S_OK);
    EXPECT_EQ(std::u16string(r.bstrVal), u"driven");
    VariantClear(&r);
    VariantClear(&name);
    VARIANT code = var_i4(static_cast<LONG>(E_ACCESSDENIED));
    EXPECT_EQ(drv.Invoke1(u"Fail", &code), DISP_E_EXCEPTION);
    // The call itself returns the general exception code, so the member's real error has to be
    // read from the driver.
    EXPECT_EQ(drv.LastException().scode, E_ACCESSDENIED);
    // This fails while the name is being resolved, before a member could be called, so the error
    // differs from that of a failing method.
    EXPECT_EQ(drv.Invoke0(u"NoSuchMethod"), DISP_E_UNKNOWNNAME);
}

TEST(TypeLibRegistration, RegisterLoadAndUnregister) {
    // Declared first and so destroyed last, after the type library pointers below.
    ScopedRegistry registry("vodid-typelib");
    ASSERT_TRUE(registry.ok());
    register_type_library(calc_lib());

    CComPtr<ITypeLib> tl;
    // Making the table known to the process is not enough: loading by id fails until
    // RegisterTypeLib has made its entry.
    EXPECT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0, &tl), TYPE_E_LIBNOTREGISTERED);
    CComPtr<ITypeLib> made;
    ASSERT_EQ(CreateTypeLibFromTable(calc_lib(), &made), S_OK);
    ASSERT_EQ(RegisterTypeLib(made, u"/opt/calc/libcalc.so", nullptr), S_OK);

    ASSERT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0, &tl), S_OK); // 1.2 serves a request for 1.0
    EXPECT_EQ(tl->GetTypeInfoCount(), 1u);
    CComPtr<ITypeInfo> ti;
    ASSERT_EQ(tl->GetTypeInfoOfGuid(IID_ICalc, &ti), S_OK);
    BSTR path = nullptr;
    // Asks for the exact version 1.2 and gets back the path given at registration, in a string the
    // caller frees.
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_CalcLib, 1, 2, 0, &path), S_OK);
    EXPECT_EQ(std::u16string(path), u"/opt/calc/libcalc.so");
    SysFreeString(path);

    ASSERT_EQ(UnRegisterTypeLib(LIBID_CalcLib, 1, 2, 0, SYS_WIN64), S_OK);
    // Passing the address of a CComPtr that still holds a pointer could overwrite it and lose a
    // reference, so tl is emptied before it is used again.
    tl.Release();
    EXPECT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0, &tl), TYPE_E_LIBNOTREGISTERED);
}

} // namespace

namespace {

constexpr CLSID CLSID_CalcClass = {0x1D2C3B4A, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr IID DIID_CalcEvents = {0x1D2C3B4A, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

TEST(ClassInfoTest, CoclassTableGivesClassInfoAndDefaultSource) {
    // Both tables are static because coclass stores the address of events, and registration may
    // keep using them after this test returns.
    static const TypeInfoData events = [] {
        TypeInfoData t;
        t.guid = DIID_CalcEvents;
        t.name = u"_CalcEvents";
        t.kind = TKIND_DISPATCH;
        // No C++ interface stands behind the events, so kind, id and parameter type are written
        // out instead of being taken from a member pointer as in calc_table.
        t.members = {described(INVOKE_FUNC, 1, u"Done", {in(u"value", VT_I4)})};
        return t;
    }();
    static const TypeInfoData coclass = [] {
        TypeInfoData t;
        t.guid = CLSID_CalcClass;
        t.name = u"Calc";
        t.kind = TKIND_COCLASS;
        // The position here is the index used with ITypeInfo: 0 is ICalc, 1 the events. Both are
        // defaults, and the source flag marks the second as the interface the object calls rather
        // than implements.
        t.implemented = {{&calc_table(), IMPLTYPEFLAG_FDEFAULT},
                         {&events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
        return t;
    }();
    register_type_info(events);
    register_type_info(coclass);
    // Knows just the CLSID, so the coclass table must be registered before it is asked anything.
    // The object lives on the stack, hence the fixed counts that do not delete it.
    struct Provider : IProvideClassInfo2Impl<&CLSID_CalcClass> {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } provider;
    GUID src{};
    // Finds the entry flagged both default and source; ICalc is also a default, but without the
    // source flag it must not be returned.
    ASSERT_EQ(provider.GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &src), S_OK);
    EXPECT_TRUE(IsEqualGUID(src, DIID_CalcEvents));
    CComPtr<ITypeInfo> ti;
    ASSERT_EQ(provider.GetClassInfo(&ti), S_OK);
    INT flags = 0;
    ASSERT_EQ(ti->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    HREFTYPE h = 0;
    // Index 0 follows the order of the implemented list, so the name read below has to be that of
    // ICalc.
    ASSERT_EQ(ti->GetRefTypeOfImplType(0, &h), S_OK);
    CComPtr<ITypeInfo> first;
    ASSERT_EQ(ti->GetRefTypeInfo(h, &first), S_OK);
    BSTR name = nullptr;
    first->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"ICalc");
    SysFreeString(name);
}

} // namespace
