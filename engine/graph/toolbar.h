// The chart toolbar: a strip along the bottom of the chart with nine icon buttons and a spring-loaded
// jog bar. It is a modeless child dialog inside the control's window and a chart part laid out by the
// graph. Each button sends one command message to the control (id, extra word 0); dragging the jog
// thumb shows the date (or sample id) the chart would jump to in a tip above the toolbar, and
// releasing it moves the graph there.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/ref.h"
#include "platform/gdi/font.h"
#include "platform/ui/dialog.h"

#include <memory>

class CDC;
class CImageList;
class CQCWindowsHandler;
class CScrollBar;

// Controls of the toolbar's dialog (template 135).
constexpr int kQCToolbarTemplate = 135;
constexpr int kQCToolbarBitmap = 448;
constexpr UINT IDC_QC_PAN_BACK = 1100, IDC_QC_PAN_FORWARD = 1101, IDC_QC_JOG = 1102,
               IDC_QC_ZOOM_SELECT = 1103, IDC_QC_ZOOM_IN = 1104, IDC_QC_ZOOM_OUT = 1105,
               IDC_QC_ZOOM_RESTORE = 1106, IDC_QC_STOP = 1107, IDC_QC_RESTART = 1108, IDC_QC_CONFIGURE = 1109;

// Made through the graph class factory (createToolbar) without a window; every operation is safe
// before the window exists and does nothing then.
class CQCToolbar : public CDialog, public CQCDrawable, public CQCRef {
public:
    CQCToolbar();
    CQCToolbar(const CQCToolbar&) = delete;
    CQCToolbar& operator=(const CQCToolbar&) = delete;
    ~CQCToolbar() override;

    // Creates the window inside the handler's control; false when it cannot.
    virtual bool create(CQCWindowsHandler* handler);
    virtual void show();
    virtual void hide();
    // Repaints the window, at most once a second.
    virtual void refresh();
    // Places the window at the bounds and stretches the jog bar.
    virtual void layout(CDC* dc);
    virtual void enableButtons(bool pan, bool zoom, bool realtimeOnOff, bool runtimeConfig);
    // Pan, zoom, real-time on/off, run-time configuration.
    bool isEnabled(int group) const { return group >= 0 && group < 4 && m_enabled[group]; }

    // The window paints itself: its pending painting runs now, nothing goes into the graph's context.
    void draw(CDC* dc) override;
    CSize getExtent(CDC* dc) override;

    // The jog as it stands (for the tip and the end of the jog).
    bool isJogging() const { return m_jogging; }
    DATE getJogDate() const { return m_jogDate; }
    DATE getJogStartDate() const { return m_jogStartDate; }
    LONG getJogId() const { return m_jogId; }
    CWnd& getTipWindow() { return m_tipWindow; }
    CQCWindowsHandler* getHandler() const { return m_handler; }
    // The jog's speed in days (time charts) or sample counts per unit (sample charts) for the thumb's
    // distance from the middle of a bar whose middle is mid.
    static double jogSpeed(int distance, int mid);

    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnDestroy() override;

protected:
    // The millisecond tick the refresh throttle compares (the system's tick count).
    virtual DWORD tickCount() const;
    void OnButton(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* control() const;
    void sendCommand(UINT command);
    void registerTipClass();
    void jog(int position);
    void updateTip(int position);
    void endJog();

    CQCWindowsHandler* m_handler = nullptr;
    std::unique_ptr<CImageList> m_imageList;
    int m_buttonsWidth = 0;
    bool m_created = false;
    CWnd m_tipWindow;
    bool m_tipClassRegistered = false;
    CFont m_tipFont;
    bool m_jogging = false;
    DATE m_jogStartDate = 0;
    DATE m_jogDate = 0;
    DWORD m_lastRefresh = 0;
    LONG m_jogStartId = 0;
    LONG m_jogId = 0;
    bool m_enabled[4] = {true, true, true, true};
};
