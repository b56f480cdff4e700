// The table of the editor's interface: each position of the function table is the member the table
// names for it, so that a call by position, through IDispatch or through the rpc face meets one method.
#include "platform/com/type_info.h"
#include "trend/iquillane.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the vtable index of a virtual member function. Under the Itanium C++ ABI as used on
// x86-64, a pointer to a virtual member holds 1 plus the byte offset of its vtable entry, so 25
// means offset 24 and, with eight-byte pointers, entry 3. A non-virtual member would hold a code
// address instead and give a meaningless number.
template <class PM> size_t entryOf(PM pm) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // Stops the build where a member pointer is not this pair of words, because the copy below
    // would then read the wrong bytes.
    static_assert(sizeof(PM) == sizeof(raw));
    std::memcpy(&raw, &pm, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}

TEST(QuillaneType, EveryPositionFromSevenToThirtyThreeInOrder) {
    const vodid::com::TypeInfoData& t = vodid::trend::quillaneType();
    EXPECT_TRUE(IsEqualIID(t.guid, vodid::makeGuid("{D14F8242-CDE8-11D3-919C-0050DA0AAB36}")));
    EXPECT_EQ(t.name, u"IQuillane");
    EXPECT_TRUE(t.flags & TYPEFLAG_FDUAL);
    // IUnknown takes positions 0 to 2 and IDispatch 3 to 6, so the interface's own members start
    // at 7.
    EXPECT_EQ(t.first_own_slot(), 7);
    ASSERT_EQ(t.members.size(), 27u);

    // Position p is C++ entry p + shift (the virtual destructor's entries follow IUnknown's three).
    const size_t shift = entryOf(&IDispatch::GetTypeInfoCount) - 3;
    // One row for each expected position. The same number is also expected as the dispid, and
    // params counts the arguments as the table lists them.
    struct Expect {
        SHORT position;
        const char16_t* name;
        size_t entry;
        int params;
    } expected[] = {
        {7, u"EditDefinition", entryOf(&IQuillane::EditDefinition), 3},
        {8, u"SelectDefinition", entryOf(&IQuillane::SelectDefinition), 2},
        {9, u"OfferDatabase", entryOf(&IQuillane::OfferDatabase), 2},
        {10, u"GetIdForName", entryOf(&IQuillane::GetIdForName), 2},
        {11, u"Reserved11", entryOf(&IQuillane::Reserved11), 0},
        {12, u"Reserved12", entryOf(&IQuillane::Reserved12), 0},
        {13, u"OpenDatabase", entryOf(&IQuillane::OpenDatabase), 1},
        {14, u"UniqueId", entryOf(&IQuillane::get_UniqueId), 1},
        {15, u"AliasName", entryOf(&IQuillane::get_AliasName), 1},
        {16, u"ConnectionString", entryOf(&IQuillane::get_ConnectionString), 1},
        {17, u"TableName", entryOf(&IQuillane::get_TableName), 1},
        {18, u"IsSPT", entryOf(&IQuillane::get_IsSPT), 1},
        {19, u"IsGMTTime", entryOf(&IQuillane::get_IsGMTTime), 1},
        {20, u"TimeConversionType", entryOf(&IQuillane::get_TimeConversionType), 1},
        {21, u"TimeField", entryOf(&IQuillane::get_TimeField), 1},
        {22, u"QualityField", entryOf(&IQuillane::get_QualityField), 1},
        {23, u"ValueField", entryOf(&IQuillane::get_ValueField), 1},
        {24, u"TagNameField", entryOf(&IQuillane::get_TagNameField), 1},
        {25, u"TagName", entryOf(&IQuillane::get_TagName), 1},
        {26, u"AdditionalFilter", entryOf(&IQuillane::get_AdditionalFilter), 1},
        {27, u"ScaleType", entryOf(&IQuillane::get_ScaleType), 1},
        {28, u"ScaleX", entryOf(&IQuillane::get_ScaleX), 1},
        {29, u"ScaleY", entryOf(&IQuillane::get_ScaleY), 1},
        {30, u"KeyField", entryOf(&IQuillane::get_KeyField), 1},
        {31, u"GetDataSourceList", entryOf(&IQuillane::GetDataSourceList), 2},
        {32, u"AddDefinition", entryOf(&IQuillane::AddDefinition), 13},
        {33, u"DefineDataSources", entryOf(&IQuillane::DefineDataSources), 3},
    };
    for (const Expect& e : expected) {
        // Adds the position to every failure message in this pass, since the checks below are the
        // same for all rows.
        SCOPED_TRACE(e.position);
        const vodid::com::MemberInfo* m = t.find_member_by_slot(e.position);
        // An assertion rather than an expectation, because the lines below dereference m.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->name, e.name);
        EXPECT_EQ(m->dispid, e.position);
        EXPECT_EQ(static_cast<int>(m->params.size()), e.params);
        EXPECT_TRUE(m->thunk); // every position answers, through IDispatch too
        // Ties the table to the C++ declaration order. With two destructor entries
        // GetTypeInfoCount is entry 5, so shift is 2 and position 7 must be entry 9; a method
        // inserted or moved in the interface breaks the match from there on.
        EXPECT_EQ(e.entry, static_cast<size_t>(e.position) + shift);
    }
    // The out and in-out kinds the face reads by: position 8's id is in-out, the reads' values out.
    const vodid::com::MemberInfo* select = t.find_member_by_slot(8);
    EXPECT_EQ(select->params[0].vt, VT_BYREF | VT_BSTR);
    EXPECT_TRUE(select->params[0].is_in() && select->params[0].is_out());
    EXPECT_EQ(select->params[1].vt, VT_BYREF | VT_BOOL);
    EXPECT_EQ(t.find_member_by_slot(18)->params[0].vt, VT_BYREF | VT_BOOL);
    EXPECT_EQ(t.find_member_by_slot(20)->params[0].vt, VT_BYREF | VT_I2);
    EXPECT_EQ(t.find_member_by_slot(28)->params[0].vt, VT_BYREF | VT_R8);

    ITypeInfo* info = nullptr;
    // Builds a real ITypeInfo from the table, to check that the function count survives the
    // conversion. Failures stop the test here because info and attr are used next.
    ASSERT_EQ(vodid::com::CreateTypeInfoFromTable(t, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, 27);
    // The attributes belong to the type info and go back to it before its last reference is
    // released.
    info->ReleaseTypeAttr(attr);
    info->Release();
}

} // namespace
