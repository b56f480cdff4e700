// The control's side of the cluster manager: it creates the manager for the control's cluster, advises
// the active-server-change sink, names the active server (its object, name, machine and class id), lists
// the clusters, and forwards suspension, resumption and failure reports. It holds at most one manager and
// one advise cookie; every operation is safe without a manager.
#pragma once

#include "platform/base/cstring.h"
#include "trend/cluster_manager_interfaces.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CClusterManagerClient {
public:
    // Called for every active-server change the manager fires (DISPID 1, one VT_I4 reason); failed is true
    // for the reasons that mean the old server is gone (0, 3 and unknown ones). It runs on the thread the
    // event arrives on: the control's thread in the control's apartment.
    using ActiveServerChangeHandler = std::function<void(LONG reason, bool failed)>;
    // Builds the quality-set store; called whenever the manager is (or already was) ready.
    using QualitySetsLoader = std::function<void()>;

    CClusterManagerClient();
    ~CClusterManagerClient();
    CClusterManagerClient(const CClusterManagerClient&) = delete;
    CClusterManagerClient& operator=(const CClusterManagerClient&) = delete;

    void setActiveServerChangeHandler(ActiveServerChangeHandler handler);
    void setQualitySetsLoader(QualitySetsLoader loader) { m_loadQualitySets = std::move(loader); }

    // Creates the manager for the cluster (server type 2) and advises the sink; 0 on success. With a manager
    // held it only builds the quality-set store: a new cluster takes effect by release and construction.
    // A failed advise keeps the manager (no events arrive) and still returns 0.
    HRESULT constructClusterMgr(const CString& clusterName);
    // Unadvises the sink with the kept cookie, clears the cookie and releases the manager.
    void releaseClusterMgr();

    // Machine name and class id text of the cluster's active server (empty when not found), and its third
    // string (left as it was when no server is found). An empty name means the only cluster. When the
    // manager cannot name its active server, nothing is found.
    void GetServerInfo(const CString& cluster, CString& machine, CString& classId, CString& third);
    // The clusters' names; empty without a manager.
    void GetClusterNames(std::vector<CString>& names);

    bool hasManager() const { return m_pIClusterManager != nullptr; }
    DWORD adviseCookie() const { return m_dwCookie; }
    IClusterManager* manager() const { return m_pIClusterManager; }
    // The sink advised on the manager (answering _IClusterManagerEvents); no reference added.
    IDispatch* eventSink() const;

    // The active server's object (the caller queries it for IVodidServer). No manager, or no active
    // server: a null object and E_FAIL.
    HRESULT ActiveServer(IUnknown** server);
    // The active server's name; empty when none is chosen or on failure.
    HRESULT ActiveServerName(CString& name);
    // The configuration folder the manager names; empty without a manager.
    HRESULT ConfigPath(CString& path);
    // Results are the manager's (S_FALSE without one); callers ignore them.
    HRESULT Suspend();
    HRESULT Resume();
    HRESULT ReportFailure();

    // The debugger text of an active-server change reason.
    static CString ReasonText(LONG reason);
    // Whether a reason means the old server failed.
    static bool ReasonIsFailure(LONG reason) { return reason != 1 && reason != 2; }

private:
    class XControlCMEvents;
    struct Dispatcher; // the handler, shared with the sink so that late events find it cleared

    HRESULT getNamespace(CComPtr<INSNamespace>& ns);

    CComPtr<IClusterManager> m_pIClusterManager;
    DWORD m_dwCookie = 0;
    std::shared_ptr<Dispatcher> m_dispatcher;
    XControlCMEvents* m_sink = nullptr; // one reference held
    QualitySetsLoader m_loadQualitySets;
};
