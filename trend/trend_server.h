// The trend graph's link to the data-source server: cluster and server names, the connected server
// (the active one the control's cluster manager names), the real-time state of all pens, the update
// rate and how it becomes the update period. Only the control's thread uses it.
#pragma once

#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"
#include "platform/base/cstring.h"
#include "platform/base/win_types.h"
#include "platform/com/com_bstr.h"
#include "platform/com/unknown.h"
#include "server/contract/dastrell_contract.h"

class CQCSeriesSet;
class CSeries;
class CSeriesSet;
class CQCTRENDGraph;
class CTRENDCtrl;

// The modified flag means the connection must be made again; the constructor sets it.
class CTRENDServer : public CQCModifiable, public CQCPersistable {
public:
    // Failure state of the link.
    enum FailType : LONG { FailNone = 0, FailReleased = 1, FailOverInProgress = 2, FailFailed = 3 };
    // Periods in milliseconds.
    static constexpr LONG kMinUpdatePeriod = 100;
    static constexpr LONG kMaxUpdatePeriod = 30000;
    // The refresh command the link sends to the control's window after connecting.
    static constexpr UINT kCommandRefresh = 32007;

    CTRENDServer();
    CTRENDServer(const CTRENDServer&) = delete;
    CTRENDServer& operator=(const CTRENDServer&) = delete;
    // Frees the server GUID and releases the server without detaching pens.
    ~CTRENDServer() override;

    // "ClusterName" (text) and "UpdateRate" (32-bit), in this order. Reading passes non-empty values
    // through setClusterName and setUpdateRate.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // Connects to the cluster's active server when the link is modified, attaching every pen; the
    // connected flag. Without a cluster manager or an active server it reports false, stays modified
    // and keeps why as the last result.
    bool createVodidServer();
    // Drops the server and detaches the pens (failed: a fail-over release, which leaves the realtime
    // flag and the update timer as they were, and hands the pens' items to clean-up threads); true.
    bool releaseVodidServer(bool failed = false);
    // A trend item for the pen's definition (its id, made current by SetDS) into item; false with the
    // link's last result telling why. Design mode: true without an item.
    bool attachPenToDataSource(CComPtr<IVodidItem>& item, const CString& id, CSeries& pen);
    // Attaches every pen of the collection (force: also the unmodified ones, whose flag is cleared again
    // once they attached); the number of pens.
    int attachAllPens(bool force);
    // Starts every pen's real-time updates (connecting first when needed) and arms the update timer;
    // nothing at design time.
    void startUpdates();
    // Stops every pen's updates, keeping their items, and the update timer; nothing without a server.
    void stopUpdates();

    // Makes the pen's definition (its record and LastLoaded) the one for id: the pen's saved copy while
    // the configuration database is not newer than it, else the editor component's. A copy saved
    // without its password is always loaded again from the editor. A failure leaves its HRESULT as
    // the link's last result.
    bool SetDS(const CString& id, CSeries& pen);

    // Stores a rate whose effective period is not 0 (re-arming the update timer while updates run).
    void setUpdateRate(LONG rate);
    // The update period in milliseconds for a rate (-1: the current UpdateRate).
    LONG effectiveUpdatePeriod(LONG rate = -1) const;

    // Each stores a changed value, marks the link modified and releases the server. setClusterName
    // also builds the control's cluster manager again for the new cluster and answers whether it
    // exists (false without one before).
    bool setClusterName(const CString& name);
    void setServerCLSID(const CString& clsid);
    void setServerMachineName(const CString& machine);
    // Fills the server strings from the control's cluster manager (built when needed); nothing without
    // one.
    void refreshServerInfo();

    const CString& getClusterName() const { return m_clusterName; }
    const CString& getServerCLSID() const { return m_serverCLSID; }
    const CString& getServerDescription() const { return m_serverDescription; }
    const CString& getServerMachineName() const { return m_serverMachineName; }
    LONG getUpdateRate() const { return m_updateRate; }
    HRESULT getLastResult() const { return m_lastResult; }
    LONG getFailType() const { return m_failType; }
    void setFailType(LONG failType) { m_failType = failType; }
    bool isConnected() const { return m_connected; }
    bool isDesignMode() const { return m_designMode; }
    void setDesignMode(bool design) { m_designMode = design; }
    bool isRealtime() const { return m_realtime; }
    // Inside one of its own operations (which may wait in an outgoing call while incoming calls run).
    bool isBusy() const { return m_busy > 0; }
    CQCSeriesSet* getPenCollection() const { return m_pens; }
    void setPenCollection(CQCSeriesSet* pens) { m_pens = pens; }
    CQCTRENDGraph* getGraph() const { return m_graph; }
    void setGraph(CQCTRENDGraph* graph) { m_graph = graph; }
    IVodidServer* getVodidServer() const { return m_pVodidServer; }
    BSTR getServerGUID() const { return m_serverGUID.m_str; }

private:
    // Tests of the pen's side set a connected link without a cluster manager.
    friend struct TrendServerTestAccess;
    CTRENDCtrl* control() const;
    // The pen collection as the control's pen set (every trend graph's is one).
    CSeriesSet* penSet() const;

    CString m_clusterName;
    CString m_serverCLSID;
    CString m_serverDescription;
    CString m_serverMachineName;
    CComPtr<IVodidServer> m_pVodidServer;
    HRESULT m_lastResult = S_OK;
    bool m_designMode = false;
    CQCSeriesSet* m_pens = nullptr;
    bool m_realtime = false;
    LONG m_updateRate = 5;
    CQCTRENDGraph* m_graph = nullptr;
    bool m_connected = false;
    LONG m_failType = FailNone;
    CComBSTR m_serverGUID;
    int m_busy = 0;
};
