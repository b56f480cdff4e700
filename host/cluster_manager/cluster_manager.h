// The cluster manager's objects: one manager per client, with its namespace, the cluster and server
// lists it hands out, and the connection point of the active-server change.
#pragma once

#include "host/cluster_manager/cluster_monitor.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "trend/cluster_manager_interfaces.h"

#include <memory>
#include <mutex>

namespace clustermgr {

// The process's monitor, made by the program before it publishes the class.
ClusterMonitor& monitor();
void setMonitor(ClusterMonitor* m);

} // namespace clustermgr

class CClusterManager : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CClusterManager, &CLSID_ClusterManager>,
                        public IDispatchImpl<IClusterManager>,
                        public IConnectionPointContainerImpl<CClusterManager>,
                        public IConnectionPointImpl<CClusterManager, &DIID__IClusterManagerEvents> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    BEGIN_COM_MAP(CClusterManager)
    COM_INTERFACE_ENTRY(IClusterManager)
    COM_INTERFACE_ENTRY2(IDispatch, IClusterManager)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CClusterManager)
    CONNECTION_POINT_ENTRY(DIID__IClusterManagerEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_ActiveServerName(BSTR* name) override;
    HRESULT get_ActiveServer(IUnknown** server) override;
    HRESULT Suspend() override;
    HRESULT ReportFailure() override;
    HRESULT get_Namespace(INSNamespace** ns) override;
    HRESULT Resume() override;

    // The namespace's puts.
    void setClusterName(const std::u16string& name);
    void setServerType(LONG type);

private:
    std::vector<CComPtr<IUnknown>> sinks();

    std::mutex lock_;
    int cluster_ = -1;
    std::u16string clusterName_;
    LONG serverType_ = 0;
    std::shared_ptr<clustermgr::ClientState> state_;
};
