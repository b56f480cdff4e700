// The values at the reading cursor: filled by the trend graph, read by scripts through IDispatch.
#include "trend/cursor_value.h"

#include <gtest/gtest.h>

namespace {

VARIANT i4(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

HRESULT call(IDispatch* disp, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
    DISPPARAMS dp{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // Initialises without clearing, so whatever result held before is not released. A caller
    // reusing a VARIANT must first have cleared it or taken over its reference.
    VariantInit(result);
    return disp->Invoke(id, IID_NULL, 0, flags, &dp, result, nullptr, nullptr);
}

TEST(CursorValues, TwoValuesThroughTheirDispatchMaps) {
    const LONG locks = QCModuleLockCount();
    auto* values = static_cast<CCursorValues*>(RUNTIME_CLASS(CCursorValues)->CreateObject());
    EXPECT_EQ(values->GetAutomationRefCount(), 1); // the creator's reference
    values->AddValue(12.5, 45000.5, u"Steam", TRENDCURSOR_VALUE_GOOD);
    values->AddValue(3.0, 45000.25, u"Flow", TRENDCURSOR_VALUE_MISSING);
    // One lock for the list and one for each of the two values.
    EXPECT_EQ(QCModuleLockCount(), locks + 3);
    IDispatch* disp = values->GetIDispatch(FALSE);

    VARIANT r;
    ASSERT_EQ(call(disp, 1, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.lVal, 2);
    // Item 3 answers a null object; Item 1 (also the default member) the first pen's value.
    ASSERT_EQ(call(disp, 3, DISPATCH_METHOD, {i4(3)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, nullptr);
    // Both flags are passed together, as script engines do when the syntax does not tell a call
    // from a property read.
    ASSERT_EQ(call(disp, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {i4(1)}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    // Takes over the reference in r, which is reused below without being cleared.
    IDispatch* first = r.pdispVal;
    VARIANT name;
    ASSERT_EQ(call(first, 3, DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(std::u16string(name.bstrVal), u"Steam");
    VariantClear(&name);
    VARIANT date;
    ASSERT_EQ(call(first, 2, DISPATCH_PROPERTYGET, {}, &date), S_OK);
    EXPECT_DOUBLE_EQ(date.date, 45000.5);
    void* p = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_ITRENDCursorValue, &p), S_OK);
    // The successful query added a reference; kept, it would hold the lock count above its
    // starting value at the end.
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(first->QueryInterface(IID_ITRENDCursorValues, &p), E_NOINTERFACE);
    // GetAt counts from 0 while Item counts from 1, so index 1 is the second value, "Flow".
    EXPECT_EQ(values->GetAt(1)->GetPointQuality(), TRENDCURSOR_VALUE_MISSING);

    // RemoveAll lets go of the list's references; the script's copy of the first value lives on.
    ASSERT_EQ(call(disp, 2, DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(values->GetCountValue(), 0);
    // The second value is gone; the list itself and the value held by first remain.
    EXPECT_EQ(QCModuleLockCount(), locks + 2);
    first->Release();
    values->InternalRelease();
    EXPECT_EQ(QCModuleLockCount(), locks);
}

TEST(CursorValues, ReleasingTheListReleasesItsValues) {
    const LONG locks = QCModuleLockCount();
    auto* values = static_cast<CCursorValues*>(RUNTIME_CLASS(CCursorValues)->CreateObject());
    for (int i = 0; i < 12; ++i)
        values->AddValue(i, 0, u"Pen", TRENDCURSOR_VALUE_APPROXIMATE);
    VARIANT r;
    ASSERT_EQ(call(values->GetIDispatch(FALSE), DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_UNKNOWN);
    // The enumerator was handed out with a reference of its own, which has to go before the final
    // count.
    VariantClear(&r);
    values->InternalRelease();
    EXPECT_EQ(QCModuleLockCount(), locks);
}

} // namespace
