/*
 * Builds a member table for each cluster-manager interface the control calls and for the manager's
 * event interface, then makes them known to the process. Each builder keeps its table in a
 * function-local static, so the references handed out stay valid until the process ends.
 * clusterManagerTypes gathers the tables, and registerClusterManagerTypes passes them to the
 * type-info registry before it registers the rpc table faces. In the dual tables a member's DISPID
 * and slot are one number, fixed by the declaration order in the header, so both must change
 * together.
 */
#include "trend/cluster_manager_interfaces.h"

#include "platform/base/text_convert.h"
#include "platform/com/invoke_thunk.h"
#include "platform/rpc/proxy.h"

#include <mutex>
#include <string>

using namespace vodid::com;

namespace vodid::trend {

namespace {

// A slot the control does not call, kept so that the later slots stay in place.
template <auto PM> MemberInfo filler(SHORT slot) {
    // The slot number gives the name, the DISPID and the table position: filler<&I::Reserved8>(8)
    // yields a member "Reserved8" with DISPID 8 at slot 8. The method pointer and the number are
    // passed separately, so whoever edits a table must keep them in step.
    const std::u16string name = u"Reserved" + std::u16string(vodid::fromUtf8(std::to_string(slot)));
    return method<PM>(slot, name.c_str(), {}, slot);
}

// Common head of a dual interface's table, one that can be called through its function table as
// well as through IDispatch. The event table is not built from it, because a pure dispatch
// interface has no slots of its own.
TypeInfoData dual(REFIID iid, const char16_t* name) {
    TypeInfoData d;
    d.guid = iid;
    d.name = name;
    d.kind = TKIND_DISPATCH;
    d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    return d;
}

const TypeInfoData& serverType() {
    // The lambda lets the table be filled step by step and still be stored as const. The language
    // runs it at the first call only and makes concurrent first callers wait for it.
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSServer, u"INSServer");
        using I = INSServer;
        d.members = {
            propget<&I::get_Name>(7, u"Name", {u"pVal"}, 7),
            filler<&I::Reserved8>(8),
            filler<&I::Reserved9>(9),
            filler<&I::Reserved10>(10),
            filler<&I::Reserved11>(11),
            filler<&I::Reserved12>(12),
            filler<&I::Reserved13>(13),
            filler<&I::Reserved14>(14),
            propget<&I::get_MachineName>(15, u"MachineName", {u"pVal"}, 15),
            filler<&I::Reserved16>(16),
            propget<&I::get_ThirdString>(17, u"ThirdString", {u"pVal"}, 17),
            filler<&I::Reserved18>(18),
            propget<&I::get_ClassId>(19, u"ClassId", {u"pVal"}, 19),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& serverEntryType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSServerEntry, u"INSServerEntry");
        using I = INSServerEntry;
        // The useful member is the last one: get_Server at 14 leads from a list entry to the
        // server object, and the fillers 7 to 13 keep it there.
        d.members = {
            filler<&I::Reserved7>(7),   filler<&I::Reserved8>(8),
            filler<&I::Reserved9>(9),   filler<&I::Reserved10>(10),
            filler<&I::Reserved11>(11), filler<&I::Reserved12>(12),
            filler<&I::Reserved13>(13), propget<&I::get_Server>(14, u"Server", {u"pVal"}, 14),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& serversType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSServers, u"INSServers");
        using I = INSServers;
        // Count stands before Item here, at 7 and 8, whereas the two cluster collections below
        // have Item at 8 and Count at 9. A table copied from one to the other would send calls to
        // the wrong slot.
        d.members = {
            propget<&I::get_Count>(7, u"Count", {u"pVal"}, 7),
            propget<&I::get_Item>(8, u"Item", {u"index", u"pVal"}, 8),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& clusterType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSCluster, u"INSCluster");
        using I = INSCluster;
        d.members = {
            propget<&I::get_Servers>(7, u"Servers", {u"pVal"}, 7),
            propget<&I::get_Name>(8, u"Name", {u"pVal"}, 8),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& clusterNamesType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSClusterNames, u"INSClusterNames");
        using I = INSClusterNames;
        d.members = {
            filler<&I::Reserved7>(7),
            propget<&I::get_Item>(8, u"Item", {u"index", u"pVal"}, 8),
            propget<&I::get_Count>(9, u"Count", {u"pVal"}, 9),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& clustersType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSClusters, u"INSClusters");
        using I = INSClusters;
        // Looks the same as the name list's table, yet get_Item takes a plain LONG here and a
        // VARIANT there. The entries give only parameter names; the types come from the method
        // pointer.
        d.members = {
            filler<&I::Reserved7>(7),
            propget<&I::get_Item>(8, u"Item", {u"index", u"pVal"}, 8),
            propget<&I::get_Count>(9, u"Count", {u"pVal"}, 9),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& namespaceType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_INSNamespace, u"INSNamespace");
        using I = INSNamespace;
        // ClusterName and ServerType are described as puts only, so this table offers no way to
        // read them back.
        d.members = {
            filler<&I::Reserved7>(7),
            propput<&I::put_ClusterName>(8, u"ClusterName", {u"newVal"}, 8),
            filler<&I::Reserved9>(9),
            propput<&I::put_ServerType>(10, u"ServerType", {u"newVal"}, 10),
            filler<&I::Reserved11>(11),
            filler<&I::Reserved12>(12),
            propget<&I::get_ConfigPath>(13, u"ConfigPath", {u"pVal"}, 13),
            filler<&I::Reserved14>(14),
            filler<&I::Reserved15>(15),
            propget<&I::get_ClusterNames>(16, u"ClusterNames", {u"pVal"}, 16),
            propget<&I::get_Clusters>(17, u"Clusters", {u"pVal"}, 17),
        };
        return d;
    }();
    return t;
}

const TypeInfoData& managerType() {
    static const TypeInfoData t = [] {
        TypeInfoData d = dual(IID_IClusterManager, u"IClusterManager");
        using I = IClusterManager;
        // Suspend and Resume belong together but are not neighbours: ReportFailure at 27 and
        // Namespace at 28 lie between slots 26 and 29.
        d.members = {
            filler<&I::Reserved7>(7),
            filler<&I::Reserved8>(8),
            filler<&I::Reserved9>(9),
            filler<&I::Reserved10>(10),
            filler<&I::Reserved11>(11),
            filler<&I::Reserved12>(12),
            filler<&I::Reserved13>(13),
            filler<&I::Reserved14>(14),
            filler<&I::Reserved15>(15),
            filler<&I::Reserved16>(16),
            filler<&I::Reserved17>(17),
            filler<&I::Reserved18>(18),
            filler<&I::Reserved19>(19),
            filler<&I::Reserved20>(20),
            filler<&I::Reserved21>(21),
            filler<&I::Reserved22>(22),
            propget<&I::get_ActiveServerName>(23, u"ActiveServerName", {u"pVal"}, 23),
            propget<&I::get_ActiveServer>(24, u"ActiveServer", {u"pVal"}, 24),
            filler<&I::Reserved25>(25),
            method<&I::Suspend>(26, u"Suspend", {}, 26),
            method<&I::ReportFailure>(27, u"ReportFailure", {}, 27),
            propget<&I::get_Namespace>(28, u"Namespace", {u"pVal"}, 28),
            method<&I::Resume>(29, u"Resume", {}, 29),
        };
        return d;
    }();
    return t;
}

// The event interface has no C++ class to take a method pointer from, so its single member is
// described by hand, with the parameter type VT_I4 written out. It is reached by DISPID through
// Invoke, hence no slot and no dual flag.
const TypeInfoData& eventsType() {
    static const TypeInfoData t = [] {
        TypeInfoData d;
        d.guid = DIID__IClusterManagerEvents;
        d.name = u"_IClusterManagerEvents";
        d.kind = TKIND_DISPATCH;
        d.members = {described(INVOKE_FUNC, DISPID_ActiveServerChanged, u"ActiveServerChanged",
                               {in(u"lReason", VT_I4)})};
        return d;
    }();
    return t;
}

} // namespace

// An interface comes after those its methods return: server, entry, server list, cluster, and
// later namespace before manager. A new dual interface needs a line here and another in
// registerClusterManagerTypes.
const std::vector<const TypeInfoData*>& clusterManagerTypes() {
    static const std::vector<const TypeInfoData*> types = {
        &serverType(),   &serverEntryType(), &serversType(), &clusterType(), &clusterNamesType(),
        &clustersType(), &namespaceType(),   &managerType(), &eventsType()};
    return types;
}

// A caller that arrives while another is registering waits until that one has finished, so nobody
// returns to a half-filled registry. If the body throws, the flag stays unset and the next call
// starts again.
void registerClusterManagerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TypeInfoData* t : clusterManagerTypes())
            register_type_info(*t);
        // The event interface gets no face: it adds no slots to IDispatch, so there are no slot
        // calls to turn into calls by DISPID.
        vodid::rpc::register_table_face<INSServer>();
        vodid::rpc::register_table_face<INSServerEntry>();
        vodid::rpc::register_table_face<INSServers>();
        vodid::rpc::register_table_face<INSCluster>();
        vodid::rpc::register_table_face<INSClusterNames>();
        vodid::rpc::register_table_face<INSClusters>();
        vodid::rpc::register_table_face<INSNamespace>();
        vodid::rpc::register_table_face<IClusterManager>();
    });
}

} // namespace vodid::trend
