// The chart toolbar as the graph sees it: a chart part laid out in a band along the bottom of the
// chart, shown or hidden with ShowToolbar, refreshed after drawing, with four groups of buttons that
// the control enables by its run-time rights.
#pragma once

#include "engine/core/drawable.h"
#include "engine/core/ref.h"

class CDC;
class CQCWindowsHandler;

// Made through the graph class factory (createToolbar) without a window; every operation is safe
// before the window exists and does nothing then.
class CQCToolbar : public CQCDrawable, public CQCRef {
public:
    CQCToolbar() = default;
    CQCToolbar(const CQCToolbar&) = delete;
    CQCToolbar& operator=(const CQCToolbar&) = delete;
    ~CQCToolbar() override = default;

    // Creates the window inside the handler's control; false when it cannot.
    virtual bool create(CQCWindowsHandler* /*handler*/) { return false; }
    virtual void show() {}
    virtual void hide() {}
    // Repaints the window, at most once a second.
    virtual void refresh() {}
    // Places the window at the bounds.
    virtual void layout(CDC* /*dc*/) {}
    virtual void enableButtons(bool pan, bool zoom, bool realtimeOnOff, bool runtimeConfig) {
        m_enabled[0] = pan;
        m_enabled[1] = zoom;
        m_enabled[2] = realtimeOnOff;
        m_enabled[3] = runtimeConfig;
    }
    // Pan, zoom, real-time on/off, run-time configuration.
    bool isEnabled(int group) const { return group >= 0 && group < 4 && m_enabled[group]; }

    // The window paints itself: nothing is drawn into the graph's context.
    void draw(CDC* /*dc*/) override {}

private:
    bool m_enabled[4] = {true, true, true, true};
};
