/*
 * Describes the contract as run-time data: the record layout, the enumerations, the interfaces
 * with their members, the events and the coclasses, gathered into one library that
 * registerTypeLibrary hands to the platform. Each description is built on first use in a
 * function-local static and refers to others by address, so asking for the library builds whatever
 * it still needs: coclasses lead to their interfaces, and the interfaces that take a definition
 * lead to the record. The DISPIDs given here are the ones the proxies send, so the two must change
 * together.
 */
#include "server/contract/dastrell_type_library.h"

#include "platform/com/invoke_thunk.h"

#include <cstddef>

using namespace vodid::com;

namespace dastrell {

// Lists the fields of SQuodra by name, type and byte offset, in the order the structure declares
// them. Both the type library and the proxies' record argument use this one table, so a field
// added to the structure has to be added here too, or code that works from the table will not see
// it.
const RecordInfoData& squodraRecord() {
    static const RecordInfoData r = [] {
        RecordInfoData d;
        d.guid = GUID_SQuodra;
        d.name = u"SQuodra";
        d.size = sizeof(SQuodra);
// Uses the name both as UTF-16 text and as the member to measure, so a misspelt field does not
// compile. With 8-byte pointers, FIELD(IsSPT, VT_I4) gives the text "IsSPT" and offset 24, after
// three BSTRs.
#define FIELD(name, vt) RecordFieldInfo{u## #name, vt, ULONG(offsetof(SQuodra, name))}
        // The types are written by hand and must match the structure. The two enumerations can go
        // as VT_I4 because their underlying type is int32_t.
        d.fields = {FIELD(AliasName, VT_BSTR),
                    FIELD(UniqueId, VT_BSTR),
                    FIELD(ConnectionString, VT_BSTR),
                    FIELD(IsSPT, VT_I4),
                    FIELD(TableName, VT_BSTR),
                    FIELD(KeyField, VT_BSTR),
                    FIELD(TimeField, VT_BSTR),
                    FIELD(TimeConversionType, VT_I4),
                    FIELD(IsGMTTime, VT_I4),
                    FIELD(TagNameField, VT_BSTR),
                    FIELD(TagName, VT_BSTR),
                    FIELD(QualityField, VT_BSTR),
                    FIELD(ValueField, VT_BSTR),
                    FIELD(AdditionalFilter, VT_BSTR),
                    FIELD(ScaleType, VT_I4),
                    FIELD(ScaleX, VT_R8),
                    FIELD(ScaleY, VT_R8)};
#undef FIELD
        return d;
    }();
    return r;
}

namespace {

// The element type is VARIANT even where the contract delivers VT_R8 or VT_I4 vectors. The
// by-reference flag is not part of it: the array parameters of OnNewDataEx use it as it stands.
constexpr VARTYPE kArrayOut = VT_ARRAY | VT_VARIANT;

// Fills in what the three dual interfaces have in common. COM describes a dual interface as a
// dispatch type with the dual flag. The caller adds the members and then has the vtable slots
// assigned.
TypeInfoData dualInterface(const GUID& iid, const char16_t* name, const char16_t* doc) {
    TypeInfoData d;
    d.guid = iid;
    d.name = name;
    d.kind = TKIND_DISPATCH;
    d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    d.doc = doc;
    return d;
}

// The values come from the contract's enumeration, so a changed value follows by itself, but a new
// enumerator has to be added to the list. GUID_NULL means that the type has no identifier of its
// own.
const TypeInfoData& enumTimeConvType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = GUID_NULL;
        d.name = u"enumTimeConv";
        d.kind = TKIND_ENUM;
        d.constants = {
            {u"timeNormal", timeNormal}, {u"timeKSSec", timeKSSec}, {u"timeMSFileTime", timeMSFileTime}};
        return d;
    }();
    return t;
}

// Built like enumTimeConvType, with the names repeated as text and the values taken from the
// contract.
const TypeInfoData& enumScalingFormulaType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = GUID_NULL;
        d.name = u"enumScalingFormula";
        d.kind = TKIND_ENUM;
        d.constants = {{u"scalingFormula1", scalingFormula1}, {u"scalingFormula2", scalingFormula2}};
        return d;
    }();
    return t;
}

const TypeInfoData& squodraType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = GUID_SQuodra;
        d.name = u"SQuodra";
        d.kind = TKIND_RECORD;
        // Points at the shared field table rather than repeating it, so the library and the record
        // arguments cannot disagree on the layout.
        d.record = &squodraRecord();
        return d;
    }();
    return t;
}

// The interfaces are defined further down; calling their functions here builds them when needed.
const TypeInfoData& vodidServerClass() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = CLSID_VodidServer;
        d.name = u"VodidServer";
        d.kind = TKIND_COCLASS;
        d.flags = TYPEFLAG_FCANCREATE;
        d.doc = u"VodidServer Class";
        // The stored addresses stay valid because they refer to function-local statics, which last
        // until the program ends. IVodidServer is the default interface, and IStatusInfo has to be
        // asked for.
        d.implemented = {{&vodidServerType(), IMPLTYPEFLAG_FDEFAULT}, {&statusInfoType(), 0}};
        return d;
    }();
    return t;
}

const TypeInfoData& vodidItemClass() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = CLSID_VodidItem;
        d.name = u"VodidItem";
        d.kind = TKIND_COCLASS;
        d.flags = TYPEFLAG_FCANCREATE;
        d.doc = u"VodidItem Class";
        // The two default entries do not clash: one is the default interface that clients call,
        // the other, with the source flag, is the default event interface that the item calls on
        // its clients.
        d.implemented = {{&vodidItemType(), IMPLTYPEFLAG_FDEFAULT},
                         {&itemEventsType(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                         {&dataReductionType(), 0}};
        return d;
    }();
    return t;
}

} // namespace

const TypeInfoData& vodidServerType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dualInterface(IID_IVodidServer, u"IVodidServer", u"IVodidServer Interface");
        // Each entry ties a DISPID and a name to the member function itself, in the declaration
        // order of the interface. The record parameter carries its field table, and a retval
        // parameter comes back as the result of Invoke.
        d.members = {
            method<&IVodidServer::GetVodidItem>(1, u"GetVodidItem",
                                                {record(u"pItemDef", squodraRecord()), retval(u"ppUnk")}),
            method<&IVodidServer::_ReleaseInternalVodidItem>(2, u"_ReleaseInternalVodidItem", {u"pUnk"}),
            method<&IVodidServer::GetCurrentItemCount>(3, u"GetCurrentItemCount", {retval(u"lCount")}),
            method<&IVodidServer::GetServerGUID>(4, u"GetServerGUID", {retval(u"a_pbstrGUID")}),
        };
        // Chosen by position: index 1 is _ReleaseInternalVodidItem, and a member inserted before
        // it would take over this text.
        d.members[1].doc = u"method ReleaseVodidItem";
        // Comes after the list is complete, since a member added later would get no slot.
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// Owner and UpdateRate have two entries each under one DISPID, one for reading and one for
// writing, so a member is identified by its DISPID together with its invoke kind.
const TypeInfoData& vodidItemType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dualInterface(IID_IVodidItem, u"IVodidItem", u"IVodidItem Interface");
        // Parameters marked opt have the default 0, so a late-bound GetRange can end after pData
        // and leave its three flags at 0. In SetMin only bGetPrev may be left out; bMinIsATimeType
        // is required.
        d.members = {
            method<&IVodidItem::Initialize>(1, u"Initialize", {record(u"pItemDef", squodraRecord())}),
            propget<&IVodidItem::get_Initialized>(2, u"Initialized"),
            method<&IVodidItem::Start>(3, u"Start"),
            method<&IVodidItem::Stop>(4, u"Stop"),
            propget<&IVodidItem::get_Started>(5, u"Started"),
            propget<&IVodidItem::get_Owner>(6, u"Owner"),
            propputref<&IVodidItem::putref_Owner>(6, u"Owner"),
            method<&IVodidItem::SendNewSamples>(7, u"SendNewSamples", {opt(u"bEx", 0)}),
            propget<&IVodidItem::get_UpdateRate>(8, u"UpdateRate"),
            propput<&IVodidItem::put_UpdateRate>(8, u"UpdateRate"),
            method<&IVodidItem::GetRange>(9, u"GetRange",
                                          {in(u"vMin"), in(u"vMax"), out(u"pData", kArrayOut),
                                           opt(u"bUseTimeField", 0), opt(u"bGetPrev", 0),
                                           opt(u"bGetNext", 0)}),
            method<&IVodidItem::GetMinMax>(10, u"GetMinMax",
                                           {out(u"vMin", VT_VARIANT), out(u"vMax", VT_VARIANT)}),
            method<&IVodidItem::SetMin>(11, u"SetMin",
                                        {in(u"vMin"), in(u"bMinIsATimeType"), opt(u"bGetPrev", 0)}),
            method<&IVodidItem::GetRangeEx>(12, u"GetRangeEx",
                                            {in(u"vMin"), in(u"vMax"), out(u"pValues", kArrayOut),
                                             out(u"pTimes", kArrayOut), out(u"pQuals", kArrayOut),
                                             out(u"pSeqs", kArrayOut), opt(u"bUseTimeField", 0),
                                             opt(u"bGetPrev", 0), opt(u"bGetNext", 0)}),
            method<&IVodidItem::GetRangeWithDeadband>(
                13, u"GetRangeWithDeadband",
                {in(u"vMin"), in(u"vMax"), in(u"vXDeadband"), out(u"pValues", kArrayOut),
                 out(u"pTimes", kArrayOut), out(u"pQuals", kArrayOut), out(u"pSeqs", kArrayOut),
                 opt(u"bUseTimeField", 0), opt(u"bGetPrev", 0), opt(u"bGetNext", 0)}),
        };
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// The item's coclass lists this interface without the default flag, so a client reaches it through
// QueryInterface.
const TypeInfoData& dataReductionType() {
    static const TypeInfoData t = [] {
        TypeInfoData d =
            dualInterface(IID_IVodidDataReduction, u"IVodidDataReduction", u"IVodidDataReduction Interface");
        d.members = {method<&IVodidDataReduction::SetXDeadband>(1, u"SetXDeadband", {in(u"vXDeadband")})};
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// Filled in without dualInterface because IStatusInfo derives from IUnknown: it is a plain
// interface type without the dual and dispatchable flags. Its method still has a DISPID, under
// which the proxy sends it.
const TypeInfoData& statusInfoType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_IStatusInfo;
        d.name = u"IStatusInfo";
        d.kind = TKIND_INTERFACE;
        d.flags = TYPEFLAG_FOLEAUTOMATION;
        d.doc = u"IStatusInfo Interface";
        d.members = {method<&IStatusInfo::GetStatusEx>(1, u"GetStatusEx", {in(u"a_dwCookie")})};
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// The event interface has no C++ methods to take signatures from, so the parameters are spelled
// out by hand. No vtable slots are assigned, as a sink is reached only through Invoke.
const TypeInfoData& itemEventsType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__IVodidItemEvents;
        d.name = u"_IVodidItemEvents";
        d.kind = TKIND_DISPATCH;
        d.doc = u"_IVodidItemEvents Interface";
        // The packed array goes by reference. bstrConnectionGUID is optional in OnNewData but
        // required in OnDBFail.
        d.members = {
            described(INVOKE_FUNC, DISPID_OnNewData, u"OnNewData",
                      {{u"varData", VARTYPE(VT_BYREF | VT_ARRAY | VT_VARIANT), PARAMFLAG_FIN},
                       {u"bstrConnectionGUID", VT_BSTR, USHORT(PARAMFLAG_FIN | PARAMFLAG_FOPT)}},
                      VT_HRESULT),
            described(
                INVOKE_FUNC, DISPID_OnDBFail, u"OnDBFail",
                {{u"hrFailReason", VT_I4, PARAMFLAG_FIN}, {u"bstrConnectionGUID", VT_BSTR, PARAMFLAG_FIN}},
                VT_HRESULT),
        };
        return d;
    }();
    return t;
}

// Its DISPIDs are 1 and 2 as in _IVodidItemEvents, so only the interface identifier tells the two
// sets of events apart. Here the four vectors are separate parameters passed by value, with
// qualities before sequences, the reverse of the packed array.
const TypeInfoData& itemEventsExType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__IVodidItemEventsEx;
        d.name = u"_IVodidItemEventsEx";
        d.kind = TKIND_DISPATCH;
        d.doc = u"_IVodidItemEventsEx Interface";
        d.members = {
            described(INVOKE_FUNC, DISPID_OnNewDataEx, u"OnNewDataEx",
                      {{u"varValues", kArrayOut, PARAMFLAG_FIN},
                       {u"varTimes", kArrayOut, PARAMFLAG_FIN},
                       {u"varQuals", kArrayOut, PARAMFLAG_FIN},
                       {u"varSeqs", kArrayOut, PARAMFLAG_FIN},
                       {u"bstrConnectionGUID", VT_BSTR, PARAMFLAG_FIN},
                       {u"dtCurServerUTC", VT_DATE, PARAMFLAG_FIN}},
                      VT_HRESULT),
            described(
                INVOKE_FUNC, DISPID_OnDBFailEx, u"OnDBFailEx",
                {{u"hrFailReason", VT_I4, PARAMFLAG_FIN}, {u"bstrConnectionGUID", VT_BSTR, PARAMFLAG_FIN}},
                VT_HRESULT),
        };
        return d;
    }();
    return t;
}

// The first call builds the descriptions that do not exist yet. Their references must never form a
// circle, because entering the initialization of a function-local static again from within itself
// is undefined behavior.
const TypeLibData& typeLibrary() {
    static const TypeLibData l = [] {
        TypeLibData d;
        d.libid = LIBID_DASTRELLLib;
        d.name = u"DASTRELLLib";
        d.major = 1;
        d.minor = 0;
        d.doc = u"Orvalis Vodid Datasource Server Type Library";
        // A type that is missing from this list is not part of the library, even when a listed
        // coclass refers to it.
        d.types = {&enumTimeConvType(), &enumScalingFormulaType(), &squodraType(),    &vodidServerType(),
                   &vodidItemType(),    &dataReductionType(),      &statusInfoType(), &itemEventsType(),
                   &itemEventsExType(), &vodidServerClass(),       &vodidItemClass()};
        return d;
    }();
    return l;
}

// Has no guard of its own against repeated calls; registerProxyFaces calls it inside its
// call_once. The data passed on is static and lasts until the program ends.
void registerTypeLibrary() {
    register_type_library(typeLibrary());
}

} // namespace dastrell
