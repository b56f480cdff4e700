// The trend graph's windows handler: the chart menu in the current language and the trend commands
// (re-query, zoom by two, restore, stop and start of real-time updates, pause and resume, add pen,
// quick settings), each gated by the host's rights and the graph's run-time permissions.
#pragma once

#include "engine/graph/time_series_windows_handler.h"

class CQCTRENDGraph;
class CTRENDCtrl;

// Trend commands of the chart menu and the toolbar.
constexpr UINT kTRENDCommandRefresh = 32007, kTRENDCommandZoomIn = 32008, kTRENDCommandZoomOut = 32009,
               kTRENDCommandRestore = 32010, kTRENDCommandYZoom = 32011, kTRENDCommandManualPanZoom = 32012,
               kTRENDCommandRangeChanged = 32013, kTRENDCommandStop = 32014, kTRENDCommandPlay = 32015,
               kTRENDCommandPanStep1 = 32016, kTRENDCommandPanStep2 = 32017, kTRENDCommandPanStep3 = 32018,
               kTRENDCommandPanStep4 = 32019, kTRENDCommandRangeToPresent = 32020,
               kTRENDCommandQuickSettingsButton = 32021, kTRENDCommandAddPen = 32785,
               kTRENDCommandQuickSettings = 32786, kTRENDCommandPauseResume = 33000;
// The position of the zoom submenu in the chart menu.
constexpr UINT kTRENDZoomMenuPosition = 4;

class CQCTRENDWindowsHandler : public CQCTimeSeriesWindowsHandler {
public:
    // control: the owning control's window (the trend control).
    explicit CQCTRENDWindowsHandler(CWnd* control);
    ~CQCTRENDWindowsHandler() override;

    // The chart menu's texts from the string table, in the current language; the zoom submenu is
    // grayed while the graph does not allow zooming.
    void customizeMenu(CMenu* popup) override;
    // The trend commands; everything else goes to the engine's handler.
    bool onCommand(UINT command, LPARAM extra) override;

    bool getRealtimeBeforeZoom() const { return m_realtimeBeforeZoom; }

private:
    CQCTRENDGraph* trendGraph() const;
    CTRENDCtrl* trendControl() const;
    // Re-query the shown range (the pan-and-zoom dialog's step 0); nothing while the module lacks it.
    void requery();
    // A pan step 1 to 4; nothing until the dialog exists.
    void panStep(int step);

    bool m_realtimeBeforeZoom = false;
};
