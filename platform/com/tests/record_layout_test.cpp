// Records described by their table: copies and frees field by field, fields by name, records in VARIANTs.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/com/record_layout.h"

namespace {

// Mixes owned strings with plain numbers. The LONG between two pointers may be followed by
// padding, which is why the table takes its offsets from offsetof.
struct Definition {
    BSTR ConnectionString;
    LONG IsSPT;
    BSTR TableName;
    double ScaleX;
};

constexpr GUID GUID_Definition = {0x7F6E5D01, 0x7777, 0x4888, {0x88, 0x88, 0, 0, 0, 0, 0, 0x01}};

// One shared description for both tests. The order of the fields counts: the library test asks for
// index 3 and expects ScaleX. Each type and offset must match the struct, because copying and
// freeing go by this table alone.
const vodid::com::RecordInfoData& definition_record() {
    static const vodid::com::RecordInfoData r{
        GUID_Definition,
        u"Definition",
        sizeof(Definition),
        {{u"ConnectionString", VT_BSTR, offsetof(Definition, ConnectionString)},
         {u"IsSPT", VT_I4, offsetof(Definition, IsSPT)},
         {u"TableName", VT_BSTR, offsetof(Definition, TableName)},
         {u"ScaleX", VT_R8, offsetof(Definition, ScaleX)}}};
    return r;
}

TEST(RecordLayoutTest, CopiesFreesAndAccessesFieldsByName) {
    CComPtr<IRecordInfo> info;
    ASSERT_EQ(vodid::com::CreateRecordInfo(definition_record(), &info), S_OK);
    ULONG size = 0;
    info->GetSize(&size);
    EXPECT_EQ(size, sizeof(Definition));

    // The null TableName is deliberate: copying must accept it, and PutField later fills it in the
    // copy.
    Definition d{SysAllocString(u"DSN=trend"), 1, nullptr, 2.5};
    void* copy = nullptr;
    ASSERT_EQ(info->RecordCreateCopy(&d, &copy), S_OK);
    auto* c = static_cast<Definition*>(copy);
    EXPECT_NE(c->ConnectionString, d.ConnectionString); // its own string
    EXPECT_EQ(std::u16string(c->ConnectionString), u"DSN=trend");
    EXPECT_EQ(c->TableName, nullptr); // a null string stays null
    EXPECT_DOUBLE_EQ(c->ScaleX, 2.5);

    VARIANT v;
    VariantInit(&v);
    // Field names are matched without regard to case.
    ASSERT_EQ(info->GetField(copy, u"isspt", &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 1);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_I4;
    text.lVal = 42;
    // The field's type in the table decides what is stored: the VT_I4 42 becomes the string "42",
    // owned by the record.
    ASSERT_EQ(info->PutField(INVOKE_PROPERTYPUT, copy, u"TableName", &text), S_OK); // converted to BSTR
    EXPECT_EQ(std::u16string(c->TableName), u"42");
    EXPECT_EQ(info->GetField(copy, u"Nope", &v), DISP_E_UNKNOWNNAME);

    // A record in a VARIANT is copied and freed through its record info.
    VARIANT rv;
    // rv takes over the copy, so it is not destroyed separately. A record VARIANT also owns a
    // reference to its record info; plain assignment to pRecInfo adds none, hence the AddRef,
    // which VariantClear later balances.
    VariantInit(&rv);
    rv.vt = VT_RECORD;
    rv.pvRecord = copy;
    rv.pRecInfo = info;
    info.p->AddRef();
    VARIANT rv2;
    VariantInit(&rv2);
    ASSERT_EQ(VariantCopy(&rv2, &rv), S_OK);
    // A different address shows that the record itself was copied; both VARIANTs are then cleared
    // independently.
    ASSERT_NE(rv2.pvRecord, rv.pvRecord);
    EXPECT_EQ(std::u16string(static_cast<Definition*>(rv2.pvRecord)->TableName), u"42");
    VariantClear(&rv2);
    VariantClear(&rv); // destroys the copy and its strings
    // d was never handed over, so its string is still the test's to free.
    SysFreeString(d.ConnectionString);

    ULONG n = 0;
    // A null name array asks only for the number of fields.
    info->GetFieldNames(&n, nullptr);
    EXPECT_EQ(n, 4u);
}

TEST(RecordLayoutTest, FoundThroughItsLibrary) {
    // type and lib are static because the library points to its types and the type to its record
    // table; those addresses must outlive the registration.
    static const vodid::com::TypeInfoData type = [] {
        vodid::com::TypeInfoData t;
        t.guid = GUID_Definition;
        t.name = u"Definition";
        t.kind = TKIND_RECORD;
        t.record = &definition_record();
        return t;
    }();
    static const vodid::com::TypeLibData lib = [] {
        vodid::com::TypeLibData l;
        l.libid = {0x7F6E5D02, 0x7777, 0x4888, {0x88, 0x88, 0, 0, 0, 0, 0, 0x01}};
        l.name = u"DEFLib";
        l.types = {&type};
        return l;
    }();
    vodid::com::register_type_library(lib);
    CComPtr<IRecordInfo> info;
    // Asks for version 1.0. lib sets no version itself, so the match rests on the defaults of
    // TypeLibData.
    ASSERT_EQ(GetRecordInfoFromGuids(lib.libid, 1, 0, 0, GUID_Definition, &info), S_OK);
    BSTR name = nullptr;
    info->GetName(&name);
    EXPECT_EQ(std::u16string(name), u"Definition");
    SysFreeString(name);
    CComPtr<ITypeInfo> ti;
    ASSERT_EQ(info->GetTypeInfo(&ti), S_OK);
    VARDESC* vd = nullptr;
    // Indexes count from 0, so 3 is ScaleX. The descriptor belongs to ti and goes back through
    // ReleaseVarDesc.
    ASSERT_EQ(ti->GetVarDesc(3, &vd), S_OK);
    EXPECT_EQ(vd->oInst, offsetof(Definition, ScaleX));
    EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_R8);
    ti->ReleaseVarDesc(vd);
    CComPtr<IRecordInfo> again;
    ASSERT_EQ(GetRecordInfoFromTypeInfo(ti, &again), S_OK);
    // Looks the record up a second way, through its type information, and both results must
    // describe the same type.
    EXPECT_TRUE(again->IsMatchingType(info));
}

} // namespace
