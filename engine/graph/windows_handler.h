// The input handler of a graph as far as the graph uses it: the control it serves, the graph, and
// the selection tracker that the graph draws while it is shown.
#pragma once

#include "platform/base/geometry.h"
#include "platform/base/win_types.h"

class CDC;
class CQCGraph;
class CWnd;

// The graph owns its handler and deletes it; the control and the graph are plain back pointers.
class CQCWindowsHandler {
public:
    explicit CQCWindowsHandler(CWnd* control) : m_control(control) {}
    CQCWindowsHandler(const CQCWindowsHandler&) = delete;
    CQCWindowsHandler& operator=(const CQCWindowsHandler&) = delete;
    virtual ~CQCWindowsHandler() = default;

    // A command message of the control's window (command id, extra word); true when handled.
    virtual bool onCommand(UINT /*command*/, LPARAM /*extra*/) { return false; }

    void setGraph(CQCGraph* graph) { m_graph = graph; }
    CQCGraph* getGraph() const { return m_graph; }
    CWnd* getControl() const { return m_control; }

    // The rubber band of a zoom selection, or the outline of an annotation being moved.
    CRect& getTrackerRect() { return m_trackerRect; }
    bool isTrackerShown() const { return m_trackerShown; }
    void setTrackerShown(bool shown) { m_trackerShown = shown; }
    // A dotted outline of the tracker rectangle.
    virtual void drawTracker(CDC* dc);

    // Asks the control to repaint itself wholly, erasing; an error of the control is swallowed.
    void invalidate();

private:
    CWnd* m_control = nullptr;
    CQCGraph* m_graph = nullptr;
    CRect m_trackerRect{0, 0, 0, 0};
    bool m_trackerShown = false;
};
