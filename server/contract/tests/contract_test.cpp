/*
 * Checks that the contract's type tables agree with the C++ interfaces and with the record's
 * layout. A small fake item is called through IDispatch, so a call has to pass from a DISPID and
 * packed VARIANTs through the tables to the typed method, which stores what arrived in public
 * fields for the test to compare. The tests that need lookups register the library first, which
 * may be repeated, so they can run alone or in any order.
 */
#include "platform/com/com_object.h"
#include "platform/com/com_variant.h"
#include "platform/com/dispatch_impl.h"
#include "server/contract/dastrell_type_library.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// An item that records what reaches it through IDispatch.
class RecordingItem : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVodidItem> {
public:
    BEGIN_COM_MAP(RecordingItem)
    COM_INTERFACE_ENTRY(IVodidItem)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT Initialize(SQuodra* def) override {
        table = def && def->TableName ? def->TableName : u"";
        return S_OK;
    }
    HRESULT get_Initialized(LONG* p) override { return *p = 1, S_OK; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT get_Started(LONG* p) override { return *p = 0, S_OK; }
    HRESULT get_Owner(IUnknown** p) override { return *p = nullptr, S_OK; }
    HRESULT putref_Owner(IUnknown*) override { return S_OK; }
    HRESULT SendNewSamples(LONG bEx) override { return ex = bEx, S_OK; }
    HRESULT get_UpdateRate(LONG* p) override { return *p = rate, S_OK; }
    HRESULT put_UpdateRate(LONG v) override { return rate = v, S_OK; }
    HRESULT GetRange(VARIANT vMin, VARIANT, SAFEARRAY** pData, LONG useTime, LONG prev, LONG next) override {
        // A bound that did not arrive as VT_I4 is recorded as -1, so a wrongly converted argument
        // fails the comparison with 5.
        minSeen = vMin.vt == VT_I4 ? vMin.lVal : -1;
        // One decimal digit per flag: useTime 1, prev 0 and next 1 would give 101.
        flags = useTime * 100 + prev * 10 + next;
        *pData = SafeArrayCreateVector(VT_VARIANT, 0, 4);
        return S_OK;
    }
    HRESULT GetMinMax(VARIANT* a, VARIANT* b) override {
        a->vt = b->vt = VT_I4;
        a->lVal = 1;
        b->lVal = 9;
        return S_OK;
    }
    HRESULT SetMin(VARIANT, LONG, LONG) override { return S_OK; }
    HRESULT GetRangeEx(VARIANT, VARIANT, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, LONG, LONG,
                       LONG) override {
        return S_OK;
    }
    HRESULT GetRangeWithDeadband(VARIANT, VARIANT, VARIANT, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**,
                                 SAFEARRAY**, LONG, LONG, LONG) override {
        return E_QDR_BAD_DEFINITION;
    }

    std::u16string table;
    // ex and flags start at -1, so that a 0 seen later proves that the call arrived with its
    // defaults filled in.
    LONG ex = -1, rate = 0, minSeen = 0, flags = -1;
};

} // namespace

TEST(Contract, RecordCarriesItsSeventeenFieldsInOrder) {
    const auto& rec = dastrell::squodraRecord();
    // Asserted first, because index 16 below is the last valid one and a shorter table must stop
    // the test here.
    ASSERT_EQ(rec.fields.size(), 17u);
    EXPECT_EQ(rec.fields[0].name, u"AliasName");
    EXPECT_EQ(rec.fields[7].name, u"TimeConversionType");
    EXPECT_EQ(rec.fields[16].name, u"ScaleY");
    // The offset and the size have to match the in-memory layout of SQuodra, since they describe
    // where its fields lie.
    EXPECT_EQ(rec.fields[16].offset, offsetof(SQuodra, ScaleY));
    EXPECT_EQ(rec.size, sizeof(SQuodra));
    EXPECT_EQ(E_QDR_RACE_CONDITION_FOUND, HR(0x8004F208));
}

TEST(Contract, ItemMembersAreCallableThroughIDispatchWithTheirDefaults) {
    dastrell::registerTypeLibrary();
    CComObject<RecordingItem>* item = nullptr;
    ASSERT_EQ(CComObject<RecordingItem>::CreateInstance(&item), S_OK);
    // CreateInstance hands out an object with a count of zero; this reference keeps it alive until
    // the Release at the end.
    item->AddRef();
    IDispatch* disp = static_cast<IVodidItem*>(item);

    // The lower-case spelling finds GetRangeWithDeadband because IDispatch names are matched
    // without regard to case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"getrangewithdeadband")};
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 13);

    // GetRange(5, 9, &data) with the three optional flags left out.
    SAFEARRAY* data = nullptr;
    CComVariant args[3];
    // DISPPARAMS holds the arguments last to first: args[2] is the minimum 5, args[1] the maximum
    // 9 and args[0] the by-reference output array.
    args[0].vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    args[0].pparray = &data;
    args[1] = CComVariant(9);
    args[2] = CComVariant(5);
    DISPPARAMS dp{args, nullptr, 3, 0};
    CComVariant result;
    ASSERT_EQ(disp->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(item->minSeen, 5);
    EXPECT_EQ(item->flags, 0);
    ASSERT_NE(data, nullptr);
    SafeArrayDestroy(data);
    // args[0] still points to data, whose array was just destroyed; emptying it leaves the
    // destructor nothing to follow.
    args[0].vt = VT_EMPTY;

    // The property UpdateRate, put then get.
    CComVariant rate(200);
    // A property put passes its new value as a named argument, which must carry
    // DISPID_PROPERTYPUT.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&rate, &putId, 1, 1};
    ASSERT_EQ(disp->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant got;
    ASSERT_EQ(disp->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(got.vt, VT_I4);
    EXPECT_EQ(got.lVal, 200);

    // SendNewSamples' optional flag defaults to 0.
    ASSERT_EQ(disp->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(item->ex, 0);
    item->Release();
}

TEST(Contract, LibraryListsBothEventInterfacesAndTheCoclasses) {
    dastrell::registerTypeLibrary();
    const auto& lib = dastrell::typeLibrary();
    EXPECT_EQ(lib.doc, u"Orvalis Vodid Datasource Server Type Library");
    // Compared by address: the lookup has to return the table itself, not an equal copy.
    EXPECT_EQ(vodid::com::find_type_info(DIID__IVodidItemEventsEx), &dastrell::itemEventsExType());
    const auto* item = vodid::com::find_type_info(CLSID_VodidItem);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->implemented.size(), 3u);
    EXPECT_EQ(item->implemented[1].type, &dastrell::itemEventsType());
    EXPECT_EQ(item->implemented[1].flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    const auto* newData = dastrell::itemEventsExType().find_member(DISPID_OnNewDataEx, DISPATCH_METHOD);
    ASSERT_NE(newData, nullptr);
    // Six matches the number of arguments that fireOnNewDataEx packs for this event.
    EXPECT_EQ(newData->params.size(), 6u);
}
