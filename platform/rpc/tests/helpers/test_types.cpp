/*
 * Describes the test interface, its events and its record as type-information tables, and
 * registers the class as a local server. Each table is a function-local static built on first use,
 * and register_rpc_test_types hands all three to the process's type registry. The tables are per
 * process, so the server, the client and the test each make that call before using the class.
 * register_rpc_test_class is separate: it writes registry entries that other processes read.
 */
#include "platform/rpc/tests/helpers/test_types.h"

#include <cstddef>

#include "platform/base/text_convert.h"
#include "platform/com/class_factory.h"
#include "platform/com/invoke_thunk.h"

using namespace vodid::com;

namespace {

const TypeInfoData& test_table() {
    // The lambda runs once, even if threads race to the first call, and the returned reference
    // stays valid until the process exits.
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = IID_IRpcTest;
        d.name = u"IRpcTest";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        // Clients pass these numbers straight to Invoke, for example 14 for Hold in GiveHeldTo, so
        // an existing one must not change. DATE is a plain double in C++, so Mix has to name
        // VT_DATE itself.
        d.members = {
            method<&IRpcTest::Echo>(1, u"Echo", {u"v", retval(u"result")}),
            method<&IRpcTest::Describe>(2, u"Describe", {u"v", retval(u"result")}),
            method<&IRpcTest::Swap>(3, u"Swap", {inout(u"a"), inout(u"s")}),
            method<&IRpcTest::Fail>(4, u"Fail", {u"code"}),
            method<&IRpcTest::Fire>(5, u"Fire", {u"count", opt(u"data")}),
            method<&IRpcTest::CreateChild>(6, u"CreateChild", {retval(u"child")}),
            propget<&IRpcTest::get_ObjectCount>(7, u"ObjectCount"),
            propget<&IRpcTest::get_Pid>(8, u"Pid"),
            method<&IRpcTest::Nop>(9, u"Nop"),
            method<&IRpcTest::Wait>(10, u"Wait", {u"ms"}),
            method<&IRpcTest::CallMe>(11, u"CallMe", {u"target", u"n", retval(u"result")}),
            method<&IRpcTest::Mix>(
                12, u"Mix",
                {u"a", u"b", u"c", u"v", u"cy", in(u"d", VT_DATE), u"e", u"f", u"g", retval(u"result")}),
            method<&IRpcTest::Items>(13, u"Items", {u"count", retval(u"enumerator")}),
            method<&IRpcTest::Hold>(14, u"Hold", {u"object"}),
            propget<&IRpcTest::get_Held>(15, u"Held"),
            method<&IRpcTest::GiveHeldTo>(16, u"GiveHeldTo", {u"serverName", retval(u"receiver")}),
            method<&IRpcTest::Twin>(17, u"Twin", {u"kind", retval(u"twin")}),
            method<&IRpcTest::PidOf>(18, u"PidOf", {u"other", retval(u"pid")}),
            method<&IRpcTest::TwinAndPid>(19, u"TwinAndPid", {out(u"twin"), retval(u"pid")}),
        };
        // Comes after the member list, because slots can be given only to members already in the
        // table.
        assign_vtable_slots(d);
        return d;
    }();
    return t;
}

// The events have no C++ interface to derive types from, so each parameter names its own. They are
// listed first to last, while Fire fills its argument array last to first. No vtable slots are
// assigned, as sinks are called through Invoke.
const TypeInfoData& events_table() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID_IRpcTestEvents;
        d.name = u"IRpcTestEvents";
        d.kind = TKIND_DISPATCH;
        d.members = {
            described(INVOKE_FUNC, DISPID_Tick, u"Tick",
                      {in(u"n", VT_I4), in(u"text", VT_BSTR), in(u"data", VT_VARIANT)}),
            described(INVOKE_FUNC, DISPID_Done, u"Done", {in(u"thread", VT_I4)}),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& point_type() {
    // The offsets tie each entry to its field in RpcPoint, so a field added, removed or retyped
    // there needs the same change here.
    static const RecordInfoData rec{GUID_RpcPoint,
                                    u"RpcPoint",
                                    sizeof(RpcPoint),
                                    {{u"x", VT_I4, offsetof(RpcPoint, x)},
                                     {u"y", VT_R8, offsetof(RpcPoint, y)},
                                     {u"name", VT_BSTR, offsetof(RpcPoint, name)},
                                     {u"samples", VT_ARRAY | VT_R8, offsetof(RpcPoint, samples)},
                                     {u"note", VT_LPWSTR, offsetof(RpcPoint, note)}}};
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = GUID_RpcPoint;
        d.name = u"RpcPoint";
        d.kind = TKIND_RECORD;
        // Stores a pointer and not a copy, so rec has to live as long as the table; both are
        // static.
        d.record = &rec;
        return d;
    }();
    return t;
}

} // namespace

const RecordInfoData& rpc_point_record() {
    // Gives the same address on every call, which record_info_for relies on because it caches by
    // address.
    return *point_type().record;
}

void register_rpc_test_types() {
    register_type_info(test_table());
    register_type_info(events_table());
    register_type_info(point_type());
}

HRESULT register_rpc_test_class(const std::string& serverPath, const char16_t* accessPermission,
                                const char16_t* localService) {
    // The two GUIDs repeat CLSID_RpcTest and APPID_RpcTest as text and must change with them.
    // ForceRemove deletes a key before creating it again, so a setting from an earlier
    // registration, such as LocalService, does not linger. NoRemove protects the shared parent
    // keys.
    std::u16string script =
        u"HKCR\n"
        u"{\n"
        u"  VodidRpcTest.Object = s 'Rpc Test' { CLSID = s '{6B1F0E10-7A2C-4E11-9B10-112233445501}' }\n"
        u"  NoRemove CLSID\n"
        u"  {\n"
        u"    ForceRemove {6B1F0E10-7A2C-4E11-9B10-112233445501} = s 'Rpc Test'\n"
        u"    {\n"
        u"      ProgID = s 'VodidRpcTest.Object'\n"
        u"      LocalServer32 = s '%SERVER%'\n"
        u"      val AppID = s '{6B1F0E10-7A2C-4E11-9B10-112233445502}'\n"
        u"    }\n"
        u"  }\n"
        u"  NoRemove AppID\n"
        u"  {\n"
        u"    ForceRemove {6B1F0E10-7A2C-4E11-9B10-112233445502} = s 'Rpc Test'";
    // The block is opened only if it will hold a value. With access "uid:65534" and no service,
    // the AppID line ends in { val AccessPermission = s 'uid:65534' }.
    if (accessPermission || localService) {
        script += u" {";
        if (accessPermission) {
            script += u" val AccessPermission = s '";
            script += accessPermission;
            script += u"'";
        }
        if (localService) {
            script += u" val LocalService = s '";
            script += localService;
            script += u"'";
        }
        script += u" }";
    }
    script += u"\n  }\n}\n";
    // The path takes the place of %SERVER% in the script, and true asks for the entries to be
    // written, not removed.
    return update_registry_from_script(script, true, {{u"SERVER", vodid::fromUtf8(serverPath)}});
}
