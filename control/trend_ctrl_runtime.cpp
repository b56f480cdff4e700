// Painting, the update tick and the rights refresh, the switch between design and run mode, the host's two
// interfaces, the status footnotes, the command state of the chart's menus and the pens popup.
#include "control/module_helpers.h"
#include "control/series_set.h"
#include "control/string_table.h"
#include "control/trend_ctrl.h"
#include "dialogs/trend_prop_page.h"

#include "engine/core/date_time.h"
#include "engine/core/debug_trace.h"
#include "engine/graph/class_factory_slots.h"
#include "engine/graph/footnote.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/legend.h"
#include "engine/graph/series.h"
#include "engine/graph/series_set.h"
#include "engine/graph/toolbar.h"
#include "engine/graph/windows_handler.h"
#include "platform/base/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/locale/locale_info.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/cmd_ui.h"
#include "trend/cluster_manager_client.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <utility>
#include <thread>

namespace {

// These names are keys, not display text: find, contains and remove look the footnotes up by them.
// They stay the same in every language, while the visible text comes from the string table.
constexpr const char16_t* kConnected = u"Connected";
constexpr const char16_t* kOnlineOffline = u"Online/Offline";
constexpr const char16_t* kTimeZone = u"TimeZone";
constexpr const char16_t* kDataReduction = u"Data Reduction";

// Milliseconds since 1601 of a UTC date-time (its FILETIME carried as bits in a double).
int64_t millisecondsOf(const CQCDateTime& t) {
    const double bits = t.toFileTime();
    uint64_t ticks = 0;
    // Copies the bits, since a cast would convert the double's numeric value and give a
    // meaningless count.
    std::memcpy(&ticks, &bits, sizeof ticks);
    // A FILETIME tick is 100 nanoseconds, so 10000 make a millisecond. The division cuts off:
    // 25000 ticks give 2.
    return static_cast<int64_t>(ticks / 10000);
}

// One time stamp shared by all controls in the module: data noted by one of them restarts the
// lateness check for all. It begins at the current time on first use, so the first check does not
// see a huge gap.
CQCDateTime& lastDataTime() {
    static CQCDateTime t = CQCDateTime::now();
    return t;
}

CString yesNo(bool on) {
    return LoadModuleString(on ? 32112 : 32113);
}

CString onlineText(bool realtime) {
    return LoadModuleString(32114) + CString(u" = ") + yesNo(realtime);
}

// Gives the label with "[cluster : machine]" when connected and a server is passed. Otherwise,
// also for a null server with connected true, it gives the label, an equals sign and the text for
// false.
CString connectedText(bool connected, const CTRENDServer* server) {
    if (connected && server)
        return LoadModuleString(32115) + CString(u" [") + server->getClusterName() + CString(u" : ") +
               server->getServerMachineName() + CString(u"]");
    return LoadModuleString(32115) + CString(u" = ") + yesNo(false);
}

// The loaded string is itself a format with the time zone name as its one argument, so an edit
// must keep exactly one string placeholder. It is requested for locale 1033, US English, whatever
// language the host has set.
CString timeZoneText() {
    CString format, text;
    vodid::control::findOwnString(32854, 1033, format);
    text.Format(format.GetString(), QCGetTimeZoneName().GetString());
    return text;
}

// Made by the installed class factory, so that scripts reach the status lines as any other footnote.
void addFootnote(CQCFootnotes* notes, const char16_t* name, LONG position, const CString& text) {
    CQCGraphClassFactory* factory = QCGetGraphClassFactory();
    CQCFootnote* note = factory ? factory->createFootnote() : nullptr;
    // Without an installed factory the status line is left out quietly.
    if (!note) return;
    note->setName(CString(name));
    note->setPosition(position);
    note->setText(text);
    notes->add(note);
}

} // namespace

void CTRENDCtrl::NoteDataArrived() {
    lastDataTime() = CQCDateTime::now();
}

// ---- painting ---------------------------------------------------------------------------------------

void CTRENDCtrl::OnDraw(CDC* pdc, const CRect& rcBounds, const CRect& /*rcInvalid*/) {
    if (m_graphManager.isPrinting()) return;
    CClientDC screen(this);
    const bool printer = pdc->IsPrinting() != FALSE;
    // A device whose width in pixels differs from the screen's is taken as foreign, for example
    // 4960 against 1920. This also covers a printer's DC for which IsPrinting is false.
    const bool foreign = pdc->GetDeviceCaps(HORZRES) != screen.GetDeviceCaps(HORZRES);
    CRect bounds = rcBounds;
    int oldMode = 0;
    CSize oldWindowExt, oldViewportExt;
    if (printer) {
        // On a printing DC the host's rectangle is not used. The chart is laid out for the
        // screen's size less 10 on each side: 1920 by 1080 gives the rectangle from (10, 10) to
        // (1910, 1070).
        bounds = CRect(0, 0, screen.GetDeviceCaps(HORZRES), screen.GetDeviceCaps(VERTRES));
        bounds.DeflateRect(10, 10);
    } else if (foreign) {
        // The whole parent window is mapped onto the device; the control draws where it sits in it.
        CWnd* parent = GetParent();
        CRect parentRect, own;
        if (parent) parent->GetClientRect(&parentRect);
        GetWindowRect(&own);
        if (parent) parent->ScreenToClient(&own);
        // The mode has to come first, because GDI ignores extents under the fixed mapping modes,
        // and in MM_ISOTROPIC the window extent must be set before the viewport extent. GDI then
        // shrinks one viewport axis where needed, so the chart keeps its proportions.
        oldMode = pdc->SetMapMode(MM_ISOTROPIC);
        oldWindowExt = pdc->SetWindowExt(parentRect.Width(), parentRect.Height());
        oldViewportExt = pdc->SetViewportExt(pdc->GetDeviceCaps(HORZRES), pdc->GetDeviceCaps(VERTRES));
        bounds = own;
    }
    m_graphManager.setBounds(bounds);
    m_graphManager.draw(pdc);
    if (foreign && !printer) {
        pdc->SetMapMode(oldMode);
        pdc->SetWindowExt(oldWindowExt.cx, oldWindowExt.cy);
        pdc->SetViewportExt(oldViewportExt.cx, oldViewportExt.cy);
    }
}

// Clipping is off for this one drawing and is set to true afterwards, not to its earlier value. An
// early return between the two calls would leave it off for the window's own painting.
void CTRENDCtrl::OnDrawMetafile(CDC* pdc, const CRect& rcBounds) {
    m_pGraph->setClipping(false);
    m_graphManager.setBounds(rcBounds);
    m_graphManager.drawDirect(pdc);
    m_pGraph->setClipping(true);
}

// ---- timers -----------------------------------------------------------------------------------------

void CTRENDCtrl::OnTimer(UINT_PTR id) {
    if (id == kTRENDServerChangeTimer) {
        // Returning without KillTimer keeps the timer running, so the busy test is repeated at the
        // next interval. This branch stands before the test of m_bUseAsNormalCtl, so a postponed
        // server change goes through in that mode too.
        if (m_pGraph && m_pGraph->getVodidServer().isBusy()) return;
        KillTimer(kTRENDServerChangeTimer);
        if (!m_serverChangePending) return;
        // Both flags are cleared before the handler runs, so a change put off again during the
        // call sets them anew and is not lost.
        m_serverChangePending = false;
        OnActiveServerChange(std::exchange(m_serverChangeFailed, false));
        return;
    }
    if (m_bUseAsNormalCtl) return;
    if (id == kTRENDUpdateTimer) {
        OnUpdateTick();
    } else if (id == kTRENDRightsTimer && m_pGraph) {
        RefreshRights();
    }
    COleControl::OnTimer(id);
}

BOOL CTRENDCtrl::IsAnyPenConnected() const {
    CQCSeriesSet* pens = m_pGraph ? m_pGraph->getSeriesSet() : nullptr;
    if (!pens) return FALSE;
    for (int i = 0; i < pens->getCount(); ++i)
        if (auto* pen = dynamic_cast<CSeries*>(pens->getAt(i)); pen && pen->GetTrendItem()) return TRUE;
    return FALSE;
}

// The timer works as a one-shot: it is killed first and set again at the end. Its ticks therefore
// cannot overlap if the work runs a message loop, and a changed rate applies from the next tick
// on.
void CTRENDCtrl::OnUpdateTick() {
    KillTimer(kTRENDUpdateTimer);
    const CQCDateTime now = CQCDateTime::now();
    const int64_t elapsed = millisecondsOf(now) - millisecondsOf(lastDataTime());
    CTRENDServer* server = GetServer();
    const LONG period = server->effectiveUpdatePeriod();
    // Short periods get a fixed limit of 15 seconds, longer ones twice the period: 5000 gives
    // 15000, 10000 gives 20000, 60000 gives 120000. GetTardyLimit uses the same rule, so change
    // both together.
    const int64_t limit = period < 10000 ? 15000 : 2 * int64_t(period);
    if (!IsAnyPenConnected()) {
        // With no connected pen no data can be late, so the clock moves along; otherwise the first
        // pen to connect would inherit the whole idle time as a delay.
        lastDataTime() = now;
    } else if (elapsed > limit) {
        QCDebugTrace(u"CTRENDCtrl::OnTimer() - %dms since last update - WARNING: Update is TARDY!...\n",
                     static_cast<int>(elapsed));
        // Restarting the clock keeps the warning from coming at every tick while data stays away.
        lastDataTime() = now;
    }
    m_pGraph->onUpdateTick();
    m_pGraph->setStartDate(now);
    InvalidateControl();
    SetTimer(kTRENDUpdateTimer, static_cast<UINT>(period), nullptr);
}

LONG CTRENDCtrl::GetTardyLimit() {
    const LONG period = GetServer()->effectiveUpdatePeriod();
    return period < 10000 ? 15000 : 2 * period;
}

// A button is enabled only when both the setting and the host's right allow it, so a right
// withdrawn during a run takes effect at the next rights timer. Needs a graph; OnTimer tests for
// one before calling.
void CTRENDCtrl::RefreshRights() {
    const bool panZoom = m_pGraph->getAllowZoom() && HasRight(u"TC_PANZOOM");
    const bool onOff = m_pGraph->getAllowPauseResume() && HasRight(u"TC_ONOFF");
    const bool runConfig = m_bAllowRuntimeConfig && HasRight(u"TC_RUNCONF");
    m_pGraph->enableToolbarButtons(panZoom, panZoom, onOff, runConfig);
    if (m_pPensPopup) {
        if (!runConfig && m_pPensPopup->IsVisible()) m_pPensPopup->HidePopup();
        m_pPensPopup->EnableControls(HasRight(u"TC_ADDPEN"), HasRight(u"TC_PENDEF"));
    }
    if (CQCToolbar* toolbar = m_pGraph->getToolbar()) toolbar->refresh();
    RefreshDataReductionFootnote();
}

// ---- command state ----------------------------------------------------------------------------------

void CTRENDCtrl::OnUpdatePopup(CCmdUI* cmdUI) {
    const bool zoomAllowed = HasRight(u"TC_PANZOOM") && m_pGraph->getAllowZoom();
    const bool runConf = m_bAllowRuntimeConfig && HasRight(u"TC_RUNCONF");
    BOOL enable = TRUE;
    // Some entries need only a setting of the graph, others also a right from the host. An ID
    // without a case is enabled, so a new entry that needs a check must get a case here.
    switch (cmdUI->m_nID) {
    case 32000:
    case 32001:
    case 32011:
        enable = FALSE;
        break;
    case 32002:
        enable = m_pGraph->getAllowPrint() && HasRight(u"TC_PRINT");
        break;
    case 32003:
    case 32786:
        enable = runConf;
        break;
    case 32004:
    case 32008:
    case 32009:
    case 32012:
        enable = m_pGraph->getAllowZoom();
        break;
    case 32005:
        enable = m_pGraph->getAllowStats();
        break;
    case 32006:
        enable = m_pGraph->getAllowCopy();
        break;
    case 32007:
        enable = !GetServer()->isRealtime() && zoomAllowed && m_pGraph->getAllowRefresh();
        break;
    case 32010:
        enable = zoomAllowed;
        break;
    case 32785:
        enable = m_bAllowRuntimeConfig && HasRight(u"TC_ADDPEN") && HasRight(u"TC_RUNCONF");
        break;
    case 33000:
        QCDebugTrace(u"CTRENDCtrl::OnUpdatePopup() case ID_POPUP_CUSTOM_START\n");
        enable = m_pGraph->getAllowPauseResume() && HasRight(u"TC_ONOFF");
        break;
    default:
        enable = TRUE; // annotation menu, toolbar and custom entries
        break;
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
}

// ---- run and design mode ----------------------------------------------------------------------------

void CTRENDCtrl::OnAmbientPropertyChange(DISPID dispid) {
    // Mode changes before OnHostObject has run are passed to the base class only, since the rights
    // checked below come from the host object.
    if (dispid == DISPID_AMBIENT_USERMODE && m_bHostInitialized) {
        CTRENDServer* server = GetServer();
        if (AmbientUserMode()) {
            QCDebugTrace(u"Control is now in run mode.  this=0x%X\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            if (IsPensPopupVisible() && !(HasRight(u"TC_RUNCONF") && HasRight(u"TC_ADDPEN")))
                ClosePensPopup();
            QCDebugTrace(u"CTRENDServer=0x%X, this=0x%X\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(server)),
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            if (server->getClusterName().IsEmpty() && m_bAllowRuntimeConfig && HasRight(u"TC_RUNCONF")) {
                // The Graph page's cluster selection on a page that never gets a window.
                CTRENDPropPage page;
                page.SetControl(this);
                page.SelectVodidCluster(TRUE);
            }
            server->setDesignMode(false);
            QCDebugTrace(server->isConnected() ? u"Server already connected - enabling updates.  this=0x%X\n"
                                               : u"Turning on Realtime mode.  this=0x%X\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            server->startUpdates();
        } else {
            QCDebugTrace(u"Control is now in design mode, this=0x%X\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            // The manager holds its events while the server goes.
            if (CClusterManagerClient* manager = GetClusterManager()) manager->Suspend();
            // The wait blocks the calling thread. The manager has to be suspended before it begins
            // and stays so until the server is released and design mode is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(kDesignSwitchWaitMs));
            server->stopUpdates();
            server->releaseVodidServer(false);
            server->setDesignMode(true);
            if (CClusterManagerClient* manager = GetClusterManager()) manager->Resume();
            ClearAllPenData();
        }
    }
    COleControl::OnAmbientPropertyChange(dispid);
}

void CTRENDCtrl::ClearAllPenData() {
    // A null pointer passes through dynamic_cast as null, so one test covers a missing graph, a
    // missing set and a set of another class.
    if (auto* pens = dynamic_cast<CSeriesSet*>(m_pGraph ? m_pGraph->getSeriesSet() : nullptr))
        pens->ClearAllData();
}

// ---- host interfaces --------------------------------------------------------------------------------

HRESULT CTRENDCtrl::OnHostObject(LONG /*reserved*/, IUnknown* hostObject) {
    // The host object is optional. When it is null or offers no rights service, nothing is
    // attached to m_secMgr, yet the start-up below is still completed.
    if (hostObject) {
        CComPtr<IZQHostObject> host;
        if (SUCCEEDED(hostObject->QueryInterface(IID_IZQHostObject, reinterpret_cast<void**>(&host.p))) &&
            host) {
            CComPtr<IUnknown> rights;
            if (SUCCEEDED(host->GetService(ZQ_SERVICE_RIGHTS, &rights.p)) && rights) m_secMgr.Attach(rights);
        }
    }
    m_bHostInitialized = TRUE;
    if (m_pGraph)
        m_pGraph->enableToolbarButtons(HasRight(u"TC_PANZOOM"), HasRight(u"TC_PANZOOM"),
                                       HasRight(u"TC_ONOFF"), HasRight(u"TC_RUNCONF"));
    // Has to be set before PostInitialize, which returns at once while neither this flag nor
    // m_bPropertiesLoaded is set.
    m_bHostObjectReceived = TRUE;
    PostInitialize();
    return S_OK;
}

HRESULT CTRENDCtrl::OnLanguageChange(LCID language, LONG mlLocale, LONG mlRole, BSTR hostText) {
    // The language must be in force before the texts are loaded, because the footnotes and the
    // legend below are filled from strings again. A null host text counts as empty.
    SetLanguageSettings(language, mlLocale, mlRole, CString(hostText ? hostText : u""));
    SetThreadLocale(language);
    UpdateStatusFootnotes(TRUE);
    if (m_pGraph && m_pGraph->getLegend()) m_pGraph->getLegend()->setText(LoadModuleString(32802));
    InvalidateControl();
    if (auto* pens = dynamic_cast<CSeriesSet*>(m_pGraph ? m_pGraph->getSeriesSet() : nullptr))
        pens->RefreshPenIds();
    if (m_pPensPopup) m_pPensPopup->RefreshPenBars();
    return S_OK;
}

HRESULT CTRENDCtrl::XZQControl::SetHostObject(LONG reserved, IUnknown* host) {
    METHOD_PROLOGUE(CTRENDCtrl, ZQControl)
    return pThis->OnHostObject(reserved, host);
}

HRESULT CTRENDCtrl::XZQLanguage::ChangeLanguage(LCID language, LONG mlLocale, LONG mlRole, BSTR hostText) {
    METHOD_PROLOGUE(CTRENDCtrl, ZQLanguage)
    return pThis->OnLanguageChange(language, mlLocale, mlRole, hostText);
}

// ---- status footnotes -------------------------------------------------------------------------------

void CTRENDCtrl::UpdateStatusFootnotes(BOOL recreate) {
    CQCFootnotes* notes = m_pGraph ? m_pGraph->getFootnotes() : nullptr;
    if (!notes) return;
    CTRENDServer* server = GetServer();
    bool connected = false, realtime = false;
    // With recreate the two status lines are removed and written afresh from the server's state,
    // as a new language needs. Without it only missing lines are added, and they start as not
    // connected and offline until SetConnectedStatus and SetOnlineStatus replace the text.
    if (recreate) {
        connected = server->isConnected();
        realtime = server->isRealtime();
        notes->remove(kConnected);
        notes->remove(kOnlineOffline);
    }
    if (!notes->contains(kConnected))
        addFootnote(notes, kConnected, 0, LoadModuleString(32115) + CString(u" = ") + yesNo(connected));
    if (!notes->contains(kOnlineOffline)) addFootnote(notes, kOnlineOffline, 1, onlineText(realtime));
    // The time zone and data reduction lines are rebuilt on every call. Removing first avoids a
    // second line of the same name and also drops the data reduction line when the setting is off.
    notes->remove(kTimeZone);
    addFootnote(notes, kTimeZone, 0, timeZoneText());
    notes->remove(kDataReduction);
    if (m_pGraph->getDataReduction()) addFootnote(notes, kDataReduction, 1, GetDataReductionText());
}

// Replaces the text of an existing line only; if the line has been removed, it is not added back
// here. SetConnectedStatus works the same way.
void CTRENDCtrl::SetOnlineStatus(BOOL on) {
    CQCFootnotes* notes = m_pGraph ? m_pGraph->getFootnotes() : nullptr;
    CQCFootnote* note = notes ? notes->find(kOnlineOffline) : nullptr;
    if (!note) return;
    note->setText(onlineText(on != FALSE));
    InvalidateControl();
}

void CTRENDCtrl::SetConnectedStatus(BOOL connected) {
    CQCFootnotes* notes = m_pGraph ? m_pGraph->getFootnotes() : nullptr;
    CQCFootnote* note = notes ? notes->find(kConnected) : nullptr;
    if (!note) return;
    note->setText(connectedText(connected != FALSE, GetServer()));
    InvalidateControl();
}

// Weighs the pens by their points instead of averaging their ratios: 900 source points held as 100
// and 300 held as 300 give 1200 / 400 = 3.0, not 5.0. A result of 1.0 stands for no reduction.
float CTRENDCtrl::GetDataReductionRatio() const {
    CQCSeriesSet* pens = m_pGraph ? m_pGraph->getSeriesSet() : nullptr;
    if (!pens) return 1.0f;
    double held = 0, source = 0;
    for (int i = 0; i < pens->getCount(); ++i) {
        CQCSeries* pen = pens->getAt(i);
        CQCData* data = pen ? pen->getData() : nullptr;
        if (!data) continue;
        held += data->getCount();
        source += data->getSourcePointCount();
    }
    // Source points that no held point stands for: nothing is shown reduced.
    if (source <= 0 || held <= 0) return 1.0f;
    return static_cast<float>(source / held);
}

CString CTRENDCtrl::DataReductionText(float ratio) {
    CString label, none, text;
    vodid::control::findOwnString(34152, 1033, label);
    vodid::control::findOwnString(32795, 1033, none);
    if (ratio >= 0.95f && ratio < 1.05f)
        text.Format(u"%s: %s", label.GetString(), none.GetString());
    else if (ratio >= 1.05f && ratio < 2.5f)
        text.Format(u"%s: %.1f:1", label.GetString(), static_cast<double>(ratio));
    else
        text.Format(u"%s: %.0f:1", label.GetString(), static_cast<double>(ratio) + 0.5);
    return text;
}

CString CTRENDCtrl::GetDataReductionText() const {
    return DataReductionText(GetDataReductionRatio());
}

// In zoom mode the line is left as it stands. Otherwise it follows the setting: present and on
// gets the new ratio, present and off is removed, missing and on is created.
void CTRENDCtrl::RefreshDataReductionFootnote() {
    CQCWindowsHandler* handler = m_pGraph->getWindowsHandler();
    if (handler && handler->isZoomMode()) return;
    CQCFootnotes* notes = m_pGraph->getFootnotes();
    if (!notes) return;
    if (CQCFootnote* note = notes->find(kDataReduction)) {
        if (m_pGraph->getDataReduction()) {
            note->setText(GetDataReductionText());
            InvalidateControl();
        } else {
            notes->remove(kDataReduction);
        }
    } else if (m_pGraph->getDataReduction()) {
        UpdateStatusFootnotes(FALSE);
    }
}

// ---- pens popup -------------------------------------------------------------------------------------

void CTRENDCtrl::ShowPensPopup() {
    // Run mode and design mode ask for different rights. The popup is made at its first showing by
    // an installed function; without one, nothing is shown. Its controls are set even when showing
    // is refused, since a popup may exist from before.
    const bool granted = HasRight(IsRunMode() ? u"TC_RUNCONF" : u"TC_DESIGNCONF");
    if (granted) {
        if (!m_pPensPopup && ControlDialogs().createPensPopup)
            m_pPensPopup = ControlDialogs().createPensPopup(this);
        if (m_pPensPopup) m_pPensPopup->ShowPopup();
    }
    if (m_pPensPopup) m_pPensPopup->EnableControls(HasRight(u"TC_ADDPEN"), HasRight(u"TC_PENDEF"));
}

void CTRENDCtrl::TogglePensPopup() {
    if (m_pPensPopup && m_pPensPopup->IsVisible())
        m_pPensPopup->HidePopup();
    else
        ShowPensPopup();
}

void CTRENDCtrl::ClosePensPopup() {
    if (m_pPensPopup) m_pPensPopup->ClosePopup();
}

BOOL CTRENDCtrl::IsPensPopupVisible() const {
    return m_pPensPopup && m_pPensPopup->IsVisible() ? TRUE : FALSE;
}

HRESULT CTRENDCtrl::ShowRuntimePenDialog() {
    // These conditions equal those of menu command 32785 in OnUpdatePopup; keep the two in step,
    // so that the menu does not offer what is refused here.
    if (!(m_bAllowRuntimeConfig && HasRight(u"TC_ADDPEN") && HasRight(u"TC_RUNCONF"))) return E_ACCESSDENIED;
    auto& dialogs = ControlDialogs();
    if (!dialogs.addPenAndChooseSource) return E_NOTIMPL;
    constructClusterMgr();
    bool added = false;
    const HRESULT hr = dialogs.addPenAndChooseSource(this, &added);
    // Success with added still false means that no pen came in, and then nothing is marked as
    // changed.
    if (SUCCEEDED(hr) && added) {
        if (m_pPensPopup) m_pPensPopup->RefreshPenBars();
        SetModifiedFlag();
        InvalidateControl();
        SignalRuntimeChanges();
    }
    return hr;
}

// Can be called more than once: it waits for the loaded properties or the host object, whichever
// comes first, and m_bPostInitDone lets the work happen once. The popup is opened here in design
// mode only.
void CTRENDCtrl::PostInitialize() {
    if (!(m_bPropertiesLoaded || m_bHostObjectReceived) || m_bPostInitDone) return;
    if (!AmbientUserMode()) ShowPensPopup();
    m_bPostInitDone = TRUE;
}

// One table for the whole module, created on first use. Its entries may be empty, so callers test
// an entry before using it.
VodidControlDialogs& ControlDialogs() {
    static VodidControlDialogs dialogs;
    return dialogs;
}

void CTRENDCtrl::OnActiveServerChange(bool failed) {
    const auto self = static_cast<unsigned>(reinterpret_cast<uintptr_t>(this));
    QCDebugTrace(u"CTRENDCtrl::OnActiveServerChange() - ThreadID=0x%08X, this=0x%X\n",
                 static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())), self);
    // The event came in while the link waits in a call of its own: releasing and connecting under it
    // would pull the server from under that call. It is handled once the link is done; a failure
    // reported meanwhile stays a failure.
    if (m_pGraph && m_pGraph->getVodidServer().isBusy() && GetSafeHwnd()) {
        // Several events during one busy phase collapse into a single change, since the flag is
        // just set again and SetTimer with the same ID replaces the running timer. A control
        // without a window cannot wait for a timer, so it goes on at once.
        m_serverChangePending = true;
        m_serverChangeFailed = m_serverChangeFailed || failed;
        SetTimer(kTRENDServerChangeTimer, 50, nullptr);
        return;
    }
    if (!AmbientUserMode()) {
        // At design time the link stays as it is; the manager only gets a moment without events.
        if (CClusterManagerClient* manager = GetClusterManager()) {
            manager->Suspend();
            std::this_thread::sleep_for(std::chrono::milliseconds(kDesignSwitchWaitMs));
            manager->Resume();
        }
        QCDebugTrace(u"Leaving OnActiveServerChange() in design mode.\n");
        return;
    }
    QCDebugTrace(u"Changing active server...this=0x%X\n", self);
    if (!m_pGraph) {
        QCDebugTrace(u"m_pGraph is NULL!\n");
        return;
    }
    CTRENDServer& server = m_pGraph->getVodidServer();
    // Both states must be read before the release, which ends the connection they describe.
    const bool wasConnected = server.isConnected();
    const bool wasRealtime = server.isRealtime();
    QCDebugTrace(u"Previous trendserver state: Connected was %d, Realtime was %d, server=%08X, this=0x%X\n",
                 wasConnected ? 1 : 0, wasRealtime ? 1 : 0,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(server.getVodidServer())), self);
    // A failed server's items go to clean-up threads and its updates are not stopped; a plain release
    // stops them. Either way they start again below when they were on.
    server.releaseVodidServer(failed);
    ClearAllPenData();
    if (!wasConnected)
        QCDebugTrace(u"No previous trend connection - but trying createVodidServer() anyway...\n");
    QCDebugTrace(u"Connecting to new trendserver...\n");
    server.createVodidServer();
    // Depends on the state before the release, so a chart that was offline is not put online by a
    // change of server.
    if (wasRealtime) server.startUpdates();
    QCDebugTrace(u"Leaving OnActiveServerChange()\n");
}
