#include "trend/trend_server.h"

#include "control/series_set.h"
#include "control/trend_ctrl.h"
#include "engine/core/debug_trace.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/series_set.h"
#include "platform/base/time_convert.h"
#include "platform/com/com_bstr.h"
#include "trend/cluster_manager_client.h"
#include "trend/iquillane.h"
#include "trend/series.h"
#include "trend/trend_graph.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

// The control's update timers: the update tick and the status refresh.
constexpr UINT_PTR kUpdateTimer = 2000;
constexpr UINT_PTR kStatusTimer = 2001;
constexpr UINT kStatusPeriod = 3000;
// The real-time timer is armed with at most this period; the tick re-arms it with the effective one.
constexpr LONG kFirstTickLimit = 2000;

unsigned traceAddress(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The editor has no definition with the id.
constexpr HRESULT kDefinitionNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

CString textOf(BSTR value) {
    return value ? CString(value) : CString();
}

// The selected definition's fields into def, in the order the editor is asked for them. Its strings
// become def's own.
void readDefinition(IQuillane& editor, SQuodra& def) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    SHORT number = 0;
    editor.get_AliasName(&def.AliasName);
    editor.get_UniqueId(&def.UniqueId);
    editor.get_ConnectionString(&def.ConnectionString);
    editor.get_IsSPT(&flag);
    def.IsSPT = flag == VARIANT_TRUE ? 1 : 0;
    editor.get_TableName(&def.TableName);
    editor.get_TimeField(&def.TimeField);
    QCDebugTrace(u"SetDS: TimeColumn from Sorvik: %s\n", textOf(def.TimeField));
    editor.get_TimeConversionType(&number);
    def.TimeConversionType = static_cast<enumTimeConv>(number);
    QCDebugTrace(u"SetDS: TimeConversionType from Sorvik: %d\n", static_cast<int>(number));
    flag = VARIANT_FALSE;
    editor.get_IsGMTTime(&flag);
    def.IsGMTTime = flag == VARIANT_TRUE ? 1 : 0;
    editor.get_TagNameField(&def.TagNameField);
    editor.get_TagName(&def.TagName);
    editor.get_KeyField(&def.KeyField);
    editor.get_QualityField(&def.QualityField);
    editor.get_ValueField(&def.ValueField);
    editor.get_AdditionalFilter(&def.AdditionalFilter);
    number = 0;
    editor.get_ScaleType(&number);
    def.ScaleType = static_cast<enumScalingFormula>(number);
    editor.get_ScaleX(&def.ScaleX);
    editor.get_ScaleY(&def.ScaleY);
}

CWnd* windowOf(CTRENDCtrl* control) {
    return control && control->GetSafeHwnd() ? static_cast<CWnd*>(control) : nullptr;
}

// Marks the link busy for the scope of one of its operations.
class BusyScope {
public:
    explicit BusyScope(int& count) : m_count(count) { ++m_count; }
    ~BusyScope() { --m_count; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& m_count;
};

unsigned threadTraceId() {
    return static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

} // namespace

CTRENDServer::CTRENDServer() {
    setModified();
}

CTRENDServer::~CTRENDServer() = default;

CTRENDCtrl* CTRENDServer::control() const {
    return m_graph ? m_graph->getControl() : nullptr;
}

void CTRENDServer::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    const CString cluster = node->getValue(u"ClusterName");
    if (!cluster.IsEmpty()) setClusterName(cluster);
    const CString rate = node->getValue(u"UpdateRate");
    if (!rate.IsEmpty()) setUpdateRate(ParseLong(rate));
}

void CTRENDServer::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"ClusterName"), m_clusterName));
    node->addPair(new CQCPropertyValuePair(CString(u"UpdateRate"), static_cast<int>(m_updateRate)));
}

bool CTRENDServer::createVodidServer() {
    QCDebugTrace(u"createVodidServer()...this=0x%X\n", traceAddress(this));
    if (!isModified()) {
        QCDebugTrace(u"createVodidServer() - isDirty not set - nothing to do...this=0x%X\n",
                     traceAddress(this));
        return false;
    }
    QCDebugTrace(u"createVodidServer() - isDirty was set...this=0x%X\n", traceAddress(this));
    BusyScope busy(m_busy);
    releaseVodidServer(false);
    m_connected = false;
    m_failType = FailNone;

    CTRENDCtrl* ctrl = control();
    if (!ctrl) {
        QCDebugTrace(u"createVodidServer() - Failed to get the Control.\n");
        return false;
    }
    // A control its host initialised builds the manager when the host's configuration is known.
    if (!ctrl->IsHostInitialized()) ctrl->constructClusterMgr();
    CClusterManagerClient* manager = ctrl->GetClusterManager();
    if (!manager) {
        QCDebugTrace(u"createVodidServer() - Failed to get the ClusterManager.\n");
        m_lastResult = E_FAIL;
        return false;
    }

    HRESULT hr = E_FAIL;
    QCDebugTrace(u"Calling m_pIClusterManager->ActiveServer()...this=0x%X\n", traceAddress(this));
    CComPtr<IUnknown> active;
    manager->ActiveServer(&active.p);
    if (active) {
        hr = active->QueryInterface(IID_IVodidServer, reinterpret_cast<void**>(&m_pVodidServer.p));
        active.Release();
    } else {
        QCDebugTrace(u"ActiveServer() returned a NULL IUnknown pointer.\n");
    }
    if (!m_pVodidServer) {
        QCDebugTrace(u"Vodid Server creation using ActiveServer() failed, hr=%d\n", static_cast<int>(hr));
        m_lastResult = FAILED(hr) ? hr : E_FAIL;
        return false;
    }

    QCDebugTrace(u"createVodidServer() - Connected to new VodidServer(0x%X) - this=0x%X\n",
                 traceAddress(m_pVodidServer.p), traceAddress(this));
    m_lastResult = hr;
    m_connected = true;
    m_serverGUID.Empty();
    CComBSTR guid;
    if (SUCCEEDED(m_pVodidServer->GetServerGUID(&guid.m_str)))
        m_serverGUID.Attach(guid.Detach());
    else
        QCDebugTrace(u"Note: Vodid Server does not support GetServerGUID()\n");

    refreshServerInfo();
    ctrl->SetConnectedStatus(m_connected);
    attachAllPens(true);
    if (CWnd* wnd = windowOf(ctrl)) wnd->PostMessage(WM_COMMAND, kCommandRefresh, 0);
    clearModified();
    return m_connected;
}

bool CTRENDServer::releaseVodidServer(bool failed) {
    QCDebugTrace(u"CTRENDServer::releaseVodidServer(failed=%d), this=0x%X, thd=0x%X\n", failed ? 1 : 0,
                 traceAddress(this), threadTraceId());
    BusyScope busy(m_busy);
    m_failType = failed ? FailFailed : FailReleased;
    if (m_pVodidServer) {
        if (m_failType <= FailOverInProgress) stopUpdates();
        // A failed server's pens hand their items to clean-up threads.
        if (auto* pens = penSet()) pens->DetachAll();
        m_pVodidServer.Release();
    } else {
        QCDebugTrace(u"Vodid: releaseVodidServer() - m_pVodidServer was NULL.\n");
    }
    setModified();
    m_connected = false;
    if (CTRENDCtrl* ctrl = control()) ctrl->SetConnectedStatus(false);
    return true;
}

bool CTRENDServer::attachPenToDataSource(CComPtr<IVodidItem>& item, const CString& id, CSeries& pen) {
    if (m_designMode) return true;
    BusyScope busy(m_busy);
    if (!m_pVodidServer && !createVodidServer()) return false;
    // A link that connected without a server (never) or lost it while connecting has nothing to ask.
    if (!m_pVodidServer) return false;
    // A failure leaves SetDS's own result as the last one.
    if (!SetDS(id, pen)) return false;
    CComPtr<IUnknown> made;
    m_lastResult = m_pVodidServer->GetVodidItem(&pen.GetDSDef(), &made.p);
    if (FAILED(m_lastResult)) {
        QCDebugTrace(u"attachPenToDataSource failed ... hr = %ld\n", m_lastResult);
        return false;
    }
    if (!made) {
        m_lastResult = E_POINTER;
        QCDebugTrace(u"attachPenToDataSource failed ... hr = %ld\n", m_lastResult);
        return false;
    }
    item.Release();
    m_lastResult = made->QueryInterface(IID_IVodidItem, reinterpret_cast<void**>(&item.p));
    return SUCCEEDED(m_lastResult) && item;
}

int CTRENDServer::attachAllPens(bool force) {
    if (!m_pens) return 0;
    const int count = m_pens->getCount();
    for (int i = 0; i < count; ++i) {
        auto* pen = dynamic_cast<CSeries*>(m_pens->getAt(i));
        if (!pen) continue;
        const bool forced = force && !pen->isModified();
        if (forced) pen->setModified();
        // A pen that failed to attach stays modified, so that the next attach tries again.
        if (pen->AttachToDataSource() && forced) pen->clearModified();
    }
    return count;
}

bool CTRENDServer::SetDS(const CString& id, CSeries& pen) {
    CTRENDCtrl* ctrl = control();
    if (!ctrl) {
        m_lastResult = E_UNEXPECTED;
        return false;
    }
    const SQuodra& current = pen.GetDSDef();
    if (!current.UniqueId || id != CString(current.UniqueId)) {
        QCDebugTrace(u"SetDS: Pen has changed - Invalidating current definition...\n");
        pen.FreeDSDef();
        pen.SetLastLoaded(0);
    }
    if (id.IsEmpty()) {
        QCDebugTrace(u"SetDS: New data source ID is blank - returning with empty pen definition.\n");
        pen.FreeDSDef();
        pen.SetLastLoaded(0);
        m_lastResult = E_INVALIDARG;
        return false;
    }

    FILETIME time = vodid::toFileTime(static_cast<int64_t>(pen.GetLastLoaded()));
    CComBSTR path;
    BOOL exists = FALSE;
    BOOL newer = FALSE;
    ctrl->FindConfigDatabase(&path.m_str, &exists, &time, &newer);
    const bool redacted = pen.IsDSDefRedacted();
    if (!exists || !path || !*path.m_str) {
        // Nothing was ever loaded: there is neither a database nor a copy.
        if (time.dwHighDateTime == 0) {
            m_lastResult = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            return false;
        }
        if (redacted) {
            QCDebugTrace(u"SetDS: Persisted definition for \"%s\" holds no password and there is no MDB to "
                         u"load it from\n",
                         id);
            m_lastResult = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            return false;
        }
        newer = FALSE;
    }
    // A copy saved without its password cannot connect: it is loaded again whatever the file's time.
    if (!newer && !redacted) {
        QCDebugTrace(u"SetDS: MDB has not changed - using persisted definition for \"%s\"\n", id);
        return true;
    }

    if (newer)
        QCDebugTrace(u"SetDS: MDB has changed since last load - loading MDB definition for \"%s\"\n", id);
    else
        QCDebugTrace(u"SetDS: Persisted definition holds no password - loading MDB definition for \"%s\"\n",
                     id);
    SQuodra aside = pen.TakeDSDef();
    CComPtr<IQuillane> editor;
    const HRESULT created = vodid::trend::CreateQuillane(&editor.p);
    if (FAILED(created)) {
        QCDebugTrace(u"SetDS: Error 0x%X creating instance of Quillane\n", static_cast<unsigned>(created));
        // A copy without its password stays, so that saving the chart again does not lose it.
        if (redacted)
            pen.AdoptDSDef(aside, true);
        else
            FreeDefinitionStrings(aside);
        m_lastResult = created;
        return false;
    }
    HRESULT hr = editor->OpenDatabase(path);
    CComBSTR selected(static_cast<LPCTSTR>(id));
    VARIANT_BOOL found = VARIANT_FALSE;
    if (SUCCEEDED(hr)) hr = editor->SelectDefinition(&selected.m_str, &found);
    if (FAILED(hr) || found != VARIANT_TRUE) {
        const HRESULT missing = FAILED(hr) ? hr : kDefinitionNotFound;
        if (!aside.UniqueId) {
            QCDebugTrace(u"SetDS: No MDB or local definition found for \"%s\"\n", id);
            FreeDefinitionStrings(aside);
            m_lastResult = missing;
            return false;
        }
        // The copy comes back as it was, also one without its password, which cannot connect.
        pen.AdoptDSDef(aside, redacted);
        if (redacted) {
            QCDebugTrace(u"SetDS: No MDB definition found for \"%s\" - the local def holds no password.\n",
                         id);
            m_lastResult = missing;
            return false;
        }
        QCDebugTrace(u"SetDS: No MDB definition found for \"%s\" - using local def.\n", id);
        return true;
    }

    readDefinition(*editor, pen.GetDSDef());
    FreeDefinitionStrings(aside);
    pen.SetLastLoaded(static_cast<uint64_t>(vodid::toInt64(time)));
    // The host saves the control, and with it the new copy.
    ctrl->SetModifiedFlag();
    return true;
}

void CTRENDServer::startUpdates() {
    if (m_designMode) return;
    BusyScope busy(m_busy);
    if (!m_pVodidServer && !createVodidServer()) return;
    if (!m_pVodidServer) return;
    // Updates count as running from here on: a refresh posted earlier can be served while the pens start
    // (each start waits on the server), and must not refetch a window beside a started pen's deliveries.
    m_realtime = true;
    if (auto* pens = penSet()) pens->AttachAllAndStart(effectiveUpdatePeriod(-1));
    CTRENDCtrl* ctrl = control();
    if (CWnd* wnd = windowOf(ctrl)) {
        wnd->SetTimer(kUpdateTimer, static_cast<UINT>(std::min(m_updateRate, kFirstTickLimit)), nullptr);
        wnd->SetTimer(kStatusTimer, kStatusPeriod, nullptr);
    }
    if (ctrl) ctrl->SetOnlineStatus(true);
}

void CTRENDServer::stopUpdates() {
    if (!m_pVodidServer) return;
    BusyScope busy(m_busy);
    CTRENDCtrl* ctrl = control();
    if (CWnd* wnd = windowOf(ctrl)) wnd->KillTimer(kUpdateTimer);
    // The pens stop and stay attached.
    if (auto* pens = penSet()) pens->StopAll();
    m_realtime = false;
    if (ctrl) ctrl->SetOnlineStatus(false);
}

LONG CTRENDServer::effectiveUpdatePeriod(LONG rate) const {
    if (rate == -1) rate = m_updateRate;
    const bool byDuration =
        m_graph && m_graph->getUpdateRateType() != TRENDNORMAL_VALUE && m_graph->getTimeBased();
    if (!byDuration) return rate == 0 ? 0 : std::max(rate, kMinUpdatePeriod);

    const double fraction = std::min(static_cast<double>(rate) / 1000.0, 1.0);
    CQCDuration duration = m_graph->getDuration();
    CQCSeriesSet* pens = m_graph->getSeriesSet();
    if (!m_graph->getUseSingleAxis() && pens && pens->getCount() > 0)
        if (CQCSeries* first = pens->getAt(0)) duration = first->getDuration();
    LONG period = kMaxUpdatePeriod;
    if (duration.countIn(QCDurationDays) <= 48) {
        const auto ms = static_cast<uint32_t>(duration.countIn(QCDurationMilliseconds));
        const double scaled = static_cast<double>(ms) * fraction;
        period = scaled >= kMaxUpdatePeriod ? kMaxUpdatePeriod : static_cast<LONG>(scaled);
    }
    return std::clamp(period, kMinUpdatePeriod, kMaxUpdatePeriod);
}

void CTRENDServer::setUpdateRate(LONG rate) {
    const LONG period = effectiveUpdatePeriod(rate);
    if (period == 0) return;
    m_updateRate = rate;
    if (!m_realtime) return;
    if (!m_designMode)
        if (CWnd* wnd = windowOf(control())) {
            wnd->KillTimer(kUpdateTimer);
            wnd->SetTimer(kUpdateTimer, static_cast<UINT>(effectiveUpdatePeriod(-1)), nullptr);
        }
    if (m_designMode) return;
    // The pens get the period that starting updates gives them.
    if (auto* pens = penSet()) pens->SetUpdateRateAll(effectiveUpdatePeriod(-1));
}

bool CTRENDServer::setClusterName(const CString& name) {
    if (name == m_clusterName) return false;
    setModified();
    m_clusterName = name;
    BusyScope busy(m_busy);
    CTRENDCtrl* ctrl = control();
    CClusterManagerClient* manager = ctrl ? ctrl->GetClusterManager() : nullptr;
    if (manager) manager->Suspend();
    releaseVodidServer(false);
    if (!manager) return false;
    // The manager serves one cluster, named when it is built: it is built again for the new one.
    manager->Resume();
    // The old manager is held over the rebuild: a manager process that saw its last client go would
    // be ending just when the new one is asked for.
    CComPtr<IClusterManager> previous(manager->manager());
    ctrl->ReleaseClusterManager();
    const bool built = ctrl->constructClusterMgr() != FALSE;
    previous.Release();
    return built;
}

void CTRENDServer::setServerCLSID(const CString& clsid) {
    if (clsid == m_serverCLSID) return;
    setModified();
    m_serverCLSID = clsid;
    releaseVodidServer(false);
}

void CTRENDServer::setServerMachineName(const CString& machine) {
    if (machine == m_serverMachineName) return;
    setModified();
    m_serverMachineName = machine;
    releaseVodidServer(false);
}

void CTRENDServer::refreshServerInfo() {
    if (!m_graph) return;
    CTRENDCtrl* ctrl = control();
    BusyScope busy(m_busy);
    if (!ctrl || !ctrl->constructClusterMgr()) return;
    ctrl->GetServerInfo(m_clusterName, m_serverMachineName, m_serverCLSID, m_serverDescription);
}

CSeriesSet* CTRENDServer::penSet() const {
    return dynamic_cast<CSeriesSet*>(m_pens);
}
