#include "trend/trend_server.h"

#include "control/trend_ctrl.h"
#include "engine/core/debug_trace.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "engine/graph/series_set.h"
#include "platform/base/time_convert.h"
#include "platform/com/com_bstr.h"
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
    releaseVodidServer(false);
    m_connected = false;
    m_failType = FailNone;

    CTRENDCtrl* ctrl = control();
    if (!ctrl) {
        QCDebugTrace(u"createVodidServer() - Failed to get the Control.\n");
        return false;
    }
    // The control answers whether it holds a cluster manager once it made sure of one.
    if (!ctrl->constructClusterMgr()) {
        QCDebugTrace(u"createVodidServer() - Failed to get the ClusterManager.\n");
        return false;
    }
    // A cluster manager would name the active server here; none can be held yet, so the link stays
    // modified and disconnected, as when the cluster manager reports no server.
    m_lastResult = E_FAIL;
    QCDebugTrace(u"Vodid Server creation using ActiveServer() failed, hr=%d\n",
                 static_cast<int>(m_lastResult));
    return false;
}

bool CTRENDServer::releaseVodidServer(bool failed) {
    QCDebugTrace(u"CTRENDServer::releaseVodidServer(failed=%d), this=0x%X, thd=0x%X\n", failed ? 1 : 0,
                 traceAddress(this),
                 static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    m_failType = failed ? FailFailed : FailReleased;
    if (m_pVodidServer) {
        if (m_failType <= FailOverInProgress) stopUpdates();
        if (m_pens)
            for (int i = 0; i < m_pens->getCount(); ++i)
                if (auto* pen = dynamic_cast<CSeries*>(m_pens->getAt(i))) pen->DetachFromDataSource();
        m_pVodidServer.Release();
    } else {
        QCDebugTrace(u"Vodid: releaseVodidServer() - m_pVodidServer was NULL.\n");
    }
    setModified();
    m_connected = false;
    if (CTRENDCtrl* ctrl = control()) ctrl->SetConnectedStatus(false);
    return false;
}

bool CTRENDServer::attachPenToDataSource(CComPtr<IVodidItem>& /*item*/, const CString& /*id*/,
                                         CSeries& /*pen*/) {
    return m_designMode;
}

int CTRENDServer::attachAllPens(bool force) {
    if (!m_pens) return 0;
    const int count = m_pens->getCount();
    for (int i = 0; i < count; ++i) {
        auto* pen = dynamic_cast<CSeries*>(m_pens->getAt(i));
        if (!pen) continue;
        const bool forced = force && !pen->isModified();
        if (forced) pen->setModified();
        pen->AttachToDataSource();
        if (forced) pen->clearModified();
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
    if (!m_pVodidServer && !createVodidServer()) return;
    if (!m_pVodidServer) return;
    // A held server attaches and starts every pen with the current period.
    const LONG period = effectiveUpdatePeriod(-1);
    if (m_pens)
        for (int i = 0; i < m_pens->getCount(); ++i)
            if (auto* pen = dynamic_cast<CSeries*>(m_pens->getAt(i))) {
                pen->AttachToDataSource();
                pen->SetUpdateRate(period);
            }
    m_realtime = true;
    CTRENDCtrl* ctrl = control();
    if (CWnd* wnd = windowOf(ctrl)) {
        wnd->SetTimer(kUpdateTimer, static_cast<UINT>(std::min(m_updateRate, kFirstTickLimit)), nullptr);
        wnd->SetTimer(kStatusTimer, kStatusPeriod, nullptr);
    }
    if (ctrl) ctrl->SetOnlineStatus(true);
}

void CTRENDServer::stopUpdates() {
    if (!m_pVodidServer) return;
    CTRENDCtrl* ctrl = control();
    if (CWnd* wnd = windowOf(ctrl)) wnd->KillTimer(kUpdateTimer);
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
    if (m_designMode || !m_pens) return;
    for (int i = 0; i < m_pens->getCount(); ++i)
        if (auto* pen = dynamic_cast<CSeries*>(m_pens->getAt(i))) pen->SetUpdateRate(period);
}

bool CTRENDServer::setClusterName(const CString& name) {
    if (name == m_clusterName) return false;
    setModified();
    m_clusterName = name;
    // A held cluster manager would be suspended around the release and then built again for the new
    // cluster; the control holds none, so the answer is false.
    releaseVodidServer(false);
    return false;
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
    // The server strings come from the cluster manager, which the control cannot build yet.
    if (!ctrl || !ctrl->constructClusterMgr()) return;
}
