/*
 * Labels the trend chart's popup menu and carries out its commands. A command first has its rights
 * worked out from the control and the graph, then acts on the graph's zoom, on the server link's
 * real-time updates or on the control's dialogs. Where the shown range has to be loaded again, the
 * work goes through requery or panStep. The real-time state saved when a zoom selection begins
 * decides later whether restoring resumes updates or only queries once. Commands not known here go
 * to the engine's handler.
 */
#include "trend/trend_windows_handler.h"

#include "control/control_dialogs.h"
#include "control/module_helpers.h"
#include "control/trend_ctrl.h"
#include "dialogs/panning_zooming_dlg.h"
#include "platform/ui/menu.h"
#include "trend/trend_graph.h"

namespace {

// String-table texts of the chart menu.
constexpr UINT kStringRefresh = 32856, kStringAddPen = 32013, kStringQuickSettings = 32109,
               kStringProperties = 32104, kStringZoom = 32110, kStringOffline = 32821, kStringOnline = 32822;

// A command entry becomes a plain, enabled, unchecked string entry with the text.
bool setCommandText(CMenu* popup, UINT command, UINT stringId) {
    return popup->ModifyMenu(command, MF_BYCOMMAND | MF_STRING, command, LoadModuleString(stringId)) != FALSE;
}

} // namespace

CQCTRENDWindowsHandler::CQCTRENDWindowsHandler(CWnd* control) : CQCTimeSeriesWindowsHandler(control) {}

CQCTRENDWindowsHandler::~CQCTRENDWindowsHandler() = default;

CQCTRENDGraph* CQCTRENDWindowsHandler::trendGraph() const {
    return dynamic_cast<CQCTRENDGraph*>(getGraph());
}

CTRENDCtrl* CQCTRENDWindowsHandler::trendControl() const {
    CQCTRENDGraph* graph = trendGraph();
    return graph ? graph->getControl() : nullptr;
}

// Stops at the first entry that cannot be changed, so a popup lacking one of the expected commands
// keeps its remaining entries as they were.
void CQCTRENDWindowsHandler::customizeMenu(CMenu* popup) {
    CQCTRENDGraph* graph = trendGraph();
    if (!graph || !popup || !::IsMenu(popup->GetSafeHmenu())) return;
    struct Entry {
        UINT command, text;
    };
    // The first three entries use the command number as their string id as well; the others have a
    // text id of their own.
    static constexpr Entry kBefore[] = {
        {kQCCommandCopyImage, kQCCommandCopyImage},   {kQCCommandPrint, kQCCommandPrint},
        {kQCCommandStatistics, kQCCommandStatistics}, {kTRENDCommandRefresh, kStringRefresh},
        {kTRENDCommandAddPen, kStringAddPen},         {kTRENDCommandQuickSettings, kStringQuickSettings},
        {kQCCommandProperties, kStringProperties}};
    for (const Entry& e : kBefore)
        if (!setCommandText(popup, e.command, e.text)) return;

    // The zoom entry keeps its submenu.
    CMenu* zoom = popup->GetSubMenu(static_cast<int>(kTRENDZoomMenuPosition));
    if (!zoom) return;
    const UINT grayed = graph->getAllowZoom() ? MF_ENABLED : MF_GRAYED;
    // Addressed by position, with the submenu's own handle passed back under MF_POPUP; as a plain
    // string entry it would no longer open the submenu.
    if (!popup->ModifyMenu(kTRENDZoomMenuPosition, MF_BYPOSITION | MF_POPUP | grayed,
                           reinterpret_cast<UINT_PTR>(zoom->GetSafeHmenu()), LoadModuleString(kStringZoom)))
        return;

    static constexpr UINT kZoomEntries[] = {kQCCommandZoomSelect, kTRENDCommandZoomIn,
                                            kTRENDCommandZoomOut, kTRENDCommandRestore,
                                            kTRENDCommandYZoom,   kTRENDCommandManualPanZoom};
    for (UINT command : kZoomEntries)
        if (!setCommandText(popup, command, command)) return;
    // The text names what the command will do next, not the present state: kStringOffline while
    // updates run, kStringOnline while they are stopped.
    setCommandText(popup, kTRENDCommandPauseResume,
                   graph->getVodidServer().isRealtime() ? kStringOffline : kStringOnline);
}

void CQCTRENDWindowsHandler::requery() {
    // Every pen asks for its shown range again through the panning and zooming dialog's step 0: the
    // control's face for it, or, for a graph without a control, the hidden dialog itself.
    CTRENDCtrl* control = trendControl();
    // The refresh function may be unset; with a control present, requery then does nothing and
    // does not fall back to the hidden dialog.
    const auto& refresh = ControlDialogs().refreshData;
    if (control) {
        if (refresh) refresh(control);
    } else {
        PanZoomAllPensHidden(trendGraph(), getControl(), 0);
    }
}

void CQCTRENDWindowsHandler::panStep(int step) {
    CTRENDCtrl* control = trendControl();
    PanZoomAllPensHidden(trendGraph(), control ? static_cast<CWnd*>(control) : getControl(), step);
}

bool CQCTRENDWindowsHandler::onCommand(UINT command, LPARAM extra) {
    CQCTRENDGraph* graph = trendGraph();
    CTRENDCtrl* control = trendControl();
    // Without both a graph and a control there is nobody to ask for rights, so all three stay
    // true.
    bool zoomAllowed = true, onOffAllowed = true, configureAllowed = true;
    if (graph && control) {
        // The user's right and the chart's own setting must both hold; the same results also set
        // the toolbar buttons on each command.
        zoomAllowed = control->HasRight(u"TC_PANZOOM", 0, false) && graph->getAllowZoom();
        onOffAllowed = control->HasRight(u"TC_ONOFF", 0, false) && graph->getAllowPauseResume();
        configureAllowed = control->HasRight(u"TC_RUNCONF", 0, false) && control->GetAllowRuntimeConfig();
        graph->enableToolbarButtons(zoomAllowed, zoomAllowed, onOffAllowed, configureAllowed);
    }
    CTRENDServer* server = graph ? &graph->getVodidServer() : nullptr;
    // Taken once before the command acts: after stop() it still tells the state the command found,
    // not the current one.
    const bool realtime = server && server->isRealtime();
    const auto stop = [server] {
        if (server) server->stopUpdates();
    };
    const auto start = [server] {
        if (server) server->startUpdates();
    };

    switch (command) {
    case kQCCommandZoomSelect:
        if (!zoomAllowed) break;
        // Saved before stopping, since kTRENDCommandRestore and kTRENDCommandRangeToPresent read
        // it to decide whether to resume.
        m_realtimeBeforeZoom = realtime;
        if (realtime) stop();
        // The engine's rubber band; the zoom mode stays on until the selection ends it.
        return CQCTimeSeriesWindowsHandler::onCommand(command, extra);
    case kTRENDCommandRefresh:
        requery();
        break;
    case kTRENDCommandZoomIn:
    case kTRENDCommandZoomOut:
        if (!zoomAllowed) break;
        if (graph) graph->zoomBy(command == kTRENDCommandZoomIn ? 0.5 : 2.0);
        requery();
        break;
    case kTRENDCommandRestore:
        if (!zoomAllowed) break;
        if (graph) graph->restoreZoom();
        // Asks the server afresh. For example, updates ran, the zoom selection saved true and
        // stopped them: restoring now starts them again. If they were already stopped before the
        // selection, one query for the restored range is enough.
        if (m_realtimeBeforeZoom && !(server && server->isRealtime()))
            start();
        else
            requery();
        break;
    case kTRENDCommandYZoom:
        // Changes nothing itself, yet still ends the zoom mode and counts as handled.
        break;
    case kTRENDCommandManualPanZoom:
        if (!zoomAllowed) break;
        if (graph) graph->restoreZoom();
        if (realtime) stop();
        // The operator's dialog, over the control; a graph without its control has nobody to show it to.
        if (graph && control) {
            CPanningZoomingDlg dlg(graph, graph->getSeriesSet(), control);
            dlg.DoModal();
        }
        break;
    case kTRENDCommandPanStep1:
    case kTRENDCommandPanStep4:
        // The first and last steps stop real-time updates; the middle ones move only a stopped chart.
        if (!zoomAllowed) break;
        if (realtime) stop();
        panStep(command == kTRENDCommandPanStep1 ? 1 : 4);
        break;
    case kTRENDCommandPanStep2:
    case kTRENDCommandPanStep3:
        // Unlike steps 1 and 4, these leave running updates alone: while real time is on, the
        // command has no effect on the range.
        if (!zoomAllowed || realtime) break;
        panStep(command == kTRENDCommandPanStep2 ? 2 : 3);
        break;
    case kTRENDCommandRangeChanged:
        if (zoomAllowed) requery();
        break;
    case kTRENDCommandStop:
        if (onOffAllowed && realtime) {
            stop();
            if (graph) graph->invalidate();
        }
        break;
    case kTRENDCommandPlay:
        if (!onOffAllowed) {
            endZoomMode();
            return CQCTimeSeriesWindowsHandler::onCommand(command, extra);
        }
        // With updates already running, play only asks for the shown range again instead of
        // starting them a second time.
        if (realtime)
            requery();
        else
            start();
        break;
    case kTRENDCommandRangeToPresent:
        if (!zoomAllowed) break;
        if (m_realtimeBeforeZoom && !realtime)
            start();
        else
            requery();
        break;
    case kTRENDCommandQuickSettingsButton:
    case kTRENDCommandQuickSettings:
        if (control) control->TogglePensPopup();
        break;
    case kTRENDCommandAddPen:
        // The same rights the menu entry's enabled state asks for: a command sent past the menu is
        // refused as the grayed entry would be.
        if (control && configureAllowed && control->HasRight(u"TC_ADDPEN", 0, false))
            control->ShowRuntimePenDialog();
        break;
    case kTRENDCommandPauseResume:
        if (!onOffAllowed) break;
        if (realtime) {
            stop();
            if (graph) graph->invalidate();
        } else {
            start();
        }
        break;
    default:
        // The zoom mode ends before the engine sees the command, and the engine's answer becomes
        // the result.
        endZoomMode();
        return CQCTimeSeriesWindowsHandler::onCommand(command, extra);
    }
    // Every case that breaks arrives here, refused commands included, so they too end the zoom
    // mode and are reported as handled. The zoom selection returns earlier, because its mode has
    // to outlive the command.
    endZoomMode();
    return true;
}
