/*
 * Implements the COM objects a client works with: CClusterManager and, below its namespace, small
 * collection objects that show the configuration. CClusterManager keeps the index of the chosen
 * cluster under lock_ and passes it to the one ClusterMonitor that all clients share. The monitor
 * answers which server is active, and the token of that answer goes to the client's own
 * ClientState through learned(). The monitor must be set before the first object is created and
 * stay until the last is gone, since FinalConstruct and FinalRelease both use it.
 */
#include "host/cluster_manager/cluster_manager.h"

#include "platform/com/com_bstr.h"

#include <memory>
#include <utility>

namespace clustermgr {

namespace {
// Not owned: nothing here deletes it, and monitor() dereferences it without a check.
ClusterMonitor* g_monitor = nullptr;
} // namespace

ClusterMonitor& monitor() {
    return *g_monitor;
}
void setMonitor(ClusterMonitor* m) {
    g_monitor = m;
}

namespace {

// CreateInstance returns an object with a reference count of zero. The AddRef here makes the one
// reference that the getters pass on to the client, so they add none of their own.
template <class T> HRESULT create(T** out) {
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->AddRef();
    *out = p;
    return S_OK;
}

HRESULT copyOut(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // A null BSTR counts as an empty string, so a null result is an out-of-memory error only when
    // there was text to copy.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// A VT_I4 (or convertible) index from 1 into a list of n; -1 when out of range or not a number.
int indexOf(const VARIANT& index, size_t n) {
    VARIANT v;
    VariantInit(&v);
    // The conversion also accepts text: "2" works like the number 2. The result is a plain
    // integer, so v needs no VariantClear.
    if (FAILED(VariantChangeType(&v, &index, 0, VT_I4))) return -1;
    // With n = 2, indexes 1 and 2 give 0 and 1, while 0 and 3 give -1. The test against 1 comes
    // first so that a negative value never reaches the unsigned cast, where it would turn into a
    // huge one.
    return v.lVal >= 1 && size_t(v.lVal) <= n ? v.lVal - 1 : -1;
}

} // namespace

// Holds its own copy of the entry, so it stays usable after the client releases the collection it
// came from.
class CServer : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSServer> {
public:
    BEGIN_COM_MAP(CServer)
    COM_INTERFACE_ENTRY(INSServer)
    COM_INTERFACE_ENTRY2(IDispatch, INSServer)
    END_COM_MAP()
    ServerEntry entry;
    HRESULT get_Name(BSTR* v) override { return copyOut(entry.name, v); }
    HRESULT get_MachineName(BSTR* v) override { return copyOut(entry.endpoint, v); }
    HRESULT get_ThirdString(BSTR* v) override { return copyOut(entry.third, v); }
    HRESULT get_ClassId(BSTR* v) override { return copyOut(entry.classIdText, v); }
};

// A step between the list and the server. Each get_Server call creates a new CServer, so two calls
// give different objects for the same server and their pointers can't be compared.
class CServerEntry : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSServerEntry> {
public:
    BEGIN_COM_MAP(CServerEntry)
    COM_INTERFACE_ENTRY(INSServerEntry)
    COM_INTERFACE_ENTRY2(IDispatch, INSServerEntry)
    END_COM_MAP()
    ServerEntry entry;
    HRESULT get_Server(INSServer** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        CComObject<CServer>* s = nullptr;
        HRESULT hr = create(&s);
        if (FAILED(hr)) return hr;
        s->entry = entry;
        *out = s;
        return S_OK;
    }
};

// Holds a copy of a cluster's servers in priority order, so item 1 is the one with the highest
// priority.
class CServers : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSServers> {
public:
    BEGIN_COM_MAP(CServers)
    COM_INTERFACE_ENTRY(INSServers)
    COM_INTERFACE_ENTRY2(IDispatch, INSServers)
    END_COM_MAP()
    std::vector<ServerEntry> servers;
    HRESULT get_Count(LONG* n) override {
        if (!n) return E_POINTER;
        *n = static_cast<LONG>(servers.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, INSServerEntry** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const int i = indexOf(index, servers.size());
        if (i < 0) return E_INVALIDARG;
        CComObject<CServerEntry>* e = nullptr;
        HRESULT hr = create(&e);
        if (FAILED(hr)) return hr;
        e->entry = servers[size_t(i)];
        *out = e;
        return S_OK;
    }
};

// Points into the monitor's configuration instead of copying it. CClusters::get_Item sets entry
// straight after creation, and both getters rely on it; the cluster list must not change or move
// while such an object lives.
class CCluster : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSCluster> {
public:
    BEGIN_COM_MAP(CCluster)
    COM_INTERFACE_ENTRY(INSCluster)
    COM_INTERFACE_ENTRY2(IDispatch, INSCluster)
    END_COM_MAP()
    const ClusterEntry* entry = nullptr;
    HRESULT get_Servers(INSServers** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        CComObject<CServers>* s = nullptr;
        HRESULT hr = create(&s);
        if (FAILED(hr)) return hr;
        s->servers = entry->servers;
        *out = s;
        return S_OK;
    }
    HRESULT get_Name(BSTR* v) override { return copyOut(entry->name, v); }
};

// Stores nothing: each call reads the monitor's configuration, in the same order and with the same
// indexes from 1 as CClusters.
class CClusterNames : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSClusterNames> {
public:
    BEGIN_COM_MAP(CClusterNames)
    COM_INTERFACE_ENTRY(INSClusterNames)
    COM_INTERFACE_ENTRY2(IDispatch, INSClusterNames)
    END_COM_MAP()
    HRESULT get_Item(VARIANT index, VARIANT* out) override {
        if (!out) return E_POINTER;
        // Sets the result to VT_EMPTY without freeing earlier contents, as fits an out parameter;
        // a bad index leaves it that way.
        VariantInit(out);
        const auto& clusters = monitor().config().clusters;
        const int i = indexOf(index, clusters.size());
        if (i < 0) return E_INVALIDARG;
        out->vt = VT_BSTR;
        return copyOut(clusters[size_t(i)].name, &out->bstrVal);
    }
    HRESULT get_Count(LONG* n) override {
        if (!n) return E_POINTER;
        *n = static_cast<LONG>(monitor().config().clusters.size());
        return S_OK;
    }
};

class CClusters : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSClusters> {
public:
    BEGIN_COM_MAP(CClusters)
    COM_INTERFACE_ENTRY(INSClusters)
    COM_INTERFACE_ENTRY2(IDispatch, INSClusters)
    END_COM_MAP()
    HRESULT get_Item(LONG index, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const auto& clusters = monitor().config().clusters;
        if (index < 1 || size_t(index) > clusters.size()) return E_INVALIDARG;
        CComObject<CCluster>* c = nullptr;
        HRESULT hr = create(&c);
        if (FAILED(hr)) return hr;
        // Client indexes start at 1, so index 1 is clusters[0].
        c->entry = &clusters[size_t(index - 1)];
        *out = static_cast<INSCluster*>(c);
        return S_OK;
    }
    HRESULT get_Count(LONG* n) override {
        if (!n) return E_POINTER;
        *n = static_cast<LONG>(monitor().config().clusters.size());
        return S_OK;
    }
};

// The setters act on the CClusterManager that created the object, while the getters read the
// shared configuration. ownerRef and owner are the same object: one holds the reference, the other
// reaches methods that the interface lacks. The owner stores no pointer back, so no reference
// cycle arises.
class CNamespace : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<INSNamespace> {
public:
    BEGIN_COM_MAP(CNamespace)
    COM_INTERFACE_ENTRY(INSNamespace)
    COM_INTERFACE_ENTRY2(IDispatch, INSNamespace)
    END_COM_MAP()
    CComPtr<IClusterManager> ownerRef; // keeps the owner while the namespace lives
    CClusterManager* owner = nullptr;

    HRESULT put_ClusterName(BSTR name) override {
        // A null BSTR counts as an empty name, which selects the only cluster if there is just
        // one. A name that matches nothing still returns S_OK and leaves the client without a
        // cluster.
        owner->setClusterName(name ? std::u16string(name) : std::u16string());
        return S_OK;
    }
    HRESULT put_ServerType(LONG type) override {
        owner->setServerType(type);
        return S_OK;
    }
    HRESULT get_ConfigPath(BSTR* path) override { return copyOut(monitor().config().configPath, path); }
    HRESULT get_ClusterNames(INSClusterNames** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        CComObject<CClusterNames>* p = nullptr;
        HRESULT hr = create(&p);
        if (SUCCEEDED(hr)) *out = p;
        return hr;
    }
    HRESULT get_Clusters(INSClusters** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        CComObject<CClusters>* p = nullptr;
        HRESULT hr = create(&p);
        if (SUCCEEDED(hr)) *out = p;
        return hr;
    }
};

} // namespace clustermgr

using clustermgr::monitor;

HRESULT CClusterManager::FinalConstruct() {
    // The callback captures a bare this, while state_ is shared with the monitor and can outlive
    // this object. That is why FinalRelease must close the state.
    state_ = std::make_shared<clustermgr::ClientState>(
        std::chrono::milliseconds(monitor().config().eventSpacingMs), [this] { return sinks(); },
        monitor().threads());
    state_->start();
    // Until the client names one, its cluster is the only one there is (when there is one).
    cluster_ = clustermgr::findCluster(monitor().config(), u"");
    if (cluster_ >= 0) monitor().attach(cluster_, state_);
    return S_OK;
}

void CClusterManager::FinalRelease() {
    state_->close();
    monitor().detach(cluster_, state_.get());
}

// Copies the connected sinks under the object's lock, each with a reference of its own. The caller
// can then call them without the lock, and a sink that disconnects meanwhile stays alive until the
// copy is gone. Empty slots in m_vec are skipped.
std::vector<CComPtr<IUnknown>> CClusterManager::sinks() {
    std::vector<CComPtr<IUnknown>> out;
    Lock();
    for (int i = 0; i < m_vec.GetSize(); ++i)
        if (IUnknown* p = m_vec.GetAt(i)) out.emplace_back(p);
    Unlock();
    return out;
}

void CClusterManager::setClusterName(const std::u16string& name) {
    const int cluster = clustermgr::findCluster(monitor().config(), name);
    int previous = -1;
    {
        // lock_ covers only the two fields; the calls to the monitor and the state below run
        // without it.
        std::lock_guard g(lock_);
        clusterName_ = name;
        previous = std::exchange(cluster_, cluster);
    }
    // The same cluster again, perhaps written in another case, keeps the registration and the
    // token already learned.
    if (previous == cluster) return;
    monitor().detach(previous, state_.get());
    // Token 0 means no server. The old token's index belongs to the previous cluster's server
    // list, so it is dropped before the state joins the new cluster.
    state_->learned(0);
    monitor().attach(cluster, state_);
}

void CClusterManager::setServerType(LONG type) {
    std::lock_guard g(lock_);
    serverType_ = type; // one kind of server is managed here: the type is kept, not used
}

HRESULT CClusterManager::get_ActiveServerName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    int cluster = 0;
    {
        std::lock_guard g(lock_);
        cluster = cluster_;
    }
    const clustermgr::ServerToken t = monitor().active(cluster, nullptr);
    state_->learned(t);
    std::u16string text;
    // cluster can be -1 here, so the indexing depends on active() returning 0 for it. With no
    // active server the client gets an empty name and S_OK.
    if (t)
        text = monitor().config().clusters[size_t(cluster)].servers[size_t(clustermgr::tokenIndex(t))].name;
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT CClusterManager::get_ActiveServer(IUnknown** server) {
    if (!server) return E_POINTER;
    *server = nullptr;
    int cluster = 0;
    {
        std::lock_guard g(lock_);
        cluster = cluster_;
    }
    CComPtr<IUnknown> object;
    // std::addressof is needed because CComPtr overloads the & operator to return the address of
    // the raw pointer inside it.
    const clustermgr::ServerToken t = monitor().active(cluster, std::addressof(object));
    // The token counts only if an object came with it. This must precede Detach, which empties
    // object and hands its reference to the client.
    state_->learned(object ? t : 0);
    *server = object.Detach();
    return S_OK;
}

HRESULT CClusterManager::Suspend() {
    // The client stays attached to its cluster, and the two active-server getters don't look at
    // the suspension.
    state_->suspend();
    return S_OK;
}

HRESULT CClusterManager::Resume() {
    state_->resume();
    return S_OK;
}

HRESULT CClusterManager::ReportFailure() {
    int cluster = 0;
    {
        std::lock_guard g(lock_);
        cluster = cluster_;
    }
    // The client names no server: the monitor gets the cluster and this client's state, which was
    // given the token of the last answer.
    monitor().reportFailure(cluster, *state_);
    return S_OK;
}

HRESULT CClusterManager::get_Namespace(INSNamespace** ns) {
    if (!ns) return E_POINTER;
    *ns = nullptr;
    CComObject<clustermgr::CNamespace>* p = nullptr;
    HRESULT hr = CComObject<clustermgr::CNamespace>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->AddRef();
    // Both must be set before the client gets the pointer, as the namespace's setters use owner
    // unchecked.
    p->owner = this;
    p->ownerRef = static_cast<IClusterManager*>(this);
    *ns = p;
    return S_OK;
}
