/*
 * Keeps a connection to the cluster manager, a COM object, and answers questions about its
 * clusters and servers. constructClusterMgr has to succeed first: it creates the manager, names
 * the cluster and advises the event sink; until then queries return E_FAIL or nothing. Queries on
 * the namespace fetch it afresh and walk its collections, whose indexes start at 1, while
 * objectOut and receive take care of the references. Active-server events run from the manager to
 * the sink, then through a Dispatcher, which client and sink share, to the registered handler.
 */
#include "trend/cluster_manager_client.h"

#include "engine/core/debug_trace.h"
#include "platform/com/activation.h"
#include "platform/com/com_bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/simple_unknown.h"

namespace {

// An object an out-parameter hands over, as the interface the parameter declares. The rpc layer already
// hands objects from another process over as that interface; asking for it again is harmless and turns
// an object that does not answer it into a failure here.
template <class I> HRESULT receive(IUnknown* raw, CComPtr<I>& out) {
    // out is emptied first because the query writes straight into out.p and would lose an old
    // reference there. raw's own reference is given up whether the query succeeds or not, so
    // callers must not release it again.
    out.Release();
    if (!raw) return E_POINTER;
    HRESULT hr = raw->QueryInterface(vodid::uuid_of<I>(), reinterpret_cast<void**>(&out.p));
    raw->Release();
    return hr;
}

// Calls an operation with an out-parameter of interface I and receives its object; a failed call, a null
// object or a refused face fail (the call's own HRESULT when it failed).
template <class I, class Call> HRESULT objectOut(CComPtr<I>& out, Call&& call) {
    IUnknown* raw = nullptr;
    HRESULT hr = call(reinterpret_cast<I**>(&raw));
    if (FAILED(hr)) {
        // A failing operation may still have handed out an object; it is released here so that it
        // does not leak.
        if (raw) raw->Release();
        out.Release();
        return hr;
    }
    return receive(raw, out);
}

CString textOf(const CComBSTR& b) {
    return CString(b.m_str ? b.m_str : u"");
}

VARIANT indexVariant(LONG i) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = i;
    return v;
}

} // namespace

struct CClusterManagerClient::Dispatcher {
    // Guards handler, which the client can replace while an event is being delivered on another
    // thread.
    std::mutex lock;
    ActiveServerChangeHandler handler;
};

// The sink advised on the manager's connection point for _IClusterManagerEvents. It holds only the
// dispatcher, so an event that arrives after the client let go reaches nothing.
class CClusterManagerClient::XControlCMEvents
    : public vodid::com::SimpleUnknown<IDispatch, DIID__IClusterManagerEvents> {
public:
    explicit XControlCMEvents(std::shared_ptr<Dispatcher> dispatcher) : m_dispatcher(std::move(dispatcher)) {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Anything but the expected event with one VT_I4 argument is ignored with S_OK, so the
        // manager sees no error.
        if (id != DISPID_ActiveServerChanged || !params || params->cArgs != 1 || !params->rgvarg ||
            params->rgvarg[0].vt != VT_I4)
            return S_OK;
        const LONG reason = params->rgvarg[0].lVal;
        QCDebugTrace(ReasonText(reason).GetString());
        ActiveServerChangeHandler handler;
        {
            // The handler is copied under the lock and called outside it. The mutex is not
            // recursive, so a handler that sets a new handler would otherwise deadlock.
            std::lock_guard g(m_dispatcher->lock);
            handler = m_dispatcher->handler;
        }
        if (handler) handler(reason, ReasonIsFailure(reason));
        return S_OK;
    }

private:
    std::shared_ptr<Dispatcher> m_dispatcher;
};

CClusterManagerClient::CClusterManagerClient() : m_dispatcher(std::make_shared<Dispatcher>()) {
    // This is the client's own reference, given up in the destructor; the manager may hold others
    // while the sink is advised.
    m_sink = new XControlCMEvents(m_dispatcher);
}

CClusterManagerClient::~CClusterManagerClient() {
    // The handler goes first, so that an event coming in while the connection is being closed
    // finds none to call.
    setActiveServerChangeHandler({});
    releaseClusterMgr();
    m_sink->Release();
}

IDispatch* CClusterManagerClient::eventSink() const {
    return m_sink;
}

void CClusterManagerClient::setActiveServerChangeHandler(ActiveServerChangeHandler handler) {
    std::lock_guard g(m_dispatcher->lock);
    m_dispatcher->handler = std::move(handler);
}

CString CClusterManagerClient::ReasonText(LONG reason) {
    switch (reason) {
    case 0:
        return u"The current server could not be contacted and a new server has been selected.\n";
    case 1:
        return u"A new higher priority server has been selected.\n";
    case 2:
        return u"The current server is shutting down and a new server has been selected.\n";
    case 3:
        return u"The old server failed and a new lower priority server has been selected.\n";
    default: {
        CString text;
        text.Format(u"Active Server Change, Unknown Reason = %d\n", reason);
        return text;
    }
    }
}

HRESULT CClusterManagerClient::getNamespace(CComPtr<INSNamespace>& ns) {
    if (!m_pIClusterManager) return E_FAIL;
    return objectOut(ns, [&](INSNamespace** p) { return m_pIClusterManager->get_Namespace(p); });
}

HRESULT CClusterManagerClient::constructClusterMgr(const CString& clusterName) {
    // An existing manager is kept with the cluster it was given, and clusterName is not looked at.
    // Changing clusters takes a releaseClusterMgr call first.
    if (m_pIClusterManager) {
        if (m_loadQualitySets) m_loadQualitySets();
        return S_OK;
    }
    // Slot calls on the manager's objects in its own process travel by the interfaces' tables.
    vodid::trend::registerClusterManagerTypes();

    IUnknown* raw = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ClusterManager, nullptr, kClusterManagerClsCtx, IID_IClusterManager,
                                  reinterpret_cast<void**>(&raw));
    if (SUCCEEDED(hr))
        hr = receive(raw, m_pIClusterManager);
    else if (raw)
        raw->Release();
    if (FAILED(hr)) {
        QCDebugTrace(u"CoCreateInstance failed on IID_IClusterManager in constructClusterMgr %ld\n", hr);
        m_pIClusterManager.Release();
        return hr;
    }

    CComPtr<INSNamespace> ns;
    hr = getNamespace(ns);
    if (FAILED(hr)) {
        QCDebugTrace(u"m_pIClusterManager->Namespace() failed with hr = %ld\n", hr);
        releaseClusterMgr();
        return hr;
    }
    // Server type and cluster name are set before the sink is advised. If either fails the manager
    // is dropped, so a failed call leaves m_pIClusterManager null and a later call starts over.
    hr = ns->put_ServerType(2);
    if (FAILED(hr)) {
        QCDebugTrace(u"put_ServerType failed with hr = %ld\n", hr);
        ns.Release();
        releaseClusterMgr();
        return hr;
    }
    CComBSTR name(clusterName.GetString());
    hr = ns->put_ClusterName(name);
    if (FAILED(hr)) {
        QCDebugTrace(u"put_ClusterName failed with hr = %ld\n", hr);
        ns.Release();
        releaseClusterMgr();
        return hr;
    }
    if (m_dwCookie == 0) {
        hr = AtlAdvise(m_pIClusterManager, static_cast<IDispatch*>(m_sink), DIID__IClusterManagerEvents,
                       &m_dwCookie);
        if (FAILED(hr)) {
            // A failed advise is not passed on: the manager stays and can be queried, but no
            // events arrive. Cookie 0 tells releaseClusterMgr that there is nothing to unadvise.
            m_dwCookie = 0;
            QCDebugTrace(u"AtlAdvise Failed for ClusterManager with hr = %ld\n", hr);
            return S_OK;
        }
    }
    ns.Release();
    if (m_loadQualitySets) m_loadQualitySets();
    return S_OK;
}

void CClusterManagerClient::releaseClusterMgr() {
    // Unadvising needs the manager, so it comes before the release. The cleared cookie lets the
    // next constructClusterMgr advise again, and a repeated call here does nothing.
    if (m_pIClusterManager && m_dwCookie)
        AtlUnadvise(m_pIClusterManager, DIID__IClusterManagerEvents, m_dwCookie);
    m_dwCookie = 0;
    m_pIClusterManager.Release();
}

void CClusterManagerClient::GetServerInfo(const CString& cluster, CString& machine, CString& classId,
                                          CString& third) {
    machine.Empty();
    classId.Empty();
    if (!m_pIClusterManager) return;

    // Without the active server's name no server can be told apart: nothing is reported.
    CString active;
    if (FAILED(ActiveServerName(active))) return;
    CComPtr<INSNamespace> ns;
    if (FAILED(getNamespace(ns))) return;
    CComPtr<INSClusters> clusters;
    if (FAILED(objectOut(clusters, [&](INSClusters** p) { return ns->get_Clusters(p); }))) return;
    LONG count = 0;
    if (FAILED(clusters->get_Count(&count)) || count < 1) return;

    for (LONG i = 1; i <= count; ++i) {
        IDispatch* item = nullptr;
        if (FAILED(clusters->get_Item(i, &item)) || !item) return;
        CComPtr<INSCluster> nsCluster;
        HRESULT hr = receive(item, nsCluster);
        if (FAILED(hr)) {
            QCDebugTrace(u"QI failed on IID_INSCluster in GetServerInfo %ld\n", hr);
            return;
        }
        CComBSTR name;
        nsCluster->get_Name(&name);
        // Cluster names are compared without regard to case. An empty cluster stands for the only
        // one: it matches when count is 1, but with count 2 it matches only a cluster whose own
        // name is empty.
        const bool matches =
            textOf(name).CompareNoCase(cluster.GetString()) == 0 || (cluster.IsEmpty() && count == 1);
        if (!matches) continue;

        CComPtr<INSServers> servers;
        if (FAILED(objectOut(servers, [&](INSServers** p) { return nsCluster->get_Servers(p); }))) continue;
        LONG serverCount = 0;
        if (FAILED(servers->get_Count(&serverCount)) || serverCount < 1) continue;
        CComPtr<INSServer> found;
        for (LONG j = 1; !found && j <= serverCount; ++j) {
            CComPtr<INSServerEntry> entry;
            const VARIANT index = indexVariant(j);
            if (FAILED(objectOut(entry, [&](INSServerEntry** p) { return servers->get_Item(index, p); })))
                break;
            CComPtr<INSServer> server;
            if (FAILED(objectOut(server, [&](INSServer** p) { return entry->get_Server(p); }))) continue;
            // The manager can answer with an empty active name; the first server the loop reaches
            // is then taken. Otherwise the name has to match exactly, including case.
            if (active.IsEmpty()) {
                found = server;
            } else {
                CComBSTR serverName;
                server->get_Name(&serverName);
                if (textOf(serverName) == active) found = server;
            }
        }
        if (found) {
            CComBSTR m, c, t;
            found->get_MachineName(&m);
            found->get_ClassId(&c);
            found->get_ThirdString(&t);
            machine = textOf(m);
            classId = textOf(c);
            third = textOf(t);
        }
    }
    QCTrace(u"CVodidCtrl::GetServerInfo() - final pINamespace->Release() refcount = %d\n", 0);
}

void CClusterManagerClient::GetClusterNames(std::vector<CString>& names) {
    names.clear();
    if (!m_pIClusterManager) return;
    CComPtr<INSNamespace> ns;
    if (FAILED(getNamespace(ns))) return;
    CComPtr<INSClusterNames> list;
    if (FAILED(objectOut(list, [&](INSClusterNames** p) { return ns->get_ClusterNames(p); }))) return;
    LONG count = 0;
    if (SUCCEEDED(list->get_Count(&count)) && count > 0) {
        for (LONG i = 1; i <= count; ++i) {
            VARIANT name;
            VariantInit(&name);
            // Items that are not strings are skipped, while a null string adds an empty name.
            // CString takes its copy before VariantClear frees the BSTR.
            if (SUCCEEDED(list->get_Item(indexVariant(i), &name)) && name.vt == VT_BSTR)
                names.push_back(CString(name.bstrVal ? name.bstrVal : u""));
            VariantClear(&name);
        }
    }
    QCTrace(u"CTRENDCtrl::GetClusterNames() - pINamespace final refcount = %d\n", 0);
}

HRESULT CClusterManagerClient::ActiveServer(IUnknown** server) {
    if (!server) return E_POINTER;
    *server = nullptr;
    if (!m_pIClusterManager) return E_FAIL;
    HRESULT hr = m_pIClusterManager->get_ActiveServer(server);
    if (FAILED(hr)) {
        if (*server) (*server)->Release();
        *server = nullptr;
        return hr;
    }
    // S_OK promises an object, whose reference the caller must release; success with a null
    // pointer from the manager becomes E_FAIL.
    return *server ? S_OK : E_FAIL;
}

HRESULT CClusterManagerClient::ActiveServerName(CString& name) {
    name.Empty();
    if (!m_pIClusterManager) return E_FAIL;
    CComBSTR text;
    HRESULT hr = m_pIClusterManager->get_ActiveServerName(&text);
    // Success may come with an empty name, which GetServerInfo treats differently from a failure.
    if (SUCCEEDED(hr)) name = textOf(text);
    return hr;
}

HRESULT CClusterManagerClient::ConfigPath(CString& path) {
    path.Empty();
    CComPtr<INSNamespace> ns;
    HRESULT hr = getNamespace(ns);
    if (FAILED(hr)) return hr;
    CComBSTR text;
    hr = ns->get_ConfigPath(&text);
    if (SUCCEEDED(hr)) path = textOf(text);
    return hr;
}

HRESULT CClusterManagerClient::Suspend() {
    // S_FALSE passes SUCCEEDED, so without a manager the call counts as a no-op, unlike the
    // queries that return E_FAIL. Resume and ReportFailure do the same.
    return m_pIClusterManager ? m_pIClusterManager->Suspend() : S_FALSE;
}

HRESULT CClusterManagerClient::Resume() {
    return m_pIClusterManager ? m_pIClusterManager->Resume() : S_FALSE;
}

HRESULT CClusterManagerClient::ReportFailure() {
    return m_pIClusterManager ? m_pIClusterManager->ReportFailure() : S_FALSE;
}
