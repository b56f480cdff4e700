// The cluster manager's interfaces as the control meets them. They belong to the host product: their
// function tables are fixed by it, so every interface is declared with filler methods wherever the
// manager has methods the control does not call, keeping each called method at its slot (IUnknown 0-2,
// IDispatch 3-6). Each method's DISPID is its slot. Only IClusterManager, INSCluster and the event
// interface have ids of the host product's; the ids of the namespace, the collections and the server
// entries are this stand-in's own.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

inline constexpr CLSID CLSID_ClusterManager = vodid::makeGuid("{C0215DB3-09EC-44A0-B290-7048584FF98A}");
// The context the control creates the manager in (in-process, local server, remote server).
inline constexpr DWORD kClusterManagerClsCtx = 21;

inline constexpr IID IID_IClusterManager = vodid::makeGuid("{6D78A256-8466-464F-8B1C-CDDA0C4B88D4}");
inline constexpr IID IID_INSCluster = vodid::makeGuid("{043B6D35-C5AA-11D2-AFD7-00C04F7993D6}");
inline constexpr IID DIID__IClusterManagerEvents = vodid::makeGuid("{7A847704-27D7-4226-B610-C212E70F9809}");
inline constexpr IID IID_INSNamespace = vodid::makeGuid("{B9E01038-11C1-4D89-9E07-6C2E3C8F8FC3}");
inline constexpr IID IID_INSClusterNames = vodid::makeGuid("{96CED91D-11C2-4946-BE66-D31067D8925E}");
inline constexpr IID IID_INSClusters = vodid::makeGuid("{8FF3088E-780B-4B76-958D-D7E713D65E17}");
inline constexpr IID IID_INSServers = vodid::makeGuid("{34E41E9B-E3B1-4BF6-97D1-EAFBF441AC84}");
inline constexpr IID IID_INSServerEntry = vodid::makeGuid("{1BA2CF46-F60E-4A44-AEDF-71AF03D6326C}");
inline constexpr IID IID_INSServer = vodid::makeGuid("{86C27EC6-77A0-40A9-9CAD-50456E9E99DA}");

// The DISPID of the active-server change on _IClusterManagerEvents and its reasons.
inline constexpr DISPID DISPID_ActiveServerChanged = 1;
enum ActiveServerChangeReason : LONG {
    kReasonContactLost = 0,    // the current server could not be contacted; another (or it, restarted) chosen
    kReasonHigherPriority = 1, // a higher-priority server is healthy again and was chosen
    kReasonShuttingDown = 2,   // the current server is shutting down
    kReasonServerFailed = 3,   // the current server failed (reported or checked); a lower-priority one chosen
};

#define VODID_CM_FILLER(n)                                                                                   \
    STDMETHOD(Reserved##n)() {                                                                               \
        return E_NOTIMPL;                                                                                    \
    }

class INSNamespace;
class INSServer;
class INSServerEntry;

// A server as a cluster lists it.
class INSServer : public IDispatch {
public:
    STDMETHOD(get_Name)(BSTR* name) PURE; // 7
    VODID_CM_FILLER(8)
    VODID_CM_FILLER(9)
    VODID_CM_FILLER(10)
    VODID_CM_FILLER(11)
    VODID_CM_FILLER(12)
    VODID_CM_FILLER(13)
    VODID_CM_FILLER(14)
    STDMETHOD(get_MachineName)(BSTR* machine) PURE; // 15
    VODID_CM_FILLER(16)
    STDMETHOD(get_ThirdString)(BSTR* text) PURE; // 17
    VODID_CM_FILLER(18)
    STDMETHOD(get_ClassId)(BSTR* clsid) PURE; // 19
};

// One entry of a cluster's server list.
class INSServerEntry : public IDispatch {
public:
    VODID_CM_FILLER(7)
    VODID_CM_FILLER(8)
    VODID_CM_FILLER(9)
    VODID_CM_FILLER(10)
    VODID_CM_FILLER(11)
    VODID_CM_FILLER(12)
    VODID_CM_FILLER(13)
    STDMETHOD(get_Server)(INSServer** server) PURE; // 14
};

// A cluster's servers, highest priority first.
class INSServers : public IDispatch {
public:
    STDMETHOD(get_Count)(LONG* count) PURE;                          // 7
    STDMETHOD(get_Item)(VARIANT index, INSServerEntry** entry) PURE; // 8: VT_I4 index from 1
};

// A cluster (queried on an item of INSClusters).
class INSCluster : public IDispatch {
public:
    STDMETHOD(get_Servers)(INSServers** servers) PURE; // 7
    STDMETHOD(get_Name)(BSTR* name) PURE;              // 8
};

// The names of the clusters.
class INSClusterNames : public IDispatch {
public:
    VODID_CM_FILLER(7)
    STDMETHOD(get_Item)(VARIANT index, VARIANT* name) PURE; // 8: VT_I4 index from 1, a BSTR
    STDMETHOD(get_Count)(LONG* count) PURE;                 // 9
};

// The clusters.
class INSClusters : public IDispatch {
public:
    VODID_CM_FILLER(7)
    STDMETHOD(get_Item)(LONG index, IDispatch** cluster) PURE; // 8: index from 1
    STDMETHOD(get_Count)(LONG* count) PURE;                    // 9
};

// The client's view of the manager: its cluster and server type, the configuration folder, the clusters.
class INSNamespace : public IDispatch {
public:
    VODID_CM_FILLER(7)
    STDMETHOD(put_ClusterName)(BSTR name) PURE; // 8
    VODID_CM_FILLER(9)
    STDMETHOD(put_ServerType)(LONG type) PURE; // 10
    VODID_CM_FILLER(11)
    VODID_CM_FILLER(12)
    STDMETHOD(get_ConfigPath)(BSTR* path) PURE; // 13
    VODID_CM_FILLER(14)
    VODID_CM_FILLER(15)
    STDMETHOD(get_ClusterNames)(INSClusterNames** names) PURE; // 16
    STDMETHOD(get_Clusters)(INSClusters** clusters) PURE;      // 17
};

class IClusterManager : public IDispatch {
public:
    VODID_CM_FILLER(7)
    VODID_CM_FILLER(8)
    VODID_CM_FILLER(9)
    VODID_CM_FILLER(10)
    VODID_CM_FILLER(11)
    VODID_CM_FILLER(12)
    VODID_CM_FILLER(13)
    VODID_CM_FILLER(14)
    VODID_CM_FILLER(15)
    VODID_CM_FILLER(16)
    VODID_CM_FILLER(17)
    VODID_CM_FILLER(18)
    VODID_CM_FILLER(19)
    VODID_CM_FILLER(20)
    VODID_CM_FILLER(21)
    VODID_CM_FILLER(22)
    // 23: the active server's name in the client's cluster; empty: none chosen (any server).
    STDMETHOD(get_ActiveServerName)(BSTR* name) PURE;
    // 24: the active server's object (answering IVodidServer), or null.
    STDMETHOD(get_ActiveServer)(IUnknown** server) PURE;
    VODID_CM_FILLER(25)
    STDMETHOD(Suspend)() PURE;                        // 26: hold this client's events
    STDMETHOD(ReportFailure)() PURE;                  // 27: the client dropped the active server
    STDMETHOD(get_Namespace)(INSNamespace** ns) PURE; // 28
    STDMETHOD(Resume)() PURE;                         // 29: deliver what was held
};

#undef VODID_CM_FILLER

VODID_INTERFACE_IID(IClusterManager, IID_IClusterManager)
VODID_INTERFACE_IID(INSCluster, IID_INSCluster)
VODID_INTERFACE_IID(INSNamespace, IID_INSNamespace)
VODID_INTERFACE_IID(INSClusterNames, IID_INSClusterNames)
VODID_INTERFACE_IID(INSClusters, IID_INSClusters)
VODID_INTERFACE_IID(INSServers, IID_INSServers)
VODID_INTERFACE_IID(INSServerEntry, IID_INSServerEntry)
VODID_INTERFACE_IID(INSServer, IID_INSServer)

namespace vodid::trend {

// The tables of the interfaces above and of _IClusterManagerEvents, in that order of dependence.
const std::vector<const vodid::com::TypeInfoData*>& clusterManagerTypes();
// Makes the tables known in this process and registers the rpc layer's table faces of the interfaces, so
// that slot calls on a manager (or one of its objects) in another process travel as calls by DISPID
// (idempotent).
void registerClusterManagerTypes();

} // namespace vodid::trend
