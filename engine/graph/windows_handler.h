// The input handler of a graph: turns the messages of the control's window into chart actions (data
// tips while the mouse rests, the chart and annotation menus, rubber-band zoom, moving and resizing
// annotations with the tracker, editing a text annotation in place, focus display and the chart
// commands).
#pragma once

#include "engine/graph/adjust_tracker.h"
#include "engine/graph/data_tip.h"
#include "engine/graph/cursor_type.h"
#include "platform/base/geometry.h"
#include "platform/base/win_types.h"

class CDC;
class CMenu;
class CQCAnnotation;
class CQCGraph;
class CQCInPlaceEdit;
class CWnd;

// Menu resources of the handler and the commands it handles itself.
constexpr UINT kQCMenuChart = 205, kQCMenuAnnotation = 130;
constexpr UINT kQCCommandFileOpen = 32000, kQCCommandFileSave = 32001, kQCCommandPrint = 32002,
               kQCCommandProperties = 32003, kQCCommandZoomSelect = 32004, kQCCommandStatistics = 32005,
               kQCCommandCopyImage = 32006, kQCCommandMoveResize = 32100, kQCCommandChangeColor = 32101,
               kQCCommandEdit = 32102, kQCCommandRemove = 32103;

// Every graph owns exactly one handler; the control and the graph are plain back pointers. The
// control forwards its mouse, key, focus, cursor and command messages (client coordinates).
class CQCWindowsHandler {
public:
    explicit CQCWindowsHandler(CWnd* control);
    CQCWindowsHandler(const CQCWindowsHandler&) = delete;
    CQCWindowsHandler& operator=(const CQCWindowsHandler&) = delete;
    // Ends an in-place edit that is still open.
    virtual ~CQCWindowsHandler();

    virtual void onSetFocus();
    virtual void onKillFocus();
    // The chart menu's popup before it is shown; the base leaves it as it is.
    virtual void customizeMenu(CMenu* /*popup*/) {}
    virtual bool onMouseMove(UINT flags, CPoint point);
    // clientCoordinates false: the point is on the screen (a click forwarded by the data tip).
    virtual bool onRButtonUp(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onRButtonDown(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onRButtonDblClk(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onLButtonUp(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onLButtonDown(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onLButtonDblClk(UINT flags, CPoint point, bool clientCoordinates);
    virtual bool onSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual bool onKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual bool onKeyDown(UINT /*ch*/, UINT /*repeat*/, UINT /*flags*/) { return true; }
    virtual bool onAnnotationCommand(UINT id);
    // A command message of the control's window (command word, extra word).
    virtual bool onCommand(UINT command, LPARAM extra);

    void setGraph(CQCGraph* graph) { m_graph = graph; }
    CQCGraph* getGraph() const { return m_graph; }
    CWnd* getControl() const { return m_control; }
    CQCAdjustTracker& getTracker() { return m_tracker; }
    bool isTrackerShown() const { return m_trackerShown; }
    void setTrackerShown(bool shown) { m_trackerShown = shown; }
    bool isZoomMode() const { return m_zoomMode; }
    void endZoomMode();
    // Asks the control to repaint itself wholly, erasing; an error of the control is swallowed.
    void invalidate();
    void editAnnotationInPlace(CQCAnnotation* annotation, bool resizeWhileTyping);
    // From the in-place edit when it lost the focus: an annotation left without text is removed.
    void onInPlaceEditDone(CQCAnnotation* annotation);

    CQCDataTip& getDataTip() { return m_dataTip; }
    CQCInPlaceEdit* getInPlaceEdit() const { return m_inPlaceEdit; }
    int getActiveAnnotation() const { return m_activeAnnotation; }
    int getMenuAnnotation() const { return m_menuAnnotation; }
    const CQCCursorType& getCursorType() const { return m_cursorType; }

protected:
    // The point in the control's client coordinates.
    CPoint toClient(CPoint point, bool clientCoordinates) const;
    void giveControlFocus();

private:
    // Removes exactly this annotation from the graph (not another of the same name).
    void removeAnnotation(CQCAnnotation* annotation);

    CWnd* m_control;
    CQCInPlaceEdit* m_inPlaceEdit = nullptr;
    CQCGraph* m_graph = nullptr;
    CQCDataTip m_dataTip;
    CQCAdjustTracker m_tracker;
    int m_activeAnnotation = -1;
    int m_menuAnnotation = -1;
    bool m_trackerShown = false;
    bool m_zoomMode = false;
    // The press moves the active annotation only while the tracker outlines it.
    bool m_trackerOutlinesActive = false;
    CQCCursorType m_cursorType;
    CQCCursorType m_savedCursorType;

    friend class CQCInPlaceEdit;
};
