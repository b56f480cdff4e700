/*
 * Turns the input of a chart control's window into actions on its graph, such as data tips, menus,
 * rubber-band zoom and annotation edits. A right click finds the annotation under the pointer and
 * shows a menu. The chosen command comes back later through onCommand, and onAnnotationCommand
 * then uses the index the click stored. One tracker serves both the outline of an annotation and
 * the zoom rubber band, so m_trackerOutlinesActive records which of the two its rectangle stands
 * for. Zoom mode swaps the cursor and must put the saved one back whichever way it ends.
 */
#include "engine/graph/windows_handler.h"

#include "engine/graph/annotations.h"
#include "engine/graph/chart_file.h"
#include "engine/graph/graph.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/in_place_edit.h"
#include "platform/ui/app.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

#include <mutex>

namespace {

// The command texts of the string table, under the commands' ids.
const vodid::ui::StringResource kCommandTexts{
    {32000, u"File Open"},
    {32001, u"File Save"},
    {32002, u"Print the current chart"},
    {32003, u"Graph Properties"},
    {32004, u"Select zoom area"},
    {32005, u"Display popup pen statistics"},
    {32006, u"Copy Chart Image To Clipboard"},
    {32100, u"ID_POPUP_MOVERESIZE"},
    {32101, u"ID_POPUP_CHANGECOLOR"},
    {32102, u"ID_POPUP_EDIT"},
    {32103, u"ID_POPUP_REMOVE"},
};

void registerMenus() {
    // Menu resources are shared by the whole process while handlers are made per graph, so the
    // registration runs once, also when several threads create handlers at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        using Item = vodid::ui::MenuTemplateItem;
        // The outer popup item stands for a menu bar entry: onRButtonUp loads the resource and
        // takes GetSubMenu(0) to reach the real list. Commands without a case in onCommand, such
        // as 32007 or 33000, fall to its default branch; a derived handler can act on them by
        // overriding that method.
        vodid::ui::registerMenuResource(kQCMenuChart, {Item{MF_POPUP,
                                                            0,
                                                            u"Chart",
                                                            {
                                                                Item{0, 32006, u"Capture Chart"},
                                                                Item{0, 32002, u"Print Chart"},
                                                                Item{MF_SEPARATOR},
                                                                Item{0, 32005, u"Pen Statistics"},
                                                                Item{MF_POPUP,
                                                                     0,
                                                                     u"Zoom",
                                                                     {
                                                                         Item{0, 32004, u"Select"},
                                                                         Item{0, 32008, u"200%"},
                                                                         Item{0, 32009, u"50%"},
                                                                         Item{0, 32010, u"Restore"},
                                                                         Item{MF_CHECKED, 32011, u"Y-Zoom"},
                                                                         Item{0, 32012, u"Manual"},
                                                                     }},
                                                                Item{0, 32007, u"Refresh"},
                                                                Item{0, 33000, u"(Pause / Resume)"},
                                                                Item{MF_SEPARATOR},
                                                                Item{0, 32785, u"Add Pen"},
                                                                Item{0, 32786, u"Quick Settings"},
                                                                Item{MF_SEPARATOR},
                                                                Item{0, 32003, u"Properties"},
                                                            }}});
        // onRButtonUp adapts this list to the annotation that was hit and finds the items by
        // command id, so reordering them is harmless but changing an id is not.
        vodid::ui::registerMenuResource(kQCMenuAnnotation, {Item{MF_POPUP,
                                                                 0,
                                                                 u"Annotation",
                                                                 {
                                                                     Item{0, 32102, u"Edit"},
                                                                     Item{0, 32100, u"Move/Resize"},
                                                                     Item{0, 32101, u"Change Color"},
                                                                     Item{MF_SEPARATOR},
                                                                     Item{0, 32103, u"Remove"},
                                                                 }}});
    });
}

} // namespace

// The menus are registered here because onRButtonUp loads them by id. The tip receives this
// handler so that clicks landing on the tip window can be passed on, in screen coordinates.
CQCWindowsHandler::CQCWindowsHandler(CWnd* control) : m_control(control) {
    registerMenus();
    m_dataTip.create(this);
    m_dataTip.setOffset(-2, -1);
    m_tracker.m_nStyle = CRectTracker::dottedLine | CRectTracker::resizeOutside;
}

CQCWindowsHandler::~CQCWindowsHandler() {
    // An open in-place edit ends with its handler; it keeps its annotation until it is gone.
    if (CQCInPlaceEdit* edit = m_inPlaceEdit) {
        // The member is emptied and the owner link cut before the window goes: DestroyWindow sends
        // messages while it runs, and none of them may reach a handler that is half destroyed.
        m_inPlaceEdit = nullptr;
        edit->detachOwner();
        if (edit->GetSafeHwnd()) edit->DestroyWindow();
    }
}

// Points already in client coordinates pass unchanged, and so does a screen point when the control
// has no window to convert with.
CPoint CQCWindowsHandler::toClient(CPoint point, bool clientCoordinates) const {
    if (!clientCoordinates && m_control && m_control->GetSafeHwnd()) m_control->ScreenToClient(&point);
    return point;
}

void CQCWindowsHandler::giveControlFocus() {
    if (m_control && m_control->GetSafeHwnd()) m_control->SetFocus();
}

void CQCWindowsHandler::onSetFocus() {
    if (m_graph) m_graph->setFocused(true);
}

void CQCWindowsHandler::onKillFocus() {
    if (m_graph) m_graph->setFocused(false);
}

bool CQCWindowsHandler::onMouseMove(UINT, CPoint point) {
    ::ReleaseCapture();
    // Without a graph the text is empty, which takes the same path as a spot with nothing to show:
    // the tip is switched off.
    CString text = m_graph ? m_graph->getDataTipText(point) : CString();
    if (!text.IsEmpty()) {
        m_dataTip.enable(true);
        m_dataTip.setTip(point, text);
    } else {
        m_dataTip.enable(false);
    }
    return true;
}

// Shows the annotation menu when the click hits an annotation, otherwise the chart menu. The tip
// is off while the menu is open, and each way out restores the state it had before. A right click
// also cancels a pending zoom selection.
bool CQCWindowsHandler::onRButtonUp(UINT, CPoint point, bool clientCoordinates) {
    giveControlFocus();
    const bool tipEnabled = m_dataTip.isEnabled();
    m_dataTip.enable(false);
    endZoomMode();
    if (!m_graph || !m_control || !m_control->GetSafeHwnd()) {
        m_dataTip.enable(tipEnabled);
        return true;
    }
    CPoint client = toClient(point, clientCoordinates);
    // Hit testing needs client coordinates and TrackPopupMenu needs screen ones, so the screen
    // point is derived from the client point whichever kind came in.
    CPoint screen = client;
    m_control->ClientToScreen(&screen);
    CQCAnnotations* annotations = m_graph->getAnnotations();
    // The menu command arrives as a separate message that carries just an id, so the index is kept
    // here until onAnnotationCommand picks it up; -1 means that no annotation was hit.
    m_menuAnnotation = annotations ? annotations->hitTest(client) : -1;

    CMenu menu;
    CMenu* popup = nullptr;
    if (m_menuAnnotation != -1) {
        menu.LoadMenu(kQCMenuAnnotation);
        popup = menu.GetSubMenu(0);
        CQCAnnotation* annotation = annotations->getAt(m_menuAnnotation);
        if (popup && annotation) {
            // Text annotations can be moved but not resized, so their item is relabelled;
            // onAnnotationCommand locks the tracker to match.
            if (annotation->hasText())
                popup->ModifyMenu(kQCCommandMoveResize, MF_BYCOMMAND | MF_STRING, kQCCommandMoveResize,
                                  u"Move");
            else
                popup->RemoveMenu(kQCCommandEdit, MF_BYCOMMAND); // a shape has no text to edit
        }
    } else {
        menu.LoadMenu(kQCMenuChart);
        // An override of customizeMenu may leave the popup destroyed or replaced, so the popup is
        // fetched again until a valid menu comes out, ten times at most. Such an override must
        // therefore accept a null popup and being called more than once for one click.
        for (int attempt = 0; attempt < 10; ++attempt) {
            popup = menu.GetSubMenu(0);
            customizeMenu(popup);
            if (popup && ::IsMenu(popup->GetSafeHmenu())) break;
        }
    }
    if (popup && ::IsMenu(popup->GetSafeHmenu()))
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, m_control);
    m_dataTip.enable(tipEnabled);
    // Destroying the menu destroys its submenus too, so popup must not be used after this.
    menu.DestroyMenu();
    return true;
}

// The press just takes the focus; the menu waits for the release in onRButtonUp.
bool CQCWindowsHandler::onRButtonDown(UINT, CPoint, bool) {
    giveControlFocus();
    return true;
}

bool CQCWindowsHandler::onRButtonDblClk(UINT, CPoint, bool) {
    giveControlFocus();
    return true;
}

bool CQCWindowsHandler::onLButtonUp(UINT, CPoint, bool) {
    giveControlFocus();
    return true;
}

bool CQCWindowsHandler::onLButtonDblClk(UINT, CPoint, bool) {
    giveControlFocus();
    return true;
}

// A press does one of two things: it drags the outlined annotation, or it draws the zoom rubber
// band. Zoom mode takes precedence, as the first branch requires it to be off.
bool CQCWindowsHandler::onLButtonDown(UINT, CPoint point, bool clientCoordinates) {
    giveControlFocus();
    if (!m_control || !m_control->GetSafeHwnd()) return true;
    if (CWnd* parent = m_control->GetParent()) parent->BringWindowToTop();
    CPoint client = toClient(point, clientCoordinates);
    if (m_activeAnnotation != -1 && !m_zoomMode && m_trackerOutlinesActive) {
        if (m_tracker.Track(m_control, client, FALSE, nullptr)) {
            CQCAnnotations* annotations = m_graph ? m_graph->getAnnotations() : nullptr;
            CQCAnnotation* annotation = annotations ? annotations->getAt(m_activeAnnotation) : nullptr;
            if (annotation) {
                m_graph->placeAnnotation(annotation, m_tracker.m_rect);
                invalidate();
            }
        }
        // The press is used up even when Track changed nothing, so a press beside the outline
        // neither hides it nor falls through to the zoom code.
        return true;
    }
    // Reached with the tracker visible when it does not outline the active annotation or when a
    // zoom selection is pending; the old outline then has to go.
    if (m_trackerShown) {
        m_trackerShown = false;
        invalidate();
    }
    // The band is tracked in zoom mode alone, and TRUE lets the user drag it up or to the left as
    // well. When tracking fails the mode stays on, so the next press can try again.
    if (m_zoomMode && m_tracker.TrackRubberBand(m_control, client, TRUE)) {
        invalidate();
        m_zoomMode = false;
        m_cursorType = m_savedCursorType;
        // The tracker now holds the rubber band, no annotation's outline.
        m_trackerOutlinesActive = false;
        // The zoom comes last, after mode, cursor and tracker flag have settled, so code called
        // from the graph finds the handler out of zoom mode.
        if (m_graph) m_graph->zoomToRect(m_tracker.m_rect);
    }
    return true;
}

bool CQCWindowsHandler::onSetCursor(CWnd* wnd, UINT hitTest, UINT) {
    // Over the tracker its own move and size cursors win; elsewhere the handler's current cursor
    // applies, which during zoom selection is the zoom cursor.
    if (m_trackerShown && wnd == m_control && m_control && m_tracker.SetCursor(m_control, hitTest))
        return true;
    m_cursorType.apply();
    return true;
}

// Escape hides the tracker and gives up a pending zoom selection.
bool CQCWindowsHandler::onKeyUp(UINT ch, UINT, UINT) {
    if (ch == VK_ESCAPE) {
        m_trackerShown = false;
        endZoomMode();
        invalidate();
    }
    return true;
}

bool CQCWindowsHandler::onCommand(UINT command, LPARAM) {
    // Makes this module's state current for the length of the call, so that dialogs and resources
    // used by the commands are looked up here and not in the calling program.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Commands handled in the switch end zoom mode, while unknown ones leave it alone. Zoom
    // selection and the annotation commands return early and skip that step.
    bool leavesZoom = true;
    switch (command) {
    case kQCCommandFileOpen:
        if (m_graph) loadChartFile(m_graph, CString(), m_graph->getGraphName(), true);
        break;
    case kQCCommandFileSave:
        if (m_graph) saveChartFile(m_graph, CString(), m_graph->getGraphName(), true);
        break;
    case kQCCommandPrint:
        if (m_graph && m_graph->getGraphManager()) m_graph->getGraphManager()->print(true);
        break;
    case kQCCommandProperties:
        if (m_graph) m_graph->showProperties();
        invalidate();
        break;
    case kQCCommandZoomSelect:
        // A second selection must not run the steps below: m_savedCursorType would then take the
        // zoom cursor, and the normal one would be lost.
        if (m_zoomMode) return true;
        m_trackerShown = false;
        invalidate();
        m_zoomMode = true;
        m_savedCursorType = m_cursorType;
        m_cursorType = CQCCursorType(32515);
        return true;
    case kQCCommandStatistics:
        if (m_graph) m_graph->showStatistics();
        break;
    case kQCCommandCopyImage:
        if (m_graph && m_graph->getGraphManager()) m_graph->getGraphManager()->copyToClipboard();
        break;
    case kQCCommandMoveResize:
    case kQCCommandChangeColor:
    case kQCCommandEdit:
    case kQCCommandRemove:
        return onAnnotationCommand(command);
    default:
        leavesZoom = false;
        break;
    }
    if (leavesZoom) endZoomMode();
    return true;
}

// Makes the annotation of the last right click the active one and carries out the command on it.
// The stored index is used up here, so the next command needs a new click.
bool CQCWindowsHandler::onAnnotationCommand(UINT id) {
    CQCAnnotations* annotations = m_graph ? m_graph->getAnnotations() : nullptr;
    CQCAnnotation* annotation = annotations ? annotations->getAt(m_menuAnnotation) : nullptr;
    const int previous = m_activeAnnotation;
    m_activeAnnotation = m_menuAnnotation;
    m_menuAnnotation = -1;
    if (annotation) {
        switch (id) {
        case kQCCommandMoveResize:
            // The tracker is reused, so a lock left by an earlier text annotation is lifted before
            // the type of this one decides.
            m_tracker.setLocked(false);
            if (annotation->hasText()) m_tracker.setLocked(true); // text annotations only move
            m_trackerShown = true;
            m_tracker.m_rect = annotation->getBounds();
            m_trackerOutlinesActive = true;
            break;
        case kQCCommandChangeColor: {
            // The tracker still outlines the active annotation only when it stayed the same one.
            if (previous != m_activeAnnotation) m_trackerOutlinesActive = false;
            CColorDialog dialog(0, 0, nullptr);
            if (dialog.DoModal() == IDOK) annotation->setColor(dialog.GetColor());
            break;
        }
        case kQCCommandEdit:
            m_trackerShown = false;
            m_trackerOutlinesActive = false;
            editAnnotationInPlace(annotation, false);
            break;
        case kQCCommandRemove:
            // m_activeAnnotation keeps its number after the removal, and a later annotation may
            // move into that place. With the flag cleared, onLButtonDown does not drag that one by
            // mistake.
            m_trackerOutlinesActive = false;
            removeAnnotation(annotation);
            m_trackerShown = false;
            break;
        default:
            break;
        }
    } else {
        // The index no longer leads to an annotation, so the tracker must not be taken for its
        // outline.
        m_trackerOutlinesActive = false;
    }
    invalidate();
    return true;
}

void CQCWindowsHandler::removeAnnotation(CQCAnnotation* annotation) {
    CQCAnnotations* annotations = m_graph ? m_graph->getAnnotations() : nullptr;
    if (!annotations || !annotation) return;
    // Compares addresses and stops at the first match, because the pointer and the following
    // indexes no longer hold once the entry is removed.
    for (int i = 0; i < annotations->getCount(); ++i) {
        if (annotations->getAt(i) == annotation) {
            annotations->removeAt(i);
            return;
        }
    }
}

void CQCWindowsHandler::editAnnotationInPlace(CQCAnnotation* annotation, bool resizeWhileTyping) {
    if (!annotation || !m_graph || !m_control || !m_control->GetSafeHwnd()) return;
    CRect rect = annotation->getBounds();
    // Three pixels on each side leave room for the border: bounds of (10, 10, 60, 30) give an edit
    // at (7, 7, 63, 33).
    rect.InflateRect(3, 3);
    auto* edit = new CQCInPlaceEdit(this, annotation, m_graph->getBounds(), resizeWhileTyping);
    // Stored before Create, which sends messages while it runs; a report that arrives during
    // creation can then be matched in onInPlaceEditDone.
    m_inPlaceEdit = edit;
    // The edit deletes itself when its window goes, also when its creation fails (the control's
    // window exists, so a failure can only come from the edit's own creation handler).
    if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, m_control, 0)) {
        // The edit has already deleted itself, so the pointer is dropped here and must not be
        // deleted or used.
        m_inPlaceEdit = nullptr;
        return;
    }
    // Shown now: the focus and the selection it took while being made hold from here.
    edit->SetFocus();
    edit->SetSel(0, -1);
}

void CQCWindowsHandler::onInPlaceEditDone(CQCAnnotation* annotation) {
    // The pointer is cleared just when it belongs to this annotation, so a late report from one
    // edit does not forget another that was opened meanwhile.
    if (m_inPlaceEdit && m_inPlaceEdit->getAnnotation() == annotation) m_inPlaceEdit = nullptr;
    if (annotation && annotation->getText().IsEmpty()) removeAnnotation(annotation);
    invalidate();
}

void CQCWindowsHandler::invalidate() {
    if (!m_control || !m_control->GetSafeHwnd()) return;
    try {
        m_control->Invalidate(TRUE);
    } catch (...) {
        // A repaint request that fails in the control changes nothing for the chart.
    }
}

void CQCWindowsHandler::endZoomMode() {
    // Outside zoom mode the saved cursor is stale, and restoring it would overwrite the current
    // one.
    if (!m_zoomMode) return;
    m_zoomMode = false;
    m_cursorType = m_savedCursorType;
}
