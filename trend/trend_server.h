// The trend graph's link to the data-source server: cluster and server names, the connected server,
// the real-time state, the update rate and how it becomes the update period.
//
// No cluster manager exists yet, so no server is ever reached: connecting reports false, starting
// updates starts nothing, and stopping or re-querying has nothing to stop or ask.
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

    // Connects to the cluster's active server when the link is modified; the connected flag. Without a
    // cluster manager it reports false and stays modified.
    bool createVodidServer();
    // Drops the server (failed: a fail-over release, which leaves updates running); always false.
    bool releaseVodidServer(bool failed = false);
    // A trend item for the pen's definition (its id, made current by SetDS) into item; false with the
    // link's last result telling why. Design mode: true without an item.
    bool attachPenToDataSource(CComPtr<IVodidItem>& item, const CString& id, CSeries& pen);
    // Attaches every pen of the collection; the number of pens.
    int attachAllPens(bool force);
    void startUpdates();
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
    // answers whether the rebuilt cluster manager exists.
    bool setClusterName(const CString& name);
    void setServerCLSID(const CString& clsid);
    void setServerMachineName(const CString& machine);
    // Fills the server strings from the cluster manager; nothing without one.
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
};
